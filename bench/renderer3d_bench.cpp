// Slabs, slopes and the fake 3D look: the frame of a level with a slab, a
// sloped floor and a tall room against the same level flat, by screen size
// and detail level; sloped spans mapped per pixel against the anchored
// mapping; the fake-3D remap at 1920 x 1080 threaded, serial and out of
// place; the depth buffer's clear. The frames count their heap
// allocations, and the slab and slope frames run also with every outline
// clipped to the view by the clipping library.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "play/p_3dfloors.h"
#include "play/p_slopes.h"
#include "renderer/r_clippoint.h"
#include "renderer/r_depthbuffer.h"
#include "renderer/r_fake3d.h"
#include "support/frames.h"

#include "bench_allocations.h"
#include "bench_frames.h"

namespace {

// The corridor of a slab room, a sloped room and a tall one (or the same
// sections flat), with what the 32-bit levels need.
struct corridor_t {
  testsupport::framelevel_t level;
  testsupport::frame32_t frame32;
  bool savedhigh = allowhidetails;
  corridor_t(bool features, int32_t w, int32_t h) : level(testsupport::CodedSlabSlopeCorridor(features), w, h) {
    allowhidetails = true;
    P_Spawn3dFloors();
    P_SpawnSlopes();
    R_DepthBufferInit();
    level.Place(64, 128, 41, 0);
  }
  ~corridor_t() {
    R_JoinFrameTasks();
    R_DepthBufferShutDown();
    allowhidetails = savedhigh;
  }
};

// Turning on the spot at the corridor's start; the heap allocations of the
// steady frames are counted too. With "library" every outline is clipped
// to the view by the clipping library (the reference of the own clip).
void BM_CorridorFrame(benchmark::State& state) {
  corridor_t c(state.range(3) != 0, int32_t(state.range(0)), int32_t(state.range(1)));
  c.level.Detail(int32_t(state.range(2)));
  r_cliplibraryonly = state.range(4) != 0;
  RunTurningFrames(state, c.level);
  r_cliplibraryonly = false;
}
BENCHMARK(BM_CorridorFrame)
    ->ArgsProduct({{320}, {200}, {0, 1, 2, 3, 4, 5}, {0, 1}, {0}})
    ->ArgsProduct({{320}, {200}, {0, 1, 2, 3, 4, 5}, {1}, {1}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2, 3, 4, 5}, {0, 1}, {0}})
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2, 3, 4, 5}, {1}, {1}})
    ->ArgNames({"w", "h", "level", "features", "library"})
    ->Unit(benchmark::kMicrosecond);

void BM_SlopeSpans(benchmark::State& state) {
  corridor_t c(true, 1920, 1080);
  const bool saved = preciseslopedrawing;
  preciseslopedrawing = state.range(0) != 0;
  for (auto _ : state) R_RenderPlayerView(&c.level.player);
  preciseslopedrawing = saved;
}
BENCHMARK(BM_SlopeSpans)->Arg(0)->Arg(1)->ArgName("precise")->Unit(benchmark::kMicrosecond);

// The remap of a finished frame: 0 serial, 1 threaded, 2 out of place
// (every output pixel from a copy of the frame).
void BM_Fake3DRemap(benchmark::State& state) {
  testsupport::framelevel_t level(testsupport::CodedTerraces(8), 1920, 1080);
  testsupport::frame32_t frame32;
  level.Detail(int32_t(state.range(1)));
  const int32_t savedcpus = numcpus;
  numcpus = 4;
  MT_Init();
  R_Fake3DInit();
  const bool savedfake = usefake3d;
  usefake3d = true;
  level.Render(100, 90, 100, 40);
  level.player.lookdir16 = 900;
  R_Fake3DSetupPitch(&level.player);
  const fake3dtable_t& t = *R_Fake3DTable(900);
  const int32_t mode = int32_t(state.range(0));
  usemultithread = mode == 1;
  std::vector<uint32_t> copy32;
  std::vector<uint8_t> copy8;
  for (auto _ : state) {
    if (mode < 2) {
      R_Fake3DApply();
      continue;
    }
    // Out of place: a copy of the view, then every pixel from it.
    const bool wide = videomode32;
    if (wide)
      copy32.assign(R_Pixel32(0, 0), R_Pixel32(0, 0) + size_t(viewwidth) * size_t(viewheight));
    else
      copy8.assign(R_Pixel8(0, 0), R_Pixel8(0, 0) + size_t(viewwidth) * size_t(viewheight));
    for (int32_t y = 0; y < viewheight; y++) {
      const int32_t s = t.rowmap[size_t(y)];
      for (int32_t x = 0; x < viewwidth; x++) {
        const int64_t p = (int64_t(t.left[size_t(s)]) * 65536 + int64_t(x) * t.step[size_t(s)]) >> 16;
        const size_t from = size_t(s) * size_t(viewwidth) + size_t(p < viewwidth ? p : viewwidth - 1);
        if (wide)
          R_Pixel32(0, y)[x] = copy32[from];
        else
          R_Pixel8(0, y)[x] = copy8[from];
      }
    }
  }
  usemultithread = false;
  usefake3d = savedfake;
  R_Fake3DShutDown();
  MT_ShutDown();
  numcpus = savedcpus;
}
BENCHMARK(BM_Fake3DRemap)
    ->ArgsProduct({{0, 1, 2}, {2, 3}})
    ->ArgNames({"mode", "level"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_DepthBufferClear(benchmark::State& state) {
  testsupport::framelevel_t level(testsupport::CodedTerraces(2), 1920, 1080);
  R_DepthBufferInit();
  for (auto _ : state) {
    R_DepthBufferStart();
    depthspanwriter(10, 0, 100, 5);
    R_DepthBufferEndFrame();
    R_DepthBufferWait();
  }
  R_DepthBufferShutDown();
}
BENCHMARK(BM_DepthBufferClear)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
