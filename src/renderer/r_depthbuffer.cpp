/*
 * Stores span keys for each pixel and cuts columns into the runs of rows whose stored keys do not
 * exceed their own. A span goes through depthspanwriter, which writes it at once or queues it in
 * pending; queued spans reach the buffer only in R_DepthBufferFlush, so that has to run before
 * columns are clipped against them. R_DepthBufferEndFrame hands the buffer to the clear thread,
 * and R_DepthBufferSetupFrame waits for that thread before the next frame writes.
 */
#include "renderer/r_depthbuffer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Base/i_threads.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/i_system.h"
#include "renderer/r_view.h"
#include "renderer/r_zbuffer.h"
#include "resources/i_video.h"
#include "resources/r_2dhooks.h"

bool depthbufferactive = false;

namespace {

struct pendingspan_t {
  uint32_t* first;
  uint32_t key;
  int32_t count;
  int32_t row;
};

uint32_t* buffer = nullptr;
int32_t bufferwidth = 0;
int32_t bufferrows = 0;
// Low above high means no queued rows: the flush then counts -1 - 3073 + 1 = -3073 rows and fills
// nothing.
int32_t dirtylow = 3073, dirtyhigh = -1;
std::vector<pendingspan_t> pending;
uint32_t framecounter = 0, clearedcounter = 0;
bool framesetup = false;
int32_t clearkeys = 0;
std::unique_ptr<TKThread> clearthread;
bool clearstarted = false;

uint32_t* RowOf(int32_t y) { return buffer + size_t(y) * size_t(bufferwidth); }

bool Inside(int32_t x, int32_t y) { return buffer && x >= 0 && x < bufferwidth && y >= 0 && y < bufferrows; }

void ImmediateSpan(int32_t y, int32_t x1, int32_t x2, uint32_t key) {
  if (!Inside(x1, y) || !Inside(x2, y) || x2 < x1) return;
  uint32_t* p = RowOf(y) + x1;
  for (int32_t i = 0; i <= x2 - x1; i++) p[i] = key;
}

void DeferredSpan(int32_t y, int32_t x1, int32_t x2, uint32_t key) {
  if (!Inside(x1, y) || !Inside(x2, y) || x2 < x1) return;
  if (y < dirtylow) dirtylow = y;
  if (y > dirtyhigh) dirtyhigh = y;
  pending.push_back({RowOf(y) + x1, key, x2 - x1 + 1, y});
}

// Runs on the clear thread and also resets the dirty range, so no span may be queued until
// WaitClear has returned.
int32_t ClearJob(void*) {
  if (buffer) std::memset(buffer, 0, size_t(clearkeys) * 4);
  dirtylow = 3073;
  dirtyhigh = -1;
  return 0;
}

struct band_t {
  int32_t first, last;
};

// Walks the whole list in queue order but writes only its own rows, so two bands never touch the
// same pixel and the last queued span wins an overlap, as with immediate writes.
int32_t FillBand(void* parm) {
  const auto* b = static_cast<const band_t*>(parm);
  for (const pendingspan_t& s : pending)
    if (s.row >= b->first && s.row <= b->last)
      for (int32_t i = 0; i < s.count; i++) s.first[i] = s.key;
  return 0;
}

void WaitClear() {
  if (clearthread && clearstarted) clearthread->Wait();
  clearstarted = false;
}

// Draws the current column in the runs of rows that are not behind the
// buffer, writing the key there when asked.
template <bool WRITE>
void ClipColumn(drawfunc_t drawer, uint32_t key) {
  const int32_t yl = dc_yl, yh = dc_yh;
  if (!buffer || dc_x < 0 || dc_x >= bufferwidth) return;
  int32_t run = -1;
  const int32_t last = yh < bufferrows ? yh : bufferrows - 1;
  for (int32_t y = yl < 0 ? 0 : yl; y <= last; y++) {
    uint32_t& k = RowOf(y)[dc_x];
    // Equal keys count as visible. With key 5 over stored keys 0, 0, 9, 0 in rows 10 to 13, the
    // drawer runs for 10..11 and then for 13..13.
    if (k <= key) {
      if constexpr (WRITE) k = key;
      if (run < 0) run = y;
      continue;
    }
    if (run >= 0) {
      dc_yl = run, dc_yh = y - 1;
      drawer();
      run = -1;
    }
  }
  if (run >= 0) {
    dc_yl = run, dc_yh = last;
    drawer();
  }
  // The runs were passed to the drawer in these globals, so the caller's range is put back.
  dc_yl = yl, dc_yh = yh;
}

template <bool WRITE>
void ClipColumns(drawfunc_t drawer, uint32_t key) {
  const int32_t x = dc_x, count = dc_batchcount > 0 ? dc_batchcount : 1;
  // Each column has its own runs, so the drawer must see a batch of one.
  dc_batchcount = 1;
  for (int32_t i = 0; i < count; i++) {
    dc_x = x + i;
    ClipColumn<WRITE>(drawer, key);
  }
  dc_x = x;
  dc_batchcount = count;
}

}  // namespace

