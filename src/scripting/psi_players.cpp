// Players, wall textures and the map-object type table for scripts, the
// type classes, and the game state and held input.
#include "scripting/psi_players.h"

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_inter.h"
#include "play/p_maputl.h"
#include "play/p_pspr.h"
#include "play/p_rendererhooks.h"
#include "play/p_user.h"
#include "scripting/psi_actors.h"
#include "scripting/psi_classhelp.h"
#include "scripting/psi_compiler.h"
#include "scripting/psi_geometry.h"
#include "scripting/psi_proclists.h"
#include "scripting/psi_system.h"
#include "resources/sounds.h"

namespace {

// Largest 32-bit signed integer, given to scripts where a type, state or editor number can not be
// found. Zero would not do, since 0 is a valid type index.
constexpr int32_t INVALID = 0x7FFFFFFF;

// Gate for every access to a player by number: null when the number is out of range or nobody
// plays in that slot. The range tests come first because playeringame is indexed with the same
// number. Setters do nothing on null and getters give a neutral value.
player_t* P(int32_t plnum) { return plnum >= 0 && plnum < MAXPLAYERS && playeringame[plnum] ? &players[plnum] : nullptr; }

bool PlayerInGame(int32_t plnum) { return P(plnum) != nullptr; }
// Scripts hold actors as keys, not pointers, so the key is resolved on each call. An unknown key,
// an absent player or a tick count of zero or less leaves the player as he was.
void PlayerFaceMobj(int32_t plnum, uint32_t actor, int32_t ticks) {
  player_t* p = P(plnum);
  mobj_t* mo = PS_ActorForKey(actor);
  if (p && mo && ticks > 0) P_PlayerFaceMobj(p, mo, ticks);
}
// Also serves SetPlayerHasKey, as GetPlayerHasCard serves GetPlayerHasKey: cards and keys are one
// array with one numbering.
void SetPlayerHasCard(int32_t plnum, int32_t card, bool value) {
  if (player_t* p = P(plnum); p && card >= 0 && card < NUMCARDS) p->cards[card] = value;
}
bool GetPlayerHasCard(int32_t plnum, int32_t card) {
  const player_t* p = P(plnum);
  return p && card >= 0 && card < NUMCARDS && p->cards[card];
}
// A weapon counts as present when its number is in range and bit 0 of its flags is set. The range
// is tested first because weaponinfo is indexed with the number. Both weapon routines use this
// test, so a weapon without the bit can not be given and reads as not owned.
bool WeaponPresent(int32_t w) { return w >= 0 && w < NUMWEAPONS && (weaponinfo[w].flags & 1); }
// Ownership is written as exactly 1 or 0, while the getter takes any nonzero value as owned.
void SetPlayerHasWeapon(int32_t plnum, int32_t weapon, bool value) {
  if (player_t* p = P(plnum); p && WeaponPresent(weapon)) p->weaponowned[weapon] = value ? 1 : 0;
}
bool GetPlayerHasWeapon(int32_t plnum, int32_t weapon) {
  const player_t* p = P(plnum);
  return p && WeaponPresent(weapon) && p->weaponowned[weapon] != 0;
}
// Only the player and the ammo index are checked. The amount is stored as given, without a
// comparison with what the player can carry.
void SetPlayerAmmo(int32_t plnum, int32_t ammo, int32_t value) {
  if (player_t* p = P(plnum); p && ammo >= 0 && ammo < NUMAMMO) p->ammo[ammo] = value;
}
// A bad player or ammo index gives 0, which a script can not tell from having no ammo.
// PlayerInGame settles the first case.
int32_t GetPlayerAmmo(int32_t plnum, int32_t ammo) {
  const player_t* p = P(plnum);
  return p && ammo >= 0 && ammo < NUMAMMO ? p->ammo[ammo] : 0;
}
void SetScriptPlayerMessage(int32_t plnum, const std::string& msg) {
  if (player_t* p = P(plnum)) P_SetPlayerMessage(p, msg);
}
// An absent player gives an empty string.
std::string GetPlayerMessage(int32_t plnum) {
  const player_t* p = P(plnum);
  return p ? P_PlayerMessage(p) : std::string();
}
void SetPlayerExtraLight(int32_t plnum, int32_t l) {
  if (player_t* p = P(plnum)) p->extralight = l;
}
int32_t GetPlayerExtraLight(int32_t plnum) { return P(plnum) ? P(plnum)->extralight : 0; }
// Writes the counter directly, with nothing else that picking up the power might do. The index
// must be below NUMPOWERS, or the call is ignored.
void SetPlayerPowerTicks(int32_t plnum, int32_t power, int32_t ticks) {
  if (player_t* p = P(plnum); p && power >= 0 && power < NUMPOWERS) p->powers[power] = ticks;
}
int32_t GetPlayerPowerTicks(int32_t plnum, int32_t power) {
  const player_t* p = P(plnum);
  return p && power >= 0 && power < NUMPOWERS ? p->powers[power] : 0;
}
// The raw fixed-point value, declared to scripts as fixed_t: a view height of 41 units reads as 41
// * 65536 = 2686976.
int32_t GetPlayerViewZ(int32_t plnum) { return P(plnum) ? P(plnum)->viewz : 0; }
int32_t GetPlayerViewHeight(int32_t plnum) { return P(plnum) ? P(plnum)->viewheight : 0; }
int32_t ConsolePlayer() { return consoleplayer; }

// ---- textures
int32_t ValidTexture(const std::string& tex) {
  // The lookup result is tested before the renderer is asked for a width, so R_TextureWidth never
  // sees TEXTURE_INVALID or a number of 0 or less. Texture 0 is refused along with unknown names,
  // and so is a texture without a width. All of these give -1.
  const int32_t n = PS_TextureNumForName(tex);
  return n != TEXTURE_INVALID && n > 0 && rendererhooks.R_TextureWidth(n) > 0 ? n : -1;
}
// The width is already in whole units, unlike the height below, which is shifted down. An invalid
// texture gives 0 for both.
int32_t GetTextureWidth(const std::string& tex) {
  const int32_t n = ValidTexture(tex);
  return n > 0 ? rendererhooks.R_TextureWidth(n) : 0;
}
// The renderer gives the height in fixed point, and the shift brings it to whole units: 128 *
// 65536 = 8388608 becomes 128.
int32_t GetTextureHeight(const std::string& tex) {
  const int32_t n = ValidTexture(tex);
  return n > 0 ? rendererhooks.R_TextureHeight(n) >> FRACBITS : 0;
}
bool IsValidTexture(const std::string& tex) { return ValidTexture(tex) > 0; }

// ---- map-object types
const mobjinfo_t* T(int32_t typ) { return typ >= 0 && typ < nummobjtypes && mobjinfo ? &mobjinfo[typ] : nullptr; }
// Lets a script tell an invalid type from a field that is really 0, since many of the getters
// below give 0 in both cases.
bool IsValidMobjType(int32_t typ) { return T(typ) != nullptr; }
// Negative editor numbers are refused before the search. The search result goes through T as well,
// so any answer outside the type table becomes INVALID.
int32_t GetMobjTypeFromEditorNumber(int32_t en) {
  if (en < 0) return INVALID;
  const int32_t t = Info_GetMobjNumForEditorNumber(en);
  return T(t) ? t : INVALID;
}
int32_t GetEditorNumberFromMobjType(int32_t typ) { return T(typ) ? T(typ)->hektednum : INVALID; }
// Valid types run from 0 to this count minus 1.
int32_t GetMobjInfoCount() { return nummobjtypes; }
// Flags of several words share one numbering, 32 to a word: flg >> 5 chooses the word and flg & 31
// the bit. For flag 69 that is 69 >> 5 = 2 and 69 & 31 = 5, so bit 5 of flags_ex. Numbers 32 to 63
// fall in group 1, which has no case and reads false, as do numbers from 192 up.
bool GetMobjInfoFlag(int32_t typ, int32_t flg) {
  const mobjinfo_t* t = T(typ);
  if (!t || flg < 0) return false;
  // The unsigned 1 matters for bit 31, where a signed one would shift into the sign.
  const uint32_t mask = 1u << (flg & 31);
  switch (flg >> 5) {
    case 0: return t->flags & mask;
    case 2: return t->flags_ex & mask;
    case 3: return t->flags2_ex & mask;
    case 4: return t->flags3_ex & mask;
    case 5: return t->flags4_ex & mask;
    default: return false;
  }
}
std::string GetMobjInfoName(int32_t typ) {
  const mobjinfo_t* t = T(typ);
  if (!t) return "";
  // The length is counted by hand because the name is a fixed array that may be filled to the end
  // without a terminating zero. Counting stops at the array size, at 30 characters or at the first
  // zero, whichever comes first.
  size_t n = 0;
  while (n < sizeof(t->name) && n < 30 && t->name[n]) n++;
  return std::string(t->name, n);
}
// A negative parent index means that there is none, and scripts see it as INVALID, the same answer
// as for an invalid type.
int32_t GetMobjInfoInheritsFrom(int32_t typ) {
  const mobjinfo_t* t = T(typ);
  return t && t->inheritsfrom >= 0 ? t->inheritsfrom : INVALID;
}
// The text is copied into a new string, so what a script receives does not depend on the type
// table afterwards.
std::string GetMobjInfoObituary(int32_t typ) { return T(typ) ? std::string(T(typ)->obituary.str()) : ""; }
std::string GetMobjInfoHitObituary(int32_t typ) { return T(typ) ? std::string(T(typ)->hitobituary.str()) : ""; }

// One getter per field: the default for an invalid type.
#define INFO_INT(NAME, FIELD, DEFAULT) \
  int32_t GetMobjInfo##NAME(int32_t typ) { return T(typ) ? int32_t(T(typ)->FIELD) : (DEFAULT); }
// Scripts get sounds by name. The number in the field is translated on each call, and an invalid
// type gives an empty string.
#define INFO_SOUND(NAME, FIELD) \
  std::string GetMobjInfo##NAME(int32_t typ) { return T(typ) ? S_GetSoundNameForNum(T(typ)->FIELD) : std::string(); }
// The first argument becomes the end of the function's name, which PS_AddPlayerProcedures and
// PS_MobjInfoClassMembers rely on. The default shows the kind of field: INVALID for states, types
// and editor numbers, 0 for quantities. It is used only for an invalid type, and the field of a
// valid type is passed on unchanged, negative values included. A new field needs a line here and
// one in each of those two functions.
INFO_INT(HektEdNum, hektednum, INVALID)
INFO_INT(SpawnState, spawnstate, INVALID)
INFO_INT(SpawnHealth, spawnhealth, 0)
INFO_INT(SeeState, seestate, INVALID)
INFO_SOUND(SeeSound, seesound)
INFO_INT(ReactionTime, reactiontime, 0)
INFO_SOUND(AttackSound, attacksound)
INFO_INT(PainState, painstate, INVALID)
INFO_INT(PainChance, painchance, 0)
INFO_SOUND(PainSound, painsound)
INFO_INT(MeleeState, meleestate, INVALID)
INFO_INT(MissileState, missilestate, INVALID)
INFO_INT(DeathState, deathstate, INVALID)
INFO_INT(XdeathState, xdeathstate, INVALID)
INFO_SOUND(DeathSound, deathsound)
INFO_INT(Speed, speed, 0)
INFO_INT(Radius, radius, 0)
INFO_INT(Height, height, 0)
INFO_INT(Mass, mass, 0)
INFO_INT(Damage, damage, 0)
INFO_SOUND(ActiveSound, activesound)
INFO_INT(RaiseState, raisestate, INVALID)
INFO_SOUND(CustomSound1, customsound1)
INFO_SOUND(CustomSound2, customsound2)
INFO_SOUND(CustomSound3, customsound3)
INFO_SOUND(MeleeSound, meleesound)
INFO_INT(DropItem, dropitem, INVALID)
INFO_INT(Missiletype, missiletype, INVALID)
INFO_INT(ExplosionDamage, explosiondamage, 0)
INFO_INT(ExplosionRadius, explosionradius, 0)
INFO_INT(MeleeDamage, meleedamage, 0)
INFO_INT(RenderStyle, renderstyle, 0)
INFO_INT(Alpha, alpha, 0)
INFO_INT(HealState, healstate, INVALID)
INFO_INT(CrashState, crashstate, INVALID)
INFO_INT(VSpeed, vspeed, 0)
INFO_INT(MinMissileChance, minmissilechance, 0)
INFO_INT(PushFactor, pushfactor, 0)
INFO_INT(Scale, scale, 0)
INFO_INT(InteractState, interactstate, INVALID)
// The missile height routines give the type's height, as scripts have
// always been given it.
INFO_INT(MissileHeight, height, 0)
INFO_INT(FloatSpeed, floatspeed, 0)
INFO_INT(NormalSpeed, normalspeed, 0)
INFO_INT(FastSpeed, fastspeed, 0)
INFO_INT(Gender, gender, 0)
INFO_INT(MeleeRange, meleerange, 0)
INFO_INT(MaxStepHeight, maxstepheight, 0)
INFO_INT(MaxDropOffHeight, maxdropoffheight, 0)
INFO_INT(GibHealth, gibhealth, 0)
INFO_INT(MaxTargetRange, maxtargetrange, 0)
INFO_INT(WeaveIndexXY, WeaveIndexXY, 0)
INFO_INT(WeaveIndexZ, WeaveIndexZ, 0)
INFO_INT(Friction, friction, 0)
INFO_INT(SpriteDX, spriteDX, 0)
INFO_INT(SpriteDY, spriteDY, 0)
INFO_INT(Gravity, gravity, 0)
#undef INFO_INT
#undef INFO_SOUND

// ---- game state and input

void GExitLevel() { G_ExitLevel(); }
// A thin wrapper with a plain signature that can be registered with AddTyped. GExitLevel is the
// same for the normal exit.
void GSecretExitLevel() { G_SecretExitLevel(); }
std::string Game() { return kScriptProduct; }

// Overwrites whatever quake a player has, even a longer or stronger one, and 0 tics sets the
// remaining time to zero. LocalEarthQuake, in contrast, only raises the values.
void GlobalEarthQuake(int32_t tics) {
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i]) {
      // The time is kept in fixed point, so 35 tics become 35 * 65536 = 2293760. Multiplying as
      // unsigned makes a huge count wrap instead of overflowing a signed integer, which would be
      // undefined.
      players[i].quaketics = fixed_t(uint32_t(tics) * 65536u);
      players[i].quakeintensity = FRACUNIT;
    }
}

