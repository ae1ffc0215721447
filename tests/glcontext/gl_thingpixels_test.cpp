// Things and lights on a real context (llvmpipe through EGL): each render
// style of a billboard over a known background, a corona, and a coloured
// light brightening a wall through the lightmap, read back as pixels with a
// tolerance. A machine with no such context skips these tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_lightmaps.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sprites.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_window.h"
#include "play/p_tick.h"
#include "platform/i_glvideo.h"
#include "renderer/r_dynamiclights.h"
#include "support/capture.h"
#include "glcontext/context_probe.h"

namespace {

using glcontexttest::ContextAvailable;

GLuint greytexture = 0;

class GLThingPixels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void SetUp() override {
    std::string why;
    if (!ContextAvailable(why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    saved = {gl_screenwidth, gl_screenheight, gl_fullscreen, uselightboost, gl_uselightmaps};
    gl_screenwidth = 320;
    gl_screenheight = 240;
    gl_fullscreen = false;
    glh_ResetState();
    PrintCapture capture;
    ASSERT_EQ(FatalMessageOf([] { GL_InitGraphics(); }), "<no error>");
    // A 4 x 4 opaque texture of one grey, the "patch" of every sprite.
    std::vector<uint8_t> texels(4 * 4 * 4, 255);
    for (size_t i = 0; i < texels.size(); i += 4) texels[i] = texels[i + 1] = texels[i + 2] = grey;
    gl.GenTextures(1, &greytexture);
    gl.BindTexture(GL_TEXTURE_2D, greytexture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glspritetextures.BindPatch = [](gltexture_t*, int32_t) { gl.BindTexture(GL_TEXTURE_2D, greytexture); };
    // Orthographic view straight at the billboard.
    gl.Viewport(0, 0, 320, 240);
    gl.Disable(GL_SCISSOR_TEST);
    gl.Disable(GL_DEPTH_TEST);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(-1, 1, -1, 1, -10, 10);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    glcamera = {};
    glcamera.inverseyaw = 0;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    glspritetextures = {};
    if (greytexture) gl.DeleteTextures(1, &greytexture);
    greytexture = 0;
    glh_FreeLightTexture();
    glh_ShutDownLightmaps();
    glh_FreeVisibleLights();
    GL_ShutDownGraphics();
    gl_screenwidth = saved.w;
    gl_screenheight = saved.h;
    gl_fullscreen = saved.full;
    uselightboost = saved.boost;
    gl_uselightmaps = saved.lightmaps;
  }
  static void Background(float r, float g, float b) {
    gl.ClearColor(r, g, b, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
  static std::vector<int> Pixel(int x, int y) {
    uint8_t px[4] = {};
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return {px[0], px[1], px[2]};
  }
  // A sprite covering the middle half of the view.
  static glsprite_t Sprite(int32_t flags, float alpha) {
    glsprite_t sp;
    sp.x1 = -0.5f, sp.x2 = 0.5f, sp.y1 = 0.5f, sp.y2 = -0.5f;
    sp.ul = 0, sp.ur = 1, sp.vt = 0, sp.vb = 1;
    sp.light = 1;
    sp.flags = flags;
    sp.alpha = alpha;
    sp.texture = reinterpret_cast<gltexture_t*>(uintptr_t(1));
    return sp;
  }
  static constexpr uint8_t grey = 200;
  struct {
    int32_t w, h;
    bool full, boost, lightmaps;
  } saved{};
};

void ExpectNear(const std::vector<int>& got, const std::vector<double>& want, const char* what) {
  for (size_t i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], 4.0) << what << " channel " << i;
}

TEST_F(GLThingPixels, RenderStylesOverABackground) {
  gl_uselightmaps = false;
  uselightboost = false;
  const double g = grey, bg[3] = {80, 160, 100};
  const struct {
    const char* what;
    int32_t flags;
    float alpha;
    std::vector<double> want;
  } cases[] = {
      {"normal", 0, 1, {g, g, g}},
      {"translucent", GLSPR_TRANSLUCENT, 0.5f, {(g + bg[0]) / 2, (g + bg[1]) / 2, (g + bg[2]) / 2}},
      {"additive", GLSPR_ADDITIVE, 0.25f, {bg[0] + g / 4, bg[1] + g / 4, bg[2] + g / 4}},
      {"subtractive", GLSPR_SUBTRACTIVE, 0.25f, {bg[0] - g / 4, bg[1] - g / 4, bg[2] - g / 4}},
      // Shadow (fuzz): the background darkened by the sprite's grey.
      {"shadow", GLSPR_SHADOW, 1, {bg[0] * (0.2 * g / 255 + 0.67), bg[1] * (0.2 * g / 255 + 0.67),
                                   bg[2] * (0.2 * g / 255 + 0.67)}},
  };
  for (const auto& c : cases) {
    if (c.flags == GLSPR_SUBTRACTIVE && !glh_reversesubtract) continue;
    Background(float(bg[0] / 255), float(bg[1] / 255), float(bg[2] / 255));
    glsprite_t sp = Sprite(c.flags, c.alpha);
    glh_DrawSprite(&sp);
    ExpectNear(Pixel(160, 120), c.want, c.what);
    // Outside the billboard the background stays.
    ExpectNear(Pixel(10, 10), {bg[0], bg[1], bg[2]}, c.what);
  }
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLThingPixels, ARedCoronaAddsToThePicture) {
  uselightboost = true;
  Background(0.2f, 0.2f, 0.2f);
  lightdef_t red;
  red.color[0] = 1;
  red.size = 0.5f;
  glh_ClearVisibleLights();
  glh_AddVisibleLight(&red, 0, 0, 0);
  glh_DrawCoronas();
  const std::vector<int> centre = Pixel(160, 120), rim = Pixel(160 + 79, 120), outside = Pixel(10, 10);
  EXPECT_NEAR(centre[0], 51 + 51, 4);  // 0.2 red added at the centre
  EXPECT_NEAR(centre[1], 51, 3);
  EXPECT_LT(rim[0], centre[0]);
  EXPECT_NEAR(outside[0], 51, 3);
}

TEST_F(GLThingPixels, ARedLightBrightensAWallThroughTheLightmap) {
  if (!glh_lightmapsupported || !gl.ActiveTextureARB || !gl.TexImage3D) GTEST_SKIP() << "no 3D textures";
  gl_uselightmaps = true;
  glh_InitShadowLights();
  glh_InitLightmaps();
  glh_LightmapHeights = [](float, float, float, float& floor, float& ceiling) {
    floor = -100;
    ceiling = 100;
  };
  lightdef_t red;
  red.color[0] = 1;
  red.size = 0.5f;
  glcamera = {};
  glh_ClearVisibleLights();
  glh_AddVisibleLight(&red, -0.5f, 0, 0);
  leveltime = 1;
  Background(0, 0, 0);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_ALPHA_TEST);
  glh_BeginLightmap();
  gl.BindTexture(GL_TEXTURE_2D, greytexture);
  gl.Color4f(0.5f, 0.5f, 0.5f, 1);
  // A wall across the whole view at the light's depth.
  gl.Begin(GL_TRIANGLE_STRIP);
  gl.TexCoord2f(0, 0);
  gl.Vertex3f(-1, -1, 0);
  gl.TexCoord2f(1, 0);
  gl.Vertex3f(1, -1, 0);
  gl.TexCoord2f(0, 1);
  gl.Vertex3f(-1, 1, 0);
  gl.TexCoord2f(1, 1);
  gl.Vertex3f(1, 1, 0);
  gl.End();
  glh_EndLightmap();
  gl.Enable(GL_BLEND);
  gl.Enable(GL_ALPHA_TEST);
  leveltime = 0;
  // At the light (x = -0.5 in the view's left half) the wall is red; far
  // from it (right edge) it keeps its own grey.
  const std::vector<int> lit = Pixel(80, 120), far = Pixel(310, 120);
  const double base = grey * 0.5;
  EXPECT_NEAR(far[0], base, 8);
  EXPECT_NEAR(far[1], base, 8);
  EXPECT_GT(lit[0], far[0] + 60);
  EXPECT_NEAR(lit[1], far[1], 8);
  EXPECT_NEAR(lit[2], far[2], 8);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
