// The tall column drawers: the rows each level writes, the texel rows of
// heights that are not powers of two, and fractions that wrap past 2^31.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/r_drawers.h"
#include "support/drawers.h"

using namespace testsupport;

namespace {

struct tallcase_t {
  drawfunc_t drawer;
  const char* name;
  int32_t level;
};

const tallcase_t drawers8[] = {
    {R_DrawTallColumnLowest, "lowest", 0}, {R_DrawTallColumnLow, "low", 1}, {R_DrawTallColumnMedium, "medium", 2}};

class TallColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 256; i++) colormap[size_t(i)] = uint8_t(i);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = uint8_t(i % 251);
    dc_source = texels.data();
    dc_colormap = colormap.data();
    dc_texheight = 96;
    dc_iscale = FRACUNIT;
    dc_texturemid = 0;
    dc_x = 10;
  }
  // The rows of column x that were written.
  std::vector<int32_t> Written(int32_t x) {
    std::vector<int32_t> rows;
    for (int32_t y = -2; y < frame.height() + 2; y++)
      if (frame.p8(x, y) != SENTINEL8) rows.push_back(y);
    return rows;
  }
  DrawerFrame frame{32, 40};
  std::vector<uint8_t> texels = std::vector<uint8_t>(1024), colormap = std::vector<uint8_t>(256);
};

TEST_F(TallColumns, EmptyAndSingleRowColumns) {
  for (const tallcase_t& d : drawers8)
    for (const int32_t rows : {0, -1, 1}) {
      frame.Clear();
      dc_yl = 12;
      dc_yh = rows == 1 ? 12 : 12 + rows - 1;  // 12, 11 or 10
      d.drawer();
      const std::vector<int32_t> written = Written(10);
      EXPECT_EQ(written.size(), rows == 1 ? 1u : 0u) << d.name << " yh " << dc_yh;
    }
}

TEST_F(TallColumns, LowestDrawsEvenColumnsTwoWideAndSkipsOddOnes) {
  dc_yl = 5;
  dc_yh = 9;
  dc_x = 11;
  R_DrawTallColumnLowest();
  EXPECT_EQ(frame.all8(), std::vector<uint8_t>(frame.all8().size(), SENTINEL8));
  dc_x = 10;
  R_DrawTallColumnLowest();
  EXPECT_EQ(Written(10), (std::vector<int32_t>{5, 6, 7, 8, 9}));
  EXPECT_EQ(Written(11), Written(10));
  for (int32_t y = 5; y <= 9; y++) EXPECT_EQ(frame.p8(11, y), frame.p8(10, y));
  EXPECT_TRUE(Written(12).empty());
}

// Seven rows at level 1: rows 1-3 show the texel of row 1, 4-6 that of row
// 4, row 7 its own.
TEST_F(TallColumns, SevenRowsAtLevelOneSampleRowsOneFourAndSeven) {
  dc_yl = 20;
  dc_yh = 26;
  dc_texturemid = (20 - centery) * -FRACUNIT;  // row 20 shows texel row 0
  R_DrawTallColumnLow();
  const uint8_t want[] = {0, 0, 0, 3, 3, 3, 6};
  for (int32_t i = 0; i < 7; i++) EXPECT_EQ(frame.p8(10, 20 + i), want[i]) << i;
  // Level 2 samples every row against the reference of the tall rule.
  frame.Clear();
  R_DrawTallColumnMedium();
  for (int32_t i = 0; i < 7; i++) EXPECT_EQ(frame.p8(10, 20 + i), i) << i;
}

TEST_F(TallColumns, FractionMinusOneIsRow63OfA96RowTexture) {
  for (const tallcase_t& d : drawers8) {
    frame.Clear();
    dc_yl = dc_yh = centery;
    dc_texturemid = -FRACUNIT;
    d.drawer();
    EXPECT_EQ(frame.p8(10, centery), texels[63]) << d.name;
  }
}

// A fraction crossing 2^31 part way down still draws every row.
TEST_F(TallColumns, RowsAreCountedWhereTheFractionWrapsPast2To31) {
  for (const tallcase_t& d : drawers8) {
    frame.Clear();
    dc_yl = 0;
    dc_yh = 35;
    dc_iscale = 0x10000;
    dc_texturemid = fixed_t(0x7FF00000u - uint32_t(-centery) * 0x10000u);
    d.drawer();
    EXPECT_EQ(Written(10).size(), 36u) << d.name;
    for (int32_t y = 0; y <= 35; y++) {
      const int32_t s = d.level < 2 && y < 33 ? 3 * (y / 3) : y;
      const uint32_t frac = uint32_t(dc_texturemid) + uint32_t(s - centery) * 0x10000u;
      ASSERT_EQ(frame.p8(10, y), texels[(frac >> 16) % 96]) << d.name << " row " << y;
    }
  }
}

// The 32-bit drawers: the height factor scales the height and the step;
// level 4 filters magnified rows, point-samples the rest.
TEST_F(TallColumns, ThirtyTwoBitDrawersScaleByTheHeightFactor) {
  std::vector<uint32_t> column(257);
  for (size_t i = 0; i < column.size(); i++) column[i] = uint32_t(i * 0x010203u) & 0xFFFFFF;
  column[256] = column[0];
  dc_source32 = column.data();
  dc_texheight = 64;
  dc_heightfactor = 2;
  dc_light32 = 65536;
  dc_fog = false;
  dc_yl = 3;
  dc_yh = 30;
  dc_texturemid = 5 * FRACUNIT + 0x1234;
  for (const fixed_t iscale : {0x3000, 0x28000}) {
    dc_iscale = iscale;
    for (const drawfunc_t drawer : {R_DrawTallColumnNormal, R_DrawTallColumnHigh}) {
      frame.Clear();
      drawer();
      for (int32_t y = dc_yl; y <= dc_yh; y++) {
        const uint32_t frac = (uint32_t(dc_texturemid) + uint32_t(y - centery) * uint32_t(iscale)) << 2;
        const uint32_t i = (frac >> 16) % 256, w = frac & 0xFFFF;
        uint32_t want = drawerref::Lit(column[i]);
        if (drawer == R_DrawTallColumnHigh && (uint32_t(iscale) << 2) < 0x10000) {
          const uint32_t a = ((65535 - w) * 65536u) >> 16, b = (w * 65536u) >> 16;
          want = 0;
          for (int sh = 0; sh < 24; sh += 8)
            want |= ((((column[i + 1] >> sh) & 255) * b + ((column[i] >> sh) & 255) * a) >> 16) << sh;
        }
        ASSERT_EQ(frame.p32(10, y), want) << (drawer == R_DrawTallColumnHigh ? "high" : "normal") << " row " << y;
      }
    }
  }
  dc_heightfactor = 0;
}

}  // namespace
