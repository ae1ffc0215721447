/*
 * Checks the built-in state, type and sprite tables against known rows, then what happens when
 * they grow or their action routines are switched off and on. New rows go behind the built-in
 * ones, so the first added state is 137, the first type 12 and the first sprite name 109.
 * I_InitInfo(false) clears the routines of the built-in states and keeps a copy, I_InitInfo(true)
 * puts the copy back, and Info_SaveActions brings the copy up to date. The tables are global, so a
 * test's calls build on each other in order.
 */
#include <gtest/gtest.h>

#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_params.h"
#include "Base/d_pelkor_lists.h"
#include "actordef_fixture.h"
#include "game/g_game.h"
#include "play/p_enemy.h"
#include "play/p_mobj_h.h"

namespace {

using InfoTest = ActordefTest;

TEST_F(InfoTest, BuiltInTablesHaveTheirCountsAndRows) {
  EXPECT_EQ(numstates, 137);
  EXPECT_EQ(nummobjtypes, 12);
  EXPECT_EQ(numspritenames, 109);
  // A zero entry behind the last name ends the table.
  EXPECT_EQ(spritenames[109], 0);
  // The SPnn names follow one another, so an offset of 42 from SPR_SP00 gives SP42.
  EXPECT_EQ(Info_UnpackSpriteName(spritenames[SPR_SP00 + 42]), "SP42");
  EXPECT_EQ(Info_UnpackSpriteName(spritenames[SPR_NULL]), "NULL");

  struct row_t {
    int st, sprite, frame, tics, next;
    actionf_p2 action;
  };
  // A sample taken from the start, middle and end of chains. In the frame column 0x8000 is the
  // bright bit, so 0x8000 | 9 is frame 9 drawn bright. Tics of -1 mark a state that never runs
  // out, as with S_PLAY.
  const row_t rows[] = {
      {S_NULL, SPR_TNT1, 0, -1, S_NULL, nullptr},
      {S_BLOOD1, SPR_BLUD, 2, 8, S_BLOOD2, nullptr},
      {S_BLOOD3, SPR_BLUD, 0, 8, S_NULL, nullptr},
      {S_PUFF1, SPR_PUFF, 0x8000, 4, S_PUFF2, nullptr},
      {S_PUFF2, SPR_PUFF, 1, 4, S_PUFF3, nullptr},
      {S_TFOG10, SPR_TFOG, 0x8000 | 9, 6, S_NULL, nullptr},
      {S_IFOG02, SPR_IFOG, 0x8000 | 0, 6, S_IFOG2, nullptr},
      {S_PLAY, SPR_ROLE, 3, -1, S_NULL, nullptr},
      {S_PLAY_RUN4, SPR_ROLE, 3, 4, S_PLAY_RUN1, nullptr},
      {S_PLAY_ATK1, SPR_ROLE, 12, 12, S_PLAY, nullptr},
      {S_PLAY_ATK2, SPR_ROLE, 0x8000 | 12, 6, S_PLAY_ATK1, nullptr},
      {S_PLAY_PAIN2, SPR_ROLE, 18, 4, S_PLAY, A_Pain},
      {S_PLAY_DIE2, SPR_ROLE, 21, 10, S_PLAY_DIE3, A_PlayerScream},
      {S_PLAY_DIE7, SPR_ROLE, 23, -1, S_NULL, nullptr},
      {S_PLAY_XDIE2, SPR_ROLE, 25, 5, S_PLAY_XDIE3, A_XScream},
      {S_PLAY_XDIE3, SPR_ROLE, 26, 5, S_PLAY_XDIE4, A_Fall},
      {S_PLAY_XDIE4, SPR_ROLE, 28, 5, S_PLAY_XDIE5, nullptr},
      {S_PLAY_XDIE9, SPR_ROLE, 27, -1, S_NULL, nullptr},
      {S_CPLAY, SPR_ROLE, 7, -1, S_NULL, nullptr},
      {S_CPLAY_ATK2, SPR_ROLE, 0x8000 | 15, 6, S_CPLAY_ATK1, nullptr},
      {S_CPLAY_PAIN, SPR_ROLE, 4, 4, S_CPLAY_PAIN2, nullptr},
      {S_CPLAY_DIE1, SPR_ROLE, 21, 10, S_CPLAY_DIE2, nullptr},
      {S_FPLAY_RUN1, SPR_ROLE, 8, 4, S_FPLAY_RUN2, nullptr},
      {S_FPLAY_ATK2, SPR_ROLE, 0x8000 | 17, 6, S_FPLAY_ATK1, nullptr},
      {S_SMOKE5, SPR_PUFF, 3, 4, S_NULL, nullptr},
      {S_GIBS, SPR_POL5, 0, -1, S_NULL, nullptr},
      {S_TNT1, SPR_TNT1, 0, -1, S_TNT1, nullptr},
      {S_DOGS_STND2, SPR_DOGS, 1, 10, S_DOGS_STND, A_Look},
      {S_DOGS_RUN8, SPR_DOGS, 3, 2, S_DOGS_RUN1, A_Chase},
      {S_DOGS_ATK3, SPR_DOGS, 6, 8, S_DOGS_RUN1, A_SargAttack},
      {S_DOGS_PAIN, SPR_DOGS, 7, 2, S_DOGS_PAIN2, nullptr},
      {S_DOGS_DIE2, SPR_DOGS, 9, 8, S_DOGS_DIE3, A_Scream},
      {S_DOGS_DIE4, SPR_DOGS, 11, 4, S_DOGS_DIE5, A_Fall},
      {S_DOGS_DIE6, SPR_DOGS, 13, -1, S_NULL, nullptr},
      {S_DOGS_RAISE6, SPR_DOGS, 8, 5, S_DOGS_RUN1, nullptr},
      {S_NONE, SPR_TNT1, 0, 1, S_TNT1, nullptr},
  };
  for (const row_t& r : rows) {
    // Adds the state number to a failure message, since the checks below look alike for each row.
    SCOPED_TRACE(r.st);
    const state_t& s = states[r.st];
    EXPECT_EQ(s.sprite, r.sprite);
    EXPECT_EQ(s.frame, r.frame);
    EXPECT_EQ(s.tics, r.tics);
    EXPECT_EQ(s.nextstate, r.next);
    EXPECT_EQ(s.action.acp1, r.action);
    EXPECT_EQ(s.tics2, 0);
    EXPECT_EQ(s.params, nullptr);
  }

  const mobjinfo_t& player = mobjinfo[MT_PLAYER];
  EXPECT_EQ(Info_GetMobjName(MT_PLAYER), "PLAYER");
  EXPECT_EQ(player.flags, 0x2000C06u);
  EXPECT_EQ(player.radius, 16 * FRACUNIT);
  EXPECT_EQ(player.seestate, S_PLAY_RUN1);
  // A plain whole number, unlike the radius above, which is scaled by FRACUNIT.
  EXPECT_EQ(player.maxstepheight, 32);
  const mobjinfo_t& dog = mobjinfo[MT_DOGS];
  EXPECT_EQ(dog.hektednum, 888);
  EXPECT_EQ(dog.spawnhealth, 500);
  EXPECT_EQ(dog.speed, 10);
  EXPECT_EQ(dog.flags2_ex, MF2_EX_JUMPDOWN | MF2_EX_JUMPUP | MF2_EX_DONTBLOCKPLAYER);
  // These fields have the same defaults in each built-in row, whatever the type.
  for (int t = 0; t < HK_NUMMOBJTYPES; t++) {
    EXPECT_EQ(mobjinfo[t].inheritsfrom, -1);
    EXPECT_EQ(mobjinfo[t].pushfactor, DEFPUSHFACTOR);
    EXPECT_EQ(mobjinfo[t].friction, ORIG_FRICTION);
    EXPECT_EQ(mobjinfo[t].scale, FRACUNIT);
    EXPECT_EQ(mobjinfo[t].gravity, FRACUNIT);
  }
  EXPECT_EQ(mobjinfo[MT_PUSH].hektednum, 5001);
  EXPECT_EQ(mobjinfo[MT_NONE].flags2_ex, MF2_EX_NOHITFLOOR);
}

TEST_F(InfoTest, SpriteNamesByNumberAndName) {
  EXPECT_EQ(Info_GetSpriteNumForName("5"), 5);
  EXPECT_EQ(Info_GetSpriteNumForName("dogs"), SPR_DOGS);
  EXPECT_EQ(Info_CheckSpriteNumForName("PLAY"), -1);
  // The Check call above only looks, and gives -1 for a missing name. This one appends the name
  // and returns its new index, 109. The calls after it, in either case, find that entry and add no
  // second one.
  EXPECT_EQ(Info_GetSpriteNumForName("play"), 109);
  EXPECT_EQ(Info_GetSpriteNumForName("PLAY"), 109);
  EXPECT_EQ(Info_CheckSpriteNumForName("PLAY"), 109);
  EXPECT_EQ(numspritenames, 110);
  // The closing zero has moved up by one to stay behind the new name.
  EXPECT_EQ(spritenames[110], 0);
  EXPECT_EQ(Warnings(), "");
}

TEST_F(InfoTest, SpriteNameOfWrongLengthWarnsInsteadOfStopping) {
  // "05" is not read as a number: it is a two-letter name.
  EXPECT_EQ(Info_GetSpriteNumForName("05"), SPR_TNT1);
  EXPECT_NE(Warnings().find("Info_GetSpriteNumForName(): Sprite name \"05\" must have 4 characters"),
            std::string::npos);
  // The checking call gives -1 for a bad length, where the other falls back to SPR_TNT1 so that
  // its caller still gets a valid index. Neither adds the name, so the count below is still 109.
  EXPECT_EQ(Info_CheckSpriteNumForName("ABCDE"), -1);
  EXPECT_NE(Warnings().find("Info_CheckSpriteNumForName(): Sprite name \"ABCDE\""), std::string::npos);
  EXPECT_EQ(numspritenames, 109);
}

TEST_F(InfoTest, NewRowsTakeTheirDefaults) {
  EXPECT_EQ(Info_GetNewState(), 137);
  const state_t& s = states[137];
  EXPECT_EQ(s.sprite, SPR_NULL);
  EXPECT_EQ(s.tics, -1);
  EXPECT_EQ(s.tics2, -1);
  // A new state leads to itself, and with tics of -1 it does not run out, so a row that is never
  // filled in simply stays where it is.
  EXPECT_EQ(s.nextstate, 137);
  EXPECT_EQ(s.action.acp1, nullptr);
  // The row owns its lists: the shut-down frees them (the leak check sees).
  states[137].params = new TCustomParamList("1, 2");
  states[137].owners = new TKNumberList;
  states[137].dynamiclights = new T2DNumberList;
  states[137].voxels = new TKNumberList;

  EXPECT_EQ(Info_GetNewMobjInfo(), 12);
  const mobjinfo_t& m = mobjinfo[12];
  EXPECT_EQ(m.inheritsfrom, -1);
  EXPECT_EQ(m.hektednum, -1);
  // These are 16.16 fixed-point values: 0x4000 is 0.25, 0xE800 is 0.90625 and 0x10000 is 1.
  EXPECT_EQ(m.pushfactor, 0x4000);
  EXPECT_EQ(m.friction, 0xE800);
  EXPECT_EQ(m.scale, 0x10000);
  EXPECT_EQ(m.gravity, 0x10000);
  EXPECT_EQ(m.spawnhealth, 0);
  EXPECT_EQ(Info_GetMobjName(12), "");
}

TEST_F(InfoTest, TablesGrowToManyRowsKeepingEarlierRows) {
  for (int i = 0; i < 40000; i++) {
    const int st = Info_GetNewState();
    // Tags each row with its turn, so a row lost or overwritten while the table grows shows up
    // below. The row is reached through the global and a fresh index, which holds even if growing
    // moves the table.
    states[st].misc1 = i;
  }
  EXPECT_EQ(numstates, 137 + 40000);
  EXPECT_EQ(states[137].misc1, 0);
  // The last turn is 39999, which lands in state 40136.
  EXPECT_EQ(states[137 + 39999].misc1, 39999);
  EXPECT_EQ(states[S_DOGS_RUN1].action.acp1, A_Chase);
}

TEST_F(InfoTest, NamesAreStoredCutToThirtyCharacters) {
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
  const int t = Info_GetNewMobjInfo();
  Info_SetMobjName(t, thirty);
  EXPECT_EQ(Info_GetMobjName(t), thirty);
  // The 31st character is dropped, which leaves the same name as before.
  Info_SetMobjName(t, thirty + "4");
  EXPECT_EQ(Info_GetMobjName(t), thirty);
  EXPECT_EQ(Info_FrameFromLetter('c'), 2);
  // Letters are counted from A without regard to case and run on past Z in ASCII order: Z is 25,
  // the opening bracket 26 and the backslash 27.
  EXPECT_EQ(Info_FrameFromLetter('\\'), 27);
}

TEST_F(InfoTest, SwitchingThinkersOffAndOnRestoresTheRoutines) {
  I_InitInfo(false);
  EXPECT_EQ(states[S_DOGS_STND].action.acp1, nullptr);
  EXPECT_EQ(states[S_PLAY_DIE3].action.acp1, nullptr);
  // A second switch-off in a row keeps the copy of the live routines.
  I_InitInfo(false);
  // Had the second switch-off copied the table again, it would have stored the cleared entries,
  // and this call would bring back nothing.
  I_InitInfo(true);
  EXPECT_EQ(states[S_DOGS_STND].action.acp1, A_Look);
  EXPECT_EQ(states[S_PLAY_DIE3].action.acp1, A_Fall);
}

TEST_F(InfoTest, SavingWhileSwitchedOffKeepsTheRealRoutines) {
  // As the start-up runs it with -nothinkers: off first, then the save
  // after all definitions.
  I_InitInfo(false);
  states[S_GIBS].action.acp1 = A_Scream;  // bound by a patch meanwhile
  // While switched off, the table mixes cleared entries with the one bound above. The save takes
  // over A_Scream and clears it from the table, but must not let an empty entry replace a stored
  // routine, or A_Chase would be lost.
  Info_SaveActions();
  EXPECT_EQ(states[S_GIBS].action.acp1, nullptr);
  EXPECT_EQ(states[S_DOGS_RUN1].action.acp1, nullptr);
  I_InitInfo(true);
  EXPECT_EQ(states[S_DOGS_RUN1].action.acp1, A_Chase);
  EXPECT_EQ(states[S_GIBS].action.acp1, A_Scream);
}

TEST_F(InfoTest, SwitchLeavesAddedStatesAlone) {
  const int st = Info_GetNewState();
  states[st].action.acp1 = A_Look;
  // The switch reaches only the 137 built-in states, so this added one keeps its routine. The call
  // does not rebuild the tables either, or the added row would be gone.
  I_InitInfo(false);
  EXPECT_EQ(states[st].action.acp1, A_Look);
  EXPECT_EQ(numstates, st + 1);
}

TEST_F(InfoTest, SpecialTypesResolveByNameOrFallBack) {
  const int t = Info_GetNewMobjInfo();
  Info_SetMobjName(t, "Green Blood");
  Info_ResolveSpecialMobjTypes();
  EXPECT_EQ(MT_GREENBLOOD, t);
  EXPECT_EQ(MT_BLUEBLOOD, MT_BLOOD);
  EXPECT_EQ(MT_SPLASH, MT_NONE);
  EXPECT_EQ(MT_BLUEGIBS, MT_NONE);
}

TEST_F(InfoTest, FallClearsSolid) {
  mobj_t mo;
  mo.flags = MF_SOLID | MF_SHOOTABLE;
  // Only the solid bit is cleared; the shootable bit has to survive.
  A_Fall(&mo, nullptr);
  EXPECT_EQ(mo.flags, MF_SHOOTABLE);
}

}  // namespace

