// The heads-up text and the cheat commands in the real program on the
// sample level: command files run at the first input event, and the
// messages they leave show (and print) at the next game tic.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

e2e::programrun_t RunOnSample(const std::string& commands, const std::string& env = "ZORV_TEST_EXIT_TIC=8") {
  testsupport::TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  d.write("hud.con", commands);
  return e2e::RunProgramIn(d, "-nosound -nomusic -warp 1 1 -con hud.con", "ZORV_TEST_INPUT_EVENT=1 " + env);
}

TEST(HudRun, CheatAndMessageCommandsPrintTheirMessages) {
  struct Case {
    const char* commands;
    const char* pattern;  // a line of the output
  };
  const Case cases[] = {
      {"god\r\nfps\r\n", "God Mode On"},
      {"god\r\nfps\r\n", "[0-9]+ fps"},
      {"playermessage hello world\r\n", "hello world"},
      {"showposition\r\n", R"(ang = [0-9]+, \(x, y, z\) = \(-?[0-9]+, -?[0-9]+, -?[0-9]+\))"},
  };
  std::string lastcommands;
  e2e::programrun_t r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    if (c.commands != lastcommands) r = RunOnSample(c.commands);
    lastcommands = c.commands;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    bool found = false;
    for (const std::string& l : r.lines) found = found || std::regex_match(l, std::regex(c.pattern));
    EXPECT_TRUE(found) << r.out;
  }
}

TEST(HudRun, CheatCommandsRefuseOutsideALevel) {
  testsupport::TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  d.write("hud.con", "god\r\n");
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-nosound -nomusic -con hud.con", "ZORV_TEST_INPUT_EVENT=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("You can't specify the command at this time."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("God Mode On"), std::string::npos);
}

}  // namespace
