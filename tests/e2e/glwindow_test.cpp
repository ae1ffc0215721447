// The OpenGL program in a real X server (Xvfb, no window manager): its
// window opens at the graphics step with the size asked for, reports the
// driver, changes to full screen and back from the console and ends in
// order.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_glrun.h"
#include "e2e/e2e_png.h"
#include "e2e/e2e_run.h"
#include "support/images.h"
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

TEST_F(GLWindowRun, OpensItsWindowReportsTheDriverChangesTheModeAndEndsInOrder) {
  // The same value twice changes the mode once; without an argument the
  // command only reports.
  d.write("toggle.con", "fullscreen 1\r\nfullscreen on\r\nfullscreen\r\nfullscreen 0\r\n");
  const e2e::programrun_t r = RunUnderXvfb(
      d, "-windowed -nosound -nomusic -warp 1 1 -screenwidth 640 -screenheight 480 -con toggle.con",
      "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=5");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"ST_Init: Init status bar.", "GL_InitGraphics: Initializing OpenGL.",
                                          "GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_MAX_TEXTURE_SIZE=",
                                          "GL_MAX_3D_TEXTURE_SIZE=", "GL_InitGraphics: window, client area 640x480",
                                          "I_Init: Setting up machine state.",
                                          // the console's command file
                                          "Current setting: fullscreen = true.", "Current setting: fullscreen = true.",
                                          "Current setting: fullscreen = true.", "Current setting: fullscreen = false.",
                                          "I_Destroy: Game finished.",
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

// Full screen from a 640 x 480 window on a display that has only its own
// 1024 x 768 mode: the program takes the size it got, and its picture
// (saved at the window's size) fills the whole window, each quarter of it
// showing the view, not the corner of a smaller picture on black.
TEST_F(GLWindowRun, FullScreenOfAnotherSizeThanAskedForFillsTheWindow) {
  d.write("full.con", "fullscreen 1\r\n");
  const e2e::programrun_t r =
      RunUnderXvfb(d, "-windowed -nosound -nomusic -nointro -singletics -warp 1 1 -screenwidth 640 -screenheight 480 "
                      "-autoscreenshot -con full.con",
                   "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=12");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  ASSERT_FALSE(shots.empty()) << r.out;
  int width = 0, height = 0;
  const std::vector<uint32_t> last = ReadPngColors(shots.back(), width, height);
  ASSERT_EQ(width, 1024) << r.out;
  ASSERT_EQ(height, 768) << r.out;
  for (int qy = 0; qy < 2; qy++)
    for (int qx = 0; qx < 2; qx++) {
      int lit = 0;
      for (int y = qy * 384; y < qy * 384 + 384; y += 4)
        for (int x = qx * 512; x < qx * 512 + 512; x += 4) {
          const uint32_t c = last[size_t(y) * 1024 + size_t(x)];
          lit += (c >> 16 & 255) + (c >> 8 & 255) + (c & 255) > 48;
        }
      EXPECT_GT(lit, 128 * 96 * 9 / 10) << "quarter " << qx << "," << qy;
    }
}

// The last PNG screenshot of a run (empty when there is none).
e2e::rgbimage_t LastScreenshot(const TempDir& d) {
  const std::vector<std::string> files = e2e::ScreenshotFiles(d);
  return files.empty() ? e2e::rgbimage_t{} : e2e::ReadScreenshot(files.back());
}

// Pixels that are not black.
int Lit(const e2e::rgbimage_t& a) {
  int n = 0;
  for (const auto& p : a) n += p[0] + p[1] + p[2] > 48;
  return n;
}

// The title page with the main menu, and with the console, over it: the
// OpenGL program's frame shows what the software program's does. Both run
// at 320 x 200, every frame saved; the last frames are compared. The
// console's texts differ (paths, times, and a 2D screen of 512 columns
// holds longer lines), and its background is darkened through the colour
// map, which the OpenGL renderer does not load yet: below the console the
// pictures must agree.
TEST_F(GLWindowRun, TitleMenuAndConsoleShowAsInTheSoftwareProgram) {
  const struct {
    const char* commands;
    int firstcompared;  // rows above are the console's band
  } cases[] = {{"menu_main\r\n", 0}, {"openconsole\r\n", 110}};
  for (const auto& c : cases) {
    TempDir soft;
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", soft.file("zorvsample.wad"));
    soft.write("shots.con", c.commands);
    d.write("shots.con", c.commands);
    const std::string args = "-nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot -con shots.con";
    const e2e::programrun_t sr = e2e::RunProgramIn(soft, args, "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=30", "Zorv3D");
    ASSERT_EQ(sr.code, 0) << sr.out << sr.err;
    const e2e::programrun_t gr = RunUnderXvfb(d, "-windowed " + args, "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=30");
    ASSERT_EQ(gr.code, 0) << gr.out << gr.err;
    const e2e::rgbimage_t want = LastScreenshot(soft), got = LastScreenshot(d);
    ASSERT_EQ(want.size(), 64000u) << c.commands;
    ASSERT_EQ(got.size(), 64000u) << c.commands << gr.out;
    EXPECT_GT(Lit(want), 6400) << c.commands;
    // The 2D screen is 512 x 320 here, filtered down to the window: edges
    // differ, the picture does not.
    EXPECT_LT(e2e::DifferingPixels(want, got, c.firstcompared, 64), (200 - c.firstcompared) * 320 / 10) << c.commands;
    std::filesystem::remove_all(d.file("DATA/SCREENSHOTS"));
  }
}

// The value of a setting in a configuration file ("" when absent).
std::string IniValue(const std::string& ini, const std::string& name) {
  const size_t at = ini.find("\n" + name + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2, end = ini.find_first_of("\r\n", from);
  return ini.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The sizes of the PNG screenshots of a run, in order, each size once for
// each run of frames of that size.
std::vector<std::pair<int, int>> ShotSizes(const TempDir& d) {
  std::vector<std::pair<int, int>> sizes;
  for (const std::string& f : e2e::ScreenshotFiles(d)) {
    int w = 0, h = 0;
    ReadPngColors(f, w, h);
    if (sizes.empty() || sizes.back() != std::pair{w, h}) sizes.emplace_back(w, h);
  }
  return sizes;
}

// A window sized from outside (as a window manager does, through SDL's
// window API) after tic 4, from 320 x 200 to 640 x 400: the program draws
// its whole picture at the new size at once, as the software program scales
// its own; the last frame, halved, shows what the software program shows at
// the same tic (the view's top and the status bar are not cut off). The
// configuration file keeps the size the player chose.
TEST_F(GLWindowRun, AWindowSizedFromOutsideShowsTheWholePictureAtItsNewSize) {
  TempDir soft;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", soft.file("zorvsample.wad"));
  const std::string args = "-nosound -nomusic -singletics -warp 1 1 -geom 320x200 -autoscreenshot";
  const std::string env = "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=10";
  const e2e::programrun_t sr = e2e::RunProgramIn(soft, args, env, "Zorv3D");
  ASSERT_EQ(sr.code, 0) << sr.out << sr.err;
  const e2e::programrun_t gr = RunUnderXvfb(d, "-windowed " + args, env + " ZORV_TEST_WINDOW_SIZE=4:640x400");
  ASSERT_EQ(gr.code, 0) << gr.out << gr.err;
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  ASSERT_FALSE(shots.empty()) << gr.out;
  int w = 0, h = 0;
  const std::vector<uint32_t> big = ReadPngColors(shots.back(), w, h);
  ASSERT_EQ(w, 640) << gr.out;
  ASSERT_EQ(h, 400) << gr.out;
  e2e::rgbimage_t got;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      int c[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) {
          const uint32_t p = big[size_t(y * 2 + dy) * 640 + size_t(x * 2 + dx)];
          c[0] += int(p >> 16 & 255);
          c[1] += int(p >> 8 & 255);
          c[2] += int(p & 255);
        }
      got.push_back({uint8_t(c[0] / 4), uint8_t(c[1] / 4), uint8_t(c[2] / 4)});
    }
  const e2e::rgbimage_t want = LastScreenshot(soft);
  ASSERT_EQ(want.size(), 64000u);
  // The view's top rows, the view and the status bar, each within the
  // tolerance of two renderers.
  EXPECT_LT(e2e::DifferingPixels(want, got, 0, 64, 20), 320 * 20 / 5);
  EXPECT_LT(e2e::DifferingPixels(want, got, 0, 64, 168), 320 * 168 / 5);
  EXPECT_LT(e2e::DifferingPixels(want, got, 168, 64), 320 * 32 / 10);
  const std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
  EXPECT_EQ(IniValue(ini, "gl_screenwidth"), "320") << ini;
  EXPECT_EQ(IniValue(ini, "gl_screenheight"), "200") << ini;
}

// Full screen and back: the window returns to the size the player chose,
// and the configuration file keeps that size. Started in full screen on a
// display of 1024 x 768 with 640 x 480 asked for, then "fullscreen 0"; and
// from a 640 x 480 window, Alt+Enter four times.
TEST_F(GLWindowRun, LeavingFullScreenGivesBackTheWindowSizeThePlayerChose) {
  {
    d.write("window.con", "fullscreen 0\r\n");
    const e2e::programrun_t r =
        RunUnderXvfb(d,
                     "-fullscreen -nosound -nomusic -singletics -warp 1 1 -screenwidth 640 -screenheight 480 "
                     "-autoscreenshot -con window.con",
                     "ZORV_TEST_INPUT_EVENT=5 ZORV_TEST_EXIT_TIC=10");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::pair<int, int>> sizes = ShotSizes(d);
    ASSERT_FALSE(sizes.empty()) << r.out;
    EXPECT_EQ(sizes.back(), std::pair(640, 480)) << r.out;
    const std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
    EXPECT_EQ(IniValue(ini, "gl_screenwidth"), "640") << ini;
    EXPECT_EQ(IniValue(ini, "gl_screenheight"), "480") << ini;
    EXPECT_EQ(IniValue(ini, "gl_fullscreen"), "0") << ini;
  }
  std::filesystem::remove_all(d.file("DATA"));
  std::filesystem::remove(d.file("Zorv3D.ini"));
  {
    const e2e::programrun_t r =
        RunUnderXvfb(d,
                     "-windowed -nosound -nomusic -singletics -warp 1 1 -screenwidth 640 -screenheight 480 "
                     "-autoscreenshot",
                     "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=16 "
                     "ZORV_TEST_KEYS=0,0,184+13,0,0,184+13,0,0,184+13,0,0,184+13");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::pair<int, int>> want = {{640, 480}, {1024, 768}, {640, 480}, {1024, 768}, {640, 480}};
    EXPECT_EQ(ShotSizes(d), want) << r.out;
    const std::string ini = ReadFileBytes(d.file("Zorv3D.ini"));
    EXPECT_EQ(IniValue(ini, "gl_screenwidth"), "640") << ini;
    EXPECT_EQ(IniValue(ini, "gl_screenheight"), "480") << ini;
  }
}

// SIGTERM while the frame display is held in the buffer swap (a driver
// waiting on a frame it never finishes; ZORV_TEST_SWAP_STALL): the program
// still ends in order, with the signal's exit code, its settings saved and
// its logs closed. The run goes on in the background under xvfb-run; the
// signal is sent once the swap has stalled, and the run's end is waited for
// with a wide limit.
TEST_F(GLWindowRun, SigtermEndsTheProgramInOrderWhileTheSwapStalls) {
  e2e::PlaceProgram(d.path(), "GLZorv3D");
  const std::string cmd = "cd '" + d.path() +
                          "' && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ZORV_TEST_NOINTERPOLATION=1 "
                          "ASAN_OPTIONS=detect_leaks=0 ZORV_TEST_SWAP_STALL=5 timeout -s KILL 300 xvfb-run -a -s "
                          "'-screen 0 1024x768x24' sh -c './GLZorv3D \"$@\" & echo $! >run.pid; wait $!; echo $? "
                          ">run.code' GLZorv3D -windowed -nosound -nomusic -singletics -warp 1 1 -geom 320x200 "
                          "</dev/null >run.out 2>run.err";
  const pid_t runner = fork();
  ASSERT_GE(runner, 0);
  if (runner == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Polls for the stall, not for a time: the limit only keeps a broken run
  // from hanging the test.
  bool stalled = false;
  for (int i = 0; i < 2400 && !stalled; i++) {
    stalled = ReadFileBytes(d.file("run.out")).find("the buffer swap stalls") != std::string::npos;
    if (!stalled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const pid_t program = pid_t(std::atoi(ReadFileBytes(d.file("run.pid")).c_str()));
  if (stalled && program > 0) ::kill(program, SIGTERM);
  int status = 0;
  ::waitpid(runner, &status, 0);
  const std::string out = ReadFileBytes(d.file("run.out"));
  ASSERT_TRUE(stalled) << out << ReadFileBytes(d.file("run.err"));
  EXPECT_EQ(std::atoi(ReadFileBytes(d.file("run.code")).c_str()), 128 + SIGTERM) << out;
  std::vector<std::string> lines;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string l = out.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    at = end + 1;
  }
  EXPECT_TRUE(e2e::LinesInOrder(
      lines,
      {"GL_FinishUpdate: the buffer swap stalls", "I_CheckStopSignal: SIGTERM received", "I_Destroy: Game finished.",
       "M_SaveDefaults: Saving defaults.", "I_ShutDownIO: Shut down input/output.", "Halt(143)"}))
      << out;
  EXPECT_TRUE(std::filesystem::exists(d.file("Zorv3D.ini")));
}

// Pixels of the rows first..end - 1 of two frames of a run or two that
// differ.
int FramesDiffer(const std::string& a, const std::string& b, int first, int end) {
  return e2e::DifferingPixels(e2e::ReadScreenshot(a), e2e::ReadScreenshot(b), first, 24, end);
}

// A folder with the sample data set and a configuration.
void FillSample(const TempDir& t, const std::string& display = "") {
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", t.file("zorvsample.wad"));
  t.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\nshowbriefingscreen=0\r\ndisplaydiskbusyicon=0\r\n" +
                            display);
}

// A cheat's message ("God Mode On") shows at the top of the view in both
// programs, and is gone once its four seconds are over. Each program runs
// with and without the cheat; every frame is saved, and the frames of a
// tic are compared in the message's rows.
TEST_F(GLWindowRun, ACheatMessageShowsOnTheViewAndGoesAfterItsTime) {
  const std::string args = "-nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot -warp 1 1";
  const std::string env = "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=190";
  TempDir runs[2][2];  // [opengl][cheat]
  for (int opengl = 0; opengl < 2; opengl++)
    for (int cheat = 0; cheat < 2; cheat++) {
      const TempDir& t = runs[opengl][cheat];
      FillSample(t);
      t.write("god.con", cheat ? "god\r\n" : "\r\n");
      const e2e::programrun_t r = opengl ? RunUnderXvfb(t, "-windowed " + args + " -con god.con", env)
                                         : e2e::RunProgramIn(t, args + " -con god.con", env, "Zorv3D");
      ASSERT_EQ(r.code, 0) << r.out << r.err;
    }
  int shown[2] = {0, 0}, left[2] = {0, 0};
  for (int opengl = 0; opengl < 2; opengl++) {
    const std::vector<std::string> with = e2e::ScreenshotFiles(runs[opengl][1]),
                                   without = e2e::ScreenshotFiles(runs[opengl][0]);
    ASSERT_EQ(with.size(), without.size()) << opengl;
    ASSERT_GT(with.size(), 180u) << opengl;
    shown[opengl] = FramesDiffer(with[20], without[20], 0, 16);
    left[opengl] = FramesDiffer(with.back(), without.back(), 0, 16);
  }
  EXPECT_GT(shown[0], 60) << "the software program's message";
  // The OpenGL program draws the line on a larger 2D screen and filters it
  // down: thinner, but there.
  EXPECT_GT(shown[1], shown[0] / 4) << "the OpenGL program's message, against the software program's " << shown[0];
  EXPECT_LT(left[0], 10);
  EXPECT_LT(left[1], 10) << "the OpenGL program's message outlasts its time";
}

// After "=" (the full-screen display) the OpenGL frame is the frame of a
// run that started with that display: no row of the status bar and no
// crosshair of the old size stays behind.
TEST_F(GLWindowRun, TheFullScreenDisplayLeavesNothingOfTheStatusBarBehind) {
  const std::string args = "-windowed -nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot -warp 1 1";
  TempDir grown, started;
  FillSample(grown);
  FillSample(started, "screenblocks=11\r\n");
  const e2e::programrun_t a = RunUnderXvfb(grown, args, "ZORV_TEST_KEYS=0,0,0,0,0,61 ZORV_TEST_EXIT_TIC=20");
  const e2e::programrun_t b = RunUnderXvfb(started, args, "ZORV_TEST_EXIT_TIC=20");
  ASSERT_EQ(a.code, 0) << a.out << a.err;
  ASSERT_EQ(b.code, 0) << b.out << b.err;
  const std::vector<std::string> x = e2e::ScreenshotFiles(grown), y = e2e::ScreenshotFiles(started);
  ASSERT_FALSE(x.empty());
  ASSERT_FALSE(y.empty());
  ASSERT_EQ(e2e::ReadScreenshot(x.back()).size(), 64000u);
  // The old status bar's top rows (from row 160), the crosshair's rows and
  // everything else.
  EXPECT_LT(FramesDiffer(x.back(), y.back(), 150, 200), 32);
  EXPECT_LT(FramesDiffer(x.back(), y.back(), 0, 150), 32);
}

// The first row from y0 on where, in columns x0..x1 - 1, three or more
// pixels of two frames differ; -1 when none does.
int FirstDifferingRow(const e2e::rgbimage_t& a, const e2e::rgbimage_t& b, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; y++) {
    int n = 0;
    for (int x = x0; x < x1; x++)
      for (int c = 0; c < 3; c++)
        if (std::abs(int(a[size_t(y * 320 + x)][c]) - int(b[size_t(y * 320 + x)][c])) > 24) {
          n++;
          break;
        }
    if (n >= 3) return y;
  }
  return -1;
}

// After dying ("suicide") and restarting with Use, the weapon is drawn
// where a fresh start of the level draws it, in both programs, and the
// frame as a whole (status bar and crosshair included) is the fresh
// start's: the player stands at the same start, its pistol raised.
TEST_F(GLWindowRun, TheWeaponAfterARestartStandsWhereItStoodAtTheStart) {
  const std::string args = "-nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot -warp 1 1";
  // Dead in the first tics (the command file runs once the first input
  // event comes); Use at tics 71 and 72, when the view has
  // sunk; the new player's pistol rises from below the view and stands
  // raised well before tic 130. One frame a tic after the level's
  // opening (the software program saves its wipe's frames as well): the
  // frame k places before the last is that of tic 130 - k.
  const std::string restart = "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_TICINPUT='70:0,0,0,0;2:0,0,0,2' ZORV_TEST_EXIT_TIC=130";
  for (int opengl = 0; opengl < 2; opengl++) {
    TempDir died, fresh;
    FillSample(died);
    FillSample(fresh);
    died.write("die.con", "suicide\r\n");
    const auto run = [&](const TempDir& t, const std::string& more, const std::string& env) {
      return opengl ? RunUnderXvfb(t, "-windowed " + args + more, env)
                    : e2e::RunProgramIn(t, args + more, env, "Zorv3D");
    };
    const e2e::programrun_t a = run(died, " -con die.con", restart);
    const e2e::programrun_t b = run(fresh, "", "ZORV_TEST_EXIT_TIC=40");
    const char* name = opengl ? "OpenGL" : "software";
    ASSERT_EQ(a.code, 0) << name << a.out << a.err;
    ASSERT_EQ(b.code, 0) << name << b.out << b.err;
    const std::vector<std::string> x = e2e::ScreenshotFiles(died), y = e2e::ScreenshotFiles(fresh);
    ASSERT_GT(x.size(), 120u) << name;
    ASSERT_FALSE(y.empty()) << name;
    const e2e::rgbimage_t after = e2e::ReadScreenshot(x.back()), start = e2e::ReadScreenshot(y.back());
    const e2e::rgbimage_t dead = e2e::ReadScreenshot(x[x.size() - 1 - 69]);
    // Three tics after the restart: the view back at the start, the new
    // pistol still below it.
    const e2e::rgbimage_t unarmed = e2e::ReadScreenshot(x[x.size() - 1 - 55]);
    for (const e2e::rgbimage_t* f : {&after, &start, &dead, &unarmed}) ASSERT_EQ(f->size(), 64000u) << name;
    EXPECT_GT(e2e::DifferingPixels(dead, start, 0, 24, 150), 1000) << name << ": the dead player's view did not sink";
    // The weapon's top row, found against the unarmed frame.
    const int top = FirstDifferingRow(start, unarmed, 110, 210, 40, 160);
    ASSERT_GT(top, 60) << name << ": no weapon found in the fresh start";
    EXPECT_EQ(FirstDifferingRow(after, unarmed, 110, 210, 40, 160), top) << name;
    EXPECT_LT(e2e::DifferingPixels(after, start, 0, 24, 200), 64) << name << ": the restarted frame differs";
  }
}

// The files of one screenshot folder, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> files;
  if (std::filesystem::is_directory(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// A TGA screenshot stores the rows bottom first (descriptor 0); read as its
// descriptor says it shows the picture upright, as the PNG of the same
// frame does, and so does its JPEG copy. The menu (opened by Escape) is on
// screen when the command file runs its `screenshot`, a few tics in.
TEST_F(GLWindowRun, TgaScreenshotsStoreTheBottomRowFirst) {
  const std::string args = "-windowed -nosound -nomusic -nointro -singletics -geom 320x200 -con shots.con";
  const std::string env = "ZORV_TEST_KEYS=27 ZORV_TEST_INPUT_EVENT=12 ZORV_TEST_EXIT_TIC=20";
  d.write("shots.con", "screenshotformat TGA\r\nmirrorjpgsshot 1\r\nscreenshot\r\n");
  const e2e::programrun_t r = RunUnderXvfb(d, args, env);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<std::string> tgas = FilesIn(d.file("DATA/SCREENSHOTS/TGA")),
                                  jpgs = FilesIn(d.file("DATA/SCREENSHOTS/JPG"));
  ASSERT_EQ(tgas.size(), 1u) << r.out;
  ASSERT_EQ(jpgs.size(), 1u) << r.out;
  // The same frames once more, shot as PNG.
  TempDir again;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", again.file("zorvsample.wad"));
  again.write("shots.con", "screenshot\r\n");
  const e2e::programrun_t p = RunUnderXvfb(again, args, env);
  ASSERT_EQ(p.code, 0) << p.out << p.err;
  const e2e::rgbimage_t png = LastScreenshot(again);
  ASSERT_EQ(png.size(), 64000u) << p.out;
  EXPECT_GT(Lit(png), 6400);

  const std::string tga = ReadFileBytes(tgas.front());
  ASSERT_EQ(tga.size(), 18u + 320 * 200 * 4);
  EXPECT_EQ(uint8_t(tga[17]), 0);
  // Stored row k is the picture's row 199 - k.
  long upright = 0, flipped = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      const size_t at = 18 + (size_t(199 - y) * 320 + size_t(x)) * 4;
      const auto b = png[size_t(y) * 320 + size_t(x)], f = png[size_t(199 - y) * 320 + size_t(x)];
      const int red = uint8_t(tga[at + 2]), green = uint8_t(tga[at + 1]), blue = uint8_t(tga[at]);
      upright += std::abs(red - b[0]) + std::abs(green - b[1]) + std::abs(blue - b[2]);
      flipped += std::abs(red - f[0]) + std::abs(green - f[1]) + std::abs(blue - f[2]);
    }
  EXPECT_LT(upright, 64000L) << "mean difference per pixel above 1";
  EXPECT_GT(flipped, upright * 4 + 64000L);
  // The JPEG copy is upright too.
  const std::string jpgbytes = ReadFileBytes(jpgs.front());
  int jw = 0, jh = 0;
  const std::vector<uint32_t> jpg = DecodeJpegColors(std::vector<uint8_t>(jpgbytes.begin(), jpgbytes.end()), jw, jh);
  ASSERT_EQ(jw, 320);
  ASSERT_EQ(jh, 200);
  long jupright = 0, jflipped = 0;
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      const uint32_t c = jpg[size_t(y) * 320 + size_t(x)];
      const auto b = png[size_t(y) * 320 + size_t(x)], f = png[size_t(199 - y) * 320 + size_t(x)];
      const int red = int(c >> 16 & 255), green = int(c >> 8 & 255), blue = int(c & 255);
      jupright += std::abs(red - b[0]) + std::abs(green - b[1]) + std::abs(blue - b[2]);
      jflipped += std::abs(red - f[0]) + std::abs(green - f[1]) + std::abs(blue - f[2]);
    }
  EXPECT_LT(jupright * 2, jflipped);
}

}  // namespace

// The 3D view runs every frame of a level: the renderer starts with the
// program's steps, the walk finds the level's subsectors from the player's
// view in every frame, and the renderer stops with its OpenGL companions.
TEST_F(GLWindowRun, EveryFrameOfALevelWalksTheScene) {
  const e2e::programrun_t r = RunUnderXvfb(d, "-windowed -nosound -nomusic -warp 1 1 -screenwidth 640 -screenheight 480",
                                           "ZORV_TEST_EXIT_TIC=12 ZORV_TEST_SCENE_STATS=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"R_Init: Init Rendering Engine.", "R_InitAspect", "R_InitInterpolations",
                                          "R_SetViewSize", "R_InitPlanes", "R_InitLightTables", "R_InitSkyMap",
                                          "R_InitTranslationsTables", "R_InitPrecalc", "I_Destroy: Game finished.",
                                          "R_ShutDown: Shut down Rendering Engine.", "R_ShutDownLightBoost",
                                          "R_ShutDownInterpolation", "R_ShutDownPrecalc", "R_ShutDownSprites",
                                          "R_FreeMemory", "R_ShutDownOpenGL", "glh_SceneStats: ", "Halt(0)"}))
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

