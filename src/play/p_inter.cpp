/*
 * Applies what happens to a player or map object when an item is touched or damage lands.
 * P_TouchSpecialThing picks a gift by the item's sprite name, and the P_Give functions change the
 * player and answer whether the item was used up. P_DamageMobj adjusts a hit step by step, takes
 * the health, and on death runs P_KillMobj and then P_Obituary. Both paths report to the console
 * player through P_SetPlayerMessage and reach sound, scripts and automap through playhooks. Player
 * numbers come from positions in the players array, so each player_t passed in must belong to it.
 */
#include "play/p_inter.h"

#include <cstring>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_gamestate.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/info_h.h"
#include "actordef/p_gender.h"
#include "actordef/d_strings.h"
#include "play/p_hooks.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_pspr.h"
#include "resources/w_wad.h"
#include "resources/sounds.h"

int32_t maxammo[NUMAMMO] = {200, 300, 200, 500, 300, 50, 50, 50, 50};
// Rounds in one clip of each kind. P_GiveAmmo multiplies by this, so 4 clips of the first kind are
// 40 rounds.
int32_t clipammo[NUMAMMO] = {10, 15, 10, 25, 15, 1, 5, 5, 5};

// P_GiveBody takes its health cap from here and the armour bonus in P_TouchSpecialThing its armour
// cap; the heal amounts of pick-ups are passed as plain numbers there.
int32_t miscsettings[NUMMISCSETTINGS] = {
    999,  // maximum health
    100,  // soul sphere
    200,  // mega sphere
    25,   // medikit
    15,   // stimpack
    1,    // health bonus
    200,  // maximum armour
    1,    // green armour class
    2,    // blue armour class
    50,   // initial bullets
    200, 2, 200, 2,
};

// Fixed-point factors by skill, 65536 being 1.0. A hit of 20 on a player becomes 10 at the first
// skill and 30 at the last two.
const fixed_t damagetoplayer[5] = {32768, 65536, 65536, 98304, 98304};
// Factors for damage a player deals: 1.25, 1.125, 1, 0.875 and 1, so a hit of 40 becomes 50 at the
// first skill and 35 at the fourth.
const fixed_t damagebyplayer[5] = {81920, 73728, 65536, 57344, 65536};

std::string GOTREDCARD_MSG = "Red keycard.";
std::string GOTBLUECARD_MSG = "Blue keycard.";
std::string GOTGOLDCARD_MSG = "Gold keycard.";
std::string GOTPISTOL_MSG = "Pistol";
std::string GOTSHOCKGUN_MSG = "Shock gun";
std::string GOTNERVEGUN_MSG = "Nerve gun";
std::string GOTFREEZEGUN_MSG = "Freeze gun";
std::string GOTFLAMEGUN_MSG = "Flame gun";
std::string GOTGRENADELAUNCHER_MSG = "Grenade launcher";
std::string GOTBOOMERANGGUN_MSG = "Boomerang gun";
std::string GOTMISSILELAUNCHER_MSG = "Missile launcher";
std::string GOTTRACKINGLAUNCHER_MSG = "Tracking Missile launcher";
std::string GOTPISTOLCLIP_MSG = "Pistol Clip";
std::string GOTMISSILEBOX_MSG = "Box of Missiles";
std::string GOTTRACKINGMISSILES_MSG = "Tracking Missiles";
std::string GOTFREEZEAMMO_MSG = "Freeze gun ammo";
std::string GOTSHOCKAMMO_MSG = "Shock gun ammo";
std::string GOTBULLETBOX_MSG = "Box of bullets";
std::string GOTGRENADES_MSG = "Grenades";
std::string GOTDISK_MSG = "Boomerang disk";
std::string GOTDISKBOX_MSG = "Box of boomerang disks";
std::string GOTMEDKITPACK_MSG = "Got the Medkit pack";
std::string GOTMEDKITPOTION_MSG = "Got the Medkit potion";
std::string GOTGANODERMA_MSG = "Got the Tianshan Ganoderma";
std::string GOTAREAMAP_MSG = "Computer Area Map";
std::string GOTSUIT_MSG = "Radiation Shielding Suit";
std::string GOTVISOR_MSG = "Light Amplification Visor";
std::string GOTJETPACK_MSG = "Jet pack";
std::string GOTSHIELD_MSG = "Picked up the armor shield.";
std::string GOTVEST_MSG = "Picked up the bulletproof vest!";
std::string GOTARMORBONUS_MSG = "Picked up an armor bonus.";

