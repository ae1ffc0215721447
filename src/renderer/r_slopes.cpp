/*
 * Draws floors and ceilings whose height varies across a sector, and prepares the walls that
 * border them. R_PrepareSlopePlanes projects a subsector's outline into a record holding the left
 * and right columns and their depths for each screen row; further subsectors of that sector widen
 * the same record. R_DrawSlopedPlane then turns a visplane into spans, whose mappers take depth
 * from the record instead of from one plane height. Walls go through R_StoreSlopedWallRange, with
 * SlopedHeights supplying the edge rows. The mappers and SlopedHeights have fixed signatures, so
 * their other input is shared state that must be set before they run.
 */
#include "renderer/r_slopes.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "play/p_level.h"
#include "play/p_spec.h"
#include "play/p_slopes.h"
#include "play/p_tick.h"
#include "renderer/r_bsp.h"
#include "renderer/r_clippoint.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_draw.h"
#include "renderer/r_fake3d.h"
#include "renderer/r_frame.h"
#include "renderer/r_main.h"
#include "renderer/r_plane.h"
#include "renderer/r_segs.h"
#include "renderer/r_sky.h"
#include "renderer/segloops/r_segloops.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "renderer/r_zbuffer.h"
#include "resources/i_video.h"
#include "resources/r_2dhooks.h"
#include "resources/r_2dservices.h"

// Slots up to maxslopeplaneallocated own row buffers, while the first numslopeplanes slots are in
// use. The two are separate so that a slot taken again keeps its buffers.
slopeplanerecord_t slopeplanes[MAXSLOPEPLANES];
int32_t numslopeplanes = 0;
int32_t maxslopeplaneallocated = -1;
void* curfloorslope = nullptr;
void* curceilingslope = nullptr;

