#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/sc_engine.h"
#include "Base/sc_tokens.h"
#include "support/capture.h"

namespace {

std::vector<std::string> Tokens(TScriptEngine& sc) {
  std::vector<std::string> out;
  while (sc.GetString()) out.push_back(sc.Token);
  return out;
}

std::vector<std::string> List(TKStringList* list) {
  std::unique_ptr<TKStringList> owned(list);
  std::vector<std::string> v;
  for (int i = 0; i < list->Count(); i++) v.push_back(list->Get(i));
  return v;
}

using V = std::vector<std::string>;

TEST(ScriptEngineTest, SeparatorsQuotesAndComments) {
  struct {
    const char* text;
    V tokens;
  } cases[] = {
      {"A(1, 2){B}", {"A", "1", "2", "B"}},
      {"say \"a, b // c\" done", {"say", "a, b // c", "done"}},
      {"x \"\" y", {"x", "", "y"}},
      {"a // comment\r\nb", {"a", "b"}},
      {"/x a/b", {"x", "a/b"}},
      {"ab\"cd ef", {"ab\"cd", "ef"}},
      {"\"open to the end", {"open to the end"}},
      {"// only a comment", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TScriptEngine sc(c.text);
    EXPECT_EQ(Tokens(sc), c.tokens) << c.text;
    EXPECT_TRUE(sc.EndReached);
    EXPECT_EQ(sc.BraceDepth, 0);
    EXPECT_EQ(sc.ParenDepth, 0);
  }
}

TEST(ScriptEngineTest, LongTokensAreCut) {
  const std::string longword(2000, 'w');
  TScriptEngine sc(longword + " next \"" + longword + "\" last");
  ASSERT_TRUE(sc.GetString());
  EXPECT_EQ(std::string(sc.Token), std::string(1023, 'w'));
  EXPECT_TRUE(sc.GetString());
  EXPECT_EQ(std::string(sc.Token), std::string(977, 'w'));
}

TEST(ScriptEngineTest, LinesDepthsAndPutBack) {
  TScriptEngine sc("first // note\nsecond {\n(third");
  ASSERT_TRUE(sc.GetString());
  EXPECT_EQ(sc.Line, 1);
  EXPECT_FALSE(sc.NewLine);
  ASSERT_TRUE(sc.GetString());
  EXPECT_STREQ(sc.Token, "second");
  EXPECT_EQ(sc.Line, 2);
  EXPECT_TRUE(sc.NewLine);
  sc.UnGet();
  ASSERT_TRUE(sc.GetString());
  EXPECT_STREQ(sc.Token, "second");
  EXPECT_TRUE(sc.NewLine);
  ASSERT_TRUE(sc.GetString());
  EXPECT_STREQ(sc.Token, "third");
  EXPECT_EQ(sc.Line, 3);
  EXPECT_EQ(sc.BraceDepth, 1);
  EXPECT_EQ(sc.ParenDepth, 1);
  EXPECT_FALSE(sc.GetString());
  // A new text keeps the depths.
  sc.SetText("}");
  EXPECT_EQ(sc.Line, 1);
  EXPECT_FALSE(sc.GetString());
  EXPECT_EQ(sc.BraceDepth, 0);
}

TEST(ScriptEngineTest, UnbalancedCloserWarnsWithListing) {
  PrintCapture capture;
  TScriptEngine sc("one\ntwo\n) three\nfour\nfive\nsix");
  EXPECT_EQ(Tokens(sc), (V{"one", "two", "three", "four", "five", "six"}));
  const std::string w = capture.take();
  EXPECT_NE(w.find("TScriptEngine.GetString(): Closing parenthesis \")\" found at line 3 without opening "
                   "parenthesis \"(\"\r\n"),
            std::string::npos);
  const std::string rule(74, '=');
  EXPECT_NE(w.find("I_Warning: " + rule + "\r\n"), std::string::npos);
  EXPECT_NE(w.find("I_Warning: 00001     one\r\n"), std::string::npos);
  EXPECT_NE(w.find("I_Warning: 00003 *** ) three\r\n"), std::string::npos);
  EXPECT_NE(w.find("I_Warning: 00005     five\r\n"), std::string::npos);
  EXPECT_EQ(w.find("00006"), std::string::npos);
  EXPECT_EQ(sc.ParenDepth, 0);
}

// A text full of errors (a lost quote in a large map): the listing comes
// from the lines of the current text, and only the first reports of a
// text are printed.
TEST(ScriptEngineTest, ReportsAreCappedPerTextAndListTheCurrentText) {
  PrintCapture capture;
  std::string text;
  for (int i = 0; i < 200; i++) text += "x)\n";
  TScriptEngine sc(text);
  while (sc.GetString()) {
  }
  std::string w = capture.take();
  size_t reports = 0;
  for (size_t at = w.find("Closing parenthesis"); at != std::string::npos; at = w.find("Closing parenthesis", at + 1))
    reports++;
  EXPECT_EQ(reports, size_t(TScriptEngine::ReportLimit));
  EXPECT_NE(w.find("I_Warning: 00020 *** x)\r\n"), std::string::npos);
  EXPECT_EQ(w.find("00021 ***"), std::string::npos);
  EXPECT_NE(w.find("I_Warning: TScriptEngine: More errors in this text are not listed\r\n"), std::string::npos);

  // A new text counts afresh and lists its own lines (CR LF, lone CR).
  sc.SetText("one\r\ntwo\rthree\n)four");
  while (sc.GetString()) {
  }
  w = capture.take();
  EXPECT_NE(w.find("at line 3 without"), std::string::npos) << w;
  EXPECT_NE(w.find("I_Warning: 00002     two\r\n"), std::string::npos) << w;
  EXPECT_NE(w.find("I_Warning: 00003 *** three\r\n"), std::string::npos) << w;
  EXPECT_NE(w.find("I_Warning: 00004     )four\r\n"), std::string::npos) << w;
  EXPECT_EQ(w.find("x)"), std::string::npos) << w;
}

TEST(ScriptEngineTest, IgnoreListAndAliases) {
  TScriptEngine sc("foo bar imp");
  sc.AddIgnoreToken("FOO");
  sc.AddAlias("Imp", "Monster");
  ASSERT_TRUE(sc.GetString());
  EXPECT_STREQ(sc.Token, "bar");
  ASSERT_TRUE(sc.GetString());
  EXPECT_STREQ(sc.Token, "imp");
  EXPECT_EQ(sc.CurrentToken(), "MONSTER");
  EXPECT_TRUE(sc.MatchString("monster"));
  TKStringList list;
  list.Add("other");
  list.Add("Monster");
  EXPECT_EQ(sc.MatchList(list), 1);
  sc.ClearAliases();
  EXPECT_EQ(sc.CurrentToken(), "imp");
}

TEST(ScriptEngineTest, NumbersAndTheirWarnings) {
  PrintCapture capture;
  TScriptEngine sc("-17 $1F 0x1f 12a 1.5 \"1,5\" x1.5");
  ASSERT_TRUE(sc.GetInteger());
  EXPECT_EQ(sc.Number, -17);
  ASSERT_TRUE(sc.GetInteger());
  EXPECT_EQ(sc.Number, 31);
  ASSERT_TRUE(sc.GetInteger());
  EXPECT_EQ(sc.Number, 31);
  EXPECT_EQ(capture.take(), "");
  EXPECT_FALSE(sc.MustGetInteger());
  EXPECT_EQ(sc.Number, 12);
  const std::string w = capture.take();
  EXPECT_NE(w.find("TScriptEngine.GetInteger(): Bad numeric constant \"12a\" at Line 1"), std::string::npos);
  EXPECT_NE(w.find("TScriptEngine.MustGetInteger(): Missing integer at Line 1"), std::string::npos);
  ASSERT_TRUE(sc.GetFloat());
  EXPECT_FLOAT_EQ(sc.FloatNumber, 1.5f);
  ASSERT_TRUE(sc.GetFloat());
  EXPECT_FLOAT_EQ(sc.FloatNumber, 1.5f);
  EXPECT_FALSE(sc.GetFloat());
  EXPECT_NE(capture.take().find("TScriptEngine.GetFloat(): Bad numeric constant \"x1.5\""), std::string::npos);
  sc.MustGetString();
  EXPECT_NE(capture.take().find("TScriptEngine.MustGetString(): Missing string at Line 1"), std::string::npos);
  TScriptEngine big("4294967296 -2147483648");
  EXPECT_FALSE(big.GetInteger());
  EXPECT_TRUE(big.GetInteger());
  EXPECT_EQ(big.Number, INT32_MIN);
}

TEST(ScriptEngineTest, TokensToTheEndOfTheLine) {
  TScriptEngine sc("a b c\nd e");
  EXPECT_EQ(sc.GetTokensToEndOfLine(), "a b c");
  EXPECT_EQ(sc.GetTokensToEndOfLine(), "");  // d belongs to the next line
  ASSERT_TRUE(sc.GetString());
  EXPECT_STREQ(sc.Token, "d");
  EXPECT_EQ(sc.GetTokensToEndOfLine(), "e");

  TScriptEngine end("x a b c");
  end.GetString();
  EXPECT_EQ(end.GetQuotedTokensToEndOfLine(), "\"a\" \"b\" \"c\"");
  TScriptEngine list("p q\nr");
  EXPECT_EQ(List(list.GetTokenListToEndOfLine()), (V{"p", "q"}));
}

TEST(ScriptEngineTest, RawLines) {
  TScriptEngine sc("key rest of line\r\nnext");
  ASSERT_TRUE(sc.GetString());
  EXPECT_EQ(sc.GetLine(), "rest of line");
  ASSERT_TRUE(sc.GetString());
  EXPECT_STREQ(sc.Token, "next");
  EXPECT_EQ(sc.Line, 2);
  EXPECT_EQ(sc.GetLine(), "");
  EXPECT_TRUE(sc.EndReached);
}

TEST(ScriptEngineTest, TextHelpers) {
  EXPECT_EQ(SC_RemoveComments("  a = 1; note  \r\n// gone\r\n\r\n b // c\r\n"), "a = 1\r\nb \r\n");
  EXPECT_EQ(SC_RemoveLineComment("x \"//y\" // z"), "x \"//y\" ");
  EXPECT_EQ(SC_BalanceParentheses("f((1)"), "f((1))");
  EXPECT_EQ(SC_BalanceParentheses("1))"), "((1))");

  struct {
    const char* text;
    V params;
  } cases[] = {
      {"(1, \"a,b\", f(2,3))", {"1", "\"a,b\"", "f(2,3)"}},
      {"(a)(b)", {"(a)(b)"}},
      {"1,,2", {"1", "2"}},
      {"  ", {}},
      {"a)), b", {"a))", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(List(SC_SplitParams(c.text)), c.params) << c.text;

  struct {
    const char* text;
    bool quoted;
  } quotes[] = {{"\"ab\"", true}, {"'ab'", true}, {"\"\"", true}, {"\"a\"b\"", false},
                {"\"ab'", false}, {"\"", false},   {"ab", false}};
  for (const auto& q : quotes) EXPECT_EQ(SC_IsQuoted(q.text), q.quoted) << q.text;
}

TEST(TokenListTest, EntriesWithSeveralNames) {
  TTokenList list;
  list.Add("RED");
  list.Add("GREEN, LIME");
  list.Add(" ");
  list.Add("A,,B");
  EXPECT_EQ(list.IndexOfToken("lime"), 1);
  EXPECT_EQ(list.IndexOfToken("green, lime"), 1);
  EXPECT_EQ(list.IndexOfToken("blue"), -1);
  std::unique_ptr<TKStringList> aliases(list.CreateAliasList());
  EXPECT_EQ(List([&] {
              auto* l = new TKStringList;
              l->AddStrings(*aliases);
              return l;
            }()),
            (V{"RED", "GREEN", "LIME", "A", "", "B"}));
  EXPECT_EQ(static_cast<TInteger*>(aliases->GetObject(2))->intnum, 1);
  EXPECT_EQ(static_cast<TInteger*>(aliases->GetObject(5))->intnum, 3);
  for (int i = 0; i < aliases->Count(); i++) delete static_cast<TInteger*>(aliases->GetObject(i));

  const char* const names[] = {"MF_SOLID", "MF_SHOOTABLE, SHOOTABLE"};
  EXPECT_EQ(SC_NumberOrTokenIndex("7", names, 2), 7);
  EXPECT_EQ(SC_NumberOrTokenIndex("shootable", names, 2), 1);
  EXPECT_EQ(SC_NumberOrTokenIndex("07", names, 2), -1);
}

}  // namespace
