#include "renderer/r_plane.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "game/g_game.h"
#include "play/p_level.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "renderer/drawers/r_flatqueue8.h"
#include "renderer/drawers/r_skybatch.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_frame.h"
#include "renderer/r_sky.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"

visplane_t visplanes[MAXVISPLANES];
int32_t numvisplanes = 0;
int32_t maxvisplaneallocated = -1;
int32_t visplanehash[VISPLANEHASHSLOTS];

int16_t floorclip[MAXWIDTH];
int16_t ceilingclip[MAXWIDTH];
int16_t* openings = nullptr;
int32_t openingssize = 0;
int32_t lastopening = 0;

fixed_t cachedheight[MAXHEIGHT];
fixed_t cacheddistance[MAXHEIGHT];
fixed_t cachedxstep[MAXHEIGHT];
fixed_t cachedystep[MAXHEIGHT];
int32_t spanstart[MAXHEIGHT];
fixed_t planeheight = 0;
fixed_t planeheightsigned = 0;
const uint8_t* const* planezlight = nullptr;
fixed_t planexoffs = 0;
fixed_t planeyoffs = 0;
bool fake3drowskip = false;

namespace {

// The screen width the row arrays were made for, and how many planes
// handed out since the last row reset may have marked rows (a walk that
// no plane drawing followed leaves them too).
int32_t rowwidth = 0;
int32_t dirtyplanes = 0;
// One more than the highest record with row arrays.
int32_t rowplanes = 0;

// A cached row height that no plane height matches.
constexpr fixed_t NOHEIGHT = -1;

int32_t RowEntries() { return rowwidth + 2; }

void ClearRows(visplane_t* pl) {
  std::memset(pl->top, 0xFF, size_t(RowEntries()) * 2);
  std::memset(pl->bottom, 0, size_t(RowEntries()) * 2);
}

// The next record of the pool, its rows made and cleared on first use.
visplane_t* NewVisplane() {
  visplane_t* pl = &visplanes[numvisplanes];
  if (!pl->top) {
    const int32_t bytes = RowEntries() * 2;
    pl->top = static_cast<uint16_t*>(Z_Malloc(bytes, ZT_STATIC, nullptr));
    pl->bottom = static_cast<uint16_t*>(Z_Malloc(bytes, ZT_STATIC, nullptr));
    ClearRows(pl);
    if (numvisplanes > maxvisplaneallocated) maxvisplaneallocated = numvisplanes;
    if (numvisplanes >= rowplanes) rowplanes = numvisplanes + 1;
  }
  numvisplanes++;
  if (numvisplanes > dirtyplanes) dirtyplanes = numvisplanes;
  return pl;
}

bool SameKey(const visplane_t* pl, fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
             int32_t flags, int32_t sectornum, angle_t angle, fixed_t originx, fixed_t originy) {
  return pl->height == height && pl->picnum == picnum && pl->xoffs == xoffs && pl->yoffs == yoffs &&
         pl->lightlevel == lightlevel && pl->sectornum == sectornum && pl->angle == angle &&
         pl->originx == originx && pl->originy == originy && pl->flags == flags;
}

visplane_t* StartPlane(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                       int32_t flags, int32_t sectornum, angle_t angle, fixed_t originx, fixed_t originy,
                       void* owner) {
  if (numvisplanes >= MAXVISPLANES) I_Error("R_FindPlane(): no more visplanes");
  visplane_t* pl = NewVisplane();
  pl->height = height, pl->picnum = picnum, pl->lightlevel = lightlevel;
  pl->xoffs = xoffs, pl->yoffs = yoffs, pl->flags = flags, pl->sectornum = sectornum;
  pl->angle = angle, pl->originx = originx, pl->originy = originy;
  pl->minx = viewwidth, pl->maxx = -1;
  pl->owner = owner;
  return pl;
}

bool IsSky(int32_t picnum) { return picnum == skyflatnum || picnum < 0; }

// The sky of a plane: its texture, texture offset (an angle), middle row
// and whether it is mirrored. A line's sky takes the upper texture of the
// line's front side; a line number past the map's lines, a line without a
// front side or a side without a usable texture give the level's sky.
struct planesky_t {
  int32_t texture;
  angle_t offset;
  fixed_t texturemid;
  bool flip;
};

planesky_t SkyOf(const visplane_t* pl) {
  planesky_t s{skytexture, 0, skytexturemid, false};
  if (!(uint32_t(pl->picnum) & PLANE_LINESKY)) return s;
  const int32_t l = int32_t(uint32_t(pl->picnum) & ~PLANE_LINESKY);
  if (!lines || l >= numlines || !sides) return s;
  const line_t& line = lines[l];
  if (line.sidenum[0] < 0) return s;
  const side_t& side = sides[line.sidenum[0]];
  if (side.toptexture <= 0 || side.toptexture >= numtextures) return s;
  s.texture = texturetranslation[size_t(side.toptexture)];
  s.offset = angle_t(side.textureoffset);
  s.texturemid = skytexturemid + side.rowoffset;
  s.flip = line.special == 271;
  return s;
}

// The episode and map of the last "no sky texture" warning: one per map.
int32_t skywarnedepisode = -1, skywarnedmap = -1;

void DrawSkyPlane(const visplane_t* pl) {
  const planesky_t sky = SkyOf(pl);
  if (sky.texture < 0 || sky.texture >= numtextures) {
    if (skywarnedepisode != gameepisode || skywarnedmap != gamemap) {
      skywarnedepisode = gameepisode;
      skywarnedmap = gamemap;
      I_Warning("R_DrawPlanes(): the level has no sky texture (SKY1), its sky is left undrawn\r\n");
    }
    return;
  }
  R_DisableExpandedColumns();
  dc_iscale = (zaxisshift && viewangleoffset == 0 ? 0x5D0000 : 0xC80000) / viewheight;
  dc_texturemid = sky.texturemid;
  for (int32_t x = pl->minx; x <= pl->maxx; x++) {
    dc_yl = pl->top[x + 1];
    if (dc_yl >= viewheight) continue;
    dc_yh = pl->bottom[x + 1];
    if (dc_yh < dc_yl) continue;
    if (dc_yh >= viewheight) dc_yh = viewheight - 1;
    const angle_t a = sky.flip ? 0xFFFFFFFFu - sky.offset - viewangle - xtoviewangle[x]
                               : viewangle + sky.offset + xtoviewangle[x];
    const int32_t column = int32_t(a >> 22);
    dc_subcolumnraw = dc_subcolumn = detaillevel > DL_NORMAL ? int32_t((a >> 19) & 7) : 0;
    dc_x = x;
    R_GetColumn(sky.texture, column);
    if (!optimizedcolumnrendering)
      skycolfunc();
    else if (videomode32)
      R_StoreSkyColumn32();
    else
      R_StoreSkyColumn8();
  }
  if (optimizedcolumnrendering) {
    if (videomode32)
      R_FlushSkyColumns32();
    else
      R_FlushSkyColumns8();
  }
  R_EnableExpandedColumns();
}

// What the spans of a flat (not sloped, not sky) plane need, set up on the
// main thread: the flat, the plane's height and light rows, its offsets,
// and the rotation of a turned plane.
struct flatplane_t {
  const visplane_t* pl;
  const uint8_t* source;
  const uint8_t* const* zlight;
  const int32_t* ripple;
  itemdrawfunc_t drawer;  // the queued span drawer
  fixed_t height;
  fixed_t xoffs, yoffs;
  int32_t size;
  uint8_t lumpsizecode;
  bool rotated;
  float rotviewsin, rotviewcos;
  fixed_t rotviewx, rotviewy;
  // The rows the plane covers (top > bottom: none).
  int32_t top, bottom;
};

// Sets up the span state of a flat plane, as the serial mappers read it,
// and returns the same as a record.
flatplane_t SetupFlatPlane(visplane_t* pl) {
  R_SetupPlaneFlat(pl->picnum);
  planeheightsigned = pl->height - viewz;
  planeheight = std::abs(planeheightsigned);
  int32_t light = (pl->lightlevel >> LIGHTSEGSHIFT) + extralight;
  light = light < 0 ? 0 : (light >= LIGHTLEVELS ? LIGHTLEVELS - 1 : light);
  ds_fog = (pl->flags & PLANE_FOG) != 0;
  planezlight = ds_fog ? zlightfog[light] : zlight[light];
  ds_lightnum = light;
  pl->top[pl->maxx + 2] = 0xFFFF;
  pl->top[pl->minx] = 0xFFFF;
  planexoffs = pl->xoffs;
  planeyoffs = pl->yoffs;
  if (pl->flags & (PLANE_FLOORRIPPLE | PLANE_CEILINGRIPPLE)) {
    spanfunc = ripplespanfunc;
    ds_ripple = currentripplerow >= 0 ? R_RippleRow(currentripplerow) : nullptr;
    queuedspanfunc = ripplequeuedspanfunc;
  } else {
    spanfunc = basespanfunc;
    ds_ripple = nullptr;
    queuedspanfunc = basequeuedspanfunc;
  }
  if (pl->angle != 0) {
    const double turn = 2 * M_PI / 4294967296.0;
    ds_rotangle = pl->angle;
    ds_rotoriginx = pl->originx;
    ds_rotoriginy = pl->originy;
    ds_rotsin = float(std::sin(-double(pl->angle) * turn));
    ds_rotcos = float(std::cos(double(pl->angle) * turn));
    ds_rotviewsin = float(std::sin(double(angle_t(viewangle - pl->angle)) * turn));
    ds_rotviewcos = float(std::cos(double(angle_t(viewangle - pl->angle)) * turn));
    const double dx = double(viewx - pl->originx), dy = double(viewy - pl->originy);
    ds_rotviewx = fixed_t(std::lround(dx * ds_rotcos - dy * ds_rotsin)) + pl->originx;
    ds_rotviewy = fixed_t(std::lround(dx * ds_rotsin + dy * ds_rotcos)) + pl->originy;
  } else {
    ds_rotangle = 0;
  }
  return {pl,          ds_source,     planezlight,   ds_ripple,     queuedspanfunc, planeheight, planexoffs,
          planeyoffs,  ds_size,       ds_lumpsizecode, pl->angle != 0, ds_rotviewsin, ds_rotviewcos, ds_rotviewx,
          ds_rotviewy, 0,             -1};
}

void DrawFlatPlane(visplane_t* pl) {
  const planemapper_t map = SetupFlatPlane(pl).rotated ? R_MapPlaneRotated : R_MapPlane;
  for (int32_t x = pl->minx; x <= pl->maxx + 1; x++)
    R_MakeSpans(x, pl->top[x], pl->bottom[x], pl->top[x + 1], pl->bottom[x + 1], map);
}

// The light row of a plane at this distance.
const uint8_t* SpanColormap(const uint8_t* const* zlight, fixed_t distance) {
  const uint32_t zindex = uint32_t(distance) >> LIGHTZSHIFT;
  return zlight[zindex < MAXLIGHTZ ? zindex : MAXLIGHTZ - 1];
}

// The light of a span: the fixed colormap, or the plane's light row at
// this distance; in 32 bits the light value too.
void SpanLight(fixed_t distance) {
  if (fixedcolormap) {
    ds_colormap = fixedcolormap;
    if (videomode32) ds_light32 = fixedcolormapnum == 32 ? -1 : R_LightFromColormap32(fixedcolormap);
    return;
  }
  ds_colormap = SpanColormap(planezlight, distance);
  if (videomode32) {
    const uint32_t lindex = uint32_t(distance) >> 14;
    ds_light32 = forcecolormaps ? R_LightFromColormap32(ds_colormap)
                                : zlight32[ds_lightnum][lindex < MAXLIGHTZ32 ? lindex : MAXLIGHTZ32 - 1];
  }
}

// Sets the rest of the span state and draws the span.
void DrawSpan(int32_t y, int32_t x1, int32_t x2, fixed_t xstep, fixed_t ystep, fixed_t distance) {
  ds_xstep = xstep;
  ds_ystep = ystep;
  SpanLight(distance);
  ds_y = y;
  ds_x1 = x1;
  ds_x2 = x2;
  spanfunc();
  if (depthbufferactive) depthspanwriter(y, x1, x2, R_PlaneSpanDepthKey(planeheight, y));
  if (zbufferactive) R_AddPlaneSpanToZBuffer(y, x1, x2, planeheight, INT_MAX);
}

// The plane's distance per pixel on row y, in map units.
double RowUnit(fixed_t height, int32_t y) { return double(height) / std::abs(centery - y) * viewpixelaspect; }

// Where a span of row y starting at column x1 begins in the flat, and its
// steps: through the row cache for planes of any turn 0, computed afresh for
// turned ones.
struct spanvalues_t {
  fixed_t xfrac, yfrac, xstep, ystep, distance;
};

spanvalues_t FlatSpanValues(int32_t y, int32_t x1, fixed_t height, fixed_t xoffs, fixed_t yoffs) {
  fixed_t distance, xstep, ystep;
  if (cachedheight[y] == height) {
    distance = cacheddistance[y];
    xstep = cachedxstep[y];
    ystep = cachedystep[y];
  } else {
    cachedheight[y] = height;
    cacheddistance[y] = distance = FixedMulInt(height, yslope[y]);
    const double d = RowUnit(height, y);
    cachedxstep[y] = xstep = fixed_t(std::lround(d * viewsinf));
    cachedystep[y] = ystep = fixed_t(std::lround(d * viewcosf));
  }
  const uint32_t dx = uint32_t(x1 - centerx);
  const fixed_t xfrac =
      fixed_t(uint32_t(FixedMulInt(viewcos, distance)) + uint32_t(viewx) + uint32_t(xoffs) + dx * uint32_t(xstep));
  const fixed_t yfrac =
      fixed_t(uint32_t(yoffs) + dx * uint32_t(ystep) - uint32_t(viewy) - uint32_t(FixedMulInt(viewsin, distance)));
  return {xfrac, yfrac, xstep, ystep, distance};
}

spanvalues_t RotatedSpanValues(int32_t y, int32_t x1, fixed_t height, fixed_t xoffs, fixed_t yoffs, float rotviewsin,
                               float rotviewcos, fixed_t rotviewx, fixed_t rotviewy) {
  const fixed_t distance = FixedMulInt(height, yslope[y]);
  const double d = RowUnit(height, y);
  const fixed_t xstep = fixed_t(std::lround(rotviewsin * d));
  const fixed_t ystep = fixed_t(std::lround(d * rotviewcos));
  const uint32_t dx = uint32_t(x1 - centerx);
  const fixed_t xfrac = fixed_t(uint32_t(std::lround(rotviewcos * double(distance))) + uint32_t(rotviewx) +
                                uint32_t(xoffs) + dx * uint32_t(xstep));
  const fixed_t yfrac = fixed_t(uint32_t(yoffs) + dx * uint32_t(ystep) - uint32_t(rotviewy) -
                                uint32_t(std::lround(rotviewsin * double(distance))));
  return {xfrac, yfrac, xstep, ystep, distance};
}

// One side of a column's span rows: the rows from `from` up to `to` (not
// included), no further than `bottom` and below `rows`, are handed to fn
// if they lie in first..last; returns where the walk stopped.
template <class F>
inline uint32_t RowsUp(uint32_t from, uint32_t to, uint32_t bottom, uint32_t rows, int64_t first, int64_t last,
                       F&& fn) {
  if (from >= to || from > bottom || from >= rows) return from;
  const int64_t e = std::min({int64_t(to), int64_t(bottom) + 1, int64_t(rows)});
  for (int64_t y = std::max<int64_t>(from, first); y < e && y <= last; y++) fn(int32_t(y));
  return uint32_t(e);
}

// The same downwards from `from` to `to` (not included), no further up
// than `top`.
template <class F>
inline uint32_t RowsDown(uint32_t from, uint32_t to, uint32_t top, uint32_t rows, int64_t first, int64_t last,
                         F&& fn) {
  if (from <= to || from < top || from >= rows) return from;
  const int64_t l = std::max(int64_t(to) + 1, int64_t(top));
  for (int64_t y = std::min<int64_t>(from, last); y >= l && y >= first; y--) fn(int32_t(y));
  return uint32_t(l - 1);
}

// The rows where the spans of a plane end and begin at column x, from its
// rows t1..b1 in column x - 1 and t2..b2 in column x: end(y) for each row
// whose span ends at x - 1 (those above the new top upwards, then those
// below the new bottom downwards), begin(y) for each row whose span begins
// at x. Only rows first..last are handed on, and no row of rows or more.
template <class End, class Begin>
inline void MakeSpansInRows(uint32_t t1, uint32_t b1, uint32_t t2, uint32_t b2, uint32_t rows, int64_t first,
                            int64_t last, End&& end, Begin&& begin) {
  t1 = RowsUp(t1, t2, b1, rows, first, last, end);
  b1 = RowsDown(b1, b2, t1, rows, first, last, end);
  t2 = RowsUp(t2, t1, b2, rows, first, last, begin);
  RowsDown(b2, b1, t2, rows, first, last, begin);
}

// --- the flat planes of the threaded 8-bit frame, drawn by bands of rows ---
//
// The main thread sets up every flat plane (the flat lookup caches lumps);
// then jobs take bands of screen rows, each drawing every plane's spans on
// its rows in plane order, straight through the queued span drawers. The
// row caches and span starts are per row, so bands share nothing they write.
// The wall workers still drawing the frame's walls take bands once their
// walls are done; pool jobs make up the rest.

flatplane_t flatplanes[MAXVISPLANES];
int32_t numflatplanes = 0;
int32_t numflatbands = 0;
std::atomic<int32_t> nextflatband{0}, doneflatbands{0};
constexpr int32_t MAXFLATBANDJOBS = 16;

void BandSpan(const flatplane_t& f, int32_t y, int32_t x1, int32_t x2) {
  if (x2 < x1 || y >= viewheight || y == centery) return;
  if (fake3drowskip && !R_Fake3DRowNeeded(y)) return;
  const spanvalues_t v = f.rotated ? RotatedSpanValues(y, x1, f.height, f.xoffs, f.yoffs, f.rotviewsin, f.rotviewcos,
                                                       f.rotviewx, f.rotviewy)
                                   : FlatSpanValues(y, x1, f.height, f.xoffs, f.yoffs);
  const flatspanitem8_t span{f.source,  fixedcolormap ? fixedcolormap : SpanColormap(f.zlight, v.distance),
                             y,         x1,
                             x2,        v.xfrac,
                             v.yfrac,   v.xstep,
                             v.ystep,   f.ripple,
                             f.lumpsizecode, f.size,
                             f.drawer};
  f.drawer(&span);
  if (zbufferactive) R_AddPlaneSpanToZBuffer(y, x1, x2, f.height, INT_MAX);
}

void DrawFlatBand(int32_t band) {
  const int32_t rows = viewheight;
  const int32_t first = int32_t(int64_t(rows) * band / numflatbands);
  const int32_t last = int32_t(int64_t(rows) * (band + 1) / numflatbands) - 1;
  for (int32_t i = 0; i < numflatplanes; i++) {
    const flatplane_t& f = flatplanes[i];
    if (f.bottom < first || f.top > last) continue;
    const visplane_t* pl = f.pl;
    for (int32_t x = pl->minx; x <= pl->maxx + 1; x++)
      MakeSpansInRows(
          pl->top[x], pl->bottom[x], pl->top[x + 1], pl->bottom[x + 1], uint32_t(rows), std::max(first, f.top),
          std::min(last, f.bottom), [&](int32_t y) { BandSpan(f, y, spanstart[y], x - 1); },
          [&](int32_t y) { spanstart[y] = x; });
  }
}

// Takes the next band and draws it; false once none is left.
bool DrawNextFlatBand() {
  const int32_t b = nextflatband.fetch_add(1, std::memory_order_acq_rel);
  if (b >= numflatbands) return false;
  DrawFlatBand(b);
  if (doneflatbands.fetch_add(1, std::memory_order_acq_rel) + 1 == numflatbands) doneflatbands.notify_all();
  return true;
}

int32_t FlatBandJob(void*) {
  while (DrawNextFlatBand()) {
  }
  return 0;
}

// The pool's share of the bands: one band, while any is left, for each
// item. A helper that wakes once the bands are gone finds its items empty,
// and the items run out with the bands, so the pool stops waking helpers.
void FlatBandItems(void*, int32_t first, int32_t end) {
  for (int32_t i = first; i < end && DrawNextFlatBand(); i++) {
  }
}

// Whether this frame's flat planes may go to the bands: the threaded 8-bit
// span drawers are in place, no depth buffer collects spans (its pending
// list is the main thread's), and the light-map rows, if collected, get no
// spans of sloped planes (which stay on the main thread) in between.
bool FlatBandsUsable() {
  if (!usemultithread || videomode32 || depthbufferactive || basespanfunc != R_StoreSpan8 ||
      ripplespanfunc != R_StoreSpan8 || !basequeuedspanfunc || !ripplequeuedspanfunc || viewheight <= 0)
    return false;
  if (zbufferactive)
    for (int32_t i = 0; i < numvisplanes; i++)
      if (visplanes[i].flags & (PLANE_SLOPEDFLOOR | PLANE_SLOPEDCEILING)) return false;
  return true;
}

void QueueFlatPlane(visplane_t* pl) {
  flatplane_t& f = flatplanes[numflatplanes++];
  f = SetupFlatPlane(pl);
  int32_t top = 0xFFFF, bottom = -1;
  for (int32_t x = pl->minx; x <= pl->maxx; x++) {
    const int32_t t = pl->top[x + 1], b = pl->bottom[x + 1];
    if (t <= b) {
      top = std::min(top, t);
      bottom = std::max(bottom, b);
    }
  }
  f.top = top;
  f.bottom = bottom;
}

void DrawFlatBands() {
  const int32_t want = std::min(R_FlatJobCount8(), MAXFLATBANDJOBS);
  // Twice as many bands as jobs, so that a job done early takes another.
  numflatbands = std::min(viewheight, want * 2);
  doneflatbands.store(0, std::memory_order_relaxed);
  nextflatband.store(0, std::memory_order_release);
  // The post publishes the planes and the bands to the wall workers; the
  // pool makes up the jobs to the processor count, with the main thread and
  // one more at least.
  R_PostWallTailJob8(FlatBandJob, nullptr);
  const int32_t jobs = std::max(want - R_RunningWallWorkers8(), std::min(want, 2));
  if (jobs <= 1 || numflatbands <= 1) {
    FlatBandJob(nullptr);
  } else {
    // Shared, not one fixed job a thread: the call returns once the bands
    // are drawn, not once every helper it woke has come and gone.
    MT_Share(FlatBandItems, nullptr, numflatbands, 1, jobs);
  }
  // Bands that wall workers took may still be drawing.
  for (int32_t done; (done = doneflatbands.load(std::memory_order_acquire)) < numflatbands;)
    doneflatbands.wait(done, std::memory_order_acquire);
  R_WithdrawWallTailJob8();
  numflatplanes = 0;
}

}  // namespace

