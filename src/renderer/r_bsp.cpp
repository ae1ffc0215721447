/*
 * Walks the BSP tree, near side of each partition first, and decides which screen columns of a
 * wall can still be seen. R_RenderBSPNode reaches a subsector, R_Subsector sets frontsector and
 * the two planes, and R_AddLine turns each seg into a column range and picks solid or pass
 * clipping, which hands the open parts to R_StoreWallRange. Solid walls are recorded in solidsegs,
 * which R_CheckBBox reads to skip hidden subtrees. R_ClearClipSegs has to run before the walk, as
 * the searches rely on its sentinels.
 */
#include "renderer/r_bsp.h"

#include <cstring>

#include "play/d_player.h"
#include "play/p_mobj.h"
#include "play/p_slopes.h"
#include "renderer/r_draw.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_plane.h"
#include "renderer/r_segs.h"
#include "renderer/r_sky.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"

std::vector<cliprange_t> solidsegs;
int32_t newend = 0;
uint8_t solidcol[MAXWIDTH];

seg_t* curline = nullptr;
side_t* sidedef = nullptr;
line_t* linedef = nullptr;
sector_t* frontsector = nullptr;
sector_t* backsector = nullptr;
bool doorclosed = false;
angle_t rw_angle1 = 0;
visplane_t* floorplane = nullptr;
visplane_t* ceilingplane = nullptr;
// Scratch sectors for R_FakeFlat, one for each side, because R_AddLine compares the front and back
// sectors while both are in use.
sector_t tempsec, backtempsec;

namespace {

// The box corners that bound a box as seen from each of the nine view
// regions (boxy * 4 + boxx; 5 is inside the box).
constexpr int32_t checkcoord[12][4] = {{3, 0, 2, 1}, {3, 0, 2, 0}, {3, 1, 2, 0}, {0, 0, 0, 0},
                                       {2, 0, 2, 1}, {0, 0, 0, 0}, {3, 1, 3, 0}, {0, 0, 0, 0},
                                       {2, 0, 3, 1}, {2, 1, 3, 1}, {2, 1, 3, 0}, {0, 0, 0, 0}};

constexpr int32_t BOXTOP = 0, BOXBOTTOM = 1, BOXLEFT = 2, BOXRIGHT = 3;

// Clips the view-relative angles of a seg or box to the field of view;
// false when it lies wholly outside.
bool ClipToView(angle_t& angle1, angle_t& angle2, angle_t span) {
  // Unsigned wraparound makes one comparison test both edges of the view. With clipangle 45
  // degrees and a seg from 60 to 50, tspan is 105, 15 past the edge; that is at least the span of
  // 10, so the seg is outside. A seg from 60 to 30 has span 30 and is cut to start at 45.
  angle_t tspan = angle1 + clipangle;
  if (tspan > 2 * clipangle) {
    tspan -= 2 * clipangle;
    if (tspan >= span) return false;
    angle1 = clipangle;
  }
  tspan = clipangle - angle2;
  if (tspan > 2 * clipangle) {
    tspan -= 2 * clipangle;
    if (tspan >= span) return false;
    angle2 = angle_t(0) - clipangle;
  }
  return true;
}

// Adding ANG90 moves the view-relative range of -90 to 90 degrees to 0 to 180, so the table index
// starts at 0.
int32_t AngleToX(angle_t a) { return viewangletox[(a + ANG90) >> ANGLETOFINESHIFT]; }

// The first range whose last column reaches column - 1 (the end sentinel
// always does).
cliprange_t* FirstReaching(int32_t column) {
  cliprange_t* start = solidsegs.data();
  while (start->last < column - 1) start++;
  return start;
}

constexpr uint32_t SLOPEDFLAGS = SF_SLOPEDFLOOR | SF_SLOPEDCEILING;

}  // namespace

void R_ClearClipSegs() {
  // Alternating closed and open columns need one range per two columns;
  // the list grows only when the view does.
  const size_t need = size_t(viewwidth > 0 ? viewwidth : 0) + 2;
  if (solidsegs.size() < need) solidsegs.resize(need);
  // The sentinels close everything left of column 0 and from viewwidth on, so the searches stop
  // without a bounds check and a wall at either edge merges with one.
  solidsegs[0] = {-0x7FFFFFFF, -1};
  solidsegs[1] = {viewwidth, 0x7FFFFFFF};
  newend = 2;
  std::memset(solidcol, 0, sizeof(solidcol));
}

