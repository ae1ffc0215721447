// Sloped floors and ceilings in whole frames of coded resources: two rooms,
// the right one's floor rising from 0 at the shared line to 64 at its far
// wall (and, where asked, its ceiling falling from 256 to 192). The floor
// shows where its plane projects, its record covers what the view sees of
// it (none behind the view), the walls' edges meet it, the anchored
// mapping is exact at every anchor, and the frames stay as they were.
#include "renderer/r_slopes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Base/m_defaults.h"
#include "play/p_slopes.h"
#include "renderer/r_plane.h"
#include "renderer/r_view.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

// The shared line's slope special: the back sector's floor (389) or its
// floor and ceiling (391) slope from the front sector's.
MapBuilder SlopedRooms(int special = 389) {
  MapSector left, right;
  left.ceiling = 256;
  right.floor = 64;
  right.ceiling = special == 391 ? 192 : 256;
  MapBuilder m = TwoRooms(left, right);
  m.lines[2].special = int16_t(special);
  return Coded(m);
}

class SlopeFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { Load(389); }
  void TearDown() override {
    preciseslopedrawing = savedprecise;
    level.reset();
  }
  void Load(int special) {
    level.reset();
    level = std::make_unique<framelevel_t>(SlopedRooms(special));
    P_SpawnSlopes();
  }
  std::unique_ptr<framelevel_t> level;
  bool savedprecise = preciseslopedrawing;
};

uint8_t At(const std::vector<uint8_t>& f, int x, int y) { return f[size_t(y * soft_screenwidth + x)]; }

// The screen row of a map point straight ahead of a view at (64, y, 41)
// facing east, mx units along x and h high.
double RowOf(double mx, double h) { return centery + (41 - h) * (double(projectiony) / FRACUNIT) / (mx - 64); }

TEST_F(SlopeFrameTest, TheFloorFollowsItsPlaneAndTheFarWallMeetsIt) {
  ASSERT_TRUE(sectors[1].flags & SF_SLOPEDFLOOR);
  preciseslopedrawing = true;
  const std::vector<uint8_t> f = level->Render(64, 128, 41, 0);
  const int x = centerx;
  // Along the centre ray at map x the floor is (x - 256) / 4 high.
  for (double mx = 300; mx <= 500; mx += 20) {
    const int y = int(std::lround(RowOf(mx, (mx - 256) / 4)));
    ASSERT_EQ(TexelKind(At(f, x, y)), texelkind_t::floor) << "map x " << mx << " row " << y;
    // The flat's cell column (8 map units each) of that point.
    const int cell = (At(f, x, y) - 64) % 8;
    const int want = int(std::fmod(mx, 64.0)) / 8;
    EXPECT_LE(std::abs(cell - want) % 7, 1) << "map x " << mx;
  }
  // The far wall's bottom edge at the plane's height there (64, 448 ahead).
  const int edge = int(std::floor(RowOf(512, 64)));
  EXPECT_EQ(TexelKind(At(f, x, edge - 1)), texelkind_t::wall);
  EXPECT_EQ(TexelKind(At(f, x, edge + 2)), texelkind_t::floor);
}

// Every pixel of the sloped floor in the exact mapping shows the flat's
// texel of the map point where its view ray meets the plane (away from the
// flat's cell edges).
TEST_F(SlopeFrameTest, ExactMappingShowsTheTexelWhereTheRayMeetsThePlane) {
  preciseslopedrawing = true;
  const double degrees = 20;
  const std::vector<uint8_t> f = level->Render(64, 100, 41, degrees);
  const double p = double(projectiony) / FRACUNIT;
  int checked = 0, wrong = 0;
  for (int r = 0; r < viewheight; r += 3)
    for (int c = 0; c < viewwidth; c += 3) {
      const double off = double(xtoviewangle[c]) / 4294967296.0 * 2 * std::numbers::pi;
      const double a = degrees / 180 * std::numbers::pi + off;
      const double u = std::cos(a) / std::cos(off), v = std::sin(a) / std::cos(off);
      // The eye at 41, the plane z = (x - 256) / 4: the view depth t where
      // the ray of row r meets it.
      const double k = (centery - (r + 0.5)) / p;
      if (u / 4 - k <= 0) continue;
      const double t = (41 + 48) / (u / 4 - k);
      const double mx = 64 + t * u, my = 100 + t * v;
      if (mx < 262 || mx > 506 || my < 6 || my > 250) continue;
      const double tx = std::fmod(mx, 8.0), ty = std::fmod(-my + 4096, 8.0);
      // The depths come from the projected corners, a unit or so off.
      if (tx < 1.5 || tx > 6.5 || ty < 1.5 || ty > 6.5) continue;
      const int want = 64 + ((int(std::floor(-my)) & 63) / 8) * 8 + (int(std::floor(mx)) & 63) / 8;
      checked++;
      wrong += At(f, c, r) != want;
    }
  EXPECT_GT(checked, 200);
  EXPECT_EQ(wrong, 0) << "of " << checked;
}