void R_InitPlanes() {}

void R_FreeVisplaneRows() {
  for (int32_t i = 0; i < rowplanes; i++) {
    if (!visplanes[i].top) continue;
    Z_Free(visplanes[i].top);
    Z_Free(visplanes[i].bottom);
    visplanes[i].top = visplanes[i].bottom = nullptr;
  }
  maxvisplaneallocated = -1;
  rowplanes = 0;
  dirtyplanes = 0;
}

void R_ResetVisplaneRows() {
  for (int32_t i = 0; i < dirtyplanes; i++)
    if (visplanes[i].top) ClearRows(&visplanes[i]);
  dirtyplanes = 0;
}

void R_ClearPlanes() {
  // Rows the last walk left behind (no row reset ran after it), and rows
  // of another screen width, are not usable.
  if (rowwidth != soft_screenwidth) {
    R_FreeVisplaneRows();
    rowwidth = soft_screenwidth;
  }
  if (dirtyplanes > 0) R_ResetVisplaneRows();
  for (int32_t x = 0; x < viewwidth; x++) {
    floorclip[x] = int16_t(viewheight);
    ceilingclip[x] = -1;
  }
  std::memset(visplanehash, 0, sizeof(visplanehash));
  numvisplanes = 0;
  numclip3dfloors = 0;
  numslopeplanes = 0;
  lastopening = 0;
  const int32_t want = soft_screenwidth * soft_screenheight;
  if (!openings || openingssize != want) {
    if (openings) Z_Free(openings);
    openings = static_cast<int16_t*>(Z_Malloc(want * 2, ZT_STATIC, nullptr));
    openingssize = want;
  }
  for (fixed_t& h : cachedheight) h = NOHEIGHT;
}

