/*
 * Answers the geometric questions behind movement and tracing: the side of a line, the gap between
 * two sectors, the blockmap cell of a point and what a path crosses. P_PathTraverse walks the
 * cells along a path, the block iterators feed the PIT functions, these fill the intercepts array,
 * and P_TraverseIntercepts hands the entries out nearest first. The opening values, the trace and
 * the intercepts are globals that the next call overwrites, so read them before calling again. An
 * object must be unlinked before it is linked again, and its MF_NOSECTOR and MF_NOBLOCKMAP flags
 * must not change while it is linked.
 */
#include "play/p_maputl.h"

#include <algorithm>

#include "Base/i_io.h"
#include "Base/m_bbox.h"
#include "Base/z_zone.h"
#include "play/p_mobj_h.h"
#include "play/p_rendererhooks.h"
#include "play/p_secnode.h"
#include "play/p_slopes.h"

// Lines stamped with this number were already visited in the current sweep. Starting at 1 makes a
// line with a zero stamp count as new.
int32_t validcount = 1;

// For a one-sided line only openingrange is written, as 0. The other four then still describe an
// earlier line, so test the range first.
fixed_t openingtop = 0;
fixed_t openingbottom = 0;
fixed_t openingrange = 0;
fixed_t openinglowfloor = 0;
int32_t openingfloorpic = 0;

divline_t trace;
bool earlyout = false;

intercept_t* intercepts = nullptr;
int32_t numintercepts = 0;
int32_t maxintercepts = 0;

namespace {

constexpr int32_t SIGNBIT = int32_t(0x80000000u);

// Negating through unsigned avoids signed overflow; the lowest fixed_t comes back unchanged and
// still negative.
fixed_t AbsFixed(fixed_t v) { return v < 0 ? fixed_t(0u - uint32_t(v)) : v; }

}  // namespace

// The longer side plus half the shorter: 3 and 4 give 5.5 where the true distance is 5. On large
// maps 64-bit sums are capped at the highest fixed_t, as 30000 by 30000 units would give 45000.
fixed_t P_AproxDistance(fixed_t dx, fixed_t dy) {
  if (largemap) {
    int64_t ax = dx < 0 ? -int64_t(dx) : int64_t(dx);
    int64_t ay = dy < 0 ? -int64_t(dy) : int64_t(dy);
    const int64_t d = std::max(ax, ay) + (std::min(ax, ay) >> 1);
    return d > 0x7FFFFFFF ? fixed_t(0x7FFFFFFF) : fixed_t(d);
  }
  const fixed_t ax = AbsFixed(dx);
  const fixed_t ay = AbsFixed(dy);
  return ax < ay ? ay + (ax >> 1) : ax + (ay >> 1);
}

// Returns 0 for the front, which is to the right when looking from v1 along the line, and 1 for
// the back. For a line running 64 right and 64 up, a point 10 to the right of v1 gives left 640
// and right 0, hence the front.
int32_t P_PointOnLineSide(fixed_t x, fixed_t y, const line_t* line) {
  if (line->dx == 0) return x <= line->v1->x ? line->dy > 0 : line->dy < 0;
  if (line->dy == 0) return y <= line->v1->y ? line->dx < 0 : line->dx > 0;
  const fixed_t dx = x - line->v1->x;
  const fixed_t dy = y - line->v1->y;
  // Dropping the fraction of one factor makes the product whole square units, which fit 32 bits at
  // distances where a 16.16 product would overflow. A tie counts as the back.
  const fixed_t left = FixedMulInt(line->dy >> FRACBITS, dx);
  const fixed_t right = FixedMulInt(dy, line->dx >> FRACBITS);
  return right < left ? 0 : 1;
}