namespace {

struct scenestats_t {
  int frames = -1, late = -1, between = -1;
};
scenestats_t SceneStats(const e2e::programrun_t& r) {
  scenestats_t s;
  for (const std::string& l : r.lines)
    if (l.rfind("glh_SceneStats: ", 0) == 0)
      std::sscanf(l.c_str(),
                  "glh_SceneStats: %d frames, last frame %*d subsectors, %*d segs, %*d walls, %*d flats, %*d sprites, "
                  "at most %*d subsectors, %d textures made after the first frame, %d frames between tics",
                  &s.frames, &s.late, &s.between);
  return s;
}

}  // namespace

// Frames between tics: with interpolate on the level draws frames between
// its tics; with both interpolation settings off none, and never more than
// one frame a tic. The program's clock runs twenty times slower than real
// time (a tic lasts 0.57 s), so that even a loaded machine has the time to
// draw a frame between two tics. The level's precache uploads the textures of its things, walls and
// flats before the first frame: no frame after it makes one.
TEST_F(GLWindowRun, FramesBetweenTicsFollowTheInterpolateSettingAndThePrecacheComesFirst) {
  const struct {
    const char* commands;
    bool between;
    int exittic;
    const char* pace;
  } cases[] = {{"interpolate 1\r\n", true, 12, "ZORV_TEST_CLOCK_SLOWDOWN=20"},
               {"interpolate 0\r\ninterpolateoncapped 0\r\n", false, 12, "ZORV_TEST_CLOCK_SLOWDOWN=20"},
               // The one frame a pass that interpolation on capped frames
               // draws, at whatever fraction of a tic the pass began, is the
               // frame of the new tics, not one between them (at the real
               // pace, the pass mostly begins inside a tic).
               {"interpolate 0\r\n", false, 70, ""}};
  for (const auto& c : cases) {
    d.write("frames.con", c.commands);
    const e2e::programrun_t r =
        RunUnderXvfb(d, "-windowed -nosound -nomusic -warp 1 1 -screenwidth 320 -screenheight 240 -con frames.con",
                     "ZORV_TEST_NOINTERPOLATION=0 ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_SCENE_STATS=1 ZORV_TEST_EXIT_TIC=" +
                         std::to_string(c.exittic) + " " + c.pace);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const scenestats_t s = SceneStats(r);
    ASSERT_GE(s.frames, 1) << r.out;
    if (c.between) {
      EXPECT_GE(s.between, 1) << r.out;
    } else {
      EXPECT_EQ(s.between, 0) << r.out;
      EXPECT_LE(s.frames, c.exittic + 1) << r.out;
    }
    EXPECT_EQ(s.late, 0) << r.out;
    // The sprites of the level's things are precached.
    bool sprites = false;
    for (const std::string& l : r.lines)
      if (l.find("KB memory usage for sprites") != std::string::npos) sprites = std::atoi(l.c_str()) > 0;
    EXPECT_TRUE(sprites) << r.out;
  }
}

