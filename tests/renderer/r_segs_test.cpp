/*
 * Checks the wall stage from its measurements up to stored drawsegs. The storing tests load a
 * small map, place the view with Look, and let StoreSeg set the globals that R_StoreWallRange
 * reads; they then inspect the drawseg, the clip arrays or the printed warnings. The other tests
 * set the globals or stand-alone sectors and segs by hand and call one calculation directly.
 * Nearly everything passes through global renderer state, so the view must be placed before a wall
 * is stored, and changed switches and array pointers must be put back.
 */
#include "renderer/r_segs.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Base/m_defaults.h"
#include "render_fixture.h"
#include "renderer/r_3dfloors.h"
#include "renderer/r_plane.h"
#include "renderer/segloops/r_segloops.h"

using namespace testsupport;

namespace {

// Runs with precisescalefromglobalangle off, so that a test needing the precise path turns it on
// itself. The value found before the test returns in TearDown.
class WallTest : public RenderLevelTest {
 protected:
  void SetUp() override {
    RenderLevelTest::SetUp();
    savedprecise = precisescalefromglobalangle;
    precisescalefromglobalangle = false;
  }
  void TearDown() override {
    precisescalefromglobalangle = savedprecise;
    RenderLevelTest::TearDown();
  }
  // Stores the whole visible range of seg s of the current level.
  void StoreSeg(int s, int32_t first = 0, int32_t last = -1) {
    R_SelectRenderSegLoops();
    // Emptying the clip state, the drawsegs and the planes first makes each call start from an
    // open screen, so ds_p counts just the walls stored since.
    R_ClearClipSegs();
    R_ClearDrawSegs();
    R_ClearPlanes();
    curline = &segs[s];
    frontsector = curline->frontsector;
    backsector = curline->backsector;
    FindFrontPlanes();
    // Equal heights count as closed, as with the shut door below at 64 and 64. Without a back
    // sector the test stops at the null pointer and gives false.
    doorclosed = backsector && backsector->ceilingheight <= backsector->floorheight;
    // The angle depends on the current view, so Look has to run before StoreSeg.
    rw_angle1 = R_PointToAngleCached(curline->v1->x, curline->v1->y);
    // A negative last means up to the right edge of the view.
    R_StoreWallRange(first, last < 0 ? viewwidth - 1 : last);
  }
  // The front sector's floor and ceiling planes, as the walk finds them
  // for each subsector before its walls; and its slab, which the walk
  // projects first: these maps have none, and a record left by an earlier
  // level's walk must not clip their walls.
  static void FindFrontPlanes() {
    cur3dfloor = nullptr;
    const sector_t* f = frontsector;
    // The two calls differ in height, flat and the seventh argument, which is 1 for the floor and
    // 0 for the ceiling.
    floorplane = R_FindPlane(f->floorheight, f->floorpic, f->lightlevel, 0, 0, 0, 1, 0, 0, 0, nullptr, -1);
    ceilingplane = R_FindPlane(f->ceilingheight, f->ceilingpic, f->lightlevel, 0, 0, 0, 0, 0, 0, 0, nullptr, -1);
  }
  bool savedprecise = false;
};

TEST_F(WallTest, HeightBitsFollowTheSectorHeight) {
  sector_t sec;
  const struct {
    int units;
    fixed_t limit;
    int bits;
  } cases[] = {{100, 0x8000000, 12}, {255, 0x8000000, 12}, {300, 0x4000000, 12}, {600, 0x4000000, 11},
               {1100, 0x2000000, 11}, {5000, 0x1000000, 10}, {0, 0x8000000, 12}, {40000, 0x400000, 9}};
  // The limit and the bits change at different heights: 255 and 300 units share 12 bits but not
  // the limit, 300 and 600 share the limit but not the bits. Unit and divisor always multiply to
  // 65536, for example 4096 * 16 at 12 bits and 512 * 128 at 9.
  for (const auto& c : cases) {
    // A floor below zero shows that the height is the difference of the two planes: 100 units here
    // means a ceiling at 90.
    sec.floorheight = -10 * FRACUNIT;
    sec.ceilingheight = sec.floorheight + c.units * FRACUNIT;
    R_SetWallHeightBits(&sec);
    EXPECT_EQ(maxwallscale, c.limit) << c.units;
    EXPECT_EQ(heightbits, c.bits) << c.units;
    EXPECT_EQ(heightunit, 1 << c.bits);
    EXPECT_EQ(heightdivisor, 1 << (16 - c.bits));
  }
}

TEST_F(WallTest, ScaleOfAWallStraightAhead) {
  viewangle = 0;
  rw_normalangle = 0;  // the wall faces the viewer
  for (int units : {64, 256, 1000}) {
    rw_distance = units * FRACUNIT;
    // With the wall's normal along the view no cosine shortens the result, so the scale is plainly
    // projectiony over the distance; both the fixed and the float version must come within a
    // thousandth of it.
    const double want = double(projectiony) / units;
    EXPECT_NEAR(R_ScaleFromGlobalAngleFixed(0), want, want * 0.001) << units;
    EXPECT_NEAR(R_ScaleFromGlobalAngleFloat(0), want, want * 0.001) << units;
  }
  // Too close: the largest scale, flagged only with the precise setting.
  rw_distance = 1;
  // Starts as true so that the check below proves the call clears the flag when the setting is
  // off.
  bool clamped = true;
  EXPECT_EQ(R_ScaleFromGlobalAngle(0, clamped), maxwallscale);
  EXPECT_FALSE(clamped);
  precisescalefromglobalangle = true;
  EXPECT_EQ(R_ScaleFromGlobalAngle(0, clamped), maxwallscale);
  EXPECT_TRUE(clamped);
  // Seen almost edge-on from far away: the smallest.
  rw_distance = 1000 * FRACUNIT;
  rw_normalangle = ANG90 - 0x10000;
  // The precise setting is still on here, so the lower bound of 256 is checked with it as well.
  EXPECT_EQ(R_ScaleFromGlobalAngle(0, clamped), 256);
  EXPECT_EQ(R_ScaleFromGlobalAngleFloat(0), 256);
}

TEST_F(WallTest, OneSidedWallsCloseTheirColumns) {
  LoadWithTextures(ConvexRoom(), {"WALL0"});
  Look(128, 128, 41, 0);
  StoreSeg(2);  // the east wall, in front of the view
  ASSERT_EQ(ds_p, 1);
  const drawseg_t* ds = drawsegs[0];
  EXPECT_EQ(ds->silhouette, 3);
  EXPECT_EQ(ds->sprtopclip, screenheightarray);
  EXPECT_EQ(ds->sprbottomclip, negonearray);
  // No height lies above the largest value or below the smallest, so these bounds hold for a
  // sprite at whatever height.
  EXPECT_EQ(ds->bsilheight, 0x7FFFFFFF);
  EXPECT_EQ(ds->tsilheight, int32_t(0x80000000u));
  EXPECT_TRUE(lines[2].flags & ML_MAPPED);
  for (int32_t x = ds->x1; x <= ds->x2; x++) {
    // The two clips end up crossed, the ceiling's at viewheight and the floor's at -1, which
    // leaves no open row between them for anything farther away.
    ASSERT_EQ(ceilingclip[x], viewheight) << x;
    ASSERT_EQ(floorclip[x], -1) << x;
  }
  // The wall straight ahead spans centery +- h * projectiony / D.
  EXPECT_NEAR(ds->scale1, double(projectiony) / 128, 64);
}

TEST_F(WallTest, RangesAlreadyClosedOrOneColumnWide) {
  LoadWithTextures(ConvexRoom(), {"WALL0"});
  Look(128, 128, 41, 0);
  R_SelectRenderSegLoops();
  R_ClearClipSegs();
  // Marked after R_ClearClipSegs. StoreSeg is of no use here, because it clears the clip state
  // again just before it stores.
  for (int32_t x = 10; x <= 20; x++) solidcol[x] = 1;
  curline = &segs[2];
  frontsector = curline->frontsector;
  backsector = nullptr;
  R_ClearDrawSegs();
  R_ClearPlanes();
  FindFrontPlanes();
  R_StoreWallRange(10, 20);
  EXPECT_EQ(ds_p, 0);
  // Trimmed at both ends by closed columns.
  solidcol[25] = 1;
  R_StoreWallRange(10, 25);
  ASSERT_EQ(ds_p, 1);
  // Columns 10 to 20 and column 25 are closed, so of the range 10 to 25 only 21 to 24 remain.
  EXPECT_EQ(drawsegs[0]->x1, 21);
  EXPECT_EQ(drawsegs[0]->x2, 24);
  // One column: both scales equal, the step left as it was.
  drawsegs[1] = drawsegs[0] + 1;
  // Plants a marker in the record that the next store will fill. R_NewDrawSeg hands out the record
  // without advancing ds_p, which is why the count is 2 and not 3 afterwards.
  R_NewDrawSeg()->scalestep = 12345;
  R_StoreWallRange(100, 100);
  ASSERT_EQ(ds_p, 2);
  EXPECT_EQ(drawsegs[1]->scale1, drawsegs[1]->scale2);
  EXPECT_EQ(drawsegs[1]->scalestep, 12345);
}

TEST_F(WallTest, TwoSidedSilhouettesAndClips) {
  MapSector room, shut, high;
  shut.floor = shut.ceiling = 64;
  high.ceiling = 200;
  struct wallcase_t {
    const char* name;
    MapSector right;
    std::string middle;
    int silhouette;
    // fullclips expects the shared whole-screen arrays as sprite clips, copies expects clips saved
    // in the openings pool. Each case has exactly one of them.
    bool fullclips, copies;
  } cases[] = {
      {"shut door", shut, "-", 3, true, false},
      {"masked middle", room, "WALL0", 3, false, true},
      // The top silhouette at the front ceiling, with a copy of the clips.
      {"higher ceiling behind", high, "-", 2, false, true},
  };
  for (const wallcase_t& c : cases) {
    MapBuilder map = TwoRooms(room, c.right);
    for (MapSide& s : map.sides)
      if (s.middle == "-") s.top = s.bottom = "WALL0";
    map.sides[2].middle = c.middle;  // the left room's side of the shared line
    LoadWithTextures(map, {"WALL0"});
    Look(64, 128, 41, 0);
    StoreSeg(2);
    ASSERT_EQ(ds_p, 1) << c.name;
    const drawseg_t* ds = drawsegs[0];
    // Only the two lowest bits, bottom and top, are compared.
    EXPECT_EQ(ds->silhouette & 3, c.silhouette) << c.name;
    EXPECT_EQ(ds->sprtopclip == screenheightarray && ds->sprbottomclip == negonearray, c.fullclips) << c.name;
    // The saved pointer is shifted back by x1 so that it can be indexed by screen column; only
    // after adding x1 does it point into the pool.
    const bool inopenings = ds->sprtopclip && ds->sprtopclip + ds->x1 >= openings &&
                            ds->sprtopclip + ds->x1 < openings + openingssize;
    EXPECT_EQ(inopenings, c.copies) << c.name;
    if (c.middle != "-") {
      EXPECT_EQ(ds->tsilheight, int32_t(0x80000000u));
      EXPECT_EQ(ds->bsilheight, 0x7FFFFFFF);
      EXPECT_NE(ds->maskedtexturecol, nullptr);
    }
  }
}

TEST_F(WallTest, TwinSkiesDrawNoUpperWall) {
  MapSector left, right;
  left.ceilingpic = right.ceilingpic = "F_SKY1";
  right.ceiling = 200;
  for (bool sky : {true, false}) {
    MapBuilder map = TwoRooms(left, right);
    for (MapSide& s : map.sides) s.top = "WALL0";
    LoadWithTextures(map, {"WALL0"});
    // -1 matches no flat, so in the second round the same two ceilings count as ordinary ones and
    // the upper wall must appear.
    skyflatnum = sky ? sectors[0].ceilingpic : -1;
    // The view stands under the higher ceiling, the side from which the lower ceiling behind
    // leaves an upper wall to draw.
    Look(400, 128, 41, 180);  // in the right room looking west at the shared line
    StoreSeg(4);
    EXPECT_EQ(toptexture != 0, !sky) << sky;
  }
}

TEST_F(WallTest, TheDrawSegLimitWarnsOncePerMap) {
  LoadWithTextures(ConvexRoom(), {"WALL0"});
  Look(128, 128, 41, 0);
  StoreSeg(2);
  // Pretends the table is full. The StoreSeg before it has set up the wall globals that the two
  // direct calls reuse.
  ds_p = MAXDRAWSEGS;
  cap.take();
  R_StoreWallRange(0, 10);
  R_StoreWallRange(20, 30);
  EXPECT_EQ(ds_p, MAXDRAWSEGS);
  const std::string out = cap.take();
  const std::string line = "R_NewDrawSeg(): ds_p = MAXDRAWSEGS";
  ASSERT_NE(out.find(line), std::string::npos);
  EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos);
  // ds_p claims far more records than were stored, so it goes back to 0 before the fixture is torn
  // down.
  ds_p = 0;
}