namespace {

// Durations in game tics. P_GivePower assigns them, so a second pick-up restarts the time instead
// of adding to it.
constexpr int32_t INVULNTICS = 1050;
constexpr int32_t INVISTICS = 2100;
constexpr int32_t IRONTICS = 2100;
constexpr int32_t INFRATICS = 4200;

// Types that already warned about an item sprite nobody can take.
std::vector<uint8_t> unknownitemwarned;

// The "ITEMUP" sound, looked up once; -1 when the table has none.
int32_t itemupsound = -2;

// Pointer subtraction gives the array index, which is meaningful only for an element of players.
int32_t PlayerNumber(const player_t* p) { return int32_t(p - players); }

bool IsConsolePlayer(const player_t* p) { return p == &players[consoleplayer]; }

// A skill outside the five known ones counts as medium, which keeps the index inside the two
// damage factor tables.
int32_t SkillIndex() { return gameskill >= sk_baby && gameskill <= sk_nightmare ? int32_t(gameskill) : sk_medium; }

// The five damage kinds: what the inflictor deals, what spares a target,
// what halves the damage.
struct damagekind_t {
  // Selects the flag word for both deals and immune. The resist bit can sit in the other word, as
  // it does for flame, hence the separate resistword.
  int word;  // 3 or 4: flags3_ex or flags4_ex
  uint32_t deals, immune;
  int resistword;
  uint32_t resist;
};
const damagekind_t damagekinds[5] = {
    {3, MF3_EX_FREEZEDAMAGE, MF3_EX_NOFREEZEDAMAGE, 3, MF3_EX_FREEZEDAMAGERESIST},
    {3, MF3_EX_FLAMEDAMAGE, MF3_EX_NOFLAMEDAMAGE, 4, MF4_EX_FLAMEDAMAGERESIST},
    {4, MF4_EX_SHOCKGUNDAMAGE, MF4_EX_NOSHOCKGUNDAMAGE, 4, MF4_EX_SHOCKGUNDAMAGERESIST},
    {4, MF4_EX_POISONDAMAGE, MF4_EX_NOPOISONDAMAGE, 4, MF4_EX_POISONDAMAGERESIST},
    {4, MF4_EX_DISKDAMAGE, MF4_EX_NODISKDAMAGE, 4, MF4_EX_DISKDAMAGERESIST},
};

uint32_t Word(const mobj_t* mo, int word) { return word == 3 ? mo->flags3_ex : mo->flags4_ex; }

std::string PlayerName(const player_t* p) { return "Player " + std::to_string(PlayerNumber(p)); }

// All occurrences of a two-character code, ignoring case.
void ReplaceCode(std::string& text, char code, const std::string& with) {
  // Setting bit 0x20 folds an upper-case letter to lower case, so code must be passed in lower
  // case. After a replacement i jumps past the inserted text, so this call never scans its own
  // insertion. A lone '%' at the end stays as it is.
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == '%' && (text[i + 1] | 0x20) == code) {
      text.replace(i, 2, with);
      i += with.size();
    } else {
      i++;
    }
  }
}

// "$OB_..." through the OBITUARY lump.
std::string LookUpObituary(const std::string& text) {
  // With no such lump, or an empty one, the "$OB_" key itself comes back as the text.
  const int32_t lump = W_CheckNumForName("OBITUARY", 0);
  if (lump < 0) return text;
  const int32_t size = W_LumpLength(lump);
  if (size <= 0) return text;
  std::string body(size_t(size), '\0');
  W_ReadLump(lump, body.data());
  return P_ObituaryFromText(body, text);
}

const genderinfo_t& GenderOf(const mobj_t* mo) {
  // A missing object or info counts as gender 0, while a stored value beyond the table falls back
  // to gender_Default, so the index is in range either way.
  const uint8_t g = mo && mo->info ? mo->info->gender : 0;
  return genders[g < NUMGENDERS ? int(g) : int(gender_Default)];
}

}  // namespace

std::string P_ObituaryFromText(std::string_view lumptext, const std::string& key) {
  // An empty key has to leave here, as the substr(1) below needs at least one character to drop.
  if (key.empty()) return key;
  // Key and lump are both raised to upper case for the comparison, so the text found is returned
  // in upper case too. ReplaceCode copes with that because it accepts %O as well as %o.
  const std::string body = UpperCaseText(lumptext);
  const std::string wanted = UpperCaseText(TrimText(std::string_view(key).substr(1)));
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find_first_of("\r\n", start);
    // The last line may lack a line break. A "\r\n" pair produces an empty line in between, which
    // the '=' test skips.
    if (end == std::string::npos) end = body.size();
    const std::string_view line(body.data() + start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;  // not a KEY=text line
    // The first matching line wins. Key "$OB_X" matches "ob_x = text", with the blanks around both
    // halves trimmed.
    if (TrimText(line.substr(0, eq)) == wanted) return TrimText(line.substr(eq + 1));
  }
  return key;
}

