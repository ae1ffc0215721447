/*
 * Generates coloured font lumps from monochrome or grey bitmaps and the game palette.
 * ZORV_MakeFontLumps runs one builder per font; each cuts glyphs out of its bitmap, maps lit
 * pixels to palette indices and sends the glyphs through ZORV_RawToPatch, framing every colour
 * with FN_START and FN_END. The small and big fonts add noise for texture, computed once per pixel
 * and reused for each colour. Index 0 means transparent throughout, so colour searches start at
 * index 1. Glyph buffers are column by column, the order ZORV_RawToPatch expects.
 */
#include "resources/zorv_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "resources/v_colormemo.h"
#include "resources/v_palette.h"

namespace {


struct rgb_t {
  int32_t r, g, b;
};

constexpr rgb_t SFNTCOLORS[5] = {{226, 206, 74}, {240, 240, 240}, {15, 15, 15}, {240, 0, 0}, {192, 192, 192}};
constexpr rgb_t DFNTCOLORS[2] = {{95, 207, 87}, {255, 255, 255}};
constexpr rgb_t MFNTCOLORS[2] = {{95, 207, 87}, {55, 115, 43}};

// A four-letter prefix, a colour letter and three digits fill the 8 characters of a lump name
// exactly: SFNT, colour 0 and code 33 give SFNTA033.
std::string GlyphName(const char* prefix, int32_t color, int32_t code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%c%03d", prefix, char('A' + color), int(code));
  return buf;
}

void Marker(std::vector<zorvlump_t>& out, const char* name) { out.push_back({name, {}}); }

void Glyph(std::vector<zorvlump_t>& out, std::string name, const uint8_t* image, int32_t width, int32_t height,
           int32_t left, int32_t top) {
  out.push_back({std::move(name), ZORV_RawToPatch(image, width, height, false, left, top)});
}

void MakeSmallFont(std::vector<zorvlump_t>& out, const uint32_t* palette32, TColorMemo& memo) {
  // The pixel values and their noise are the same in every colour.
  const uint8_t* bitmap = ZORV_SmallFontBitmap();
  constexpr int32_t kGlyphs = 127 - 33 + 1;
  std::vector<uint8_t> values(size_t(kGlyphs) * 64);
  std::vector<double> noise(size_t(kGlyphs) * 64, 0);
  for (int32_t c = 33; c <= 127; c++) {
    // The sheet has 16 cells of 8 x 8 pixels a row and begins with the space: code 65 is cell 33,
    // so column 1 of row 2.
    const int32_t gc = (c - 32) % 16, gr = (c - 32) / 16;
    for (int32_t x = 0; x < 8; x++) {
      for (int32_t y = 0; y < 8; y++) {
        // p counts down the columns, while the bitmap is read by rows of 128, so this loop also
        // transposes the glyph.
        const int32_t p = x * 8 + y;
        const size_t at = size_t(c - 33) * 64 + size_t(p);
        values[at] = bitmap[(gr * 8 + y) * 128 + gc * 8 + x];
        if (values[at] != 0) noise[at] = ZORV_PerlinNoise((gc * 8 + p) % 128, (p * gr + gc * 8) / 128);
      }
    }
  }
  for (int32_t color = 0; color < 5; color++) {
    const rgb_t& col = SFNTCOLORS[color];
    Marker(out, "FN_START");
    for (int32_t c = 33; c <= 127; c++) {
      uint8_t glyph[64];
      for (int32_t p = 0; p < 64; p++) {
        const size_t at = size_t(c - 33) * 64 + size_t(p);
        // Unlit pixels bypass the colour search, which would otherwise turn them into a visible
        // index.
        glyph[p] = values[at] == 0 ? 0 : ZORV_ColorPixel(palette32, values[at], col.r, col.g, col.b, noise[at], &memo);
      }
      Glyph(out, GlyphName("SFNT", color, c), glyph, 8, 8, 0, 0);
    }
    Marker(out, "FN_END");
  }
}

void MakeBigFont(std::vector<zorvlump_t>& out, const uint32_t* palette32, TColorMemo& memo) {
  const uint8_t* bitmap = ZORV_BigFontBitmap();
  const std::string order = ZORV_BIGFONTORDER;
  // The noise of the fully lit pixels is the same in every colour.
  std::vector<double> noise(ZORV_BIGFONTSIZE, 0);
  for (int32_t i = 0; i < ZORV_BIGFONTSIZE; i++)
    if (bitmap[i] == 255) noise[size_t(i)] = ZORV_PerlinNoise(i % 1984, i / 1984);
  std::vector<uint8_t> colored(ZORV_BIGFONTSIZE);
  for (int32_t color = 0; color < 5; color++) {
    const rgb_t& col = SFNTCOLORS[color];
    for (int32_t i = 0; i < ZORV_BIGFONTSIZE; i++) {
      const int32_t v = bitmap[i];
      colored[size_t(i)] = v == 0 ? 0 : ZORV_ColorPixel(palette32, v, col.r, col.g, col.b, noise[size_t(i)], &memo);
    }
    Marker(out, "FN_START");
    for (int32_t c = 33; c <= 128; c++) {
      // Glyphs lie in the sheet in the order of this string, not by character code. A character it
      // lacks, and code 128, becomes a blank glyph 5 pixels wide.
      const size_t k = order.find(char(c));
      uint8_t glyph[ZORV_BIGFONTWIDTH * ZORV_BIGFONTHEIGHT] = {};
      int32_t width = 5;
      if (c < 128 && k != std::string::npos) {
        // Cells are 21 pixels apart after a margin of 4, so the glyph at place 2 covers x 46 to
        // 66. The sheet is stored on its side: each copied row of 21 bytes is one glyph column, so
        // the patch can be narrowed by simply passing a smaller width.
        const int32_t x1 = int32_t(k) * 21 + 4;
        ZORV_CopyRect(colored.data(), 1984, x1, x1 + 20, 0, 17, glyph);
        width = ZORV_BigGlyphWidth(glyph);
      }
      Glyph(out, GlyphName("BFNT", color, c), glyph, width, ZORV_BIGFONTHEIGHT, 1, 2);
    }
    Marker(out, "FN_END");
  }
}

void MakeDFont(std::vector<zorvlump_t>& out, const uint32_t* palette32, TColorMemo& memo) {
  const uint8_t* bitmap = ZORV_DFontBitmap();
  std::vector<uint8_t> colored(ZORV_DFONTSIZE);
  for (int32_t color = 0; color < 2; color++) {
    const rgb_t& col = DFNTCOLORS[color];
    for (int32_t i = 0; i < ZORV_DFONTSIZE; i++)
      colored[size_t(i)] = bitmap[i] == 0 ? 0 : ZORV_ColorPixel(palette32, bitmap[i], col.r, col.g, col.b, 0, &memo);
    Marker(out, "FN_START");
    for (int32_t c = 33; c <= 128; c++) {
      // Unlike the small font's sheet, cells here start at code 1: code 65 is cell 64, column 0 of
      // row 4.
      const int32_t cell = c - 1, gc = cell % 16, gr = cell / 16;
      uint8_t glyph[64];
      for (int32_t x = 0; x < 8; x++)
        for (int32_t y = 0; y < 8; y++) glyph[x * 8 + y] = colored[size_t((gr * 8 + y) * 128 + gc * 8 + x)];
      Glyph(out, GlyphName("DFNT", color, c), glyph, 8, 8, 0, 0);
    }
    Marker(out, "FN_END");
  }
}

void MakeMFont(std::vector<zorvlump_t>& out, const uint32_t* palette32, const uint8_t* asciifnt) {
  // One byte (0 or 1) a pixel, 128 characters of 8 x 16.
  std::vector<uint8_t> pixels(128 * 16 * 8, 0);
  if (asciifnt != nullptr)
    for (int32_t i = 0; i < ZORV_ASCIIFNTSIZE; i++)
      for (int32_t bit = 0; bit < 8; bit++) pixels[size_t(i * 8 + bit)] = (asciifnt[i] >> (7 - bit)) & 1;
  for (int32_t color = 0; color < 2; color++) {
    const rgb_t& col = MFNTCOLORS[color];
    const uint32_t packed = uint32_t(std::min(col.r, 255)) << 16 | uint32_t(std::min(col.g, 255)) << 8 |
                            uint32_t(std::min(col.b, 255));
    // Pixels are only on or off, so one palette search per colour is enough and no memo is needed.
    const uint8_t index = uint8_t(V_FindNearestColor(palette32, packed, 1, 255));
    Marker(out, "FN_START");
    for (int32_t c = 33; c <= 127; c++) {
      uint8_t glyph[8 * 16];
      for (int32_t x = 0; x < 8; x++)
        for (int32_t y = 0; y < 16; y++) glyph[x * 16 + y] = pixels[size_t((c * 16 + y) * 8 + x)] ? index : 0;
      Glyph(out, GlyphName("MFNT", color, c), glyph, 8, 16, 0, 0);
    }
    Marker(out, "FN_END");
  }
}

}  // namespace