// Players without a map object are left alone.
void LocalEarthQuake(int32_t x, int32_t y, int32_t z, int32_t tics, int32_t intensity, int32_t maxdist) {
  const fixed_t ticks = fixed_t(uint32_t(tics) * 65536u);
  for (int32_t i = 0; i < MAXPLAYERS; i++) {
    // The map object is needed for the distance, so it is tested here before mo is read below.
    if (!playeringame[i] || !players[i].mo) continue;
    player_t& p = players[i];
    const mobj_t* mo = p.mo;
    // Coordinates can lie so far apart that their signed difference overflows. The unsigned
    // subtraction wraps in a defined way.
    fixed_t d = P_AproxDistance(fixed_t(uint32_t(x) - uint32_t(mo->x)), fixed_t(uint32_t(y) - uint32_t(mo->y)));
    // The flat distance goes in as one leg and the height difference as the other, which gives an
    // approximate distance in three dimensions.
    d = P_AproxDistance(fixed_t(uint32_t(z) - uint32_t(mo->z)), d);
    // A player exactly at maxdist still feels the quake.
    if (d > maxdist) continue;
    // Time and strength are raised separately, so overlapping quakes keep the longest time and the
    // greatest strength, which may come from different calls.
    if (p.quaketics < ticks) p.quaketics = ticks;
    // Distance as a fixed-point share of maxdist: 0 at the centre, 32768 halfway and 65536 at the
    // edge.
    const fixed_t r = FixedDivInt(d, maxdist);
    // Turns the share into a step of the sine table. Shifting left by 11 and right by 19 divides
    // by 256 here, so halfway 32768 becomes 128 and the edge 65536 becomes 256. The work is done
    // unsigned so that the right shift brings in zeros.
    const uint32_t index = (uint32_t(r) << 11) >> 19;
    // Starting a quarter turn into the sine table reads it as a cosine. The factor is therefore
    // greatest at the centre and falls as the distance grows.
    const fixed_t s = FixedMulInt(FineSineTable[index + FINEANGLES / 4], intensity);
    if (s > p.quakeintensity) p.quakeintensity = s;
  }
}

