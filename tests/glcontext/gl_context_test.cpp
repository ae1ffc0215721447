// The OpenGL window layer on a real context: Mesa's llvmpipe through EGL
// with SDL's offscreen video driver, no X server. A machine with no such
// context skips these tests and says why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_display.h"
#include "OPENGL/gl_screen.h"
#include "OPENGL/gl_screenroutines.h"
#include "OPENGL/gl_screens.h"
#include "OPENGL/gl_wipe.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_window.h"
#include "platform/i_glvideo.h"
#include "platform/i_video_sdl.h"
#include "game/g_game.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/e_enhekt.h"
#include "resources/screens_fixture.h"
#include "resources/v_screenrules.h"
#include "support/capture.h"
#include "support/images.h"
#include "support/tempdir.h"
#include "glcontext/context_probe.h"

namespace {

// Whether an OpenGL context can be had here; the reason when not.
using glcontexttest::ContextAvailable;

class GLContext : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The headless driver with OpenGL; the dummy driver has none.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  void SetUp() override {
    std::string why;
    if (!ContextAvailable(why)) GTEST_SKIP() << "no OpenGL context on this machine: " << why;
    saved = {gl_screenwidth, gl_screenheight, gl_fullscreen, gl_windowxpos, gl_windowypos};
    gl_screenwidth = 640;
    gl_screenheight = 480;
    gl_fullscreen = false;
    gl_windowxpos = gl_windowypos = 0;
    glh_ResetState();
  }
  void TearDown() override {
    GL_ShutDownGraphics();
    gl_failstep = 0;
    gl_screenwidth = saved.w;
    gl_screenheight = saved.h;
    gl_fullscreen = saved.full;
    gl_windowxpos = saved.x;
    gl_windowypos = saved.y;
  }
  // GL_InitGraphics with its output, or the fatal error's message.
  std::string Init(std::string* fatal = nullptr) {
    PrintCapture capture;
    const std::string message = FatalMessageOf([] { GL_InitGraphics(); });
    if (fatal) *fatal = message;
    else EXPECT_EQ(message, "<no error>");
    return capture.take();
  }
  static bool NothingHeld() {
    const glacquired_t& a = GL_Acquired();
    return !a.libraries && !a.displaymode && !a.window && !a.context && !a.current && mainwindow == nullptr;
  }
  struct {
    int32_t w, h;
    bool full;
    int32_t x, y;
  } saved{};
};

