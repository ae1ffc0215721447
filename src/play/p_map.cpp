/*
 * Moves things through the map and traces their shots, uses and blasts. A position check loads the
 * shared tm values with a box at the wanted spot, then lets callbacks over nearby things and lines
 * veto the move or narrow the floor, ceiling and drop-off. P_TryMove judges those results, relinks
 * the thing and then triggers the lines it crossed; sliding and height clipping build on the same
 * check. Aiming, shooting, using and radius damage work likewise, through globals set just before
 * a trace or cell walk. These globals hold the latest call's values, so read them before anything
 * else can run another check.
 */
#include "play/p_map.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Base/i_io.h"
#include "Base/m_bbox.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "Base/z_zone.h"
#include "actordef/info_common.h"
#include "actordef/info_h.h"
#include "resources/sounds.h"
#include "play/d_player.h"
#include "play/p_3dfloors.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_rendererhooks.h"
#include "play/p_sight.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "play/p_water.h"

mobj_t* tmthing = nullptr;
uint32_t tmflags = 0;
fixed_t tmx = 0, tmy = 0;
fixed_t tmbbox[4] = {0, 0, 0, 0};
// After a check, tmfloorz is the highest floor under the box and tmceilingz the lowest ceiling
// above it, while tmdropoffz is the lowest floor touched. A box half on a 16-unit step above floor
// 0 gives tmfloorz 16 and tmdropoffz 0.
fixed_t tmfloorz = 0, tmceilingz = 0, tmdropoffz = 0;
int32_t tmfloorpic = 0;
// A passable two-sided line is recorded here too, so a non-null value after a check does not by
// itself mean that the move was blocked.
line_t* blockline = nullptr;
line_t* ceilingline = nullptr;
// Set by P_TryMove once the gap at the new spot is tall enough for the thing. A refusal with this
// true therefore means that the spot itself has room and a later rule, such as height or step,
// failed.
bool floatok = false;
line_t** spechit = nullptr;
int32_t numspechit = 0;
int32_t maxspechit = 0;
mobj_t* linetarget = nullptr;