TEST_F(WallTest, FullOpeningsDropMaskedColumnsWithOneWarning) {
  MapBuilder map = TwoRooms();
  map.sides[2].middle = "WALL0";
  LoadWithTextures(map, {"WALL0"});
  Look(64, 128, 41, 0);
  StoreSeg(2);
  ASSERT_NE(drawsegs[0]->maskedtexturecol, nullptr);
  cap.take();
  R_ClearDrawSegs();
  // Five free entries cannot hold one entry per column of the full view, so both stores run out of
  // room, yet the warning may come only once.
  lastopening = openingssize - 5;
  for (int i = 0; i < 2; i++) R_StoreWallRange(0, viewwidth - 1);
  const std::string out = cap.take();
  EXPECT_EQ(drawsegs[0]->maskedtexturecol, nullptr);
  const size_t first = out.find("openings full");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("openings full", first + 1), std::string::npos);
}

// --- level geometry and the loop selection ---------------------------------

TEST_F(WallTest, TallLevels) {
  sector_t secs[2];
  sector_t* savedsectors = sectors;
  const int32_t savednum = numsectors;
  sectors = secs;
  // Exactly 2048 units is not tall, one fixed-point step more is. The third case spans 65535
  // units, which overflows a 32-bit fixed-point difference and so needs wider arithmetic; the last
  // has no sectors at all.
  const struct {
    fixed_t floor, ceiling;
    int count;
    bool tall;
  } cases[] = {{0, 2048 * FRACUNIT, 2, false},
               {0, 2048 * FRACUNIT + 1, 2, true},
               {-32768 * FRACUNIT, 32767 * FRACUNIT, 2, true},
               {0, 0, 0, false}};
  for (const auto& c : cases) {
    secs[0].floorheight = c.floor;
    secs[0].ceilingheight = 10 * FRACUNIT;
    secs[1].floorheight = 0;
    secs[1].ceilingheight = c.ceiling;
    numsectors = c.count;
    EXPECT_EQ(R_CalcLevelHeightRange(), c.tall) << c.ceiling;
    EXPECT_EQ(talllevel, c.tall);
  }
  // The global pointed at a local array, so it must be restored before the test returns.
  sectors = savedsectors;
  numsectors = savednum;
  talllevel = false;
}

