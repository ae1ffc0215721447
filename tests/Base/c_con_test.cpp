/*
 * Drives the console through key events and tics and checks its band, input line, history and
 * scroll-back. Keys go in through C_Responder, while opening, closing and running entered lines
 * advance in C_Ticker, so tests must tick before they look for those effects. The record command
 * writes its arguments to the shared list executed. Separate tests build small conscrollback_t
 * objects to check the storage without a console.
 */
#include "Base/c_con.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_argv.h"
#include "Base/d_event.h"
#include "Base/m_defaults.h"
#include "resources/v_screenlinks.h"
#include "game/d_main.h"
#include "support/capture.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

std::vector<std::string> executed;

void Cmd_record(const std::string& p1, const std::string& p2) { executed.push_back(p1 + "|" + p2); }

// A console on a 320 x 200 screen: step 10, full height 110, 38 columns.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    saved = OutputHook;
    C_ClearCommandsForTesting();
    // The screen size is set before the links and the console are started, because the expected
    // step, height and columns belong to 320 x 200.
    requestedscreenwidth = 320;
    requestedscreenheight = 200;
    V_InstallScreenLinks();
    executed.clear();
    C_Init();
    C_AddCmd("record", Cmd_record);
    // Keeps the tickers in these tests from running the automatic command file.
    consoleautoexecpending = false;
  }
  void TearDown() override {
    C_ShutDown();
    OutputHook = saved;
    C_ClearCommandsForTesting();
  }
  // Returns whether the console used the event up; false means it goes on to the next receiver.
  static bool Key(int32_t key, bool down = true) {
    event_t ev;
    ev.type = down ? ev_keydown : ev_keyup;
    ev.data1 = key;
    return C_Responder(ev);
  }
  static void Type(const std::string& text) {
    // Letters are sent as lower-case key codes, so 'A' (65) becomes 97; the console itself makes
    // them upper case.
    for (char c : text) Key(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  // Needs a closed console. On an open one the key would start closing it and the loop would wait
  // for a state that does not come.
  static void Open() {
    Key(CONSOLEKEY);
    while (consolestate != CST_OPEN) C_Ticker();
  }
  outputhook_t saved;
};

TEST_F(ConsoleTest, OpensInElevenTicsToThirteenRowsAndClosesInSteps) {
  EXPECT_EQ(consolestep, 10);
  EXPECT_EQ(consolefullheight, 110);
  EXPECT_EQ(consolecolumns, 38);
  EXPECT_FALSE(C_IsConsoleActive());
  EXPECT_TRUE(Key(CONSOLEKEY));
  EXPECT_EQ(consolestate, CST_OPENING);
  int tics = 0;
  while (consolestate != CST_OPEN && tics < 100) {
    C_Ticker();
    tics++;
  }
  // Eleven steps of 10 reach 110, and the height then settles at 104, which is 13 rows of 8 and
  // one more than the visible lines.
  EXPECT_EQ(tics, 11);
  EXPECT_EQ(consoley, 104);
  EXPECT_EQ(consolefullheight, 104);
  EXPECT_EQ(consolevisiblelines, 12);

  EXPECT_TRUE(Key(CONSOLEKEY));
  std::vector<int32_t> heights;
  while (consolestate != CST_CLOSED && heights.size() < 20) {
    C_Ticker();
    heights.push_back(consoley);
  }
  // Closing takes 20 a tic, twice the opening step, and the last step stops at 0 instead of going
  // from 4 to -16.
  EXPECT_EQ(heights, (std::vector<int32_t>{84, 64, 44, 24, 4, 0}));
  EXPECT_FALSE(C_IsConsoleActive());
}

TEST_F(ConsoleTest, CarriageReturnEndsALineAndALineFeedAloneIsDropped) {
  const conscrollback_t* sb = C_ScrollBack();
  // Counts are compared with this value because starting the console may already have added lines.
  int32_t before = sb->Count();
  C_Print("abc\r\n");
  EXPECT_EQ(C_ConsoleLine(0), "abc");
  EXPECT_EQ(sb->Count(), before + 1);
  C_Print("def\n");
  EXPECT_EQ(sb->Count(), before + 1);
  C_Print("gh");
  C_Print("ij\r\n");
  EXPECT_EQ(C_ConsoleLine(0), "ghij");
  // "def" has left no trace: it is neither a line of its own nor joined to "ghij".
  EXPECT_EQ(C_ConsoleLine(1), "abc");
  // Backspaces delete, an empty line is one blank.
  C_AddLine("ab\bc", -1);
  EXPECT_EQ(C_ConsoleLine(0), "ac");
  // The second argument limits the length; -1 takes the whole text.
  C_AddLine("whole", 3);
  EXPECT_EQ(C_ConsoleLine(0), "who");
  C_AddLine("", -1);
  EXPECT_EQ(C_ConsoleLine(0), " ");
  // The slot before the head is empty, so a walk from the head ends.
  EXPECT_EQ(C_ConsoleLine(CONSOLELINES - 1), "");
}

TEST_F(ConsoleTest, ScrollBackDropsItsOldestLinesPastTheLimit) {
  const conscrollback_t* sb = C_ScrollBack();
  while (sb->Count() < CONSOLESCROLLBACKLIMIT) C_AddLine("x", -1);
  C_AddLine("last", -1);
  // The line that passes the limit is added first and the trim follows, hence the + 1.
  EXPECT_EQ(sb->Count(), CONSOLESCROLLBACKLIMIT + 1 - CONSOLESCROLLBACKTRIM);
  EXPECT_EQ(sb->Strings(sb->Count() - 1), "last");
}

std::vector<std::string> Lines(const conscrollback_t& sb) {
  std::vector<std::string> v;
  for (int32_t i = 0; i < sb.Count(); i++) v.emplace_back(sb.Strings(i));
  return v;
}

// Four lines in ten characters: a line that does not fit before the end
// starts over at 0, and the oldest lines make room, always in the order
// written; the fifth line drops the oldest; a line longer than the storage
// keeps its start.
TEST(ConsoleScrollBack, OldestLinesMakeRoomInTheStorageAndTheLineLimit) {
  conscrollback_t sb(4, 10);
  sb.Add("abcd");
  sb.Add("efgh");
  sb.Add("ijk");
  // "abcd" fills 0 to 3 and "efgh" 4 to 7. "ijk" does not fit in the two characters left, so it
  // goes to 0 to 2 and "abcd" is dropped.
  EXPECT_EQ(Lines(sb), (std::vector<std::string>{"efgh", "ijk"}));
  sb.Add("lm");
  // "lm" takes 3 and 4, and 4 belonged to "efgh".
  EXPECT_EQ(Lines(sb), (std::vector<std::string>{"ijk", "lm"}));
  sb.Add("");
  sb.Add("n");
  sb.Add("o");
  // Five lines would be held here, so the limit of four drops "ijk" although the storage has room.
  // The empty line uses no characters but counts as a line.
  EXPECT_EQ(Lines(sb), (std::vector<std::string>{"lm", "", "n", "o"}));
  sb.Add("pqrst");
  EXPECT_EQ(Lines(sb), (std::vector<std::string>{"", "n", "o", "pqrst"}));
  EXPECT_EQ(sb.Strings(4), "");
  EXPECT_EQ(sb.Strings(-1), "");
  sb.Add("uvw");
  // "uvw" takes 5 to 7, where "n" and "o" were. The empty line is older than both, so it goes with
  // them.
  EXPECT_EQ(Lines(sb), (std::vector<std::string>{"pqrst", "uvw"}));
  sb.DeleteOldest(1);
  EXPECT_EQ(Lines(sb), (std::vector<std::string>{"uvw"}));
  sb.Add("0123456789AB");
  EXPECT_EQ(Lines(sb), (std::vector<std::string>{"0123456789"}));
  // Asking for more lines than are held empties the storage.
  sb.DeleteOldest(5);
  EXPECT_EQ(sb.Count(), 0);
  sb.Add("again");
  EXPECT_EQ(Lines(sb), (std::vector<std::string>{"again"}));
  // A line that starts over at 0 drops the old lines left at the end first.
  conscrollback_t w(8, 10);
  for (const char* l : {"abcd", "efgh", "ij", "kl", "mnopq"}) w.Add(l);
  // "kl" starts over at 0 and drops "abcd"; "mnopq" at 2 to 6 drops "efgh". "ij" at 8 and 9 is not
  // touched.
  EXPECT_EQ(Lines(w), (std::vector<std::string>{"ij", "kl", "mnopq"}));
  w.Add("rstu");
  // Only 7 to 9 are left for four characters, so "rstu" starts over. "ij" goes first as the
  // oldest, then "kl" and "mnopq", which lie in its way.
  EXPECT_EQ(Lines(w), (std::vector<std::string>{"rstu"}));
}

TEST_F(ConsoleTest, EnterRunsTheLineAtTheNextTickerAndKeepsItInTheHistory) {
  Open();
  EXPECT_TRUE(Key(13));  // nothing typed: nothing happens
  EXPECT_EQ(consolestate, CST_OPEN);
  Type("record one two three");
  EXPECT_EQ(consoleinput, "]RECORD ONE TWO THREE");
  EXPECT_TRUE(Key(13));
  // Not inside the event dispatch: at the start of the next tic.
  EXPECT_TRUE(executed.empty());
  C_Ticker();
  ASSERT_EQ(executed.size(), 1u);
  // The arguments are upper case because the input line was, not because the command splitter
  // changes them.
  EXPECT_EQ(executed[0], "ONE|TWO THREE");
  EXPECT_EQ(C_ConsoleLine(0), "]RECORD ONE TWO THREE");
  EXPECT_EQ(consoleinput, "]");

  PrintCapture cap;
  Type("nosuchthing");
  Key(13);
  C_Ticker();
  EXPECT_EQ(cap.take(), "Unknown command\r\n");
  // Backspace, and Escape that first clears the line, then closes.
  Type("ab");
  Key(127);
  EXPECT_EQ(consoleinput, "]A");
  Key(27);
  EXPECT_EQ(consoleinput, "]");
  EXPECT_EQ(consolestate, CST_OPEN);
  Key(27);
  EXPECT_EQ(consolestate, CST_CLOSING);
}

TEST_F(ConsoleTest, HistoryBrowsesBackAndWrapsToTheNewest) {
  Open();
  for (const char* c : {"record 1", "record 2", "record 3"}) {
    Type(c);
    // No ticker runs in this loop: Enter itself puts the line into the history.
    Key(13);
  }
  std::vector<std::string> seen;
  for (int i = 0; i < 4; i++) {
    Key(173);
    seen.push_back(consoleinput);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"]RECORD 3", "]RECORD 2", "]RECORD 1", "]RECORD 3"}));
  Key(175);
  // The fourth step back wrapped to the newest line, so one step forward wraps to the oldest.
  EXPECT_EQ(consoleinput, "]RECORD 1");
  EXPECT_EQ(C_HistoryEntry(3), "");
}

