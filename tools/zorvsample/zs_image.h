// Drawing helpers of the sample generator: the sample palette, a seeded
// random stream, 8-bit pictures (palette indexes, 0 transparent in patches)
// with a few primitives, and their conversion into patch and flat lumps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Sixteen ramps of sixteen colours. Ramp 0 is grey from black (index 0) to
// white (15); the other ramps run from their brightest (16 * ramp) to their
// darkest (16 * ramp + 15).
enum : int32_t {
  ZS_GREY,
  ZS_RED,
  ZS_ORANGE,
  ZS_YELLOW,
  ZS_LIME,
  ZS_GREEN,
  ZS_TEAL,
  ZS_CYAN,
  ZS_SKY,
  ZS_BLUE,
  ZS_VIOLET,
  ZS_MAGENTA,
  ZS_BROWN,
  ZS_TAN,
  ZS_OLIVE,
  ZS_STEEL,
};

// The palette index of a ramp at light 0 (darkest) .. 15 (brightest).
uint8_t ZS_Shade(int32_t ramp, int32_t light);

// The sample's own palette and its under-water variant (768 bytes each).
void ZS_MakePalette(uint8_t* palette);
void ZS_MakeWaterPalette(uint8_t* palette);
// The palette as 0x00RRGGBB entries.
void ZS_Palette32(const uint8_t* palette, uint32_t* table);

// A small linear congruential stream: the same seed gives the same numbers
// on every run and machine.
class TSampleRandom {
 public:
  explicit TSampleRandom(uint32_t seed) : FState(seed) {}
  uint32_t Next();
  // 0 .. n - 1.
  int32_t Below(int32_t n) { return n <= 0 ? 0 : int32_t(Next() % uint32_t(n)); }

 private:
  uint32_t FState;
};

// A picture of palette indexes, row after row.
struct TSampleImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;

  TSampleImage() = default;
  TSampleImage(int32_t w, int32_t h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}

  uint8_t At(int32_t x, int32_t y) const;
  void Put(int32_t x, int32_t y, uint8_t c);
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c);
  void Frame(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c);
  void Disc(int32_t cx, int32_t cy, int32_t r, uint8_t c);
  void Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint8_t c);
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c);
  // Each pixel of the area moved by -spread .. +spread lights along its ramp.
  void Grain(int32_t x, int32_t y, int32_t w, int32_t h, int32_t spread, TSampleRandom& rnd);
  // Text in the built-in 8 x 8 font, each font pixel a scale x scale block;
  // the width drawn is 8 * scale a character.
  void Text(int32_t x, int32_t y, std::string_view text, int32_t scale, uint8_t c);
  // The same, centred on column cx.
  void TextCentred(int32_t cx, int32_t y, std::string_view text, int32_t scale, uint8_t c);
  // Another picture laid over this one, its 0 pixels left out.
  void Blit(const TSampleImage& source, int32_t x, int32_t y);
  // The mirror image (columns reversed).
  TSampleImage Mirrored() const;
};

// A patch lump: solid keeps 0 pixels (as black posts), else they are holes.
std::vector<uint8_t> ZS_ImageToPatch(const TSampleImage& image, int32_t leftoffset, int32_t topoffset,
                                     bool solid = false);
// A raw picture (flats): the pixels row after row.
std::vector<uint8_t> ZS_ImageToRaw(const TSampleImage& image);