// A repeatable hash of the coordinates, not a random number: the same point gives the same value
// in every run. The 31-bit v maps to the range above -1 up to 1; a zero sum gives 1 - 1376312589 /
// 1073741824, about -0.28.
double ZORV_Noise(double x, double y) {
  // The integer part, wrapped into 32 bits like every product below.
  const double t = std::trunc(x + y * 57);
  // Converting an out-of-range double to an integer is undefined in C++, so such values become 0.
  int32_t n = std::isfinite(t) && std::abs(t) < 2147483648.0 ? int32_t(t) : 0;
  uint32_t u = uint32_t(n);
  u ^= u << 13;
  const uint32_t v = (u * (u * u * 60493u + 19990303u) + 1376312589u) & 0x7FFFFFFFu;
  return 1.0 - double(v) / 1073741824.0;
}

// A weighted mean of the point and its eight neighbours. The weights 4/16, 4/8 and 1/4 add up to
// 1, so the result stays within the range of ZORV_Noise.
double ZORV_SmoothNoise(double x, double y) {
  const double corners =
      (ZORV_Noise(x - 1, y - 1) + ZORV_Noise(x + 1, y - 1) + ZORV_Noise(x - 1, y + 1) + ZORV_Noise(x + 1, y + 1)) / 16;
  const double sides = (ZORV_Noise(x - 1, y) + ZORV_Noise(x + 1, y) + ZORV_Noise(x, y - 1) + ZORV_Noise(x, y + 1)) / 8;
  const double center = ZORV_Noise(x, y) / 4;
  return corners + sides + center;
}

