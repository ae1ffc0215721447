#include "renderer/r_trans8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>
#include <vector>
#include <string>

#include "Base/m_defaults.h"
#include "renderer/r_blend.h"
#include "renderer/r_nearestgrid.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

TEST(NearestColor, AgreesWithThePlainSearch) {
  std::mt19937 rng(7);
  for (int round = 0; round < 6; round++) {
    uint32_t colors[256];
    // Coarse channel values give many equal distances and repeated colours,
    // where the lower index must win.
    const uint32_t step = round < 3 ? 64 : 1;
    for (uint32_t& c : colors) c = (rng() % 256 / step * step) << 16 | (rng() % 256 / step * step) << 8 | (rng() % 256 / step * step);
    const TNearestColor nearest(colors);
    for (int q = 0; q < 4000; q++) {
      const int32_t r = int32_t(rng() % 256), g = int32_t(rng() % 256), b = int32_t(rng() % 256);
      const int32_t except = q % 3 == 0 ? int32_t(rng() % 256) : -1;
      const int32_t want = R_NearestColorExhaustive(colors, r, g, b, except);
      ASSERT_EQ(nearest.Find(r, g, b, except), want) << round << " " << r << "," << g << "," << b << " except " << except;
      // A hint, near or far or the excluded index, changes nothing.
      for (int32_t hint : {int32_t(rng() % 256), want, except})
        ASSERT_EQ(nearest.Find(r, g, b, except, hint), want) << round << " hint " << hint;
    }
    // Every palette colour finds itself or an earlier copy of itself.
    for (int i = 0; i < 256; i++) {
      const int32_t found = nearest.Find(int32_t(colors[i] >> 16), int32_t((colors[i] >> 8) & 255), int32_t(colors[i] & 255));
      ASSERT_LE(found, i);
      ASSERT_EQ(colors[found], colors[i]);
    }
  }
}

// Tables of few colours, each repeated many times (a colormap's tinted
// palette): the excluded index hands over to its next copy.
TEST(NearestColor, RepeatedColoursKeepThePlainAnswers) {
  struct Case {
    const char* what;
    uint32_t (*color)(int i);
  };
  const Case cases[] = {
      {"one colour", [](int) { return 0x102030u; }},
      {"three colours cycling", [](int i) { return i % 3 == 0 ? 0xFF0000u : i % 3 == 1 ? 0x00FF00u : 0x0000FFu; }},
      {"two colours, the second from index 200", [](int i) { return i < 200 ? 0x404040u : 0x808080u; }},
      {"same red, other green", [](int i) { return 0x800000u | uint32_t(i % 4) << 14; }},
  };
  for (const Case& c : cases) {
    uint32_t colors[256];
    for (int i = 0; i < 256; i++) colors[i] = c.color(i);
    const TNearestColor nearest(colors);
    for (int32_t except : {-1, 0, 1, 2, 199, 200, 255})
      for (int32_t r = 0; r < 256; r += 51)
        for (int32_t g = 0; g < 256; g += 85)
          for (int32_t b = 0; b < 256; b += 85)
            ASSERT_EQ(nearest.Find(r, g, b, except), R_NearestColorExhaustive(colors, r, g, b, except))
                << c.what << " " << r << "," << g << "," << b << " except " << except;
  }
}

// The whole grid at both offsets the tables use, for tables of many random
// colours, coarse colours with ties, a few repeated colours, greys, one
// colour, colours at and between grid values, and colours along a line.
TEST(NearestColor, GridAgreesWithThePlainSearchAtEveryPoint) {
  std::mt19937 rng(11);
  const struct {
    const char* what;
    uint32_t (*color)(int i, uint32_t random);
  } cases[] = {
      {"random", [](int, uint32_t x) { return x & 0xFFFFFFu; }},
      {"coarse", [](int, uint32_t x) { return (x & 0xC0C0C0u) | 0x080808u; }},
      {"five repeated", [](int, uint32_t x) { return (x % 5) * 0x313131u; }},
      {"greys, last first", [](int i, uint32_t) { return uint32_t(255 - i) * 0x010101u; }},
      {"one colour", [](int, uint32_t) { return 0x7F1020u; }},
      // Channels on grid values and halfway between: many points lie as near
      // to several colours, in no order of index.
      {"on and between grid values", [](int, uint32_t x) { return (x & 0x1F1F1Fu) * 8 + (x >> 24 & 1) * 0x040404u; }},
      {"four levels a channel", [](int, uint32_t x) { return (x & 0x030303u) * 0x40 + 0x202020u; }},
      {"random greys and a red", [](int i, uint32_t x) { return i == 1 ? 0xFF0000u : (x & 255) * 0x010101u; }},
      {"along a slanted line", [](int, uint32_t x) { return (x & 255) * 0x010203u & 0xFFFFFFu; }},
  };
  std::vector<uint8_t> grid(RGBCUBESIZE);
  for (const auto& c : cases) {
    uint32_t colors[256];
    for (int i = 0; i < 256; i++) colors[i] = c.color(i, uint32_t(rng()));
    for (int32_t offset : {0, 4}) {
      R_NearestColorGrid(colors, offset, grid.data());
      for (int32_t e = 0; e < RGBCUBESIZE; e++)
        ASSERT_EQ(grid[size_t(e)], R_NearestColorExhaustive(colors, (e >> 10) * 8 + offset, ((e >> 5) & 31) * 8 + offset,
                                                            (e & 31) * 8 + offset))
            << c.what << " offset " << offset << " entry " << e;
    }
  }
}

