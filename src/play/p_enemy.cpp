/*
 * Drives monster behaviour through action functions that take the actor as an untyped pointer.
 * A_Look waits for a target, either the one a noise flood left in the sector or one found by the
 * P_LookFor functions, and then enters the see state. From there the chase functions count down
 * timers, turn, attack if they can, and otherwise step through P_Move, with P_NewChaseDir choosing
 * a direction when the walk runs out or is blocked. The attack functions face the target first and
 * then aim, since the aim uses the actor's angle. Flags, movecount, threshold and reactiontime on
 * the actor carry decisions from one call to the next.
 */
#include "play/p_enemy.h"

#include <cstdlib>
#include <vector>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/info_h.h"
#include "play/d_player.h"
#include "play/p_common.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_sight.h"
#include "play/p_sounds.h"
#include "play/p_tick.h"
#include "resources/sounds.h"

namespace {

// Unit steps indexed by dirtype_t. Diagonals use 47000 / 65536, about 0.72 per axis, so a diagonal
// step is about as long as a straight one.
constexpr fixed_t xspeed[8] = {FRACUNIT, 47000, 0, -47000, -FRACUNIT, -47000, 0, 47000};
constexpr fixed_t yspeed[8] = {0, 47000, FRACUNIT, 47000, 0, -47000, -FRACUNIT, -47000};
// DI_NODIR maps to itself, so an actor without a direction has no turnaround to exclude.
constexpr int32_t opposite[NUMDIRS] = {DI_WEST, DI_SOUTHWEST, DI_SOUTH, DI_SOUTHEAST, DI_EAST,
                                       DI_NORTHEAST, DI_NORTH, DI_NORTHWEST, DI_NODIR};
// Indexed by ((deltay < 0) << 1) + (deltax > 0), so the order of the entries must match that
// formula in P_NewChaseDir.
constexpr int32_t diags[4] = {DI_NORTHWEST, DI_NORTHEAST, DI_SOUTHWEST, DI_SOUTHEAST};

constexpr fixed_t SKULLSPEED = 20 * FRACUNIT;
// The largest turn of one A_Tracer correction: 12/256 of a circle, about 16.9 degrees.
constexpr angle_t TRACEANGLE = 0x0C000000;
constexpr fixed_t FASTCHASERANGE = 640 * FRACUNIT;
// In whole map units, unlike FASTCHASERANGE; P_LookForMonsters multiplies it by FRACUNIT.
constexpr int32_t FRIENDRANGE = 1280;

mobj_t* Mobj(void* p) { return static_cast<mobj_t*>(p); }

bool IsFriendly(const mobj_t* mo) { return mo->player || (mo->flags2_ex & MF2_EX_FRIEND); }

bool InState(const mobj_t* mo, int32_t st) { return st >= 0 && st < numstates && mo->state == &states[st]; }

// Into a state of the type unless already there; a type without that state
// (0) stays where it is instead of vanishing.
void GoToState(mobj_t* actor, int32_t st, bool actions) {
  if (st <= 0 || InState(actor, st)) return;
  P_SetMobjState(actor, st, actions);
}

sector_t* SectorOf(const mobj_t* mo) { return mo->subsector ? mo->subsector->sector : nullptr; }

// Accepts two notations: a value below 65536 counts as whole map units, so 64 becomes 64 *
// FRACUNIT, while a larger one is taken as already fixed point. Zero selects the default.
fixed_t MeleeRangeOf(const mobjinfo_t* info) {
  const int32_t r = info->meleerange;
  if (r == 0) return MELEERANGE;
  if (r < 65536) return r * FRACUNIT;
  return r;
}

// One pellet of the classic hitscan monsters.
void MonsterPellet(mobj_t* actor, fixed_t slope) {
  // The two draws are separate statements because C++ leaves the order of operands open, and
  // swapping them would flip the sign of the spread.
  const int32_t r1 = P_Random();
  const int32_t r2 = P_Random();
  // The difference lies between -255 and 255, which after the shift is at most about 22 degrees to
  // either side. The unsigned cast lets a negative difference wrap as an angle should.
  const angle_t angle = actor->angle + angle_t(uint32_t(r1 - r2) << 20);
  const int32_t damage = (P_Random() % 5 + 1) * 3;
  P_LineAttack(actor, angle, MISSILERANGE, slope, damage);
}

// The attack sound, the facing, the aim and the pellets of the classic
// hitscan monsters.
void MonsterBullets(mobj_t* actor, int32_t pellets) {
  if (!actor->target) return;
  P_AttackSound(actor, actor);
  A_FaceTarget(actor, nullptr);
  // One aim serves all the pellets, so they share a slope and differ only in angle and damage.
  const fixed_t slope = P_AimLineAttack(actor, actor->angle, MISSILERANGE);
  for (int32_t i = 0; i < pellets; i++) MonsterPellet(actor, slope);
}

// The wander's choice of a new direction, on the second stream.
void P_RandomWanderDir(mobj_t* actor) {
  const int32_t olddir = actor->movedir;
  // A direction outside the table is looked up as DI_NODIR, which keeps the index in bounds.
  const int32_t turnaround = opposite[olddir >= 0 && olddir < NUMDIRS ? olddir : DI_NODIR];
  if (P_Random2() < 150 && olddir != DI_NODIR && P_TryWalk(actor)) return;
  const int32_t r = P_Random2();
  int32_t start = olddir;
  if (start == DI_NODIR) start = P_Random2() & 7;
  const int32_t step = (r & 1) ? -1 : 1;
  int32_t dir = start;
  // Seven steps around the compass from the start cover each direction except the start itself.
  // Adding 8 keeps the sum positive before the mask: from 0 with step -1 the next direction is 7.
  for (int32_t i = 0; i < 7; i++) {
    dir = (dir + step + 8) & 7;
    if (dir == turnaround) continue;
    actor->movedir = dir;
    if (P_TryWalk(actor)) return;
  }
  if (turnaround != DI_NODIR) {
    // Turning back is the last resort. The count that P_TryWalk just set is then replaced by one
    // from the second stream.
    actor->movedir = turnaround;
    if (P_TryWalk(actor)) {
      actor->movecount = P_Random2() & 15;
      return;
    }
  }
  actor->movedir = DI_NODIR;
}

// Turns the facing 45 degrees toward the walking direction.
void TurnTowardMoveDir(mobj_t* actor) {
  if (actor->movedir >= 8) return;
  // Keeps the top three bits, which rounds the angle down to a multiple of 45 degrees so that it
  // can meet the walking direction exactly.
  actor->angle &= (7u << 29);
  // Read as signed, the wrapped difference gives the shorter way round. Facing 0 with direction 7
  // (315 degrees) yields +45, so the angle drops by 45 and wraps to 315.
  const int32_t delta = int32_t(actor->angle - (angle_t(actor->movedir) << 29));
  if (delta > 0)
    actor->angle -= ANG45;
  else if (delta < 0)
    actor->angle += ANG45;
}

// Steps 1 to 4 of the chase, shared with the turret; false when the chase
// ends there.
bool ChaseStart(mobj_t* actor) {
  // While this is nonzero, P_CheckMissileRange refuses to fire unless the actor was just hit.
  if (actor->reactiontime > 0) actor->reactiontime--;
  if (actor->threshold > 0) {
    if (!actor->target || actor->target->health <= 0)
      actor->threshold = 0;
    else
      actor->threshold--;
  }
  TurnTowardMoveDir(actor);
  const bool allies = P_AreAllies(actor, actor->target);
  // Returns false even when a new target is found, so the chase of that target starts with the
  // next call. The callers rely on true meaning that actor->target is set and shootable.
  if (allies || !actor->target || !(actor->target->flags & MF_SHOOTABLE)) {
    const bool allaround = allies ? (actor->flags_ex & MF_EX_LOOKALLAROUND) != 0 : true;
    if (!P_LookForTargets(actor, allaround)) GoToState(actor, actor->info->spawnstate, false);
    return false;
  }
  return true;
}

bool TryMissile(mobj_t* actor) {
  const mobjinfo_t* info = actor->info;
  if (info->missilestate <= 0) return false;
  // Outside nightmare and fast mode a missile has to wait until the current walk has counted down
  // to zero, which spaces the shots.
  if (gameskill != sk_nightmare && !fastparm && actor->movecount) return false;
  if (!P_CheckMissileRange(actor)) return false;
  P_SetMobjStateWithActions(actor, info->missilestate);
  // The next chase call finds this flag, clears it and returns early, so two attacks don't follow
  // directly on each other.
  actor->flags |= MF_JUSTATTACKED;
  return true;
}

// Step 8: in a network game a monster that lost sight of its target may
// take another.
bool Retarget(mobj_t* actor) {
  // The order matters: P_LookForTargets replaces actor->target on success, so it may run only once
  // the other conditions hold.
  return netgame && actor->threshold == 0 && !P_CheckSight(actor, actor->target) && P_LookForTargets(actor, true);
}

void ActiveSound(mobj_t* actor) {
  if (actor->info->activesound && P_Random() < 3) P_ActiveSound(actor, actor);
}

}  // namespace