// Two corners are enough: the pair lying farthest apart across the line, chosen by its slope. If
// they disagree the box straddles the line and the result is -1. For a line running right at y 0,
// a box from -16 to 16 gives 1 and 0, so -1.
int32_t P_BoxOnLineSide(const fixed_t* box, const line_t* line) {
  int32_t p1 = 0, p2 = 0;
  switch (line->slopetype) {
    case ST_HORIZONTAL:
      p1 = box[BOXTOP] > line->v1->y;
      p2 = box[BOXBOTTOM] > line->v1->y;
      // The comparisons assume a line running right; one running left has its sides swapped.
      if (line->dx < 0) {
        p1 ^= 1;
        p2 ^= 1;
      }
      break;
    case ST_VERTICAL:
      p1 = box[BOXRIGHT] < line->v1->x;
      p2 = box[BOXLEFT] < line->v1->x;
      if (line->dy < 0) {
        p1 ^= 1;
        p2 ^= 1;
      }
      break;
    case ST_POSITIVE:
      p1 = P_PointOnLineSide(box[BOXLEFT], box[BOXTOP], line);
      p2 = P_PointOnLineSide(box[BOXRIGHT], box[BOXBOTTOM], line);
      break;
    case ST_NEGATIVE:
      p1 = P_PointOnLineSide(box[BOXRIGHT], box[BOXTOP], line);
      p2 = P_PointOnLineSide(box[BOXLEFT], box[BOXBOTTOM], line);
      break;
    default:
      I_Error("P_BoxOnLineSide(): wierd slopetype %d", int32_t(line->slopetype));
  }
  return p1 == p2 ? p1 : -1;
}

int32_t P_PointOnDivlineSide(fixed_t x, fixed_t y, const divline_t* line) {
  if (line->dx == 0) return x <= line->x ? line->dy > 0 : line->dy < 0;
  if (line->dy == 0) return y <= line->y ? line->dx < 0 : line->dx > 0;
  if (largemap) {
    // 64-bit differences cannot wrap on a large map. Dividing by 256 leaves at most 2^24, so the
    // product with a 32-bit delta stays near 2^55.
    const int64_t dx = int64_t(x) - line->x;
    const int64_t dy = int64_t(y) - line->y;
    if ((line->dy < 0) ^ (line->dx < 0) ^ (dx < 0) ^ (dy < 0)) return (line->dy < 0) != (dx < 0) ? 1 : 0;
    const int64_t left = int64_t(line->dy) * (dx / 256);
    const int64_t right = (dy / 256) * int64_t(line->dx);
    return right < left ? 0 : 1;
  }
  const fixed_t dx = x - line->x;
  const fixed_t dy = y - line->y;
  // The signs alone give the answer.
  if ((line->dy ^ line->dx ^ dx ^ dy) & SIGNBIT) return ((line->dy ^ dx) & SIGNBIT) ? 1 : 0;
  // Each factor keeps 8 fraction bits, finer than P_PointOnLineSide, and the product still comes
  // out in whole square units.
  const fixed_t left = FixedMulInt(line->dy >> 8, dx >> 8);
  const fixed_t right = FixedMulInt(dy >> 8, line->dx >> 8);
  return right < left ? 0 : 1;
}

void P_MakeDivline(const line_t* line, divline_t* dl) {
  dl->x = line->v1->x;
  dl->y = line->v1->y;
  dl->dx = line->dx;
  dl->dy = line->dy;
}

// Returns how far along v2 it meets the endless line through v1, with FRACUNIT at the end of v2. A
// v2 running 128 to the right, met by a vertical v1 at 64, gives 16 / 32, or one half. The result
// is negative behind the start and may exceed FRACUNIT; parallel lines give 0. The shifts by 8
// hold the products in range and cancel in the division.
fixed_t P_InterceptVector(const divline_t* v2, const divline_t* v1) {
  const fixed_t den = FixedMulInt(v1->dy >> 8, v2->dx) - FixedMulInt(v1->dx >> 8, v2->dy);
  if (den == 0) return 0;
  const fixed_t num = FixedMulInt((v1->x - v2->x) >> 8, v1->dy) + FixedMulInt((v2->y - v1->y) >> 8, v1->dx);
  return FixedDivInt(num, den);
}

