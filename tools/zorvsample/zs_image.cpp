/*
 * Draws 8-bit pictures, builds the colours they index and turns the result into lump bytes. The
 * shapes, text and overlays write through Put, which clips at the picture's edges, so callers may
 * draw partly outside. ZS_Shade and ZS_MakePalette share one ramp layout and have to change
 * together. Grain takes its numbers from the caller's stream, so the order of such calls affects
 * the picture.
 */
#include "zs_image.h"

#include <algorithm>
#include <cstdlib>

#include "resources/zorv_fonts.h"

namespace {

struct hue_t {
  int32_t r, g, b;
};

// The brightest colour of each ramp; ramp 0 (grey) is built on its own.
constexpr hue_t HUES[16] = {
    {255, 255, 255}, {255, 72, 56},   {255, 150, 48},  {255, 232, 80},  {184, 255, 72},  {72, 216, 88},
    {64, 200, 176},  {96, 240, 255},  {120, 184, 255}, {72, 96, 255},   {176, 104, 255}, {255, 96, 208},
    {200, 136, 80},  {240, 200, 160}, {176, 176, 96},  {160, 176, 200},
};

}  // namespace

// Clamping keeps the index within the chosen ramp. Coloured ramps count downward: ramp 1 at light
// 15 is index 16 and at light 0 is 31, while grey at light 15 is 15.
uint8_t ZS_Shade(int32_t ramp, int32_t light) {
  ramp = std::clamp(ramp, 0, 15);
  light = std::clamp(light, 0, 15);
  return uint8_t(ramp == 0 ? light : ramp * 16 + (15 - light));
}

void ZS_MakePalette(uint8_t* palette) {
  for (int32_t i = 0; i < 16; i++) {
    palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = uint8_t(i * 17);
  }
  for (int32_t ramp = 1; ramp < 16; ramp++) {
    const hue_t& h = HUES[ramp];
    for (int32_t j = 0; j < 16; j++) {
      // From the full colour down to an eighth of it, in even steps.
      const int32_t k = 256 - j * 14;
      uint8_t* p = palette + (ramp * 16 + j) * 3;
      p[0] = uint8_t(h.r * k / 256);
      p[1] = uint8_t(h.g * k / 256);
      p[2] = uint8_t(h.b * k / 256);
    }
  }
}

void ZS_MakeWaterPalette(uint8_t* palette) {
  ZS_MakePalette(palette);
  // Every colour pulled 40% of the way toward a deep blue-green.
  constexpr int32_t target[3] = {16, 72, 112};
  // i % 3 selects the red, green or blue target. A red of 255 becomes (255 * 60 + 16 * 40) / 100 =
  // 159, and black becomes 6, 28, 44.
  for (int32_t i = 0; i < 768; i++) palette[i] = uint8_t((palette[i] * 60 + target[i % 3] * 40) / 100);
}

void ZS_Palette32(const uint8_t* palette, uint32_t* table) {
  for (int32_t i = 0; i < 256; i++)
    table[i] = uint32_t(palette[i * 3]) << 16 | uint32_t(palette[i * 3 + 1]) << 8 | uint32_t(palette[i * 3 + 2]);
}

uint32_t TSampleRandom::Next() {
  FState = FState * 1664525u + 1013904223u;
  // The low bits of such a stream repeat after few steps, so eight of them are dropped.
  return FState >> 8;
}

uint8_t TSampleImage::At(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[size_t(y) * size_t(width) + size_t(x)];
}

void TSampleImage::Put(int32_t x, int32_t y, uint8_t c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[size_t(y) * size_t(width) + size_t(x)] = c;
}

void TSampleImage::Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c) {
  for (int32_t j = y; j < y + h; j++)
    for (int32_t i = x; i < x + w; i++) Put(i, j, c);
}

void TSampleImage::Frame(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c) {
  Fill(x, y, w, 1, c);
  Fill(x, y + h - 1, w, 1, c);
  Fill(x, y, 1, h, c);
  Fill(x + w - 1, y, 1, h, c);
}

void TSampleImage::Disc(int32_t cx, int32_t cy, int32_t r, uint8_t c) { Ellipse(cx, cy, r, r, c); }

