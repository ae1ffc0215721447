/*
 * Checks how monsters pick targets, chase, attack, pass on noise and end a level, by calling
 * single routines on small maps instead of running the game. The fixture registers one fresh
 * monster type per test and turns level exits into a counter; a test spawns things, sets the
 * fields a routine reads and compares the fields it leaves. Routines that draw random numbers are
 * steered through prndindex, so the expected outcome can be read from rndtable beforehand. Loops
 * that rebuild the level for each case clear the thinkers at the end of the turn.
 */
#include <gtest/gtest.h>

#include "mapplay_fixture.h"
#include "play/p_common.h"
#include "play/p_enemy.h"
#include "play/p_sight.h"
#include "play/p_spec.h"

using testsupport::MapSector;

namespace {

// Positions the play stream so that its next draw passes `pred`.
template <typename Pred>
void NextRandom(Pred pred) {
  // A draw advances the index before it reads, so the value to test for index i is at i + 1; the
  // mask wraps index 255 to entry 0.
  for (int32_t i = 0; i < RNDTABLESIZE; i++)
    if (pred(rndtable[(i + 1) & 255])) {
      // Nothing is drawn here: the code under test must make the matching draw as its first one.
      prndindex = i;
      return;
    }
  // FAIL() returns from this helper only; the calling test carries on with the old index.
  FAIL() << "no such draw";
}

// At namespace scope so that the captureless exit hook can reach it. SetUp zeroes it, and the boss
// loop does so again for each case.
int32_t exits = 0;

// Gives the monster separate see and missile states, so that comparing a state pointer tells
// whether it woke or fired.
class EnemyTest : public MapPlayTest {
 protected:
  void SetUp() override {
    MapPlayTest::SetUp();
    exits = 0;
    playhooks.exitlevel = [] { exits++; };
    playhooks.episodemapcount = [](int32_t episode) { return episode == 1 ? 8 : 0; };
    monster = NewType(MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL);
    mobjinfo[monster].speed = 8;
    mobjinfo[monster].mass = 100;
    see = Chain({3});
    missile = Chain({8});
    mobjinfo[monster].seestate = see;
    mobjinfo[monster].missilestate = missile;
  }
  void TearDown() override {
    // The boss death test writes this global; clearing it here keeps the setting out of the next
    // test.
    majorbossdeathendshekt1level = false;
    MapPlayTest::TearDown();
  }
  int32_t monster = 0, see = 0, missile = 0;
};

TEST_F(EnemyTest, FourPlayersAreLookedAtTwoPerCall) {
  OneRoom();
  mobj_t* actor = Spawn(monster, 256, 256);
  for (int32_t n = 0; n < MAXPLAYERS; n++) PlayerBody(100 + 50 * n, 100, n);
  // Dead players are not taken as targets but still use up looks, which is why lastlook moves on
  // by two in the failing calls.
  for (player_t& p : players) p.health = 0;
  actor->lastlook = 0;
  EXPECT_FALSE(P_LookForPlayers(actor, true));
  EXPECT_EQ(actor->lastlook, 2);  // looked at 0 and 1
  EXPECT_FALSE(P_LookForPlayers(actor, true));
  EXPECT_EQ(actor->lastlook, 0);  // then at 2 and 3
  players[3].health = 100;
  // Player 3 is now the only live one. From 0 the first call spends its two looks on 0 and 1 and
  // fails; the second reaches 2 and 3 and succeeds.
  actor->lastlook = 0;
  EXPECT_FALSE(P_LookForPlayers(actor, true));
  EXPECT_TRUE(P_LookForPlayers(actor, true));
  EXPECT_EQ(actor->target, players[3].mo);
}

TEST_F(EnemyTest, WithTwoPlayersEveryCallLooksAtBoth) {
  OneRoom();
  mobj_t* actor = Spawn(monster, 256, 256);
  PlayerBody(100, 100, 0);
  PlayerBody(150, 100, 1);
  // With player 0 dead, success in a single call shows that the look went on to player 1.
  players[0].health = 0;
  actor->lastlook = 0;
  EXPECT_TRUE(P_LookForPlayers(actor, true));
  EXPECT_EQ(actor->target, players[1].mo);
}

TEST_F(EnemyTest, PlayersBehindAreNoticedWithin64Units) {
  struct case_t {
    int32_t x;
    bool allaround, found;
  };
  // The actor stands at x 200. A body at 140 is 60 units behind it, inside the 64; one at 100 is
  // too far behind and is found only with allaround set; one at 450 is 250 units ahead and found
  // anyway.
  const case_t cases[] = {
      {200 - 60, false, true},   // behind, close
      {200 - 100, false, false}, // behind, far
      {200 - 100, true, true},
      {450, false, true},        // in front
  };
  for (const case_t& c : cases) {
    level = TestLevel();
    OneRoom();
    mobj_t* actor = Spawn(monster, 200, 256);
    actor->angle = 0;  // facing east
    PlayerBody(c.x, 256);
    actor->target = nullptr;
    actor->lastlook = 0;
    EXPECT_EQ(P_LookForPlayers(actor, c.allaround), c.found) << c.x;
    // Drops this case's things from the thinker list before the next turn replaces the level they
    // stand in.
    P_InitThinkers();
  }
}

TEST_F(EnemyTest, OnNightmareMonstersFireAgainWithoutMoving) {
  for (skill_t skill : {sk_nightmare, sk_medium}) {
    level = TestLevel();
    OneRoom();
    gameskill = skill;
    mobj_t* body = PlayerBody(150, 256);
    mobj_t* actor = Spawn(monster, 200, 256);
    actor->target = body;
    actor->reactiontime = 0;
    actor->flags |= MF_JUSTATTACKED;
    actor->movedir = DI_NODIR;
    // A count above 0 normally holds the monster's fire; the nightmare branch shows that it does
    // not there.
    actor->movecount = 5;
    // Sets the state without running its action, so the direct A_Chase calls below are the only
    // chase steps.
    P_SetMobjStateNoActions(actor, see);
    A_Chase(actor, nullptr);
    EXPECT_FALSE(actor->flags & MF_JUSTATTACKED);
    if (skill == sk_nightmare) {
      EXPECT_EQ(actor->movedir, DI_NODIR);  // no new direction
      A_Chase(actor, nullptr);
      EXPECT_EQ(actor->state, &states[missile]);  // and fires although movecount is not 0
      EXPECT_TRUE(actor->flags & MF_JUSTATTACKED);
    } else {
      EXPECT_NE(actor->movedir, DI_NODIR);
      // Choosing a direction may have changed the count, so a positive one is put back for the
      // second call.
      actor->movecount = 5;
      A_Chase(actor, nullptr);
      EXPECT_NE(actor->state, &states[missile]);
    }
    P_InitThinkers();
  }
}

TEST_F(EnemyTest, MissileChanceTermsDivide) {
  struct case_t {
    uint32_t flags3;
    // The flags divide the limit of 200: by 2 gives 100, by 8 gives 25, and both together give 200
    // / 16 = 12 in whole numbers.
    int32_t draw;  // the first draw at or above which the monster fires
  };
  // 1000 units away without a melee state: the term is at most 200.
  const case_t cases[] = {{0, 200},
                          {MF3_EX_MISSILEMORE, 100},
                          {MF3_EX_MISSILEEVENMORE, 25},
                          {MF3_EX_MISSILEMORE | MF3_EX_MISSILEEVENMORE, 12}};
  level.Sector(0, 128);
  level.Room(0, 0, 1200, 512, 0);
  level.Build();
  for (const case_t& c : cases) {
    mobj_t* actor = Spawn(monster, 100, 256);
    actor->target = Spawn(monster, 1100, 256);
    actor->reactiontime = 0;
    actor->flags3_ex = c.flags3;
    // The table need not hold the exact limit, so a draw up to 7 above it will do: 200 to 207 for
    // the first case.
    NextRandom([&](int32_t v) { return v == c.draw || (v > c.draw && v < c.draw + 8); });
    // Read before the check, which moves prndindex on.
    const int32_t v = rndtable[(prndindex + 1) & 255];
    EXPECT_TRUE(P_CheckMissileRange(actor)) << c.flags3 << " " << v;
    // Staying above half the limit also catches a term divided once too often: a draw of 150 must
    // refuse at 200 but would fire at 100.
    NextRandom([&](int32_t r) { return r < c.draw && r > c.draw / 2; });
    EXPECT_FALSE(P_CheckMissileRange(actor)) << c.flags3;
    // The target goes first because it is reached through the actor. Both must go, as the next
    // case spawns at the same places.
    P_RemoveMobj(actor->target);
    P_RemoveMobj(actor);
  }
}

TEST_F(EnemyTest, MeleeRangeByTypeAndHeight) {
  OneRoom();
  struct case_t {
    // A range of 0 acts as 64, so the reach is 64 + 16 - 20 = 60 and must not be met: x 259 is in,
    // 260 is out. A range of 100 reaches 96 units, to just short of x 296.
    int32_t meleerange, x;
    bool checkz;
    int32_t tz;
    bool inrange;
  };
  // The target's radius is 16: the reach is the range + 16 - 20.
  const case_t cases[] = {{0, 259, false, 0, true},   {0, 260, false, 0, false}, {100, 295, false, 0, true},
                          {100, 296, false, 0, false}, {0, 250, true, 60, false}, {0, 250, false, 60, true}};
  const int32_t targettype = NewType(MF_SHOOTABLE);
  for (const case_t& c : cases) {
    mobjinfo[monster].meleerange = c.meleerange;
    mobj_t* actor = Spawn(monster, 200, 256);
    mobj_t* target = Spawn(targettype, c.x, 256, c.tz * FRACUNIT);
    actor->target = target;
    if (c.checkz) actor->flags3_ex |= MF3_EX_MELEECHECKZ;
    EXPECT_EQ(P_CheckMeleeRange(actor), c.inrange) << c.meleerange << " " << c.x;
    P_RemoveMobj(actor);
    P_RemoveMobj(target);
  }
}

TEST_F(EnemyTest, BossDeathEndsTheLevelOnlyWhenEveryConditionHolds) {
  struct case_t {
    int32_t episode, map;
    bool setting, otheralive, otherboss, playeralive;
    int32_t exits;
  };
  // The last three rows each change one condition of the first, which exits. Map 7 exits only with
  // the setting on, and the setting does not help in episode 4.
  const case_t cases[] = {
      {1, 8, false, false, false, true, 1},  {1, 7, false, false, false, true, 0},
      {1, 7, true, false, false, true, 1},   {4, 8, true, false, false, true, 0},
      {1, 8, false, true, false, true, 0},   {1, 8, false, false, true, true, 0},
      {1, 8, false, false, false, false, 0},
  };
  // A type other than the dead boss's, so only MF_EX_BOSS can make it hold up the exit.
  const int32_t bosstype = NewType(MF_SOLID);
  for (const case_t& c : cases) {
    level = TestLevel();
    OneRoom();
    exits = 0;
    gameepisode = c.episode;
    gamemap = c.map;
    majorbossdeathendshekt1level = c.setting;
    PlayerBody(50, 50);
    players[0].health = c.playeralive ? 100 : 0;
    mobj_t* boss = Spawn(monster, 200, 200);
    boss->health = 0;
    if (c.otheralive) Spawn(monster, 300, 300);
    if (c.otherboss) Spawn(bosstype, 400, 400)->flags_ex |= MF_EX_BOSS;
    A_BossDeath(boss, nullptr);
    EXPECT_EQ(exits, c.exits) << c.episode << " " << c.map << " " << c.otheralive << c.otherboss << c.playeralive;
    P_InitThinkers();
  }
}

TEST_F(EnemyTest, NoisePassesOneSoundBlockingLineButNotTwo) {
  testsupport::CellMap map = testsupport::Corridor({MapSector{}, MapSector{}, MapSector{}, MapSector{}, MapSector{}});
  map.lines[size_t(map.joinLine(0, 0, true))].flags |= 64;  // between sections 0 and 1
  map.lines[size_t(map.joinLine(2, 0, true))].flags |= 64;  // between 2 and 3
  LoadMap(map);
  mobj_t* shooter = Spawn(monster, 64, 64);
  P_NoiseAlert(shooter, shooter);
  // The noise crosses the first blocking line into section 1 and runs on freely to 2; the second
  // blocking line stops it before 3.
  const bool marked[5] = {true, true, true, false, false};
  for (int32_t s = 0; s < 5; s++) EXPECT_EQ(sectors[s].soundtarget == shooter, marked[s]) << s;
  EXPECT_EQ(sectors[2].soundtraversed, 2);

  // A closed door stops it.
  MapSector closed;
  closed.ceiling = 0;
  LoadMap(testsupport::Corridor({MapSector{}, closed, MapSector{}}));
  mobj_t* other = Spawn(monster, 64, 64);
  P_NoiseAlert(other, other);
  EXPECT_EQ(sectors[0].soundtarget, other);
  EXPECT_EQ(sectors[1].soundtarget, nullptr);
  EXPECT_EQ(sectors[2].soundtarget, nullptr);
}

TEST_F(EnemyTest, SoundTargetsWakeMonstersAndAmbushersNeedSight) {
  testsupport::CellMap map = testsupport::Corridor({MapSector{}, MapSector{0, 0}, MapSector{}});
  LoadMap(map);
  mobj_t* body = PlayerBody(320, 64);  // behind the closed door
  mobj_t* sleeper = Spawn(monster, 64, 64);
  mobj_t* ambusher = Spawn(monster, 80, 64);
  ambusher->flags |= MF_AMBUSH;
  // Without this the test would prove little, since a monster that sees the player could wake by
  // sight alone.
  EXPECT_FALSE(P_CheckSight(sleeper, body));
  sectors[0].soundtarget = body;
  A_Look(sleeper, nullptr);
  A_Look(ambusher, nullptr);
  EXPECT_EQ(sleeper->state, &states[see]);
  EXPECT_EQ(sleeper->target, body);
  EXPECT_NE(ambusher->state, &states[see]);
}

TEST_F(EnemyTest, AFrightenedMonsterUnderItsTargetSearchesAtRandom) {
  OneRoom();
  const int32_t targettype = NewType(MF_SHOOTABLE);
  mobj_t* actor = Spawn(monster, 256, 256);
  // Only 4 units east and 6 south, too near on both axes for a direct direction, so the random
  // search decides.
  mobj_t* target = Spawn(targettype, 260, 250);
  target->flags3_ex |= MF3_EX_CAUSEFEAR;
  actor->flags3_ex |= MF3_EX_NOFEAR;  // the flag that lets fear in
  actor->target = target;
  actor->movedir = DI_NODIR;
  // Puts the index back to 0, so the two draws read entries 1 and 2.
  M_ClearRandom();
  // Draw 1 decides the swap (nothing to swap), draw 2 the search order.
  const int32_t order = rndtable[2];
  P_NewChaseDir(actor);
  EXPECT_TRUE(actor->flags2_ex & MF2_EX_FRIGHTENED);
  EXPECT_EQ(actor->movedir, (order & 1) ? DI_EAST : DI_SOUTHEAST);
}

TEST_F(EnemyTest, FrightenedMonstersWalkAway) {
  OneRoom();
  const int32_t targettype = NewType(MF_SHOOTABLE);
  mobj_t* actor = Spawn(monster, 256, 256);
  actor->target = Spawn(targettype, 400, 400);
  actor->movedir = DI_NODIR;
  actor->flags2_ex |= MF2_EX_FRIGHTENED;
  P_NewChaseDir(actor);
  // The target lies 144 units east and 144 north, so the way off is southwest.
  EXPECT_EQ(actor->movedir, DI_SOUTHWEST);
  actor->flags2_ex &= ~MF2_EX_FRIGHTENED;
  actor->movedir = DI_NODIR;
  P_NewChaseDir(actor);
  EXPECT_EQ(actor->movedir, DI_NORTHEAST);
}

TEST_F(EnemyTest, ProgramFaultsInWalkingStayFatal) {
  OneRoom();
  mobj_t* actor = Spawn(monster, 256, 256);
  actor->movedir = 9;
  EXPECT_EQ(FatalMessageOf([&] { P_Move(actor); }), "P_Move(): Weird actor->movedir = 9");
  actor->target = nullptr;
  // movedir is still 9 here: the missing target is reported before the bad direction matters.
  EXPECT_EQ(FatalMessageOf([&] { P_NewChaseDir(actor); }), "P_NewChaseDir(): called with no target");
  actor->movedir = DI_NODIR;
  EXPECT_FALSE(P_Move(actor));
}

TEST_F(EnemyTest, BlockedMonstersUseTheSpecialLinesTheyTouch) {
  // Static so that the captureless lambda can use it; it is cleared because it outlives a single
  // run of the test.
  static std::vector<int32_t> used;
  used.clear();
  usespecialline = [](mobj_t*, line_t* l, int32_t) {
    used.push_back(P_LineNumber(l));
    return true;
  };
  level.Sector(0, 128);
  level.Sector(0, 0);  // a closed door
  level.Room(0, 0, 512, 512, 0);
  const int32_t door = level.Line(300, 512, 300, 0, 0, 1, 0, 1);
  level.Region(300, 0, 512, 512, 1);
  level.Build();
  mobj_t* actor = Spawn(monster, 285, 256);
  actor->movedir = DI_EAST;
  // Using the line counts as a successful move, though the door still blocks the way.
  EXPECT_TRUE(P_Move(actor));
  EXPECT_EQ(used, std::vector<int32_t>{door});
  EXPECT_EQ(actor->movedir, DI_NODIR);
  // The hook is global, so the real function is put back for later tests.
  usespecialline = P_UseSpecialLine;
}

TEST_F(EnemyTest, HitscanMonstersHurtTheirTarget) {
  OneRoom();
  mobj_t* body = PlayerBody(400, 256);
  mobj_t* actor = Spawn(monster, 100, 256);
  actor->target = body;
  // A pellet that flies almost straight.
  int32_t i = 0;
  while (std::abs(rndtable[(i + 1) & 255] - rndtable[(i + 2) & 255]) > 8) i++;
  prndindex = i;
  // The first two draws make the spread, the third the damage: an entry of 7 gives (7 % 5 + 1) * 3
  // = 9.
  const int32_t damage = (rndtable[(i + 3) & 255] % 5 + 1) * 3;
  hookcalls.clear();
  A_PosAttack(actor, nullptr);
  EXPECT_EQ(body->health, 100 - damage);
  EXPECT_EQ(actor->angle, 0u);
  EXPECT_EQ(CallsStartingWith("sound " + std::to_string(actor->key)).size(), 1u);
}

TEST_F(EnemyTest, MassacreKillsEveryMonster) {
  OneRoom();
  const int32_t decorationtype = NewType(MF_SOLID | MF_SHOOTABLE);
  mobj_t* a = Spawn(monster, 100, 100);
  mobj_t* b = Spawn(monster, 300, 300);
  // Neither invulnerability nor the missing shootable flag may save a monster from P_Massacre.
  b->flags_ex |= MF_EX_INVULNERABLE;
  b->flags &= ~MF_SHOOTABLE;
  mobj_t* decoration = Spawn(decorationtype, 200, 200);
  P_Massacre();
  EXPECT_LE(a->health, 0);
  EXPECT_LE(b->health, 0);
  EXPECT_EQ(decoration->health, 100);
}

}  // namespace
