/*
 * Checks the sound and music tables: finding an entry by name or number, adding unknown names up
 * to a fixed limit, building lists of random variants and freeing what the entries own. The tables
 * are globals shared by the tests, so the fixture puts fake lookup functions in before a test and
 * cuts the tables back to their built-in length after it. Lump numbers come from a map the tests
 * fill, so a test must add its lumps before the call that looks for them.
 */
#include <gtest/gtest.h>

#include <map>

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_streams.h"
#include "resources/sounds.h"
#include "support/capture.h"

namespace {

// Matched by exact case, so a hit for "d_rock" under the key D_ROCK also shows that names are put
// in upper case before the lookup.
std::map<std::string, int32_t> fakeLumps;

int32_t FakeLookup(const std::string& name) {
  auto it = fakeLumps.find(name);
  return it == fakeLumps.end() ? -1 : it->second;
}

// A name longer than eight characters, or one with a path, has no usable
// alias: like the alias list of the actor definitions, answer "0".
std::string FakeAliases(const std::string& name) {
  // Must come before the length and path check, which would answer "0" for this name.
  if (name == "weapons/pistol") return "DSPISTOL";
  if (name.size() > 8 || name.find('/') != std::string::npos) return "0";
  return name;
}

// Every test starts from the built-in tables.
class SoundTables : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeLumps.clear();
    S_SoundLumpLookup = FakeLookup;
    S_SoundAliasResolver = FakeAliases;
  }
  void TearDown() override {
    // The lists go while numsfx still counts the added entries; after the reset, a list held by
    // entry 23 or later would lie outside the table.
    S_FreeRandomSoundLists();
    numsfx = HK_NUMSFX;
    nummusic = NUMMUSIC_BUILTIN;
    S_SoundLumpLookup = S_NoLumpFound;
    S_SoundAliasResolver = S_NameIsOwnAlias;
  }
  // take() also empties the capture, so each comparison sees just the text printed since the last
  // one.
  PrintCapture out;
};

}  // namespace

TEST_F(SoundTables, BuiltInEntries) {
  EXPECT_EQ(numsfx, 23);
  EXPECT_EQ(S_sfx[sfx_pistol].name, "GUN1SHT");
  EXPECT_EQ(S_sfx[sfx_itemup].singular, 1);
  EXPECT_EQ(S_sfx[sfx_stnmov].priority, 119);
  EXPECT_EQ(S_sfx[sfx_sgloo2].name, "sgloo2");
  EXPECT_EQ(S_sfx[sfx_pldeth].pitch, -1);
  EXPECT_EQ(nummusic, 42);
  EXPECT_EQ(S_music[9].name, "e1m7");
  EXPECT_EQ(S_music[9].mp3name, "e1m9");
  EXPECT_EQ(S_music[9].aliases, "e3m9");
  EXPECT_EQ(S_music[41].name, "introa");
  EXPECT_EQ(S_music[1].lumpnum, 0);
}

TEST_F(SoundTables, SoundLookUpByNameAndNumber) {
  EXPECT_EQ(S_GetSoundNumForName("GUN1SHT"), 1);
  // The DS prefix and the case are ignored, so this meets the built-in entry 2.
  EXPECT_EQ(S_GetSoundNumForName("dsstnmov"), 2);
  EXPECT_EQ(S_GetSoundNumForName("0"), 0);
  // Digits count as an index while they are below numsfx; 22 is the last built-in one.
  EXPECT_EQ(S_GetSoundNumForName("22"), 22);
  EXPECT_EQ(S_GetSoundNumForName("Stnmov"), 2);

  // The entry sfx_pistol is named GUN1SHT, so PISTOL is unknown and is added at 23, the first free
  // index.
  int pistol = S_GetSoundNumForName("PISTOL");
  EXPECT_EQ(pistol, 23);
  EXPECT_EQ(numsfx, 24);
  EXPECT_EQ(S_sfx[pistol].name, "PISTOL");
  EXPECT_EQ(S_sfx[pistol].priority, 72);
  EXPECT_EQ(S_sfx[pistol].lumpnum, -1);
  // "weapons/pistol" gets here through its alias DSPISTOL, and "23" is a valid index now that
  // numsfx is 24.
  for (const char* n : {"DSPISTOL", "dspistol", "pistol", "weapons/pistol", "23"})
    EXPECT_EQ(S_GetSoundNumForName(n), pistol) << n;
  EXPECT_EQ(S_GetSoundNameForNum(pistol), "PISTOL");
  EXPECT_EQ(S_GetSoundNameForNum(3), "SWON");
  EXPECT_EQ(S_GetSoundNameForNum(-1), "");
  EXPECT_EQ(S_GetSoundNameForNum(numsfx), "");

  // 00 and +5 are names, and so is the number of the next free entry.
  int zero = S_GetSoundNumForName("00");
  EXPECT_EQ(S_sfx[zero].name, "00");
  EXPECT_EQ(S_sfx[S_GetSoundNumForName("+5")].name, "+5");
  // "DS" prefixes are cut from added names.
  EXPECT_EQ(S_sfx[S_GetSoundNumForName("dsclick")].name, "CLICK");
  // Names without usable aliases all meet in the entry named 0.
  int a = S_GetSoundNumForName("a/very/long/sound/name");
  EXPECT_EQ(S_GetSoundNumForName("anotherverylongname"), a);
  EXPECT_EQ(S_sfx[a].name, "0");
  EXPECT_EQ(out.take(), "");
}

