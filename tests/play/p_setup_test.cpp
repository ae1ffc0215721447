/*
 * Builds maps in memory, some of them damaged on purpose, loads them through the level loader and
 * compares the resulting global arrays with values worked out by hand. A builder map becomes lumps
 * in a WAD, from which the loader fills the vertex, sector, side, line, seg, subsector and node
 * arrays and the block map. Tests change the builder before loading, because the globals describe
 * the latest load. Bad data ends in one of three ways: a repair with a message, a block map built
 * anew, or a fatal error whose text is compared.
 */
#include "play/p_setup.h"

#include <gtest/gtest.h>

#include "Base/m_bbox.h"
#include "Base/m_defaults.h"
#include "level_fixture.h"

using namespace testsupport;

namespace {

using SetupTest = LevelTest;

// The block lists of the loaded block map, each as read from its offset.
std::vector<std::vector<int32_t>> BlockLists() {
  // blockmap[b] is an offset into blockmaplump, and the list there runs up to -1. The leading 0 is
  // kept in the result, so callers looking for a line number must skip the first element.
  std::vector<std::vector<int32_t>> out;
  for (int32_t b = 0; b < bmapsize; b++) {
    std::vector<int32_t> l;
    for (const int32_t* p = blockmaplump + blockmap[b]; *p != -1; p++) l.push_back(*p);
    out.push_back(l);
  }
  return out;
}

}  // namespace

TEST(SetupNames, MapNamesAndShortReaders) {
  EXPECT_EQ(P_GetMapName(2, 3), "E2M3");
  // 0xFFFF alone stands for no index and becomes -1; 0xFFFE stays 65534, which lets maps use more
  // than 32767 entries.
  EXPECT_EQ(P_MapShortIndex(0xFFFF), -1);
  EXPECT_EQ(P_MapShortIndex(0xFFFE), 65534);
  EXPECT_EQ(P_MapShortUnsigned(0xFFFF), 65535);
  // The refused numbers include both 1150 and 1157, and 1158 is the first accepted one above them.
  EXPECT_FALSE(P_CanSpawnMapThing(32000));
  EXPECT_FALSE(P_CanSpawnMapThing(1150));
  EXPECT_FALSE(P_CanSpawnMapThing(1157));
  EXPECT_TRUE(P_CanSpawnMapThing(1158));
  EXPECT_TRUE(P_CanSpawnMapThing(1));
}

