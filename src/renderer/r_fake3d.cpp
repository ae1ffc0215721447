/*
 * Imitates looking up and down by warping the finished view: each output row is taken from another
 * row of the same picture and stretched sideways. R_Fake3DInit works out the pitches and makes the
 * threads. For each frame R_Fake3DSetupPitch finds the table for the look direction or starts
 * building it, R_Fake3DSetupClip waits for it and publishes the row mask and clip limits, and
 * R_Fake3DApply warps the drawn picture in two halves. Tables are kept per look direction and hold
 * for one view size. The table thread writes to them, so they must not be touched while
 * tablepending is set.
 */
#include "renderer/r_fake3d.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "Base/i_threads.h"
#include "Base/m_defaults.h"
#include "play/d_player.h"
#include "renderer/r_draw.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "resources/i_video.h"
#include "resources/r_2dhooks.h"

double fake3dpitch[FAKE3DLOOKS];
// Points into the rowmask of a table, so it has to be dropped before that table is rebuilt. Null
// means that all rows are needed.
const uint8_t* fake3drowmask = nullptr;
int32_t fake3dfirstrow = -1, fake3dlastrow = 0;
bool fake3dclipping = false;
int16_t fake3dspritebottom[MAXWIDTH];
int16_t fake3dspritetop[MAXWIDTH];

namespace {

// Slots are created on first use and share one index for directions beyond the limits, as
// R_Fake3DLookIndex clamps.
std::unique_ptr<fake3dtable_t> tables[FAKE3DLOOKS];
int32_t curlook = 0, lastwidth = -1, lastheight = -1;
std::unique_ptr<TKThread> tablethread, remapthread8, remapthread32;
bool tablepending = false;
// Input of BuildJob, written before the job is started.
int32_t pendinglook = 0;

// The first buffer serves the left half and the second the right, so the two threads do not share
// one.
uint8_t linebuffer8[2][MAXWIDTH];
uint32_t linebuffer32[2][MAXWIDTH];

bool EffectOn(int32_t look) { return usefake3d && zaxisshift && look != 0; }

int32_t LookOf(const player_t* p) { return p ? p->lookdir16 : 0; }

fake3dtable_t& Slot(int32_t look) {
  std::unique_ptr<fake3dtable_t>& t = tables[R_Fake3DLookIndex(look)];
  if (!t) t = std::make_unique<fake3dtable_t>();
  return *t;
}

bool Usable(int32_t look) {
  const std::unique_ptr<fake3dtable_t>& t = tables[R_Fake3DLookIndex(look)];
  return t && t->valid && t->width == viewwidth && t->height == viewheight;
}

void Build(int32_t look) {
  if (!Usable(look)) R_BuildFake3DTable(Slot(look), look, viewwidth, viewheight);
}

int32_t BuildJob(void*) {
  Build(pendinglook);
  return 0;
}

void WaitTable() {
  // Must come before any change to the tables or the view size the job reads.
  if (tablepending && tablethread) tablethread->Wait();
  tablepending = false;
}

int32_t Round(double v) { return int32_t(std::nearbyint(v)); }

// Rows of the view window of either depth.
template <typename P>
P* Row(int32_t y);
template <>
uint8_t* Row<uint8_t>(int32_t y) { return R_Pixel8(0, y); }
template <>
uint32_t* Row<uint32_t>(int32_t y) { return R_Pixel32(0, y); }

template <typename P>
void RemapRow(const fake3dtable_t& t, int32_t y, int32_t x1, int32_t x2, P* buffer) {
  const int32_t s = t.rowmap[size_t(y)];
  const P* src = Row<P>(s);
  const int32_t n = x2 - x1 + 1;
  // The source is copied out first because the row may be its own source, and writing in place
  // would spoil pixels still to be read.
  for (int32_t i = 0; i < n; i++) buffer[i] = src[x1 + i];
  P* dst = Row<P>(y) + x1;
  const int64_t step = t.step[size_t(s)];
  // The source position of column x1 in 16.16, counted from the start of the buffer. With left 10,
  // step 61440 and x1 160 it is 655360 - 160 * 4096 = 0, so column 160 reads source column 160.
  int64_t p = int64_t(t.left[size_t(s)]) * 65536 + int64_t(x1) * (step - 65536);
  const auto put = [&](int32_t i) {
    int64_t q = p + int64_t(i) * step;
    // Positions outside the copied piece are held at its ends. A half thus reads no column of the
    // other half, which may be changing at the same time.
    if (q < 0) q = 0;
    int64_t at = q >> 16;
    if (at > n - 1) at = n - 1;
    dst[i] = buffer[at];
  };
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int32_t k = 0; k < 16; k++) put(i + k);
  for (; i < n; i++) put(i);
}

