// The 2D layer's flat and picture drawers on a real context, with the
// texture manager's records as the program registers them: the border flat
// repeats over the rows above the status bar, and a picture lands at its
// place in the 320x200 layout, mirrored and grown about its centre.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_screen.h"
#include "OPENGL/gl_screens.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_textures.h"
#include "OPENGL/gl_window.h"
#include "play/p_rendererhooks.h"
#include "resources/v_palette.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/renderer.h"
#include "glcontext/context_probe.h"

using namespace testsupport;

namespace {

class GL2DLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void SetUp() override {
    std::string why;
    if (!glcontexttest::ContextAvailable(why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    saved = {gl_screenwidth, gl_screenheight, gl_fullscreen};
    gl_screenwidth = 640;
    gl_screenheight = 400;
    gl_fullscreen = false;
    glh_ResetState();
    PrintCapture quiet;
    glh_RegisterTextureManager();
    GL_RegisterDisplayHooks();
    GL_InitGraphics();
    // A flat of red rows 0..31 and grey 0x20 rows 32..63; a picture of 8 x 16
    // whose left half is red and right half grey 9.
    std::string flat(4096, '\x20');
    std::fill_n(flat.begin(), 2048, '\x01');
    std::vector<std::vector<fixturepost_t>> cols;
    for (int c = 0; c < 8; c++) cols.push_back({{0, std::string(16, char(c < 4 ? 1 : 9))}});
    env.Start(RendererLumpsWith({{"FLOOR1", flat}, {"PLAYA1", PatchLump(8, 16, cols)}}));
    glbuild::R_InitData();
    glh_ChangeTextureFilter(0);  // nearest: whole texels at the edges
    glh_Reset2D();
    gl.Disable(GL_BLEND);
    gl.Disable(GL_ALPHA_TEST);
    gl.Enable(GL_TEXTURE_2D);
    gl.Color4f(1, 1, 1, 1);
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    GL_UnregisterDisplayHooks();
    glh_ShutDownTextures();
    glh_UnregisterTextureManager();
    P_ResetRendererHooks();
    glbuild::R_FreeMemory();
    W_ShutDownSpriteLumpCache();
    V_ShutDownPaletteRGB();
    GL_ShutDownGraphics();
    gl_screenwidth = saved.w;
    gl_screenheight = saved.h;
    gl_fullscreen = saved.full;
  }
  // The window pixel at (x, row from the top).
  static uint32_t Pixel(int32_t x, int32_t row) {
    uint8_t px[4] = {};
    gl.ReadPixels(x, gl_screenheight - 1 - row, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
  }
  struct {
    int32_t w, h;
    bool full;
  } saved{};
  TempDir dir;
  LumpEnv env{dir};
};

TEST_F(GL2DLayer, TheBorderFlatRepeatsOverTheRowsAboveTheStatusBar) {
  glh_DrawBackFlat("FLOOR1");
  // 320 x 169 texels of the layout over 640 x 338 window pixels: two window
  // rows a texel row, 64 rows a repeat.
  EXPECT_EQ(Pixel(5, 2), 0xFF0000u);
  EXPECT_EQ(Pixel(600, 70), 0x202020u);
  EXPECT_EQ(Pixel(300, 130), 0xFF0000u);  // texel row 65: the second repeat
  EXPECT_EQ(Pixel(300, 200), 0x202020u);
  EXPECT_EQ(Pixel(300, 336), 0x202020u);  // texel row 168 (40 of its repeat)
  EXPECT_EQ(Pixel(300, 340), 0x0000FFu);  // the status bar's rows stay
  // A name with no lump draws nothing.
  gl.Clear(GL_COLOR_BUFFER_BIT);
  glh_DrawBackFlat("NOFLAT");
  EXPECT_EQ(Pixel(5, 2), 0x0000FFu);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GL2DLayer, APictureLandsAtItsLayoutPlaceMirroredAndGrown) {
  const int32_t lump = W_CheckNumForName("PLAYA1", 0);
  ASSERT_GE(lump, 0);
  // At (100, 50) of the layout on 640 x 400: 16 x 32 window pixels from
  // (200, 100).
  glh_DrawPatchGL(100, 50, lump, 1, 1, 1, 0);
  EXPECT_EQ(Pixel(201, 101), 0xFF0000u);
  EXPECT_EQ(Pixel(214, 130), 0x090909u);
  EXPECT_EQ(Pixel(198, 110), 0x0000FFu);
  EXPECT_EQ(Pixel(217, 110), 0x0000FFu);
  EXPECT_EQ(Pixel(205, 133), 0x0000FFu);
  // Mirrored: the grey half on the left.
  gl.Clear(GL_COLOR_BUFFER_BIT);
  glh_DrawPatchGL(100, 50, lump, 1, 1, 1 | 2, 0);
  EXPECT_EQ(Pixel(201, 101), 0x090909u);
  EXPECT_EQ(Pixel(214, 130), 0xFF0000u);
  // Twice the size about the same centre: 32 x 64 from (192, 84).
  gl.Clear(GL_COLOR_BUFFER_BIT);
  glh_DrawPatchGL(100, 50, lump, 2, 2, 1 | 8, 0);
  EXPECT_EQ(Pixel(193, 85), 0xFF0000u);
  EXPECT_EQ(Pixel(222, 146), 0x090909u);
  EXPECT_EQ(Pixel(190, 100), 0x0000FFu);
  EXPECT_EQ(Pixel(225, 100), 0x0000FFu);
  EXPECT_EQ(Pixel(200, 82), 0x0000FFu);
  EXPECT_EQ(Pixel(200, 149), 0x0000FFu);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
