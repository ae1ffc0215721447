// The column, sky, solid-colour and 8-bit span drawers against their plain
// per-pixel references over a 320 x 200 view, magnified (a quarter texel per
// pixel), 1:1 and minified (three texels per pixel). The
// counter ns/pixel compares each drawer with its reference in one run.
#include <benchmark/benchmark.h>

#include <vector>

#include "renderer/r_colorcolumns.h"
#include "renderer/r_drawers.h"
#include "support/drawers.h"

namespace {

namespace ref = testsupport::drawerref;

struct drawercase_t {
  const char* name;
  drawfunc_t drawer;
  // The entries are lambdas without captures, which convert to plain function pointers; each fixes
  // the arguments of its reference.
  void (*reference)();
  bool bits32;
  // BM_Drawer moves on by this many columns after each call, so it must match what the drawer
  // really covers. The value 8 of the solid-colour drawers has to equal the dc_width set there.
  int32_t pixelsperx;  // pixels a call at an even column writes
};

const drawercase_t drawers[] = {
    {"ColumnLowest", R_DrawColumnLowest, [] { ref::Column8(0); }, false, 2},
    {"ColumnLow", R_DrawColumnLow, [] { ref::Column8(1); }, false, 1},
    {"ColumnMedium", R_DrawColumnMedium, [] { ref::Column8(2); }, false, 1},
    {"ColumnNormal", R_DrawColumnNormal, [] { ref::Column32(false); }, true, 1},
    {"ColumnUltra", R_DrawColumnUltra, [] { ref::Column32(true); }, true, 1},
    {"SkyColumnLow", R_DrawSkyColumnLow, [] { ref::Sky(1); }, false, 1},
    {"SkyColumnMedium", R_DrawSkyColumnMedium, [] { ref::Sky(2); }, false, 1},
    {"SkyColumn32", R_DrawSkyColumn32, [] { ref::Sky(3); }, true, 1},
    {"SkyColumnUltra", R_DrawSkyColumnUltra, [] { ref::Sky(5); }, true, 1},
    {"ColorColumn", R_DrawColorColumn, [] { ref::ColorColumn(false); }, false, 8},
    {"ColorColumn32", R_DrawColorColumn32, [] { ref::ColorColumn(true); }, true, 8},
};

// Steps in 16.16 fixed point: 0x4000 is 0.25, 0x10000 is 1 and 0x30000 is 3. The names below match
// by index, and both case lists count to 3, so a new scale needs changes in all of them.
const fixed_t scales[] = {0x4000, 0x10000, 0x30000};
const char* const scalenames[] = {"magnified", "1:1", "minified"};

// The three arguments choose the drawer, the scale, and the drawer or its reference. Both are fed
// through the same global dc_ variables, so they get identical input.
void BM_Drawer(benchmark::State& state) {
  const drawercase_t& d = drawers[state.range(0)];
  const fixed_t iscale = scales[state.range(1)];
  const bool reference = state.range(2) != 0;
  testsupport::DrawerFrame frame(320, 200);
  std::vector<uint8_t> source8(128), colormap(256);
  std::vector<uint32_t> source32(129);
  for (int i = 0; i < 128; i++) source8[size_t(i)] = uint8_t(i * 37), source32[size_t(i)] = uint32_t(i) * 0x020301u;
  // A copy of the first texel behind the last, so that code blending a texel with its successor
  // finds texel 0 after texel 127 without wrapping the index.
  source32[128] = source32[0];
  for (int i = 0; i < 256; i++) colormap[size_t(i)] = uint8_t(255 - i);
  dc_source = source8.data(), dc_colormap = colormap.data(), dc_source32 = source32.data();
  dc_heightfactor = 0, dc_light32 = 50000, dc_fog = false;
  dc_iscale = iscale, dc_texturemid = 3 << 16;
  dc_yl = 0, dc_yh = 199, dc_width = 8, dc_colorindex = 77;
  const int32_t xstep = d.pixelsperx;
  int64_t pixels = 0;
  for (auto _ : state) {
    // The bound keeps a wide call from crossing the right edge. Steps of 1, 2 and 8 all divide
    // 320, so the calls cover the full view, for example 40 calls of 8 columns, and the pixel
    // count below holds for each.
    for (int32_t x = 0; x + xstep <= 320; x += xstep) {
      dc_x = x;
      if (reference)
        d.reference();
      else
        d.drawer();
    }
    pixels += 320 * 200;
    benchmark::DoNotOptimize(frame.p8(5, 5));
    benchmark::DoNotOptimize(frame.p32(5, 5));
  }
  // An inverted rate is time divided by pixels: 64,000 pixels in 64 microseconds come out as 1 ns.
  state.counters["sec/pixel"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate |
                                                                       benchmark::Counter::kInvert);
  state.SetLabel(std::string(d.name) + " " + scalenames[state.range(1)] + (reference ? " reference" : " drawer"));
  // The width is a global, so it goes back to a single column for whatever draws next.
  dc_width = 1;
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int64_t d = 0; d < int64_t(std::size(drawers)); d++)
    for (int64_t s = 0; s < 3; s++)
      for (int64_t r = 0; r < 2; r++) b->Args({d, s, r});
}

