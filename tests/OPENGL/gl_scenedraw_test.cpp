#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_screen.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_view.h"
#include "Base/z_zone.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "renderer/r_geometry.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"

namespace {

std::vector<std::string> events;

// The scene's frame on the recording back end: what it asks of GL and of
// the parts it calls, in order.
class GLSceneFrame : public testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    saved = {screenblocks, gl_screenwidth, gl_screenheight, viewwindowx, viewwindowy, viewwidth, viewheight};
    savedflags = {zaxisshift, gl_drawsky, gl_stencilsky, gl_uselightmaps, gl_renderwireframe, gl_screensync};
    events.clear();
    glh_ResetDrawLists();
    glscenehooks = {};
    glscenehooks.DrawSkyDome = [](bool upper, bool lower) {
      events.push_back(std::string("dome") + (upper ? " upper" : "") + (lower ? " lower" : ""));
    };
    glscenedrawers.DrawFlat = [](glflat_t*) { events.push_back("flat"); };
    glscenedrawers.DrawWall = [](glwall_t* w, bool second) {
      events.push_back("wall " + std::to_string(w->kind) + (second ? " second" : ""));
    };
    gl_uselightmaps = false;
    gl_renderwireframe = false;
    glh_lastscreensync = gl_screensync;
    glh_vsyncapplied = true;
  }
  void TearDown() override {
    screenblocks = saved[0], gl_screenwidth = saved[1], gl_screenheight = saved[2];
    viewwindowx = saved[3], viewwindowy = saved[4], viewwidth = saved[5], viewheight = saved[6];
    zaxisshift = savedflags[0], gl_drawsky = savedflags[1], gl_stencilsky = savedflags[2];
    gl_uselightmaps = savedflags[3], gl_renderwireframe = savedflags[4], gl_screensync = savedflags[5];
    glscenehooks = {};
    glscenedrawers = {};
    glh_SetPalette(0);
    Z_FreeTags(ZT_LEVEL, 99);
    glh_ResetDrawLists();
    GL_UseNullDriver();
  }
  void Window(int32_t blocks, int32_t wx, int32_t wy, int32_t ww, int32_t wh) {
    screenblocks = blocks;
    gl_screenwidth = 640;
    gl_screenheight = 480;
    viewwindowx = wx, viewwindowy = wy, viewwidth = ww, viewheight = wh;
  }
  // A sky wall along x = 0 .. 128 map units at z 0.
  static void SkyWall() {
    static glseg_t seg{-0.0f, -1.0f, 0.0f, 0.0f, nullptr, nullptr};
    glwall_t* w = glh_NewWall();
    w->kind = 8;
    w->glseg = &seg;
    w->ytop = 255;
    w->ybottom = 1;
    glh_AddDrawGroup(GDG_WALLS, glwalls.count - 1);
    glskyseen = true;
  }
  glrecorder_t rec;
  std::vector<int32_t> saved;
  std::vector<bool> savedflags;
};

// Whether the scissor test was on at each Clear of the calls recorded.
std::vector<bool> ScissorAtClears(const glrecorder_t& rec, bool on) {
  std::vector<bool> at;
  for (const glreccall_t& c : rec.calls) {
    if ((c.name == "Enable" || c.name == "Disable") && c.args[0] == GL_SCISSOR_TEST) on = c.name == "Enable";
    if (c.name == "Clear") at.push_back(on);
  }
  return at;
}

// The scene's clear covers the whole screen unless the view is narrower
// than it (the border drawn around it stays); the view is scissored after.
TEST_F(GLSceneFrame, TheSceneClearsTheWholeScreenUnlessABorderIsAroundTheView) {
  struct row {
    int32_t blocks, wx, wy, ww, wh;
    bool scissoredclear;
  };
  for (const row& r : {row{9, 32, 24, 576, 360, true}, row{10, 0, 0, 640, 432, false},
                       row{11, 0, 0, 640, 480, false}}) {
    SCOPED_TRACE(r.blocks);
    Window(r.blocks, r.wx, r.wy, r.ww, r.wh);
    gl.Enable(GL_SCISSOR_TEST);
    rec.Clear();
    glh_StartDrawScene();
    EXPECT_EQ(ScissorAtClears(rec, true), std::vector<bool>{r.scissoredclear});
    EXPECT_EQ(rec.IsEnabled(GL_SCISSOR_TEST), r.blocks <= 10);
    glh_EndDrawScene();
  }
}