TEST_F(SetupTest, ConvexRoomLoadsIntoTheRecords) {
  MapSector s;
  s.floor = -8;
  s.ceiling = 96;
  s.light = 200;
  s.special = 9;
  s.tag = -3;
  LoadLumps(ConvexRoom(256, s));
  ASSERT_EQ(numvertexes, 4);
  ASSERT_EQ(numsectors, 1);
  ASSERT_EQ(numlines, 4);
  ASSERT_EQ(numsides, 4);
  ASSERT_EQ(numsegs, 4);
  ASSERT_EQ(numsubsectors, 1);
  EXPECT_EQ(numnodes, 0);
  const sector_t& sec = sectors[0];
  EXPECT_EQ(sec.floorheight, -8 * FRACUNIT);
  EXPECT_EQ(sec.ceilingheight, 96 * FRACUNIT);
  EXPECT_EQ(sec.lightlevel, 200);
  EXPECT_EQ(sec.special, 9);
  EXPECT_EQ(sec.tag, -3);
  EXPECT_EQ(sec.gravity, FRACUNIT);
  EXPECT_EQ(sec.heightsec, -1);
  EXPECT_EQ(sec.prevsec, -1);
  EXPECT_EQ(sec.floorslopeplane, -1);
  EXPECT_EQ(sec.linecount, 4);
  // The sound origin is the middle of the sector's bounding box: (0 + 256) / 2 = 128 on both axes.
  EXPECT_EQ(sec.soundorg.x, 128 * FRACUNIT);
  EXPECT_EQ(sec.soundorg.y, 128 * FRACUNIT);
  EXPECT_EQ(sec.bbox[BOXRIGHT], 256 * FRACUNIT);
  EXPECT_EQ(sec.numsubsectors, 1);
  EXPECT_EQ(subsectors[0].sector, &sectors[0]);
  // The default flat table numbers the flats in lump order.
  EXPECT_EQ(sec.floorpic, 1);   // CEIL0, FLOOR0 sorted into the WAD
  EXPECT_EQ(sec.ceilingpic, 0);
  EXPECT_EQ(sides[0].midtexture, 1);  // WALL0 after the dummy
  // Lines: clockwise walls of one sector; the first goes up x = 0.
  EXPECT_EQ(lines[0].slopetype, ST_VERTICAL);
  EXPECT_EQ(lines[1].slopetype, ST_HORIZONTAL);
  EXPECT_EQ(lines[0].frontsector, &sectors[0]);
  EXPECT_EQ(lines[0].backsector, nullptr);
  EXPECT_EQ(lines[0].sidenum[1], -1);
  // The first wall runs up along x = 0, which is ANG90, and the second runs right along the top,
  // which is angle 0.
  EXPECT_EQ(segs[1].angle, 0u);
  EXPECT_EQ(segs[0].angle, ANG90);
  EXPECT_EQ(segs[0].sidedef, &sides[0]);
  EXPECT_FALSE(largemap);
  // An empty BLOCKMAP is built: one block.
  EXPECT_TRUE(blockmapbuilt);
  EXPECT_EQ(bmapwidth, 3);  // (256 + 128) >> 7
  // The reject matrix takes one bit for each pair of sectors, so a single sector needs 1 bit,
  // rounded up to 1 byte.
  EXPECT_EQ(rejectmatrixsize, 1);
}

TEST_F(SetupTest, RecordEdgeCases) {
  MapBuilder m = ConvexRoom();
  // 256 and 257 sit on either side of the fog rule. 256 is cut to 255 without fog, while 257 sets
  // SF_FOG and leaves 257 - 256 = 1 as the light level.
  m.sectors[0].light = 256;
  MapSector fog;
  fog.light = 257;
  m.sector(fog);
  // A second room far away so that the map spans 40000 units.
  const int a = m.vertex(-20000, 0), b = m.vertex(20000, 0);
  m.wall(a, b, 1);
  LoadLumps(m);
  EXPECT_EQ(sectors[0].lightlevel, 255);
  EXPECT_EQ(sectors[0].flags & SF_FOG, 0u);
  EXPECT_EQ(sectors[1].lightlevel, 1);
  EXPECT_EQ(sectors[1].flags & SF_FOG, SF_FOG);
  // A span of 40000 units does not fit a signed 16.16 number, whose whole part ends at 32767, so
  // plain coordinate differences would overflow on such a map.
  EXPECT_TRUE(largemap);
  EXPECT_TRUE(blockmapbuilt);
}

