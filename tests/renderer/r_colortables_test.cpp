#include "renderer/r_colortables.h"

#include <gtest/gtest.h>

#include <vector>

#include "Base/m_defaults.h"
#include "renderer/r_colormap.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

TEST(PaletteEffect, TintOfEachPaletteKind) {
  const struct {
    int32_t palette;
    uint32_t tint;
  } cases[] = {{0, 0},         {-3, 0},        {1, 0x180000u},  {8, 0xC00000u},  {9, 0x201908u},
               {12, 0x806420u}, {13, 0x205000u}, {14, 0x001800u}, {22, 0x00D800u}, {23, 0x180000u},
               {35, 0x205000u}};
  for (const auto& c : cases) {
    R_SetPaletteEffect32(c.palette);
    EXPECT_EQ(palettetint32, c.tint) << c.palette;
    EXPECT_EQ(r_currentpalette, c.palette);
  }
  R_SetPaletteEffect32(0);
}

TEST(ColorRoutines, PerChannelResults) {
  const uint32_t a = 0x10F080u, b = 0x20A0FFu;
  EXPECT_EQ(R_ColorAdd32(a, b), 0x30FFFFu);
  EXPECT_EQ(R_ColorSubtract32(a, b), 0x005000u);
  EXPECT_EQ(R_ColorSubtract32(b, a), 0x10007Fu);
  EXPECT_EQ(R_ColorAverage32(a, b), 0x18C8BFu);
  EXPECT_EQ(R_ColorAverage(a, b), R_ColorAverage32(a, b));
  EXPECT_EQ(R_ColorInterpolate32(0, 0xFFFFFFu, 0), 0u);
  EXPECT_EQ(R_ColorInterpolate32(0, 0xFFFFFFu, 65535), 0xFEFEFEu);
  EXPECT_EQ(R_ColorInterpolate32(0xFFFFFFu, 0, 0x8000), 0x7F7F7Fu);
  // The top byte never leaks into a result.
  EXPECT_EQ(R_ColorAverage32(0xFF000000u, 0xFF000000u), 0u);
  EXPECT_EQ(R_ColorSubtract32(0xFF000000u, 0), 0u);
}

class ColorTablesTest : public testing::Test {
 protected:
  void SetUp() override {
    savedmode = videomode32;
    // Palette: entry i grey (i, i, i), entry 1 red.
    env.Start(RendererLumps());
    R_InitColormaps();
    for (int i = 0; i < 256; i++) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = uint8_t(i);
    pal[3] = 255, pal[4] = pal[5] = 0;
    I_SetPalette(pal);
  }
  void TearDown() override {
    R_FreeColormaps();
    videomode32 = savedmode;
    usegamma = 0;
  }
  std::vector<uint32_t> Snapshot() const {
    std::vector<uint32_t> s(basecolormaps32, basecolormaps32 + basecolormapslength);
    s.insert(s.end(), fogmaps32, fogmaps32 + fogmapslength);
    s.insert(s.end(), &colorblend32[0][0][0], &colorblend32[0][0][0] + sizeof(colorblend32) / 4);
    return s;
  }
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
  uint8_t pal[768];
  bool savedmode = false;
};

TEST_F(ColorTablesTest, TheDirtyFlagWaitsForThe32BitFrame) {
  videomode32 = false;
  palettetablesdirty = true;
  R_CalcColorTables32();
  R_CalcColorTables32MultiThread();
  EXPECT_TRUE(palettetablesdirty);
  videomode32 = true;
  R_CalcColorTables32();
  EXPECT_FALSE(palettetablesdirty);
  // Clean tables are not touched.
  colorblend32[3][4][5] = 0x123456u;
  R_CalcColorTables32();
  EXPECT_EQ(colorblend32[3][4][5], 0x123456u);
}

TEST_F(ColorTablesTest, ColourBlocksFollowThePaletteAndItsGamma) {
  videomode32 = true;
  usegamma = 2;
  I_SetPalette(pal);
  R_CalcColorTables32();
  const uint8_t* g = V_GammaRow();
  for (int i = 0; i < basecolormapslength; i++) {
    const uint32_t v = g[colormaps[i]];
    const uint32_t want = colormaps[i] == 1 ? uint32_t(g[255]) << 16 | uint32_t(g[0]) << 8 | g[0] : v * 0x010101u;
    ASSERT_EQ(basecolormaps32[i], want) << i;
  }
  for (int i = 0; i < fogmapslength; i++) ASSERT_EQ(fogmaps32[i], basepalette32[fogmaps[i]] & 0xFFFFFFu) << i;
}

TEST_F(ColorTablesTest, BlendLevelsUseTheEighthWeights) {
  videomode32 = true;
  palettetablesdirty = true;
  R_CalcColorTables32();
  // Entry 0 is black, entry 255 white (gamma row 0 lifts values below 128
  // by one).
  EXPECT_EQ(palette32[0] & 0xFFFFFFu, 0x010101u);
  EXPECT_EQ(colorblend32[0][0][255], 0x010101u);
  EXPECT_EQ(colorblend32[7][0][255], 0xDFDFDFu);  // 223: 7/8 of the way by the 65535 rule
  EXPECT_EQ(colorblend32[4][0][255], 0x7F7F7Fu);
  // White one eighth of the way to red (255, 1, 1).
  EXPECT_EQ(colorblend32[1][255][1], 0xFEDFDFu);
  for (int k = 0; k < COLORBLENDLEVELS; k++)
    for (int a = 0; a < 256; a += 51)
      for (int b = 0; b < 256; b += 17) ASSERT_EQ(colorblend32[k][a][b] >> 24, 0u);
}

}  // namespace
