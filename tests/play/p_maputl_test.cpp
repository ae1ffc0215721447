#include "play/p_maputl.h"

#include <gtest/gtest.h>

#include <vector>

#include "Base/m_bbox.h"
#include "level_fixture.h"
#include "play/p_mobj_h.h"

using namespace testsupport;

namespace {

using MapUtilTest = LevelTest;

constexpr fixed_t U = FRACUNIT;

mobj_t Thing(fixed_t x, fixed_t y, fixed_t radius = 16 * U, uint32_t flags = 0) {
  mobj_t m;
  m.x = x;
  m.y = y;
  m.radius = radius;
  m.height = 56 * U;
  m.flags = flags;
  return m;
}

// What a traversal visited, in order.
std::vector<intercept_t> visited;
bool Record(intercept_t* in) {
  visited.push_back(*in);
  return true;
}

}  // namespace

TEST(MapUtil, AproxDistance) {
  largemap = false;
  EXPECT_EQ(P_AproxDistance(3 * U, 4 * U), 5 * U + U / 2);
  EXPECT_EQ(P_AproxDistance(-4 * U, 3 * U), 5 * U + U / 2);
  EXPECT_EQ(P_AproxDistance(0, -7), 7);
  EXPECT_EQ(P_AproxDistance(7, 3), 8);  // half of 3 rounds down
  // 45000 units do not fit: the 32-bit sum wraps, large maps measure in
  // 64 bits and saturate.
  EXPECT_LT(P_AproxDistance(30000 * U, 30000 * U), 0);
  largemap = true;
  EXPECT_EQ(P_AproxDistance(30000 * U, 30000 * U), fixed_t(0x7FFFFFFF));
  EXPECT_EQ(P_AproxDistance(-30000 * U, 30000 * U), fixed_t(0x7FFFFFFF));
  EXPECT_EQ(P_AproxDistance(20000 * U, 2 * U), 20001 * U);
  largemap = false;
}