TEST_F(SetupTest, NodeChildrenAndTwoRooms) {
  MapBuilder m = TwoRooms();
  // A second node whose left child is node 0; 0x7FFF is a node number.
  m.nodes[0].right = 0x8001;
  LoadLumps(m);
  ASSERT_EQ(numnodes, 1);
  // Bit 15 of the 16-bit child marks a subsector and moves to bit 31, so 0x8001 becomes
  // 0x80000001. Index 0 is the right child and index 1 the left one.
  EXPECT_EQ(nodes[0].children[0], 0x80000001u);
  EXPECT_EQ(nodes[0].children[1], 0x80000000u);
  EXPECT_EQ(nodes[0].dy, 256 * FRACUNIT);
  // The partition line runs upward at x = 256, so its right side is the second room, whose box
  // starts at 256.
  EXPECT_EQ(nodes[0].bbox[0][BOXLEFT], 256 * FRACUNIT);
  // The shared line: two-sided, front the left room.
  const line_t& shared = lines[2];
  EXPECT_EQ(shared.frontsector, &sectors[0]);
  EXPECT_EQ(shared.backsector, &sectors[1]);
  // Seg 4 lies on the back side of the shared line, so its front and back sectors are swapped
  // compared with the line's.
  EXPECT_EQ(segs[4].backsector, &sectors[0]);
  EXPECT_EQ(segs[4].frontsector, &sectors[1]);
  EXPECT_EQ(sectors[0].linecount, 4);
  EXPECT_EQ(sectors[1].linecount, 4);
  EXPECT_EQ(sectors[1].lines[0], &lines[2]);
  // The BSP walk finds each room.
  EXPECT_EQ(rendererhooks.R_PointInSubsector(100 * FRACUNIT, 100 * FRACUNIT), &subsectors[0]);
  EXPECT_EQ(rendererhooks.R_PointInSubsector(300 * FRACUNIT, 100 * FRACUNIT), &subsectors[1]);
}

TEST_F(SetupTest, NodeChildFlagBitStaysOnlyWithBit15) {
  // Three nodes chained by plain numbers, ending in subsectors.
  MapBuilder m = TwoRooms();
  MapNode top = m.nodes[0];
  // A plain 0 has to stay 0 and mean node 0, distinct from 0x80000000 for subsector 0. Subsector 0
  // is now a child of both nodes and the map still loads, because the check for children reached
  // twice concerns nodes.
  top.right = 0;  // node 0
  top.left = MAPCHILD_SUBSECTOR | 0;
  m.nodes.push_back(top);
  LoadLumps(m);
  ASSERT_EQ(numnodes, 2);
  EXPECT_EQ(nodes[1].children[0], 0u);
}

TEST_F(SetupTest, FrontSideRepairAndBackSideDrop) {
  Args({"-devparm"});
  MapBuilder m = ConvexRoom();
  // A missing front side is replaced by side 0, since a line needs a front sector, whereas a bad
  // back side is dropped to -1. The messages show the converted index: 0xFFFF prints as -1 and
  // 0xFFFE as 65534.
  m.lines[1].front = 0xFFFF;
  m.lines[2].back = 0xFFFE;
  LoadLumps(m);
  EXPECT_EQ(lines[1].sidenum[0], 0);
  EXPECT_EQ(lines[1].frontsector, sides[0].sector);
  EXPECT_EQ(lines[2].sidenum[1], -1);
  EXPECT_EQ(lines[2].backsector, nullptr);
  const std::string out = cap.take();
  EXPECT_NE(out.find("P_LoadLineDefs(): Line 1 does has invalid front sidedef -1\r\n"), std::string::npos);
  EXPECT_NE(out.find("P_LoadLineDefs(): Line 2 does has invalid back sidedef 65534\r\n"), std::string::npos);
}

TEST_F(SetupTest, TwoSidedFlagWithoutBackSideIsCleared) {
  MapBuilder m = ConvexRoom();
  m.lines[0].flags |= MAPLINE_TWOSIDED;
  LoadLumps(m);
  // Clearing the flag keeps the rule that a two-sided line has a back sector, so code that tests
  // the flag can follow the pointer.
  EXPECT_EQ(lines[0].flags & ML_TWOSIDED, 0);
  EXPECT_EQ(segs[0].backsector, nullptr);
  EXPECT_NE(cap.take().find("P_LoadSegs(): Line 0 is marked with ML_TWOSIDED flag without backsector\r\n"),
            std::string::npos);
}

