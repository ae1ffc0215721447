/*
 * Exercises the two string lists, TKStringList and TKTextList, through their public calls. Most
 * checks load a list, copy its entries out with Items and compare the whole sequence, so a wrong
 * order or a stray entry fails as surely as a wrong text. File and stream tests write known bytes
 * and read them back as lines. The storage tests read the shared counter MemAllocatedBytes before
 * a list exists and again after it is destroyed, so the lists must live in an inner block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "support/bytes.h"
#include "support/tempdir.h"

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

// Copies the entries into a plain vector, so that one comparison covers count, order and text and
// a failure prints both sequences.
std::vector<std::string> Items(const TKStrings& l) {
  std::vector<std::string> v;
  for (int32_t i = 0; i < l.GetCount(); i++) v.push_back(l.Get(i));
  return v;
}

void Fill(TKStrings& l, std::initializer_list<const char*> items) {
  for (const char* s : items) l.Add(s);
}

using Lines = std::vector<std::string>;

}  // namespace

// CR, LF and the pair CR LF each end one line, but LF CR is two breaks, so "a\n\rb" has an empty
// line in the middle. A break at the very end starts no further line: "a\rb\r" gives two lines,
// not three.
TEST(StringList, LineBreakRules) {
  struct { std::string text; Lines lines; } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {std::string("a\nb\0c\nd", 7), {"a", "b"}},  // a zero character ends the text
  };
  for (auto& c : cases) {
    TKStringList l;
    // The old entry must be gone afterwards: setting the text replaces the contents.
    l.Add("old");
    l.SetTextStr(c.text);
    EXPECT_EQ(Items(l), c.lines) << testing::PrintToString(c.text);
  }
  TKStringList b;
  b.SetTextBuf("one\r\ntwo\r\nthree", 7);  // stops after 7 characters
  EXPECT_EQ(Items(b), (Lines{"one", "tw"}));
  b.SetText("x\ny");
  EXPECT_EQ(Items(b), (Lines{"x", "y"}));
  // A null pointer counts as empty text and clears the list.
  b.SetText(nullptr);
  EXPECT_EQ(b.GetCount(), 0);
}

// The break follows each line, the last one included, so two entries give two breaks. An empty
// list gives an empty text.
TEST(StringList, TextIsJoinedWithCrLf) {
  TKStringList l;
  EXPECT_EQ(l.GetTextStr(), "");
  Fill(l, {"a", "b"});
  EXPECT_EQ(l.GetTextStr(), "a\r\nb\r\n");
  auto block = l.GetText();
  EXPECT_STREQ(block.get(), "a\r\nb\r\n");
}

TEST(StringList, AddFmtFormatsTheLine) {
  TKStringList l;
  l.AddFmt("%s = %d", "health", -5);
  l.AddFmt("plain");
  EXPECT_EQ(Items(l), (Lines{"health = -5", "plain"}));
}

// IndexOf ignores the case of A-Z and returns the first match, so "abc" finds "ABC" at 1.
// IndexOfName compares exactly, which keeps "key" at 3 apart from "Key" at 4. An entry without an
// equals sign has neither name nor value.
TEST(StringList, LookUpsAndNameValueAccess) {
  TKStringList l;
  Fill(l, {"zero", "ABC", "abc", "key=1", "Key=2", "name = value ", "noequals", "\xC4x"});
  EXPECT_EQ(l.IndexOf("abc"), 1);
  EXPECT_EQ(l.IndexOf("aBc"), 1);
  EXPECT_EQ(l.IndexOf("ab"), -1);
  EXPECT_EQ(l.IndexOf("\xE4X"), -1);  // only A-Z fold
  EXPECT_EQ(l.IndexOf("\xC4X"), 7);
  EXPECT_EQ(l.IndexOfName("Key"), 4);
  EXPECT_EQ(l.IndexOfName("key"), 3);
  EXPECT_EQ(l.IndexOfName("ke"), -1);
  // Names keep their blanks, so "name" does not find "name ". GetValueAt trims the value, while
  // GetValue returns it untrimmed.
  EXPECT_EQ(l.GetName(5), "name ");
  EXPECT_EQ(l.GetValueAt(5), "value");
  EXPECT_EQ(l.GetValue("name "), " value ");
  EXPECT_EQ(l.GetValue("name"), "");
  EXPECT_EQ(l.GetName(6), "");
  EXPECT_EQ(l.GetValueAt(6), "");
  EXPECT_EQ(l.GetName(99), "");
  EXPECT_EQ(l.GetValue("Key"), "2");
}

TEST(StringList, IndexesOutsideTheListChangeNothing) {
  int o1 = 0, o2 = 0;
  TKStringList l;
  l.AddObject("a", &o1);
  l.AddObject("b", &o2);
  EXPECT_EQ(l.Get(-1), "");
  EXPECT_EQ(l.Get(2), "");
  EXPECT_EQ(l.GetObject(2), nullptr);
  EXPECT_EQ(l.Strings(5), "");

  // Put changes the text and leaves the attached object in place.
  l.Put(0, "x");
  EXPECT_EQ(Items(l), (Lines{"x", "b"}));
  EXPECT_EQ(l.GetObject(0), &o1);
  l.Put(2, "x");
  l.PutObject(2, &o1);
  l.Delete(2);
  l.Delete(-1);
  // One bad index is enough to cancel an Exchange or a Move, even if the other is valid.
  l.Exchange(0, 2);
  l.Move(0, 2);
  l.Move(5, 0);
  l.Insert(3, "x");
  l.Insert(-1, "x");
  EXPECT_EQ(Items(l), (Lines{"x", "b"}));
  l.Insert(2, "c");  // at the count: appends
  EXPECT_EQ(Items(l), (Lines{"x", "b", "c"}));
  EXPECT_EQ(l.GetObject(2), nullptr);
  l.Insert(0, "first");
  EXPECT_EQ(Items(l), (Lines{"first", "x", "b", "c"}));
  EXPECT_EQ(l.GetObject(1), &o1);
  l.Put(1, l.Strings(3));  // a view of another entry of the same list
  EXPECT_EQ(l.Get(1), "c");
}

TEST(StringList, MoveExchangeDeleteKeepObjects) {
  int oa = 0, ob = 0, oc = 0;
  TKStringList l;
  l.AddObject("a", &oa);
  l.AddObject("b", &ob);
  l.AddObject("c", &oc);
  // The target is the index in the finished list: "a" leaves 0, the others close up, and it ends
  // at 2. The object travels with its text.
  l.Move(0, 2);
  EXPECT_EQ(Items(l), (Lines{"b", "c", "a"}));
  EXPECT_EQ(l.GetObject(2), &oa);
  l.Move(2, 0);
  EXPECT_EQ(Items(l), (Lines{"a", "b", "c"}));
  l.Exchange(0, 2);
  EXPECT_EQ(Items(l), (Lines{"c", "b", "a"}));
  EXPECT_EQ(l.GetObject(0), &oc);
  EXPECT_EQ(l.GetObject(2), &oa);
  l.Delete(1);
  EXPECT_EQ(Items(l), (Lines{"c", "a"}));
  EXPECT_EQ(l.GetObject(1), &oa);
  l.InsertObject(1, "m", &ob);
  EXPECT_EQ(l.GetObject(1), &ob);

  TKStringList copy;
  copy.AddStrings(l);
  // The source grows while it is being read, so the number of entries to copy must be fixed at the
  // start or the loop would chase its own end.
  copy.AddStrings(copy);  // itself: doubled once
  EXPECT_EQ(Items(copy), (Lines{"c", "m", "a", "c", "m", "a"}));
  EXPECT_EQ(copy.GetObject(4), &ob);
}

// The capacity grows by 4 up to 12, then by 16 up to 76, then by a quarter rounded down: 76 + 19 =
// 95 and 95 + 23 = 118. The 118 entries added here fill the last step exactly.
TEST(StringList, GrowthAndCountedStorage) {
  int32_t before = MemAllocatedBytes;
  std::vector<int32_t> steps;
  {
    TKStringList l;
    for (int i = 0; i < 118; i++) {
      l.Add(std::to_string(i));
      // Notes a capacity only when it differs from the last one noted, which leaves just the
      // growth steps.
      if (steps.empty() || steps.back() != l.GetCapacity()) steps.push_back(l.GetCapacity());
    }
    EXPECT_GT(MemAllocatedBytes, before);
    EXPECT_EQ(l.Get(117), "117");
    EXPECT_EQ(l.Get(0), "0");
    l.Delete(0);
    EXPECT_EQ(l.GetCapacity(), 118);  // deleting keeps the capacity
    l.SetCapacity(10);                // below the count: ignored
    EXPECT_EQ(l.GetCapacity(), 118);
    l.Clear();
    EXPECT_EQ(l.GetCapacity(), 0);
    EXPECT_EQ(MemAllocatedBytes, before);
    // Gives the destructor something to release after Clear, for the last check of the counter.
    l.Add("again");
  }
  EXPECT_EQ(steps, (std::vector<int32_t>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
  EXPECT_EQ(MemAllocatedBytes, before);
}

// The bytes FF FE at the start mark 16-bit text, low byte first. A file of one byte is too short
// for the mark and is read as eight-bit text. The names differ in case and slash from those
// written, so the path lookup must bridge both.
TEST(StringList, LoadsEightBitAndUtf16Files) {
  TempDir d;
  d.write("Plain.TXT", "first\r\nsecond\n");
  d.write("wide.txt", Bytes().u8(0xFF).u8(0xFE).str(std::string("A\0\r\0\n\0B\0", 8)).data);
  // The last unit has lost its high byte. Loading from a file still takes it as "B", unlike
  // loading from a stream.
  d.write("odd.txt", Bytes().u8(0xFF).u8(0xFE).str(std::string("A\0B", 3)).data);
  d.write("tiny.txt", "\xFF");
  struct { const char* name; Lines lines; } cases[] = {
      {"\\PLAIN.txt", {"first", "second"}},
      {"/WIDE.TXT", {"A", "B"}},
      {"/odd.txt", {"AB"}},
      {"/tiny.txt", {"\xFF"}},
  };
  for (auto& c : cases) {
    TKStringList l;
    EXPECT_TRUE(l.LoadFromFile(d.path() + c.name)) << c.name;
    EXPECT_EQ(Items(l), c.lines) << c.name;
  }
  TKStringList keep;
  keep.Add("kept");
  // A failed load must leave the existing entries alone.
  EXPECT_FALSE(keep.LoadFromFile(d.path() + "/missing.txt"));
  EXPECT_EQ(Items(keep), (Lines{"kept"}));
}

TEST(StringList, LoadsFromStreamsFromTheStart) {
  TKMemoryStream s;
  Bytes wide;
  wide.u8(0xFF).u8(0xFE).str(std::string("x\0\n\0y\0", 6));
  s.Write(wide.data.data(), int32_t(wide.size()));
  TKStringList l;
  EXPECT_TRUE(l.LoadFromStream(&s));  // the position was at the end
  EXPECT_EQ(Items(l), (Lines{"x", "y"}));

  TKMemoryStream plain;
  plain.Write("p\r\nq", 4);
  EXPECT_TRUE(l.LoadFromStream(&plain));
  EXPECT_EQ(Items(l), (Lines{"p", "q"}));

  // A stream takes whole units only: a lone last byte is dropped.
  TKMemoryStream odd;
  // The literal is split because a hex escape takes as many hex digits as follow, and "A" is one.
  odd.Write("\xFF\xFE" "A\0B", 5);
  EXPECT_TRUE(l.LoadFromStream(&odd));
  EXPECT_EQ(Items(l), (Lines{"A"}));

  TKMemoryStream empty;
  EXPECT_TRUE(l.LoadFromStream(&empty));
  EXPECT_EQ(l.GetCount(), 0);

  TempDir d;
  TFile missing(d.path() + "/none", fOpenRead);
  l.Add("z");
  EXPECT_FALSE(l.LoadFromStream(&missing));
}

TEST(StringList, SavesAsEightBitCrLfText) {
  TempDir d;
  TKStringList l;
  Fill(l, {"one", "", "three"});
  EXPECT_TRUE(l.SaveToFile(d.path() + "\\Out.Txt"));
  // Read with the exact spelling, which shows that a newly created file keeps the case it was
  // given.
  EXPECT_EQ(ReadFileBytes(d.path() + "/Out.Txt"), "one\r\n\r\nthree\r\n");
  TKStringList back;
  EXPECT_TRUE(back.LoadFromFile(d.path() + "/OUT.TXT"));
  EXPECT_EQ(Items(back), (Lines{"one", "", "three"}));
  // Saving does not create missing directories; it reports failure.
  EXPECT_FALSE(l.SaveToFile(d.path() + "/no/such/dir/x.txt"));
}

// Each entry takes 256 counted bytes whatever its length, so three entries cost 768 and a text of
// 300 characters is cut to 255. Unlike TKStringList, IndexOf here is case-sensitive.
TEST(TextList, FixedSlotsOfAtMost255Characters) {
  int32_t before = MemAllocatedBytes;
  {
    TKTextList t;
    t.Add("alpha");
    t.Add(std::string(300, 'x'));
    t.Add("");
    EXPECT_EQ(t.Count(), 3);
    EXPECT_EQ(MemAllocatedBytes, before + 3 * 256);
    EXPECT_EQ(t.Get(0), "alpha");
    EXPECT_EQ(t.Get(1), std::string(255, 'x'));
    EXPECT_EQ(t.Get(2), "");
    EXPECT_EQ(t.Get(3), "");
    EXPECT_EQ(t.Get(-1), "");
    EXPECT_EQ(t.IndexOf("alpha"), 0);
    EXPECT_EQ(t.IndexOf("ALPHA"), -1);
    EXPECT_EQ(t.IndexOf(""), 2);
    t.Put(0, "beta");
    // An index equal to the count is ignored; Put does not append.
    t.Put(3, "ignored");
    EXPECT_EQ(t.Get(0), "beta");
    EXPECT_EQ(t.Count(), 3);

    TKTextList u;
    u.AddRange(t);
    EXPECT_EQ(u.Count(), 3);
    EXPECT_EQ(u.Get(1).size(), 255u);
    u.Clear();
    EXPECT_EQ(u.Count(), 0);
  }
  EXPECT_EQ(MemAllocatedBytes, before);
}
