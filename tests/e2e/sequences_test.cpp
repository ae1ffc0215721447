// The screens around play in the real program on the sample data set and
// the animation files the build writes beside it: the intro, the
// intermission, the finale, the end text screen and the wipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The program's folder as the build leaves it: the sample WAD and its
// animation files.
void UseSampleWithAnimations(const testsupport::TempDir& d) {
  for (const char* f : {"zorvsample.wad", "LOGO.FLC", "ZORV.FLC", "TIME.FLC", "ENDOVER.FLC", "PASS1.ANM", "PASS2.ANM",
                        "PASS3.ANM", "PASS4.ANM", "CHAP2.ANM", "CHAP3.ANM"})
    fs::copy_file(fs::path(ZORV_BIN_DIR) / f, d.file(f));
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const quiet = " -singletics -nodraw -nosound -nomusic";

// Space pressed after every twentieth tic up to 120.
std::string SpaceEveryTwentyTics() {
  std::vector<std::pair<int, int>> presses;
  for (int t = 20; t <= 120; t += 20) presses.push_back({t, 32});
  return e2e::TestKeysSetting(presses);
}

TEST(Sequences, TheIntroPlaysItsThreeFilesThenTheTitleLoop) {
  testsupport::TempDir d;
  UseSampleWithAnimations(d);
  e2e::programrun_t r = e2e::RunProgramIn(d, quiet, "ZORV_TEST_EXIT_TIC=60");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 60 gamestate gs_intro ", 0), 0u) << r.out;
  r = e2e::RunProgramIn(d, quiet, "ZORV_TEST_EXIT_TIC=200");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 200 gamestate gs_demoscreen ", 0), 0u) << r.out;
  EXPECT_FALSE(Has(r.out, "TFLIFile")) << r.out;
  // -nointro goes to the title loop at once.
  r = e2e::RunProgramIn(d, std::string(quiet) + " -nointro", "ZORV_TEST_EXIT_TIC=5");
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 5 gamestate gs_demoscreen ", 0), 0u) << r.out;
}

TEST(Sequences, AnExitReachesTheIntermissionWhichWaitsUnlessItIsOff) {
  testsupport::TempDir d;
  UseSampleWithAnimations(d);
  const std::string args = std::string("-warp 1 1") + quiet;
  // Without keys the intermission waits.
  e2e::programrun_t r = e2e::RunProgramIn(d, args, "ZORV_TEST_EXITLEVEL_TIC=1 ZORV_TEST_EXIT_TIC=60");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 60 gamestate gs_intermission map E1M1 ", 0), 0u) << r.out;
  // With the setting off the next map follows at once.
  d.write("off.con", "showintermissionscreen 0\r\nshowbriefingscreen 0\r\n");
  r = e2e::RunProgramIn(d, args + " -con off.con",
                        "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXITLEVEL_TIC=3 ZORV_TEST_EXIT_TIC=6");
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 6 gamestate gs_level map E1M2 ", 0), 0u) << r.out;
}

// Each key press moves the intermission on a stage; after the last one
// the next map starts.
TEST(Sequences, KeysMoveTheIntermissionOnToTheNextMap) {
  testsupport::TempDir d;
  UseSampleWithAnimations(d);
  d.write("on.con", "showintermissionscreen 1\r\nshowbriefingscreen 0\r\n");
  const std::string args = std::string("-warp 1 1 -con on.con") + quiet;
  const std::string env = "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXITLEVEL_TIC=3 ";
  const std::string keys = SpaceEveryTwentyTics();
  e2e::programrun_t r = e2e::RunProgramIn(d, args, env + keys + " ZORV_TEST_EXIT_TIC=50");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 50 gamestate gs_intermission map E1M1 ", 0), 0u) << r.out;
  r = e2e::RunProgramIn(d, args, env + keys + " ZORV_TEST_EXIT_TIC=160");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 160 gamestate gs_level map E1M2 ", 0), 0u) << r.out;
}

// After the finale's last picture and its end animation, which wait for
// keys, the title loop comes back.
TEST(Sequences, TheLastMapEndsInTheFinale) {
  testsupport::TempDir d;
  UseSampleWithAnimations(d);
  const std::string args = std::string("-warp 1 3") + quiet;
  e2e::programrun_t r = e2e::RunProgramIn(d, args, "ZORV_TEST_EXITLEVEL_TIC=1 ZORV_TEST_EXIT_TIC=60");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 60 gamestate gs_finale map E1M3 ", 0), 0u) << r.out;
  EXPECT_FALSE(Has(r.out, "TFLIFile")) << r.out;
  r = e2e::RunProgramIn(d, args, "ZORV_TEST_EXITLEVEL_TIC=1 " + SpaceEveryTwentyTics() + " ZORV_TEST_EXIT_TIC=160");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 160 gamestate gs_demoscreen ", 0), 0u) << r.out;
}

TEST(Sequences, QuitShowsTheEndScreenFor350Tics) {
  testsupport::TempDir d;
  UseSampleWithAnimations(d);
  d.write("quit.con", "quit\r\n");
  const std::string args = std::string("-warp 1 1 -con quit.con") + quiet;
  e2e::programrun_t r = e2e::RunProgramIn(d, args, "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=300");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"E_Init: Initializing ENHEKT screen."})) << r.out;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 300 gamestate gs_endscreen ", 0), 0u) << r.out;
  EXPECT_FALSE(Has(r.out, "DOSFONT")) << r.out;
  r = e2e::RunProgramIn(d, args, "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=2000");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r), "") << "the end screen ended the run first: " << r.out;
  EXPECT_TRUE(
      e2e::LinesInOrder(r.lines, {"E_Init: Initializing ENHEKT screen.", "E_ShutDown: Shut down ENHEKT screen."}))
      << r.out;
}

// The screenshots of a run, in the order they were taken (by name: the tic
// of the clock, then the number of the frame within that tic).
std::vector<std::string> Shots(const testsupport::TempDir& d) {
  std::vector<std::string> shots;
  for (const std::string& f : e2e::ScreenshotFiles(d)) shots.push_back(testsupport::ReadFileBytes(f));
  return shots;
}

TEST(Sequences, TheWipeIntoTheFirstLevelRepeatsExactly) {
  std::vector<std::vector<std::string>> runs;
  for (int run = 0; run < 2; run++) {
    testsupport::TempDir d;
    UseSampleWithAnimations(d);
    // The disk icon would show in the frames drawn soon enough after a read.
    d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\ndisplaydiskbusyicon=0\r\n");
    const e2e::programrun_t r = e2e::RunProgramIn(
        d, "-warp 1 1 -singletics -nosound -nomusic -geom 320x200 -autoscreenshot", "ZORV_TEST_EXIT_TIC=2");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    runs.push_back(Shots(d));
  }
  // Each of the 32 steps of the wipe is a frame, and every frame shown is
  // saved, however fast or slow the machine: the frames change from step to
  // step and are the same pictures in both runs.
  for (const auto& shots : runs) {
    ASSERT_EQ(shots.size(), 32u);
    for (size_t i = 1; i < shots.size(); i++) EXPECT_NE(shots[i], shots[i - 1]) << i;
  }
  for (size_t i = 0; i < runs[0].size(); i++) EXPECT_TRUE(runs[0][i] == runs[1][i]) << "frame " << i;
}

}  // namespace
