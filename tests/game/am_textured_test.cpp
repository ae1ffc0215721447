// The textured automap on small levels built in memory: which subsectors
// are filled at each reveal level, the light and fog tables, the texel
// mapping, the frame's edge columns and missing flats.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base/m_defaults.h"
#include "game/am_fixture.h"
#include "resources/screens_fixture.h"
#include "support/capture.h"

namespace {

// Fills the subsectors of small made-up levels with floor textures and reads single pixels back.
// SetUp sets the frame size and a window of one pixel per map unit by hand, without opening the
// automap, so At can turn a map point straight into a pixel. The tests build a level, install it,
// clear the screen, call AM_DrawTexturedAutomap and compare with values that the made-up flats and
// light tables make predictable. A pixel still at 255 was not filled, and the sampled texels and
// shades avoid that value.
constexpr uint8_t kBackground = 255;

class TexturedAutomap : public ::testing::Test {
 protected:
  void SetUp() override {
    am_fw = 320;
    am_fh = 169;
    am_reveal = 0;
    allowautomaprotate = false;
    usemultithread = false;
    amtest::PlacePlayer(body, 160, 80);
    amtest::PlaceWindow(0, 0, 1);
    Clear();
  }
  void TearDown() override {
    am_player = nullptr;
    players[0] = player_t();
  }
  void Clear() { std::fill(screens[0].data, screens[0].data + 320 * 200, kBackground); }
  // The pixel over map point (x, y) at one pixel per map unit.
  uint8_t At(int x, int y) const { return screens[0].data[(169 - y) * 320 + x]; }
  uint8_t Pixel(int x, int y) const { return screens[0].data[y * 320 + x]; }
  // A square subsector of side 40 at (x, y) whose sides lie on the given
  // lines (-1: partition only), sharing the level's vertices by position.
  int Square(int x, int y, int sector, const std::vector<int>& sidelines) {
    const int a = Vertex(x, y), b = Vertex(x + 40, y), c = Vertex(x + 40, y + 40), d = Vertex(x, y + 40);
    return level.polygon({a, b, c, d}, sidelines, sector);
  }
  int Vertex(int x, int y) {
    // Reusing a vertex lets two squares share an edge: those at x 10 and x 50 both use (50, 10)
    // and (50, 50), which is how a partition side finds its neighbour.
    for (size_t i = 0; i < level.v.size(); i++)
      if (level.v[i].x == x * 65536 && level.v[i].y == y * 65536) return int(i);
    return level.vertex(x, y);
  }
  int Line(int sector, uint16_t flags) {
    // All these lines lie on the same spot, far outside the window. Only their flags matter here,
    // since the segs carry the shape.
    const int a = Vertex(1000, 1000), b = Vertex(1001, 1000);
    return level.line(a, b, sector, -1, flags);
  }

