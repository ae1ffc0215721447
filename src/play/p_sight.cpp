/*
 * Decides whether anything between an eye and a target hides the whole target. P_CheckSight
 * settles what it can from the two sectors alone, then it and P_CheckSightXYZ both hand over to
 * TraceTo, which starts a new validcount and fills a sighttrace_t. CrossBSPNode walks the tree
 * from the eye's side outward, and CrossSubsector tests the lines of each leaf it reaches, raising
 * bottomslope and lowering topslope. The first false, a solid line or a closed window, ends the
 * whole walk.
 */
#include "play/p_sight.h"

#include "Base/m_bbox.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj_h.h"
#include "play/p_slopes.h"

namespace {

// One check: the eye, the window of slopes, the trace and its box.
struct sighttrace_t {
  fixed_t sightzstart = 0;
  // Both are heights relative to the eye at the far end of the trace, so they start as plain
  // differences to the target's top and feet with no division.
  fixed_t topslope = 0, bottomslope = 0;
  divline_t strace;
  fixed_t t2x = 0, t2y = 0;
  fixed_t sightbbox[4] = {0, 0, 0, 0};
};

// An index of -1 or one out of range gives null, which callers take as no 3D floor.
const sector_t* MidSector(const sector_t* s) {
  return s && s->midsec >= 0 && s->midsec < numsectors ? &sectors[s->midsec] : nullptr;
}

const sector_t* HeightSector(const sector_t* s) {
  return s && s->heightsec >= 0 && s->heightsec < numsectors ? &sectors[s->heightsec] : nullptr;
}

// False means sight is blocked for good; true means the window is still open after this leaf. A
// bad subsector number blocks nothing.
bool CrossSubsector(sighttrace_t& st, int32_t num) {
  if (num < 0 || num >= numsubsectors) return true;
  const subsector_t& sub = subsectors[num];
  for (int32_t i = 0; i < sub.numlines; i++) {
    const int32_t segnum = sub.firstline + i;
    if (segnum < 0 || segnum >= numsegs) break;
    const seg_t& seg = segs[segnum];
    line_t* line = seg.linedef;
    if (!line || seg.miniseg) continue;
    // A line can own several segs in different leaves. The stamp makes each line count once per
    // check, which is why TraceTo must raise validcount first.
    if (line->validcount == validcount) continue;
    line->validcount = validcount;
    if (line->bbox[BOXRIGHT] < st.sightbbox[BOXLEFT] || line->bbox[BOXLEFT] > st.sightbbox[BOXRIGHT] ||
        line->bbox[BOXTOP] < st.sightbbox[BOXBOTTOM] || line->bbox[BOXBOTTOM] > st.sightbbox[BOXTOP])
      continue;

    const vertex_t* v1 = line->v1;
    const vertex_t* v2 = line->v2;
    // Two side tests are needed for a crossing: the line's ends must differ about the trace, and
    // the trace's ends must differ about the line.
    if (P_DivlineSide(v1->x, v1->y, &st.strace) == P_DivlineSide(v2->x, v2->y, &st.strace)) continue;
    divline_t divl;
    divl.x = v1->x;
    divl.y = v1->y;
    divl.dx = v2->x - v1->x;
    divl.dy = v2->y - v1->y;
    if (P_DivlineSide(st.strace.x, st.strace.y, &divl) == P_DivlineSide(st.t2x, st.t2y, &divl)) continue;

    if (!(line->flags & ML_TWOSIDED) || !seg.backsector) return false;
    const sector_t* front = seg.frontsector;
    const sector_t* back = seg.backsector;
    if (const sector_t* mid = MidSector(back))
      if (st.sightzstart >= mid->floorheight && st.sightzstart <= mid->ceilingheight) return false;

    // A sloped plane has no single height along the line, so the heights at its midpoint stand for
    // the whole line.
    const fixed_t mx = v1->x + (v2->x - v1->x) / 2;
    const fixed_t my = v1->y + (v2->y - v1->y) / 2;
    const fixed_t ff = P_FloorHeight(front, mx, my), fc = P_CeilingHeight(front, mx, my);
    const fixed_t bf = P_FloorHeight(back, mx, my), bc = P_CeilingHeight(back, mx, my);
    if (ff == bf && fc == bc) continue;

    const fixed_t opentop = fc < bc ? fc : bc;
    const fixed_t openbottom = ff > bf ? ff : bf;
    if (openbottom >= opentop) return false;

    // Dividing by the fraction of the trace covered scales a height here to the trace's far end.
    // With the eye at 41 and a step to 61 halfway along, 20 / 0.5 = 40, so whatever of the target
    // lies below 81 is hidden.
    const fixed_t frac = P_InterceptVector(&st.strace, &divl);
    if (ff != bf) {
      const fixed_t slope = FixedDivInt(openbottom - st.sightzstart, frac);
      if (slope > st.bottomslope) st.bottomslope = slope;
    }
    if (fc != bc) {
      const fixed_t slope = FixedDivInt(opentop - st.sightzstart, frac);
      if (slope < st.topslope) st.topslope = slope;
    }
    if (st.topslope <= st.bottomslope) return false;
  }
  return true;
}

bool CrossBSPNode(sighttrace_t& st, uint32_t bspnum) {
  if (bspnum & NF_SUBSECTOR) {
    // With no nodes the root is numnodes - 1 = -1, all bits set, and the level's single subsector
    // 0 is tested.
    if (bspnum == 0xFFFFFFFFu) return CrossSubsector(st, 0);
    return CrossSubsector(st, int32_t(bspnum & ~NF_SUBSECTOR));
  }
  if (int32_t(bspnum) >= numnodes) return true;
  const node_t& node = nodes[bspnum];
  divline_t partition;
  partition.x = node.x;
  partition.y = node.y;
  partition.dx = node.dx;
  partition.dy = node.dy;
  int32_t side = P_DivlineSide(st.strace.x, st.strace.y, &partition);
  if (side == 2) side = 0;
  if (!CrossBSPNode(st, node.children[side])) return false;
  // If the target is on the eye's side, the far child cannot matter. A target on the partition
  // gives 2, which matches neither side, so both children are walked.
  if (side == P_DivlineSide(st.t2x, st.t2y, &partition)) return true;
  return CrossBSPNode(st, node.children[side ^ 1]);
}

// Steps shared by both checks: the trace from (x, y) at eye height z to t2.
bool TraceTo(fixed_t x, fixed_t y, fixed_t eyez, const mobj_t* t2) {
  validcount++;
  sighttrace_t st;
  st.sightzstart = eyez;
  st.topslope = t2->z + t2->height - eyez;
  st.bottomslope = t2->z - eyez;
  st.strace.x = x;
  st.strace.y = y;
  st.t2x = t2->x;
  st.t2y = t2->y;
  st.strace.dx = t2->x - x;
  st.strace.dy = t2->y - y;
  st.sightbbox[BOXTOP] = y > t2->y ? y : t2->y;
  st.sightbbox[BOXBOTTOM] = y > t2->y ? t2->y : y;
  st.sightbbox[BOXRIGHT] = x > t2->x ? x : t2->x;
  st.sightbbox[BOXLEFT] = x > t2->x ? t2->x : x;
  return CrossBSPNode(st, uint32_t(numnodes - 1));
}

const sector_t* MobjSector(const mobj_t* mo) { return mo->subsector ? mo->subsector->sector : nullptr; }

}  // namespace

