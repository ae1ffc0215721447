// Respawning in network games: the spot test, the body queue, deathmatch
// starts and the reborn player's record.
#include <gtest/gtest.h>

#include "Base/tables.h"
#include "play/p_inter.h"
#include "play/play_fixture.h"

namespace {

// Puts bodies and starts into a single room and calls the respawn functions on them, from the
// plain spot test up to a whole respawn. Results are read back from the thinker list, the players'
// records, the recorded hook calls and the printed output. The spot test also queues the old body,
// and that queue outlives a single call, so it is emptied before and after each test. SetUp makes
// a network game of two players, and TearDown undoes it before the base fixture cleans up.
class Respawn : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    G_ResetSpawnQueues();
    // Each sound is recorded as text with the type of its source, or -1 without one, so tests can
    // compare whole calls.
    playhooks.startgamesound = [](mobj_t* o, int32_t n) {
      hookcalls.push_back("gamesound " + std::to_string(o ? o->type : -1) + " " + std::to_string(n));
    };
    OneRoom();
    netgame = true;
    for (int i = 0; i < 2; i++) playeringame[i] = true;
  }
  void TearDown() override {
    G_ResetSpawnQueues();
    netgame = false;
    deathmatch = 0;
    // Starts at 1: player 0 stays in the game.
    for (int i = 1; i < MAXPLAYERS; i++) playeringame[i] = false;
    PlayTest::TearDown();
  }
  // Position is in whole map units, angle in degrees. The type is the player's number plus one for
  // a player start; the deathmatch starts below use 11.
  static mapthing_t Start(int16_t x, int16_t y, int16_t angle = 0, int16_t type = 1) {
    mapthing_t mt;
    mt.x = x;
    mt.y = y;
    mt.angle = angle;
    mt.type = type;
    mt.options = 7;
    return mt;
  }
  // A body of player 0 standing in the room, away from every start.
  mobj_t* Body(int32_t x = 450, int32_t y = 450) {
    mobj_t* body = Spawn(MT_PLAYER, x, y);
    // A body the player had before stays in the room but is no longer the player's, which is how
    // the queue test piles them up.
    players[0].mo = body;
    return body;
  }
  int32_t CountType(int32_t type) {
    int32_t n = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == thinkfunc_t(P_MobjThinker) && reinterpret_cast<mobj_t*>(t)->type == type) n++;
    return n;
  }
};

TEST_F(Respawn, AtLevelStartAPlayerMayNotTakeTheExactSpotOfALowerOne) {
  mobj_t* first = Spawn(MT_PLAYER, 100, 100);
  players[0].mo = first;
  // One unit aside is enough: the positions are compared for equality, not for overlap.
  const mapthing_t same = Start(100, 100), beside = Start(101, 100);
  EXPECT_FALSE(G_CheckSpot(1, &same));
  EXPECT_TRUE(G_CheckSpot(1, &beside));
  // Player 0 is tested against nobody.
  players[0].mo = nullptr;
  EXPECT_TRUE(G_CheckSpot(0, &same));
}

TEST_F(Respawn, AFreeSpotTakesTheBodyAndSpawnsTheFogInFrontOfTheStart) {
  mobj_t* body = Body();
  const mapthing_t start = Start(200, 200, 90);
  ASSERT_TRUE(G_CheckSpot(0, &start));
  EXPECT_TRUE(body->flags2_ex & MF2_EX_PASSMOBJ);
  mobj_t* fog = nullptr;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == thinkfunc_t(P_MobjThinker) && reinterpret_cast<mobj_t*>(t)->type == MT_TFOG)
      fog = reinterpret_cast<mobj_t*>(t);
  ASSERT_NE(fog, nullptr);
  // 90 degrees: twenty units up the y axis, from the fine tables.
  const uint32_t an = (ANG90 >> ANGLETOFINESHIFT);
  // The cosine is read from the sine table a quarter circle further on. At 90 degrees it is close
  // to 0 and the sine close to 1, so the fog stands near (200, 220).
  EXPECT_EQ(fog->x, 200 * FRACUNIT + 20 * FineSineTable[an + FINEANGLES / 4]);
  EXPECT_EQ(fog->y, 200 * FRACUNIT + 20 * FineSineTable[an]);
  EXPECT_EQ(CallsStartingWith("gamesound"), std::vector<std::string>{"gamesound " + std::to_string(MT_TFOG) + " 56"});

  // While the console player's view height holds 1 the fog is silent.
  hookcalls.clear();
  players[consoleplayer].viewz = 1;
  const mapthing_t other = Start(300, 300);
  ASSERT_TRUE(G_CheckSpot(0, &other));
  EXPECT_TRUE(CallsStartingWith("gamesound").empty());
}