namespace {

// Narrows the working opening by the 3D floors of the line's two sectors,
// as seen by an object from z to top.
void Narrow3DFloors(const line_t* line, const mobj_t* mover, fixed_t& top, fixed_t& bottom, fixed_t& lowfloor,
                    int32_t* floorpic) {
  const fixed_t z = mover->z;
  const fixed_t mtop = mover->z + mover->height;
  for (const sector_t* s : {line->frontsector, line->backsector}) {
    if (!s || s->midsec < 0 || s->midsec >= numsectors) continue;
    const sector_t& control = sectors[s->midsec];
    const fixed_t b = control.floorheight;
    const fixed_t t = control.ceilingheight;
    const fixed_t m = fixed_t((int64_t(b) + t) / 2);
    // Decides by which end of the mover is farther from the slab's middle. For a slab from 64 to
    // 80 the middle is 72: a mover from 0 to 56 compares 72 with 16 and is below, so the slab's
    // underside limits the top. One standing at 80 compares 8 with 64 and gets the slab's top as
    // its floor. A tie counts as below.
    const bool below = AbsFixed(z - m) >= AbsFixed(mtop - m);
    if (below) {
      if (b < top) top = b;
    } else if (bottom < t) {
      bottom = t;
      if (floorpic) *floorpic = control.ceilingpic;
    } else if (lowfloor < t) {
      lowfloor = t;
    }
  }
}

// Fills the opening globals from heights the caller has measured, so flat and sloped sectors share
// it. Floors 0 and 24 with ceilings 128 and 96 give bottom 24, low floor 0, top 96 and range 72.
void Opening(const line_t* line, bool with3d, const mobj_t* mover, fixed_t frontfloor, fixed_t frontceiling,
             fixed_t backfloor, fixed_t backceiling, bool fake3dpic) {
  const sector_t* front = line->frontsector;
  const sector_t* back = line->backsector;
  openingtop = std::min(frontceiling, backceiling);
  if (frontfloor > backfloor) {
    openingbottom = frontfloor;
    openingfloorpic = front->floorpic;
    openinglowfloor = backfloor;
  } else {
    openingbottom = backfloor;
    openingfloorpic = back->floorpic;
    openinglowfloor = frontfloor;
  }
  if (with3d && mover) {
    fixed_t top = openingtop, bottom = openingbottom, low = openinglowfloor;
    int32_t pic = openingfloorpic;
    Narrow3DFloors(line, mover, top, bottom, low, &pic);
    if (bottom > openingbottom) {
      openingbottom = bottom;
      if (fake3dpic) openingfloorpic = pic;
    }
    if (top < openingtop) openingtop = top;
    if (low > openinglowfloor) openinglowfloor = low;
  }
  // Taken last, after the 3D floors have narrowed the gap; it can be zero or negative when nothing
  // fits between.
  openingrange = openingtop - openingbottom;
}

}  // namespace

void P_LineOpening(const line_t* line, bool with3d, const mobj_t* mover) {
  if (line->sidenum[1] == -1 || !line->backsector || !line->frontsector) {
    openingrange = 0;
    return;
  }
  const sector_t* front = line->frontsector;
  const sector_t* back = line->backsector;
  Opening(line, with3d, mover, front->floorheight, front->ceilingheight, back->floorheight, back->ceilingheight,
          false);
}

// Unlike P_LineOpening it asks for each height at a point, because a sloped plane has no single
// height, and it lets a 3D floor set the floor picture.
void P_LineOpeningForThing(const line_t* line, bool with3d, const mobj_t* mover, fixed_t tryx, fixed_t tryy) {
  if (line->sidenum[1] == -1 || !line->backsector || !line->frontsector) {
    openingrange = 0;
    return;
  }
  sector_t* front = line->frontsector;
  sector_t* back = line->backsector;
  // The sector on the mover's side is measured where the mover stands.
  const bool onback = P_PointOnLineSide(mover->x, mover->y, line) == 1;
  // The far sector is measured at the destination, so each plane is read at the point on its own
  // side of the move.
  const fixed_t fx = onback ? tryx : mover->x, fy = onback ? tryy : mover->y;
  const fixed_t bx = onback ? mover->x : tryx, by = onback ? mover->y : tryy;
  Opening(line, with3d, mover, P_FloorHeight(front, fx, fy), P_CeilingHeight(front, fx, fy),
          P_FloorHeight(back, bx, by), P_CeilingHeight(back, bx, by), true);
}

