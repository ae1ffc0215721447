#include "OPENGL/gl_bsp.h"

#include <gtest/gtest.h>

#include "gl_walk_fixture.h"

using namespace testsupport;

walkfinds_t* GLWalkTest::finds = nullptr;

namespace {

// Sets the upper texture on both sides of a line.
void UpperTextures(MapBuilder& map, int line, const std::string& tex) {
  map.sides[map.lines[size_t(line)].front].top = tex;
  map.sides[map.lines[size_t(line)].back].top = tex;
}

bool Has(const std::vector<int32_t>& v, int32_t x) { return std::find(v.begin(), v.end(), x) != v.end(); }

TEST_F(GLWalkTest, FixtureMapsMatchTheRayReference) {
  struct view_t {
    double x, y, z, deg;
  };
  const MapSector room{0, 128, "FLOOR0", "CEIL0", 160};
  const MapSector shut{0, 0, "FLOOR0", "CEIL0", 160};      // a closed door
  const MapSector window{48, 80, "FLOOR0", "CEIL0", 160};  // floor and ceiling cut in
  const MapSector sky{0, 160, "FLOOR0", "F_SKY1", 200};
  CellMap door = Corridor({room, room, shut, room, room});
  UpperTextures(door, door.joinLine(1, 0, true), "WALL0");
  UpperTextures(door, door.joinLine(2, 0, true), "WALL0");
  CellMap opendoor = Corridor({room, room, shut, room, room});  // no upper textures
  CellMap windows = Corridor({room, window, room, sky, room});
  // A grid of sectors of different heights with pillars (shut cells).
  const std::vector<MapSector> mixed{room, shut, window, sky, {16, 112, "FLOOR0", "CEIL0", 120}};
  CellMap grid(8, 8, 128, mixed, [](int c, int r) { return (c * 7 + r * 3) % 11 == 0 ? 1 : (c + 2 * r) % 5 == 1 ? 4 : (c * r) % 7 == 3 ? 2 : c == 5 ? 3 : 0; });
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 7; c++) {
      UpperTextures(grid, grid.joinLine(c, r, true), "WALL0");
      if (r < 7) UpperTextures(grid, grid.joinLine(c, r, false), "WALL0");
    }
  const struct {
    const char* name;
    const MapBuilder* map;
    std::vector<view_t> views;
  } cases[] = {
      {"room", nullptr, {{100, 90, 41, 10}, {30, 200, 41, 250}}},
      {"door", &door, {{40, 70, 41, 3}, {600, 50, 41, 175}, {40, 70, 41, 183}}},
      {"open door", &opendoor, {{40, 70, 41, 3}, {600, 50, 41, 175}}},
      {"window and sky", &windows, {{40, 70, 41, 3}, {600, 50, 41, 175}, {300, 30, 41, 20}}},
      {"grid", &grid, {{330, 70, 41, 30}, {500, 500, 41, 200}, {900, 200, 41, 130}, {300, 950, 41, 300}}},
  };
  const MapBuilder convex = ConvexRoom(256);
  for (const auto& c : cases) {
    Load(c.map ? *c.map : convex);
    for (const view_t& v : c.views) {
      const walkfinds_t f = Walk(v.x, v.y, v.z, v.deg);
      EXPECT_FALSE(f.subsectors.empty()) << c.name;
      ExpectSameAsRays(f, c.name);
      EXPECT_EQ(f.spritesectors.size(), f.subsectors.size()) << c.name;
    }
  }
}

TEST_F(GLWalkTest, ClosedDoorHidesWhatLiesBehindOnlyWithAnUpperTexture) {
  const MapSector room{0, 128, "FLOOR0", "CEIL0", 160};
  const MapSector shut{0, 0, "FLOOR0", "CEIL0", 160};
  for (bool upper : {true, false}) {
    CellMap door = Corridor({room, room, shut, room, room});
    if (upper) UpperTextures(door, door.joinLine(1, 0, true), "WALL0");
    Load(door);
    const walkfinds_t f = Walk(40, 64, 41, 0);
    EXPECT_EQ(Has(f.subsectors, door.cellSubsector(3, 0)), !upper);
    EXPECT_EQ(Has(f.subsectors, door.cellSubsector(4, 0)), !upper);
    EXPECT_EQ(Has(f.subsectors, door.cellSubsector(2, 0)), !upper);
    EXPECT_TRUE(Has(f.subsectors, door.cellSubsector(1, 0)));
  }
}