int32_t GameSkill() { return gameskill; }
int32_t GameMap() { return gamemap; }
int32_t GameEpisode() { return gameepisode; }

// Scripts may not make play depend on the local input in demos and net
// games.
bool InputGuarded() { return demoplayback || demorecording || netgame; }
// The guard is asked first, so in demos and net games a script sees no key as held. Both bounds
// are needed: 256 is the range offered to scripts and NUMKEYS the size belonging to the array. The
// mouse and joystick routines follow the same pattern with 3 and 12.
bool GameKeyDown(int32_t k) { return !InputGuarded() && k >= 0 && k < 256 && k < NUMKEYS && gamekeydown[k]; }
bool MouseButtons(int32_t m) { return !InputGuarded() && m >= 0 && m < 3 && m < NUMMOUSEBUTTONS && mousebuttons[m]; }
bool JoyButtons(int32_t j) { return !InputGuarded() && j >= 0 && j < 12 && j < NUMJOYBUTTONS && joybuttons[j]; }

// Builds the host routine for one input setting. The setting is looked up by name at each call, so
// a script sees a changed binding at once. The name is copied into a string that the routine owns.
TPSHostProc Binding(const char* setting, bool guarded) {
  const std::string name(setting);
  return [name, guarded](TPSExec&, TPSCallArgs& a) {
    // These routines are registered with Add as raw handlers, so the argument count is checked
    // here by hand.
    if (a.Count() != 0) throw std::runtime_error("host routine called with the wrong number of arguments");
    // A guarded binding reads 0 in demos and net games, in step with GameKeyDown and its
    // companions, which then report nothing as held.
    a.SetInt(guarded && InputGuarded() ? 0 : PS_GetConsoleInt(name));
  };
}

}  // namespace