visplane_t* R_FindPlane(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                        int32_t flags, uint8_t isfloor, angle_t angle, fixed_t originx, fixed_t originy, void* owner,
                        int32_t sectornum) {
  if (IsSky(picnum)) {
    height = isfloor ? 1 : 0;
    lightlevel = 0;
    xoffs = yoffs = 0;
    flags &= ~(PLANE_SLOPEDFLOOR | PLANE_SLOPEDCEILING);
    sectornum = -1;
    angle = 0;
    originx = originy = 0;
  }
  const uint32_t home = R_VisplaneHash(height, picnum, lightlevel, xoffs, yoffs, flags, sectornum, angle, originx,
                                       originy);
  for (uint32_t slot = home; slot < home + VISPLANEPROBES; slot++) {
    const int32_t entry = visplanehash[slot];
    if (entry == 0) {
      visplane_t* pl = StartPlane(height, picnum, lightlevel, xoffs, yoffs, flags, sectornum, angle, originx,
                                  originy, owner);
      visplanehash[slot] = int32_t(pl - visplanes) + 1;
      return pl;
    }
    if (entry - 1 >= numvisplanes) break;
    visplane_t* pl = &visplanes[entry - 1];
    if (SameKey(pl, height, picnum, lightlevel, xoffs, yoffs, flags, sectornum, angle, originx, originy)) return pl;
  }
  for (int32_t i = 0; i < numvisplanes; i++)
    if (SameKey(&visplanes[i], height, picnum, lightlevel, xoffs, yoffs, flags, sectornum, angle, originx, originy))
      return &visplanes[i];
  visplane_t* pl = StartPlane(height, picnum, lightlevel, xoffs, yoffs, flags, sectornum, angle, originx, originy,
                              owner);
  for (uint32_t slot = home; slot < home + VISPLANEPROBES; slot++)
    if (visplanehash[slot] == 0) {
      visplanehash[slot] = int32_t(pl - visplanes) + 1;
      break;
    }
  return pl;
}