TEST_F(WallTest, SegLengthsDistancesAndOffsets) {
  vertex_t v[2];
  seg_t s;
  s.v1 = &v[0];
  s.v2 = &v[1];
  seg_t* savedsegs = segs;
  const int32_t savednum = numsegs;
  segs = &s;
  numsegs = 1;
  const struct {
    fixed_t dx;
    int32_t length;
  } lengths[] = {{1023 * FRACUNIT + FRACUNIT / 2, 1024}, {1022 * FRACUNIT + FRACUNIT / 2, 1022}};
  // Halves round to the even number: 1023.5 gives 1024, but 1022.5 gives 1022. The inverse is
  // taken of the length in fixed-point units, not in map units.
  for (const auto& c : lengths) {
    v[0] = {0, 0, 0};
    v[1] = {c.dx, 0, 0};
    R_CalcSegLengths();
    EXPECT_EQ(s.length, c.length);
    EXPECT_DOUBLE_EQ(s.invlength, 1.0 / c.dx);
  }
  // Zero length: infinite inverse, the axis rule for the distance, offset 0.
  v[0] = v[1] = {5 * FRACUNIT, 5 * FRACUNIT, 0};
  R_CalcSegLengths();
  EXPECT_EQ(s.length, 0);
  EXPECT_TRUE(std::isinf(s.invlength));
  viewx = 10 * FRACUNIT;
  viewy = 20 * FRACUNIT;
  // With both differences zero the seg is treated as horizontal: the distance is 20 - 5 = 15 along
  // y, not 10 - 5 = 5 along x.
  EXPECT_EQ(R_ViewToSegDistance(&s), 15 * FRACUNIT);
  EXPECT_EQ(R_ViewOffsetAlongSeg(&s), 0);
  // Axis-parallel: exact; diagonal: the perpendicular, never negative.
  v[0] = {-100 * FRACUNIT, 5 * FRACUNIT, 0};
  v[1] = {300 * FRACUNIT, 5 * FRACUNIT, 0};
  R_CalcSegLengths();
  EXPECT_EQ(R_ViewToSegDistance(&s), 0xF0000);
  EXPECT_EQ(R_ViewOffsetAlongSeg(&s), 110 * FRACUNIT);
  v[0] = {0, 0, 0};
  v[1] = {100 * FRACUNIT, 100 * FRACUNIT, 0};
  R_CalcSegLengths();
  // The first two points lie on opposite sides of the seg, each about 70.71 units away with an
  // offset of 70.71; the third is as far away but has offset 0. The tolerance is a single
  // fixed-point step.
  for (const auto& p : {std::pair{0, 100}, std::pair{100, 0}, std::pair{-50, 50}}) {
    viewx = p.first * FRACUNIT;
    viewy = p.second * FRACUNIT;
    const double d = std::fabs(double(p.second - p.first)) / std::sqrt(2.0) * FRACUNIT;
    const double o = std::fabs(double(p.first + p.second)) / std::sqrt(2.0) * FRACUNIT;
    EXPECT_NEAR(R_ViewToSegDistance(&s), d, 1) << p.first;
    EXPECT_NEAR(R_ViewOffsetAlongSeg(&s), o, 1) << p.first;
  }
  segs = savedsegs;
  numsegs = savednum;
}

TEST_F(WallTest, SelectionServesEverySwitchCombination) {
  const bool savedopt = optimizedcolumnrendering, savedz = zbufferactive, saved32 = videomode32;
  // Each bit of i is one switch. For i = 13 the level is tall, the z-buffer and the optimized
  // columns are on and the mode is 8-bit, so loop 3 must be R_RenderSegLoop_TZ_K3_8B.
  for (int i = 0; i < 16; i++) {
    talllevel = i & 1;
    videomode32 = i & 2;
    optimizedcolumnrendering = i & 4;
    zbufferactive = i & 8;
    R_SelectRenderSegLoops();
    const std::string block = std::string(talllevel ? "T" : "N") + (zbufferactive ? "Z" : "");
    const std::string mode = std::string(videomode32 ? "32" : "8") + (optimizedcolumnrendering ? "B" : "");
    for (int k = 0; k < 8; k++)
      EXPECT_EQ(R_SegLoopMemberName(segloops[k]), "R_RenderSegLoop_" + block + "_K" + char('0' + k) + "_" + mode);
  }
  talllevel = false;
  optimizedcolumnrendering = savedopt;
  zbufferactive = savedz;
  videomode32 = saved32;
}

}  // namespace
