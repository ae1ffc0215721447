// The OpenGL program's own screens in a real X server: the OpenGL menu pages
// opened from the console and walked with keys, and the textured automap
// drawn through its draw list, each run ending in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "e2e/e2e_glrun.h"
#include "e2e/e2e_run.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

using e2e::HaveXvfb;
constexpr auto& RunGL = e2e::RunGLUnderXvfb;

class GLScreensRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run or Xvfb is not installed (scripts/install-deps.sh installs them)";
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  }
  TempDir d;
};

TEST_F(GLScreensRun, TheOpenGLPagesOpenFromTheConsoleAndTheDetailPageIsGone) {
  d.write("menus.con",
          "menu_optionsdisplaydetail\r\nmenu_opengl\r\nmenu_optionsopengl\r\nmenu_optionsdisplayopengl\r\n");
  // Down to the Fog row, into the page, right on its first slider, back.
  const std::string keys = e2e::TestKeysSetting({{3, 175}, {4, 175}, {5, 175}, {6, 175}, {7, 13}, {8, 175},
                                                 {9, 174}, {10, 127}, {11, 27}});
  const e2e::programrun_t r = RunGL(d, "-windowed -nosound -nomusic -screenwidth 640 -screenheight 480 -con menus.con",
                                    "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=14 " + keys);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // Only the software program's Detail page command is unknown.
  size_t unknown = 0;
  for (size_t at = r.out.find("Unknown command"); at != std::string::npos; at = r.out.find("Unknown command", at + 1))
    unknown++;
  EXPECT_EQ(unknown, 1u) << r.out;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"GL_VERSION: ", "I_Destroy: Game finished.", "Halt(0)"})) << r.out << r.err;
  EXPECT_EQ(r.out.find("I_Error"), std::string::npos) << r.out;
}

TEST_F(GLScreensRun, TheTexturedAutomapDrawsInALevel) {
  d.write("map.con", "texturedautomap 1\r\nallowautomaprotate 1\r\nautomapgrid 1\r\n");
  // Tab opens the full-screen automap (lines over textured floors, turning
  // with the player).
  const std::string keys = e2e::TestKeysSetting({{2, 9}});
  const e2e::programrun_t r =
      RunGL(d, "-windowed -nosound -nomusic -warp 1 1 -screenwidth 640 -screenheight 480 -con map.con",
            "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=24 " + keys);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"GL_VERSION: ", "I_Destroy: Game finished.", "Halt(0)"})) << r.out << r.err;
  EXPECT_EQ(r.out.find("I_Error"), std::string::npos) << r.out;
}

}  // namespace
