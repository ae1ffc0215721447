/*
 * Checks the lists of patch keys, the hash tables that find a key's position in them, and the
 * reading of weapon and ammo names. Positions carry meaning, so the tests fix exact indexes and
 * counts: inserting a key in the middle of a list shifts those behind it.
 */
#include <gtest/gtest.h>

#include "Base/d_pelkor_strings.h"
#include "actordef/deh_main.h"

namespace {

TEST(DehKeysTest, ListsAndHashes) {
  DEH_Init();
  EXPECT_EQ(deh_thingkeys->Count(), 69);
  EXPECT_EQ(deh_thingkeyshash->IndexOf("DROPPED ITEM"), 68);
  EXPECT_EQ(deh_thingkeyshash->IndexOf("ID #"), 0);
  EXPECT_EQ(deh_thingkeyshash->IndexOf("id #"), 0);
  // Case is ignored, but blanks inside a key count.
  EXPECT_EQ(deh_thingkeyshash->IndexOf("ID#"), -1);
  EXPECT_EQ(TDEHStringsHashTable::Bucket("ID #"), 53);
  EXPECT_EQ(TDEHStringsHashTable::Bucket("DROPPED ITEM"), 34);
  EXPECT_EQ(TDEHStringsHashTable::Bucket(""), 0);
  EXPECT_EQ(deh_mobjflagshash[0]->IndexOf("MF_SOLID"), 1);
  // One MF_ prefix is dropped, not two.
  EXPECT_EQ(deh_mobjflagshash[0]->IndexOf("MF_MF_SOLID"), -1);
  // Position 31 is not bit 31 of the flags: a patch that names this flag under Bits sets bit 0 of
  // flags_ex.
  EXPECT_EQ(deh_mobjflagshash[0]->IndexOf("MF_TRANSLUCENT"), 31);
  EXPECT_EQ(deh_mobjflagshash[4]->IndexOf("MF4_EX_NEVERFINISHSOUND"), 23);
  int32_t counts[5] = {32, 31, 31, 31, 24};
  for (int i = 0; i < 5; i++) EXPECT_EQ(deh_mobjflags[i]->Count(), counts[i]);
  EXPECT_EQ(deh_stateflags->Count(), 8);
  EXPECT_EQ(deh_stateflags->IndexOf("MF_EX_STATE_RANDOM_RANGE"), 7);
  EXPECT_EQ(deh_misckeys->Count(), 14);
  EXPECT_EQ(deh_weaponnames->Count(), 14);
  EXPECT_EQ(deh_ammonames->Count(), 11);
}

TEST(DehKeysTest, HashOverAChangedList) {
  TKTextList list;
  list.Add("ALPHA");
  TDEHStringsHashTable h;
  EXPECT_EQ(h.IndexOf("ALPHA"), -1);  // no list yet
  // The hash refers to the list instead of copying it, so the list has to outlive it.
  h.AssignList(&list);
  list.Add("BETA");  // added after the hash was built: found linearly
  EXPECT_EQ(h.IndexOf("beta"), 1);
  EXPECT_EQ(h.IndexOf("alpha"), 0);
}

TEST(DehKeysTest, WeaponAndAmmoNames) {
  DEH_Init();
  struct row_t {
    const char* name;
    // A number passes through without a range check, so "-3" comes back as -3 and the caller must
    // test the range itself. An unknown name gives -1.
    int weapon, ammo;
  } rows[] = {{"wp_fist", 0, -1}, {"FIST", 0, -1},     {"0", 0, 0},        {"NUMWEAPONS", -1, -1},
              {"noammo", -1, 10}, {"am_disk", -1, 6},  {"Bullet", -1, 0},  {"-3", -3, -3},
              {"yellowcard", 12, -1}, {"x1", -1, -1}};
  for (const row_t& r : rows) {
    EXPECT_EQ(DEH_WeaponType(r.name), r.weapon) << r.name;
    EXPECT_EQ(DEH_AmmoType(r.name), r.ammo) << r.name;
  }
  // A second initialisation changes nothing.
  TKTextList* before = deh_thingkeys;
  DEH_Init();
  // The same pointer shows that the list was not rebuilt, which equal contents would not prove.
  EXPECT_EQ(deh_thingkeys, before);
}

}  // namespace
