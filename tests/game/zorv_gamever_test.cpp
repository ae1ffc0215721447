// The edition of the data file, the save folders and the map counts.
#include <gtest/gtest.h>

#include <filesystem>

#include "Base/d_pelkor_helpers.h"
#include "Base/m_argv.h"
#include "game/game_fixture.h"
#include "game/zorv_gamever.h"
#include "resources/w_wadreader.h"
#include "support/capture.h"

namespace {

class GameVersion : public GameFlow {
 protected:
  // The edition's name and language are globals, so they are reset here before the base fixture
  // goes down and do not reach the next test.
  void TearDown() override {
    ZORV_ResetGameVersion();
    GameFlow::TearDown();
  }
};

TEST_F(GameVersion, KnownChecksumsNameTheEditionAndOthersTheChecksum) {
  // An unknown checksum takes row 6 and becomes part of the short name itself, which keeps the
  // saves of different unknown data files apart.
  struct {
    const char* checksum;
    int32_t row;
    const char* shortname;
    uint8_t language;
    const char* description;
  } cases[] = {
      {"c0314f5a", 0, "ZORV_SK", 1, "Zorv v1.0 Shareware (CHINESE)"},
      {"EC408AEF", 1, "ZORV_RK", 1, "Zorv v1.0 Registered (CHINESE)"},  // any case
      {"8075888a", 5, "ZORV_REW", 0, "Zorv v1.0 Registered (ENGLISH) (WAD)"},
      {"DEADBEEF", 6, "ZORV_DEADBEEF", 0, "Game mode indeterminate"},
  };
  for (const auto& c : cases) {
    ZORV_ResetGameVersion();
    EXPECT_EQ(ZORV_IdentifyGameVersion(c.checksum), c.row) << c.checksum;
    EXPECT_EQ(zorvgamename, c.shortname);
    EXPECT_EQ(zorvlanguage, c.language);
    EXPECT_EQ(ZORV_GetGameDescription(c.checksum), c.description);
  }
  // The save folder is built from the short name with backslashes, whatever the platform;
  // M_WritableFileName turns it into the path that must exist on disk.
  ZORV_IdentifyGameVersion("DEADBEEF");
  const std::string folder = ZORV_GetSaveGameDirectory();
  EXPECT_EQ(folder, "DATA\\SAVES\\ZORV_DEADBEEF\\");
  EXPECT_TRUE(DirExists(M_WritableFileName(folder)));
}

TEST_F(GameVersion, EpisodeMapsCountFromMapOneUpToTheFirstGap) {
  // E2M5 is missing, so E2M6 does not count and episode 2 has 4 maps; episode 3 has no map 1 and
  // gets 0.
  LoadMaps({"E1M1", "E2M1", "E2M2", "E2M3", "E2M4", "E2M6", "E3M2"});
  ZORV_CheckEpisodeMaps();
  EXPECT_EQ(episodemaps[0], 1);
  EXPECT_EQ(episodemaps[1], 4);
  EXPECT_EQ(episodemaps[2], 0);
}

TEST_F(GameVersion, AddOnsWithMapsGetASafeSaveFolderOfTheirOwn) {
  struct {
    const char* file;
    const char* lump;
    bool maps;
  } cases[] = {
      {"plain.wad", "TITLEPIC", false}, {"e.wad", "e2m5", true},   {"map.wad", "MAP07", true},
      {"long.wad", "E1M10", false},     {"bad.wad", "MAPX1", false}, {"my level.v2.wad", "MAP01", true},
  };
  for (const auto& c : cases) {
    ZORV_ResetGameVersion();
    const std::string path = testsupport::WadBuilder().lump(c.lump, "x").save(dir, c.file);
    EXPECT_EQ(ZORV_ScanAddonMaps(path), c.maps) << c.file;
    // A file without a valid map name leaves the default game name, and so the usual save folder,
    // in place.
    if (!c.maps) {
      EXPECT_EQ(zorvgamename, "ZORV") << c.file;
      continue;
    }
    // The name ends at the first dot and blanks become underscores: "my level.v2.wad" gives
    // "my_level", followed by an underscore and the directory checksum.
    std::string base = c.file;
    base.resize(base.find('.'));
    for (char& ch : base)
      if (ch == ' ') ch = '_';
    EXPECT_EQ(zorvgamename, base + "_" + W_WadDirectoryCRC32(path)) << c.file;
    for (char ch : zorvgamename)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-') << zorvgamename;
  }
}

}  // namespace
