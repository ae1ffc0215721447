/*
 * Runs the wall segment loops picked by block, kind and mode, and checks the columns they emit and
 * the clip rows, plane spans and fractions they leave behind. Recorders stand in for the column
 * drawers and append to one shared list; the batched modes queue records instead, which are read
 * back into that same list. The randomised test saves the renderer globals, runs a plain reference
 * walk, restores the globals and runs the loop from the same start. All of this goes through
 * global state, so the fixture sets it up before a test and undoes it afterwards. The remaining
 * tests pin worked values for light rows, 3D floor splits, tall clips, depth keys and the table's
 * names.
 */
#include "renderer/segloops/r_segloops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "../render_fixture.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/r_3dfloors.h"
#include "renderer/r_zbuffer.h"
#include "renderer/walls32/r_wall32.h"
#include "renderer/r_bsp.h"
#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_plane.h"
#include "renderer/r_segs.h"
#include "resources/r_2dservices.h"

using namespace testsupport;

namespace {

// One emitted column as the drawers see it.
struct column_t {
  // Becomes -1 on both sides when queued columns are compared, as the sorted order no longer tells
  // tiers apart.
  int tier;  // 0 middle, 1 upper, 2 lower
  int32_t x, yl, yh;
  fixed_t texturemid, iscale;
  const uint8_t* colormap;
  int32_t texheight, light32, subcolumn, subcolumnraw;
  // Colormaps compare by address, not by content, so two light rows holding the same bytes still
  // count as different.
  bool operator==(const column_t&) const = default;
};
// Shared by the recorders and the queue readers; a test clears it before each run it wants to look
// at alone.
std::vector<column_t> columns;

// Copies the dc_ globals at the moment of the call, because the loop overwrites them for its next
// column.
void Record(int tier) {
  columns.push_back({tier, dc_x, dc_yl, dc_yh, dc_texturemid, dc_iscale, dc_colormap, dc_texheight, dc_light32,
                     dc_subcolumn, dc_subcolumnraw});
}
void RecordMid() { Record(0); }
void RecordTop() { Record(1); }
void RecordBottom() { Record(2); }

// Everything a loop reads and writes, to run two loops from one state.
struct loopstate_t {
  // The clip and masked arrays hold viewwidth entries, the plane arrays viewwidth + 2, since the
  // planes store screen column x at index x + 1.
  std::vector<int16_t> ceil, floor, masked;
  std::vector<uint16_t> ctop, cbottom, ftop, fbottom;
  int64_t topfrac, bottomfrac, pixhigh, pixlow;
  double topfracf, bottomfracf, pixhighf, pixlowf, scalef;
  fixed_t scale;
};

// The batched 8-bit loops queue their columns: the columns of the queued
// records (drawn afterwards, which empties the queue) in the order of
// (x, yl) with the tier left out, and the wanted columns the same way.
bool ByColumn(const column_t& a, const column_t& b) { return a.x != b.x ? a.x < b.x : a.yl < b.yl; }

void Unqueued(std::vector<column_t>& want);

// Must read the records before the walls are drawn, as drawing empties the queue. Whatever the
// recorders had put in the list is dropped first, so only queued columns are compared.
void QueuedColumns(std::vector<column_t>& want) {
  columns.clear();
  for (int32_t i = 0; i < R_NumWallBatches8(); i++) {
    const wallcolumnbatch8_t& b = R_WallBatch8(i);
    for (int32_t c = 0; c < b.count; c++) {
      const auto& e = b.columns[c];
      // The texture height is kept once per batch, so it is copied to each of its columns. The
      // three zeros stand for values an 8-bit comparison ignores.
      columns.push_back({-1, e.x, e.yl, e.yh, e.texturemid, e.iscale, e.colormap, b.texheight, 0, 0, 0});
    }
  }
  R_RenderMultiThreadWalls8();
  R_WaitWallsRenderThreads8();
  // The caller turned threading on for the loop alone; switching it off here keeps the following
  // reference walk and unbatched loops serial.
  usemultithread = false;
  Unqueued(want);
}

// The same for the batched 32-bit loops, whose records keep the light but
// not the 8-bit colormap or the sub-columns; the records are left undrawn.
void QueuedColumns32(std::vector<column_t>& want) {
  columns.clear();
  for (int32_t i = 0; i < R_NumWallBatches32(); i++) {
    const wallcolumnbatch32_t& b = R_WallBatch32(i);
    for (int32_t c = 0; c < b.count; c++) {
      const auto& e = b.columns[c];
      columns.push_back({-1, e.x, e.yl, e.yh, e.texturemid, e.iscale, nullptr, b.texheight, e.light32, 0, 0});
    }
  }
  R_ClearWallsCache32();
  usemultithread = false;
  // Blanks in the wanted columns the fields the 32-bit records do not carry, to match the null and
  // zeros written above.
  for (column_t& c : want) c.colormap = nullptr, c.subcolumn = c.subcolumnraw = 0;
  Unqueued(want);
}

// Both lists go through the same stable sort, so columns with equal x and yl keep the order in
// which they came.
void Unqueued(std::vector<column_t>& want) {
  for (column_t& c : want) c.tier = -1;
  std::stable_sort(columns.begin(), columns.end(), ByColumn);
  std::stable_sort(want.begin(), want.end(), ByColumn);
}

// Gives a loop a complete set of globals to run on: light tables, two visplanes, masked columns
// and recording drawers. The planes' arrays are owned here and freed in TearDown.
class SegLoopTest : public RenderLevelTest {
 protected:
  void SetUp() override {
    RenderLevelTest::SetUp();
    // 48 light rows of 256 bytes, all zero. Only their addresses matter: lights[16] starts at byte
    // 4096, and a recorded colormap is checked against that pointer.
    maps.assign(48 * 256, 0);
    for (int i = 0; i < 48; i++) lights[i] = &maps[size_t(i) * 256];
    walllights = lights;
    midcolfunc = RecordMid;
    topcolfunc = RecordTop;
    bottomcolfunc = RecordBottom;
    for (auto* p : {&ceilingvp, &floorvp}) {
      // Two entries more than the view is wide, because column x is written at x + 1 and so index
      // viewwidth + 1 still exists.
      p->top = new uint16_t[size_t(viewwidth) + 2];
      p->bottom = new uint16_t[size_t(viewwidth) + 2];
    }
    ceilingplane = &ceilingvp;
    floorplane = &floorvp;
    maskedcols.assign(size_t(viewwidth), 0);
    maskedtexturecol = maskedcols.data();
    R_ClearPlanes();
    ResetPlanes();
    columns.clear();
    savedfixed = fixedcolormap;
    savedfixednum = fixedcolormapnum;
    fixedcolormap = nullptr;
    fixedcolormapnum = 0;
    heightbits = 12;
    // Has to stay 1 << heightbits: the fixed loops shift by the one and the float formulas divide
    // by the other. Here 4096 units make one screen row.
    heightunit = 1 << 12;
    segtextured = true;
    rw_centerangle = ANG90;
    // With a distance of zero the texture column comes from rw_offset alone, which is what the
    // reference walk assumes.
    rw_distance = 0;
    // A frame drawn before (by another test of this process) leaves its
    // last wall's textures and marks behind.
    midtexture = toptexture = bottomtexture = 0;
    maskedtexture = markceiling = markfloor = false;
    walllights3d = nullptr;
  }
  void TearDown() override {
    for (auto* p : {&ceilingvp, &floorvp}) {
      delete[] p->top;
      delete[] p->bottom;
    }
    // These point into the fixture, which is about to be destroyed, so they are cleared rather
    // than left dangling.
    ceilingplane = floorplane = nullptr;
    maskedtexturecol = nullptr;
    walllights = nullptr;
    midtexture = toptexture = bottomtexture = 0;
    maskedtexture = markceiling = markfloor = segtextured = false;
    fixedcolormap = savedfixed;
    fixedcolormapnum = savedfixednum;
    soft_screenwidth = 320;
    // The z-buffer members recorded their columns: emptied as at a frame's end.
    R_ZBufferEndFrame();
    // The loops ran with height bits of their own, which a wall of the last
    // wall height would keep: two walls of different heights set them again.
    for (const int32_t units : {100, 2000}) {
      sector_t sec;
      sec.floorheight = 0;
      sec.ceilingheight = units * FRACUNIT;
      R_SetWallHeightBits(&sec);
    }
    RenderLevelTest::TearDown();
  }
  // A top of 0xFFFF over a bottom of 0 is an empty span, so an entry the loop never wrote can be
  // told from a written one.
  void ResetPlanes() {
    for (auto* p : {&ceilingvp, &floorvp})
      for (int32_t i = 0; i < viewwidth + 2; i++) {
        p->top[i] = 0xFFFF;
        p->bottom[i] = 0;
      }
  }
  loopstate_t Save() const {
    // The values are matched to loopstate_t by position; a field added or moved there needs the
    // same change here.
    return {std::vector<int16_t>(ceilingclip, ceilingclip + viewwidth),
            std::vector<int16_t>(floorclip, floorclip + viewwidth),
            maskedcols,
            std::vector<uint16_t>(ceilingvp.top, ceilingvp.top + viewwidth + 2),
            std::vector<uint16_t>(ceilingvp.bottom, ceilingvp.bottom + viewwidth + 2),
            std::vector<uint16_t>(floorvp.top, floorvp.top + viewwidth + 2),
            std::vector<uint16_t>(floorvp.bottom, floorvp.bottom + viewwidth + 2),
            topfrac, bottomfrac, pixhigh, pixlow, topfracf, bottomfracf, pixhighf, pixlowf, rw_scalef, rw_scale};
  }
  // Puts back what a loop changes, not the steps, textures or marks, which stay as the test set
  // them.
  void Restore(const loopstate_t& s) {
    std::copy(s.ceil.begin(), s.ceil.end(), ceilingclip);
    std::copy(s.floor.begin(), s.floor.end(), floorclip);
    maskedcols = s.masked;
    // Assigning the vector may move its storage, so the global pointer is taken again.
    maskedtexturecol = maskedcols.data();
    std::copy(s.ctop.begin(), s.ctop.end(), ceilingvp.top);
    std::copy(s.cbottom.begin(), s.cbottom.end(), ceilingvp.bottom);
    std::copy(s.ftop.begin(), s.ftop.end(), floorvp.top);
    std::copy(s.fbottom.begin(), s.fbottom.end(), floorvp.bottom);
    topfrac = s.topfrac, bottomfrac = s.bottomfrac, pixhigh = s.pixhigh, pixlow = s.pixlow;
    topfracf = s.topfracf, bottomfracf = s.bottomfracf, pixhighf = s.pixhighf, pixlowf = s.pixlowf;
    rw_scalef = s.scalef, rw_scale = s.scale;
  }
  std::vector<uint8_t> maps;
  const uint8_t* lights[48];
  visplane_t ceilingvp{}, floorvp{};
  std::vector<int16_t> maskedcols;
  const uint8_t* savedfixed = nullptr;
  int32_t savedfixednum = 0;
};

// The column walk written out plainly, one step after the other, for the
// rules every member follows.
void ReferenceWalk(bool floatkind, bool tall, bool wide) {
  // Tall ceiling clips are held to -1..viewheight before narrowing to 16 bits; the others are
  // narrowed as they are.
  const auto ceilv = [&](int32_t v) { return int16_t(tall ? std::clamp(v, -1, viewheight) : v); };
  // A tall floor clip outside -1..32767 becomes -1, which closes the column. Without this 40000
  // would narrow to -25536.
  const auto floorv = [&](int32_t v) { return int16_t(tall && (v < -1 || v > 32767) ? -1 : v); };
  // Rounds toward zero, unlike the right shift of the fixed path, which rounds down: half a row
  // above row 0 gives 0 here and -1 there.
  const auto trunc = [](double q) { return int32_t(int64_t(q)); };
  // Lives outside the loop so that an untextured wall with a masked texture stores 0.
  int16_t m = 0;
  for (int32_t x = rw_x; x < rw_stopx; x++) {
    // The top edge rounds up to the first whole row. At 4096 units a row, 206848 is row 50.5, and
    // (206848 + 4095) >> 12 gives 51.
    int32_t yl = floatkind ? trunc((heightunit - 1 + topfracf) / heightunit)
                           : int32_t((topfrac + heightunit - 1) >> heightbits);
    // Capped before the clip is applied, so a far-off edge cannot run past the view while an
    // already closed column still wins through c + 1.
    yl = std::min(yl, viewheight + 1);
    const int32_t c = ceilingclip[x];
    yl = std::max(yl, c + 1);
    if (markceiling) {
      // The ceiling plane gets the open rows above the wall, but never reaches the floor clip.
      const int32_t bottom = std::min(yl - 1, floorclip[x] - 1);
      if (c + 1 <= bottom) {
        ceilingplane->top[x + 1] = uint16_t(c + 1);
        ceilingplane->bottom[x + 1] = uint16_t(bottom);
      }
      ceilingclip[x] = ceilv(bottom);
    }
    // Read before the floor is marked, since floorclip[x] is rewritten below while yh and the
    // plane's last row need the old value.
    const int32_t f = floorclip[x];
    // The bottom edge rounds down to the last whole row: 615424 / 4096 is 150.25, so row 150.
    const int32_t yh = std::min(floatkind ? trunc(bottomfracf / heightunit) : int32_t(bottomfrac >> heightbits), f - 1);
    if (markfloor) {
      // Uses the ceiling clip as just updated, so the floor plane cannot overlap the rows given to
      // the ceiling plane.
      const int32_t top = std::max(yh + 1, ceilingclip[x] + 1);
      if (top <= f - 1) {
        floorplane->top[x + 1] = uint16_t(top);
        floorplane->bottom[x + 1] = uint16_t(f - 1);
      }
      floorclip[x] = floorv(top);
    }
    if (segtextured) {
      const fixed_t v = rw_offset;  // rw_distance is 0 in these walls
      // Keeps three fraction bits, so the value counts eighths of a texture column: 0x0020E000 >>
      // 13 is 263, which is 32 * 8 + 7. Narrowing to 16 bits turns an offset of -1 into -1 again.
      m = int16_t(uint16_t(uint32_t(v) >> 13));
      if (wide) {
        dc_subcolumnraw = int32_t((uint32_t(v) & 0xFFFF) >> 13);
        // Detail level 5 uses all eight sub-columns, level 4 only the even ones (7 becomes 6), and
        // lower levels none.
        dc_subcolumn = detaillevel == 5 ? dc_subcolumnraw : detaillevel == 4 ? dc_subcolumnraw & ~1 : 0;
      }
      const double scale = floatkind ? std::nearbyint(rw_scalef * 320.0 / soft_screenwidth) : 0;
      // Scales the wall to a 320-wide screen in 64 bits, as the product can pass 2^31. The float
      // path rounds before the shift, while the fixed path truncates its division.
      const int32_t l =
          floatkind ? int32_t(int64_t(scale) >> 12) : int32_t((int64_t(rw_scale) * 320 / soft_screenwidth) >> 12);
      dc_colormap = walllights[std::clamp(l, 0, 47)];
      if (wide) {
        const int32_t s = floatkind ? int32_t(std::nearbyint(rw_scalef * 10.0 / soft_screenwidth))
                                    : int32_t(int64_t(rw_scale) * 10 / soft_screenwidth);
        dc_light32 = scalelight32[dc_lightnum][std::clamp(s, 0, MAXLIGHTSCALE32 - 1)];
      }
      dc_x = x;
      // The two paths differ on purpose: for a scale of 65536 the float one gives 65536 and the
      // fixed one 65535. The depth keys further down show the same difference.
      dc_iscale = floatkind ? fixed_t(uint32_t(int64_t(std::nearbyint(4294967296.0 / rw_scalef))))
                            : fixed_t(0xFFFFFFFFu / uint32_t(rw_scale));
    }
    if (midtexture) {
      dc_texturemid = rw_midtexturemid;
      dc_texheight = midtextureheight;
      dc_yl = yl;
      dc_yh = yh;
      // A float loop skips an empty middle range, while a fixed one still hands it to the drawer
      // with yl above yh.
      if (!floatkind || yl <= yh) Record(0);
      // A middle texture fills the column, so both clips are closed even when no row was drawn.
      ceilingclip[x] = int16_t(viewheight);
      floorclip[x] = -1;
    } else {
      if (toptexture) {
        int32_t mid = floatkind ? trunc(pixhighf / heightunit) : int32_t(pixhigh >> heightbits);
        // Advances for each column whether or not the tier is visible; otherwise later columns
        // would take the wrong edge.
        if (floatkind) pixhighf += pixhighstepf; else pixhigh += pixhighstep;
        // The floor clip may already have been raised by the floor marking above, and the upper
        // tier must stop short of it.
        mid = std::min(mid, floorclip[x] - 1);
        if (yl <= mid) {
          dc_texturemid = rw_toptexturemid, dc_texheight = toptextureheight, dc_yl = yl, dc_yh = mid;
          Record(1);
          ceilingclip[x] = ceilv(mid);
        } else {
          ceilingclip[x] = ceilv(yl - 1);
        }
      } else if (markceiling) {
        // With neither an upper texture nor a marked ceiling, the ceiling clip keeps its old
        // value.
        ceilingclip[x] = ceilv(yl - 1);
      }
      if (bottomtexture) {
        int32_t mid = floatkind ? trunc((heightunit + pixlowf - 1.0) / heightunit)
                                : int32_t((pixlow + heightunit - 1) >> heightbits);
        if (floatkind) pixlowf += pixlowstepf; else pixlow += pixlowstep;
        // Read after the upper tier has moved the ceiling clip, so the lower tier starts below
        // whatever the upper one drew.
        mid = std::max(mid, ceilingclip[x] + 1);
        if (mid <= yh) {
          dc_texturemid = rw_bottomtexturemid, dc_texheight = bottomtextureheight, dc_yl = mid, dc_yh = yh;
          Record(2);
          floorclip[x] = floorv(mid);
        } else {
          floorclip[x] = floorv(yh + 1);
        }
      } else if (markfloor) {
        floorclip[x] = floorv(yh + 1);
      }
      if (maskedtexture) maskedtexturecol[x] = m;
    }
    if (floatkind) {
      // Repeated addition, not x times the step, so rounding builds up the same way as in a loop
      // that steps by column.
      rw_scalef += rw_scalestepf, topfracf += topstepf, bottomfracf += bottomstepf;
    } else {
      rw_scale += rw_scalestep, topfrac += topstep, bottomfrac += bottomstep;
    }
  }
}

TEST_F(SegLoopTest, TheWorkedColumn) {
  rw_x = 100;
  rw_stopx = 101;
  markceiling = markfloor = true;
  midtexture = 1;
  midtextureheight = 128;
  topfrac = 206848;    // row 50.5
  bottomfrac = 615424; // row 150.25
  rw_scale = FRACUNIT;
  rw_scalestep = 0;
  ceilingclip[100] = -1;
  floorclip[100] = 200;
  R_SegLoopMember(SLB_N, 0, SLM_8)(nullptr);
  // The clip of -1 opens the column at row 0, and the wall starts at 51, so the ceiling plane
  // takes rows 0 to 50, stored at index 101 for column 100.
  EXPECT_EQ(ceilingvp.top[101], 0);
  EXPECT_EQ(ceilingvp.bottom[101], 50);
  // The wall ends at row 150 and the floor clip is 200, which leaves rows 151 to 199 to the floor
  // plane.
  EXPECT_EQ(floorvp.top[101], 151);
  EXPECT_EQ(floorvp.bottom[101], 199);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0].yl, 51);
  EXPECT_EQ(columns[0].yh, 150);
  EXPECT_EQ(columns[0].x, 100);
  EXPECT_EQ(ceilingclip[100], 200);
  EXPECT_EQ(floorclip[100], -1);
}