void R_ClearDrawSegs() { ds_p = 0; }

// Draws the open parts of first..last and then closes those columns. With ranges 10..20 and
// 30..40, a wall over 15..35 draws 21..29 and leaves the single range 10..40.
void R_ClipSolidWallSegment(int32_t first, int32_t last) {
  cliprange_t* start = FirstReaching(first);
  if (first < start->first) {
    // The wall touches no range, not even a neighbouring column, so it becomes a range of its own;
    // the later ones move up one place to keep the list sorted.
    if (last < start->first - 1) {
      R_StoreWallRange(first, last);
      cliprange_t* end = solidsegs.data() + newend;
      std::memmove(start + 1, start, size_t(end - start) * sizeof(cliprange_t));
      newend++;
      *start = {first, last};
      return;
    }
    R_StoreWallRange(first, start->first - 1);
    start->first = first;
  }
  if (last <= start->last) return;

  cliprange_t* next = start;
  bool crunch = false;
  // Each pass draws the gap between two ranges. The - 1 also catches a range that begins right
  // after last, so that touching ranges end up joined.
  while (last >= (next + 1)->first - 1) {
    R_StoreWallRange(next->last + 1, (next + 1)->first - 1);
    next++;
    if (last <= next->last) {
      start->last = next->last;
      crunch = true;
      break;
    }
  }
  if (!crunch) {
    R_StoreWallRange(next->last + 1, last);
    start->last = last;
  }
  // The ranges after start up to next are now covered by start, so the tail of the list moves down
  // over them.
  if (next != start) {
    cliprange_t* end = solidsegs.data() + newend;
    std::memmove(start + 1, next + 1, size_t(end - (next + 1)) * sizeof(cliprange_t));
    newend -= int32_t(next - start);
  }
}

// The same search for walls that can be seen through: the gaps are drawn, but solidsegs stays as
// it is, so that farther walls can still show in these columns.
void R_ClipPassWallSegment(int32_t first, int32_t last) {
  const cliprange_t* start = FirstReaching(first);
  if (first < start->first) {
    if (last < start->first - 1) {
      R_StoreWallRange(first, last);
      return;
    }
    R_StoreWallRange(first, start->first - 1);
  }
  if (last <= start->last) return;
  while (last >= (start + 1)->first - 1) {
    R_StoreWallRange(start->last + 1, (start + 1)->first - 1);
    start++;
    if (last <= start->last) return;
  }
  R_StoreWallRange(start->last + 1, last);
}

// The back sector has no height, and each step up or down that the front side would show has a
// texture to cover it. Two sky ceilings are excepted.
bool R_DoorClosed() {
  return backsector->ceilingheight <= backsector->floorheight &&
         (backsector->ceilingheight >= frontsector->ceilingheight || curline->sidedef->toptexture) &&
         (backsector->floorheight <= frontsector->floorheight || curline->sidedef->bottomtexture) &&
         !(backsector->ceilingpic == skyflatnum && frontsector->ceilingpic == skyflatnum);
}