namespace {

// Radians per angle unit: a full turn is 2^32 units, so 0x40000000 becomes pi / 2.
constexpr double TURN = 2 * std::numbers::pi / 4294967296.0;

// A projected outline corner: x and y in screen pixels, scale and depth as 16.16 values held in
// doubles.
struct corner_t {
  double x, y, scale, depth;
};

std::vector<corner_t> corners;

// The plane height of a surface at a map point.
fixed_t SurfaceZ(const sector_t* sec, bool floor, fixed_t x, fixed_t y) {
  return floor ? P_FloorHeight(sec, x, y) : P_CeilingHeight(sec, x, y);
}

int32_t Round(double v) { return int32_t(std::nearbyint(v)); }
// Saturates, since a corner far off the screen would otherwise wrap round to a column on the
// opposite side.
int16_t Column16(int32_t x) { return int16_t(x < -32768 ? -32768 : (x > 32767 ? 32767 : x)); }

// One edge of the projected outline into the record's rows.
void RasteriseEdge(slopeplanerecord_t* rec, corner_t u, corner_t v, bool& clampedtop, bool& clampedbottom) {
  if (u.y > v.y) std::swap(u, v);
  const int32_t ru = Round(u.y), rv = Round(v.y);
  if (rv < 0 || ru >= viewheight) return;
  const int32_t first = ru < 0 ? 0 : ru;
  // The start values below are moved along by the rows cut off here: an edge from row -4 begins at
  // row 0 with x at u.x + 4 * xstep.
  const int32_t last = rv > viewheight - 1 ? viewheight - 1 : rv;
  if (ru < 0) clampedtop = true;
  if (rv >= viewheight) clampedbottom = true;
  if (first < rec->firstrow) rec->firstrow = first;
  if (last > rec->lastrow) rec->lastrow = last;
  const double xstep = rv == ru ? 0 : (v.x - u.x) / (rv - ru);
  const double sstep = rv == ru ? 0 : (v.scale - u.scale) / (rv - ru);
  double sx = u.x + xstep * (first - ru), s = u.scale + sstep * (first - ru);
  // Equal depths need no interpolation, and equal scales would make the divisor of k zero.
  const bool perspective = u.depth != v.depth && u.scale != v.scale;
  for (int32_t row = first; row <= last; row++, sx += xstep, s += sstep) {
    double d;
    if (row == u.y)
      d = u.depth;
    else if (row == v.y || !perspective)
      d = v.depth;
    else {
      // The scale is stepped linearly down the rows, and 1 / scale is proportional to distance, so
      // k is the fraction along the edge itself. Halfway between scales 2 and 1, s is 1.5 and k =
      // (0.667 - 0.5) / (1 - 0.5) = 0.33: a third of the way to v, not half.
      const double k = (1 / s - 1 / u.scale) / (1 / v.scale - 1 / u.scale);
      d = u.depth * (1 - k) + v.depth * k;
    }
    const int32_t x = Round(sx), depth = Round(d);
    // Testing against both sides means no edge has to know whether it is a left or a right one,
    // and an edge can only widen the row.
    if (x < rec->left[row]) rec->left[row] = Column16(x), rec->leftdepth[row] = depth;
    if (x > rec->right[row]) rec->right[row] = Column16(x), rec->rightdepth[row] = depth;
  }
}

// Continues a row table in a straight line, a being the nearer row and b the one beyond it: 50 and
// 40 give 60.
template <typename T>
void Extrapolate(T* v, int32_t to, int32_t a, int32_t b) {
  v[to] = T(2 * int64_t(v[a]) - int64_t(v[b]));
}

// The span state of a depth at column x of row y, and the light.
struct spanpoint_t {
  fixed_t xfrac, yfrac;
  int32_t depth;
};

// What the span mappers need beyond the row and columns they are passed. R_DrawSlopedPlane sets
// these before the first span.
bool rotatedplane = false;
angle_t planeangle = 0;
fixed_t rotviewx = 0, rotviewy = 0;
const slopeplanerecord_t* drawnrecord = nullptr;

spanpoint_t PointAt(int32_t x, int32_t depth) {
  // Depth is measured straight ahead; distscale turns it into the distance along this column's
  // ray. The unsigned sums below let the coordinates wrap without signed overflow.
  const fixed_t distance = FixedMul(depth, distscale[x]);
  angle_t angle = viewangle + xtoviewangle[x];
  fixed_t vx = viewx, vy = viewy;
  if (rotatedplane) angle -= planeangle, vx = rotviewx, vy = rotviewy;
  const uint32_t i = angle >> 16;
  return {fixed_t(uint32_t(vx) + uint32_t(planexoffs) + uint32_t(FixedMul(precisecosine[i], distance))),
          fixed_t(uint32_t(planeyoffs) - uint32_t(vy) - uint32_t(FixedMul(precisesine[i], distance))), depth};
}

void SpanLightAt(int32_t depth) {
  if (fixedcolormap) {
    ds_colormap = fixedcolormap;
    if (videomode32) ds_light32 = fixedcolormapnum == 32 ? -1 : R_LightFromColormap32(fixedcolormap);
    return;
  }
  // Unsigned, so a negative depth falls into the last entry instead of indexing before the table.
  // The 32-bit table has steps 64 times finer: a depth of 100 map units gives 6 here and 400
  // there, before clamping.
  const uint32_t d = uint32_t(depth);
  ds_colormap = planezlight[(d >> 20) < MAXLIGHTZ ? (d >> 20) : MAXLIGHTZ - 1];
  if (videomode32)
    ds_light32 = forcecolormaps ? R_LightFromColormap32(ds_colormap)
                                : zlight32[ds_lightnum][(d >> 14) < MAXLIGHTZ32 ? (d >> 14) : MAXLIGHTZ32 - 1];
}

// The depth of the row at column x, the inverse depth linear across it.
int32_t DepthAt(int32_t r, int32_t x) {
  const slopeplanerecord_t* rec = drawnrecord;
  const int32_t l = rec->left[r], rr = rec->right[r];
  const double dl = rec->leftdepth[r], dr = rec->rightdepth[r];
  if (x == l) return int32_t(dl);
  if (x == rr) return int32_t(dr);
  // Inverse depth is linear along a screen row. With columns 0..9 and depths 100 and 200, column 5
  // gets 5 / 1000 + 5 / 2000 = 0.0075, so depth 133 rather than the average 150. The weights would
  // reach the right depth only at rr + 1, which is why rr is answered above.
  const double w = rr - l + 1;
  const double inv = (rr - x + 1) / (w * dl) + (x - l) / (w * dr);
  return int32_t(std::fabs(std::nearbyint(1 / inv)));
}

void DrawRun(int32_t y, int32_t x1, int32_t x2, const spanpoint_t& from, fixed_t xstep, fixed_t ystep, int32_t depth) {
  ds_y = y;
  ds_x1 = x1;
  ds_x2 = x2;
  ds_xfrac = from.xfrac;
  ds_yfrac = from.yfrac;
  ds_xstep = xstep;
  ds_ystep = ystep;
  SpanLightAt(depth);
  slopespanfunc();
  // A level plane at height h has depth h * yslope[y] on this row, so the division gives the
  // height that matches the run's depth.
  if (zbufferactive && yslope[y] != 0) R_AddSpanToZBuffer(y, x1, x2, double(FixedDiv(depth, yslope[y])));
}

// The row the span is mapped from, none for a span outside the view.
bool SpanRow(int32_t y, int32_t x1, int32_t x2, int32_t& r) {
  if (y < 0 || y >= viewheight || x2 < x1 || !drawnrecord) return false;
  if (fake3drowskip && !R_Fake3DRowNeeded(y)) return false;
  // Rows above or below the recorded outline borrow its first or last row.
  r = y < drawnrecord->firstrow ? drawnrecord->firstrow : (y > drawnrecord->lastrow ? drawnrecord->lastrow : y);
  return r >= 0;
}

void MapAnchored(int32_t y, int32_t x1, int32_t x2, int32_t every) {
  int32_t r;
  if (!SpanRow(y, x1, x2, r)) return;
  int32_t prevx = x1;
  spanpoint_t prev = PointAt(x1, DepthAt(r, x1));
  DrawRun(y, x1, x1, prev, 0, 0, prev.depth);
  int32_t x = x1;
  while (x < x2) {
    // Exact positions are computed only at anchors and stepped linearly between them. Anchors lie
    // on multiples of every counted from screen column 0, not from x1, and x2 is the last: with
    // every = 16, a span 5..40 is drawn as 5, 6..16, 17..32 and 33..40. Each run after the first
    // pixel is lit by the depth of its far anchor.
    int32_t a = (x / every + 1) * every;
    if (a > x2) a = x2;
    const spanpoint_t at = PointAt(a, DepthAt(r, a));
    const int32_t n = a - prevx;
    const fixed_t xstep = fixed_t((int64_t(at.xfrac) - prev.xfrac) / n);
    const fixed_t ystep = fixed_t((int64_t(at.yfrac) - prev.yfrac) / n);
    // The run ends exactly on the anchor's own coordinates.
    const spanpoint_t from{fixed_t(uint32_t(prev.xfrac) + uint32_t(xstep)), fixed_t(uint32_t(prev.yfrac) + uint32_t(ystep)),
                           prev.depth};
    DrawRun(y, prevx + 1, a, from, xstep, ystep, at.depth);
    prev = at, prevx = a, x = a;
  }
}

// The wall's edge heights at its first and last column, and the seg's
// first vertex: where the column's view ray meets the seg.
struct wallends_t {
  // Map points in 16.16: index 0 for the range's first column, 1 for its last.
  fixed_t x[2], y[2];
};

wallends_t WallEnds(int32_t start, int32_t stop) {
  wallends_t e{};
  const double ax = curline->v1->x, ay = curline->v1->y;
  const double dx = double(curline->v2->x) - ax, dy = double(curline->v2->y) - ay;
  for (int32_t i = 0; i < 2; i++) {
    const angle_t a = viewangle + xtoviewangle[i == 0 ? start : stop];
    const double rx = std::cos(a * TURN), ry = std::sin(a * TURN);
    const double den = rx * dy - ry * dx;
    double t = 0;
    // The fraction along the seg where the column's ray crosses it. A parallel ray keeps 0, the
    // first vertex, and the clamp stops heights from being sampled beyond the seg's ends.
    if (den != 0) t = ((ax - viewx) * ry - (ay - viewy) * rx) / den;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    e.x[i] = fixed_t(std::nearbyint(ax + t * dx));
    e.y[i] = fixed_t(std::nearbyint(ay + t * dy));
  }
  return e;
}

struct edgeline_t {
  int64_t frac;
  int32_t step;
  double fracf, stepf;
};

// An edge at heights hf and hl (16.16, relative to the view) over the
// range, as the seg loops step it.
edgeline_t EdgeLine(fixed_t hf, fixed_t hl, int32_t n) {
  const int64_t u = heightdivisor;
  const double uf = double(heightdivisor);
  edgeline_t e;
  // A row is the centre minus height times scale, and both factors change per column, so the step
  // has two parts: height times scale step, and height change times scale. At scale 1 with no
  // scale step, a height falling from 64 to 32 units over 32 columns moves the edge down one row
  // per column.
  e.fracf = centeryfrac / uf - (hf / uf) * rw_scale / 65536.0;
  e.stepf = -(hl / uf) * rw_scalestep / 65536.0 + ((double(hf) - hl) / uf) * (rw_scale / 65536.0) / n;
  e.frac = int64_t(centeryfrac) / u - (int64_t(hf / heightdivisor) * rw_scale) / 65536;
  e.step = int32_t(-((int64_t(rw_scalestep) * (hl / heightdivisor)) >> 16) +
                   std::llround(double((int64_t(rw_scale) * ((int64_t(hf) - hl) / u)) >> 16) / n));
  return e;
}

wallends_t slopedends;

void SlopedHeights(drawseg_t* ds) {
  const int32_t n = ds->x2 - ds->x1 + 1;
  const sector_t* f = frontsector;
  const sector_t* b = backsector;
  const auto h = [&](const sector_t* s, bool floor, int32_t i) {
    return SurfaceZ(s, floor, slopedends.x[i], slopedends.y[i]) - viewz;
  };
  // Between two sky ceilings the wall's top edge follows the back ceiling. It then coincides with
  // the upper tier's edge computed below, leaving that tier no rows.
  const bool skyjoin = b && f->ceilingpic == skyflatnum && b->ceilingpic == skyflatnum;
  const auto top = [&](int32_t i) { return skyjoin ? h(b, false, i) : h(f, false, i); };
  const edgeline_t t = EdgeLine(top(0), top(1), n);
  const edgeline_t bo = EdgeLine(h(f, true, 0), h(f, true, 1), n);
  topfrac = t.frac, topstep = t.step, topfracf = t.fracf, topstepf = t.stepf;
  bottomfrac = bo.frac, bottomstep = bo.step, bottomfracf = bo.fracf, bottomstepf = bo.stepf;
  // These arrive undivided from R_StoreSlopedWallRange and are brought to the unit of the edge
  // rows here, so this must happen once per range.
  worldtop /= heightdivisor;
  worldbottom /= heightdivisor;
  if (b) {
    const edgeline_t hi = EdgeLine(h(b, false, 0), h(b, false, 1), n);
    const edgeline_t lo = EdgeLine(h(b, true, 0), h(b, true, 1), n);
    pixhigh = hi.frac, pixhighstep = hi.step, pixhighf = hi.fracf, pixhighstepf = hi.stepf;
    pixlow = lo.frac, pixlowstep = lo.step, pixlowf = lo.fracf, pixlowstepf = lo.stepf;
    worldhigh /= heightdivisor;
    worldlow /= heightdivisor;
  }
}

}  // namespace

