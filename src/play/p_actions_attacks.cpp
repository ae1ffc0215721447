// Flag switches and gravity modes, the simple and the chosen-value attacks
// (melee, bullets, combos, radius blasts), countdowns, debris, smoke and
// fliers, player messages and facing, and line specials fired by things.
#include <string>

#include "Base/i_io.h"
#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_params.h"
#include "actordef/sc_states.h"
#include "play/d_player.h"
#include "play/p_actions.h"
#include "play/p_common.h"
#include "play/p_enemy.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_sounds.h"
#include "play/p_spec.h"
#include "play/p_user.h"

namespace {

mobj_t* Mobj(void* p) { return static_cast<mobj_t*>(p); }

// The upper bound is read on each call from nummobjtypes, so a type number must pass here before
// it may index mobjinfo. Type 0 passes, and callers that treat 0 as "no type" test for that
// themselves.
bool KnownType(int32_t type) { return type >= 0 && type < nummobjtypes; }

// The pointer to member picks which flag word changes, so one helper serves flags, flags_ex,
// flags2_ex and flags3_ex. The bits are or-ed in, which leaves the other bits of the word alone
// and makes a second call harmless.
void SetBits(void* p, uint32_t mobj_t::*word, uint32_t bits) { Mobj(p)->*word |= bits; }
void ClearBits(void* p, uint32_t mobj_t::*word, uint32_t bits) { Mobj(p)->*word &= ~bits; }

// The gravity modes exclude one another although their bits lie in three different words. Every
// call writes all three bits, so a mode set earlier cannot linger beside the new one; with all
// three arguments false the actor is back to normal gravity.
void SetGravity(mobj_t* actor, bool nogravity, bool low, bool medium) {
  actor->flags = nogravity ? actor->flags | MF_NOGRAVITY : actor->flags & ~MF_NOGRAVITY;
  actor->flags_ex = low ? actor->flags_ex | MF_EX_LOWGRAVITY : actor->flags_ex & ~MF_EX_LOWGRAVITY;
  actor->flags2_ex = medium ? actor->flags2_ex | MF2_EX_MEDIUMGRAVITY : actor->flags2_ex & ~MF2_EX_MEDIUMGRAVITY;
}

// A sound parameter, played from the actor when it names a sound.
void ParamSound(mobj_t* actor, int32_t i) {
  // An index past the end of the list counts as "no sound", which lets actions leave their
  // trailing sound parameters optional.
  if (i >= P_ParamCount(actor)) return;
  const int32_t sound = P_ParamSound(actor, i);
  if (sound > 0) P_StartSound(actor, sound);
}

// Accepts a null missile so that callers can pass the result of a spawn straight in. Only a type
// flagged as a seeker gets the tracer; other missiles keep the tracer they were spawned with.
void SeekTarget(mobj_t* missile, mobj_t* target) {
  if (missile && (missile->flags_ex & MF_EX_SEEKERMISSILE)) missile->tracer = target;
}

// The two missiles of A_AnnihilatorAttack: turned by 2 to 6 degrees, their
// own speed draw, 5 units higher.
void TurnAnnihilatorMissile(mobj_t* mo, int32_t type, bool left) {
  const angle_t turn = angle_t(P_Random2() % 5 + 2) * ANG1;
  mo->angle = left ? mo->angle + turn : mo->angle - turn;
  // The draw modulo 5 is taken from 2, so the type's speed changes by at most 2 units either way:
  // a remainder of 0 adds 2 units, a remainder of 4 takes 2 away. Each missile draws for itself,
  // so a pair rarely flies at one speed.
  const fixed_t speed = fixed_t(uint32_t(mobjinfo[type].speed) + uint32_t((2 - P_Random2() % 5) * FRACUNIT));
  // The momentum must be worked out again from the turned angle, because changing the angle alone
  // does not alter the flight. The vertical momentum stays as the spawn aimed it.
  mo->momx = FixedMulInt(speed, P_FineCosine(mo->angle));
  mo->momy = FixedMulInt(speed, P_FineSine(mo->angle));
  mo->z += 5 * FRACUNIT;
}

}  // namespace

// --- flag switches -------------------------------------------------------------