void P_SetPlayerMessage(player_t* player, std::string_view text) {
  if (!player) return;
  // The message is stored with its length in byte 0 and the text after it, without a terminator.
  // 255 is the most one byte can count, so longer text is cut: "Pistol" is stored as 6 and six
  // letters, and 300 characters keep their first 255.
  const size_t n = text.size() < 255 ? text.size() : 255;
  player->message[0] = char(uint8_t(n));
  std::memcpy(player->message + 1, text.data(), n);
}

std::string P_PlayerMessage(const player_t* player) {
  // Without the cast, a length above 127 would turn negative where char is signed.
  return std::string(player->message + 1, uint8_t(player->message[0]));
}

// --- gifts ------------------------------------------------------------------

bool P_GiveAmmo(player_t* player, int32_t ammo, int32_t num, bool exact) {
  // Must come before the range test: a weapon without ammunition is refused quietly, while any
  // other bad type is a fatal error.
  if (ammo == am_noammo) return false;
  if (ammo < 0 || ammo >= NUMAMMO) I_Error("P_GiveAmmo(): bad type %d", ammo);
  // A full stock refuses the gift, which leaves the item on the map.
  if (player->ammo[ammo] == player->maxammo[ammo]) return false;
  if (exact) {
    if (num < 1) num = 1;
  } else {
    // num counts clips, and 0 means half a clip: with 15 rounds a clip that gives 7, and with 1
    // round it gives 0, which the next line raises to 1. The easiest and hardest skills then
    // double the amount. An exact gift skips all this and counts single rounds.
    num = num ? num * clipammo[ammo] : clipammo[ammo] / 2;
    if (num == 0) num = 1;
    if (gameskill == sk_baby || gameskill == sk_nightmare) num <<= 1;
  }
  const int32_t oldammo = player->ammo[ammo];
  player->ammo[ammo] += num;
  // Rounds above the maximum are lost, yet the gift still counts as taken.
  if (player->ammo[ammo] > player->maxammo[ammo]) player->ammo[ammo] = player->maxammo[ammo];
  // Someone who still had rounds of this kind keeps the weapon in hand; only going up from zero
  // can switch weapons.
  if (oldammo) return true;

  // The first ammunition of a kind may bring up its weapon.
  const int32_t ready = player->readyweapon;
  // Switches only from the fist, or also from the pistol when frompistol is set, and only to a
  // weapon already owned. Missiles pass false, so they never replace a pistol by themselves.
  auto pick = [&](int32_t weapon, bool frompistol) {
    if ((ready == wp_fist || (frompistol && ready == wp_pistol)) && player->weaponowned[weapon])
      player->pendingweapon = uint8_t(weapon);
  };
  switch (ammo) {
    case am_bullet:
      if (ready == wp_fist && player->weaponowned[wp_pistol]) player->pendingweapon = wp_pistol;
      break;
    case am_shockgunammo: pick(wp_shockgun, true); break;
    case am_nervegunammo: pick(wp_nervegun, true); break;
    case am_freezegunammo: pick(wp_freezegun, true); break;
    case am_flamegunammo: pick(wp_flamegun, true); break;
    case am_grenades: pick(wp_grenades, true); break;
    case am_disk: pick(wp_boomerang, true); break;
    case am_misl: pick(wp_missile, false); break;
    case am_trackingmisl: pick(wp_trackingmissile, false); break;
    default: break;
  }
  return true;
}

bool P_GiveWeapon(player_t* player, int32_t weapon, bool dropped) {
  if (weapon < 0 || weapon >= NUMWEAPONS) return false;
  const int32_t ammo = weaponinfo[weapon].ammo;
  // Here the result decides whether the item disappears: true for a new weapon, or for an owned
  // one whose single clip of ammunition still fitted.
  if (!netgame || deathmatch == 2 || dropped) {
    const bool gaveammo = ammo != am_noammo && P_GiveAmmo(player, ammo, 1);
    if (player->weaponowned[weapon]) return gaveammo;
    player->weaponowned[weapon] = 1;
    player->pendingweapon = uint8_t(weapon);
    return true;
  }
  // A placed weapon in a network game stays for the others.
  if (player->weaponowned[weapon]) return false;
  // This path returns false to keep the item on the map, and P_TouchSpecialThing then stops before
  // its bonus flash and sound. Both are therefore done here.
  player->bonuscount += BONUSADD;
  player->weaponowned[weapon] = 1;
  // Deathmatch gives five clips instead of one.
  if (ammo != am_noammo) P_GiveAmmo(player, ammo, deathmatch ? 5 : 1);
  player->pendingweapon = uint8_t(weapon);
  if (IsConsolePlayer(player)) P_StartSound(nullptr, sfx_itemup);
  return false;
}

