// The program's data start-up loads the light maps as the software
// renderer does: the palette entries nearest to black and red (never entry
// 0), and COLORMAP with its black entries moved to the nearest black; the
// data shut-down frees them.
#include <gtest/gtest.h>

#include <string>

#include "OPENGL/gl_data.h"
#include "OPENGL/gl_textures.h"
#include "play/p_rendererhooks.h"
#include "renderer/r_colormap.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/w_sprite.h"
#include "support/capture.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

TEST(GLStartColormaps, TheDataStartUpFindsTheNearestBlackAndLoadsTheLightMaps) {
  // Every entry but 0 bright, except two dark ones of one colour (the first
  // is taken) and a red.
  std::string pal(768, char(200));
  pal[0] = pal[1] = pal[2] = 0;
  for (const int dark : {77, 140}) pal[size_t(3 * dark)] = 3, pal[size_t(3 * dark + 1)] = 1, pal[size_t(3 * dark + 2)] = 2;
  pal[3 * 90] = char(250), pal[3 * 90 + 1] = 0, pal[3 * 90 + 2] = 0;
  TempDir d;
  LumpEnv env(d);
  env.Start(RendererLumpsWith({{"PLAYPAL", pal}}));
  {
    PrintCapture quiet;
    glbuild::R_InitData();
  }
  EXPECT_EQ(nearestblack, 77);
  EXPECT_EQ(nearestred, 90);
  ASSERT_NE(colormaps, nullptr);
  ASSERT_GE(colormapslength, 34 * 256);
  // The fixture's light map holds (i + row) & 255: its zeros became the
  // nearest black, the rest stayed.
  const std::string lightmap = LightMapLump(34);
  for (int32_t i = 0; i < 34 * 256; i++) {
    const uint8_t want = uint8_t(lightmap[size_t(i)]) ? uint8_t(lightmap[size_t(i)]) : 77;
    ASSERT_EQ(colormaps[i], want) << i;
  }
  glh_ShutDownTextures();
  glh_UnregisterTextureManager();
  glbuild::R_FreeMemory();
  EXPECT_EQ(colormaps, nullptr);
  W_ShutDownSpriteLumpCache();
  V_ShutDownPaletteRGB();
  // The data start-up put this renderer's name look-ups in the level hooks.
  P_ResetRendererHooks();
}

}  // namespace