void A_LowGravity(void* p, void*) { SetGravity(Mobj(p), false, true, false); }
void A_NoGravity(void* p, void*) { SetGravity(Mobj(p), true, false, false); }
void A_Gravity(void* p, void*) { SetGravity(Mobj(p), false, false, false); }
void A_MediumGravity(void* p, void*) { SetGravity(Mobj(p), false, false, true); }
// Has the same effect as A_UnSetSolid, just as A_Blocking has the same effect as A_SetSolid; both
// pairs act on MF_SOLID alone.
void A_NoBlocking(void* p, void*) { ClearBits(p, &mobj_t::flags, MF_SOLID); }
void A_SetInvulnerable(void* p, void*) { SetBits(p, &mobj_t::flags_ex, MF_EX_INVULNERABLE); }
void A_UnSetInvulnerable(void* p, void*) { ClearBits(p, &mobj_t::flags_ex, MF_EX_INVULNERABLE); }
void A_FloatBob(void* p, void*) { SetBits(p, &mobj_t::flags_ex, MF_EX_FLOATBOB); }
void A_NoFloatBob(void* p, void*) { ClearBits(p, &mobj_t::flags_ex, MF_EX_FLOATBOB); }
void A_HideThing(void* p, void*) { SetBits(p, &mobj_t::flags2_ex, MF2_EX_DONTDRAW); }
void A_UnHideThing(void* p, void*) { ClearBits(p, &mobj_t::flags2_ex, MF2_EX_DONTDRAW); }
void A_SetInteractive(void* p, void*) { SetBits(p, &mobj_t::flags2_ex, MF2_EX_INTERACTIVE); }
void A_UnSetInteractive(void* p, void*) { ClearBits(p, &mobj_t::flags2_ex, MF2_EX_INTERACTIVE); }
void A_SetMonsterInfight(void* p, void*) { SetBits(p, &mobj_t::flags2_ex, MF2_EX_DONTINFIGHTMONSTERS); }
void A_UnSetMonsterInfight(void* p, void*) { ClearBits(p, &mobj_t::flags2_ex, MF2_EX_DONTINFIGHTMONSTERS); }
void A_SetShootable(void* p, void*) { SetBits(p, &mobj_t::flags, MF_SHOOTABLE); }
void A_UnSetShootable(void* p, void*) { ClearBits(p, &mobj_t::flags, MF_SHOOTABLE); }
void A_UnSetFloorClip(void* p, void*) { ClearBits(p, &mobj_t::flags2_ex, MF2_EX_FLOORCLIP); }
void A_SetSolid(void* p, void*) { SetBits(p, &mobj_t::flags, MF_SOLID); }
void A_Blocking(void* p, void*) { SetBits(p, &mobj_t::flags, MF_SOLID); }
void A_UnSetSolid(void* p, void*) { ClearBits(p, &mobj_t::flags, MF_SOLID); }
void A_SetFloat(void* p, void*) { SetBits(p, &mobj_t::flags, MF_FLOAT); }
// Takes MF_INFLOAT away as well, although A_SetFloat sets only MF_FLOAT, so that no floating move
// in progress outlives the ability to float.
void A_UnSetFloat(void* p, void*) { ClearBits(p, &mobj_t::flags, MF_FLOAT | MF_INFLOAT); }
void A_Missile(void* p, void*) { SetBits(p, &mobj_t::flags, MF_MISSILE); }
void A_NoMissile(void* p, void*) { ClearBits(p, &mobj_t::flags, MF_MISSILE); }
void A_SetFrightened(void* p, void*) { SetBits(p, &mobj_t::flags2_ex, MF2_EX_FRIGHTENED); }
void A_UnSetFrightened(void* p, void*) { ClearBits(p, &mobj_t::flags2_ex, MF2_EX_FRIGHTENED); }
void A_SetNoDamage(void* p, void*) { SetBits(p, &mobj_t::flags2_ex, MF2_EX_NODAMAGE); }
void A_UnSetNoDamage(void* p, void*) { ClearBits(p, &mobj_t::flags2_ex, MF2_EX_NODAMAGE); }
void A_DoNotRunScripts(void* p, void*) { SetBits(p, &mobj_t::flags2_ex, MF2_EX_DONTRUNSCRIPTS); }
void A_DoRunScripts(void* p, void*) { ClearBits(p, &mobj_t::flags2_ex, MF2_EX_DONTRUNSCRIPTS); }
void A_SetPushable(void* p, void*) { SetBits(p, &mobj_t::flags2_ex, MF2_EX_PUSHABLE); }
void A_UnSetPushable(void* p, void*) { ClearBits(p, &mobj_t::flags2_ex, MF2_EX_PUSHABLE); }
void A_SetFloorBounce(void* p, void*) { SetBits(p, &mobj_t::flags3_ex, MF3_EX_FLOORBOUNCE); }
void A_UnSetFloorBounce(void* p, void*) { ClearBits(p, &mobj_t::flags3_ex, MF3_EX_FLOORBOUNCE); }
void A_SetCeilingBounce(void* p, void*) { SetBits(p, &mobj_t::flags3_ex, MF3_EX_CEILINGBOUNCE); }
void A_UnSetCeilingBounce(void* p, void*) { ClearBits(p, &mobj_t::flags3_ex, MF3_EX_CEILINGBOUNCE); }
void A_SetWallBounce(void* p, void*) { SetBits(p, &mobj_t::flags3_ex, MF3_EX_WALLBOUNCE); }
void A_UnSetWallBounce(void* p, void*) { ClearBits(p, &mobj_t::flags3_ex, MF3_EX_WALLBOUNCE); }

