// The threaded 8-bit frame against the serial one (the same batched paths
// drawn on the main thread) by screen size, detail level and worker count;
// the batched wall, tall and sky drawers against per-pixel loops; the
// expanded column cache's hits and misses; and the heap allocations of a
// steady-state threaded frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "renderer/drawers/r_skybatch.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/r_detail.h"
#include "renderer/r_drawers.h"
#include "support/drawers.h"
#include "support/frames.h"

#include "bench_allocations.h"
#include "bench_frames.h"

namespace {

// --- whole frames: workers 0 is the serial frame --------------------------------

struct threadsetup_t {
  int32_t savedcpus = numcpus;
  explicit threadsetup_t(int32_t workers) {
    numcpus = std::max(workers, 1);
    force_numwallrenderingthreads_8bit = workers;
    usemultithread = workers > 0;
    MT_Init();
  }
  ~threadsetup_t() {
    R_JoinFrameTasks();
    usemultithread = false;
    force_numwallrenderingthreads_8bit = 0;
    R_ShutDownWallsCache8();
    MT_ShutDown();
    numcpus = savedcpus;
  }
};

// The mean time of `frames` serial frames of the same turning view, drawn
// with the serial drawer set; the threaded set is put back after them.
double SerialFrameSeconds(testsupport::framelevel_t& level, int32_t detail, int32_t frames) {
  R_JoinFrameTasks();
  usemultithread = false;
  level.Detail(detail);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < frames; i++) {
    level.mo.angle += 0x01000000u;
    R_RenderPlayerView(&level.player);
  }
  R_JoinFrameTasks();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  usemultithread = true;
  level.Detail(detail);
  return seconds / frames;
}

