/*
 * Checks the drawers that relight a column already in the frame: each pixel is read back, its
 * channels are multiplied by a 16.16 factor from a 256-entry table, and the result is stored in
 * place. The tests therefore fill the column first, then set the dc_ globals, which carry all the
 * drawer's input, and call it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "renderer/r_drawers.h"
#include "support/drawers.h"

namespace {

using testsupport::DrawerFrame;
using testsupport::SENTINEL32;

TEST(LightColumns32, ScaleTheirChannelsAndSaturate) {
  DrawerFrame frame(4, 300);
  struct lightcase_t {
    // For factor 1.5, channel 0xC8 gives 200 * 1.5 = 300, held at 0xFF, while 0x64 gives 150, or
    // 0x96.
    const char* what;
    void (*drawer)();
    int32_t factor;
    uint32_t pixel, want;
  };
  const lightcase_t cases[] = {
      {"white, factor 1.0, top byte dropped", R_DrawLightColumn32, 0x10000, 0xAB102030, 0x102030},
      {"white, factor 1.5", R_DrawLightColumn32, 0x18000, 0xC864C8, 0xFF96FF},
      {"white, factor 0.5", R_DrawLightColumn32, 0x8000, 0x804020, 0x402010},
      {"red only", R_DrawLightColumnRed32, 0x20000, 0x406080, 0x806080},
      {"green only", R_DrawLightColumnGreen32, 0x20000, 0x406080, 0x40C080},
      {"blue only", R_DrawLightColumnBlue32, 0x20000, 0x406080, 0x4060FF},
      {"yellow: green and red", R_DrawLightColumnYellow32, 0x20000, 0x101010, 0x202010},
  };
  std::vector<int32_t> factors(256);
  for (const lightcase_t& c : cases) {
    frame.Clear();
    // One factor in every row keeps the result independent of which table row a pixel reads.
    for (int32_t& f : factors) f = c.factor;
    // Only column 1 is filled, so columns 0 and 2 keep the sentinel that shows a stray write.
    for (int32_t y = 0; y < 300; y++) frame.p32(1, y) = c.pixel;
    dc_source32 = reinterpret_cast<const uint32_t*>(factors.data());
    dc_x = 1, dc_yl = 10, dc_yh = 20, dc_iscale = 0x10000, dc_texturemid = 0;
    c.drawer();
    EXPECT_EQ(frame.p32(1, 9), c.pixel) << c.what;
    for (int32_t y = 10; y <= 20; y++) EXPECT_EQ(frame.p32(1, y), c.want) << c.what << " row " << y;
    EXPECT_EQ(frame.p32(1, 21), c.pixel) << c.what;
    EXPECT_EQ(frame.p32(0, 15), SENTINEL32) << c.what;
    EXPECT_EQ(frame.p32(2, 15), SENTINEL32) << c.what;
  }
}

TEST(LightColumns32, RowRangeAndTheFactorRowWraps) {
  DrawerFrame frame(2, 420);
  // Factor row r doubles the pixel when r is 0, leaves it otherwise.
  std::vector<int32_t> factors(256, 0x10000);
  factors[0] = 0x20000;
  dc_source32 = reinterpret_cast<const uint32_t*>(factors.data());
  dc_x = 0, dc_iscale = 0x10000;
  // View row y reads factor row y - centery + texturemid: row 0 at view
  // row 10, row 256 (row 0 again) 256 rows further down.
  dc_texturemid = (centery - 10) << 16;
  for (int32_t y = 0; y < 420; y++) frame.p32(0, y) = 0x010101;
  // Both ends are drawn, so this makes 257 rows, one more than the table holds.
  dc_yl = 10, dc_yh = dc_yl + 256;
  R_DrawLightColumn32();
  EXPECT_EQ(frame.p32(0, dc_yl), 0x020202u);
  EXPECT_EQ(frame.p32(0, dc_yl + 1), 0x010101u);
  EXPECT_EQ(frame.p32(0, dc_yl + 256), 0x020202u);
  // One row (reading factor row 0), and none.
  dc_yl = dc_yh = 3;
  dc_texturemid = (centery - 3) << 16;
  R_DrawLightColumn32();
  // The first draw began at row 10, so this pixel was still 0x010101 and is doubled just once.
  EXPECT_EQ(frame.p32(0, 3), 0x020202u);
  EXPECT_EQ(frame.p32(0, 2), 0x010101u);
  EXPECT_EQ(frame.p32(0, 4), 0x010101u);
  dc_yl = 5, dc_yh = 4;
  R_DrawLightColumn32();
  EXPECT_EQ(frame.p32(0, 4), 0x010101u);
  EXPECT_EQ(frame.p32(0, 5), 0x010101u);
}

}  // namespace
