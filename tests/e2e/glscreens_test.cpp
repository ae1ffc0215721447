// The OpenGL program's own screens in a real X server: the OpenGL menu pages
// opened from the console and walked with keys, each shading the view
// behind it as the software program's pages do, and the textured automap
// drawn through its draw list, each run ending in order; the automap, the
// end screen, the view border and a briefing against the software
// program's screenshots of the same tic, as are the intermission, the
// finale and the dialogs, and the thumbnail of a game saved through the
// menu; a screenshot taken from the console in a level.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_glrun.h"
#include "e2e/e2e_png.h"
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

// The last frame of both programs at 320 x 200 after the same command file
// and keys, every frame saved; ends at tic `exittic`.
struct bothframes_t {
  e2e::rgbimage_t software, opengl;
};
// The animation files the build writes beside the sample WAD (without them
// the intermission and the finale's end pass at once).
void CopyAnimations(const TempDir& d) {
  for (const char* f : {"PASS1.ANM", "PASS2.ANM", "PASS3.ANM", "PASS4.ANM", "CHAP2.ANM", "CHAP3.ANM", "ENDOVER.FLC"})
    if (!std::filesystem::exists(d.file(f))) std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / f, d.file(f));
}

bothframes_t LastFrames(const TempDir& gl, const std::string& commands, const std::string& args,
                        const std::string& env, bool animations = false) {
  bothframes_t out;
  TempDir softdir;
  const TempDir& soft = softdir;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", soft.file("zorvsample.wad"));
  if (animations) {
    CopyAnimations(soft);
    CopyAnimations(gl);
  }
  for (const TempDir* d : {&soft, &gl}) d->write("shots.con", "displaydiskbusyicon 0\r\n" + commands);
  const std::string all = "-nosound -nomusic -singletics -geom 320x200 -autoscreenshot -con shots.con " + args;
  const e2e::programrun_t sr = e2e::RunProgramIn(soft, all, env, "Zorv3D");
  EXPECT_EQ(sr.code, 0) << sr.out << sr.err;
  const e2e::programrun_t gr = RunGL(gl, "-windowed " + all, env);
  EXPECT_EQ(gr.code, 0) << gr.out << gr.err;
  for (auto [d, img] : {std::pair{&soft, &out.software}, std::pair{&gl, &out.opengl}}) {
    const std::vector<std::string> files = e2e::ScreenshotFiles(*d);
    if (!files.empty()) *img = e2e::ReadScreenshot(files.back());
    if (const char* keep = std::getenv("ZORV_E2E_KEEP"); keep && !files.empty())
      std::filesystem::copy_file(files.back(), std::string(keep) + (d == &soft ? "/software.png" : "/opengl.png"),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  return out;
}

// Pixels that are not black.
int Lit(const e2e::rgbimage_t& a) {
  int n = 0;
  for (const auto& p : a) n += p[0] + p[1] + p[2] > 48;
  return n;
}

TEST_F(GLScreensRun, TheAutomapShowsAsInTheSoftwareProgram) {
  // Tab at tic 2: the full-screen automap of the revealed level, plain and
  // with textured floors, drawn by this program in GL under its 2D screen
  // (the status bar).
  for (const char* floors : {"texturedautomap 0\r\n", "texturedautomap 1\r\n"}) {
    const bothframes_t f =
        LastFrames(d, std::string(floors) + "revealmap\r\n", "-warp 1 1 -norender",
                   "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=8 " + e2e::TestKeysSetting({{2, 9}}));
    ASSERT_EQ(f.software.size(), 64000u) << floors;
    ASSERT_EQ(f.opengl.size(), 64000u) << floors;
    EXPECT_GT(Lit(f.software), 320 * 4) << floors;
    // Lines drawn by two rasterizers may fall a pixel apart; the map and the
    // status bar must not.
    EXPECT_LT(e2e::DifferingPixels(f.software, f.opengl, 0, 64), 64000 / 20) << floors;
    std::filesystem::remove_all(d.file("DATA/SCREENSHOTS"));
  }
}

TEST_F(GLScreensRun, TheEndScreenShowsAsInTheSoftwareProgram) {
  const bothframes_t f = LastFrames(d, "quit\r\n", "-warp 1 1", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=20");
  ASSERT_EQ(f.software.size(), 64000u);
  ASSERT_EQ(f.opengl.size(), 64000u);
  EXPECT_GT(Lit(f.software), 320 * 4);
  EXPECT_LT(e2e::DifferingPixels(f.software, f.opengl, 0, 64), 64000 / 20);
}

TEST_F(GLScreensRun, TheBorderAroundAReducedViewShowsAsInTheSoftwareProgram) {
  // Three presses of the size-down key: the border flat around the view,
  // drawn by this program through the texture manager.
  const bothframes_t f = LastFrames(d, "", "-warp 1 1 -norender",
                                    "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=10 " +
                                        e2e::TestKeysSetting({{2, 45}, {4, 45}, {6, 45}}));
  ASSERT_EQ(f.software.size(), 64000u);
  ASSERT_EQ(f.opengl.size(), 64000u);
  // The rows above the view are the flat alone in both (filtered here).
  EXPECT_GT(Lit(f.software), 320 * 100);
  EXPECT_LT(e2e::DifferingPixels(f.software, f.opengl, 0, 64, 18), 320 * 18 / 10);
  // The view (filled black: -norender) and the flat beside it; the
  // software program's view has a bevelled edge.
  EXPECT_LT(e2e::DifferingPixels(f.software, f.opengl, 18, 64, 170), 320 * 152 / 10);
  // The status bar below.
  EXPECT_LT(e2e::DifferingPixels(f.software, f.opengl, 170, 64), 320 * 30 / 10);
}

TEST_F(GLScreensRun, TheBriefingAfterALevelShowsAsInTheSoftwareProgram) {
  // The level ends at tic 3; by tic 20 the next level's briefing shows.
  const bothframes_t f = LastFrames(d, "", "-warp 1 1",
                                    "ZORV_TEST_EXITLEVEL_TIC=3 ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=20");
  ASSERT_EQ(f.software.size(), 64000u);
  ASSERT_EQ(f.opengl.size(), 64000u);
  EXPECT_GT(Lit(f.software), 320 * 20);
  // The text is drawn on a 2D screen of 512 columns and filtered down here.
  EXPECT_LT(e2e::DifferingPixels(f.software, f.opengl, 0, 64), 64000 / 10);
}

TEST_F(GLScreensRun, TheIntermissionShowsAsInTheSoftwareProgram) {
  // The level ends at tic 3; without keys the intermission's first page
  // (the level's figures over its animation) waits.
  const bothframes_t f = LastFrames(d, "", "-warp 1 1",
                                    "ZORV_TEST_EXITLEVEL_TIC=3 ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=20", true);
  ASSERT_EQ(f.software.size(), 64000u);
  ASSERT_EQ(f.opengl.size(), 64000u);
  EXPECT_GT(Lit(f.software), 320 * 100);
  EXPECT_LT(e2e::DifferingPixels(f.software, f.opengl, 0, 64), 64000 / 20);
}

// The intermission's rows show their figures, not only their bars, in both
// programs: two keys show the TIME and PAR rows, whose figures stand
// right-aligned at x 165 above each row's bar.
TEST_F(GLScreensRun, TheIntermissionRowsShowTheirFiguresInBothPrograms) {
  const bothframes_t f = LastFrames(d, "showintermissionscreen 1\r\n", "-warp 1 1",
                                    "ZORV_TEST_EXITLEVEL_TIC=3 ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=60 " +
                                        e2e::TestKeysSetting({{25, 32}, {40, 32}}),
                                    true);
  for (const auto& [name, frame] : {std::pair{"software", &f.software}, std::pair{"OpenGL", &f.opengl}}) {
    ASSERT_EQ(frame->size(), 64000u) << name;
    for (const int row : {22, 59}) {
      int figure = 0;
      for (int y = row + 1; y < row + 9; y++)
        for (int x = 100; x < 166; x++) {
          const auto& p = (*frame)[size_t(y * 320 + x)];
          figure += p[0] + p[1] + p[2] > 200;
        }
      EXPECT_GT(figure, 12) << name << ": no figures in the row at " << row;
    }
  }
}

TEST_F(GLScreensRun, TheFinaleShowsAsInTheSoftwareProgram) {
  // The last map ends at tic 3: the finale's picture waits for a key; a
  // key at tic 19 starts its end animation (in 32-bit colour).
  for (const char* keys : {"", "ZORV_TEST_KEYS=0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,32 "}) {
    const bothframes_t f =
        LastFrames(d, "", "-warp 1 3",
                   std::string(keys) + "ZORV_TEST_EXITLEVEL_TIC=3 ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=40", true);
    ASSERT_EQ(f.software.size(), 64000u) << keys;
    ASSERT_EQ(f.opengl.size(), 64000u) << keys;
    EXPECT_GT(Lit(f.software), 320 * 4) << keys;
    EXPECT_LT(e2e::DifferingPixels(f.software, f.opengl, 0, 64), 64000 / 20) << keys;
    std::filesystem::remove_all(d.file("DATA/SCREENSHOTS"));
  }
}

// The mean of the three channels over rows first..end - 1.
double MeanGrey(const e2e::rgbimage_t& a, int first, int end) {
  double sum = 0;
  int n = 0;
  for (size_t i = size_t(first) * 320; i < size_t(end) * 320 && i < a.size(); i++, n++)
    sum += (a[i][0] + a[i][1] + a[i][2]) / 3.0;
  return n ? sum / n : 0;
}

// The gamma levels 0, 2 and 4 brighten the 3D view as much as the software
// program's output, the status bar as much as before: the view's mean grey
// in this program stays within 10 % of the software program's at each
// level, and level 4 is far brighter than level 0 in both.
TEST_F(GLScreensRun, GammaBrightensTheViewAsInTheSoftwareProgram) {
  double soft[3], gl[3];
  for (int level = 0; level <= 2; level++) {
    const std::string command = "usegamma " + std::to_string(level * 2) + "\r\n";
    const bothframes_t f = LastFrames(d, command, "-warp 1 1", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=10");
    ASSERT_EQ(f.software.size(), 64000u) << command;
    ASSERT_EQ(f.opengl.size(), 64000u) << command;
    soft[level] = MeanGrey(f.software, 0, 160);
    gl[level] = MeanGrey(f.opengl, 0, 160);
    EXPECT_NEAR(gl[level], soft[level], soft[level] / 10) << command;
    EXPECT_NEAR(MeanGrey(f.opengl, 170, 200), MeanGrey(f.software, 170, 200), 4) << command;
    std::filesystem::remove_all(d.file("DATA/SCREENSHOTS"));
  }
  EXPECT_GT(soft[2], soft[0] * 1.4);
  EXPECT_GT(gl[2], gl[0] * 1.4);
  EXPECT_GT(gl[1], gl[0] * 1.15);
}

// The last PNG screenshot of a run in this program, empty when none.
e2e::rgbimage_t LastGLFrame(const TempDir& d) {
  const std::vector<std::string> files = e2e::ScreenshotFiles(d);
  return files.empty() ? e2e::rgbimage_t{} : e2e::ReadScreenshot(files.back());
}

// The menu opened over the title demo shades the status bar's top band
// (rows 160 to 168, which lie over the view's last rows) as it shades the
// rest of the bar: half as bright as without the menu at the same tic, not
// lit by the view behind it.
TEST_F(GLScreensRun, TheMenuShadesTheTopBandOfTheStatusBarOverTheView) {
  double band[2], bar[2];
  for (int menu = 0; menu <= 1; menu++) {
    std::filesystem::remove_all(d.file("DATA/SCREENSHOTS"));
    d.write("shots.con", std::string("displaydiskbusyicon 0\r\n") + (menu ? "menu_main\r\n" : ""));
    const e2e::programrun_t r =
        RunGL(d, "-windowed -nosound -nomusic -singletics -geom 320x200 -autoscreenshot -con shots.con",
              "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=300");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const e2e::rgbimage_t f = LastGLFrame(d);
    ASSERT_EQ(f.size(), 64000u) << r.out;
    band[menu] = MeanGrey(f, 160, 168);
    bar[menu] = MeanGrey(f, 176, 200);
  }
  ASSERT_GT(band[0], 40);
  EXPECT_NEAR(bar[1], bar[0] / 2, bar[0] / 10);
  EXPECT_NEAR(band[1], band[0] / 2, band[0] / 10);
}

// The mean of the three channels in the block x0..x1 - 1, y0..y1 - 1.
double BlockGrey(const e2e::rgbimage_t& a, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const auto& p = a[size_t(y * 320 + x)];
      sum += (p[0] + p[1] + p[2]) / 3.0;
    }
  return sum / ((x1 - x0) * (y1 - y0));
}

// The pages of the OpenGL options reached as a player reaches them, with
// keys over a level (Escape, Options, Display, OpenGL, then each sub-page
// and back), shade the view behind them as the software program's first
// display page and its Set Video Mode page do: Print Screen before the menu
// opens and on each page; the paused view right of the pages' text is half
// as bright on every page as before the menu, in both programs.
TEST_F(GLScreensRun, TheOpenGLPagesReachedWithKeysShadeTheViewAsTheSoftwareProgramsPagesDo) {
  // Escape, down and Enter (Options), down and Enter (Display), Enter (its
  // first page): the OpenGL page here, the Detail page in the software
  // program.
  const std::vector<std::pair<int, int>> open = {{18, 217}, {20, 27}, {21, 175}, {22, 13},
                                                 {23, 175}, {24, 13}, {25, 13},  {27, 217}};
  // Models, Voxels, Texture filtering and Fog, each by down and Enter from
  // the OpenGL page, Backspace back; up to Set video mode.
  std::vector<std::pair<int, int>> gl = open;
  for (const auto& k : std::vector<std::pair<int, int>>{
           {28, 175}, {29, 13},  {31, 217}, {32, 127}, {33, 175}, {34, 13}, {36, 217}, {37, 127},
           {38, 175}, {39, 13},  {41, 217}, {42, 127}, {43, 175}, {44, 13}, {46, 217}, {47, 127},
           {48, 173}, {49, 173}, {50, 173}, {51, 173}, {52, 13},  {55, 217}})
    gl.push_back(k);
  // The software program's Set video mode row of its Detail page.
  std::vector<std::pair<int, int>> soft = open;
  soft.push_back({28, 13});
  soft.push_back({31, 217});
  const char* const glpages[] = {"OpenGL", "Models", "Voxels", "Texture Filtering", "Fog", "Set Video Mode"};
  const char* const softpages[] = {"Detail", "Set Video Mode"};
  d.write("shots.con", "displaydiskbusyicon 0\r\n");
  TempDir softdir;
  const TempDir& sd = softdir;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", sd.file("zorvsample.wad"));
  sd.write("shots.con", "displaydiskbusyicon 0\r\n");
  const std::string args = "-nosound -nomusic -singletics -geom 320x200 -warp 1 1 -con shots.con";
  const e2e::programrun_t gr =
      RunGL(d, "-windowed " + args, "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=57 " + e2e::TestKeysSetting(gl));
  ASSERT_EQ(gr.code, 0) << gr.out << gr.err;
  const e2e::programrun_t sr =
      e2e::RunProgramIn(sd, args, "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=33 " + e2e::TestKeysSetting(soft));
  ASSERT_EQ(sr.code, 0) << sr.out << sr.err;
  struct program_t {
    const TempDir* dir;
    const char* const* pages;
    size_t count;
  };
  for (const program_t& p : {program_t{&d, glpages, std::size(glpages)}, program_t{&sd, softpages, 2}}) {
    const auto& [dir, pages, count] = p;
    const std::vector<std::string> shots = e2e::ScreenshotFiles(*dir);
    ASSERT_EQ(shots.size(), count + 1) << (dir == &d ? gr.out : sr.out);
    // Right of the pages' text and sliders, above the status bar.
    const double before = BlockGrey(e2e::ReadScreenshot(shots[0]), 280, 90, 318, 150);
    ASSERT_GT(before, 30);
    for (size_t i = 0; i < count; i++) {
      const e2e::rgbimage_t page = e2e::ReadScreenshot(shots[i + 1]);
      ASSERT_EQ(page.size(), 64000u) << pages[i];
      EXPECT_NEAR(BlockGrey(page, 280, 90, 318, 150), before / 2, before / 10)
          << (dir == &d ? "GLZorv3D, " : "Zorv3D, ") << pages[i] << " page";
    }
  }
}

// The colours of the thumbnail a saved game stores (160 x 100 palette
// indices after its 14-byte tag, at byte 35), through the WAD's first
// palette; empty when the file holds none.
e2e::rgbimage_t SavedThumbnail(const std::string& save, const std::string& wad) {
  e2e::rgbimage_t out;
  if (save.size() < 35 + 16014 || save.compare(35, 14, "MENUSCREENSHOT") != 0 || wad.size() < 12) return out;
  const auto u32 = [&wad](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | uint8_t(wad[at + size_t(i)]);
    return v;
  };
  const uint32_t count = u32(4), dir = u32(8);
  for (uint32_t i = 0; i < count && size_t(dir) + 16 * (i + 1) <= wad.size(); i++) {
    const size_t rec = size_t(dir) + 16 * i;
    if (wad.compare(rec + 8, 8, std::string("PLAYPAL\0", 8)) != 0 || u32(rec + 4) < 768) continue;
    const size_t pal = u32(rec);
    if (pal + 768 > wad.size()) return out;
    for (size_t k = 0; k < 16000; k++) {
      const size_t c = pal + 3 * uint8_t(save[35 + 14 + k]);
      out.push_back({uint8_t(wad[c]), uint8_t(wad[c + 1]), uint8_t(wad[c + 2])});
    }
    break;
  }
  return out;
}

// A game saved through the menu with keys, as a player saves it (Escape,
// down to Save Game, Enter, Enter on the first slot, "te", Enter), stores a
// thumbnail of the view with the weapon in both programs: the pistol's hand
// (tan, in the middle of the thumbnail's lower half) shows in each, and the
// two thumbnails of the same tic match but for the renderers' differences.
TEST_F(GLScreensRun, AGameSavedThroughTheMenuKeepsTheWeaponInItsThumbnailAsInTheSoftwareProgram) {
  const std::string keys = e2e::TestKeysSetting(
      {{20, 27}, {21, 175}, {22, 175}, {23, 175}, {24, 13}, {26, 13}, {28, 116}, {29, 101}, {30, 13}});
  TempDir softdir;
  const TempDir& sd = softdir;
  for (const TempDir* dir : {static_cast<const TempDir*>(&d), &sd}) {
    if (dir == &sd)
      std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", sd.file("zorvsample.wad"));
    dir->write("shots.con", "displaydiskbusyicon 0\r\n");
  }
  const std::string args = "-nosound -nomusic -singletics -geom 320x200 -warp 1 1 -con shots.con";
  const std::string env = "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=34 " + keys;
  const e2e::programrun_t gr = RunGL(d, "-windowed " + args, env);
  ASSERT_EQ(gr.code, 0) << gr.out << gr.err;
  const e2e::programrun_t sr = e2e::RunProgramIn(sd, args, env);
  ASSERT_EQ(sr.code, 0) << sr.out << sr.err;
  const std::string wad = ReadFileBytes(d.file("zorvsample.wad"));
  const e2e::rgbimage_t gl = SavedThumbnail(ReadFileBytes(d.file("DATA/SAVES/ZORV/gamesav0.sav")), wad);
  const e2e::rgbimage_t soft = SavedThumbnail(ReadFileBytes(sd.file("DATA/SAVES/ZORV/gamesav0.sav")), wad);
  ASSERT_EQ(gl.size(), 16000u) << gr.out;
  ASSERT_EQ(soft.size(), 16000u) << sr.out;
  const auto hand = [](const e2e::rgbimage_t& t) {
    int n = 0;
    for (int y = 60; y < 100; y++)
      for (int x = 60; x < 100; x++) {
        const int r = t[size_t(y * 160 + x)][0], g = t[size_t(y * 160 + x)][1], b = t[size_t(y * 160 + x)][2];
        n += r > 110 && g * 100 > r * 75 && b * 100 > r * 55 && b * 100 < r * 80;
      }
    return n;
  };
  EXPECT_GT(hand(soft), 100);
  EXPECT_GT(hand(gl), 100);
  int differ = 0;
  for (size_t i = 0; i < 16000; i++)
    for (int c = 0; c < 3; c++)
      if (std::abs(int(gl[i][c]) - int(soft[i][c])) > 48) {
        differ++;
        break;
      }
  EXPECT_LT(differ, 16000 / 10);
}

// A texture filter set from the console applies at once, as the menu's
// does: "gl_tex_filter GL_NEAREST" a few frames into the level gives the
// picture of a run that started with that filter, not the linear one.
TEST_F(GLScreensRun, ATextureFilterSetFromTheConsoleAppliesAtOnce) {
  e2e::rgbimage_t frames[3];
  const char* inis[3] = {"gl_tex_filter=GL_NEAREST\r\n", "", ""};
  const char* commands[3] = {"", "gl_tex_filter GL_NEAREST\r\n", ""};
  for (int i = 0; i < 3; i++) {
    TempDir run;
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", run.file("zorvsample.wad"));
    run.write("Zorv3D.ini", std::string("[Zorv3D ver 2.06]\r\n\r\n[OpenGL]\r\n") + inis[i]);
    run.write("shots.con", std::string("displaydiskbusyicon 0\r\n") + commands[i]);
    const e2e::programrun_t r = RunGL(run,
                                      "-windowed -nosound -nomusic -singletics -warp 1 1 -screenwidth 640 "
                                      "-screenheight 400 -autoscreenshot -con shots.con",
                                      "ZORV_TEST_INPUT_EVENT=4 ZORV_TEST_EXIT_TIC=10");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    if (i == 1) {
      EXPECT_TRUE(e2e::LinesInOrder(
          r.lines, {"Using GL_LINEAR for textures.", "C_RunAutoExec()", "Using GL_NEAREST for textures."}))
          << r.out;
    }
    const std::vector<std::string> files = e2e::ScreenshotFiles(run);
    ASSERT_FALSE(files.empty()) << r.out;
    frames[i] = e2e::ReadScreenshot(files.back(), 640, 400);
    ASSERT_EQ(frames[i].size(), 640u * 400u) << r.out;
  }
  auto differ = [](const e2e::rgbimage_t& a, const e2e::rgbimage_t& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
      n += std::abs(a[i][0] - b[i][0]) + std::abs(a[i][1] - b[i][1]) + std::abs(a[i][2] - b[i][2]) > 24;
    return n;
  };
  const int linear = differ(frames[0], frames[2]);
  EXPECT_GT(linear, 640 * 400 / 20);
  EXPECT_LT(differ(frames[0], frames[1]), linear / 10);
}

// Bright pixels (text) in rows first..end - 1.
int Bright(const e2e::rgbimage_t& a, int first, int end) {
  int n = 0;
  for (size_t i = size_t(first) * 320; i < size_t(end) * 320 && i < a.size(); i++) n += a[i][0] + a[i][1] > 300;
  return n;
}

TEST_F(GLScreensRun, TheDialogsOverTheTitleShowAsInTheSoftwareProgram) {
  // F10 at tic 10 asks whether to quit (yes or no); F9 without a quick-save
  // slot says so and waits for a key. Both open over the shaded title page.
  for (const int key : {196, 195}) {
    const bothframes_t f = LastFrames(d, "", "-nointro",
                                      "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=30 " +
                                          e2e::TestKeysSetting({{10, key}}));
    ASSERT_EQ(f.software.size(), 64000u) << key;
    ASSERT_EQ(f.opengl.size(), 64000u) << key;
    EXPECT_LT(e2e::DifferingPixels(f.software, f.opengl, 0, 64), 64000 / 20) << key;
    // The dialog's text in the middle rows: drawn on a 2D screen of 512
    // columns and filtered down here, so fewer pixels are at full
    // brightness.
    EXPECT_GT(Bright(f.software, 80, 130), 320) << key;
    EXPECT_GT(Bright(f.opengl, 80, 130), Bright(f.software, 80, 130) / 3) << key;
    std::filesystem::remove_all(d.file("DATA/SCREENSHOTS"));
  }
}

// The picture of a run's console screenshot (named by the date, where
// those of -autoscreenshot are named by the tic), empty when none.
e2e::rgbimage_t ConsoleShot(const TempDir& d) {
  for (const std::string& f : e2e::ScreenshotFiles(d))
    if (std::filesystem::path(f).filename().string().rfind("SSHOT_", 0) == 0) return e2e::ReadScreenshot(f);
  return {};
}

TEST_F(GLScreensRun, AConsoleScreenshotInALevelSavesTheFrameShown) {
  // The console's screenshot key after the level's first tic: the shot is
  // taken between two frames and saves the first frame of the level, whose
  // view must be drawn at the size the level asked for.
  TempDir soft;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", soft.file("zorvsample.wad"));
  const std::string args = "-nosound -nomusic -singletics -geom 320x200 -warp 1 1 -autoscreenshot";
  const std::string env = "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=4 " + e2e::TestKeysSetting({{1, 217}});
  const e2e::programrun_t sr = e2e::RunProgramIn(soft, args, env, "Zorv3D");
  ASSERT_EQ(sr.code, 0) << sr.out << sr.err;
  const e2e::programrun_t gr = RunGL(d, "-windowed " + args, env);
  ASSERT_EQ(gr.code, 0) << gr.out << gr.err;
  const e2e::rgbimage_t want = ConsoleShot(soft), got = ConsoleShot(d);
  ASSERT_EQ(want.size(), 64000u) << sr.out;
  ASSERT_EQ(got.size(), 64000u) << gr.out;
  // The frame shown then: the first one the program saved itself.
  const std::vector<std::string> frames = e2e::ScreenshotFiles(d);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(e2e::DifferingPixels(e2e::ReadScreenshot(frames.front()), got, 0, 8), 0);
  // The view above the status bar is lit, as in the software program.
  const e2e::rgbimage_t view(got.begin(), got.begin() + 320 * 168);
  EXPECT_GT(Lit(view), 320 * 168 * 3 / 4);
  EXPECT_LT(e2e::DifferingPixels(want, got, 0, 64, 168), 320 * 168 / 10);
  EXPECT_LT(e2e::DifferingPixels(want, got, 168, 64), 320 * 32 / 10);
}

// The frames of a run (every frame shown, those of the wipes too), and the
// index of the last one that is grey all over: the midpoint of the run's
// last fade; -1 when none is.
struct fadeframes_t {
  std::vector<e2e::rgbimage_t> frames;
  int midpoint = -1;
};
fadeframes_t FadeFrames(const TempDir& d) {
  fadeframes_t f;
  for (const std::string& file : e2e::ScreenshotFiles(d)) f.frames.push_back(e2e::ReadScreenshot(file));
  for (size_t i = 0; i < f.frames.size(); i++) {
    bool grey = f.frames[i].size() == 64000u;
    for (const auto& p : f.frames[i])
      for (uint8_t c : p) grey = grey && c >= 0x14 && c <= 0x17;
    if (grey) f.midpoint = int(i);
  }
  return f;
}

// Pixels of rows first..end - 1 whose channels lie within the tolerance of
// the colour c.
int PixelsNear(const e2e::rgbimage_t& a, int c, int tolerance, int first = 0, int end = 200) {
  int n = 0;
  for (size_t i = size_t(first) * 320; i < size_t(end) * 320 && i < a.size(); i++)
    n += std::abs(a[i][0] - c) <= tolerance && std::abs(a[i][1] - c) <= tolerance && std::abs(a[i][2] - c) <= tolerance;
  return n;
}

// A level entered with -warp and with New Game from the title fades in over
// 32 frames in both programs (one wipe step a frame with -singletics): the
// picture shown before, halfway to grey 8 steps before the midpoint, and
// the level halfway from grey 8 steps after it. The status bar is the same
// in both programs; the 3D view of this program is darker, so only the
// status bar rows are compared once the level shows.
TEST_F(GLScreensRun, ALevelFadesInAsInTheSoftwareProgram) {
  struct fadecase_t {
    const char* name;
    std::string args, env;
  };
  const fadecase_t cases[] = {
      {"-warp", "-warp 1 1", "ZORV_TEST_EXIT_TIC=3"},
      // Escape, New Game, the episode, the skill.
      {"New Game", "", "ZORV_TEST_EXIT_TIC=10 " + e2e::TestKeysSetting({{1, 27}, {2, 13}, {3, 13}, {4, 13}})},
  };
  for (const fadecase_t& c : cases) {
    TempDir soft, gl;
    for (const TempDir* d : {&soft, &gl})
      std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d->file("zorvsample.wad"));
    const std::string args = "-nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot " + c.args;
    const std::string env = "ZORV_TEST_WIPE_FRAMES=1 " + c.env;
    const e2e::programrun_t sr = e2e::RunProgramIn(soft, args, env, "Zorv3D");
    ASSERT_EQ(sr.code, 0) << c.name << sr.out << sr.err;
    const e2e::programrun_t gr = RunGL(gl, "-windowed " + args, env);
    ASSERT_EQ(gr.code, 0) << c.name << gr.out << gr.err;
    const fadeframes_t want = FadeFrames(soft), got = FadeFrames(gl);
    // Both show every step of the fade, and the same frames around it.
    ASSERT_GE(want.midpoint, 15) << c.name;
    ASSERT_EQ(got.midpoint, want.midpoint) << c.name;
    ASSERT_EQ(got.frames.size(), want.frames.size()) << c.name;
    ASSERT_GE(int(want.frames.size()), want.midpoint + 17) << c.name;
    const e2e::rgbimage_t &before = want.frames[size_t(want.midpoint - 8)], &after = want.frames[size_t(want.midpoint + 8)];
    ASSERT_EQ(before.size(), 64000u) << c.name;
    ASSERT_EQ(after.size(), 64000u) << c.name;
    // The first half starts from the frame shown before, not from grey or
    // from the level: after 8 of its 16 steps no more than a quarter of the
    // pixels is grey already.
    const e2e::rgbimage_t& glbefore = got.frames[size_t(got.midpoint - 8)];
    EXPECT_LT(PixelsNear(glbefore, 0x16, 1), 64000 / 4) << c.name;
    // Pictures of the 2D layer are filtered in this program: half their
    // difference is left at these steps.
    EXPECT_LT(e2e::DifferingPixels(before, glbefore, 0, 16), 64000 / 20) << c.name;
    // The second half: the level rising from grey, its status bar as in the
    // software program, its view neither grey nor the frame before.
    const e2e::rgbimage_t& glafter = got.frames[size_t(got.midpoint + 8)];
    EXPECT_LT(e2e::DifferingPixels(after, glafter, 168, 32), 320 * 32 / 10) << c.name;
    EXPECT_LT(PixelsNear(glafter, 0x16, 1, 0, 168), 320 * 168 / 2) << c.name;
    EXPECT_GT(e2e::DifferingPixels(glbefore, glafter, 0, 6, 168), 320 * 168 / 2) << c.name;
    // The last step shows the level as its next frames do.
    EXPECT_LT(e2e::DifferingPixels(got.frames[size_t(got.midpoint + 16)], got.frames.back(), 168, 6), 320 * 32 / 50)
        << c.name;
  }
}

}  // namespace