visplane_t* R_CheckPlane(visplane_t* pl, int32_t start, int32_t stop) {
  if (numvisplanes >= MAXVISPLANES) I_Error("R_CheckPlane(): no more visplanes");
  const visplane_t key = *pl;
  visplane_t* n = NewVisplane();
  uint16_t* top = n->top;
  uint16_t* bottom = n->bottom;
  *n = key;
  n->top = top, n->bottom = bottom;
  visplanehash[R_VisplaneHash(n->height, n->picnum, n->lightlevel, n->xoffs, n->yoffs, n->flags, n->sectornum,
                              n->angle, n->originx, n->originy)] = int32_t(n - visplanes) + 1;
  n->minx = start;
  n->maxx = stop;
  return n;
}

visplane_t* R_ExtendPlane(visplane_t* pl, int32_t start, int32_t stop) {
  const int32_t intrl = start > pl->minx ? start : pl->minx;
  const int32_t unionl = start < pl->minx ? start : pl->minx;
  const int32_t intrh = stop < pl->maxx ? stop : pl->maxx;
  const int32_t unionh = stop > pl->maxx ? stop : pl->maxx;
  int32_t x = intrl;
  while (x < intrh && pl->top[x + 1] == 0xFFFF && pl->top[x + 2] == 0xFFFF) x += 2;
  while (x <= intrh && pl->top[x + 1] == 0xFFFF) x++;
  if (x <= intrh) return R_CheckPlane(pl, start, stop);
  pl->minx = unionl;
  pl->maxx = unionh;
  return pl;
}

