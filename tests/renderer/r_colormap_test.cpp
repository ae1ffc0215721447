#include "renderer/r_colormap.h"

#include <gtest/gtest.h>

#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

class ColormapTest : public testing::Test {
 protected:
  void TearDown() override { R_FreeColormaps(); }
  std::string Fatal() {
    FatalErrorsThrow thrower;
    try {
      R_InitColormaps();
    } catch (const FatalError& e) {
      return e.message;
    }
    return "";
  }
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
};

TEST_F(ColormapTest, NoEntryIsIndexZeroAndFogFollowsTheBlackOfTheLightMap) {
  // Palette: entry i grey (i, i, i) except 1 red; so black is 2 (0 is
  // never chosen), red 1.
  std::string fog = LightMapLump(34);
  fog[300] = 77;  // row 1, entry 44: the light map holds 45 there
  fog[257] = 99;  // row 1, entry 1: the light map holds black there
  std::string map = LightMapLump(34);
  map[301] = 0;  // becomes black
  env.Start(RendererLumpsWith({{"COLORMAP", map}, {"FOGMAP", fog}}));
  R_InitColormaps();
  EXPECT_EQ(nearestblack, 2);
  EXPECT_EQ(nearestred, 1);
  for (int i = 0; i < basecolormapslength; i++) ASSERT_NE(basecolormaps[i], 0) << i;
  for (int i = 0; i < fogmapslength; i++) ASSERT_NE(fogmaps[i], 0) << i;
  EXPECT_EQ(basecolormaps[256 + 255], nearestblack);  // (255 + 1) & 255 = 0
  EXPECT_EQ(basecolormaps[301], nearestblack);
  EXPECT_EQ(fogmaps[301], nearestblack);      // black in the light map
  EXPECT_EQ(fogmaps[300], 77);                // kept elsewhere
  EXPECT_EQ(fogmaps[257], nearestblack);      // the light map maps entry 1 of row 1 to black (2)
  EXPECT_EQ(colormaps, basecolormaps);
  EXPECT_EQ(fogmaps32[300], 0x4D4D4Du);
  // The inverse map's colours: row 32 maps i to i + 32.
  EXPECT_EQ(inversecolormap32[10], 0x2A2A2Au);
}

TEST_F(ColormapTest, ShortOrMissingMapsAreFatalWithTheirName) {
  env.Start(RendererLumpsWith({{"COLORMAP", LightMapLump(32)}}));
  EXPECT_EQ(Fatal(), "R_InitColormaps(): COLORMAP lump is 8192 bytes, at least 8448 are needed");
  env.Start(RendererLumpsWith({{"FOGMAP", std::string(100, '\1')}}));
  EXPECT_EQ(Fatal(), "R_InitColormaps(): FOGMAP lump is 100 bytes, at least 8192 are needed");
  env.Start(RendererLumpsWith({}, {"COLORMAP"}));
  EXPECT_EQ(Fatal(), "W_GetNumForName(): COLORMAP not found!");
}

}  // namespace