bool P_GiveBody(player_t* player, int32_t num) {
  const int32_t maxhealth = miscsettings[ms_maxhealth];
  // At the cap nothing is taken, so the item stays. Below it the sum is cut: with a cap of 999,
  // health 990 plus 25 ends at 999.
  if (player->health >= maxhealth) return false;
  player->health += num;
  if (player->health > maxhealth) player->health = maxhealth;
  // Health is held twice, in the player and in the body, and both must agree after a gift.
  if (player->mo) player->mo->health = player->health;
  return true;
}

bool P_GiveArmor(player_t* player, int32_t armortype) {
  // Type 1 is worth 100 points and type 2 worth 200. The comparison is by points alone: type 1 is
  // refused at 150 points of type 2, but at 60 points it replaces the stronger type.
  const int32_t hits = armortype * 100;
  if (player->armorpoints >= hits) return false;
  player->armortype = armortype;
  player->armorpoints = hits;
  return true;
}

void P_GiveCard(player_t* player, int32_t card) {
  if (card < 0 || card >= NUMCARDS || player->cards[card]) return;
  // Assigned, not added, unlike the other bonuses in this file.
  player->bonuscount = BONUSADD;
  player->cards[card] = true;
}

bool P_GivePower(player_t* player, int32_t power) {
  // Timed powers are accepted even while running. The map and the jet pack are plain on/off marks
  // and are refused when already held, so a spare one stays on the map.
  switch (power) {
    case pw_invulnerability: player->powers[power] = INVULNTICS; return true;
    case pw_strength:
      // The result is ignored on purpose of the power itself: full health does not stop it from
      // being granted.
      P_GiveBody(player, 100);
      player->powers[power] = 1;
      return true;
    case pw_invisibility:
      player->powers[power] = INVISTICS;
      if (player->mo) player->mo->flags |= MF_SHADOW;
      return true;
    case pw_ironfeet: player->powers[power] = IRONTICS; return true;
    case pw_infrared: player->powers[power] = INFRATICS; return true;
    case pw_allmap:
    case pw_jetpack:
      if (player->powers[power]) return false;
      player->powers[power] = 1;
      return true;
    default: return false;
  }
}

// Lets each unknown item type warn once more.
void P_ClearPickupWarnings() { unknownitemwarned.clear(); }

