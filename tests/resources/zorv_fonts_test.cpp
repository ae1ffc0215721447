/*
 * Checks how font bitmaps become named patch lumps, along with the noise, colouring and width
 * rules on the way. Raw images are stored column after column and turned into patches, whose
 * columns are runs of pixels closed by an end mark. Unpack reverses that step so that tests can
 * compare pixels. TestPalette makes a palette index equal to its brightness, so an expected colour
 * is a plain number. The last tests call ZORV_MakeFontLumps and follow single characters into
 * their lumps.
 */
#include "resources/zorv_fonts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// at() throws on an offset past the end, so a malformed patch fails the test instead of reading
// stray memory.
int16_t I16(const std::vector<uint8_t>& v, size_t at) { return int16_t(v.at(at) | v.at(at + 1) << 8); }
int32_t I32(const std::vector<uint8_t>& v, size_t at) {
  return int32_t(v.at(at) | v.at(at + 1) << 8 | v.at(at + 2) << 16 | uint32_t(v.at(at + 3)) << 24);
}

// The pixels of a patch as a column-major image (0 where no post covers).
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& patch) {
  const int w = I16(patch, 0), h = I16(patch, 2);
  std::vector<uint8_t> img(size_t(w * h), 0);
  for (int x = 0; x < w; x++) {
    size_t p = size_t(I32(patch, 8 + size_t(x) * 4));
    // A post is top row, length, a zero, the pixels and another zero, hence the step of 4 +
    // length; 255 in place of a top row ends the column. {1, 2, 0, 7, 8, 0} puts 7 and 8 in rows 1
    // and 2 and takes 6 bytes.
    while (patch.at(p) != 255) {
      const int top = patch.at(p), len = patch.at(p + 1);
      EXPECT_EQ(patch.at(p + 2), 0);
      for (int i = 0; i < len; i++) img.at(size_t(x * h + top + i)) = patch.at(p + 3 + size_t(i));
      EXPECT_EQ(patch.at(p + 3 + size_t(len)), 0);
      p += 4 + size_t(len);
    }
    EXPECT_EQ(patch.at(p + 1), 0);
  }
  return img;
}

// A packed grey ramp: entry i is (i, i, i).
std::vector<uint32_t> TestPalette() {
  std::vector<uint32_t> p(256);
  for (uint32_t i = 0; i < 256; i++) p[i] = i << 16 | i << 8 | i;
  return p;
}

TEST(ZorvNoise, MatchesTheIntegerHash) {
  // Golden values of the hash 1 - ((n(n^2 * 60493 + 19990303) + 1376312589) and $7FFFFFFF) / 2^30.
  EXPECT_DOUBLE_EQ(ZORV_Noise(0, 0), -0.2817909838631749);
  // The two coordinates fold into n = x + 57 * y, cut to a whole number before hashing.
  EXPECT_DOUBLE_EQ(ZORV_Noise(1, 0), -0.6364480191841722);
  EXPECT_DOUBLE_EQ(ZORV_Noise(0, 1), -0.5843862378969789);  // n = 57
  EXPECT_DOUBLE_EQ(ZORV_Noise(1.9, 1), -0.8365688575431705);  // n = trunc(58.9) = 58
  EXPECT_DOUBLE_EQ(ZORV_Noise(-1, 0), 0.2758994987234473);

  const double s = ZORV_SmoothNoise(3, 4);
  // The nine weights add up to 1: four corners of 1/16, four sides of 1/8 and the centre at 1/4.
  const double want = (ZORV_Noise(2, 3) + ZORV_Noise(4, 3) + ZORV_Noise(2, 5) + ZORV_Noise(4, 5)) / 16 +
                      (ZORV_Noise(2, 4) + ZORV_Noise(4, 4) + ZORV_Noise(3, 3) + ZORV_Noise(3, 5)) / 8 +
                      ZORV_Noise(3, 4) / 4;
  EXPECT_DOUBLE_EQ(s, want);

  EXPECT_DOUBLE_EQ(ZORV_CosineInterpolate(2, 6, 0), 2);
  EXPECT_DOUBLE_EQ(ZORV_CosineInterpolate(2, 6, 1), 6);
  EXPECT_NEAR(ZORV_CosineInterpolate(2, 6, 0.5), 4, 1e-12);
  // Halfway, the cosine weight is one half, so the result is the plain mean.
  EXPECT_NEAR(ZORV_InterpolatedNoise(3.5, 4), (ZORV_SmoothNoise(3, 4) + ZORV_SmoothNoise(4, 4)) / 2, 1e-12);
  EXPECT_DOUBLE_EQ(ZORV_PerlinNoise(3, 4),
                   16 * (ZORV_SmoothNoise(3, 4) + 0.5 * ZORV_SmoothNoise(6, 8) + 0.25 * ZORV_SmoothNoise(12, 16)));
}

