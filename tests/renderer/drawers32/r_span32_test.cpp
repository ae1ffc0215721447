#include "renderer/drawers32/r_span32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "renderer/r_stages.h"
#include "support/drawers.h"

namespace {

using testsupport::DrawerFrame;
using testsupport::SENTINEL32;
namespace ref = testsupport::drawerref;

// A flat of the largest size whose texels differ from their neighbours and
// carry a top byte, and ripple rows of zeros and of a sine.
struct Flats {
  std::vector<uint32_t> texels;
  std::vector<int32_t> zeros, sine;
  Flats() : texels(size_t(4096) * 4096), zeros(128, 0), sine(128) {
    for (size_t i = 0; i < texels.size(); i++) texels[i] = uint32_t(i * 2654435761u) ^ uint32_t(i >> 7);
    for (int i = 0; i < 128; i++) sine[size_t(i)] = int32_t(std::lround(std::sin(i * 2 * M_PI / 128) * 0x40000));
  }
};

const Flats& TheFlats() {
  static const Flats f;
  return f;
}

void SetSpan(int32_t x1, int32_t x2, fixed_t u, fixed_t v, fixed_t du, fixed_t dv, int32_t size, int32_t scale,
             const std::vector<int32_t>* ripple, int32_t light, bool fog) {
  ds_y = 5, ds_x1 = x1, ds_x2 = x2;
  ds_xfrac = u, ds_yfrac = v, ds_xstep = du, ds_ystep = dv;
  ds_size = size, ds_lumpsizecode = uint8_t(scale);
  ds_source32 = TheFlats().texels.data();
  ds_ripple = ripple ? ripple->data() : nullptr;
  ds_light32 = light, ds_fog = fog;
}

void DrawQueued(itemdrawfunc_t drawer) {
  const flatspanitem32_t item = R_SpanStateItem32();
  drawer(&item);
}

// Every test of the drawers runs on each instruction-set path the machine
// has.
class Span32Test : public testing::TestWithParam<spanpath32_t> {
 protected:
  DrawerFrame frame{144, 10};
  spanpath32_t savedpath = SPANPATH32_SCALAR;
  void SetUp() override {
    savedpath = R_SetSpanPath32(GetParam());
    ASSERT_EQ(R_SetSpanPath32(GetParam()), GetParam());
  }
  void TearDown() override {
    R_SetSpanPath32(savedpath);
    ds_ripple = nullptr, ds_size = 0, ds_lumpsizecode = 0, ds_fog = false;
  }
  std::vector<uint32_t> Run(void (*d)()) {
    frame.Clear();
    d();
    return frame.all32();
  }
  std::vector<uint32_t> Reference(bool ripple) {
    frame.Clear();
    ref::Span32(ripple);
    return frame.all32();
  }
};

TEST_P(Span32Test, EveryDrawerMatchesTheReference) {
  const Flats& f = TheFlats();
  struct stepcase_t {
    fixed_t u, v, du, dv;
  };
  // Steps below, at and above a texel per pixel, negative coordinates and a
  // diagonal run that wraps.
  const stepcase_t steps[] = {{0x123456, -0x345678, 0x4321, -0x1234},
                              {-0x7FFF0000, 0x7FFF8000, 0x10000, 0x10000},
                              {0x40000000, 0x9876, 0x35555, -0x2AAAA}};
  struct lightcase_t {
    int32_t light;
    bool fog;
  };
  const lightcase_t lights[] = {{0x10000, false}, {0x7A00, true}, {-1, true}};
  const std::vector<int32_t>* ripples[] = {nullptr, &f.zeros, &f.sine};
  struct shape_t {
    int32_t size, scale;
  };
  // Every scale of a 64-unit flat (5 and 255 as 3), the larger sizes (a
  // scale there is ignored), and sizes that draw nothing.
  const shape_t shapes[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 5}, {0, 255}, {1, 0}, {2, 0},
                            {3, 2}, {4, 0}, {5, 0}, {6, 1}, {7, 0}, {-1, 0}};
  for (const shape_t& sh : shapes)
    for (const std::vector<int32_t>* ripple : ripples)
      for (const lightcase_t& l : lights)
        for (const stepcase_t& s : steps)
          for (int32_t width : {0, 1, 3, 4, 5, 15, 16, 17, 33, 130}) {
            SetSpan(7, 7 + width - 1, s.u, s.v, s.du, s.dv, sh.size, sh.scale, ripple, l.light, l.fog);
            const std::string what = testing::PrintToString(
                std::vector<int>{sh.size, sh.scale, width, ripple != nullptr, l.light, l.fog});
            const std::vector<uint32_t> rippled = Reference(true);
            EXPECT_TRUE(Run(R_DrawSpanRipple32) == rippled) << "rippled " << what;
            EXPECT_TRUE(Run([] { DrawQueued(R_DrawQueuedSpanRipple32); }) == rippled) << "queued rippled " << what;
            if (ripple) continue;
            const std::vector<uint32_t> plain = Reference(false);
            EXPECT_TRUE(Run(R_DrawSpan32) == plain) << "plain " << what;
            EXPECT_TRUE(Run([] { DrawQueued(R_DrawQueuedSpan32); }) == plain) << "queued " << what;
          }
}

