// Sloped floors in whole frames of coded resources: two rooms, the right
// one's floor rising from 0 at the shared line to 64 at its far wall. The
// floor shows where its plane projects, its record covers what the view
// sees of it (none behind the view), the far wall's bottom edge meets it,
// and the anchored mapping is exact at every anchor.
#include "renderer/r_slopes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Base/m_defaults.h"
#include "play/p_slopes.h"
#include "renderer/r_plane.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

MapBuilder SlopedRooms() {
  MapSector left, right;
  left.ceiling = right.ceiling = 256;
  right.floor = 64;
  MapBuilder m = TwoRooms(left, right);
  m.lines[2].special = 389;  // the shared line: the back sector slopes from the front one
  return Coded(m);
}

class SlopeFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level = std::make_unique<framelevel_t>(SlopedRooms());
    P_SpawnSlopes();
    savedprecise = preciseslopedrawing;
  }
  void TearDown() override {
    preciseslopedrawing = savedprecise;
    level.reset();
  }
  std::unique_ptr<framelevel_t> level;
  bool savedprecise = false;
};

uint8_t At(const std::vector<uint8_t>& f, int x, int y) { return f[size_t(y * soft_screenwidth + x)]; }

TEST_F(SlopeFrameTest, TheFloorFollowsItsPlaneAndTheFarWallMeetsIt) {
  ASSERT_TRUE(sectors[1].flags & SF_SLOPEDFLOOR);
  preciseslopedrawing = true;
  const std::vector<uint8_t> f = level->Render(64, 128, 41, 0);
  const double p = double(projectiony) / FRACUNIT;
  const int x = centerx;
  // Along the centre ray at map x the floor is (x - 256) / 4 high, 
  // x - 64 ahead of the eye.
  const auto row = [&](double mx) { return centery + (41 - (mx - 256) / 4) * p / (mx - 64); };
  for (double mx = 300; mx <= 500; mx += 20) {
    const int y = int(std::lround(row(mx)));
    ASSERT_EQ(TexelKind(At(f, x, y)), texelkind_t::floor) << "map x " << mx << " row " << y;
    // The flat's cell column (8 map units each) of that point.
    const int cell = (At(f, x, y) - 64) % 8;
    const int want = int(std::fmod(mx, 64.0)) / 8;
    EXPECT_LE(std::abs(cell - want) % 7, 1) << "map x " << mx;
  }
  // The far wall's bottom edge at the plane's height there (64, 448 ahead).
  const int edge = int(std::floor(row(512)));
  EXPECT_EQ(TexelKind(At(f, x, edge - 1)), texelkind_t::wall);
  EXPECT_EQ(TexelKind(At(f, x, edge + 2)), texelkind_t::floor);
}

TEST_F(SlopeFrameTest, RecordsOfTheViewAndBehindIt) {
  level->Render(64, 128, 41, 0);
  subsector_t* right = R_PointInSubsector(400 * FRACUNIT, 128 * FRACUNIT);
  // Seen from the left room: rows covered, left of right, depths positive.
  const slopeplanerecord_t* rec = R_FindSlopePlane(1, true);
  ASSERT_NE(rec, nullptr);
  ASSERT_LE(rec->firstrow, rec->lastrow);
  for (int32_t y = rec->firstrow + 1; y < rec->lastrow; y++) {
    ASSERT_LE(rec->left[y], rec->right[y]) << y;
    ASSERT_GT(rec->leftdepth[y], 0) << y;
  }
  // Facing away, the room lies behind the view: no record.
  level->Render(64, 128, 41, 180);
  EXPECT_EQ(R_FindSlopePlane(1, true), nullptr);
  EXPECT_EQ(R_ProjectSlopedSubsector(right, true), nullptr);
  // Seen from far above the whole floor is covered.
  level->Render(64, 128, 1000, 0);
  rec = R_FindSlopePlane(1, true);
  ASSERT_NE(rec, nullptr);
  EXPECT_LE(rec->firstrow, rec->lastrow);
}

TEST_F(SlopeFrameTest, AnchoredSpansAreExactAtEachAnchor) {
  preciseslopedrawing = true;
  const std::vector<uint8_t> precise = level->Render(64, 100, 41, 20);
  preciseslopedrawing = false;
  const std::vector<uint8_t> anchored = level->Render(64, 100, 41, 20);
  int anchors = 0, differing = 0;
  for (int y = centery + 1; y < viewheight; y++)
    for (int x = 0; x < viewwidth; x++) {
      if (TexelKind(At(precise, x, y)) != texelkind_t::floor) continue;
      if (x % 16 == 0) {
        anchors++;
        ASSERT_EQ(At(anchored, x, y), At(precise, x, y)) << x << "," << y;
      }
      differing += At(anchored, x, y) != At(precise, x, y);
    }
  EXPECT_GT(anchors, 20);
  EXPECT_GT(differing, 0);  // between the anchors the texture steps
}

}  // namespace