class Trans8Test : public testing::Test {
 protected:
  // PLAYPAL of `count` palettes: palette p is the fixture palette with its
  // channels shifted by 2p (clamped).
  static std::string Playpal(int count) {
    std::string out;
    const std::string base = RendererLumps()[0].second;
    for (int p = 0; p < count; p++)
      for (int i = 0; i < 768; i++) out += char(std::min(255, uint8_t(base[size_t(i)]) + 2 * p));
    return out;
  }
  void Start(int palettes) {
    env.Start(RendererLumpsWith({{"PLAYPAL", Playpal(palettes)}}));
    playpallump = -2;
    R_InitTrans8Tables();
  }
  void TearDown() override {
    R_FreeTrans8Tables();
    videomode32 = false;
    usegamma = 0;
  }
  const uint32_t* Base() {
    static uint32_t colors[256];
    const uint8_t* g = gammatable[0];
    const std::string pal = Playpal(1);
    for (int i = 0; i < 256; i++)
      colors[i] = uint32_t(g[uint8_t(pal[size_t(3 * i)])]) << 16 | uint32_t(g[uint8_t(pal[size_t(3 * i + 1)])]) << 8 |
                  g[uint8_t(pal[size_t(3 * i + 2)])];
    return colors;
  }
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
};

TEST_F(Trans8Test, AlphaChoosesTheLevel) {
  Start(1);
  const struct {
    int32_t alpha, level;
  } cases[] = {{-5, 0}, {0, 0}, {0x1FFF, 0}, {0x2000, 1}, {0x8000, 4}, {0xFFFF, 7}, {0x10000, 8}, {0x13333, 8}, {0x7FFFFFFF, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(R_GetTrans8Table(c.alpha) - R_GetTrans8Table(0), c.level << 16) << c.alpha;
    EXPECT_EQ(R_GetAdditive8Table(c.alpha) - R_GetAdditive8Table(0), c.level << 16) << c.alpha;
    EXPECT_EQ(R_GetSubtractive8Table(c.alpha) - R_GetSubtractive8Table(0), c.level << 16) << c.alpha;
  }
  // The 2D layer's table and the sprites' half blend are these tables.
  EXPECT_EQ(R_GetTransparency8Table(0x8000), R_GetTrans8Table(0x8000));
  EXPECT_EQ(avgtable8, R_GetTrans8Table(0x8000));
}

TEST_F(Trans8Test, BlendEntriesAreTheNearestColours) {
  Start(1);
  const uint32_t* c = Base();
  const uint8_t* add0 = R_GetAdditive8Table(0);
  const uint8_t* add1 = R_GetAdditive8Table(0x2000);
  const uint8_t* sub1 = R_GetSubtractive8Table(0x2000);
  for (int b = 0; b < 256; b++) {
    ASSERT_EQ(c[add0[7 * 256 + b]], c[b]);  // level 0 adds nothing
    for (int s = 0; s < 256; s += 5) {
      ASSERT_NE(add1[s * 256 + b], b) << s << " " << b;
      ASSERT_NE(sub1[s * 256 + b], b) << s << " " << b;
    }
  }
  // Spot checks against the plain search: a half blend, a full additive,
  // a subtractive level 3.
  const struct {
    int s, b;
  } pairs[] = {{1, 0}, {200, 17}, {255, 255}, {64, 1}, {3, 250}};
  for (const auto& p : pairs) {
    auto ch = [&](int i, int sh) { return int32_t((c[i] >> sh) & 255); };
    int32_t v[3], a[3], d[3];
    for (int k = 0; k < 3; k++) {
      const int sh = 16 - 8 * k;
      v[k] = (ch(p.s, sh) * 32768 + ch(p.b, sh) * 32767) >> 16;
      a[k] = std::min(255, ch(p.b, sh) + ch(p.s, sh));
      d[k] = std::max(0, ch(p.b, sh) - ((3 * ch(p.s, sh)) >> 3));
    }
    EXPECT_EQ(R_GetTrans8Table(0x8000)[p.s * 256 + p.b], R_NearestColorExhaustive(c, v[0], v[1], v[2]));
    EXPECT_EQ(R_GetAdditive8Table(0x10000)[p.s * 256 + p.b], R_NearestColorExhaustive(c, a[0], a[1], a[2]));
    EXPECT_EQ(R_GetSubtractive8Table(0x6000)[p.s * 256 + p.b], R_NearestColorExhaustive(c, d[0], d[1], d[2], p.b));
  }
}

// The tables are filled when first asked for: drawers asking for the same
// one at once all get the whole table, the nearest colour of every pair.
TEST_F(Trans8Test, ATableAskedForByDrawersAtOnceIsWholeForEach) {
  Start(1);
  const uint32_t* c = Base();
  const uint8_t* got[4] = {};
  std::vector<std::thread> drawers;
  for (int i = 0; i < 4; i++) drawers.emplace_back([&got, i] { got[i] = R_GetAdditive8Table(0x4000); });
  for (std::thread& t : drawers) t.join();
  ASSERT_NE(got[0], nullptr);
  for (int i = 1; i < 4; i++) EXPECT_EQ(got[i], got[0]);
  for (int s = 0; s < 256; s++)
    for (int b = 0; b < 256; b++) {
      int32_t a[3];
      for (int k = 0; k < 3; k++) {
        const int sh = 16 - 8 * k;
        a[k] = std::min<int32_t>(255, int32_t((c[b] >> sh) & 255) + ((2 * int32_t((c[s] >> sh) & 255)) >> 3));
      }
      ASSERT_EQ(got[0][s * 256 + b], R_NearestColorExhaustive(c, a[0], a[1], a[2], b)) << s << " " << b;
    }
}

TEST_F(Trans8Test, ShownPalettesReuseTheirCubes) {
  Start(14);
  EXPECT_EQ(R_NumPaletteRecords(), 14);
  EXPECT_EQ(rgbcube8, R_PaletteRecordCube(0, 0));
  const std::string pal = Playpal(14);
  videomode32 = false;
  for (int gamma : {0, 3}) {
    usegamma = gamma;
    I_SetPalette(reinterpret_cast<const uint8_t*>(pal.data()) + 768 * 5);
    R_UpdateRGBCube();
    EXPECT_EQ(rgbcube8, R_PaletteRecordCube(5, gamma)) << gamma;
    // A record's cube is filled when it is first shown.
    uint32_t shown[256];
    for (int i = 0; i < 256; i++) shown[i] = basepalette32[i] & 0xFFFFFFu;
    for (int e : {0, 777, 20000, 32767})
      EXPECT_EQ(rgbcube8[e], R_NearestColorExhaustive(shown, (e >> 10) * 8 + 4, ((e >> 5) & 31) * 8 + 4, (e & 31) * 8 + 4))
          << gamma << " " << e;
  }
  // A palette no record holds gets a cube of its own.
  std::string odd = pal.substr(0, 768);
  odd[30] = char(99);
  I_SetPalette(reinterpret_cast<const uint8_t*>(odd.data()));
  R_UpdateRGBCube();
  const uint8_t* own = rgbcube8;
  for (int p = 0; p < 14; p++) EXPECT_NE(own, R_PaletteRecordCube(p, 3));
  uint32_t colors[256];
  for (int i = 0; i < 256; i++) colors[i] = basepalette32[i] & 0xFFFFFFu;
  for (int e : {0, 1000, 12345, 32767})
    EXPECT_EQ(own[e], R_NearestColorExhaustive(colors, (e >> 10) * 8 + 4, ((e >> 5) & 31) * 8 + 4, (e & 31) * 8 + 4)) << e;
  // 32-bit frames leave the cube alone.
  videomode32 = true;
  I_SetPalette(reinterpret_cast<const uint8_t*>(pal.data()));
  R_UpdateRGBCube();
  EXPECT_EQ(rgbcube8, own);
}

TEST_F(Trans8Test, FreedTablesAreGoneForEveryReader) {
  Start(1);
  addtable8 = R_GetAdditive8Table(0x4000);
  R_FreeTrans8Tables();
  EXPECT_EQ(R_GetTrans8Table(0x8000), nullptr);
  EXPECT_EQ(avgtable8, nullptr);
  EXPECT_EQ(addtable8, nullptr);
  // The 2D layer falls back on its own table.
  EXPECT_NE(R_GetTransparency8Table(0x8000), nullptr);
}

TEST(IntensityCurve, CurveSearchAndTintCube) {
  R_InitColormapIntensityCurve();
  EXPECT_EQ(R_CurveValue(0), 0.0);
  EXPECT_EQ(R_CurveValue(255), 256.0);
  EXPECT_EQ(R_CurveValue(64), 1.0);
  for (int i = 1; i < 256; i++) ASSERT_GT(R_CurveValue(i), R_CurveValue(i - 1)) << i;
  const struct {
    double x;
    int32_t index;
  } cases[] = {{-1, 0}, {0, 0}, {300, 255}, {1.0, 64}, {R_CurveValue(200), 200},
               {(R_CurveValue(100) + R_CurveValue(101)) / 2, 101}, {R_CurveValue(100) + 1e-9, 100}};
  for (const auto& c : cases) EXPECT_EQ(R_CurveIndexOf(c.x), c.index) << c.x;
  EXPECT_EQ(R_CurveRatioIndex(100, 0), 0);
  EXPECT_EQ(R_CurveRatioIndex(0, 1), R_CurveIndexOf(1.0));
  // Every colour tinted to one: channels follow it through the curve.
  uint32_t tinted[256];
  for (uint32_t& t : tinted) t = 0x804020u;
  std::vector<uint32_t> cube(RGBCUBESIZE);
  R_BuildTintCube(cube.data(), tinted);
  EXPECT_EQ(cube[16 * 1024 + 16 * 32 + 16], 0x804020u);
  EXPECT_EQ(cube[0], 0u);
}

// Every entry of a tint cube takes the colour the plain search finds for its
// grid point, through the intensity curve, for tables of many colours, few
// colours, ties and greys.
TEST(IntensityCurve, TintCubeEntriesTakeThePlainNearestColour) {
  R_InitColormapIntensityCurve();
  uint32_t seed = 99;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::vector<uint32_t> many(256), few(256), ties(256), greys(256);
  for (uint32_t& c : many) c = next() & 0xFFFFFF;
  for (uint32_t& c : few) c = (next() % 5) * 0x303030u + 0x001020u;
  // Reds 4 below and 4 above a grid step lie as near to it: the lower index wins.
  for (size_t i = 0; i < 256; i++) {
    const uint32_t step = 8 * (1 + uint32_t(i / 2 % 31));
    ties[i] = (i % 2 ? step + 4 : step - 4) << 16 | 0x2020;
  }
  for (size_t i = 0; i < 256; i++) greys[i] = uint32_t(255 - i) * 0x010101u;
  const struct {
    const char* what;
    const std::vector<uint32_t>& colors;
  } cases[] = {{"many", many}, {"few", few}, {"ties", ties}, {"greys", greys}};
  const auto channel = [](int32_t v, int32_t a) {
    const long x = std::lround(v * R_CurveValue(R_CurveRatioIndex(v, a)));
    return uint32_t(std::clamp<long>(x, 0, 255));
  };
  std::vector<uint32_t> cube(RGBCUBESIZE);
  for (const auto& c : cases) {
    R_BuildTintCube(cube.data(), c.colors.data());
    for (int32_t e = 0; e < RGBCUBESIZE; e++) {
      const int32_t v[3] = {(e >> 10) * 8, ((e >> 5) & 31) * 8, (e & 31) * 8};
      const uint32_t a = c.colors[size_t(R_NearestColorExhaustive(c.colors.data(), v[0], v[1], v[2]))];
      const uint32_t want = channel(v[0], int32_t(a >> 16 & 255)) << 16 | channel(v[1], int32_t(a >> 8 & 255)) << 8 |
                            channel(v[2], int32_t(a & 255));
      ASSERT_EQ(cube[size_t(e)], want) << c.what << " entry " << e;
    }
  }
}

}  // namespace