// Friendly means a player or an actor with the friend flag. Two ordinary monsters are therefore
// not allies, and neither are two players in deathmatch.
bool P_AreAllies(const mobj_t* a, const mobj_t* b) {
  if (!a || !b) return false;
  if (!IsFriendly(a) || !IsFriendly(b)) return false;
  return !(deathmatch && a->player && b->player);
}

bool P_CheckMeleeRange(mobj_t* actor) {
  mobj_t* pl = actor->target;
  if (!pl || P_AreAllies(pl, actor)) return false;
  const fixed_t dist = P_AproxDistance(pl->x - actor->x, pl->y - actor->y);
  // The reach grows with the target's radius. With a melee range of 64 and a radius of 16, the
  // centres must be less than 64 + 16 - 20 = 60 units apart.
  if (dist >= MeleeRangeOf(actor->info) + pl->info->radius - 20 * FRACUNIT) return false;
  // With this flag the two bodies must also overlap in height; merely touching ends still count.
  if (actor->flags3_ex & MF3_EX_MELEECHECKZ) {
    if (actor->z + actor->height < pl->z || pl->z + pl->height < actor->z) return false;
  }
  return P_CheckSight(actor, pl);
}

// Needs a target, which ChaseStart has ensured for the chase functions.
bool P_CheckMissileRange(mobj_t* actor) {
  if (!P_CheckSight(actor, actor->target)) return false;
  // An actor that was just hit may fire back at once, whatever its reaction time or distance. The
  // flag is used up by this.
  if (actor->flags & MF_JUSTHIT) {
    actor->flags &= ~MF_JUSTHIT;
    return true;
  }
  if (actor->reactiontime || P_AreAllies(actor, actor->target)) return false;
  // The distance becomes the chance of not firing. At 400 units without a melee attack, 400 - 64 -
  // 128 = 208 is capped to 200, so 56 of 256 draws fire. Close up the value falls to zero or below
  // and the shot is certain.
  fixed_t dist = P_AproxDistance(actor->x - actor->target->x, actor->y - actor->target->y) - 64 * FRACUNIT;
  if (actor->info->meleestate <= 0) dist -= 128 * FRACUNIT;
  dist >>= FRACBITS;
  if (dist > 200) dist = 200;
  if (actor->flags3_ex & MF3_EX_MISSILEMORE) dist /= 2;
  if (actor->flags3_ex & MF3_EX_MISSILEEVENMORE) dist /= 8;
  const int32_t chance = actor->info->minmissilechance;
  // Only lowers the value, so minmissilechance sets a least chance of firing at long range.
  if (chance > 0 && chance < dist) dist = chance;
  return P_Random() >= dist;
}