// Sunk into a liquid floor when it stands on one.
void A_SetFloorClip(void* p, void*) {
  mobj_t* actor = Mobj(p);
  actor->flags2_ex |= MF2_EX_FLOORCLIP;
  const bool onfloor = actor->subsector && actor->z == actor->subsector->sector->floorheight;
  // The sink depth is decided once, at the moment of the call: 10 units on a floor whose terrain
  // type is above 0, otherwise 0. An actor in the air gets the flag but no depth.
  actor->floorclip = onfloor && P_GetTerrainType(actor) > 0 ? 10 * FRACUNIT : 0;
}

// --- deaths, countdowns, chasing and noise -----------------------------------------

void A_Die(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // Both protections are dropped before the damage is dealt, so that neither can keep the actor
  // alive. The blow has no inflictor and no source, so nobody is credited with the death.
  actor->flags_ex &= ~MF_EX_INVULNERABLE;
  actor->flags2_ex &= ~MF2_EX_NODAMAGE;
  P_DamageMobj(actor, nullptr, nullptr, 10000);
}

// Uses reactiontime as the counter and lowers it by one per call. Starting from 3, two calls
// return early and the third explodes the actor; starting from 0 or less, the first call already
// does.
void A_Countdown(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (--actor->reactiontime > 0) return;
  P_ExplodeMissile(actor);
  actor->flags &= ~MF_SKULLFLY;
}

void A_FastChase(void* p, void*) { P_DoChase(Mobj(p), true); }

void A_NoiseAlert(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // Only a target that is a player raises the alarm; the noise is then made in that player's name,
  // with the actor as the place it comes from.
  if (actor->target && actor->target->player) P_NoiseAlert(actor->target, actor);
}

// --- melee, bullets and combos ---------------------------------------------------

void A_MeleeAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!actor->target) return;
  A_FaceTarget(actor, nullptr);
  if (!P_CheckMeleeRange(actor)) return;
  P_MeleeSound(actor, actor);
  int32_t damage = actor->info->meleedamage;
  const int32_t count = P_ParamCount(actor);
  if (P_StateParams(actor)) {
    int32_t lo = P_ParamInt(actor, 0);
    // With a single parameter both ends are equal, the range is 1 and the remainder is 0, so the
    // damage is exactly that value.
    int32_t hi = count == 1 ? lo : P_ParamInt(actor, 1);
    if (lo != 0 || hi != 0) {
      if (lo > hi) std::swap(lo, hi);
      // The full integer range has 2^32 values: no 32-bit divisor holds it.
      const int64_t range = int64_t(hi) - lo + 1;
      // Both ends are included: parameters 5 and 3 are swapped to 3 and 5, the range is 3, and a
      // draw of 7 gives 3 + 7 % 3 = 4.
      damage = int32_t(lo + P_Random2() % range);
    }
  }
  P_DamageMobj(actor->target, actor, actor, damage);
}

