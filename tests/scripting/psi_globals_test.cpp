/*
 * Tests the named variables that scripts keep for a map or for a whole game, from the store class
 * up to the console commands and script objects that use it. A store holds strings, integers and
 * floats as separate variables, finds them by name in any letter case, and can be saved to a block
 * of bytes and loaded from it. The plain tests work on local stores or lists, while the clearing,
 * console and script tests use the two global ones, so there the order of calls decides what is
 * found.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ps_testing.h"
#include "actordef/psi_globals.h"

namespace {

using pstest::ScriptingTest;

TEST(ScriptVariablesTest, KindsAreIndependentAndFallBackOnEachOther) {
  TGlobalVariablesList s;
  s.SetFloat("half", 2.5f);
  s.SetFloat("odd", 3.5f);
  s.SetFloat("neg", -2.5f);
  s.SetFloat("big", 1e20f);
  s.SetInteger("X", 1);
  s.SetFloat("x", 2.75f);
  s.SetString("abc", "text");
  s.SetInteger("n", 7);
  struct case_t {
    const char* name;
    int32_t integer;
    float single;
    const char* text;
  };
  // An integer read falls back on the float of that name, rounded and held to the range of
  // int32_t: 1e20 gives INT32_MAX. A float read falls back on the integer. Strings take no part in
  // this either way, and "x" shows that a variable of the kind asked for wins.
  const case_t cases[] = {
      {"HALF", 2, 2.5f, ""},  // halves round to even
      {"odd", 4, 3.5f, ""},
      {"Neg", -2, -2.5f, ""},
      {"big", INT32_MAX, 1e20f, ""},
      {"x", 1, 2.75f, ""},  // one name, two variables
      {"ABC", 0, 0.0f, "text"},
      {"n", 7, 7.0f, ""},  // an integer is no string
      {"none", 0, 0.0f, ""},
  };
  for (const case_t& c : cases) {
    EXPECT_EQ(s.GetInteger(c.name), c.integer) << c.name;
    EXPECT_EQ(s.GetFloat(c.name), c.single) << c.name;
    EXPECT_EQ(s.GetString(c.name), c.text) << c.name;
  }
}

TEST(ScriptVariablesTest, NewMapsClearTheMapStoreAndNewGamesBoth) {
  // The stores are global, so the test starts by emptying both, whatever ran before.
  PS_ClearWorldVariables();
  SetMapInteger("count", 3);
  SetWorldString("Name", "text");
  PS_ClearMapVariables();
  EXPECT_EQ(GetMapInteger("count"), 0);
  EXPECT_EQ(GetWorldString("name"), "text");
  SetMapInteger("count", 3);
  // Clearing the world variables clears the map variables too, which is why count is set again
  // first.
  PS_ClearWorldVariables();
  EXPECT_EQ(GetWorldString("name"), "");
  EXPECT_EQ(GetMapInteger("count"), 0);
}

// Many names, among them names that share a bucket, are all found, also
// once the recent finds have moved on.
TEST(ScriptVariablesTest, EveryNameIsFoundThroughTheTable) {
  // Hash values are masked with 8191, so 20000 names cannot each have a bucket of their own and
  // some lookups must tell names in one bucket apart.
  THashStringList list;
  std::vector<std::string> names;
  for (int i = 0; i < 20000; i++) names.push_back("V" + std::to_string(i));
  for (const std::string& n : names) list.Add(n);
  std::vector<int> perbucket(THashTable::kBuckets);
  int shared = 0;
  for (size_t i = 0; i < names.size(); i++) {
    ASSERT_EQ(list.IndexOf(names[i]), int32_t(i));
    // Counts the names whose bucket was already taken. The check after the loop proves that the
    // shared case did occur.
    if (perbucket[THashTable::Hash(names[i])]++ > 0) shared++;
  }
  EXPECT_GT(shared, 0);
  // Asks for the first seven names twice, long after the loop has gone on to others, so both a
  // fresh lookup and a repeated one are checked.
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < 7; i++) EXPECT_EQ(list.IndexOf(names[size_t(i)]), i);
  EXPECT_EQ(list.IndexOf("v1"), -1);  // the table compares bytes
  // Clear has to empty the table along with the list, and a name added afterwards starts again at
  // index 0.
  list.Clear();
  EXPECT_EQ(list.IndexOf("V1"), -1);
  list.Add("V1");
  EXPECT_EQ(list.IndexOf("V1"), 0);
  EXPECT_EQ(THashTable::Hash(""), 5381u & 8191u);
}

// Takes ints so that characters and values such as 0xFF can stand in one list without a cast for
// each.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int b : v) out.push_back(uint8_t(b));
  return out;
}

TEST(ScriptVariablesTest, BlocksHoldTheVariablesInTheOrderTheyWereSet) {
  TGlobalVariablesList s;
  // An empty store is three zero counts of four bytes, one for each kind.
  EXPECT_EQ(s.SaveToBytes(), std::vector<uint8_t>(12, 0));
  s.SetString("a", "xy");
  // The string takes 4 bytes of count, 4 of name length, 1 of name, 4 of value length and 2 of
  // text, 15 in all; the two empty kinds add 8. Names are saved in upper case.
  EXPECT_EQ(s.SaveSize(), 23);
  EXPECT_EQ(s.SaveToBytes(), Bytes({1, 0, 0, 0, 1, 0, 0, 0, 'A', 2, 0, 0, 0, 'x', 'y', 0, 0, 0, 0, 0, 0, 0, 0}));

  s.SetInteger("zz", -2);
  s.SetInteger("b", 5);
  s.SetFloat("zz", 1.5f);
  s.SetInteger("zz", 9);
  const std::vector<uint8_t> block = s.SaveToBytes();
  ASSERT_EQ(int32_t(block.size()), s.SaveSize());
  // Setting "zz" to 9 changed the integer where it stood, so it still comes before "b". The float
  // of the same name is saved apart.
  const std::vector<uint8_t> ints = Bytes({2, 0, 0, 0, 2, 0, 0, 0, 'Z', 'Z', 9, 0, 0, 0, 1, 0, 0, 0, 'B', 5, 0, 0, 0});
  EXPECT_TRUE(std::search(block.begin(), block.end(), ints.begin(), ints.end()) != block.end());

  TGlobalVariablesList t;
  t.SetString("old", "gone");
  // Returns the number of bytes read. Loading replaces the contents, so "old" is gone afterwards.
  EXPECT_EQ(t.LoadFromBuffer(block.data(), block.size()), int32_t(block.size()));
  EXPECT_EQ(t.SaveToBytes(), block);
  EXPECT_EQ(t.GetString("old"), "");
  EXPECT_EQ(t.GetInteger("zz"), 9);
  EXPECT_EQ(t.GetFloat("ZZ"), 1.5f);
  EXPECT_EQ(t.GetString("a"), "xy");
}

// A damaged block (cut short, or with counts and lengths beyond its size)
// is refused whole and the store keeps its variables.
TEST(ScriptVariablesTest, DamagedBlocksLeaveTheStoreAlone) {
  TGlobalVariablesList s;
  s.SetString("name", "value");
  s.SetInteger("i", 3);
  s.SetFloat("f", 0.5f);
  const std::vector<uint8_t> block = s.SaveToBytes();
  std::vector<std::vector<uint8_t>> bad;
  // Every cut from no bytes at all to one short of the whole block.
  for (size_t n = 0; n < block.size(); n++) bad.emplace_back(block.begin(), block.begin() + long(n));
  bad.push_back(Bytes({0xFF, 0xFF, 0xFF, 0x7F}));                        // a huge count
  bad.push_back(Bytes({1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));  // a negative length
  bad.push_back(Bytes({1, 0, 0, 0, 100, 0, 0, 0, 'A', 0, 0, 0, 0}));        // a name past the end
  for (const std::vector<uint8_t>& b : bad) {
    TGlobalVariablesList t;
    t.SetInteger("kept", 1);
    EXPECT_EQ(t.LoadFromBuffer(b.data(), b.size()), -1) << b.size();
    EXPECT_EQ(t.GetInteger("kept"), 1);
    // The store still saves as three counts (12), a name length and an integer (8) and the four
    // letters of "kept".
    EXPECT_EQ(t.SaveSize(), 12 + 8 + 4);
  }
}

class VariableConsoleTest : public ScriptingTest {};

TEST_F(VariableConsoleTest, SetCommandsPickTheKindOfTheValue) {
  struct case_t {
    const char* line;
    const char* get;
    const char* printed;
  };
  // The cases share the stores and run in order. The first value picks the kind, and a later one
  // is converted to it: n stays an integer, so "junk" gives 0, r stays a float, so 3 prints as
  // 3.000, and s stays a string. A text value runs to the end of the line, blanks included, and a
  // missing one is an empty string.
  const case_t cases[] = {
      {"setmapvar foo", "getmapvar foo", "[FOO]=\r\n"},
      {"setmapvar foo two words", "getmapvar foo", "[FOO]=two words\r\n"},
      {"setmapvar n 12", "getmapvar N", "[N]=12\r\n"},
      {"setmapvar n 0x10", "getmapvar n", "[N]=16\r\n"},
      {"setmapvar n junk", "getmapvar n", "[N]=0\r\n"},  // the integer stays an integer
      {"setmapvar r 1.5", "getmapvar r", "[R]=1.500\r\n"},
      {"setmapvar r 3", "getmapvar r", "[R]=3.000\r\n"},
      {"setmapvar s abc", "getmapvar s", "[S]=abc\r\n"},
      {"setmapvar s 5", "getmapvar s", "[S]=5\r\n"},
      {"setworldvar w -4", "getworldvar w", "[W]=-4\r\n"},
      {"setmapvar", "getmapvar", "Please specify the names of the map variables to display.\r\n"},
      {"setworldvar", "getmapvar none  n", "[NONE] - (undeclared map variable)\r\n[N]=0\r\n"},
      {"setmapvar x 1", "getworldvar x", "[X] - (undeclared world variable)\r\n"},
  };
  for (const case_t& c : cases) {
    capture.take();
    C_ExecuteCmd(c.line);
    // Drops what the set command printed, so that only the get command is compared.
    capture.take();
    C_ExecuteCmd(c.get);
    EXPECT_EQ(capture.take(), c.printed) << c.line;
  }
  C_ExecuteCmd("setmapvar");
  EXPECT_EQ(capture.take(), "Please specify the names of the map variable to set.\r\n");
  EXPECT_EQ(GetMapString("S"), "5");
  EXPECT_EQ(GetWorldInteger("W"), -4);
}

TEST_F(VariableConsoleTest, ScriptsReachTheStoresThroughRoutinesAndObjects) {
  struct case_t {
    const char* body;
    const char* out;
  };
  // Objects and routines work on the same stores, with the same rules: the float 2.5 reads as the
  // integer 2, and 'who', set only for the world, is empty among the map strings.
  const case_t cases[] = {
      {"MapIntegers['count'] := 5; WritelnFmt('%d %d', [GetMapInteger('COUNT'), MapIntegers['Count']]);", "5 5\r\n"},
      {"WorldStrings['who'] := 'me'; Writeln(GetWorldString('WHO') + MapStrings['who']);", "me\r\n"},
      {"SetMapFloat('f', 2.5); WritelnFmt('%d %.2f', [MapIntegers['f'], MapFloats['F']]);", "2 2.50\r\n"},
      {"WorldFloats['g'] := 1.25; WritelnFmt('%.2f', [GetWorldFloat('g')]);", "1.25\r\n"},
  };
  for (const case_t& c : cases) {
    // The body is part of the name, which gives each case a table entry of its own.
    const int32_t i = Script(std::string("T") + c.body, std::string("begin ") + c.body + " end.");
    ASSERT_TRUE(M().Entry(i).loaded) << c.body << capture.take();
    capture.take();
    EXPECT_TRUE(PS_RunScript(nullptr, i));
    EXPECT_EQ(capture.take(), c.out) << c.body;
  }
}

}  // namespace
