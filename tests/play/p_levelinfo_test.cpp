/*
 * Checks the music table read from MUSINFO text, the map objects that change music when a player
 * enters their sector, and the level-info names that remember the choice. Parsed entries go into
 * the global musinfo; A_MusicChanger looks its id up there for the current map, counts down and
 * then calls the music hook. The fixture replaces that hook with one that records the numbers, so
 * no sound is needed. The last test sends the names through a saved world and back.
 */
#include <gtest/gtest.h>

#include "actordef/p_customparams.h"
#include "mover_fixture.h"
#include "play/p_levelinfo.h"
#include "play/p_saveg.h"
#include "resources/sounds.h"

namespace {

using testsupport::Corridor;

// The hook is a lambda without captures and cannot reach the fixture, so it records the music
// numbers here.
std::vector<int32_t> musicchanges;

class MusicInfoTest : public MoverTest {
 protected:
  void SetUp() override {
    MoverTest::SetUp();
    musicchanges.clear();
    playhooks.changemusic = [](int32_t n, bool looping) {
      EXPECT_TRUE(looping);
      musicchanges.push_back(n);
    };
    musinfo.clear();
  }
  void TearDown() override {
    musinfo.clear();
    P_FreeLevelInfos();
    // Cuts the music list back to the built-in entries, so names added by one test do not stay for
    // the next.
    nummusic = NUMMUSIC_BUILTIN;
    MoverTest::TearDown();
  }
  static int32_t Music(const char* name) { return S_GetMusicNumForName(name); }
};

// A repeated map and id replaces the earlier entry in its place, so SONG5 stands first. A number
// before any map name ends the parsing with nothing stored. After the refused id 65, "X SONG3"
// adds no entry and MAP01 is still the current map when "0 SONG4" follows. Names are stored in
// capitals.
TEST_F(MusicInfoTest, MusInfoText) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> entries;  // map id music
    const char* message;
  };
  const Case cases[] = {
      {"two songs, the first replaced", "E1M1 1 SONG2 2 SONG3\r\nE2M3 1 SONG4\r\nE1M1 1 SONG5",
       {"E1M1 1 SONG5", "E1M1 2 SONG3", "E2M3 1 SONG4"}, nullptr},
      {"a leading number", "1 SONG2 E1M1 2 SONG3", {}, "Map name expected but token \"1\" found"},
      {"ids outside 0 to 64", "MAP01 65 SONG2 X SONG3 0 SONG4", {"MAP01 0 SONG4"},
       "Invalid music id \"65\" found, expected number in range [0, 64]"},
      {"lower case", "e1m1 3 song6", {"E1M1 3 SONG6"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    musinfo.clear();
    P_ParseMusInfo(c.text);
    std::vector<std::string> entries;
    for (const musinfo_t& m : musinfo) {
      entries.push_back(m.mapname + " " + std::to_string(m.id) + " " + m.musicname);
      EXPECT_EQ(m.musicnum, Music(m.musicname.c_str()));
    }
    EXPECT_EQ(entries, c.entries);
    const std::string out = Output();
    if (c.message)
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    else
      EXPECT_EQ(out, "");
  }
  musinfo.clear();
  P_ParseMusInfo("E1M1 1 SONG2");
  EXPECT_EQ(P_FindMusInfo(1, "e1m1"), Music("SONG2"));
  EXPECT_EQ(P_FindMusInfo(2, "E1M1"), -1);
  EXPECT_EQ(P_FindMusInfo(1, "E1M2"), -1);
}

TEST_F(MusicInfoTest, TableIsFullAt1024) {
  // The map names all differ, so no entry replaces another and the table really fills up.
  for (int32_t i = 0; i < MAXMUSINFO; i++) P_AddMusInfo("MAP" + std::to_string(i), 1, "SONG2");
  Output();
  P_AddMusInfo("E1M1", 1, "SONG3");
  EXPECT_EQ(int32_t(musinfo.size()), MAXMUSINFO);
  EXPECT_NE(Output().find("(1024 entries), music SONG3 of map E1M1 dropped"), std::string::npos);
}

// A music changer in section 1 with id 2 of the current map; the player
// walks in and out.
TEST_F(MusicInfoTest, MusicChangerCountsDownWhileThePlayerStays) {
  Start(Corridor({Section(0, 128), Section(0, 128)}));
  levelmapname = "E1M1";
  P_ParseMusInfo("E1M1 2 SONG7");
  mobj_t* changer = Spawn(NewType(MF_NOBLOCKMAP), 190, 64);
  P_SetMobjCustomParam(changer, "MUSINFOPARAM", 2);
  mobj_t* mo = PlayerBody(64, 64);
  // Calling the action directly, without running the level, makes the number of runs exact.
  auto runs = [&](int n) {
    for (int i = 0; i < n; i++) A_MusicChanger(changer, nullptr);
  };
  auto move = [&](int32_t x) { P_TeleportMove(mo, x * FRACUNIT, 64 * FRACUNIT); };

  runs(5);
  // 99 would come back if the parameter had never been set, so -1 shows that the changer itself
  // stored its idle value.
  EXPECT_EQ(P_GetMobjCustomParam(changer, "COUNTDOWN", 99), -1) << "nobody there";
  move(170);
  runs(12);
  move(64);
  runs(1);
  EXPECT_EQ(P_GetMobjCustomParam(changer, "COUNTDOWN", 99), -1) << "left early: cancelled";
  EXPECT_TRUE(musicchanges.empty());
  move(170);
  // The first run notices the player and starts the countdown, the next 30 use it up, and the 32nd
  // changes the music.
  runs(31);
  EXPECT_TRUE(musicchanges.empty()) << "30 runs after entering";
  runs(1);
  EXPECT_EQ(musicchanges, std::vector<int32_t>{Music("SONG7")});
  // The name field has 8 bytes and is padded with zeros, so just the letters are compared.
  EXPECT_EQ(std::string(P_CurrentLevelInfo()->musname, 5), "SONG7");
  // 40 runs are more than a whole countdown, so a restart during the same stay would show as a
  // second change.
  runs(40);
  EXPECT_EQ(musicchanges.size(), 1u) << "once per stay";

  // After loading, the node's music comes back.
  musicchanges.clear();
  EXPECT_TRUE(P_LevelInfoChangeMusic());
  EXPECT_EQ(musicchanges, std::vector<int32_t>{Music("SONG7")});
  P_ClearLevelInfoNames();
  EXPECT_FALSE(P_LevelInfoChangeMusic());
}

TEST_F(MusicInfoTest, ParameterZeroGivesTheMapsOwnMusic) {
  Start(Corridor({Section(0, 128)}));
  mobj_t* changer = Spawn(NewType(MF_NOBLOCKMAP), 90, 64);
  P_SetMobjCustomParam(changer, "MUSINFOPARAM", 0);
  PlayerBody(40, 64);
  // 32 runs are just enough for one change: one to notice the player, 30 to count and one to act.
  for (int i = 0; i < 32; i++) A_MusicChanger(changer, nullptr);
  EXPECT_EQ(musicchanges.size(), 1u);
}

// The saved world starts with the current map's two level-info names.
TEST_F(MusicInfoTest, NamesSurviveASavedGame) {
  Start(Corridor({Section(0, 128)}));
  levelmapname = "E1M1";
  std::memcpy(P_CurrentLevelInfo()->musname, "SONG7\0\0\0", 8);
  std::memcpy(P_CurrentLevelInfo()->secondname, "SECOND\0\0", 8);
  TSaveWriter out;
  P_ArchiveWorld(out);
  // Two names of 8 bytes each come first, and the line below reads from them, so a shorter result
  // has to stop the test here.
  ASSERT_GE(out.Size(), 16);
  EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.begin() + 5), "SONG7");
  // With the names cleared, the values checked at the end can only come from the saved bytes.
  P_ClearLevelInfoNames();
  TSaveReader in(out.bytes.data(), out.Size());
  ASSERT_TRUE(P_UnArchiveWorld(in)) << in.error;
  EXPECT_EQ(std::string(P_CurrentLevelInfo()->musname, 5), "SONG7");
  EXPECT_EQ(std::string(P_CurrentLevelInfo()->secondname, 6), "SECOND");
}

}  // namespace
