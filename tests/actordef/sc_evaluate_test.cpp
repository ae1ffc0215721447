#include <gtest/gtest.h>

#include <string>

#include "actordef/sc_consts.h"
#include "actordef/sc_evaluate.h"
#include "support/capture.h"

namespace {

struct evalcase_t {
  const char* expression;
  const char* result;
};

TEST(EvaluatorTest, OperatorsPrecedenceAndTextValues) {
  PrintCapture capture;
  TEvaluator e;
  const evalcase_t cases[] = {
      {"1+2*3", "7"},
      {"(1+2)*3", "9"},
      {"8/2/2", "2"},
      {"10-4-3", "3"},
      {"-5+2", "-3"},
      {"(1+2)=3", "TRUE"},
      {"1 = 1.0", "FALSE"},
      {"2*3 = 6", "TRUE"},
      {"NOT TRUE", "FALSE"},
      {"NOT 5", "-6"},
      {"6 AND 3", "2"},
      {"6 OR 3", "7"},
      {"6 XOR 3", "5"},
      {"TRUE OR FALSE", "TRUE"},
      {"true and false", "FALSE"},
      {"2 <> 3", "TRUE"},
      {"2 != 2", "FALSE"},
      {"2 == 2", "TRUE"},
      {"10 > 9", "TRUE"},
      {"\"b\" > \"a\"", "TRUE"},
      {"\"abc\" = \"abc\"", "TRUE"},
      {"\"Abc\" = \"abc\"", "FALSE"},
      {"1/0", "INF"},
      {"INF+1", "INF"},
      {"INF-INF", "0"},
      {"INF/INF", "1"},
      {"3/INF", "0"},
      {"0.1+0.2", "0.300000011920929"},
      {"1.5*2", "3"},
      {"2.5 AND 7", "2"},  // 2.5 rounds to even
      {"3.5 OR 0", "4"},
      {"(((4)))", "4"},
      {"", ""},
  };
  for (const evalcase_t& c : cases) EXPECT_EQ(e.Evaluate(c.expression), c.result) << c.expression;
  EXPECT_EQ(capture.take(), "");
}

TEST(EvaluatorTest, Functions) {
  PrintCapture capture;
  TEvaluator e;
  EXPECT_EQ(e.NumFuncs(), 35);
  const evalcase_t cases[] = {
      {"IF(2>1, 10, 20)", "10"},
      {"IF(0, 10, 20)", "20"},
      {"IFF(\"x\", 1, 2)", "2"},
      {"MIN(3, 1, 2)", "1"},
      {"MAX(3, 1, 2)", "3"},
      {"POWER(2, 10)", "1024"},
      {"POWER(INF, 2)", "INF"},
      {"LOG10(1000)", "3"},
      {"LOG2(8)", "3"},
      {"EXP(0)", "1"},
      {"SIN(90)", "1"},
      {"COS(0)", "1"},
      {"ATAN2(1, 1)", "0.785398185253143"},
      {"VECTORANGLE(1, 1)", "0.785398185253143"},
      {"ATAN2(1, 0)", "1.57079637050629"},
      {"VECTORANGLE(1, 0)", "0"},
      {"ROUND(2.5)", "2"},
      {"ROUND(3.5)", "4"},
      {"TRUNC(-2.7)", "-2"},
      {"INT(2.7)", "2"},
      {"CEIL(1.2)", "2"},
      {"FLOOR(-1.2)", "-2"},
      {"FRAC(2.75)", "0.75"},
      {"SQR(3)", "9"},
      {"SQRT(16)", "4"},
      {"ABS(-4)", "4"},
      {"VAL(\"x\")", "\"x\""},
      {"STRCAT(\"ab\", \"cd\")", "\"abcd\""},
      {"STRLEN(\"ab\")", "2"},
      {"STRINS(\"XY\", \"abcd\", 3)", "abXYcd"},
      {"STRINS(\"XY\", \"abcd\", 99)", "abcdXY"},
      {"STRINS(\"XY\", \"abcd\", -5)", "XYabcd"},
      {"STRDEF(\"abcdef\", 2, 3)", "aef"},
      {"STRDEF(\"abc\", 2, 99)", "a"},
      {"STRDEF(\"abc\", 9, 1)", "abc"},
      {"STRPOS(\"cd\", \"abcde\")", "3"},
      {"STRPOS(\"x\", \"abc\")", "0"},
      {"sqrt(4) + 1", "3"},
  };
  for (const evalcase_t& c : cases) EXPECT_EQ(e.Evaluate(c.expression), c.result) << c.expression;
  EXPECT_EQ(capture.take(), "");
}

TEST(EvaluatorTest, WarningsAndEmptyResults) {
  PrintCapture capture;
  TEvaluator e;
  struct {
    const char* expression;
    const char* result;
    const char* warning;
  } cases[] = {
      {"1+2=3", "", "TEvaluator.OP_Add(): Incompatible types (\"1\", \"FALSE)\r\n"},
      {"FOO(1)", "", "TEvaluator.ProcessExpression(): Unknown function \"FOO\"\r\n"},
      {"MIN(4)", "4", "TEvaluator.PF_min(): At least 2 parameters expected\r\n"},
      {"MAX(4)", "4", "TEvaluator.PF_max(): At least 2 parameters expected\r\n"},
      {"SQRT(1, 2)", "", "TEvalFunction.Value(): Wrong number of parameters in function SQRT\r\n"},
      {"#", "", "TEvaluator.ValidateExpression(): Illegal character # while validating \"#\"\r\n"},
      {"(1+2", "(1+2", "TEvaluator.ValidateExpression(): Wrong number of brackets \"(1+2\"\r\n"},
      {"2*-3", "", "TEvaluator.ProcessExpression(): Invalid expression \"2*\"\r\n"},
      {"\"a\" - 1", "", "TEvaluator.OP_Subtract(): Incompatible types"},
      {"TRUE * 2", "", "TEvaluator.OP_Multiply(): Incompatible types"},
      {"\"a\" / 2", "", "TEvaluator.OP_Divide(): Incompatible types"},
      {"\"a\" AND 2", "", "TEvaluator.OP_And(): Incompatible types"},
      {"\"a\" OR 2", "", "TEvaluator.OP_OR(): Incompatible types"},
      {"\"a\" XOR 2", "", "TEvaluator.OP_XOR(): Incompatible types"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e.Evaluate(c.expression), c.result) << c.expression;
    EXPECT_NE(capture.take().find(c.warning), std::string::npos) << c.expression;
    // The kept tree prints the parse warnings again.
    e.Evaluate(c.expression);
    EXPECT_NE(capture.take().find(c.warning), std::string::npos) << c.expression;
  }
}

TEST(EvaluatorTest, BoundsOnLengthAndDepth) {
  PrintCapture capture;
  TEvaluator e;
  EXPECT_EQ(e.Evaluate(std::string(5000, '1')), "");
  EXPECT_NE(capture.take().find("longer than"), std::string::npos);
  std::string deep;
  for (int i = 0; i < 1000; i++) deep += "1+";
  deep += "1";
  e.Evaluate(deep);
  EXPECT_NE(capture.take().find("nested too deeply"), std::string::npos);
  std::string parens = std::string(1500, '(') + "1" + std::string(1500, ')');
  EXPECT_EQ(e.Evaluate(parens), "1");
}

TEST(EvaluatorTest, FunctionRegistration) {
  FatalErrorsThrow fatal;
  TEvaluator e;
  e.AddFunc("my_func", 1, [](const evalargs_t& a, std::string& r) { r = a[0] + a[0]; });
  EXPECT_NE(e.FindFunc("MY_FUNC"), nullptr);
  EXPECT_EQ(e.Evaluate("MY_FUNC(12)"), "1212");
  try {
    e.AddFunc("My_Func", 0, nullptr);
    FAIL();
  } catch (const FatalError& f) {
    EXPECT_EQ(f.message, "TEvaluator.AddFunc(): Function name \"MY_FUNC\" already used");
  }
  try {
    e.AddFunc("9lives", 0, nullptr);
    FAIL();
  } catch (const FatalError& f) {
    EXPECT_EQ(f.message, "TEvaluator.AddFunc(): Invalid function name \"9LIVES\"");
  }
  e.AddFunc("NOBODY", -1, nullptr);
  try {
    e.Evaluate("NOBODY()");
    FAIL();
  } catch (const FatalError& f) {
    EXPECT_EQ(f.message, "TEvalFunction.Value(): No function assigned for NOBODY()");
  }
  TEvalList list;
  try {
    list.Insert(1, nullptr);
    FAIL();
  } catch (const FatalError& f) {
    EXPECT_EQ(f.message, "TEvalList.Insert(): Index (1) out of bounds");
  }
}

TEST(EvalListTest, GrowsByTheFixedSteps) {
  TEvalList list;
  const int expected[][2] = {{1, 8}, {9, 32}, {33, 64}, {97, 128}, {129, 192}, {193, 256}};
  int added = 0;
  for (const auto& step : expected) {
    while (added < step[0]) {
      list.Add(new TEvalItem);
      added++;
    }
    EXPECT_EQ(list.Capacity(), step[1]) << step[0];
  }
  EXPECT_TRUE(list.Delete(0));
  EXPECT_FALSE(list.Delete(1000));
  EXPECT_EQ(list.Count(), added - 1);
}

TEST(ConstsTest, TableLookupsAndWarnings) {
  PrintCapture capture;
  SC_InitConsts();
  EXPECT_EQ(SC_NumConsts(), 114);
  int32_t v = -1;
  struct {
    const char* name;
    int32_t value;
  } cases[] = {{"  aaptr_master ", 4}, {"C_ARG5", 4}, {"AAPTR_PLAYER8", 8192}, {"SXF_DROPPED", 1 << 29},
               {"SIXF_TRANSFERAMBUSHFLAG", 256}, {"RMVF_MISSILES", 0}, {"CMF_ABSOLUTEANGLE", 128},
               {"TICRATE", 35}, {"SK_NIGHTMARE", 4}, {"AAPTR_GENERAL_SELECTORS", 49166}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SC_GetConst(c.name, v)) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
  EXPECT_FALSE(SC_GetConst("", v));
  EXPECT_FALSE(SC_GetConst("NOSUCH", v));
  EXPECT_EQ(SC_ConstHash("AAPTR_TARGET"), 5);
  EXPECT_EQ(SC_ConstHash("AAPTR_TRACER"), 3);

  EXPECT_FALSE(SC_AddConst("TICRATE", 70));
  EXPECT_NE(capture.take().find("SC_AddConst(): Trying to add const \"TICRATE\" twice in hash, value=\"70\"\r\n"),
            std::string::npos);
  ASSERT_TRUE(SC_GetConst("ticrate", v));
  EXPECT_EQ(v, 35);
  EXPECT_FALSE(SC_AddConst("  ", 3));
  EXPECT_NE(capture.take().find("SC_AddConst(): Trying to add const in hash without a name, value=\"3\"\r\n"),
            std::string::npos);
  SC_ShutDownConsts();
  EXPECT_FALSE(SC_GetConst("TICRATE", v));
}

}  // namespace
