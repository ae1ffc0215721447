#include <gtest/gtest.h>

#include <vector>

#include "renderer/r_colorcolumns.h"
#include "renderer/r_drawers.h"
#include "support/drawers.h"

namespace {

using testsupport::DrawerFrame;
using testsupport::SENTINEL32;
using testsupport::SENTINEL8;
namespace ref = testsupport::drawerref;

// Texels that name their row, a colormap that moves every index, and 32-bit
// texels whose channels differ per row; the 32-bit columns carry their guard
// texel (a copy of texel 0).
struct Textures {
  std::vector<uint8_t> source8, colormap;
  std::vector<uint32_t> source32[4];
  Textures() : source8(128), colormap(256) {
    for (int i = 0; i < 128; i++) source8[size_t(i)] = uint8_t(i);
    for (int i = 0; i < 256; i++) colormap[size_t(i)] = uint8_t((i * 3 + 1) & 255);
    for (int k = 0; k < 4; k++) {
      const int n = 128 << k;
      for (int t = 0; t < n; t++)
        source32[k].push_back(uint32_t(t & 255) | uint32_t((t * 5 + 17) & 255) << 8 | uint32_t((255 - t) & 255) << 16);
      source32[k].push_back(source32[k][0]);
    }
  }
};

struct columncase_t {
  int32_t x, yl, yh;
  fixed_t iscale, texturemid;
};

// Shapes every column drawer is checked over: one row, no row, the
// seven-row pattern, partial groups, a negative texture middle, a long
// magnified column whose fraction passes 2^31, minified columns.
const columncase_t shapes[] = {
    {4, 50, 50, 0x10000, 0},           {4, 50, 49, 0x10000, 0},         {4, 10, 16, 0x10000, 0},
    {6, 10, 15, 0x8000, 0x30000},      {6, 0, 199, 0x10000, -0x50000},  {8, 3, 198, 0x2000, 0x7FFF0000},
    {8, 0, 199, 0x4000, 0x7FFFF000},   {10, 20, 180, 0x5555, 0x123456}, {12, 0, 199, 0x30000, 0x10000},
    {30, 99, 100, 0xFFFF, -1},          {2, 0, 198, 0x2AAA, 0x40000},    {62, 7, 9, 0x18000, 0},
};

void SetColumn(const columncase_t& c, const Textures& t, int32_t k = 0) {
  dc_x = c.x, dc_yl = c.yl, dc_yh = c.yh;
  dc_iscale = c.iscale, dc_texturemid = c.texturemid;
  dc_source = t.source8.data();
  dc_colormap = t.colormap.data();
  dc_source32 = t.source32[k].data();
  dc_heightfactor = k;
}

class ColumnDrawerTest : public testing::Test {
 protected:
  static constexpr int32_t W = 64, H = 200;
  DrawerFrame got{W, H};
  Textures tex;
  void TearDown() override {
    dc_heightfactor = 0;
    dc_light32 = 0;
    dc_fog = false;
  }
  // Runs the drawer and the reference on a clean frame each: the same
  // pixels at both depths, guard band included.
  template <class D, class R>
  void ExpectSame(D drawer, R reference, const std::string& what) {
    got.Clear();
    drawer();
    const std::vector<uint8_t> a8 = got.all8();
    const std::vector<uint32_t> a32 = got.all32();
    got.Clear();
    reference();
    EXPECT_TRUE(a8 == got.all8()) << what;
    EXPECT_TRUE(a32 == got.all32()) << what;
  }
  bool Untouched() const {
    for (uint8_t v : got.all8())
      if (v != SENTINEL8) return false;
    for (uint32_t v : got.all32())
      if (v != SENTINEL32) return false;
    return true;
  }
};

std::string Case(std::initializer_list<int> v) { return testing::PrintToString(std::vector<int>(v)); }

TEST_F(ColumnDrawerTest, EightBitLevelsMatchThePerPixelReference) {
  const drawfunc_t drawers[] = {R_DrawColumnLowest, R_DrawColumnLow, R_DrawColumnMedium};
  for (int level = 0; level < 3; level++)
    for (const columncase_t& c : shapes)
      for (int32_t dx : {0, 1}) {
        columncase_t cc = c;
        cc.x += dx;
        SetColumn(cc, tex);
        ExpectSame(drawers[level], [&] { ref::Column8(level); }, Case({level, cc.x, cc.yl, cc.yh, cc.iscale}));
      }
}

TEST_F(ColumnDrawerTest, LowerLevelsSampleOneTexelForThreeRows) {
  // Seven rows at level 1: texels of rows 0 and 3 for three rows each,
  // row 6 its own.
  SetColumn({5, 100, 106, 0x10000, 0}, tex);  // row y shows texel y - 100
  R_DrawColumnLow();
  const int expect[7] = {0, 0, 0, 3, 3, 3, 6};
  for (int i = 0; i < 7; i++) EXPECT_EQ(got.p8(5, 100 + i), tex.colormap[size_t(expect[i])]) << i;
  EXPECT_EQ(got.p8(5, 99), SENTINEL8);
  EXPECT_EQ(got.p8(5, 107), SENTINEL8);
  EXPECT_EQ(got.p8(4, 101), SENTINEL8);
  EXPECT_EQ(got.p8(6, 101), SENTINEL8);

  // Level 0: odd columns leave the frame alone, even ones write pairs.
  got.Clear();
  SetColumn({7, 100, 106, 0x10000, 0}, tex);
  R_DrawColumnLowest();
  EXPECT_TRUE(Untouched());
  SetColumn({6, 100, 106, 0x10000, 0}, tex);
  R_DrawColumnLowest();
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(got.p8(6, 100 + i), tex.colormap[size_t(expect[i])]) << i;
    EXPECT_EQ(got.p8(7, 100 + i), got.p8(6, 100 + i)) << i;
  }
  EXPECT_EQ(got.p8(8, 100), SENTINEL8);
}