TEST_F(Respawn, ABlockedSpotIsRefusedAndTheBodyPassesThroughThingsAgain) {
  const int32_t pillar = NewType(MF_SOLID);
  Spawn(pillar, 200, 200);
  mobj_t* body = Body();
  const mapthing_t start = Start(200, 200);
  EXPECT_FALSE(G_CheckSpot(0, &start));
  // The flag is expected after a refusal just as after a success.
  EXPECT_TRUE(body->flags2_ex & MF2_EX_PASSMOBJ);
  EXPECT_EQ(CountType(MT_TFOG), 0);
}

TEST_F(Respawn, TheThirtyThirdBodyRemovesTheOldestOneByItsKey) {
  const mapthing_t start = Start(100, 100);
  std::vector<uint32_t> keys;
  for (int i = 0; i < 33; i++) {
    // A grid of eight to a row, well away from the start, so the bodies do not block the spot
    // being tested.
    mobj_t* body = Body(300 + (i % 8) * 20, 300 + (i / 8) * 20);
    // The key is kept instead of the pointer, as a removed body can still be looked up by key and
    // gives null.
    keys.push_back(body->key);
    ASSERT_TRUE(G_CheckSpot(0, &start)) << i;
    // Lets a removal take effect before the lookups below.
    P_RunThinkers();
  }
  // The queue holds 32 bodies, so the 33rd pushes out the first and leaves the others.
  EXPECT_EQ(P_FindMobjByKey(keys[0]), nullptr);
  for (size_t i = 1; i < keys.size(); i++) EXPECT_NE(P_FindMobjByKey(keys[i]), nullptr) << i;

  // A body already gone (its level freed, or removed) is passed over, and a
  // new level starts an empty queue.
  P_RemoveMobj(P_FindMobjByKey(keys[1]));
  Body(500, 300);
  ASSERT_TRUE(G_CheckSpot(0, &start));
  G_ResetSpawnQueues();
  // Thirty-two bodies just fill an emptied queue. Without the reset, the first of them would have
  // pushed out keys[2], the oldest one left.
  for (int i = 0; i < 32; i++) {
    Body(300 + (i % 8) * 20, 440);
    ASSERT_TRUE(G_CheckSpot(0, &start));
  }
  P_RunThinkers();
  EXPECT_NE(P_FindMobjByKey(keys[2]), nullptr);
}

TEST_F(Respawn, TooFewDeathmatchStartsWarnOnceAndThePlayerComesBackOnItsOwnStart) {
  deathmatch = 1;
  playerstarts[1] = Start(64, 64, 0, 2);
  numdeathmatchstarts = 3;
  for (int i = 0; i < 3; i++) deathmatchstarts[i] = Start(int16_t(200 + 40 * i), 200, 0, 11);
  players[1].mo = nullptr;
  G_DeathMatchSpawnPlayer(1);
  // The second call must add no second warning: the output is compared as a whole.
  G_DeathMatchSpawnPlayer(1);
  EXPECT_EQ(Output(), "I_Warning: G_DeathMatchSpawnPlayer(): Only 3 deathmatch spots, 4 required\r\n");
  ASSERT_NE(players[1].mo, nullptr);
  EXPECT_EQ(players[1].mo->x, 64 * FRACUNIT);
  EXPECT_EQ(players[1].mo->y, 64 * FRACUNIT);
  EXPECT_EQ(playerstarts[1].type, 2);
}

TEST_F(Respawn, ADeathmatchStartIsTakenForThePlayer) {
  deathmatch = 1;
  numdeathmatchstarts = 4;
  for (int i = 0; i < 4; i++) deathmatchstarts[i] = Start(int16_t(100 + 80 * i), 100, 0, 11);
  players[0].mo = nullptr;
  G_DeathMatchSpawnPlayer(0);
  ASSERT_NE(players[0].mo, nullptr);
  int taken = -1;
  // The starts differ in x, so x alone tells which was used; the test accepts whichever of the
  // four was chosen.
  for (int i = 0; i < 4; i++)
    if (players[0].mo->x == deathmatchstarts[i].x * FRACUNIT) taken = i;
  ASSERT_GE(taken, 0);
  // The chosen start is rewritten from 11 to the player's own type, 1 for player 0.
  EXPECT_EQ(deathmatchstarts[taken].type, 1);
}

