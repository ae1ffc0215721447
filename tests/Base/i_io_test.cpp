/*
 * Checks how error text is formatted and delivered, and how start-up output is gathered into
 * lines. FatalErrorsThrow turns a fatal error into a FatalError that a test can catch, and
 * PrintCapture collects printed text, while the death tests let the real exit happen in a child
 * process. The output cache is shared by the whole process, so its tests count from the entries
 * already there.
 */
#include <gtest/gtest.h>

#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "Base/i_startup.h"
#include "game/d_main.h"
#include "support/capture.h"

namespace {

TEST(Errors, FormattedAndFinishedMessages) {
  FatalErrorsThrow fatal;
  struct {
    std::function<void()> raise;
    const char* want;
  } cases[] = {
      {[] { I_Error("M_ReadFile(): Could not read file %s", "a.lmp"); }, "M_ReadFile(): Could not read file a.lmp"},
      {[] { I_Error("X(): %d of %s at $%.*x", 3, std::string("maps"), 4, 0xAB); }, "X(): 3 of maps at $00AB"},
      // A finished message is printed as it is, '%' and all.
      {[] { I_Error(std::string("W_AddFile(): Could not open 100%s%d.wad")); },
       "W_AddFile(): Could not open 100%s%d.wad"},
      {[] {
         // A C string passed alone counts as finished too: %s looks for no argument and %% stays
         // doubled.
         const char* name = "M_%s%%.lmp";
         I_Error(name);
       },
       "M_%s%%.lmp"},
      {[] { I_DevError(std::string("P_Thing(): bad %s")); },
       "P_Thing(): bad %s\r\n\r\nSpecify -devparm from the command line if you want this error to be ignored"},
      {[] { I_DevError("R_Init(): %d", 5); },
       "R_Init(): 5\r\n\r\nSpecify -devparm from the command line if you want this error to be ignored"},
  };
  for (auto& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << "no fatal error for " << c.want;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, c.want);
    }
  }
  // The thrown errors must leave this flag clear, since a fatal error raised while it is set takes
  // the nested path tested below.
  EXPECT_FALSE(errorinprogress);
}

TEST(Errors, DevErrorOnlyWarnsInDevelopmentMode) {
  FatalErrorsThrow fatal;
  PrintCapture out;
  devparm = true;
  I_DevError("R_Init(): %s is %d%%", "x", 50);
  // The flag is global, so it goes back before the check that I_DevWarning prints nothing without
  // it.
  devparm = false;
  EXPECT_EQ(out.take(), "I_Warning: R_Init(): x is 50%");
  I_DevWarning("not shown");
  EXPECT_EQ(out.take(), "");
  I_Warning(std::string("literal %d\r\n"));
  EXPECT_EQ(out.take(), "I_Warning: literal %d\r\n");
}

TEST(ErrorsDeathTest, FatalErrorEndsWithCodeOne) {
  EXPECT_EXIT(
      {
        OutputHook = nullptr;
        I_Error("M_ReadFile(): Could not read file %s", "a.lmp");
      },
      ::testing::ExitedWithCode(1), "M_ReadFile\\(\\): Could not read file a.lmp");
}

TEST(ErrorsDeathTest, SecondFatalErrorWhileEndingExitsAtOnce) {
  EXPECT_EXIT(
      {
        errorinprogress = true;
        I_Error("Second(): %s", "boom");
      },
      ::testing::ExitedWithCode(1), "I_Error: Second\\(\\): boom");
}

TEST(OutputCache, StartUpWriterDropsLineFeedsAndBackspaces) {
  int32_t before = I_OutputCache().Count();
  I_StartUpWriter("ab\bc");
  I_StartUpWriter("def\r\n");
  I_StartUpWriter("\r\n");
  // Three writes make two entries: the first two join into one line, and the lone line end adds an
  // empty one.
  ASSERT_EQ(I_OutputCache().Count(), before + 2);
  EXPECT_EQ(I_OutputCache().Strings(before), "abcdef");
  EXPECT_EQ(I_OutputCache().Strings(before + 1), "");
}

TEST(OutputCache, TextJoinsLinesUntilACarriageReturn) {
  int32_t before = I_OutputCache().Count();
  I_CacheOutputText("abc");
  I_CacheOutputText("def\r");
  I_CacheOutputText("\r");
  // One call may finish several lines, here two.
  I_CacheOutputText("one\rtwo\r");
  std::vector<std::string> lines;
  for (int32_t i = before; i < I_OutputCache().Count(); i++) lines.push_back(I_OutputCache().Strings(i));
  EXPECT_EQ(lines, (std::vector<std::string>{"abcdef", "", "one", "two"}));
}

}  // namespace