// The rows in an order in which no row is written before every output row
// that takes it as its source.
template <typename P>
void RemapHalf(const fake3dtable_t& t, int32_t x1, int32_t x2, P* buffer) {
  // For a row map that does not decrease downwards, rows fed from below are done from the top down
  // and rows fed from above from the bottom up. With the map 0, 0, 1, 2 the order is 3, 2, 1, 0,
  // so row 3 reads row 2 before row 2 is overwritten.
  const int32_t h = t.height;
  int32_t u = 0, d = h - 1;
  while (u <= d && t.rowmap[size_t(u)] > u) RemapRow(t, u++, x1, x2, buffer);
  while (d >= u && t.rowmap[size_t(d)] < d) RemapRow(t, d--, x1, x2, buffer);
  if (u > d) return;
  // What is left starts with a row fed from itself or above. Row j is the first one fed from
  // below; the rows up to it go upwards, the rest downwards.
  int32_t j = d;
  for (int32_t y = u; y <= d; y++)
    if (t.rowmap[size_t(y)] > y) {
      j = y;
      break;
    }
  for (int32_t y = j; y >= u; y--) RemapRow(t, y, x1, x2, buffer);
  for (int32_t y = j + 1; y <= d; y++) RemapRow(t, y, x1, x2, buffer);
}

// Inputs of the left-half jobs; they must stay unchanged until the job has finished.
const fake3dtable_t* applytable = nullptr;
int32_t applysplit = 0;

int32_t LeftHalf8(void*) {
  RemapHalf<uint8_t>(*applytable, 0, applysplit, linebuffer8[0]);
  return 0;
}
int32_t LeftHalf32(void*) {
  RemapHalf<uint32_t>(*applytable, 0, applysplit, linebuffer32[0]);
  return 0;
}

}  // namespace

int32_t R_Fake3DLookIndex(int32_t look) {
  if (look < FAKE3DMINLOOK) look = FAKE3DMINLOOK;
  if (look > FAKE3DMAXLOOK) look = FAKE3DMAXLOOK;
  return look - FAKE3DMINLOOK;
}

void R_Fake3DInit() {
  R_Fake3DShutDown();
  // The pitch of each look direction from the circle through three
  // (direction, angle) points.
  const long double x1 = FAKE3DMINLOOK, y1 = -55 * std::numbers::pi_v<long double> / 270;
  const long double x2 = 0, y2 = 0;
  const long double x3 = FAKE3DMAXLOOK, y3 = 45 * std::numbers::pi_v<long double> / 180;
  // Zero when the three points lie on one line and no circle exists; a pitch of 1 then means no
  // distortion.
  const long double g = (y3 - y2) * (x2 - x1) - (y2 - y1) * (x3 - x2);
  if (std::fabs(double(g)) < 1e-10) {
    for (double& p : fake3dpitch) p = 1.0;
  } else {
    const long double d = 2 * (x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2));
    const long double s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2, s3 = x3 * x3 + y3 * y3;
    const long double cx = (s1 * (y2 - y3) + s2 * (y3 - y1) + s3 * (y1 - y2)) / d;
    const long double cy = (s1 * (x3 - x2) + s2 * (x1 - x3) + s3 * (x2 - x1)) / d;
    const long double r2 = (x1 - cx) * (x1 - cx) + (y1 - cy) * (y1 - cy);
    const long double lo = y1 - 0.001L, hi = y3 + 0.001L;
    for (int32_t l = FAKE3DMINLOOK; l <= FAKE3DMAXLOOK; l++) {
      const long double under = r2 - (l - cx) * (l - cx);
      // Rounding can push the value slightly below zero at the edge of the circle, where a square
      // root would give NaN.
      const long double root = under > 0 ? std::sqrt(under) : 0;
      long double y = cy - root;
      // The circle has two angles for each direction; the one inside the range of the given points
      // is kept, with 0.001 to spare for rounding.
      if (y < lo || y > hi) y = cy + root;
      fake3dpitch[l - FAKE3DMINLOOK] = double(std::cos(y));
    }
  }
  // Safe to free here because the shutdown above has waited for the table job.
  for (auto& t : tables) t.reset();
  tablethread = std::make_unique<TKThread>();
  remapthread8 = std::make_unique<TKThread>();
  remapthread32 = std::make_unique<TKThread>();
  tablepending = false;
  // No view has this size, so the next R_Fake3DSetupPitch cannot return early.
  lastwidth = lastheight = -1;
  fake3drowmask = nullptr;
}