namespace {

TEST_F(InfoTest, ThinkerCommandsSwitchAndRefuseDuringDemos) {
  Cmd_stopthinkers("", "");
  EXPECT_EQ(Warnings(), "Thinkers disabled\r\n");
  EXPECT_EQ(states[S_DOGS_RUN1].action.acp1, nullptr);
  // Stopping twice must not spoil the stored routines. Its message is not read here, so it shows
  // up together with the next one.
  Cmd_stopthinkers("", "");
  Cmd_startthinkers("", "");
  EXPECT_EQ(Warnings(), "Thinkers disabled\r\nThinkers initialized\r\n");
  EXPECT_EQ(states[S_DOGS_RUN1].action.acp1, A_Chase);
  demoplayback = true;
  Cmd_stopthinkers("", "");
  EXPECT_EQ(Warnings(), "I_Warning: Thinkers can not be disabled during demo playback.\r\n");
  // Cleared before the other flag is set, so that the next refusal can come only from the
  // recording.
  demoplayback = false;
  demorecording = true;
  Cmd_stopthinkers("", "");
  EXPECT_EQ(Warnings(), "I_Warning: Thinkers can not be disabled during demo recording.\r\n");
  demorecording = false;
  // The two refused commands left the routines in place.
  EXPECT_EQ(states[S_DOGS_RUN1].action.acp1, A_Chase);
}

}  // namespace