bool P_Move(mobj_t* actor) {
  if (actor->movedir == DI_NODIR) return false;
  // The unsigned comparison also catches negative directions, which would index before the speed
  // tables.
  if (uint32_t(actor->movedir) >= uint32_t(DI_NODIR))
    I_Error("P_Move(): Weird actor->movedir = %d", actor->movedir);
  const int32_t speed = actor->info->speed;
  // The speed is in whole map units here: 8 along a diagonal moves 8 * 47000, about 5.7 units, on
  // each axis.
  const fixed_t tryx = actor->x + speed * xspeed[actor->movedir];
  const fixed_t tryy = actor->y + speed * yspeed[actor->movedir];
  if (P_TryMove(actor, tryx, tryy)) {
    actor->flags &= ~MF_INFLOAT;
    // Walkers are put straight onto the floor after a step. P_HitFloor must be called before z
    // changes, since the test compares the old height.
    if (!(actor->flags & MF_FLOAT)) {
      if (actor->z > actor->floorz) P_HitFloor(actor);
      actor->z = actor->floorz;
    }
    return true;
  }
  // A floater stopped only by height adjusts its z instead, and this counts as a successful move.
  // floatok and tmfloorz come from the P_TryMove above.
  if ((actor->flags & MF_FLOAT) && floatok) {
    if (actor->z < tmfloorz)
      actor->z += P_FloatSpeed(actor);
    else
      actor->z -= P_FloatSpeed(actor);
    actor->flags |= MF_INFLOAT;
    return true;
  }
  if (!numspechit) return false;
  // Clearing the direction makes the next P_Move fail, so a new one is chosen then. If a line was
  // used, returning true meanwhile keeps the caller from choosing one in this call.
  actor->movedir = DI_NODIR;
  bool good = false;
  // The lines may change spechit: each use can run another check.
  for (int32_t i = numspechit - 1; i >= 0; i--) {
    if (i >= numspechit) continue;
    line_t* ld = spechit[i];
    const int32_t side = P_PointOnLineSide(actor->x, actor->y, ld);
    if ((ld->flags & ML_TRIGGERSCRIPTS) && !(actor->flags2_ex & MF2_EX_DONTRUNSCRIPTS) && playhooks.eventuseline)
      playhooks.eventuseline(actor->key, P_LineNumber(ld), side);
    if (usespecialline(actor, ld, side)) good = true;
  }
  return good;
}