void TSampleImage::Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint8_t c) {
  if (rx <= 0 || ry <= 0) return;
  // The ellipse equation is multiplied out to avoid division. It needs 64 bits: rx = ry = 256
  // already gives 2^32 on the right-hand side.
  for (int32_t y = -ry; y <= ry; y++)
    for (int32_t x = -rx; x <= rx; x++)
      if (int64_t(x) * x * ry * ry + int64_t(y) * y * rx * rx <= int64_t(rx) * rx * ry * ry) Put(cx + x, cy + y, c);
}

void TSampleImage::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c) {
  const int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // err tracks the distance from the ideal line, and both tests below may pass in one round,
  // giving a diagonal step. From (0, 0) to (3, 1) err starts at 2 and the pixels are (0, 0), (1,
  // 0), (2, 1), (3, 1).
  int32_t err = dx + dy;
  for (;;) {
    Put(x1, y1, c);
    if (x1 == x2 && y1 == y2) return;
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

void TSampleImage::Grain(int32_t x, int32_t y, int32_t w, int32_t h, int32_t spread, TSampleRandom& rnd) {
  for (int32_t j = y; j < y + h; j++)
    for (int32_t i = x; i < x + w; i++) {
      const uint8_t c = At(i, j);
      // Holes stay holes and use up no random number.
      if (c == 0 || i < 0 || j < 0 || i >= width || j >= height) continue;
      const int32_t ramp = c / 16;
      // Undoes ZS_Shade: index 35 is ramp 2 at light 15 - 3 = 12.
      const int32_t light = ramp == 0 ? c : 15 - c % 16;
      Put(i, j, ZS_Shade(ramp, light + rnd.Below(2 * spread + 1) - spread));
    }
}

void TSampleImage::Text(int32_t x, int32_t y, std::string_view text, int32_t scale, uint8_t c) {
  const uint8_t* font = ZORV_SmallFontBitmap();
  for (const char ch : text) {
    int32_t code = uint8_t(ch);
    if (code >= 'a' && code <= 'z') code -= 32;
    if (code > 32 && code < 128) {
      // The font sheet is 128 pixels wide, 16 glyphs to a row, starting at the space. 'A' (65) is
      // glyph 33, so column 1 of row 2. Codes outside the sheet just advance x.
      const int32_t gc = (code - 32) % 16, gr = (code - 32) / 16;
      for (int32_t fy = 0; fy < 8; fy++)
        for (int32_t fx = 0; fx < 8; fx++)
          if (font[(gr * 8 + fy) * 128 + gc * 8 + fx] != 0) Fill(x + fx * scale, y + fy * scale, scale, scale, c);
    }
    x += 8 * scale;
  }
}

void TSampleImage::TextCentred(int32_t cx, int32_t y, std::string_view text, int32_t scale, uint8_t c) {
  Text(cx - int32_t(text.size()) * 4 * scale, y, text, scale, c);
}

void TSampleImage::Blit(const TSampleImage& source, int32_t x, int32_t y) {
  for (int32_t j = 0; j < source.height; j++)
    for (int32_t i = 0; i < source.width; i++)
      if (const uint8_t c = source.At(i, j)) Put(x + i, y + j, c);
}

TSampleImage TSampleImage::Mirrored() const {
  TSampleImage m(width, height);
  for (int32_t j = 0; j < height; j++)
    for (int32_t i = 0; i < width; i++) m.Put(width - 1 - i, j, At(i, j));
  return m;
}

std::vector<uint8_t> ZS_ImageToPatch(const TSampleImage& image, int32_t leftoffset, int32_t topoffset, bool solid) {
  // ZORV_RawToPatch is given the picture column after column, so the rows are transposed first.
  std::vector<uint8_t> columns(image.pixels.size());
  for (int32_t x = 0; x < image.width; x++)
    for (int32_t y = 0; y < image.height; y++) columns[size_t(x) * size_t(image.height) + size_t(y)] = image.At(x, y);
  return ZORV_RawToPatch(columns.data(), image.width, image.height, solid, leftoffset, topoffset);
}

std::vector<uint8_t> ZS_ImageToRaw(const TSampleImage& image) { return image.pixels; }