// Eases from a at t = 0 to b at t = 1 with a flat slope at both ends; t = 0.5 gives the mean.
double ZORV_CosineInterpolate(double a, double b, double t) {
  const double f = (1 - std::cos(t * std::numbers::pi)) * 0.5;
  return a * (1 - f) + b * f;
}

double ZORV_InterpolatedNoise(double x, double y) {
  const double ix = std::trunc(x), iy = std::trunc(y);
  // The font builders pass whole numbers, and doubling keeps them whole, so for them both
  // fractions are 0 and the result is c00.
  const double fx = x - ix, fy = y - iy;
  const double c00 = ZORV_SmoothNoise(ix, iy), c10 = ZORV_SmoothNoise(ix + 1, iy);
  const double c01 = ZORV_SmoothNoise(ix, iy + 1), c11 = ZORV_SmoothNoise(ix + 1, iy + 1);
  const double i1 = ZORV_CosineInterpolate(c00, c10, fx);
  const double i2 = ZORV_CosineInterpolate(c01, c11, fx);
  return ZORV_CosineInterpolate(i1, i2, fy);
}

double ZORV_PerlinNoise(double x, double y) {
  double total = 0;
  double amplitude = 1, frequency = 1;
  for (int i = 0; i < 3; i++) {
    total += amplitude * ZORV_InterpolatedNoise(x * frequency, y * frequency);
    amplitude *= 0.5;
    frequency *= 2;
  }
  // The amplitudes 1, 0.5 and 0.25 add up to 1.75, so the result lies within about 28 colour steps
  // either way.
  return 16 * total;
}

