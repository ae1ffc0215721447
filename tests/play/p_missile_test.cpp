/*
 * Checks how missiles, puffs and blood are spawned and how seekers steer. SetUp makes a shootable
 * monster type and a missile type with a radius of 6 units and a speed of 10. The tests then read
 * an object's momentum, angle, state or target straight after a call; only the last one runs the
 * thinkers, to see when a fired missile first moves. Some also watch prndindex, because an extra
 * draw there shifts the random results that follow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "actordef/info.h"
#include "play/p_common.h"
#include "play/p_map.h"
#include "play_fixture.h"

namespace {

class MissileTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    monster = NewType(MF_SOLID | MF_SHOOTABLE);
    ball = NewType(MF_MISSILE | MF_NOGRAVITY | MF_DROPOFF);
    mobjinfo[ball].radius = 6 * FRACUNIT;
    mobjinfo[ball].height = 8 * FRACUNIT;
    mobjinfo[ball].speed = 10 * FRACUNIT;
    mobjinfo[ball].deathstate = Chain({4});
  }
  int32_t monster = 0, ball = 0;
};

// The vertical speed is the height difference divided by the tics of flight, which are held to at
// least one so that a distance of zero can't divide by zero. In the second row 100 / 10 gives 10
// tics, and 50 / 10 gives 5 units a tic.
TEST_F(MissileTest, TravelTimeIsAtLeastOneTic) {
  OneRoom(256);
  struct case_t {
    int32_t tx, tz, speed;
    fixed_t momz;
  };
  const case_t cases[] = {
      {100, 40, 10, 40 * FRACUNIT},  // on the same spot: one tic
      {200, 50, 10, 5 * FRACUNIT},   // 100 units at 10 a tic
      {220, 60, 0, 6 * FRACUNIT},    // no speed: 12 units a tic
  };
  const int32_t mark = NewType(0);  // a target the missile passes through
  for (const case_t& c : cases) {
    mobjinfo[ball].speed = c.speed * FRACUNIT;
    mobj_t* source = Spawn(monster, 100, 100);
    mobj_t* dest = Spawn(mark, c.tx, 100, c.tz * FRACUNIT);
    mobj_t* mo = P_SpawnMissile(source, dest, ball);
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(mo->momz, c.momz) << c.tx;
    EXPECT_EQ(mo->target, source);
    EXPECT_EQ(mo->z, 32 * FRACUNIT + (c.momz >> 1));  // half the first step already made
    for (mobj_t* m : {source, dest, mo}) P_RemoveMobj(m);
  }
  EXPECT_EQ(P_SpawnMissile(Spawn(monster, 100, 100), nullptr, ball), nullptr);
}

// The half step west takes the centre from x = 10 to about 5, less than the ball's radius of 6, so
// the move is blocked. The spawn then returns null, but the exploding ball stays in the level and
// has to be looked up by type.
TEST_F(MissileTest, PointBlankIntoAWallExplodesAtOnce) {
  OneRoom();
  mobj_t* source = Spawn(monster, 10, 100);
  mobj_t* mo = P_SpawnMissileAngleZ(source, 32 * FRACUNIT, ball, 0, ANG180);
  EXPECT_EQ(mo, nullptr);
  const std::vector<mobj_t*> balls = MobjsOfType(ball);
  ASSERT_EQ(balls.size(), 1u);
  EXPECT_EQ(balls[0]->state, &states[mobjinfo[ball].deathstate]);
  EXPECT_FALSE(balls[0]->flags & MF_MISSILE);
  EXPECT_EQ(balls[0]->x, 10 * FRACUNIT + (FixedMulInt(10 * FRACUNIT, P_FineCosine(ANG180)) >> 1));
}

// Neither call may move prndindex, even though creating an object normally draws its lastlook from
// that stream.
TEST_F(MissileTest, PointAndAngleMissilesLeaveThePlayStreamAlone) {
  OneRoom(256);
  mobj_t* source = Spawn(monster, 100, 100);
  mobj_t* dest = Spawn(monster, 300, 300);
  dest->flags |= MF_SHADOW;  // draws for the wander
  // Read after both monsters are in, because their own spawns draw from this stream.
  const int32_t before = prndindex;
  mobj_t* a = P_SpawnMissileXYZ(source->x, source->y, 32 * FRACUNIT, ball, dest, source);
  mobj_t* b = P_SpawnMissileAngleZSpeed(source, 32 * FRACUNIT, ball, nullptr, 5 * FRACUNIT, FRACUNIT, ANG90);
  EXPECT_EQ(prndindex, before);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->target, source);
  EXPECT_EQ(b->momz, FRACUNIT);
  EXPECT_EQ(b->momy, FixedMulInt(5 * FRACUNIT, P_FineSine(ANG90)));
  EXPECT_GT(a->momx, 0);
  EXPECT_GT(a->momy, 0);
  // The spawning did draw: a plain missile moves the stream on.
  P_SpawnMissile(source, dest, ball);
  EXPECT_NE(prndindex, before);
}

// A difference above 5 degrees, the first angle passed, is halved and then capped at the second,
// 10; a smaller one is turned in full. So 30 gives 15 and is cut to 10, 16 gives 8, and 4 stays 4.
TEST_F(MissileTest, SeekersTurnHalfTheDifferenceUpToTheirMaximum) {
  OneRoom(256);
  struct case_t {
    double degrees, turned;
  };
  const case_t cases[] = {{30, 10}, {16, 8}, {8, 4}, {4, 4}, {-30, -10}};
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(ball, 100, 256, 20 * FRACUNIT);
    mo->momx = 10 * FRACUNIT;
    mo->angle = 0;
    const double rad = c.degrees * 3.14159265358979 / 180;
    // The coordinates are cut to whole units, and one unit at 300 is about 0.19 degrees, hence the
    // tolerance of 0.3 below.
    mobj_t* target = Spawn(monster, 100 + int32_t(300 * std::cos(rad)), 256 + int32_t(300 * std::sin(rad)));
    mo->tracer = target;
    ASSERT_TRUE(P_SeekerMissile(mo, 5 * ANG1, 10 * ANG1));
    // The signed cast makes a turn to the other side come out as -10 and not as 350 degrees.
    const double turned = double(int32_t(mo->angle)) / ANG1;
    EXPECT_NEAR(turned, c.turned, 0.3) << c.degrees;
    EXPECT_EQ(mo->momx, FixedMulInt(10 * FRACUNIT, P_FineCosine(mo->angle)));
    P_RemoveMobj(mo);
    P_RemoveMobj(target);
  }
  const int32_t marktype = NewType(0);
  mobj_t* mo = Spawn(ball, 100, 256, 20 * FRACUNIT);
  EXPECT_FALSE(P_SeekerMissile(mo, ANG1, ANG1));  // no tracer
  mo->tracer = Spawn(marktype, 300, 256);
  mo->momx = FRACUNIT;
  EXPECT_FALSE(P_SeekerMissile(mo, ANG1, ANG1));  // not shootable: forgotten
  EXPECT_EQ(mo->tracer, nullptr);
}

TEST_F(MissileTest, PuffsAndBloodStates) {
  OneRoom();
  // P_SpawnPuff reads this global, so it has to be set before each call.
  attackrange = MELEERANGE;
  P_SpawnPuff(100 * FRACUNIT, 100 * FRACUNIT, 32 * FRACUNIT);
  attackrange = MISSILERANGE;
  P_SpawnPuff(100 * FRACUNIT, 100 * FRACUNIT, 32 * FRACUNIT);
  const std::vector<mobj_t*> puffs = MobjsOfType(MT_PUFF);
  ASSERT_EQ(puffs.size(), 2u);
  EXPECT_EQ(puffs[0]->state, &states[S_PUFF3]);  // no spark for a melee hit
  EXPECT_EQ(puffs[1]->state, &states[S_PUFF1]);
  EXPECT_EQ(puffs[1]->momz, FRACUNIT);

  struct case_t {
    int32_t damage;
    int32_t state;
  };
  // The rows sit on both sides of the limits: above 12 the first state, 9 to 12 the second, below
  // 9 the third.
  for (const case_t& c : {case_t{13, S_BLOOD1}, case_t{12, S_BLOOD2}, case_t{9, S_BLOOD2}, case_t{8, S_BLOOD3}}) {
    P_SpawnBlood(100 * FRACUNIT, 100 * FRACUNIT, 32 * FRACUNIT, c.damage);
    EXPECT_EQ(MobjsOfType(MT_BLOOD).back()->state, &states[c.state]) << c.damage;
  }
  mobjinfo[MT_BLOOD].flags3_ex |= MF3_EX_BLOODIGNOREDAMAGE;
  P_SpawnBlood(100 * FRACUNIT, 100 * FRACUNIT, 32 * FRACUNIT, 5);
  EXPECT_EQ(MobjsOfType(MT_BLOOD).back()->state, &states[S_BLOOD1]);
}

// The damage picks how far to step from the type's spawn state: 20 stays on it, 10 moves one on, 3
// moves two. The three states must therefore be neighbours in the table.
TEST_F(MissileTest, ColouredBloodStepsFromItsSpawnStateOnTheSecondStream) {
  OneRoom();
  const int32_t green = NewType(MF_NOBLOCKMAP);
  const int32_t first = Chain({8, 8, 8}, S_NULL);
  mobjinfo[green].spawnstate = first;
  const int32_t saved = MT_GREENBLOOD;
  MT_GREENBLOOD = green;
  const int32_t before = prndindex;
  P_SpawnGreenBlood(100 * FRACUNIT, 100 * FRACUNIT, 32 * FRACUNIT, 10);
  P_SpawnGreenBlood(100 * FRACUNIT, 100 * FRACUNIT, 32 * FRACUNIT, 3);
  P_SpawnGreenBlood(100 * FRACUNIT, 100 * FRACUNIT, 32 * FRACUNIT, 20);
  const std::vector<mobj_t*> drops = MobjsOfType(green);
  ASSERT_EQ(drops.size(), 3u);
  EXPECT_EQ(drops[0]->state, &states[first + 1]);
  EXPECT_EQ(drops[1]->state, &states[first + 2]);
  EXPECT_EQ(drops[2]->state, &states[first]);
  EXPECT_EQ(prndindex - before, 3);  // only the spawns' own draws of the main stream
  MT_GREENBLOOD = saved;
}

TEST_F(MissileTest, PlayerMissilesAutoaimAtTheSides) {
  OneRoom(256);
  mobj_t* body = PlayerBody(100, 256);
  body->angle = 0;
  // 1 << 26 is about 5.6 degrees: a target 20 units off the line at 300.
  mobj_t* target = Spawn(monster, 400, 256 + 30, 40 * FRACUNIT);
  mobjinfo[ball].flags_ex |= MF_EX_SEEKERMISSILE;
  EXPECT_TRUE(P_SpawnPlayerMissile(body, ball));
  const std::vector<mobj_t*> balls = MobjsOfType(ball);
  ASSERT_EQ(balls.size(), 1u);
  // The target lies 30 units aside at 300, about 5.7 degrees, so the aim shifted by 1 << 26 finds
  // it. The missile keeps that angle instead of the player's 0.
  EXPECT_EQ(balls[0]->angle, angle_t(1u << 26));
  EXPECT_EQ(balls[0]->tracer, target);
  EXPECT_GT(balls[0]->momz, 0);
}

// A monster whose state fires in the middle of the thinker walk: the
// missile is appended to the ring and makes its first full move in the
// same walk, after the half step of its spawn.
struct midwalkshot_t {
  int32_t type = 0;
  mobj_t* dest = nullptr;
  mobj_t* mo = nullptr;
  fixed_t x = 0, y = 0, z = 0;
};
// The action below is a lambda without captures, so the test hands it the target and gets the
// missile back through this global.
midwalkshot_t midwalk;

TEST_F(MissileTest, AMissileFiredMidWalkMovesTheSameTic) {
  OneRoom(256);
  midwalk = midwalkshot_t{};
  midwalk.type = ball;
  const int32_t shooter = NewType(MF_SOLID | MF_SHOOTABLE);
  // Spawning doesn't run the first state's action; the shot comes when its single tic runs out and
  // the second state is entered. That one has -1 tics and stays, so there is no second shot.
  mobjinfo[shooter].spawnstate = Chain({1, -1}, -2, [](void* actor, void*) {
    midwalk.mo = P_SpawnMissile(static_cast<mobj_t*>(actor), midwalk.dest, midwalk.type);
    if (!midwalk.mo) return;
    midwalk.x = midwalk.mo->x;
    midwalk.y = midwalk.mo->y;
    midwalk.z = midwalk.mo->z;
  });
  // A thinker behind the shooter in the ring, so the walk goes on past it.
  mobj_t* source = Spawn(shooter, 100, 100);
  midwalk.dest = Spawn(NewType(0), 400, 100, 32 * FRACUNIT);
  P_RunThinkers();
  ASSERT_NE(midwalk.mo, nullptr);
  EXPECT_EQ(midwalk.mo->target, source);
  EXPECT_EQ(midwalk.x, 100 * FRACUNIT + (midwalk.mo->momx >> 1));  // the spawn's half step
  EXPECT_GT(midwalk.mo->momx, 0);
  EXPECT_EQ(midwalk.mo->x, midwalk.x + midwalk.mo->momx);  // and its first move, in this walk
  EXPECT_EQ(midwalk.mo->y, midwalk.y + midwalk.mo->momy);
  const fixed_t moved = midwalk.mo->x;
  P_RunThinkers();
  EXPECT_EQ(midwalk.mo->x, moved + midwalk.mo->momx);  // one move a walk after that
}

}  // namespace
