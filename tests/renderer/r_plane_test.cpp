#include "renderer/r_plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "play/p_level.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "renderer/drawers32/r_span32.h"
#include "renderer/drawers/r_flatqueue8.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_frame.h"
#include "renderer/r_sky.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "renderer/r_zbuffer.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

struct span_t {
  int32_t y, x1, x2;
  fixed_t xfrac, yfrac, xstep, ystep;
  bool operator<(const span_t& o) const { return std::tie(y, x1) < std::tie(o.y, o.x1); }
};
std::vector<span_t> spans;
void RecordSpan() { spans.push_back({ds_y, ds_x1, ds_x2, ds_xfrac, ds_yfrac, ds_xstep, ds_ystep}); }

struct skycol_t {
  int32_t x, yl, yh;
  const uint8_t* source;
};
std::vector<skycol_t> skycols;
void RecordSky() { skycols.push_back({dc_x, dc_yl, dc_yh, dc_source}); }

// A 64 x 40 view with the renderer's lumps, spans and sky columns recorded.
class PlaneTest : public testing::Test {
 protected:
  static constexpr int32_t W = 64, H = 40;
  void SetUp() override {
    saved = {soft_screenwidth, soft_screenheight, viewwidth, viewheight, centerx, centery};
    soft_screenwidth = viewwidth = W;
    soft_screenheight = viewheight = H;
    centerx = W / 2, centery = H / 2;
    for (int32_t y = 0; y < H; y++) yslope[y] = fixed_t(int64_t(W / 2) * FRACUNIT / (std::abs(y - centery) + 1));
    for (int32_t x = 0; x <= W; x++) xtoviewangle[x] = angle_t(x) << 22;
    viewx = 0x100000, viewy = -0x200000, viewz = 41 * FRACUNIT, viewangle = 0;
    viewsin = 0, viewcos = FRACUNIT, viewsinf = 0, viewcosf = 1, viewpixelaspect = 1;
    savedspan = basespanfunc, savedsky = skycolfunc;
    // 8-bit planes: the sky columns come from the 8-bit texture columns.
    saved32 = videomode32;
    videomode32 = false;
    basespanfunc = ripplespanfunc = RecordSpan;
    skycolfunc = RecordSky;
    env.Start(RendererLumps());
    cap.take();
    R_InitTextures();
    R_InitFlats();
    R_ClearPlanes();
    spans.clear(), skycols.clear();
  }
  void TearDown() override {
    R_FreeVisplaneRows();
    R_FreeTextures();
    R_FreeFlats();
    basespanfunc = ripplespanfunc = savedspan;
    skycolfunc = savedsky;
    videomode32 = saved32;
    std::tie(soft_screenwidth, soft_screenheight, viewwidth, viewheight, centerx, centery) =
        std::make_tuple(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    // The view angles written above are no view's mapping: the next view
    // set-up makes it again.
    lastfocallength = -1;
  }
  visplane_t* Floor(int32_t pic, int32_t light = 160, fixed_t height = 0) {
    return R_FindPlane(height, pic, light, 0, 0, 0, 1, 0, 0, 0, nullptr, -1);
  }
  // Opens rows top..bottom of the columns x1..x2 of a plane.
  static void Open(visplane_t* pl, int32_t x1, int32_t x2, int32_t top, int32_t bottom) {
    for (int32_t x = x1; x <= x2; x++) pl->top[x + 1] = uint16_t(top), pl->bottom[x + 1] = uint16_t(bottom);
    if (x1 < pl->minx) pl->minx = x1;
    if (x2 > pl->maxx) pl->maxx = x2;
  }
  std::array<int32_t, 6> saved{};
  drawfunc_t savedspan = nullptr, savedsky = nullptr;
  bool saved32 = false;
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
};

TEST_F(PlaneTest, KeysShareOrSeparatePlanes) {
  const int32_t floor1 = R_FlatNumForName("FLOOR1");
  visplane_t* a = Floor(floor1);
  EXPECT_EQ(Floor(floor1), a);
  EXPECT_NE(Floor(floor1, 150), a);
  EXPECT_NE(Floor(floor1, 160, FRACUNIT), a);
  EXPECT_NE(R_FindPlane(0, floor1, 160, 0, 0, 0, 1, ANG90, 0, 0, nullptr, -1), a);
  EXPECT_NE(R_FindPlane(0, floor1, 160, 0, 0, 0, 1, 0, 5, 0, nullptr, -1), a);  // the origin is part of the key
  EXPECT_EQ(a->minx, W);
  EXPECT_EQ(a->maxx, -1);
  // Sky keys are normalised: every sky floor is one plane of height 1,
  // every sky ceiling one of height 0, whatever light and offsets.
  skyflatnum = R_FlatNumForName("F_SKY1");
  visplane_t* sky = R_FindPlane(77, skyflatnum, 200, 5, 6, PLANE_SLOPEDFLOOR, 1, ANG90, 1, 2, nullptr, 3);
  EXPECT_EQ(R_FindPlane(-5, skyflatnum, 10, 0, 0, 0, 1, 0, 0, 0, nullptr, -1), sky);
  EXPECT_EQ(sky->height, 1);
  EXPECT_EQ(sky->lightlevel, 0);
  EXPECT_EQ(sky->flags, 0);
  visplane_t* skyc = R_FindPlane(77, skyflatnum, 200, 0, 0, 0, 0, 0, 0, 0, nullptr, -1);
  EXPECT_NE(skyc, sky);
  EXPECT_EQ(skyc->height, 0);
  EXPECT_EQ(R_FindPlane(3, int32_t(PLANE_LINESKY | 4), 9, 0, 0, 0, 0, 0, 0, 0, nullptr, -1)->height, 0);
  skyflatnum = -1;
}

TEST_F(PlaneTest, CollidingKeysAreFoundPastTheProbeWindow) {
  // Picture numbers 65536 apart hash alike: 20 planes fill the 16-slot
  // window and four more are found by the linear search.
  std::vector<visplane_t*> planes;
  for (int32_t i = 0; i < 20; i++) {
    const int32_t pic = 1 + i * 65536;
    EXPECT_EQ(R_VisplaneHash(0, pic, 160, 0, 0, 0, -1, 0, 0, 0), R_VisplaneHash(0, 1, 160, 0, 0, 0, -1, 0, 0, 0));
    planes.push_back(Floor(pic));
  }
  EXPECT_EQ(std::set<visplane_t*>(planes.begin(), planes.end()).size(), 20u);
  for (int32_t i = 19; i >= 0; i--) EXPECT_EQ(Floor(1 + i * 65536), planes[size_t(i)]) << i;
  EXPECT_EQ(numvisplanes, 20);
  // A slot naming a plane past the frame's count ends the probe.
  const uint32_t home = R_VisplaneHash(0, 2, 160, 0, 0, 0, -1, 0, 0, 0);
  visplanehash[home] = 1000;
  visplane_t* b = Floor(2);
  EXPECT_EQ(b->picnum, 2);
  EXPECT_EQ(Floor(2), b);
}

TEST_F(PlaneTest, ExtendWidensUnusedRangesAndSplitsUsedOnes) {
  visplane_t* a = Floor(1);
  Open(a, 10, 20, 5, 9);
  // Beside the used columns: widened. Over them: a new plane of the range.
  EXPECT_EQ(R_ExtendPlane(a, 21, 30), a);
  EXPECT_EQ(a->minx, 10);
  EXPECT_EQ(a->maxx, 30);
  EXPECT_EQ(R_ExtendPlane(a, 0, 9), a);
  EXPECT_EQ(a->minx, 0);
  visplane_t* b = R_ExtendPlane(a, 20, 25);
  ASSERT_NE(b, a);
  EXPECT_EQ(b->minx, 20);
  EXPECT_EQ(b->maxx, 25);
  EXPECT_EQ(b->picnum, a->picnum);
  EXPECT_EQ(b->top[21], 0xFFFF);
  // The new plane is the one the key finds now.
  EXPECT_EQ(Floor(1), b);
  // One used column in the middle of the overlap is found by the two-column
  // scan too.
  visplane_t* c = Floor(3);
  Open(c, 0, 40, 0xFFFF, 0);
  c->top[33 + 1] = 4;
  EXPECT_NE(R_ExtendPlane(c, 30, 50), c);
  visplane_t* d = Floor(4);
  Open(d, 0, 40, 0xFFFF, 0);
  EXPECT_EQ(R_ExtendPlane(d, 30, 50), d);
  EXPECT_EQ(d->maxx, 50);
}

// Rows a walk marked are cleared before the next walk uses the plane
// records again, whether or not the planes were drawn in between (a walk
// alone, one cut short by an error, or a whole frame with its row reset).
TEST_F(PlaneTest, TheNextWalkStartsWithClearRows) {
  const struct {
    const char* name;
    bool drawn, reset;
  } cases[] = {
      {"walk without drawing", false, false},
      {"drawn, no row reset", true, false},
      {"drawn and reset", true, true},
  };
  for (const auto& c : cases) {
    R_ClearPlanes();
    visplane_t* a = Floor(1);
    Open(a, 10, 20, 5, 9);
    visplane_t* b = R_ExtendPlane(a, 15, 30);
    ASSERT_NE(b, a) << c.name;
    Open(b, 15, 30, 2, 3);
    if (c.drawn) R_DrawPlanes();
    if (c.reset) R_ResetVisplaneRows();
    R_ClearPlanes();
    // The same records in the same order: they must come back clear.
    EXPECT_EQ(Floor(1), a) << c.name;
    EXPECT_EQ(R_ExtendPlane(a, 15, 30), a) << c.name << ": stale rows split the plane";
    EXPECT_EQ(Floor(2), b) << c.name;
    for (visplane_t* pl : {a, b})
      for (int32_t x = 0; x < W + 2; x++) {
        EXPECT_EQ(pl->top[x], 0xFFFF) << c.name << " column " << x;
        EXPECT_EQ(pl->bottom[x], 0) << c.name << " column " << x;
      }
  }
}

TEST_F(PlaneTest, TheLastVisplaneIsFatal) {
  numvisplanes = MAXVISPLANES - 1;
  visplane_t* last = Floor(5);
  EXPECT_EQ(last, &visplanes[MAXVISPLANES - 1]);
  EXPECT_EQ(FatalMessageOf([] { R_FindPlane(0, 6, 0, 0, 0, 0, 1, 0, 0, 0, nullptr, -1); }),
            "R_FindPlane(): no more visplanes");
  EXPECT_EQ(FatalMessageOf([last] { R_CheckPlane(last, 0, 1); }), "R_CheckPlane(): no more visplanes");
  EXPECT_EQ(Floor(5), last);
}

TEST_F(PlaneTest, SpansCoverEveryOpenPixelOnce) {
  struct shape_t {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> rows;  // per column from x 0: top, bottom (top > bottom: closed)
  };
  const shape_t shapes[] = {
      {"rectangle", {{3, 8}, {3, 8}, {3, 8}, {3, 8}}},
      {"single column", {{0, 39}}},
      {"single pixel", {{21, 21}}},
      {"stairs", {{30, 39}, {25, 39}, {20, 39}, {21, 39}, {26, 39}, {35, 39}}},
      {"gaps", {{5, 9}, {0xFFFF, 0}, {5, 9}, {7, 6}, {6, 8}}},
      {"hourglass", {{0, 39}, {10, 30}, {19, 21}, {10, 30}, {0, 39}}},
      {"disjoint rows", {{0, 3}, {36, 39}, {0, 3}}},
  };
  for (const shape_t& s : shapes) {
    R_ClearPlanes();
    spans.clear();
    visplane_t* pl = Floor(R_FlatNumForName("FLOOR1"), 160, 0);
    const int32_t x0 = 7;
    std::set<std::pair<int32_t, int32_t>> open;
    for (size_t i = 0; i < s.rows.size(); i++) {
      const int32_t x = x0 + int32_t(i);
      Open(pl, x, x, s.rows[i].first, s.rows[i].second);
      for (int32_t y = s.rows[i].first; y <= s.rows[i].second && y < H; y++)
        if (y != centery) open.insert({x, y});
    }
    R_DrawPlane(pl);
    std::set<std::pair<int32_t, int32_t>> drawn;
    for (const span_t& sp : spans)
      for (int32_t x = sp.x1; x <= sp.x2; x++) EXPECT_TRUE(drawn.insert({x, sp.y}).second) << s.name;
    EXPECT_EQ(drawn, open) << s.name;
  }
}

const int32_t* drawnripple = nullptr;
void RecordRipple() { drawnripple = ds_ripple; }

// A rippled plane is drawn with the ripple row of the current tic of play,
// not one worked out from the level time at draw time: it does not move
// while the time stands, nor run one row ahead of the tic.
TEST_F(PlaneTest, RippledPlanesDrawTheRowOfTheCurrentTic) {
  R_InitRippleEffects();
  ripplespanfunc = RecordRipple;
  const int32_t savedrow = currentripplerow, savedtime = leveltime;
  const struct {
    int32_t row, leveltime;
  } cases[] = {{-1, 7}, {5, 5}, {5, 6}, {5, 40}, {31, 32}};
  for (const auto& c : cases) {
    R_ClearPlanes();
    currentripplerow = c.row;
    leveltime = c.leveltime;
    drawnripple = reinterpret_cast<const int32_t*>(1);
    visplane_t* pl = R_FindPlane(0, R_FlatNumForName("FLOOR1"), 160, 0, 0, PLANE_FLOORRIPPLE, 1, 0, 0, 0, nullptr, -1);
    Open(pl, 3, 5, 30, 35);
    R_DrawPlane(pl);
    EXPECT_EQ(drawnripple, c.row >= 0 ? R_RippleRow(c.row) : nullptr) << c.row << " " << c.leveltime;
  }
  // The play ticker's special update sets the row from the time of its tic.
  leveltime = 77;
  P_UpdateSpecials();
  EXPECT_EQ(currentripplerow, 77 & 31);
  currentripplerow = savedrow;
  leveltime = savedtime;
  ripplespanfunc = RecordSpan;
}

TEST_F(PlaneTest, RowCacheAndRotation) {
  visplane_t* a = Floor(R_FlatNumForName("FLOOR1"), 160, 0);
  Open(a, 0, 9, 30, 31);
  visplane_t* b = Floor(R_FlatNumForName("FLOOR1"), 160, 8 * FRACUNIT);
  Open(b, 0, 9, 30, 31);
  R_DrawPlane(a);
  const std::vector<span_t> first = spans;
  spans.clear();
  R_DrawPlane(b);
  ASSERT_EQ(spans.size(), first.size());
  EXPECT_FALSE(spans[0].ystep == first[0].ystep && spans[0].xfrac == first[0].xfrac);
  spans.clear();
  R_DrawPlane(a);  // the rows' cache holds b's height now: recomputed
  ASSERT_EQ(spans.size(), first.size());
  for (size_t i = 0; i < spans.size(); i++)
    EXPECT_TRUE(spans[i].xfrac == first[i].xfrac && spans[i].yfrac == first[i].yfrac &&
                spans[i].xstep == first[i].xstep && spans[i].ystep == first[i].ystep)
        << i;
  // Angle 0 maps without rotation even with an origin set.
  visplane_t* c = R_FindPlane(0, R_FlatNumForName("FLOOR1"), 160, 0, 0, 0, 1, 0, 5 * FRACUNIT, 7 * FRACUNIT, nullptr, -1);
  Open(c, 0, 9, 30, 31);
  spans.clear();
  R_DrawPlane(c);
  EXPECT_EQ(ds_rotangle, 0u);
  ASSERT_EQ(spans.size(), first.size());
  for (size_t i = 0; i < spans.size(); i++) EXPECT_EQ(spans[i].xfrac, first[i].xfrac) << i;
  // A quarter turn about the view point swaps the axes.
  visplane_t* d = R_FindPlane(0, R_FlatNumForName("FLOOR1"), 160, 0, 0, 0, 1, ANG90, viewx, viewy, nullptr, -1);
  Open(d, 0, 9, 30, 31);
  spans.clear();
  R_DrawPlane(d);
  EXPECT_EQ(ds_rotangle, ANG90);
  ASSERT_EQ(spans.size(), first.size());
  EXPECT_EQ(first[0].xstep, 0);
  EXPECT_NEAR(spans[0].ystep, 0, 2);
  EXPECT_NE(spans[0].xstep, 0);
}

TEST_F(PlaneTest, SkyPlanesDrawSkyColumnsOfTheLevelOrALine) {
  skytexture = R_TextureNumForName("STARTAN");
  skyflatnum = R_FlatNumForName("F_SKY1");
  visplane_t* sky = R_FindPlane(0, skyflatnum, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, -1);
  Open(sky, 2, 5, 0, 10);
  sky->top[4 + 1] = 0xFFFF;  // column 4 closed
  R_DrawPlane(sky);
  ASSERT_EQ(skycols.size(), 3u);
  for (const skycol_t& c : skycols) {
    EXPECT_EQ(c.source, R_GetTextureColumn(skytexture, c.x)) << c.x;
    EXPECT_EQ(c.yl, 0);
    EXPECT_EQ(c.yh, 10);
  }
  EXPECT_EQ(dc_texturemid, skytexturemid);

  // Line skies: special 271 mirrors; a line number past the map's lines
  // gives the level's sky.
  std::vector<side_t> testsides(1);
  testsides[0].toptexture = int16_t(skytexture);
  testsides[0].rowoffset = 3 * FRACUNIT;
  std::vector<line_t> testlines(1);
  testlines[0].sidenum[0] = 0;
  testlines[0].special = 271;
  side_t* savedsides = sides;
  line_t* savedlines = lines;
  const int32_t savednum = numlines;
  sides = testsides.data(), lines = testlines.data(), numlines = 1;
  for (int32_t line : {0, 1, 0x7FFFFFFF}) {
    R_ClearPlanes();
    skycols.clear();
    visplane_t* ls = R_FindPlane(0, int32_t(PLANE_LINESKY | uint32_t(line)), 0, 0, 0, 0, 0, 0, 0, 0, nullptr, -1);
    Open(ls, 2, 3, 0, 10);
    R_DrawPlane(ls);
    ASSERT_EQ(skycols.size(), 2u) << line;
    for (const skycol_t& c : skycols) {
      const int32_t column = line == 0 ? int32_t((0xFFFFFFFFu - xtoviewangle[c.x]) >> 22) : c.x;
      EXPECT_EQ(c.source, R_GetTextureColumn(skytexture, column)) << line << " " << c.x;
    }
    EXPECT_EQ(dc_texturemid, skytexturemid + (line == 0 ? 3 * FRACUNIT : 0)) << line;
  }
  sides = savedsides, lines = savedlines, numlines = savednum;
  skytexture = -1;
  skyflatnum = -1;
}

// What a span drawer was given, from the span state (serial) or from the
// queued record (threaded), and whether it was the ripple drawer.
struct drawnspan_t {
  int32_t y, x1, x2;
  fixed_t xfrac, yfrac, xstep, ystep;
  const uint8_t* colormap;
  const uint8_t* source;
  int32_t size;
  bool ripple;
  auto key() const { return std::tie(y, x1, x2, xfrac, yfrac, xstep, ystep, colormap, source, size, ripple); }
  bool operator<(const drawnspan_t& o) const { return key() < o.key(); }
  bool operator==(const drawnspan_t& o) const { return key() == o.key(); }
};
std::vector<drawnspan_t> drawnspans;
template <bool RIPPLE>
void RecordSerialSpan() {
  drawnspans.push_back({ds_y, ds_x1, ds_x2, ds_xfrac, ds_yfrac, ds_xstep, ds_ystep, ds_colormap, ds_source, ds_size,
                        RIPPLE});
}
template <bool RIPPLE>
void RecordQueuedSpan(const void* item) {
  const auto* s = static_cast<const flatspanitem8_t*>(item);
  drawnspans.push_back(
      {s->y, s->x1, s->x2, s->xfrac, s->yfrac, s->xstep, s->ystep, s->colormap, s->source, s->sizecode, RIPPLE});
}

// The threaded 8-bit frame draws its flat planes by bands of rows, each
// band every plane in turn: the spans (and the light-map rows, in their
// order) are those of the serial mappers, for any number of bands, over
// planes sharing rows at different heights, a turned plane, a rippling one
// and columns left closed.
TEST_F(PlaneTest, FlatPlanesDrawnByBandsGiveTheSerialSpans) {
  const int32_t savedcpus = numcpus;
  const bool savedmt = usemultithread, savedz = zbufferactive;
  const itemdrawfunc_t savedbase = basequeuedspanfunc, savedripple = ripplequeuedspanfunc;
  const int32_t flat = R_FlatNumForName("FLOOR1");
  const auto build = [&] {
    R_ClearPlanes();
    visplane_t* a = Floor(flat, 160, 0);
    for (int32_t x = 0; x < W; x++) Open(a, x, x, 21 + (x * 7) % 19, 39);
    visplane_t* b = R_FindPlane(8 * FRACUNIT, flat, 96, 0, 0, 0, 0, 0, 0, 0, nullptr, -1);
    for (int32_t x = 0; x < W; x++) Open(b, x, x, 0, 5 + (x * 5) % 14);
    visplane_t* c = R_FindPlane(-4 * FRACUNIT, flat, 200, 3 * FRACUNIT, 0, 0, 1, ANG90 / 3, 5 * FRACUNIT,
                                7 * FRACUNIT, nullptr, -1);
    Open(c, 20, 40, 22, 30);
    Open(c, 30, 33, 26, 27);
    visplane_t* d = R_FindPlane(2 * FRACUNIT, flat, 160, 0, 0, PLANE_FLOORRIPPLE, 1, 0, 0, 0, nullptr, -1);
    Open(d, 5, 15, 30, 35);
    d->top[9 + 1] = 0xFFFF;
    visplane_t* e = R_FindPlane(0, flat, 128, 0, 5 * FRACUNIT, 0, 1, 0, 0, 0, nullptr, -1);
    Open(e, 40, 50, 18, 39);  // through the centre row
    e->top[44 + 1] = 23, e->bottom[44 + 1] = 22;
  };
  const auto draw = [&](bool threaded) {
    for (zbufferlist_t& row : zbufferrows) row.count = 0;
    drawnspans.clear();
    usemultithread = threaded;
    build();
    R_DrawPlanes();
    std::sort(drawnspans.begin(), drawnspans.end());
    std::vector<std::vector<std::tuple<int32_t, int32_t, uint32_t>>> rows(static_cast<size_t>(H));
    for (int32_t y = 0; y < H; y++)
      for (int32_t i = 0; i < zbufferrows[y].count; i++) {
        const zbufferitem_t& it = zbufferrows[y].items[i];
        rows[size_t(y)].emplace_back(it.start, it.end, it.key);
      }
    return std::make_pair(drawnspans, rows);
  };
  for (const bool zbuffer : {false, true}) {
    zbufferactive = zbuffer;
    basespanfunc = RecordSerialSpan<false>;
    ripplespanfunc = RecordSerialSpan<true>;
    const auto want = draw(false);
    ASSERT_GT(want.first.size(), 150u);
    EXPECT_TRUE(std::any_of(want.first.begin(), want.first.end(), [](const drawnspan_t& d) { return d.ripple; }));
    basespanfunc = ripplespanfunc = R_StoreSpan8;
    basequeuedspanfunc = RecordQueuedSpan<false>;
    ripplequeuedspanfunc = RecordQueuedSpan<true>;
    for (const int32_t cpus : {1, 3, 8, 16}) {
      numcpus = cpus;
      const auto got = draw(true);
      EXPECT_EQ(R_NumFlatSpans8(), 0);
      EXPECT_TRUE(got.first == want.first) << cpus << " processors";
      EXPECT_EQ(got.second, want.second) << cpus << " processors";
    }
  }
  numcpus = savedcpus;
  usemultithread = savedmt;
  zbufferactive = savedz;
  R_ZBufferEndFrame();  // the rows recorded last, emptied as at a frame's end
  basequeuedspanfunc = savedbase;
  ripplequeuedspanfunc = savedripple;
}

}  // namespace