void R_Fake3DShutDown() {
  // The job has to end before its thread object is destroyed.
  WaitTable();
  tablethread.reset();
  remapthread8.reset();
  remapthread32.reset();
  fake3drowmask = nullptr;
  lastwidth = lastheight = -1;
}

void R_InstallFake3D() {
  r_initfake3dhook = R_Fake3DInit;
  r_shutdownfake3dhook = R_Fake3DShutDown;
}

void R_BuildFake3DTable(fake3dtable_t& t, int32_t look, int32_t width, int32_t height) {
  const int32_t h = height, w = width;
  t.width = w, t.height = h;
  t.rowmap.assign(size_t(h), 0);
  t.rowmask.assign(size_t(h), 0);
  t.left.assign(size_t(h), 0);
  t.right.assign(size_t(h), w - 1);
  t.step.assign(size_t(h), 65536);
  t.columnlimit.assign(size_t(w), 0);
  const double dcos = fake3dpitch[R_Fake3DLookIndex(look)];
  // For height 200 and pitch cosine 0.8, e is 1.2 and ystep is -0.002.
  const double e = 2 - dcos, ystep = 2 * (dcos - 1) / h, f = 1 / e;
  t.factor = e;
  double q = 0;
  const double root3 = std::sqrt(3.0);
  for (int32_t i = 0; i < h; i++) {
    if (i > 0) q += ystep * i;
    // The surplus r - i is zero at the first and last row and largest near the middle. In the
    // example, row 100 has q = -10.1 and r = 109.9; it maps to 98 for a positive look and to 69
    // for a negative one.
    const double r = e * i + q;
    t.rowmap[size_t(i)] = look > 0 ? Round(((r - i) * root3 + i) * f) : Round(f * (i - (r - i) * root3));
  }
  if (look < 0) {
    // Moves the map so that it ends at the bottom of the view. In the example the last row maps to
    // 166, the shift is 35 and row 100 becomes 104; the last row lands on 201 and is clamped
    // below.
    const int32_t shift = h - t.rowmap[size_t(h - 1)] + 1;
    for (int32_t& m : t.rowmap) m += shift;
  }
  int32_t lo = h, hi = -1;
  for (int32_t& m : t.rowmap) {
    m = m < 0 ? 0 : (m > h - 1 ? h - 1 : m);
    if (m < lo) lo = m;
    if (m > hi) hi = m;
  }
  hi = hi + 1 > h - 1 ? h - 1 : hi + 1;
  int32_t n = t.rowmap[size_t(h - 1)] - t.rowmap[0] + 1;
  // The limits keep n usable as a divisor and k at least 1 for views of two rows or more.
  if (n > h - 1) n = h - 1;
  if (n < 1) n = 1;
  const int32_t k = h - n;
  // Marks the rows the warp reads; R_Fake3DRowNeeded reports the others as not needed.
  for (int32_t m : t.rowmap) t.rowmask[size_t(m)] = 1;
  // Columns cut from each side at the narrow end: width 320 and e = 1.2 give 53.
  const int32_t mm = Round(w - w / e);
  const int32_t j = w / 32 + 1;
  const auto setrow = [&](int32_t row, int32_t l, int32_t r) {
    if (row < 0 || row >= h) return;
    l = l < 0 ? 0 : l;
    r = r > w - 1 ? w - 1 : r;
    t.left[size_t(row)] = l;
    t.right[size_t(row)] = r;
    // Source pixels per output pixel in 16.16. Sides 53 and 266 at width 320 give 213 * 65536 /
    // 320, or 43622.
    t.step[size_t(row)] = Round(double(r - l) * 65536 / w);
  };
  const auto limit = [&](int32_t col, int32_t v) {
    if (col >= 0 && col < w) t.columnlimit[size_t(col)] = int16_t(v);
  };
  if (look < 0) {
    t.topleft = mm, t.topright = w - mm - 1, t.bottomleft = 0, t.bottomright = w - 1;
    for (int32_t p = 0; p < n; p++)
      setrow(k + p, Round(double(p) * (0 - mm) / n + mm), Round(double(p) * ((w - 1) - (w - mm - 1)) / n + (w - mm - 1)));
    for (int32_t row = 0; row < k && k < h; row++) setrow(row, t.left[size_t(k)], t.right[size_t(k)]);
    for (int16_t& c : t.columnlimit) c = int16_t(lo - 1);
    // Rows can share a column and the last write stays. Walking upwards keeps the smallest row on
    // the left edge; the downward walk after it keeps the largest on the right.
    for (int32_t s = h - 1; s >= lo + 1; s--) limit(t.left[size_t(s)], s - j);
    for (int32_t row = lo + 1; row <= h - 1; row++) limit(t.right[size_t(row)], row - j);
    for (int16_t& c : t.columnlimit) c = int16_t(c > h ? h : (c <= lo ? lo - 1 : c));
    t.firstrow = lo - 2 > -1 ? lo - 2 : -1;
    t.lastrow = h;
  } else {
    t.topleft = 0, t.topright = w - 1, t.bottomleft = mm, t.bottomright = w - mm - 1;
    for (int32_t qq = 0; qq <= n && qq < h; qq++) {
      // Widens the row on both sides by an amount that is zero at the top and grows with the look
      // direction; setrow trims what passes the view's edges.
      const double u = std::sin(double(qq) / (k + h)) * (double(look) / 1440) * h / 10;
      setrow(qq, Round(double(qq) * mm / n - u), Round(double(qq) * ((w - mm - 1) - (w - 1)) / n + (w - 1) + u));
    }
    for (int32_t row = n; row < h && n >= 1; row++) setrow(row, t.left[size_t(n - 1)], t.right[size_t(n - 1)]);
    for (int16_t& c : t.columnlimit) c = int16_t(hi);
    for (int32_t row = lo + 1; row <= h - 1; row++) {
      limit(t.left[size_t(row)], row + j);
      limit(t.right[size_t(row)], row + j);
    }
    for (int16_t& c : t.columnlimit) c = int16_t(c > hi ? hi : (c < -1 ? -1 : c));
    t.firstrow = -1;
    t.lastrow = hi + 1 < h ? hi + 1 : h;
  }
  t.valid = true;
}