TEST_F(ColumnDrawerTest, EmptyAndSingleRowColumnsAtEveryLevel) {
  const drawfunc_t drawers[] = {R_DrawColumnLowest, R_DrawColumnLow, R_DrawColumnMedium, R_DrawColumnNormal,
                                R_DrawColumnUltra};
  for (int level = 0; level < 5; level++) {
    got.Clear();
    for (int32_t yh : {39, 38, 37, 36}) {  // one to four rows short of yl = 40
      SetColumn({10, 40, yh, 0x10000, 0}, tex);
      drawers[level]();
    }
    EXPECT_TRUE(Untouched()) << level;
    SetColumn({10, 40, 40, 0x10000, 0}, tex);
    drawers[level]();
    int written = 0;
    for (int y = -8; y < H + 8; y++)
      for (int x = -8; x < W + 8; x++)
        written += got.p8(x, y) != SENTINEL8 || got.p32(x, y) != SENTINEL32;
    EXPECT_EQ(written, level == 0 ? 2 : 1) << level;
  }
}

TEST_F(ColumnDrawerTest, NegativeTextureMiddleWrapsThroughTheMask) {
  // Texture row 0 falls three rows below the centre: the three rows above
  // it show texels 125, 126, 127.
  SetColumn({20, 96, 104, 0x10000, -(3 << 16)}, tex);
  R_DrawColumnMedium();
  const int expect[] = {121, 122, 123, 124, 125, 126, 127, 0, 1};
  for (int i = 0; i < 9; i++) EXPECT_EQ(got.p8(20, 96 + i), tex.colormap[size_t(expect[i])]) << i;
}

TEST_F(ColumnDrawerTest, PointSamplerMatchesTheReferenceInEveryRegime) {
  struct lightcase_t {
    int32_t light;
    bool fog;
  };
  const lightcase_t lights[] = {{65536, false}, {30000, false}, {30000, true}, {-1, false}, {0, true}};
  for (int32_t k = 0; k < 4; k++)
    for (const lightcase_t& l : lights)
      for (const columncase_t& c : shapes) {
        SetColumn(c, tex, k);
        dc_light32 = l.light, dc_fog = l.fog;
        ExpectSame(R_DrawColumnNormal, [] { ref::Column32(false); }, Case({k, l.light, l.fog, c.yl, c.yh, c.iscale}));
      }
}

TEST_F(ColumnDrawerTest, RunModeFillsEightRowsPerTexelAcrossBoundaries) {
  // iscale 0x2000 with texture row 0 on row 0 exactly: the fraction lands
  // on a texel boundary every eighth row.
  SetColumn({3, 0, 199, 0x2000, 100 * 0x2000}, tex);
  dc_light32 = 65536;
  R_DrawColumnNormal();
  for (int y = 0; y < 200; y++) EXPECT_EQ(got.p32(3, y), ref::Lit(tex.source32[0][size_t(y / 8)])) << y;
}

