#include <gtest/gtest.h>

#include "mapplay_fixture.h"
#include "play/p_sight.h"

using testsupport::MapSector;

namespace {

class SightTest : public MapPlayTest {
 protected:
  mobj_t* At(int32_t x, int32_t y) { return Spawn(NewType(MF_SOLID | MF_SHOOTABLE), x, y); }
};

TEST_F(SightTest, DivlineSides) {
  struct case_t {
    divline_t line;
    int32_t x, y, side;
  };
  const fixed_t U = FRACUNIT;
  const case_t cases[] = {
      {{0, 0, 0, 10 * U}, 0, 5, 2},         // on a vertical line
      {{0, 0, 0, 10 * U}, -3, 5, 1},        // left of an upward line
      {{0, 0, 0, 10 * U}, 3, 5, 0},
      {{0, 0, 0, -10 * U}, 3, 5, 1},
      {{0, 0, 10 * U, 0}, 5, 0, 2},          // on a horizontal line
      {{0, 0, 10 * U, 0}, 5, 3, 1},          // above a line going east
      {{0, 0, 10 * U, 0}, 5, -3, 0},
      {{0, 0, 10 * U, 10 * U}, 5, 5, 2},     // on a diagonal
      {{0, 0, 10 * U, 10 * U}, 5, 2, 0},
      {{0, 0, 10 * U, 10 * U}, 2, 5, 1},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(P_DivlineSide(c.x * U, c.y * U, &c.line), c.side) << c.x << "," << c.y;
}

TEST_F(SightTest, TheRejectBitWinsOverGeometry) {
  testsupport::MapBuilder map = testsupport::TwoRooms();
  map.defaultreject = false;
  map.reject.fill(1);
  map.reject.data[0] = 1 << 1;  // sector 0 does not see sector 1; 1 sees 0
  LoadMap(map);
  mobj_t* left = At(100, 128);
  mobj_t* right = At(400, 128);
  EXPECT_FALSE(P_CheckSight(left, right));
  EXPECT_TRUE(P_CheckSight(right, left));

  // A lump too short for the pair counts as clear.
  testsupport::MapBuilder shortmap = testsupport::TwoRooms();
  shortmap.defaultreject = false;
  LoadMap(shortmap);
  EXPECT_TRUE(P_CheckSight(At(100, 128), At(400, 128)));
}

TEST_F(SightTest, DoorsLintelsAndLowWalls) {
  struct case_t {
    int16_t floor, ceiling;
    bool seen;
  };
  const case_t cases[] = {
      {0, 128, true},   // open
      {0, 0, false},    // a closed door
      {64, 64, false},  // floor meets ceiling higher up
      {0, 16, false},   // a lintel that hides the whole body
      {0, 48, true},    // a lintel above the eyes' line to the head
      {40, 128, true},  // a low wall: the head shows over it
      {80, 128, false}, // a wall above the eyes
  };
  for (const case_t& c : cases) {
    MapSector mid;
    mid.floor = c.floor;
    mid.ceiling = c.ceiling;
    LoadMap(testsupport::Corridor({MapSector{}, mid, MapSector{}, MapSector{}}));
    mobj_t* viewer = At(64, 64);
    mobj_t* target = At(448, 64);
    EXPECT_EQ(P_CheckSight(viewer, target), c.seen) << c.floor << " " << c.ceiling;
    P_RemoveMobj(viewer);
    P_RemoveMobj(target);
  }
}

TEST_F(SightTest, AViewerOnThePartitionCrossesOnlyTheFrontChild) {
  LoadMap(testsupport::TwoRooms());
  mobj_t* viewer = At(256, 128);
  mobj_t* target = At(400, 128);
  EXPECT_TRUE(P_CheckSight(viewer, target));
  // Walls of the left room (the back child) were never looked at; the
  // right room's were.
  for (int32_t line : {0, 1, 3}) EXPECT_NE(lines[line].validcount, validcount) << line;
  for (int32_t line : {4, 5, 6}) EXPECT_EQ(lines[line].validcount, validcount) << line;
}

TEST_F(SightTest, OneThreeDFloorSectorComparesFloorsWithoutATrace) {
  level.Sector(0, 256);
  level.Sector(64, 80);  // the control sector of the 3D floor
  level.Room(0, 0, 512, 512, 0);
  level.Build();
  sectors[0].midsec = 1;
  mobj_t* a = At(100, 100);
  mobj_t* b = At(300, 100);
  a->z = a->floorz = 80 * FRACUNIT;
  b->z = b->floorz = 80 * FRACUNIT;
  EXPECT_TRUE(P_CheckSight(a, b));
  b->z = b->floorz = 0;
  EXPECT_FALSE(P_CheckSight(a, b));  // one on it, one under it
}

TEST_F(SightTest, EyeSightFromAPoint) {
  LoadMap(testsupport::Corridor({MapSector{}, MapSector{0, 16}, MapSector{}}));
  mobj_t* target = At(320, 64);
  EXPECT_FALSE(P_CheckSightXYZ(64 * FRACUNIT, 64 * FRACUNIT, 0, target));
  EXPECT_TRUE(P_CheckSightXYZ(280 * FRACUNIT, 64 * FRACUNIT, 0, target));
  EXPECT_FALSE(P_CheckSightXYZ(0, 0, 0, nullptr));
}

}  // namespace