// Melee and missile exclude each other: within reach the target takes the type's meleedamage and
// the action ends there. Otherwise the type's missiletype is fired, where 0 or less means the
// actor has no missile.
void A_ComboAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  A_FaceTarget(actor, nullptr);
  if (actor->target && P_CheckMeleeRange(actor)) {
    P_MeleeSound(actor, actor);
    P_DamageMobj(actor->target, actor, actor, actor->info->meleedamage);
    return;
  }
  const int32_t type = actor->info->missiletype;
  if (type <= 0 || !P_ValidType(actor, type, "A_ComboAttack")) return;
  P_ConvertMissileSpeed(type, 256);
  SeekTarget(P_SpawnMissile(actor, actor->target, type), actor->target);
}

// Fires a volley whose size is the state's only parameter or, with any other number of parameters,
// the type's damage value. The aim is taken once, so all bullets share one slope and spread
// sideways only. A size of 0 or less still plays the sound but fires nothing.
void A_BulletAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!actor->target) return;
  A_FaceTarget(actor, nullptr);
  const angle_t a = actor->angle;
  const fixed_t slope = P_AimLineAttack(actor, a, MISSILERANGE);
  P_AttackSound(actor, actor);
  const int32_t n = P_ParamCount(actor) == 1 ? P_ParamInt(actor, 0) : actor->info->damage;
  for (int32_t i = 0; i < n; i++) {
    // The draws are separate statements because C++ leaves the order in which operands and
    // arguments are evaluated open, and the sequence of random numbers has to be the same
    // everywhere for the game to stay in step.
    const int32_t r1 = P_Random();
    const int32_t r2 = P_Random();
    const int32_t r3 = P_Random();
    // The difference of two draws favours the middle and reaches 255 either way, which shifted by
    // 20 bits is about 22.4 degrees. Damage is a multiple of 3 from 3 to 15: a third draw of 7
    // gives (7 % 5 + 1) * 3 = 9.
    P_LineAttack(actor, a + (uint32_t(r1 - r2) << 20), MISSILERANGE, slope, (r3 % 5 + 1) * 3);
  }
}

// Parameters are the spread in degrees, the number of bullets, the damage of each bullet and the
// range. Unlike A_BulletAttack the damage is fixed, and a range of 0 or less falls back to
// MISSILERANGE for both the aim and the shots.
void A_CustomBulletAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1) || !actor->target) return;
  const angle_t spread = P_FloatToAngle(double(P_ParamFloat(actor, 0)) * ANG1);
  const int32_t n = P_ParamInt(actor, 1);
  const int32_t damage = P_ParamInt(actor, 2);
  fixed_t range = P_ParamFixed(actor, 3);
  if (range <= 0) range = MISSILERANGE;
  A_FaceTarget(actor, nullptr);
  const angle_t a = actor->angle;
  const fixed_t slope = P_AimLineAttack(actor, a, range);
  P_AttackSound(actor, actor);
  for (int32_t i = 0; i < n; i++) {
    const int32_t r = P_Random2();
    // The spread is the full width of the fan, centred on the aim. At 90 degrees a draw of 0 turns
    // the shot by +45, 128 leaves it straight and 192 turns it by -22.5. Unsigned arithmetic wraps
    // like the angle itself, so negative offsets need no special case.
    P_LineAttack(actor, a - (spread >> 8) * angle_t(uint32_t(r - 128)), range, slope, damage);
  }
}

// Tries melee first and falls through to the missile. Damage of 0 or less therefore disables melee
// even at close reach, and a target out of reach is shot at if a missile is allowed. Nothing
// happens without a target.
void P_BasicAttack(mobj_t* actor, bool melee, bool missile, fixed_t height, int32_t type, int32_t sound,
                   int32_t damage) {
  if (!actor->target) return;
  A_FaceTarget(actor, nullptr);
  if (melee && damage > 0 && P_CheckMeleeRange(actor)) {
    const int32_t r = P_Random();
    if (sound > 0) P_StartSound(actor, sound);
    // The base damage is multiplied by 1 to 8: with damage 3 and a draw of 10, the factor is 10 %
    // 8 + 1 = 3 and the target takes 9.
    P_DamageMobj(actor->target, actor, actor, damage * (r % 8 + 1));
    return;
  }
  // Type 0 is a valid table index but stands for "no missile" here, hence the extra test next to
  // KnownType.
  if (missile && KnownType(type) && type != 0) P_SpawnCustomMissile(actor, type, height, 0, 0, 0, 0);
}