namespace {

constexpr int32_t SPECHITSTART = 64;
constexpr int32_t SPECHITGROW = 8;

// Bit 28 of `flags`, set by teleport moves (see spawning).
constexpr uint32_t MF_JUSTTELEPORTED = MF_UNUSED2;

// The slide of the current P_SlideMove.
mobj_t* slidemo = nullptr;
fixed_t bestslidefrac = 0;
line_t* bestslideline = nullptr;
fixed_t tmxmove = 0, tmymove = 0;

// The result of the on-object search.
mobj_t* onmobj = nullptr;

// The list's first room, so that the first crossings of a run allocate
// nothing; a longer list moves to the zone.
line_t* spechitroom[SPECHITSTART];

// Appends without looking for duplicates. The first 64 entries use the static room; the 65th moves
// the list to a zone block of 72, which then grows by 8 at a time.
void AddSpecHit(line_t* line) {
  if (numspechit >= maxspechit) {
    if (maxspechit == 0) {
      spechit = spechitroom;
      maxspechit = SPECHITSTART;
    } else {
      const int32_t capacity = maxspechit + SPECHITGROW;
      const int32_t bytes = int32_t(sizeof(line_t*)) * capacity;
      // The static room is not a zone block and cannot go to Z_Realloc, so the first growth
      // allocates a block and copies the entries over.
      if (spechit == spechitroom) {
        line_t** own = static_cast<line_t**>(Z_Malloc(bytes, ZT_STATIC, nullptr));
        std::copy_n(spechitroom, numspechit, own);
        spechit = own;
      } else {
        spechit = static_cast<line_t**>(Z_Realloc(spechit, bytes, ZT_STATIC, nullptr));
      }
      maxspechit = capacity;
    }
  }
  spechit[numspechit++] = line;
}

// A step or drop-off property: below 1 the default, below 64 whole units,
// else 16.16.
fixed_t HeightProperty(int32_t value) {
  // With the default out of the way, 24 becomes 24 * FRACUNIT, while 1572864 is taken as it is and
  // means the same 24 units.
  if (value < 1) return MAXSTEPHEIGHT;
  if (value < 64) return value * FRACUNIT;
  return value;
}

bool IsMonster(const mobj_t* mo) { return Info_IsMonster(mo->type); }

bool SameSpecies(const mobj_t* a, const mobj_t* b) {
  // Equal types match even without info records. Otherwise both records must exist and lead to the
  // same root type, so variants of one kind count as one species.
  return a->type == b->type || (a->info && b->info && Info_GetRootType(a->info) == Info_GetRootType(b->info));
}

// The passing rules that hold for every kind of check.
bool PassesThrough(const mobj_t* m, const mobj_t* t) {
  if ((m->flags3_ex & MF3_EX_THRUACTORS) || (t->flags3_ex & MF3_EX_THRUACTORS)) return true;
  if ((m->flags4_ex & MF4_EX_THRUMONSTERS) && IsMonster(t)) return true;
  if ((t->flags4_ex & MF4_EX_THRUMONSTERS) && IsMonster(m)) return true;
  // Unlike the two tests above, this one reads the flag from the first argument alone, so the
  // order of the arguments matters: callers pass the moving thing first.
  if ((m->flags3_ex & MF3_EX_THRUSPECIES) && SameSpecies(m, t)) return true;
  return false;
}

// The box of the check at (x, y) and the cells around it.
void SetBox(mobj_t* thing, fixed_t x, fixed_t y) {
  // The box is built around the wanted spot and not around thing->x and thing->y, so a move can be
  // tested before the thing is touched. tmflags is a snapshot, and later changes to the thing's
  // flags do not reach it.
  tmthing = thing;
  tmflags = thing->flags;
  tmx = x;
  tmy = y;
  tmbbox[BOXTOP] = y + thing->radius;
  tmbbox[BOXBOTTOM] = y - thing->radius;
  tmbbox[BOXRIGHT] = x + thing->radius;
  tmbbox[BOXLEFT] = x - thing->radius;
  ceilingline = blockline = nullptr;
}

// Calls the thing routine for every cell of the box widened by MAXRADIUS,
// columns outer; false when a call stopped the search.
bool ThingsAroundBox(thingiterator_t func) {
  // Widening by MAXRADIUS brings in things whose centre lies in a neighbouring cell but whose
  // radius still reaches into the box.
  const int32_t xl = P_BlockColumn(tmbbox[BOXLEFT] - MAXRADIUS);
  const int32_t xh = P_BlockColumn(tmbbox[BOXRIGHT] + MAXRADIUS);
  const int32_t yl = P_BlockRow(tmbbox[BOXBOTTOM] - MAXRADIUS);
  const int32_t yh = P_BlockRow(tmbbox[BOXTOP] + MAXRADIUS);
  for (int32_t bx = xl; bx <= xh; bx++)
    for (int32_t by = yl; by <= yh; by++)
      if (!P_BlockThingsIterator(bx, by, func)) return false;
  return true;
}

// Moves the thing to (x, y) with the floor and ceiling of the last check.
void MoveTo(mobj_t* thing, fixed_t x, fixed_t y) {
  // The thing is unlinked while it still has its old coordinates and linked again after they
  // change, so the links and the position stay in step.
  P_UnsetThingPosition(thing);
  thing->floorz = tmfloorz;
  thing->ceilingz = tmceilingz;
  thing->x = x;
  thing->y = y;
  P_SetThingPosition(thing);
  P_AdjustSwimming(thing);
}

// Returns true to let the search go on and false to block the move. It also acts as it tests: it
// can push, pick up, damage or end a charge, so even a check that moves nothing may have these
// effects.
bool PIT_CheckThing(mobj_t* t) {
  mobj_t* m = tmthing;
  if (!(t->flags & (MF_SPECIAL | MF_SOLID | MF_SHOOTABLE)) || t == m) return true;
  const bool players = t->player || m->player;
  if (players && !P_ThingsOverlapZ(t, m)) return true;
  if ((t->flags2_ex & MF2_EX_DONTBLOCKPLAYER) && m->player) return true;
  if ((m->flags2_ex & MF2_EX_DONTBLOCKPLAYER) && t->player) return true;
  if (PassesThrough(m, t)) return true;

  const fixed_t blockdist = t->radius + m->radius;
  // Boxes that merely touch do not collide: with radii of 20 and 16 units, centres exactly 36
  // apart on one axis pass.
  if (std::abs(t->x - tmx) >= blockdist || std::abs(t->y - tmy) >= blockdist) return true;

  if (players && tmfloorz != t->floorz && (t->z + t->height < m->z || m->z + m->height < t->z)) return true;

  if (m->flags2_ex & MF2_EX_PASSMOBJ) {
    // Two floating things block each other whatever their heights; the over-and-under rule below
    // does not apply to them.
    if ((m->flags & MF_FLOAT) && (t->flags & MF_FLOAT)) return false;
    // Special things are left out of this shortcut, so one above or below still reaches the pickup
    // code further down.
    if ((t->z >= m->z + m->height || t->z + t->height <= m->z) && !(t->flags & MF_SPECIAL)) return true;
  }

  if (m->flags & MF_SKULLFLY) {
    if (!(m->flags2_ex & MF2_EX_PASSMOBJ) || (!(t->flags & MF_SPECIAL) && P_ThingsOverlapZ(m, t))) {
      // The multiplier runs from 1 to 8, so an info damage of 3 deals 3 to 24. The charge then
      // ends, with the flag and all momentum cleared before the spawn state is entered.
      const int32_t damage = (P_Random() % 8 + 1) * m->info->damage;
      P_DamageMobj(t, m, m, damage);
      m->flags &= ~MF_SKULLFLY;
      m->momx = m->momy = m->momz = 0;
      P_SetMobjStateWithActions(m, m->info->spawnstate);
      return false;
    }
  }

  if (!(m->flags & MF_MISSILE)) {
    if ((t->flags2_ex & MF2_EX_PUSHABLE) && !(m->flags2_ex & MF2_EX_CANNOTPUSH)) {
      // A positive pushfactor is the 16.16 share of the mover's momentum that is handed on;
      // otherwise a quarter is. The mover loses nothing, and the push stands even if the move is
      // refused afterwards.
      if (t->pushfactor > 0) {
        t->momx += FixedMulInt(m->momx, t->pushfactor);
        t->momy += FixedMulInt(m->momy, t->pushfactor);
      } else {
        t->momx += m->momx / 4;
        t->momy += m->momy / 4;
      }
    }
    // The snapshot in tmflags decides about pickup, so a caller that wants none must clear
    // MF_PICKUP before the check starts.
    if ((t->flags & MF_SPECIAL) && (tmflags & MF_PICKUP)) P_TouchSpecialThing(t, m);
    return !(t->flags & MF_SOLID);
  }

  if ((t->flags_ex & MF_EX_GHOST) && (m->flags_ex & MF_EX_THRUGHOST)) return true;
  if (m->z > t->z + t->height) return true;
  if (m->z + m->height < t->z) return true;
  // A missile flies through its own shooter. On another of the shooter's species it stops without
  // damage, unless the one hit is a player or carries the flag that allows such hurt.
  if (m->target && SameSpecies(m->target, t)) {
    if (t == m->target) return true;
    if (t->type != MT_PLAYER && !(t->flags2_ex & MF2_EX_MISSILEHURTSPECIES)) return false;
  }
  if (!(t->flags & MF_SHOOTABLE)) return !(t->flags & MF_SOLID);
  // Immunity to the missile's damage kind makes it fly on through the target instead of stopping
  // there. These tests must come before the damage below.
  if ((m->flags3_ex & MF3_EX_FREEZEDAMAGE) && (t->flags3_ex & MF3_EX_NOFREEZEDAMAGE)) return true;
  if ((m->flags3_ex & MF3_EX_FLAMEDAMAGE) && (t->flags3_ex & MF3_EX_NOFLAMEDAMAGE)) return true;
  if ((m->flags4_ex & MF4_EX_SHOCKGUNDAMAGE) && (t->flags4_ex & MF4_EX_NOSHOCKGUNDAMAGE)) return true;
  if ((m->flags4_ex & MF4_EX_POISONDAMAGE) && (t->flags4_ex & MF4_EX_NOPOISONDAMAGE)) return true;
  if ((m->flags4_ex & MF4_EX_DISKDAMAGE) && (t->flags4_ex & MF4_EX_NODISKDAMAGE)) return true;
  // An info damage of 5 deals exactly 5 with the absolute flag, 5 to 20 with the arrow flag and 5
  // to 40 otherwise. The absolute case draws no random number.
  int32_t damage = m->info->damage;
  if (!(m->flags3_ex & MF3_EX_ABSOLUTEDAMAGE))
    damage *= (m->flags3_ex & MF3_EX_TARROWDAMAGE) ? P_Random() % 4 + 1 : P_Random() % 8 + 1;
  // The missile inflicts the damage, but its target field, which holds the shooter, is passed as
  // the source.
  P_DamageMobj(t, m, m->target, damage);
  return false;
}

// Returns false for a line that stops the box outright. Any other line the box straddles narrows
// the tm heights, and P_TryMove decides later whether the result is acceptable.
bool PIT_CheckLine(line_t* ld) {
  if (tmbbox[BOXRIGHT] <= ld->bbox[BOXLEFT] || tmbbox[BOXLEFT] >= ld->bbox[BOXRIGHT] ||
      tmbbox[BOXTOP] <= ld->bbox[BOXBOTTOM] || tmbbox[BOXBOTTOM] >= ld->bbox[BOXTOP])
    return true;
  if (ld->flags & ML_NOCLIP) return true;
  // A result of -1 means that the box has corners on both sides of the line; any other result
  // means the line misses it, even though the bounding boxes overlap.
  if (P_BoxOnLineSide(tmbbox, ld) != -1) return true;
  if (!ld->backsector) {
    blockline = ld;
    return false;
  }
  // Missiles skip both blocking flags, so on a two-sided line just the opening can stop them.
  if (!(tmthing->flags & MF_MISSILE)) {
    if ((ld->flags & ML_BLOCKING) && !(tmthing->flags3_ex & MF3_EX_NOBLOCKMONST)) {
      blockline = ld;
      return false;
    }
    // The monster barrier also holds back a player thing that carries the friend flag.
    if ((ld->flags & ML_BLOCKMONSTERS) && (!tmthing->player || (tmthing->flags2_ex & MF2_EX_FRIEND))) {
      blockline = ld;
      return false;
    }
  }
  P_LineOpeningForThing(ld, true, tmthing, tmx, tmy);
  blockline = ld;
  // Heights only ever tighten here, so the order in which lines are met does not change the final
  // floor, ceiling or drop-off.
  if (openingtop < tmceilingz) {
    tmceilingz = openingtop;
    ceilingline = ld;
  }
  if (openingbottom > tmfloorz) {
    tmfloorz = openingbottom;
    tmfloorpic = openingfloorpic;
  }
  if (openinglowfloor < tmdropoffz) tmdropoffz = openinglowfloor;
  // Special lines are just noted here. Triggering them now would be too early, since a later line
  // or height rule may still refuse the move.
  if (ld->special || (ld->flags & ML_TRIGGERSCRIPTS)) AddSpecHit(ld);
  return true;
}

// Finds the nearest line that would stop the slide. Returning false ends one trace, but
// bestslidefrac carries over, so the three traces of P_SlideMove compete for the smallest
// fraction.
bool PTR_SlideTraverse(intercept_t* in) {
  if (!in->isaline) I_Error("PTR_SlideTraverse(): not a line?");
  line_t* li = in->d.line;
  bool blocking = true;
  if (!(li->flags & ML_TWOSIDED)) {
    // A one-sided line seen from behind does not block, which lets the mover get away from it.
    if (P_PointOnLineSide(slidemo->x, slidemo->y, li)) return true;
  } else {
    P_LineOpening(li, true, slidemo);
    const fixed_t step = (slidemo->flags4_ex & MF4_EX_CANNOTSTEP) ? 0 : P_MaxStepHeight(slidemo);
    blocking = openingrange < slidemo->height || openingtop - slidemo->z < slidemo->height ||
               openingbottom - slidemo->z > step;
  }
  if (!blocking) return true;
  if (in->frac < bestslidefrac) {
    bestslidefrac = in->frac;
    bestslideline = li;
  }
  return false;
}

// Turns the remaining move in tmxmove and tmymove into its part along the line. Axis-aligned lines
// just drop one component, which avoids the rounding of the angle tables.
void P_HitSlideLine(const line_t* ld) {
  if (ld->slopetype == ST_HORIZONTAL) {
    tmymove = 0;
    return;
  }
  if (ld->slopetype == ST_VERTICAL) {
    tmxmove = 0;
    return;
  }
  const int32_t side = P_PointOnLineSide(slidemo->x, slidemo->y, ld);
  angle_t lineangle = P_PointToAngle(ld->dx, ld->dy);
  // Turning the line around for a mover on its back side gives a move into the wall an angle
  // between 0 and 180 degrees from either side.
  if (side == 1) lineangle += ANG180;
  const angle_t moveangle = P_PointToAngle(tmxmove, tmymove);
  angle_t deltaangle = moveangle - lineangle;
  if (deltaangle > ANG180) deltaangle += ANG180;
  const int32_t la = int32_t(lineangle >> ANGLETOFINESHIFT);
  const int32_t da = int32_t(deltaangle >> ANGLETOFINESHIFT);
  const fixed_t movelen = P_AproxDistance(tmxmove, tmymove);
  // Reading the sine table a quarter turn ahead yields the cosine. A move of 10 units at 45
  // degrees to the wall keeps about 7 units along it.
  const fixed_t newlen = FixedMulInt(movelen, FineSineTable[da + FINEANGLES / 4]);
  tmxmove = FixedMulInt(newlen, FineSineTable[la + FINEANGLES / 4]);
  tmymove = FixedMulInt(newlen, FineSineTable[la]);
}

bool PIT_StompThing(mobj_t* t) {
  if (!(t->flags & MF_SHOOTABLE)) return true;
  if (PassesThrough(tmthing, t)) return true;
  const fixed_t blockdist = t->radius + tmthing->radius;
  if (std::abs(t->x - tmx) >= blockdist || std::abs(t->y - tmy) >= blockdist) return true;
  if (t == tmthing) return true;
  // Outside map 30 a thing that is not a player cannot clear an occupied spot, so its teleport is
  // refused.
  if (!tmthing->player && gamemap != 30) return false;
  P_DamageMobj(t, tmthing, tmthing, 10000);
  return true;
}

bool PIT_CheckOnmobjZ(mobj_t* t) {
  if (!(t->flags & (MF_SPECIAL | MF_SOLID | MF_SHOOTABLE)) || t == tmthing) return true;
  const fixed_t blockdist = t->radius + tmthing->radius;
  if (std::abs(t->x - tmx) >= blockdist || std::abs(t->y - tmy) >= blockdist) return true;
  // Exact contact counts as standing on something: with t at z 0 and 56 high, a thing at z 56 is
  // still on it, whereas sideways contact above does not count.
  if (tmthing->z > t->z + t->height || tmthing->z + tmthing->height < t->z) return true;
  if (t->flags & MF_SOLID) {
    onmobj = t;
    return false;
  }
  return true;
}

// This tic's vertical move of P_ZMovement, without its side effects on
// other records, for the on-object search.
void FakeZMovement(mobj_t* mo) {
  mo->z += mo->momz;
  P_FloatTowardTarget(mo);
  P_PlayerBob(mo);
  if (mo->z <= mo->floorz) {
    mo->z = mo->floorz;
    if (mo->momz < 0) mo->momz = 0;
    if (mo->flags & MF_SKULLFLY) mo->momz = -mo->momz;
    if ((mo->flags & MF_CORPSE) && mo->info->crashstate > 0) return;
  } else {
    const fixed_t g = P_GetThingGravity(mo);
    // In each gravity branch a thing at rest gets double pull on its first tic. With full gravity
    // g it falls at 2g, then gains g per tic; low gravity uses an eighth of that and medium
    // gravity a quarter.
    if (mo->flags_ex & MF_EX_LOWGRAVITY) {
      if (mo->momz == 0)
        mo->momz = -2 * (g / 8);
      else
        mo->momz -= g / 8;
    } else if (mo->flags & MF_NOGRAVITY) {
      if (mo->flags2_ex & MF2_EX_MEDIUMGRAVITY) {
        if (mo->momz == 0)
          mo->momz = (g / -8) * 4;
        else
          mo->momz -= g / 4;
      }
    } else if (mo->momz == 0) {
      mo->momz = -2 * g;
    } else {
      mo->momz -= g;
    }
  }
  if (mo->z + mo->height > mo->ceilingz) {
    mo->z = mo->ceilingz - mo->height;
    if (mo->momz > 0) mo->momz = 0;
    if (mo->flags & MF_SKULLFLY) mo->momz = -mo->momz;
  }
}

}  // namespace

