/*
 * Checks text formatting, printing, and the conversions between numbers and text, mostly with
 * tables of inputs and exact results. Format tables hold finished strings, since the calls run
 * while the table is built; the parsing tables hold inputs, and their loops call both the plain
 * function and the one with a default. The printing tests follow the text to its destination: a
 * hook, a file record or a stream. Some of them change state of the whole process, namely the
 * output hook, the locale and standard output, and must put it back before the next test runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <cstdio>
#include <string>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "support/tempdir.h"

namespace {

// The expected text comes first, and the loops pass the pair to EXPECT_EQ in that order.
struct FormatCase {
  std::string expected;
  std::string got;
};

// Precision is a minimum number of digits, without the sign: -7 at .3 gives "-007", and 0x1abcd at
// .4 keeps all five. A star takes its number from the arguments ahead of the value, so 2, 2, 7
// fills "%d.%.*d" as "2.07". The argument's type decides its width and, for %d, its sign: -1 in
// hex has 8 digits as int and 16 as int64_t.
TEST(FormatToString, IntegerDirectives) {
  const FormatCase cases[] = {
      {"[Zorv3D ver 2.07]", FormatText("[Zorv3D ver %d.%.*d]", 2, 2, 7)},
      {"$00FF", FormatText("$%.*x", 4, 255)},
      {"$1ABCD", FormatText("$%.*x", 4, 0x1abcd)},
      {"-42 42", FormatText("%d %u", -42, 42)},
      {"4294967295", FormatText("%u", -1)},
      {"FFFFFFFF", FormatText("%x", -1)},
      {"FFFFFFFF", FormatText("%X", 0xFFFFFFFFu)},
      {"4294967295", FormatText("%d", 0xFFFFFFFFu)},
      {"-9223372036854775808", FormatText("%d", INT64_MIN)},
      {"FFFFFFFFFFFFFFFF", FormatText("%x", int64_t(-1))},
      {"-2147483648", FormatText("%d", INT32_MIN)},
      {"-007", FormatText("%.3d", -7)},
      {"   42|42   |", FormatText("%5d|%-5d|", 42, 42)},
      {"  0042", FormatText("%6.4d", 42)},
      {"  a", FormatText("%*s", 3, "a")},
      {"200", FormatText("%D", 200)},
      {"7", FormatText("%d", uint8_t(7))},
      {"1", FormatText("%d", true)},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.expected, c.got);
}

// For text the precision is a maximum, so %.3s cuts "abcdef" to "abc". A null character pointer
// prints as empty text, and %c also takes a character code, 66 giving "B".
TEST(FormatToString, TextCharPointerPercent) {
  std::string s = "world";
  const char* nullText = nullptr;
  EXPECT_EQ("hello world!", FormatText("hello %s!", s));
  EXPECT_EQ("<abc>", FormatText("<%.3s>", "abcdef"));
  EXPECT_EQ("[ab  ][  ab]", FormatText("[%-4s][%4s]", "ab", std::string_view("ab")));
  EXPECT_EQ("[]", FormatText("[%s]", nullText));
  EXPECT_EQ("x=A y=B", FormatText("x=%c y=%c", 'A', 66));
  EXPECT_EQ("c", FormatText("%s", 'c'));
  EXPECT_EQ("100%", FormatText("%d%%", 100));
  // Pointers print at full width, two hex digits for each byte, with leading zeros and no prefix.
  EXPECT_EQ(std::string(sizeof(void*) * 2, '0'), FormatText("%p", nullptr));
  int x = 0;
  std::string p = FormatText("%p", &x);
  EXPECT_EQ(sizeof(void*) * 2, p.size());
  EXPECT_EQ(p.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(FormatToString, ArgumentIndex) {
  // Indexes count from 0, and an index also moves the position for what follows: after %0:s the
  // plain %s takes argument 1, "b".
  EXPECT_EQ("b a b", FormatText("%1:s %0:s %s", "a", "b"));
  EXPECT_EQ("a a", FormatText("%0:s %0:s", "a"));
  EXPECT_EQ("[ x]", FormatText("[%0:2s]", "x"));
  EXPECT_EQ("[x ]", FormatText("[%0:-2s]", "x"));
}

// %f without a precision gives two decimals, and a value that rounds to zero loses its minus sign.
// %g drops trailing zeros and writes its exponent without a plus sign or padding; there the
// precision counts significant digits, so 1234 at .2 becomes "1.2E3".
TEST(FormatToString, Floats) {
  const FormatCase cases[] = {
      {"3.14", FormatText("%.2f", 3.14159)},
      {"1.00", FormatText("%f", 1.0)},
      {"2", FormatText("%.0f", 2.4)},
      {"-1.5", FormatText("%.1f", -1.5)},
      {"0.00", FormatText("%.2f", -0.001)},
      {"  1.5", FormatText("%5.1f", 1.5f)},
      {"0.125", FormatText("%g", 0.125)},
      {"2", FormatText("%g", 2.0)},
      {"100000", FormatText("%g", 100000.0)},
      {"1E20", FormatText("%g", 1e20)},
      {"1.5E-7", FormatText("%g", 1.5e-7)},
      {"0.0001", FormatText("%g", 0.0001)},
      {"-12.25", FormatText("%g", -12.25)},
      {"0", FormatText("%g", 0.0)},
      {"1.2E3", FormatText("%.2g", 1234.0)},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.expected, c.got);
}

// A directive that cannot be carried out stays as written and formatting
// goes on with the rest.
TEST(FormatToString, BadDirectivesAreKept) {
  // A directive whose argument has the wrong type still uses that argument up: in "[%d] %d" the
  // text is skipped and the second directive gets 3. Integers are not converted for %s or %f.
  const FormatCase cases[] = {
      {"a %q b", FormatText("a %q b", 1)},
      {"50%", FormatText("50%")},
      {"[%d]", FormatText("[%d]")},
      {"[%d] 3", FormatText("[%d] %d", "text", 3)},
      {"%s", FormatText("%s", 5)},
      {"%f", FormatText("%f", 5)},
      {"%5", FormatText("%5")},
      {"%*d", FormatText("%*d", "x")},
      {"1 %5:d", FormatText("%d %5:d", 1)},
      {"%e", FormatText("%e", 1.0)},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.expected, c.got);
}

// The requested width is cut to 4096, which gives 4095 blanks and the digit, instead of a string
// of two billion characters.
TEST(FormatToString, HugeWidthIsBounded) {
  std::string s = FormatText("%*d", 2000000000, 1);
  EXPECT_EQ(4096u, s.size());
  EXPECT_EQ('1', s.back());
}

// The number texts ignore the process locale.
TEST(FormatToString, LocaleIndependent) {
  // Both locales write a decimal comma. setlocale returns null for one that is not installed; with
  // neither present the checks still run, under the locale already set.
  const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (!german) german = std::setlocale(LC_ALL, "fr_FR.UTF-8");
  EXPECT_EQ("3.14", FloatToTextFormat(3.14159f, ".2"));
  EXPECT_EQ("1.5", FloatToText(1.5f));
  EXPECT_FLOAT_EQ(1.5f, TextToFloatDef("1.5", 0));
  // Reading accepts a comma as well as a point, whatever the locale.
  EXPECT_FLOAT_EQ(1.5f, TextToFloatDef("1,5", 0));
  // The locale belongs to the whole process, so later tests would inherit it.
  std::setlocale(LC_ALL, "C");
}

std::string hooked;
// Appends, so the test sees the pieces in the order they were printed.
void CatchOutput(std::string_view text) { hooked += text; }

TEST(PrintText, GoesThroughTheHook) {
  hooked.clear();
  OutputHook = CatchOutput;
  PrintText("M_InitArgv: Initializing command line parameters.\r\n");
  PrintFormat("%s %d\r\n", "count", 3);
  // Removed before the check, so later output no longer lands in the test's string.
  OutputHook = nullptr;
  EXPECT_EQ("M_InitArgv: Initializing command line parameters.\r\ncount 3\r\n", hooked);
}

TEST(PrintText, WithoutHookOrStandardOutputDropsTheText) {
  OutputHook = nullptr;
  // Text still waiting in the buffer must go out while the descriptor is open.
  std::fflush(stdout);
  int saved = ::dup(STDOUT_FILENO);
  // Stops before the close: without a duplicate, standard output could not be restored.
  ASSERT_GE(saved, 0);
  ::close(STDOUT_FILENO);
  PrintText("nowhere to go\r\n");
  PrintFormat("%d\r\n", 1);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  // A failed write leaves the stream's error flag set, and restoring the descriptor does not clear
  // it.
  std::clearerr(stdout);
  // Getting this far is the result: printing to a closed output must neither crash nor block.
  SUCCEED();
}

// Successive writes continue where the last one ended, so the two calls join into one line.
TEST(FileRecPrint, WritesTheBytesAtThePosition) {
  testsupport::TempDir dir;
  std::string name = dir.file("DUMP.TXT");
  filerec_t f;
  ASSERT_TRUE(OpenFileRec(f, name, 0));
  FileRecPrintText(f, "zone ");
  FileRecPrintFormat(f, "%d blocks\r\n", 12);
  CloseFileRec(f);
  EXPECT_EQ("zone 12 blocks\r\n", testsupport::ReadFileBytes(name));
  FileRecPrintText(f, "closed");  // a closed record swallows the text
  EXPECT_EQ("zone 12 blocks\r\n", testsupport::ReadFileBytes(name));
}

// The log streams are written past the stream's own Write: no I/O routines
// run, and a log that was never opened swallows its text.
int ioCalls = 0;
// Serves as both the begin and the end callback, so a single call of either would show in the
// count.
void CountIO() { ioCalls++; }

TEST(FilePrint, WritesIntoTheStreamsFile) {
  testsupport::TempDir dir;
  std::string name = dir.file("Zorv3D.log");
  {
    TFile log(name, 0);
    log.OnBeginIO = CountIO;
    log.OnEndIO = CountIO;
    FilePrintText(&log, "I_Warning: ");
    FilePrintFormat(&log, "%s missing\r\n", "PLAYPAL");
    // Checked inside the block, before the stream's destructor runs. The contents are read after
    // the block, once the log has been destroyed.
    EXPECT_EQ(0, ioCalls);
  }
  EXPECT_EQ("I_Warning: PLAYPAL missing\r\n", testsupport::ReadFileBytes(name));
  FilePrintText(nullptr, "dropped");
  FilePrintFormat(nullptr, "%d", 1);
  // The directory does not exist, so the open fails; writing to the stream must then not create
  // the file.
  TFile closed(dir.file("missing\\nothing.log"), 1);
  FilePrintText(&closed, "dropped");
  EXPECT_FALSE(testsupport::FileExists(dir.file("missing/nothing.log")));
}

// A float is widened and shown with up to 15 significant digits, which is why 0.1f reveals its
// rounding error while 2 and -0.5, being exact, stay short. Zero padding fills to the width in
// front of the whole text, sign included, so -5 at width 4 is "00-5"; a longer number is not cut.
TEST(NumberToText, Table) {
  EXPECT_EQ("-123", IntToText(-123));
  EXPECT_EQ("007", IntToTextZeroPad(7, 3));
  EXPECT_EQ("1234", IntToTextZeroPad(1234, 3));
  EXPECT_EQ("00-5", IntToTextZeroPad(-5, 4));
  EXPECT_EQ("0.100000001490116", FloatToText(0.1f));
  EXPECT_EQ("2", FloatToText(2.0f));
  EXPECT_EQ("-0.5", FloatToText(-0.5f));
  EXPECT_EQ("1.00000002004088E20", FloatToText(1e20f));  // widened first
  EXPECT_EQ("3.14", FloatToTextFormat(3.14159f, ".2"));
  EXPECT_EQ("3.142", FloatToTextFormat(3.14159f, ".3"));
  EXPECT_EQ("abc", PCharToText("abc"));
  EXPECT_EQ("", PCharToText(nullptr));
}

// The flag is needed because TextToInt returns 0 both for "0" and for text it cannot read.
struct IntCase {
  const char* text;
  int32_t value;  // with default 0
  bool ok;        // false: the default comes back
};

// Hex may use all 32 bits and is then taken as signed, so $FFFFFFFF is -1, while decimal must fit
// the signed range and 2147483648 fails. A leading # is skipped and may stand before a hex prefix.
// Leading blanks are accepted, trailing ones are not.
TEST(TextToInt, Table) {
  const IntCase cases[] = {
      {"0x1F", 31, true},        {"$1F", 31, true},         {"x1F", 31, true},
      {"X1f", 31, true},         {"0X1f", 31, true},        {"#31", 31, true},
      {"#$1F", 31, true},        {"-0x10", -16, true},      {"-$10", -16, true},
      {" 12", 12, true},         {"+12", 12, true},         {"-2147483648", INT32_MIN, true},
      {"2147483647", INT32_MAX, true}, {"$FFFFFFFF", -1, true}, {"$80000000", INT32_MIN, true},
      {"0", 0, true},            {"007", 7, true},
      {"", 0, false},            {"12a", 0, false},         {"0X", 0, false},
      {"$", 0, false},           {"2147483648", 0, false},  {"-2147483649", 0, false},
      {"$100000000", 0, false},  {"12 ", 0, false},         {"-", 0, false},
      {"1.5", 0, false},         {"0x1G", 0, false},        {"--1", 0, false},
      {"99999999999999999999", 0, false},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(c.value, TextToInt(c.text)) << c.text;
    // The default 7 differs from the 0 of a failed TextToInt, so this shows that the caller's
    // default comes back.
    EXPECT_EQ(c.ok ? c.value : 7, TextToIntDef(c.text, 7)) << c.text;
  }
  EXPECT_EQ(7, TextToIntDef("abc", 7));
}

// The same $FFFFFFFF is positive here, because it fills only half of the 64 bits. Each default
// differs from the value a successful read would give.
TEST(TextToInt64Def, Table) {
  EXPECT_EQ(int64_t(2147483648), TextToInt64Def("2147483648", -1));
  EXPECT_EQ(INT64_MIN, TextToInt64Def("-9223372036854775808", -1));
  EXPECT_EQ(-1, TextToInt64Def("9223372036854775808", -1));
  EXPECT_EQ(int64_t(-1), TextToInt64Def("$FFFFFFFFFFFFFFFF", 0));
  EXPECT_EQ(int64_t(0xFFFFFFFF), TextToInt64Def("$FFFFFFFF", 0));
  EXPECT_EQ(-1, TextToInt64Def("$10000000000000000", -1));
  EXPECT_EQ(int64_t(31), TextToInt64Def("#0x1F", -1));
  EXPECT_EQ(5, TextToInt64Def("junk", 5));
}

struct FloatCase {
  const char* text;
  long double value;  // with default 0
  bool ok;
};

// Blanks are allowed at both ends, unlike for integers, but only one separator is, so "1,000.5"
// fails. A value too small to hold reads as 0 and counts as success; one too large is a failure.
TEST(TextToFloat, Table) {
  const FloatCase cases[] = {
      {"1.5", 1.5L, true},    {"1,5", 1.5L, true},     {"-1,5", -1.5L, true},
      {"1e3", 1000, true},    {"1E-2", 0.01L, true},   {" +2.5 ", 2.5L, true},
      {"1.", 1, true},        {".5", 0.5L, true},      {"12", 12, true},
      {"1e-6000", 0, true},
      {"abc", 0, false},      {"", 0, false},          {"1,000.5", 0, false},
      {"1.2.3", 0, false},    {".", 0, false},         {"1e", 0, false},
      {"inf", 0, false},      {"nan", 0, false},       {"0x10", 0, false},
      {"1e6000", 0, false},   {"1 5", 0, false},
  };
  for (const FloatCase& c : cases) {
    EXPECT_DOUBLE_EQ(double(c.value), double(TextToFloat(c.text))) << c.text;
    // No row holds -3, so that result can come only from the default.
    float expect = c.ok ? float(c.value) : -3.0f;
    EXPECT_FLOAT_EQ(expect, TextToFloatDef(c.text, -3.0f)) << c.text;
  }
  EXPECT_EQ(0.1L, TextToFloat("0.1"));  // read at extended precision
  // The text is a valid number, but the largest float is about 3.4e38, so the narrowing has to be
  // checked too.
  EXPECT_FLOAT_EQ(4.0f, TextToFloatDef("1e39", 4.0f));  // outside the float range
}

// IncAndGet changes its argument and returns the new value, wrapping past the largest integer.
// CharPos counts from 1, which leaves 0 to mean not found.
TEST(SmallHelpers, Table) {
  EXPECT_EQ(1, BoolToInt(true));
  EXPECT_EQ(0, BoolToInt(false));
  EXPECT_EQ(3, ChooseInt(true, 3, 4));
  EXPECT_EQ(4, ChooseInt(false, 3, 4));
  EXPECT_EQ("b", ChooseText(false, "a", "b"));
  int32_t v = 5;
  EXPECT_EQ(8, IncAndGet(v, 3));
  EXPECT_EQ(8, v);
  int32_t big = INT32_MAX;
  EXPECT_EQ(INT32_MIN, IncAndGet(big, 1));
  int32_t arr[10];
  // The distance in bytes is divided by the element size: 28 / 4 = 7. A size of 0 gives -1 instead
  // of a division by zero.
  EXPECT_EQ(7, ElementIndex(&arr[7], arr, sizeof(int32_t)));
  EXPECT_EQ(-1, ElementIndex(&arr[7], arr, 0));
  EXPECT_TRUE(IsDigit('0'));
  EXPECT_FALSE(IsDigit('a'));
  EXPECT_EQ(3, CharPos('c', "abcc"));
  EXPECT_EQ(0, CharPos('z', "abc"));
  EXPECT_TRUE(TextStartsWith("-file", "-f"));
  EXPECT_TRUE(TextStartsWith("abc", ""));
  EXPECT_FALSE(TextStartsWith("ab", "abc"));
  EXPECT_FALSE(TextStartsWith("abc", "ABC"));
}

// The count excludes the terminator: copying 3 characters writes 4 bytes, so the target needs room
// for count + 1. buf[4] still holds its fill, which shows that nothing is written beyond that.
TEST(PCharCopy, StopsAtTerminatorOrCount) {
  char buf[8];
  std::memset(buf, 'x', sizeof(buf));
  PCharCopy(buf, "abcdef", 3);
  EXPECT_STREQ("abc", buf);
  EXPECT_EQ('x', buf[4]);
  PCharCopy(buf, "ab", 6);
  EXPECT_STREQ("ab", buf);
}

// These tests are stricter than the readers: a plus sign or an exponent is refused, although
// TextToFloat accepts both. A separator may stand first or last, but at least one digit is
// required.
TEST(TextTests, Table) {
  struct {
    const char* text;
    bool digits, integer, flt;
  } cases[] = {
      {"123", true, true, true},   {"-123", false, true, true}, {"", false, false, false},
      {"-", false, false, false},  {"1.5", false, false, true}, {"-1,5", false, false, true},
      {"1.", false, false, true},  {".5", false, false, true},  {".", false, false, false},
      {"1.2.3", false, false, false}, {"1e5", false, false, false}, {"--1", false, false, false},
      {"+1", false, false, false}, {"1,5.", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.digits, IsDigitText(c.text)) << c.text;
    EXPECT_EQ(c.integer, IsIntegerText(c.text)) << c.text;
    EXPECT_EQ(c.flt, IsFloatText(c.text)) << c.text;
  }
}

}  // namespace
