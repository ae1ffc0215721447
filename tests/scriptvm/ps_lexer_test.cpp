/*
 * Checks how script text is split into tokens. A text goes into TPSLexer with a keyword table and
 * is read by calling Next and then Cur. Lex collects the tokens of texts that must succeed, while
 * the error tests call Next directly because Lex reports any failed call. The keyword table
 * decides which words are reserved, so one word can be a keyword in one table and a plain
 * identifier in another.
 */
#include <gtest/gtest.h>

#include "ps_testutil.h"
#include "scriptvm/ps_lexer.h"

namespace {

TPSKeywordTable GameTable() { return TPSKeywordTable(pstest::kGameKeywords, pstest::kGameKeywordCount); }

// The end token is left out, so the size of the result is the number of real tokens. The lexer
// gets the address of kw, which must outlive it.
std::vector<TPSTokenInfo> Lex(const std::string& text, const TPSKeywordTable& kw) {
  TPSLexer lx(text, &kw);
  std::vector<TPSTokenInfo> out;
  for (;;) {
    EXPECT_TRUE(lx.Next()) << text;
    if (lx.Cur().token == tkEOF) break;
    out.push_back(lx.Cur());
  }
  return out;
}

TEST(ScriptLexer, TokenForms) {
  auto kw = GameTable();
  struct Case {
    const char* text;
    int token;
    int64_t ival;
    const char* str;
  };
  // Quoted parts and character codes that touch join into one string: #65#$42'c'#13 is A, B (hex
  // 42 is 66), c and a carriage return. A doubled quote stands for one.
  const Case cases[] = {
      {"12345", tkInteger, 12345, nullptr},
      {"$FF", tkInteger, 255, nullptr},
      {"$7fffFFFF", tkInteger, 0x7FFFFFFF, nullptr},
      {"'it''s'", tkString, 0, "it's"},
      {"''", tkString, 0, ""},
      {"#65#$42'c'#13", tkString, 0, "ABc\r"},
      {"'a'#10'b'", tkString, 0, "a\nb"},
      {"begin", tkBegin, 0, nullptr},
      {"BeGiN", tkBegin, 0, nullptr},
      {"xor", tkXor, 0, nullptr},
      {"model", tkIdentifier, 0, nullptr},
      {"_Name9", tkIdentifier, 0, nullptr},
      {":=", tkAssign, 0, nullptr},
      {"<>", tkNotEqual, 0, nullptr},
      {"<=", tkLessEqual, 0, nullptr},
      {">=", tkGreaterEqual, 0, nullptr},
      {"..", tkTwoDots, 0, nullptr},
  };
  for (auto& c : cases) {
    auto t = Lex(c.text, kw);
    // One token for each text also shows that pairs such as := and .. are not split, and it guards
    // the t[0] reads below.
    ASSERT_EQ(t.size(), 1u) << c.text;
    EXPECT_EQ(t[0].token, c.token) << c.text;
    if (c.token == tkInteger) {
      EXPECT_EQ(t[0].ival, c.ival) << c.text;
    }
    if (c.str) {
      EXPECT_EQ(t[0].str, c.str) << c.text;
    }
  }
}

TEST(ScriptLexer, FloatsAndRangesAndComments) {
  auto kw = GameTable();
  // In 1..5 the lexer must not take "1." as the start of a real, so it yields an integer, two dots
  // and an integer. With three reals before and x after, that makes 7 tokens.
  auto t = Lex("1.5 2e3 1.25E-2 1..5 { c } (* c *) // c\n x", kw);
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].token, tkReal);
  EXPECT_DOUBLE_EQ(double(t[0].fval), 1.5);
  EXPECT_DOUBLE_EQ(double(t[1].fval), 2000.0);
  EXPECT_DOUBLE_EQ(double(t[2].fval), 0.0125);
  EXPECT_EQ(t[3].token, tkInteger);
  EXPECT_EQ(t[4].token, tkTwoDots);
  EXPECT_EQ(t[5].token, tkInteger);
  EXPECT_EQ(t[6].upper, "X");
  // Rows and columns count from 1: the line comment ends at the newline, and x follows one space
  // on the second line.
  EXPECT_EQ(t[6].row, 2);
  EXPECT_EQ(t[6].col, 2);
}

TEST(ScriptLexer, Errors) {
  auto kw = GameTable();
  struct Case {
    const char* text;
    TPSLexError err;
  };
  // Each text fails on the first Next. A string may not cross a line end, a character code of 300
  // is too large, and letters may not follow a number directly.
  const Case cases[] = {
      {"{ never closed", TPSLexError::UnterminatedComment},
      {"(* never", TPSLexError::UnterminatedComment},
      {"'open", TPSLexError::UnterminatedString},
      {"'line\nbreak'", TPSLexError::UnterminatedString},
      {"#300", TPSLexError::BadChar},
      {"#", TPSLexError::BadChar},
      {"?", TPSLexError::BadChar},
      {"12abc", TPSLexError::BadNumber},
  };
  for (auto& c : cases) {
    TPSLexer lx(c.text, &kw);
    EXPECT_FALSE(lx.Next()) << c.text;
    EXPECT_EQ(lx.Error(), c.err) << c.text;
  }
}

TEST(ScriptLexer, BangNamesOnlyInHostTexts) {
  auto kw = GameTable();
  TPSLexer script("!TActor", &kw);
  EXPECT_FALSE(script.Next());
  // The third argument allows names that start with !, so host declarations can use names that a
  // script has no way to write.
  TPSLexer host("!TActor", &kw, true);
  ASSERT_TRUE(host.Next());
  EXPECT_EQ(host.Cur().token, tkIdentifier);
  EXPECT_EQ(host.Cur().upper, "!TACTOR");
}

TEST(ScriptLexer, KeywordTablesAreChecked) {
  auto game = GameTable();
  TPSKeywordTable model(pstest::kModelKeywords, pstest::kModelKeywordCount);
  EXPECT_EQ(game.Count(), 67);
  EXPECT_EQ(model.Count(), 48);
  for (int i = 0; i < pstest::kGameKeywordCount; i++)
    EXPECT_EQ(game.Find(pstest::kGameKeywords[i].word), pstest::kGameKeywords[i].token);
  // A word missing from the table comes back as tkIdentifier, so MODEL opens a program under one
  // table and is an ordinary name under the other.
  EXPECT_EQ(model.Find("MODEL"), tkProgram);
  EXPECT_EQ(model.Find("PROGRAM"), tkIdentifier);
  EXPECT_EQ(model.Find("CLASS"), tkIdentifier);
  EXPECT_EQ(game.Find("MODEL"), tkIdentifier);

  // The constructor throws on entries out of order, words in lower case and codes it does not
  // accept, so such a table never reaches a lexer.
  const TPSKeyword unsorted[] = {{"BEGIN", 33}, {"AND", 31}};
  EXPECT_THROW(TPSKeywordTable(unsorted, 2), std::invalid_argument);
  const TPSKeyword lower[] = {{"and", 31}};
  EXPECT_THROW(TPSKeywordTable(lower, 1), std::invalid_argument);
  const TPSKeyword badCode[] = {{"AND", 5}};
  EXPECT_THROW(TPSKeywordTable(badCode, 1), std::invalid_argument);
}

}  // namespace
