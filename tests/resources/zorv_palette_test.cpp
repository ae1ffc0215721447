#include "resources/zorv_palette.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

std::vector<uint8_t> GreyRamp() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; i++) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = uint8_t(i);
  return p;
}

TEST(ZorvPalette, SixBitPalettesAreWidenedOnlyWhenNoByteReaches64) {
  std::vector<uint8_t> six(768, 0);
  six[0] = 63;
  six[767] = 1;
  ZORV_ExpandPalette(six.data());
  EXPECT_EQ(six[0], 252);
  EXPECT_EQ(six[767], 4);

  std::vector<uint8_t> eight(768, 10);
  eight[500] = 64;
  ZORV_ExpandPalette(eight.data());
  EXPECT_EQ(eight[0], 10);
  EXPECT_EQ(eight[500], 64);
}

TEST(ZorvPalette, FadesTruncateTowardZero) {
  std::vector<uint8_t> src(768, 100), dst(768);
  ZORV_FadePalette(src.data(), dst.data(), 0, 255, 100, 1, 9);
  EXPECT_EQ(dst[0], 89);   // 100 - 100/9, not 88
  EXPECT_EQ(dst[1], 117);  // 100 + 155/9
  EXPECT_EQ(dst[2], 100);
}

TEST(ZorvPalette, NearestColor) {
  std::vector<uint8_t> p(768, 255);  // all white but entry 7
  p[21] = 30;
  p[22] = 40;
  p[23] = 50;
  EXPECT_EQ(ZORV_NearestColor(30, 40, 50, 255, 0, p.data()), 7);    // exact
  EXPECT_EQ(ZORV_NearestColor(31, 40, 50, 255, 0, p.data()), 7);    // close
  EXPECT_EQ(ZORV_NearestColor(0, 0, 0, 255, 0, p.data()), 0);       // black: nothing below the bound
  EXPECT_EQ(ZORV_NearestColor(5, 5, 5, 255, 0, p.data()), 0);       // far from everything
  EXPECT_EQ(ZORV_NearestColor(250, 250, 250, 255, 0, p.data()), 0); // first of equal distances
  EXPECT_EQ(ZORV_NearestColor(250, 250, 250, 255, 3, p.data()), 3);
}

TEST(ZorvPalette, PalettesAndColormapOfAGreyRamp) {
  std::vector<uint8_t> pal = GreyRamp(), pals(ZORV_PALETTESBYTES), cmap(ZORV_COLORMAPBYTES, 0xAA);
  ZORV_MakePalettesAndColormap(pal.data(), pals.data(), cmap.data());
  // Palette 0 is the palette; 1..8 toward red in ninths; 9..12 toward gold
  // in eighths; 13 toward green 256; 14..21 toward green in ninths.
  EXPECT_EQ(std::vector<uint8_t>(pals.begin(), pals.begin() + 768), pal);
  const auto at = [&](int palette, int color, int ch) { return int(pals[palette * 768 + color * 3 + ch]); };
  EXPECT_EQ(at(1, 0, 0), 255 / 9);
  EXPECT_EQ(at(8, 200, 0), 200 + 55 * 8 / 9);
  EXPECT_EQ(at(8, 200, 1), 200 - 200 * 8 / 9);
  EXPECT_EQ(at(9, 0, 1), 186 / 8);
  EXPECT_EQ(at(12, 0, 2), 69 * 4 / 8);
  EXPECT_EQ(at(13, 0, 1), 32);  // 256 / 8
  EXPECT_EQ(at(13, 255, 1), 255);
  EXPECT_EQ(at(14, 0, 1), 28);  // 255 / 9
  EXPECT_EQ(at(21, 90, 1), 90 + 165 * 8 / 9);
  EXPECT_EQ(at(21, 90, 0), 90 - 90 * 8 / 9);

  // Light rows: every grey exists, so entry c of row r is the grey itself.
  for (int row : {0, 1, 16, 31})
    for (int c : {0, 1, 100, 255}) EXPECT_EQ(cmap[row * 256 + c], ((32 - row) * c + 16) / 32) << row << " " << c;
  // Inverse row and the black row.
  EXPECT_EQ(cmap[32 * 256 + 0], 255);
  EXPECT_EQ(cmap[32 * 256 + 128], 127);
  EXPECT_EQ(cmap[32 * 256 + 255], 0);
  for (int c = 0; c < 256; c++) EXPECT_EQ(cmap[33 * 256 + c], 0);
}

TEST(ZorvPalette, SixBitGamePaletteIsExpandedBeforeTheTables) {
  std::vector<uint8_t> pal(768), pals(ZORV_PALETTESBYTES), cmap(ZORV_COLORMAPBYTES);
  for (int i = 0; i < 64; i++) pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = uint8_t(i);
  ZORV_MakePalettesAndColormap(pal.data(), pals.data(), cmap.data());
  EXPECT_EQ(pal[63 * 3], 252);
  EXPECT_EQ(pals[63 * 3], 252);
  // Row 31 at 1/32 light: grey 252 becomes 8, which is entry 2 (8 = 2 * 4).
  EXPECT_EQ(cmap[31 * 256 + 63], 2);
  EXPECT_EQ(cmap[0 * 256 + 63], 63);
}

