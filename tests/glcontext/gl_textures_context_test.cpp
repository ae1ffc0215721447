// The texture manager on a real context (Mesa's llvmpipe through EGL): the
// pictures it uploads draw with the palette's colours, mipmapped and not,
// an external image takes a wall's place, and the free events leave no
// texture name alive in the driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_textures.h"
#include "OPENGL/gl_window.h"
#include "platform/i_glvideo.h"
#include "play/p_rendererhooks.h"
#include "resources/t_main.h"
#include "resources/v_palette.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/images.h"
#include "support/pictures.h"
#include "support/renderer.h"
#include "glcontext/context_probe.h"

using namespace testsupport;

namespace {

using glcontexttest::ContextAvailable;

// Starts the texture manager on a 64 x 64 window, loads a small set of lumps, binds walls, flats
// and sprites through the manager and checks what the driver then holds or draws. A test calls
// Load before it asks for a texture, then binds one and calls Draw, which stretches the bound
// texture over the whole window and returns one pixel. The filter mode, the external image switch
// and the stream opener are globals that tests change, so TearDown resets them. Textures are freed
// while the context still exists.
class GLTexturesContext : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void SetUp() override {
    std::string why;
    if (!ContextAvailable(why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    saved = {gl_screenwidth, gl_screenheight, gl_fullscreen, gl_tex_filter, useexternaltextures};
    gl_screenwidth = 64;
    gl_screenheight = 64;
    gl_fullscreen = false;
    // Off by default, so that the colours come from the lumps; the external image test turns it on
    // for itself.
    useexternaltextures = false;
    glh_ResetState();
    PrintCapture quiet;
    glh_RegisterTextureManager();
    GL_InitGraphics();
    gl.Viewport(0, 0, 64, 64);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, 1, 0, 1, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_BLEND);
    gl.Disable(GL_ALPHA_TEST);
    gl.Enable(GL_TEXTURE_2D);
    gl.Color4f(1, 1, 1, 1);
  }
  void TearDown() override {
    // A skipped SetUp saved nothing and started nothing, so restoring would overwrite the settings
    // with unset values.
    if (IsSkipped()) return;
    glh_ShutDownTextures();
    glh_UnregisterTextureManager();
    P_ResetRendererHooks();
    glbuild::R_FreeMemory();
    W_ShutDownSpriteLumpCache();
    V_ShutDownPaletteRGB();
    // The external image test points this at pictures in memory; later tests need the usual opener
    // back.
    T_TextureStreamOpener = T_OpenPakTexture;
    memorypictures.clear();
    GL_ShutDownGraphics();
    gl_screenwidth = saved.w;
    gl_screenheight = saved.h;
    gl_fullscreen = saved.full;
    gl_tex_filter = saved.filter;
    useexternaltextures = saved.external;
  }
  void Load(const LumpList& lumps) {
    // The lumps must be in place before R_InitData, which builds the texture data from them.
    env.Start(lumps);
    PrintCapture quiet;
    glbuild::R_InitData();
  }
  // Draws the bound texture over the viewport (texture coordinates 0..s,
  // 0..t) and reads the pixel at (x, y) of the window.
  uint32_t Draw(int x, int y, float s = 1, float t = 1) {
    // Blue differs from each colour the tests expect, so a quad that fails to draw cannot pass as
    // a match.
    gl.ClearColor(0, 0, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Begin(GL_QUADS);
    // The bottom corners take t and the top ones 0, so the picture's first row appears at the top
    // although window y runs upward.
    gl.TexCoord2f(0, t), gl.Vertex2f(0, 0);
    gl.TexCoord2f(s, t), gl.Vertex2f(1, 0);
    gl.TexCoord2f(s, 0), gl.Vertex2f(1, 1);
    gl.TexCoord2f(0, 0), gl.Vertex2f(0, 1);
    gl.End();
    uint8_t px[4] = {};
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    // Packed as 0xRRGGBB, so that expected colours can be written as plain hex.
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
  }
  // Channels are compared one by one, since a single step of red would change the packed number by
  // 65536. With the default tolerance 0x202020 matches 0x232020 but not 0x242020.
  static bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > tolerance) return false;
    return true;
  }
  struct {
    int32_t w, h;
    bool full;
    std::string filter;
    bool external;
  } saved;
  // Must stay above env: members are built in order of declaration, and env is constructed from
  // dir.
  TempDir dir;
  LumpEnv env{dir};
};

