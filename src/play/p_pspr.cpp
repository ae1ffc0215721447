/*
 * Runs a player's weapon and muzzle-flash overlays as two small state machines over the shared
 * state table. P_MovePsprites counts down the tics and P_SetPsprite enters the next state and
 * calls its action, which may itself call P_SetPsprite to switch the overlay, so the two nest. A
 * weapon change passes through pendingweapon: the down state runs A_Lower until the sprite is at
 * the bottom, the pending weapon becomes the ready one, and P_BringUpWeapon starts the rise that
 * A_Raise ends. Firing starts in A_WeaponReady or A_ReFire, and shots share the global
 * bulletslope, so P_BulletSlope must run before P_GunShot.
 */
#include "play/p_pspr.h"

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "actordef/info.h"
#include "actordef/info_h.h"
#include "actordef/sc_params.h"
#include "play/p_actions.h"
#include "play/p_common.h"
#include "play/p_enemy.h"
#include "play/p_hooks.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"

// Only the ammunition type and the flags are set here. Bit 0 of the flags is what A_Lower tests,
// so the entries with 6 (bits 1 and 2), the three cards, never become lastweapon, while those with
// 1 or 3 do.
weaponinfo_t weaponinfo[NUMWEAPONS] = {
    {am_noammo, 0, 0, 0, 0, 0, 0, 3},         // wp_fist
    {am_bullet, 0, 0, 0, 0, 0, 0, 3},         // wp_pistol
    {am_shockgunammo, 0, 0, 0, 0, 0, 0, 3},   // wp_shockgun
    {am_nervegunammo, 0, 0, 0, 0, 0, 0, 1},   // wp_nervegun
    {am_freezegunammo, 0, 0, 0, 0, 0, 0, 1},  // wp_freezegun
    {am_flamegunammo, 0, 0, 0, 0, 0, 0, 1},   // wp_flamegun
    {am_grenades, 0, 0, 0, 0, 0, 0, 1},       // wp_grenades
    {am_disk, 0, 0, 0, 0, 0, 0, 3},           // wp_boomerang
    {am_misl, 0, 0, 0, 0, 0, 0, 3},           // wp_missile
    {am_trackingmisl, 0, 0, 0, 0, 0, 0, 3},   // wp_trackingmissile
    {am_noammo, 0, 0, 0, 0, 0, 0, 6},         // wp_redcard
    {am_noammo, 0, 0, 0, 0, 0, 0, 6},         // wp_bluecard
    {am_noammo, 0, 0, 0, 0, 0, 0, 6},         // wp_yellowcard
};

fixed_t bulletslope = 0;

namespace {

// Weapons (bit per weapon, the last bit for any other number) that already
// warned about a state outside the table.
uint32_t badstatewarned = 0;

// A state chain can fail on many tics in a row, so each weapon warns once. Weapon numbers past the
// table share bit NUMWEAPONS, which keeps the shift in range as long as the table has fewer than
// 32 weapons.
void WarnBadState(const player_t* player, int32_t stnum) {
  const int32_t w = player->readyweapon < NUMWEAPONS ? int32_t(player->readyweapon) : int32_t(NUMWEAPONS);
  if (badstatewarned & (1u << w)) return;
  badstatewarned |= 1u << w;
  I_Warning("P_SetPsprite(): State %d out of range in weapon %d, the sprite is switched off\r\n", stnum,
            int32_t(player->readyweapon));
}

// A ready weapon number outside the table is treated as the fist, so callers can use the entry
// without a check of their own.
const weaponinfo_t& ReadyWeaponInfo(const player_t* player) {
  return weaponinfo[player->readyweapon < NUMWEAPONS ? int32_t(player->readyweapon) : int32_t(wp_fist)];
}

// The ammunition slot of a weapon, or -1 for none (also for numbers that a
// patch put outside the table).
int32_t AmmoSlot(const weaponinfo_t& w) { return w.ammo >= 0 && w.ammo < NUMAMMO ? w.ammo : -1; }

// The count is tested first, so a state number past the loaded table compares as false and does
// not index it.
bool StateIs(const mobj_t* mo, int32_t st) { return st < numstates && mo->state == &states[st]; }

// The weapons P_CheckAmmo falls back to, best first.
constexpr weapontype_t fallbackorder[] = {wp_trackingmissile, wp_missile, wp_boomerang, wp_grenades, wp_flamegun,
                                          wp_freezegun,       wp_nervegun, wp_shockgun,  wp_pistol};

}  // namespace