TEST_F(SegLoopTest, TextureColumnSubColumnsAndLight) {
  rw_x = 10;
  rw_stopx = 11;
  maskedtexture = true;
  soft_screenwidth = 640;
  rw_scale = 0x20000;
  rw_scalestep = 0;
  dc_lightnum = 5;
  // In the last case 5 whole columns and 3 eighths make 5 * 8 + 3 = 43 with a raw sub-column of 3,
  // which level 4 lowers to 2.
  const struct {
    fixed_t v;
    int16_t m;
    int32_t raw;
  } cases[] = {{0x0020E000, 263, 7}, {-1, -1, 7}, {(5 << 16) | (3 << 13), 43, 3}};
  for (const auto& c : cases)
    for (int32_t level : {3, 4, 5}) {
      detaillevel = level;
      rw_offset = c.v;
      columns.clear();
      R_SegLoopMember(SLB_N, 0, SLM_32)(nullptr);
      EXPECT_EQ(maskedcols[10], c.m) << c.v;
      EXPECT_EQ(dc_subcolumnraw, c.raw) << c.v;
      EXPECT_EQ(dc_subcolumn, level == 5 ? c.raw : level == 4 ? c.raw & ~1 : 0) << c.v << " level " << level;
      EXPECT_EQ(dc_colormap, lights[16]);  // (0x20000 * 320 / 640) >> 12
      // 0x20000 * 10 / 640 is 2048, a finer index than the 16 of the 8-bit row.
      EXPECT_EQ(dc_light32, scalelight32[5][2048]);
    }
  // The light index stops at 47 and the inverse fixed map is unlit.
  rw_scale = 0x4000000;
  fixedcolormap = maps.data();
  fixedcolormapnum = 32;
  rw_scalef = double(0x4000000);
  rw_scalestepf = 0;
  R_SegLoopMember(SLB_N, 1, SLM_32)(nullptr);
  EXPECT_EQ(dc_colormap, lights[47]);
  EXPECT_EQ(dc_light32, -1);
}