// Blocks up to the limit keep only their low nine bits, so a block that went negative wraps to the
// far columns. With a limit of -257, block -300 becomes 212 while -5 stays -5, so callers still
// have to check the range.
int32_t P_MapToBlockX(int64_t d) {
  const int64_t r = d >> MAPBLOCKSHIFT;
  if (r <= blockmapxlimit) return int32_t(r & 511);
  return int32_t(r);
}

int32_t P_MapToBlockY(int64_t d) {
  const int64_t r = d >> MAPBLOCKSHIFT;
  if (r <= blockmapylimit) return int32_t(r & 511);
  return int32_t(r);
}

int32_t P_BlockColumn(fixed_t x) {
  return blockmapbuilt ? P_MapToBlockX(int64_t(x) - bmaporgx) : P_MapToBlock(x - bmaporgx);
}

int32_t P_BlockRow(fixed_t y) {
  return blockmapbuilt ? P_MapToBlockY(int64_t(y) - bmaporgy) : P_MapToBlock(y - bmaporgy);
}

void P_SetThingPosition(mobj_t* thing) {
  subsector_t* ss = rendererhooks.R_PointInSubsector(thing->x, thing->y);
  thing->subsector = ss;
  if (!(thing->flags & MF_NOSECTOR) && ss && ss->sector) {
    sector_t* sec = ss->sector;
    // Pushed at the head of the sector's list, where a null sprev marks the first object.
    thing->sprev = nullptr;
    thing->snext = sec->thinglist;
    if (sec->thinglist) sec->thinglist->sprev = thing;
    sec->thinglist = thing;
    P_CreateSecNodeList(thing, thing->x, thing->y);
    // The object takes over the nodes just built. Clearing the global keeps the next object from
    // getting hold of the same ones.
    thing->touching_sectorlist = sector_list;
    sector_list = nullptr;
  }
  // -1 stays for an object that is kept out of the blockmap or lies outside the grid, and
  // P_UnsetThingPosition then leaves the cells alone.
  thing->blocknum = -1;
  thing->blockslot = -1;
  if (!(thing->flags & MF_NOBLOCKMAP) && blockthings) {
    const int32_t bx = P_BlockColumn(thing->x);
    const int32_t by = P_BlockRow(thing->y);
    if (bx >= 0 && by >= 0 && bx < bmapwidth && by < bmapheight) {
      const int32_t cell = by * bmapwidth + bx;
      blockthings_t& b = blockthings[cell];
      if (b.count == b.capacity) {
        const int32_t bytes = (b.capacity + 8) * int32_t(sizeof(mobj_t*));
        // Shared storage is not a block of its own and cannot be resized, so the first growth
        // copies the entries out. Later growth resizes the cell's own block, 8 slots at a time.
        if (b.shared) {
          mobj_t** own = static_cast<mobj_t**>(Z_Malloc(bytes, ZT_LEVEL, nullptr));
          std::copy_n(b.items, b.count, own);
          b.items = own;
          b.shared = false;
        } else {
          b.items = static_cast<mobj_t**>(Z_Realloc(b.items, bytes, ZT_LEVEL, nullptr));
        }
        b.capacity += 8;
      }
      thing->blocknum = cell;
      // Remembering the slot lets the removal go straight to the entry without a search.
      thing->blockslot = b.count;
      b.items[b.count++] = thing;
    }
  }
}

