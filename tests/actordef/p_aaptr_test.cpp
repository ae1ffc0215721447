/*
 * Checks how pointer selectors turn into map objects and how an assignment through a selector
 * guards against loops. The fixture empties the global player table and puts the game mode back to
 * single player around each test. A test therefore switches on just the players it needs and links
 * local map objects to them by hand. The assignment test carries its links from one step to the
 * next, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include "actordef/p_aaptr.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_mobj_h.h"

namespace {

class ActorPointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < MAXPLAYERS; i++) {
      playeringame[i] = false;
      players[i].mo = nullptr;
    }
    netgame = false;
    deathmatch = 0;
  }
  // The player table points at map objects on a test's stack, so it has to be emptied again before
  // the next test could follow a dead pointer.
  void TearDown() override { SetUp(); }
};

TEST_F(ActorPointerTest, SelectorsPickOneLink) {
  mobj_t actor, target, master, tracer, p1, p2;
  actor.target = &target;
  actor.master = &master;
  actor.tracer = &tracer;
  playeringame[0] = playeringame[1] = true;
  players[0].mo = &p1;
  players[1].mo = &p2;
  // Two general selectors added together match neither and give the actor itself, as AAPTR_DEFAULT
  // does. A player slot that is not in the game gives null instead.
  struct {
    int32_t selector;
    mobj_t* expected;
  } cases[] = {
      {AAPTR_DEFAULT, &actor},  {AAPTR_NULL, nullptr},     {AAPTR_TARGET, &target},
      {AAPTR_MASTER, &master},  {AAPTR_TRACER, &tracer},   {AAPTR_PLAYER1, &p1},
      {AAPTR_PLAYER2, &p2},     {AAPTR_PLAYER3, nullptr},  {AAPTR_PLAYER5, nullptr},
      {AAPTR_PLAYER8, nullptr}, {AAPTR_TARGET + AAPTR_MASTER, &actor},
      {AAPTR_TARGET + AAPTR_PLAYER1, &target},  // the general selectors come first
      {AAPTR_GET_LINETARGET, nullptr},          // nothing to aim at without a level
      {AAPTR_PLAYER_GETTARGET, &actor},         // only for a player's map object
      {AAPTR_FRIENDPLAYER, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(P_ResolveAAPTR(&actor, c.selector), c.expected) << c.selector;
}

TEST_F(ActorPointerTest, PlayerSelectorsAndFriends) {
  mobj_t body, other, monster;
  playeringame[0] = playeringame[2] = true;
  players[0].mo = &body;
  players[2].mo = &other;
  body.player = &players[0];
  body.target = &monster;
  EXPECT_EQ(P_ResolveAAPTR(&body, AAPTR_PLAYER_GETCONVERSATION), nullptr);
  // The body's target is set to the monster and the result is still null, so this selector does
  // not simply read the target link.
  EXPECT_EQ(P_ResolveAAPTR(&body, AAPTR_PLAYER_GETTARGET), nullptr);
  EXPECT_EQ(P_ResolveAAPTR(&body, AAPTR_FRIENDPLAYER), nullptr);  // single player
  netgame = true;
  EXPECT_EQ(P_ResolveAAPTR(&body, AAPTR_FRIENDPLAYER), &other);
  deathmatch = 1;
  EXPECT_EQ(P_ResolveAAPTR(&body, AAPTR_FRIENDPLAYER), nullptr);
  netgame = false;
  deathmatch = 0;
  EXPECT_EQ(P_ResolveAAPTR(&monster, AAPTR_FRIENDPLAYER), nullptr);
  // The flag alone makes the difference: the same monster gets null before it and the first
  // player's body after it, even in single player.
  monster.flags2_ex = MF2_EX_FRIEND;
  EXPECT_EQ(P_ResolveAAPTR(&monster, AAPTR_FRIENDPLAYER), &body);
}

TEST_F(ActorPointerTest, AssigningBreaksCyclesUnlessAskedNotTo) {
  mobj_t missile;
  missile.flags = MF_MISSILE;
  P_AssignAAPTR(&missile, AAPTR_TARGET, &missile, 0);
  EXPECT_EQ(missile.target, nullptr);
  P_AssignAAPTR(&missile, AAPTR_TARGET, &missile, PTROP_UNSAFETARGET);
  EXPECT_EQ(missile.target, &missile);

  mobj_t a, b, c;
  b.master = &a;
  // With b.master already at a, this link would close the loop a, b, a.
  P_AssignAAPTR(&a, AAPTR_MASTER, &b, 0);
  EXPECT_EQ(a.master, nullptr);
  P_AssignAAPTR(&a, AAPTR_MASTER, &b, PTROP_UNSAFEMASTER);
  EXPECT_EQ(a.master, &b);
  // A loop further along the chain also clears the actor's link.
  b.master = &c;
  c.master = &b;
  // The unsafe call above left a.master at b, so the null afterwards shows that a refused link is
  // cleared and not merely left as it was.
  P_AssignAAPTR(&a, AAPTR_MASTER, &b, 0);
  EXPECT_EQ(a.master, nullptr);
  // Targets of things that are no missiles are never checked.
  mobj_t monster;
  P_AssignAAPTR(&monster, AAPTR_TARGET, &monster, 0);
  EXPECT_EQ(monster.target, &monster);
  P_AssignAAPTR(&a, AAPTR_TRACER, &a, 0);
  EXPECT_EQ(a.tracer, &a);
  P_AssignAAPTR(&a, 16, &b, 0);
  EXPECT_EQ(a.target, nullptr);
}

}  // namespace