fixed_t P_MaxStepHeight(const mobj_t* mo) { return HeightProperty(mo->info ? mo->info->maxstepheight : 0); }

// A missing or unset drop-off property falls back to MAXSTEPHEIGHT, the same default as for steps.
fixed_t P_MaxDropOffHeight(const mobj_t* mo) { return HeightProperty(mo->info ? mo->info->maxdropoffheight : 0); }

sector_t* P_PointInSector(fixed_t x, fixed_t y) {
  subsector_t* ss = rendererhooks.R_PointInSubsector(x, y);
  return ss ? ss->sector : nullptr;
}

// Compares the height spans of two things. Unless one of them has the on-object flag, z is treated
// as the middle of the body: at z 40 and height 56, the span is 12 to 68 before the floor and
// ceiling limit it.
bool P_ThingsOverlapZ(const mobj_t* a, const mobj_t* b) {
  const bool onmobj = ((a->flags2_ex | b->flags2_ex) & MF2_EX_ONMOBJ) != 0;
  auto extent = [onmobj](const mobj_t* m, fixed_t& lo, fixed_t& hi) {
    lo = m->z;
    if (!onmobj)
      lo -= m->height / 2;
    else if (m->flags & MF_SPAWNCEILING)
      lo -= m->height;
    if (lo < m->floorz) lo = m->floorz;
    hi = lo + m->height;
    // A span pushed down by the ceiling is held at the floor again, so in a gap lower than the
    // thing the floor wins.
    if (hi > m->ceilingz) {
      hi = m->ceilingz;
      lo = hi - m->height;
      if (lo < m->floorz) lo = m->floorz;
    }
  };
  fixed_t alo, ahi, blo, bhi;
  extent(a, alo, ahi);
  extent(b, blo, bhi);
  if (onmobj) {
    // Shrinking one span by the smallest fixed step at each end means that a thing resting exactly
    // on another does not overlap it.
    alo += 1;
    ahi -= 1;
  }
  auto inside = [](fixed_t v, fixed_t lo, fixed_t hi) { return v >= lo && v <= hi; };
  return inside(alo, blo, bhi) || inside(ahi, blo, bhi) || inside(blo, alo, ahi) || inside(bhi, alo, ahi);
}

