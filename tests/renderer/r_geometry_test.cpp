/*
 * Checks the renderer's side, angle, distance and subsector functions against answers worked out
 * another way: 128-bit cross products, atan2 and hypot in doubles, and a hand-written table for
 * points on the line. The functions read globals such as viewx, viewy and largemap, so the fixture
 * resets these around each test. Set writes one directed segment as a node, a seg and a line, so
 * that one point can be put to each form of the side test.
 */
#include "renderer/r_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "play/p_level.h"
#include "renderer/r_frame.h"
#include "renderer/r_main.h"

namespace {

// The exact side of (x, y) against the directed line through (lx, ly) with
// direction (ldx, ldy): 1 on the left (back), 0 on the right; off the line.
int ExactSide(int64_t x, int64_t y, int64_t lx, int64_t ly, int64_t ldx, int64_t ldy) {
  // For the direction (0, 64) and a point 5 to the east this is 0 - 64 * 5 = -320, so side 0. A
  // difference of two 16.16 values can need 33 bits, and a product of two such differences can
  // pass 64.
  const __int128 cross = __int128(ldx) * (y - ly) - __int128(ldy) * (x - lx);
  return cross > 0 ? 1 : 0;
}

class GeometryTest : public testing::Test {
 protected:
  // The tables have to exist before an angle is looked up, and the cached angle is global, so one
  // left by an earlier test must go.
  void SetUp() override {
    R_InitTables();
    viewx = viewy = 0;
    largemap = false;
    R_ClearPointToAngleCache();
  }
  void TearDown() override {
    largemap = false;
    viewx = viewy = 0;
  }
  vertex_t v1, v2;
  seg_t seg;
  line_t line;
  node_t node;
  // seg and line point at the fixture's own v1 and v2, so a second call moves them as well. The
  // node stores an origin and a delta, and the sign of the delta decides which side is the front.
  void Set(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2) {
    v1 = {x1, y1, 0};
    v2 = {x2, y2, 0};
    seg.v1 = line.v1 = &v1;
    seg.v2 = line.v2 = &v2;
    node.x = x1;
    node.y = y1;
    node.dx = x2 - x1;
    node.dy = y2 - y1;
  }
};

// The sides are spelled out because a point on the line depends on its direction: behind for north
// and west, in front for south and east. ExactSide would give 0 for all four.
TEST_F(GeometryTest, AxisAlignedPartitions) {
  const fixed_t U = FRACUNIT;
  const struct {
    fixed_t x1, y1, x2, y2, px, py;
    int side;
  } cases[] = {
      // Vertical going north: a point on it is behind, one east in front.
      {0, 0, 0, 64 * U, 0, 10 * U, 1},
      {0, 0, 0, 64 * U, 5 * U, 10 * U, 0},
      {0, 0, 0, 64 * U, -5 * U, 10 * U, 1},
      // Vertical going south mirrors it; a point on it is in front.
      {0, 64 * U, 0, 0, 0, 10 * U, 0},
      {0, 64 * U, 0, 0, 5 * U, 10 * U, 1},
      // Horizontal going east: north is behind, a point on it in front.
      {0, 0, 64 * U, 0, 10 * U, 5 * U, 1},
      {0, 0, 64 * U, 0, 10 * U, 0, 0},
      {64 * U, 0, 0, 0, 10 * U, 0, 1},
  };
  for (const auto& c : cases) {
    Set(c.x1, c.y1, c.x2, c.y2);
    for (bool large : {false, true}) {
      largemap = large;
      EXPECT_EQ(R_PointOnSide(c.px, c.py, &node), c.side) << c.x1 << "," << c.y1 << " large " << large;
      EXPECT_EQ(R_PointOnSegSide(c.px, c.py, &seg), c.side);
      EXPECT_EQ(R_PointOnLineSide(c.px, c.py, &line), c.side);
    }
  }
}

TEST_F(GeometryTest, DiagonalSidesMatchTheCrossProduct) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> coord(-3000 * FRACUNIT, 3000 * FRACUNIT);
  int checked = 0;
  for (int i = 0; i < 4000; i++) {
    Set(coord(rng), coord(rng), coord(rng), coord(rng));
    if (node.dx == 0 || node.dy == 0) continue;
    const fixed_t px = coord(rng), py = coord(rng);
    // Points within a unit of the line may round either way.
    const double len = std::hypot(double(node.dx), double(node.dy));
    // The cross product over the line's length is the signed distance in fixed-point units.
    const double dist = (double(node.dx) * (py - v1.y) - double(node.dy) * (px - v1.x)) / len;
    if (std::fabs(dist) < 4.0 * FRACUNIT) continue;
    const int want = ExactSide(px, py, v1.x, v1.y, node.dx, node.dy);
    EXPECT_EQ(R_PointOnSideFast(px, py, &node), want);
    EXPECT_EQ(R_PointOnSidePrecise(px, py, &node), want);
    EXPECT_EQ(R_PointOnSegSideFast(px, py, &seg), want);
    EXPECT_EQ(R_PointOnLineSideFast(px, py, &line), want);
    EXPECT_EQ(R_PointOnLineSidePrecise(px, py, &line), want);
    checked++;
  }
  // Without this the test would also pass if the skips above left hardly a case to check.
  EXPECT_GT(checked, 1000);
}

