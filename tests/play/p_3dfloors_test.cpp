#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "mover_fixture.h"
#include "play/p_3dfloors.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_slopes.h"

namespace {

using testsupport::CellMap;
using testsupport::MapSector;

constexpr fixed_t U = FRACUNIT;

class ThreeDFloorTest : public MoverTest {
 protected:
  // A target section (tag 1) then two control sections whose blocks are
  // 32..48 and 64..80; the lines in front of the control sections carry 281
  // as `specials` says (the first for the nearer one).
  CellMap LoadBlocks(std::vector<int16_t> specials, int16_t tag = 1) {
    CellMap m = testsupport::Corridor({Section(0, 128, 1), Section(32, 48), Section(64, 80)});
    for (int i = 0; i < 2; i++) {
      m.lines[size_t(m.joinLine(i, 0, true))].special = specials[size_t(i)];
      m.lines[size_t(m.joinLine(i, 0, true))].tag = tag;
    }
    LoadMap(m);
    P_Spawn3dFloors();
    return m;
  }
};

TEST_F(ThreeDFloorTest, TheLaterLineOfATagGivesTheBlock) {
  struct row_t {
    std::vector<int16_t> specials;
    int16_t tag;
    int32_t midsec;  // also the control section whose line wins
  };
  for (const row_t& r : std::vector<row_t>{{{281, 281}, 1, 2}, {{281, 0}, 1, 1}, {{0, 281}, 1, 2}, {{281, 281}, 9, -1}}) {
    const CellMap m = LoadBlocks(r.specials, r.tag);
    const std::string what = std::to_string(r.specials[0]) + " " + std::to_string(r.specials[1]);
    EXPECT_EQ(sectors[0].midsec, r.midsec) << what;
    EXPECT_EQ(sectors[0].midline, r.midsec < 0 ? -1 : m.joinLine(r.midsec - 1, 0, true)) << what;
    EXPECT_EQ(sectors[1].midsec, -1) << what;
    EXPECT_EQ(sectors[2].midsec, -1) << what;
  }
}

TEST_F(ThreeDFloorTest, HeightsAroundTheBlock) {
  LoadBlocks({0, 281});
  const sector_t* s = &sectors[0];
  struct row_t {
    int32_t z, floor, ceiling;
  };
  // At the block's bottom the block is overhead; one unit higher its top is
  // the floor (also inside and above the block).
  for (const row_t& r : std::vector<row_t>{{0, 0, 64}, {64, 0, 64}, {65, 80, 128}, {72, 80, 128}, {100, 80, 128}}) {
    EXPECT_EQ(P_3dFloorHeightInSector(s, 64 * U, 64 * U, r.z * U), r.floor * U) << r.z;
    EXPECT_EQ(P_3dCeilingHeightInSector(s, 64 * U, 64 * U, r.z * U), r.ceiling * U) << r.z;
    EXPECT_EQ(P_3dFloorHeight(64 * U, 64 * U, r.z * U), r.floor * U) << r.z;
    EXPECT_EQ(P_3dCeilingHeight(64 * U, 64 * U, r.z * U), r.ceiling * U) << r.z;
  }
  // A sector without a block gives its own heights whatever z is.
  EXPECT_EQ(P_3dFloorHeightInSector(&sectors[1], 0, 0, 100 * U), 32 * U);
  EXPECT_EQ(P_3dCeilingHeightInSector(&sectors[1], 0, 0, -100 * U), 48 * U);

  const int32_t type = NewType(MF_NOGRAVITY);
  mobj_t* mo = Spawn(type, 64, 64);
  for (auto [z, above] : std::vector<std::pair<int, bool>>{{64, false}, {65, true}}) {
    mo->z = z * U;
    EXPECT_EQ(P_ThingAbove3dFloor(mo), above) << z;
    EXPECT_EQ(P_3dFloorHeightMobj(mo), (above ? 80 : 0) * U) << z;
    EXPECT_EQ(P_3dCeilingHeightMobj(mo), (above ? 128 : 64) * U) << z;
  }
  for (auto [z, margin, inside] : std::vector<std::tuple<int, int, bool>>{
           {64, 0, true}, {80, 0, true}, {63, 0, false}, {81, 0, false}, {60, 4, true}, {59, 4, false}, {84, 4, true},
           {85, 4, false}}) {
    EXPECT_EQ(P_PtInSolidFloor(64 * U, 64 * U, z * U, margin * U), inside) << z << " " << margin;
  }
  EXPECT_FALSE(P_PtInSolidFloor(200 * U, 64 * U, 40 * U, 0));  // in a control section: no block
}

TEST_F(ThreeDFloorTest, AffecteeListsStartWithTheSector) {
  LoadBlocks({0, 281});
  P_BuildSectorAffectees();
  const auto list = [](int32_t s) {
    return std::vector<int32_t>(sectors[s].affectees, sectors[s].affectees + sectors[s].numaffectees);
  };
  EXPECT_EQ(list(0), (std::vector<int32_t>{0}));
  EXPECT_EQ(list(1), (std::vector<int32_t>{1}));
  EXPECT_EQ(list(2), (std::vector<int32_t>{2, 0}));

  // A slope line: the sloped sector's list names its reference sector.
  testsupport::MapBuilder m = testsupport::TwoRooms(Section(0, 128), Section(64, 128));
  m.lines[2].special = 386;
  LoadMap(m);
  P_SpawnSlopes();
  P_BuildSectorAffectees();
  EXPECT_EQ(list(0), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(list(1), (std::vector<int32_t>{1}));
}

TEST_F(ThreeDFloorTest, BridgeSubsectorsHaveOnlySelfReferencingLinesBesideWalls) {
  struct row_t {
    std::vector<int> sectorofcell;
    std::vector<bool> bridge;
  };
  const std::vector<row_t> rows = {
      {{0, 0}, {true, true}},
      {{0, 0, 1}, {true, false, false}},
      {{0, 1}, {false, false}},
      {{0}, {false}},  // walls only
  };
  for (const row_t& r : rows) {
    const int cols = int(r.sectorofcell.size());
    std::vector<MapSector> secs(size_t(*std::max_element(r.sectorofcell.begin(), r.sectorofcell.end()) + 1));
    CellMap m(cols, 1, 128, secs, [&](int c, int) { return r.sectorofcell[size_t(c)]; });
    LoadMap(m);
    P_SetupBridges();
    for (int c = 0; c < cols; c++)
      EXPECT_EQ(bool(subsectors[m.cellSubsector(c, 0)].flags & SSF_BRIDGE), r.bridge[size_t(c)])
          << "cells " << cols << " cell " << c;
  }
}

TEST_F(ThreeDFloorTest, BridgeWalkSkipsMinisegs) {
  CellMap m(3, 1, 128, {MapSector{}, MapSector{}}, [](int c, int) { return c == 2 ? 1 : 0; });
  LoadMap(m);
  subsector_t& ss = subsectors[m.cellSubsector(1, 0)];
  P_MarkSelfReferencingSubsector(&ss);
  ASSERT_FALSE(ss.flags & SSF_BRIDGE);
  // The seg on the line to the other sector becomes a seg on no line.
  for (int32_t j = 0; j < ss.numlines; j++) {
    seg_t& sg = segs[ss.firstline + j];
    if (sg.linedef == &lines[m.joinLine(1, 0, true)]) sg.linedef = nullptr;
  }
  P_MarkSelfReferencingSubsector(&ss);
  EXPECT_TRUE(ss.flags & SSF_BRIDGE);
}

class LadderTest : public ThreeDFloorTest {
 protected:
  // A ladder section (floor 0) between a step up of `step` units and a
  // section at floor `other`.
  void LoadLadder(int16_t step, int16_t other = -32) {
    LoadMap(testsupport::Corridor({Section(other, 256), Section(0, 256), Section(step, 256)}));
    sectors[1].flags2 |= SF2_LADDER;
    climber = PlayerBody(200, 64);
  }
  mobj_t* climber = nullptr;
};

TEST_F(LadderTest, CheckLadderCases) {
  struct row_t {
    const char* what;
    int16_t step;
    int8_t forward;
    fixed_t momx, momy;
    bool ladder, climbs;
    fixed_t momz;
  };
  const std::vector<row_t> rows = {
      {"fast walk", 64, 25, 10 * U, 0, true, true, 4 * U},
      {"slow walk", 64, 25, U / 2, 0, true, true, 0x18000},
      {"diagonal", 64, 25, 2 * U, 2 * U, true, true, 3 * U},
      {"standing still", 64, 0, 2 * U, 0, true, false, 0},
      {"walking back", 64, -25, 2 * U, 0, true, false, 0},
      {"no ladder bit", 64, 25, 2 * U, 0, false, false, 0},
      {"all neighbours lower", -16, 25, 2 * U, 0, true, false, 0},
  };
  for (const row_t& r : rows) {
    LoadLadder(r.step);
    if (!r.ladder) sectors[1].flags2 &= ~SF2_LADDER;
    players[0].cmd.forwardmove = r.forward;
    players[0].jumptics = 0;
    climber->momx = r.momx;
    climber->momy = r.momy;
    climber->momz = 0;
    EXPECT_EQ(P_CheckLadder(climber), r.climbs) << r.what;
    EXPECT_EQ(climber->momz, r.momz) << r.what;
    EXPECT_EQ(players[0].jumptics, r.climbs ? 5 : 0) << r.what;
  }
  // Only players climb.
  LoadLadder(64);
  mobj_t* monster = Spawn(NewType(), 200, 64);
  monster->momx = 2 * U;
  EXPECT_FALSE(P_CheckLadder(monster));
  EXPECT_EQ(monster->momz, 0);
}

TEST_F(LadderTest, WalkingIntoAStepClimbsAndTheCountdownHoldsOffTheLedge) {
  LoadLadder(64);
  P_UnsetThingPosition(climber);
  climber->x = 238 * U;
  P_SetThingPosition(climber);
  players[0].cmd.forwardmove = 50;
  climber->momx = 3 * U;
  P_XYMovement(climber);
  EXPECT_EQ(climber->x, 238 * U);
  EXPECT_EQ(climber->momz, 3 * U);
  EXPECT_EQ(players[0].jumptics, 5);
  // 24 units below the ledge: refused while the countdown runs, taken after.
  for (auto [countdown, x] : std::vector<std::pair<int32_t, int32_t>>{{5, 238}, {0, 241}}) {
    climber->z = 40 * U;
    climber->momx = 3 * U;
    climber->momz = 0;
    players[0].jumptics = countdown;
    P_XYMovement(climber);
    EXPECT_EQ(climber->x, x * U) << countdown;
  }
}

// A whole walk through the play ticker: the player runs forward at a ledge
// 64 units high from a ladder sector (set up by line special 282, as a map
// gives it), climbs it and goes on on top; without the ladder it stays below.
TEST_F(LadderTest, APlayerWalkingAtAHighLedgeOfALadderSectorClimbsIt) {
  for (const bool ladder : {true, false}) {
    CellMap m = testsupport::Corridor({Section(-32, 256), Section(0, 256, 5), Section(64, 256)});
    m.lines[0].special = ladder ? 282 : 0;
    m.lines[0].tag = 5;
    LoadMap(m);
    P_SpawnSpecials();
    ASSERT_EQ(bool(sectors[1].flags2 & SF2_LADDER), ladder);
    climber = PlayerBody(200, 64);
    climber->angle = 0;  // east, toward the ledge
    players[0].playerstate = PST_LIVE;
    players[0].viewheight = VIEWHEIGHT;
    ticcmd_t cmd{};
    cmd.forwardmove = 50;
    fixed_t highest = climber->z;
    for (int tic = 0; tic < 175; tic++) {
      players[0].cmd = cmd;
      P_Ticker();
      highest = std::max(highest, climber->z);
    }
    if (ladder) {
      EXPECT_GE(highest, 64 * U);
      EXPECT_EQ(climber->subsector->sector, &sectors[2]) << climber->x / U;
      EXPECT_EQ(climber->z, 64 * U);
    } else {
      EXPECT_EQ(highest, 0);
      EXPECT_EQ(climber->subsector->sector, &sectors[1]);
    }
  }
}

}  // namespace