BENCHMARK(BM_Drawer)->Apply(Cases);

// The span drawers over every row of the view, a 128-texel flat at a
// diagonal step, rippled for the rippling drawer.
struct spancase_t {
  const char* name;
  drawfunc_t drawer;
  // Goes only to the reference, to select the detail level whose output the drawer is measured
  // against.
  int32_t level;
  bool ripple;
};

const spancase_t spandrawers[] = {
    {"SpanLow", R_DrawSpanLow, 0, false},
    {"SpanMedium", R_DrawSpanMedium, 2, false},
    {"RippleSpanMedium", R_DrawRippleSpanMedium, 2, true},
};

void BM_Span(benchmark::State& state) {
  const spancase_t& d = spandrawers[state.range(0)];
  const fixed_t step = scales[state.range(1)];
  const bool reference = state.range(2) != 0;
  testsupport::DrawerFrame frame(320, 200);
  std::vector<uint8_t> flat(128 * 128), colormap(256);
  std::vector<int32_t> ripple(128);
  // Adding the row number makes the rows differ. Without it a row would start 128 * 37 = 4736
  // after the one above, which is 128 modulo 256, and only two row patterns would alternate.
  for (size_t i = 0; i < flat.size(); i++) flat[i] = uint8_t(i * 37 + (i >> 7));
  for (int i = 0; i < 256; i++) colormap[size_t(i)] = uint8_t(255 - i);
  // Offsets in half-texel steps, from -32 texels at entry 0 to +31.5 at entry 127.
  for (int i = 0; i < 128; i++) ripple[size_t(i)] = (i * 0x8000) - 0x200000;
  ds_source = flat.data(), ds_colormap = colormap.data(), ds_size = 1, ds_lumpsizecode = 0;
  ds_ripple = d.ripple ? ripple.data() : nullptr;
  // Both ends are inclusive, so a span has 320 pixels. The unequal steps make it cross the flat
  // diagonally and touch many of its rows.
  ds_x1 = 0, ds_x2 = 319, ds_xstep = step, ds_ystep = step / 3;
  int64_t pixels = 0;
  for (auto _ : state) {
    for (int32_t y = 0; y < 200; y++) {
      // Every row gets its own start, a quarter texel further in x and a whole texel further in y
      // than the row before.
      ds_y = y, ds_xfrac = y << 14, ds_yfrac = y << 16;
      if (reference)
        testsupport::drawerref::Span8(d.level, d.ripple);
      else
        d.drawer();
    }
    pixels += 320 * 200;
    benchmark::DoNotOptimize(frame.p8(5, 5));
  }
  state.counters["sec/pixel"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate |
                                                                       benchmark::Counter::kInvert);
  state.SetLabel(std::string(d.name) + " " + scalenames[state.range(1)] + (reference ? " reference" : " drawer"));
  // The ripple table is local to this function, so the global pointer must not outlive it.
  ds_ripple = nullptr;
}

void SpanCases(benchmark::internal::Benchmark* b) {
  for (int64_t d = 0; d < int64_t(std::size(spandrawers)); d++)
    for (int64_t s = 0; s < 3; s++)
      for (int64_t r = 0; r < 2; r++) b->Args({d, s, r});
}

BENCHMARK(BM_Span)->Apply(SpanCases);

}  // namespace