void R_DrawPlanes() {
  fake3drowskip = usefake3d && zaxisshift && fake3drowmask;
  const bool bands = FlatBandsUsable();
  numflatplanes = 0;
  for (int32_t i = 0; i < numvisplanes; i++) {
    visplane_t* pl = &visplanes[i];
    if (pl->flags & (PLANE_SLOPEDFLOOR | PLANE_SLOPEDCEILING))
      R_DrawSlopedPlane(pl);
    else if (bands && pl->minx <= pl->maxx && !IsSky(pl->picnum))
      QueueFlatPlane(pl);
    else
      R_DrawPlane(pl);
  }
  if (numflatplanes > 0) DrawFlatBands();
}

void R_DrawPlane(visplane_t* pl) {
  if (pl->minx > pl->maxx) return;
  if (IsSky(pl->picnum))
    DrawSkyPlane(pl);
  else
    DrawFlatPlane(pl);
}

void R_MakeSpans(int32_t x, uint32_t t1, uint32_t b1, uint32_t t2, uint32_t b2, planemapper_t map) {
  MakeSpansInRows(
      t1, b1, t2, b2, uint32_t(viewheight), 0, INT64_MAX, [&](int32_t y) { map(y, spanstart[y], x - 1); },
      [&](int32_t y) { spanstart[y] = x; });
}

void R_MapPlane(int32_t y, int32_t x1, int32_t x2) {
  if (x2 < x1 || y >= viewheight || y == centery) return;
  if (fake3drowskip && !R_Fake3DRowNeeded(y)) return;
  const spanvalues_t v = FlatSpanValues(y, x1, planeheight, planexoffs, planeyoffs);
  ds_xfrac = v.xfrac;
  ds_yfrac = v.yfrac;
  DrawSpan(y, x1, x2, v.xstep, v.ystep, v.distance);
}

void R_MapPlaneRotated(int32_t y, int32_t x1, int32_t x2) {
  if (x2 < x1 || y >= viewheight || y == centery) return;
  if (fake3drowskip && !R_Fake3DRowNeeded(y)) return;
  const spanvalues_t v = RotatedSpanValues(y, x1, planeheight, planexoffs, planeyoffs, ds_rotviewsin, ds_rotviewcos,
                                           ds_rotviewx, ds_rotviewy);
  ds_xfrac = v.xfrac;
  ds_yfrac = v.yfrac;
  DrawSpan(y, x1, x2, v.xstep, v.ystep, v.distance);
}
