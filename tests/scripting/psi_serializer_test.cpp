/*
 * Runs small scripts so that their global variables hold known values, writes those globals to a
 * byte stream and loads the stream into another executor. The loading script can declare the same
 * variables, for a full round trip, or different ones, for a refusal. Values are mostly compared
 * by saving again and matching the bytes, so the order is to run, save, load and save once more.
 * The last test takes the same path through the PS_ functions and a file on disk.
 */
#include <gtest/gtest.h>

#include "ps_testing.h"
#include "scripting/psi_serializer.h"
#include "support/bytes.h"

namespace {

using pstest::ScriptingTest;
using SerializerTest = ScriptingTest;

// Puts the lowest byte first whatever the machine's own order is: 258 gives 02 01 00 00. The
// unsigned cast keeps the shift of a negative value well defined.
std::string Le32(int32_t v) {
  std::string s;
  for (int i = 0; i < 4; i++) s.push_back(char(uint8_t(uint32_t(v) >> (8 * i))));
  return s;
}

// A map executor running `source` once (its main block sets the values).
class Loaded {
 public:
  // The checks are EXPECT because the ASSERT forms return from the function, which is not allowed
  // in a constructor. A script that fails to compile is therefore reported and the load is still
  // tried.
  Loaded(TPSExecManager& m, const std::string& source) : x(&m.Importer()) {
    std::string compiled;
    EXPECT_TRUE(m.Compiler().CompileScript(source, compiled)) << source;
    EXPECT_TRUE(x.LoadData(compiled)) << x.LoadFailure();
    EXPECT_TRUE(x.RunScript());
  }
  std::string Save() {
    std::string s;
    EXPECT_TRUE(TScriptSerializer(&x).SaveToStream(s));
    return s;
  }
  // Hands the result back without checking it, unlike Save, because several tests expect a
  // refusal.
  bool Load(const std::string& s) {
    return TScriptSerializer(&x).LoadFromStream(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  THektExec x;
};

TEST_F(SerializerTest, TheStreamLayout) {
  THektExec empty(&M().Importer());
  std::string s;
  ASSERT_TRUE(TScriptSerializer(&empty).SaveToStream(s));
  // The first word counts the bytes after itself and the second counts the variables, so an
  // executor with no globals writes 4 and 0, eight bytes in all.
  EXPECT_EQ(s, Le32(4) + Le32(0));
  EXPECT_EQ(TScriptSerializer(&empty).GetSaveSize(), 8);
  Loaded l(M(), "var i: integer; s: string; begin i := 258; s := 'abc'; end.");
  // 15 is 4 for the count, 4 for the integer, 4 for the string length and 3 for the characters.
  // Nothing marks the types, so the reader has to know them from its own script.
  EXPECT_EQ(l.Save(), Le32(15) + Le32(2) + Le32(258) + Le32(3) + "abc");
}

TEST_F(SerializerTest, EveryTypeComesBack) {
  const std::string decl =
      "type TR = record a: byte; b: string; c: array[1..2] of word; end;\r\n"
      "var b: byte; sh: shortint; w: word; i: integer; c: cardinal; i64: int64; f: single; d: double; e: extended;\r\n"
      "s: string; ch: char; r: TR; da: array of integer; st: set of byte; bo: boolean;\r\n";
  Loaded a(M(), decl +
                    "begin b := 200; sh := -3; w := 65000; i := -70000; c := 4000000000; i64 := -5000000000;\r\n"
                    "f := 1.5; d := 0.1; e := 1/3; s := 'x''y'; ch := 'q'; r.a := 7; r.b := 'rb'; r.c[2] := 9;\r\n"
                    "SetLength(da, 5); da[4] := 44; st := [1, 200]; bo := true; end.");
  const std::string saved = a.Save();
  // This script declares the same variables but assigns none of them, so equal bytes after the
  // load show that the values came from the stream.
  Loaded b(M(), decl + "begin end.");
  ASSERT_TRUE(b.Load(saved));
  EXPECT_EQ(b.Save(), saved);
  // The array was not sized in this script, so its length has to come from the stream as well.
  EXPECT_EQ(PS_ArrayLength(*b.x.GetGlobalVar(b.x.FindGlobal("da"))), 5);
}

// Script strings hold 8-bit units in every string type; a wide or unicode
// string is stored as 16-bit units of the same values, so every byte, and
// text in a multi-byte encoding, comes back as it was. A unit the strings
// cannot hold (above 255, from a stream written elsewhere) reads as '?'.
TEST_F(SerializerTest, WideAndUnicodeStringsComeBackWhole) {
  const std::string decl = "var w: WideString; u: UnicodeString; i: integer;\r\n";
  Loaded a(M(), decl + "begin for i := 0 to 255 do w := w + Chr(i); u := 'h\xC3\xA9' + Chr(0) + 'llo'; end.");
  std::string all;
  for (int i = 0; i < 256; i++) all.push_back(char(i));
  ASSERT_EQ(a.x.GetGlobalVar(a.x.FindGlobal("w"))->s, all);
  const std::string saved = a.Save();
  std::string units;
  for (char c : all) units += std::string(1, c) + '\0';
  // The seven units are h, the bytes C3 and A9, a zero, and l, l, o. At two bytes each they take
  // 14, and the length word in front makes the 18 in the sum below.
  const std::string ustream = Le32(7) + std::string("h\0\xC3\0\xA9\0\0\0l\0l\0o\0", 14);
  // The size is 4 for the count, 4 + 512 for w, 18 for u and 4 for i, which still holds the loop's
  // last value, 255.
  EXPECT_EQ(saved, Le32(int32_t(4 + 4 + 512 + 18 + 4)) + Le32(3) + Le32(256) + units + ustream + Le32(255));

  Loaded b(M(), decl + "begin w := 'x'; end.");
  ASSERT_TRUE(b.Load(saved));
  EXPECT_EQ(b.x.GetGlobalVar(b.x.FindGlobal("w"))->s, all);
  EXPECT_EQ(b.x.GetGlobalVar(b.x.FindGlobal("u"))->s, std::string("h\xC3\xA9\0llo", 7));
  EXPECT_EQ(b.Save(), saved);

  Loaded c(M(), "var w: WideString; begin end.");
  // One variable with two units, low byte first: 0x263A is above 255 and reads as '?', while
  // 0x0041 is 'A'.
  ASSERT_TRUE(c.Load(Le32(4 + 4 + 4) + Le32(1) + Le32(2) + std::string("\x3A\x26\x41\x00", 4)));
  EXPECT_EQ(c.x.GetGlobalVar(c.x.FindGlobal("w"))->s, "?A");
}

TEST_F(SerializerTest, RefusedStreamsChangeNothing) {
  Loaded src(M(), "var i: integer; a: array[1..10] of integer; begin i := 5; end.");
  const std::string saved = src.Save();
  struct case_t {
    const char* what;
    std::string stream;
    const char* target;
    const char* warning;
  };
  const std::string w = "I_Warning: TScriptSerializer.";
  const case_t cases[] = {
      {"count one more", Le32(4) + Le32(3), "var i: integer; a: array[1..10] of integer; begin i := 1; end.",
       "LoadFromStream(): Variable count (2) does not match saved variables count (3)\r\n"},
      {"trailing bytes", saved.substr(0, 0) + Le32(int32_t(saved.size())) + saved.substr(4) + "!",
       "var i: integer; a: array[1..10] of integer; begin i := 1; end.", "LoadFromStream(): Invalid stream size\r\n"},
      {"static array of 8", saved, "var i: integer; a: array[1..8] of integer; begin i := 1; end.",
       "LoadVariable(): Array \"\" element count does not match saved count\r\n"},
      {"truncated", saved.substr(0, saved.size() - 2), "var i: integer; a: array[1..10] of integer; begin i := 1; end.",
       "LoadFromStream(): Invalid stream size\r\n"},
      {"huge string", Le32(12) + Le32(1) + Le32(0x7FFFFFF0), "var s: string; begin s := 'keep'; end.",
       "LoadFromStream(): Invalid stream size\r\n"},
      {"huge array", Le32(12) + Le32(1) + Le32(0x7FFFFFF0), "var d: array of byte; begin SetLength(d, 1); end.",
       "LoadFromStream(): Invalid stream size\r\n"},
  };
  for (const case_t& c : cases) {
    Loaded t(M(), c.target);
    const std::string before = t.Save();
    // Drops what compiling and running the target printed, so that the text taken after the load
    // is the warning alone.
    capture.take();
    EXPECT_FALSE(t.Load(c.stream)) << c.what;
    std::string want = c.warning;
    // The name of the array's type is known only once the target is compiled, so the table leaves
    // the quotes empty and the name is put between them here.
    if (want.find("Array \"\"") != std::string::npos) {
      const TPSTypeRec* at = t.x.GetGlobalType(t.x.FindGlobal("a"));
      want.replace(want.find("\"\""), 2, "\"" + at->name + "\"");
    }
    EXPECT_EQ(capture.take(), w + want) << c.what;
    // In the static array case the stream gives i the value 5 ahead of the array that is refused.
    // A load that stored values as it went would leave i at 5 instead of 1.
    EXPECT_EQ(t.Save(), before) << c.what;
  }
}

// Every shorter stream and every one-byte change either loads or fails
// with a message; nothing reads past the end.
TEST_F(SerializerTest, DamagedStreamsFailSafely) {
  Loaded a(M(), "var s: string; d: array of string; begin s := 'abc'; SetLength(d, 2); d[1] := 'zz'; end.");
  const std::string saved = a.Save();
  Loaded b(M(), "var s: string; d: array of string; begin end.");
  // A cut stream is shorter than its size word promises, or too short to hold one, so each of
  // these has to fail.
  for (size_t n = 0; n < saved.size(); n++) EXPECT_FALSE(b.Load(saved.substr(0, n))) << n;
  for (size_t i = 0; i < saved.size(); i++) {
    std::string d = saved;
    d[i] = char(d[i] ^ 0xA5);
    // The result is not checked, since a changed character can still load while a changed length
    // may not. What counts is that the executor still takes the good stream afterwards.
    b.Load(d);
  }
  EXPECT_TRUE(b.Load(saved));
  EXPECT_EQ(b.Save(), saved);
}

// The map executor's state through the saved-game entry points.
TEST_F(SerializerTest, TheMapScriptThroughTheEntryPoints) {
  M().Add(M().AddNormalSourceFile("E1M1", "var n: integer;\r\nprocedure OnTick(t: integer); begin n := n + t; end;"));
  PS_LinkScriptEvents("E1M1");
  PS_EventTick(5);
  const std::vector<uint8_t> state = PS_SaveScriptsToBytes();
  EXPECT_EQ(PS_GetScriptsSaveSize(), int32_t(state.size()));
  const std::string file = dir.file("mapscript1");
  ASSERT_TRUE(PS_SaveScriptsToFile(file));
  // The state was saved with n at 5 and this tick makes it 105, so equal bytes after the load show
  // that the file brought the 5 back.
  PS_EventTick(100);
  ASSERT_TRUE(PS_LoadScriptsFromFile(file));
  EXPECT_EQ(PS_SaveScriptsToBytes(), state);
  EXPECT_FALSE(PS_LoadScriptsFromFile(dir.file("missing")));
}

}  // namespace