TEST_F(SoundTables, EmptyNamesAndTheLimit) {
  EXPECT_EQ(S_GetSoundNumForName(""), 1);
  // Nothing is left once the prefix is cut, so this is handled like the empty name: entry 1, a
  // warning and no new entry.
  EXPECT_EQ(S_GetSoundNumForName("DS"), 1);
  EXPECT_EQ(numsfx, 23);
  std::string text = out.take();
  EXPECT_EQ(text, "I_Warning: S_GetSoundNumForName(): No sound name specified, using default\r\n"
                  "I_Warning: S_GetSoundNumForName(): No sound name specified, using default\r\n");

  // S0 lands at 23 and S1534 at 1557, which fills the table.
  for (int i = 0; numsfx < 1558; i++) S_GetSoundNumForName("S" + std::to_string(i));
  EXPECT_EQ(numsfx, 1558);
  out.take();
  EXPECT_EQ(S_GetSoundNumForName("ONEMORE"), 1);
  EXPECT_EQ(out.take(),
            "I_Warning: S_GetSoundNumForName(): Can not add ONEMORE sound, limit of 1558 sounds exceeded\r\n");
  // S0 is at 23, so S100 is at 23 + 100 = 123.
  EXPECT_EQ(S_GetSoundNumForName("S100"), 123) << "names in the table are still found";
  EXPECT_EQ(numsfx, 1558);
}

TEST_F(SoundTables, MusicLookUp) {
  fakeLumps["D_ROCK"] = 17;
  // Stored without the D_ prefix: the lookup has to find a lump under either form.
  fakeLumps["JAZZ"] = 4;
  EXPECT_EQ(S_GetMusicNumForName("E1M5"), 5);
  EXPECT_EQ(S_GetMusicNumForName("d_inter"), 37);
  EXPECT_EQ(S_GetMusicNumForName("41"), 41);
  int rock = S_GetMusicNumForName("d_rock");
  EXPECT_EQ(rock, 42);
  EXPECT_EQ(S_music[rock].name, "ROCK");
  EXPECT_EQ(S_music[rock].lumpnum, 17);
  EXPECT_EQ(S_music[S_GetMusicNumForName("jazz")].lumpnum, 4);
  // A music without a lump still gets an entry, marked with -1.
  EXPECT_EQ(S_music[S_GetMusicNumForName("silence")].lumpnum, -1);
  EXPECT_EQ(S_GetMusicNumForName("ROCK"), rock);
  // Music falls back to entry 0, where sounds fall back to entry 1.
  EXPECT_EQ(S_GetMusicNumForName(""), 0);
  EXPECT_EQ(S_GetMusicNumForName("D_"), 0);
  EXPECT_EQ(out.take(), "I_Warning: S_GetMusicNumForName(): No music name specified, using default\r\n"
                        "I_Warning: S_GetMusicNumForName(): No music name specified, using default\r\n");
  while (nummusic < 1065) S_GetMusicNumForName("M" + std::to_string(nummusic));
  EXPECT_EQ(S_GetMusicNumForName("late"), 0);
  EXPECT_EQ(out.take(),
            "I_Warning: S_GetMusicNumForName(): Can not add \"late\" music, limit of 1065 music lumps exceeded\r\n");
  // The loop names each music after the index it is about to take, so M100 sits at 100.
  EXPECT_EQ(S_GetMusicNumForName("M100"), 100 - 0) << "still found";
}