// The declarations are what scripts compile against and have to match the C++ signatures in order
// and type. Renaming or reordering a parameter list here without its function changes what
// existing scripts pass.
void PS_AddPlayerProcedures(TProcedureList& l) {
  l.AddTyped("function PlayerInGame(const plnum: integer): boolean;", &PlayerInGame);
  l.AddTyped("procedure PlayerFaceMobj(const plnum: integer; const actor: LongWord; const ticks: integer);",
             &PlayerFaceMobj);
  l.AddTyped("procedure SetPlayerHasCard(const plnum: integer; const card: integer; const value: boolean);",
             &SetPlayerHasCard);
  l.AddTyped("function GetPlayerHasCard(const plnum: integer; const card: integer): boolean;", &GetPlayerHasCard);
  // Second pair of names for the card routines, with the same functions behind them.
  l.AddTyped("procedure SetPlayerHasKey(const plnum: integer; const key: integer; const value: boolean);",
             &SetPlayerHasCard);
  l.AddTyped("function GetPlayerHasKey(const plnum: integer; const key: integer): boolean;", &GetPlayerHasCard);
  l.AddTyped("procedure SetPlayerHasWeapon(const plnum: integer; const weapon: integer; const value: boolean);",
             &SetPlayerHasWeapon);
  l.AddTyped("function GetPlayerHasWeapon(const plnum: integer; const weapon: integer): boolean;",
             &GetPlayerHasWeapon);
  l.AddTyped("procedure SetPlayerAmmo(const plnum: integer; const ammotype: integer; const value: integer);",
             &SetPlayerAmmo);
  l.AddTyped("function GetPlayerAmmo(const plnum: integer; const ammotype: integer): integer;", &GetPlayerAmmo);
  // The script name differs from the C++ name here: scripts call SetPlayerMessage and reach
  // SetScriptPlayerMessage.
  l.AddTyped("procedure SetPlayerMessage(const plnum: integer; const msg: string);", &SetScriptPlayerMessage);
  l.AddTyped("function GetPlayerMessage(const plnum: integer): string;", &GetPlayerMessage);
  l.AddTyped("procedure SetPlayerExtraLight(const plnum: Integer; const l: Integer);", &SetPlayerExtraLight);
  l.AddTyped("function GetPlayerExtraLight(const plnum: Integer): Integer;", &GetPlayerExtraLight);
  l.AddTyped("procedure SetPlayerPowerTicks(const plnum: integer; const powertype: integer; const ticks: integer);",
             &SetPlayerPowerTicks);
  l.AddTyped("function GetPlayerPowerTicks(const plnum: integer; const powertype: integer): integer;",
             &GetPlayerPowerTicks);
  l.AddTyped("function GetPlayerViewZ(const plnum: integer): fixed_t;", &GetPlayerViewZ);
  l.AddTyped("function GetPlayerViewHeight(const plnum: integer): fixed_t;", &GetPlayerViewHeight);
  l.AddTyped("function ConsolePlayer: Integer;", &ConsolePlayer);

  l.AddTyped("function GetTextureWidth(const tex: string): Integer;", &GetTextureWidth);
  l.AddTyped("function GetTextureHeight(const tex: string): Integer;", &GetTextureHeight);
  l.AddTyped("function IsValidTexture(const tex: string): boolean;", &IsValidTexture);

  l.AddTyped("function IsValidMobjType(const typ: integer): boolean;", &IsValidMobjType);
  l.AddTyped("function GetMobjTypeFromEditorNumber(const en: integer): integer;", &GetMobjTypeFromEditorNumber);
  l.AddTyped("function GetEditorNumberFromMobjType(const typ: integer): integer;", &GetEditorNumberFromMobjType);
  l.AddTyped("function GetMobjInfoCount: integer;", &GetMobjInfoCount);
// Pastes the name into both the declaration and the function: G(Speed, "integer") registers
// "function GetMobjInfoSpeed(const typ: integer): integer;" with &GetMobjInfoSpeed. The type text
// must fit what the getter returns, "string" for names, sounds and obituaries and "integer" for
// the rest.
#define G(NAME, TYPE) l.AddTyped("function GetMobjInfo" #NAME "(const typ: integer): " TYPE ";", &GetMobjInfo##NAME);
  G(Name, "string")
  G(InheritsFrom, "integer")
  G(HektEdNum, "integer")
  G(SpawnState, "integer")
  G(SpawnHealth, "integer")
  G(SeeState, "integer")
  G(SeeSound, "string")
  G(ReactionTime, "integer")
  G(AttackSound, "string")
  G(PainState, "integer")
  G(PainChance, "integer")
  G(PainSound, "string")
  G(MeleeState, "integer")
  G(MissileState, "integer")
  G(DeathState, "integer")
  G(XdeathState, "integer")
  G(DeathSound, "string")
  G(Speed, "integer")
  G(Radius, "integer")
  G(Height, "integer")
  G(Mass, "integer")
  G(Damage, "integer")
  G(ActiveSound, "string")
  l.AddTyped("function GetMobjInfoFlag(const typ: Integer; const flg: integer): boolean;", &GetMobjInfoFlag);
  G(RaiseState, "integer")
  G(CustomSound1, "string")
  G(CustomSound2, "string")
  G(CustomSound3, "string")
  G(DropItem, "integer")
  G(Missiletype, "integer")
  G(ExplosionDamage, "integer")
  G(ExplosionRadius, "integer")
  G(MeleeDamage, "integer")
  G(MeleeSound, "string")
  G(RenderStyle, "integer")
  G(Alpha, "integer")
  G(HealState, "integer")
  G(CrashState, "integer")
  G(VSpeed, "integer")
  G(MinMissileChance, "integer")
  G(PushFactor, "integer")
  G(Scale, "integer")
  G(InteractState, "integer")
  G(MissileHeight, "integer")
  G(FloatSpeed, "integer")
  G(NormalSpeed, "integer")
  G(FastSpeed, "integer")
  G(Obituary, "string")
  G(HitObituary, "string")
  G(Gender, "integer")
  G(MeleeRange, "integer")
  G(MaxStepHeight, "integer")
  G(MaxDropOffHeight, "integer")
  G(GibHealth, "integer")
  G(MaxTargetRange, "integer")
  G(WeaveIndexXY, "integer")
  G(WeaveIndexZ, "integer")
  G(Friction, "integer")
#undef G
  l.AddTyped("function GetMobjInfoSpriteDX(const dx: integer): integer;", &GetMobjInfoSpriteDX);
  // Although the declarations call the parameter dx or dy, the getters take it as the map-object
  // type, like the routines above.
  l.AddTyped("function GetMobjInfoSpriteDY(const dy: integer): integer;", &GetMobjInfoSpriteDY);
}