// Walls whose scale runs through every light row, up and down, from below
// 0 (a scale that wraps past 2^31) to past the last row, at widths that do
// and do not divide the rows evenly: each column takes the row of its own
// scale, in the 8-bit and the 32-bit light.
TEST_F(SegLoopTest, LightRowsFollowTheScaleThroughEveryRow) {
  rw_x = 0;
  rw_stopx = std::min<int32_t>(viewwidth, 300);
  midtexture = 1;
  topfrac = 0, topstep = 0;
  // Rows 0 to 20 are open in each column, so the loop emits exactly one column per x and the list
  // can be indexed by x.
  bottomfrac = int64_t(20) << heightbits, bottomstep = 0;
  dc_lightnum = 3;
  // The case starting at 0x7FFF0000 turns negative at column 6, dropping from row 47 to row 0. The
  // one starting at 4095 crosses from row 0 to row 1 at column 1.
  const struct {
    int32_t width;
    fixed_t scale, step;
  } cases[] = {
      {320, -5000, 700},          {320, 47 * 4096 + 5000, -700}, {1366, -20000, 3000},       {1920, 1200000, -4100},
      {1920, 0x7FFF0000, 0x3000}, {1366, 12 * 17485, 1},         {640, 0x40000000, -0x8000}, {320, 4095, 1}};
  for (const auto& c : cases)
    for (const int32_t mode : {SLM_8, SLM_32}) {
      soft_screenwidth = c.width;
      rw_scale = c.scale;
      rw_scalestep = c.step;
      // The middle texture closes the clips on each run, so they have to be opened again or the
      // next case would draw nothing.
      for (int32_t x = 0; x < viewwidth; x++) ceilingclip[x] = -1, floorclip[x] = int16_t(viewheight);
      columns.clear();
      R_SegLoopMember(SLB_N, 0, mode)(nullptr);
      ASSERT_EQ(columns.size(), size_t(rw_stopx)) << c.width;
      for (int32_t i = 0; i < rw_stopx; i++) {
        // Unsigned arithmetic lets the scale wrap as intended, where signed overflow would be
        // undefined.
        const int64_t scale = fixed_t(uint32_t(c.scale) + uint32_t(i) * uint32_t(c.step));
        const int64_t row = std::clamp<int64_t>((scale * 320 / c.width) >> 12, 0, MAXLIGHTSCALE - 1);
        ASSERT_EQ(columns[size_t(i)].colormap, lights[row]) << c.width << " " << c.scale << " column " << i;
        if (mode == SLM_32) {
          const int64_t row32 = std::clamp<int64_t>(scale * 10 / c.width, 0, MAXLIGHTSCALE32 - 1);
          ASSERT_EQ(columns[size_t(i)].light32, scalelight32[3][row32]) << c.width << " " << c.scale << " " << i;
        }
      }
    }
}