// Takes damage, sound, missile type and spawn height from the state in that order and leaves the
// choice between melee and missile to P_BasicAttack, which also handles a missing target.
void A_BasicAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 4)) return;
  const int32_t damage = P_ParamInt(actor, 0);
  const int32_t sound = P_ParamSound(actor, 1);
  const int32_t type = P_ParamMobjType(actor, 2);
  P_BasicAttack(actor, true, true, P_ParamFixed(actor, 3), type, sound, damage);
}

// Parameter 0 is the damage, 1 the sound of a hit and 2 the sound of a miss. Only the damage is
// required, because ParamSound skips a sound that is not in the list.
void A_CustomMeleeAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST) || !actor->target) return;
  A_FaceTarget(actor, nullptr);
  if (P_CheckMeleeRange(actor)) {
    ParamSound(actor, 1);
    P_DamageMobj(actor->target, actor, actor, P_ParamInt(actor, 0));
  } else {
    ParamSound(actor, 2);
  }
}

// Parameters are the missile type, its spawn height, the melee damage and the melee sound. Within
// reach the blow replaces the missile, so the type is not even looked at.
void A_CustomComboAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST) || !actor->target) return;
  A_FaceTarget(actor, nullptr);
  if (P_CheckMeleeRange(actor)) {
    ParamSound(actor, 3);
    P_DamageMobj(actor->target, actor, actor, P_ParamInt(actor, 2));
    return;
  }
  const int32_t type = P_ParamMobjType(actor, 0);
  if (!KnownType(type)) return;
  // Definitions give whole units, like the other custom missiles.
  P_ConvertMissileSpeed(type, 2048);
  // The missile starts 32 units to the actor's right: facing east, at angle 0, the side is 270
  // degrees and the offset is 0 in x and -32 in y.
  const angle_t side = actor->angle - ANG90;
  const fixed_t x = actor->x + FixedMulInt(32 * FRACUNIT, P_FineCosine(side));
  const fixed_t y = actor->y + FixedMulInt(32 * FRACUNIT, P_FineSine(side));
  // The height parameter is counted from 32 units below the actor's origin, so 32 hands over the
  // actor's own z and 40 a point 8 units above it.
  const fixed_t z = actor->z + P_ParamFixed(actor, 1) - 32 * FRACUNIT;
  SeekTarget(P_SpawnMissileXYZ(x, y, z, type, actor->target, actor), actor->target);
}

// The state's misc values: damage, then a sound of the sound table.
void A_Scratch(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const state_t* st = actor->state;
  if (!actor->target || !st) return;
  A_FaceTarget(actor, nullptr);
  if (!P_CheckMeleeRange(actor)) return;
  // A sound that is absent or not valid is merely left out; the damage below is dealt all the
  // same.
  if (st->misc2 > 0 && P_ValidSound(actor, st->misc2, "A_Scratch")) P_StartSound(actor, st->misc2);
  P_DamageMobj(actor->target, actor, actor, st->misc1);
}

// --- area attacks ------------------------------------------------------------

void A_Detonate(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // The type's damage value is the strength of the blast, and the actor's target is passed as its
  // source: on a missile that field holds the shooter, who thereby gets the credit.
  P_RadiusAttack(actor, actor->target, actor->info->damage);
}

void A_PlayerHurtExplode(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  P_RadiusAttackPlayer(actor, actor->target, P_ParamInt(actor, 0), P_ParamInt(actor, 1));
  if (actor->z <= actor->floorz) P_HitFloor(actor);
}

// --- debris, smoke and fliers ----------------------------------------------------

