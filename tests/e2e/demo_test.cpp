// Demos in the real program on the sample data set: a recording with
// scripted input replays with the same play state at every tic, and a
// timed run reports its tics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

void UseSample(const testsupport::TempDir& d) {
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
}

// The per-tic checksum lines of a run.
std::vector<std::string> TicLines(const e2e::programrun_t& r) {
  std::vector<std::string> tics;
  for (const std::string& l : r.lines)
    if (l.rfind("tic ", 0) == 0) tics.push_back(l);
  return tics;
}

TEST(Demos, ARecordingReplaysTicForTicAndTimes) {
  testsupport::TempDir d;
  UseSample(d);
  const std::string quiet = " -nosound -nomusic";
  // Walk, turn and fire for 200 tics; a 1 KB buffer has to grow twice.
  const std::string input = "ZORV_TEST_TICINPUT='30:25,0,0,0;20:0,0,400,1;40:50,10,-200,1;60:20,0,300,2;50:-25,-20,0,1'";
  const e2e::programrun_t rec = e2e::RunProgramIn(
      d, "-record t1 -maxdemo 1 -warp 1 1 -singletics -nodraw" + quiet,
      "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=200 " + input);
  ASSERT_EQ(rec.code, 0) << rec.out << rec.err;
  const std::vector<std::string> recorded = TicLines(rec);
  ASSERT_EQ(recorded.size(), 200u) << rec.out;
  // The state changes as the player moves.
  EXPECT_NE(recorded[10].substr(recorded[10].find("crc")), recorded[150].substr(recorded[150].find("crc")));
  // The name keeps the case it was given.
  ASSERT_TRUE(std::filesystem::exists(d.file("t1.lmp"))) << rec.out;
  const std::string demo = testsupport::ReadFileBytes(d.file("t1.lmp"));
  ASSERT_EQ(demo.size(), size_t(22 + 200 * 12 + 1));
  EXPECT_EQ(demo.substr(0, 5), std::string("DEMO\xCE", 5));
  EXPECT_EQ(uint8_t(demo.back()), 0x80);

  // Playback ignores live input and ends the program at the marker.
  const e2e::programrun_t play =
      e2e::RunProgramIn(d, "-playdemo t1 -singletics -nodraw" + quiet, "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=100000 "
                        "ZORV_TEST_TICINPUT=500:50,50,1000,1");
  ASSERT_EQ(play.code, 0) << play.out << play.err;
  EXPECT_TRUE(e2e::LinesInOrder(play.lines, {"Playing demo t1.lmp.", "Playing demo t1"})) << play.out;
  EXPECT_EQ(TicLines(play), recorded);
  // The demo file is a lump of its own, not an add-on pack.
  EXPECT_EQ(play.out.find("Unknown file type"), std::string::npos) << play.out;
  EXPECT_EQ(play.out.find("Can not add"), std::string::npos) << play.out;

  // A timed run gives its rate in every mode: frames a second when it
  // draws, game tics a second with -nodraw, however short the run.
  for (const char* mode : {" -nodraw", " -norender"}) {
    const e2e::programrun_t timed = e2e::RunProgramIn(d, "-timedemo t1" + std::string(mode) + quiet, "ZORV_TEST_EXIT_TIC=100000");
    ASSERT_EQ(timed.code, 0) << mode << timed.out << timed.err;
    const std::string rate = std::string(mode) == " -nodraw" ? " tics per second)" : "fps)";
    const auto line = std::find_if(timed.lines.begin(), timed.lines.end(),
                                   [](const std::string& l) { return l.rfind("G_CheckDemoStatus(): timed 200 gametics in ", 0) == 0; });
    ASSERT_NE(line, timed.lines.end()) << mode << timed.out;
    ASSERT_NE(line + 1, timed.lines.end()) << mode << timed.out;
    const std::string& next = *(line + 1);
    EXPECT_EQ(next.front(), '(') << mode << timed.out;
    EXPECT_GT(std::atof(next.c_str() + 1), 0.0) << mode << timed.out;
    EXPECT_EQ(next.substr(next.size() - rate.size()), rate) << mode << timed.out;
  }
}

TEST(Demos, ADamagedDemoIsRefusedWithAMessage) {
  testsupport::TempDir d;
  UseSample(d);
  // A header cut short, then a demo of a console player that cannot be.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("DEMO\xCE\x02\x01", 7), "Demo ends inside its header."},
      {std::string("DEMO\xCE\x02\x01\x01\0\0\0\0\0\0\0\0\0\x07\x01\0\0\0\x80", 23), "Demo names console player 7"},
      // A classic demo (version 1.09) while allowvanillademos is off, the default.
      {std::string("\x6D\x02\x01\x01\0\0\0\0\0\x01\0\0\0\0\0\0\0\x80", 18),
       "I_Warning: G_DoPlayDemo(): BAD: Demo is a classic demo of version 1.9; set allowvanillademos 1 to play it."},
  };
  for (const auto& [bytes, message] : cases) {
    d.write("bad.lmp", bytes);
    const e2e::programrun_t r = e2e::RunProgramIn(d, "-playdemo bad -singletics -nodraw -nosound -nomusic",
                                                  "ZORV_TEST_EXIT_TIC=100000");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("I_Error"), std::string::npos) << r.out;
  }
}