// The right room's north wall (y = 256) runs along the slope: its bottom
// edge slants with the floor and meets the plane in every column that
// sees it, from the shared line to the far corner.
TEST_F(SlopeFrameTest, TheSideWallsBottomEdgeFollowsTheSlope) {
  preciseslopedrawing = true;
  const std::vector<uint8_t> f = level->Render(64, 128, 41, 0);
  int checked = 0;
  int lowest = viewheight, highest = -1;
  for (int c = 0; c < viewwidth; c += 4) {
    const double a = double(xtoviewangle[c]) / 4294967296.0 * 2 * std::numbers::pi;
    if (std::tan(a) <= 0) continue;
    // Where the column's ray meets the wall, and the floor there.
    const double mx = 64 + 128 / std::tan(a);
    if (mx < 262 || mx > 506) continue;
    const double h = (mx - 256) / 4;
    const int row = int(std::lround(RowOf(mx, h)));
    ASSERT_GT(row, 2);
    ASSERT_LT(row, viewheight - 3);
    EXPECT_EQ(TexelKind(At(f, c, row - 2)), texelkind_t::wall) << "column " << c << " row " << row;
    EXPECT_EQ(TexelKind(At(f, c, row + 2)), texelkind_t::floor) << "column " << c << " row " << row;
    lowest = std::min(lowest, row), highest = std::max(highest, row);
    checked++;
  }
  EXPECT_GT(checked, 8);
  // A slant, not a level edge.
  EXPECT_GT(highest - lowest, 10);
}

TEST_F(SlopeFrameTest, RecordsOfTheViews) {
  const struct {
    const char* what;
    double x, z, degrees;
    bool record;
    bool reachesbottom;  // the last row extrapolated from the two above
    bool onerow;         // the view in the plane sees it edge-on
  } cases[] = {
      {"from the left room", 64, 41, 0, true, false, false},
      {"from high above", 64, 250, 0, true, true, false},
      {"at the plane's own height", 384, 32, 0, true, false, true},
      {"facing away", 64, 41, 180, false, false, false},
  };
  for (const auto& c : cases) {
    level->Render(c.x, 128, c.z, c.degrees);
    const slopeplanerecord_t* rec = R_FindSlopePlane(1, true);
    if (!c.record) {
      EXPECT_EQ(rec, nullptr) << c.what;
      subsector_t* right = R_PointInSubsector(400 * FRACUNIT, 128 * FRACUNIT);
      EXPECT_EQ(R_ProjectSlopedSubsector(right, true), nullptr) << c.what;
      continue;
    }
    ASSERT_NE(rec, nullptr) << c.what;
    ASSERT_LE(rec->firstrow, rec->lastrow) << c.what;
    EXPECT_EQ(rec->floor, 1) << c.what;
    EXPECT_EQ(rec->sector, 1) << c.what;
    if (c.onerow) {
      EXPECT_LE(rec->lastrow - rec->firstrow, 1) << c.what;
      continue;
    }
    for (int32_t y = rec->firstrow + 1; y < rec->lastrow; y++) {
      ASSERT_LE(rec->left[y], rec->right[y]) << c.what << " row " << y;
      ASSERT_GT(rec->leftdepth[y], 0) << c.what << " row " << y;
    }
    const int32_t vh = viewheight;
    EXPECT_EQ(rec->lastrow == vh - 1, c.reachesbottom) << c.what;
    if (c.reachesbottom) {
      EXPECT_EQ(rec->left[vh - 1], 2 * rec->left[vh - 2] - rec->left[vh - 3]) << c.what;
      EXPECT_EQ(rec->right[vh - 1], 2 * rec->right[vh - 2] - rec->right[vh - 3]) << c.what;
      EXPECT_EQ(rec->leftdepth[vh - 1], 2 * rec->leftdepth[vh - 2] - rec->leftdepth[vh - 3]) << c.what;
    }
  }
}

// Anchors every 16 columns: there the anchored mapping draws what the
// exact one does; between them its texture steps.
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
  EXPECT_GT(differing, 0);
}

// A rotated sloped flat has its own anchored mapping, with or without the
// exact setting.
TEST_F(SlopeFrameTest, ARotatedFlatIgnoresTheExactSetting) {
  const std::vector<uint8_t> plain = level->Render(64, 100, 41, 20);
  sectors[1].floorangle = ANG45 / 3;
  preciseslopedrawing = true;
  const std::vector<uint8_t> precise = level->Render(64, 100, 41, 20);
  preciseslopedrawing = false;
  const std::vector<uint8_t> anchored = level->Render(64, 100, 41, 20);
  sectors[1].floorangle = 0;
  EXPECT_EQ(FrameCrc(precise), FrameCrc(anchored));
  EXPECT_NE(FrameCrc(anchored), FrameCrc(plain));
}

// Frames of a sloped floor, and of a sloped floor under a sloped ceiling,
// per 8-bit detail level and mapping.
TEST_F(SlopeFrameTest, GoldenFrames) {
  const struct {
    int special;
    bool precise;
    uint32_t golden[3];
  } cases[] = {
      {389, false, {1384154477u, 3881308932u, 1312204940u}},
      {389, true, {3822583507u, 1443850426u, 781479202u}},
      {391, false, {2347112284u, 3805072935u, 821414390u}},
  };
  for (const auto& c : cases) {
    Load(c.special);
    ASSERT_EQ((sectors[1].flags & SF_SLOPEDCEILING) != 0, c.special == 391);
    preciseslopedrawing = c.precise;
    for (int detail = 0; detail <= 2; detail++) {
      level->Detail(detail);
      const std::vector<uint8_t> f = level->Render(64, 100, 60, 10);
      EXPECT_EQ(FrameCrc(f), c.golden[detail])
          << c.special << (c.precise ? " precise" : " anchored") << " detail " << detail << " "
          << DumpFramePng(f, soft_screenwidth, soft_screenheight, "/tmp/zorv_frame_slope.png");
    }
  }
}

}  // namespace