void R_InstallSlopes() { r_freeslopeplanebuffershook = R_ReleaseSlopePlaneBuffers; }

// Buffers have as many rows as the screen had when they were allocated, so they must be released
// before the height grows; R_GetSlopePlane then allocates new ones. Sector indexes can stay, since
// R_FindSlopePlane rejects them while the pool is empty.
void R_ReleaseSlopePlaneBuffers() {
  for (int32_t i = 0; i <= maxslopeplaneallocated && i < MAXSLOPEPLANES; i++) {
    slopeplanerecord_t& r = slopeplanes[i];
    for (void* p : {static_cast<void*>(r.left), static_cast<void*>(r.right), static_cast<void*>(r.leftdepth),
                    static_cast<void*>(r.rightdepth)})
      if (p) Z_Free(p);
    r = slopeplanerecord_t{};
  }
  maxslopeplaneallocated = -1;
  numslopeplanes = 0;
}

slopeplanerecord_t* R_FindSlopePlane(int32_t sector, bool floor) {
  if (sector < 0 || sector >= numsectors) return nullptr;
  const int32_t i = floor ? sectors[sector].floorslopeplane : sectors[sector].ceilingslopeplane;
  if (i < 0 || i >= numslopeplanes) return nullptr;
  slopeplanerecord_t* rec = &slopeplanes[i];
  // A sector's index may date from before the pool was emptied and its slot may now hold another
  // surface, so the record itself must name this sector and side.
  return rec->sector == sector && rec->floor == (floor ? 1 : 0) ? rec : nullptr;
}

