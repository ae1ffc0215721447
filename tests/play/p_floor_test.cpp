#include <gtest/gtest.h>

#include "mover_fixture.h"
#include "resources/sounds.h"

namespace {

using testsupport::Corridor;

// One step of a plane: destinations are limited by the other plane, blocked
// steps put the old height back except a crushing ceiling's.
TEST_F(MoverTest, MovePlaneSteps) {
  struct Case {
    const char* name;
    int32_t which, direction;
    bool crush, thing;
    int32_t dest, speed;
    result_e result;
    int32_t floor, ceiling;  // after the step
  };
  // The room: floor 0, ceiling 100; the thing is 56 high.
  const Case cases[] = {
      {"floor down a step", 0, -1, false, false, -40, 8, res_ok, -8, 100},
      {"floor down onto its destination", 0, -1, false, false, -4, 8, res_pastdest, -4, 100},
      {"floor up a step", 0, 1, false, false, 50, 8, res_ok, 8, 100},
      {"rising floor capped at the ceiling", 0, 1, false, false, 300, 200, res_pastdest, 100, 100},
      {"floor up blocked by a thing", 0, 1, false, true, 80, 60, res_crushed, 0, 100},
      {"ceiling down a step", 1, -1, false, false, 0, 8, res_ok, 0, 92},
      {"falling ceiling's destination raised to the floor", 1, -1, false, false, -50, 200, res_pastdest, 0, 0},
      {"ceiling down blocked, not crushing: old height back", 1, -1, false, true, 0, 60, res_crushed, 0, 100},
      {"ceiling down blocked, crushing: stays lowered", 1, -1, true, true, 0, 60, res_crushed, 0, 40},
      {"ceiling up a step", 1, 1, false, false, 200, 8, res_ok, 0, 108},
      {"no direction moves nothing", 1, 0, false, false, 200, 8, res_ok, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Corridor({Section(0, 100)}));
    if (c.thing) Monster(64, 64);
    const result_e r =
        T_MovePlane(&sectors[0], c.speed * FRACUNIT, c.dest * FRACUNIT, c.crush, c.which, c.direction);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(Floor(0), c.floor);
    EXPECT_EQ(Ceiling(0), c.ceiling);
    P_InitThinkers();
  }
}

// The classic floor types on the middle of three sections.
TEST_F(MoverTest, FloorTypesReachTheirDestinations) {
  struct Case {
    int32_t type;
    int16_t left, mid, right;  // floors
    int16_t midceiling, neighbourceiling;
    int32_t floor;  // at the end
  };
  const Case cases[] = {
      {lowerFloor, 0, 64, 32, 200, 200, 32},
      {lowerFloorToLowest, 8, 64, 32, 200, 200, 8},
      {lowerFloorToLowest, 80, 64, 96, 200, 200, 64},  // its own floor is the lowest
      {turboLower, 0, 64, 32, 200, 200, 40},
      {raiseFloor, 0, 0, 0, 200, 150, 150},
      {raiseFloor, 0, 0, 0, 120, 150, 120},  // stops at its own ceiling
      {raiseFloorToNearest, 40, 0, 90, 200, 200, 40},
      {lowerFloorToNearest, 10, 50, 30, 200, 200, 30},
      {raiseFloor24, 0, 0, 0, 200, 200, 24},
      {raiseFloorCrush, 0, 0, 0, 200, 150, 142},
      {raiseFloorTurbo, 0, 0, 70, 200, 200, 70},
      {raiseFloor512, 0, 0, 0, 1000, 1000, 512},
      {raiseToTexture, 0, 10, 0, 200, 200, 74},  // every texture is 64 high
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " from " + std::to_string(c.mid));
    Start(Corridor({Section(c.left, c.neighbourceiling), Section(c.mid, c.midceiling, 5),
                    Section(c.right, c.neighbourceiling)}));
    EXPECT_TRUE(P_DoFloor(Line(0, 5), c.type));
    EXPECT_FALSE(P_DoFloor(Line(0, 5), c.type)) << "a busy sector takes no second floor";
    EXPECT_GE(Settle(1), 0);
    EXPECT_EQ(Floor(1), c.floor);
  }
}

// A turbo-lowered floor whose highest neighbour is level with it has
// nowhere to go: it arrives at once with the stop sound.
TEST_F(MoverTest, FloorAlreadyThereStopsOnTheFirstTic) {
  Start(Corridor({Section(32, 200), Section(32, 200, 5)}));
  ASSERT_TRUE(P_DoFloor(Line(0, 5), turboLower));
  Run(1);
  EXPECT_TRUE(Idle(1));
  EXPECT_EQ(Floor(1), 32);
  EXPECT_EQ(CallsStartingWith("game"), (std::vector<std::string>{"game 1 64"}));
}