void P_TouchSpecialThing(mobj_t* special, mobj_t* toucher) {
  // Vertical reach: the item may lie up to the toucher's height above its feet or 8 units below
  // them. An item 9 units lower is out of reach.
  const fixed_t delta = special->z - toucher->z;
  if (delta > toucher->height || delta < -8 * FRACUNIT) return;
  if (toucher->health <= 0) return;
  // Only bodies that belong to a player pick things up.
  player_t* player = toucher->player;
  if (!player) return;

  const std::string sprite =
      special->sprite >= 0 && special->sprite < numspritenames ? Info_UnpackSpriteName(spritenames[special->sprite]) : "";
  // Items are recognised by the first four letters of their current sprite, not by their type, so
  // changing an item's sprite changes what it gives.
  const std::string name = UpperCaseText(sprite.substr(0, 4));
  const std::string* message = nullptr;
  auto cardgift = [&](int32_t card, const std::string& msg) {
    // Has to be checked before P_GiveCard marks the card as held, otherwise the message would
    // never be set.
    if (!player->cards[card]) message = &msg;
    P_GiveCard(player, card);
    // Outside a network game the card is removed even if the player already had it; in one it
    // stays for the others.
    return !netgame;
  };
  auto ammo = [&](int32_t kind, int32_t clips, const std::string& msg, bool exact = false) {
    message = &msg;
    return P_GiveAmmo(player, kind, clips, exact);
  };
  auto weapon = [&](int32_t w, const std::string& msg) {
    message = &msg;
    // A weapon marked as dropped follows the single-player rule in P_GiveWeapon, so it is removed
    // even in a network game.
    return P_GiveWeapon(player, w, (special->flags & MF_DROPPED) != 0);
  };
  // The gift has already been made when this runs, because the argument is evaluated first. The
  // helper only pairs the result with its message.
  auto give = [&](bool taken, const std::string& msg) {
    message = &msg;
    return taken;
  };

  bool taken;
  if (name == "ICR1") taken = cardgift(it_redcard, GOTREDCARD_MSG);
  else if (name == "ICR2") taken = cardgift(it_bluecard, GOTBLUECARD_MSG);
  else if (name == "ICR3") taken = cardgift(it_yellowcard, GOTGOLDCARD_MSG);
  else if (name == "LITC") taken = ammo(am_bullet, 4, GOTPISTOL_MSG);
  else if (name == "ELEC") taken = weapon(wp_shockgun, GOTSHOCKGUN_MSG);
  else if (name == "FUZC") taken = weapon(wp_nervegun, GOTNERVEGUN_MSG);
  else if (name == "FREC") taken = weapon(wp_freezegun, GOTFREEZEGUN_MSG);
  else if (name == "FLAC") taken = weapon(wp_flamegun, GOTFLAMEGUN_MSG);
  else if (name == "BOB2") taken = weapon(wp_grenades, GOTGRENADELAUNCHER_MSG);
  else if (name == "CDCC") taken = weapon(wp_boomerang, GOTBOOMERANGGUN_MSG);
  else if (name == "MISC") taken = weapon(wp_missile, GOTMISSILELAUNCHER_MSG);
  else if (name == "DEVC") taken = weapon(wp_trackingmissile, GOTTRACKINGLAUNCHER_MSG);
  else if (name == "GUN1") taken = ammo(am_bullet, 1, GOTPISTOLCLIP_MSG);
  else if (name == "MIS1") taken = ammo(am_misl, 4, GOTMISSILEBOX_MSG);
  else if (name == "MIS2") taken = ammo(am_trackingmisl, 1, GOTTRACKINGMISSILES_MSG);
  else if (name == "FRES") taken = ammo(am_freezegunammo, 1, GOTFREEZEAMMO_MSG);
  else if (name == "ELES") taken = ammo(am_shockgunammo, 1, GOTSHOCKAMMO_MSG);
  else if (name == "GUN2") taken = ammo(am_bullet, 3, GOTBULLETBOX_MSG);
  else if (name == "BOB1") taken = ammo(am_grenades, 1, GOTGRENADES_MSG);
  else if (name == "CDR1") taken = ammo(am_disk, 1, GOTDISK_MSG);
  else if (name == "CDCS") taken = ammo(am_disk, 1, GOTDISK_MSG, true);
  else if (name == "CDR2") taken = ammo(am_disk, 10, GOTDISKBOX_MSG);
  else if (name == "HSP1") taken = give(P_GiveBody(player, 15), GOTMEDKITPACK_MSG);
  else if (name == "HSP2") taken = give(P_GiveBody(player, 25), GOTMEDKITPOTION_MSG);
  else if (name == "HSP3") taken = give(P_GiveBody(player, 200), GOTGANODERMA_MSG);
  else if (name == "STAR") taken = give(P_GivePower(player, pw_allmap), GOTAREAMAP_MSG);
  else if (name == "DFK4") taken = give(P_GivePower(player, pw_ironfeet), GOTSUIT_MSG);
  else if (name == "RGLA") taken = give(P_GivePower(player, pw_infrared), GOTVISOR_MSG);
  else if (name == "FILY") taken = give(P_GivePower(player, pw_jetpack), GOTJETPACK_MSG);
  else if (name == "DFK1") taken = give(P_GiveArmor(player, 1), GOTSHIELD_MSG);
  else if (name == "DFK2") taken = give(P_GiveArmor(player, 2), GOTVEST_MSG);
  else if (name == "DFK3") {
    // This bonus is taken even at the armour cap, where it adds no point.
    if (player->armorpoints < miscsettings[ms_maxarmor]) player->armorpoints++;
    // P_DamageMobj ignores armour points while the type is 0, so the first bonus must also set a
    // type.
    if (!player->armortype) player->armortype = 1;
    taken = give(true, GOTARMORBONUS_MSG);
  } else {
    // Content can put any sprite on a pick-up: warn once per type and leave
    // the item where it is.
    const int32_t type = special->type;
    // The table is indexed by type and grows on demand. A negative type cannot be recorded, so it
    // warns at every touch.
    if (type >= 0) {
      if (size_t(type) >= unknownitemwarned.size()) unknownitemwarned.resize(size_t(type) + 1, 0);
      if (unknownitemwarned[size_t(type)]) return;
      unknownitemwarned[size_t(type)] = 1;
    }
    I_Warning("P_TouchSpecialThing(): Unknown gettable thing \"%s\" (sprite %s)\r\n", Info_GetMobjName(type), sprite);
    return;
  }
  // A keycard's message comes with the first pick-up, even when the card
  // stays on the map for the others; a gift that failed says nothing.
  const bool card = name == "ICR1" || name == "ICR2" || name == "ICR3";
  if (message && (taken || card)) P_SetPlayerMessage(player, *message);
  if (!taken) return;

  // The item's flags are read before A_RemoveSelf; nothing touches the item after that call.
  if (special->flags & MF_COUNTITEM) player->itemcount++;
  A_RemoveSelf(special, nullptr);
  player->bonuscount += BONUSADD;
  if (IsConsolePlayer(player)) {
    // -2 means the name has not been looked up yet. The answer is kept for later pick-ups, and
    // only a positive number is played.
    if (itemupsound == -2) itemupsound = playhooks.soundnumforname ? playhooks.soundnumforname("ITEMUP") : 0;
    if (itemupsound > 0) P_StartSound(nullptr, itemupsound);
  }
}