TEST_F(ColumnDrawerTest, FilteringDrawerMatchesTheReference) {
  for (int32_t k = 0; k < 4; k++)
    for (int32_t light : {65536, 40000, -1})
      for (bool fog : {false, true})
        for (const columncase_t& c : shapes) {
          SetColumn(c, tex, k);
          dc_light32 = light, dc_fog = fog;
          ExpectSame(R_DrawColumnUltra, [] { ref::Column32(true); }, Case({k, light, fog, c.yl, c.yh, c.iscale}));
        }
}

TEST_F(ColumnDrawerTest, FilteringWeightsGuardTexelAndFog) {
  const uint32_t c0 = tex.source32[0][5];
  auto scaled = [](uint32_t c, uint32_t w) {
    return (((c & 255) * w) >> 16) | ((((c >> 8) & 255) * w) >> 16) << 8 | ((((c >> 16) & 255) * w) >> 16) << 16;
  };
  // f = 0: texel 5 alone, scaled by (0xFFFF * light) >> 16.
  SetColumn({1, 100, 100, 0x8000, 5 << 16}, tex);
  dc_light32 = 40000;
  R_DrawColumnUltra();
  EXPECT_EQ(got.p32(1, 100), scaled(c0, (0xFFFFu * 40000) >> 16));

  // Halfway past the last texel: half texel 127, half the guard (texel 0).
  SetColumn({2, 100, 100, 0x8000, (127 << 16) + 0x8000}, tex);
  dc_light32 = 65536;
  R_DrawColumnUltra();
  const uint32_t last = tex.source32[0][127], first = tex.source32[0][0];
  uint32_t expect = 0;
  for (int sh = 0; sh < 24; sh += 8)
    expect |= ((((first >> sh) & 255) * 0x8000 + ((last >> sh) & 255) * 0x7FFF) >> 16) << sh;
  EXPECT_EQ(got.p32(2, 100), expect);

  // Fog: a magnified column ignores it, a minified one takes the fog
  // tables.
  SetColumn({3, 100, 100, 0x8000, 5 << 16}, tex);
  dc_light32 = 30000, dc_fog = true;
  R_DrawColumnUltra();
  EXPECT_EQ(got.p32(3, 100), scaled(c0, (0xFFFFu * 30000) >> 16));
  SetColumn({4, 100, 100, 0x20000, 5 << 16}, tex);
  R_DrawColumnUltra();
  EXPECT_EQ(got.p32(4, 100), R_LightColor32(c0, 30000, true));
  EXPECT_NE(R_LightColor32(c0, 30000, true), R_LightColor32(c0, 30000, false));
}

TEST_F(ColumnDrawerTest, SkyDrawersMatchTheReference) {
  const drawfunc_t drawers[] = {R_DrawSkyColumnLow, R_DrawSkyColumnLow, R_DrawSkyColumnMedium, R_DrawSkyColumn32,
                                R_DrawSkyColumn32, R_DrawSkyColumnUltra};
  for (int level = 1; level < 6; level++)
    for (int32_t k : {0, 1, 3})
      for (const columncase_t& c : shapes) {
        SetColumn(c, tex, level >= 3 ? k : 0);
        ExpectSame(drawers[level], [&] { ref::Sky(level); }, Case({level, k, c.yl, c.yh, c.iscale}));
      }
}

