/*
 * Tests the console's command registry: names and aliases, splitting a line into arguments, the
 * get and set fallback, word and pattern matching, and the command limit. The recording handlers
 * append their two arguments to the shared list calls, which the tests compare with the expected
 * text. The registry is global, so the fixture empties it before and after each test.
 */
#include <gtest/gtest.h>

#include "Base/c_cmds.h"
#include "support/capture.h"

namespace {

std::vector<std::string> calls;

void Record(const std::string& a, const std::string& b) { calls.push_back(a + "|" + b); }
void RecordGet(const std::string& a, const std::string& b) { calls.push_back("GET " + a + "|" + b); }
void RecordSet(const std::string& a, const std::string& b) { calls.push_back("SET " + a + "|" + b); }

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    C_ClearCommandsForTesting();
    calls.clear();
  }
  void TearDown() override { C_ClearCommandsForTesting(); }
};

TEST_F(Registry, AliasListMakesOneEntryPerNameFoundInAnyCase) {
  C_AddCmd("cls, clearscreen", Record);
  EXPECT_EQ(C_CommandNames(), (std::vector<std::string>{"CLS", "CLEARSCREEN"}));
  EXPECT_TRUE(C_ExecuteCmd("ClearScreen"));
  EXPECT_TRUE(C_ExecuteCmd("cLs"));
  EXPECT_EQ(calls.size(), 2u);
  cmdentry_t e;
  ASSERT_TRUE(C_FindCmd("clearSCREEN", e));
  EXPECT_EQ(e.name, "CLEARSCREEN");
  EXPECT_FALSE(C_CmdExists("clear"));
  // An empty name list registers nothing, so the count stays at the two aliases.
  C_AddCmd("", Record);
  EXPECT_EQ(C_NumCmds(), 2);
}

TEST_F(Registry, LineSplitsIntoCommandFirstWordAndRest) {
  C_AddCmd("echo", Record);
  struct { const char* line; const char* got; } cases[] = {
      {"echo", "|"},
      {"echo one", "one|"},
      {"echo   one    two", "one|two"},
      {"  echo one two  three  ", "one|two  three"},
  };
  for (auto& c : cases) {
    calls.clear();
    EXPECT_TRUE(C_ExecuteCmd(c.line)) << c.line;
    ASSERT_EQ(calls.size(), 1u) << c.line;
    // Blanks between the first and second argument are dropped, but those inside the rest stay:
    // "two  three" keeps both.
    EXPECT_EQ(calls[0], c.got) << c.line;
  }
}

TEST_F(Registry, UnknownWordFallsBackToGetAndSet) {
  EXPECT_FALSE(C_ExecuteCmd("drawfps"));  // no "get" registered yet
  C_AddCmd("get", RecordGet);
  C_AddCmd("set", RecordSet);
  EXPECT_TRUE(C_ExecuteCmd("drawFPS"));
  EXPECT_TRUE(C_ExecuteCmd("drawfps 1"));
  // An unknown word with two more words is not an assignment.
  EXPECT_FALSE(C_ExecuteCmd("drawfps 1 2"));
  // The unknown word reaches the handler in the case it was typed, and the refused three-word line
  // leaves no record.
  EXPECT_EQ(calls, (std::vector<std::string>{"GET drawFPS|", "SET drawfps|1"}));
}

TEST_F(Registry, StrToBoolWords) {
  // 7 is the default passed in; being neither 0 nor 1, it shows that a word was not recognised. "
  // on" gets it because blanks are not trimmed.
  struct { const char* text; int want; } cases[] = {
      {"on", 1}, {"Yes", 1}, {"1", 1}, {"TRUE", 1}, {"off", 0}, {"No", 0},
      {"0", 0},  {"false", 0}, {"maybe", 7}, {"", 7}, {" on", 7},
  };
  for (auto& c : cases) EXPECT_EQ(C_StrToBool(c.text, 7), c.want) << c.text;
}

TEST_F(Registry, FilterPatterns) {
  std::vector<std::string> list = {"SET", "screenshot", "reset", "get"};
  using V = std::vector<std::string>;
  // Without a leading star the first piece must start the name, so "reset" is left out although it
  // holds an s and a later t.
  EXPECT_EQ(C_FilterNames(list, "s*t"), (V{"SET", "screenshot"}));
  EXPECT_EQ(C_FilterNames(list, "*set"), (V{"SET", "reset"}));
  EXPECT_EQ(C_FilterNames(list, "S"), (V{"SET", "screenshot"}));
  EXPECT_EQ(C_FilterNames(list, "*"), list);
  EXPECT_EQ(C_FilterNames(list, ""), list);
  EXPECT_EQ(C_FilterNames(list, "*e*t"), (V{"SET", "screenshot", "reset", "get"}));
  // Each piece must end after the previous one: "t" of "set" cannot serve
  // a second "t" piece.
  EXPECT_EQ(C_FilterNames(list, "se*t*t"), V{});
}

TEST_F(Registry, CommandLimitIsFatalAndAliasesCount) {
  FatalErrorsThrow fatal;
  // Leaves one free entry: "last" takes it and "alias" goes over the limit, so the count ends at
  // MAXCMDS and not below it.
  for (int i = 0; i < MAXCMDS - 1; i++) C_AddCmd("c" + std::to_string(i), Record);
  try {
    C_AddCmd("last, alias", Record);
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "C_AddCmd(): Can't add alias, commands limit (300) exceeded\r\n");
  }
  EXPECT_EQ(C_NumCmds(), MAXCMDS);
}

TEST_F(Registry, CmdListPrintsSortedNamesAndCount) {
  C_AddCmd("zeta, alpha", Record);
  C_AddCmd("mid", Record);
  PrintCapture out;
  Cmd_cmdlist("", "");
  EXPECT_EQ(out.take(), "ALPHA\r\nMID\r\nZETA\r\n3 total commands.\r\n");
  Cmd_cmdlist("m", "");
  // The second take returns only the filtered list, as the first one emptied the capture.
  EXPECT_EQ(out.take(), "MID\r\n1 total commands.\r\n");
}

}  // namespace