// --- damage -----------------------------------------------------------------

void P_KillMobj(mobj_t* source, mobj_t* target) {
  // Without MF_SHOOTABLE, P_DamageMobj turns away further hits, so a body is not killed twice.
  target->flags &= ~(MF_SHOOTABLE | MF_FLOAT | MF_SKULLFLY);
  target->flags3_ex &= ~(MF3_EX_FLOORBOUNCE | MF3_EX_CEILINGBOUNCE | MF3_EX_WALLBOUNCE);
  target->flags2_ex &= ~MF2_EX_PASSMOBJ;
  target->flags |= MF_CORPSE | MF_DROPOFF;
  // A corpse keeps a quarter of its height: 56 units become 14.
  target->height /= 4;

  if (source && source->player) {
    if (target->flags & MF_COUNTKILL) source->player->killcount++;
    // frags is kept per victim in the killer's record, so a player killed by his own attack adds
    // to his own slot.
    if (target->player) source->player->frags[PlayerNumber(target->player)]++;
  } else if (!netgame && (target->flags & MF_COUNTKILL)) {
    // Outside a network game, a counted kill without a player behind it, for example one monster
    // killing another, is credited to the first player.
    players[0].killcount++;
  }

  if (player_t* p = target->player) {
    // A death without any source counts as the player's own frag. The branch above needs a source,
    // so the two never count the same death.
    if (!source) p->frags[PlayerNumber(p)]++;
    target->flags &= ~(MF_SOLID | MF_NOGRAVITY);
    target->flags4_ex &= ~MF4_EX_FLY;
    p->powers[pw_jetpack] = 0;
    p->playerstate = PST_DEAD;
    // P_DamageMobj stores the attacker before calling here, so this is the position of whoever
    // dealt the last hit.
    if (p->attacker) {
      p->deathx = p->attacker->x;
      p->deathy = p->attacker->y;
    }
    P_DropWeapon(p);
    if (IsConsolePlayer(p) && playhooks.closeautomap) playhooks.closeautomap();
  }

  const mobjinfo_t* info = target->info;
  int32_t gibhealth = info->gibhealth;
  // A value of 0 or more means no limit of its own, and the negated spawn health is used. With 60
  // spawn health, ending at -61 gives the xdeath state and -60 the ordinary one.
  if (gibhealth >= 0) gibhealth = -info->spawnhealth;
  const int32_t deathstate =
      target->health < gibhealth && info->xdeathstate > 0 ? info->xdeathstate : info->deathstate;
  if (P_SetMobjStateWithActions(target, deathstate)) {
    // Shortens the first death frame by 0 to 3 tics so that bodies falling together do not move in
    // step; the next line keeps at least one tic.
    target->tics -= P_Random() & 3;
    if (target->tics < 1) target->tics = 1;
  }

  if (target->player && playhooks.eventplayerdied) playhooks.eventplayerdied(PlayerNumber(target->player), source);
  if (playhooks.eventactordied) playhooks.eventactordied(target, source);

  // A drop set on this one object overrides its type's drop. A number of 0 or below, or one past
  // the table, drops nothing.
  const int32_t item = (target->flags2_ex & MF2_EX_CUSTOMDROPITEM) ? target->customdropitem : info->dropitem;
  if (item <= 0 || item >= nummobjtypes) return;
  fixed_t z = ONFLOORZ;
  if (target->flags4_ex & MF4_EX_ABSOLUTEDROPITEMPOS) {
    z = target->z;
  } else if (target->subsector) {
    const sector_t* sec = target->subsector->sector;
    // midsec names a sector whose ceiling height is the top of a middle floor. A victim at or
    // above that top leaves the item on it; one below leaves it on the ground floor.
    if (sec && sec->midsec >= 0 && sec->midsec < numsectors && target->z >= sectors[sec->midsec].ceilingheight)
      z = sectors[sec->midsec].ceilingheight;
  }
  P_SpawnDroppedItem(target->x, target->y, z, item);
}

mobj_t* P_SpawnDroppedItem(fixed_t x, fixed_t y, fixed_t z, int32_t type) {
  mobj_t* mo = P_SpawnMobj(x, y, z, type);
  // This mark makes P_GiveWeapon treat the weapon as a one-off gift.
  mo->flags |= MF_DROPPED;
  // Compatibility mode leaves the item where it spawned and also skips both P_Random2 calls, so
  // the random sequence does not advance.
  if (!P_IsCompatibilityMode()) {
    mo->z += 32 * FRACUNIT;
    mo->momz = 4 * FRACUNIT;
    mo->momx = P_Random2() << 6;
    mo->momy = P_Random2() << 6;
  }
  return mo;
}