TEST_F(GLSceneFrame, StartSetsTheViewportScissorAndCamera) {
  Window(9, 32, 24, 576, 360);
  viewx = 128 << 16, viewy = 256 << 16, viewz = 41 << 16;
  viewangle = ANG90;
  const uint8_t marker = glframemarker;
  glh_StartDrawScene();
  ASSERT_EQ(rec.Count("Viewport"), 1);
  EXPECT_EQ(rec.Calls("Viewport")[0]->args, (std::vector<double>{32, 60, 576, 432}));
  EXPECT_EQ(rec.Calls("Scissor")[0]->args, (std::vector<double>{32, 96, 576, 360}));
  EXPECT_TRUE(rec.IsEnabled(GL_SCISSOR_TEST));
  EXPECT_TRUE(rec.IsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(rec.Count("MultMatrixd"), 1);
  EXPECT_FLOAT_EQ(glcamera.x, -1.0f);
  EXPECT_FLOAT_EQ(glcamera.y, 41.0f / 128);
  EXPECT_FLOAT_EQ(glcamera.z, 2.0f);
  EXPECT_FLOAT_EQ(glcamera.yaw, 180.0f);
  EXPECT_FLOAT_EQ(glcamera.inverseyaw, 0.0f);
  EXPECT_EQ(uint8_t(glframemarker - marker), 1);
  // The full screen is not scissored.
  Window(11, 0, 0, 640, 480);
  rec.Clear();
  glh_StartDrawScene();
  EXPECT_FALSE(rec.IsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(rec.Calls("Viewport")[0]->args, (std::vector<double>{0, 0, 640, 480}));
}

// A driver that refuses the swap interval is asked once more (the other
// mode, then the wanted one) and then left alone, frame after frame, until
// the setting changes.
TEST_F(GLSceneFrame, ARefusedSwapIntervalIsRetriedOnceThenLeftUntilTheSettingChanges) {
  Window(11, 0, 0, 640, 480);
  static int asks = 0;
  asks = 0;
  const glswapinterval_t saved = glh_swapinterval;
  glh_swapinterval.set = [](int32_t, std::string& error) {
    asks++;
    error = "refused";
    return false;
  };
  glh_swapinterval.get = nullptr;
  glh_vsyncapplied = false;
  glh_vsyncrefused = false;
  PrintCapture quiet;
  for (int frame = 0; frame < 5; frame++) glh_StartDrawScene();
  EXPECT_EQ(asks, 3);
  gl_screensync = !gl_screensync;
  for (int frame = 0; frame < 5; frame++) glh_StartDrawScene();
  EXPECT_EQ(asks, 6);
  glh_swapinterval = saved;
  glh_vsyncapplied = true;
  glh_vsyncrefused = false;
}

TEST_F(GLSceneFrame, SkyThroughTheStencilOrTheDomeFirst) {
  Window(11, 0, 0, 640, 480);
  zaxisshift = gl_drawsky = gl_stencilsky = true;
  glh_StartDrawScene();
  glh_NewFlat();
  glh_AddDrawGroup(GDG_FLATS, 0);
  SkyWall();
  rec.Clear();
  glh_DrawScene();
  // Seven wall kinds in the first pass: the sky piece only in the stencil.
  EXPECT_EQ(events, (std::vector<std::string>{"flat", "dome upper lower"}));
  const auto funcs = rec.Calls("StencilFunc");
  ASSERT_EQ(funcs.size(), 2u);
  EXPECT_EQ(funcs[0]->args[0], GL_ALWAYS);
  EXPECT_EQ(funcs[1]->args[0], GL_EQUAL);
  ASSERT_EQ(rec.vertices.size(), 4u);
  EXPECT_EQ(rec.vertices[0].mode, GLenum(GL_TRIANGLE_STRIP));
  EXPECT_FLOAT_EQ(rec.vertices[0].y, 255);
  EXPECT_FLOAT_EQ(rec.vertices[3].x, -1.0f);
  EXPECT_FALSE(rec.IsEnabled(GL_STENCIL_TEST));
  // The stencil was cleared with the frame; the dome is drawn within the
  // box of the sky walls, and the whole screen's view has no scissor after.
  EXPECT_EQ(rec.Count("Clear"), 0);
  EXPECT_EQ(rec.Count("Scissor"), 1);
  EXPECT_FALSE(rec.IsEnabled(GL_SCISSOR_TEST));

  // Without the stencil the dome goes first, even with gl_drawsky off.
  gl_stencilsky = gl_drawsky = false;
  events.clear();
  rec.Clear();
  glh_DrawScene();
  EXPECT_EQ(events, (std::vector<std::string>{"dome upper lower", "flat"}));
  EXPECT_EQ(rec.Count("StencilFunc"), 0);

  // Without the z-axis shift all nine kinds go to the first pass.
  zaxisshift = false;
  events.clear();
  glh_DrawScene();
  EXPECT_EQ(events, (std::vector<std::string>{"flat", "wall 8"}));
}

TEST_F(GLSceneFrame, TheDomeInABorderedWindowGetsTheWindowsScissorBack) {
  Window(9, 32, 24, 576, 360);
  zaxisshift = gl_drawsky = gl_stencilsky = true;
  glh_StartDrawScene();
  SkyWall();
  rec.Clear();
  glh_DrawScene();
  const auto boxes = rec.Calls("Scissor");
  ASSERT_EQ(boxes.size(), 2u);
  // The dome's box lies within the window's own box, which comes back.
  const std::vector<double> window{32, 96, 576, 360};
  EXPECT_GE(boxes[0]->args[0], window[0]);
  EXPECT_GE(boxes[0]->args[1], window[1]);
  EXPECT_LE(boxes[0]->args[0] + boxes[0]->args[2], window[0] + window[2]);
  EXPECT_LE(boxes[0]->args[1] + boxes[0]->args[3], window[1] + window[3]);
  EXPECT_EQ(boxes[1]->args, window);
  EXPECT_TRUE(rec.IsEnabled(GL_SCISSOR_TEST));
}

// The 2D layer's projection is the viewport last set (the scene's, then the
// whole screen's after the scene), never asked of GL.
TEST_F(GLSceneFrame, TheTwoDLayerTakesTheViewportLastSet) {
  Window(9, 32, 24, 576, 360);
  glh_StartDrawScene();
  rec.Clear();
  glh_Begin2D();
  glh_End2D();
  ASSERT_EQ(rec.Count("Ortho"), 1);
  EXPECT_EQ(rec.Calls("Ortho")[0]->args, (std::vector<double>{0, 576, 0, 432, -1, 1}));
  glh_EndDrawScene();
  rec.Clear();
  glh_Begin2D();
  glh_End2D();
  ASSERT_EQ(rec.Count("Ortho"), 1);
  EXPECT_EQ(rec.Calls("Ortho")[0]->args, (std::vector<double>{0, 640, 0, 480, -1, 1}));
  EXPECT_EQ(rec.Count("GetIntegerv"), 0);
}

TEST_F(GLSceneFrame, DomeHalvesFollowThePitch) {
  Window(11, 0, 0, 640, 480);
  zaxisshift = true;
  gl_stencilsky = false;
  const int32_t savedlook = players[displayplayer].lookdir;
  const struct {
    int32_t lookdir;
    const char* dome;
  } cases[] = {{40 * 32, "dome upper"}, {-40 * 32, "dome lower"}, {0, "dome upper lower"}};
  for (const auto& c : cases) {
    players[displayplayer].lookdir = c.lookdir;
    glh_StartDrawScene();
    SkyWall();
    events.clear();
    glh_DrawScene();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], c.dome) << c.lookdir;
  }
  players[displayplayer].lookdir = savedlook;
}

TEST_F(GLSceneFrame, EndDrawsTheBorderAndTheTint) {
  Window(9, 32, 24, 576, 360);
  glh_StartDrawScene();
  glh_SetPalette(5);
  rec.Clear();
  glh_EndDrawScene();
  EXPECT_EQ(rec.calls.front().name, "Disable");
  // Four closed rectangles of five vertices, then one quad for the tint.
  int32_t strips = 0;
  for (const glrecvertex_t& v : rec.vertices) strips += v.mode == GL_LINE_STRIP;
  EXPECT_EQ(strips, 20);
  EXPECT_EQ(rec.vertices[0].x, 31);
  EXPECT_EQ(rec.vertices[0].y, 23);
  EXPECT_EQ(rec.vertices[1].x, 32 + 576 + 1);
  bool tinted = false;
  for (const glreccall_t* c : rec.Calls("Color4f"))
    tinted |= c->args == std::vector<double>{0.25, 0, 0, 0.5};
  EXPECT_TRUE(tinted);
  EXPECT_FALSE(rec.IsEnabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(glscissored);
}

}  // namespace
