/*
 * Exercises thing movement on small hand-built levels: which steps, drops, ceilings and things
 * stop a move, what happens to a blocked missile, and how one tic of momentum, friction or gravity
 * changes a thing. Tests place things, call one movement routine directly, and compare position,
 * momentum and state. Side effects are seen through two globals: prndindex shows how many random
 * numbers were drawn, and hookcalls logs sounds and line crossings. The log keeps growing, so
 * tests clear it just before the call they watch.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "play_fixture.h"
#include "resources/sounds.h"

namespace {

// Positions a play stream so that its next draw is above (or not above) a
// value.
void Random2Above(int32_t limit, bool above) {
  // A draw advances the index before reading, so entry i + 1 is what the next draw returns, and &
  // 255 wraps the last index to entry 0. If no entry qualifies, prndindex2 stays as it was.
  for (int32_t i = 0; i < RNDTABLESIZE; i++)
    if ((rndtable[(i + 1) & 255] > limit) == above) {
      prndindex2 = i;
      return;
    }
}

class MapTest : public PlayTest {
 protected:
  // Sector 0 west of x = 256, sector 1 east of it with its floor at
  // `floor` and ceiling `ceiling`; the line between them is two-sided.
  void StepLevel(int32_t floor, int32_t ceiling = 128) {
    level.Sector(0, 128);
    level.Sector(floor, ceiling);
    level.Room(0, 0, 512, 512, 0);
    level.Line(256, 512, 256, 0, 0, 1);  // front west, back east
    level.Region(256, 0, 512, 512, 1);
    level.Build();
  }
  // Each call registers a new type, so flags or sizes changed in mobjinfo for one monster do not
  // reach another.
  mobj_t* Monster(int32_t x, int32_t y) { return Spawn(NewType(MF_SOLID | MF_SHOOTABLE), x, y); }
};

TEST_F(MapTest, StepHeightsAndJumpUp) {
  struct case_t {
    int32_t step;
    uint32_t flags2;
    bool draw_above;
    bool passes;
  };
  // Without the flag the limit is 24 units. MF2_EX_JUMPUP raises it to 56, but only when the
  // random draw is above 20; at 57 even a good draw does not help.
  const case_t cases[] = {
      {24, 0, false, true},
      {25, 0, false, false},
      {56, MF2_EX_JUMPUP, true, true},
      {56, MF2_EX_JUMPUP, false, false},
      {57, MF2_EX_JUMPUP, true, false},
  };
  for (const case_t& c : cases) {
    TestLevel l;
    l.Sector(0, 128);
    l.Sector(c.step, 128);
    l.Room(0, 0, 512, 512, 0);
    l.Line(256, 512, 256, 0, 0, 1);
    l.Region(256, 0, 512, 512, 1);
    l.Build();
    mobj_t* mo = Monster(230, 100);
    mo->flags2_ex |= c.flags2;
    mo->flags |= MF_DROPOFF;  // the floor left behind is no drop-off here
    // The stream is positioned after the spawn, so that nothing drawn while spawning can shift the
    // value P_TryMove gets.
    Random2Above(20, c.draw_above);
    EXPECT_EQ(P_TryMove(mo, 250 * FRACUNIT, 100 * FRACUNIT), c.passes) << c.step;
    // The thing goes before its level, which is local to this pass of the loop.
    P_RemoveMobj(mo);
  }
}

TEST_F(MapTest, NoStepUpWhileRisingFromAJump) {
  StepLevel(8);
  mobj_t* mo = Monster(230, 100);
  mo->player = &players[0];
  // The step of 8 is far below the usual limit of 24, so only the nonzero jumptics can be what
  // refuses the move.
  players[0].jumptics = 3;
  EXPECT_FALSE(P_TryMove(mo, 250 * FRACUNIT, 100 * FRACUNIT));
  players[0].jumptics = 0;
  EXPECT_TRUE(P_TryMove(mo, 250 * FRACUNIT, 100 * FRACUNIT));
  // The centre at x = 250 is still over the west floor, but floorz takes the higher floor under
  // the box.
  EXPECT_EQ(mo->floorz, 8 * FRACUNIT);
}

TEST_F(MapTest, DropOffAndCeiling) {
  StepLevel(-25);
  mobj_t* mo = Monster(270, 100);
  // The height is set by hand so that the thing stands on the low floor, whatever the spawn chose
  // this close to the line.
  mo->z = mo->floorz = -25 * FRACUNIT;
  // From the low side the west floor is a 25-unit step; from the high side
  // the drop is refused without MF_DROPOFF.
  mobj_t* high = Monster(240, 300);
  EXPECT_FALSE(P_TryMove(high, 262 * FRACUNIT, 300 * FRACUNIT));
  high->flags |= MF_DROPOFF;
  EXPECT_TRUE(P_TryMove(high, 262 * FRACUNIT, 300 * FRACUNIT));
  // Going west the floor rises from -25 to 0, one unit more than a normal step allows.
  EXPECT_FALSE(P_TryMove(mo, 250 * FRACUNIT, 100 * FRACUNIT));
}

TEST_F(MapTest, MissilesSpareTheirShooterAndItsSpecies) {
  OneRoom();
  const int32_t imp = NewType(MF_SOLID | MF_SHOOTABLE);
  const int32_t other = NewType(MF_SOLID | MF_SHOOTABLE);
  const int32_t ball = NewType(MF_MISSILE | MF_NOGRAVITY);
  mobjinfo[ball].radius = 6 * FRACUNIT;
  mobjinfo[ball].height = 8 * FRACUNIT;
  mobjinfo[ball].damage = 3;
  mobj_t* shooter = Spawn(imp, 100, 100);
  mobj_t* kin = Spawn(imp, 200, 100);
  Spawn(other, 300, 100);
  mobj_t* missile = Spawn(ball, 50, 50, 20 * FRACUNIT);
  // The target of a missile is its shooter; this link lets it pass through that thing and spare
  // others of the same type.
  missile->target = shooter;

  // Damage cannot be seen in the return value, which is false for any blocking thing, so the
  // number of random draws tells a harmless block from a hit.
  int32_t before = prndindex;
  EXPECT_TRUE(P_CheckPosition(missile, 100 * FRACUNIT, 100 * FRACUNIT));
  EXPECT_FALSE(P_CheckPosition(missile, 200 * FRACUNIT, 100 * FRACUNIT));
  EXPECT_EQ(prndindex, before);  // blocked without a damage draw
  // The flag sits on the thing being hit, not on the missile or the shooter.
  kin->flags2_ex |= MF2_EX_MISSILEHURTSPECIES;
  EXPECT_FALSE(P_CheckPosition(missile, 200 * FRACUNIT, 100 * FRACUNIT));
  EXPECT_EQ(prndindex, before + 2);
  before = prndindex;
  EXPECT_FALSE(P_CheckPosition(missile, 300 * FRACUNIT, 100 * FRACUNIT));
  EXPECT_EQ(prndindex, before + 2);  // a hit draws the damage, then the pain chance
}

TEST_F(MapTest, TelefragOnlyForPlayersOrOnMap30) {
  OneRoom();
  const int32_t type = NewType(MF_SOLID | MF_SHOOTABLE);
  Spawn(type, 300, 300);
  mobj_t* monster = Spawn(type, 100, 100);
  gamemap = 1;
  EXPECT_FALSE(P_TeleportMove(monster, 300 * FRACUNIT, 300 * FRACUNIT));
  EXPECT_EQ(monster->x, 100 * FRACUNIT);
  gamemap = 30;
  EXPECT_TRUE(P_TeleportMove(monster, 300 * FRACUNIT, 300 * FRACUNIT));
  EXPECT_EQ(monster->x, 300 * FRACUNIT);
  // The old position moves along with the new one, so no travelled distance remains between them.
  EXPECT_EQ(monster->oldx, 300 * FRACUNIT);
  EXPECT_NE(monster->flags & MF_UNUSED2, 0u);

  // The monster that just arrived is now the occupant of (300, 300). On map 1 it could not have
  // displaced anything, but a player can.
  gamemap = 1;
  mobj_t* player = Spawn(type, 100, 400);
  player->player = &players[1];
  EXPECT_TRUE(P_TeleportMove(player, 300 * FRACUNIT, 300 * FRACUNIT));
}

TEST_F(MapTest, CrossedLinesFireFromTheLastFoundToTheFirst) {
  level.Sector(0, 128);
  level.Room(0, 0, 512, 512, 0);
  const int32_t a = level.Line(300, 0, 300, 512, 0, 0, ML_TRIGGERSCRIPTS);
  const int32_t b = level.Line(302, 0, 302, 512, 0, 0, ML_TRIGGERSCRIPTS);
  level.Line(305, 0, 305, 512, 0, 0, 0);  // no trigger, no special: not listed
  level.Build();
  mobj_t* mo = Monster(290, 100);
  // Calls logged while the level was set up would spoil the exact comparison below.
  hookcalls.clear();
  ASSERT_TRUE(P_TryMove(mo, 310 * FRACUNIT, 100 * FRACUNIT));
  const std::string k = std::to_string(mo->key);
  // The move from 290 to 310 passes a at 300 and b at 302, yet b is reported first, since the list
  // of crossed lines is worked off from its end.
  EXPECT_EQ(hookcalls, (std::vector<std::string>{"cross " + k + " " + std::to_string(b) + " 1",
                                                 "cross " + k + " " + std::to_string(a) + " 1"}));
  // The way back crosses the same two lines, so an empty log can only come from this flag.
  mo->flags2_ex |= MF2_EX_DONTRUNSCRIPTS;
  hookcalls.clear();
  ASSERT_TRUE(P_TryMove(mo, 290 * FRACUNIT, 100 * FRACUNIT));
  EXPECT_TRUE(hookcalls.empty());
}

TEST_F(MapTest, SlideAlongAWallAndTheStairStep) {
  OneRoom();
  const int32_t type = NewType(MF_SOLID | MF_SHOOTABLE);
  mobj_t* mo = Spawn(type, 490, 100);
  mo->momx = 8 * FRACUNIT;
  mo->momy = 20 * FRACUNIT;
  // The wall at x = 512 takes away the x part of the move, while the y part carries on along it.
  P_SlideMove(mo);
  EXPECT_LE(mo->x + mo->radius, 512 * FRACUNIT);
  EXPECT_GT(mo->y, 119 * FRACUNIT);  // nearly the whole y move is kept
  EXPECT_EQ(mo->momx, 0);

  // Blocked by a thing, not a line: the traces find nothing and the stair
  // step tries the y move first.
  mobj_t* walker = Spawn(type, 100, 300);
  Spawn(type, 136, 336);
  // The full move to (120, 320) would hit the other thing, but either axis alone clears it by 36
  // units. Ending at (100, 320) therefore shows that y was tried first.
  walker->momx = walker->momy = 20 * FRACUNIT;
  P_SlideMove(walker);
  EXPECT_EQ(walker->x, 100 * FRACUNIT);
  EXPECT_EQ(walker->y, 320 * FRACUNIT);
}

TEST_F(MapTest, CheckOnmobjRestoresTheRecordAndFindsTheSupport) {
  OneRoom();
  const int32_t box = NewType(MF_SOLID | MF_SHOOTABLE);
  mobjinfo[box].height = 32 * FRACUNIT;
  Spawn(box, 100, 100);
  mobj_t* body = Spawn(NewType(MF_SOLID | MF_SHOOTABLE), 110, 100, 40 * FRACUNIT);
  body->player = &players[0];
  // One tic of this fall takes the body from 40 to 30, below the box's top at 32, so the box
  // counts as support.
  body->momz = -10 * FRACUNIT;
  body->target = nullptr;
  mobj_t before;
  // A raw copy includes the padding bytes, which a member-wise copy need not keep, so the memcmp
  // below is meaningful. The check moves the body on trial and must put back every field.
  std::memcpy(static_cast<void*>(&before), body, sizeof(mobj_t));
  mobj_t* under = P_CheckOnmobj(body);
  ASSERT_NE(under, nullptr);
  EXPECT_EQ(under->x, 100 * FRACUNIT);
  EXPECT_EQ(std::memcmp(&before, body, sizeof(mobj_t)), 0);

  // At 100 with no fall the body is far above the box, and the record must also be intact when
  // nothing is found.
  body->z = 100 * FRACUNIT;
  body->momz = 0;
  std::memcpy(static_cast<void*>(&before), body, sizeof(mobj_t));
  EXPECT_EQ(P_CheckOnmobj(body), nullptr);
  EXPECT_EQ(std::memcmp(&before, body, sizeof(mobj_t)), 0);
}

// --- movement by momentum ---------------------------------------------------

TEST_F(MapTest, MomentumIsClampedTo30UnitsUnlessNoMaxMove) {
  OneRoom();
  const int32_t ball = NewType(MF_MISSILE | MF_NOGRAVITY);
  mobjinfo[ball].radius = 6 * FRACUNIT;
  mobjinfo[ball].height = 8 * FRACUNIT;
  for (bool nomax : {false, true}) {
    // The second ball flies 100 units further up in y, clear of the first one, which still exists.
    mobj_t* mo = Spawn(ball, 100, 200 + (nomax ? 100 : 0), 20 * FRACUNIT);
    if (nomax) mo->flags3_ex |= MF3_EX_NOMAXMOVE;
    mo->momx = 40 * FRACUNIT;
    P_XYMovement(mo);
    EXPECT_EQ(mo->x, (nomax ? 140 : 130) * FRACUNIT) << nomax;
    EXPECT_EQ(mo->momx, (nomax ? 40 : 30) * FRACUNIT);  // no friction for missiles
  }
}

TEST_F(MapTest, MovesOver15UnitsGoInHalves) {
  OneRoom();
  const int32_t type = NewType(MF_SOLID | MF_SHOOTABLE);
  const int32_t post = NewType(MF_SOLID);
  mobjinfo[post].radius = 2 * FRACUNIT;
  // The post overlaps the mover where it stands and at the half-way point,
  // but not at the end of the move: only a move in one piece gets past.
  Spawn(post, 95, 100);
  mobj_t* mo = Spawn(type, 100, 100);
  // Half of 20 puts the mover at 110, only 15 units from the post, which blocks it. The end point,
  // 120, would have been 25 away and free.
  mo->momx = 20 * FRACUNIT;
  P_XYMovement(mo);
  EXPECT_EQ(mo->x, 100 * FRACUNIT);
  EXPECT_EQ(mo->momx, 0);
  // Exactly 15 is not split. The end point, 115, is 20 units from the post and already clear of
  // it.
  mo->momx = 15 * FRACUNIT;  // not above the split: one piece
  P_XYMovement(mo);
  EXPECT_EQ(mo->x, 115 * FRACUNIT);
}

TEST_F(MapTest, MissileVanishesIntoTheSkyButExplodesOnAWall) {
  skyflatnum = 77;
  level.Sector(0, 128);
  level.Sector(0, 64);
  level.SectorDefs()[1].ceilingpic = 77;
  level.Room(0, 0, 512, 512, 0);
  level.Line(256, 512, 256, 0, 0, 1);
  level.Region(256, 0, 512, 512, 1);
  level.Build();
  const int32_t ball = NewType(MF_MISSILE | MF_NOGRAVITY);
  mobjinfo[ball].radius = 6 * FRACUNIT;
  mobjinfo[ball].height = 8 * FRACUNIT;
  mobjinfo[ball].deathstate = Chain({10});
  mobjinfo[ball].deathsound = sfx_pistol;

  // At height 80 the missile is above the east ceiling of 64, so its box is blocked on touching
  // that sector. As that ceiling is sky, the missile is removed without entering its death state.
  mobj_t* sky = Spawn(ball, 240, 100, 80 * FRACUNIT);
  sky->momx = 11 * FRACUNIT;  // the box reaches the line, the centre stays west
  P_XYMovement(sky);
  EXPECT_TRUE(P_ThinkerIsRemoved(&sky->thinker));
  EXPECT_NE(sky->state, &states[mobjinfo[ball].deathstate]);

  mobj_t* wall = Spawn(ball, 20, 100, 20 * FRACUNIT);
  // This is more than 15 units, so it goes in halves: x = 10 leaves room for the radius of 6, x =
  // 0 does not.
  wall->momx = -20 * FRACUNIT;
  hookcalls.clear();
  P_XYMovement(wall);
  EXPECT_FALSE(P_ThinkerIsRemoved(&wall->thinker));
  EXPECT_EQ(wall->state, &states[mobjinfo[ball].deathstate]);
  EXPECT_EQ(wall->flags & MF_MISSILE, 0u);
  EXPECT_EQ(wall->momx, 0);
  // The death state lasts 10 tics, and the explosion shortens it by a random 0 to 3.
  EXPECT_GE(wall->tics, 7);
  EXPECT_LE(wall->tics, 10);
  EXPECT_EQ(CallsStartingWith("sound"),
            (std::vector<std::string>{"sound " + std::to_string(wall->key) + " " + std::to_string(sfx_pistol)}));
  // The sky number is global and would otherwise make flat 77 sky in later tests.
  skyflatnum = -1;
}

TEST_F(MapTest, StopSpeed) {
  OneRoom();
  const int32_t type = NewType(MF_SOLID);
  mobj_t* slow = Spawn(type, 100, 100);
  // Both parts are one below 0x1000, so the thing stops dead instead of creeping on.
  slow->momx = slow->momy = 0x0FFF;
  P_XYMovement(slow);
  EXPECT_EQ(slow->momx, 0);
  EXPECT_EQ(slow->momy, 0);
  mobj_t* fast = Spawn(type, 200, 200);
  // One part at 0x1000 is enough to keep both moving; friction then scales each of them.
  fast->momx = 0x1000;
  fast->momy = 0x0FFF;
  P_XYMovement(fast);
  EXPECT_EQ(fast->momx, FixedMulInt(0x1000, FRICTION));
  EXPECT_EQ(fast->momy, FixedMulInt(0x0FFF, FRICTION));
}

TEST_F(MapTest, LandingSoundAtMostOnceEvery140Tics) {
  OneRoom();
  mobj_t* body = Spawn(NewType(MF_SOLID | MF_SHOOTABLE), 100, 100);
  body->player = &players[0];
  players[0].mo = body;
  const std::string oof = "sound " + std::to_string(body->key) + " " + std::to_string(sfx_oof);
  int32_t sounds = 0;
  // The sound at tic 1 blocks the next for 140 tics: at 141 the gap is exactly 140 and still
  // silent, at 142 it is 141 and the sound plays.
  for (int32_t t : {1, 100, 141, 142}) {
    leveltime = t;
    body->z = 10 * FRACUNIT;
    body->momz = -20 * FRACUNIT;
    hookcalls.clear();
    P_ZMovement(body);
    EXPECT_EQ(body->z, 0);
    EXPECT_EQ(body->momz, 0);
    const bool played = !CallsStartingWith(oof).empty();
    EXPECT_EQ(played, t == 1 || t == 142) << t;
    sounds += played;
  }
  EXPECT_EQ(sounds, 2);
  // The negative value shows that the hard landing pushes the player's view down.
  EXPECT_LT(players[0].deltaviewheight, 0);
}

TEST_F(MapTest, LowGravityFallsAtABoundedSpeed) {
  OneRoom(30000);
  const int32_t type = NewType(MF_SOLID);
  // Both start far enough up that neither reaches the floor in 30 tics, which would reset momz.
  mobj_t* light = Spawn(type, 100, 100, 20000 * FRACUNIT);
  light->flags_ex |= MF_EX_LOWGRAVITY;
  mobj_t* heavy = Spawn(type, 300, 100, 20000 * FRACUNIT);
  for (int32_t i = 0; i < 30; i++) {
    P_ZMovement(light);
    P_ZMovement(heavy);
  }
  EXPECT_EQ(light->momz, -FRACUNIT);
  EXPECT_LT(heavy->momz, -25 * FRACUNIT);
}

TEST_F(MapTest, SplashesDrawOnlyWhenAllowedOrInDemos) {
  OneRoom();
  const int32_t base = NewType(0), chunk = NewType(0);
  MT_SPLASHBASE = base;
  MT_SPLASH = chunk;
  testterrain = 1;
  const bool saved = allowterrainsplashes;
  mobj_t* mo = Spawn(NewType(MF_SOLID), 100, 100);
  struct case_t {
    bool allowed, recording;
    bool spawns;
  };
  // A recording gets splashes even when they are switched off. They draw from the play random
  // stream, so the user's setting must not change what a demo plays.
  for (const case_t& c : {case_t{false, false, false}, case_t{true, false, true}, case_t{false, true, true}}) {
    allowterrainsplashes = c.allowed;
    demorecording = c.recording;
    const int32_t idx = prndindex, count = P_CountThinkers();
    hookcalls.clear();
    // The terrain type is returned in all three cases, whether or not a splash appears.
    EXPECT_EQ(P_HitFloor(mo), 1);
    EXPECT_EQ(prndindex != idx, c.spawns);
    EXPECT_EQ(P_CountThinkers(), count + (c.spawns ? 2 : 0));
    EXPECT_EQ(CallsStartingWith("sound").size(), c.spawns ? 1u : 0u);
  }
  testterrain = 0;
  EXPECT_EQ(P_HitFloor(mo), 0);
  allowterrainsplashes = saved;
  demorecording = false;
  // The type numbers are global, and the types made here belong to this test only.
  MT_SPLASHBASE = MT_SPLASH = -2;
}

}  // namespace