// Textures freed in a level (clearcache, a few frames in) are made again by
// the next frame, which starts the count of late textures again: the count
// is never below 0.
TEST_F(GLWindowRun, TexturesMadeLateAreCountedFromTheFirstFrameAfterTheyWereFreed) {
  d.write("clear.con", "clearcache\r\n");
  const e2e::programrun_t r = RunUnderXvfb(
      d, "-windowed -nosound -nomusic -singletics -warp 1 1 -screenwidth 320 -screenheight 240 -con clear.con",
      "ZORV_TEST_INPUT_EVENT=6 ZORV_TEST_EXIT_TIC=14 ZORV_TEST_SCENE_STATS=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Texture cache clear", "glh_SceneStats: "})) << r.out;
  const scenestats_t s = SceneStats(r);
  ASSERT_GE(s.frames, 6) << r.out;
  // The player stands: what the first frame after the clear made is all.
  EXPECT_EQ(s.late, 0) << r.out;
}

// A steady frame allocates nothing of the program's own and uploads no
// texture: the player turns in place, walks and fires (things come into
// view, the weapon flashes, its bullets leave puffs), and the frames after
// the first ten make no heap allocation of the program's; the libraries'
// own allocations (the GL driver's) are counted apart, and their count
// shows that counting works.
// The program's clock runs four times slower than real time, so that even
// a loaded machine draws most tics.
TEST_F(GLWindowRun, FramesAfterTheFirstAllocateNothingOfTheProgramsOwn) {
  const e2e::programrun_t r =
      RunUnderXvfb(d, "-windowed -nosound -nomusic -warp 1 1 -screenwidth 320 -screenheight 240",
                   "ZORV_TEST_EXIT_TIC=80 ZORV_TEST_FRAME_ALLOCATIONS=10 ZORV_TEST_CLOCK_SLOWDOWN=4 ZORV_TEST_SCENE_STATS=1 "
                   "ZORV_TEST_TICINPUT='25:0,0,640,0;25:25,0,-300,1;30:0,10,400,1'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  int frames = -1, warmup = -1;
  long long own = -1, library = -1;
  bool counted = false;
  for (const std::string& l : r.lines) {
    if (l.rfind("glh_FrameAllocations: ", 0) != 0) continue;
    if (l.find("not counted") != std::string::npos) GTEST_SKIP() << "this build counts no allocations: " << l;
    counted = std::sscanf(l.c_str(),
                          "glh_FrameAllocations: %d frames after the first %d, %lld allocations by the program, %lld "
                          "by the libraries",
                          &frames, &warmup, &own, &library) == 4;
  }
  ASSERT_TRUE(counted) << r.out;
  EXPECT_EQ(warmup, 10);
  EXPECT_GE(frames, 20) << r.out;
  EXPECT_EQ(own, 0) << r.out;
  EXPECT_GT(library, 0) << r.out;
  // The weapon, its flash and the puffs were uploaded by the level's
  // precache: no frame makes a texture.
  EXPECT_EQ(SceneStats(r).late, 0) << r.out;
}

// The renderer commands that both programs share answer in the OpenGL
// program as in the software one, and none of them is unknown there.
TEST_F(GLWindowRun, TheSharedRendererCommandsAnswerAsInTheSoftwareProgram) {
  const std::string commands =
      "zaxisshift\r\nzaxisshift off\r\nlowestres\r\nlowres\r\nmediumres\r\nnormalres\r\nhires\r\n"
      "ultrares\r\ndetaillevel\r\ndetaillevel medium\r\nuseexternaltextures\r\nuseexternaltextures 0\r\n"
      "screenwidth\r\nscreenheight\r\n";
  TempDir soft;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", soft.file("zorvsample.wad"));
  soft.write("cmds.con", commands);
  d.write("cmds.con", commands);
  const std::string args = "-nosound -nomusic -nointro -warp 1 1 -con cmds.con";
  const e2e::programrun_t sr = e2e::RunProgramIn(soft, args, "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=3", "Zorv3D");
  ASSERT_EQ(sr.code, 0) << sr.out << sr.err;
  const e2e::programrun_t gr = RunUnderXvfb(d, "-windowed -screenwidth 640 -screenheight 480 " + args,
                                           "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=3");
  ASSERT_EQ(gr.code, 0) << gr.out << gr.err;
  auto Answers = [](const e2e::programrun_t& r) {
    std::vector<std::string> a;
    for (const std::string& l : r.lines)
      if (l.rfind("Current setting: ", 0) == 0 || l == "true." || l == "false.") a.push_back(l);
    return a;
  };
  const std::vector<std::string> want = Answers(sr);
  EXPECT_EQ(want.size(), 13u) << sr.out;
  EXPECT_EQ(Answers(gr), want) << gr.out;
  // The output window's size.
  EXPECT_TRUE(e2e::LinesInOrder(gr.lines, {"ScreenWidth = 640.", "ScreenHeight = 480."}, true)) << gr.out;
  EXPECT_EQ(gr.out.find("Unknown command"), std::string::npos) << gr.out;
}