TEST_F(GLWalkTest, SegsClosedByTheirSectorsAndTextures) {
  // front floor 0 ceiling 128; the back sector and the side's textures vary.
  const struct {
    const char* name;
    MapSector back;
    std::string top, bottom;
    bool closed;
  } cases[] = {
      {"door with upper", {0, 0}, "WALL0", "-", true},
      {"door without upper", {0, 0}, "-", "-", false},
      {"lowered door with upper", {0, 0}, "WALL0", "WALL0", true},
      {"raised floor with lower", {128, 200}, "-", "WALL0", true},
      {"raised floor without lower", {128, 200}, "-", "-", false},
      {"open", {16, 100}, "WALL0", "WALL0", false},
      {"shut above with both", {64, 64}, "WALL0", "WALL0", true},
      {"shut above without upper", {64, 64}, "-", "WALL0", false},
      {"shut above without lower", {64, 64}, "WALL0", "-", false},
      {"sky ceilings both", {0, 0, "FLOOR0", "F_SKY1"}, "WALL0", "WALL0", false},
  };
  for (const auto& c : cases) {
    MapSector front{0, 128};
    if (c.back.ceilingpic == "F_SKY1") front.ceilingpic = "F_SKY1";
    CellMap map = Corridor({front, c.back});
    const int line = map.joinLine(0, 0, true);
    map.sides[map.lines[size_t(line)].front].top = c.top;
    map.sides[map.lines[size_t(line)].front].bottom = c.bottom;
    map.sides[map.lines[size_t(line)].back].top = c.top;
    map.sides[map.lines[size_t(line)].back].bottom = c.bottom;
    Load(map);
    // The seg of the line on the first section's side.
    seg_t* seg = nullptr;
    for (int32_t s = 0; s < numsegs; s++)
      if (segs[s].linedef == &lines[line] && segs[s].frontsector == &sectors[0]) seg = &segs[s];
    ASSERT_NE(seg, nullptr);
    EXPECT_EQ(glbuild::R_SegIsClosed(seg, &sectors[0], &sectors[1]), c.closed) << c.name;
  }
}

TEST_F(GLWalkTest, FillPlanesComeFromTheNeighbours) {
  // The middle section's floor (64) is above the view (41) and its ceiling
  // (30) below it: neither plane of its own. The fill floor is the highest
  // neighbouring floor, the fill ceiling the lowest neighbouring ceiling,
  // found through the back side of the line to the first section.
  CellMap map = Corridor({{0, 100, "FLOOR0", "CEIL0", 100}, {64, 30, "FLOOR1", "CEIL1", 150},
                          {32, 120, "FLOOR2", "CEIL2", 200}});
  Load(map);
  const int32_t middle = map.cellSubsector(1, 0);
  ASSERT_EQ(subsectors[middle].sector, &sectors[1]);
  const walkfinds_t f = Walk(40, 64, 41, 0);
  const size_t i = size_t(std::find(f.subsectors.begin(), f.subsectors.end(), middle) - f.subsectors.begin());
  ASSERT_LT(i, f.subsectors.size());
  ASSERT_NE(f.floors[i], nullptr);
  ASSERT_NE(f.ceilings[i], nullptr);
  EXPECT_EQ(f.floors[i]->height, 32 << 16);
  EXPECT_EQ(f.floors[i]->lightlevel, 200);
  EXPECT_EQ(f.floors[i]->picnum, P_DefaultCheckFlatNumForName("FLOOR2"));
  EXPECT_EQ(f.ceilings[i]->height, 100 << 16);
  EXPECT_EQ(f.ceilings[i]->lightlevel, 100);
  EXPECT_EQ(f.ceilings[i]->picnum, P_DefaultCheckFlatNumForName("CEIL0"));
  // Cached for the frame in the sector's fields.
  EXPECT_EQ(GLSectorFields(&sectors[1]).floorfillvalidcount, validcount);
  EXPECT_EQ(GLSectorFields(&sectors[1]).ceilingfillheight, 100 << 16);
  // The first section's own planes are real visplanes.
  EXPECT_GE(f.floors[0] - glvisplanes, 0);
  EXPECT_LT(f.floors[0] - glvisplanes, numglvisplanes);

  // With the no-lower-textures mark a sector's own floor gives way to the
  // fill floor even where it is below the view.
  CellMap low = Corridor({{0, 100, "FLOOR0", "CEIL0", 100}, {8, 128, "FLOOR1", "CEIL1", 150},
                          {24, 120, "FLOOR2", "CEIL2", 200}});
  Load(low);
  GLSectorFields(&sectors[1]).fillfloor = 1;
  const walkfinds_t g = Walk(40, 64, 41, 0);
  const size_t j = size_t(std::find(g.subsectors.begin(), g.subsectors.end(), low.cellSubsector(1, 0)) -
                          g.subsectors.begin());
  ASSERT_LT(j, g.subsectors.size());
  EXPECT_EQ(g.floors[j]->height, 24 << 16);
  EXPECT_EQ(g.ceilings[j]->height, 128 << 16);  // no mark: its own ceiling
}