bool P_TryWalk(mobj_t* actor) {
  // Success means the actor has already taken one step; movecount then allows up to 15 more before
  // a new choice.
  if (!P_Move(actor)) return false;
  actor->movecount = P_Random() & 15;
  return true;
}

// Tries directions from best to worst: the diagonal to the target, its two axes, the old
// direction, a scan of the rest and finally the way back. Each try really moves the actor, so the
// first success must return. If all fail, movedir is left at DI_NODIR.
void P_NewChaseDir(mobj_t* actor) {
  if (!actor->target) I_Error("P_NewChaseDir(): called with no target");
  const int32_t olddir = actor->movedir;
  const int32_t turnaround = opposite[olddir >= 0 && olddir < NUMDIRS ? olddir : DI_NODIR];
  fixed_t deltax = actor->target->x - actor->x;
  fixed_t deltay = actor->target->y - actor->y;
  // A monster that has no fear is frightened by a target that causes it.
  if ((actor->target->flags3_ex & MF3_EX_CAUSEFEAR) && (actor->flags3_ex & MF3_EX_NOFEAR))
    actor->flags2_ex |= MF2_EX_FRIGHTENED;
  // Negating both distances turns the whole search below into flight from the target.
  if (actor->flags2_ex & MF2_EX_FRIGHTENED) {
    deltax = -deltax;
    deltay = -deltay;
  }

  int32_t d[3] = {DI_NODIR, DI_NODIR, DI_NODIR};
  // Within 10 units an axis counts as aligned and offers no direction, which avoids jitter from
  // side to side.
  if (deltax > 10 * FRACUNIT)
    d[1] = DI_EAST;
  else if (deltax < -10 * FRACUNIT)
    d[1] = DI_WEST;
  if (deltay < -10 * FRACUNIT)
    d[2] = DI_SOUTH;
  else if (deltay > 10 * FRACUNIT)
    d[2] = DI_NORTH;

  if (d[1] != DI_NODIR && d[2] != DI_NODIR) {
    // For a target 100 east and 50 south the index is 2 + 1 = 3, DI_SOUTHEAST.
    actor->movedir = diags[((deltay < 0) << 1) + (deltax > 0)];
    if (actor->movedir != turnaround && P_TryWalk(actor)) return;
  }

  // Puts the axis with the greater distance first when it is vertical, and otherwise swaps in 55
  // of 256 draws. The draw stands first so that it is made whatever the distances are.
  if (P_Random() > 200 || std::abs(deltay) > std::abs(deltax)) std::swap(d[1], d[2]);
  if (d[1] == turnaround) d[1] = DI_NODIR;
  if (d[2] == turnaround) d[2] = DI_NODIR;
  for (int32_t i = 1; i <= 2; i++) {
    if (d[i] == DI_NODIR) continue;
    actor->movedir = d[i];
    if (P_TryWalk(actor)) return;
  }

  if (olddir != DI_NODIR) {
    actor->movedir = olddir;
    if (P_TryWalk(actor)) return;
  }

  // One random bit picks the scan direction, so blocked monsters don't all favour the same side.
  if (P_Random() & 1) {
    for (int32_t tdir = DI_EAST; tdir <= DI_SOUTHEAST; tdir++) {
      if (tdir == turnaround) continue;
      actor->movedir = tdir;
      if (P_TryWalk(actor)) return;
    }
  } else {
    for (int32_t tdir = DI_SOUTHEAST; tdir >= DI_EAST; tdir--) {
      if (tdir == turnaround) continue;
      actor->movedir = tdir;
      if (P_TryWalk(actor)) return;
    }
  }

  if (turnaround != DI_NODIR) {
    actor->movedir = turnaround;
    if (P_TryWalk(actor)) return;
  }
  actor->movedir = DI_NODIR;
}

