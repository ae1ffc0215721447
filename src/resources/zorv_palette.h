// Palette maths of the game-data translation: 6-bit palettes widened to
// 8 bits, the 22 tinted palettes and the 34 light rows built from one game
// palette, nearest-colour matching and translation tables between two
// palettes. A palette is 256 triples of red, green, blue (768 bytes).
#pragma once

#include <array>
#include <cstdint>

constexpr int32_t ZORV_PALETTESIZE = 768;
constexpr int32_t ZORV_NUMPALETTES = 22;
constexpr int32_t ZORV_COLORMAPROWS = 34;
constexpr int32_t ZORV_PALETTESBYTES = ZORV_NUMPALETTES * ZORV_PALETTESIZE;  // 16,896
constexpr int32_t ZORV_COLORMAPBYTES = ZORV_COLORMAPROWS * 256;             // 8,704

// When no byte reaches 64 the palette holds 6-bit values: every byte is
// multiplied by 4, in place.
void ZORV_ExpandPalette(uint8_t* palette);
void ZORV_CopyPalette(const uint8_t* source, uint8_t* target);
// Each channel c of each colour moves toward its target t by step/steps:
// c + (t - c) * step / steps, the division truncating toward zero.
void ZORV_FadePalette(const uint8_t* source, uint8_t* target, int32_t red, int32_t green, int32_t blue,
                      int32_t step, int32_t steps);
// The index in first..last nearest to the colour (squared distance). An
// exact match wins at once; otherwise the first index with the smallest
// distance below 2 * (r^2 + g^2 + b^2), and 0 when none is below it.
int32_t ZORV_NearestColor(int32_t red, int32_t green, int32_t blue, int32_t last, int32_t first,
                          const uint8_t* palette);
// ZORV_NearestColor(red, green, blue, 255, 0, palette) for many colours of
// one palette, with the same answers: the entries in order of red, searched
// outward from the colour's own red. The palette is copied.
class TZorvNearestColorSearch {
 public:
  explicit TZorvNearestColorSearch(const uint8_t* palette);
  int32_t Find(int32_t red, int32_t green, int32_t blue) const;

 private:
  struct entry_t {
    int32_t r, g, b, index;
  };
  std::array<entry_t, 256> FEntries;  // by red, equal reds by index
};

// Expands the palette in place, then fills 22 palettes (16,896 bytes) and
// a colour map of 34 rows of 256 (8,704 bytes).
void ZORV_MakePalettesAndColormap(uint8_t* palette, uint8_t* palettes, uint8_t* colormap);
// Expands both palettes in place; entry i of the 256-byte table is the
// colour of A nearest to colour i of B.
void ZORV_MakeTranslation(uint8_t* a, uint8_t* b, uint8_t* table);
