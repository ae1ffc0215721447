/*
 * Checks the functions that scripts call for formatting, trigonometry, primes, random ranges and
 * console settings, first by direct calls and then from compiled scripts. Small helpers build the
 * tagged values that a script would pass. The random and console tests work on globals of the
 * program itself, so they set those to known values before each group of checks. The last test
 * runs each script in a newly started script system.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "ps_testing.h"
#include "scripting/psi_system.h"

namespace {

using pstest::ScriptingTest;

// Wraps the values in one array value, which is how PS_Format takes its arguments; PS_TryFormat
// takes the plain vector.
TPSValue Args(std::vector<TPSValue> v) {
  TPSValue a;
  a.tag = TPSValue::Arr;
  a.arr = std::make_shared<std::vector<TPSValue>>(std::move(v));
  return a;
}
TPSValue I(int64_t v, uint8_t b = btS32) { return TPSValue::MakeInt(v, b); }
TPSValue F(long double v) { return TPSValue::MakeFloat(v); }
TPSValue S(const std::string& v) { return TPSValue::MakeStr(v); }

TEST(SystemLibraryTest, FormatDirectives) {
  struct case_t {
    const char* fmt;
    std::vector<TPSValue> args;
    const char* out;
  };
  // Ties round to even, so 2.5 gives 2 and 0.25 gives 0.2. The value's tag sets the width of a
  // hexadecimal number: -1 tagged btS64 prints sixteen digits. A precision on %d counts digits
  // without the sign, so -7 becomes -007. An explicit index moves the running position: after %0:s
  // the plain %s takes argument 1, which gives "b a b". A '*' uses up an argument ahead of the
  // value, so 4, 1 prints 1 in four columns.
  const case_t cases[] = {
      {"a%db", {I(3)}, "a3b"},
      {"%5d|%-5d|%.3d", {I(-7), I(42), I(-7)}, "   -7|42   |-007"},
      {"%u %x", {I(-1), I(255)}, "4294967295 FF"},
      {"%x", {I(-1, btS64)}, "FFFFFFFFFFFFFFFF"},
      {"%s and %.2s", {S("abc"), S("xyz")}, "abc and xy"},
      {"%s", {I('q', btChar)}, "q"},
      {"%f %.1f %.0f", {F(2.5L), F(0.25L), F(2.5L)}, "2.50 0.2 2"},
      {"%e", {F(1234.5L)}, "1.23450000000000E+003"},
      {"%.3e", {F(-0.00125L)}, "-1.25E-003"},
      {"%g %g %g", {F(1.5L), F(1e20L), F(0.0001L)}, "1.5 1E20 0.0001"},
      {"%n", {F(1234567.891L)}, "1,234,567.89"},
      {"%1:s %0:s %s", {S("a"), S("b")}, "b a b"},
      {"%*d|%-*d|", {I(4), I(1), I(3), I(2)}, "   1|2  |"},
      {"100%%", {}, "100%"},
  };
  for (const case_t& c : cases) {
    std::string out;
    EXPECT_TRUE(PS_TryFormat(c.fmt, c.args, out)) << c.fmt;
    EXPECT_EQ(out, c.out) << c.fmt;
  }
}

TEST(SystemLibraryTest, FormatFailuresWarnAndGiveTheFormatBack) {
  struct case_t {
    const char* fmt;
    std::vector<TPSValue> args;
  };
  // Values are not converted to suit a directive: %s refuses a float and %f refuses an integer. A
  // '*' width must be an integer too, and "50%" ends in the middle of a directive.
  const case_t cases[] = {
      {"%d", {S("three")}}, {"%d %d", {I(1)}}, {"%s", {F(1.0L)}}, {"%f", {I(1)}},
      {"%q", {I(1)}},       {"50%", {}},        {"%*d", {S("w"), I(1)}}, {"%p", {I(1)}},
  };
  for (const case_t& c : cases) {
    PrintCapture capture;
    EXPECT_EQ(PS_Format(c.fmt, Args(c.args)), c.fmt);
    EXPECT_EQ(capture.take(), std::string("I_Warning: Script Runtime Error: Invalid Format Parameters (") + c.fmt +
                                  ")\r\n")
        << c.fmt;
  }
}

// A '*' width is clamped, so a script can not ask for gigabytes of blanks.
TEST(SystemLibraryTest, StarWidthIsClamped) {
  std::string out;
  ASSERT_TRUE(PS_TryFormat("%*d", {I(2000000000), I(5)}, out));
  EXPECT_EQ(out.size(), 4096u);
  // A negative '*' width adds no blanks. The string still holds the 4096 characters from before,
  // so this also shows that the result replaces the old text and is not appended to it.
  ASSERT_TRUE(PS_TryFormat("%*d", {I(-9), I(5)}, out));
  EXPECT_EQ(out, "5");
}

TEST(SystemLibraryTest, TrigonometryAndFineTables) {
  EXPECT_NEAR(double(PS_Sin360(90)), 1.0, 1e-15);
  EXPECT_NEAR(double(PS_Tan360(45)), 1.0, 1e-15);
  EXPECT_NEAR(double(PS_Cos360(180)), -1.0, 1e-15);
  // 8192 steps are one full turn, so this index wraps round to 0.
  EXPECT_EQ(PS_FineSine(8192), PS_FineSine(0));
  // The cosine is read from the sine table a quarter turn on, and 8192 / 4 is 2048.
  EXPECT_EQ(PS_FineCosine(0), FineSineTable[2048]);
  EXPECT_EQ(PS_FineCosine(0), 65535);
  EXPECT_EQ(PS_FineTangent(100), FineTangentTable[100]);
  // 4096 is still read directly; half a turn is taken off only above it, so 8191 below reads entry
  // 4095.
  EXPECT_EQ(PS_FineTangent(4096), FineTangentTable[4096]);
  // beyond the table: half a turn on, the same tangent
  EXPECT_EQ(PS_FineTangent(4097 + 100), FineTangentTable[101]);
  EXPECT_EQ(PS_FineTangent(8191), FineTangentTable[4095]);
}

TEST(SystemLibraryTest, IsPrime) {
  for (int64_t n : {2, 3, 5, 97, 7919}) EXPECT_TRUE(PS_IsPrime(n)) << n;
  // The squares 25 and 49 have no divisor between 1 and themselves but their root, so a search
  // that stopped just short of the root would take them for primes. One, zero and negative numbers
  // are not prime.
  for (int64_t n : {25, 49, 1, 0, -7, 7917, 4}) EXPECT_FALSE(PS_IsPrime(n)) << n;
  EXPECT_TRUE(PS_IsPrime(2147483647LL));
  EXPECT_FALSE(PS_IsPrime(2147483647LL * 3));
}

TEST(SystemLibraryTest, RandomRangeBlendsTheBoundsAndDrawsOnce) {
  for (int i = 0; i < 3; i++) {
    const int32_t before = prndindex;
    EXPECT_EQ(PS_RandomRange(10, 10), 10);
    // Equal bounds still use up a random number. Skipping the draw would shift the later values
    // taken through the same index.
    EXPECT_NE(prndindex, before);
  }
  // r = 255 gives x1, r = 0 gives x2, halves go to even
  auto draw = [](uint8_t want) {
    // Sets the index one before the wanted entry, because a draw moves the index on first and then
    // reads the table. The mask lets the search wrap from entry 255 to entry 0.
    for (int32_t i = 0; i < 256; i++)
      if (rndtable[(i + 1) & 255] == want) {
        prndindex = i;
        return true;
      }
    return false;
  };
  ASSERT_TRUE(draw(255));
  EXPECT_EQ(PS_RandomRange(-5, 1000), -5);
  ASSERT_TRUE(draw(0));
  EXPECT_EQ(PS_RandomRange(-5, 1000), 1000);
  // 64-bit products: no wrap at the extremes
  ASSERT_TRUE(draw(255));
  EXPECT_EQ(PS_RandomRange(INT32_MIN, INT32_MAX), INT32_MIN);
  ASSERT_TRUE(draw(0));
  EXPECT_EQ(PS_RandomRange(INT32_MIN, INT32_MAX), INT32_MAX);
}

TEST(SystemLibraryTest, ConsoleVariablesByKind) {
  const int32_t savedint = chasecamera_viewxy;
  const bool savedbool = interpolate;
  chasecamera_viewxy = 2;
  interpolate = true;
  // One integer setting is read as each kind: 2 is true as a boolean and "2" as text. Names match
  // in either case.
  EXPECT_TRUE(PS_GetConsoleBool("chasecamera_viewxy"));
  EXPECT_EQ(PS_GetConsoleInt("CHASECAMERA_VIEWXY"), 2);
  EXPECT_EQ(PS_GetConsoleStr("chasecamera_viewxy"), "2");
  EXPECT_EQ(PS_GetConsoleStr("interpolate"), "true");
  EXPECT_EQ(PS_GetConsoleInt("interpolate"), 1);
  interpolate = false;
  EXPECT_EQ(PS_GetConsoleStr("interpolate"), "false");
  EXPECT_EQ(PS_GetConsoleStr("menubackgroundflat"), menubackgroundflat);
  EXPECT_TRUE(PS_GetConsoleBool("menubackgroundflat") == !menubackgroundflat.empty());
  // section headers and unknown names
  EXPECT_EQ(PS_GetConsoleStr("Display"), "");
  EXPECT_EQ(PS_GetConsoleInt("nosuchsetting"), 0);
  EXPECT_FALSE(PS_GetConsoleBool("nosuchsetting"));
  chasecamera_viewxy = savedint;
  interpolate = savedbool;
}

// The library as scripts see it.
TEST_F(ScriptingTest, ScriptsCallTheLibrary) {
  struct case_t {
    const char* body;
    const char* out;
  };
  // In the array row the first merge fills a with 1 2; b[0] then becomes 5 and the second merge
  // gives 5 2 1 2. The 1 in third place shows that merging copies the elements and does not share
  // them. The range row shows that the two bounds may come in either order.
  const case_t cases[] = {
      {"Write('a'); Write('b'); Writeln('c');", "abc\r\n"},
      {"WritelnFmt('%d-%s', [3, 'x']);", "3-x\r\n"},
      {"Writeln(IFS(false, 'a', 'b'));", "b\r\n"},
      {"if Odd(-1) and Even(0) and not Odd(0) then Writeln('ok');", "ok\r\n"},
      {"if IsIntegerInRange(5, 10, 1) and IsIntegerInRange(10, 1, 10) then Writeln('in');", "in\r\n"},
      {"SetLength(b, 2); b[0] := 1; b[1] := 2; a := MergeIntegerArrays(a, b); b[0] := 5; "
       "a := MergeIntegerArrays(b, a); WritelnFmt('%d %d %d %d %d', [Length(a), a[0], a[1], a[2], a[3]]);",
       "4 5 2 1 2\r\n"},
      {"WritelnFmt('%d', [IFI(true, 7, 8)]);", "7\r\n"},
      {"WritelnFmt('%d', [FINEANGLES + MAXPLAYERS + NUMWEAPONS]);", "8209\r\n"},
      {"WritelnFmt('%u %d', [ANG300, MF_SOLID]);", "3579139414 1\r\n"},
      {"SetMapInteger('x', 4); WritelnFmt('%d', [GetMapInteger('X')]);", "4\r\n"},
  };
  for (const case_t& c : cases) {
    const int32_t i =
        Script("T", std::string("var a, b: TIntegerArray; begin ") + c.body + " end.");
    ASSERT_TRUE(M().Entry(i).loaded) << c.body << capture.take();
    // The take in the ASSERT above runs only when that check fails, so the text from compiling has
    // to be dropped here before the script runs.
    capture.take();
    EXPECT_TRUE(PS_RunScript(nullptr, i));
    EXPECT_EQ(capture.take(), c.out) << c.body;
    // The next case adds a script under the same name T, so the script system is stopped and
    // started again to keep scripts and map variables from carrying over.
    C_ClearCommandsForTesting();
    PS_ShutDown();
    PS_Init();
  }
}

}  // namespace