bool R_CheckBBox(const fixed_t* bbox) {
  const int32_t boxx = viewx <= bbox[BOXLEFT] ? 0 : (viewx < bbox[BOXRIGHT] ? 1 : 2);
  const int32_t boxy = viewy >= bbox[BOXTOP] ? 0 : (viewy > bbox[BOXBOTTOM] ? 1 : 2);
  const int32_t boxpos = boxy * 4 + boxx;
  if (boxpos == 5) return true;

  const fixed_t x1 = bbox[checkcoord[boxpos][0]], y1 = bbox[checkcoord[boxpos][1]];
  const fixed_t x2 = bbox[checkcoord[boxpos][2]], y2 = bbox[checkcoord[boxpos][3]];
  angle_t angle1 = R_PointToAngleCached(x1, y1) - viewangle;
  angle_t angle2 = R_PointToAngleCached(x2, y2) - viewangle;
  const angle_t span = angle1 - angle2;
  // A span of half a turn or more cannot come from a box seen from outside, so the box counts as
  // visible.
  if (span >= ANG180) return true;
  if (!ClipToView(angle1, angle2, span)) return false;

  const int32_t sx1 = AngleToX(angle1);
  int32_t sx2 = AngleToX(angle2);
  // Both corners fall on the same column edge, so the box covers no column. Otherwise sx2 is
  // exclusive and is lowered to the last column covered.
  if (sx1 == sx2) return false;
  sx2--;
  // Touching ranges are merged, so a hidden box must lie within one range. With 10..40 closed,
  // columns 15..35 are hidden, while 5..35 still show from 5 to 9.
  const cliprange_t* start = solidsegs.data();
  while (start->last < sx2) start++;
  return sx1 < start->first;
}

void R_AddLine(seg_t* seg) {
  curline = seg;
  angle_t angle1 = R_PointToAngleCached(seg->v1->x, seg->v1->y);
  angle_t angle2 = R_PointToAngleCached(seg->v2->x, seg->v2->y);
  const angle_t span = angle1 - angle2;
  // The seg's ends run the other way round as seen from here, so it faces away from the view.
  if (span >= ANG180) return;
  // Kept before viewangle is taken off and before clipping: the wall code gets the world angle of
  // the seg's first vertex.
  rw_angle1 = angle1;
  angle1 -= viewangle;
  angle2 -= viewangle;
  if (!ClipToView(angle1, angle2, span)) return;
  const int32_t x1 = AngleToX(angle1);
  const int32_t x2 = AngleToX(angle2);
  if (x1 >= x2) return;

  backsector = seg->backsector;
  if (!backsector) {
    R_ClipSolidWallSegment(x1, x2 - 1);
    return;
  }
  backsector = R_FakeFlat(backsector, &backtempsec, nullptr, nullptr, true);
  doorclosed = false;
  // With a slope on either side, the single floor and ceiling heights cannot prove that the
  // opening is shut, so the wall never closes its columns.
  if ((backsector->flags | frontsector->flags) & SLOPEDFLAGS) {
    R_ClipPassWallSegment(x1, x2 - 1);
    return;
  }
  // No height is shared by the two openings, so nothing behind the seg can be seen.
  if (backsector->ceilingheight <= frontsector->floorheight || backsector->floorheight >= frontsector->ceilingheight) {
    R_ClipSolidWallSegment(x1, x2 - 1);
    return;
  }
  doorclosed = R_DoorClosed();
  if (doorclosed) {
    R_ClipSolidWallSegment(x1, x2 - 1);
    return;
  }
  if (backsector->ceilingheight != frontsector->ceilingheight || backsector->floorheight != frontsector->floorheight) {
    R_ClipPassWallSegment(x1, x2 - 1);
    return;
  }
  // Equal heights, looks and light on both sides and no middle texture leave nothing to draw, and
  // the planes simply continue. A sector property that changes how a plane looks has to be
  // compared here too, or its edge would be lost.
  const sector_t* b = backsector;
  const sector_t* f = frontsector;
  if (b->ceilingpic == f->ceilingpic && b->floorpic == f->floorpic && b->lightlevel == f->lightlevel &&
      b->floorangle == f->floorangle && b->flooranglex == f->flooranglex && b->floorangley == f->floorangley &&
      b->ceilingangle == f->ceilingangle && b->ceilinganglex == f->ceilinganglex &&
      b->ceilingangley == f->ceilingangley && curline->sidedef->midtexture == 0 &&
      b->floor_xoffs == f->floor_xoffs && b->floor_yoffs == f->floor_yoffs && b->ceiling_xoffs == f->ceiling_xoffs &&
      b->ceiling_yoffs == f->ceiling_yoffs && b->floorlightsec == f->floorlightsec &&
      b->ceilinglightsec == f->ceilinglightsec && b->midsec == f->midsec)
    return;
  R_ClipPassWallSegment(x1, x2 - 1);
}