TEST(ZorvPalette, TranslationMapsEachColourOfBToItsNearestInA) {
  std::vector<uint8_t> a = GreyRamp(), b(768, 0);
  for (int i = 0; i < 256; i++) {
    b[i * 3] = uint8_t(255 - i);
    b[i * 3 + 1] = uint8_t(255 - i);
    b[i * 3 + 2] = uint8_t(255 - i);
  }
  std::array<uint8_t, 256> t{};
  ZORV_MakeTranslation(a.data(), b.data(), t.data());
  for (int i = 0; i < 256; i++) EXPECT_EQ(t[i], 255 - i);
}

}  // namespace

namespace {

struct palettecase_t {
  const char* what;
  std::vector<uint8_t> palette;
};

// Palettes whose tables meet exact matches, ties between equal entries and
// colours with nothing below the search's bound.
std::vector<palettecase_t> TablePalettes() {
  std::vector<uint8_t> repeated(768), scattered(768), dark(768), sixbit(768);
  uint32_t seed = 99;
  for (int i = 0; i < 256; i++) {
    const int k = i % 12;  // 12 colours, each about 21 times
    repeated[size_t(i * 3)] = uint8_t(k * 21);
    repeated[size_t(i * 3 + 1)] = uint8_t(250 - k * 19);
    repeated[size_t(i * 3 + 2)] = uint8_t(k * k);
    for (int ch = 0; ch < 3; ch++) {
      seed = seed * 1103515245u + 12345u;
      scattered[size_t(i * 3 + ch)] = uint8_t(seed >> 16);
      dark[size_t(i * 3 + ch)] = uint8_t(200 + (seed >> 20) % 56);  // no dark colours at all
      sixbit[size_t(i * 3 + ch)] = uint8_t((i * (ch + 3)) % 64);
    }
  }
  // Black only at 77 and 200: black itself, at a bound of 0, is found at 77.
  std::vector<uint8_t> lateblack(768, 100);
  for (int i : {77, 200}) lateblack[size_t(i * 3)] = lateblack[size_t(i * 3 + 1)] = lateblack[size_t(i * 3 + 2)] = 0;
  return {{"grey ramp", GreyRamp()},        {"black late", lateblack},     {"repeated colours", repeated},
          {"scattered colours", scattered}, {"only bright colours", dark}, {"six-bit", sixbit}};
}

}  // namespace

TEST(ZorvPalette, TablesHoldThePlainSearchsAnswers) {
  // Each colour-map entry and each translation entry is the plain nearest
  // colour search's answer for its colour, however the tables get there.
  const std::vector<palettecase_t> cases = TablePalettes();
  for (const palettecase_t& c : cases) {
    std::vector<uint8_t> pal = c.palette;
    std::vector<uint8_t> palettes(ZORV_PALETTESBYTES), colormap(ZORV_COLORMAPBYTES);
    ZORV_MakePalettesAndColormap(pal.data(), palettes.data(), colormap.data());  // pal is expanded here
    for (int row = 0; row < 32; row++)
      for (int i = 0; i < 256; i++) {
        const int r = ((32 - row) * pal[size_t(i * 3)] + 16) / 32, g = ((32 - row) * pal[size_t(i * 3 + 1)] + 16) / 32,
                  b = ((32 - row) * pal[size_t(i * 3 + 2)] + 16) / 32;
        ASSERT_EQ(colormap[size_t(row * 256 + i)], ZORV_NearestColor(r, g, b, 255, 0, pal.data()))
            << c.what << " row " << row << " colour " << i;
      }
    for (int i = 0; i < 256; i++) {
      const double y = 0.299 * pal[size_t(i * 3)] / 256 + 0.587 * pal[size_t(i * 3 + 1)] / 256 +
                       0.114 * pal[size_t(i * 3 + 2)] / 256;
      const int v = int((1 - y) * 255);
      ASSERT_EQ(colormap[size_t(32 * 256 + i)], ZORV_NearestColor(v, v, v, 255, 0, pal.data())) << c.what << " " << i;
    }
    for (const palettecase_t& other : cases) {
      std::vector<uint8_t> a = c.palette, b = other.palette, table(256);
      ZORV_MakeTranslation(a.data(), b.data(), table.data());
      for (int i = 0; i < 256; i++)
        ASSERT_EQ(table[size_t(i)],
                  ZORV_NearestColor(b[size_t(i * 3)], b[size_t(i * 3 + 1)], b[size_t(i * 3 + 2)], 255, 0, a.data()))
            << c.what << " from " << other.what << " colour " << i;
    }
  }
}

TEST(ZorvPalette, SearchByRedGivesThePlainSearchsAnswers) {
  // Every colour of a coarse grid, each palette entry and its neighbours,
  // and channels outside 0..255.
  for (const palettecase_t& c : TablePalettes()) {
    const TZorvNearestColorSearch search(c.palette.data());
    std::vector<std::array<int, 3>> colours;
    for (int r = 0; r < 256; r += 9)
      for (int g = 0; g < 256; g += 15)
        for (int b = 0; b < 256; b += 17) colours.push_back({r, g, b});
    for (int i = 0; i < 256; i++)
      for (int d : {-1, 0, 1})
        colours.push_back(
            {c.palette[size_t(i * 3)] + d, c.palette[size_t(i * 3 + 1)], c.palette[size_t(i * 3 + 2)] - d});
    for (const auto& rgb : std::vector<std::array<int, 3>>{{0, 0, 0}, {-40, 10, 10}, {300, 0, 0}, {255, 255, 255}})
      colours.push_back(rgb);
    for (const auto& [r, g, b] : colours)
      ASSERT_EQ(search.Find(r, g, b), ZORV_NearestColor(r, g, b, 255, 0, c.palette.data()))
          << c.what << " " << r << "," << g << "," << b;
  }
}