TEST_F(ConsoleTest, LettersAreUpperCaseAndShiftUsesTheTable) {
  Open();
  Type("a1");
  EXPECT_EQ(consoleinput, "]A1");
  // Shift stays in force from its key-down to its key-up, so only the first "1" is changed.
  Key(182);
  Type("1");
  Key(182, false);
  Type("1");
  EXPECT_EQ(consoleinput, std::string("]A1") + consoleshiftxform[uint8_t('1')] + "1");
  EXPECT_EQ(consoleshiftxform[uint8_t('1')], '!');
  // A key-up while open goes on to the menus and the game.
  EXPECT_FALSE(Key('a', false));
}

TEST_F(ConsoleTest, PagesThroughTheScrollBackAndBackToTheLiveView) {
  Open();
  const int32_t v = consolevisiblelines;  // 12
  const conscrollback_t* sb = C_ScrollBack();
  while (sb->Count() < 50) C_AddLine(FormatText("line %d", sb->Count()), -1);
  const int32_t n = sb->Count();
  Key(198);
  EXPECT_EQ(consoleviewpos, n - 2 * v);
  // The last line of the page sits at the head.
  EXPECT_EQ(C_ConsoleLine(0), sb->Strings(n - 2 * v + v - 1));
  Key(198);
  EXPECT_EQ(consoleviewpos, n - 3 * v);
  Key(197);
  EXPECT_EQ(consoleviewpos, n - 2 * v);
  Key(197);
  // A page further would start at 38, the last page, and that is the live view, marked by -1.
  EXPECT_EQ(consoleviewpos, -1);
  EXPECT_EQ(C_ConsoleLine(0), sb->Strings(n - 1));
  // Page Up at the very top stays there.
  for (int i = 0; i < 10; i++) Key(198);
  EXPECT_EQ(consoleviewpos, 0);
  // A new line returns to the live view.
  C_AddLine("fresh", -1);
  EXPECT_EQ(consoleviewpos, -1);
  EXPECT_EQ(C_ConsoleLine(0), "fresh");
}