bool P_LookForPlayers(mobj_t* actor, bool allaround) {
  bool anyone = false;
  for (bool ingame : playeringame) anyone = anyone || ingame;
  if (!anyone) return false;  // the walk below would never end
  int32_t checked = 0;
  // The walk begins at lastlook and ends before coming round to this slot: from 2 it visits 2, 3
  // and 0 and stops at 1. It also ends after two players in the game. Since lastlook is kept, the
  // next call resumes where this one stopped.
  const int32_t stop = (actor->lastlook - 1) & 3;
  for (bool first = true;; first = false) {
    if (!first) actor->lastlook = (actor->lastlook + 1) & 3;
    if (!playeringame[actor->lastlook]) continue;
    if (checked == 2 || actor->lastlook == stop) return false;
    checked++;
    player_t* player = &players[actor->lastlook];
    mobj_t* mo = player->mo;
    if (player->health <= 0 || !mo) continue;
    const int32_t range = actor->info->maxtargetrange;
    if (range > 0 && P_AproxDistance(mo->x - actor->x, mo->y - actor->y) > range * FRACUNIT) continue;
    if (!P_CheckSight(actor, mo)) continue;
    if (!allaround) {
      // Players more than 90 degrees off the facing go unnoticed unless they are within melee
      // range.
      const angle_t an = P_PointToAngle(mo->x - actor->x, mo->y - actor->y) - actor->angle;
      if (an > ANG90 && an < ANG270 && P_AproxDistance(mo->x - actor->x, mo->y - actor->y) > MELEERANGE) continue;
    }
    actor->target = mo;
    return true;
  }
}

bool P_LookForMonsters(mobj_t* actor) {
  int32_t range = actor->info->maxtargetrange;
  if (range <= 0) range = FRIENDRANGE;
  const mobjinfo_t* root = Info_GetRootType(actor->info);
  int32_t count = 0;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    // Other kinds of thinker share this list, so the function must be tested before the cast to
    // mobj_t.
    if (t->function != thinkfunc_t(P_MobjThinker)) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(t);
    if (!(mo->flags & MF_COUNTKILL) || mo == actor || mo->health <= 0 || P_AreAllies(mo, actor)) continue;
    // A friend doesn't hunt monsters of its own root type.
    if (Info_GetRootType(mo->info) == root) continue;
    if (P_AproxDistance(mo->x - actor->x, mo->y - actor->y) > range * FRACUNIT) continue;
    // Passing over 16 in 256 candidates at random keeps friends from all settling on the first one
    // in the list.
    if (P_Random() < 16) continue;
    // Bounds the cost of a call to 256 sight checks.
    if (++count > 256) break;
    if (P_CheckSight(actor, mo)) {
      actor->target = mo;
      return true;
    }
  }
  return false;
}

bool P_LookForTargets(mobj_t* actor, bool allaround) {
  if (actor->flags2_ex & MF2_EX_FRIEND) return P_LookForMonsters(actor);
  return P_LookForPlayers(actor, allaround);
}

void A_Look(void* p, void*) {
  mobj_t* actor = Mobj(p);
  actor->threshold = 0;
  const sector_t* sec = SectorOf(actor);
  mobj_t* targ = sec ? sec->soundtarget : nullptr;
  bool seen = false;
  // The sector's sound target was left by NoiseFlood. An ambusher stores it too but wakes only if
  // it sees it; otherwise it goes on to the ordinary search, which may replace it.
  if (targ && (targ->flags & MF_SHOOTABLE)) {
    actor->target = targ;
    seen = (actor->flags & MF_AMBUSH) ? P_CheckSight(actor, targ) : true;
  }
  if (!seen && !P_LookForTargets(actor, (actor->flags_ex & MF_EX_LOOKALLAROUND) != 0)) return;
  if (actor->info->seesound) P_SeeSound(actor, (actor->flags_ex & MF_EX_BOSS) ? nullptr : actor);
  GoToState(actor, actor->info->seestate, true);
}

void P_DoChase(mobj_t* actor, bool fast) {
  if (!ChaseStart(actor)) return;
  const mobjinfo_t* info = actor->info;
  // The call after a missile attack is spent on a new direction instead of another attack.
  // Nightmare and fast mode skip the new direction but still return.
  if (actor->flags & MF_JUSTATTACKED) {
    actor->flags &= ~MF_JUSTATTACKED;
    if (gameskill != sk_nightmare && !fastparm) P_NewChaseDir(actor);
    return;
  }
  if (info->meleestate > 0 && P_CheckMeleeRange(actor)) {
    P_AttackSound(actor, actor);
    P_SetMobjStateWithActions(actor, info->meleestate);
    return;
  }
  if (TryMissile(actor)) return;
  if (Retarget(actor)) return;
  // Decrementing first means a count of 0 has run out. A blocked step leads to a new direction at
  // once.
  if (--actor->movecount < 0 || !P_Move(actor)) P_NewChaseDir(actor);
  if (fast) {
    // Ends the last sidestep and may start another. A burst sets the counter to 3, the next three
    // calls count it down with the momentum left alone, and the fourth arrives here and clears it.
    if (actor->fastchasetics <= 0) {
      actor->fastchasetics = 0;
      actor->momx = actor->momy = 0;
      mobj_t* t = actor->target;
      if (t && P_AproxDistance(actor->x - t->x, actor->y - t->y) < FASTCHASERANGE && P_Random() < 100) {
        angle_t an = P_PointToAngle(t->x - actor->x, t->y - actor->y);
        // Subtracting 90 degrees, or 270 after this line, gives a push straight to one side or the
        // other of the target.
        if (P_Random() < 128) an -= ANG180;
        an -= ANG90;
        actor->momx = FixedMulInt(2 * info->speed * FRACUNIT, P_FineCosine(an));
        actor->momy = FixedMulInt(2 * info->speed * FRACUNIT, P_FineSine(an));
        actor->fastchasetics = 3;
      }
    } else {
      actor->fastchasetics--;
    }
  }
  ActiveSound(actor);
}