TEST(ZorvRawToPatch, PostsOffsetsAndEndMarks) {
  // Column 0: rows 1-2 and row 4; column 1 empty; column 2 all lit.
  const uint8_t img[15] = {0, 7, 8, 0, 9, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
  // An offset of -255 asks for the default, half the width or the full height. Other values, such
  // as -3 further down, are stored as given.
  const std::vector<uint8_t> p = ZORV_RawToPatch(img, 3, 5, false, -255, -255);
  EXPECT_EQ(I16(p, 0), 3);
  EXPECT_EQ(I16(p, 2), 5);
  EXPECT_EQ(I16(p, 4), 1);  // width / 2
  EXPECT_EQ(I16(p, 6), 5);  // height
  const std::vector<uint8_t> posts = {1, 2, 0, 7, 8, 0, 4, 1, 0, 9, 0, 255, 0,  // column 0
                                      255, 0,                                   // column 1
                                      0, 5, 0, 1, 2, 3, 4, 5, 0, 255, 0};       // column 2
  // The 8-byte header and three 4-byte column offsets put column 0 at 20. Its 13 bytes lead to 33,
  // and the 2 of the empty column to 35.
  EXPECT_EQ(I32(p, 8), 20);
  EXPECT_EQ(I32(p, 12), 33);
  EXPECT_EQ(I32(p, 16), 35);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 20, p.end()), posts);

  const std::vector<uint8_t> solid = ZORV_RawToPatch(img, 3, 5, true, 4, -3);
  EXPECT_EQ(I16(solid, 4), 4);
  EXPECT_EQ(I16(solid, 6), -3);
  EXPECT_EQ(Unpack(solid), std::vector<uint8_t>(img, img + 15));
  // Unpack gives 0 for both a stored zero and an uncovered pixel, so the post length is looked at
  // directly.
  EXPECT_EQ(solid.at(size_t(I32(solid, 12)) + 1), 5);  // the empty column is one post of zeros

  // An all-zero 5 x 21 image: five columns of only their end bytes.
  const std::vector<uint8_t> zeros(105, 0);
  const std::vector<uint8_t> empty = ZORV_RawToPatch(zeros.data(), 5, 21, false, 1, 2);
  ASSERT_EQ(empty.size(), 8u + 20 + 10);
  for (int x = 0; x < 5; x++) {
    EXPECT_EQ(I32(empty, 8 + size_t(x) * 4), 28 + 2 * x);
    EXPECT_EQ(empty[size_t(28 + 2 * x)], 255);
  }
  // Sizes a patch cannot have.
  EXPECT_TRUE(ZORV_RawToPatch(zeros.data(), 0, 5, false, 0, 0).empty());
  EXPECT_TRUE(ZORV_RawToPatch(zeros.data(), 1, 256, false, 0, 0).empty());
}

TEST(ZorvRawToPatch, CopyRectCopiesRowAfterRow) {
  std::vector<uint8_t> src(6 * 4);
  for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(i);
  uint8_t dst[6] = {};
  // Copies columns 2 to 4 of rows 1 to 2, both ends included, from rows 6 wide: the first byte is
  // 1 * 6 + 2 = 8.
  ZORV_CopyRect(src.data(), 6, 2, 4, 1, 2, dst);
  const uint8_t want[6] = {8, 9, 10, 14, 15, 16};
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 6), std::vector<uint8_t>(want, want + 6));
}

TEST(ZorvFonts, BigGlyphWidthRule) {
  // 18 columns of 21 rows, so a pixel is at column * 21 + row. The checks give the last lit column
  // plus one, except that a lit column 16 gives the full 18 and a blank glyph 1.
  uint8_t g[378] = {};
  EXPECT_EQ(ZORV_BigGlyphWidth(g), 1);
  g[16 * 21] = 1;  // column 16
  EXPECT_EQ(ZORV_BigGlyphWidth(g), 18);
  g[16 * 21] = 0;
  g[15 * 21 + 20] = 1;  // last row of column 15
  EXPECT_EQ(ZORV_BigGlyphWidth(g), 16);
  g[2 * 21 + 3] = 1;
  EXPECT_EQ(ZORV_BigGlyphWidth(g), 16);
  g[15 * 21 + 20] = 0;
  EXPECT_EQ(ZORV_BigGlyphWidth(g), 3);
}