void R_Subsector(int32_t num) {
  if (num < 0 || num >= numsubsectors) return;
  subsector_t* sub = &subsectors[num];
  int16_t floorlightlevel = 0, ceilinglightlevel = 0;
  frontsector = R_FakeFlat(sub->sector, &tempsec, &floorlightlevel, &ceilinglightlevel, false);
  // Runs before the floor plane is looked up, because it can replace floorlightlevel. The slopes
  // are prepared here as well, since curfloorslope and curceilingslope are passed on below.
  R_Project3DFloor(sub, &floorlightlevel);
  R_PrepareSlopePlanes(sub);

  const sector_t* heightsec =
      frontsector->heightsec >= 0 && frontsector->heightsec < numsectors ? &sectors[frontsector->heightsec] : nullptr;
  // A floor at or above the eye shows no face and gets no plane, unless the height sector has a
  // sky ceiling.
  if (P_FloorHeight(frontsector, viewx, viewy) < viewz || (heightsec && heightsec->ceilingpic == skyflatnum)) {
    uint32_t flags = frontsector->flags;
    // With a valid midsec, the floor's fog flag comes from that sector and not from this one.
    if (frontsector->midsec >= 0 && frontsector->midsec < numsectors)
      flags = (flags & ~SF_FOG) | (sectors[frontsector->midsec].flags & SF_FOG);
    const bool sloped = frontsector->flags & SF_SLOPEDFLOOR;
    floorplane = R_FindPlane(frontsector->floorheight, R_SectorFloorPic(frontsector), floorlightlevel,
                             frontsector->floor_xoffs, frontsector->floor_yoffs,
                             int32_t(flags & ~(SF_RIPPLECEILING | SF_SLOPEDCEILING)), 1, frontsector->floorangle,
                             frontsector->flooranglex, frontsector->floorangley, sloped ? curfloorslope : nullptr,
                             sloped ? frontsector->number : -1);
  } else {
    floorplane = nullptr;
  }
  // A sky ceiling gets its plane even when it is below the eye.
  if (P_CeilingHeight(frontsector, viewx, viewy) > viewz || frontsector->ceilingpic == skyflatnum ||
      (heightsec && heightsec->floorpic == skyflatnum)) {
    const bool sloped = frontsector->flags & SF_SLOPEDCEILING;
    ceilingplane = R_FindPlane(frontsector->ceilingheight, R_SectorCeilingPic(frontsector), ceilinglightlevel,
                               frontsector->ceiling_xoffs, frontsector->ceiling_yoffs,
                               int32_t(frontsector->flags & ~(SF_RIPPLEFLOOR | SF_SLOPEDFLOOR)), 0,
                               frontsector->ceilingangle, frontsector->ceilinganglex, frontsector->ceilingangley,
                               sloped ? curceilingslope : nullptr, sloped ? frontsector->number : -1);
  } else {
    ceilingplane = nullptr;
  }
  R_AddSprites(sub->sector);

  for (int32_t i = 0; i < sub->numlines; i++) {
    const int32_t s = sub->firstline + i;
    if (s < 0 || s >= numsegs) break;
    seg_t* seg = &segs[s];
    // Segs on no line (node-builder partition segs) are never drawn.
    if (seg->miniseg || !seg->linedef || !seg->sidedef) continue;
    R_AddLine(seg);
  }
}

// Recursion handles the near child and the loop goes on with the far one. The near side has to
// come first: its walls fill solidsegs, and only then can the box test drop the far side.
void R_RenderBSPNode(int32_t bspnum) {
  while (!(uint32_t(bspnum) & NF_SUBSECTOR)) {
    if (bspnum >= numnodes) return;
    const node_t* node = &nodes[bspnum];
    const int32_t side = R_PointOnSide(viewx, viewy, node);
    R_RenderBSPNode(int32_t(node->children[side]));
    if (!R_CheckBBox(node->bbox[side ^ 1])) return;
    bspnum = int32_t(node->children[side ^ 1]);
  }
  // A bspnum of -1 has all its bits set, so the loop is skipped and subsector 0 is drawn.
  R_Subsector(bspnum == -1 ? 0 : int32_t(uint32_t(bspnum) & ~NF_SUBSECTOR));
}