TEST_F(ConsoleTest, PageDownInsideTheLastPageReturnsToTheLiveView) {
  Open();
  const conscrollback_t* sb = C_ScrollBack();
  while (sb->Count() < 50) C_AddLine("x", -1);
  const int32_t n = sb->Count();
  Key(198);
  ASSERT_EQ(consoleviewpos, n - 2 * consolevisiblelines);
  // The band grew while scrolled back: the position now lies in the last page.
  consolevisiblelines = 20;
  // With 50 lines the position is 26; a page of 20 leads to 46, beyond the last page's start at
  // 30.
  Key(197);
  EXPECT_EQ(consoleviewpos, -1);
  EXPECT_EQ(C_ConsoleLine(0), "x");
}

TEST_F(ConsoleTest, PausedLinesAppearAfterAKeyPress) {
  Open();
  C_ExecuteCmd("pause_console");
  C_Print("held\r\n");
  EXPECT_NE(C_ConsoleLine(0), "held");
  EXPECT_TRUE(Key('x'));
  EXPECT_EQ(C_ConsoleLine(0), "held");
  EXPECT_EQ(consoleinput, "]");  // the key was used up
}

TEST_F(ConsoleTest, PrintScreenTakesTheRegisteredScreenshotWhileClosed) {
  // Static, so the lambda can count without a capture; it is cleared by hand because it outlives a
  // repeated run of the test.
  static int shots;
  shots = 0;
  C_SetScreenShotHook([] { shots++; });
  EXPECT_FALSE(Key('a'));
  EXPECT_EQ(shots, 0);
  EXPECT_TRUE(Key(217));
  EXPECT_EQ(shots, 1);
  // Without a registered screenshot the key is still the console's.
  C_SetScreenShotHook(nullptr);
  EXPECT_TRUE(Key(217));
  EXPECT_EQ(shots, 1);
}