TEST(ZorvFonts, PixelColouring) {
  const std::vector<uint32_t> pal = TestPalette();
  // Each channel is v * c / 256 + z, rounded with halves to even.
  EXPECT_EQ(ZORV_ColorPixel(pal.data(), 255, 100, 100, 100, 0), 100);  // 99.6
  EXPECT_EQ(ZORV_ColorPixel(pal.data(), 128, 200, 200, 200, 0.4), 100);
  EXPECT_EQ(ZORV_ColorPixel(pal.data(), 128, 201, 201, 201, 0), 100);  // 100.5
  EXPECT_EQ(ZORV_ColorPixel(pal.data(), 128, 203, 203, 203, 0), 102);  // 101.5
  EXPECT_EQ(ZORV_ColorPixel(pal.data(), 255, 240, 240, 240, 28), 255);  // clamped
  // Black never becomes the transparent index 0.
  EXPECT_EQ(ZORV_ColorPixel(pal.data(), 255, 0, 0, 0, 0), 1);
  // 10 * 15 / 256 - 30 is below zero, so the pixel ends up black and gets index 1 as well.
  EXPECT_EQ(ZORV_ColorPixel(pal.data(), 10, 15, 15, 15, -30), 1);
}

TEST(ZorvFonts, BuiltInBitmapsHaveEveryGlyph) {
  const uint8_t* small = ZORV_SmallFontBitmap();
  const uint8_t* dfont = ZORV_DFontBitmap();
  for (int c = 33; c <= 127; c++) {
    int lit = 0, dlit = 0;
    // Both bitmaps are 128 wide with 16 glyphs to a row, but the small one starts at character 32
    // and the bold one at 1. 'A' (65) is column 1, row 2 in the first and column 0, row 4 in the
    // second.
    const int gc = (c - 32) % 16, gr = (c - 32) / 16, dc = (c - 1) % 16, dr = (c - 1) / 16;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        const int v = small[(gr * 8 + y) * 128 + gc * 8 + x];
        EXPECT_TRUE(v == 0 || v == 255);
        lit += v != 0;
        dlit += dfont[(dr * 8 + y) * 128 + dc * 8 + x] != 0;
      }
    EXPECT_GT(lit, 0) << "small " << c;
    EXPECT_GT(dlit, lit) << "bold " << c;
  }
  const uint8_t* big = ZORV_BigFontBitmap();
  std::set<int> values;
  const std::string order = ZORV_BIGFONTORDER;
  ASSERT_EQ(order.size(), 94u);
  for (int k = 0; k < 94; k++) {
    int full = 0;
    for (int r = 0; r < 18; r++)
      for (int s = 0; s < 21; s++) {
        // The big glyphs lie on their side: bitmap row r is glyph column r, and s runs down the
        // glyph. Each takes 21 of the 1984 bytes in a row, after a margin of 4.
        const int v = big[r * 1984 + k * 21 + 4 + s];
        values.insert(v);
        full += v == 255;
      }
    // The slot of the last '*' in the order string is exempt from the need for a fully lit pixel.
    if (size_t(k) != order.rfind('*')) {
      EXPECT_GT(full, 0) << "big " << order[size_t(k)];
    }
  }
  for (int v : values) EXPECT_TRUE(v == 0 || v == 255 || (v % 16 == 0 && v < 256)) << v;
  // 0 to 240 in steps of 16 makes 16 values, and 255 is the seventeenth. More than 8 must occur,
  // so the glyphs have shades and not just on and off.
  EXPECT_LE(values.size(), 17u);
  EXPECT_GT(values.size(), 8u);
}

