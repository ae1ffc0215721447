/*
 * Checks the renderer's console commands, the opening of a web page from full screen, and the view
 * size calculation. The fixture swaps the window callbacks for recorders and captures console
 * output, so each test calls a command or size function and compares globals, recorded calls and
 * printed text. The tests work on process-wide settings; the fixture restores the common ones, and
 * a test that changes others puts them back itself. A view size is set in two steps: R_SetViewSize
 * takes the request and R_ExecuteSetViewSize applies it.
 */
#include "OPENGL/gl_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/m_defaults.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"
#include "support/tempdir.h"

namespace {

// Arguments passed to the full screen hook, in call order. It lives at namespace scope so that the
// captureless lambda in SetUp can reach it.
std::vector<bool> fullscreenchanges;

class GLView : public testing::Test {
 protected:
  void SetUp() override {
    // TearDown reads these back by index, so width must stay at 0, height at 1 and screenblocks at
    // 3.
    saved = {gl_screenwidth, gl_screenheight, 0, screenblocks};
    savedfull = gl_fullscreen;
    savedflat = extremeflatfiltering;
    savedwide = widescreensupport;
    widescreensupport = false;
    fullscreenchanges.clear();
    glviewhooks.ChangeFullScreen = [](bool f) { fullscreenchanges.push_back(f); };
  }
  void TearDown() override {
    gl_screenwidth = saved[0];
    gl_screenheight = saved[1];
    screenblocks = saved[3];
    gl_fullscreen = savedfull;
    extremeflatfiltering = savedflat;
    widescreensupport = savedwide;
    // Also drops the InitViewWindow hook that the view size test installs.
    glviewhooks = {};
    C_SetWebPageFullScreenHook(nullptr, nullptr);
  }
  std::array<int32_t, 4> saved{};
  bool savedfull = false, savedflat = false, savedwide = false;
  PrintCapture cap;
};

TEST_F(GLView, SettingCommandsStoreAndReport) {
  // fullscreen: the window changes only for a new value; the setting is
  // always reported.
  gl_fullscreen = false;
  GL_CmdFullScreen("0");
  EXPECT_TRUE(fullscreenchanges.empty());
  EXPECT_EQ(cap.take(), "Current setting: fullscreen = false.\r\n");
  GL_CmdFullScreen("1");
  EXPECT_EQ(fullscreenchanges, std::vector<bool>{true});
  // An empty argument is a query: no second change is recorded.
  GL_CmdFullScreen("");
  EXPECT_EQ(fullscreenchanges.size(), 1u);

  // Words match in any letter case, 0 and 1 work as well, and an empty argument keeps the value it
  // finds.
  const struct {
    bool before;
    const char* arg;
    bool after;
    const char* out;
  } flats[] = {
      {true, "normal", false, "NORMAL"}, {false, "NORMAL", false, "NORMAL"}, {false, "Extreme", true, "EXTREME"},
      {true, "0", false, "NORMAL"},     {false, "1", true, "EXTREME"},       {true, "", true, "EXTREME"},
  };
  // Discards the reports of the last two full screen commands, so that each take() in the loop
  // sees one line.
  cap.take();
  for (const auto& f : flats) {
    extremeflatfiltering = f.before;
    GL_CmdExtremeFlatFiltering(f.arg);
    EXPECT_EQ(extremeflatfiltering, f.after) << f.arg;
    EXPECT_EQ(cap.take(), std::string("Current setting: extremeflatfiltering = ") + f.out + ".\r\n") << f.arg;
  }
  // The fixture does not save this setting, so the test does.
  const bool savedfuzz = use32bitfuzzeffect;
  use32bitfuzzeffect = false;
  GL_CmdFuzzEffect("true");
  EXPECT_TRUE(use32bitfuzzeffect);
  EXPECT_EQ(cap.take(), "Current setting: use32bitfuzzeffect = TRUE.\r\n");
  use32bitfuzzeffect = savedfuzz;
  GL_CmdResetCache("");
  EXPECT_EQ(cap.take(), "Texture cache reset\r\n");
}

TEST_F(GLView, WebPageLeavesFullScreenThenOpensTheAddressAsOneArgument) {
  static bool registered = false;
  if (!registered) C_InitUtilCommands();
  registered = true;
  GL_RegisterRendererCommands();
  testsupport::TempDir dir;
  const std::string bin = dir.mkdir("bin");
  dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                            "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
  ASSERT_EQ(::chmod(dir.file("bin/xdg-open").c_str(), 0755), 0);
  const std::string oldpath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldpath).c_str(), 1);
  gl_fullscreen = true;
  // A shell parsing this address would end the command at the semicolon and expand ${IFS}. Passed
  // as a single argument it arrives unchanged, with a count of 1.
  C_ExecuteCmd("gotowebpage http://example.com/a;touch${IFS}x");
  // Waits at most 500 x 10 ms = 5 seconds, and stops as soon as the file appears.
  for (int i = 0; i < 500 && !testsupport::FileExists(dir.file("bin/opened")); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  setenv("PATH", oldpath.c_str(), 1);
  EXPECT_EQ(fullscreenchanges, std::vector<bool>{false});
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("bin/opened")), "http://example.com/a;touch${IFS}x|1");
  EXPECT_FALSE(testsupport::FileExists(bin + "/x"));
}