// Unlike the player routines, several of these act on the whole game: leaving the level, shaking
// all players, and reading the skill, map and local input.
void PS_AddGameStateProcedures(TProcedureList& l) {
  l.AddTyped("procedure G_ExitLevel;", &GExitLevel);
  l.AddTyped("procedure G_SecretExitLevel;", &GSecretExitLevel);
  l.AddTyped("function _GAME: string;", &Game);
  l.AddTyped("procedure GlobalEarthQuake(const tics: integer);", &GlobalEarthQuake);
  l.AddTyped("procedure LocalEarthQuake(const x, y, z: fixed_t; const tics: integer; const intensity: fixed_t; const "
             "maxdist: fixed_t);",
             &LocalEarthQuake);
  l.AddTyped("function GameSkill: integer;", &GameSkill);
  l.AddTyped("function GameMap: integer;", &GameMap);
  l.AddTyped("function GameEpisode: integer;", &GameEpisode);
  // Takes a key number, such as one given by the key_ functions below: gamekeydown(key_fire) asks
  // whether the key bound to firing is held.
  l.AddTyped("function gamekeydown(const kkey: integer): boolean;", &GameKeyDown);
  l.AddTyped("function mousebuttons(const mkey: integer): boolean;", &MouseButtons);
  l.AddTyped("function joybuttons(const jkey: integer): boolean;", &JoyButtons);
  // Each entry is both the script function's name and the name of the setting it reads, so the
  // spelling must match the setting exactly.
  const char* const keys[] = {"key_right",     "key_left",       "key_up",         "key_down",       "key_lookup",
                              "key_lookdown",  "key_lookcenter", "key_lookright",  "key_lookleft",   "key_lookforward",
                              "key_strafeleft", "key_straferight", "key_fire",     "key_use",        "key_strafe",
                              "key_speed",     "key_jump",       "key_crouch",     "key_weapon0",    "key_weapon1",
                              "key_weapon2",   "key_weapon3",    "key_weapon4",    "key_weapon5",    "key_weapon6",
                              "key_weapon7",   "key_weapon8",    "key_weapon9"};
  for (const char* k : keys) l.Add(std::string("function ") + k + ": integer;", Binding(k, true), "i");
  // Here the script name and the setting differ: first what scripts call, then what is looked up.
  // joyblleft, for example, reads joyb_lookleft.
  const char* const buttons[][2] = {
      {"mousebfire", "mouseb_fire"},   {"mousebstrafe", "mouseb_strafe"}, {"mousebforward", "mouseb_forward"},
      {"joybfire", "joyb_fire"},       {"joybstrafe", "joyb_strafe"},     {"joybuse", "joyb_use"},
      {"joybspeed", "joyb_speed"},     {"joybjump", "joyb_jump"},         {"joybcrouch", "joyb_crouch"},
      {"joyblleft", "joyb_lookleft"},  {"joyblright", "joyb_lookright"},
  };
  // All of these are guarded except mousebfire, whose setting can be read in demos and net games
  // too. Whether the button is held still goes through the guarded MouseButtons.
  for (auto& b : buttons)
    l.Add(std::string("function ") + b[0] + ": integer;", Binding(b[1], std::string(b[0]) != "mousebfire"), "i");
}

