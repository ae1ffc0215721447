/*
 * Drives the start-up console through its progress bars, memo, network panel and data file prompt,
 * then checks the conversion of line ends for the terminal. The console is global state, so the
 * tests that use it open it first and close it at the end. Text written to it goes both to the
 * terminal and to the output cache, and the tests watch the two separately.
 */
#include "Base/i_startup.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "support/capture.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

TEST(StartUpForm, SubProgressBarStaysUnusedWithZeroSteps) {
  I_OpenStartUpConsole();
  I_StartUpSubProgressBegin(0);
  I_StartUpSubProgress(5);
  // A position of -1 means the bar is not in use; starting with zero steps leaves it so, and later
  // progress is ignored instead of dividing by zero.
  EXPECT_EQ(I_StartUpSubProgressPosition(), -1);
  I_StartUpSubProgressBegin(3);
  EXPECT_EQ(I_StartUpSubProgressPosition(), 0);
  I_StartUpSubProgress(1);
  EXPECT_EQ(I_StartUpSubProgressPosition(), 33);
  I_StartUpSubProgress(2);
  // The percentage is rounded to the nearest whole: 1 of 3 gives 33, and 2 of 3 gives 67, not 66.
  // Steps past the total stop at 100.
  EXPECT_EQ(I_StartUpSubProgressPosition(), 67);
  I_StartUpSubProgress(9);
  EXPECT_EQ(I_StartUpSubProgressPosition(), 100);
  I_StartUpSubProgressEnd();
  EXPECT_EQ(I_StartUpSubProgressPosition(), -1);
  I_StartUpProgress(42);
  EXPECT_EQ(I_StartUpProgressPosition(), 42);
  I_StartUpSetGameTitle("Zorv: Full Edition");
  EXPECT_EQ(I_StartUpGameTitle(), "Zorv: Full Edition");
  I_CloseStartUpConsole();
  EXPECT_FALSE(I_StartUpConsoleOpen());
}

TEST(StartUpForm, MemoOffHoldsTheTerminalBackButTheCacheGrows) {
  I_OpenStartUpConsole();
  testing::internal::CaptureStdout();
  I_StartUpWriter("shown\r\n");
  I_DisableStartUpMemo();
  int32_t before = I_OutputCache().Count();
  I_StartUpWriter("held one\r\n");
  I_StartUpWriter("held two\r\n");
  EXPECT_EQ(I_OutputCache().Count(), before + 2);
  // Fetching the text ends this capture, so what appears after the memo is enabled again is
  // checked on its own.
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("shown\n"), std::string::npos);
  EXPECT_EQ(out.find("held"), std::string::npos);
  testing::internal::CaptureStdout();
  I_EnableStartUpMemo();
  I_StartUpWriter("after\r\n");
  out = testing::internal::GetCapturedStdout();
  // Held lines come out in their old order and before the new one, with nothing between them.
  EXPECT_NE(out.find("held one\nheld two\nafter\n"), std::string::npos) << out;
  I_CloseStartUpConsole();
}

TEST(StartUpForm, NetPanelAbortIsTheFatalError) {
  PrintCapture cap;
  FatalErrorsThrow thrower;
  I_OpenStartUpConsole();
  I_StartUpCheckAbort();  // nothing pending, no panel
  I_StartUpNetMessage("listening for network start info...");
  EXPECT_EQ(cap.take(), "listening for network start info...\r\n");
  EXPECT_TRUE(I_StartUpNetPanelShown());
  I_StartUpCheckAbort();  // not pressed yet
  I_StartUpRequestAbortForTesting();
  std::string message;
  try {
    I_StartUpCheckAbort();
  } catch (const FatalError& e) {
    message = e.message;
  }
  // The abort request takes effect only at the next check, which raises the fatal error and also
  // takes the panel down.
  EXPECT_EQ(message, "D_CheckAbort(): Network game synchronization aborted.");
  EXPECT_FALSE(I_StartUpNetPanelShown());
  I_CloseStartUpConsole();
}

TEST(StartUpForm, DataFileCheckAndPrompt) {
  TempDir d;
  std::string good = d.write("ZORV.ZVD", std::string("CD&RRR") + std::string(30, '\0'));
  // The 19 signature characters and 6 more make 25 bytes, as do the 4 and 21 of a.wad. Both pass,
  // while the file of 24 bytes below does not.
  std::string world = d.write("w.zvd", std::string("WORLD&ART&DIRECTORY") + std::string(6, 'x'));
  std::string iwad = d.write("a.wad", std::string("IWAD") + std::string(21, '\0'));
  std::string shortwad = d.write("short.wad", std::string("PWAD") + std::string(20, '\0'));  // 24 bytes
  // Long enough at 40 bytes, so it is the content that gets it refused.
  std::string other = d.write("b.wad", std::string(40, 'z'));
  EXPECT_TRUE(I_StartUpIsValidDataFile(good));
  EXPECT_TRUE(I_StartUpIsValidDataFile(world));
  EXPECT_TRUE(I_StartUpIsValidDataFile(iwad));
  EXPECT_FALSE(I_StartUpIsValidDataFile(shortwad));
  EXPECT_FALSE(I_StartUpIsValidDataFile(other));
  EXPECT_FALSE(I_StartUpIsValidDataFile(d.file("missing")));

  // The prompt asks again after a missing file and after an invalid one, and returns the third
  // answer. An empty line or the end of input gives an empty name instead of another question.
  std::istringstream in(d.file("missing") + "\n" + other + "\n" + good + "\n");
  std::ostringstream out;
  EXPECT_EQ(I_StartUpPromptDataFile(in, out), good);
  EXPECT_NE(out.str().find("Invalid data file"), std::string::npos);
  std::istringstream cancel("\n");
  EXPECT_EQ(I_StartUpPromptDataFile(cancel, out), "");
  std::istringstream eof("");
  EXPECT_EQ(I_StartUpPromptDataFile(eof, out), "");
}

}  // namespace

// A CR LF pair becomes one line feed, and so does a lone CR. "\r\r\n" therefore gives two: one for
// the lone CR and one for the pair.
TEST(StartUpForm, TerminalLineEnds) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"progress\rnext\r", "progress\nnext\n"},  // the start-up writer's lone CR
      {"\r\n\r\n", "\n\n"},
      {"\r\r\n", "\n\n"},
      {"no end", "no end"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(I_TerminalLineEnds(c.in), c.out) << c.in;
}