TEST_F(Respawn, ACooperativePlayerTakesTheFirstFreeStartWhenItsOwnIsBlocked) {
  const int32_t pillar = NewType(MF_SOLID);
  playerstarts[0] = Start(100, 100, 0, 1);
  playerstarts[1] = Start(300, 100, 0, 2);
  playerstarts[2] = Start(100, 300, 0, 3);
  playerstarts[3] = Start(300, 300, 0, 4);
  // The pillar stands on player 0's own start, so the search moves on to the next one, at (300,
  // 100).
  Spawn(pillar, 100, 100);
  mobj_t* body = Body();
  players[0].playerstate = PST_REBORN;
  G_RespawnPlayer(0);
  EXPECT_EQ(body->player, nullptr);
  ASSERT_NE(players[0].mo, nullptr);
  EXPECT_EQ(players[0].mo->x, 300 * FRACUNIT);
  EXPECT_EQ(players[0].mo->y, 100 * FRACUNIT);
  // The borrowed start gets its own number back.
  EXPECT_EQ(playerstarts[1].type, 2);
}

TEST_F(Respawn, TheRebornPlayerKeepsItsScoresAndStartsWithThePistol) {
  struct row_t {
    bool keepcheats, demo;
    // Cheats survive only when keeping is on and no demo is starting: 5 in the second row, 0 in
    // the other two.
    uint32_t cheats;
  } rows[] = {{false, false, 0}, {true, false, 5}, {true, true, 0}};
  const bool savedkeep = keepcheatsinplayerreborn, saveddemo = demostarting;
  for (const row_t& r : rows) {
    SCOPED_TRACE(std::to_string(r.keepcheats) + " " + std::to_string(r.demo));
    keepcheatsinplayerreborn = r.keepcheats;
    demostarting = r.demo;
    player_t& p = players[1];
    // A fresh record for each row, so nothing left by the previous rebirth can pass for a kept
    // value.
    p = player_t();
    p.frags[0] = 3;
    p.killcount = 7;
    p.itemcount = 2;
    p.secretcount = 1;
    p.cheats = 5;
    p.armorpoints = 100;
    p.weaponowned[wp_missile] = 1;
    p.ammo[am_misl] = 20;
    p.cards[it_redcard] = true;
    G_RebirthPlayer(1);
    EXPECT_EQ(p.frags[0], 3);
    EXPECT_EQ(p.killcount, 7);
    EXPECT_EQ(p.itemcount, 2);
    EXPECT_EQ(p.secretcount, 1);
    EXPECT_EQ(p.cheats, r.cheats);
    EXPECT_EQ(p.armorpoints, 0);
    EXPECT_FALSE(p.cards[it_redcard]);
    EXPECT_EQ(p.weaponowned[wp_missile], 0);
    EXPECT_EQ(p.weaponowned[wp_fist], 1);
    EXPECT_EQ(p.weaponowned[wp_pistol], 1);
    EXPECT_EQ(p.readyweapon, wp_pistol);
    EXPECT_EQ(p.pendingweapon, wp_pistol);
    EXPECT_EQ(p.lastweapon, wp_pistol);
    EXPECT_EQ(p.ammo[am_misl], 0);
    EXPECT_EQ(p.ammo[am_bullet], miscsettings[ms_initialbullets]);
    EXPECT_EQ(p.maxammo[am_misl], maxammo[am_misl]);
    EXPECT_EQ(p.health, mobjinfo[MT_PLAYER].spawnhealth);
    // Both buttons count as already down, so one still held from before the rebirth is not taken
    // for a new press.
    EXPECT_EQ(p.attackdown, 1);
    EXPECT_EQ(p.usedown, 1);
    EXPECT_EQ(p.playerstate, PST_LIVE);
  }
  keepcheatsinplayerreborn = savedkeep;
  demostarting = saveddemo;
}

}  // namespace