// Returns the surface's existing record with its contents, so several subsectors can gather in it,
// or else empties and takes the next slot. Null means a full pool or a sector number out of range.
slopeplanerecord_t* R_GetSlopePlane(int32_t sector, bool floor) {
  if (slopeplanerecord_t* found = R_FindSlopePlane(sector, floor)) return found;
  if (numslopeplanes >= MAXSLOPEPLANES || sector < 0 || sector >= numsectors) return nullptr;
  const int32_t i = numslopeplanes;
  slopeplanerecord_t* rec = &slopeplanes[i];
  const int32_t rows = soft_screenheight > 0 ? soft_screenheight : 1;
  // Slots are taken in order, so an index past the mark is one without buffers.
  if (i > maxslopeplaneallocated) {
    rec->left = static_cast<int16_t*>(Z_Malloc(rows * 2, ZT_LEVEL, nullptr));
    rec->right = static_cast<int16_t*>(Z_Malloc(rows * 2, ZT_LEVEL, nullptr));
    rec->leftdepth = static_cast<int32_t*>(Z_Malloc(rows * 4, ZT_LEVEL, nullptr));
    rec->rightdepth = static_cast<int32_t*>(Z_Malloc(rows * 4, ZT_LEVEL, nullptr));
    maxslopeplaneallocated = i;
  }
  numslopeplanes++;
  // Inverted limits, so that the first column recorded on a row replaces both sides.
  for (int32_t y = 0; y < rows; y++) rec->left[y] = 0x7FFF, rec->right[y] = -32768;
  std::memset(rec->leftdepth, 0, size_t(rows) * 4);
  std::memset(rec->rightdepth, 0, size_t(rows) * 4);
  rec->firstrow = rows;
  rec->lastrow = -1;
  rec->sector = sector;
  rec->floor = floor ? 1 : 0;
  (floor ? sectors[sector].floorslopeplane : sectors[sector].ceilingslopeplane) = i;
  return rec;
}

