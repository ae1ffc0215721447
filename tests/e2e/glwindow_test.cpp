// The OpenGL program in a real X server (Xvfb, no window manager): its
// window opens at the graphics step with the size asked for, reports the
// driver, toggles full screen from the console and ends in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/e2e_glrun.h"
#include "e2e/e2e_run.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

using e2e::HaveXvfb;
constexpr auto& RunUnderXvfb = e2e::RunGLUnderXvfb;

class GLWindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed (scripts/install-deps.sh installs them)";
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  }
  TempDir d;
};

TEST_F(GLWindowRun, OpensItsWindowReportsTheDriverTogglesAndEndsInOrder) {
  d.write("toggle.con", "fullscreen\r\nfullscreen\r\n");
  const e2e::programrun_t r = RunUnderXvfb(
      d, "-windowed -nosound -nomusic -warp 1 1 -screenwidth 640 -screenheight 480 -con toggle.con",
      "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=5");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"ST_Init: Init status bar.", "GL_InitGraphics: Initializing OpenGL.",
                                          "GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_MAX_TEXTURE_SIZE=",
                                          "GL_MAX_3D_TEXTURE_SIZE=", "GL_InitGraphics: window, client area 640x480",
                                          "I_Init: Setting up machine state.",
                                          // the console's command file: full screen takes the display's size
                                          "fullscreen: on, client area 1024x768",
                                          "fullscreen: off, client area 640x480", "I_Destroy: Game finished.",
                                          "I_ShutDownGraphics: Shut down graphics.", "Halt(0)"}))
      << r.out << r.err;
  // Xvfb has no swap control: a warning, and the run goes on.
  EXPECT_EQ(r.out.find("I_Error"), std::string::npos) << r.out;
}

// The game's own quit ends the run in order without the tic seam too.
TEST_F(GLWindowRun, TheQuitCommandEndsInOrder) {
  d.write("quit.con", "quit\r\n");
  const e2e::programrun_t r =
      RunUnderXvfb(d, "-windowed -nosound -nomusic -warp 1 1 -con quit.con", "ZORV_TEST_INPUT_EVENT=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"GL_VERSION: ", "I_Destroy: Game finished.",
                                          "I_ShutDownGraphics: Shut down graphics.", "Halt(0)"}))
      << r.out << r.err;
}

// Full screen from the start on a display without a window manager: a
// window of the display's size, never 1x1.
TEST_F(GLWindowRun, FullScreenFillsTheDisplay) {
  const e2e::programrun_t r = RunUnderXvfb(d, "-fullscreen -nosound -nomusic -warp 1 1", "ZORV_TEST_EXIT_TIC=3");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"GL_InitGraphics: full screen, client area 1024x768", "Halt(0)"}))
      << r.out << r.err;
}

}  // namespace

// The 3D view runs every frame of a level: the renderer starts with the
// program's steps, the walk finds the level's subsectors from the player's
// view in every frame, and the renderer stops with its OpenGL companions.
TEST_F(GLWindowRun, EveryFrameOfALevelWalksTheScene) {
  const e2e::programrun_t r = RunUnderXvfb(d, "-windowed -nosound -nomusic -warp 1 1 -screenwidth 640 -screenheight 480",
                                           "ZORV_TEST_EXIT_TIC=12 ZORV_TEST_SCENE_STATS=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"R_Init: Init Rendering Engine.", "R_InitAspect", "R_SetViewSize",
                                          "R_InitPlanes", "I_Destroy: Game finished.", "R_ShutDownOpenGL",
                                          "glh_SceneStats: ", "Halt(0)"}))
      << r.out << r.err;
  int frames = 0, subsectors = 0, segs = 0, most = 0;
  for (const std::string& l : r.lines) {
    if (l.rfind("glh_SceneStats: ", 0) != 0) continue;
    ASSERT_EQ(std::sscanf(l.c_str(), "glh_SceneStats: %d frames, last frame %d subsectors, %d segs, %*d walls, "
                                       "%*d flats, %*d sprites, at most %d subsectors",
                            &frames, &subsectors, &segs, &most),
              4)
        << l;
  }
  EXPECT_GE(frames, 1) << r.out;
  EXPECT_GT(subsectors, 0) << r.out;
  EXPECT_GT(segs, 0) << r.out;
  EXPECT_GE(most, subsectors) << r.out;
  EXPECT_EQ(r.out.find("I_Error"), std::string::npos) << r.out;
}