  screentest::Screens scr{320, 200};
  amtest::TextureSource source;
  amtest::Level level;
  mobj_t body;
};

TEST_F(TexturedAutomap, WhichSubsectorsFillAtEachRevealLevel) {
  const int plain = level.sector(255, 1);
  const int fog = level.sector(255, 1, SF_FOG);
  const int seen = Line(plain, ML_MAPPED), unseen = Line(plain, 0);
  const int ignored = Line(plain, ML_MAPPED | ML_AUTOMAPIGNORE);
  const int seenfog = Line(fog, ML_MAPPED);
  constexpr int P = -1;
  struct Region {
    const char* what;
    int x, y;
    bool reveal0, reveal1;  // filled
  };
  // At reveal 0 a subsector needs a seen line of its own or a partition shared with a seen one,
  // and an ignored line does no harm. From reveal 1 on, being seen no longer counts, but an
  // ignored line keeps the subsector empty.
  const std::vector<Region> regions = {
      {"seen", 10, 10, true, true},
      {"partition neighbour of a seen one", 50, 10, true, true},
      {"unseen", 100, 10, false, true},
      {"seen, touching an ignored line", 150, 10, true, false},
      {"two segs", 200, 10, false, false},
      {"partition only, alone", 250, 10, false, true},
      {"seen fog", 10, 100, true, true},
      {"partition neighbour of seen fog", 50, 100, true, true},
  };
  Square(10, 10, plain, {seen, P, unseen, unseen});
  Square(50, 10, fog, {unseen, unseen, unseen, P});
  Square(100, 10, plain, {unseen, unseen, unseen, unseen});
  Square(150, 10, plain, {seen, ignored, unseen, unseen});
  {
    // Both segs lie on the seen line, so only their number can keep this one empty: two segs
    // enclose no area.
    const int first = int(level.sg.size());
    level.seg(Vertex(200, 10), Vertex(240, 10), seen, plain);
    level.seg(Vertex(240, 10), Vertex(240, 50), seen, plain);
    level.subsector(first, 2, plain);
  }
  Square(250, 10, plain, {P, P, P, P});
  Square(10, 100, fog, {seenfog, P, unseen, unseen});
  Square(50, 100, fog, {unseen, unseen, unseen, P});
  level.install();
  for (int reveal : {0, 1, 2}) {
    SCOPED_TRACE(reveal);
    am_reveal = reveal;
    Clear();
    AM_DrawTexturedAutomap();
    for (const Region& r : regions) {
      SCOPED_TRACE(r.what);
      const uint8_t p = At(r.x + 20, r.y + 20);
      EXPECT_EQ(p != kBackground, reveal == 0 ? r.reveal0 : r.reveal1);
    }
    // Light 255 is row 0; fog sectors take FOGMAP in the first pass and
    // COLORMAP in the second (flat 1's texel is the map x & 63).
    EXPECT_EQ(At(30, 120), 200);
    // Column 70 has texel 70 - 64 = 6. At reveal 0 this square is reached through the partition
    // and filled in the second pass, so it shows 6; from reveal 1 on the first pass fills it and
    // the fog table gives 200.
    EXPECT_EQ(At(70, 120), reveal == 0 ? 70 & 63 : 200);
    EXPECT_EQ(At(70, 30), reveal == 0 ? 70 & 63 : 200);
    EXPECT_EQ(At(30, 30), 30 & 63);
  }
}

TEST_F(TexturedAutomap, SectorLightChoosesTheRow) {
  struct Case {
    int light;
    uint32_t flags;
    int value;  // at map x 10 (texel 10)
  };
  // The row is 31 minus light / 8, with the light first held to 0..255. Light 160 gives 31 - 20 =
  // row 11 and value 10 + 88 = 98; light 8 gives row 30, and 250 wraps to -6 here and back to 250
  // in the cast below. Fog gives 200 plus the row.
  for (const Case& c : {Case{255, 0, 10}, Case{0, 0, 10 + 8 * 31 - 256}, Case{160, 0, 10 + 8 * 11},
                        Case{7, 0, 10 + 8 * 31 - 256}, Case{8, 0, 10 + 8 * 30 - 256}, Case{400, 0, 10},
                        Case{-20, 0, 10 + 8 * 31 - 256}, Case{255, SF_FOG, 200}, Case{0, SF_FOG, 231}}) {
    SCOPED_TRACE(c.light);
    amtest::Level l;
    const int s = l.sector(c.light, 1, c.flags);
    const int a = l.vertex(0, 0), b = l.vertex(64, 0), cc = l.vertex(64, 64), d = l.vertex(0, 64);
    const int seen = l.line(a, b, s, -1, ML_MAPPED);
    l.polygon({a, b, cc, d}, {seen, seen, seen, seen}, s);
    l.install();
    Clear();
    AM_DrawTexturedAutomap();
    EXPECT_EQ(At(10, 30), uint8_t(c.value));
  }
}

TEST_F(TexturedAutomap, TexelsFollowTheMapAndTheFloorOffsets) {
  struct Case {
    const char* what;
    int16_t flat;
    int xoffs, yoffs;  // map units
    int (*texel)(int x, int y);  // at frame column x, row y
  };
  // u grows with map x, while v runs against map y. Row 168 is map y 1, so v is 63 - 1 = 62; a y
  // offset of 9 makes it 71, which wraps to 7. In the 128 x 128 flat u + v is at most 254, so no
  // texel looks like the background.
  const Case cases[] = {
      {"u along x", 1, 0, 0, [](int x, int) { return x & 63; }},
      {"v against y", 2, 0, 0, [](int, int y) { return 63 - ((169 - y) & 63); }},
      {"x offset", 1, 5, 0, [](int x, int) { return (x + 5) & 63; }},
      {"y offset", 2, 0, 9, [](int, int y) { return (63 - ((169 - y) & 63) + 9) & 63; }},
      {"128 x 128", 9, 0, 0, [](int x, int y) { return (x & 127) + (127 - ((169 - y) & 127)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    amtest::Level l;
    const int s = l.sector(255, c.flat);
    l.sec[size_t(s)].floor_xoffs = c.xoffs * 65536;
    l.sec[size_t(s)].floor_yoffs = c.yoffs * 65536;
    // Larger than the window on every side.
    const int a = l.vertex(-50, -50), b = l.vertex(400, -50), cc = l.vertex(400, 300), d = l.vertex(-50, 300);
    const int seen = l.line(a, b, s, -1, ML_MAPPED);
    l.polygon({a, b, cc, d}, {seen, seen, seen, seen}, s);
    l.install();
    Clear();
    AM_DrawTexturedAutomap();
    // Wrong pixels are counted so that a bad mapping gives one failure instead of one for each of
    // the 53742 pixels.
    int wrong = 0;
    for (int y = 0; y < 169; y++)
      for (int x = 1; x < 319; x++) wrong += Pixel(x, y) != uint8_t(c.texel(x, y));
    EXPECT_EQ(wrong, 0);
    // The first and the last column and the rows below the frame keep the
    // background.
    for (int y = 0; y < 200; y++) {
      EXPECT_EQ(Pixel(0, y), kBackground);
      EXPECT_EQ(Pixel(319, y), kBackground);
    }
    for (int x = 0; x < 320; x++) EXPECT_EQ(Pixel(x, 169), kBackground);
  }
}

TEST_F(TexturedAutomap, AMissingFlatLeavesItsFloorsWithOneWarning) {
  // Two sectors share the missing flat and the map is drawn twice, so a warning per sector or per
  // frame would show up as a repeat.
  const int missing = level.sector(255, 7), other = level.sector(255, 7), fine = level.sector(255, 1);
  const int seen = Line(fine, ML_MAPPED);
  Square(10, 10, missing, {seen, seen, seen, seen});
  Square(60, 10, other, {seen, seen, seen, seen});
  Square(110, 10, fine, {seen, seen, seen, seen});
  level.install();
  PrintCapture capture;
  AM_DrawTexturedAutomap();
  AM_DrawTexturedAutomap();
  EXPECT_EQ(At(30, 30), kBackground);
  EXPECT_EQ(At(80, 30), kBackground);
  EXPECT_EQ(At(130, 30), 130 & 63);
  const std::string out = capture.take();
  const std::string warning = "AM_DrawTexturedAutomap(): flat FLAT7 has no picture";
  EXPECT_NE(out.find(warning), std::string::npos) << out;
  // The first and last finds agree when the text occurs once. They would also agree if it never
  // occurred, which the check before this one rules out.
  EXPECT_EQ(out.find(warning), out.rfind(warning)) << out;
}

TEST_F(TexturedAutomap, BandsSplitTheFrameByProcessorCount) {
  struct Case {
    int processors, bands;
  };
  // The count is held between 2 and 14, also when the processor count is 0.
  for (const Case& c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{8, 8}, Case{14, 14}, Case{64, 14}}) {
    SCOPED_TRACE(c.processors);
    const int n = AM_BandCount(c.processors);
    ASSERT_EQ(n, c.bands);
    // The columns rarely divide evenly: 333 leaves 331 to fill, and 14 bands of 23 cover only 322.
    // The bands still have to meet without gaps, because end is one past a band's last column and
    // the next band starts there.
    for (int fw : {320, 1920, 333}) {
      // Consecutive bands from column 1 to fw - 2.
      int next = 1;
      for (int k = 0; k < n; k++) {
        const amband_t b = AM_Band(k, n, fw);
        EXPECT_EQ(b.first, next);
        EXPECT_GT(b.end, b.first);
        next = b.end;
      }
      EXPECT_EQ(next, fw - 1);
    }
  }
}

}  // namespace
