/*
 * Tests the ring of thinkers and the level ticker above it: deferred removal, appending during a
 * walk, frozen time, pause conditions and the order of script events. Small test thinkers log
 * their ids in the shared vector runs, which the fixture clears before each test, and can act on
 * other thinkers from inside their own run. A test builds its objects first, then calls
 * P_RunThinkers or P_Ticker, and compares the log, the ring links or the level clock.
 */
#include <gtest/gtest.h>

#include "Base/c_con.h"
#include "play_fixture.h"

namespace {

// A plain thinker that records its runs and may remove another thinker or
// append a new one when it runs.
struct testthinker_t {
  // Has to stay the first member, because TestThink casts the thinker_t pointer it receives back
  // to the whole struct.
  thinker_t thinker;
  int32_t id;
  testthinker_t* victim;
  bool spawnone;
};

std::vector<int32_t> runs;

void TestThink(thinker_t* t);

testthinker_t* NewThinker(int32_t id) {
  // The walk frees removed thinkers, so the block comes from the zone allocator and not from the
  // stack or new.
  auto* t = static_cast<testthinker_t*>(Z_Malloc(int32_t(sizeof(testthinker_t)), ZT_LEVELTHINKER, nullptr));
  *t = testthinker_t{};
  t->id = id;
  t->thinker.function = TestThink;
  P_AddThinker(&t->thinker);
  return t;
}

void TestThink(thinker_t* th) {
  auto* t = reinterpret_cast<testthinker_t*>(th);
  runs.push_back(t->id);
  if (t->victim) {
    P_RemoveThinker(&t->victim->thinker);
    // Cleared at once, since a walk may have freed the victim before this thinker runs again.
    t->victim = nullptr;
  }
  if (t->spawnone) {
    t->spawnone = false;
    NewThinker(t->id * 10);
  }
}

bool InRing(const thinker_t* t) {
  // The ring is circular with thinkercap as its sentinel. Only addresses are compared, so t may
  // point to a thinker that is already freed.
  for (thinker_t* p = thinkercap.next; p != &thinkercap; p = p->next)
    if (p == t) return true;
  return false;
}

class ThinkerTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    runs.clear();
  }
};