// The point must lie in front of the eye, as r is the reciprocal of its view depth. With
// projectiony at 160.0, a point 128 units ahead and 64 above the eye lands 64 * 160 / 128 = 80
// rows above centery.
void R_ProjectSlopePoint(fixed_t x, fixed_t y, fixed_t z, double& sx, double& sy, double& scale) {
  const double dx = (double(x) - viewx) / 65536, dy = (double(y) - viewy) / 65536, dz = (double(z) - viewz) / 65536;
  const double r = 1 / (dx * viewcosf + dy * viewsinf);
  scale = double(projection) * r;
  sx = (dx * viewsinf - dy * viewcosf) * scale / 65536 + centerx;
  sy = centery - dz * (double(projectiony) / 65536) * r;
}

slopeplanerecord_t* R_ProjectSlopedSubsector(subsector_t* sub, bool floor) {
  const sector_t* sec = sub->sector;
  const int32_t secnum = int32_t(sec - sectors);
  static ClipperLib::Path subject;
  static ClipperLib::Path clipped;
  subject.clear();
  for (int32_t i = 0; i < sub->numlines; i++) {
    const seg_t& s = segs[sub->firstline + i];
    subject.push_back(R_ClipPointOfVertex(s.v1));
    if (soft_screenwidth <= 4096)
      subject.push_back(R_ClipPoint(fixed_t((int64_t(s.v1->x) + s.v2->x) / 2), fixed_t((int64_t(s.v1->y) + s.v2->y) / 2)));
  }
  // An empty or failed clip leaves the surface what it has this frame.
  if (!R_ClipToViewWedge(subject, clipped, 0)) return R_FindSlopePlane(secnum, floor);

  corners.clear();
  const ClipperLib::Path& path = clipped;
  const size_t count = path.size() < size_t(MAXSLOPECORNERS) ? path.size() : size_t(MAXSLOPECORNERS);
  for (size_t i = 0; i < count; i++) {
    // Clip coordinates are eighths of a map unit relative to the eye; 8192 is 1/8 in 16.16.
    const fixed_t x = fixed_t(path[i].X * 8192 + viewx), y = fixed_t(path[i].Y * 8192 + viewy);
    const fixed_t z = SurfaceZ(sec, floor, x, y);
    corner_t c;
    R_ProjectSlopePoint(x, y, z, c.x, c.y, c.scale);
    double rx, ry, rs;
    // A corner at eye level projects onto the centre row, where height divided by row offset no
    // longer yields a depth. A point 256 units higher has the same depth but lies well clear of
    // that row: 320 rows away at 128 units ahead with projectiony 160.0.
    R_ProjectSlopePoint(x, y, z + 256 * FRACUNIT, rx, ry, rs);
    // The depth from whichever projection lies farther from the centre row.
    const bool raised = std::fabs(ry - centery) > std::fabs(c.y - centery);
    const double hy = raised ? ry : c.y;
    const double hz = raised ? double(z) + 256.0 * FRACUNIT : double(z);
    const double den = hy * 65536 - centeryfrac - 32768;
    // The view depth, whichever side of the eye the plane lies on.
    c.depth = den == 0 ? 0 : std::fabs((hz - viewz) / den * projectiony);
    corners.push_back(c);
  }
  // Closes the outline, so that the loop over neighbouring pairs also covers the edge from the
  // last corner to the first.
  corners.push_back(corners.front());

  slopeplanerecord_t* rec = R_GetSlopePlane(secnum, floor);
  if (!rec) return nullptr;
  bool clampedtop = false, clampedbottom = false;
  for (size_t i = 0; i + 1 < corners.size(); i++) RasteriseEdge(rec, corners[i], corners[i + 1], clampedtop, clampedbottom);
  const int32_t vh = viewheight;
  // The bottom row is continued from the two rows above it; firstrow < vh - 2 ensures that both
  // lie within the recorded rows.
  if (clampedbottom && rec->lastrow == vh - 1 && rec->firstrow < vh - 2) {
    Extrapolate(rec->left, vh - 1, vh - 2, vh - 3);
    Extrapolate(rec->right, vh - 1, vh - 2, vh - 3);
    Extrapolate(rec->leftdepth, vh - 1, vh - 2, vh - 3);
    Extrapolate(rec->rightdepth, vh - 1, vh - 2, vh - 3);
  }
  // Likewise for the top row, where lastrow > 1 ensures that rows 1 and 2 are within the record.
  if (rec->firstrow == 0 && rec->lastrow > 1) {
    Extrapolate(rec->left, 0, 1, 2);
    Extrapolate(rec->right, 0, 1, 2);
    Extrapolate(rec->leftdepth, 0, 1, 2);
    Extrapolate(rec->rightdepth, 0, 1, 2);
  }
  (void)clampedtop;
  return rec;
}