// Single pixels of a flat of chosen texels, against values worked out by
// hand.
TEST_P(Span32Test, PixelsOfChosenTexels) {
  std::vector<uint32_t> flat(4096, 0x00102030);
  flat[63 * 64 + 0] = 0x00FFFFFF;  // row 63, column 0
  flat[5] = 0xFF000000;            // black with a top byte
  flat[6] = 0x00FF8040;
  struct pixelcase_t {
    const char* what;
    fixed_t u, v;
    int32_t light;
    bool fog;
    uint32_t want;
  };
  const pixelcase_t cases[] = {
      // u 64.5 wraps to column 0, v -0.5 to row 63.
      {"wrap, full light", 0x408000, -0x8000, 0x10000, false, 0xFEFEFE},
      {"above full light", 0x408000, -0x8000, 0x7FFFFFFF, false, 0xFEFEFE},
      {"half light", 6 << 16, 0, 0x8000, false, 0x7F4020},
      {"light level 0", 0x408000, -0x8000, 255, false, 0},
      {"light level 0 in fog", 0x408000, -0x8000, 0, true, 0xFFFFFF},
      {"grey of white", 0x408000, -0x8000, -1, false, 0x808080},
      {"grey ignores fog", 0x408000, -0x8000, -1, true, 0x808080},
      {"grey of black, top byte ignored", 5 << 16, 0, -1, false, 0xFFFFFF},
      {"lit black keeps the top byte out", 5 << 16, 0, 0x10000, false, 0},
  };
  for (const pixelcase_t& c : cases)
    for (void (*drawer)() : {R_DrawSpan32, R_DrawSpanRipple32}) {
      frame.Clear();
      SetSpan(3, 3, c.u, c.v, 0x10000, 0x10000, 0, 0, nullptr, c.light, c.fog);
      ds_source32 = flat.data();
      drawer();
      EXPECT_EQ(frame.p32(3, 5), c.want) << c.what;
      EXPECT_EQ(frame.p32(2, 5), SENTINEL32) << c.what;
      EXPECT_EQ(frame.p32(4, 5), SENTINEL32) << c.what;
    }
}

// Runs of four pixels are lit by the rule the channel and grey tables hold;
// every level with and without fog, every channel value and every channel
// sum must come out as the tables give them.
TEST_P(Span32Test, EveryLightLevelAndChannelValueMatchesTheTables) {
  DrawerFrame wide(768, 1);
  // Texels 0..255 take every value in each channel (three different
  // orders); texels 256..1021 have the channel sums 0..765.
  std::vector<uint32_t> flat(4096, 0);
  for (uint32_t k = 0; k < 256; k++) flat[k] = k | ((k * 7 + 3) & 255) << 8 | ((k * 13 + 5) & 255) << 16 | 0xA5000000;
  for (uint32_t s = 0; s < 766; s++) {
    const uint32_t b = std::min(s, 255u), g = std::min(s - b, 255u), r = s - b - g;
    flat[256 + s] = b | g << 8 | r << 16 | (s & 1) << 31;
  }
  // The rippled drawer runs with a row of zero offsets.
  const auto draw = [&](void (*drawer)(), int32_t first, int32_t pixels, int32_t light, bool fog) {
    wide.Clear();
    ds_y = 0, ds_x1 = 0, ds_x2 = pixels - 1;
    ds_xfrac = first << 16, ds_yfrac = (first / 64) << 16;
    ds_xstep = 0x10000, ds_ystep = 0x10000 / 64;  // texel after texel, row after row
    ds_size = 0, ds_lumpsizecode = 0, ds_source32 = flat.data(), ds_ripple = TheFlats().zeros.data();
    ds_light32 = light, ds_fog = fog;
    drawer();
    return wide.all32();
  };
  std::vector<int32_t> lights;
  for (int32_t level = 0; level < 256; level++) lights.push_back(level << 8 | (level * 37 & 255));
  lights.push_back(0x10000);
  lights.push_back(0x7FFFFFFF);
  for (int32_t light : lights)
    for (bool fog : {false, true}) {
      const std::vector<uint32_t> want = draw([] { ref::Span32(false); }, 0, 256, light, fog);
      EXPECT_TRUE(draw(R_DrawSpan32, 0, 256, light, fog) == want) << light << (fog ? " fog" : "");
      EXPECT_TRUE(draw(R_DrawSpanRipple32, 0, 256, light, fog) == want) << light << (fog ? " fog" : "");
    }
  const std::vector<uint32_t> grey = draw([] { ref::Span32(false); }, 256, 766, -1, false);
  EXPECT_TRUE(draw(R_DrawSpan32, 256, 766, -1, false) == grey);
  EXPECT_TRUE(draw(R_DrawSpanRipple32, 256, 766, -1, true) == grey);
}