void P_UnsetThingPosition(mobj_t* thing) {
  if (!(thing->flags & MF_NOSECTOR)) {
    if (thing->snext) thing->snext->sprev = thing->sprev;
    if (thing->sprev) {
      thing->sprev->snext = thing->snext;
    } else if (thing->subsector && thing->subsector->sector && thing->subsector->sector->thinglist == thing) {
      thing->subsector->sector->thinglist = thing->snext;
    }
    thing->snext = thing->sprev = nullptr;
    // The nodes are not freed but passed to sector_list. Unlinking a second object before they are
    // reused or released would overwrite the only pointer to them.
    sector_list = thing->touching_sectorlist;
    thing->touching_sectorlist = nullptr;
  }
  if (!(thing->flags & MF_NOBLOCKMAP) && blockthings && thing->blocknum >= 0 && thing->blocknum < bmapsize) {
    blockthings_t& b = blockthings[thing->blocknum];
    const int32_t slot = thing->blockslot;
    if (slot >= 0 && slot < b.count && b.items[slot] == thing) {
      b.count--;
      // The last entry fills the gap, so removing B from A B C D leaves A D C. Its blockslot must
      // follow, or its own removal would fail the slot test above.
      if (slot != b.count) {
        mobj_t* last = b.items[b.count];
        b.items[slot] = last;
        last->blockslot = slot;
      }
      // An emptied cell keeps its storage: objects move in and out of
      // cells every tic, and a cell never allocates twice for the same
      // crowd.
    }
  }
  thing->blocknum = -1;
  thing->blockslot = -1;
}

bool P_BlockLinesIterator(int32_t x, int32_t y, lineiterator_t func) {
  // A cell outside the grid holds nothing to stop the sweep, so the answer is true.
  if (x < 0 || y < 0 || x >= bmapwidth || y >= bmapheight || !blockmap) return true;
  const int32_t* list = blockmaplump + blockmap[y * bmapwidth + x];
  for (; *list != -1; list++) {
    const int32_t n = *list;
    // The unsigned comparison rejects negative numbers and those past the end in one test.
    if (uint32_t(n) >= uint32_t(numlines)) continue;
    line_t* ld = &lines[n];
    // A line is listed in every cell it touches, and the stamp lets func see it once per sweep.
    // Callers must raise validcount before each new sweep.
    if (ld->validcount == validcount) continue;
    ld->validcount = validcount;
    if (!func(ld)) return false;
  }
  return true;
}

bool P_BlockThingsIterator(int32_t x, int32_t y, thingiterator_t func) {
  if (x < 0 || y < 0 || x >= bmapwidth || y >= bmapheight || !blockthings) return true;
  const blockthings_t& b = blockthings[y * bmapwidth + x];
  // Both the count and the storage are read again on each pass, so func may link objects into this
  // cell even if its block moves.
  for (int32_t i = 0; i < b.count; i++)
    if (!func(b.items[i])) return false;
  return true;
}

// Objects are filed by their centre alone, so reach has to include the radius of the objects
// sought, not just the distance.
bool P_BlockThingsAround(fixed_t x, fixed_t y, fixed_t reach, thingiterator_t func) {
  if (!blockthings || bmapwidth <= 0 || bmapheight <= 0) return true;
  const int32_t x1 = std::max(P_BlockColumn(x - reach), 0);
  const int32_t x2 = std::min(P_BlockColumn(x + reach), bmapwidth - 1);
  const int32_t y1 = std::max(P_BlockRow(y - reach), 0);
  const int32_t y2 = std::min(P_BlockRow(y + reach), bmapheight - 1);
  for (int32_t bx = x1; bx <= x2; bx++)
    for (int32_t by = y1; by <= y2; by++)
      if (!P_BlockThingsIterator(bx, by, func)) return false;
  return true;
}

void P_InitIntercepts() {
  // The array has the level's lifetime, so this has to run again after the level's memory is
  // freed.
  maxintercepts = 128;
  intercepts = static_cast<intercept_t*>(Z_Malloc(maxintercepts * int32_t(sizeof(intercept_t)), ZT_LEVEL, nullptr));
  numintercepts = 0;
}

// Must precede each append. Growing may move the array, so do not hold a pointer into it across
// this call.
void P_CheckInterceptSpace() {
  if (intercepts && numintercepts < maxintercepts) return;
  if (!intercepts) {
    maxintercepts = 0;
    numintercepts = 0;
  }
  maxintercepts += 64;
  intercepts =
      static_cast<intercept_t*>(Z_Realloc(intercepts, maxintercepts * int32_t(sizeof(intercept_t)), ZT_LEVEL, nullptr));
}