// A demo named by a path plays from there, timed or not; a demo that is
// nowhere is said so on the screen and the title loop runs (a timed run has
// nothing to time and ends with the message).
TEST(Demos, ADemoByPathPlaysAndAMissingOneIsReported) {
  testsupport::TempDir d;
  UseSample(d);
  const std::string quiet = " -singletics -nodraw -nosound -nomusic";
  const e2e::programrun_t rec =
      e2e::RunProgramIn(d, "-record kept -warp 1 1" + quiet, "ZORV_TEST_EXIT_TIC=40 ZORV_TEST_TICINPUT='40:25,0,200,1'");
  ASSERT_EQ(rec.code, 0) << rec.out << rec.err;
  d.mkdir("elsewhere");
  std::filesystem::rename(d.file("kept.lmp"), d.file("elsewhere/Kept.lmp"));
  for (const std::string& name : {d.file("elsewhere/Kept"), std::string("elsewhere/Kept.lmp")}) {
    SCOPED_TRACE(name);
    const e2e::programrun_t play = e2e::RunProgramIn(d, "-playdemo " + name + quiet, "ZORV_TEST_EXIT_TIC=100000");
    ASSERT_EQ(play.code, 0) << play.out << play.err;
    EXPECT_EQ(play.out.find("Can not find demo"), std::string::npos) << play.out;
    EXPECT_EQ(play.out.find("not found!"), std::string::npos) << play.out;
    const e2e::programrun_t timed = e2e::RunProgramIn(d, "-timedemo " + name + quiet, "ZORV_TEST_EXIT_TIC=100000");
    ASSERT_EQ(timed.code, 0) << timed.out << timed.err;
    EXPECT_TRUE(e2e::LinesInOrder(timed.lines, {"G_CheckDemoStatus(): timed 40 gametics in "})) << timed.out;
  }

  // Missing: the run goes on in the title loop, with the message box up.
  const e2e::programrun_t missing =
      e2e::RunProgramIn(d, "-playdemo nosuch" + quiet, "ZORV_TEST_EXIT_TIC=30");
  ASSERT_EQ(missing.code, 0) << missing.out << missing.err;
  EXPECT_TRUE(e2e::LinesInOrder(missing.lines, {"I_Warning: G_DeferedPlayDemo(): Can not find demo nosuch."}))
      << missing.out;
  const auto exitline = std::find_if(missing.lines.begin(), missing.lines.end(),
                                     [](const std::string& l) { return l.rfind("gametic 30 ", 0) == 0; });
  ASSERT_NE(exitline, missing.lines.end()) << missing.out;
  EXPECT_NE(exitline->find("gamestate gs_demoscreen"), std::string::npos) << *exitline;
  const e2e::programrun_t timedmissing =
      e2e::RunProgramIn(d, "-timedemo " + d.file("elsewhere/none") + quiet, "ZORV_TEST_EXIT_TIC=100000");
  EXPECT_NE(timedmissing.code, 0) << timedmissing.out;
  EXPECT_NE((timedmissing.out + timedmissing.err).find("Can not find demo " + d.file("elsewhere/none")),
            std::string::npos)
      << timedmissing.out << timedmissing.err;
}

}  // namespace

// The sample's three demos (one of each map) play to their end, so they stay
// playable with the play code; the title loop finds them.
TEST(Demos, TheSampleDemosPlayToTheirEnd) {
  testsupport::TempDir d;
  UseSample(d);
  const struct {
    const char* name;
    int tics;
  } demos[] = {{"demo1", 345}, {"demo2", 474}, {"demo3", 395}};
  for (const auto& demo : demos) {
    SCOPED_TRACE(demo.name);
    const e2e::programrun_t r = e2e::RunProgramIn(d, std::string("-timedemo ") + demo.name + " -nodraw -nosound -nomusic",
                                                  "ZORV_TEST_EXIT_TIC=100000");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(e2e::LinesInOrder(
        r.lines, {"G_CheckDemoStatus(): timed " + std::to_string(demo.tics) + " gametics in "}))
        << r.out;
    EXPECT_EQ(r.out.find("Can not find demo"), std::string::npos) << r.out;
  }
}