TEST_F(SegLoopTest, FloatMiddleAboveTheViewDrawsNothing) {
  rw_x = 0;
  rw_stopx = 1;
  midtexture = 1;
  rw_scalef = 65536;
  topfracf = -3.0 * heightunit;
  bottomfracf = -0.5 * heightunit;  // half a row above row 0: yh truncates to 0
  ceilingclip[0] = -1;
  floorclip[0] = 200;
  R_SegLoopMember(SLB_N, 1, SLM_8)(nullptr);
  // yl = 0, yh = 0: row 0 is inside the wall's rows and is drawn.
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(columns[0].yl, 0);
  EXPECT_EQ(columns[0].yh, 0);
  columns.clear();
  bottomfracf = -1.5 * heightunit;  // yh = -1: no row, none drawn
  ceilingclip[0] = -1;
  floorclip[0] = 200;
  R_SegLoopMember(SLB_N, 1, SLM_8)(nullptr);
  EXPECT_TRUE(columns.empty());
  // The column is closed although nothing was drawn.
  EXPECT_EQ(ceilingclip[0], 200);
  EXPECT_EQ(floorclip[0], -1);
}

TEST_F(SegLoopTest, EmptyRangeChangesNothing) {
  rw_x = rw_stopx = 40;
  // With marks and a middle texture on, a single column walked by mistake would alter the clips
  // and be noticed.
  markceiling = markfloor = true;
  midtexture = 1;
  const loopstate_t before = Save();
  for (int mode = 0; mode < 4; mode++) R_SegLoopMember(SLB_TZ, 3, mode)(nullptr);
  const loopstate_t after = Save();
  EXPECT_EQ(after.ceil, before.ceil);
  EXPECT_EQ(after.floor, before.floor);
  EXPECT_EQ(after.topfrac, before.topfrac);
  EXPECT_TRUE(columns.empty());
}