void P_DamageMobj(mobj_t* target, mobj_t* inflictor, mobj_t* source, int32_t damage) {
  if (!target) return;
  if (!(target->flags & MF_SHOOTABLE)) {
    I_DevWarning("P_DamageMobj(): Trying to damage unshootable mobj \"%s\"\r\n", Info_GetMobjName(target->type));
    return;
  }
  if ((target->flags_ex & MF_EX_INVULNERABLE) || (target->flags2_ex & MF2_EX_NODAMAGE) || target->health <= 0)
    return;
  // A hit stops a charging attacker dead, before any kick-back is added.
  if (target->flags & MF_SKULLFLY) target->momx = target->momy = target->momz = 0;

  if (inflictor) {
    // Several kinds can apply to one hit. Immunity to one of them cancels the whole hit, and each
    // resisted kind halves what is left: 40 with two resisted kinds becomes 10.
    for (const damagekind_t& k : damagekinds) {
      if (!(Word(inflictor, k.word) & k.deals)) continue;
      if (Word(target, k.word) & k.immune) return;
      if ((Word(target, k.resistword) & k.resist) && damage > 1) damage /= 2;
    }
  }

  player_t* player = target->player;
  if (player && damage < 1000) {
    // The product is formed in 64 bits so large damage cannot overflow. At half strength 15
    // becomes 7. Damage of 1000 or more skips this scaling.
    damage = int32_t(int64_t(damage) * damagetoplayer[SkillIndex()] / 65536);
    if (damage < 1) damage = 1;
  }
  if (inflictor && (target->flags_ex & MF_EX_FIRERESIST) && damage > 1) damage /= 2;

  // Kick-back: never from a player's attack.
  if (inflictor && !(target->flags & MF_NOCLIP) && (!source || !source->player)) {
    // Mass is the divisor below, so zero has to be caught here.
    if (target->mass == 0) {
      I_DevWarning("P_DamageMobj(): Target (%s) mass is zero\r\n", Info_GetMobjName(target->type));
    } else {
      angle_t ang = P_PointToAngle(target->x - inflictor->x, target->y - inflictor->y);
      // 819200 is 12.5 in fixed point: damage 20 on mass 100 gives a push of 2.5 units per tic.
      // Damage is already scaled for skill here but not yet reduced by armour.
      fixed_t thrust = fixed_t(int64_t(damage) * 819200 / target->mass);
      // A weak but deadly hit from more than 64 units below makes the victim fall towards the
      // attacker half the time, four times as hard. P_Random stands last, so it is drawn only when
      // the other conditions hold.
      if (damage < 40 && damage > target->health && target->z - inflictor->z > 64 * FRACUNIT && (P_Random() & 1)) {
        ang += ANG180;
        thrust *= 4;
      }
      const int32_t fine = int32_t(ang >> ANGLETOFINESHIFT);
      // The cosine is read from the sine table a quarter turn further on, so that table must
      // extend a quarter past the full circle.
      target->momx += FixedMulInt(thrust, FineSineTable[fine + FINEANGLES / 4]);
      target->momy += FixedMulInt(thrust, FineSineTable[fine]);
    }
  }

  if (player) {
    const sector_t* sec = target->subsector ? target->subsector->sector : nullptr;
    // In a sector of this kind a deadly hit is cut to one less than the health: 50 at health 30
    // becomes 29.
    if (sec && (sec->special & 0x7F) == 11 && damage >= target->health) damage = target->health - 1;
    // Comes after the kick-back, so a protected player is still pushed. Damage of 1000 or more
    // gets past the protection.
    if (damage < 1000 && ((player->cheats & 2) || player->powers[pw_invulnerability])) return;
    if (player->armortype) {
      // Type 1 absorbs a third and any other type half. A hit of 30 on type 1 costs 10 points and
      // leaves 20; with only 6 points left it absorbs 6, leaves 24 and the armour is gone.
      int32_t saved = player->armortype == 1 ? damage / 3 : damage / 2;
      if (player->armorpoints <= saved) {
        saved = player->armorpoints;
        player->armortype = 0;
      }
      player->armorpoints -= saved;
      damage -= saved;
    }
    player->health -= damage;
    // The player's copy stops at 0, while the body's health may go below it, as the gib test in
    // P_KillMobj requires.
    if (player->health < 0) player->health = 0;
    player->attacker = source;
    player->damagecount += damage;
    if (player->damagecount > 100) player->damagecount = 100;
    // Recomputed at each hit that gets this far, so a later hit without poison clears the mark.
    player->poisoned = ((source && (source->flags4_ex & MF4_EX_POISONDAMAGE)) ||
                        (inflictor && (inflictor->flags4_ex & MF4_EX_POISONDAMAGE)))
                           ? 1
                           : 0;
    player->hardbreathtics = player->damagecount * 10;
  }

  if (source && source->player && damage < 1000)
    damage = int32_t(int64_t(damage) * damagebyplayer[SkillIndex()] / 65536);

  // At least one point is always taken.
  target->health -= damage > 0 ? damage : 1;
  if (target->health <= 0) {
    // The kill comes first so that the obituary is the last message set for the victim.
    P_KillMobj(source, target);
    P_Obituary(target, inflictor, source);
    return;
  }

  // A painchance of 0 never flinches. The random number is drawn even for a charging target, which
  // keeps the draw independent of that flag.
  if (P_Random() < target->painchance && !(target->flags & MF_SKULLFLY)) {
    target->flags |= MF_JUSTHIT;
    // A type without a pain state flinches in place instead of vanishing.
    if (target->info->painstate > 0) P_SetMobjStateWithActions(target, target->info->painstate);
  }
  target->reactiontime = 0;

  // The victim turns on its attacker only when its threshold is 0. Setting BASETHRESHOLD then
  // keeps it on that target while the threshold lasts. One still in its spawn state is also woken
  // into its see state.
  if (target->threshold == 0 && source && source != target && !(target->flags2_ex & MF2_EX_DONTINFIGHTMONSTERS)) {
    target->target = source;
    target->threshold = BASETHRESHOLD;
    const mobjinfo_t* info = target->info;
    if (target->state == &states[info->spawnstate] && info->seestate > 0)
      P_SetMobjStateWithActions(target, info->seestate);
  }
}