// Tests a spot without moving the thing. The tm heights start from the sector under the centre,
// and the lines then refine them. Things come first, so a blocking thing returns before any line
// is looked at and leaves the heights and spechit incomplete.
bool P_CheckPosition(mobj_t* thing, fixed_t x, fixed_t y) {
  SetBox(thing, x, y);
  sector_t* s = P_PointInSector(x, y);
  tmfloorz = tmdropoffz = P_MobjFakeFloorZ(thing, P_3dFloorHeightInSector(s, x, y, thing->z));
  tmceilingz = P_3dCeilingHeightInSector(s, x, y, thing->z);
  tmfloorpic = s->floorpic;
  // A thing at or above the control sector's ceiling height is over the 3D floor, so the picture
  // of that surface replaces the one of the sector's floor.
  if (s->midsec >= 0 && s->midsec < numsectors && thing->z >= sectors[s->midsec].ceilingheight)
    tmfloorpic = sectors[s->midsec].ceilingpic;
  // A new validcount lets the line iterator skip a line it has already met in another cell, so a
  // line spanning several cells is handled once per check.
  validcount++;
  numspechit = 0;
  if (tmflags & MF_NOCLIP) return true;

  if (!ThingsAroundBox(PIT_CheckThing)) return false;

  const int32_t xl = P_BlockColumn(tmbbox[BOXLEFT]);
  const int32_t xh = P_BlockColumn(tmbbox[BOXRIGHT]);
  const int32_t yl = P_BlockRow(tmbbox[BOXBOTTOM]);
  const int32_t yh = P_BlockRow(tmbbox[BOXTOP]);
  for (int32_t bx = xl; bx <= xh; bx++)
    for (int32_t by = yl; by <= yh; by++)
      if (!P_BlockLinesIterator(bx, by, PIT_CheckLine)) return false;
  return true;
}

// Refuses the move with the thing's position unchanged, or completes it and triggers the crossed
// lines. Those triggers run last and may move the thing again, so callers should not assume that
// it stands at (x, y) on return.
bool P_TryMove(mobj_t* thing, fixed_t x, fixed_t y) {
  floatok = false;
  if (!P_CheckPosition(thing, x, y)) return false;

  if (!(thing->flags & MF_NOCLIP)) {
    if (tmceilingz - tmfloorz < thing->height) return false;
    floatok = true;
    if (!(thing->flags & MF_TELEPORT) && tmceilingz - thing->z < thing->height) return false;
    // A jumping player below the new floor is refused outright and gets no step up.
    if (thing->player && thing->player->jumptics > 0 && thing->z < tmfloorz) return false;
    fixed_t step = (thing->flags4_ex & MF4_EX_CANNOTSTEP) ? 0 : P_MaxStepHeight(thing);
    // The random number is drawn just for things with the flag, so moving this test or the returns
    // above it would shift the random sequence that demos rely on.
    if ((thing->flags2_ex & MF2_EX_JUMPUP) && P_Random2() > 20) step += JUMPUPBONUS;
    if (!(thing->flags & MF_TELEPORT) && tmfloorz - thing->z > step) return false;
    fixed_t drop = (thing->flags4_ex & MF4_EX_CANNOTDROPOFF) ? 0 : P_MaxDropOffHeight(thing);
    if ((thing->flags2_ex & MF2_EX_JUMPDOWN) && P_Random2() > 20) drop += JUMPDOWNBONUS;
    // The drop is measured between the highest and lowest floors under the box: on a ledge at 64
    // over a floor at 0 it is 64, however far the centre is from the edge.
    if (!(thing->flags & (MF_DROPOFF | MF_FLOAT)) && tmfloorz - tmdropoffz > drop) return false;
    if (thing->flags2_ex & MF2_EX_CANTLEAVEFLOORPIC) {
      const sector_t* cur = thing->subsector->sector;
      if (tmfloorpic != cur->floorpic || tmfloorz != thing->z) return false;
    }
  }

  // Must be read before MoveTo, which changes the thing's subsector and coordinates.
  const fixed_t oldfloor = P_FloorHeight(thing->subsector->sector, thing->x, thing->y);
  const bool wasonfloor = thing->z <= oldfloor;
  const fixed_t oldx = thing->x, oldy = thing->y;
  MoveTo(thing, x, y);

  sector_t* sec = thing->subsector->sector;
  if (sec->flags & (SF_SLOPEDFLOOR | SF_SLOPEDCEILING)) {
    const fixed_t newfloor = P_FloorHeight(sec, x, y);
    if (thing->player) {
      thing->player->slopetics = 4;
      // Going downhill, the fall of the floor is added to the vertical momentum so that the player
      // follows the slope: from height 40 to 38, momz drops by 2 units.
      if (wasonfloor && newfloor < oldfloor) thing->momz += newfloor - oldfloor;
    } else if (thing->z < newfloor) {
      thing->z = newfloor;
    }
  }
  if (thing->flags2_ex & MF2_EX_FLOORCLIP)
    thing->floorclip = (thing->z == sec->floorheight && P_GetTerrainType(thing) > 0) ? 10 * FRACUNIT : 0;

  if (!(thing->flags & (MF_TELEPORT | MF_NOCLIP))) {
    for (int32_t i = numspechit - 1; i >= 0; i--) {
      if (i >= numspechit) continue;  // a crossing ran another check
      line_t* ld = spechit[i];
      const int32_t side = P_PointOnLineSide(thing->x, thing->y, ld);
      const int32_t oldside = P_PointOnLineSide(oldx, oldy, ld);
      // Touching a line is not crossing it: the box may overlap it, but a trigger needs the centre
      // to have changed sides.
      if (side == oldside) continue;
      if ((ld->flags & ML_TRIGGERSCRIPTS) && !(thing->flags2_ex & MF2_EX_DONTRUNSCRIPTS) &&
          playhooks.eventcrossline)
        playhooks.eventcrossline(thing->key, P_LineNumber(ld), oldside);
      if (ld->special) P_CrossSpecialLine(P_LineNumber(ld), oldside, thing);
    }
  }
  return true;
}