void A_Chase(void* p, void*) { P_DoChase(Mobj(p), false); }

// The chase without walking: P_Move and P_NewChaseDir are not called, so after an attack only the
// flag is cleared.
void A_TurretChase(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!ChaseStart(actor)) return;
  if (actor->flags & MF_JUSTATTACKED) {
    actor->flags &= ~MF_JUSTATTACKED;
    return;
  }
  const mobjinfo_t* info = actor->info;
  if (info->meleestate > 0 && P_CheckMeleeRange(actor)) {
    P_MeleeSound(actor, actor);
    P_SetMobjStateWithActions(actor, info->meleestate);
    return;
  }
  if (TryMissile(actor)) return;
  if (Retarget(actor)) return;
  ActiveSound(actor);
}

void A_Wander(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (actor->threshold > 0) actor->threshold--;
  TurnTowardMoveDir(actor);
  if (--actor->movecount < 0 || !P_Move(actor)) {
    P_RandomWanderDir(actor);
    // Lengthens the wander: a successful P_TryWalk gives 0 to 15 steps, so the walk becomes 5 to
    // 20.
    actor->movecount += 5;
  }
}

void A_FaceTarget(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!actor->target) return;
  // Once it has faced a target, the actor no longer waits in ambush.
  actor->flags &= ~MF_AMBUSH;
  actor->angle = P_PointToAngle(actor->target->x - actor->x, actor->target->y - actor->y);
  // Against a shadowed target the facing is off by up to about 45 degrees either way, and so are
  // the attacks that aim along it.
  if ((actor->target->flags & MF_SHADOW) && !(actor->flags2_ex & MF2_EX_SEEINVISIBLE)) {
    const int32_t r1 = P_Random();
    const int32_t r2 = P_Random();
    actor->angle += angle_t(uint32_t(r1 - r2) << 21);
  }
}

void A_PosAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!actor->target) return;
  A_FaceTarget(actor, nullptr);
  const fixed_t slope = P_AimLineAttack(actor, actor->angle, MISSILERANGE);
  P_StartSound(actor, sfx_pistol);
  MonsterPellet(actor, slope);
}

void A_SPosAttack(void* p, void*) { MonsterBullets(Mobj(p), 3); }

void A_CPosAttack(void* p, void*) { MonsterBullets(Mobj(p), 1); }

void A_CPosRefire(void* p, void*) {
  mobj_t* actor = Mobj(p);
  A_FaceTarget(actor, nullptr);
  // In 40 of 256 draws the firing goes on without checking whether the target is still alive or in
  // sight.
  if (P_Random() < 40) return;
  if (!actor->target || actor->target->health <= 0 || !P_CheckSight(actor, actor->target))
    GoToState(actor, actor->info->seestate, true);
}

void A_TroopAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!actor->target) return;
  A_FaceTarget(actor, nullptr);
  // The range is tested again at the moment of the blow, because the target may have moved since
  // the chase chose this attack. A claw does 3 to 24 damage; out of reach, the missile named by
  // the state's first parameter is thrown.
  if (P_CheckMeleeRange(actor)) {
    if (actor->info->meleesound) P_StartSound(actor, actor->info->meleesound);
    const int32_t damage = (P_Random() % 8 + 1) * 3;
    P_DamageMobj(actor->target, actor, actor, damage);
    return;
  }
  if (!P_CheckStateParams(actor, 1)) return;
  const int32_t type = P_ParamMobjType(actor, 0);
  if (type < 0 || type >= nummobjtypes) {
    if (P_FirstWarningOfState(actor)) I_Warning("A_TroopAttack(): Unknown missile %s\r\n", P_ParamString(actor, 0));
    return;
  }
  P_SpawnMissile(actor, actor->target, type);
}

