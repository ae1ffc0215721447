// The automap at 1920 x 1080 on a map of 2,025 sectors (a grid of cells,
// each its own sector and subsector): the textured floors drawn in bands on
// their threads against one band on the caller, in one run; and the line
// drawing of a frame. Both count the heap allocations of a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "game/am_fixture.h"
#include "game/am_map.h"
#include "game/am_textured.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"
#include "bench_allocations.h"

namespace {

constexpr int W = 1920, H = 1080;

struct World {
  amtest::TextureSource source;
  amtest::Level level;
  mobj_t body;
  World() {
    numcpus = int32_t(std::max(2u, std::thread::hardware_concurrency()));
    soft_screenwidth = W;
    soft_screenheight = H;
    V_AllocScreens();
    // 45 x 45 cells of 64 units, all seen.
    amtest::BuildGrid(level, 45, 64, true);
    AM_InitTextured();
    am_fw = W;
    am_fh = H * 169 / 200;
    am_reveal = 0;
    automapstate = 1;
    amtest::PlacePlayer(body, 0, 0, 0x2345678u);
    // The whole grid in the frame.
    amtest::PlaceWindow(-45 * 32, -45 * 32, 1);
    allowautomaprotate = true;
  }
};

World& world() {
  static World w;
  return w;
}

void BM_TexturedFill(benchmark::State& state) {
  World& w = world();
  (void)w;
  usemultithread = state.range(0) != 0;
  AM_DrawTexturedAutomap();  // the buffers of the level
  const int64_t before = allocations;
  int64_t frames = 0;
  for (auto _ : state) {
    AM_DrawTexturedAutomap();
    benchmark::ClobberMemory();
    frames++;
  }
  if (kCountsAllocations && frames) state.counters["allocs_per_frame"] = double(allocations - before) / double(frames);
  usemultithread = false;
}
BENCHMARK(BM_TexturedFill)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lines(benchmark::State& state) {
  world();
  texturedautomap = false;
  automapgrid = state.range(0) != 0;
  const int64_t before = allocations;
  int64_t frames = 0;
  for (auto _ : state) {
    AM_Drawer();
    benchmark::ClobberMemory();
    frames++;
  }
  if (kCountsAllocations && frames) state.counters["allocs_per_frame"] = double(allocations - before) / double(frames);
  automapgrid = false;
}
BENCHMARK(BM_Lines)->ArgName("grid")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
