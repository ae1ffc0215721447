#include "renderer/r_bsp.h"

#include <gtest/gtest.h>

#include "render_fixture.h"

using namespace testsupport;

namespace {

struct clipop_t {
  bool solid;
  int32_t first, last;
};
struct range_t {
  int32_t first, last;
  bool operator==(const range_t&) const = default;
};

std::vector<range_t> Emitted() {
  std::vector<range_t> r;
  for (int32_t i = 0; i < ds_p; i++) r.push_back({drawsegs[i]->x1, drawsegs[i]->x2});
  return r;
}

std::vector<range_t> Solid() {
  std::vector<range_t> r;
  for (int32_t i = 0; i < newend; i++) r.push_back({solidsegs[size_t(i)].first, solidsegs[size_t(i)].last});
  return r;
}

// The clip ranges store the walls of one one-sided seg of a room.
class ClipRanges : public RenderLevelTest {
 protected:
  void SetUp() override {
    RenderLevelTest::SetUp();
    LoadLumps(ConvexRoom());
    Look(128, 128, 41, 0);
    R_SelectRenderSegLoops();
    curline = &segs[0];
    frontsector = &sectors[0];
    backsector = nullptr;
    // No floor or ceiling plane to mark (an earlier frame may have left its
    // own behind).
    floorplane = ceilingplane = nullptr;
    savedwidth = viewwidth;
  }
  void TearDown() override {
    viewwidth = savedwidth;
    RenderLevelTest::TearDown();
  }
  void Clear() {
    R_ClearClipSegs();
    R_ClearDrawSegs();
    R_ClearPlanes();
  }
  int32_t savedwidth = 0;
};

TEST_F(ClipRanges, InsertsMergeAndEmitTheGaps) {
  viewwidth = 100;
  constexpr int32_t LO = -0x7FFFFFFF, HI = 0x7FFFFFFF;
  const struct {
    const char* name;
    std::vector<clipop_t> ops;
    std::vector<range_t> emitted, solid;
  } cases[] = {
      {"one wall", {{true, 10, 20}}, {{10, 20}}, {{LO, -1}, {10, 20}, {100, HI}}},
      {"overlap on the right", {{true, 10, 20}, {true, 15, 30}}, {{10, 20}, {21, 30}}, {{LO, -1}, {10, 30}, {100, HI}}},
      {"overlap on the left", {{true, 10, 20}, {true, 5, 12}}, {{10, 20}, {5, 9}}, {{LO, -1}, {5, 20}, {100, HI}}},
      {"hidden", {{true, 10, 20}, {true, 12, 18}}, {{10, 20}}, {{LO, -1}, {10, 20}, {100, HI}}},
      {"spanning two", {{true, 10, 20}, {true, 40, 50}, {true, 5, 45}},
       {{10, 20}, {40, 50}, {5, 9}, {21, 39}}, {{LO, -1}, {5, 50}, {100, HI}}},
      {"ending inside the next", {{true, 10, 20}, {true, 40, 50}, {true, 15, 60}},
       {{10, 20}, {40, 50}, {21, 39}, {51, 60}}, {{LO, -1}, {10, 60}, {100, HI}}},
      {"touching neighbours", {{true, 10, 20}, {true, 22, 30}, {true, 21, 21}},
       {{10, 20}, {22, 30}, {21, 21}}, {{LO, -1}, {10, 30}, {100, HI}}},
      {"adjacent merges", {{true, 10, 20}, {true, 21, 25}}, {{10, 20}, {21, 25}}, {{LO, -1}, {10, 25}, {100, HI}}},
      {"edges join the sentinels", {{true, 0, 9}, {true, 90, 99}}, {{0, 9}, {90, 99}}, {{LO, 9}, {90, HI}}},
      {"the whole view", {{true, 30, 40}, {true, 0, 99}}, {{30, 40}, {0, 29}, {41, 99}}, {{LO, HI}}},
      {"pass walls close nothing", {{true, 10, 20}, {true, 40, 50}, {false, 5, 45}, {false, 12, 18}},
       {{10, 20}, {40, 50}, {5, 9}, {21, 39}}, {{LO, -1}, {10, 20}, {40, 50}, {100, HI}}},
      {"pass past the last range", {{true, 10, 20}, {false, 15, 99}}, {{10, 20}, {21, 99}},
       {{LO, -1}, {10, 20}, {100, HI}}},
  };
  for (const auto& c : cases) {
    Clear();
    for (const clipop_t& op : c.ops)
      op.solid ? R_ClipSolidWallSegment(op.first, op.last) : R_ClipPassWallSegment(op.first, op.last);
    EXPECT_EQ(Emitted(), c.emitted) << c.name;
    EXPECT_EQ(Solid(), c.solid) << c.name;
  }
}

TEST_F(ClipRanges, AlternatingWallsAcrossAWideViewFitTheList) {
  // Every other column closed on a 4096-column view: more ranges than a
  // fixed list of 2049 holds.
  viewwidth = 4096;
  Clear();
  for (int32_t x = 0; x < 4096; x += 2) R_ClipSolidWallSegment(x, x);
  EXPECT_EQ(newend, 2048 + 1);  // the first range joins the left sentinel
  EXPECT_EQ(solidsegs[2047].first, 4094);
  EXPECT_EQ(solidsegs[2048].first, 4096);
  for (int32_t x = 1; x < 4096; x += 2) R_ClipSolidWallSegment(x, x);
  EXPECT_EQ(newend, 1);
  EXPECT_EQ(ds_p, 4096);
}

class WalkTest : public RenderLevelTest {};

TEST_F(WalkTest, LevelWithoutNodesDrawsSubsectorZero) {
  LoadLumps(ConvexRoom(256));
  ASSERT_EQ(numnodes, 0);
  Look(128, 128, 41, 30);
  Walk();
  for (int c : Coverage()) ASSERT_EQ(c, 1);
  EXPECT_EQ(newend, 1);  // one range from edge to edge
}

// Two rooms side by side, the view in the left one looking east through
// the shared line (line 2).
struct twocase_t {
  const char* name;
  MapSector left, right;
  bool tops;      // the shared line's sides have upper and lower textures
  bool sky;       // both ceilings are the sky
  uint32_t flags; // added to the right sector after loading
  bool seesright; // the right room's walls are stored
  bool portal;    // the shared line is stored
};

TEST_F(WalkTest, TwoSidedLinesCloseOnlyWhenShut) {
  MapSector open, darker, shut;
  darker.light = 100;
  shut.floor = 64;
  shut.ceiling = 64;
  MapSector low = open;
  low.ceiling = 0;
  low.floor = 0;
  const twocase_t cases[] = {
      {"identical rooms", open, open, false, false, 0, true, false},
      {"different light", open, darker, false, false, 0, true, true},
      {"shut without textures", open, shut, false, false, 0, true, true},
      {"shut door", open, shut, true, false, 0, false, true},
      {"shut door under the sky", open, shut, true, true, 0, true, true},
      {"closed below the floor", open, low, false, false, 0, false, true},
      {"sloped floor behind", open, low, false, false, SF_SLOPEDFLOOR, true, true},
  };
  for (const twocase_t& c : cases) {
    MapSector l = c.left, r = c.right;
    if (c.sky) l.ceilingpic = r.ceilingpic = "F_SKY1";
    MapBuilder map = TwoRooms(l, r);
    if (c.tops)
      for (MapSide& s : map.sides)
        if (s.middle == "-") s.top = s.bottom = "WALL0";
    std::vector<std::string> textures = map.textureNames();
    textures.push_back("WALL0");
    LoadLumps(map, &textures);
    skyflatnum = c.sky ? sectors[0].ceilingpic : -1;
    sectors[1].flags |= c.flags;
    Look(64, 128, 41, 0);
    Walk();
    const std::set<int32_t> stored = StoredLines();
    EXPECT_EQ(stored.count(2) == 1, c.portal) << c.name;
    EXPECT_EQ(stored.count(4) + stored.count(5) + stored.count(6) > 0, c.seesright) << c.name;
    // Every column ends closed by exactly one solid wall.
    const std::vector<int> cover = Coverage();
    int twice = 0;
    for (int n : cover) {
      EXPECT_GE(n, 1) << c.name;
      twice += n == 2;
    }
    EXPECT_EQ(twice > 0, c.portal && c.seesright) << c.name;
    EXPECT_EQ(newend, 1) << c.name;
  }
}

TEST_F(WalkTest, SegsFacingAwayOrOutsideTheViewAreSkipped) {
  LoadLumps(TwoRooms());
  // In the right room looking east: the shared line faces away from this
  // side of it and lies behind the view.
  Look(400, 128, 41, 0);
  Walk();
  const std::set<int32_t> stored = StoredLines();
  EXPECT_EQ(stored.count(2), 0u);
  EXPECT_EQ(stored.count(0) + stored.count(1) + stored.count(3), 0u);
  EXPECT_EQ(stored.count(5), 1u);
}

TEST_F(WalkTest, HiddenSubtreesAreCulled) {
  LoadLumps(TwoRooms());
  Look(64, 128, 41, 0);
  Walk();
  // The left room closes every column, so the box of the right room is
  // hidden now, but not a box around the view point.
  EXPECT_FALSE(R_CheckBBox(nodes[0].bbox[0]));
  const fixed_t around[4] = {200 * FRACUNIT, 0, 0, 256 * FRACUNIT};
  EXPECT_TRUE(R_CheckBBox(around));
  R_ClearClipSegs();
  EXPECT_TRUE(R_CheckBBox(nodes[0].bbox[0]));
  // Wholly behind the view.
  Look(300, 128, 41, 0);
  EXPECT_FALSE(R_CheckBBox(nodes[0].bbox[1]));
}

TEST_F(WalkTest, HeightSectorsSubstituteWhatTheViewerSees) {
  MapSector room, water;
  room.floorpic = "FLOOR0";
  room.ceilingpic = "CEIL0";
  water.floor = 32;
  water.ceiling = 96;
  water.floorpic = "WATER";
  water.ceilingpic = "F_SKY1";
  water.light = 80;
  LoadLumps(TwoRooms(room, water));
  sectors[0].heightsec = 1;
  const int16_t waterpic = sectors[1].floorpic;
  // A viewer in the left room standing in no height sector, below the
  // water level: the floor takes the water sector's look.
  viewplayer = nullptr;
  viewz = 20 * FRACUNIT;
  int16_t floorlight = 0, ceilinglight = 0;
  sector_t* s = R_FakeFlat(&sectors[0], &tempsec, &floorlight, &ceilinglight, false);
  ASSERT_EQ(s, &tempsec);
  EXPECT_EQ(s->floorpic, waterpic);
  EXPECT_EQ(s->floorheight, 32 * FRACUNIT);
  EXPECT_EQ(s->ceilingheight, 96 * FRACUNIT);
  EXPECT_EQ(s->lightlevel, 80);
  EXPECT_EQ(floorlight, 80);
  // Under water (the viewer's own sector has the height sector): with a sky
  // above the water the ceiling becomes the water surface.
  mobj_t mo;
  mo.subsector = &subsectors[0];
  player_t player;
  player.mo = &mo;
  viewplayer = &player;
  skyflatnum = sectors[1].ceilingpic;
  s = R_FakeFlat(&sectors[0], &tempsec, &floorlight, &ceilinglight, false);
  EXPECT_EQ(s->ceilingpic, waterpic);
  EXPECT_EQ(s->floorheight, 32 * FRACUNIT);
  EXPECT_EQ(s->ceilingheight, 32 * FRACUNIT - 1);
  // Without a height sector the sector itself is drawn, with its lights.
  sectors[1].floorlightsec = 0;
  EXPECT_EQ(R_FakeFlat(&sectors[1], &tempsec, &floorlight, &ceilinglight, false), &sectors[1]);
  EXPECT_EQ(floorlight, sectors[0].lightlevel);
  EXPECT_EQ(ceilinglight, 80);
}

TEST_F(WalkTest, SkyOverridesReplaceSkyPictures) {
  LoadLumps(ConvexRoom());
  skyflatnum = sectors[0].ceilingpic;
  sectors[0].sky = int32_t(0x80000000u | 3);
  EXPECT_EQ(R_SectorCeilingPic(&sectors[0]), sectors[0].sky);
  EXPECT_EQ(R_SectorFloorPic(&sectors[0]), sectors[0].floorpic);
  sectors[0].sky = 0;
  EXPECT_EQ(R_SectorCeilingPic(&sectors[0]), sectors[0].ceilingpic);
}

}  // namespace
