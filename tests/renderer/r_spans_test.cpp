#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/r_drawers.h"
#include "support/drawers.h"

namespace {

using testsupport::DrawerFrame;
using testsupport::SENTINEL8;
namespace ref = testsupport::drawerref;

// Flats of every edge whose texels differ from their neighbours, a colormap
// that moves every index, and ripple rows of zeros and of a sine.
struct Flats {
  std::vector<uint8_t> texels, colormap;
  std::vector<int32_t> zeros, sine;
  Flats() : texels(size_t(4096) * 4096), colormap(256), zeros(128, 0), sine(128) {
    for (size_t i = 0; i < texels.size(); i++) texels[i] = uint8_t((i * 2654435761u) >> 24);
    for (int i = 0; i < 256; i++) colormap[size_t(i)] = uint8_t((i * 5 + 3) & 255);
    for (int i = 0; i < 128; i++) sine[size_t(i)] = int32_t(std::lround(std::sin(i * 2 * M_PI / 128) * 0x40000));
  }
};

const Flats& TheFlats() {
  static const Flats f;
  return f;
}

void SetSpan(int32_t x1, int32_t x2, fixed_t u, fixed_t v, fixed_t du, fixed_t dv, int32_t size, int32_t lump,
             const std::vector<int32_t>* ripple) {
  const Flats& f = TheFlats();
  ds_y = 5, ds_x1 = x1, ds_x2 = x2;
  ds_xfrac = u, ds_yfrac = v, ds_xstep = du, ds_ystep = dv;
  ds_size = size, ds_lumpsizecode = uint8_t(lump);
  ds_source = f.texels.data(), ds_colormap = f.colormap.data();
  ds_ripple = ripple ? ripple->data() : nullptr;
}

class SpanDrawerTest : public testing::Test {
 protected:
  DrawerFrame frame{128, 10};
  void TearDown() override { ds_ripple = nullptr, ds_size = 0, ds_lumpsizecode = 0; }
  std::vector<uint8_t> Run(drawfunc_t d) {
    frame.Clear();
    d();
    return frame.all8();
  }
};

TEST_F(SpanDrawerTest, EveryDrawerMatchesTheReference) {
  const Flats& f = TheFlats();
  struct stepcase_t {
    fixed_t u, v, du, dv;
  };
  // Steps below, at and above a texel per pixel, negative coordinates and a
  // diagonal run that wraps.
  const stepcase_t steps[] = {{0x123456, -0x345678, 0x4321, -0x1234},
                              {-0x7FFF0000, 0x7FFF8000, 0x10000, 0x10000},
                              {0x40000000, 0x9876, 0x35555, -0x2AAAA}};
  const std::vector<int32_t>* ripples[] = {nullptr, &f.zeros, &f.sine};
  for (int32_t size = 0; size <= 7; size++)
    for (int32_t lump = 0; lump <= (size == 0 ? 4 : 0); lump++)
      for (const std::vector<int32_t>* ripple : ripples)
        for (const stepcase_t& s : steps)
          for (int32_t width : {0, 1, 2, 3, 4, 31, 32, 33, 100}) {
            // A flat of size 7 is drawn only by the lowest levels (as 6).
            SetSpan(11, 11 + width - 1, s.u, s.v, s.du, s.dv, size, lump, ripple);
            const std::string what = testing::PrintToString(std::vector<int>{size, lump, width, ripple != nullptr});
            const std::vector<uint8_t> low = Run(R_DrawSpanLow);
            frame.Clear();
            ref::Span8(0, false);
            EXPECT_TRUE(low == frame.all8()) << "low " << what;
            if (!ripple) {
              const std::vector<uint8_t> medium = Run(R_DrawSpanMedium);
              frame.Clear();
              ref::Span8(2, false);
              EXPECT_TRUE(medium == frame.all8()) << "medium " << what;
            } else {
              const std::vector<uint8_t> rippled = Run(R_DrawRippleSpanMedium);
              frame.Clear();
              ref::Span8(2, true);
              EXPECT_TRUE(rippled == frame.all8()) << "ripple " << what;
            }
          }
}

TEST_F(SpanDrawerTest, LowestLevelsGroupThreePixelsAndStopAtTheEnd) {
  const Flats& f = TheFlats();
  // u steps a texel a pixel on row 0 of a 64-texel flat: pixel i shows
  // texel i unless grouped.
  struct groupcase_t {
    int32_t n;
    std::vector<int> texels;
  };
  const groupcase_t cases[] = {{0, {0}}, {2, {0, 1, 2}}, {3, {0, 0, 0, 3}}, {6, {0, 0, 0, 3, 3, 3, 6}}};
  for (const groupcase_t& c : cases) {
    SetSpan(20, 20 + c.n, 0, 0, 0x10000, 0, 0, 0, nullptr);
    Run(R_DrawSpanLow);
    for (int i = 0; i <= c.n; i++) EXPECT_EQ(frame.p8(20 + i, 5), f.colormap[f.texels[size_t(c.texels[size_t(i)])]]);
    EXPECT_EQ(frame.p8(19, 5), SENTINEL8) << c.n;
    EXPECT_EQ(frame.p8(21 + c.n, 5), SENTINEL8) << c.n;
  }
}

TEST_F(SpanDrawerTest, HighResolutionLumpsAndWrapping) {
  const Flats& f = TheFlats();
  auto pixel = [&](uint32_t texel) { return f.colormap[f.texels[texel]]; };
  // A 16384-byte lump of a 64-texel flat: 128 x 128 texels over the same
  // area, u = 10.75 and v = 3.5 giving texel (7 * 128 + 21).
  SetSpan(0, 0, 0xAC000, 0x38000, 0, 0, 0, 1, nullptr);
  for (drawfunc_t d : {R_DrawSpanLow, R_DrawSpanMedium}) {
    Run(d);
    EXPECT_EQ(frame.p8(0, 5), pixel(7 * 128 + 21));
  }
  // A 1048576-byte lump (k = 4): level 2 as 512 texels (k = 3), levels 0
  // and 1 as a plain 64-texel flat.
  SetSpan(0, 0, 0xAC000, 0x38000, 0, 0, 0, 4, nullptr);
  Run(R_DrawSpanMedium);
  EXPECT_EQ(frame.p8(0, 5), pixel(28 * 512 + 86));
  Run(R_DrawSpanLow);
  EXPECT_EQ(frame.p8(0, 5), pixel(3 * 64 + 10));
  // Coordinates wrap every edge, negative ones too: u = -1, v = -65 on a
  // 64-texel flat give texel (63, 63).
  SetSpan(0, 0, -0x10000, -65 * 0x10000, 0, 0, 0, 0, nullptr);
  Run(R_DrawSpanMedium);
  EXPECT_EQ(frame.p8(0, 5), pixel(63 * 64 + 63));
  // Sizes above 6 draw nothing at level 2.
  SetSpan(0, 10, 0, 0, 0x10000, 0, 7, 0, nullptr);
  EXPECT_TRUE(Run(R_DrawSpanMedium) == std::vector<uint8_t>(frame.all8().size(), SENTINEL8));
}

TEST_F(SpanDrawerTest, ZeroRippleDrawsThePlainFlatAndARippleMovesIt) {
  const Flats& f = TheFlats();
  SetSpan(0, 99, 0x123456, 0x654321, 0x3000, 0x7000, 1, 0, nullptr);
  const std::vector<uint8_t> plain = Run(R_DrawSpanMedium);
  const std::vector<uint8_t> plainlow = Run(R_DrawSpanLow);
  ds_ripple = f.zeros.data();
  EXPECT_TRUE(Run(R_DrawRippleSpanMedium) == plain);
  EXPECT_TRUE(Run(R_DrawSpanLow) == plainlow);
  ds_ripple = f.sine.data();
  EXPECT_FALSE(Run(R_DrawRippleSpanMedium) == plain);
  EXPECT_FALSE(Run(R_DrawSpanLow) == plainlow);
}

}  // namespace