void (*depthspanwriter)(int32_t y, int32_t x1, int32_t x2, uint32_t key) = ImmediateSpan;

void R_DepthBufferInit() {
  R_DepthBufferShutDown();
  bufferwidth = soft_screenwidth > 0 ? soft_screenwidth : 1;
  bufferrows = (soft_screenheight > 0 ? soft_screenheight : 1);
  if (bufferrows > MAXHEIGHT) bufferrows = MAXHEIGHT;
  const size_t keys = size_t(bufferwidth) * size_t(bufferrows + 20) + 16384;
  buffer = static_cast<uint32_t*>(std::calloc(keys, 4));
  // With zero sizes Inside rejects every pixel, so a failed allocation only turns the buffer off.
  if (!buffer) bufferwidth = bufferrows = 0;
  dirtylow = 3073;
  dirtyhigh = -1;
  clearthread = std::make_unique<TKThread>();
  clearstarted = false;
  framesetup = false;
  depthbufferactive = false;
  framecounter = clearedcounter = 0;
}

void R_DepthBufferShutDown() {
  // The clear job writes into the buffer, so it must end before the memory is freed.
  WaitClear();
  clearthread.reset();
  std::free(buffer);
  buffer = nullptr;
  bufferwidth = bufferrows = 0;
  pending.clear();
  pending.shrink_to_fit();
  depthbufferactive = false;
  framesetup = false;
}

void R_InstallDepthBuffer() {
  r_initdepthbufferhook = R_DepthBufferInit;
  r_shutdowndepthbufferhook = R_DepthBufferShutDown;
}

void R_DepthBufferSetupFrame() {
  WaitClear();
  depthspanwriter = usemultithread ? DeferredSpan : ImmediateSpan;
  framecounter++;
  framesetup = true;
}

void R_DepthBufferStart() {
  if (depthbufferactive || !buffer) return;
  R_DepthBufferSetupFrame();
  depthbufferactive = true;
}

uint32_t R_PlaneSpanDepthKey(fixed_t height, int32_t y) {
  const int32_t rows = std::abs(centery - y);
  if (rows == 0 || height == 0) return rows == 0 ? 0 : 0xFFFFFFFFu;
  // The key is rows * 2^32 / |height|: a height of 64.0 (4194304) seen 100 rows from centery gives
  // 102400, and 200 rows give 204800.
  return uint32_t(int64_t(std::nearbyint(65536.0 / (std::fabs(double(height)) / rows) * 65536.0)));
}

void R_DepthBufferFlush() {
  const int32_t n = dirtyhigh - dirtylow + 1;
  if (n > 0 && !pending.empty()) {
    if (n < 16 || !MT_PoolActive()) {
      band_t all{dirtylow, dirtyhigh};
      FillBand(&all);
    } else {
      const int32_t bands = numcpus > 4 ? 8 : 4;
      band_t b[8];
      // Rows 100..199 in four bands become 100..124, 125..149, 150..174 and 175..199. Each band
      // ends just before the next begins, also when n does not divide evenly.
      for (int32_t i = 0; i < bands; i++) b[i] = {dirtylow + n * i / bands, dirtylow + n * (i + 1) / bands - 1};
      if (bands == 8)
        MT_Execute(FillBand, &b[0], FillBand, &b[1], FillBand, &b[2], FillBand, &b[3], FillBand, &b[4], FillBand,
                   &b[5], FillBand, &b[6], FillBand, &b[7]);
      else
        MT_Execute(FillBand, &b[0], FillBand, &b[1], FillBand, &b[2], FillBand, &b[3]);
    }
  }
  pending.clear();
}

void R_DepthBufferEndFrame() {
  depthbufferactive = false;
  framesetup = false;
  // Equal counters mean that no frame was set up since the last clear, so there is nothing new to
  // wipe.
  if (framecounter == clearedcounter || !buffer || !clearthread) return;
  clearedcounter = framecounter;
  clearkeys = bufferwidth * (viewheight < bufferrows ? viewheight : bufferrows);
  clearstarted = true;
  clearthread->ActivateJob(ClearJob, nullptr);
}

void R_DepthBufferWait() { WaitClear(); }

void R_DepthClipColumn(drawfunc_t drawer) { ClipColumn<true>(drawer, R_ColumnDepthKey(dc_iscale)); }
void R_DepthClipColumnKey(drawfunc_t drawer, uint32_t key) { ClipColumn<true>(drawer, key); }
void R_DepthClipColumnNoWrite(drawfunc_t drawer) { ClipColumn<false>(drawer, R_ColumnDepthKey(dc_iscale)); }
void R_DepthClipColumnKeyNoWrite(drawfunc_t drawer, uint32_t key) { ClipColumn<false>(drawer, key); }
void R_DepthClipColumns(drawfunc_t drawer, uint32_t key) { ClipColumns<true>(drawer, key); }
void R_DepthClipColumnsNoWrite(drawfunc_t drawer, uint32_t key) { ClipColumns<false>(drawer, key); }

uint32_t R_DepthBufferAt(int32_t x, int32_t y) { return Inside(x, y) ? RowOf(y)[x] : 0; }
