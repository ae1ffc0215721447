/*
 * Checks the list of state names and the lookup that turns labels and jump texts into state
 * numbers. Patches and SC_SetStateName change the shared tables, and the tests then read
 * statenames, states and mobjinfo to see that names and states still line up by index.
 */
#include "deh_fixture.h"

#include "actordef/info_common.h"
#include "play/p_mobj_h.h"

namespace {

using StateNamesTest = DehTest;

TEST_F(StateNamesTest, BuiltInNamesAndPadding) {
  EXPECT_EQ(statenames->Count(), 137);
  EXPECT_EQ(statenames->IndexOfToken("S_DOGS_RUN1"), 111);
  EXPECT_EQ(statenames->IndexOfToken("s_none"), 136);
  // NewFrame 2 also brings in new frames 0 and 1, so the 137 built-in states become 140 and each
  // added one is named after its number.
  Patch("Frame NewFrame 2\nDuration = 1\n");
  EXPECT_EQ(statenames->Count(), 140);
  EXPECT_EQ(statenames->Get(137), "S_137");
  EXPECT_EQ(statenames->Get(139), "S_139");
  // A second start-up call adds nothing.
  SC_InitStateNames();
  EXPECT_EQ(statenames->Count(), 140);
}

TEST_F(StateNamesTest, PatchBeforeTheStartUpNamesTheStates) {
  SC_ShutDownStateNames();
  // The names are gone at this point, so the patch has to bring them back itself to resolve
  // S_PLAY.
  Patch("Frame 3\nNext frame = S_PLAY\n");
  EXPECT_EQ(states[3].nextstate, S_PLAY);
  EXPECT_EQ(statenames->Count(), 137);
  SC_InitStateNames();
  EXPECT_EQ(statenames->Count(), 137);
}

TEST_F(StateNamesTest, SetStateName) {
  // With 137 names the next free index is 137, so the name lands there and not at 140.
  SC_SetStateName(140, "S_APPENDED");  // past the end: appended
  EXPECT_EQ(statenames->IndexOfToken("S_APPENDED"), 137);
  SC_SetStateName(5, "S_PUFF2");  // already its name
  EXPECT_EQ(statenames->Get(5), "S_PUFF2");
  // Both spellings share entry 5, so later names such as S_PUFF3 keep their index and the count
  // does not grow.
  SC_SetStateName(5, "S_SPARK2");  // another spelling of the same state
  EXPECT_EQ(statenames->IndexOfToken("S_SPARK2"), 5);
  EXPECT_EQ(statenames->IndexOfToken("S_PUFF2"), 5);
  EXPECT_EQ(statenames->IndexOfToken("S_PUFF3"), 6);
  EXPECT_EQ(statenames->Count(), 138);
  Patch("Frame S_SPARK2\nDuration = 33\n");
  EXPECT_EQ(states[5].tics, 33);
}

TEST_F(StateNamesTest, LabelsAndJumps) {
  // A type Gun (its See state 200) whose parent is the dog, and a custom
  // label registered the way the actor definitions name their states.
  Patch("Frame 210\nDuration = 1\n");
  const int gun = Info_GetNewMobjInfo();
  Info_SetMobjName(gun, "GUN");
  mobjinfo[gun].seestate = 200;
  mobjinfo[gun].inheritsfrom = MT_DOGS;
  // The label Fire is found through this name, built as S_, the type's name and the label.
  SC_SetStateName(205, "S_GUN_FIRE");

  mobj_t mo;
  mo.type = gun;
  mo.info = &mobjinfo[gun];
  mo.state = &states[150];
  struct row_t {
    const char* label;
    int state;
  } labels[] = {
      {"See", 200},
      {"See+2", 202},
      {"see - 1", 199},
      {"Fire", 205},
      {"S_PLAY_RUN1", S_PLAY_RUN1},
      {"Player::Spawn", S_PLAY},
      {"SUPER::See", mobjinfo[MT_DOGS].seestate},
      {"Self::See", 200},
      {"NoSuchType::Fire", -1},
      {"NoSuchLabel", -1},
      {"Nolabel+3", -1},
  };
  for (const row_t& r : labels) EXPECT_EQ(P_GetStateFromLabel(&mo, r.label), r.state) << r.label;

  struct jump_t {
    const char* text;
    int state;
  } jumps[] = {{"3", 153}, {"+3", 153}, {"-1", 149}, {"Spawn", mobjinfo[gun].spawnstate}, {"", 0}};
  // Numbers count from the current state 150, with or without a plus sign: "3" gives 153 and "-1"
  // gives 149. Other text is taken as a label, and an empty one gives state 0.
  for (const jump_t& j : jumps) EXPECT_EQ(P_GetJumpState(&mo, j.text), j.state) << j.text;
  EXPECT_EQ(P_GetStateFromLabel(nullptr, "See"), -1);
}

}  // namespace