void DropEmpty(std::vector<column_t>& cols) {
  std::erase_if(cols, [](const column_t& c) { return c.yl > c.yh; });
}

// A draw seg whose clip record covers no row of any column.
struct uncoveredseg_t {
  std::vector<int16_t> top = std::vector<int16_t>(MAXWIDTH, 0x7FFF);
  std::vector<int16_t> bottom = std::vector<int16_t>(MAXWIDTH, -32768);
  clip3dfloor_t record{nullptr, top.data(), bottom.data(), nullptr};
  drawseg_t ds = [this] {
    drawseg_t d{};
    d.cliprecord = &record;
    return d;
  }();
};

TEST_F(SegLoopTest, EveryMemberFollowsThePlainWalk) {
  uncoveredseg_t uncovered;
  // A fixed seed repeats the same trials from run to run.
  std::mt19937 rng(5);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 60; trial++) {
    // A random wall over a random stretch of columns with random clips.
    rw_x = pick(0, 200);
    // May equal rw_x, so empty walls are among the trials.
    rw_stopx = rw_x + pick(0, 100);
    markceiling = pick(0, 1), markfloor = pick(0, 1), maskedtexture = pick(0, 1), segtextured = pick(0, 3) != 0;
    midtexture = pick(0, 2) == 0;
    toptexture = pick(0, 1), bottomtexture = pick(0, 1);
    heightbits = pick(9, 12);
    heightunit = 1 << heightbits;
    rw_offset = fixed_t(rng());
    rw_midtexturemid = fixed_t(rng()), rw_toptexturemid = fixed_t(rng()), rw_bottomtexturemid = fixed_t(rng());
    dc_lightnum = pick(0, 15);
    detaillevel = pick(3, 5);
    rw_scale = pick(256, 0x400000);
    rw_scalestep = pick(-2000, 2000);
    // The quarter and half offsets keep the float values off whole numbers, so that rounding is
    // put to the test.
    rw_scalef = rw_scale + 0.25, rw_scalestepf = rw_scalestep + 0.5;
    // A whole row between lo and hi plus a random fraction of one row, in units of the current
    // heightunit.
    const auto row = [&](int lo, int hi) { return int64_t(pick(lo, hi)) * heightunit + pick(0, heightunit - 1); };
    topfrac = row(-100, 150), bottomfrac = row(50, 300), pixhigh = row(-50, 150), pixlow = row(0, 250);
    topstep = pick(-heightunit, heightunit), bottomstep = pick(-heightunit, heightunit);
    pixhighstep = pick(-heightunit, heightunit), pixlowstep = pick(-heightunit, heightunit);
    topfracf = double(topfrac) - 0.5, bottomfracf = double(bottomfrac) + 0.75;
    pixhighf = double(pixhigh), pixlowf = double(pixlow) - 0.25;
    topstepf = topstep + 0.5, bottomstepf = bottomstep - 0.5, pixhighstepf = pixhighstep, pixlowstepf = pixlowstep;
    for (int32_t x = 0; x < viewwidth; x++) {
      ceilingclip[x] = int16_t(pick(-1, 60));
      floorclip[x] = int16_t(pick(120, 200));
    }
    ResetPlanes();
    const loopstate_t start = Save();
    const int64_t pixhigh0 = pixhigh, pixlow0 = pixlow;
    const double pixhighf0 = pixhighf, pixlowf0 = pixlowf;
    for (int block = 0; block < 4; block++)
      for (int kind = 0; kind < 8; kind++)
        for (int mode = 0; mode < 4; mode++) {
          // Relies on the numbering of the table: odd kinds use doubles, blocks from SLB_T on are
          // tall, and modes from SLM_32 on are 32-bit.
          const bool floatkind = kind & 1, tall = block >= SLB_T, wide = mode >= SLM_32;
          Restore(start);
          pixhigh = pixhigh0, pixlow = pixlow0, pixhighf = pixhighf0, pixlowf = pixlowf0;
          columns.clear();
          ReferenceWalk(floatkind, tall, wide);
          const loopstate_t want = Save();
          std::vector<column_t> wantcols = columns;
          Restore(start);
          pixhigh = pixhigh0, pixlow = pixlow0, pixhighf = pixhighf0, pixlowf = pixlowf0;
          columns.clear();
          segloop_t loop = R_SegLoopMember(block, kind, mode);
          const bool batched = mode == SLM_8B || mode == SLM_32B;
          std::vector<column_t> want8b = wantcols;
          if (batched) {
            // Threading is on and both queues are emptied just before the loop, so the records
            // read back come from this run alone.
            usemultithread = true;
            R_ClearWallsCache8();
            R_ClearWallsCache32();
          }
          // The draw seg goes to each kind; its record covers no row, so the clip-record kinds
          // should still match a walk that knows nothing of 3D floors.
          loop(&uncovered.ds);
          if (mode == SLM_8B) QueuedColumns(want8b);
          if (mode == SLM_32B) QueuedColumns32(want8b);
          // The clip-record kinds draw a column the 3D floor does not cover
          // as its upper range and an empty lower one.
          if (kind >= 4) {
            DropEmpty(columns);
            DropEmpty(batched ? want8b : wantcols);
          }
          const loopstate_t got = Save();
          const std::string name = R_SegLoopMemberName(loop);
          ASSERT_EQ(got.ceil, want.ceil) << name << " trial " << trial;
          ASSERT_EQ(got.floor, want.floor) << name << " trial " << trial;
          ASSERT_EQ(got.ctop, want.ctop) << name;
          ASSERT_EQ(got.cbottom, want.cbottom) << name;
          ASSERT_EQ(got.ftop, want.ftop) << name;
          ASSERT_EQ(got.fbottom, want.fbottom) << name;
          ASSERT_EQ(got.masked, want.masked) << name;
          ASSERT_EQ(columns.size(), (batched ? want8b : wantcols).size()) << name << " trial " << trial;
          for (size_t i = 0; i < columns.size(); i++) {
            column_t a = columns[i], b = batched ? want8b[i] : wantcols[i];
            // The 8-bit modes are not held to the 32-bit light or the sub-columns, so the wanted
            // values are copied over before comparing.
            if (!wide) a.light32 = b.light32, a.subcolumn = b.subcolumn, a.subcolumnraw = b.subcolumnraw;
            ASSERT_EQ(a, b) << name << " column " << i;
          }
          ASSERT_EQ(got.topfrac, want.topfrac) << name;
          ASSERT_EQ(got.topfracf, want.topfracf) << name;
          ASSERT_EQ(got.scale, want.scale) << name;
        }
  }
}

