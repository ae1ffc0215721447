// The screen work that runs on the worker pool, serial against pooled in one
// run: the 8-bit to 32-bit frame conversion, scaled copies of the 320 x 200
// layout, shading and the 4:3 band, all at 1920 x 1080.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"

namespace {

constexpr int W = 1920, H = 1080;

struct World {
  std::vector<uint32_t> frame;
  int window = 0;
  // The order matters: the screen size is set before V_AllocScreens, and the screens exist before
  // they are filled. screen32 and mainwindow point into this object, so it must not be copied or
  // moved, nor frame resized.
  World() {
    MT_Init();
    soft_screenwidth = W;
    soft_screenheight = H;
    V_AllocScreens();
    uint8_t pal[768];
    for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 5);
    I_SetPalette(pal);
    frame.assign(size_t(W) * H, 0);
    screen32 = frame.data();
    mainwindow = &window;
    // 64,000 bytes are one 320 x 200 picture, the source of the scaled copies.
    for (int i = 0; i < 64000; i++) screens[3].data[i] = uint8_t(i * 13);
    for (int i = 0; i < W * H; i++) screens[0].data[i] = uint8_t(i * 7);
  }
};

// Built on the first call and then kept, so the set-up happens once for all benchmarks.
World& world() {
  static World w;
  return w;
}

template <class F>
void Run(benchmark::State& state, bool pooled, bool frame32, F f) {
  // Called before the loop so that the set-up is never timed. Both mode flags are set on every
  // run, because usemultithread keeps its last value afterwards.
  world();
  usemultithread = pooled;
  videomode32 = frame32;
  for (auto _ : state) {
    f();
    // Makes the compiler treat the pixels as read, so the writes of each pass have to happen.
    benchmark::ClobberMemory();
  }
  videomode32 = false;
}

// The benchmark argument turns into the pooled flag: 0 is false, 1 is true.
void BM_ConvertFrame(benchmark::State& s) { Run(s, s.range(0), false, [] { I_ConvertFrame(); }); }
void BM_ScaledCopy8(benchmark::State& s) {
  Run(s, s.range(0), false, [] { V_CopyRect(0, 0, 3, 320, 200, 0, 0, 1, true); });
}
void BM_ScaledCopy32(benchmark::State& s) {
  Run(s, s.range(0), true, [] { V_CopyRect(0, 0, 3, 320, 200, 0, 0, 0, true); });
}
void BM_ShadeScreen32(benchmark::State& s) { Run(s, s.range(0), true, [] { V_ShadeScreen(0, 0, -1); }); }
void BM_ShadeScreen8(benchmark::State& s) { Run(s, s.range(0), false, [] { V_ShadeScreen(1, 0, -1); }); }
void BM_Pillarbox32(benchmark::State& s) { Run(s, s.range(0), true, [] { V_PillarboxScreen(); }); }

}  // namespace

// Argument 0: serial, 1: pooled.
BENCHMARK(BM_ConvertFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledCopy8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledCopy32)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadeScreen8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadeScreen32)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pillarbox32)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