TEST_F(MapUtilTest, SidesOfLinesAndBoxes) {
  MapBuilder m = ConvexRoom(256);
  const int diag = m.wall(m.vertex(0, 0), m.vertex(256, 128), 0);      // positive slope
  const int neg = m.wall(m.vertex(0, 256), m.vertex(256, 0), 0);       // negative slope
  LoadLumps(m);
  const line_t* up = &lines[0];  // (0,0) -> (0,256): front is +x
  EXPECT_EQ(P_PointOnLineSide(10 * U, 10 * U, up), 0);
  EXPECT_EQ(P_PointOnLineSide(-10 * U, 10 * U, up), 1);
  EXPECT_EQ(P_PointOnLineSide(0, 10 * U, up), 1);  // on the line counts as back
  const line_t* d = &lines[diag];
  EXPECT_EQ(P_PointOnLineSide(200 * U, 10 * U, d), 0);
  EXPECT_EQ(P_PointOnLineSide(10 * U, 200 * U, d), 1);
  struct Case {
    const line_t* line;
    fixed_t box[4];
    int32_t side;
  } cases[] = {
      {up, {20 * U, 10 * U, 5 * U, 15 * U}, 0},
      {up, {20 * U, 10 * U, -15 * U, -5 * U}, 1},
      {up, {20 * U, 10 * U, -5 * U, 5 * U}, -1},
      {&lines[1], {300 * U, 260 * U, 5 * U, 15 * U}, 1},  // (0,256)->(256,256): front is below
      {&lines[1], {250 * U, 240 * U, 5 * U, 15 * U}, 0},
      {d, {20 * U, 10 * U, 100 * U, 110 * U}, 0},
      {d, {120 * U, 100 * U, 100 * U, 110 * U}, 1},
      {d, {60 * U, 40 * U, 95 * U, 105 * U}, -1},
      {&lines[neg], {20 * U, 10 * U, 10 * U, 20 * U}, 0},  // (0,256)->(256,0): front is toward the origin
      {&lines[neg], {250 * U, 240 * U, 240 * U, 250 * U}, 1},
      {&lines[neg], {140 * U, 120 * U, 120 * U, 140 * U}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(P_BoxOnLineSide(c.box, c.line), c.side);
  lines[0].slopetype = 7;
  EXPECT_EQ(Fatal([] {
              const fixed_t box[4] = {0, 0, 0, 0};
              P_BoxOnLineSide(box, &lines[0]);
            }),
            "P_BoxOnLineSide(): wierd slopetype 7");
}

TEST(MapUtil, DivlineSidesAndIntercepts) {
  largemap = false;
  const divline_t dl{0, 0, 100 * U, 50 * U};
  EXPECT_EQ(P_PointOnDivlineSide(50 * U, 0, &dl), 0);
  EXPECT_EQ(P_PointOnDivlineSide(0, 50 * U, &dl), 1);
  EXPECT_EQ(P_PointOnDivlineSide(-30 * U, -40 * U, &dl), 0);  // decided by the signs
  largemap = true;
  EXPECT_EQ(P_PointOnDivlineSide(50 * U, 0, &dl), 0);
  EXPECT_EQ(P_PointOnDivlineSide(0, 50 * U, &dl), 1);
  largemap = false;
  const divline_t trace{0, 0, 100 * U, 0};
  const divline_t wall{50 * U, -10 * U, 0, 20 * U};
  EXPECT_EQ(P_InterceptVector(&trace, &wall), FRACUNIT / 2);
  const divline_t parallel{0, 10 * U, 10 * U, 0};
  EXPECT_EQ(P_InterceptVector(&trace, &parallel), 0);
}

TEST_F(MapUtilTest, LineOpenings) {
  MapSector low, high;
  low.floor = 0;
  low.ceiling = 128;
  high.floor = 24;
  high.ceiling = 100;
  high.floorpic = "STEP0";
  LoadLumps(TwoRooms(low, high));
  const line_t* shared = &lines[2];
  P_LineOpening(shared, false);
  EXPECT_EQ(openingtop, 100 * U);
  EXPECT_EQ(openingbottom, 24 * U);
  EXPECT_EQ(openinglowfloor, 0);
  EXPECT_EQ(openingrange, 76 * U);
  EXPECT_EQ(openingfloorpic, sectors[1].floorpic);
  openingtop = 5;
  P_LineOpening(&lines[0], false);
  EXPECT_EQ(openingrange, 0);
  EXPECT_EQ(openingtop, 5) << "a one-sided line changes nothing else";
  // A 3D floor in the back room from 40 to 60: an object below it has its
  // ceiling at 40; one above it stands on 60.
  sectors[1].midsec = 0;
  sectors[0].floorheight = 40 * U;
  sectors[0].ceilingheight = 60 * U;
  mobj_t mo = Thing(0, 0);
  mo.z = 0;
  mo.height = 16 * U;
  P_LineOpening(shared, true, &mo);
  EXPECT_EQ(openingtop, 40 * U);
  mo.z = 70 * U;
  P_LineOpeningForThing(shared, true, &mo, 300 * U, 10 * U);
  EXPECT_EQ(openingbottom, 60 * U);
  EXPECT_EQ(openingfloorpic, sectors[0].ceilingpic);
}

TEST_F(MapUtilTest, ThingsInSectorsAndCells) {
  LoadLumps(LargeGrid(4));
  std::vector<mobj_t> things;
  things.reserve(4);
  for (int i = 0; i < 3; i++) things.push_back(Thing(200 * U + i, 200 * U));
  for (mobj_t& t : things) P_SetThingPosition(&t);
  const int32_t cell = P_BlockRow(200 * U) * bmapwidth + P_BlockColumn(200 * U);
  EXPECT_EQ(sectors[0].thinglist, &things[2]);
  ASSERT_EQ(blockthings[cell].count, 3);
  EXPECT_EQ(things[1].blockslot, 1);
  ASSERT_NE(things[0].touching_sectorlist, nullptr);
  EXPECT_EQ(things[0].touching_sectorlist->m_sector, &sectors[0]);
  // Removal swaps the last object in.
  P_UnsetThingPosition(&things[0]);
  P_DelSeclist(sector_list);
  sector_list = nullptr;
  EXPECT_EQ(blockthings[cell].items[0], &things[2]);
  EXPECT_EQ(things[2].blockslot, 0);
  EXPECT_EQ(things[0].blocknum, -1);
  EXPECT_EQ(sectors[0].thinglist, &things[2]);
  EXPECT_EQ(things[1].snext, nullptr);
  // An emptied cell keeps its storage.
  mobj_t** storage = blockthings[cell].items;
  for (mobj_t* t : {&things[1], &things[2]}) {
    P_UnsetThingPosition(t);
    P_DelSeclist(sector_list);
    sector_list = nullptr;
  }
  EXPECT_EQ(blockthings[cell].count, 0);
  EXPECT_EQ(blockthings[cell].items, storage);
  EXPECT_EQ(sectors[0].thinglist, nullptr);
  // The level's set-up gave every cell its first slots from one block: the
  // cell's neighbour lies right after it.
  EXPECT_EQ(blockthings[cell].capacity, BLOCKCELLROOM);
  EXPECT_EQ(blockthings[cell + 1].items, storage + BLOCKCELLROOM);
  // A cell grows by 8, out of the shared block into its own, keeping its
  // objects in their slots.
  mobj_t neighbour = Thing(200 * U + 128 * U, 200 * U);
  P_SetThingPosition(&neighbour);
  ASSERT_EQ(neighbour.blocknum, cell + 1);
  std::vector<mobj_t> crowd(9, Thing(200 * U, 200 * U));
  for (mobj_t& t : crowd) P_SetThingPosition(&t);
  EXPECT_EQ(blockthings[cell].capacity, 16);
  EXPECT_NE(blockthings[cell].items, storage);
  for (int32_t i = 0; i < 9; i++) EXPECT_EQ(blockthings[cell].items[i], &crowd[size_t(i)]) << i;
  EXPECT_EQ(blockthings[cell + 1].items[0], &neighbour);
  // Outside the block map: in its sector only, never found by searches.
  mobj_t outside = Thing(-300 * U, -300 * U);
  P_SetThingPosition(&outside);
  EXPECT_EQ(outside.blocknum, -1);
  EXPECT_EQ(outside.blockslot, -1);
  EXPECT_EQ(sectors[0].thinglist, &outside);
  int found = 0;
  static mobj_t* target;
  static int* counter;
  target = &outside;
  counter = &found;
  for (int32_t y = -1; y <= bmapheight; y++)
    for (int32_t x = -1; x <= bmapwidth; x++)
      P_BlockThingsIterator(x, y, [](mobj_t* t) {
        if (t == target) (*counter)++;
        return true;
      });
  EXPECT_EQ(found, 0);
  // Flags keep an object out of the lists.
  mobj_t ghost = Thing(200 * U, 200 * U, 16 * U, MF_NOSECTOR | MF_NOBLOCKMAP);
  P_SetThingPosition(&ghost);
  EXPECT_EQ(ghost.blocknum, -1);
  EXPECT_EQ(ghost.touching_sectorlist, nullptr);
  EXPECT_EQ(ghost.subsector, rendererhooks.R_PointInSubsector(200 * U, 200 * U));
}

TEST_F(MapUtilTest, BlockLinesAreSeenOncePerSearch) {
  LoadLumps(LargeGrid(4));
  static std::vector<int32_t> seen;
  seen.clear();
  validcount++;
  for (int32_t x = 0; x < 2; x++)
    P_BlockLinesIterator(x, 0, [](line_t* l) {
      seen.push_back(P_LineNumber(l));
      return true;
    });
  std::vector<int32_t> sorted = seen;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "a line shared by two cells comes once";
  EXPECT_FALSE(seen.empty());
  // A false answer stops the walk.
  validcount++;
  int calls = 0;
  static int* c;
  c = &calls;
  EXPECT_FALSE(P_BlockLinesIterator(0, 0, [](line_t*) {
    (*c)++;
    return false;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(P_BlockLinesIterator(-1, 0, [](line_t*) { return false; }));
  EXPECT_TRUE(P_BlockLinesIterator(0, bmapheight, [](line_t*) { return false; }));
}

TEST_F(MapUtilTest, Traces) {
  // A corridor of three rooms 128 wide; the middle one has a one-sided
  // pillar line across the trace.
  CellMap m = Corridor({MapSector{}, MapSector{}, MapSector{}}, 128);
  const int pillar = m.wall(m.vertex(200, 20), m.vertex(200, 100), 1);
  LoadLumps(m);
  std::vector<mobj_t> things{Thing(100 * U, 64 * U), Thing(300 * U, 64 * U)};
  for (mobj_t& t : things) P_SetThingPosition(&t);

  visited.clear();
  EXPECT_TRUE(P_PathTraverse(10 * U, 64 * U, 370 * U, 64 * U, PT_ADDLINES | PT_ADDTHINGS, Record));
  ASSERT_GE(visited.size(), 5u);
  for (size_t i = 1; i < visited.size(); i++) EXPECT_LE(visited[i - 1].frac, visited[i].frac);
  // In order: thing 0, the join at x = 128, the pillar, thing 1, x = 256.
  EXPECT_FALSE(visited[0].isaline);
  EXPECT_EQ(visited[0].d.thing, &things[0]);
  EXPECT_TRUE(visited[1].isaline);
  EXPECT_EQ(visited[1].d.line, &lines[m.joinLine(0, 0, true)]);
  EXPECT_EQ(visited[2].d.line, &lines[pillar]);

  // Early out: the pillar ends the collection before thing 1 is added.
  visited.clear();
  EXPECT_FALSE(P_PathTraverse(10 * U, 64 * U, 370 * U, 64 * U, PT_ADDLINES | PT_ADDTHINGS | PT_EARLYOUT, Record));
  EXPECT_TRUE(visited.empty()) << "nothing is visited once the collection stops";

  // A trace that starts on a cell border moves one unit.
  P_PathTraverse(128 * U, 64 * U, 370 * U, 64 * U, PT_ADDLINES, Record);
  EXPECT_EQ(trace.x, 129 * U);
  EXPECT_EQ(trace.y, 64 * U);
  // Length 0: only its own cell, and nothing crossed.
  visited.clear();
  EXPECT_TRUE(P_PathTraverse(100 * U, 64 * U, 100 * U, 64 * U, PT_ADDLINES | PT_ADDTHINGS, Record));
  EXPECT_EQ(trace.dx, 0);
  for (const intercept_t& in : visited) EXPECT_FALSE(in.isaline);
}

TEST(MapUtil, InterceptTiesGoToTheEarliestAndTheListGrows) {
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
  P_InitIntercepts();
  EXPECT_EQ(maxintercepts, 128);
  static line_t ls[200];
  for (int i = 0; i < 200; i++) {
    P_CheckInterceptSpace();
    intercepts[numintercepts].frac = (i % 3 == 0) ? FRACUNIT / 4 : FRACUNIT / 2;
    intercepts[numintercepts].isaline = true;
    intercepts[numintercepts].d.line = &ls[i];
    numintercepts++;
  }
  EXPECT_EQ(maxintercepts, 128 + 64 + 64);
  visited.clear();
  EXPECT_TRUE(P_TraverseIntercepts(Record, FRACUNIT));
  ASSERT_EQ(visited.size(), 200u);
  // All quarter fractions first, each group in the order added.
  std::vector<int> order;
  for (const intercept_t& in : visited) order.push_back(int(in.d.line - ls));
  for (size_t i = 1; i < order.size(); i++) {
    const bool prevq = order[i - 1] % 3 == 0, q = order[i] % 3 == 0;
    if (prevq == q) {
      EXPECT_LT(order[i - 1], order[i]);
    }
    EXPECT_FALSE(!prevq && q);
  }
  // A maximum fraction below the rest stops the visit.
  for (int i = 0; i < numintercepts; i++) intercepts[i].frac = FRACUNIT / 2;
  visited.clear();
  EXPECT_TRUE(P_TraverseIntercepts(Record, FRACUNIT / 4));
  EXPECT_TRUE(visited.empty());
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearLevelArrays();
}

TEST(MapUtil, BlockNumbersOfLargeMaps) {
  blockmapxlimit = -257;
  EXPECT_EQ(P_MapToBlock(300 * U), 2);
  EXPECT_EQ(P_MapToBlock(-1), -1);
  EXPECT_EQ(P_MapToBlockX(int64_t(300) * U), 2);
  EXPECT_EQ(P_MapToBlockX(-int64_t(128) * U), -1) << "above the limit: unchanged";
  EXPECT_EQ(P_MapToBlockX(-int64_t(300) * 128 * U), 212) << "not above: modulo 512";
  blockmapxlimit = 300 - 512;
  EXPECT_EQ(P_MapToBlockX(-int64_t(250) * 128 * U), 262);
  EXPECT_EQ(P_MapToBlockX(-int64_t(100) * 128 * U), -100);
  blockmapxlimit = -257;
  EXPECT_EQ(P_MapToBlockFrac(128 * U), 1 << 16);
}