// The view window of the pending screenblocks value, its centre and
// projection, the weapon scales and the clip rows; a size no table knows
// keeps the last one, with a warning.
TEST_F(GLView, ViewSizeFollowsThePendingScreenBlocks) {
  static int32_t windoww = 0, windowh = 0;
  glviewhooks.InitViewWindow = [](int32_t w, int32_t h) { windoww = w, windowh = h; };
  const int32_t savedw = viewwidth, savedh = viewheight, savedset = glsetblocks;
  // No size is pending from before: the first value below sets one.
  glsetblocks = -1;
  gl_screenwidth = 1024;
  gl_screenheight = 768;
  // The sizes fit tenths of 1024 x 648 rounded down to a multiple of 8: for 9, 921 becomes 920 and
  // 583 becomes 576. From 11 on the view fills the screen.
  const struct {
    int32_t blocks, width, height;
  } sizes[] = {{9, 920, 576}, {10, 1024, 648}, {11, 1024, 768}, {13, 1024, 768}, {3, 304, 192}};
  for (const auto& c : sizes) {
    screenblocks = c.blocks;
    glbuild::R_SetViewSize();
    if (setsizeneeded) glbuild::R_ExecuteSetViewSize();
    EXPECT_FALSE(setsizeneeded);
    EXPECT_EQ(viewwidth, c.width) << c.blocks;
    EXPECT_EQ(viewheight, c.height) << c.blocks;
    EXPECT_EQ(windoww, c.width) << c.blocks;
    EXPECT_EQ(windowh, c.height) << c.blocks;
    EXPECT_EQ(glcenterx, c.width / 2);
    EXPECT_EQ(glcenteryfrac, (c.height / 2) << 16);
    // Without widescreen support the factor is 1.
    EXPECT_EQ(glprojection, (c.width / 2) << 16);
    EXPECT_EQ(glscreenheightarray[c.width - 1], c.height);
  }
  screenblocks = 9;
  glbuild::R_SetViewSize();
  glbuild::R_ExecuteSetViewSize();
  // The weapon: centerx / 160 across, the screen over the view down.
  EXPECT_EQ(glweaponxscale, fixed_t(std::nearbyint(460.0 * 65536 / 160)));
  // 768 x 920 / 1024 = 690, and 690 / 200 = 3.45 in 16.16 fixed point, against 460 / 160 = 2.875
  // across.
  EXPECT_EQ(glweaponyscale, fixed_t(std::nearbyint(768.0 * 920 / 1024 * 65536 / 200)));
  // The light factors of a narrower view: the scale row j x screen width
  // div view width (10 x 1024 div 920 = 11), then x 16.
  const int32_t saveddetail = detaillevel;
  detaillevel = 3;
  // screenblocks is still 9, so the remembered size is cleared to have the tables built again with
  // the new detail level.
  glsetblocks = -1;
  glbuild::R_SetViewSize();
  glbuild::R_ExecuteSetViewSize();
  // 11 x 16 = 176, so this entry is 65536 - 8016 = 57520. The next two checks cover the ends of
  // the range, 65536 and 1.
  EXPECT_EQ(glscalelight32[14][10], 65536 - (8192 - 11 * 16));
  EXPECT_EQ(glscalelight32[15][10], 65536);
  EXPECT_EQ(glscalelight32[0][10], 1);
  detaillevel = saveddetail;
  cap.take();
  screenblocks = 2;
  glbuild::R_SetViewSize();
  EXPECT_FALSE(setsizeneeded);
  EXPECT_EQ(glsetblocks, 9);
  EXPECT_NE(cap.take().find("I_Warning: R_SetViewSize(): screenblocks 2 is out of range, using 9."),
            std::string::npos);
  // These three are outside the fixture's saved set.
  viewwidth = savedw, viewheight = savedh, glsetblocks = savedset;
}

}  // namespace