TEST_F(GeometryTest, LargeMapsUseThePreciseTestsFarApart) {
  // A line from (-30000, -29000) to (30000, 29500): 60000 units apart, so
  // the whole-unit products of the fast form overflow 32 bits.
  const fixed_t U = FRACUNIT;
  Set(-30000 * U, -29000 * U, 30000 * U, 29500 * U);
  const struct {
    fixed_t x, y;
  } points[] = {{29000 * U, -29000 * U}, {-29000 * U, 29000 * U}, {0, 2000 * U}, {0, -2000 * U}};
  largemap = true;
  for (const auto& p : points) {
    // In whole units (0, 2000) gives 60000 * 31000 - 58500 * 30000 = 105000000, so side 1. The
    // deltas are widened first, since 60000 units in 16.16 are about 3.9e9.
    const int want = ExactSide(p.x, p.y, v1.x, v1.y, int64_t(v2.x) - v1.x, int64_t(v2.y) - v1.y);
    EXPECT_EQ(R_PointOnSegSide(p.x, p.y, &seg), want) << p.x / U << "," << p.y / U;
    EXPECT_EQ(R_PointOnLineSide(p.x, p.y, &line), want);
  }
}

TEST_F(GeometryTest, PointToAngleByOctant) {
  viewx = 100 * FRACUNIT;
  viewy = -50 * FRACUNIT;
  EXPECT_EQ(R_PointToAngle(viewx, viewy), 0u);
  // Due north is 0x40000000; the result is one below it.
  EXPECT_EQ(R_PointToAngle(viewx, viewy + 512), 0x3FFFFFFFu);
  // Closer than 512/65536 along both axes the slope saturates: a diagonal.
  EXPECT_EQ(R_PointToAngle(viewx + 100, viewy + 200), 0x3FFFFFFFu - 0x20000000u);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int32_t> d(-4000 * FRACUNIT, 4000 * FRACUNIT);
  for (int i = 0; i < 2000; i++) {
    const fixed_t dx = d(rng), dy = d(rng);
    if (std::abs(dx) < FRACUNIT && std::abs(dy) < FRACUNIT) continue;
    const double want = std::atan2(double(dy), double(dx)) / (2 * M_PI) * 4294967296.0;
    // The unsigned difference read as a signed one goes the short way round: 1 against 0xFFFFFFFF
    // is 2, not nearly a full turn.
    const auto diff = [&](angle_t a) {
      return std::fabs(double(int32_t(a - angle_t(int64_t(std::llround(want)))))) / 4294967296.0 * 360.0;
    };
    EXPECT_LT(diff(R_PointToAngle(viewx + dx, viewy + dy)), 0.05) << dx << "," << dy;
    EXPECT_LT(diff(R_PointToAnglePrecise(dx, dy)), 0.002) << dx << "," << dy;
    EXPECT_EQ(R_PointToAngle2(viewx, viewy, viewx + dx, viewy + dy), R_PointToAngle(viewx + dx, viewy + dy));
  }
}

TEST_F(GeometryTest, CachedAngleIsThePreciseOneAndStartsAtTheViewPoint) {
  viewx = 10 * FRACUNIT;
  viewy = 20 * FRACUNIT;
  R_ClearPointToAngleCache();
  EXPECT_EQ(R_PointToAngleCached(viewx, viewy), 0u);
  EXPECT_EQ(R_PointToAngleCached(viewx + 3 * FRACUNIT, viewy + 5 * FRACUNIT),
            R_PointToAnglePrecise(3 * FRACUNIT, 5 * FRACUNIT));
  EXPECT_EQ(R_PointToAngleCached(viewx + 3 * FRACUNIT, viewy + 5 * FRACUNIT),
            R_PointToAnglePrecise(3 * FRACUNIT, 5 * FRACUNIT));
  // Moving the view changes the relative position: the cache is not reused.
  viewx += FRACUNIT;
  EXPECT_EQ(R_PointToAngleCached(viewx + 3 * FRACUNIT, viewy - 5 * FRACUNIT),
            R_PointToAnglePrecise(3 * FRACUNIT, -5 * FRACUNIT));
}

TEST_F(GeometryTest, PointToDist) {
  viewx = 7 * FRACUNIT;
  viewy = -3 * FRACUNIT;
  EXPECT_EQ(R_PointToDist(viewx + 300 * FRACUNIT, viewy), 300 * FRACUNIT);
  EXPECT_EQ(R_PointToDist(viewx, viewy - 41 * FRACUNIT), 41 * FRACUNIT);
  for (const auto& p : {std::pair{300, 400}, std::pair{-1000, 17}, std::pair{-250, -250}, std::pair{3, -2000}}) {
    const double want = std::hypot(double(p.first), double(p.second)) * FRACUNIT;
    const fixed_t got = R_PointToDist(viewx + p.first * FRACUNIT, viewy + p.second * FRACUNIT);
    // The error allowed is 0.2 percent, 1 unit in 500 for (300, 400), while the distances along an
    // axis above must be exact.
    EXPECT_NEAR(got, want, want * 0.002) << p.first << "," << p.second;
  }
}

TEST_F(GeometryTest, BspLookUpWithoutNodesIsSubsectorZero) {
  subsector_t subs[2];
  subsector_t* savedsubs = subsectors;
  const int32_t savednum = numsubsectors, savednodes = numnodes;
  // subs lives on the stack, so the globals must be put back before returning. EXPECT_EQ lets the
  // test run on to that even when it fails.
  subsectors = subs;
  numsubsectors = 2;
  numnodes = 0;
  EXPECT_EQ(R_PointInSubsectorBSP(123 * FRACUNIT, -9 * FRACUNIT), &subs[0]);
  subsectors = savedsubs;
  numsubsectors = savednum;
  numnodes = savednodes;
}

}  // namespace