// Both ranges include the edge rows of the cover: rows 40 to 60 covered within 10 to 90 give
// 10..40 and 60..90. A cover wholly above leaves the upper range empty and starts the lower one at
// the tier's own top.
TEST(Split3DFloorRows, RangesAroundTheCoveredRows) {
  const uint8_t upper = 1, lower = 2;
  const struct {
    const char* what;
    int32_t yl, yh, top, bottom;
    int32_t yl0, yh0, yl1, yh1;
    const uint8_t* light1;
    uint8_t lowerempty;
  } cases[] = {
      {"uncovered", 10, 90, 0x7FFF, -32768, 10, 90, 1, 0, &upper, 1},
      {"covered above the tier", 10, 90, 2, 5, 10, 2, 10, 90, &lower, 0},
      {"covered below the tier", 10, 90, 95, 99, 10, 90, 99, 90, &lower, 1},
      {"covered inside", 10, 90, 40, 60, 10, 40, 60, 90, &lower, 0},
      {"a single covered row", 10, 90, 50, 50, 10, 50, 50, 90, &lower, 0},
  };
  dc_fog = false;
  dc_fog3d = true;
  for (const auto& c : cases) {
    rangepair_t<const uint8_t*> r{};
    // Starts at a value that is neither 0 nor 1, so the check fails if the split does not set it.
    uint8_t lowerempty = 9;
    // The argument order is easy to get wrong: yh comes before yl, and bottom before top.
    R_Split3DFloorRows(c.yh, c.yl, &upper, c.bottom, c.top, &lower, r, lowerempty);
    EXPECT_EQ(r.count, 2) << c.what;
    EXPECT_EQ(r.yl[0], c.yl0) << c.what;
    EXPECT_EQ(r.yh[0], c.yh0) << c.what;
    EXPECT_EQ(r.yl[1], c.yl1) << c.what;
    EXPECT_EQ(r.yh[1], c.yh1) << c.what;
    EXPECT_EQ(r.light[0], &upper) << c.what;
    EXPECT_EQ(r.light[1], c.light1) << c.what;
    // Fog follows the light: the second range has the 3D floor's fog only when it also has its
    // light.
    EXPECT_EQ(r.fog[1], c.light1 == &lower) << c.what;
    EXPECT_EQ(lowerempty, c.lowerempty) << c.what;
  }
}