namespace {

bool PIT_TelefragThing(mobj_t* t) {
  if (!(t->flags & MF_SHOOTABLE) || t == tmthing || PassesThrough(tmthing, t)) return true;
  const fixed_t blockdist = t->radius + tmthing->radius;
  if (std::abs(t->x - tmx) >= blockdist || std::abs(t->y - tmy) >= blockdist) return true;
  P_DamageMobj(t, tmthing, tmthing, 10000);
  return true;
}

// The teleport moves into sector s at (x, y): `stomp` clears the way (false
// refuses the move); the thing keeps its z.
bool TeleportInto(mobj_t* thing, sector_t* s, fixed_t x, fixed_t y, thingiterator_t stomp) {
  // Lines are not searched here, so floor and ceiling come from the target sector alone and no
  // special line is collected or triggered.
  SetBox(thing, x, y);
  tmfloorz = tmdropoffz = P_MobjFakeFloorZ(thing, P_FloorHeight(s, x, y));
  tmceilingz = P_CeilingHeight(s, x, y);
  tmfloorpic = s->floorpic;
  validcount++;
  numspechit = 0;
  if (!ThingsAroundBox(stomp)) return false;

  MoveTo(thing, x, y);
  // Both earlier position records are set to the new place, so that no old coordinate is left to
  // interpolate from across the jump.
  thing->oldx = thing->thinkendx = thing->x;
  thing->oldy = thing->thinkendy = thing->y;
  thing->oldz = thing->thinkendz = thing->z;
  if (thing->player && thing->player == &players[consoleplayer]) rendererhooks.R_SetInterpolateSkipTics(1);
  thing->flags |= MF_JUSTTELEPORTED;
  if (thing->player) thing->flags4_ex &= ~MF4_EX_VIEWZCALCED;
  thing->intrplcount = 0;
  return true;
}

}  // namespace

bool P_TeleportMove(mobj_t* thing, fixed_t x, fixed_t y) {
  return TeleportInto(thing, P_PointInSector(x, y), x, y, PIT_StompThing);
}

// Mind the parameter order x, z, y. The height is set first because TeleportInto keeps the thing's
// z and copies it into the old positions. PIT_TelefragThing never refuses, so whoever is in the
// way is damaged on every map.
bool P_TeleportMoveZ(mobj_t* thing, sector_t* sector, fixed_t x, fixed_t z, fixed_t y) {
  thing->z = z;
  return TeleportInto(thing, sector, x, y, PIT_TelefragThing);
}

// Moves up to the nearest blocking line, then spends the rest of the move along it. If that is
// blocked too, a second pass runs with the already turned momentum, which deals with corners.
void P_SlideMove(mobj_t* mo) {
  slidemo = mo;
  int32_t hitcount = 0;
  for (;;) {
    if (++hitcount == 3) break;  // two passes, then the stair step
    fixed_t leadx, leady, trailx, traily;
    if (mo->momx > 0) {
      leadx = mo->x + mo->radius;
      trailx = mo->x - mo->radius;
    } else {
      leadx = mo->x - mo->radius;
      trailx = mo->x + mo->radius;
    }
    if (mo->momy > 0) {
      leady = mo->y + mo->radius;
      traily = mo->y - mo->radius;
    } else {
      leady = mo->y - mo->radius;
      traily = mo->y + mo->radius;
    }
    bestslidefrac = FRACUNIT + 1;
    // The three corners that can meet a wall first are traced; the one trailing on both axes
    // follows behind them.
    P_PathTraverse(leadx, leady, leadx + mo->momx, leady + mo->momy, PT_ADDLINES, PTR_SlideTraverse);
    P_PathTraverse(trailx, leady, trailx + mo->momx, leady + mo->momy, PT_ADDLINES, PTR_SlideTraverse);
    P_PathTraverse(leadx, traily, leadx + mo->momx, traily + mo->momy, PT_ADDLINES, PTR_SlideTraverse);
    // No line was found, so something else blocked the move, such as a thing. The single-axis
    // moves at the end are tried instead.
    if (bestslidefrac == FRACUNIT + 1) break;

    // Stopping 1/32 of the move short keeps the box from ending exactly on the wall.
    bestslidefrac -= 0x800;
    if (bestslidefrac > 0) {
      const fixed_t newx = FixedMulInt(mo->momx, bestslidefrac);
      const fixed_t newy = FixedMulInt(mo->momy, bestslidefrac);
      if (!P_TryMove(mo, mo->x + newx, mo->y + newy)) break;
    }
    // What is left after the hit: a wall at 0x8000 gives a move of 0x7800 and leaves 0x8000 to
    // slide with. A wall at the very end, 0x10000, leaves 0 and the slide is over.
    bestslidefrac = 0xF800 - bestslidefrac;
    if (bestslidefrac > FRACUNIT) bestslidefrac = FRACUNIT;
    if (bestslidefrac <= 0) return;

    tmxmove = FixedMulInt(mo->momx, bestslidefrac);
    tmymove = FixedMulInt(mo->momy, bestslidefrac);
    P_HitSlideLine(bestslideline);
    mo->momx = tmxmove;
    mo->momy = tmymove;
    if (P_TryMove(mo, mo->x + tmxmove, mo->y + tmymove)) return;
  }
  // Last resort: the y part of the move alone, and if that is refused the x part alone.
  if (!P_TryMove(mo, mo->x, mo->y + mo->momy)) P_TryMove(mo, mo->x + mo->momx, mo->y);
}