// ---- the type classes ------------------------------------------------------------------

void PS_MobjInfoClassMembers(std::vector<classmember_t>& item, std::vector<classmember_t>& info) {
  using A = TPSCallArgs;
  // An item object is not a pointer but a number that stands for a type. Item at the end of this
  // function makes it as the index plus 1, and this turns it back into the index that the getters
  // take.
  auto typ = [](uintptr_t self) { return PS_ValueIndex(self); };
  // Adds one integer property. The reader outlives this function, so it copies get and typ, while
  // item is used by reference only during the call. The same getters serve the plain routines, so
  // both ways of asking give the same answer, with the same defaults.
  auto ints = [&](const char* name, int32_t (*get)(int32_t)) {
    classmember_t m{name, "Integer", true};
    m.read = PS_IntReader([get, typ](uintptr_t s, A&) { return get(typ(s)); });
    item.push_back(std::move(m));
  };
  // The same for string properties, where an invalid type reads as an empty string.
  auto strs = [&](const char* name, std::string (*get)(int32_t)) {
    classmember_t m{name, "string", true};
    m.read = PS_StrReader([get, typ](uintptr_t s, A&) { return get(typ(s)); });
    item.push_back(std::move(m));
  };
  strs("Name", &GetMobjInfoName);
  // Declared for scripts that name it; no field bears it, so it reads "".
  strs("Name2", [](int32_t) { return std::string(); });
  ints("InheritsFrom", &GetMobjInfoInheritsFrom);
  ints("HektEdNum", &GetMobjInfoHektEdNum);
  ints("SpawnState", &GetMobjInfoSpawnState);
  ints("SpawnHealth", &GetMobjInfoSpawnHealth);
  ints("SeeState", &GetMobjInfoSeeState);
  strs("SeeSound", &GetMobjInfoSeeSound);
  ints("ReactionTime", &GetMobjInfoReactionTime);
  strs("AttackSound", &GetMobjInfoAttackSound);
  ints("PainState", &GetMobjInfoPainState);
  ints("PainChance", &GetMobjInfoPainChance);
  strs("PainSound", &GetMobjInfoPainSound);
  ints("MeleeState", &GetMobjInfoMeleeState);
  ints("MissileState", &GetMobjInfoMissileState);
  ints("DeathState", &GetMobjInfoDeathState);
  ints("XdeathState", &GetMobjInfoXdeathState);
  strs("DeathSound", &GetMobjInfoDeathSound);
  ints("Speed", &GetMobjInfoSpeed);
  ints("Radius", &GetMobjInfoRadius);
  ints("Height", &GetMobjInfoHeight);
  ints("Mass", &GetMobjInfoMass);
  ints("Damage", &GetMobjInfoDamage);
  strs("ActiveSound", &GetMobjInfoActiveSound);
  {
    // An indexed property: the text gives the result type and then the index type. The reader
    // finds the flag number as argument 0 and uses the numbering described at GetMobjInfoFlag.
    classmember_t m{"Flag", "Boolean Integer", true};
    m.read = PS_IntReader([typ](uintptr_t s, A& a) { return GetMobjInfoFlag(typ(s), int32_t(a.Int(0))); });
    item.push_back(std::move(m));
  }
  ints("RaiseState", &GetMobjInfoRaiseState);
  strs("CustomSound1", &GetMobjInfoCustomSound1);
  strs("CustomSound2", &GetMobjInfoCustomSound2);
  strs("CustomSound3", &GetMobjInfoCustomSound3);
  strs("MeleeSound", &GetMobjInfoMeleeSound);
  ints("DropItem", &GetMobjInfoDropItem);
  // The property is spelled MissileType, while the getter and the plain routine are spelled
  // Missiletype.
  ints("MissileType", &GetMobjInfoMissiletype);
  ints("ExplosionDamage", &GetMobjInfoExplosionDamage);
  ints("ExplosionRadius", &GetMobjInfoExplosionRadius);
  ints("MeleeDamage", &GetMobjInfoMeleeDamage);
  ints("RenderStyle", &GetMobjInfoRenderStyle);
  ints("Alpha", &GetMobjInfoAlpha);
  ints("HealState", &GetMobjInfoHealState);
  ints("CrashState", &GetMobjInfoCrashState);
  ints("InteractState", &GetMobjInfoInteractState);
  ints("MissileHeight", &GetMobjInfoMissileHeight);
  ints("VSpeed", &GetMobjInfoVSpeed);
  ints("MinMissileChance", &GetMobjInfoMinMissileChance);
  ints("PushFactor", &GetMobjInfoPushFactor);
  ints("Scale", &GetMobjInfoScale);
  // Gravity is offered through the class only; PS_AddPlayerProcedures registers no routine for it.
  ints("Gravity", &GetMobjInfoGravity);
  ints("FloatSpeed", &GetMobjInfoFloatSpeed);
  ints("NormalSpeed", &GetMobjInfoNormalSpeed);
  ints("FastSpeed", &GetMobjInfoFastSpeed);
  strs("Obituary", &GetMobjInfoObituary);
  strs("HitObituary", &GetMobjInfoHitObituary);
  ints("Gender", &GetMobjInfoGender);
  ints("MeleeRange", &GetMobjInfoMeleeRange);
  ints("MaxStepHeight", &GetMobjInfoMaxStepHeight);
  ints("MaxDropOffHeight", &GetMobjInfoMaxDropOffHeight);
  ints("GibHealth", &GetMobjInfoGibHealth);
  ints("MaxTargetRange", &GetMobjInfoMaxTargetRange);
  ints("WeaveIndexXY", &GetMobjInfoWeaveIndexXY);
  ints("WeaveIndexZ", &GetMobjInfoWeaveIndexZ);
  ints("Friction", &GetMobjInfoFriction);
  ints("SpriteDX", &GetMobjInfoSpriteDX);
  ints("SpriteDY", &GetMobjInfoSpriteDY);

  // Members of the table object itself: Item gives the object of one type and Count the number of
  // types. Neither uses the object it is called on.
  classmember_t m{"Item", "!TMobjInfoItem integer", true};
  m.read = PS_ObjReader([](uintptr_t, A& a) {
    // The index stays in 64 bits until it has been checked. Narrowed first, 4294967296 would
    // become 0 and pass as the first type.
    const int64_t t = a.Int(0);
    // Adding 1 keeps type 0 apart from nil: index 0 becomes 1 and index 5 becomes 6. An index
    // outside the table gives INVALID, which is not nil either.
    return t >= 0 && t < nummobjtypes ? uintptr_t(t + 1) : uintptr_t(INVALID);
  });
  info.push_back(std::move(m));
  classmember_t n{"Count", "Integer", true};
  // The count is read at each call, not when the class is set up, so types added later are
  // included.
  n.read = PS_IntReader([](uintptr_t, A&) { return nummobjtypes; });
  info.push_back(std::move(n));
}
