/*
 * These tests pin down the text, path, file, environment and date helpers that the rest of the
 * program builds on. Text helpers are checked with literal inputs and expected results, several of
 * them in tables that run one input through related functions so that their rules can be compared.
 * File helpers work on a fresh temporary folder per test, with names that mix backslashes, slashes
 * and letter case, since lookups have to find existing entries in spite of those differences.
 * Results on disk are partly confirmed through the support library instead of the helpers under
 * test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "support/tempdir.h"

namespace {

TEST(CaseAndBlanks, Table) {
  EXPECT_EQ("ABC-\xe4Z", UpperCaseText("abC-\xe4z"));  // only ASCII letters change
  EXPECT_EQ("abc-\xc4z", LowerCaseText("ABc-\xc4Z"));
  std::string s = "mixed Case";
  UpperCaseInPlace(s);
  EXPECT_EQ("MIXED CASE", s);
  EXPECT_EQ('Q', UpperCaseChar('q'));
  EXPECT_EQ('q', LowerCaseChar('Q'));
  EXPECT_EQ('1', UpperCaseChar('1'));

  EXPECT_EQ("a b", TrimText(" \ta b\r\n"));
  EXPECT_EQ("", TrimText(" \t\r\n "));
  // The control bytes 0x01 and 0x1f are trimmed like a space. Trimming stops at 0xa0, which would
  // be negative in a signed char, so the comparison has to be made on unsigned values.
  EXPECT_EQ("\xa0x\xa0", TrimText("\x01\xa0x\xa0\x1f"));  // bytes above 127 are not blanks
  std::string t = "  key\t";
  TrimInPlace(t);
  EXPECT_EQ("key", t);
  t = " Name ";
  TrimUpperInPlace(t);
  EXPECT_EQ("NAME", t);
  // Just the space character is removed, wherever it stands; the tab between b and c stays.
  EXPECT_EQ("ab\tc", RemoveSpaces(" a b\tc "));

  // A letter is raised at the start and after the given separator, and the others are lowered, so
  // "hELLO" becomes "Hello".
  EXPECT_EQ("Hello World", CapitalizeWords("hELLO wORLD", ' '));
  EXPECT_EQ("Big_Gun", CapitalizeWords("BIG_GUN", '_'));
  EXPECT_EQ("Ab-Cd", CapitalizeWords("AB-CD", '-'));
  EXPECT_EQ("", CapitalizeWords("", ' '));
}

TEST(Splitting, SplitVariants) {
  // With the separator present both halves are trimmed: "key = value" gives "key" and "value". The
  // split happens at the first separator, so "a=b=c" leaves "b=c" as the second half. Without it
  // the first half is the whole text and the second is empty.
  struct {
    std::string text, sep, first, second;
  } cases[] = {
      {"key = value", "=", "key", "value"},
      {"novalue", "=", "novalue", ""},
      {" spaced ", "=", " spaced ", ""},  // untrimmed without the separator
      {"a=b=c", "=", "a", "b=c"},
      {"=x", "=", "", "x"},
  };
  // The string and the character variants, and the two functions that return one half, must agree
  // on the same table row.
  for (const auto& c : cases) {
    std::string a, b;
    SplitText(c.text, c.sep, a, b);
    EXPECT_EQ(c.first, a) << c.text;
    EXPECT_EQ(c.second, b) << c.text;
    SplitTextAtChar(c.text, a, b, c.sep[0]);
    EXPECT_EQ(c.first, a) << c.text;
    EXPECT_EQ(c.second, b) << c.text;
    EXPECT_EQ(c.first, TextBefore(c.text, c.sep));
    EXPECT_EQ(c.second, TextAfter(c.text, c.sep));
  }
  std::string a, b;
  charset_t set = CharSetOf(" \t=");
  // The split is at the tab, the first character found in the set. The space after it belongs to
  // the second half and is trimmed away, which leaves "12".
  SplitTextAtCharSet("name\t 12", a, b, set);
  EXPECT_EQ("name", a);
  EXPECT_EQ("12", b);
  EXPECT_EQ("name", TextBeforeCharSet("name=12", set));
  EXPECT_EQ("whole", TextBeforeCharSet("whole", set));
}

TEST(Splitting, PartsAndTokens) {
  // Unlike TextBefore, this variant keeps the blank in front of the separator.
  EXPECT_EQ("a ", TextBeforeChar("a =b", '='));
  EXPECT_EQ("abc", TextBeforeChar("abc", '='));
  EXPECT_EQ("wad", TextAfterLast("a.b.wad", "."));
  // Without the separator the whole text comes back, whereas TextAfter returns an empty string in
  // that case.
  EXPECT_EQ("abc", TextAfterLast("abc", "."));

  // Leading blanks are skipped first. A quoted token runs to the closing quote and may hold
  // spaces; if that quote is missing, the rest of the text is the token.
  EXPECT_EQ("My Game", FirstToken("  \"My Game\" -x"));
  EXPECT_EQ("-file", FirstToken("-file a.wad"));
  EXPECT_EQ("open", FirstToken(" \"open"));
  EXPECT_EQ("single", FirstToken(" single "));
  EXPECT_EQ("", FirstToken(""));

  EXPECT_EQ("abc", RemoveQuotes("\"abc\""));
  // A quote is taken off each end independently, so an unpaired one goes too, while a quote inside
  // the text stays.
  EXPECT_EQ("abc", RemoveQuotes("\"abc"));
  EXPECT_EQ("abc", RemoveQuotes("abc\""));
  EXPECT_EQ("", RemoveQuotes("\""));
  EXPECT_EQ("a\"b", RemoveQuotes("a\"b"));

  EXPECT_EQ("ab", TextLeft("abc", 2));
  EXPECT_EQ("abc", TextLeft("abc", 5));
  // Counts are clamped: a negative or zero count gives an empty string, and one larger than the
  // text gives the whole text.
  EXPECT_EQ("", TextLeft("abc", -1));
  EXPECT_EQ("bc", TextRight("abc", 2));
  EXPECT_EQ("abc", TextRight("abc", 5));
  EXPECT_EQ("", TextRight("abc", 0));
}

// Takes ownership of the list and deletes it after copying, so a split or search result can be
// passed in directly without leaking.
std::vector<std::string> Items(TKStringList* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list->Count(); i++) out.push_back(list->Get(i));
  delete list;
  return out;
}

TEST(Splitting, ToList) {
  using V = std::vector<std::string>;
  const charset_t set = CharSetOf(" ,");
  // Neighbouring separators yield no empty items: the blank and two commas between b and c count
  // as one gap.
  EXPECT_EQ((V{"a", "b", "c"}), Items(SplitTextToList(" a, b ,,c ", set)));
  EXPECT_EQ((V{"a", "b\t"}), Items(SplitTextToList("a,b\t", set)));  // the last piece is untrimmed
  EXPECT_EQ((V{"x"}), Items(SplitTextToList("x", set)));
  EXPECT_EQ(V{}, Items(SplitTextToList("", set)));
  EXPECT_EQ(V{}, Items(SplitTextToList(" , ,", set)));
  // A piece that is ended by a separator does get trimmed, so the tab goes here, in contrast to
  // the unterminated "b\t" above.
  EXPECT_EQ((V{"word"}), Items(SplitTextToList("word\t;", CharSetOf(";"))));
}

TEST(FileNames, NameParts) {
  EXPECT_EQ("a\\b\\c", SlashesToBackslashes("a/b\\c"));
  // Besides turning slashes into backslashes, this collapses a run of them into one, also at the
  // start of the path.
  EXPECT_EQ("a\\b\\c\\d", NormalizePath("a//b/c\\\\d"));
  EXPECT_EQ("\\x", NormalizePath("\\\\x"));
  EXPECT_EQ("f.wad", PathFileName("DATA\\x/f.wad"));
  EXPECT_EQ("", PathFileName("DATA\\"));

  // The folder keeps its last separator, so folder plus name gives back the path. A colon ends the
  // folder part as well, as in "::ZORV_DATA.WAD". The extension starts at the last dot of the name
  // and includes it; a dot in a folder name, as in "dir.d\\noext", does not count.
  struct {
    const char* path;
    const char* name;
    const char* folder;
    const char* ext;
  } cases[] = {
      {"DATA\\SAVES\\save1.zsg", "save1.zsg", "DATA\\SAVES\\", ".zsg"},
      {"c:\\zorvdata\\x.ini", "x.ini", "c:\\zorvdata\\", ".ini"},
      {"/home/u/ZORV.ZVD", "ZORV.ZVD", "/home/u/", ".ZVD"},
      {"noext", "noext", "", ""},
      {"dir.d\\noext", "noext", "dir.d\\", ""},
      {"a.tar.gz", "a.tar.gz", "", ".gz"},
      {"::ZORV_DATA.WAD", "ZORV_DATA.WAD", "::", ".WAD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.name, GetFileName(c.path)) << c.path;
    EXPECT_EQ(c.folder, GetFilePath(c.path)) << c.path;
    EXPECT_EQ(c.ext, GetFileExt(c.path)) << c.path;
  }
}

TEST(FileNames, FullPath) {
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  std::string here = cwd;
  EXPECT_EQ(here + "/DATA/LOGS/x.log", GetFullPath("DATA\\LOGS\\x.log"));
  // The dot parts are resolved in order: "a" is cancelled by "..", "." is dropped, and "b" remains
  // below the current folder.
  EXPECT_EQ(here + "/b", GetFullPath("a\\..\\.\\b"));
  EXPECT_EQ("/usr/lib", GetFullPath("/usr/share/../lib"));
  // Going up from the root stays at the root.
  EXPECT_EQ("/", GetFullPath("/.."));
  EXPECT_EQ("/tmp/", GetFullPath("/tmp/"));
  // An empty name stays empty; it does not turn into the current folder.
  EXPECT_EQ("", GetFullPath(""));
}

TEST(Files, TestsCreateDelete) {
  testsupport::TempDir dir;
  dir.write("Data/Zorv.Zvd", "12345");
  // The folder's real path is joined to a Windows style tail, so the helpers have to cope with
  // both separators in one name.
  const std::string base = dir.path() + "\\";
  EXPECT_TRUE(FileExists(base + "DATA\\ZORV.ZVD"));
  EXPECT_TRUE(FileExists(dir.path() + "/data/zorv.zvd"));
  EXPECT_FALSE(FileExists(base + "DATA"));  // a folder is not a file
  EXPECT_TRUE(DirExists(base + "data"));
  EXPECT_FALSE(DirExists(base + "DATA\\ZORV.ZVD"));
  EXPECT_FALSE(FileExists(base + "missing.wad"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(5, FileSizeOf(base + "DATA\\zorv.zvd"));
  // A missing file and a folder both report 0, so a size of 0 alone does not tell whether a file
  // exists.
  EXPECT_EQ(0, FileSizeOf(base + "missing.wad"));
  EXPECT_EQ(0, FileSizeOf(base + "DATA"));

  DeleteFileIfExists(base + "DATA\\ZORV.ZVD");
  // The qualified name picks the support library's check with the exact spelling, independent of
  // the helper of the same name.
  EXPECT_FALSE(testsupport::FileExists(dir.file("Data/Zorv.Zvd")));
  DeleteFileIfExists(base + "DATA\\ZORV.ZVD");  // gone: nothing happens
  DeleteFileIfExists(base + "DATA");            // folders are left alone
  EXPECT_TRUE(DirExists(base + "DATA"));

  // An existing folder found in another case is reused, not doubled.
  EXPECT_TRUE(MakeDirectory(base + "DATA\\SAVES"));
  // The new folder keeps the case that was asked for, inside the existing "Data".
  EXPECT_TRUE(DirExists(dir.path() + "/Data/SAVES"));
  EXPECT_FALSE(MakeDirectory(base + "data\\saves"));  // exists already
  EXPECT_FALSE(MakeDirectory(base + "A\\B"));         // parent missing

  // Missing levels are created one after the other, where MakeDirectory refuses a missing parent.
  // The trailing backslash is accepted.
  EnsureDirectory(base + "DATA\\SCREENSHOTS\\PNG\\");
  EXPECT_TRUE(DirExists(dir.path() + "/Data/SCREENSHOTS/PNG"));
  EnsureDirectory(base + "x\\y\\z");
  EXPECT_TRUE(DirExists(dir.path() + "/x/y/z"));
  EnsureDirectory(base + "x\\y\\z");  // exists: nothing happens
  dir.write("plain", "f");
  EnsureDirectory(base + "plain\\sub");  // cannot be made: no error
  EXPECT_FALSE(DirExists(base + "plain\\sub"));
}

// Mode 0 creates or empties a file, 1 opens it for reading and 2 for reading and writing. Modes 1
// and 2 need an existing file.
TEST(Files, FileRecords) {
  testsupport::TempDir dir;
  const std::string name = dir.path() + "\\Out.Bin";
  filerec_t f;
  EXPECT_FALSE(OpenFileRec(f, name, 1));  // does not exist yet
  EXPECT_FALSE(OpenFileRec(f, name, 2));
  EXPECT_FALSE(OpenFileRec(f, name, 3));  // no such mode
  EXPECT_FALSE(f.IsOpen());
  // On a closed record the byte count and the size are reported as -1, which keeps failure apart
  // from a real 0.
  EXPECT_EQ(-1, FileRecWrite(f, "x", 1));
  EXPECT_EQ(-1, FileRecSize(f));

  ASSERT_TRUE(OpenFileRec(f, name, 0));
  EXPECT_EQ(6, FileRecWrite(f, "abcdef", 6));
  EXPECT_EQ(6, FileRecSize(f));
  CloseFileRec(f);

  ASSERT_TRUE(OpenFileRec(f, dir.path() + "/OUT.BIN", 1));
  char buf[8] = {};
  EXPECT_TRUE(FileRecSeek(f, 2));
  // Seeking to 2 in a 6-byte file leaves 4 bytes, so a request for 8 is cut short and returns 4.
  EXPECT_EQ(4, FileRecRead(f, buf, 8));
  EXPECT_EQ("cdef", std::string(buf, 4));
  EXPECT_EQ(-1, FileRecWrite(f, "z", 1));  // read only

  ASSERT_TRUE(OpenFileRec(f, name, 2));  // the open record is closed first
  // Opening in mode 2 starts at position 0 and truncates nothing, so just the first byte of
  // "abcdef" is replaced.
  EXPECT_EQ(1, FileRecWrite(f, "Z", 1));
  CloseFileRec(f);
  EXPECT_EQ("Zbcdef", testsupport::ReadFileBytes(dir.file("Out.Bin")));

  ASSERT_TRUE(OpenFileRec(f, name, 0));  // create empties it
  CloseFileRec(f);
  EXPECT_EQ(0, FileSizeOf(name));
  EXPECT_FALSE(OpenFileRec(f, dir.path(), 1));  // a folder is no file
}

TEST(Files, Searches) {
  testsupport::TempDir dir;
  dir.write("b.wad", "");
  dir.write("A.WAD", "");
  dir.write("c.pk3", "");
  dir.write("readme", "");
  dir.mkdir("Sub.d");
  const std::string base = dir.path() + "\\";
  EXPECT_EQ("A.WAD", FindFirstMatch(base + "*.wad"));
  EXPECT_EQ("c.pk3", FindFirstMatch(base + "?.PK3"));
  // The folder's own "." entry matches this mask and sorts first, so a caller looking for files
  // has to skip it.
  EXPECT_EQ(".", FindFirstMatch(base + "*.*"));
  EXPECT_EQ("readme", FindFirstMatch(base + "read*.*"));  // "name.*" also matches "name"
  EXPECT_EQ("Sub.d", FindFirstMatch(base + "sub.D"));
  EXPECT_EQ("", FindFirstMatch(base + "*.zip"));
  EXPECT_EQ("", FindFirstMatch(base + "nofolder\\*.*"));
  EXPECT_EQ("*.*", FileMaskOrAll(""));
  EXPECT_EQ("*.wad", FileMaskOrAll("*.wad"));

  std::vector<std::string> all = Items(FindAllMatches(base + "*.*"));
  // The order ignores case: plain byte order would put "Sub.d" before "b.wad".
  EXPECT_EQ((std::vector<std::string>{".", "..", "A.WAD", "b.wad", "c.pk3", "readme", "Sub.d"}), all);
  EXPECT_EQ((std::vector<std::string>{"A.WAD", "b.wad"}), Items(FindAllMatches(base + "*.WAD")));
  EXPECT_TRUE(Items(FindAllMatches(base + "none\\*.*")).empty());

  // An empty mask searches the current folder.
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
  // The current folder belongs to the whole process, so the results are stored and the old folder
  // is restored before anything is compared.
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  std::string first = FindFirstMatch("");
  std::string wad = FindFirstMatch("B.*");
  ASSERT_EQ(0, chdir(cwd));
  EXPECT_EQ(".", first);
  EXPECT_EQ("b.wad", wad);
}

TEST(Environment, Values) {
  setenv("ZORV_TEST_VALUE", "  spaced value \t", 1);
  EXPECT_EQ("spaced value", GetEnvValue("ZORV_TEST_VALUE"));
  unsetenv("ZORV_TEST_VALUE");
  EXPECT_EQ("", GetEnvValue("ZORV_TEST_VALUE"));
  // 2046 characters is the longest value that is returned. One more gives an empty string, not a
  // shortened value.
  setenv("ZORV_TEST_VALUE", std::string(2046, 'a').c_str(), 1);
  EXPECT_EQ(2046u, GetEnvValue("ZORV_TEST_VALUE").size());
  setenv("ZORV_TEST_VALUE", std::string(2047, 'a').c_str(), 1);
  EXPECT_EQ("", GetEnvValue("ZORV_TEST_VALUE"));
  unsetenv("ZORV_TEST_VALUE");
}

TEST(DateTime, FormatLetters) {
  datetime_t t;
  t.year = 2026;
  t.month = 3;
  t.day = 7;
  t.hour = 9;
  t.minute = 5;
  t.second = 4;
  t.millisecond = 42;
  // A doubled letter pads to two digits and a single one does not. "m" means the month, but
  // directly after an hour it means the minute: in "yy-m-d h:mm" the first gives 3 and the second
  // 05. "n" is the minute in any position tested here, and "zzz" pads 42 to 042.
  EXPECT_EQ("20260307", DateTimeToText("yyyymmdd", t));
  EXPECT_EQ("090504042", DateTimeToText("hhnnsszzz", t));
  EXPECT_EQ("26-3-7 9:05", DateTimeToText("yy-m-d h:mm", t));
  // Text in single or double quotes is copied as it stands, so the h inside the quotes is not read
  // as an hour.
  EXPECT_EQ("at 09h", DateTimeToText("'at' hh'h'", t));
  EXPECT_EQ("Zorv3D_20260307_090504.log", DateTimeToText("\"Zorv3D_\"yyyymmdd\"_\"hhnnss\".log\"", t));

  // The clock cannot be predicted, so only ranges are checked.
  datetime_t now = CurrentDateTime();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
}

TEST(SafeFileNameText, Table) {
  // Letters are raised and digits kept, while another byte becomes its two hex digits: '-' is
  // 0x2D, hence "AB" + "2D" + "1".
  EXPECT_EQ("AB2D1", SafeFileNameText("ab-1"));
  // The length 4 is given because the text starts with a zero byte, at which a plain literal would
  // end.
  EXPECT_EQ("00FF20Z", SafeFileNameText(std::string("\x00\xff z", 4)));
  EXPECT_EQ("", SafeFileNameText(""));
}

TEST(Boxes, HoldTheirValue) {
  TString s("PLAYPAL");
  TInteger i(-7);
  TFloat f(1.5f);
  EXPECT_EQ("PLAYPAL", s.str);
  EXPECT_EQ(-7, i.intnum);
  EXPECT_EQ(1.5f, f.floatnum);
  TInteger* owned = new TInteger(3);
  // The pointer is passed by reference and cleared after the delete, which makes the second call
  // harmless.
  FreeAndNil(owned);
  EXPECT_EQ(nullptr, owned);
  FreeAndNil(owned);  // null: nothing to free
}

}  // namespace