void P_Obituary(mobj_t* victim, mobj_t* inflictor, mobj_t* source) {
  // Requires a source, so deaths by suicide or surroundings stay silent here. The victim must also
  // be the body its player currently controls.
  if (!show_obituaries || !victim || !source || !victim->player || victim->player->mo != victim) return;
  if (inflictor && inflictor->player && inflictor->player->mo != inflictor) return;

  const mobjinfo_t* sinfo = source->info;
  std::string text;
  if (inflictor != source && sinfo->hitobituary.length > 0) text = sinfo->hitobituary.str();
  else text = sinfo->obituary.str();
  if (text.empty()) return;
  // Only text starting with this prefix is a key; other text is used directly.
  if (text.size() >= 4 && UpperCaseText(text.substr(0, 4)) == "$OB_") text = LookUpObituary(text);

  const player_t* vp = victim->player;
  // Outside a network game the first player appears as CC_HERO instead of by number.
  const std::string vname = (netgame || vp != &players[0]) ? PlayerName(vp) : CC_HERO;
  const std::string sname = source->player ? PlayerName(source->player) : Info_GetMobjName(source->type).substr(0, 30);
  // Every gender word is the victim's.
  const genderinfo_t& g = GenderOf(victim);
  // Each call fills in one code. With victim 1 and killer 0 in a network game, "%o was hit by %k"
  // becomes "Player 1 was hit by Player 0".
  ReplaceCode(text, 'o', vname);
  ReplaceCode(text, 'k', sname);
  ReplaceCode(text, 'g', g.subject);
  ReplaceCode(text, 'h', g.object);
  ReplaceCode(text, 'p', g.possessive);
  ReplaceCode(text, 's', g.possessivepronoun);
  ReplaceCode(text, 'r', g.contraction);
  P_SetPlayerMessage(victim->player, text);
}

void P_CmdSuicide(const std::string&, const std::string&) {
  if (demoplayback) {
    I_Warning("P_CmdSuicide(): You can't suicide during demo playback.\r\n");
    return;
  }
  if (demorecording) {
    I_Warning("P_CmdSuicide(): You can't suicide during demo recording.\r\n");
    return;
  }
  player_t* p = &players[consoleplayer];
  // Also guards the body pointer that the next check reads.
  if (gamestate != gs_level || !p->mo) {
    I_Warning("P_CmdSuicide(): You can't suicide if you aren't playing.\r\n");
    return;
  }
  if (p->playerstate == PST_DEAD || p->mo->health <= 0) {
    PrintText("You're already dead.\r\n");
    return;
  }
  C_ExecuteCmd("closeconsole");
  // In a network game every machine takes the suicide at the same tic.
  if (netgame) {
    // Only raises the request here; the player is not harmed by this call.
    sendsuicide = true;
    return;
  }
  P_PlayerSuicide(p);
}

bool sendsuicide = false;

void P_PlayerSuicide(player_t* p) {
  // Repeats the command's checks, because this function can be called without passing through
  // P_CmdSuicide.
  if (!p->mo || p->playerstate == PST_DEAD || p->mo->health <= 0) return;
  // 10000 lies above the 1000 limit, so the skill factor is skipped. With no source, P_KillMobj
  // counts a frag against the player himself and P_Obituary writes nothing.
  P_DamageMobj(p->mo, nullptr, nullptr, 10000);
  P_SetPlayerMessage(p, "You give up too easy");
}