void P_ResetPspriteWarnings() { badstatewarned = 0; }

void P_SetPsprite(player_t* player, int32_t position, int32_t stnum) {
  psprite_t* psp = &player->psprites[position];
  int32_t steps = 0;
  for (;;) {
    if (stnum == 0) {
      psp->state = nullptr;
      return;
    }
    // State numbers can come from definitions and patches, so they are checked before the table is
    // indexed. A bad one turns the overlay off, just as state 0 does, and play goes on.
    if (stnum < 0 || stnum >= numstates) {
      WarnBadState(player, stnum);
      psp->state = nullptr;
      return;
    }
    state_t* st = &states[stnum];
    psp->state = st;
    psp->tics = P_GetStateTics(st);
    // A zero offset means "leave the position alone", so a state cannot use it to move the overlay
    // to 0. A misc1 of 5 puts sx at 5 * FRACUNIT.
    if (st->misc1) psp->sx = st->misc1 * FRACUNIT;
    if (st->misc2) psp->sy = st->misc2 * FRACUNIT;
    if (st->action.acp1 && P_ActionFitsState(stnum, true)) {
      // As for map objects: a nested change into this same state gets the
      // outer call's acting object back afterwards.
      TCustomParamList* params = st->params;
      mobj_t* outer = params ? params->Actor : nullptr;
      if (params) params->Actor = player->mo;
      st->action.acp1(player, psp);
      // The actor is put back only while the state still holds the same parameter list, since the
      // action may have exchanged it.
      if (params && st->params == params) params->Actor = outer;
      // The action may have switched the overlay off through a nested call. There is then no state
      // left to read nextstate from.
      if (!psp->state) return;
    }
    // This reads psp->state and not st, because a nested call may have moved the overlay
    // elsewhere. If it stopped in a state with tics left, the test below ends this outer call too.
    // States of 0 tics run on at once, which is why the steps are counted.
    stnum = psp->state->nextstate;
    if (++steps > MAXPSPRITESTEPS)
      I_Error("P_SetPsprite(): Infinite state cycle detected in player sprites (readyweapon=%d, pendinfweapon=%d)!",
              int32_t(player->readyweapon), int32_t(player->pendingweapon));
    if (psp->tics != 0) return;
  }
}

void P_SetupPsprites(player_t* player) {
  for (psprite_t& psp : player->psprites) psp.state = nullptr;
  // Making the ready weapon the pending one lets P_BringUpWeapon raise it like any newly chosen
  // weapon.
  player->pendingweapon = player->readyweapon;
  P_BringUpWeapon(player);
}

void P_MovePsprites(player_t* player) {
  for (int32_t i = 0; i < NUMPSPRITES; i++) {
    psprite_t* psp = &player->psprites[i];
    // Tics of -1 hold a state until something else changes it. A state entered with 3 tics is left
    // on the third call.
    if (psp->state && psp->tics != -1 && --psp->tics == 0) P_SetPsprite(player, i, psp->state->nextstate);
  }
  player->psprites[ps_flash].sx = player->psprites[ps_weapon].sx;
  player->psprites[ps_flash].sy = player->psprites[ps_weapon].sy;
}

void P_BringUpWeapon(player_t* player) {
  if (player->pendingweapon == wp_nochange) player->pendingweapon = player->readyweapon;
  // The pending weapon is read before it is cleared. A number outside the table gives state 0,
  // which leaves the weapon overlay off.
  const int32_t newstate = player->pendingweapon < NUMWEAPONS ? weaponinfo[player->pendingweapon].upstate : 0;
  player->pendingweapon = uint8_t(wp_nochange);
  // The sprite must be at the bottom before the state is set, because the up state's action can
  // run inside that call and already move it.
  player->psprites[ps_weapon].sy = WEAPONBOTTOM;
  P_SetPsprite(player, ps_weapon, newstate);
}

