/*
 * Runs a player through one tic and puts a player's body into the level. P_PlayerThink is the
 * entry: it updates flags and timers, hands a dead player to P_DeathThink, and otherwise goes
 * through movement, view height, sector effects, buttons, weapon sprites, powers and breath in
 * that order. Movement turns the tic command into momentum and angles, and P_CalcHeight then
 * derives the body height and the eye position from them. The global onground links the two:
 * P_MovePlayer and P_DeathThink set it, Crouch and P_CalcHeight read it.
 */
#include "play/p_user.h"

#include <cmath>

#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "actordef/info.h"
#include "actordef/info_h.h"
#include "play/p_hooks.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_pspr.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "play/p_water.h"

player_t players[MAXPLAYERS];
bool onground = false;

namespace {

constexpr fixed_t MAXBOB = 16 * FRACUNIT;
constexpr fixed_t MAXCROUCH = 28 * FRACUNIT;
constexpr int32_t CROUCHTICS = 35;
// Five degrees, a 72nd of the full 32-bit circle.
constexpr angle_t ANG5 = 0x38E38E3u;
constexpr int32_t MINLOOKDIR = -110, MAXLOOKDIR = 90;
// lookdir16 holds the look direction in sixteenths, so its limits are -1760 and 1440.
constexpr int32_t MINLOOKDIR16 = MINLOOKDIR * 16, MAXLOOKDIR16 = MAXLOOKDIR * 16;
// CHEAT_LOWGRAVITY also makes the player count as flying in P_MovePlayer and P_CalcHeight, and
// lets him jump without ground.
constexpr uint32_t CHEAT_NOCLIP = 1, CHEAT_NOMOMENTUM = 4, CHEAT_LOWGRAVITY = 8;

// Sound numbers of the two breaths: -1 until looked up, 0 when missing.
int32_t breathsound = -1, hardbreathsound = -1;

// A cosine is the sine a quarter turn further on. The index is not masked, so the table must run a
// quarter past the full circle.
fixed_t FineCosine(angle_t a) { return FineSineTable[(a >> ANGLETOFINESHIFT) + FINEANGLES / 4]; }
fixed_t FineSine(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

// Null for a body without a subsector; callers test for it.
sector_t* BodySector(const mobj_t* mo) { return mo->subsector ? mo->subsector->sector : nullptr; }

// x × num / den in 64 bits, toward zero.
fixed_t Scale(fixed_t x, int32_t num, int32_t den) { return fixed_t(int64_t(x) * num / den); }

fixed_t Clamp(fixed_t v, fixed_t lo, fixed_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The standing state of the body's sprite set, and its running state.
void StartRunning(mobj_t* mo) {
  // A body already running matches no standing state, so its animation is not restarted. The test
  // against numstates comes before the address is taken, for state tables that lack the later
  // sets.
  const struct {
    int32_t stand, run;
  } sets[] = {{S_PLAY, S_PLAY_RUN1}, {S_CPLAY, S_CPLAY_RUN1}, {S_FPLAY, S_FPLAY_RUN1}};
  for (const auto& s : sets)
    if (s.stand < numstates && mo->state == &states[s.stand]) {
      P_SetMobjStateWithActions(mo, s.run);
      return;
    }
}

// Look up and down from the fine-look command.
void LookUpDown(player_t* player) {
  // The command is a signed 12-bit number with its split at 1792 instead of 2047: 4000 means -96,
  // and 2048 becomes -2048, the request to centre the view.
  int32_t v = player->cmd.lookupdown16 & 4095;
  if (v > 1792) v -= 4096;
  if (player->facetics > 0) {
    player->centerview = 1;
  } else if (v == -2048) {
    player->centerview = 1;
  } else {
    player->lookdir16 += int32_t(std::lrint(v * 5 / 16.0));
    player->lookdir = player->lookdir16 / 16;
    player->lookdir16 = Clamp(player->lookdir16, MINLOOKDIR16, MAXLOOKDIR16);
    player->lookdir = Clamp(player->lookdir, MINLOOKDIR, MAXLOOKDIR);
  }
  // Centring goes 128 sixteenths, or 8 whole steps, per tic and begins in the tic that asks for
  // it. From 300 it runs 172, 44, 0 and then ends itself.
  if (player->centerview) {
    if (player->lookdir16 > 128)
      player->lookdir16 -= 128;
    else if (player->lookdir16 < -128)
      player->lookdir16 += 128;
    else {
      player->lookdir16 = 0;
      player->centerview = 0;
    }
    player->lookdir = player->lookdir16 / 16;
  }
}

// Look left and right from the 4-bit command.
void LookLeftRight(player_t* player) {
  mobj_t* mo = player->mo;
  if (P_IsCompatibilityMode()) {
    player->lookdir2 = 0;
    mo->lookangle = 0;
    return;
  }
  // A signed 4-bit number from -8 to 7, of which -8 asks for centring.
  int32_t v = player->cmd.lookleftright & 15;
  if (v >= 8) v -= 16;
  if (player->facetics > 0 || v == -8) {
    player->centerview2 = 1;
  } else if (v != 0) {
    int32_t d = player->lookdir2 + 2 * v;
    // The limits keep the value in a signed byte and the view within a quarter turn to either
    // side.
    player->lookdir2 = int8_t(Clamp(d, -64, 63));
  } else if (player->oldlook2 != 0) {
    // No key now but one in the last tic: letting go starts the return to the middle.
    player->centerview2 = 1;
  }
  if (player->centerview2) {
    // Returns 6 per tic and snaps to 0 once within -8 to 7, so it cannot swing past the middle.
    // From 20 it goes 14, 8, 0.
    int32_t d = player->lookdir2;
    if (d > 2)
      d -= 6;
    else if (d < -4)
      d += 6;
    if (d >= -8 && d <= 7) {
      d = 0;
      player->centerview2 = 0;
    }
    player->lookdir2 = int8_t(d);
  }
  // The signed byte becomes the top byte of the angle, so -64 is a quarter turn the other way,
  // 0xC0000000.
  mo->lookangle = angle_t(uint32_t(int32_t(player->lookdir2)) << 24);
  player->oldlook2 = v;
}

// The vertical momentum that looking adds while flying or swimming.
void FlyLook(player_t* player) {
  mobj_t* mo = player->mo;
  // Takes back what looking added in the last tic before damping the rest; otherwise the share
  // would pile up tic after tic.
  mo->momz -= player->flylookmomz;
  mo->momz = Scale(mo->momz, 15, 16);
  if (player->lookdir16 != 0) {
    const fixed_t speed = FixedSqrt(FixedMulInt(mo->momx, mo->momx) + FixedMulInt(mo->momy, mo->momy));
    const angle_t dir = P_PointToAngle(mo->momx, mo->momy) - mo->angle;
    // The part of the horizontal momentum that points where the body faces: pure sideways drift
    // gives none, and moving backwards reverses the climb.
    const fixed_t forward = FixedMulInt(speed, PreciseSineTable[(dir >> 16) + PRECISEANGLES / 4]);
    // Dividing by 16 first keeps the product in 32 bits; 25 units of speed times 1440 would
    // overflow without it. At 16 units and 1440 the result is 5.625 units.
    player->flylookmomz = forward / 16 * player->lookdir16 / 256;
    mo->momz += player->flylookmomz;
  } else {
    player->flylookmomz = 0;
  }
}

void Crouch(player_t* player) {
  mobj_t* mo = player->mo;
  const ticcmd_t& cmd = player->cmd;
  // Crouching deepens only within 35 tics of ground contact. Otherwise the body rises 2 units per
  // tic, 14 tics from the full 28, but not until 35 tics after a ceiling last forced it down,
  // which P_CalcHeight records.
  if (leveltime - player->lastongroundtic < CROUCHTICS && cmd.crouch) {
    player->crouchheight += cmd.crouch * FRACUNIT;
    if (player->crouchheight > MAXCROUCH) player->crouchheight = MAXCROUCH;
  } else if (leveltime - player->lastforcedcrouchtic > CROUCHTICS) {
    player->crouchheight -= 2 * FRACUNIT;
    if (player->crouchheight < 0) player->crouchheight = 0;
  }
  // In the air the crouch key adds downward speed up to 4 units per tic; a faster fall is left as
  // it is.
  if (!onground && cmd.crouch && mo->momz >= -4 * FRACUNIT) {
    mo->momz -= FRACUNIT / 2;
    if (mo->momz < -4 * FRACUNIT) mo->momz = -4 * FRACUNIT;
  }
}

void JetPack(player_t* player) {
  mobj_t* mo = player->mo;
  if (player->powers[pw_jetpack]) {
    int32_t v = player->cmd.lookupdown16step & 15;
    if (v >= 8) v -= 16;
    if (v == -8) {
      mo->flags4_ex &= ~MF4_EX_FLY;
      mo->flags &= ~MF_NOGRAVITY;
    } else if (v != 0) {
      player->flyheight = 2 * v;
      mo->flags4_ex |= MF4_EX_FLY;
      mo->flags |= MF_NOGRAVITY;
    }
  }
  // Sets the vertical momentum outright, replacing what swimming, FlyLook, the jump and Crouch
  // made of it. The height halves each tic: a command of 7 gives 14, 7, 3, 1, 0.
  if (mo->flags4_ex & MF4_EX_FLY) {
    mo->momz = player->flyheight * FRACUNIT;
    player->flyheight /= 2;
  }
}

void CountDownPowers(player_t* player) {
  int32_t* pw = player->powers;
  // Strength counts upward as time since pickup, unlike the powers below it.
  if (pw[pw_strength] > 0) pw[pw_strength]++;
  if (pw[pw_invulnerability] > 0) pw[pw_invulnerability]--;
  // The shadow flag is cleared exactly in the tic the counter reaches 0.
  if (pw[pw_invisibility] > 0 && --pw[pw_invisibility] == 0) player->mo->flags &= ~MF_SHADOW;
  if (pw[pw_infrared] > 0) pw[pw_infrared]--;
  if (pw[pw_ironfeet] > 0) pw[pw_ironfeet]--;
  if (player->damagecount > 0) player->damagecount--;
  if (player->hardbreathtics > 0) player->hardbreathtics--;
  if (player->bonuscount > 0) player->bonuscount--;

  // Steady above 128 tics, then 8 tics off and 8 on, ending with the effect off. Invulnerability
  // takes precedence over infrared.
  const auto blink = [](int32_t t) { return t > 4 * 32 || (t & 8); };
  if (pw[pw_invulnerability])
    player->fixedcolormap = blink(pw[pw_invulnerability]) ? 32 : 0;
  else if (pw[pw_infrared])
    player->fixedcolormap = blink(pw[pw_infrared]) ? 1 : 0;
  else
    player->fixedcolormap = 0;
}

void Buttons(player_t* player) {
  const ticcmd_t& cmd = player->cmd;
  // With BT_SPECIAL set the other bits are not read as weapon or use, and the use key counts as
  // released.
  const uint8_t buttons = (cmd.buttons & BT_SPECIAL) ? 0 : cmd.buttons;
  if (buttons & BT_CHANGE) {
    // Demos and peers send any 4-bit number here.
    const int32_t w = (buttons & BT_WEAPONMASK) >> BT_WEAPONSHIFT;
    if (w < NUMWEAPONS && player->weaponowned[w]) player->pendingweapon = uint8_t(w);
  }
  if (buttons & BT_USE) {
    // One press uses lines once; the key must be let go before it works again.
    if (!player->usedown) {
      P_UseLines(player);
      player->usedown = 1;
    }
  } else {
    player->usedown = 0;
  }
}

}  // namespace

// Makes the next breath of either kind look its sound number up again, including one remembered as
// missing.
void P_ResetBreathSounds() { breathsound = hardbreathsound = -1; }

void P_Thrust(player_t* player, angle_t angle, fixed_t move) {
  player->mo->momx += FixedMulInt(move, FineCosine(angle));
  player->mo->momy += FixedMulInt(move, FineSine(angle));
}

// Gives the thrust per unit of command, 2048 on normal ground. Where friction is below normal, a
// body already moving gets a stronger push: a stored factor of 500 at momentum 40000 yields 2000.
fixed_t P_GetMoveFactor(mobj_t* mo) {
  fixed_t factor = 2048;
  if (!(mo->flags & (MF_NOGRAVITY | MF_NOCLIP)) && !(mo->flags_ex & MF_EX_LOWGRAVITY) && mo->friction != FRICTION) {
    factor = mo->movefactor;
    if (mo->friction < FRICTION) {
      const fixed_t momentum = P_AproxDistance(mo->momx, mo->momy);
      if (momentum > 60000)
        factor *= 8;
      else if (momentum > 30000)
        factor *= 4;
      else if (momentum > 15000)
        factor *= 2;
    }
  }
  // The stored factor serves one call only, so whatever sets it must do so again for the next.
  mo->movefactor = 2048;
  return factor;
}

// Keeps the position and not the object, so a target that moves or vanishes later does no harm.
// P_PlayerThink spends the tics.
void P_PlayerFaceMobj(player_t* player, const mobj_t* target, int32_t tics) {
  player->facex = target->x;
  player->facey = target->y;
  player->facetics = tics;
}

mobj_t* P_SpawnPlayer(const mapthing_t* mthing) {
  // Start types count from 1. A number outside the player range or a player not in the game gets
  // no body.
  const int32_t n = mthing->type - 1;
  if (n < 0 || n >= MAXPLAYERS || !playeringame[n]) return nullptr;
  player_t* p = &players[n];
  // Runs before the body is made because the health copied into it below comes from the player
  // record.
  if (p->playerstate == PST_REBORN && playhooks.rebirthplayer) playhooks.rebirthplayer(n);

  const fixed_t x = fixed_t(mthing->x) * FRACUNIT;
  const fixed_t y = fixed_t(mthing->y) * FRACUNIT;
  fixed_t z = ONFLOORZ;
  if (mthing->options & MTF_ONMIDSECTOR) {
    const sector_t* sec = P_PointInSector(x, y);
    // The top of a middle floor is the ceiling height of its control sector.
    if (sec && sec->midsec >= 0 && sec->midsec < numsectors) z = sectors[sec->midsec].ceilingheight;
  }
  mobj_t* mo = P_SpawnMobj(x, y, z, MT_PLAYER, mthing);
  mo->spawnpoint = *mthing;
  // The player number goes into the flag bits from 26 up; player 0 leaves them clear.
  if (n > 0) mo->flags |= uint32_t(n) << 26;
  mo->angle = P_MapThingAngle(mthing->angle, mo->flags2_ex & MF2_EX_PRECISESPAWNANGLE);
  mo->player = p;
  mo->health = p->health;
  mo->flags4_ex |= netgame ? MF4_EX_SHOCKGUNDAMAGERESIST : MF4_EX_NOSHOCKGUNDAMAGE;

  p->mo = mo;
  p->playerstate = PST_LIVE;
  p->refire = 0;
  p->message[0] = 0;
  p->damagecount = p->bonuscount = p->extralight = p->fixedcolormap = 0;
  p->viewheight = VIEWHEIGHT;
  p->lastbreathtic = p->hardbreathtics = p->facetics = p->jumptics = p->slopetics = 0;
  p->teleporttics = p->quaketics = 0;
  p->nextlandsound = p->quakeintensity = p->aimtargettime = 0;
  p->jetsoundend = p->underwatertics = p->poisoned = p->surfacetic = p->flylookmomz = 0;
  p->reserved2 = p->lastongroundtic = p->lastforcedcrouchtic = p->crouchheight = 0;

  P_SetupPsprites(p);
  if (deathmatch)
    for (bool& c : p->cards) c = true;
  if (n == consoleplayer) {
    if (playhooks.resetstatusbar) playhooks.resetstatusbar();
    if (playhooks.resethud) playhooks.resethud();
  }
  return mo;
}

void P_MovePlayer(player_t* player) {
  mobj_t* mo = player->mo;
  const ticcmd_t& cmd = player->cmd;

  // The 16-bit turn fills the upper half of the angle, so 16384 is a quarter turn. The unsigned
  // cast avoids shifting a negative number.
  mo->angle += angle_t(uint32_t(int32_t(cmd.angleturn)) << 16);
  onground = mo->z <= mo->floorz || (mo->flags2_ex & MF2_EX_ONMOBJ);
  if (onground) player->lastongroundtic = leveltime;

  const bool flying = (player->cheats & CHEAT_LOWGRAVITY) || (mo->flags4_ex & MF4_EX_FLY);
  const bool swimming = mo->flags4_ex & MF4_EX_SWIM;
  const bool crouching = player->crouchheight > 0;
  const sector_t* sec = BodySector(mo);

  // Holding jump while standing still in the air walks as on the ground.
  const bool airwalk = cmd.jump != 0 && mo->momx == 0 && mo->momy == 0;
  if (onground || flying || swimming || cmd.forwardmove == 0 || airwalk) {
    fixed_t factor = swimming ? 1280 : 2048;
    // Replaces the swimming factor too when the sector has this special bit.
    if (sec && (sec->special & 0x400) && !(player->cheats & CHEAT_LOWGRAVITY)) factor = P_GetMoveFactor(mo);
    // Crouching leaves three quarters of the thrust: 2048 becomes 1536.
    if (crouching) factor = FixedMulInt(FixedDivInt(1536, 2048), factor);
    const bool walk = onground || airwalk;
    if (flying || swimming || (cmd.forwardmove != 0 && walk)) P_Thrust(player, mo->angle, cmd.forwardmove * factor);
    if (flying || swimming || (cmd.sidemove != 0 && walk))
      P_Thrust(player, mo->angle - ANG90, cmd.sidemove * factor);
  } else {
    // In plain air a forward command is replaced by a small fixed push.
    P_Thrust(player, mo->angle, 256);
  }

  const bool moving = cmd.forwardmove != 0 || cmd.sidemove != 0;
  if (flying && !swimming && mo->z > mo->floorz) {
    // The limits apply to each axis, so a diagonal flight can reach about 25 units per tic.
    mo->momx = Clamp(mo->momx, -18 * FRACUNIT, 18 * FRACUNIT);
    mo->momy = Clamp(mo->momy, -18 * FRACUNIT, 18 * FRACUNIT);
    if (!moving) {
      mo->momx = Scale(mo->momx, 15, 16);
      mo->momy = Scale(mo->momy, 15, 16);
    }
  } else if (swimming) {
    mo->momz += cmd.updown * FRACUNIT;
    mo->momz = Clamp(mo->momz, -4 * FRACUNIT, 4 * FRACUNIT);
    const fixed_t limit = (mo->z > mo->floorz ? 12 : 14) * FRACUNIT;
    mo->momx = Clamp(mo->momx, -limit, limit);
    mo->momy = Clamp(mo->momy, -limit, limit);
    if (!moving) {
      mo->momx = Scale(mo->momx, 11, 12);
      mo->momy = Scale(mo->momy, 11, 12);
    }
  } else if ((mo->flags2_ex & MF2_EX_ONMOBJ) && !moving) {
    mo->momx = Scale(mo->momx, 15, 16);
    mo->momy = Scale(mo->momy, 15, 16);
  }

  if (moving) StartRunning(mo);

  // Must come before FlyLook, which uses the new look direction.
  if (zaxisshift) LookUpDown(player);
  if (flying || swimming) FlyLook(player);
  LookLeftRight(player);

  // A jump value of 1 counts only for the air walk above; a real jump needs more.
  if ((onground || (player->cheats & CHEAT_LOWGRAVITY)) && cmd.jump > 1) {
    if (crouching)
      mo->momz = 4 * FRACUNIT;
    else
      mo->momz = (sec && sec->special == 14 ? 12 : 11) * FRACUNIT;
  }

  Crouch(player);
  JetPack(player);
}

void P_CalcHeight(player_t* player) {
  mobj_t* mo = player->mo;
  const bool flying = (player->cheats & CHEAT_LOWGRAVITY) || (mo->flags4_ex & MF4_EX_FLY);
  if (flying && !onground) {
    player->bob = FRACUNIT / 2;
  } else {
    // A quarter of the squared speed, so the bob reaches its cap of 16 at 8 units per tic.
    player->bob = (FixedMulInt(mo->momx, mo->momx) + FixedMulInt(mo->momy, mo->momy)) >> 2;
    if (player->bob > MAXBOB) player->bob = MAXBOB;
  }

  // Saved before any change because the ground path blends the new eye height with it.
  player->oldviewz = player->viewz;
  const fixed_t typeheight = mo->info ? mo->info->height : mo->height;
  mo->height = typeheight - player->crouchheight;
  // First slides the body down from the ceiling, and only if that sinks it below the floor makes
  // it crouch. A 56-unit body in a 40-unit gap ends with a crouch of 16 and a height of 40.
  if (mo->ceilingz < mo->z + mo->height) {
    mo->z = mo->ceilingz - mo->height;
    if (mo->z < mo->floorz) {
      // Too low to stand: the ceiling crouches the body.
      mo->z = mo->floorz;
      // Holds off the rising in Crouch, which would otherwise push the body back into the ceiling.
      player->lastforcedcrouchtic = player->lastongroundtic = leveltime;
      player->crouchheight = typeheight - (mo->ceilingz - mo->floorz);
      if (player->crouchheight > MAXCROUCH) player->crouchheight = MAXCROUCH;
      mo->height = typeheight - player->crouchheight;
    }
  }

  if ((player->cheats & CHEAT_NOMOMENTUM) || !onground) {
    player->viewz = mo->z + VIEWHEIGHT - player->crouchheight;
    // The ceiling limit comes first, so the floor limit wins where the gap is too small for both.
    if (player->viewz > mo->ceilingz - 3 * FRACUNIT) player->viewz = mo->ceilingz - 3 * FRACUNIT;
    if (player->viewz < mo->floorz + 3 * FRACUNIT) player->viewz = mo->floorz + 3 * FRACUNIT;
    return;
  }

  // The phase advances 409 of the 8192 fine angles per tic, about 20 tics for one swing.
  player->viewbob = FixedMulInt(player->bob / 2, FineSineTable[(leveltime * 409) & FINEMASK]);

  if (player->playerstate == PST_LIVE) {
    player->viewheight += player->deltaviewheight;
    if (player->viewheight > VIEWHEIGHT) {
      player->viewheight = VIEWHEIGHT;
      player->deltaviewheight = 0;
    }
    if (player->viewheight < VIEWHEIGHT / 2) {
      player->viewheight = VIEWHEIGHT / 2;
      // At the lowest point a sinking view is turned upward.
      if (player->deltaviewheight <= 0) player->deltaviewheight = 1;
    }
    if (player->deltaviewheight) {
      player->deltaviewheight += FRACUNIT / 4;
      // Zero means the view is at rest, so a speed that passes through zero is set to 1 to keep
      // the recovery going.
      if (!player->deltaviewheight) player->deltaviewheight = 1;
    }
  }

  player->viewz = mo->z + player->viewheight + player->viewbob - player->crouchheight;
  // Averaging with the previous height smooths steps. The flag skips this the first time, when
  // there is no earlier height to use, and halving before adding avoids overflow.
  if (mo->flags4_ex & MF4_EX_VIEWZCALCED)
    player->viewz = player->viewz / 2 + player->oldviewz / 2;
  else
    mo->flags4_ex |= MF4_EX_VIEWZCALCED;
  if ((mo->flags2_ex & MF2_EX_FLOORCLIP) && mo->z <= mo->floorz && player->playerstate == PST_LIVE)
    player->viewz -= mo->floorclip;

  const sector_t* sec = BodySector(mo);
  if (sec && leveltime < player->surfacetic) {
    if (sec->special == 14 && player->viewz < mo->floorz + 40 * FRACUNIT + FRACUNIT / 2)
      player->viewz = mo->floorz + 40 * FRACUNIT + FRACUNIT / 2;
    if (sec->special == 10 && player->viewz > mo->ceilingz - 4 * FRACUNIT - FRACUNIT / 2)
      player->viewz = mo->ceilingz - 4 * FRACUNIT - FRACUNIT / 2;
  }
  if (player->viewz > mo->ceilingz - 3 * FRACUNIT) player->viewz = mo->ceilingz - 3 * FRACUNIT;
  if (player->viewz < mo->floorz + 3 * FRACUNIT) player->viewz = mo->floorz + 3 * FRACUNIT;
}

void P_DeathThink(player_t* player) {
  mobj_t* mo = player->mo;
  P_MovePsprites(player);
  // The eye sinks a unit per tic to 6 units, and the look direction rises until it is at least 45.
  if (player->viewheight > 6 * FRACUNIT) {
    player->viewheight -= FRACUNIT;
    if (player->viewheight < 6 * FRACUNIT) player->viewheight = 6 * FRACUNIT;
    if (player->lookdir < 45) {
      player->lookdir += 5;
      // Kept in step because the living player's look code derives lookdir from the finer value.
      player->lookdir16 = 16 * player->lookdir;
    }
  }
  player->deltaviewheight = 0;
  onground = mo->z <= mo->floorz || (mo->flags2_ex & MF2_EX_ONMOBJ);
  P_CalcHeight(player);
  mo->flags4_ex |= MF4_EX_FORCELOWUNDERWATERGRAVITY;
  P_PlayerUnderwaterThink(player);

  const mobj_t* attacker = player->attacker;
  const sector_t* as = attacker ? BodySector(attacker) : nullptr;
  const sector_t* bs = BodySector(mo);
  // Stays false when either body has no sector, and the view then does not turn.
  const bool samewater =
      as && bs && (as->flags & SF_UNDERWATER) == (bs->flags & SF_UNDERWATER);
  if (attacker && attacker != mo && samewater) {
    // Turns toward the recorded death position, not to where the attacker is now.
    const angle_t angle = P_PointToAngle(player->deathx - mo->x, player->deathy - mo->y);
    // The unsigned difference wraps, so both ends of the range lie close to the target and a value
    // below half a circle means a turn to the left. Within about 5 degrees the view snaps, and
    // only then does the damage tint fade.
    const angle_t delta = angle - mo->angle;
    if (delta < ANG5 || delta > 0xFC71C713u) {
      mo->angle = angle;
      if (player->damagecount > 0) player->damagecount--;
    } else if (delta < ANG180) {
      mo->angle += ANG5;
    } else {
      mo->angle -= ANG5;
    }
  } else if (player->damagecount > 0) {
    player->damagecount--;
  }

  if (player->cmd.buttons & BT_USE) player->playerstate = PST_REBORN;
}

void P_PlayerBreath(player_t* player) {
  if (player->playerstate != PST_LIVE || !player->mo) return;
  // The spread of the breath interval comes from the level time and the
  // player: the same on every node of a network game (and in saved games),
  // and no random stream moves here.
  uint32_t h = (uint32_t(leveltime) * 2654435761u) ^ (uint32_t(player - players) * 40503u + 0x9E37u);
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  const int32_t r = int32_t(h & 0xFF);
  // The threshold of 105 to 139 tics is drawn anew each tic, so a breath comes at the first tic
  // that meets its own, and at 139 at the latest.
  if (leveltime - player->lastbreathtic < 105 + r % 35) return;
  // Stamped before the tests below, so the rhythm goes on while breathing is switched off or the
  // player swims.
  player->lastbreathtic = leveltime;
  if (!allowplayerbreath || (player->mo->flags4_ex & MF4_EX_SWIM)) return;
  // A reference, so the number found is remembered; a 0 is kept too and not looked up again until
  // P_ResetBreathSounds.
  int32_t& sound = player->hardbreathtics > 0 ? hardbreathsound : breathsound;
  if (sound < 0)
    sound = playhooks.soundnumforname
                ? playhooks.soundnumforname(player->hardbreathtics > 0 ? "player/breath2" : "player/breath")
                : 0;
  if (sound > 0) P_StartSoundFrom(reinterpret_cast<const soundorigin_t*>(player->mo->soundorigin), sound);
}

void P_PlayerThink(player_t* player) {
  P_PlayerWaterEffects(player);
  mobj_t* mo = player->mo;
  if (!mo) return;
  player->jetsoundorigin.x = mo->x;
  player->jetsoundorigin.y = mo->y;
  player->jetsoundorigin.z = mo->z;
  // The clip flag is rebuilt from the cheat each tic, so setting the flag alone does not last.
  if (player->cheats & CHEAT_NOCLIP)
    mo->flags |= MF_NOCLIP;
  else
    mo->flags &= ~MF_NOCLIP;

  ticcmd_t& cmd = player->cmd;
  // Overrides the player's own command with a straight push forward for one tic.
  if (mo->flags & MF_JUSTATTACKED) {
    cmd.forwardmove = 100;
    cmd.sidemove = 0;
    cmd.angleturn = 0;
    mo->flags &= ~MF_JUSTATTACKED;
  }
  // Counted in fixed point, one whole unit per tic, and held at 0.
  player->teleporttics = player->teleporttics > FRACUNIT ? player->teleporttics - FRACUNIT : 0;
  // A shake that has run out loses its strength here as well as in the view
  // of the next frame, so that play goes on alike when no frame is drawn
  // between two tics (several tics in one pass, -nodraw).
  if (player->quaketics == 0) player->quakeintensity = 0;
  player->quaketics = player->quaketics > FRACUNIT ? player->quaketics - FRACUNIT : 0;

  if (player->playerstate == PST_DEAD) {
    P_DeathThink(player);
    return;
  }

  if (player->facetics > 0) {
    cmd.angleturn = 0;
    const angle_t target = P_PointToAngle(player->facex - mo->x, player->facey - mo->y);
    // Each tic turns by the remaining angle over the remaining tics, so the last one lands
    // exactly: 90 degrees in 3 tics goes 30, 30, 30. The command's own turn is cleared because
    // P_MovePlayer would add it.
    const int32_t diff = int32_t(target - mo->angle);  // the shorter way round
    mo->angle += angle_t(diff / player->facetics);
    player->facetics--;
  }

  // While the reaction time runs the commands move nothing, but the view height and the steps
  // after it still run.
  if (mo->reactiontime > 0)
    mo->reactiontime--;
  else
    P_MovePlayer(player);

  P_CalcHeight(player);

  sector_t* sec = BodySector(mo);
  if (sec && sec->special) P_PlayerInSpecialSector(player, sec, P_FloorHeight(sec, mo->x, mo->y));
  // A middle floor has its own special, taken from its control sector and tested at that sector's
  // ceiling height.
  if (sec && sec->midsec >= 0 && sec->midsec < numsectors) {
    sector_t* ctrl = &sectors[sec->midsec];
    if (ctrl->special) P_PlayerInSpecialSector(player, ctrl, ctrl->ceilingheight);
  }

  P_PlayerUnderwaterThink(player);
  // Comes before the weapon sprites so that a weapon chosen now is already pending when they move.
  Buttons(player);
  P_MovePsprites(player);
  CountDownPowers(player);
  P_PlayerBreath(player);
}