void A_SargAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!actor->target) return;
  A_FaceTarget(actor, nullptr);
  if (P_CheckMeleeRange(actor)) {
    // 4 to 40 damage in steps of 4; a target that has stepped out of reach takes none.
    const int32_t damage = (P_Random() % 10 + 1) * 4;
    P_DamageMobj(actor->target, actor, actor, damage);
  }
}

void A_SkullAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  mobj_t* dest = actor->target;
  if (!dest) return;
  actor->flags |= MF_SKULLFLY;
  P_AttackSound(actor, actor);
  A_FaceTarget(actor, nullptr);
  actor->momx = FixedMulInt(SKULLSPEED, P_FineCosine(actor->angle));
  actor->momy = FixedMulInt(SKULLSPEED, P_FineSine(actor->angle));
  // The flight time in tics: 400 units at 20 per tic gives 20, and momz spreads the height to the
  // target's middle over them. The minimum of 1 prevents a division by zero at close quarters.
  int32_t steps = P_AproxDistance(dest->x - actor->x, dest->y - actor->y) / SKULLSPEED;
  if (steps < 1) steps = 1;
  actor->momz = (dest->z + (dest->height >> 1) - actor->z) / steps;
}

void A_Tracer(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // Smoke and steering happen only on each fourth tic counted from basetic.
  if ((P_GameTic() - basetic) & 3) return;
  P_SpawnPuff(actor->x, actor->y, actor->z);
  mobj_t* th = P_SpawnMobj(actor->x - actor->momx, actor->y - actor->momy, actor->z, MT_SMOKE);
  th->momz = FRACUNIT;
  th->tics -= P_Random() & 3;
  if (th->tics < 1) th->tics = 1;

  mobj_t* dest = actor->tracer;
  if (!dest || dest->health <= 0) return;
  const angle_t exact = P_PointToAngle(dest->x - actor->x, dest->y - actor->y);
  if (exact != actor->angle) {
    // A wrapped difference above half a circle means the target lies clockwise. If the turn
    // overshoots, the difference changes sides and the angle snaps to the exact one: 10 degrees
    // off, a turn of 16.9 would pass it.
    if (exact - actor->angle > 0x80000000u) {
      actor->angle -= TRACEANGLE;
      if (exact - actor->angle < 0x80000000u) actor->angle = exact;
    } else {
      actor->angle += TRACEANGLE;
      if (exact - actor->angle > 0x80000000u) actor->angle = exact;
    }
  }
  // Used directly as fixed point, unlike the walking speed in P_Move, which is in whole units.
  const fixed_t speed = actor->info->speed;
  actor->momx = FixedMulInt(speed, P_FineCosine(actor->angle));
  actor->momy = FixedMulInt(speed, P_FineSine(actor->angle));
  int32_t dist = P_DivideChecked(P_AproxDistance(dest->x - actor->x, dest->y - actor->y), speed, 1);
  if (dist < 1) dist = 1;
  // Aims 40 units above the target's base. The vertical speed changes by only an eighth of a unit
  // per correction, so the path bends gradually.
  const fixed_t slope = P_DivideChecked(dest->z + 40 * FRACUNIT - actor->z, dist, 1);
  if (slope < actor->momz)
    actor->momz -= FRACUNIT / 8;
  else
    actor->momz += FRACUNIT / 8;
}

void A_Pain(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // Bosses and actors with the volume flag pass no origin, so the sound isn't tied to their
  // position.
  const bool full = (actor->flags_ex & MF_EX_BOSS) || (actor->flags2_ex & MF2_EX_FULLVOLPAIN);
  P_PainSound(actor, full ? nullptr : actor);
}

void A_Scream(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const bool full = (actor->flags_ex & MF_EX_BOSS) || (actor->flags2_ex & MF2_EX_FULLVOLDEATH);
  P_DeathSound(actor, full ? nullptr : actor);
}

void A_XScream(void* p, void*) { P_StartSound(Mobj(p), sfx_slop); }

void A_PlayerScream(void* p, void*) { P_StartSound(Mobj(p), sfx_pldeth); }

void A_Hoof(void* p, void*) {
  P_StartSound(Mobj(p), sfx_hoof);
  A_Chase(p, nullptr);
}

void A_Fall(void* p, void*) { Mobj(p)->flags &= ~MF_SOLID; }

