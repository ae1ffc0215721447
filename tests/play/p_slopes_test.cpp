/*
 * Tilts sector floors and ceilings on small built maps and checks the heights, flags and line
 * gradients that result. Line slopes need LoadMap and then P_SpawnSlopes; thing slopes are in
 * place once LoadWithThings returns; script slopes are set on a map that is already loaded. The
 * checks then read the engine's global sectors and lines, mostly through FloorAt and CeilingAt,
 * which evaluate one sector's plane at a point. The mover and script tests also follow how things
 * are seated again when a plane under or over them changes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "mover_fixture.h"
#include "play/p_3dfloors.h"
#include "play/p_slopes.h"

namespace {

using testsupport::MapBuilder;
using testsupport::MapSector;

constexpr fixed_t U = FRACUNIT;

MapSector Heights(int16_t floor, int16_t ceiling) {
  MapSector s;
  s.floor = floor;
  s.ceiling = ceiling;
  return s;
}

// Two rooms side by side (x 0..256 and 256..512); the line between them at
// x = 256 has the left room in front.
MapBuilder SlopeRooms(int16_t special, const MapSector& left, const MapSector& right) {
  MapBuilder m = testsupport::TwoRooms(left, right);
  m.lines[2].special = special;
  return m;
}

// A square split along its diagonal from (0,0) to (256,256): sector 0 the
// triangle below it (x > y), sector 1 the one above.
MapBuilder Triangles(const MapSector& s = {}) {
  MapBuilder m;
  const int lower = m.sector(s), upper = m.sector(s);
  const int a = m.vertex(0, 0), b = m.vertex(256, 0), c = m.vertex(256, 256), d = m.vertex(0, 256);
  // Walls run clockwise around their triangle because a line's front is on its right. From b to a
  // the line heads west, so its front faces north into the lower triangle.
  const int ab = m.wall(b, a, lower), bc = m.wall(c, b, lower);
  const int diag = m.portal(a, c, lower, upper);
  const int cd = m.wall(d, c, upper), da = m.wall(a, d, upper);
  // A subsector is a run of consecutive segs, given as first seg and count, so the three segs of
  // the lower triangle must all come before those of the upper one. The diagonal appears in both
  // runs, once for each side.
  m.seg(ab, 0);
  m.seg(bc, 0);
  m.seg(diag, 0);
  m.subsector(0, 3);
  m.seg(diag, 1);
  m.seg(cd, 0);
  m.seg(da, 0);
  m.subsector(3, 3);
  testsupport::MapNode n;
  n.x = 0;
  n.y = 0;
  n.dx = 256;
  n.dy = 256;
  // The order is top, bottom, left, right. Both children get the whole square, since each
  // triangle's bounding box is the full 256 by 256.
  const int16_t box[4] = {256, 0, 0, 256};
  std::copy(box, box + 4, n.rightbox);
  std::copy(box, box + 4, n.leftbox);
  // Seen along the partition from (0,0) towards (256,256), the right side is where x > y, so the
  // right child has to be subsector 0, the lower triangle.
  n.right = testsupport::MAPCHILD_SUBSECTOR | 0;
  n.left = testsupport::MAPCHILD_SUBSECTOR | 1;
  m.nodes.push_back(n);
  return m;
}

class SlopeTest : public MoverTest {
 protected:
  void SetUp() override {
    MoverTest::SetUp();
    // Gives every editor number in the range a type of its own, so that things placed in a map
    // have one to spawn with. The loop relies on the constants being consecutive, with FLOORPOINT
    // lowest and FLATANGLE_CEILING highest.
    for (int32_t ed = SLOPETHING_FLOORPOINT; ed <= FLATANGLE_CEILING; ed++) {
      const int32_t t = NewType(MF_NOBLOCKMAP | MF_NOGRAVITY | MF_NOSECTOR);
      mobjinfo[t].hektednum = ed;
    }
    body = NewType(MF_SOLID | MF_SHOOTABLE);
  }
  // Loads the map and spawns its things as the level set-up does.
  void LoadWithThings(const MapBuilder& map) {
    LoadMap(map);
    // The things lump directly follows the map's marker lump, hence the + 1.
    P_LoadThings(W_GetNumForName("E1M1") + 1);
    P_SetupFlatAngles();
  }
  // Takes whole map units but returns a fixed-point height, so callers compare with z * U. The
  // sector is named by the caller and not looked up, which lets a test read a plane on or beyond
  // the sector's edge.
  static int32_t FloorAt(int32_t sec, int32_t x, int32_t y) {
    return P_FloorHeight(&sectors[sec], x * U, y * U);
  }
  static int32_t CeilingAt(int32_t sec, int32_t x, int32_t y) {
    return P_CeilingHeight(&sectors[sec], x * U, y * U);
  }
  int32_t body = 0;
};

TEST_F(SlopeTest, SlopeLineTiltsThePlaneFromTheReferenceHeightToTheFarthestVertex) {
  // The left floor meets the right room's 64 at x = 256 and keeps its own 0 at the farthest
  // vertices, x = 0. That makes z = x / 4, whatever y is: 32 at x = 128 and 16 at x = 64.
  LoadMap(SlopeRooms(386, Heights(0, 128), Heights(64, 192)));
  P_SpawnSlopes();
  sector_t& left = sectors[0];
  EXPECT_EQ(left.flags & (SF_SLOPEDFLOOR | SF_SLOPEDCEILING), SF_SLOPEDFLOOR);
  EXPECT_EQ(left.slopeline, &lines[2]);
  // The right sector supplies the height, and its slopesec names the sector that is tilted by it.
  EXPECT_EQ(sectors[1].slopesec, &left);
  for (auto [x, y, z] : std::vector<std::tuple<int, int, int>>{{0, 0, 0}, {128, 100, 32}, {256, 256, 64}, {64, 7, 16}})
    EXPECT_EQ(FloorAt(0, x, y), z * U) << x << "," << y;
  EXPECT_EQ(left.floorheight, 0);  // the flat height stays
  EXPECT_EQ(CeilingAt(0, 128, 100), 128 * U);
  // Gradients: along the top wall (0,256)->(256,256) the floor rises 64 in
  // 256, so height at v1 minus height at v2 over the length is -1/4.
  EXPECT_FLOAT_EQ(lines[1].floorslope[0], -0.25f);
  // The bottom wall runs the other way, from (256,0) to (0,0), so the same slope gives (64 - 0) /
  // 256 = +1/4.
  EXPECT_FLOAT_EQ(lines[3].floorslope[0], 0.25f);
  EXPECT_FLOAT_EQ(lines[0].floorslope[0], 0.0f);
  for (int32_t i : {0, 1, 2, 3}) EXPECT_TRUE(lines[i].renderflags & RF_SLOPED) << i;
  EXPECT_FALSE(lines[4].renderflags & RF_SLOPED);
}

TEST_F(SlopeTest, SpecialsPickPlaneAndSideAndEqualHeightsStayFlat) {
  struct row_t {
    int16_t special;
    MapSector left, right;
    int32_t sloped;  // sector with a slope, -1 none
    uint32_t bits;
  };
  // 386 to 388 tilt the front sector's floor, ceiling or both, and 389 to 391 do the same for the
  // back sector. A plane tilts only if its own two heights differ: with 386 and floors 0 and 0,
  // the ceilings at 128 and 192 change nothing.
  const std::vector<row_t> rows = {
      {387, Heights(0, 128), Heights(0, 192), 0, SF_SLOPEDCEILING},
      {388, Heights(0, 128), Heights(32, 192), 0, SF_SLOPEDFLOOR | SF_SLOPEDCEILING},
      // Equal floors: the floor pass clears both bits, the ceiling pass sets
      // the ceiling's again.
      {388, Heights(0, 128), Heights(0, 192), 0, SF_SLOPEDCEILING},
      {389, Heights(0, 128), Heights(32, 128), 1, SF_SLOPEDFLOOR},
      {390, Heights(0, 128), Heights(0, 192), 1, SF_SLOPEDCEILING},
      {391, Heights(16, 128), Heights(0, 100), 1, SF_SLOPEDFLOOR | SF_SLOPEDCEILING},
      {386, Heights(0, 128), Heights(0, 192), -1, 0},
      {388, Heights(8, 128), Heights(8, 128), -1, 0},
  };
  for (const row_t& r : rows) {
    LoadMap(SlopeRooms(r.special, r.left, r.right));
    P_SpawnSlopes();
    // A sloped value of -1 matches neither index, so those rows expect both sectors to be clear of
    // slope bits.
    for (int32_t s = 0; s < 2; s++)
      EXPECT_EQ(sectors[s].flags & (SF_SLOPEDFLOOR | SF_SLOPEDCEILING), s == r.sloped ? r.bits : 0u)
          << r.special << " sector " << s;
    if (r.sloped < 0) {
      EXPECT_FALSE(lines[2].renderflags & RF_SLOPED) << r.special;
      EXPECT_EQ(FloorAt(0, 100, 100), r.left.floor * U);
    }
  }
}

TEST_F(SlopeTest, ATaggedReferenceSectorAndAMissingOneLeaveTheLineAlone) {
  MapBuilder m = SlopeRooms(386, Heights(0, 128), Heights(0, 128));
  // The right room is now picked by its tag. Its floor of 128 gives z = x / 2, so 64 at x = 128.
  m.lines[2].tag = 5;
  m.sectors[1].tag = 5;
  m.sectors[1].floor = 128;
  m.sectors[1].ceiling = 256;
  LoadMap(m);
  P_SpawnSlopes();
  EXPECT_EQ(FloorAt(0, 128, 10), 64 * U);
  // The right room is still behind the line with its floor at 128, but it is not used as a
  // fallback: a tag that finds no sector leaves the slope unmade.
  m.sectors[1].tag = 6;  // no sector carries the tag now
  LoadMap(m);
  P_SpawnSlopes();
  EXPECT_EQ(sectors[0].flags & SF_SLOPEDFLOOR, 0u);
  EXPECT_EQ(sectors[0].slopeline, nullptr);
}

TEST_F(SlopeTest, AMoverOnTheReferenceSectorReTiltsAndReSeatsThings) {
  LoadMap(SlopeRooms(386, Heights(0, 128), Heights(64, 192)));
  P_SpawnSlopes();
  // Called once the slope exists and before anything moves, because the mover runs on sector 1
  // while the things to be seated again stand in sector 0.
  P_BuildSectorAffectees();
  mobj_t* walker = Spawn(body, 192, 128);  // floor 48 here
  ASSERT_EQ(walker->z, 48 * U);
  mobj_t* floater = Spawn(NewType(MF_NOGRAVITY), 64, 128);  // floor 16 here
  floater->z = 40 * U;
  mobj_t* high = Spawn(body, 128, 128);
  high->z = 100 * U;
  // The reference floor goes down 1 unit per tic: the walker's floor drops
  // by 3/4 unit, less than one gravity step, and the walker stays on it.
  for (int tic = 1; tic <= 8; tic++) {
    // The arguments after the speed are the destination height 0, no crushing, 0 for the floor
    // plane and -1 for down.
    T_MovePlane(&sectors[1], U, 0, false, 0, -1);
    EXPECT_EQ(sectors[1].floorheight, (64 - tic) * U);
    EXPECT_EQ(FloorAt(0, 256, 10), (64 - tic) * U);
    EXPECT_EQ(walker->floorz, P_FloorHeight(&sectors[0], walker->x, walker->y));
    EXPECT_EQ(walker->z, walker->floorz) << tic;
  }
  // After 8 tics the reference floor is at 56, and 56 * 192 / 256 = 42.
  EXPECT_EQ(walker->z, 42 * U);
  // Without gravity the floater is put at the ceiling height itself.
  EXPECT_EQ(floater->ceilingz, 128 * U);
  EXPECT_EQ(floater->z, 128 * U);
  // A falling thing above the floor and below the ceiling is left alone.
  EXPECT_EQ(high->z, 100 * U);
}

TEST_F(SlopeTest, ThreePointSlopesTakeThreeThingsPerSectorAndNeedThreeInTheLevel) {
  struct row_t {
    const char* what;
    std::vector<std::tuple<int16_t, int16_t, int16_t>> things;  // x, y, angle of 1150s
    int32_t at200;  // floor at (200, 200)
  };
  // The heights apply at the room corners nearest the things, not at the things themselves.
  // Corners give z = x / 4 and so 50 at x = 200, while the raw positions would give (200 - 8) * 64
  // / 240 = 51.2.
  const std::vector<row_t> rows = {
      {"three", {{8, 8, 0}, {248, 8, 64}, {8, 248, 0}}, 50},
      {"a fourth is ignored", {{8, 8, 0}, {248, 8, 64}, {8, 248, 0}, {248, 248, 128}}, 50},
      {"two are not enough", {{8, 8, 0}, {248, 8, 64}}, 0},
  };
  for (const row_t& r : rows) {
    MapBuilder m = testsupport::ConvexRoom(256, Heights(0, 256));
    for (auto [x, y, a] : r.things) m.thing(x, y, SLOPETHING_FLOORPOINT, a);
    LoadWithThings(m);
    EXPECT_EQ(P_SlopeThingCount(), int32_t(r.things.size())) << r.what;
    EXPECT_EQ(FloorAt(0, 200, 200), r.at200 * U) << r.what;
    // A height of 0 doubles as the mark for a row that must stay flat, so a sloped row needs a
    // nonzero at200.
    EXPECT_EQ(bool(sectors[0].flags & SF_SLOPEDFLOOR), r.at200 != 0) << r.what;
  }
}

TEST_F(SlopeTest, ThreeSlopeThingsSpreadOverTwoSectorsMakeNoPlane) {
  MapBuilder m = SlopeRooms(0, Heights(0, 128), Heights(0, 128));
  m.thing(8, 8, SLOPETHING_FLOORPOINT, 0);
  m.thing(248, 8, SLOPETHING_FLOORPOINT, 64);
  // This thing is in the right room. The level reaches the needed three, but the left sector holds
  // only two and the right one only one.
  m.thing(300, 100, SLOPETHING_FLOORPOINT, 0);
  LoadWithThings(m);
  EXPECT_EQ(P_SlopeThingCount(), 3);
  EXPECT_EQ(sectors[0].flags & SF_SLOPEDFLOOR, 0u);
  EXPECT_EQ(sectors[1].flags & SF_SLOPEDFLOOR, 0u);
}

TEST_F(SlopeTest, CeilingPointThingsMakeACeilingPlane) {
  MapBuilder m = testsupport::ConvexRoom(256, Heights(0, 128));
  m.thing(8, 8, SLOPETHING_CEILPOINTDOWN, 0);
  m.thing(248, 8, SLOPETHING_CEILPOINTDOWN, 64);
  m.thing(8, 248, SLOPETHING_CEILPOINT, 0);
  LoadWithThings(m);
  EXPECT_EQ(sectors[0].flags & (SF_SLOPEDFLOOR | SF_SLOPEDCEILING), SF_SLOPEDCEILING);
  // The DOWN thing with angle 64 puts the corner (256,0) at 128 - 64 = 64 and the others stay at
  // 128, so z = 128 - x / 4 and 96 at x = 128.
  EXPECT_EQ(CeilingAt(0, 128, 0), 96 * U);
  // No slope line exists for planes made from things, so the sector's first line takes that place.
  EXPECT_EQ(sectors[0].slopeline, sectors[0].lines[0]);
  EXPECT_TRUE(sectors[0].lines[0]->renderflags & RF_SLOPED);
}

TEST_F(SlopeTest, SlopeThingHeightsByEditorNumber) {
  LoadMap(testsupport::ConvexRoom(256, Heights(0, 128)));
  // With the floor at 0, the ceiling at 128 and an angle of 16, the four kinds give floor + 16,
  // floor - 16, ceiling + 16 and ceiling - 16. The corner numbers from 1154 repeat the pattern,
  // and 1158, which is neither kind, gives 0.
  const std::vector<std::pair<int32_t, int32_t>> rows = {
      {1150, 16}, {1151, -16}, {1152, 144}, {1153, 112}, {1154, 16}, {1155, -16}, {1156, 144}, {1157, 112},
      {1158, 0},
  };
  for (auto [ed, z] : rows) {
    mobj_t* mo = Spawn(body, 100, 100);
    // The height follows the spawnpoint's editor number and angle, not the mobj type, so one body
    // type serves for all rows.
    mo->spawnpoint.type = int16_t(ed);
    mo->spawnpoint.angle = 16;
    EXPECT_EQ(P_EasySlopeThingZ(-1, mo, 7), z * U) << ed;
    EXPECT_EQ(P_EasySlopeThingZ(0, mo, 7), z * U) << ed;
  }
  // Without a thing the last argument comes back unchanged. No row above expects 7, so the two
  // results cannot be confused.
  EXPECT_EQ(P_EasySlopeThingZ(0, nullptr, 7), 7);
}

TEST_F(SlopeTest, CornerThingsRaiseTheSharedCornerOfEveryTriangle) {
  MapBuilder m = Triangles(Heights(0, 128));
  m.thing(200, 180, SLOPETHING_FLOORCORNER, 64);  // nearest corner (256,256)
  LoadWithThings(m);
  ASSERT_EQ(P_SlopeThingCount(), 1);
  // Lower triangle: (256,256) at 64, (0,0) and (256,0) flat, so z = y / 4.
  EXPECT_EQ(FloorAt(0, 200, 100), 25 * U);
  EXPECT_EQ(FloorAt(0, 256, 256), 64 * U);
  // Upper triangle: (256,256) at 64, (0,0) and (0,256) flat, so z = x / 4.
  EXPECT_EQ(FloorAt(1, 100, 200), 25 * U);
  // A single thing tilts both triangles, although point slopes need three. The planes z = y / 4
  // and z = x / 4 agree where x = y, so no step appears along the diagonal.
  for (int32_t s : {0, 1}) EXPECT_EQ(sectors[s].flags & SF_SLOPEDFLOOR, SF_SLOPEDFLOOR) << s;
  // Only the two-sided diagonal is left out of position checks.
  for (int32_t i = 0; i < numlines; i++) EXPECT_EQ(bool(lines[i].flags & ML_NOCLIP), i == 2) << i;
}

TEST_F(SlopeTest, CornerCeilingThingsAndTheFlatAngleThings) {
  MapBuilder m = Triangles(Heights(0, 128));
  m.thing(200, 180, SLOPETHING_CEILCORNERDOWN, 64);
  m.thing(30, 200, FLATANGLE_FLOOR, 90);
  m.thing(40, 210, FLATANGLE_FLOOR, 45);  // the later one in the sector wins
  m.thing(200, 20, FLATANGLE_CEILING, 180);
  LoadWithThings(m);
  EXPECT_EQ(CeilingAt(0, 256, 256), 64 * U);
  EXPECT_EQ(CeilingAt(1, 0, 256), 128 * U);
  EXPECT_EQ(sectors[1].floorangle, ANG45);
  EXPECT_EQ(sectors[1].flooranglex, 40 * U);
  EXPECT_EQ(sectors[1].floorangley, 210 * U);
  EXPECT_EQ(sectors[0].ceilingangle, ANG180);
  EXPECT_EQ(sectors[0].ceilinganglex, 200 * U);
  // The only flat-angle thing in the lower triangle is the ceiling one, so the floor angle there
  // stays at 0.
  EXPECT_EQ(sectors[0].floorangle, 0u);
}

TEST_F(SlopeTest, ScriptSlopesTiltAndFlattenWithCrushing) {
  LoadMap(testsupport::ConvexRoom(256, Heights(0, 128)));
  P_BuildSectorAffectees();
  mobj_t* mo = Spawn(body, 128, 128);
  // The points (0,0,0), (256,0,64) and (0,256,0) give z = x / 4, which lifts the body at x = 128
  // from 0 to 32.
  P_SetFloorSlope(0, 0, 0, 0, 256 * U, 0, 64 * U, 0, 256 * U, 0);
  EXPECT_EQ(sectors[0].flags & (SF_SLOPEDFLOOR | SF_INTERPOLATEFLOORSLOPE),
            SF_SLOPEDFLOOR | SF_INTERPOLATEFLOORSLOPE);
  EXPECT_EQ(FloorAt(0, 128, 128), 32 * U);
  EXPECT_EQ(mo->z, 32 * U);
  EXPECT_EQ(sectors[0].slopeline, sectors[0].lines[0]);
  // This ceiling rises along y instead: z = 128 + y / 4, so 160 at y = 128.
  P_SetCeilingSlope(0, 0, 0, 128 * U, 256 * U, 0, 128 * U, 0, 256 * U, 192 * U);
  EXPECT_EQ(sectors[0].flags & (SF_SLOPEDCEILING | SF_INTERPOLATECEILINGSLOPE),
            SF_SLOPEDCEILING | SF_INTERPOLATECEILINGSLOPE);
  EXPECT_EQ(CeilingAt(0, 0, 128), 160 * U);
  // Three equal heights: flat again at that height, and the body no longer
  // fits under the ceiling.
  leveltime = 0;
  // Over the body the gap is now 160 - 120 = 40. The clock was set to 0 beforehand because Doom
  // deals crushing damage only on tics divisible by four.
  P_SetFloorSlope(0, 0, 0, 120 * U, 256 * U, 0, 120 * U, 0, 256 * U, 120 * U);
  EXPECT_EQ(sectors[0].flags & (SF_SLOPEDFLOOR | SF_INTERPOLATEFLOORSLOPE), 0u);
  EXPECT_EQ(sectors[0].floorheight, 120 * U);
  EXPECT_LT(mo->health, 100);
  // A bad sector number does nothing.
  P_SetFloorSlope(1, 0, 0, 0, U, 0, U, 0, U, 0);
  P_SetFloorSlope(-1, 0, 0, 0, U, 0, U, 0, U, 0);
  EXPECT_EQ(sectors[0].floorheight, 120 * U);
}

TEST_F(SlopeTest, DegeneratePlanesAreRefusedAndTheFlatHeightStays) {
  struct row_t {
    const char* what;
    std::function<MapBuilder()> map;
    std::function<void()> make;
    const char* source;
  };
  const std::vector<row_t> rows = {
      {"script points on one line", [] { return testsupport::ConvexRoom(); },
       [] { P_SetFloorSlope(0, 0, 0, 0, 64 * U, 0, 16 * U, 128 * U, 0, 32 * U); }, "a script"},
      {"sector on its slope line", [] { return SlopeRooms(386, Heights(0, 128), Heights(64, 128)); },
       [] {
         // Leaves the sector with the slope line as its only line. Both of its vertices lie on
         // that line, so no vertex is at a distance to tilt towards.
         sectors[0].linecount = 1;
         sectors[0].lines[0] = &lines[2];
         P_SpawnSlopes();
       },
       "line 2"},
      {"two corner things at one vertex",
       [] {
         MapBuilder m = Triangles(Heights(0, 128));
         // Both things are nearest to (256,256), so two of the plane's three points share one x
         // and y. The message names the first thing.
         m.thing(200, 180, SLOPETHING_FLOORCORNER, 64);
         m.thing(210, 190, SLOPETHING_FLOORCORNER, 32);
         return m;
       },
       [] {}, "thing 1154 at (200, 180)"},
  };
  for (const row_t& r : rows) {
    // Drops text from earlier rows. It has to come before the load, since the corner row makes its
    // plane while loading and its make step is empty.
    Output();
    LoadWithThings(r.map());
    r.make();
    const std::string out = Output();
    EXPECT_NE(out.find("Sector 0: the floor plane made by " + std::string(r.source) + " is degenerate"),
              std::string::npos)
        << r.what << ": " << out;
    EXPECT_EQ(sectors[0].flags & SF_SLOPEDFLOOR, 0u) << r.what;
    EXPECT_EQ(FloorAt(0, 100, 50), sectors[0].floorheight) << r.what;
  }
}

TEST_F(SlopeTest, AZeroLengthLineGetsNoGradient) {
  LoadMap(SlopeRooms(386, Heights(0, 128), Heights(64, 128)));
  P_SpawnSlopes();
  lines[1].v2 = lines[1].v1;
  lines[1].dx = lines[1].dy = 0;
  // Runs the slope again over the collapsed line. Its gradient was -1/4 after P_SpawnSlopes, so
  // the expected 0 shows that the old value is overwritten and not divided by a length of 0.
  P_SetSlopeFromLine(&sectors[0], nullptr, SLOPE_FLOOR, false);
  EXPECT_EQ(lines[1].floorslope[0], 0.0f);
  EXPECT_FLOAT_EQ(lines[3].floorslope[0], 0.25f);
}

TEST_F(SlopeTest, PlaneHeightsRoundHalfToEven) {
  sector_t s;
  s.flags = SF_SLOPEDFLOOR;
  s.floorplane.ic = 1;
  // z = -d · 65536 at every point; d a multiple of 1/131072 is exact.
  for (auto [halves, z] : std::vector<std::pair<int, int>>{{5, 2}, {7, 4}, {-5, -2}, {-7, -4}, {3, 2}, {1, 0}}) {
    // The height is halves / 2 fixed-point units: 5 gives 2.5 and rounds to 2, 7 gives 3.5 and
    // rounds to 4, and -5 gives -2.5 and rounds to -2.
    s.floorplane.d = -float(halves) / 131072.0f;
    EXPECT_EQ(P_FloorHeight(&s, 12345 * U, -999 * U), z) << halves;
  }
  // The flat height whenever the bit is clear.
  s.flags = 0;
  s.floorheight = 77;
  EXPECT_EQ(P_FloorHeight(&s, 0, 0), 77);
  // The plane's d is still set here, so the flag alone decides. Without it this function returns 0
  // and not the flat height.
  EXPECT_EQ(P_FloorSlopeZ(&s, 0, 0), 0);
}

TEST_F(SlopeTest, PlaneFromPointsIsTheCrossProductAndIgnoresTheOrder) {
  float a, b, c, d;
  // The edges from the first point are (256,0,64) and (0,256,0). Their cross product is (-64 *
  // 256, 0, 256 * 256).
  P_PlaneFromPoints(0, 0, 0, 256, 0, 64, 0, 256, 0, a, b, c, d);
  EXPECT_FLOAT_EQ(a, -16384.0f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  EXPECT_FLOAT_EQ(c, 65536.0f);
  EXPECT_FLOAT_EQ(d, 0.0f);
  float a2, b2, c2, d2;
  P_PlaneFromPoints(0, 256, 0, 256, 0, 64, 0, 0, 0, a2, b2, c2, d2);
  // Reversing the points flips the normal to (16384, 0, -65536), so only ratios to c can be
  // compared. Heights depend on those ratios alone.
  EXPECT_FLOAT_EQ(a / c, a2 / c2);
  EXPECT_FLOAT_EQ(d / c, d2 / c2);
}

TEST_F(SlopeTest, NearestVertexAndTriangleSectors) {
  LoadMap(Triangles());
  mobj_t* mo = Spawn(body, 200, 180);
  EXPECT_EQ(P_NearestSectorVertex(0, mo), &vertexes[2]);
  mo->x = mo->y = 10 * U;
  EXPECT_EQ(P_NearestSectorVertex(0, mo), &vertexes[0]);
  int32_t pos = -1;
  std::vector<int32_t> found;
  // A pos of -1 starts the walk, and the call that returns -1 also puts pos back to -1. Two lines
  // of each triangle meet at this corner, yet each sector is reported once.
  for (int32_t s = P_NextTriangleSector(&vertexes[2], &pos); s >= 0; s = P_NextTriangleSector(&vertexes[2], &pos))
    found.push_back(s);
  EXPECT_EQ(found, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(pos, -1);
  pos = -1;
  EXPECT_EQ(P_NextTriangleSector(&vertexes[1], &pos), 0);  // (256,0): the lower triangle only
  EXPECT_EQ(P_NextTriangleSector(&vertexes[1], &pos), -1);
}

}  // namespace
