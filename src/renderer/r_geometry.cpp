/*
 * Tells on which side of a partition, seg or line a point lies, and finds angles, distances and
 * subsectors. The plain side tests pick their fast or precise form by largemap on each call, and
 * the BSP descent repeats the node test from the root to a leaf. R_PointToAngle,
 * R_PointToAngleCached and R_PointToDist measure from the shared viewx and viewy, so those must be
 * set first.
 */
#include "renderer/r_geometry.h"

#include <cstdlib>

#include "play/p_level.h"
#include "renderer/r_subsectorgrid.h"

fixed_t viewx = 0, viewy = 0, viewz = 0;
angle_t viewangle = 0;
player_t* viewplayer = nullptr;

namespace {

// A zero offset with angle 0 matches OctantAngle's answer for (0, 0), so the cache needs no flag
// for being empty.
fixed_t cacheddx = 0, cacheddy = 0;
angle_t cachedangle = 0;

bool SignBit(fixed_t v) { return v < 0; }

// Steps 1 and 2 of every side test: axis-aligned lines. True when decided.
bool AxisSide(fixed_t x, fixed_t y, fixed_t lx, fixed_t ly, fixed_t ldx, fixed_t ldy, int32_t& side) {
  // For a line going up (ldy > 0), x at or left of lx gives 1. A line of no length gives 0 on both
  // sides.
  if (ldx == 0) {
    side = x <= lx ? (ldy > 0) : (ldy < 0);
    return true;
  }
  if (ldy == 0) {
    side = y <= ly ? (ldx < 0) : (ldx > 0);
    return true;
  }
  return false;
}

int32_t FastSide(fixed_t x, fixed_t y, fixed_t lx, fixed_t ly, fixed_t ldx, fixed_t ldy, bool shortcut) {
  int32_t side;
  if (AxisSide(x, y, lx, ly, ldx, ldy, side)) return side;
  const fixed_t dx = x - lx;
  const fixed_t dy = y - ly;
  // An odd number of negative signs means the two products below would differ in sign, so the sign
  // of ldy * dx settles the side without multiplying.
  if (shortcut && (SignBit(ldy) ^ SignBit(ldx) ^ SignBit(dx) ^ SignBit(dy))) return SignBit(ldy) != SignBit(dx);
  const fixed_t left = FixedMulInt(ldy >> FRACBITS, dx);
  const fixed_t right = FixedMulInt(dy, ldx >> FRACBITS);
  return right >= left ? 1 : 0;
}

// The line's direction in 64 bits: seg and line vertices 60000 units apart
// would wrap a 32-bit difference.
int32_t PreciseSide(fixed_t x, fixed_t y, fixed_t lx, fixed_t ly, int64_t ldx, int64_t ldy) {
  if (ldx == 0) return x <= lx ? (ldy > 0) : (ldy < 0);
  if (ldy == 0) return y <= ly ? (ldx < 0) : (ldx > 0);
  // Undivided 33-bit differences could give a product beyond 64 bits; dividing each factor by 256
  // first leaves room.
  const int64_t dx = (int64_t(x) - lx) / 256;
  const int64_t dy = (int64_t(y) - ly) / 256;
  const int64_t left = (ldy / 256) * dx;
  const int64_t right = dy * (ldx / 256);
  return right >= left ? 1 : 0;
}

// The octant rules shared by both point-to-angle forms; slope(num, den)
// indexes table.
template <class Slope>
angle_t OctantAngle(fixed_t x, fixed_t y, const angle_t* table, Slope slope) {
  // The smaller coordinate is divided by the larger, so the table need only cover an eighth of a
  // turn, and each branch mirrors the result into place. (-10, 5) gives 0x7FFFFFFF minus the angle
  // of 5/10, about 153.4 degrees. The origin has no slope and is answered first.
  if (x == 0 && y == 0) return 0;
  if (x >= 0) {
    if (y >= 0) return y < x ? table[slope(y, x)] : 0x3FFFFFFFu - table[slope(x, y)];
    y = -y;
    return y < x ? angle_t(0) - table[slope(y, x)] : 0xC0000000u + table[slope(x, y)];
  }
  x = -x;
  if (y >= 0) return y < x ? 0x7FFFFFFFu - table[slope(y, x)] : 0x40000000u + table[slope(x, y)];
  y = -y;
  return y < x ? 0x80000000u + table[slope(y, x)] : 0xBFFFFFFFu - table[slope(x, y)];
}

}  // namespace

int32_t R_PointOnSideFast(fixed_t x, fixed_t y, const node_t* node) {
  return FastSide(x, y, node->x, node->y, node->dx, node->dy, true);
}

int32_t R_PointOnSidePrecise(fixed_t x, fixed_t y, const node_t* node) {
  return PreciseSide(x, y, node->x, node->y, node->dx, node->dy);
}