TEST(TallClipRules, StoredValuesStayInRange) {
  const int32_t vh = viewheight;
  const struct {
    // Just past the view, vh + 3 is cut to vh for a ceiling but kept for a floor; 40000 does not
    // fit 16 bits, so the floor becomes -1.
    int32_t v, ceiling, floor;
  } cases[] = {{-5, -1, -1}, {-2, -1, -1}, {-1, -1, -1}, {0, 0, 0}, {vh + 3, vh, vh + 3}, {40000, vh, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(R_TallCeilingClip(c.v), c.ceiling) << c.v;
    EXPECT_EQ(R_TallFloorClip(c.v), c.floor) << c.v;
  }
}

TEST(ZBufferKeys, ColumnKeysFromTheInverseScale) {
  const struct {
    fixed_t scale;
    // The key undoes the inverse scale, so its rounding shows: for 0x400000 the truncated inverse
    // is 1023, giving 4198404, while the rounded 1024 gives 4194304.
    uint32_t even, odd;
  } cases[] = {{0x10000, 65537, 65536}, {0x8000, 32768, 32768}, {0x400000, uint32_t(65536.0 * 65536 / 1023), 4194304}};
  for (const auto& c : cases) {
    EXPECT_EQ(R_ColumnDepthKey(fixed_t(0xFFFFFFFFu / uint32_t(c.scale))), c.even) << c.scale;
    EXPECT_EQ(R_ColumnDepthKey(fixed_t(std::nearbyint(4294967296.0 / c.scale))), c.odd) << c.scale;
  }
}

// A clip-record member splits each drawn tier; the z-buffer members add an
// item per range, and the end of the frame empties every list.
TEST_F(SegLoopTest, ClipRecordMembersSplitTiersAndFeedTheZBuffer) {
  std::vector<int16_t> top(MAXWIDTH, 0x7FFF), bottom(MAXWIDTH, -32768);
  clip3dfloor_t record{nullptr, top.data(), bottom.data(), nullptr};
  drawseg_t ds{};
  ds.cliprecord = &record;
  // A second set of rows at other addresses, so a recorded colormap tells which side of the cover
  // it was lit for.
  std::vector<uint8_t> maps3d(48 * 256, 7);
  const uint8_t* lights3d[48];
  for (int i = 0; i < 48; i++) lights3d[i] = &maps3d[size_t(i) * 256];
  walllights3d = lights3d;
  rw_x = 20;
  rw_stopx = 22;
  midtexture = 1;
  midtextureheight = 128;
  rw_scale = FRACUNIT;
  rw_scalestep = 0;
  topfrac = int64_t(10) << 12;
  bottomfrac = int64_t(90) << 12;
  topstep = bottomstep = 0;
  // Starts from empty lists, so the counts below belong to this loop alone.
  R_ZBufferEndFrame();
  top[20] = 40, bottom[20] = 60;  // column 21 is not covered
  for (int32_t x = 20; x < 22; x++) ceilingclip[x] = -1, floorclip[x] = int16_t(viewheight);
  R_SegLoopMember(SLB_NZ, 4, SLM_8)(&ds);
  walllights3d = nullptr;
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>({columns[0].yl, columns[0].yh, columns[1].yl, columns[1].yh}),
            std::vector<int32_t>({10, 40, 60, 90}));
  EXPECT_EQ(columns[0].colormap, lights[16]);
  EXPECT_EQ(columns[1].colormap, lights3d[16]);
  // Column 21 has no covered row: the whole tier comes first, followed by the empty range 1..0.
  EXPECT_EQ(std::vector<int32_t>({columns[2].yl, columns[2].yh, columns[3].yl, columns[3].yh}),
            std::vector<int32_t>({10, 90, 1, 0}));
  for (int32_t x = 20; x < 22; x++) {
    // Two items even for column 21, as its empty second range is added as well.
    ASSERT_EQ(zbuffercolumns[x].count, 2) << x;
    EXPECT_EQ(zbuffercolumns[x].items[0].key, 65537u);
    EXPECT_EQ(zbuffercolumns[x].items[0].kind, ZBUFFERKIND_WALL);
  }
  R_ZBufferEndFrame();
  for (int32_t x = 0; x <= viewwidth; x++) EXPECT_EQ(zbuffercolumns[x].count, 0);

  // Under a fixed colormap both ranges take it.
  columns.clear();
  // The second 256-byte row, an address that differs from both lights[16] and lights3d[16].
  fixedcolormap = maps.data() + 256;
  for (int32_t x = 20; x < 22; x++) ceilingclip[x] = -1, floorclip[x] = int16_t(viewheight);
  walllights3d = lights3d;
  R_SegLoopMember(SLB_N, 4, SLM_8)(&ds);
  walllights3d = nullptr;
  ASSERT_EQ(columns.size(), 4u);
  for (const column_t& c : columns) EXPECT_EQ(c.colormap, fixedcolormap);
  EXPECT_EQ(zbuffercolumns[20].count, 0);  // block N adds no item
}

TEST(SegLoopNames, TheTableHoldsEveryMemberOnce) {
  std::set<std::string> names;
  std::set<segloop_t> loops;
  for (int b = 0; b < 4; b++)
    for (int k = 0; k < 8; k++)
      for (int m = 0; m < 4; m++) {
        segloop_t l = R_SegLoopMember(b, k, m);
        ASSERT_NE(l, nullptr);
        loops.insert(l);
        names.insert(R_SegLoopMemberName(l));
      }
  // 4 blocks, 8 kinds and 4 modes make 128; a function or name used twice would leave its set
  // smaller.
  EXPECT_EQ(loops.size(), 128u);
  EXPECT_EQ(names.size(), 128u);
  EXPECT_STREQ(R_SegLoopMemberName(R_SegLoopMember(SLB_N, 3, SLM_32B)), "R_RenderSegLoop_N_K3_32B");
  EXPECT_STREQ(R_SegLoopMemberName(R_SegLoopMember(SLB_TZ, 7, SLM_8)), "R_RenderSegLoop_TZ_K7_8");
}

}  // namespace
