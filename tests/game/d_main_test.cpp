// Start-up services: the data-file search and the game directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/m_defaults.h"
#include "game/d_main.h"
#include "game/d_wadfallback.h"
#include "support/capture.h"
#include "support/tempdir.h"

namespace {

// Each check switches off the folder group that won the one before, so the next group in the order
// shows: HEKTWADDIR, then HEKTWADPATH, then additionalwadpaths.
TEST(DataFileSearch, FoldersAreTriedInTheirOrderAndNamesWithoutCase) {
  testsupport::TempDir d;
  for (const char* f : {"dir/DATA.WAD", "path1/x.txt", "path2/data.wad", "extra/Data.Wad"}) d.write(f, "x");
  const std::string saveddir = searchhektwaddir ? "1" : "0", savedextra = additionalwadpaths;
  const bool savedpath = searchhektwadpath, savedsteam = searchsteampaths;
  setenv("HEKTWADDIR", d.file("dir").c_str(), 1);
  // Two folders joined by a semicolon, the second with a closing slash. path1 holds only x.txt, so
  // the search has to go on to path2.
  setenv("HEKTWADPATH", (d.file("path1") + ";" + d.file("path2") + "/").c_str(), 1);
  additionalwadpaths = d.file("extra");
  searchhektwaddir = searchhektwadpath = true;
  // Off, so that a game installed on the test machine cannot answer instead of the folders made
  // here.
  searchsteampaths = false;

  // Reduces a result to the upper-case name of its folder: for ".../dir/DATA.WAD" the path part is
  // ".../dir/", and without its last slash the file name of that is "dir", giving "DIR".
  auto found = [&](const std::string& name) {
    const std::string p = D_SearchDataFile(name);
    return p == name ? std::string("unchanged") : UpperCaseText(GetFileName(GetFilePath(p).substr(0, GetFilePath(p).size() - 1)));
  };
  EXPECT_EQ(found("data.wad"), "DIR");
  EXPECT_EQ(found("some/folder/data.wad"), "DIR") << "the bare name is searched";
  searchhektwaddir = false;
  EXPECT_EQ(found("DATA.WAD"), "PATH2");
  searchhektwadpath = false;
  EXPECT_EQ(found("data.wad"), "EXTRA");
  EXPECT_EQ(found("none.wad"), "unchanged");
  // A file at the path given wins over every folder.
  d.write("local.wad", "x");
  EXPECT_EQ(D_SearchDataFile(d.file("local.wad")), d.file("local.wad"));

  unsetenv("HEKTWADDIR");
  unsetenv("HEKTWADPATH");
  // The settings are globals shared with the other tests of the program, so they go back to their
  // saved values.
  searchhektwaddir = saveddir == "1";
  searchhektwadpath = savedpath;
  searchsteampaths = savedsteam;
  additionalwadpaths = savedextra;
}

TEST(FallbackWad, TheSampleFirstThenByNameAndOnlyRealWads) {
  // None of these files exists here: the order comes from the names alone, and notawad.wad keeps
  // its place in it.
  EXPECT_EQ(D_FallbackWadOrder({"b.wad", "Zorvsample.WAD", "A.wad", "notawad.wad"}),
            (std::vector<std::string>{"Zorvsample.WAD", "A.wad", "b.wad", "notawad.wad"}));
  EXPECT_EQ(D_FallbackWadOrder({}), std::vector<std::string>{});

  testsupport::TempDir d;
  // Builds the 12 header bytes: the tag, then count and offset with the low byte first, so 4000
  // becomes A0 0F 00 00.
  auto header = [](const char* tag, uint32_t count, uint32_t offset) {
    std::string h(tag, 4);
    for (uint32_t v : {count, offset})
      for (int i = 0; i < 4; i++) h += char((v >> (8 * i)) & 0xFF);
    return h;
  };
  struct case_t {
    const char* name;
    std::string bytes;
    const char* fault;  // empty: a WAD
  };
  // A directory entry takes 16 bytes. one.wad ends at 12 + 16 = 28, just its size; past.wad has
  // the same 28 bytes but two entries would need 44. far.wad fails on its offset alone, with no
  // entries.
  const case_t cases[] = {
      {"empty.wad", header("IWAD", 0, 12), ""},
      {"one.wad", header("PWAD", 1, 12) + std::string(16, '\0'), ""},
      {"text.wad", "just text, no header here", "has no IWAD or PWAD tag"},
      {"short.wad", "IWAD", "is too short for a WAD header"},
      {"past.wad", header("IWAD", 2, 12) + std::string(16, '\0'), "has a directory outside the file"},
      {"far.wad", header("IWAD", 0, 4000), "has a directory outside the file"},
  };
  for (const case_t& c : cases) {
    d.write(c.name, c.bytes);
    std::string fault;
    EXPECT_EQ(D_IsWadFile(d.file(c.name), fault), *c.fault == 0) << c.name;
    EXPECT_EQ(fault, c.fault) << c.name;
  }
  std::string fault;
  EXPECT_FALSE(D_IsWadFile(d.file("none.wad"), fault));
  EXPECT_EQ(fault, "can not be opened");
}

TEST(TextToNumber, OnlyWholeDecimalNumbersCount) {
  // 99 is the fallback handed in, so a want of 99 means the text was refused. "1x" is not read as
  // 1, and 99999999999 does not fit in an int32_t.
  struct {
    const char* text;
    int32_t want;
  } cases[] = {{"12", 12}, {"-3", -3}, {"+7", 7}, {"", 99}, {"x", 99}, {"1x", 99}, {"-", 99}, {"99999999999", 99}};
  for (const auto& c : cases) EXPECT_EQ(D_TextToNumber(c.text, 99), c.want) << c.text;
}

}  // namespace