const fake3dtable_t* R_Fake3DTable(int32_t look) {
  Build(look);
  return tables[R_Fake3DLookIndex(look)].get();
}

bool R_Fake3DRowNeeded(int32_t y) {
  return !fake3drowmask || (y >= 0 && y < lastheight && fake3drowmask[y]);
}

void R_Fake3DRemap8(const fake3dtable_t& t, int32_t x1, int32_t x2) {
  RemapHalf<uint8_t>(t, x1, x2, linebuffer8[1]);
}

void R_Fake3DRemap32(const fake3dtable_t& t, int32_t x1, int32_t x2) {
  RemapHalf<uint32_t>(t, x1, x2, linebuffer32[1]);
}

double R_Fake3DZoomFactor(const player_t* player) {
  if (!player) return 1.0;
  const int32_t look = LookOf(player);
  if (!EffectOn(look)) return 1.0;
  // The same value that R_BuildFake3DTable stores as the table's factor.
  return 2 - fake3dpitch[R_Fake3DLookIndex(look)];
}

void R_Fake3DSetupPitch(const player_t* player) {
  const int32_t look = LookOf(player);
  if (look == curlook && viewwidth == lastwidth && viewheight == lastheight) return;
  // A job for the previous direction may still be filling its table, so it has to finish before
  // the tables are marked invalid.
  WaitTable();
  if (viewwidth != lastwidth || viewheight != lastheight)
    for (auto& t : tables)
      if (t) t->valid = false;
  curlook = look;
  lastwidth = viewwidth;
  lastheight = viewheight;
  // Until the new table is ready, the null mask makes R_Fake3DRowNeeded ask for every row, which
  // costs time but loses nothing.
  fake3drowmask = nullptr;
  if (look == 0) return;
  if (Usable(look)) {
    fake3drowmask = tables[R_Fake3DLookIndex(look)]->rowmask.data();
  } else if (usemultithread && tablethread) {
    // The mask is published once the frame has waited for the table.
    pendinglook = look;
    tablepending = true;
    tablethread->ActivateJob(BuildJob, nullptr);
  } else {
    Build(look);
    fake3drowmask = tables[R_Fake3DLookIndex(look)]->rowmask.data();
  }
}