TEST_F(SetupTest, GroupLinesHandsColormapsToTheSectorAndClearsThem) {
  rendererhooks_t h;
  // Colormap number 0 is valid, so -1 is the answer for a name that is no colormap. WATERMAP maps
  // to 0 to catch a test for nonzero where a test for negative is needed. The hooks must be set
  // before the map is loaded, since the names are looked up then.
  h.R_CustomColormapForName = [](std::string_view n) -> int32_t {
    return n == "FOGMAP2" ? 2 : n == "WATERMAP" ? 0 : -1;
  };
  P_SetRendererHooks(h);
  MapBuilder m = ConvexRoom();
  m.lines[0].special = 242;
  m.sides[0].top = "FOGMAP2";
  m.sides[0].middle = "WATERMAP";
  m.sides[1].bottom = "FOGMAP2";  // not on a 242 line: only cleared
  const std::vector<std::string> textures{"WALL0"};
  LoadLumps(m, &textures);
  EXPECT_EQ(sectors[0].topmap, 2);
  EXPECT_EQ(sectors[0].midmap, 0);
  EXPECT_EQ(sectors[0].bottommap, -1);
  // After loading, these fields must hold texture numbers for drawing, so no negative value may
  // remain, neither on the 242 line nor on the side whose colormap name had no effect on the
  // sector.
  for (int32_t i = 0; i < numsides; i++) {
    EXPECT_GE(sides[i].toptexture, 0);
    EXPECT_GE(sides[i].bottomtexture, 0);
    EXPECT_GE(sides[i].midtexture, 0);
  }
}

TEST_F(SetupTest, TranslucentLines) {
  MapBuilder m = ConvexRoom();
  m.lines[0].special = 260;
  m.lines[0].tag = 5;
  m.lines[2].tag = 5;
  m.lines[1].special = 121;
  m.lines[3].special = 260;  // tag 0: only itself
  LoadLumps(m);
  EXPECT_TRUE(lines[0].renderflags & RF_TRANSLUCENT);
  EXPECT_TRUE(lines[1].renderflags & RF_TRANSLUCENT);
  EXPECT_TRUE(lines[2].renderflags & RF_TRANSLUCENT);
  EXPECT_TRUE(lines[3].renderflags & RF_TRANSLUCENT);
  MapBuilder n = ConvexRoom();
  n.lines[0].special = 260;
  n.lines[0].tag = 5;
  LoadLumps(n);
  EXPECT_FALSE(lines[2].renderflags & RF_TRANSLUCENT);
}

TEST_F(SetupTest, SegVerticesSnapToTheirLines) {
  // A diagonal wall split by a vertex that lies one unit off the line.
  MapBuilder m;
  const int s = m.sector();
  const int a = m.vertex(0, 0), b = m.vertex(0, 256), c = m.vertex(256, 0), off = m.vertex(128, 129);
  const int l0 = m.wall(a, b, s), l1 = m.wall(b, c, s), l2 = m.wall(c, a, s);
  m.seg(l0, 0);
  m.segs.push_back({uint16_t(b), uint16_t(off), MapSegAngle(1, -1), uint16_t(l1), 0, 0});
  // The seg offset 181 is about 128 * sqrt(2), the distance from the line's start to its middle.
  m.segs.push_back({uint16_t(off), uint16_t(c), MapSegAngle(1, -1), uint16_t(l1), 0, 181});
  m.seg(l2, 0);
  m.subsector(0, 4);
  LoadLumps(m);
  // The wall lies on x + y = 256 and the vertex has 128 + 129 = 257, one too many. Projecting it
  // takes half a unit from each coordinate, giving (127.5, 128.5). Two segs share this vertex, and
  // a point already on the line would project onto itself.
  EXPECT_EQ(vertexes[off].x, 128 * FRACUNIT - FRACUNIT / 2);
  EXPECT_EQ(vertexes[off].y, 128 * FRACUNIT + FRACUNIT / 2);
  EXPECT_EQ(vertexes[b].y, 256 * FRACUNIT);  // the line's own vertices stay
}

// ---------------------------------------------------------------------------
// The block map