namespace {

void AddIntercept(fixed_t frac, bool isaline, void* what) {
  P_CheckInterceptSpace();
  intercept_t& in = intercepts[numintercepts++];
  in.frac = frac;
  in.isaline = isaline;
  if (isaline)
    in.d.line = static_cast<line_t*>(what);
  else
    in.d.thing = static_cast<mobj_t*>(what);
}

bool PIT_AddLineIntercepts(line_t* ld) {
  int32_t s1, s2;
  // A trace longer than 16 units on an axis is a good enough ruler to sort the line's ends by
  // side. A shorter one is too coarse for that, so the line becomes the ruler and the ends of the
  // trace are sorted instead.
  if (trace.dx > FRACUNIT * 16 || trace.dy > FRACUNIT * 16 || trace.dx < -FRACUNIT * 16 ||
      trace.dy < -FRACUNIT * 16) {
    s1 = P_PointOnDivlineSide(ld->v1->x, ld->v1->y, &trace);
    s2 = P_PointOnDivlineSide(ld->v2->x, ld->v2->y, &trace);
  } else {
    s1 = P_PointOnLineSide(trace.x, trace.y, ld);
    s2 = P_PointOnLineSide(trace.x + trace.dx, trace.y + trace.dy, ld);
  }
  if (s1 == s2) return true;
  divline_t dl;
  P_MakeDivline(ld, &dl);
  const fixed_t frac = P_InterceptVector(&trace, &dl);
  if (frac < 0) return true;
  // A one-sided line before the end of the trace blocks it. The false travels up through
  // P_BlockLinesIterator, and P_PathTraverse returns without calling its traverser.
  if (earlyout && frac < FRACUNIT && !ld->backsector) return false;
  AddIntercept(frac, true, ld);
  return true;
}

bool PIT_AddThingIntercepts(mobj_t* thing) {
  const bool tracepositive = (trace.dx ^ trace.dy) > 0;
  fixed_t x1, y1, x2, y2;
  if (tracepositive) {
    x1 = thing->x - thing->radius;
    y1 = thing->y + thing->radius;
    x2 = thing->x + thing->radius;
    y2 = thing->y - thing->radius;
  } else {
    x1 = thing->x - thing->radius;
    y1 = thing->y - thing->radius;
    x2 = thing->x + thing->radius;
    y2 = thing->y + thing->radius;
  }
  // The object is reduced to one diagonal of its box and is hit only if the corners lie on
  // different sides of the trace. The fraction is where the trace meets that diagonal, not where
  // it enters the box.
  const int32_t s1 = P_PointOnDivlineSide(x1, y1, &trace);
  const int32_t s2 = P_PointOnDivlineSide(x2, y2, &trace);
  if (s1 == s2) return true;
  divline_t dl;
  dl.x = x1;
  dl.y = y1;
  dl.dx = x2 - x1;
  dl.dy = y2 - y1;
  const fixed_t frac = P_InterceptVector(&trace, &dl);
  if (frac < 0) return true;
  AddIntercept(frac, false, thing);
  return true;
}

}  // namespace

bool P_TraverseIntercepts(traverser_t func, fixed_t maxfrac) {
  // Picks the nearest remaining entry on each pass instead of sorting; of equal fractions the one
  // added first wins. A func that starts another trace refills this same array, so it must then
  // return false.
  for (int32_t count = numintercepts; count > 0; count--) {
    intercept_t* in = nullptr;
    fixed_t dist = 0x7FFFFFFF;
    for (int32_t i = 0; i < numintercepts; i++) {
      if (intercepts[i].frac < dist) {
        dist = intercepts[i].frac;
        in = &intercepts[i];
      }
    }
    if (dist > maxfrac || !in) return true;
    if (!func(in)) return false;
    // The highest value marks the entry as used, since the search above only accepts smaller ones.
    in->frac = 0x7FFFFFFF;
  }
  return true;
}

