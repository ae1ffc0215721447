// Start-up services: the data-file search and the game directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Base/d_pelkor_helpers.h"
#include "Base/m_defaults.h"
#include "game/d_main.h"
#include "support/capture.h"
#include "support/tempdir.h"

namespace {

TEST(DataFileSearch, FoldersAreTriedInTheirOrderAndNamesWithoutCase) {
  testsupport::TempDir d;
  for (const char* f : {"dir/DATA.WAD", "path1/x.txt", "path2/data.wad", "extra/Data.Wad"}) d.write(f, "x");
  const std::string saveddir = searchhektwaddir ? "1" : "0", savedextra = additionalwadpaths;
  const bool savedpath = searchhektwadpath, savedsteam = searchsteampaths;
  setenv("HEKTWADDIR", d.file("dir").c_str(), 1);
  setenv("HEKTWADPATH", (d.file("path1") + ";" + d.file("path2") + "/").c_str(), 1);
  additionalwadpaths = d.file("extra");
  searchhektwaddir = searchhektwadpath = true;
  searchsteampaths = false;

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
  searchhektwaddir = saveddir == "1";
  searchhektwadpath = savedpath;
  searchsteampaths = savedsteam;
  additionalwadpaths = savedextra;
}

TEST(TextToNumber, OnlyWholeDecimalNumbersCount) {
  struct {
    const char* text;
    int32_t want;
  } cases[] = {{"12", 12}, {"-3", -3}, {"+7", 7}, {"", 99}, {"x", 99}, {"1x", 99}, {"-", 99}, {"99999999999", 99}};
  for (const auto& c : cases) EXPECT_EQ(D_TextToNumber(c.text, 99), c.want) << c.text;
}

}  // namespace