TEST_F(GLContext, TheWindowOpensWithItsContextStateAndScreenTexture) {
  const std::string out = Init();
  EXPECT_NE(out.find("GL_InitGraphics: Initializing OpenGL.\r\n"), std::string::npos) << out;
  for (const char* line : {"GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_MAX_TEXTURE_SIZE=",
                           "GL_MAX_3D_TEXTURE_SIZE=", "GL_InitGraphics: window, client area 640x480\r\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  const glacquired_t& a = GL_Acquired();
  ASSERT_TRUE(a.current);
  EXPECT_EQ(mainwindow, a.window);
  int32_t w = 0, h = 0;
  I_GLWindowSize(a.window, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  const glpixelformat_t f = I_GLGrantedFormat();
  EXPECT_GE(f.colorbits, 24);
  EXPECT_GE(f.depthbits, 16);
  EXPECT_GE(f.stencilbits, 1);

  // The fixed state as GL_ResetDisplay leaves it, read back from the driver.
  for (GLenum cap : {GL_BLEND, GL_ALPHA_TEST, GL_TEXTURE_2D, GL_DEPTH_TEST}) EXPECT_TRUE(gl.IsEnabled(cap)) << cap;
  EXPECT_FALSE(gl.IsEnabled(GL_CULL_FACE));
  GLint value = 0;
  gl.GetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LESS);
  EXPECT_EQ(GL_ScreenBlockBytes(gl_screentexturewidth, gl_screentextureheight), gl_screenblocksize);
  EXPECT_TRUE(gl.IsTexture(gl_screentexture));
  GLint texw = 0;
  gl.BindTexture(GL_TEXTURE_2D, gl_screentexture);
  gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texw);
  EXPECT_EQ(texw, gl_screentexturewidth);

  // The context draws: a clear reads back as its colour.
  gl.ClearColor(1, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  uint8_t px[4] = {};
  gl.ReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// Full screen takes the display's size (never a 1x1 window), and window
// mode gives back the client area asked for.
TEST_F(GLContext, FullScreenAndBack) {
  Init();
  int32_t dw = 0, dh = 0;
  I_VideoDesktopSize(dw, dh);
  ASSERT_GT(dw, 1);
  GL_ChangeFullScreen(true);
  EXPECT_TRUE(gl_fullscreen);
  EXPECT_TRUE(I_GLIsFullScreen(GL_Acquired().window));
  int32_t w = 0, h = 0;
  I_GLWindowSize(GL_Acquired().window, w, h);
  EXPECT_GT(w, 1);
  EXPECT_GT(h, 1);
  GL_ChangeFullScreen(false);
  EXPECT_FALSE(I_GLIsFullScreen(GL_Acquired().window));
  I_GLWindowSize(GL_Acquired().window, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_TRUE(GL_SetResolution(800, 600, false));
  I_GLWindowSize(GL_Acquired().window, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

// Each failing step of the start-up is one fatal message, and nothing it
// acquired is left held.
TEST_F(GLContext, EveryFailureReleasesWhatWasAcquired) {
  const struct {
    int32_t step;
    bool fullscreen;
    const char* message;
  } cases[] = {
      {3, false, "GL_InitGraphics(): Can not load the OpenGL libraries: "},
      {5, true, "GL_InitGraphics(): Unable to switch to fullscreen 640x480!"},
      {7, false, "GL_InitGraphics(): Unable to create window!"},
      {11, false, "GL_InitGraphics(): Unable to create an OpenGL rendering context"},
      {12, false, "GL_InitGraphics(): Unable to activate OpenGL rendering context"},
      {9, false, "GL_InitGraphics(): Unable to find a suitable pixel format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    gl_failstep = c.step;
    gl_fullscreen = c.fullscreen;
    std::string fatal;
    Init(&fatal);
    EXPECT_EQ(fatal.rfind(c.message, 0), 0u) << fatal;
    EXPECT_TRUE(NothingHeld());
    GL_ShutDownGraphics();  // after a failure too: nothing to release, no warning
  }
  gl_failstep = 0;
  gl_fullscreen = false;
  Init();
  EXPECT_TRUE(GL_Acquired().current);
  GL_ShutDownGraphics();
  EXPECT_TRUE(NothingHeld());
}

// The frame on a real context: the 2D screen over a blue scene, read back
// bottom row first, and the screenshots written from it upright.
class GLFrame : public GLContext {
 protected:
  void SetUp() override {
    GLContext::SetUp();
    if (IsSkipped()) return;
    savedgame = {gamestate, newtic, soft_screenwidth, soft_screenheight, gl_linear_hud};
    // Nearest filtering of the 2D screen, so that each test's colours stay
    // whole at the edges of what it draws.
    gl_linear_hud = false;
    Init();
    ASSERT_TRUE(GL_GraphicsActive());
    soft_screenwidth = gl_screenwidth;
    soft_screenheight = gl_screenheight;
    v_alphascreen = true;
    v_screensizehook = [](int32_t& w, int32_t& h) {
      const gl2dsize_t s = V_2DScreenSize(gl_screenwidth, gl_screenheight);
      w = s.width;
      h = s.height;
    };
    V_AllocScreens();
    const std::vector<uint8_t> pal = screentest::TestPalette();
    I_SetPalette(pal.data());
    GL_AttachScreen();
    gamestate = gs_demoscreen;
    newtic = true;
  }
  void TearDown() override {
    if (!IsSkipped()) {
      m_screenshotsource = {};
      v_alphascreen = false;
      v_screensizehook = nullptr;
      videomode32 = false;
      V_ShutDown();
      gamestate = gamestate_t(savedgame.state);
      newtic = savedgame.newtic;
      soft_screenwidth = savedgame.w;
      soft_screenheight = savedgame.h;
      gl_linear_hud = savedgame.linearhud;
    }
    GLContext::TearDown();
  }
  struct {
    int32_t state;
    bool newtic;
    int32_t w, h;
    bool linearhud;
  } savedgame{};
};

TEST_F(GLFrame, The2DScreenCoversTheSceneByItsAlpha) {
  // 640 x 480: a 512 x 384 2D screen. Its top 40 rows opaque red, a shaded
  // band below them, the rest transparent.
  const int32_t w2d = V_GetScreenWidth(0), h2d = V_GetScreenHeight(0);
  ASSERT_EQ(w2d, 512);
  ASSERT_EQ(h2d, 384);
  for (int32_t i = 0; i < w2d * 40; i++) screen32[i] = 0xFFFF0000u;
  V_ShadeScreen(0, w2d * 100, w2d * 40);
  // Opaque rows shaded (the status bar over the view's last rows behind the
  // menu): half their colour, and still nothing of the scene.
  V_ShadeScreen(0, w2d * 20, w2d * 10);
  gl.ClearColor(0, 0, 1, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  GL_DrawScreenLayer(false);
  std::vector<uint32_t> frame;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(GL_ReadScreenFrame(frame, w, h));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // Bottom row first: the window's top rows are the buffer's last.
  auto at = [&](int32_t x, int32_t windowrow) { return frame[size_t(h - 1 - windowrow) * size_t(w) + size_t(x)] & 0xFFFFFF; };
  EXPECT_EQ(at(10, 0), 0xFF0000u);
  EXPECT_EQ(at(300, 31), 0x7F0000u);   // 2D row 24
  EXPECT_EQ(at(600, 40), 0xFF0000u);   // 2D row 32
  EXPECT_EQ(at(10, 200), 0x0000FFu);  // transparent: the scene
  EXPECT_EQ(at(630, 479), 0x0000FFu);
  // Half-transparent black halves the scene (2D rows 100..139: window rows
  // 125..174).
  const uint32_t shaded = at(320, 150);
  EXPECT_EQ(shaded >> 8, 0u);
  EXPECT_NEAR(double(shaded & 255), 127.0, 2.0);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// A block of opaque rows (a status bar) hides the scene inside it, while
// its filtered edges still let the scene through as far as their texels
// reach: the same picture however the block is drawn.
TEST_F(GLFrame, AnOpaqueBlockOfRowsHidesTheSceneAndItsFilteredEdgesBlend) {
  // 2D rows 100..199 in red and green stripes of 2 columns, filtered up
  // from 512 x 384 to 640 x 480 over a blue scene.
  const int32_t w2d = V_GetScreenWidth(0);
  ASSERT_EQ(w2d, 512);
  for (int32_t y = 100; y < 200; y++)
    for (int32_t x = 0; x < w2d; x++) screen32[size_t(y) * size_t(w2d) + size_t(x)] = x & 2 ? 0xFF00FF00u : 0xFFFF0000u;
  gl_linear_hud = true;
  for (const float green : {0.0f, 1.0f}) {
    gl_lastlinearhud = false;  // the filter is set again
    gl.ClearColor(0, green, 1, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    GL_DrawScreenLayer(false);
    std::vector<uint32_t> frame;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(GL_ReadScreenFrame(frame, w, h));
    auto at = [&](int32_t x, int32_t windowrow) { return frame[size_t(h - 1 - windowrow) * size_t(w) + size_t(x)]; };
    // Inside the block (2D rows 101..198: window rows 127..247) nothing of
    // the scene shows.
    for (int32_t row : {127, 160, 200, 247})
      for (int32_t x : {0, 1, 2, 3, 320, 321, 638, 639}) {
        const uint32_t p = at(x, row);
        EXPECT_EQ(p & 255, 0u) << row << " " << x << " " << green;
        EXPECT_NEAR(double((p >> 16 & 255) + (p >> 8 & 255)), 255.0, 3.0) << row << " " << x << " " << green;
      }
    // Window row 124 takes a tenth of 2D row 100, row 125 nine tenths (and
    // rows 250 and 249 likewise of row 199): the scene's blue shows through
    // by the rest.
    for (const auto& [row, blue] : {std::pair{124, 229.5}, {125, 25.5}, {249, 25.5}, {250, 229.5}})
      EXPECT_NEAR(double(at(320, row) & 255), blue, 6.0) << row << " " << green;
  }
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// A one-texel white column of the 2D screen, filtered up from 512 to 640
// columns over a black scene: the window row holds the column's whole light
// (1.25 window pixels' worth), not the darker smear of a texel weighted by
// its alpha twice.
TEST_F(GLFrame, FilteredLetteringKeepsItsBrightness) {
  const int32_t w2d = V_GetScreenWidth(0), h2d = V_GetScreenHeight(0);
  ASSERT_EQ(w2d, 512);
  for (int32_t y = 0; y < h2d; y++) screen32[size_t(y) * size_t(w2d) + 256] = 0xFFFFFFFFu;
  gl_linear_hud = true;
  gl_lastlinearhud = false;  // the filter is set again
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  GL_DrawScreenLayer(false);
  std::vector<uint32_t> frame;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(GL_ReadScreenFrame(frame, w, h));
  ASSERT_EQ(w, 640);
  double light = 0;
  for (int32_t x = 0; x < w; x++) light += double(frame[size_t(240) * size_t(w) + size_t(x)] >> 16 & 255) / 255.0;
  EXPECT_NEAR(light, 1.25, 0.12);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// The HUD filter setting changed between layers with nothing else drawn in
// between (a menu over the title screen): each layer after the change is
// filtered as the setting asks, not only the first.
TEST_F(GLFrame, AChangedHudFilterHoldsForEveryLayerAfterIt) {
  const int32_t w2d = V_GetScreenWidth(0), h2d = V_GetScreenHeight(0);
  ASSERT_EQ(w2d, 512);
  for (int32_t y = 0; y < h2d; y++) screen32[size_t(y) * size_t(w2d) + 256] = 0xFFFFFFFFu;
  // Whether window row 240 shows the white column blended into the black
  // around it (filtered) rather than whole pixels of it (nearest).
  auto filtered = [&]() {
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    GL_DrawScreenLayer(false);
    std::vector<uint32_t> frame;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(GL_ReadScreenFrame(frame, w, h));
    bool partial = false, lit = false;
    for (int32_t x = 0; x < w; x++) {
      const uint32_t red = frame[size_t(240) * size_t(w) + size_t(x)] >> 16 & 255;
      partial = partial || (red > 8 && red < 247);
      lit = lit || red > 0;
    }
    EXPECT_TRUE(lit);
    return partial;
  };
  EXPECT_FALSE(filtered());  // the fixture starts with nearest filtering
  for (const bool linear : {true, false}) {
    gl_linear_hud = linear;
    for (int32_t layer = 0; layer < 3; layer++) EXPECT_EQ(filtered(), linear) << linear << " " << layer;
  }
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLFrame, ScreenshotsAreUprightTgaKeepsTheRowsAsRead) {
  for (int32_t i = 0; i < V_GetScreenWidth(0) * 4; i++) screen32[i] = 0xFFFF0000u;  // red on top
  gl.ClearColor(0, 0, 1, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  GL_DrawScreenLayer(false);
  m_screenshotsource = {GL_ReadScreenFrame, true};
  testsupport::TempDir dir;
  ASSERT_TRUE(M_WriteTGAScreenShot(dir.file("shot.tga")));
  ASSERT_TRUE(M_WritePNGScreenShot(dir.file("shot.png")));
  ASSERT_TRUE(M_TGAToJPG(dir.file("shot.tga"), dir.file("shot.jpg"), 90));
  const std::string tga = testsupport::ReadFileBytes(dir.file("shot.tga"));
  ASSERT_EQ(tga.size(), 18u + 640 * 480 * 4);
  EXPECT_EQ(uint8_t(tga[17]), 0);  // descriptor 0: bottom row first
  // The first stored pixel is the window's bottom left (blue), the last the
  // top right (red).
  EXPECT_EQ(uint8_t(tga[18]), 255);
  EXPECT_EQ(uint8_t(tga[20]), 0);
  EXPECT_EQ(uint8_t(tga[tga.size() - 2]), 255);
  EXPECT_EQ(uint8_t(tga[tga.size() - 4]), 0);
  int pw = 0, ph = 0;
  const std::vector<uint32_t> png = testsupport::ReadPngColors(dir.file("shot.png"), pw, ph);
  ASSERT_EQ(pw, 640);
  ASSERT_EQ(ph, 480);
  EXPECT_EQ(png[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(png.back() & 0xFFFFFF, 0x0000FFu);
  const std::string jpgbytes = testsupport::ReadFileBytes(dir.file("shot.jpg"));
  int jw = 0, jh = 0;
  const std::vector<uint32_t> jpg =
      testsupport::DecodeJpegColors(std::vector<uint8_t>(jpgbytes.begin(), jpgbytes.end()), jw, jh);
  ASSERT_EQ(jw, 640);
  ASSERT_EQ(jh, 480);
  EXPECT_GT((jpg[size_t(640 * 2 + 10)] >> 16) & 255, 200u);  // red at the top
  EXPECT_GT(jpg[size_t(640 * 470 + 10)] & 255, 200u);        // blue at the bottom
}

// The frame display with the screens' hooks: a change of screen cross-fades
// from the frame that was shown through grey to the new one, and the end
// screen shows its own picture over the window.
class GLFrameDisplay : public GLFrame {
 protected:
  void SetUp() override {
    GLFrame::SetUp();
    if (IsSkipped()) return;
    kept = {wipegamestate, singletics};
    GL_RegisterDisplayHooks();
    GL_ResetFrameState();
    glframe.endscreenlatch = false;
    glframe.lastfullscreen = gl_fullscreen ? 1 : 0;  // no display reset
    singletics = true;  // one tic per wipe step
    centres.clear();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      GL_UnregisterDisplayHooks();
      glbuild::Wipe_FreeScreens();
      glbuild::Wipe_ExitFade();
      glbuild::E_FreeEndScreenPicture();
      GL_ResetFrameState();
      glframe.endscreenlatch = false;
      wipegamestate = kept.wipe;
      singletics = kept.single;
    }
    GLFrame::TearDown();
  }
  // The scene cleared to one colour under a transparent 2D screen but for
  // its top 8 rows (red).
  void DrawFrame(float r, float g, float b) {
    const int32_t w2d = V_GetScreenWidth(0), h2d = V_GetScreenHeight(0);
    std::fill_n(screen32, size_t(w2d) * size_t(h2d), 0u);
    std::fill_n(screen32, size_t(w2d) * 8, 0xFFFF0000u);
    gl.ClearColor(r, g, b, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
  static uint32_t Pixel(int32_t x, int32_t windowrow) {
    uint8_t px[4] = {};
    gl.ReadPixels(x, gl_screenheight - 1 - windowrow, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
  }
  static inline std::vector<uint32_t> centres;
  struct {
    int32_t wipe;
    bool single;
  } kept{};
};

TEST_F(GLFrameDisplay, AScreenChangeFadesThroughGreyToTheNewFrame) {
  ASSERT_NE(gldisplayhooks.wipescreenwipe, nullptr);
  // The frame on show: blue under the red top rows. What the back buffer
  // holds after the swap is up to the driver: here yellow.
  DrawFrame(0, 0, 1);
  GL_DrawScreenLayer(true);
  gl.ClearColor(1, 1, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  wipegamestate = gs_level;
  gamestate = gs_demoscreen;
  GL_CheckWipeStart();
  ASSERT_TRUE(glframe.wiperunning);
  EXPECT_EQ(wipegamestate, gs_demoscreen);
  // The start picture is that frame, top row first.
  ASSERT_NE(glbuild::glwipe.startpicture, nullptr);
  EXPECT_EQ(glbuild::glwipe.startpicture[10] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(glbuild::glwipe.startpicture[size_t(640) * 479 + 10] & 0xFFFFFF, 0x0000FFu);
  // Each step's window centre is read before the step: the frame of the
  // step before it.
  gldisplayhooks.wipescreenwipe = [](int32_t tics) {
    centres.push_back(Pixel(320, 240));
    EXPECT_TRUE(wipeinprogress);  // the menu's shading waits
    return glbuild::Wipe_ScreenWipe(tics);
  };
  // The new frame: green.
  DrawFrame(0, 1, 0);
  ASSERT_TRUE(GL_FinishUpdate());
  EXPECT_FALSE(glframe.wiperunning);
  EXPECT_FALSE(wipeinprogress);
  EXPECT_EQ(glbuild::glwipe.fade, nullptr);
  // 0x10000 / 2048: 32 steps, the first over the new frame as drawn.
  ASSERT_EQ(centres.size(), 32u);
  EXPECT_EQ(centres[0], 0x00FF00u);
  // Step 1 still shows nearly the old frame; after 16 steps all is grey;
  // the last steps near the new one.
  EXPECT_GT(centres[1] & 255, 200u);
  EXPECT_LT(centres[1] >> 8, 0x0A0Au);
  EXPECT_EQ(centres[16], 0x161616u);
  EXPECT_GT((centres[31] >> 8) & 255, 200u);
  EXPECT_LT(centres[31] & 255, 30u);
  // The last step's frame: the new one, its 2D screen cleared.
  EXPECT_EQ(Pixel(320, 240), 0x00FF00u);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// In a level the frame shown is copied only while the game says the screen
// may change before the next frame: a level that ends (its game action
// pending) fades from its last frame, whatever the swap left in the back
// buffer.
TEST_F(GLFrameDisplay, ALevelThatEndsFadesFromItsLastFrame) {
  gamestate = gs_level;
  wipegamestate = gs_level;
  gameaction = ga_completed;
  DrawFrame(0, 0, 1);
  GL_DrawScreenLayer(true);
  gl.ClearColor(1, 1, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gameaction = ga_nothing;
  gamestate = gs_intermission;
  GL_CheckWipeStart();
  ASSERT_TRUE(glframe.wiperunning);
  ASSERT_NE(glbuild::glwipe.startpicture, nullptr);
  EXPECT_EQ(glbuild::glwipe.startpicture[10] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(glbuild::glwipe.startpicture[size_t(640) * 479 + 10] & 0xFFFFFF, 0x0000FFu);
  glframe.wiperunning = false;
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// A frame shown while nothing can change the screen is not copied. Should
// the screen change all the same, the wipe starts from what the swap left in
// the back buffer (here yellow), never from an older copy (green).
TEST_F(GLFrameDisplay, AFrameShownWhileTheScreenCannotChangeIsNotCopied) {
  gamestate = gs_level;
  wipegamestate = gs_level;
  gameaction = ga_completed;
  DrawFrame(0, 1, 0);
  GL_DrawScreenLayer(true);
  gameaction = ga_nothing;
  DrawFrame(0, 0, 1);
  GL_DrawScreenLayer(true);
  gl.ClearColor(1, 1, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gamestate = gs_intermission;
  GL_CheckWipeStart();
  ASSERT_TRUE(glframe.wiperunning);
  ASSERT_NE(glbuild::glwipe.startpicture, nullptr);
  for (size_t at : {size_t(10), size_t(640) * 240 + 320, size_t(640) * 479 + 10})
    EXPECT_EQ(glbuild::glwipe.startpicture[at] & 0xFFFFFF, 0xFFFF00u) << at;
  glframe.wiperunning = false;
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// The program's first frame (a level started from the command line) fades
// in from black, whatever the new window's back buffer holds.
TEST_F(GLFrameDisplay, AFadeBeforeAnyFrameWasShownStartsFromBlack) {
  gl.ClearColor(1, 1, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  wipegamestate = -1;
  gamestate = gs_level;
  GL_CheckWipeStart();
  ASSERT_TRUE(glframe.wiperunning);
  ASSERT_NE(glbuild::glwipe.startpicture, nullptr);
  for (size_t at : {size_t(0), size_t(640) * 240 + 320, size_t(640) * 480 - 1})
    EXPECT_EQ(glbuild::glwipe.startpicture[at] & 0xFFFFFF, 0u) << at;
  glframe.wiperunning = false;
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLFrameDisplay, TheEndScreenShowsItsPictureOverTheWholeWindow) {
  // Left half colour 5, right half colour 9, the bottom quarter colour 12.
  std::vector<uint8_t> picture(size_t(ENDSCREEN_WIDTH) * ENDSCREEN_HEIGHT);
  for (int32_t y = 0; y < ENDSCREEN_HEIGHT; y++)
    for (int32_t x = 0; x < ENDSCREEN_WIDTH; x++)
      picture[size_t(y) * ENDSCREEN_WIDTH + size_t(x)] = y >= 150 ? 12 : x < 320 ? 5 : 9;
  glbuild::E_ShowEndScreenPicture(picture.data());
  DrawFrame(0, 0, 1);
  gamestate = gs_endscreen;
  ASSERT_TRUE(GL_FinishUpdate());
  EXPECT_TRUE(glframe.endscreenlatch);
  // 640 x 200 stretched to the 640 x 480 window: row 150 of the picture is
  // window row 360.
  EXPECT_EQ(Pixel(10, 5), basepalette32[5] & 0xFFFFFF);
  EXPECT_EQ(Pixel(630, 300), basepalette32[9] & 0xFFFFFF);
  EXPECT_EQ(Pixel(320, 370), basepalette32[12] & 0xFFFFFF);
  EXPECT_EQ(Pixel(10, 479), basepalette32[12] & 0xFFFFFF);
  // The latch holds the end screen whatever state follows.
  gamestate = gs_demoscreen;
  DrawFrame(0, 0, 1);
  ASSERT_TRUE(GL_FinishUpdate());
  EXPECT_EQ(Pixel(10, 5), basepalette32[5] & 0xFFFFFF);
  EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