void R_PrepareSlopePlanes(subsector_t* sub) {
  // Cleared first, so that a level subsector does not inherit the records of the one before it.
  curfloorslope = curceilingslope = nullptr;
  if (!sub || !sub->sector) return;
  if (sub->sector->flags & SF_SLOPEDFLOOR) curfloorslope = R_ProjectSlopedSubsector(sub, true);
  if (sub->sector->flags & SF_SLOPEDCEILING) curceilingslope = R_ProjectSlopedSubsector(sub, false);
}

void R_DrawSlopedPlane(visplane_t* pl) {
  const bool floor = (pl->flags & PLANE_SLOPEDFLOOR) != 0;
  const slopeplanerecord_t* rec = static_cast<const slopeplanerecord_t*>(pl->owner);
  if (!rec) rec = R_FindSlopePlane(pl->sectornum, floor);
  if (!rec || pl->minx > pl->maxx) {
    // Drawn flat at its stored height.
    const int32_t flags = pl->flags;
    // The slope flags come off only for the call, so that R_DrawPlane takes the plane as level.
    pl->flags &= ~(PLANE_SLOPEDFLOOR | PLANE_SLOPEDCEILING);
    R_DrawPlane(pl);
    pl->flags = flags;
    return;
  }
  drawnrecord = rec;
  R_SetupPlaneFlat(pl->picnum);
  int32_t light = (pl->lightlevel >> LIGHTSEGSHIFT) + extralight;
  light = light < 0 ? 0 : (light >= LIGHTLEVELS ? LIGHTLEVELS - 1 : light);
  ds_fog = (pl->flags & PLANE_FOG) != 0;
  planezlight = ds_fog ? zlightfog[light] : zlight[light];
  ds_lightnum = light;
  planexoffs = pl->xoffs;
  planeyoffs = pl->yoffs;
  if (pl->flags & (PLANE_FLOORRIPPLE | PLANE_CEILINGRIPPLE)) {
    slopespanfunc = rippleslopespanfunc;
    queuedspanfunc = rippleslopequeuedspanfunc;
    ds_ripple = currentripplerow >= 0 ? R_RippleRow(currentripplerow) : nullptr;
  } else {
    slopespanfunc = baseslopespanfunc;
    queuedspanfunc = baseslopequeuedspanfunc;
    ds_ripple = nullptr;
  }
  // Column c is stored at index c + 1, so these two writes mark the columns just outside the plane
  // as empty, which opens the first spans and closes the last. For columns 10..20 they are indexes
  // 10 and 22, and the loop below runs x from 10 to 21.
  pl->top[pl->maxx + 2] = 0xFFFF;
  pl->top[pl->minx] = 0xFFFF;
  planemapper_t map = preciseslopedrawing ? R_MapSlopeSpanPrecise : R_MapSlopeSpan;
  rotatedplane = pl->angle != 0;
  if (rotatedplane) {
    planeangle = pl->angle;
    const double s = std::sin(double(pl->angle) * TURN), c = std::cos(double(pl->angle) * TURN);
    const double dx = double(viewx) - pl->originx, dy = double(viewy) - pl->originy;
    rotviewx = fixed_t(std::lround(dx * c - dy * s)) + pl->originx;
    rotviewy = fixed_t(std::lround(dx * s + dy * c)) + pl->originy;
    // Takes precedence over preciseslopedrawing: a rotated plane is mapped with anchors every 8
    // columns.
    map = R_MapSlopeSpanRotated;
  }
  for (int32_t x = pl->minx; x <= pl->maxx + 1; x++)
    R_MakeSpans(x, pl->top[x], pl->bottom[x], pl->top[x + 1], pl->bottom[x + 1], map);
  rotatedplane = false;
  drawnrecord = nullptr;
}