// Lower-and-change takes the picture and special of the neighbour at the
// destination on arrival; raise-24-and-change takes the line's front
// sector's at the start.
TEST_F(MoverTest, FloorChangesTakeAModelsPictureAndSpecial) {
  Start(Corridor({Section(0, 200, 0, 7, "NUKAGE1"), Section(64, 200, 5), Section(32, 200, 0, 0, "FLOOR2")}));
  const int16_t nukage = sectors[0].floorpic;
  ASSERT_TRUE(P_DoFloor(Line(0, 5), lowerAndChange));
  EXPECT_NE(sectors[1].floorpic, nukage);
  Settle(1);
  EXPECT_EQ(sectors[1].floorpic, nukage);
  EXPECT_EQ(sectors[1].special, 7);

  Start(Corridor({Section(0, 200, 0, 5, "NUKAGE1"), Section(0, 200, 5)}));
  line_t* line = Line(0, 5, &sectors[0]);
  sectors[0].special2 = 3;
  ASSERT_TRUE(P_DoFloor(line, raiseFloor24AndChange));
  EXPECT_EQ(sectors[1].floorpic, sectors[0].floorpic);
  EXPECT_EQ(sectors[1].special, 5);
  EXPECT_EQ(sectors[1].special2, 3);
}

// Stairs of 8-unit steps over five sections of one floor picture; a section
// of another picture ends them.
TEST_F(MoverTest, StairsRiseStepByStep) {
  std::vector<testsupport::MapSector> secs;
  for (int i = 0; i < 5; i++) secs.push_back(Section(0, 200, i == 0 ? 9 : 0, 0, "STEP"));
  secs.push_back(Section(0, 200, 0, 0, "FLOOR0"));
  Start(Corridor(secs));
  // The steps go through the lines whose front is the step: the corridor's
  // joins have the next section in front, so the stairs run right to left;
  // start from the rightmost.
  sectors[0].tag = 0;
  sectors[4].tag = 9;
  P_InvalidateTagIndex();
  ASSERT_TRUE(P_BuildStairs(Line(0, 9), 0));
  RunUntil([] {
    for (int32_t s = 0; s < 5; s++)
      if (sectors[s].floordata) return false;
    return true;
  });
  EXPECT_EQ(Floor(4), 8);
  EXPECT_EQ(Floor(3), 16);
  EXPECT_EQ(Floor(2), 24);
  EXPECT_EQ(Floor(1), 32);
  EXPECT_EQ(Floor(0), 40);
  EXPECT_EQ(Floor(5), 0);
}

// The donut: the ring rises and the hole lowers to the outer floor, the ring
// taking the outer floor's picture.
TEST_F(MoverTest, DonutMeetsTheOuterFloor) {
  // Sections: outer (2), ring (1), hole (0). The hole's first line is its
  // bottom wall; the join with the ring comes first for the ring here, so
  // build with the hole on the right and give the hole one neighbour.
  Start(Corridor({Section(48, 200, 0, 0, "OUTER"), Section(16, 200), Section(64, 200, 3)}));
  // Hole = 2: its first line must lead to the ring; the lines of a sector
  // are listed in line order, and the join with section 1 is the hole's
  // lower-numbered two-sided line.
  sector_t* hole = &sectors[2];
  int32_t joinindex = -1;
  for (int32_t i = 0; i < hole->linecount; i++)
    if (hole->lines[i]->backsector) joinindex = i;
  ASSERT_GE(joinindex, 0);
  std::swap(hole->lines[0], hole->lines[joinindex]);
  ASSERT_TRUE(P_DoDonut(Line(0, 3)));
  RunUntil([] { return Idle(1) && Idle(2); });
  EXPECT_EQ(Floor(1), 48);
  EXPECT_EQ(Floor(2), 48);
  EXPECT_EQ(sectors[1].floorpic, sectors[0].floorpic);
}

TEST_F(MoverTest, ElevatorsMoveBothPlanes) {
  struct Case {
    int32_t type;
    int32_t floor, ceiling;
  };
  // Sections: 0 (floor 0), 1 tagged (floor 16, ceiling 96), 2 (floor 40),
  // the line's front sector.
  const Case cases[] = {{elevateUp, 40, 120}, {elevateDown, 0, 80}, {elevateCurrent, 40, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Start(Corridor({Section(0, 200), Section(16, 96, 4), Section(40, 200)}));
    EXPECT_TRUE(P_DoElevator(Line(0, 4, &sectors[2]), c.type));
    EXPECT_EQ(sectors[1].floordata, sectors[1].ceilingdata);
    EXPECT_GE(Settle(1), 0);
    EXPECT_EQ(Floor(1), c.floor);
    EXPECT_EQ(Ceiling(1), c.ceiling);
  }
}

// A crusher slows to 1/8 unit a tic while it crushes, goes back up at 1.0
// from the bottom, and turns down again at the top.
TEST_F(MoverTest, CrusherSlowsOverAMonsterAndRises) {
  Start(Corridor({Section(0, 200), Section(0, 100, 2)}));
  mobj_t* victim = Monster(192, 64);
  victim->health = 1000000;
  ASSERT_TRUE(P_DoCeiling(Line(0, 2), crushAndRaise));
  ceiling_t* c = static_cast<ceiling_t*>(sectors[1].ceilingdata);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->bottomheight, 8 * FRACUNIT);
  RunUntil([c] { return c->speed == FRACUNIT / 8; }, 200);
  EXPECT_EQ(c->speed, FRACUNIT / 8);
  EXPECT_LT(Ceiling(1), 56);
  RunUntil([c] { return c->direction == 1; }, 2000);
  EXPECT_EQ(c->speed, FRACUNIT);
  EXPECT_EQ(Ceiling(1), 8);
  RunUntil([c] { return c->direction == -1; }, 2000);
  EXPECT_EQ(Ceiling(1), 100);
}