TEST_F(GLWalkTest, SkyPlanesShareOneRecord) {
  CellMap map = Corridor({{0, 128}, {0, 160, "FLOOR0", "F_SKY1", 200}, {0, 128}, {0, 200, "FLOOR0", "F_SKY1", 90}});
  Load(map);
  const walkfinds_t f = Walk(40, 64, 41, 0);
  ASSERT_EQ(f.subsectors.size(), 4u);
  EXPECT_EQ(f.ceilings[1], f.ceilings[3]);
  EXPECT_EQ(f.ceilings[1]->picnum, skyflatnum);
  EXPECT_EQ(f.ceilings[1]->height, 0);
  EXPECT_NE(f.ceilings[0], f.ceilings[1]);
}

TEST_F(GLWalkTest, MinisegsAndAllLines) {
  // Two rooms that nothing connects: from the west one the east one lies
  // behind its wall.
  const MapBuilder map =
      SideBySide(ConvexRoom(256), CellMap(1, 1, 256, {MapSector{}}, [](int, int) { return 0; }, 512, 0));
  Load(map);
  walkfinds_t f = Walk(60, 128, 41, 0);
  EXPECT_EQ(f.subsectors.size(), 1u);
  // Every one-sided wall of what the walk enters, even those behind the
  // view, and nothing hidden by them.
  gl_add_all_lines = true;
  f = Walk(60, 128, 41, 0);
  EXPECT_EQ(f.subsectors.size(), 2u);
  EXPECT_EQ(f.walls.size(), 8u);
  gl_add_all_lines = false;
  // A miniseg is neither added nor clipped.
  for (int32_t s = 0; s < numsegs; s++)
    if (segs[s].v1->x == segs[s].v2->x && segs[s].v1->x == 256 << 16) segs[s].miniseg = 1;
  f = Walk(60, 128, 41, 0);
  EXPECT_EQ(f.subsectors.size(), 2u);
  for (int32_t w : f.walls) EXPECT_FALSE(segs[w].miniseg);
}

TEST_F(GLWalkTest, BadNodeChildrenEndTheirBranchWithOneWarning) {
  CellMap map(4, 4, 128, {{0, 128}}, [](int, int) { return 0; });
  const struct {
    const char* name;
    std::function<void()> damage;
  } cases[] = {
      {"cycle to the root", [] { nodes[1].children[0] = uint32_t(numnodes - 1); }},
      {"node to itself", [] { nodes[2].children[1] = 2; }},
      {"node out of range", [] { nodes[0].children[0] = uint32_t(numnodes + 5); }},
      {"subsector out of range", [] { nodes[0].children[1] = NF_SUBSECTOR | uint32_t(numsubsectors); }},
      {"all children the root", [] {
         for (int32_t n = 0; n < numnodes - 1; n++) nodes[n].children[0] = nodes[n].children[1] = uint32_t(numnodes - 1);
       }},
  };
  for (const auto& c : cases) {
    Load(map);
    c.damage();
    cap.take();
    for (int frame = 0; frame < 3; frame++) Walk(200, 200, 41, frame * 120.0);
    const std::string out = cap.take();
    EXPECT_NE(out.find("I_Warning: R_RenderBSPNode(): node "), std::string::npos) << c.name << ": " << out;
    EXPECT_EQ(out.find("I_Warning", out.find("I_Warning") + 1), std::string::npos) << c.name << ": " << out;
  }
}

}  // namespace