bool P_CheckAmmo(player_t* player) {
  const int32_t slot = AmmoSlot(ReadyWeaponInfo(player));
  // Weapons without an ammunition slot pass at once; others need at least one round.
  if (slot < 0 || player->ammo[slot] > 0) return true;
  uint8_t next = wp_fist;
  for (weapontype_t w : fallbackorder) {
    const int32_t s = AmmoSlot(weaponinfo[w]);
    // With no bullets and no tracking missiles, but an owned wp_missile and 5 am_misl, the first
    // entry fails and the second is taken. If none fits, the fist stays chosen, without an
    // ownership test.
    if (player->weaponowned[w] && s >= 0 && player->ammo[s] > 0) {
      next = uint8_t(w);
      break;
    }
  }
  player->pendingweapon = next;
  // readyweapon is still the old weapon here, so it is the old weapon's down state that runs;
  // A_Lower makes the change later.
  P_SetPsprite(player, ps_weapon, ReadyWeaponInfo(player).downstate);
  return false;
}

void P_FireWeapon(player_t* player) {
  if (!P_CheckAmmo(player)) return;
  P_SetMobjStateWithActions(player->mo, S_PLAY_ATK1);
  const weaponinfo_t& w = ReadyWeaponInfo(player);
  // The hold state is used only for repeated shots, as A_ReFire raises refire before it calls
  // this. With neither state set, the overlay stays as it is, but the body still takes its attack
  // pose and the noise is still made.
  if (player->refire > 0 && w.holdatkstate)
    P_SetPsprite(player, ps_weapon, w.holdatkstate);
  else if (w.atkstate > 0)
    P_SetPsprite(player, ps_weapon, w.atkstate);
  P_NoiseAlert(player->mo, player->mo);
}

void P_DropWeapon(player_t* player) { P_SetPsprite(player, ps_weapon, ReadyWeaponInfo(player).downstate); }

void P_BulletSlope(mobj_t* mo) {
  // The aim is tried straight ahead, then 1 << 26 to either side, which is 1/64 of a circle or
  // 5.625 degrees. The first try that sets linetarget decides the slope.
  const angle_t an = mo->angle;
  bulletslope = P_AimLineAttack(mo, an, 1024 * FRACUNIT);
  if (linetarget) return;
  bulletslope = P_AimLineAttack(mo, an + (1u << 26), 1024 * FRACUNIT);
  if (linetarget) return;
  bulletslope = P_AimLineAttack(mo, an - (1u << 26), 1024 * FRACUNIT);
  // With no target, a player's view pitch gives the slope: a lookdir of 173 becomes 65536, a slope
  // of 1.0.
  if (!linetarget && zaxisshift && mo->player) bulletslope = mo->player->lookdir * 65536 / 173;
}

void P_GunShot(mobj_t* mo, bool accurate) {
  // The damage is 5, 10 or 15.
  const int32_t damage = 5 * (P_Random() % 3 + 1);
  angle_t angle = mo->angle;
  if (!accurate) {
    // Two separate statements fix the order of the random draws. The difference centres the spread
    // on the aim: 64 shifted by 18 is 1 << 24, about 1.4 degrees, and negative differences wrap to
    // the other side.
    const int32_t r1 = P_Random();
    const int32_t r2 = P_Random();
    angle += angle_t(uint32_t(r1 - r2) << 18);
  }
  P_LineAttack(mo, angle, MISSILERANGE, bulletslope, damage);
}

// --- action routines of weapon states (player record, overlay) ---------------

void A_WeaponReady(void* p, void* pspv) {
  player_t* player = static_cast<player_t*>(p);
  psprite_t* psp = static_cast<psprite_t*>(pspv);
  mobj_t* mo = player->mo;
  if (mo) {
    // Only a body still in an attack pose is put back to its normal state, so other states are not
    // cut short. Each of the three families returns to its own.
    if (StateIs(mo, S_PLAY_ATK1) || StateIs(mo, S_PLAY_ATK2))
      P_SetMobjStateWithActions(mo, S_PLAY);
    else if (StateIs(mo, S_CPLAY_ATK1) || StateIs(mo, S_CPLAY_ATK2))
      P_SetMobjStateWithActions(mo, S_CPLAY);
    else if (StateIs(mo, S_FPLAY_ATK1) || StateIs(mo, S_FPLAY_ATK2))
      P_SetMobjStateWithActions(mo, S_FPLAY);
  }
  if (player->pendingweapon != wp_nochange || player->health <= 0) {
    P_SetPsprite(player, ps_weapon, ReadyWeaponInfo(player).downstate);
    return;
  }
  if (player->cmd.buttons & BT_ATTACK) {
    // Holding the trigger fires again only through A_ReFire.
    if (!player->attackdown) {
      player->attackdown = 1;
      P_FireWeapon(player);
      return;
    }
  } else {
    player->attackdown = 0;
  }
  // The sideways swing follows a cosine, while the masked index keeps to the half of the sine
  // table that is not negative, so the weapon dips below WEAPONTOP and does not rise above it.
  const int32_t angle = (leveltime * 100) & FINEMASK;
  psp->sx = FixedMulInt(player->bob, FineSineTable[angle + FINEANGLES / 4]) / 2 + FRACUNIT;
  psp->sy = FixedMulInt(player->bob, FineSineTable[angle & (FINEANGLES / 2 - 1)]) / 2 + WEAPONTOP;
}