TEST_F(ColumnDrawerTest, SkyMirrorsBelowItsBottom) {
  // Texel rows 128, 255, 256 show texels 127, 0, 127 (8 bits); with a
  // 256-row 32-bit sky the mirror starts after row 255.
  struct mirrorcase_t {
    drawfunc_t drawer;
    int32_t k, row, texel;
  };
  const mirrorcase_t cases[] = {
      {R_DrawSkyColumnMedium, 0, 128, 127}, {R_DrawSkyColumnMedium, 0, 255, 0},
      {R_DrawSkyColumnMedium, 0, 256, 127}, {R_DrawSkyColumnMedium, 0, 127, 127},
      {R_DrawSkyColumnLow, 0, 255, 0},      {R_DrawSkyColumn32, 1, 255, 255},
      {R_DrawSkyColumn32, 1, 256, 255},     {R_DrawSkyColumn32, 1, 300, 211},
      {R_DrawSkyColumn32, 0, 128, 127},     {R_DrawSkyColumnMedium, 0, 65535, 0},
  };
  for (const mirrorcase_t& m : cases) {
    got.Clear();
    SetColumn({9, 100, 100, 0x10000, (m.row << 16) >> m.k}, tex, m.k);
    m.drawer();
    if (m.drawer == R_DrawSkyColumn32)
      EXPECT_EQ(got.p32(9, 100), tex.source32[m.k][size_t(m.texel)]) << m.row;
    else
      EXPECT_EQ(got.p8(9, 100), uint8_t(m.texel)) << m.row;  // full bright: no colormap
  }
  // Level 5 between the last texel and the mirror blends with the guard,
  // which for the sky is a copy of the last texel.
  std::vector<uint32_t> sky(tex.source32[0]);
  sky[128] = sky[127];
  SetColumn({9, 100, 100, 0x10000, (127 << 16) + 0x8000 + 0x4000}, tex);
  dc_source32 = sky.data();
  R_DrawSkyColumnUltra();
  const uint32_t c = sky[127];
  uint32_t expect = 0;
  for (int sh = 0; sh < 24; sh += 8) expect |= ((((c >> sh) & 255) * 0xFFFF) >> 16) << sh;
  EXPECT_EQ(got.p32(9, 100), expect);
}

TEST_F(ColumnDrawerTest, SolidColourRectanglesByWidth) {
  std::vector<uint32_t> savedpal(palette32, palette32 + 256);
  for (int i = 0; i < 256; i++) palette32[i] = uint32_t(i) * 0x010305u & 0xFFFFFFu;
  struct lightcase_t {
    int32_t light;
    bool fog;
  };
  for (int32_t width : {0, -3, 1, 2, 3, 4, 5, 7, 8, 63, 64})
    for (int32_t rows : {0, 1, 2, 3, 5, 9})
      for (const lightcase_t& l : {lightcase_t{65536, false}, lightcase_t{20000, true}, lightcase_t{-1, false}}) {
        dc_x = 0, dc_yl = 30, dc_yh = 30 + rows - 1, dc_width = width;
        dc_colorindex = 200, dc_colormap = tex.colormap.data();
        dc_light32 = l.light, dc_fog = l.fog;
        ExpectSame([] { R_DrawColorColumn(), R_DrawColorColumn32(); },
                   [] { ref::ColorColumn(false), ref::ColorColumn(true); }, Case({width, rows, l.light}));
      }
  // Wider than the table: 65 columns (the frame is 64 wide, so use a wider
  // one), through the wide drawer.
  DrawerFrame wide(80, 8);
  dc_x = 3, dc_yl = 2, dc_yh = 4, dc_width = 65, dc_light32 = 65536, dc_fog = false;
  R_DrawColorColumn32();
  R_DrawColorColumn();
  std::vector<uint8_t> g8 = wide.all8();
  std::vector<uint32_t> g32 = wide.all32();
  wide.Clear();
  ref::ColorColumn(true);
  ref::ColorColumn(false);
  EXPECT_TRUE(g8 == wide.all8());
  EXPECT_TRUE(g32 == wide.all32());
  EXPECT_EQ(g32[size_t((8 + 3) * 96 + 8 + 67)], R_LightColor32(palette32[200], 65536, false));
  std::copy(savedpal.begin(), savedpal.end(), palette32);
}

TEST_F(ColumnDrawerTest, SolidColourPixelsAndTheWidthTable) {
  for (int32_t w = 1; w <= 64; w++) EXPECT_NE(colorcolumn32bywidth[size_t(w)], nullptr) << w;
  dc_colorindex = 9, dc_colormap = tex.colormap.data(), dc_light32 = -1;
  R_DrawColorPixel(W - 1, H - 1);
  R_DrawColorPixel32(W - 1, H - 1);
  EXPECT_EQ(got.p8(W - 1, H - 1), tex.colormap[9]);
  EXPECT_EQ(got.p32(W - 1, H - 1), precalcgrey[(palette32[9] & 255) + ((palette32[9] >> 8) & 255) +
                                               ((palette32[9] >> 16) & 255)]);
  got.p8(W - 1, H - 1) = SENTINEL8;
  got.p32(W - 1, H - 1) = SENTINEL32;
  EXPECT_TRUE(Untouched());
}

}  // namespace