void R_MapSlopeSpanPrecise(int32_t y, int32_t x1, int32_t x2) {
  int32_t r;
  if (!SpanRow(y, x1, x2, r)) return;
  for (int32_t x = x1; x <= x2; x++) {
    const spanpoint_t p = PointAt(x, DepthAt(r, x));
    DrawRun(y, x, x, p, 0, 0, p.depth);
  }
}

void R_MapSlopeSpan(int32_t y, int32_t x1, int32_t x2) { MapAnchored(y, x1, x2, 16); }
void R_MapSlopeSpanRotated(int32_t y, int32_t x1, int32_t x2) { MapAnchored(y, x1, x2, 8); }

void R_StoreSlopedWallRange(int32_t start, int32_t stop) {
  drawseg_t* ds = R_BeginWallRange(start, stop);
  if (!ds) return;
  R_SetWallHeightBits(frontsector);
  rw_scale = ds->scale1 = R_ScaleFromGlobalAngleFixed(viewangle + xtoviewangle[start]);
  if (start < stop) {
    ds->scale2 = R_ScaleFromGlobalAngleFixed(viewangle + xtoviewangle[stop]);
    // Spread over the stop - start steps between columns; a single column takes the other branch,
    // where this divisor would be zero.
    rw_scalestep = ds->scalestep = (ds->scale2 - rw_scale) / (stop - start);
  } else {
    ds->scale2 = ds->scale1;
    rw_scalestep = ds->scalestep = 0;
  }
  rw_scalef = rw_scale;
  rw_scalestepf = rw_scalestep;
  // The heights at the seg's first vertex choose the tiers and marks.
  const fixed_t vx = curline->v1->x, vy = curline->v1->y;
  worldtop = P_CeilingHeight(frontsector, vx, vy) - viewz;
  worldbottom = P_FloorHeight(frontsector, vx, vy) - viewz;
  if (backsector) {
    worldhigh = P_CeilingHeight(backsector, vx, vy) - viewz;
    worldlow = P_FloorHeight(backsector, vx, vy) - viewz;
  }
  // SlopedHeights reads these points along with rw_scale, rw_scalestep, heightdivisor and the
  // world heights, so all of them must be set before the call below.
  slopedends = WallEnds(start, stop);
  R_StoreWallRangeWith(ds, SlopedHeights, true);
}
