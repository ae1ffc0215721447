// Walls and flats of the OpenGL scene on hand-made maps: the pieces a seg
// gives with their heights and texture coordinates, the sectors' carved
// loops, and how a flat is drawn (display list, slopes, scale changes) on
// the recording back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "OPENGL/gl_api.h"
#include "OPENGL/gl_bsp.h"
#include "OPENGL/gl_eyeclip.h"
#include "OPENGL/gl_flats.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sectorfields.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_surfacetex.h"
#include "OPENGL/gl_walls.h"
#include "Base/m_defaults.h"
#include "play/level_fixture.h"
#include "play/p_mobj.h"
#include "renderer/r_geometry.h"

namespace {

using testsupport::MapBuilder;
using testsupport::MapSector;

class GLWallsTest : public LevelTest {
 protected:
  void SetUp() override {
    savedsky = skyflatnum;
    // The walls take the level's own name tables and the stand-in textures
    // of the surface layer, whatever hooks an earlier test installed.
    P_ResetRendererHooks();
    glsurfacetextures = {};
    // Outside a frame: no eye plane cuts what is drawn.
    glh_ClearEyePlane();
    GL_UseRecorder(rec);
    glh_ResetDrawLists();
    viewz = 64 << 16;
  }
  void TearDown() override {
    glviewsector = nullptr;
    glsurfacetextures = {};
    skyflatnum = savedsky;
    viewx = viewy = viewz = 0;
    Z_FreeTags(ZT_LEVEL, 99);
    glh_ResetDrawLists();
    GL_UseNullDriver();
    LevelTest::TearDown();
  }
  void Load(const MapBuilder& map) {
    LoadLumps(map);
    skyflatnum = P_DefaultCheckFlatNumForName("F_SKY1");
    glh_ResetSectorFields();
    glh_ResetState();
    glh_InitGammaTable();
    glh_PreprocessWallsAndFlats();
  }
  // The pieces of one seg in a new frame.
  std::vector<glwall_t> Pieces(int32_t seg) {
    glh_StartDrawLists();
    glh_AddWall(&segs[seg]);
    return std::vector<glwall_t>(glwalls.items, glwalls.items + glwalls.count);
  }
  static const glwall_t* Kind(const std::vector<glwall_t>& w, int kind) {
    for (const glwall_t& p : w)
      if (p.kind == kind) return &p;
    return nullptr;
  }
  static std::vector<int> Kinds(const std::vector<glwall_t>& w) {
    std::vector<int> k;
    for (const glwall_t& p : w) k.push_back(p.kind);
    std::sort(k.begin(), k.end());
    return k;
  }
  glrecorder_t rec;
  int32_t savedsky = -1;
};

TEST_F(GLWallsTest, OneSidedMiddleWithEachPegging) {
  struct {
    int16_t lineflags, rowoffset;
    float vt, vb;
  } cases[] = {
      {0, 0, 0.0f, 2.0f},        // from the top of the picture: 128 units are two 64-texel repeats
      {0, 16, 0.25f, 2.25f},     // the row offset moves it down a quarter
      {16, 0, -1.0f, 1.0f},      // lower unpegged: the picture's bottom on the floor
      {16, 16, -0.75f, 1.25f},
  };
  for (const auto& c : cases) {
    MapBuilder m = testsupport::ConvexRoom(256);
    m.lines[0].flags |= c.lineflags;
    m.sides[0].yoffset = c.rowoffset;
    m.sides[0].xoffset = 32;
    Load(m);
    const std::vector<glwall_t> w = Pieces(0);
    ASSERT_EQ(Kinds(w), std::vector<int>{2}) << c.lineflags;
    EXPECT_NEAR(w[0].ytop, 1.001f, 1e-6);
    EXPECT_NEAR(w[0].ybottom, -0.001f, 1e-6);
    EXPECT_NEAR(w[0].ul, 0.5f, 1e-6);
    EXPECT_NEAR(w[0].ur, 4.5f, 1e-6);
    EXPECT_NEAR(w[0].vt, c.vt, 1e-6) << c.lineflags << " " << c.rowoffset;
    EXPECT_NEAR(w[0].vb, c.vb, 1e-6) << c.lineflags << " " << c.rowoffset;
    EXPECT_FLOAT_EQ(w[0].alpha, 1.0f);
    EXPECT_FALSE(w[0].blend);
    // Added once a frame, and the automap knows the line.
    glh_AddWall(&segs[0]);
    EXPECT_EQ(glwalls.count, 1);
    EXPECT_TRUE(lines[0].flags & ML_MAPPED);
  }
}

TEST_F(GLWallsTest, FakeContrastLightsLinesAlongTheAxes) {
  MapSector s;
  s.light = 160;
  Load(testsupport::ConvexRoom(256, s));
  const bool saved = r_fakecontrast;
  r_fakecontrast = true;
  ASSERT_NE(glh_LightValue(176), glh_LightValue(144));
  EXPECT_FLOAT_EQ(Pieces(0)[0].light, glh_LightValue(176));  // along y (dx 0)
  EXPECT_FLOAT_EQ(Pieces(1)[0].light, glh_LightValue(144));  // along x
  r_fakecontrast = false;
  EXPECT_FLOAT_EQ(Pieces(1)[0].light, glh_LightValue(160));
  r_fakecontrast = saved;
}

TEST_F(GLWallsTest, AClosedSkySectorGivesOnlyItsSky) {
  MapSector s;
  s.floor = s.ceiling = 0;
  s.ceilingpic = "F_SKY1";
  Load(testsupport::ConvexRoom(256, s));
  const std::vector<glwall_t> w = Pieces(0);
  ASSERT_EQ(Kinds(w), std::vector<int>{8});
  EXPECT_FLOAT_EQ(w[0].ytop, 255.0f);
  EXPECT_FLOAT_EQ(w[0].ybottom, 0.0f);
  EXPECT_TRUE(glskyseen);
}

// The view point inside a shut sector (a closed door walked into without
// clipping) beside an open room: each side of the shut sector stands as one
// wall from the lowest floor to the highest ceiling around it, with the
// side's upper texture (else its lower, else its middle one; the middle one
// of a one-sided line). Seen from anywhere else, the shut sector's sides
// give what they always give.
TEST_F(GLWallsTest, TheSidesOfTheShutSectorTheViewIsInStandAroundIt) {
  MapSector room, shut;
  room.floor = -16;
  shut.floor = shut.ceiling = 0;
  const struct {
    const char *top, *bottom, *middle;
    int expect;  // 0 upper, 1 lower, 2 middle, -1 no wall
  } cases[] = {{"UPPER", "LOWER", "-", 0}, {"-", "LOWER", "-", 1}, {"-", "-", "MIDDLE", 2}, {"-", "-", "-", -1}};
  for (const auto& c : cases) {
    MapBuilder m = testsupport::TwoRooms(room, shut);
    // Side 3 is the shut sector's side of the shared line (seg 4); seg 5 is
    // one of its one-sided walls.
    m.sides[3].top = c.top;
    m.sides[3].bottom = c.bottom;
    m.sides[3].middle = c.middle;
    Load(m);
    const side_t& twosided = sides[3];
    const int32_t want[3] = {twosided.toptexture, twosided.bottomtexture, twosided.midtexture};
    const std::vector<int> before4 = Kinds(Pieces(4)), before5 = Kinds(Pieces(5)), before2 = Kinds(Pieces(2));
    EXPECT_EQ(before5, std::vector<int>{}) << c.top;  // no height to fill

    glviewsector = &sectors[1];
    std::vector<glwall_t> w = Pieces(4);
    if (c.expect < 0) {
      EXPECT_EQ(Kinds(w), std::vector<int>{}) << c.middle;
    } else {
      ASSERT_EQ(Kinds(w), std::vector<int>{2}) << c.top << c.bottom << c.middle;
      EXPECT_NEAR(w[0].ytop, 1.001f, 1e-6);      // the room's ceiling
      EXPECT_NEAR(w[0].ybottom, -0.126f, 1e-6);  // the room's floor
      EXPECT_EQ(glh_SurfaceSize(w[0].texture).source, want[c.expect]) << c.top << c.bottom << c.middle;
    }
    w = Pieces(5);
    ASSERT_EQ(Kinds(w), std::vector<int>{2});
    EXPECT_NEAR(w[0].ytop, 1.001f, 1e-6);
    EXPECT_NEAR(w[0].ybottom, -0.126f, 1e-6);
    EXPECT_EQ(glh_SurfaceSize(w[0].texture).source, segs[5].sidedef->midtexture);
    // The open room's side of the shared line is as before.
    EXPECT_EQ(Kinds(Pieces(2)), before2);

    glviewsector = &sectors[0];
    EXPECT_EQ(Kinds(Pieces(4)), before4);
    EXPECT_EQ(Kinds(Pieces(5)), before5);
    glviewsector = nullptr;
  }
}

TEST_F(GLWallsTest, UpperAndLowerOfATwoSidedLine) {
  MapSector left, right;
  right.floor = 32, right.ceiling = 96;
  MapBuilder m = testsupport::TwoRooms(left, right);
  m.sides[2].top = "UPPER";
  m.sides[2].bottom = "LOWER";
  Load(m);
  std::vector<glwall_t> w = Pieces(2);
  ASSERT_EQ(Kinds(w), (std::vector<int>{1, 5}));
  const glwall_t* up = Kind(w, 1);
  EXPECT_NEAR(up->ytop, 1.001f, 1e-6);
  EXPECT_NEAR(up->ybottom, 0.75f - 0.001f, 1e-6);
  EXPECT_NEAR(up->vb, 1.0f, 1e-6);  // the picture's bottom on the lower ceiling
  EXPECT_NEAR(up->vt, 0.5f, 1e-6);
  const glwall_t* low = Kind(w, 5);
  EXPECT_NEAR(low->ytop, 0.25f + 0.001f, 1e-6);
  EXPECT_NEAR(low->ybottom, -0.001f, 1e-6);
  EXPECT_NEAR(low->vt, 0.0f, 1e-6);
  EXPECT_NEAR(low->vb, 0.5f, 1e-6);

  // Pegged the other way: the upper from the front ceiling down, the lower
  // as if it ran on from the front ceiling.
  m.lines[2].flags |= ML_DONTPEGTOP | ML_DONTPEGBOTTOM;
  Load(m);
  w = Pieces(2);
  EXPECT_NEAR(Kind(w, 1)->vt, 0.0f, 1e-6);
  EXPECT_NEAR(Kind(w, 1)->vb, 0.5f, 1e-6);
  EXPECT_NEAR(Kind(w, 5)->vb, 3.0f, 1e-6);
  EXPECT_NEAR(Kind(w, 5)->vt, 2.5f, 1e-6);
}

TEST_F(GLWallsTest, StepsWithoutTexturesFloodOrAddAFlat) {
  MapSector left, right;
  right.floor = 32, right.ceiling = 96;
  Load(testsupport::TwoRooms(left, right));
  // Seen from the right room, the left room's floor lies below: the lower
  // flood only while the camera is at or above the step's top.
  viewz = 64 << 16;
  std::vector<glwall_t> w = Pieces(4);
  EXPECT_EQ(Kinds(w), std::vector<int>{});  // the left room is higher at the top and lower below
  // From the left room: upper flood (no upper texture) and lower flood.
  w = Pieces(2);
  EXPECT_EQ(Kinds(w), (std::vector<int>{6, 7}));
  viewz = 16 << 16;
  w = Pieces(2);
  EXPECT_EQ(Kinds(w), std::vector<int>{6});
  viewz = 32 << 16;
  EXPECT_EQ(Kinds(Pieces(2)), (std::vector<int>{6, 7}));
  // A line that closes no loop of its sector (render flag bit 0) floods
  // nothing.
  lines[2].renderflags |= 1;
  EXPECT_EQ(Kinds(Pieces(2)), std::vector<int>{7});
}

TEST_F(GLWallsTest, TwoSkyCeilingsHaveNoUpper) {
  MapSector left, right;
  left.ceilingpic = right.ceilingpic = "F_SKY1";
  right.ceiling = 96;
  MapBuilder m = testsupport::TwoRooms(left, right);
  m.sides[2].top = "UPPER";
  Load(m);
  const std::vector<glwall_t> w = Pieces(2);
  EXPECT_EQ(Kind(w, 1), nullptr);
  EXPECT_EQ(Kind(w, 6), nullptr);
  ASSERT_NE(Kind(w, 8), nullptr);
  // The sky comes down to the higher of the two ceilings.
  EXPECT_FLOAT_EQ(Kind(w, 8)->ybottom, 1.0f);
}

TEST_F(GLWallsTest, AMaskedMiddleIsClippedOnlyBesideUpperAndLowerTextures) {
  MapSector left, right;
  right.ceiling = 48;  // an opening lower than the 64-texel picture
  MapBuilder m = testsupport::TwoRooms(left, right);
  m.sides[2].middle = "GRATE";
  Load(m);
  std::vector<glwall_t> w = Pieces(2);
  const glwall_t* mid = Kind(w, 4);
  ASSERT_NE(mid, nullptr);
  EXPECT_FLOAT_EQ(mid->ytop, 48.0f / 128);
  EXPECT_FLOAT_EQ(mid->ybottom, -16.0f / 128);  // hangs below the floor: nothing clips it
  EXPECT_FLOAT_EQ(mid->vt, 0.0f);
  EXPECT_FLOAT_EQ(mid->vb, 1.0f);
  // With a lower texture the floor clips it.
  m.sides[2].bottom = "LOWER";
  Load(m);
  w = Pieces(2);
  mid = Kind(w, 4);
  ASSERT_NE(mid, nullptr);
  EXPECT_FLOAT_EQ(mid->ybottom, 0.0f);
  EXPECT_FLOAT_EQ(mid->vb, 0.75f);
  // Unpegged from below it stands on the higher floor; an upper texture
  // clips its top to the lower ceiling.
  m.lines[2].flags |= ML_DONTPEGBOTTOM;
  m.sides[2].top = "UPPER";
  Load(m);
  w = Pieces(2);
  mid = Kind(w, 4);
  ASSERT_NE(mid, nullptr);
  EXPECT_FLOAT_EQ(mid->ybottom, 0.0f);
  EXPECT_FLOAT_EQ(mid->ytop, 48.0f / 128);
  EXPECT_FLOAT_EQ(mid->vt, 0.25f);
  EXPECT_FLOAT_EQ(mid->vb, 1.0f);
}

TEST_F(GLWallsTest, ATranslucentLineBlendsOnlyItsMiddleFloodsAndThreeDFloorSides) {
  MapSector left, right;
  right.floor = 32, right.ceiling = 96;
  MapBuilder m = testsupport::TwoRooms(left, right);
  m.sides[2].middle = "GRATE";
  m.sides[2].bottom = "LOWER";
  Load(m);
  lines[2].renderflags |= 2;
  const std::vector<glwall_t> w = Pieces(2);
  ASSERT_EQ(Kinds(w), (std::vector<int>{4, 5, 6}));
  for (const glwall_t& p : w) {
    EXPECT_FLOAT_EQ(p.alpha, 0.5f);
    EXPECT_EQ(p.blend, p.kind == 4 || p.kind == 6) << int(p.kind);
  }
  // The scene's passes: the blended pieces only in the second.
  glscenedrawers.DrawWall = glh_DrawWall;
  rec.Clear();
  glh_DrawWalls(7, false);
  const int32_t firstpass = rec.begins;
  glh_DrawWalls(7, true);
  EXPECT_EQ(firstpass, 1);  // the lower, at half opacity but not blended
  // The middle, and the flood's three shapes: its wall into the stencil,
  // the floor through it, the wall again to clear it.
  EXPECT_EQ(rec.begins - firstpass, 4);
  glscenedrawers = {};
}

// Whether the alpha test was on at each drawing call recorded (a Begin
// outside a display list's compilation, a CallList).
std::vector<bool> AlphaTestAtDraws(const glrecorder_t& rec, bool on) {
  std::vector<bool> at;
  bool compiling = false;
  for (const glreccall_t& c : rec.calls) {
    if ((c.name == "Enable" || c.name == "Disable") && c.args[0] == GL_ALPHA_TEST) on = c.name == "Enable";
    if (c.name == "NewList" || c.name == "EndList") compiling = c.name == "NewList";
    if ((c.name == "Begin" && !compiling) || c.name == "CallList") at.push_back(on);
  }
  return at;
}

bool opaquepicture = false;

// The solid pass draws walls and flats whose pictures are opaque without
// the alpha test (their fragments would all pass it), others with it, and
// leaves it on; outside the pass nothing changes it.
TEST_F(GLWallsTest, OpaqueSolidSurfacesAreDrawnWithoutTheAlphaTest) {
  MapSector left, right;
  right.floor = 32, right.ceiling = 96;
  MapBuilder m = testsupport::TwoRooms(left, right);
  m.sides[2].top = "UPPER";
  m.sides[2].bottom = "LOWER";
  Load(m);
  glscenedrawers.DrawWall = glh_DrawWall;
  glscenedrawers.DrawFlat = glh_DrawFlat;
  struct row {
    const char* what;
    bool opaque;
    bool translucent;  // the line's pieces at half opacity
    std::vector<bool> alphatest;  // at each wall drawn, then the flat
  };
  const row rows[] = {
      {"opaque pictures", true, false, {false, false, false}},
      {"see-through pictures", false, false, {true, true, true}},
      {"opaque pictures at half opacity", true, true, {true, true, false}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.translucent)
      lines[2].renderflags |= 2;
    else
      lines[2].renderflags &= ~2;
    glsurfacetextures = {};
    const std::vector<glwall_t> w = Pieces(2);
    ASSERT_EQ(Kinds(w), (std::vector<int>{1, 5}));
    for (int32_t i = 0; i < glwalls.count; i++) glh_AddDrawGroup(GDG_WALLS, i);
    glvisplane_t floor;
    floor.height = 0;
    glh_AddSectorFlats(0, &floor, nullptr);
    ASSERT_EQ(glflats.count, 1);
    glh_AddDrawGroup(GDG_FLATS, 0);
    opaquepicture = r.opaque;
    glsurfacetextures.Size = [](const gltexture_t*) {
      glsurfacesize_t s{1, 64, 64, 64, 64, 1, 1};
      s.opaque = opaquepicture;
      return s;
    };
    glsurfacetextures.BindWallTexture = [](gltexture_t*) {};
    glsurfacetextures.BindFlat = [](gltexture_t*, int32_t) {};
    gl.Enable(GL_ALPHA_TEST);
    rec.Clear();
    glh_DrawSolidWalls();
    glh_DrawFlatGroups();
    EXPECT_EQ(AlphaTestAtDraws(rec, true), r.alphatest);
    EXPECT_TRUE(rec.IsEnabled(GL_ALPHA_TEST));
    // A wall drawn outside the pass leaves the alpha test as it is.
    rec.Clear();
    glh_DrawWall(&glwalls.items[0], glwalls.items[0].blend);
    EXPECT_EQ(rec.begins, 1);
    EXPECT_EQ(rec.statechanges.size(), 2u) << "blending off and on again only";
    EXPECT_TRUE(rec.IsEnabled(GL_ALPHA_TEST));
  }
  glscenedrawers = {};
}

TEST_F(GLWallsTest, CarvingASquareByADiagonal) {
  std::vector<glcarvepoint_t> p{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  glh_FlatEdgeClipper(p, {{0, 0, 1, 1}});
  EXPECT_EQ(p, (std::vector<glcarvepoint_t>{{0, 0}, {100, 100}, {100, 0}}));
  // Cut down to a line or nothing.
  std::vector<glcarvepoint_t> q{{0, 0}, {0, 100}, {100, 100}, {100, 0}};
  glh_FlatEdgeClipper(q, {{0, 0, 0, 1}, {0, 100, 0, -1}});
  EXPECT_LE(q.size(), 2u);
}

TEST_F(GLWallsTest, TheCarvedPolygonGrowsPastSixtyThreePoints) {
  // A polygon of 200 sides around a circle, cut from the whole plane.
  std::vector<glcarvepoint_t> p{{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MIN},
                                {INT32_MIN, INT32_MIN}};
  std::vector<glcarveline_t> lines;
  const int n = 200;
  for (int i = 0; i < n; i++) {
    const double a0 = -2 * M_PI * i / n, a1 = -2 * M_PI * (i + 1) / n;
    const int32_t x0 = int32_t(std::lround(std::cos(a0) * 1e8)), y0 = int32_t(std::lround(std::sin(a0) * 1e8));
    const int32_t x1 = int32_t(std::lround(std::cos(a1) * 1e8)), y1 = int32_t(std::lround(std::sin(a1) * 1e8));
    lines.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  glh_FlatEdgeClipper(p, lines);
  EXPECT_EQ(p.size(), size_t(n));
}

double LoopArea(const glflatloop_t& loop) {
  double a = 0;
  for (int32_t i = 0; i < loop.count; i++) {
    const int32_t j = loop.first + i, k = loop.first + (i + 1) % loop.count;
    a += double(glflatvertexes[size_t(j) * 3]) * glflatvertexes[size_t(k) * 3 + 2] -
         double(glflatvertexes[size_t(k) * 3]) * glflatvertexes[size_t(j) * 3 + 2];
  }
  return std::fabs(a) / 2 * 128 * 128;  // map units squared
}

TEST_F(GLWallsTest, SectorsAreCoveredByCarvedLoops) {
  Load(testsupport::ConvexRoom(256));
  ASSERT_EQ(sectorloops.size(), 1u);
  ASSERT_EQ(sectorloops[0].loops.size(), 1u);
  EXPECT_EQ(sectorloops[0].loops[0].count, 4);
  EXPECT_NEAR(LoopArea(sectorloops[0].loops[0]), 256.0 * 256, 1);
  // One-sided lines: no fills from the neighbours.
  EXPECT_EQ(glsectorfields[0].fillceiling, 0);
  EXPECT_EQ(glsectorfields[0].fillfloor, 0);

  // A concave sector: three cells of a 2x2 grid.
  testsupport::CellMap cells(2, 2, 128, {MapSector{}, MapSector{}}, [](int c, int r) { return c == 1 && r == 1; });
  Load(cells);
  double area = 0;
  for (const glflatloop_t& l : sectorloops[0].loops) area += LoopArea(l);
  EXPECT_NEAR(area, 3.0 * 128 * 128, 1);
  ASSERT_EQ(sectorloops[1].loops.size(), 1u);
  EXPECT_NEAR(LoopArea(sectorloops[1].loops[0]), 128.0 * 128, 1);
  // The lines between cells of one sector are two-sided with no textures,
  // but the grid's border is one-sided.
  EXPECT_EQ(glsectorfields[1].fillfloor, 0);
}

// A texture manager of the test's own for the flats: one record whose
// scale the test sets.
struct fakeflat_t {
  glsurfacesize_t size{7, 64, 64, 64, 64, 1, 1};
} fakeflat;

TEST_F(GLWallsTest, FlatsDrawFromTheirDisplayListUnlessSlopedOrRescaled) {
  glsurfacetextures.SetupFlat = [](int32_t) { return reinterpret_cast<gltexture_t*>(&fakeflat); };
  glsurfacetextures.Size = [](const gltexture_t* t) { return reinterpret_cast<const fakeflat_t*>(t)->size; };
  fakeflat.size.scale = 1;
  Load(testsupport::ConvexRoom(256));
  glh_StartDrawLists();
  glvisplane_t floor;
  floor.height = 0;
  glh_AddSectorFlats(0, &floor, nullptr);
  glh_AddSectorFlats(0, &floor, nullptr);  // once a frame
  ASSERT_EQ(glflats.count, 1);
  glflat_t f = glflats.items[0];
  EXPECT_EQ(f.ceiling, 0);

  rec.Clear();
  glh_DrawFlat(&f);
  EXPECT_EQ(rec.Count("GenLists"), 1);
  EXPECT_EQ(rec.Count("NewList"), 1);
  EXPECT_EQ(rec.Count("CallList"), 1);
  rec.Clear();
  glh_DrawFlat(&f);
  EXPECT_EQ(rec.Count("GenLists"), 0);
  EXPECT_EQ(rec.Count("CallList"), 1);

  // A new scale: drawn in immediate mode with the scaled coordinates.
  fakeflat.size.scale = 0.5f;
  rec.Clear();
  glh_DrawFlat(&f);
  EXPECT_EQ(rec.Count("CallList"), 0);
  ASSERT_EQ(rec.vertices.size(), 4u);
  float maxs = 0;
  for (const glrecvertex_t& v : rec.vertices) maxs = std::max(maxs, std::fabs(v.s));
  EXPECT_FLOAT_EQ(maxs, 2.0f);  // 256 units are four repeats, halved

  // Sloped: never the list; each vertex on the plane.
  fakeflat.size.scale = 1;
  sectors[0].flags |= SF_SLOPEDFLOOR;
  sectors[0].floorplane = {0, 0.25f, 0, 1};  // z = -y / 4 in map units
  rec.Clear();
  glh_DrawFlat(&f);
  EXPECT_EQ(rec.Count("CallList"), 0);
  ASSERT_EQ(rec.vertices.size(), 4u);
  for (const glrecvertex_t& v : rec.vertices) EXPECT_NEAR(v.y, -v.z / 4, 1e-6);
  sectors[0].flags &= ~SF_SLOPEDFLOOR;

  // The next level's set-up deletes the compiled list.
  rec.Clear();
  glh_PreprocessSectors();
  ASSERT_EQ(rec.Count("DeleteLists"), 1);
  EXPECT_EQ(rec.Calls("DeleteLists")[0]->args[0], 1);
}

TEST_F(GLWallsTest, SubsectorsCarvedToNothingAreSkippedWithOneWarning) {
  Load(testsupport::TwoRooms());
  // Segs turned round: each subsector lies outside its own segs. The node's
  // first child (the right room) is carved first.
  for (int32_t i = 0; i < numsegs; i++) std::swap(segs[i].v1, segs[i].v2);
  cap.take();
  glh_PreprocessSectors();
  EXPECT_TRUE(sectorloops[0].loops.empty());
  EXPECT_TRUE(sectorloops[1].loops.empty());
  const std::string out = cap.take();
  EXPECT_EQ(out, "I_Warning: glh_CarveSubsector(): subsector 1 of sector 1 has no area, its flat is not drawn\r\n");
  // A drawn flat of a sector without loops draws nothing.
  glflat_t f;
  f.sector = 0;
  rec.Clear();
  glh_DrawFlat(&f);
  EXPECT_EQ(rec.begins, 0);
  EXPECT_EQ(rec.Count("DrawArrays"), 0);
}

TEST_F(GLWallsTest, FloorsBelowAndCeilingsAboveTheViewAreAdded) {
  Load(testsupport::ConvexRoom(256));
  glvisplane_t floor, ceiling;
  floor.height = 0;
  ceiling.height = 128 << 16;
  viewz = 41 << 16;
  glh_StartDrawLists();
  glh_AddSectorFlats(0, &floor, &ceiling);
  ASSERT_EQ(glflats.count, 2);
  EXPECT_FLOAT_EQ(glflats.items[1].height, 1.0f);
  EXPECT_EQ(glflats.items[1].ceiling, 1);
  viewz = 200 << 16;
  glh_StartDrawLists();
  glh_AddSectorFlats(0, &floor, &ceiling);
  EXPECT_EQ(glflats.count, 1);
}

TEST_F(GLWallsTest, AThreeDFloorAddsItsSidesAndSplitsTheWallsLight) {
  MapBuilder m = testsupport::TwoRooms();
  MapSector control;
  control.floor = 32, control.ceiling = 64, control.light = 64;
  m.sector(control);
  Load(m);
  sectors[0].midsec = 2;
  sectors[0].midline = 0;
  const bool contrast = r_fakecontrast;
  r_fakecontrast = false;
  const std::vector<glwall_t> w = Pieces(0);
  r_fakecontrast = contrast;
  ASSERT_EQ(Kinds(w), (std::vector<int>{2, 3}));
  const glwall_t* side = Kind(w, 3);
  EXPECT_FLOAT_EQ(side->ytop, 0.25f);  // upwards: the control floor first
  EXPECT_FLOAT_EQ(side->ybottom, 0.5f);
  EXPECT_FLOAT_EQ(side->vt, 0.0f);
  EXPECT_FLOAT_EQ(side->vb, 0.5f);
  const glwall_t* wall = Kind(w, 2);
  EXPECT_TRUE(wall->has3dfloor);
  EXPECT_FLOAT_EQ(wall->midheight, 48.0f / 128);
  EXPECT_FLOAT_EQ(wall->lightbelow, glh_LightValue(64));
  // Drawn as two quads, the lower one in the light below.
  glwall_t copy = *wall;
  rec.Clear();
  glh_DrawWall(&copy, false);
  ASSERT_EQ(rec.begins, 2);
  ASSERT_EQ(rec.vertices.size(), 8u);
  EXPECT_FLOAT_EQ(rec.vertices[1].y, 48.0f / 128);
  EXPECT_FLOAT_EQ(rec.vertices[4].color[0], glh_LightValue(64));
  EXPECT_FLOAT_EQ(rec.vertices[0].color[0], glh_LightValue(160));
}

TEST_F(GLWallsTest, AOneSidedWallOfASlopedSectorFollowsTheSlope) {
  Load(testsupport::ConvexRoom(256));
  sectors[0].flags |= SF_SLOPEDFLOOR;
  sectors[0].floorplane = {0, -0.125f, 0, 1};  // z = y / 8: 0 at y 0, 32 at y 256
  glwall_t w = Pieces(0)[0];  // along x = 0 from y 0 to y 256
  rec.Clear();
  glh_DrawWall(&w, false);
  ASSERT_EQ(rec.vertices.size(), 4u);
  EXPECT_NEAR(rec.vertices[1].y, 0.0f, 1e-6);
  EXPECT_NEAR(rec.vertices[3].y, 32.0f / 128, 1e-6);
  EXPECT_NEAR(rec.vertices[0].y, 1.0f, 1e-6);
  // The picture stays put: t grows downwards from the ceiling.
  EXPECT_NEAR(rec.vertices[3].t, w.vt + (w.ytop - 0.25f) * 128 / 64, 1e-5);
}

TEST_F(GLWallsTest, ALineThatClosesNoLoopOfItsSectorGetsRenderFlagBitZero) {
  MapBuilder m = testsupport::ConvexRoom(256);
  // A two-sided line standing free inside the room.
  const int a = m.vertex(64, 64), b = m.vertex(128, 128);
  const int inner = m.portal(a, b, 0, 0);
  Load(m);
  EXPECT_EQ(lines[inner].renderflags & 1, 1u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(lines[i].renderflags & 1, 0u) << i;
}

TEST_F(GLWallsTest, RotatedRipplingFoggyFlatsMoveTheirTextureMatrix) {
  Load(testsupport::ConvexRoom(256));
  const bool savedripple = gl_old_ripple_effect, savedfog = use_white_fog, savedlm = gl_uselightmaps;
  gl_uselightmaps = false;
  glflat_t f;
  f.sector = 0;
  f.texture = glh_SurfaceFlat(1);
  f.height = 0.5f;
  f.hasangle = 1;
  f.angle = 90;
  f.anglex = 1, f.angley = 2;
  f.hasoffset = 1;
  f.xoffs = 0.25f;
  f.ripple = 1;
  f.fog = 1;
  gl_old_ripple_effect = true;
  use_white_fog = true;
  rec.Clear();
  glh_DrawFlat(&f);
  ASSERT_EQ(rec.Count("Rotatef"), 1);
  EXPECT_EQ(rec.Calls("Rotatef")[0]->args, (std::vector<double>{90, 0, 0, 1}));
  EXPECT_EQ(rec.Count("MultMatrixf"), 1);  // the ripple
  // Offsets, rotation and ripple each push the texture matrix; all pop
  // again, and the modelview's push for the height too.
  EXPECT_EQ(rec.Count("PushMatrix"), 4);
  EXPECT_EQ(rec.Count("PopMatrix"), 4);
  const auto moves = rec.Calls("Translatef");
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[0]->args, (std::vector<double>{0, 0.5, 0}));
  EXPECT_EQ(moves[1]->args, (std::vector<double>{0.25, 0, 0}));
  // White fog around it.
  EXPECT_GE(rec.Count("Fogf"), 1);
  gl_old_ripple_effect = savedripple;
  use_white_fog = savedfog;
  gl_uselightmaps = savedlm;
}

}  // namespace