TEST_P(Span32Test, EmptyAndOutOfRangeSpansWriteNothing) {
  const std::vector<uint32_t> untouched = Run([] {});
  struct nothingcase_t {
    int32_t x1, x2, size;
  };
  const nothingcase_t cases[] = {{10, 9, 0}, {10, 3, 2}, {0, 20, 7}, {0, 20, -1}, {0, 20, 0x7FFFFFFF}};
  for (const nothingcase_t& c : cases) {
    SetSpan(c.x1, c.x2, 0, 0, 0x10000, 0, c.size, 0, &TheFlats().sine, 0x10000, false);
    for (void (*d)() : {R_DrawSpan32, R_DrawSpanRipple32}) EXPECT_TRUE(Run(d) == untouched) << c.x1 << ".." << c.x2;
    EXPECT_TRUE(Run([] { DrawQueued(R_DrawQueuedSpan32); }) == untouched);
    EXPECT_TRUE(Run([] { DrawQueued(R_DrawQueuedSpanRipple32); }) == untouched);
  }
}

TEST(RippleTable, RowsAreOneSineWaveMovedOnByFourEntries) {
  R_InitRippleEffects();
  EXPECT_EQ(rippletable[0][0], 0);
  EXPECT_EQ(rippletable[0][32], 0x40000);
  EXPECT_EQ(rippletable[0][64], 0);
  EXPECT_EQ(rippletable[0][96], -0x40000);
  EXPECT_EQ(rippletable[0][16], 185364);  // 0x40000 * sin(pi / 4), rounded
  for (int j = 0; j < RIPPLEROWS; j++)
    for (int i = 0; i < RIPPLEENTRIES; i++) ASSERT_EQ(rippletable[j][i], rippletable[0][(i + 4 * j) % 128]) << j;
  // The row of a level time wraps every 32 tics.
  EXPECT_EQ(R_RippleRow(0), rippletable[0]);
  EXPECT_EQ(R_RippleRow(33), rippletable[1]);
}

// The wave moves a texel coordinate by at most 4 map units whatever the
// flat's resolution: by 32 texels of a 512-texel copy, by 4 of a 64-texel
// flat and of a larger size.
TEST_P(Span32Test, RippleDisplacementInMapUnits) {
  R_InitRippleEffects();
  struct ripplecase_t {
    int32_t size, scale, texelsperunit;
  };
  const ripplecase_t cases[] = {{0, 0, 1}, {0, 3, 8}, {2, 0, 1}};
  for (const ripplecase_t& c : cases) {
    const int32_t edge = 64 << (c.size ? c.size : c.scale);
    std::vector<uint32_t> flat(size_t(edge) * edge);
    // Each texel holds its row in blue and green, so the grey pixel names
    // the row read.
    for (int32_t i = 0; i < edge * edge; i++) flat[size_t(i)] = uint32_t(i / edge) & 0xFF;
    // At level time 0, column position 32 adds 4.0 to the row, 64 nothing,
    // 96 takes 4.0 away; the column moves by the row's entry (row 0: none).
    const struct {
      int32_t column, rowmove;
    } at[] = {{32, 4}, {64, 0}, {96, -4}};
    for (const auto& a : at) {
      frame.Clear();
      SetSpan(0, 0, a.column << 16, 20 << 16, 0, 0, c.size, c.scale, nullptr, 0x10000, false);
      ds_ripple = R_RippleRow(0);
      ds_source32 = flat.data();
      R_DrawSpanRipple32();
      const int32_t row = (20 + a.rowmove) * c.texelsperunit % edge;
      EXPECT_EQ(frame.p32(0, 5), R_LightColor32(uint32_t(row) & 0xFF, 0x10000, false))
          << c.size << "/" << c.scale << " at " << a.column;
    }
  }
}

std::vector<spanpath32_t> MachinePaths() {
  std::vector<spanpath32_t> paths;
  for (int32_t p = SPANPATH32_SCALAR; p <= R_BestSpanPath32(); p++) paths.push_back(spanpath32_t(p));
  return paths;
}

std::string PathName(const testing::TestParamInfo<spanpath32_t>& info) {
  const char* const names[] = {"Scalar", "SSE2", "AVX2", "AVX512"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Paths, Span32Test, testing::ValuesIn(MachinePaths()), PathName);

TEST(SpanPath, MachinePathIsTheDefaultAndNoWiderPathCanBeSet) {
  const spanpath32_t best = R_BestSpanPath32();
#if defined(__x86_64__)
  EXPECT_GE(best, SPANPATH32_SSE2);
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  EXPECT_EQ(best, avx512 ? SPANPATH32_AVX512 : __builtin_cpu_supports("avx2") ? SPANPATH32_AVX2 : SPANPATH32_SSE2);
#endif
  EXPECT_EQ(R_SetSpanPath32(SPANPATH32_AVX512), best);  // the start-up choice
  EXPECT_EQ(R_SetSpanPath32(SPANPATH32_SCALAR), best);
  EXPECT_EQ(R_SetSpanPath32(best), SPANPATH32_SCALAR);
}

}  // namespace