// Threaded cases measure serial frames of the same view just before and
// just after their own, and report the speed-up over them; the CPU time is
// the main thread's, the part of a frame no worker takes over.
void BM_ThreadedFrame8(benchmark::State& state) {
  testsupport::framelevel_t level(testsupport::CodedTerraces(16), int32_t(state.range(0)), int32_t(state.range(1)));
  optimizedcolumnrendering = true;
  level.Place(1000, 1000, 100, 0);
  const int32_t detail = int32_t(state.range(2)), workers = int32_t(state.range(3));
  threadsetup_t threads(workers);
  // The drawer set follows the setting: the threaded one queues the spans.
  level.Detail(detail);
  const double before = workers > 0 ? SerialFrameSeconds(level, detail, 20) : 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    level.mo.angle += 0x01000000u;
    R_RenderPlayerView(&level.player);
  }
  R_JoinFrameTasks();
  const double threaded =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
  if (workers > 0)
    state.counters["x serial"] = (before + SerialFrameSeconds(level, detail, 20)) / 2 / threaded;
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ThreadedFrame8)
    ->ArgsProduct({{320}, {200}, {0, 1, 2}, {0, 1, 2, 4, 8}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}, {0, 1, 2, 4, 8}})
    ->ArgNames({"w", "h", "level", "workers"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_ThreadedFrameAllocations(benchmark::State& state) {
  testsupport::framelevel_t level(testsupport::CodedTerraces(16));
  optimizedcolumnrendering = true;
  level.Place(1000, 1000, 100, 0);
  threadsetup_t threads(4);
  level.Detail(detaillevel);
  RunTurningFrames(state, level);
}
BENCHMARK(BM_ThreadedFrameAllocations)->Unit(benchmark::kMicrosecond);

// --- drawers against per-pixel loops --------------------------------------------

struct drawerbench_t {
  testsupport::DrawerFrame frame{256, 200};
  int32_t savedheight = soft_screenheight;
  std::vector<uint8_t> texels = std::vector<uint8_t>(1024), colormap = std::vector<uint8_t>(256);
  drawerbench_t() {
    soft_screenheight = 200;
    std::mt19937 rng(1);
    for (uint8_t& t : texels) t = uint8_t(rng());
    for (int i = 0; i < 256; i++) colormap[size_t(i)] = uint8_t(255 - i);
  }
  ~drawerbench_t() { soft_screenheight = savedheight; }
  wallcolumnbatch8_t Batch(int32_t height, int32_t n) {
    wallcolumnbatch8_t b{};
    b.count = n;
    b.texheight = height;
    for (int32_t i = 0; i < n; i++)
      b.columns[i] = {texels.data(), colormap.data(), 190 - i, 5 + i, 10 + i, 0x9000 + 37 * i, 3 * FRACUNIT};
    return b;
  }
};

void BM_WallBatch8(benchmark::State& state) {
  drawerbench_t d;
  const wallcolumnbatch8_t b = d.Batch(int32_t(state.range(0)), int32_t(state.range(1)));
  const wallbatchdrawer8_t draw = R_WallBatchDrawer8(b.texheight, b.count);
  for (auto _ : state) {
    draw(&b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * b.count * 186);
}

// The same columns one pixel at a time, each fraction computed afresh.
void BM_WallBatch8Reference(benchmark::State& state) {
  drawerbench_t d;
  const wallcolumnbatch8_t b = d.Batch(int32_t(state.range(0)), int32_t(state.range(1)));
  const uint32_t h = uint32_t(b.texheight);
  for (auto _ : state) {
    for (int32_t i = 0; i < b.count; i++) {
      const auto& c = b.columns[i];
      for (int32_t y = c.yl; y <= c.yh; y++) {
        const uint32_t frac = uint32_t(c.texturemid) + uint32_t(y - centery) * uint32_t(c.iscale);
        *R_Pixel8(c.x, y) = c.colormap[c.source[(frac >> 16) % h]];
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * b.count * 186);
}
BENCHMARK(BM_WallBatch8)->ArgsProduct({{128, 96}, {1, 4, 8}})->ArgNames({"height", "n"});
BENCHMARK(BM_WallBatch8Reference)->ArgsProduct({{128, 96}, {1, 4, 8}})->ArgNames({"height", "n"});

void SetTallColumn(drawerbench_t& d) {
  dc_source = d.texels.data();
  dc_colormap = d.colormap.data();
  dc_texheight = 96;
  dc_x = 20;
  dc_yl = 2;
  dc_yh = 197;
  dc_iscale = 0x9000;
  dc_texturemid = 5 * FRACUNIT;
}

void BM_TallColumnMedium(benchmark::State& state) {
  drawerbench_t d;
  SetTallColumn(d);
  for (auto _ : state) {
    R_DrawTallColumnMedium();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 196);
}
void BM_TallColumnReference(benchmark::State& state) {
  drawerbench_t d;
  SetTallColumn(d);
  for (auto _ : state) {
    for (int32_t y = dc_yl; y <= dc_yh; y++)
      *R_Pixel8(dc_x, y) = dc_colormap[dc_source[(testsupport::drawerref::RowFrac(y) >> 16) % 96]];
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 196);
}
BENCHMARK(BM_TallColumnMedium);
BENCHMARK(BM_TallColumnReference);

void BM_SkyColumns8x8(benchmark::State& state) {
  drawerbench_t d;
  dc_iscale = 0x9000;
  dc_texturemid = 0;
  skycolumnitem_t items[8];
  for (int32_t i = 0; i < 8; i++) items[i] = {d.texels.data() + 16 * i, 180 - i, 3 + i, 30 + i};
  for (auto _ : state) {
    R_DrawSkyColumns8x8(items);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 8 * 170);
}
// The eight columns through the level-2 single sky drawer.
void BM_SkyColumns8Singles(benchmark::State& state) {
  drawerbench_t d;
  dc_iscale = 0x9000;
  dc_texturemid = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < 8; i++) {
      dc_source = d.texels.data() + 16 * i;
      dc_yl = 3 + i;
      dc_yh = 180 - i;
      dc_x = 30 + i;
      R_DrawSkyColumnMedium();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 8 * 170);
}
BENCHMARK(BM_SkyColumns8x8);
BENCHMARK(BM_SkyColumns8Singles);

}  // namespace
