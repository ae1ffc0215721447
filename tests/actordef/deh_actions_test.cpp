#include <gtest/gtest.h>

#include "actordef/deh_actions.h"
#include "actordef/deh_main.h"
#include "play/p_actions.h"
#include "play/p_enemy.h"
#include "scripting/psi_actions.h"
#include "support/capture.h"

namespace {

class ActionTableTest : public ::testing::Test {
 protected:
  void SetUp() override { DEH_Init(); }
};

TEST_F(ActionTableTest, BuiltInTableHasFixedNumbers) {
  EXPECT_EQ(numdehactions, 355);
  EXPECT_EQ(dehactions[0].action, nullptr);
  EXPECT_EQ(dehactions[0].name, "NULL");
  struct row_t {
    int index;
    const char* name;
    actionf_p2 routine;
  };
  const row_t rows[] = {
      {1, "Light0", A_Light0},           {11, "Explode", A_Explode},
      {17, "Chase", A_Chase},            {46, "Jump", A_Jump},
      {137, "RunScript", A_RunScript},   {280, "LocalEarthQuake", A_LocalEarthQuake},
      {281, "Quake", A_LocalEarthQuake}, {353, "ChangeSpriteFlip", A_ChangeSpriteFlip},
      {354, "FindTracer1", A_FindTracer1},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(dehactions[r.index].name, r.name);
    EXPECT_EQ(dehactions[r.index].action, r.routine);
  }
  // Every built-in entry has a routine, and all names are distinct.
  for (int i = 1; i < numdehactions; i++) {
    EXPECT_NE(dehactions[i].action, nullptr) << i;
    EXPECT_EQ(DEH_FindAction(dehactions[i].uppername), i) << dehactions[i].name;
  }
}

TEST_F(ActionTableTest, LookUpsByName) {
  struct row_t {
    const char* name;
    int index;
  } rows[] = {{"A_CHASE", 17}, {"a_chase", 17}, {"Chase", 17}, {"CHASE", 17}, {"a_Chase", 17},
              {"A_NULL", 0},   {"NULL", 0},     {"A_NoSuchAction", -1}, {"", -1}};
  for (const row_t& r : rows) EXPECT_EQ(DEH_FindAction(r.name), r.index) << r.name;
  EXPECT_EQ(DEH_ActionNameOf(A_Quake), "LOCALEARTHQUAKE");
  EXPECT_EQ(DEH_ActionNameOf(nullptr), "NULL");
  EXPECT_EQ(DEH_ActionNameOf(reinterpret_cast<actionf_p2>(&DEH_Init)), "");
  EXPECT_EQ(DEH_ActionHashBucket("CHASE"), 41);
  EXPECT_EQ(DEH_ActionHashBucket("NULL"), 64);
}

TEST_F(ActionTableTest, CallingContexts) {
  EXPECT_EQ(DEH_ActionContextOf(A_WeaponReady), ac_weapon);
  EXPECT_EQ(DEH_ActionContextOf(A_FireShockGun), ac_weapon);
  EXPECT_EQ(DEH_ActionContextOf(A_RandomJump), ac_any);
  EXPECT_EQ(DEH_ActionContextOf(A_Chase), ac_mobj);
  EXPECT_EQ(DEH_ActionContextOf(A_FriendlyExplode), ac_mobj);
  EXPECT_EQ(DEH_ActionContextOf(nullptr), ac_any);
}

// Added entries: names cut from their declarations, found by the linear
// search though the hash does not hold them, and the limit of the table.
TEST_F(ActionTableTest, AddedEntriesAndTheLimit) {
  const int saved = numdehactions;
  DEH_AddAction(A_Stop, "A_Foo:bar");
  DEH_AddAction(A_Stop, "A_Bar");
  DEH_AddAction(A_Stop, "AB_Foo()");
  DEH_AddAction(A_Stop, "A_Baz (x: integer)");
  EXPECT_EQ(dehactions[saved].name, "Foo");
  EXPECT_EQ(dehactions[saved + 1].name, "Bar");
  EXPECT_EQ(dehactions[saved + 2].name, "AB_Foo");
  EXPECT_EQ(dehactions[saved + 3].uppername, "BAZ");
  EXPECT_EQ(DEH_FindAction("FOO"), -1);
  EXPECT_EQ(DEH_SearchAction("FOO"), saved);
  EXPECT_EQ(DEH_SearchAction("A_BAR"), saved + 1);
  EXPECT_EQ(DEH_SearchAction("CHASE"), 17);

  FatalErrorsThrow fatal;
  while (numdehactions < MAXDEHACTIONS) DEH_AddAction(A_Stop, "A_Filler");
  try {
    DEH_AddAction(A_Stop, "A_OneTooMany");
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "DEH_AddAction(): Trying to add more than 400 actions");
  }
  for (int i = saved; i < MAXDEHACTIONS; i++) dehactions[i] = deh_action_t();
  numdehactions = saved;
}

}  // namespace