TEST_F(GLTexturesContext, WallsFlatsAndSpritesDrawInThePalettesColours) {
  // Palette entry i is grey i, entry 1 red.
  Load(RendererLumpsWith({{"TEXTURE1", TextureLump({{"STARTAN", 64, 128, {{0, 0, 0}}}})},
                          {"WALL1", SolidPatchLump(64, 128, 1)}}));
  // The filter is changed before the textures are bound again, so each kind is drawn under both
  // modes.
  for (const int32_t mode : {1, 5}) {
    PrintCapture quiet;
    glh_ChangeTextureFilter(mode);
    glh_BindWallTexture(glh_SetupWallTexture(1, true));
    EXPECT_TRUE(Near(Draw(32, 32), 0xFF0000)) << mode;
    glh_BindFlat(glh_SetupFlat(W_CheckNumForName("FLOOR1", 0), true, 0), -1);
    // Grey 0x20 is palette entry 32; the sprite's 0x09 below is entry 9.
    EXPECT_TRUE(Near(Draw(32, 32), 0x202020)) << mode;
    glh_BindPatch(glh_SetupLumpPatch(W_CheckNumForName("PLAYA1", 0), true), 11);
    // The 8 x 16 sprite fills its used part of the 8 x 16 texture.
    EXPECT_TRUE(Near(Draw(32, 32), 0x090909)) << mode;
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(GLTexturesContext, AnExternalImageReplacesAWall) {
  Load(RendererLumps());
  T_Init();
  T_TextureStreamOpener = MemoryPictureOpener;
  PngSpec png;
  // PNG colour type 2 is plain RGB, hence three bytes for each pixel below.
  png.width = 128, png.height = 256, png.colortype = 2;
  for (int i = 0; i < 128 * 256; i++) png.pixels.insert(png.pixels.end(), {0x30, 0x90, 0x60});
  const std::vector<uint8_t> bytes = EncodePng(png);
  // The picture is found by the wall texture's name with .PNG added.
  memorypictures = {{"STARTAN.PNG", std::string(bytes.begin(), bytes.end())}};
  useexternaltextures = true;
  PrintCapture quiet;
  glh_BindWallTexture(glh_SetupWallTexture(1, false));
  EXPECT_TRUE(Near(Draw(32, 32), 0x309060)) << std::hex << Draw(32, 32);
  GLint w = 0;
  // Asks the driver for the width of level 0: the image was uploaded at its own size, not shrunk
  // to the wall's.
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 128);  // magnified 2 times
  T_ShutDown();
}

TEST_F(GLTexturesContext, FreeingLeavesNoTextureNameAlive) {
  Load(RendererLumps());
  std::vector<GLuint> names;
  gltexture_t* wall = glh_SetupWallTexture(1, true);
  gltexture_t* flat = glh_SetupFlat(W_CheckNumForName("FLOOR1", 0), true, 0);
  gltexture_t* sprite = glh_SetupLumpPatch(W_CheckNumForName("PLAYA1", 0), true);
  glh_BindWallTexture(wall);
  // Phase -1 is the plain flat, and 0 to 31 are its ripple pictures, each with a texture name of
  // its own.
  for (int phase = -1; phase < 32; phase++) glh_BindFlat(flat, phase);
  for (int v = 0; v < 15; v++) glh_BindPatch(sprite, v);
  // The names are copied out now, so nothing below reads through the three pointers once the cache
  // has been cleared. Slot 11 holds the texture of a wall or a plain flat.
  names.push_back(wall->names[11]);
  names.push_back(flat->names[11]);
  for (GLuint n : flat->ripplenames) names.push_back(n);
  for (GLuint n : sprite->names) names.push_back(n);
  // One wall, one flat, 32 ripples and 15 sprite variants make 49.
  ASSERT_EQ(names.size(), 49u);
  // glIsTexture is true only for a name that has been bound at least once, so this also shows that
  // the loops above bound each of them.
  for (GLuint n : names) EXPECT_TRUE(gl.IsTexture(n)) << n;
  PrintCapture quiet;
  C_ExecuteCmd("clearcache");
  for (GLuint n : names) EXPECT_FALSE(gl.IsTexture(n)) << n;
  // The manager's own count would also catch a name that is not in the list above.
  EXPECT_EQ(glh_CountTextureNames(), 0);
}

}  // namespace