bool P_PathTraverse(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2, int32_t flags, traverser_t trav) {
  earlyout = (flags & PT_EARLYOUT) != 0;
  // Makes every line new again for this trace.
  validcount++;
  numintercepts = 0;

  // The trace never starts exactly on a cell border.
  if (((x1 - bmaporgx) & (MAPBLOCKSIZE - 1)) == 0) x1 += FRACUNIT;
  if (((y1 - bmaporgy) & (MAPBLOCKSIZE - 1)) == 0) y1 += FRACUNIT;

  // Taken after the shift off the border, so fractions count from the moved start, while FRACUNIT
  // still means the given end.
  trace.x = x1;
  trace.y = y1;
  trace.dx = x2 - x1;
  trace.dy = y2 - y1;

  const bool wide = largemap || blockmapbuilt;
  const fixed_t rx1 = x1 - bmaporgx, ry1 = y1 - bmaporgy;
  const fixed_t rx2 = x2 - bmaporgx, ry2 = y2 - bmaporgy;
  const int32_t xt1 = wide ? P_MapToBlockX(int64_t(x1) - bmaporgx) : P_MapToBlock(rx1);
  const int32_t yt1 = wide ? P_MapToBlockY(int64_t(y1) - bmaporgy) : P_MapToBlock(ry1);
  const int32_t xt2 = wide ? P_MapToBlockX(int64_t(x2) - bmaporgx) : P_MapToBlock(rx2);
  const int32_t yt2 = wide ? P_MapToBlockY(int64_t(y2) - bmaporgy) : P_MapToBlock(ry2);

  int32_t mapxstep, mapystep;
  fixed_t partial, xstep, ystep;
  if (xt2 > xt1) {
    mapxstep = 1;
    // The part of a cell left before the first vertical border; ystep is the change in rows per
    // column. From (2.25, 5.5) to (4.25, 6.5) in cells, partial is 0.75 and ystep 0.5, so
    // yintercept starts at 5.875.
    partial = FRACUNIT - (P_MapToBlockFrac(rx1) & (FRACUNIT - 1));
    ystep = FixedDivInt(ry2 - ry1, AbsFixed(rx2 - rx1));
  } else if (xt2 < xt1) {
    mapxstep = -1;
    partial = P_MapToBlockFrac(rx1) & (FRACUNIT - 1);
    ystep = FixedDivInt(ry2 - ry1, AbsFixed(rx2 - rx1));
  } else {
    mapxstep = 0;
    partial = FRACUNIT;
    // With no column to cross, the intercept is put 256 rows away, farther than the 64 steps below
    // can reach, so the column step never fires.
    ystep = 256 * FRACUNIT;
  }
  fixed_t yintercept = P_MapToBlockFrac(ry1) + FixedMulInt(partial, ystep);

  if (yt2 > yt1) {
    mapystep = 1;
    partial = FRACUNIT - (P_MapToBlockFrac(ry1) & (FRACUNIT - 1));
    xstep = FixedDivInt(rx2 - rx1, AbsFixed(ry2 - ry1));
  } else if (yt2 < yt1) {
    mapystep = -1;
    partial = P_MapToBlockFrac(ry1) & (FRACUNIT - 1);
    xstep = FixedDivInt(rx2 - rx1, AbsFixed(ry2 - ry1));
  } else {
    mapystep = 0;
    partial = FRACUNIT;
    xstep = 256 * FRACUNIT;
  }
  fixed_t xintercept = P_MapToBlockFrac(rx1) + FixedMulInt(partial, xstep);

  int32_t mapx = xt1, mapy = yt1;
  // In the example above the cells visited are (2,5), (3,5), (3,6) and (4,6). The limit ends the
  // walk if rounding makes it miss the last cell, and what was gathered by then is still used.
  for (int32_t count = 0; count < 64; count++) {
    if ((flags & PT_ADDLINES) && !P_BlockLinesIterator(mapx, mapy, PIT_AddLineIntercepts)) return false;
    if ((flags & PT_ADDTHINGS) && !P_BlockThingsIterator(mapx, mapy, PIT_AddThingIntercepts)) return false;
    // Tested after gathering, so the end cell is searched too.
    if (mapx == xt2 && mapy == yt2) break;
    if ((yintercept >> FRACBITS) == mapy) {
      yintercept += ystep;
      mapx += mapxstep;
    } else if ((xintercept >> FRACBITS) == mapx) {
      xintercept += xstep;
      mapy += mapystep;
    }
  }
  // Entries beyond the end of the trace were stored as well; the limit of FRACUNIT leaves them
  // out.
  return P_TraverseIntercepts(trav, FRACUNIT);
}
