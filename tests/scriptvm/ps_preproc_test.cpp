/*
 * Runs scripts through TPSPreProcessor and checks the expanded text, the error with its position,
 * and the way back from an output offset to the file it came from. Include files come from an
 * in-memory map through the OnNeedFile callback, so no test touches the disk. The last test feeds
 * the expanded text to the Pascal compiler and has the preprocessor move the compiler's message
 * into the include file. That only works while the same preprocessor still holds the map of that
 * run.
 */
#include <gtest/gtest.h>

#include <map>

#include "ps_testutil.h"
#include "scriptvm/ps_preproc.h"

namespace {

// The constructor's callback captures this, so a PP has to stay where it was built: in a copy, the
// callback would still read the first object's files.
struct PP {
  TPSPreProcessor pp;
  std::map<std::string, std::string> files;
  // Counts every request for a file, including those that fail, so a test can prove that an
  // include was not even tried.
  int lookups = 0;
  PP() {
    pp.OnNeedFile = [this](TPSPreProcessor&, const std::string&, const std::string& name, std::string& text) {
      lookups++;
      auto it = files.find(name);
      // Returning false is what ends in the "Unable to find file" error.
      if (it == files.end()) return false;
      text = it->second;
      return true;
    };
  }
  bool Run(const std::string& main, std::string& out) {
    pp.SetMainFile("", main);
    return pp.PreProcess(out);
  }
};

TEST(ScriptPreprocessor, Conditionals) {
  struct Case {
    const char* text;
    const char* out;
  };
  const Case cases[] = {
      {"a{$IFDEF ZORV3D}b{$ENDIF}c", "abc"},
      {"a{$IFDEF NOPE}b{$ENDIF}c", "ac"},
      {"a{$IFNDEF NOPE}b{$ELSE}x{$ENDIF}c", "abc"},
      {"{$IFDEF zorv3d}1{$ELSE}2{$ENDIF}", "1"},
      {"{$IFDEF NOPE}{$IFDEF ZORV3D}x{$ELSE}y{$ENDIF}{$ELSE}z{$ENDIF}", "z"},
      {"{$IFDEF ZORV3D}{$IFDEF NOPE}x{$ELSE}y{$ENDIF}{$ENDIF}", "y"},
      {"{$DEFINE FOO}{$IFDEF FOO}f{$ENDIF}{$UNDEF FOO}{$IFDEF FOO}g{$ENDIF}", "f"},
      {"{$IFDEF NOPE}{$DEFINE BAR}{$ENDIF}{$IFDEF BAR}b{$ENDIF}", ""},
      {"'{$IFDEF NOPE}'x", "'{$IFDEF NOPE}'x"},
      {"// {$IFDEF NOPE}\nx", "// {$IFDEF NOPE}\nx"},
      {"{ {$IFDEF NOPE} }x", "{ {$IFDEF NOPE} }x"},
      {"(*$IFDEF NOPE*)x(*$ENDIF*)y", "y"},
  };
  // Each case gets a fresh preprocessor, so a symbol defined by one text can't change the result
  // of the next.
  for (auto& c : cases) {
    PP p;
    p.pp.Define("ZORV3D");
    std::string out;
    ASSERT_TRUE(p.Run(c.text, out)) << c.text << ": " << p.pp.Error().ShortText();
    EXPECT_EQ(out, c.out) << c.text;
  }
}

TEST(ScriptPreprocessor, DirectiveErrors) {
  struct Case {
    const char* text;
    const char* msg;
    int row, col;
  };
  const Case cases[] = {
      {"x\n{$ENDIF}", "{$ENDIF} without {$IFDEF}", 2, 1},
      {"{$ELSE}", "{$ELSE} without {$IFDEF}", 1, 1},
      {"{$IFDEF A}\n", "Missing {$ENDIF}", 2, 1},
      {"{$IFDEF A}{$ELSE}{$ELSE}{$ENDIF}", "Second {$ELSE}", 1, 18},
      {"  {$R+}", "Unknown directive 'R'", 1, 3},
      {"{$I missing.inc}", "Unable to find file 'missing.inc'", 1, 1},
      {"{$IFDEF}{$ENDIF}", "Symbol expected after {$IFDEF}", 1, 1},
  };
  for (auto& c : cases) {
    PP p;
    std::string out;
    // ZORV3D is not defined here. The expected row and column count from 1: the second {$ELSE}
    // stands after two directives of 10 and 7 characters, so at column 18.
    EXPECT_FALSE(p.Run(c.text, out)) << c.text;
    EXPECT_EQ(p.pp.Error().ShortText(), c.msg) << c.text;
    EXPECT_EQ(p.pp.Error().row, c.row) << c.text;
    EXPECT_EQ(p.pp.Error().col, c.col) << c.text;
  }
}

TEST(ScriptPreprocessor, DirectiveHandlers) {
  PP p;
  std::vector<std::string> seen;
  // Having this handler is enough for {$R+} to pass, which fails as an unknown directive without
  // one.
  p.pp.OnProcessUnknownDirective = [&](TPSPreProcessor&, bool, const std::string& n, const std::string& a, bool&) {
    seen.push_back(n + ":" + a);
  };
  p.pp.OnProcessDirective = [&](TPSPreProcessor&, bool active, const std::string& n, const std::string&, bool& h) {
    seen.push_back(std::string(active ? "+" : "-") + n);
    if (n == "DEFINE") h = true;  // handled here: the symbol stays undefined
  };
  std::string out;
  // Because the handler swallows DEFINE, both IFDEF blocks are inactive. The include of "none" is
  // therefore reported with "-" and never looked up, and each ENDIF still counts as inactive when
  // its handler runs.
  ASSERT_TRUE(p.Run("{$R+}{$DEFINE X}{$IFDEF X}a{$ENDIF}{$IFDEF X}{$I none}{$ENDIF}b", out));
  EXPECT_EQ(out, "b");
  EXPECT_EQ(seen, (std::vector<std::string>{"R:+", "+DEFINE", "+IFDEF", "-ENDIF", "+IFDEF", "-I", "-ENDIF"}));
  EXPECT_EQ(p.lookups, 0);
}

TEST(ScriptPreprocessor, IncludesAndPositionMap) {
  PP p;
  p.files["a.inc"] = "A1\nA2 {$I b.inc} A3";
  p.files["b.inc"] = "B1\n B2";
  std::string out;
  ASSERT_TRUE(p.Run("M1\n{$INCLUDE a.inc}\nM3 {$I 'b.inc'}", out)) << p.pp.Error().ShortText();
  EXPECT_EQ(out, "M1\nA1\nA2 B1\n B2 A3\nM3 B1\n B2");
  struct Where {
    const char* needle;
    int nth;
    const char* file;
    int row, col;
  };
  const Where w[] = {
      {"M1", 0, "", 1, 1}, {"A2", 0, "a.inc", 2, 1}, {"B2", 0, "b.inc", 2, 2},
      {"A3", 0, "a.inc", 2, 15}, {"M3", 0, "", 3, 1}, {"B2", 1, "b.inc", 2, 2},
  };
  for (auto& x : w) {
    size_t at = out.find(x.needle);
    // Steps on to a later occurrence: B2 is in the output twice, since b.inc is included from
    // a.inc and again from the main text.
    for (int k = 0; k < x.nth; k++) at = out.find(x.needle, at + 1);
    TPSLineInfo li;
    // The offset counts from 0, the row and column from 1. A3 is at column 15 of its line in a.inc
    // because the 10 characters of the directive before it count, not the text that replaced them.
    ASSERT_TRUE(p.pp.MapPosition(int(at), li)) << x.needle;
    EXPECT_EQ(li.fileName, x.file) << x.needle;
    EXPECT_EQ(li.row, x.row) << x.needle;
    EXPECT_EQ(li.col, x.col) << x.needle;
  }
}

TEST(ScriptPreprocessor, IncludeCyclesAndDepthAreBounded) {
  {
    PP p;
    p.files["self.inc"] = "x{$I self.inc}";
    std::string out;
    EXPECT_FALSE(p.Run("{$I self.inc}", out));
    EXPECT_EQ(p.pp.Error().ShortText(), "Include file 'self.inc' includes itself");
    EXPECT_EQ(p.pp.Error().fileName, "self.inc");
  }
  {
    PP p;
    // The chain would end at f40, which does not exist, so the depth limit has to strike before a
    // missing file could be reported.
    for (int i = 0; i < 40; i++) p.files["f" + std::to_string(i)] = "{$I f" + std::to_string(i + 1) + "}";
    std::string out;
    EXPECT_FALSE(p.Run("{$I f0}", out));
    // rfind from position 0 is a test for the prefix; the rest of the message is left open.
    EXPECT_EQ(p.pp.Error().ShortText().rfind("Includes nested too deep", 0), 0u);
  }
  {
    // a fan-out of includes is stopped by the include count, not by memory
    PP p;
    // Each level doubles: g0 to g12 would make 1 + 2 + ... + 4096 = 8191 includes and about 4 MB
    // of text, though only 13 levels deep.
    for (int i = 0; i < 12; i++)
      p.files["g" + std::to_string(i)] = "{$I g" + std::to_string(i + 1) + "}{$I g" + std::to_string(i + 1) + "}";
    p.files["g12"] = std::string(1000, 'x');
    std::string out;
    EXPECT_FALSE(p.Run("{$I g0}", out));
    EXPECT_EQ(p.pp.Error().ShortText(), "Too many include files");
  }
}

TEST(ScriptPreprocessor, MessagesMapIntoIncludes) {
  PP p;
  p.files["defs.inc"] = "var\n  x: Integer;\n  y: Strin;\n";
  std::string out;
  ASSERT_TRUE(p.Run("program t;\n{$I defs.inc}\nbegin end.", out));
  TPSPascalCompiler c(pstest::kGameKeywords, pstest::kGameKeywordCount);
  EXPECT_FALSE(c.Compile(out));
  ASSERT_EQ(c.MsgCount(), 1);
  // Before this call the message refers to the expanded text, where the bad type is on row 4 at
  // offset 34. The 11 characters of "program t;" and its line break come off, which gives row 3
  // and offset 23 in defs.inc.
  p.pp.AdjustMessages(c.MutableMessages());
  const auto& m = c.Msg(0);
  EXPECT_EQ(m.ShortText(), "Unknown type 'Strin'");
  EXPECT_EQ(m.fileName, "defs.inc");
  EXPECT_EQ(m.row, 3);
  EXPECT_EQ(m.col, 6);
  EXPECT_EQ(m.pos, 23);
  EXPECT_EQ(m.Text(), "[Error] defs.inc(3:6): Unknown type 'Strin'");
}

}  // namespace