void A_SpawnDebris(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  const int32_t type = P_ParamMobjType(actor, 0);
  if (!P_ValidType(actor, type, "A_SpawnDebris")) return;
  const int32_t n = std::max(P_ParamInt(actor, 1), 1);
  fixed_t h = P_ParamFixed(actor, 2);
  if (h <= 0) h = FRACUNIT;
  fixed_t v = P_ParamFixed(actor, 3);
  if (v <= 0) v = FRACUNIT;
  for (int32_t i = 0; i < n; i++) {
    const int32_t r1 = P_Random2();
    // Scattered within 8 units each way.
    const fixed_t dy = (P_Random2() - 128) * 4096;
    const fixed_t dx = (P_Random2() - 128) * 4096;
    // Spreads the pieces over the actor's height: a draw of 128 starts one halfway up. The product
    // needs 64 bits, since a height of 129 units times 255 no longer fits into 32.
    const fixed_t z = fixed_t(actor->z + int64_t(r1) * actor->height / 256);
    mobj_t* mo = P_SpawnMobj(actor->x + dx, actor->y + dy, z, type);
    if (!mo) continue;
    // The low three bits plus 5 give an upward speed of 5 to 12 units, scaled by the vertical
    // factor.
    mo->momz = FixedMulInt(v, ((P_Random2() & 7) + 5) * FRACUNIT);
    const int32_t mx1 = P_Random2();
    const int32_t mx2 = P_Random2();
    // The difference of two draws shifted by 10 stays just below 4 units either way before
    // scaling, and slow pieces are more frequent than fast ones.
    mo->momx = FixedMulInt(h, (mx1 - mx2) << 10);
    const int32_t my1 = P_Random2();
    const int32_t my2 = P_Random2();
    mo->momy = FixedMulInt(h, (my1 - my2) << 10);
  }
}

namespace {

mobj_t* SpawnSmoke(fixed_t x, fixed_t y, fixed_t z) {
  // The smoke type has to exist in the current type table; without it the result is null and the
  // callers do nothing.
  if (!KnownType(MT_LAVASMOKE)) return nullptr;
  return P_SpawnMobj(x, y, z, MT_LAVASMOKE);
}

}  // namespace

void A_SpawnSmokeUp(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // The rise starts at 1 unit per tic and the draw adds up to almost half a unit.
  if (mobj_t* mo = SpawnSmoke(actor->x, actor->y, ONFLOORZ)) mo->momz = P_Random() * 128 + FRACUNIT;
}

void A_SpawnSmokeDown(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // The same draw is added to -2 units, so the smoke sinks at between 2 and about 1.5 units per
  // tic.
  if (mobj_t* mo = SpawnSmoke(actor->x, actor->y, ONCEILINGZ)) mo->momz = P_Random() * 128 - 2 * FRACUNIT;
}

void A_SpawnSmokeHorz(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  // The parameter is a height in whole units above the actor's z. Unsigned arithmetic lets a
  // negative or huge value wrap instead of overflowing a signed shift or sum.
  const fixed_t z = fixed_t(uint32_t(actor->z) + (uint32_t(P_ParamInt(actor, 0)) << FRACBITS));
  mobj_t* mo = SpawnSmoke(actor->x, actor->y, z);
  if (!mo) return;
  // The remainder of 0 to 2 is taken from 5, so the smoke drifts at 3, 4 or 5 units per tic in the
  // direction the actor faces.
  const fixed_t s = (5 - P_Random2() % 3) * FRACUNIT;
  mo->momx = FixedMulInt(s, P_FineCosine(actor->angle));
  mo->momy = FixedMulInt(s, P_FineSine(actor->angle));
}

// Spawns a flier in front of the actor and launches it at the actor's target. Types below 1 are
// ignored, which is how a state without parameters ends up doing nothing.
void P_PainShootThing(mobj_t* actor, angle_t angle, int32_t type) {
  if (type < 1 || !KnownType(type)) return;
  // The start lies beyond both bodies: radii of 16 and 31 units give 47 * 3 / 2 + 4 = 74.5 units.
  // The sum is 64 bits wide so that large radii do not overflow before the division.
  const fixed_t prestep = fixed_t((int64_t(mobjinfo[type].radius) + actor->info->radius) * 3 / 2 + 4 * FRACUNIT);
  const fixed_t x = actor->x + FixedMulInt(prestep, P_FineCosine(angle));
  const fixed_t y = actor->y + FixedMulInt(prestep, P_FineSine(angle));
  mobj_t* mo = P_SpawnMobj(x, y, actor->z + 8 * FRACUNIT, type);
  if (!mo) return;
  // A move to its own place tests whether the flier fits there. One that is stuck in a wall or
  // another body is killed at once instead of being launched.
  if (!P_TryMove(mo, mo->x, mo->y)) {
    P_DamageMobj(mo, actor, actor, 10000);
    return;
  }
  // The friend bit is replaced, not added, so the flier takes the actor's side in both directions.
  // The target has to be set before A_SkullAttack, which charges at it.
  mo->flags2_ex = (mo->flags2_ex & ~MF2_EX_FRIEND) | (actor->flags2_ex & MF2_EX_FRIEND);
  mo->target = actor->target;
  A_SkullAttack(mo, nullptr);
}