int32_t P_DivlineSide(fixed_t x, fixed_t y, const divline_t* node) {
  if (node->dx == 0) {
    if (x == node->x) return 2;
    if (x <= node->x) return node->dy > 0;
    return node->dy < 0;
  }
  if (node->dy == 0) {
    if (y == node->y) return 2;
    if (y <= node->y) return node->dx < 0;
    return node->dx > 0;
  }
  // Fractions are dropped, so a point less than a map unit off a diagonal line can read as on it.
  // For a line heading (1, 1) from the origin, the point (2, 0) gives left 2 and right 0: front.
  const int64_t dx = (int64_t(x) - node->x) >> FRACBITS;
  const int64_t dy = (int64_t(y) - node->y) >> FRACBITS;
  const int64_t left = int64_t(node->dy >> FRACBITS) * dx;
  const int64_t right = dy * int64_t(node->dx >> FRACBITS);
  if (right < left) return 0;
  if (left == right) return 2;
  return 1;
}

bool P_CheckSight(mobj_t* t1, mobj_t* t2) {
  if (!t1 || !t2) return false;
  const sector_t* s1 = MobjSector(t1);
  const sector_t* s2 = MobjSector(t2);
  if (!s1 || !s2) return false;

  // The REJECT table: one bit per ordered pair of sectors.
  if (numsectors > 1 && rejectmatrix) {
    // The looker's sector picks the row. With 10 sectors, 3 looking at 5 is bit 35: byte 4, bit 3.
    // A pair past the end of a short table counts as not rejected.
    const int64_t pnum = int64_t(P_SectorNumber(s1)) * numsectors + P_SectorNumber(s2);
    const int64_t bytenum = pnum >> 3;
    if (bytenum < rejectmatrixsize && (rejectmatrix[bytenum] & (1 << (pnum & 7)))) return false;
  }

  const sector_t* mid2 = MidSector(s2);
  if (mid2) {
    const fixed_t b = mid2->floorheight, t = mid2->ceilingheight;
    if (b >= t1->z + t1->height && t2->z >= b) return false;
    if (t1->z >= t && t >= t2->z + t1->height) return false;
  }
  if (const sector_t* h = HeightSector(s1)) {
    if (h->floorheight >= t1->z + t1->height && t2->z >= h->floorheight) return false;
    if (t1->z >= h->ceilingheight && h->ceilingheight >= t2->z + t1->height) return false;
  }
  if (const sector_t* h = HeightSector(s2)) {
    if (h->floorheight >= t2->z + t2->height && t1->z >= h->floorheight) return false;
    if (t2->z >= h->ceilingheight && h->ceilingheight >= t1->z + t2->height) return false;
  }
  // Both in one sector with a 3D floor: on it together or under it together.
  if (mid2 && s1 == s2) return t1->floorz == t2->floorz;

  // The eye sits at three quarters of the height: 42 for an object 56 high.
  return TraceTo(t1->x, t1->y, t1->z + t1->height - (t1->height >> 2), t2);
}

bool P_CheckSightXYZ(fixed_t x, fixed_t y, fixed_t z, mobj_t* t2) {
  if (!t2) return false;
  return TraceTo(x, y, z + t2->height - (t2->height >> 2), t2);
}
