#include "renderer/r_project.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "render_fixture.h"

namespace {

class ProjectTest : public RenderLevelTest {
 protected:
  void SetUp() override {
    RenderLevelTest::SetUp();
    Look(0, 0, 41, 0);
    viewsin = precisesine[0];
    viewcos = precisecosine[0];
  }
};

TEST_F(ProjectTest, PointsInFrontLandWhereTheProjectionPutsThem) {
  const fixed_t U = FRACUNIT;
  const struct {
    fixed_t x, y, z;
    int32_t column, row;
  } cases[] = {
      {100 * U, 0, 41 * U, centerx, centery},
      // Left of the view (north when facing east) and above the eyes.
      {100 * U, 50 * U, 91 * U, centerx - 50 * (projection >> 16) / 100, centery - 50 * (projectiony >> 16) / 100},
      {200 * U, -25 * U, 1 * U, centerx + 25 * (projection >> 16) / 200, centery + 40 * (projectiony >> 16) / 200},
  };
  for (const auto& c : cases) {
    int32_t row = -99, column = -99;
    EXPECT_TRUE(R_ProjectPoint(c.x, c.y, c.z, row, column)) << c.y;
    EXPECT_NEAR(column, c.column, 1) << c.y;
    EXPECT_NEAR(row, c.row, 1) << c.y;
    int32_t frow = -99, fcolumn = -99;
    EXPECT_TRUE(R_ProjectPointFloat(c.x, c.y, c.z, frow, fcolumn)) << c.y;
    EXPECT_NEAR(fcolumn, c.column, 1) << c.y;
    EXPECT_NEAR(frow, c.row, 1) << c.y;
  }
  // Outside the view rows or columns: false.
  int32_t row, column;
  EXPECT_FALSE(R_ProjectPoint(100 * FRACUNIT, 0, 1000 * FRACUNIT, row, column));
  EXPECT_FALSE(R_ProjectPoint(10 * FRACUNIT, 100 * FRACUNIT, 41 * FRACUNIT, row, column));
  EXPECT_FALSE(R_ProjectPointFloat(10 * FRACUNIT, 100 * FRACUNIT, 41 * FRACUNIT, row, column));
}

TEST_F(ProjectTest, PointsBehindTheView) {
  int32_t row = -99, column = -99;
  EXPECT_FALSE(R_ProjectPoint(-100 * FRACUNIT, 10 * FRACUNIT, 41 * FRACUNIT, row, column));
  EXPECT_EQ(row, -99);
  EXPECT_EQ(column, -99);
  // The float form mirrors it through the centre and tests only the range.
  int32_t frontrow, frontcolumn;
  ASSERT_TRUE(R_ProjectPointFloat(100 * FRACUNIT, 10 * FRACUNIT, 41 * FRACUNIT, frontrow, frontcolumn));
  EXPECT_TRUE(R_ProjectPointFloat(-100 * FRACUNIT, 10 * FRACUNIT, 41 * FRACUNIT, row, column));
  EXPECT_NEAR(column - centerx, centerx - frontcolumn, 1);
  EXPECT_EQ(row, centery);
  // Depth 0: false, with the view centre stored.
  EXPECT_FALSE(R_ProjectPointFloat(0, 10 * FRACUNIT, 41 * FRACUNIT, row, column));
}

TEST_F(ProjectTest, FarOffPointsAreHalvedTogether) {
  int32_t row, column;
  // Almost straight to the side and far above: both far out of range.
  EXPECT_FALSE(R_ProjectPointFloat(FRACUNIT, -20000 * FRACUNIT, 8000 * FRACUNIT, row, column));
  EXPECT_LE(std::abs(column), 65536);
  EXPECT_LE(std::abs(row), 65536);
  EXPECT_GT(std::abs(column), 32768);  // halved no further than needed
  // The direction from the origin stays: column / row as before halving.
  const double c = 20000.0 * (projection / 65536.0) + centerx;
  const double r = centery - 7959.0 * (projectiony / 65536.0);
  EXPECT_NEAR(double(column) / row, c / r, 0.01);
}

}  // namespace