TEST(ZorvFonts, LumpsNamesAndShapes) {
  const std::vector<uint32_t> pal = TestPalette();
  std::vector<uint8_t> ascii(2048, 0);
  // One byte per row and 16 rows per character, the top bit being the leftmost pixel.
  for (int y = 0; y < 16; y++) ascii[65 * 16 + y] = uint8_t(0x80 >> (y % 8));  // 'A': a diagonal
  const std::vector<zorvlump_t> lumps = ZORV_MakeFontLumps(pal.data(), ascii.data());

  std::map<std::string, int> prefixes;
  int starts = 0, ends = 0, depth = 0;
  std::map<std::string, const zorvlump_t*> byname;
  for (const zorvlump_t& l : lumps) {
    if (l.name == "FN_START") {
      // depth may only alternate between 0 and 1: groups do not nest, and no glyph lies outside
      // one.
      EXPECT_EQ(depth++, 0);
      starts++;
      EXPECT_TRUE(l.data.empty());
    } else if (l.name == "FN_END") {
      EXPECT_EQ(--depth, 0);
      ends++;
    } else {
      EXPECT_EQ(depth, 1) << l.name;
      ASSERT_EQ(l.name.size(), 8u);
      prefixes[l.name.substr(0, 4)]++;
      byname[l.name] = &l;
      EXPECT_FALSE(l.data.empty());
    }
  }
  // One group per font and colour: 5 + 5 + 2 + 2.
  EXPECT_EQ(starts, 14);
  EXPECT_EQ(ends, 14);
  // Characters 33 to 127 are 95, and 33 to 128 are 96. A name is the prefix, a colour letter and
  // three digits.
  EXPECT_EQ(prefixes["SFNT"], 5 * 95);
  EXPECT_EQ(prefixes["BFNT"], 5 * 96);
  EXPECT_EQ(prefixes["DFNT"], 2 * 96);
  EXPECT_EQ(prefixes["MFNT"], 2 * 95);
  for (const char* n : {"SFNTA033", "SFNTE127", "BFNTA033", "BFNTE128", "DFNTA033", "DFNTB128", "MFNTA033",
                        "MFNTB127"})
    EXPECT_TRUE(byname.count(n)) << n;
  EXPECT_FALSE(byname.count("SFNTA128"));
  EXPECT_FALSE(byname.count("MFNTA128"));

  // Sizes and offsets.
  const auto& s = byname["SFNTA065"]->data;
  EXPECT_EQ(I16(s, 0), 8);
  EXPECT_EQ(I16(s, 2), 8);
  EXPECT_EQ(I16(s, 4), 0);
  const auto& b = byname["BFNTB087"]->data;  // a wide W
  EXPECT_EQ(I16(b, 2), 21);
  EXPECT_EQ(I16(b, 4), 1);
  EXPECT_EQ(I16(b, 6), 2);
  EXPECT_GE(I16(b, 0), 10);
  EXPECT_LT(I16(byname["BFNTA105"]->data, 0), I16(b, 0));  // 'i' is narrower
  for (const char* n : {"BFNTA063", "BFNTC127", "BFNTE128"}) {  // not in the big font: empty, 5 wide
    const auto& e = byname[n]->data;
    EXPECT_EQ(I16(e, 0), 5);
    // Header, column offsets and end marks with no posts: 8 + 5 * 4 + 5 * 2 = 38.
    EXPECT_EQ(e.size(), 38u);
  }
  // The big glyph's pixels are the bitmap's, transposed.
  const std::vector<uint8_t> bimg = Unpack(byname["BFNTA073"]->data);  // 'I'
  const uint8_t* big = ZORV_BigFontBitmap();
  const int k = int(std::string(ZORV_BIGFONTORDER).find('I'));
  // Only lit against unlit is compared, as colouring changes the values.
  for (int x = 0; x < I16(byname["BFNTA073"]->data, 0); x++)
    for (int y = 0; y < 21; y++)
      EXPECT_EQ(bimg[size_t(x * 21 + y)] != 0, big[x * 1984 + k * 21 + 4 + y] != 0) << x << "," << y;

  // DFNT: no noise, so every lit pixel of a colour is the same index.
  const std::vector<uint8_t> d = Unpack(byname["DFNTB065"]->data);
  std::set<int> dv(d.begin(), d.end());
  dv.erase(0);
  EXPECT_EQ(dv.size(), 1u);
  EXPECT_EQ(*dv.begin(), 254);  // 255 * 255 / 256
  // MFNT from ASCII.FNT: the diagonal of 'A' in colour B (55, 115, 43).
  const std::vector<uint8_t> m = Unpack(byname["MFNTB065"]->data);
  int mlit = 0;
  for (int x = 0; x < 8; x++)
    for (int y = 0; y < 16; y++) {
      const bool on = (y % 8) == x;
      EXPECT_EQ(m[size_t(x * 16 + y)] != 0, on);
      mlit += on;
      if (on) {
        // Among greys the nearest is the mean of the channels: (55 + 115 + 43) / 3 = 71.
        EXPECT_EQ(m[size_t(x * 16 + y)], 71);  // the grey nearest (55, 115, 43)
      }
    }
  EXPECT_EQ(mlit, 16);
  EXPECT_EQ(I16(byname["MFNTA066"]->data, 2), 16);
  EXPECT_EQ(byname["MFNTA066"]->data.size(), 8u + 32 + 16);  // 'B' was not drawn
}

TEST(ZorvFonts, MFNTWithoutASCIIFNTIsEmpty) {
  const std::vector<uint32_t> pal = TestPalette();
  // Without the ASCII bitmap the lumps are still made, 2 * 95 of them, each 8 x 16 with nothing
  // but empty columns.
  const std::vector<zorvlump_t> lumps = ZORV_MakeFontLumps(pal.data(), nullptr);
  int mfnt = 0;
  for (const zorvlump_t& l : lumps)
    if (l.name.rfind("MFNT", 0) == 0) {
      mfnt++;
      EXPECT_EQ(I16(l.data, 0), 8);
      EXPECT_EQ(I16(l.data, 2), 16);
      EXPECT_EQ(l.data.size(), 8u + 32 + 16) << l.name;
    }
  EXPECT_EQ(mfnt, 190);
}

}  // namespace
