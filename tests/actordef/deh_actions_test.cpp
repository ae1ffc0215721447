/*
 * Checks the table of action routines: its fixed numbers, the look-ups by name and by routine, the
 * calling contexts, entries added at run time and entries that other modules fill in. The tests
 * share the global dehactions and numdehactions, which outlive a single test. A test that adds
 * entries or swaps a routine therefore has to put the table back at its end, or the fixed count
 * and the pointer checks of the others would fail.
 */
#include <gtest/gtest.h>

#include "actordef/deh_actions.h"
#include "actordef/deh_main.h"
#include "actordef/info.h"
#include "game/zorv_dialog.h"
#include "play/p_actions.h"
#include "play/p_enemy.h"
#include "scripting/psi_actions.h"
#include "support/capture.h"

namespace {

class ActionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script and game modules fill in their entries at start-up.
    PS_InstallActionRoutines();
    ZORV_InstallDialogAction();
    DEH_Init();
  }
};

TEST_F(ActionTableTest, BuiltInTableHasFixedNumbers) {
  EXPECT_EQ(numdehactions, 355);
  // Entry 0 stands for no action, with a null routine under a real name, so the loop at the end of
  // this test starts at 1.
  EXPECT_EQ(dehactions[0].action, nullptr);
  EXPECT_EQ(dehactions[0].name, "NULL");
  struct row_t {
    int index;
    const char* name;
    actionf_p2 routine;
  };
  // Entries 280 and 281 hold the same routine under two names: a name leads to one number, but a
  // routine may belong to two.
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
    // If two entries shared a name, the look-up could return just one of their numbers and the
    // check of the other entry would fail.
    EXPECT_EQ(DEH_FindAction(dehactions[i].uppername), i) << dehactions[i].name;
  }
}

TEST_F(ActionTableTest, LookUpsByName) {
  struct row_t {
    const char* name;
    // Case and a leading A_ do not matter. A miss gives -1, because 0 is a valid answer: the
    // number of NULL.
    int index;
  } rows[] = {{"A_CHASE", 17}, {"a_chase", 17}, {"Chase", 17}, {"CHASE", 17}, {"a_Chase", 17},
              {"A_NULL", 0},   {"NULL", 0},     {"A_NoSuchAction", -1}, {"", -1}};
  for (const row_t& r : rows) EXPECT_EQ(DEH_FindAction(r.name), r.index) << r.name;
  // A routine with two entries answers with the name of the lower one, 280, and in upper case.
  EXPECT_EQ(DEH_ActionNameOf(A_Quake), "LOCALEARTHQUAKE");
  EXPECT_EQ(DEH_ActionNameOf(nullptr), "NULL");
  // An address that is not in the table gives an empty name, unlike the null pointer, which has
  // entry 0. The cast pointer is compared and not called.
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
  // The old count is also the index of the first added entry, and the value to go back to.
  const int saved = numdehactions;
  // The name ends at a colon, a bracket or a blank, and just the exact prefix A_ is cut, so AB_Foo
  // stays whole.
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

  // While this object lives, a fatal error arrives as an exception that the test can catch. The
  // fillers below share one name, which adding accepts, so the count really climbs to the limit.
  FatalErrorsThrow fatal;
  while (numdehactions < MAXDEHACTIONS) DEH_AddAction(A_Stop, "A_Filler");
  try {
    DEH_AddAction(A_Stop, "A_OneTooMany");
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "DEH_AddAction(): Trying to add more than 400 actions");
  }
  // Clearing must cover the added entries up to the limit before the count drops; tests that run
  // later expect the built-in number of entries.
  for (int i = saved; i < MAXDEHACTIONS; i++) dehactions[i] = deh_action_t();
  numdehactions = saved;
}

// The entries whose routines belong to higher modules: until a module fills
// one in, it holds a stand-in of its own that stops the program naming the
// action; filling in reaches the table built already and the states that
// name the entry's routine.
TEST_F(ActionTableTest, EntriesOfHigherModules) {
  const int32_t dialog = DEH_FindAction("A_Dialog");
  const int32_t overlay = DEH_FindAction("A_OverlayDrawText");
  // ASSERT, since the numbers index the table next and a -1 would read in front of it.
  ASSERT_EQ(dialog, 322);
  ASSERT_EQ(overlay, 297);
  EXPECT_EQ(dehactions[dialog].action, A_Dialog);
  EXPECT_EQ(dehactions[overlay].action, A_OverlayDrawText);

  // A local table of two states takes the place of the real one: the first names the routine that
  // is swapped, the second an unrelated one that must not change.
  state_t* savedstates = states;
  const int32_t savednumstates = numstates;
  state_t table[2] = {};
  table[0].action.acp1 = A_Dialog;
  table[1].action.acp1 = A_Chase;
  states = table;
  numstates = 2;
  DEH_SetActionRoutine("A_Dialog", nullptr);
  const actionf_p2 standin = dehactions[dialog].action;
  EXPECT_NE(standin, A_Dialog);
  EXPECT_NE(standin, nullptr);
  EXPECT_EQ(table[0].action.acp1, standin);
  EXPECT_EQ(table[1].action.acp1, A_Chase);
  EXPECT_EQ(DEH_ActionNameOf(standin), "DIALOG");
  EXPECT_EQ(DEH_ActionContextOf(standin), ac_mobj);
  EXPECT_EQ(FatalMessageOf([standin] { standin(nullptr, nullptr); }),
            "A_Dialog: no module has installed the routine of this action");
  DEH_SetActionRoutine("a_overlaydrawtext", nullptr);
  EXPECT_EQ(FatalMessageOf([overlay] { dehactions[overlay].action(nullptr, nullptr); }),
            "A_OverlayDrawText: no module has installed the routine of this action");

  // The routines go back while states still points to the local table, so the check of table[0]
  // can see the state follow the change.
  ZORV_InstallDialogAction();
  PS_InstallActionRoutines();
  EXPECT_EQ(dehactions[dialog].action, A_Dialog);
  EXPECT_EQ(dehactions[overlay].action, A_OverlayDrawText);
  EXPECT_EQ(table[0].action.acp1, A_Dialog);
  // The real table must return before the local array goes out of scope.
  states = savedstates;
  numstates = savednumstates;

  // Only those entries are filled in from outside.
  EXPECT_EQ(FatalMessageOf([] { DEH_SetActionRoutine("A_Chase", A_Stop); }),
            "DEH_SetActionRoutine(): A_Chase is not an action that a module fills in");
  EXPECT_EQ(dehactions[17].action, A_Chase);
}

}  // namespace
