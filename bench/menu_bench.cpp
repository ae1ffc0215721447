// The menu's frame work at 1920 x 1080: darkening the frame behind a page on
// the caller alone against the caller and the shading thread (8-bit screen
// and 32-bit frame), and composing an option page on the 320 x 200 layer
// and laying it over the frame, with the heap allocations of each frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "bench_allocations.h"
#include "game/hu_lib.h"
#include "game/m_menu.h"
#include "game/m_options.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"

namespace {

constexpr int W = 1920, H = 1080;

// A solid 6 x 8 glyph of one colour, as a picture lump.
std::vector<uint8_t> Glyph(uint8_t color) {
  const int w = 6, h = 8;
  std::vector<uint8_t> b(8 + 4 * w);
  b[0] = w;
  b[2] = h;
  for (int c = 0; c < w; c++) {
    const size_t at = b.size();
    b[8 + 4 * c] = uint8_t(at);
    b[9 + 4 * c] = uint8_t(at >> 8);
    b.push_back(0);
    b.push_back(h);
    b.push_back(0);
    for (int r = 0; r < h; r++) b.push_back(color);
    b.push_back(0);
    b.push_back(255);
  }
  return b;
}

struct World {
  std::vector<uint32_t> frame;
  std::vector<std::vector<uint8_t>> glyphs;
  // The light levels of a colour map, as a data set gives them: level 16
  // darkens.
  std::vector<uint8_t> colormap = std::vector<uint8_t>(34 * 256);
  World() {
    for (size_t i = 0; i < colormap.size(); i++) colormap[i] = uint8_t((i % 256) * (32 - std::min<size_t>(i / 256, 31)) / 32);
    colormaps = colormap.data();
    soft_screenwidth = W;
    soft_screenheight = H;
    V_AllocScreens();
    uint8_t pal[768];
    for (int i = 0; i < 768; i++) pal[i] = uint8_t(i * 5);
    I_SetPalette(pal);
    frame.assign(size_t(W) * H, 0);
    screen32 = frame.data();
    for (int i = 0; i < HU_FONTSIZE; i++) glyphs.push_back(Glyph(uint8_t(100 + i)));
    for (int f = 0; f < NUMHUFONTS; f++)
      for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[f][i] = reinterpret_cast<patch_t*>(glyphs[size_t(i)].data());
    C_ClearCommandsForTesting();
    M_InitMenus();
  }
  void Fill() {
    for (int i = 0; i < W * H; i++) screens[0].data[i] = uint8_t(i * 7);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = uint32_t(i * 2654435761u);
  }
};

World& world() {
  static World w;
  return w;
}

// range(0): 1 with the shading thread; range(1): 1 in 32-bit colour.
void BM_ShadeBackground(benchmark::State& state) {
  World& w = world();
  w.Fill();
  usemultithread = state.range(0) != 0;
  videomode32 = state.range(1) != 0;
  for (auto _ : state) {
    shademenubackground = 1;
    M_ShadeBackground();
    benchmark::ClobberMemory();
  }
  usemultithread = false;
  videomode32 = false;
}
BENCHMARK(BM_ShadeBackground)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"thread", "32bit"})->UseRealTime();

// One frame of a shown option page: the layer composed and copied over the
// darkened frame; the counter gives the heap allocations per frame.
void BM_MenuFrame(benchmark::State& state) {
  World& w = world();
  w.Fill();
  usemultithread = state.range(0) != 0;
  menuShown = true;
  currentPage = &appearenceMenu;
  currentRow = 3;
  M_DrawMenuLayer();
  const int64_t before = allocations.load();
  for (auto _ : state) {
    M_DrawMenuLayer();
    benchmark::ClobberMemory();
  }
  if (kCountsAllocations)
    state.counters["allocs_per_frame"] =
        double(allocations.load() - before) / double(state.iterations() ? state.iterations() : 1);
  menuShown = false;
  usemultithread = false;
}
BENCHMARK(BM_MenuFrame)->Arg(0)->Arg(1)->ArgName("thread")->UseRealTime();

}  // namespace