void A_ReFire(void* p, void*) {
  player_t* player = static_cast<player_t*>(p);
  if ((player->cmd.buttons & BT_ATTACK) && player->pendingweapon == wp_nochange && player->health > 0) {
    // The count goes up before the shot, so P_FireWeapon can choose the hold state and
    // A_FirePistol sees a repeated, inaccurate shot.
    player->refire++;
    P_FireWeapon(player);
  } else {
    player->refire = 0;
    P_CheckAmmo(player);
  }
}

void A_CheckReload(void* p, void*) { P_CheckAmmo(static_cast<player_t*>(p)); }

void A_Lower(void* p, void* pspv) {
  player_t* player = static_cast<player_t*>(p);
  psprite_t* psp = static_cast<psprite_t*>(pspv);
  // From WEAPONTOP the way is 96 units, so 16 calls at 6 units each reach the bottom.
  psp->sy += LOWERSPEED;
  if (psp->sy < WEAPONBOTTOM) return;
  // A dead player's weapon waits at the bottom. With no health but another playerstate, the
  // overlay is switched off instead.
  if (player->playerstate == PST_DEAD) {
    psp->sy = WEAPONBOTTOM;
    return;
  }
  if (player->health <= 0) {
    P_SetPsprite(player, ps_weapon, 0);
    return;
  }
  if (ReadyWeaponInfo(player).flags & 1) player->lastweapon = player->readyweapon;
  // A pending number outside the table leaves the ready weapon in place, and P_BringUpWeapon then
  // decides what to raise.
  if (player->pendingweapon < NUMWEAPONS) player->readyweapon = player->pendingweapon;
  P_BringUpWeapon(player);
}

void A_Raise(void* p, void* pspv) {
  player_t* player = static_cast<player_t*>(p);
  psprite_t* psp = static_cast<psprite_t*>(pspv);
  psp->sy -= RAISESPEED;
  if (psp->sy > WEAPONTOP) return;
  // The height is clamped, so a step past the top does not leave the weapon too high.
  psp->sy = WEAPONTOP;
  P_SetPsprite(player, ps_weapon, ReadyWeaponInfo(player).readystate);
}

void A_GunFlash(void* p, void*) {
  player_t* player = static_cast<player_t*>(p);
  P_SetMobjStateWithActions(player->mo, S_PLAY_ATK2);
  P_SetPsprite(player, ps_flash, ReadyWeaponInfo(player).flashstate);
}

void A_FirePistol(void* p, void*) {
  player_t* player = static_cast<player_t*>(p);
  mobj_t* mo = player->mo;
  P_StartGameSound(mo, 22);
  P_SetMobjStateWithActions(mo, S_PLAY_ATK2);
  const weaponinfo_t& w = ReadyWeaponInfo(player);
  const int32_t slot = AmmoSlot(w);
  if (slot >= 0) player->ammo[slot]--;
  P_SetPsprite(player, ps_flash, w.flashstate);
  // The slope must be found first, as P_GunShot reads it from bulletslope. Only the first shot,
  // with refire still 0, goes exactly along the body's angle.
  P_BulletSlope(mo);
  P_GunShot(mo, player->refire == 0);
}

void A_Light0(void* p, void*) { static_cast<player_t*>(p)->extralight = 0; }
void A_Light1(void* p, void*) { static_cast<player_t*>(p)->extralight = 1; }
void A_Light2(void* p, void*) { static_cast<player_t*>(p)->extralight = 2; }