TEST_F(SetupTest, BuiltBlockMapOfOneBlock) {
  LoadLumps(ConvexRoom(100));
  ASSERT_TRUE(blockmapbuilt);
  EXPECT_EQ(bmapwidth, 1);
  EXPECT_EQ(bmapheight, 1);
  EXPECT_EQ(blockmaplump[4], 5);
  const std::vector<int32_t> want{0, 3, 2, 1, 0, -1};
  EXPECT_EQ(std::vector<int32_t>(blockmaplump + 5, blockmaplump + 11), want);
  EXPECT_EQ(blockmapxlimit, -257);
}

TEST_F(SetupTest, BuiltBlockMapCornerCrossings) {
  // A room of 3 x 3 blocks crossed at block corners by three lines: the
  // diagonal (dx = dy, so dx xor dy = 0), a steep rising line through
  // (128, 128) (same signs), and a falling line (signs differ).
  MapBuilder m = ConvexRoom(384);
  const int diagonal = m.wall(m.vertex(0, 0), m.vertex(384, 384), 0);
  const int steep = m.wall(m.vertex(64, 0), m.vertex(192, 256), 0);
  const int falling = m.wall(m.vertex(0, 384), m.vertex(384, 0), 0);
  LoadLumps(m);
  ASSERT_EQ(bmapwidth, 4);
  ASSERT_EQ(bmapheight, 4);
  const auto lists = BlockLists();
  auto blocks = [&](int line) {
    std::vector<std::pair<int, int>> out;
    for (int by = 0; by < bmapheight; by++)
      for (int bx = 0; bx < bmapwidth; bx++) {
        const auto& l = lists[size_t(by * bmapwidth + bx)];
        if (std::find(l.begin() + 1, l.end(), line) != l.end()) out.push_back({bx, by});
      }
    return out;
  };
  using B = std::vector<std::pair<int, int>>;
  // A block owns its left and bottom edges. The diagonal passes from (0, 0) straight to (1, 1)
  // without touching the neighbours, and its end at (384, 384) already belongs to block (3, 3).
  EXPECT_EQ(blocks(diagonal), (B{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(blocks(steep), (B{{0, 0}, {1, 1}, {1, 2}}));
  // A falling line meets the corner (128, 256) while going from block (0, 2) to (1, 1), and that
  // point belongs to (1, 2), so three blocks list it there. In the same way its end at (384, 0)
  // adds block (3, 0).
  EXPECT_EQ(blocks(falling), (B{{2, 0}, {3, 0}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}));
  // Every list reads 0, lines from the highest number down, -1.
  for (const auto& l : lists) {
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l[0], 0);
    EXPECT_TRUE(std::is_sorted(l.begin() + 1, l.end(), std::greater<int32_t>()));
  }
}

TEST_F(SetupTest, BlockMapLumpIsReadUnlessUnusable) {
  // A hand-written one-block map: origin (-8, -8), lines 0..3.
  Bytes good;
  good.i16(-8).i16(-8).i16(1).i16(1).u16(5).u16(0).u16(0).u16(1).u16(2).u16(3).u16(0xFFFF);
  MapBuilder m = ConvexRoom(100);
  m.blockmap = good;
  LoadLumps(m);
  EXPECT_FALSE(blockmapbuilt);
  EXPECT_EQ(bmaporgx, -8 * FRACUNIT);
  EXPECT_EQ(blockmaplump[10], -1);
  EXPECT_EQ(cap.take().find("P_LoadBlockMap"), std::string::npos);

  // The switch forces a build even though the lump is usable. It is cleared again below so that
  // the bad lumps are judged on their own.
  Args({"-blockmap"});
  LoadLumps(m);
  EXPECT_TRUE(blockmapbuilt);
  Args({});

  struct Case {
    const char* what;
    Bytes lump;
    bool warns;
  } cases[] = {
      {"6 bytes", Bytes().i16(0).i16(0).i16(1), false},
      {"negative size", Bytes().i16(0).i16(0).i16(-1).i16(1).u16(5).u16(0).u16(0xFFFF), true},
      {"oversized", Bytes().i16(0).i16(0).i16(200).i16(200).u16(5).u16(0).u16(0xFFFF), true},
      {"offset outside", Bytes().i16(0).i16(0).i16(1).i16(1).u16(900).u16(0).u16(0xFFFF), true},
      {"offset into the header", Bytes().i16(0).i16(0).i16(1).i16(1).u16(1).u16(0).u16(0xFFFF), true},
      {"line out of range", Bytes().i16(0).i16(0).i16(1).i16(1).u16(5).u16(0).u16(4).u16(0xFFFF), true},
      {"list without end", Bytes().i16(0).i16(0).i16(1).i16(1).u16(5).u16(0).u16(1), true},
  };
  for (const Case& c : cases) {
    m.blockmap = c.lump;
    cap.take();
    LoadLumps(m);
    EXPECT_TRUE(blockmapbuilt) << c.what;
    const std::string out = cap.take();
    const size_t first = out.find("I_Warning: P_LoadBlockMap(): E1M1 BLOCKMAP");
    EXPECT_EQ(first != std::string::npos, c.warns) << c.what << ": " << out;
    if (first != std::string::npos) {
      // A bad lump gives a single warning. "I_Warning: " takes 11 characters, so searching from
      // first + 20 starts inside the function name already found and can match just a second one.
      EXPECT_EQ(out.find("P_LoadBlockMap", first + 20), std::string::npos) << c.what;
    }
  }
}

TEST_F(SetupTest, BlockBoxesAndLargeGrid) {
  CellMap m = LargeGrid(8);
  LoadLumps(m);
  // A binary tree with 64 leaves has 64 - 1 = 63 inner nodes.
  ASSERT_EQ(numnodes, 63);
  ASSERT_EQ(numsubsectors, 64);
  EXPECT_EQ(bmapwidth, 9);
  const sector_t& s = sectors[0];
  EXPECT_EQ(s.blockbox[BOXLEFT], 0);
  EXPECT_EQ(s.blockbox[BOXBOTTOM], 0);
  // The grid is 8 * 128 = 1024 units wide, and 1024 / 128 = 8 is the last of the 9 columns
  // numbered 0 to 8.
  EXPECT_EQ(s.blockbox[BOXRIGHT], 8);
  EXPECT_EQ(s.blockbox[BOXTOP], 8);
  EXPECT_EQ(s.numsubsectors, 64);
  // Every cell's middle is found in its own subsector.
  for (int j = 0; j < 8; j++)
    for (int i = 0; i < 8; i++)
      EXPECT_EQ(rendererhooks.R_PointInSubsector((i * 128 + 64) * FRACUNIT, (j * 128 + 64) * FRACUNIT),
                &subsectors[m.cellSubsector(i, j)]);
}

// ---------------------------------------------------------------------------
// Refused maps: every bad index gives one message naming map, lump, entry
// and value.

TEST_F(SetupTest, BadIndexesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(MapBuilder&)> damage;
    std::string message;
  } cases[] = {
      {"line start vertex", [](MapBuilder& m) { m.lines[2].v1 = 70; },
       "P_SetupLevel(): E1M1 LINEDEFS entry 2: start vertex 70 out of range 0..5"},
      {"line end vertex", [](MapBuilder& m) { m.lines[0].v2 = 0xFFFF; },
       "P_SetupLevel(): E1M1 LINEDEFS entry 0: end vertex 65535 out of range 0..5"},
      {"side sector", [](MapBuilder& m) { m.sides[3].sector = 2; },
       "P_SetupLevel(): E1M1 SIDEDEFS entry 3: sector 2 out of range 0..1"},
      {"seg vertex", [](MapBuilder& m) { m.segs[5].v2 = 6; },
       "P_SetupLevel(): E1M1 SEGS entry 5: end vertex 6 out of range 0..5"},
      {"seg line", [](MapBuilder& m) { m.segs[1].line = 7; },
       "P_SetupLevel(): E1M1 SEGS entry 1: line 7 out of range 0..6"},
      {"seg side", [](MapBuilder& m) { m.segs[1].side = 2; },
       "P_SetupLevel(): E1M1 SEGS entry 1: side 2 is neither 0 nor 1"},
      {"seg side missing", [](MapBuilder& m) { m.segs[0].side = 1; },
       "P_SetupLevel(): E1M1 SEGS entry 0: line 0 has no side 1"},
      {"subsector empty", [](MapBuilder& m) { m.subsectors[1].count = 0; },
       "P_SetupLevel(): E1M1 SSECTORS entry 1: no segs"},
      {"subsector past the segs", [](MapBuilder& m) { m.subsectors[1].count = 5; },
       "P_SetupLevel(): E1M1 SSECTORS entry 1: segs 4..8 out of range 0..7"},
      {"node subsector", [](MapBuilder& m) { m.nodes[0].left = 0x8002; },
       "P_SetupLevel(): E1M1 NODES entry 0: left child subsector 2 out of range 0..1"},
      {"node number", [](MapBuilder& m) { m.nodes[0].right = 0x7FFF; },
       "P_SetupLevel(): E1M1 NODES entry 0: right child 32767 out of range 0..0"},
      {"node loop", [](MapBuilder& m) { m.nodes.push_back(m.nodes[0]); m.nodes[1].right = 0; m.nodes[1].left = 0; },
       "P_SetupLevel(): E1M1 NODES entry 1: left child 0 is reached twice from the root"},
      {"node cycle", [](MapBuilder& m) { m.nodes[0].right = 0; },
       "P_SetupLevel(): E1M1 NODES entry 0: right child 0 is reached twice from the root"},
      {"no sides at all", [](MapBuilder& m) { m.sides.clear(); },
       "P_SetupLevel(): E1M1 LINEDEFS entry 0: front side 0 out of range 0..-1"},
      {"no segs", [](MapBuilder& m) { m.segs.clear(); }, "P_SetupLevel(): E1M1 has no nodes"},
      {"no subsectors", [](MapBuilder& m) { m.subsectors.clear(); m.nodes.clear(); },
       "P_SetupLevel(): E1M1 has no nodes"},
  };
  for (const Case& c : cases) {
    // A fresh map for each case keeps one damage from hiding another. It has 6 vertices, 7 lines,
    // 8 segs and 2 subsectors, which gives the ranges in the messages. A subsector starting at seg
    // 4 with 5 segs would end at 8, past the last seg 7. The right child is followed first, so
    // with both children at node 0 the left one is reported as reached twice.
    MapBuilder m = TwoRooms();
    c.damage(m);
    EXPECT_EQ(Fatal([&] { LoadLumps(m); }), c.message) << c.what;
  }
}

// A file cut short leaves its last lumps outside it (read as empty): the map
// then has no nodes, and the message says why and names the file.
TEST_F(SetupTest, AMapCutOffItsFileNamesTheFileAndTheCause) {
  const MapBuilder m = TwoRooms();
  testsupport::WadBuilder wad;
  testsupport::AddMapResources(wad, m.flatNames(), m.textureNames());
  m.addTo(wad, "E1M1");
  const std::string path = wad.save(dir, "cut.wad");
  std::string bytes = testsupport::ReadFileBytes(path);
  // WAD numbers are little-endian. The cast to uint8_t comes first because a negative char would
  // otherwise spread its sign over the higher bytes.
  const auto get32 = [&bytes](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  const uint32_t count = get32(4), table = get32(8);
  for (uint32_t i = 0; i < count; i++) {
    // A directory entry is 16 bytes: position at 0, size at 4, name at 8. Names shorter than 8
    // characters are padded with zeros, which c_str() cuts off. For the three node lumps the
    // position is moved 100 bytes past the end of the file.
    const size_t r = table + 16 * i;
    const std::string name = bytes.substr(r + 8, 8).c_str();
    if (name == "SEGS" || name == "SSECTORS" || name == "NODES")
      for (int k = 0; k < 4; k++) bytes[r + k] = char((bytes.size() + 100) >> (8 * k));
  }
  dir.write("cut.wad", bytes);
  list.Add(path);
  W_InitMultipleFiles(&list);
  P_DefaultResetNameTables();
  EXPECT_NE(cap.take().find("Lump SEGS of " + path + " lies outside the file"), std::string::npos);
  // The map is loaded step by step here, because the altered file on disk has to be the one that
  // is read.
  levelmapname = "E1M1";
  P_InitIntercepts();
  EXPECT_EQ(Fatal([] { P_LoadLevelLumps(W_GetNumForName("E1M1")); }),
            "P_SetupLevel(): The lumps of map E1M1 lie outside the file " + path + ", which is cut short");
}

TEST_F(SetupTest, NoNodesWithOneSubsectorIsLegal) {
  LoadLumps(ConvexRoom());
  // With no nodes there is nothing to walk, so even a point far outside the room gives subsector
  // 0.
  EXPECT_EQ(rendererhooks.R_PointInSubsector(-5000 * FRACUNIT, 9000 * FRACUNIT), &subsectors[0]);
}

TEST_F(SetupTest, MutatedLumpsNeverCrash) {
  // Damaged lumps: every byte of the small map's lumps flipped in turn,
  // lumps cut short, and lumps swapped. The loader either loads the map or
  // refuses it with its message; the sanitizers catch anything else.
  const MapBuilder base = TwoRooms();
  const LumpList good = base.lumps("E1M1");
  int loaded = 0, refused = 0;
  auto attempt = [&](const LumpList& lumps) {
    WadBuilder wad;
    AddMapResources(wad, base.flatNames(), base.textureNames());
    for (const auto& [name, data] : lumps) {
      if (name == "E1M1")
        wad.marker(name);
      else
        wad.lump(name, data);
    }
    LoadWad(wad);
    const std::string msg = Fatal([&] {
      // An earlier attempt may have stopped halfway, so its level memory is freed and the arrays
      // are cleared before the next load starts.
      Z_FreeTags(ZT_LEVEL, 99);
      P_ClearLevelArrays();
      P_InitIntercepts();
      levelmapname = "E1M1";
      P_LoadLevelLumps(W_GetNumForName("E1M1"));
      // Use what was loaded.
      for (int32_t i = 0; i < 4; i++) rendererhooks.R_PointInSubsector(i * 90 * FRACUNIT, 100 * FRACUNIT);
    });
    if (msg == "<no error>")
      loaded++;
    else
      refused++;
    // rfind with position 0 tests for a prefix. A refusal has to come from a P_ or R_ function;
    // any other text would mean the failure surfaced elsewhere.
    EXPECT_TRUE(msg == "<no error>" || msg.rfind("P_", 0) == 0 || msg.rfind("R_", 0) == 0) << msg;
  };
  // The fixed seed makes the same bytes and bits change in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (size_t l = 1; l < good.size(); l++) {
    const std::string& data = good[l].second;
    for (int k = 0; k < 6 && !data.empty(); k++) {
      LumpList lumps = good;
      seed = seed * 1103515245 + 12345;
      const size_t at = (seed >> 8) % data.size();
      lumps[l].second[at] = char(lumps[l].second[at] ^ (1 << ((seed >> 4) % 8)) ^ (k == 0 ? 0x80 : 0));
      attempt(lumps);
    }
    LumpList cut = good;
    // Cutting to half plus one often ends inside a record: 24 bytes become 13. An empty lump grows
    // to a single byte instead.
    cut[l].second.resize(cut[l].second.size() / 2 + 1);
    attempt(cut);
  }
  LumpList swapped = good;
  std::swap(swapped[2].second, swapped[5].second);
  attempt(swapped);
  // Both outcomes must occur, or the damage would have been too mild or too severe to exercise the
  // loader's two paths.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}