TEST_F(ThinkerTest, RemovalAheadIsFreedThisWalkAndBehindInTheNext) {
  testthinker_t* a = NewThinker(1);
  testthinker_t* b = NewThinker(2);
  testthinker_t* c = NewThinker(3);
  a->victim = c;  // ahead of the walk
  b->victim = a;  // behind the walk
  // a marks c, then b marks a. The walk still has c before it, so it frees c without running it; a
  // is already passed and stays linked until the second walk.
  P_RunThinkers();
  EXPECT_EQ(runs, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(InRing(&a->thinker));  // marked, freed only when a walk reaches it
  EXPECT_TRUE(P_ThinkerIsRemoved(&a->thinker));
  EXPECT_FALSE(InRing(&c->thinker));
  runs.clear();
  P_RunThinkers();
  EXPECT_EQ(runs, (std::vector<int32_t>{2}));
  EXPECT_FALSE(InRing(&a->thinker));
  EXPECT_EQ(P_CountThinkers(), 1);
}

TEST_F(ThinkerTest, AppendedThinkerRunsInTheSameWalkAndNilFunctionStays) {
  testthinker_t* a = NewThinker(1);
  a->spawnone = true;
  testthinker_t* idle = NewThinker(2);
  idle->thinker.function = nullptr;
  P_RunThinkers();
  EXPECT_EQ(runs, (std::vector<int32_t>{1, 10}));
  EXPECT_TRUE(InRing(&idle->thinker));
  // A null function counts as removed for this check, yet the walk above neither ran the thinker
  // nor unlinked it.
  EXPECT_TRUE(P_ThinkerIsRemoved(&idle->thinker));
  EXPECT_EQ(thinkercap.next, &a->thinker);
  // The ring is now a, idle, then the new thinker with id 10, so two steps back from the cap lies
  // idle.
  EXPECT_EQ(thinkercap.prev->prev, &idle->thinker);
}

TEST_F(ThinkerTest, RemovingTwiceIsHarmless) {
  OneRoom();
  mobj_t* mo = Spawn(NewType(), 100, 100);
  P_RemoveThinker(&mo->thinker);
  P_RemoveThinker(&mo->thinker);
  P_RunThinkers();
  EXPECT_EQ(P_CountThinkers(), 0);
  EXPECT_EQ(thinkercap.next, &thinkercap);
}

TEST_F(ThinkerTest, FreezeRunsOnlyPlayersAndUnfreezableObjects) {
  OneRoom();
  // States of this type last 5 tics: an object that has thought once shows 4, a frozen one still
  // shows 5.
  const int32_t type = NewType(MF_SOLID, 5);
  mobj_t* monster = Spawn(type, 100, 100);
  mobj_t* body = Spawn(type, 200, 100);
  body->player = &players[0];
  mobj_t* free = Spawn(type, 300, 100);
  free->flags3_ex |= MF3_EX_NOTIMEFREEZE;
  testthinker_t* mover = NewThinker(7);

  Cmd_freeze("", "");
  EXPECT_EQ(Output(), "Game is freezed\r\n");
  ASSERT_TRUE(timefrozen);
  P_Ticker();
  EXPECT_EQ(monster->tics, 5);
  EXPECT_EQ(body->tics, 4);
  EXPECT_EQ(free->tics, 4);
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(leveltime, 1);  // the clock runs on
  EXPECT_TRUE(CallsStartingWith("tick").empty());
  (void)mover;

  Cmd_freeze("", "");
  EXPECT_EQ(Output(), "Game is not freezed\r\n");
  P_Ticker();
  EXPECT_EQ(monster->tics, 4);
  EXPECT_EQ(runs, (std::vector<int32_t>{7}));
}

TEST_F(ThinkerTest, FreezeIsRefusedAndClearedDuringDemos) {
  demoplayback = true;
  Cmd_freeze("", "");
  EXPECT_EQ(Output(), "Can not freeze game while demo playback/recording\r\n");
  EXPECT_FALSE(timefrozen);
  timefrozen = true;
  P_Ticker();
  EXPECT_FALSE(timefrozen);
}

TEST_F(ThinkerTest, TickerHolds) {
  struct hold_t {
    const char* name;
    bool paused, menu, console, net, demo;
    // A value of 1 together with leveltime 0 lets a tic run behind the menu; the console row gets
    // its tic with leveltime 0 alone.
    fixed_t viewz;
    int32_t leveltime;
    bool runs;
  };
  const hold_t cases[] = {
      {"paused", true, false, false, false, false, 0, 5, false},
      {"menu", false, true, false, false, false, 0, 5, false},
      {"menu, first tic of a level", false, true, false, false, false, 1, 0, true},
      {"menu in a network game", false, true, false, true, false, 0, 5, true},
      {"menu during a demo", false, true, false, false, true, 0, 5, true},
      {"console", false, false, true, false, false, 0, 5, false},
      {"console on the first tic", false, false, true, false, false, 0, 0, true},
      {"console in a network game", false, false, true, true, false, 0, 5, true},
      {"console during a demo", false, false, true, false, true, 0, 5, true},
  };
  for (const hold_t& c : cases) {
    paused = c.paused;
    menuactive = c.menu;
    consolestate = c.console ? 1 : CST_CLOSED;
    netgame = c.net;
    demoplayback = c.demo;
    players[consoleplayer].viewz = c.viewz;
    leveltime = c.leveltime;
    P_Ticker();
    EXPECT_EQ(leveltime, c.leveltime + (c.runs ? 1 : 0)) << c.name;
    EXPECT_EQ(ticskipped, !c.runs) << c.name;
  }
  consolestate = CST_CLOSED;
}

TEST_F(ThinkerTest, ScriptEventOrder) {
  playeringame[0] = playeringame[2] = true;
  P_Ticker();
  // Tic 0 is a multiple of everything, so second and minute fire as well. Player 1 is not in the
  // game and gets no enter event.
  EXPECT_EQ(hookcalls, (std::vector<std::string>{"mapstart", "enter 0", "enter 2", "tick 0", "second 0", "minute 0"}));
  hookcalls.clear();
  P_Ticker();
  EXPECT_EQ(hookcalls, (std::vector<std::string>{"tick 1"}));
  hookcalls.clear();
  leveltime = 2100;
  P_Ticker();
  // At 35 tics a second, 2100 tics are 60 seconds or 1 minute, and the 70 below are 2 seconds.
  EXPECT_EQ(hookcalls, (std::vector<std::string>{"tick 2100", "second 60", "minute 1"}));
  hookcalls.clear();
  leveltime = 70;
  P_Ticker();
  EXPECT_EQ(hookcalls, (std::vector<std::string>{"tick 70", "second 2"}));
}

}  // namespace