// Stopped crushers keep their direction and take it back when woken by a
// line with their tag; a line of another tag wakes nothing.
TEST_F(MoverTest, StoppedCrusherResumesInItsOldDirection) {
  Start(Corridor({Section(0, 200), Section(0, 100, 2)}));
  ASSERT_TRUE(P_DoCeiling(Line(0, 2), fastCrushAndRaise));
  ceiling_t* c = static_cast<ceiling_t*>(sectors[1].ceilingdata);
  Run(5);
  EXPECT_FALSE(P_StopActiveCeilings(Line(0, 3)));
  EXPECT_TRUE(P_StopActiveCeilings(Line(0, 2)));
  EXPECT_EQ(c->direction, 0);
  EXPECT_EQ(c->olddirection, -1);
  const int32_t stopped = Ceiling(1);
  Run(10);
  EXPECT_EQ(Ceiling(1), stopped);
  EXPECT_FALSE(P_ReactivateStoppedCeilings(Line(0, 3)));
  // A crusher line of the tag wakes it and counts as started.
  EXPECT_TRUE(P_DoCeiling(Line(0, 2), fastCrushAndRaise));
  EXPECT_EQ(c->direction, -1);
  Run(1);
  EXPECT_EQ(Ceiling(1), stopped - 2);
}

// Past the 128 slots a ceiling warns, runs, and on arrival frees its sector
// and leaves the ring like any other.
TEST_F(MoverTest, CeilingBeyondTheTableFinishesNormally) {
  std::vector<testsupport::MapSector> secs;
  for (int i = 0; i < 130; i++) secs.push_back(Section(0, 64, int16_t(i + 1)));
  Start(Corridor(secs, 16));
  for (int16_t t = 1; t <= 129; t++) ASSERT_TRUE(P_DoCeiling(Line(0, t), lowerToFloor));
  EXPECT_NE(Output().find("P_AddActiveCeiling(): Can not add ceiling, limit 128 reached"), std::string::npos);
  ceiling_t* outside = static_cast<ceiling_t*>(sectors[128].ceilingdata);
  EXPECT_FALSE(P_IsActiveCeiling(outside));
  const int32_t before = P_CountThinkers();
  EXPECT_GE(Settle(128), 0);
  EXPECT_EQ(Ceiling(128), 0);
  Run(1);
  EXPECT_EQ(P_CountThinkers(), before - 129);
  // The freed sector takes a new ceiling, which now finds a slot.
  EXPECT_TRUE(P_DoCeiling(Line(0, 129), raiseToHighest));
  EXPECT_TRUE(P_IsActiveCeiling(static_cast<ceiling_t*>(sectors[128].ceilingdata)));
}

// Ceiling types: where they stop, and which keep running.
TEST_F(MoverTest, CeilingTypesStopWhereTheySay) {
  struct Case {
    int32_t type;
    int32_t ceiling;
  };
  // Sections: 0 (floor 24, ceiling 150), 1 tagged (floor 0, ceiling 100), 2 (floor 8, ceiling 90).
  const Case cases[] = {{lowerToFloor, 0},      {raiseToHighest, 150}, {lowerToLowest, 90},
                        {lowerToMaxFloor, 24}, {lowerAndCrush, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Start(Corridor({Section(24, 150), Section(0, 100, 6), Section(8, 90)}));
    EXPECT_TRUE(P_DoCeiling(Line(0, 6), c.type));
    EXPECT_GE(Settle(1), 0);
    EXPECT_EQ(Ceiling(1), c.ceiling);
  }
}

// The moving sound plays every 8 tics from the sector; the silent crusher
// makes only its stop sounds.
TEST_F(MoverTest, MovingSoundsEveryEightTics) {
  Start(Corridor({Section(0, 200), Section(0, 100, 2)}));
  P_DoCeiling(Line(0, 2), crushAndRaise);
  Run(32);
  EXPECT_EQ(CallsStartingWith("sfx 1 " + std::to_string(sfx_stnmov)).size(), 4u);
  Start(Corridor({Section(0, 200), Section(0, 100, 2)}));
  P_DoCeiling(Line(0, 2), silentCrushAndRaise);
  Run(150);
  EXPECT_TRUE(CallsStartingWith("sfx").empty());
  EXPECT_EQ(CallsStartingWith("game 1 64").size(), 1u) << "the stop sound at the bottom";
}

}  // namespace
