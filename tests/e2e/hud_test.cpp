// The heads-up text and the cheat commands in the real program on the
// sample level: command files run at the first input event, and the
// messages they leave show (and print) at the next game tic.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

// Every call gets its own temporary folder, so no files carry over between runs. An env argument
// replaces the default exit tic of 8, so a caller that passes one must set its own end.
e2e::programrun_t RunOnSample(const std::string& commands, const std::string& env = "ZORV_TEST_EXIT_TIC=8") {
  testsupport::TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  d.write("hud.con", commands);
  return e2e::RunProgramIn(d, "-nosound -nomusic -warp 1 1 -con hud.con", "ZORV_TEST_INPUT_EVENT=1 " + env);
}

// The empty string is refused, so a line with its number missing does not match.
bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

TEST(HudRun, CheatAndMessageCommandsPrintTheirMessages) {
  struct Case {
    const char* commands;
    std::function<bool(const std::string&)> line;  // a line of the output
  };
  const Case cases[] = {
      {"god\r\nfps\r\n", [](const std::string& l) { return l == "God Mode On"; }},
      {"god\r\nfps\r\n",
       [](const std::string& l) { return l.size() > 4 && l.ends_with(" fps") && AllDigits(l.substr(0, l.size() - 4)); }},
      {"playermessage hello world\r\n", [](const std::string& l) { return l == "hello world"; }},
      {"showposition\r\n",
       [](const std::string& l) {
         // The prefix "ang = " is 6 characters long and holds no comma, so at is at least 6 here
         // and at - 6 cannot wrap: "ang = 90, (x, y, z) = (..." gives "90".
         const size_t at = l.find(", (x, y, z) = (");
         return l.rfind("ang = ", 0) == 0 && at != std::string::npos && AllDigits(l.substr(6, at - 6)) && l.back() == ')';
       }},
  };
  std::string lastcommands;
  e2e::programrun_t r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    // This compares text, not pointers: the two god and fps cases share one run, and r keeps its
    // output for the second.
    if (c.commands != lastcommands) r = RunOnSample(c.commands);
    lastcommands = c.commands;
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    bool found = false;
    for (const std::string& l : r.lines) found = found || c.line(l);
    EXPECT_TRUE(found) << r.out;
  }
}

TEST(HudRun, CheatCommandsRefuseOutsideALevel) {
  testsupport::TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  d.write("hud.con", "god\r\n");
  // RunOnSample does not fit here because it always warps into a level.
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-nosound -nomusic -nointro -con hud.con", "ZORV_TEST_INPUT_EVENT=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("You can't specify the command at this time."), std::string::npos) << r.out;
  // The refusal must also come without the cheat's own message.
  EXPECT_EQ(r.out.find("God Mode On"), std::string::npos);
}

}  // namespace