int32_t R_PointOnSegSideFast(fixed_t x, fixed_t y, const seg_t* seg) {
  return FastSide(x, y, seg->v1->x, seg->v1->y, seg->v2->x - seg->v1->x, seg->v2->y - seg->v1->y, true);
}

int32_t R_PointOnSegSidePrecise(fixed_t x, fixed_t y, const seg_t* seg) {
  return PreciseSide(x, y, seg->v1->x, seg->v1->y, int64_t(seg->v2->x) - seg->v1->x,
                     int64_t(seg->v2->y) - seg->v1->y);
}

int32_t R_PointOnLineSideFast(fixed_t x, fixed_t y, const line_t* line) {
  return FastSide(x, y, line->v1->x, line->v1->y, line->v2->x - line->v1->x, line->v2->y - line->v1->y, false);
}

int32_t R_PointOnLineSidePrecise(fixed_t x, fixed_t y, const line_t* line) {
  return PreciseSide(x, y, line->v1->x, line->v1->y, int64_t(line->v2->x) - line->v1->x,
                     int64_t(line->v2->y) - line->v1->y);
}

int32_t R_PointOnSide(fixed_t x, fixed_t y, const node_t* node) {
  return largemap ? R_PointOnSidePrecise(x, y, node) : R_PointOnSideFast(x, y, node);
}

int32_t R_PointOnSegSide(fixed_t x, fixed_t y, const seg_t* seg) {
  return largemap ? R_PointOnSegSidePrecise(x, y, seg) : R_PointOnSegSideFast(x, y, seg);
}

int32_t R_PointOnLineSide(fixed_t x, fixed_t y, const line_t* line) {
  return largemap ? R_PointOnLineSidePrecise(x, y, line) : R_PointOnLineSideFast(x, y, line);
}

angle_t R_PointToAngle(fixed_t x, fixed_t y) {
  return OctantAngle(x - viewx, y - viewy, TanToAngleTable, SlopeDiv);
}

angle_t R_PointToAnglePrecise(fixed_t dx, fixed_t dy) {
  return OctantAngle(dx, dy, PreciseTanToAngleTable, SlopeDivPrecise);
}

angle_t R_PointToAngleCached(fixed_t x, fixed_t y) {
  const fixed_t dx = x - viewx, dy = y - viewy;
  // The key is the offset from the view point, so moving the view cannot leave a wrong angle
  // behind.
  if (dx == cacheddx && dy == cacheddy) return cachedangle;
  cacheddx = dx;
  cacheddy = dy;
  cachedangle = R_PointToAnglePrecise(dx, dy);
  return cachedangle;
}

void R_ClearPointToAngleCache() {
  cacheddx = cacheddy = 0;
  cachedangle = 0;
}

angle_t R_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
  // Adding the view point cancels the subtraction in R_PointToAngle, leaving the direction from
  // the first point to the second.
  return R_PointToAngle(x2 - x1 + viewx, y2 - y1 + viewy);
}

// Divides the longer side by the cosine of its angle. Offsets of 30 and 40 units give the ratio
// 0.75 (49152), index 1536, cosine 0.8 and so 40 / 0.8 = 50. The early returns also keep the
// divisor from being 0.
fixed_t R_PointToDist(fixed_t x, fixed_t y) {
  fixed_t dx = x - viewx, dy = y - viewy;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  if (dx == 0) return dy;
  if (dy == 0) return dx;
  const fixed_t big = dx > dy ? dx : dy;
  const fixed_t small = dx > dy ? dy : dx;
  int32_t slope = FixedDivInt(small, big) / 32;
  // A wrapped coordinate difference (both at the 32-bit extreme) still
  // indexes the table.
  if (slope < 0 || slope > SLOPERANGE) slope = SLOPERANGE;
  const angle_t a = TanToAngleTable[slope];
  return FixedDivInt(big, FineSineTable[FINEANGLES / 4 + (a >> ANGLETOFINESHIFT)]);  // the cosine
}

subsector_t* R_PointInSubsectorBSP(fixed_t x, fixed_t y) {
  if (numnodes == 0) return subsectors;
  // The root is the last node. The side, 0 or 1, is the child index itself, and a child with
  // NF_SUBSECTOR set is a leaf whose other bits number the subsector.
  uint32_t child = uint32_t(numnodes - 1);
  while (!(child & NF_SUBSECTOR)) {
    const node_t* node = &nodes[child];
    child = node->children[R_PointOnSide(x, y, node)];
  }
  return &subsectors[child & ~NF_SUBSECTOR];
}

subsector_t* R_PointInSubsector(fixed_t x, fixed_t y) {
  subsector_t* s = R_PointInSubsectorGrid(x, y);
  return s ? s : R_PointInSubsectorBSP(x, y);
}