void R_WaitFake3DThread() {
  if (!tablepending) return;
  WaitTable();
  if (Usable(curlook)) fake3drowmask = tables[R_Fake3DLookIndex(curlook)]->rowmask.data();
}

void R_Fake3DSetupClip(const player_t* player) {
  const int32_t look = LookOf(player);
  // The frame set-up passes the pitch over when the view looks straight
  // ahead or the effect is off: the current direction follows here.
  if (!usefake3d || !zaxisshift) {
    WaitTable();
    curlook = look;
    fake3drowmask = nullptr;
  } else if (look != curlook || viewwidth != lastwidth || viewheight != lastheight) {
    R_Fake3DSetupPitch(player);
  }
  R_WaitFake3DThread();
  // Limits for an unclipped view; only one of the two arrays is replaced below.
  for (int32_t x = 0; x < viewwidth; x++) fake3dspritebottom[x] = int16_t(viewheight), fake3dspritetop[x] = -1;
  fake3dclipping = EffectOn(look);
  if (!fake3dclipping) {
    fake3dfirstrow = -1;
    fake3dlastrow = viewheight;
    return;
  }
  // Builds the table on the spot if R_Fake3DSetupPitch was passed over, as when the effect is
  // switched on with the look direction unchanged.
  const fake3dtable_t* t = R_Fake3DTable(look);
  fake3drowmask = t->rowmask.data();
  int16_t* clip = look < 0 ? fake3dspritebottom : fake3dspritetop;
  for (int32_t x = 0; x < viewwidth && x < t->width; x++) clip[x] = t->columnlimit[size_t(x)];
  fake3dfirstrow = t->firstrow;
  fake3dlastrow = t->lastrow;
}

void R_Fake3DApply() {
  // Does not wait for the table job, so R_Fake3DSetupClip or R_WaitFake3DThread must have run
  // after the last pitch set-up.
  if (!EffectOn(curlook) || !Usable(curlook)) return;
  const fake3dtable_t& t = *tables[R_Fake3DLookIndex(curlook)];
  applytable = &t;
  // Half the width rounded down to a multiple of 4. The left half includes this column: width 350
  // gives 0 to 172 and 173 to 349.
  applysplit = (viewwidth / 2) & ~3;
  const int32_t right0 = applysplit + 1, right1 = viewwidth - 1;
  TKThread* thread = videomode32 ? remapthread32.get() : remapthread8.get();
  if (usemultithread && thread) {
    thread->ActivateJob(videomode32 ? LeftHalf32 : LeftHalf8, nullptr);
    if (videomode32)
      R_Fake3DRemap32(t, right0, right1);
    else
      R_Fake3DRemap8(t, right0, right1);
    // The picture is complete only when the left half is done too, and the job still reads
    // applytable until then.
    thread->Wait();
  } else if (videomode32) {
    LeftHalf32(nullptr);
    R_Fake3DRemap32(t, right0, right1);
  } else {
    LeftHalf8(nullptr);
    R_Fake3DRemap8(t, right0, right1);
  }
}
