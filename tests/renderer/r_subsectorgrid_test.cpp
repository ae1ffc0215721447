/*
 * Compares the grid lookup of subsectors with the BSP walk on small built levels. Loading a level
 * runs the renderer hooks, which fill the global grid that the tests then read. A null from the
 * grid means it cannot decide, and R_PointInSubsector must still give the BSP's answer there.
 */
#include "renderer/r_subsectorgrid.h"

#include <gtest/gtest.h>

#include <random>

#include "play/level_fixture.h"
#include "renderer/r_geometry.h"
#include "renderer/r_precache.h"

using namespace testsupport;

namespace {

class GridTest : public LevelTest {
 protected:
  // The hooks must be in place before a test loads its level, since no test builds the grid
  // itself.
  void SetUp() override {
    rendererhooks_t h;
    h.R_PointInSubsector = R_PointInSubsector;
    h.R_PrecalcPointInSubSector = R_PrecalcPointInSubSector;
    h.R_ResetLevelCaches = R_ResetLevelCaches;
    P_SetRendererHooks(h);
  }
  void TearDown() override {
    // The grid holds subsector pointers, so it is dropped before the base class takes the level
    // down.
    R_ClearPointInSubsectorGrid();
    LevelTest::TearDown();
  }
  // Random points inside the level's vertex bounds, grid against BSP.
  void ExpectGridAgreesWithBsp(int16_t extent) {
    std::mt19937 rng(11);
    // The distribution includes its upper end, hence the - 1. One extent serves both axes, so
    // callers pass the shorter side of the level.
    std::uniform_int_distribution<int32_t> d(0, extent * FRACUNIT - 1);
    int hits = 0;
    for (int i = 0; i < 20000; i++) {
      const fixed_t x = d(rng), y = d(rng);
      subsector_t* g = R_PointInSubsectorGrid(x, y);
      if (g) {
        hits++;
        ASSERT_EQ(g, R_PointInSubsectorBSP(x, y)) << x << "," << y;
      }
      ASSERT_EQ(R_PointInSubsector(x, y), R_PointInSubsectorBSP(x, y));
    }
    // Null results skip the grid comparison, so a grid that resolved nothing would pass without
    // this minimum of over a quarter of the points.
    EXPECT_GT(hits, 5000);
  }
};

TEST_F(GridTest, GridEqualsBspOnRandomPoints) {
  // Cells of 100 units: cell borders cross the grid's 32-unit cells.
  LoadLumps(CellMap(6, 5, 100, {MapSector{}}, [](int, int) { return 0; }));
  EXPECT_NE(cap.text.find("R_PrecalcPointInSubSector: Generating matrix.\r\n"), std::string::npos);
  EXPECT_NE(cap.text.find("  Hit rate is "), std::string::npos);
  // 600 / 32 truncates to 18, and the extra column takes the remaining 24 units, giving 19.
  EXPECT_EQ(subsectorgridwidth, 600 / 32 + 1);
  EXPECT_EQ(subsectorgridheight, 500 / 32 + 1);
  EXPECT_EQ(subsectorgridmaxcoord, 600);
  ExpectGridAgreesWithBsp(500);
}

TEST_F(GridTest, CellsCrossedBySegsOrPastTheEdgeStayUnresolved) {
  const CellMap map(6, 5, 100, {MapSector{}}, [](int, int) { return 0; });
  LoadLumps(map);
  const auto cell = [](int col, int row) { return subsectorgrid[row * subsectorgridwidth + col]; };
  // Cell (3, 0) spans x 96..128: the line x = 100 runs through it.
  EXPECT_EQ(cell(3, 0), nullptr);
  // Both 97 and 101 fall in the unresolved column 3 but on opposite sides of the line, so only the
  // BSP can tell them apart.
  EXPECT_EQ(R_PointInSubsector(97 * FRACUNIT, 10 * FRACUNIT), &subsectors[map.cellSubsector(0, 0)]);
  EXPECT_EQ(R_PointInSubsector(101 * FRACUNIT, 10 * FRACUNIT), &subsectors[map.cellSubsector(1, 0)]);
  // Cell (1, 1) (x 32..64, y 32..64) lies inside the first map cell.
  EXPECT_EQ(cell(1, 1), &subsectors[map.cellSubsector(0, 0)]);
  // The last column (x 576..608) reaches past x = 600.
  for (int row = 0; row < subsectorgridheight; row++) EXPECT_EQ(cell(subsectorgridwidth - 1, row), nullptr);
}

TEST_F(GridTest, PointsOutsideTheBoundsGoThroughTheBsp) {
  const MapBuilder map = TwoRooms();
  LoadLumps(map);
  // Each point breaks one bound: left, below, right and above.
  for (const auto& p : {std::pair{-5, 100}, std::pair{100, -1}, std::pair{700, 100}, std::pair{300, 900}}) {
    const fixed_t x = p.first * FRACUNIT, y = p.second * FRACUNIT;
    EXPECT_EQ(R_PointInSubsectorGrid(x, y), nullptr) << p.first << "," << p.second;
    EXPECT_EQ(R_PointInSubsector(x, y), R_PointInSubsectorBSP(x, y));
  }
  // Just left of the origin, the truncating division would give column 0.
  EXPECT_EQ(R_PointInSubsectorGrid(-1, 100 * FRACUNIT), nullptr);
  // A point inside still resolves, so the nulls above do not come from an empty grid.
  EXPECT_EQ(R_PointInSubsectorGrid(300 * FRACUNIT, 100 * FRACUNIT), &subsectors[1]);
}

TEST_F(GridTest, NextLevelStartsWithoutTheOldGrid) {
  LoadLumps(TwoRooms());
  // Without this check the null after the reset would prove nothing.
  ASSERT_NE(subsectorgrid, nullptr);
  Z_FreeTags(ZT_LEVEL, 99);
  rendererhooks.R_ResetLevelCaches();
  EXPECT_EQ(subsectorgrid, nullptr);
  EXPECT_EQ(R_PointInSubsectorGrid(100 * FRACUNIT, 100 * FRACUNIT), nullptr);
}

}  // namespace
