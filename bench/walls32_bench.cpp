// The 32-bit wall batches: each height class and column count against the
// same columns drawn one pixel at a time (each fraction computed afresh)
// and against a plain fill of the same pixels; the wall-column cache's hits
// and misses; a 1920 x 1080 frame with its walls on 1, 2, 4 and 8 wall
// threads against the serial frame; and the heap allocations of a steady
// threaded frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "renderer/drawers32/r_flatqueue32.h"
#include "renderer/drawers32/r_span32.h"
#include "renderer/r_precalc.h"
#include "renderer/r_stages.h"
#include "renderer/walls32/r_wall32.h"
#include "support/drawers.h"
#include "support/frames.h"

#include "bench_allocations.h"

namespace {

constexpr int32_t ROWS = 186;

struct drawerbench_t {
  testsupport::DrawerFrame frame{256, 200};
  int32_t savedheight = soft_screenheight;
  std::vector<uint32_t> texels = std::vector<uint32_t>(1025);
  drawerbench_t() {
    soft_screenheight = 200;
    std::mt19937 rng(1);
    // The generator's fixed seed gives the same texels in each run; the mask leaves the top byte
    // of a texel zero.
    for (uint32_t& t : texels) t = uint32_t(rng()) & 0x00FFFFFFu;
  }
  ~drawerbench_t() { soft_screenheight = savedheight; }
  // Builds n neighbouring columns from x = 10 on, with slightly different scales. Odd columns sit
  // one row lower, so the tops and bottoms of a batch are uneven: column 0 covers rows 5 to 190,
  // column 1 rows 6 to 191. The height changes only the texture wrap, not the rows covered.
  wallcolumnbatch32_t Batch(int32_t height, int32_t n) {
    wallcolumnbatch32_t b{};
    b.count = n;
    b.texheight = height;
    for (int32_t i = 0; i < n; i++)
      b.columns[i] = {texels.data(), 0, 5 + ROWS - 1 + (i & 1), 5 + (i & 1), 10 + i, 0x9000 + 37 * i, 3 * FRACUNIT,
                      0x9000, 0};
    return b;
  }
  // Holds because the one-row shift moves both ends of a column: eight columns are 8 * 186 = 1488
  // pixels.
  int64_t Pixels(const wallcolumnbatch32_t& b) const { return int64_t(b.count) * ROWS; }
};

void BM_WallBatch32(benchmark::State& state) {
  drawerbench_t d;
  wallcolumnbatch32_t b = d.Batch(int32_t(state.range(0)), int32_t(state.range(1)));
  // The drawer is picked once per height and count, outside the timed loop, so the choice costs
  // nothing in the result.
  const wallbatchdrawer32_t draw = R_WallBatchDrawer32(b.texheight, b.count);
  for (auto _ : state) {
    draw(b);
    // Makes the compiler treat the pixels as read, so that it can't drop the repeated drawing.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * d.Pixels(b));
}

// Each column alone, one pixel at a time.
void BM_WallBatch32Reference(benchmark::State& state) {
  drawerbench_t d;
  const wallcolumnbatch32_t b = d.Batch(int32_t(state.range(0)), int32_t(state.range(1)));
  const uint32_t h = uint32_t(b.texheight);
  for (auto _ : state) {
    for (int32_t i = 0; i < b.count; i++) {
      const auto& c = b.columns[i];
      for (int32_t y = c.yl; y <= c.yh; y++) {
        // 16.16 fixed point in unsigned arithmetic, where rows above centery wrap instead of
        // overflowing a signed value. With texturemid at 3.0 and a scale of 0x9000, two rows below
        // centery give 0x30000 + 0x12000 = 0x42000, which is texel 4. The modulo also serves
        // heights that are no power of two, such as 96.
        const uint32_t frac = uint32_t(c.texturemid) + uint32_t(y - centery) * uint32_t(c.iscale);
        *R_Pixel32(b.columns[0].x + i, y) = R_LightColor32(c.source[(frac >> 16) % h], c.light32, c.fog != 0);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * d.Pixels(b));
}

// The same pixels filled with one colour.
void BM_WallBatch32Fill(benchmark::State& state) {
  drawerbench_t d;
  const wallcolumnbatch32_t b = d.Batch(int32_t(state.range(0)), int32_t(state.range(1)));
  for (auto _ : state) {
    for (int32_t i = 0; i < b.count; i++)
      for (int32_t y = b.columns[i].yl; y <= b.columns[i].yh; y++) *R_Pixel32(b.columns[0].x + i, y) = 0x00123456u;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * d.Pixels(b));
}
BENCHMARK(BM_WallBatch32)->ArgsProduct({{128, 256, 512, 96}, {1, 2, 4, 8}})->ArgNames({"height", "n"});
BENCHMARK(BM_WallBatch32Reference)->ArgsProduct({{128, 256, 512, 96}, {1, 2, 4, 8}})->ArgNames({"height", "n"});
// One height is enough here, since a fill reads no texture and the batch covers the same rows at
// any height.
BENCHMARK(BM_WallBatch32Fill)->ArgsProduct({{128}, {1, 2, 4, 8}})->ArgNames({"height", "n"});

// --- the wall-column cache -------------------------------------------------------

struct cachebench_t {
  // Members are initialised in the order they are declared, so the level is set up before the
  // texture name is looked up.
  testsupport::framelevel_t level{testsupport::CodedTerraces(4)};
  int32_t texture = R_TextureNumForName("CODEV");
  cachebench_t() {
    R_InitCachedWallColumns32();
    dc_subcolumn = dc_subcolumnraw = 0;
  }
  ~cachebench_t() { R_ClearCachedWallColumns32(); }
};

void BM_CacheWallColumn32Hit(benchmark::State& state) {
  cachebench_t c;
  // Brings the column in before timing starts, so each timed call asks for one that was just
  // cached.
  R_CacheWallColumn32(c.texture, 5);
  for (auto _ : state) {
    R_CacheWallColumn32(c.texture, 5);
    benchmark::DoNotOptimize(dc_source32);
  }
}
BENCHMARK(BM_CacheWallColumn32Hit);

// Columns whose keys share one bucket, past its sixteen slots: every
// lookup rebuilds slot 15 (128 texels through the colour table).
void BM_CacheWallColumn32Miss(benchmark::State& state) {
  cachebench_t c;
  // Fills the sixteen slots of the bucket with keys that the timed loop doesn't ask for again.
  for (int32_t j = 0; j < 16; j++) R_CacheWallColumn32(c.texture, j * 8192);
  int32_t j = 16;
  for (auto _ : state) {
    R_CacheWallColumn32(c.texture, j * 8192);
    benchmark::DoNotOptimize(dc_source32);
    // Cycles through the 32 keys 16 to 47. A key comes back only after 31 others have passed
    // through the slot, so it is never still there.
    j = j == 47 ? 16 : j + 1;
  }
}
BENCHMARK(BM_CacheWallColumn32Miss);

// --- whole frames: workers 0 is the serial frame -----------------------------------

struct framebench_t {
  testsupport::framelevel_t level;
  std::vector<uint32_t> frame;
  uint32_t* savedscreen = screen32;
  int32_t savedcpus = numcpus;
  // True when this fixture built the light tables itself; the destructor then frees them, and
  // otherwise leaves them to whoever made them.
  bool ownprecalc = false;
  framebench_t(int32_t w, int32_t h, int32_t workers) : level(testsupport::CodedTerraces(16), w, h) {
    frame.assign(size_t(w) * size_t(h), 0);
    screen32 = frame.data();
    if (!precalclight[0][0]) {
      R_InitPrecalc();
      ownprecalc = true;
    }
    // Zero workers is the serial frame, which still needs a processor count of at least 1.
    numcpus = std::max(workers, 1);
    force_numwallrenderingthreads_32bit = workers;
    usemultithread = workers > 0;
    optimizedcolumnrendering = true;
    MT_Init();
    R_InitFlatsCache32();
    R_InitRippleEffects();
    R_InitWallsCache32();
    // Comes after usemultithread is set, because the drawer set it selects depends on that
    // setting.
    level.Detail(3);
    level.Place(1000, 1000, 100, 0);
  }
  ~framebench_t() {
    // Queued tasks may still be using the caches and the frame buffer, so they must finish before
    // anything below is released.
    R_JoinFrameTasks();
    usemultithread = false;
    force_numwallrenderingthreads_32bit = 0;
    R_ShutDownWallsCache32();
    R_ShutDownFlatsCache32();
    MT_ShutDown();
    R_ClearCachedWallColumns32();
    if (ownprecalc) R_ShutDownPrecalc();
    // The frame vector is freed right after this body, so the global pointer must stop pointing
    // into it.
    screen32 = savedscreen;
    numcpus = savedcpus;
  }
  void Frame() {
    // A 256th of a full turn. The unsigned angle wraps, so the view repeats after 256 frames.
    level.mo.angle += 0x01000000u;
    R_RenderPlayerView(&level.player);
  }
};

void BM_WallFrame32(benchmark::State& state) {
  framebench_t f(int32_t(state.range(0)), int32_t(state.range(1)), int32_t(state.range(2)));
  for (auto _ : state) f.Frame();
  state.SetItemsProcessed(int64_t(state.iterations()));
}
// Timed by the wall clock, because the main thread's CPU time leaves out the work done on the wall
// threads.
BENCHMARK(BM_WallFrame32)
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2, 4, 8}})
    ->ArgNames({"w", "h", "workers"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_WallFrame32Allocations(benchmark::State& state) {
  framebench_t f(320, 200, 4);
  // One full turn, so each view of the timed loop has been drawn once and buffers have grown as
  // far as those views need.
  for (int i = 0; i < 256; i++) f.Frame();
  int64_t frames = 0, framealloc = 0;
  for (auto _ : state) {
    // Counted around the frame alone, which keeps allocations made elsewhere in the loop out of
    // the figure.
    const int64_t before = allocations;
    f.Frame();
    framealloc += allocations - before;
    frames++;
  }
  state.counters["allocs_per_frame"] = double(framealloc) / double(frames);
}
BENCHMARK(BM_WallFrame32Allocations)->Unit(benchmark::kMicrosecond);

}  // namespace