bool P_ThingHeightClip(mobj_t* thing) {
  // Has to be noted before floorz is replaced, as it decides whether the thing rides along with a
  // moving floor or keeps its height. The function returns false when the thing no longer fits the
  // gap.
  const bool onfloor = thing->z == thing->floorz;
  P_CheckPosition(thing, thing->x, thing->y);
  thing->floorz = tmfloorz;
  thing->ceilingz = tmceilingz;
  if (onfloor) {
    thing->z = thing->floorz;
  } else if (thing->z + thing->height > thing->ceilingz) {
    thing->z = thing->ceilingz - thing->height;
  }
  P_AdjustSwimming(thing);
  return thing->ceilingz - thing->floorz >= thing->height;
}

bool P_TestMobjLocation(mobj_t* mobj) {
  const uint32_t flags = mobj->flags;
  // The check would otherwise collect items while merely testing the spot; the flags go back
  // afterwards.
  mobj->flags &= ~MF_PICKUP;
  const bool fits = P_CheckPosition(mobj, mobj->x, mobj->y);
  mobj->flags = flags;
  return fits && mobj->z >= mobj->floorz && mobj->z + mobj->height <= mobj->ceilingz;
}

mobj_t* P_CheckOnmobj(mobj_t* thing) {
  // The vertical move is played on the real record so that the helpers can work on it. The whole
  // record is put back before returning, so a field changed in between does not last.
  const mobj_t saved = *thing;
  FakeZMovement(thing);
  SetBox(thing, thing->x, thing->y);
  sector_t* s = thing->subsector->sector;
  tmfloorz = tmdropoffz = P_FloorHeight(s, thing->x, thing->y);
  tmceilingz = P_CeilingHeight(s, thing->x, thing->y);
  tmfloorpic = s->floorpic;
  validcount++;
  numspechit = 0;
  onmobj = nullptr;
  mobj_t* result = nullptr;
  if (!(thing->flags & MF_NOCLIP) && !ThingsAroundBox(PIT_CheckOnmobjZ)) result = onmobj;
  *thing = saved;
  return result;
}

// --- aiming, hitscan, use and radius attacks ----------------------------------

mobj_t* shootthing = nullptr;
fixed_t shootz = 0;
fixed_t attackrange = 0;
fixed_t aimslope = 0;
fixed_t topslope = 0, bottomslope = 0;
int32_t la_damage = 0;
mobj_t* usething = nullptr;
mobj_t* bombspot = nullptr;
mobj_t* bombsource = nullptr;
int32_t bombdamage = 0;
int32_t bombdistance = 0;
shootspeciallinefunc_t shootspecialline = P_ShootSpecialLine;
usespeciallinefunc_t usespecialline = P_UseSpecialLine;