TEST_F(SoundTables, RandomVariants) {
  fakeLumps = {{"DSPAIN1", 11}, {"DSPAIN2", 12}, {"PAIN5", 15}};
  int pain1 = S_GetSoundNumForName("PAIN1");
  TKNumberList* list = S_GetRandomSoundList(pain1);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 3);
  // PAIN2 and PAIN5 were not in the table before; building the list added them.
  int pain2 = list->Get(1), pain5 = list->Get(2);
  EXPECT_EQ(list->Get(0), pain1);
  EXPECT_EQ(S_sfx[pain2].name, "PAIN2");
  EXPECT_EQ(S_sfx[pain5].name, "PAIN5");
  EXPECT_EQ(S_sfx[pain2].lumpnum, 12);
  EXPECT_EQ(S_sfx[pain5].lumpnum, 15);
  EXPECT_EQ(S_sfx[pain2].randomlist, list) << "the entries share one list";
  EXPECT_EQ(S_GetRandomSoundList(pain5), list);

  // GUN1SHT does not end in a digit, so its list holds just itself, even with no lump in the map.
  TKNumberList* single = S_GetRandomSoundList(sfx_pistol);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->Count(), 1);
  EXPECT_EQ(single->Get(0), 1);
  EXPECT_EQ(S_GetRandomSoundList(-1), nullptr);
  EXPECT_EQ(S_GetRandomSoundList(numsfx), nullptr);

  // No variant lump: the list stays empty and is built again next time.
  int step = S_GetSoundNumForName("STEP3");
  TKNumberList* none = S_GetRandomSoundList(step);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Count(), 0);
  fakeLumps["DSSTEP7"] = 70;
  // Only STEP7 counts: STEP3 has no lump, so it is missing from its own list.
  EXPECT_EQ(S_GetRandomSoundList(step)->Count(), 1);

  // Long names are cut to eight characters before the digit is replaced.
  fakeLumps["DSBIGBO1"] = 5;
  // DSBIGBOOM9 is cut to DSBIGBOO, and its last character then gives way to the digit: DSBIGBO1.
  int big = S_GetSoundNumForName("BIGBOOM9");
  TKNumberList* cut = S_GetRandomSoundList(big);
  ASSERT_EQ(cut->Count(), 1);
  EXPECT_EQ(S_sfx[cut->Get(0)].name, "BIGBO1");
}

TEST_F(SoundTables, VariantsOfAFullTableDoNotTakeOverTheFallback) {
  while (numsfx < 1557) S_GetSoundNumForName("S" + std::to_string(numsfx));
  // Takes index 1557, the last free one.
  int hit = S_GetSoundNumForName("HIT1");
  fakeLumps = {{"DSHIT2", 2}, {"DSHIT3", 3}};
  TKNumberList* list = S_GetRandomSoundList(hit);
  ASSERT_EQ(list->Count(), 0) << "HIT2 and HIT3 find no room";
  // Adding to a full table returns entry 1, so a variant taken from that result would write its
  // lump and list into the pistol's entry.
  EXPECT_EQ(S_sfx[sfx_pistol].lumpnum, -1);
  EXPECT_EQ(S_sfx[sfx_pistol].randomlist, nullptr);
}

TEST_F(SoundTables, FreeingSharedListsOnce) {
  fakeLumps = {{"DSHURT1", 1}, {"DSHURT2", 2}};
  int hurt = S_GetSoundNumForName("HURT1");
  // HURT1 and HURT2 now point to the same list, while the next two calls give other entries lists
  // of their own.
  S_GetRandomSoundList(hurt);
  S_GetRandomSoundList(0);
  S_GetRandomSoundList(sfx_oof);
  S_FreeRandomSoundLists();
  // The pointers must be cleared as well, because TearDown frees the lists a second time.
  for (int i = 0; i < numsfx; i++) EXPECT_EQ(S_sfx[i].randomlist, nullptr) << i;
  // The sanitizer build reports a list freed twice or not at all.

  TKMemoryStream* shared = new TKMemoryStream();
  S_music[3].mp3stream = shared;
  // Two entries share one stream, and the table owns it from here on: the test deletes none
  // itself.
  S_music[7].mp3stream = shared;
  S_music[8].mp3stream = new TKMemoryStream();
  S_FreeMusicStreams();
  for (int i = 0; i < nummusic; i++) EXPECT_EQ(S_music[i].mp3stream, nullptr) << i;
}