std::vector<uint8_t> ZORV_RawToPatch(const uint8_t* image, int32_t width, int32_t height, bool solid,
                                     int32_t leftoffset, int32_t topoffset) {
  std::vector<uint8_t> out;
  // A post stores its start row and length in one byte each, and start 255 ends a column, so 255
  // rows is the limit. Bad input gives an empty lump.
  if (image == nullptr || width < 1 || width > 32767 || height < 1 || height > 255) return out;
  // -255 asks for a default offset: the horizontal middle, or the bottom edge.
  if (leftoffset == -255) leftoffset = width / 2;
  if (topoffset == -255) topoffset = height;
  const auto lit = [image, height, solid](int32_t x, int32_t y) {
    return solid || image[size_t(x) * size_t(height) + size_t(y)] != 0;
  };
  // The size first, so that the patch is allocated once: a post is its
  // pixels and 4 bytes, a column's end 2.
  size_t size = 8 + size_t(width) * 4;
  for (int32_t x = 0; x < width; x++) {
    size += 2;
    for (int32_t y = 0; y < height; y++)
      if (lit(x, y)) size += (y == 0 || !lit(x, y - 1)) ? 5 : 1;
  }
  out.resize(size);
  uint8_t* p = out.data();
  auto put16 = [&p](int32_t v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
  };
  put16(width);
  put16(height);
  put16(leftoffset);
  put16(topoffset);
  uint8_t* table = p;
  p += size_t(width) * 4;
  for (int32_t x = 0; x < width; x++) {
    // Column offsets count from the start of the patch, so each is known only once the columns
    // before it are written.
    const uint32_t ofs = uint32_t(p - out.data());
    for (int i = 0; i < 4; i++) table[size_t(x) * 4 + size_t(i)] = uint8_t(ofs >> (8 * i));
    const uint8_t* column = image + size_t(x) * size_t(height);
    int32_t y = 0;
    while (y < height) {
      if (!lit(x, y)) {
        y++;
        continue;
      }
      const int32_t start = y;
      while (y < height && lit(x, y)) y++;
      *p++ = uint8_t(start);
      *p++ = uint8_t(y - start);
      *p++ = 0;
      std::memcpy(p, column + start, size_t(y - start));
      p += y - start;
      *p++ = 0;
    }
    *p++ = 255;
    *p++ = 0;
  }
  return out;
}

// Both corners are inclusive and the rows are packed without gaps, so target needs (x2 - x1 + 1) *
// (y2 - y1 + 1) bytes.
void ZORV_CopyRect(const uint8_t* source, int32_t sourcewidth, int32_t x1, int32_t x2, int32_t y1, int32_t y2,
                   uint8_t* target) {
  const int32_t w = x2 - x1 + 1;
  if (w <= 0) return;
  for (int32_t y = y1; y <= y2; y++) {
    std::memcpy(target, source + size_t(y) * size_t(sourcewidth) + size_t(x1), size_t(w));
    target += w;
  }
}

int32_t ZORV_BigGlyphWidth(const uint8_t* glyph) {
  int32_t n = 0;
  for (int32_t i = 0; i < ZORV_BIGFONTWIDTH * ZORV_BIGFONTHEIGHT; i++)
    if (glyph[i] != 0) n = i;
  // n is the last lit pixel, and dividing by the column length of 21 gives its column: 100 gives
  // 4, so width 5. From 336 = 16 * 21, the 17th column, the full 18 is used.
  return n >= 336 ? 18 : n / 21 + 1;
}

uint8_t ZORV_ColorPixel(const uint32_t* palette32, int32_t v, int32_t red, int32_t green, int32_t blue, double z,
                        TColorMemo* memo) {
  auto channel = [v, z](int32_t c) {
    // The noise is added after scaling and can push a channel out of range, hence the clamp.
    // Brightness 255 and channel 240 give 239.06; noise of 20 makes 259, which becomes 255.
    const double value = std::nearbyint(double(v) * c / 256 + z);
    return int32_t(std::clamp(value, 0.0, 255.0));
  };
  const uint32_t packed = uint32_t(channel(red)) << 16 | uint32_t(channel(green)) << 8 | uint32_t(channel(blue));
  if (memo == nullptr) return uint8_t(V_FindNearestColor(palette32, packed, 1, 255));
  // The memo is keyed by colour alone, so one memo must not be used with different palettes.
  return uint8_t(memo->Find(packed, [palette32](uint32_t rgb) { return V_FindNearestColor(palette32, rgb, 1, 255); }));
}

// The order of the lumps matters, since glyphs belong to the markers around them. The result holds
// 485 small, 490 big, 196 DFNT and 194 MFNT lumps, markers included. A null asciifnt still gives
// all MFNT lumps, but with fully transparent glyphs.
std::vector<zorvlump_t> ZORV_MakeFontLumps(const uint32_t* palette32, const uint8_t* asciifnt) {
  std::vector<zorvlump_t> out;
  // Every glyph is coloured from the same palette and range.
  TColorMemo memo;
  MakeSmallFont(out, palette32, memo);
  MakeBigFont(out, palette32, memo);
  MakeDFont(out, palette32, memo);
  MakeMFont(out, palette32, asciifnt);
  return out;
}