namespace {

constexpr fixed_t AIMWINDOW = 40960;  // 0.625

// Gives the sector whose floor and ceiling bound the 3D floor inside s, or null when s has no
// valid midsec index.
const sector_t* ControlSector(const sector_t* s) {
  return s && s->midsec >= 0 && s->midsec < numsectors ? &sectors[s->midsec] : nullptr;
}

// The end point of a trace of `distance` along the angle.
void TraceEnd(const mobj_t* t1, angle_t angle, fixed_t distance, fixed_t& x2, fixed_t& y2) {
  // Dropping the fraction lets whole units multiply a 16.16 cosine without a further shift; a
  // distance of 64.5 units is traced as 64.
  const int32_t units = distance >> FRACBITS;
  x2 = t1->x + units * P_FineCosine(angle);
  y2 = t1->y + units * P_FineSine(angle);
}

// Follows the trace outward, narrowing the window between bottomslope and topslope at each
// opening, and stops at the first shootable thing still visible through it.
bool PTR_AimTraverse(intercept_t* in) {
  if (in->isaline) {
    line_t* li = in->d.line;
    if (!(li->flags & ML_TWOSIDED) || !li->backsector) return false;
    P_LineOpening(li, false);
    if (openingbottom >= openingtop) return false;
    const fixed_t dist = FixedMulInt(attackrange, in->frac);
    if (li->frontsector->floorheight != li->backsector->floorheight) {
      // Slope is height over distance: a ledge 32 units above shootz at 64 units away raises the
      // lower limit to 0.5.
      const fixed_t slope = FixedDivInt(openingbottom - shootz, dist);
      if (slope > bottomslope) bottomslope = slope;
    }
    if (li->frontsector->ceilingheight != li->backsector->ceilingheight) {
      const fixed_t slope = FixedDivInt(openingtop - shootz, dist);
      if (slope < topslope) topslope = slope;
    }
    return bottomslope < topslope;
  }
  mobj_t* th = in->d.thing;
  if (th == shootthing || !(th->flags & MF_SHOOTABLE) || (th->flags3_ex & MF3_EX_NOTAUTOAIMED)) return true;
  const fixed_t dist = FixedMulInt(attackrange, in->frac);
  fixed_t thingtopslope = FixedDivInt(th->z + th->height - shootz, dist);
  if (thingtopslope < bottomslope) return true;  // over
  fixed_t thingbottomslope = FixedDivInt(th->z - shootz, dist);
  if (thingbottomslope > topslope) return true;  // under
  // The aim goes to the middle of the visible part. A body from slope -0.5 to 0.25 is aimed at
  // -0.125, but if a ledge hides all below 0 the aim becomes 0.125.
  if (thingtopslope > topslope) thingtopslope = topslope;
  if (thingbottomslope < bottomslope) thingbottomslope = bottomslope;
  aimslope = fixed_t((int64_t(thingtopslope) + thingbottomslope) / 2);
  linetarget = th;
  return false;
}

// The point `back` units before the intercept, along the trace.
void HitPoint(const intercept_t* in, fixed_t back, fixed_t& x, fixed_t& y, fixed_t& z) {
  // Stepping back keeps the puff or blood in front of what was hit: 4 units on a range of 64 take
  // 0.0625 off the fraction.
  const fixed_t frac = in->frac - FixedDivInt(back, attackrange);
  x = trace.x + FixedMulInt(trace.dx, frac);
  y = trace.y + FixedMulInt(trace.dy, frac);
  z = shootz + FixedMulInt(aimslope, FixedMulInt(frac, attackrange));
}

// While a demo is recorded or played the user's setting is ignored, so the choice of blood does
// not depend on it.
bool ColoredBloodAllowed() { return p_confcoloredblood || demorecording || demoplayback; }

bool PTR_ShootTraverse(intercept_t* in) {
  if (in->isaline) {
    line_t* li = in->d.line;
    if ((li->flags & ML_TRIGGERSCRIPTS) && !(shootthing->flags2_ex & MF2_EX_DONTRUNSCRIPTS) &&
        playhooks.eventshootline)
      playhooks.eventshootline(shootthing->key, P_LineNumber(li), P_PointOnLineSide(shootthing->x, shootthing->y, li));
    // Scripts and specials run for every line the shot reaches, before it is known whether the
    // shot passes through or hits.
    if (li->special) shootspecialline(shootthing, li);

    if (li->backsector) {
      P_LineOpening(li, false);
      const fixed_t dist = FixedMulInt(attackrange, in->frac);
      const sector_t* front = li->frontsector;
      const sector_t* back = li->backsector;
      bool passes = (front->floorheight == back->floorheight ||
                     FixedDivInt(openingbottom - shootz, dist) <= aimslope) &&
                    (front->ceilingheight == back->ceilingheight || FixedDivInt(openingtop - shootz, dist) >= aimslope);
      if (passes) {
        // The far sector's 3D floor is considered first and the near one just in its absence. The
        // shot passes if it goes over the top or under the bottom of that floor.
        const sector_t* ctrl = ControlSector(back);
        if (!ctrl) ctrl = ControlSector(front);
        if (ctrl) {
          const fixed_t toslope = FixedDivInt(ctrl->ceilingheight - shootz, dist);
          const fixed_t boslope = FixedDivInt(ctrl->floorheight - shootz, dist);
          passes = aimslope >= toslope || aimslope <= boslope;
        }
      }
      if (passes) return true;
    }

    fixed_t x, y, z;
    HitPoint(in, 4 * FRACUNIT, x, y, z);
    const sector_t* front = li->frontsector;
    const sector_t* back = li->backsector;
    if (front && front->ceilingpic == skyflatnum) {
      // A shot that leaves through the sky ends without a puff.
      if (z > front->ceilingheight) return false;
      if (back && back->ceilingpic == skyflatnum) {
        if (z > back->ceilingheight || P_IsCompatibilityMode()) return false;
        // Below an outdoor window: somewhere between the shot and the back
        // ceiling, without disturbing the play stream.
        const fixed_t dist = FixedMulInt(attackrange, in->frac);
        // The random state is restored afterwards, so this cosmetic draw does not alter later
        // play.
        P_SaveRandom();
        const int64_t up = int64_t(P_Random()) * (int64_t(back->ceilingheight) - z) / 256;
        P_RestoreRandom();
        const int64_t half = dist / 2;
        P_SpawnPuff(x, y, fixed_t(z + (up < half ? up : half)));
        return false;
      }
    }
    P_SpawnPuff(x, y, z);
    return false;
  }

  mobj_t* th = in->d.thing;
  if (th == shootthing || !(th->flags & MF_SHOOTABLE)) return true;
  const fixed_t dist = FixedMulInt(attackrange, in->frac);
  if (FixedDivInt(th->z + th->height - shootz, dist) < aimslope) return true;  // over
  if (FixedDivInt(th->z - shootz, dist) > aimslope) return true;               // under

  // Both in one subsector with a 3D floor between the shot and the target.
  if (shootthing->subsector && shootthing->subsector == th->subsector) {
    if (const sector_t* ctrl = ControlSector(th->subsector->sector)) {
      const fixed_t b = ctrl->floorheight, t = ctrl->ceilingheight;
      // The shot ends at the 3D floor between the two, leaving neither mark nor damage.
      if ((shootz <= b && th->z >= t) || (th->z + th->height <= b && shootz >= t)) return false;
    }
  }

  fixed_t x, y, z;
  HitPoint(in, 10 * FRACUNIT, x, y, z);
  if (th->flags & MF_NOBLOOD) {
    P_SpawnPuff(x, y, z);
  } else {
    const bool colored = ColoredBloodAllowed();
    if ((th->flags2_ex & MF2_EX_BLUEBLOOD) || (colored && (th->flags3_ex & MF3_EX_CONFBLUEBLOOD)))
      P_SpawnBlueBlood(x, y, z, la_damage);
    else if ((th->flags2_ex & MF2_EX_GREENBLOOD) || (colored && (th->flags3_ex & MF3_EX_CONFGREENBLOOD)))
      P_SpawnGreenBlood(x, y, z, la_damage);
    else
      P_SpawnBlood(x, y, z, la_damage);
  }
  // An attack with no damage still leaves its puff or blood above but hurts nobody.
  if (la_damage) P_DamageMobj(th, shootthing, shootthing, la_damage);
  return false;
}

// Set when the thing-use trace used an interactive thing: then no line is used.
bool usedthing = false;

bool PTR_UseThingTraverse(intercept_t* in) {
  if (in->isaline) {
    line_t* li = in->d.line;
    if (!li->backsector) return true;
    P_LineOpening(li, true, usething);
    return openingrange > 0;
  }
  mobj_t* th = in->d.thing;
  if (th == usething || th->health <= 0 || !(th->flags2_ex & MF2_EX_INTERACTIVE) || th->info->interactstate <= 0)
    return true;
  if (usething->z >= th->z + th->height || th->z >= usething->z + usething->height) return true;
  // The user is stored before the state changes, so that the state's actions can find who used the
  // thing.
  th->target = usething;
  usedthing = true;
  P_SetMobjStateWithActions(th, th->info->interactstate);
  return false;
}

bool PTR_UseTraverse(intercept_t* in) {
  line_t* li = in->d.line;
  const int32_t side = P_PointOnLineSide(usething->x, usething->y, li);
  if ((li->flags & ML_TRIGGERSCRIPTS) && !(usething->flags2_ex & MF2_EX_DONTRUNSCRIPTS) && playhooks.eventuseline)
    playhooks.eventuseline(usething->key, P_LineNumber(li), side);
  if (li->special) {
    usespecialline(usething, li, side);
    // A special line takes the use and ends the trace, unless it has the pass flag and
    // compatibility mode is off.
    return !P_IsCompatibilityMode() && (li->flags & ML_PASSUSE);
  }
  P_LineOpening(li, true, usething);
  // An ordinary line with a gap lets the use reach further; a closed one plays the refusal sound.
  if (openingrange > 0) return true;
  P_StartSound(usething, sfx_noway);
  return false;
}

bool SkipsRadiusKind(const mobj_t* source, const mobj_t* thing) {
  return ((source->flags3_ex & MF3_EX_FREEZEDAMAGE) && (thing->flags3_ex & MF3_EX_NOFREEZEDAMAGE)) ||
         ((source->flags3_ex & MF3_EX_FLAMEDAMAGE) && (thing->flags3_ex & MF3_EX_NOFLAMEDAMAGE)) ||
         ((source->flags4_ex & MF4_EX_SHOCKGUNDAMAGE) && (thing->flags4_ex & MF4_EX_NOSHOCKGUNDAMAGE)) ||
         ((source->flags4_ex & MF4_EX_POISONDAMAGE) && (thing->flags4_ex & MF4_EX_NOPOISONDAMAGE)) ||
         ((source->flags4_ex & MF4_EX_DISKDAMAGE) && (thing->flags4_ex & MF4_EX_NODISKDAMAGE));
}

// Distance from the explosion to the edge of the thing, in whole units.
int32_t BombDistanceTo(const mobj_t* thing) {
  // Computed in 64 bits because the difference of two far-apart coordinates can exceed 32. The
  // larger axis counts, less the radius: 100 and 40 units with radius 20 give 80, and a spot
  // inside the thing gives 0.
  const int64_t dx = std::llabs(int64_t(thing->x) - bombspot->x);
  const int64_t dy = std::llabs(int64_t(thing->y) - bombspot->y);
  const int64_t dist = ((dx > dy ? dx : dy) - thing->radius) >> FRACBITS;
  return dist < 0 ? 0 : int32_t(dist > INT32_MAX ? INT32_MAX : dist);
}

bool PIT_RadiusAttack(mobj_t* thing) {
  if (!(thing->flags & MF_SHOOTABLE) || (thing->flags_ex & (MF_EX_BOSS | MF_EX_NORADIUSDMG))) return true;
  if (bombsource) {
    if (SkipsRadiusKind(bombsource, thing)) return true;
    if (!thing->player && bombsource->info && bombsource->info->hektednum > 0 &&
        (bombsource->flags_ex & MF_EX_DONTHURTSPECIES) && thing->info &&
        Info_GetRootType(thing->info) == Info_GetRootType(bombsource->info))
      return true;
  }
  const int32_t dist = BombDistanceTo(thing);
  // Damage falls by one per unit: a blast of 128 at distance 80 deals 48. The sight test comes
  // second, so it is skipped for things out of reach.
  if (dist < bombdamage && P_CheckSight(thing, bombspot)) P_DamageMobj(thing, bombspot, bombsource, bombdamage - dist);
  return true;
}

bool PIT_RadiusAttackPlayer(mobj_t* thing) {
  if (!thing->player || !(thing->flags & MF_SHOOTABLE)) return true;
  const int32_t dist = BombDistanceTo(thing);
  if (dist >= bombdistance) return true;
  if (bombsource && SkipsRadiusKind(bombsource, thing)) return true;
  if (!P_CheckSight(thing, bombspot)) return true;
  int32_t damage = bombdamage;
  if (bombdistance != 0) {
    // Here damage fades in proportion to the chosen distance: 60 with a reach of 200 deals 45 at
    // 50 units, and at least 1 anywhere inside the reach.
    damage = int32_t(int64_t(bombdamage) * (bombdistance - dist) / bombdistance);
    if (damage < 1) damage = 1;
  }
  P_DamageMobj(thing, bombspot, bombsource, damage);
  return true;
}

// Every object of the cells within `distance` units of the spot, rows
// outer and columns inner.
void RadiusCells(const mobj_t* spot, int32_t distance, thingiterator_t func) {
  const int64_t d = int64_t(distance < 0 ? 0 : distance) << FRACBITS;
  // Near the edge of the coordinate range the sum is clamped rather than wrapped, which would
  // select cells on the wrong side of the map.
  auto clampfixed = [](int64_t v) { return fixed_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
  int32_t yh = P_BlockRow(clampfixed(spot->y + d));
  int32_t yl = P_BlockRow(clampfixed(spot->y - d));
  int32_t xh = P_BlockColumn(clampfixed(spot->x + d));
  int32_t xl = P_BlockColumn(clampfixed(spot->x - d));
  if (!blockthings) return;
  if (xl < 0) xl = 0;
  if (yl < 0) yl = 0;
  if (xh >= bmapwidth) xh = bmapwidth - 1;
  if (yh >= bmapheight) yh = bmapheight - 1;
  // Each cell's objects are taken first: the damage may kill, remove or
  // spawn objects of the cell being walked.
  static std::vector<mobj_t*> cellthings;
  for (int32_t y = yl; y <= yh; y++)
    for (int32_t x = xl; x <= xh; x++) {
      const blockthings_t& b = blockthings[y * bmapwidth + x];
      cellthings.assign(b.items, b.items + b.count);
      for (mobj_t* mo : cellthings)
        if (!P_ThinkerIsRemoved(&mo->thinker)) func(mo);
    }
}

}  // namespace

// Returns 0 both for a level aim and for no target, so callers that must tell them apart check
// linetarget.
fixed_t P_AimLineAttack(mobj_t* t1, angle_t angle, fixed_t distance) {
  shootthing = t1;
  fixed_t x2, y2;
  TraceEnd(t1, angle, distance, x2, y2);
  // Shots start 8 units above mid-height, 36 units up for a thing 56 high. P_LineAttack uses the
  // same formula, so a slope found here fits the shot.
  shootz = t1->z + (t1->height >> 1) + 8 * FRACUNIT;
  topslope = AIMWINDOW;
  bottomslope = -AIMWINDOW;
  attackrange = distance;
  linetarget = nullptr;
  P_PathTraverse(t1->x, t1->y, x2, y2, PT_ADDLINES | PT_ADDTHINGS, PTR_AimTraverse);
  return linetarget ? aimslope : 0;
}

void P_LineAttack(mobj_t* t1, angle_t angle, fixed_t distance, fixed_t slope, int32_t damage) {
  shootthing = t1;
  la_damage = damage;
  fixed_t x2, y2;
  TraceEnd(t1, angle, distance, x2, y2);
  shootz = t1->z + (t1->height >> 1) + 8 * FRACUNIT;
  attackrange = distance;
  aimslope = slope;
  P_PathTraverse(t1->x, t1->y, x2, y2, PT_ADDLINES | PT_ADDTHINGS, PTR_ShootTraverse);
}

void P_UseLines(player_t* player) {
  if (!player || !player->mo) return;
  usething = player->mo;
  const angle_t angle = usething->angle;
  const fixed_t x1 = usething->x, y1 = usething->y;
  fixed_t x2, y2;
  TraceEnd(usething, angle, USETHINGRANGE, x2, y2);
  // A closed door ends the thing trace but is still used by the line trace.
  usedthing = false;
  P_PathTraverse(x1, y1, x2, y2, PT_ADDLINES | PT_ADDTHINGS, PTR_UseThingTraverse);
  // Using a thing takes precedence, and the line trace runs just when nothing was used.
  if (usedthing) return;
  TraceEnd(usething, angle, USERANGE, x2, y2);
  P_PathTraverse(x1, y1, x2, y2, PT_ADDLINES, PTR_UseTraverse);
}

void P_RadiusAttack(mobj_t* spot, mobj_t* source, int32_t damage) { P_RadiusAttackEx(spot, source, damage, damage); }

void P_RadiusAttackEx(mobj_t* spot, mobj_t* source, int32_t damage, int32_t distance) {
  bombspot = spot;
  bombsource = source;
  bombdamage = damage;
  // The distance chooses the cells to search, while PIT_RadiusAttack fades the damage by the
  // damage value alone and does not read bombdistance.
  RadiusCells(spot, distance, PIT_RadiusAttack);
}

void P_RadiusAttackPlayer(mobj_t* spot, mobj_t* source, int32_t damage, int32_t distance) {
  bombspot = spot;
  bombsource = source;
  bombdamage = damage;
  // PIT_RadiusAttackPlayer reads this as both the cut-off and the divisor of the fading, so it
  // must be set before the cells are walked.
  bombdistance = distance;
  RadiusCells(spot, distance, PIT_RadiusAttackPlayer);
}