TEST_F(ConsoleTest, QueuedCommandsRunAtTheNextTickerAsGameData) {
  event_t mouse;
  mouse.type = ev_mouse;
  C_AddCommand("record a b");
  C_AddCommand("exec whatever");
  PrintCapture cap;
  EXPECT_FALSE(C_Responder(mouse));
  EXPECT_TRUE(executed.empty());
  C_Ticker();
  // Only record has run: exec is refused for a queued line. The arguments keep their case, unlike
  // typed ones.
  ASSERT_EQ(executed.size(), 1u);
  EXPECT_EQ(executed[0], "a|b");
  EXPECT_NE(cap.take().find("exec: refused, the command line comes from game data"), std::string::npos);
  EXPECT_FALSE(C_LineFromData());
}

TEST_F(ConsoleTest, TimersOpenAndCloseTheConsoleLater) {
  C_ExecuteCmd("openconsole 3");
  // With an argument of 3 the first two tics leave the console closed and the third starts the
  // opening.
  C_Ticker();
  C_Ticker();
  EXPECT_EQ(consolestate, CST_CLOSED);
  C_Ticker();
  EXPECT_EQ(consolestate, CST_OPENING);
  while (consolestate != CST_OPEN) C_Ticker();
  C_ExecuteCmd("closeconsole 35");
  // One tic short of the 35 asked for, so the console must still be open.
  for (int i = 0; i < 34; i++) C_Ticker();
  EXPECT_EQ(consolestate, CST_OPEN);
  C_Ticker();
  EXPECT_EQ(consolestate, CST_CLOSING);
  while (consolestate != CST_CLOSED) C_Ticker();
  C_ExecuteCmd("openconsole");
  EXPECT_EQ(consolestate, CST_OPENING);
  C_ExecuteCmd("closeconsole 0");
  // No tic lies between the two commands, so a console that is still opening can be turned back.
  EXPECT_EQ(consolestate, CST_CLOSING);
}

TEST_F(ConsoleTest, ClsEmptiesTheVisibleLinesButNotTheScrollBack) {
  C_Print("one\r\n");
  int32_t n = C_ScrollBack()->Count();
  C_ExecuteCmd("cls");
  EXPECT_EQ(C_ConsoleLine(0), "");
  EXPECT_EQ(C_ScrollBack()->Count(), n);
}

TEST_F(ConsoleTest, ShutDownStopsTheConsoleButTheOutputStillFlows) {
  C_ShutDown();
  EXPECT_FALSE(C_IsInitialized());
  C_Print("after\r\n");
  event_t ev;
  EXPECT_FALSE(C_Responder(ev));
  EXPECT_EQ(C_ScrollBack(), nullptr);
  // Started again so that TearDown has a running console to shut down.
  C_Init();
}

}  // namespace