void A_Explode(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // Damage and radius come from the type, from the state's parameters (damage first, then radius),
  // or default to 128.
  if (actor->flags_ex & MF_EX_CUSTOMEXPLODE) {
    P_RadiusAttackEx(actor, actor->target, actor->info->explosiondamage, actor->info->explosionradius);
  } else if (P_StateParams(actor)) {
    const int32_t radius = P_ParamInt(actor, 1);
    const int32_t damage = P_ParamInt(actor, 0);
    P_RadiusAttackEx(actor, actor->target, damage, radius);
  } else {
    P_RadiusAttack(actor, actor->target, 128);
  }
  // The blast can lead to the removal of the actor itself, so this test must come before its
  // height is read.
  if (P_ThinkerIsRemoved(&actor->thinker)) return;
  if (actor->z <= actor->floorz) P_HitFloor(actor);
}

void A_BossDeath(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (gameepisode < 1 || gameepisode > 3) return;
  // Normally only the last map of an episode reacts; this setting lifts that condition. Without
  // the hook, last is 0.
  if (!majorbossdeathendshekt1level) {
    const int32_t last = playhooks.episodemapcount ? playhooks.episodemapcount(gameepisode) : 0;
    if (gamemap != last) return;
  }
  bool alive = false;
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (playeringame[i] && players[i].health > 0) alive = true;
  if (!alive) return;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != thinkfunc_t(P_MobjThinker)) continue;
    const mobj_t* mo = reinterpret_cast<const mobj_t*>(t);
    // A living monster of the same type, or one with the boss flag, holds back the exit.
    if (mo != actor && mo->health > 0 && (mo->type == actor->type || (mo->flags_ex & MF_EX_BOSS))) return;
  }
  if (playhooks.exitlevel) playhooks.exitlevel();
}

namespace {

// The flood of P_NoiseAlert; with `limited`, a sector whose sound origin
// lies farther than maxdist from the target is visited but gets no sound
// target, and the noise goes no further from it.
void NoiseFlood(mobj_t* target, mobj_t* emitter, bool limited, fixed_t maxdist) {
  sector_t* start = emitter ? SectorOf(emitter) : nullptr;
  if (!start) return;
  validcount++;
  struct floodstep_t {
    sector_t* sector;
    int32_t blocks;
  };
  // An explicit stack: large maps would need deep recursion. It keeps its
  // storage from call to call.
  static std::vector<floodstep_t> stack;
  stack.clear();
  stack.push_back({start, 0});
  while (!stack.empty()) {
    const floodstep_t step = stack.back();
    stack.pop_back();
    sector_t* sec = step.sector;
    // soundtraversed holds the sound-blocking lines passed plus one. A sector first reached across
    // such a line has 2; reached again by an open way, 2 <= 1 fails and it is processed once more,
    // since the noise may now cross one more blocking line from there.
    if (sec->validcount == validcount && sec->soundtraversed <= step.blocks + 1) continue;
    sec->validcount = validcount;
    sec->soundtraversed = step.blocks + 1;
    if (limited && P_AproxDistance(target->x - sec->soundorg.x, target->y - sec->soundorg.y) > maxdist) continue;
    sec->soundtarget = target;
    for (int32_t i = sec->linecount - 1; i >= 0; i--) {
      const line_t* check = sec->lines[i];
      if (!(check->flags & ML_TWOSIDED) || check->sidenum[1] < 0 || !check->backsector || !check->frontsector)
        continue;
      P_LineOpening(check, false);
      // A closed door leaves no opening, so the noise stops there.
      if (openingrange <= 0) continue;
      sector_t* other = check->frontsector == sec ? check->backsector : check->frontsector;
      if (check->flags & ML_SOUNDBLOCK) {
        if (step.blocks == 0) stack.push_back({other, 1});
      } else {
        stack.push_back({other, step.blocks});
      }
    }
  }
}

}  // namespace

void P_NoiseAlert(mobj_t* target, mobj_t* emitter) { NoiseFlood(target, emitter, false, 0); }

void P_NoiseAlertDist(mobj_t* target, mobj_t* emitter, fixed_t maxdist) {
  // The distance test reads the target's position, so a null target has to be turned away here.
  if (target) NoiseFlood(target, emitter, true, maxdist);
}

void P_Massacre() {
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    if (t->function != thinkfunc_t(P_MobjThinker)) continue;
    mobj_t* mo = reinterpret_cast<mobj_t*>(t);
    if (!(mo->flags & MF_COUNTKILL) || mo->health <= 0) continue;
    // Lifts the protections first, so that the damage reaches invulnerable or unshootable monsters
    // as well.
    mo->flags_ex &= ~MF_EX_INVULNERABLE;
    mo->flags |= MF_SHOOTABLE;
    P_DamageMobj(mo, nullptr, nullptr, 10000);
  }
}