namespace {

void PainAttack(mobj_t* actor, bool dual) {
  if (!actor->target) return;
  const int32_t type = P_ParamCount(actor) > 0 ? P_ParamMobjType(actor, 0) : 0;
  A_FaceTarget(actor, nullptr);
  if (!dual) {
    P_PainShootThing(actor, actor->angle, type);
    return;
  }
  // The dual form sends its two fliers 45 degrees to either side of the target, not straight at
  // it; the angles wrap as unsigned numbers.
  P_PainShootThing(actor, actor->angle + ANG45, type);
  P_PainShootThing(actor, actor->angle - ANG45, type);
}

}  // namespace

void A_SinglePainAttack(void* p, void*) { PainAttack(Mobj(p), false); }
void A_DualPainAttack(void* p, void*) { PainAttack(Mobj(p), true); }

void A_AnnihilatorAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  const int32_t type = P_ParamMobjType(actor, 0);
  if (!KnownType(type)) {
    // An unknown type is reported once per state, since the action may run again and again.
    if (P_FirstWarningOfState(actor))
      I_Warning("A_AnnihilatorAttack(): Unknown missile %s\r\n", P_ParamString(actor, 0));
    return;
  }
  if (!actor->target) return;
  A_FaceTarget(actor, nullptr);
  mobj_t* m1 = P_SpawnMissile(actor, actor->target, type);
  // If the first missile fails, the second is not tried. The first is turned to the right and the
  // second to the left, so the target stands between their paths.
  if (!m1) return;
  TurnAnnihilatorMissile(m1, type, false);
  if (mobj_t* m2 = P_SpawnMissile(actor, actor->target, type)) TurnAnnihilatorMissile(m2, type, true);
}

// --- the player's view and messages --------------------------------------------

void A_PlayerMessage(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  // The actor's own player comes first, then the player it targets. If neither exists there is
  // nobody to tell and the text is not built.
  player_t* player = actor->player ? actor->player : actor->target ? actor->target->player : nullptr;
  if (!player) return;
  std::string text;
  for (int32_t i = 0; i < P_ParamCount(actor); i++) {
    if (i > 0) text += ' ';
    // Parameters are joined by single spaces, so a message that was split at its commas reads as
    // one line.
    text += P_ParamString(actor, i);
  }
  P_SetPlayerMessage(player, text);
}

void A_PlayerFaceMe(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  if (actor->target && actor->target->player) P_PlayerFaceMobj(actor->target->player, actor, P_ParamInt(actor, 0));
}

// --- line specials fired by things ------------------------------------------------

void A_LineEffect(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const state_t* st = actor->state;
  // MF3_EX_LINEDONE marks an actor whose one-time special has already gone off; such an actor
  // fires nothing more, whatever its state holds.
  if (!st || (actor->flags3_ex & MF3_EX_LINEDONE)) return;
  if (numlines <= 0 || !lines) {
    // The flag outlives the call, so many actors with this action on a level without lines produce
    // one warning only.
    if (!effectlinewarned) {
      effectlinewarned = true;
      I_Warning("A_LineEffect(): The level has no lines, actor \"%s\" fires no line special\r\n",
                Info_GetMobjName(actor->type));
    }
    return;
  }
  // The first line's place and sides with the state's special and tag.
  effectline = lines[0];
  // The narrowing to 16 bits comes before the test for 0, so a value such as 65536 also counts as
  // no special. Returning here is still harmless because the actor's player has not been swapped
  // yet.
  effectline.special = int16_t(st->misc1);
  if (effectline.special == 0) return;
  effectline.tag = int16_t(st->misc2);
  // For the call the thing acts as a player of its own, with full health
  // and no body.
  static player_t blank;
  blank = player_t{};
  blank.health = 100;
  player_t* own = actor->player;
  actor->player = &blank;
  // A use special goes off by the use; any other is crossed.
  if (!P_UseSpecialLineTriggered(actor, &effectline, 0)) P_CrossSpecialLine(P_LineNumber(&effectline), 0, actor);
  // A special that clears itself was good for one use, so the actor is marked as done; one that
  // stays set may be fired again. The actor's own player pointer is put back on both paths, since
  // blank is shared by all actors.
  if (effectline.special == 0) actor->flags3_ex |= MF3_EX_LINEDONE;
  actor->player = own;
}
