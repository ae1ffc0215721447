/*
 * Derives tinted palettes, light rows and translation tables from 768-byte palettes. The builders
 * first widen their palettes in place, then match colours through one TZorvNearestColorSearch per
 * target palette, with a TColorMemo in front so that repeated colours are looked up again cheaply.
 * A memo's answers hold for a single search, so each builder makes its own pair.
 */
#include "resources/zorv_palette.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "resources/v_colormemo.h"

// One byte of 64 or more marks the palette as 8-bit already. The largest widened value is 63 * 4 =
// 252, so no byte overflows.
void ZORV_ExpandPalette(uint8_t* palette) {
  for (int32_t i = 0; i < ZORV_PALETTESIZE; i++)
    if (palette[i] >= 64) return;
  for (int32_t i = 0; i < ZORV_PALETTESIZE; i++) palette[i] = uint8_t(palette[i] * 4);
}

void ZORV_CopyPalette(const uint8_t* source, uint8_t* target) {
  // memmove lets source and target overlap.
  std::memmove(target, source, ZORV_PALETTESIZE);
}

void ZORV_FadePalette(const uint8_t* source, uint8_t* target, int32_t red, int32_t green, int32_t blue,
                      int32_t step, int32_t steps) {
  // The product is formed before the division, so small steps are not lost: 100 toward 255 by 1/9
  // adds 155 / 9 = 17 and gives 117, while 100 toward 0 takes off 11 and gives 89.
  const int32_t goal[3] = {red, green, blue};
  for (int32_t i = 0; i < ZORV_PALETTESIZE; i++) {
    const int32_t c = source[i];
    // C++ division truncates toward zero, as the fade wants.
    target[i] = uint8_t(c + (goal[i % 3] - c) * step / steps);
  }
}

int32_t ZORV_NearestColor(int32_t red, int32_t green, int32_t blue, int32_t last, int32_t first,
                          const uint8_t* palette) {
  // For black this bound is 0, so nothing can be below it and only the exact match in the loop
  // counts.
  int64_t best = 2 * (int64_t(red) * red + int64_t(green) * green + int64_t(blue) * blue);
  int32_t result = 0;
  if (first < 0) first = 0;
  if (last > 255) last = 255;
  for (int32_t i = first; i <= last; i++) {
    const int64_t dr = palette[i * 3] - red, dg = palette[i * 3 + 1] - green, db = palette[i * 3 + 2] - blue;
    const int64_t d = dr * dr + dg * dg + db * db;
    if (d == 0) return i;
    // The strict comparison keeps the lowest index among equal distances. An empty range falls
    // through to 0.
    if (d < best) {
      best = d;
      result = i;
    }
  }
  return result;
}

TZorvNearestColorSearch::TZorvNearestColorSearch(const uint8_t* palette) {
  for (int32_t i = 0; i < 256; i++) FEntries[size_t(i)] = {palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2], i};
  // The stable sort keeps equal reds in index order, and lower_bound in Find needs the order by
  // red.
  std::stable_sort(FEntries.begin(), FEntries.end(), [](const entry_t& a, const entry_t& b) { return a.r < b.r; });
}

int32_t TZorvNearestColorSearch::Find(int32_t red, int32_t green, int32_t blue) const {
  // The least (distance, index) below the bound, as the plain search finds
  // it; at a bound of 0 only an exact match counts.
  int64_t best = 2 * (int64_t(red) * red + int64_t(green) * green + int64_t(blue) * blue);
  // With -1 an entry that merely ties the bound is refused, as no index is smaller. With INT32_MAX
  // an exact match for black, at distance 0, passes as a tie.
  int32_t result = best == 0 ? INT32_MAX : -1;
  auto consider = [&](const entry_t& e) {
    const int64_t dr = e.r - red, dg = e.g - green, db = e.b - blue;
    const int64_t d = dr * dr + dg * dg + db * db;
    // Entries arrive by red and not by index, so ties must be settled here in favour of the lower
    // index.
    if (d < best || (d == best && e.index < result)) {
      best = d;
      result = e.index;
    }
  };
  // Outward from the colour's red; past a red distance whose square exceeds
  // the best distance no entry can do better or tie.
  const auto start =
      std::lower_bound(FEntries.begin(), FEntries.end(), red, [](const entry_t& e, int32_t r) { return e.r < r; });
  for (auto e = start; e != FEntries.end(); ++e) {
    const int64_t dr = e->r - red;
    if (dr * dr > best) break;
    consider(*e);
  }
  for (auto e = start; e != FEntries.begin();) {
    --e;
    const int64_t dr = red - e->r;
    if (dr * dr > best) break;
    consider(*e);
  }
  return result < 0 || result == INT32_MAX ? 0 : result;
}

namespace {

// The search's answer, each distinct colour searched once (a channel outside
// 0..255, which the tables here never ask for, is searched every time).
int32_t NearestColorOnce(TColorMemo& memo, const TZorvNearestColorSearch& search, int32_t red, int32_t green,
                         int32_t blue) {
  if ((red | green | blue) & ~255) return search.Find(red, green, blue);
  return memo.Find(uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue), [&search](uint32_t rgb) {
    return search.Find(int32_t(rgb >> 16), int32_t(rgb >> 8 & 255), int32_t(rgb & 255));
  });
}

}  // namespace

// The palettes come in the order 1 plain, 8 red, 4 yellowish, 1 green and 8 more green, which
// makes 22; p moves on by one palette after each.
void ZORV_MakePalettesAndColormap(uint8_t* palette, uint8_t* palettes, uint8_t* colormap) {
  ZORV_ExpandPalette(palette);
  ZORV_CopyPalette(palette, palettes);
  uint8_t* p = palettes + ZORV_PALETTESIZE;
  for (int32_t i = 1; i <= 8; i++, p += ZORV_PALETTESIZE) ZORV_FadePalette(palette, p, 255, 0, 0, i, 9);
  for (int32_t j = 1; j <= 4; j++, p += ZORV_PALETTESIZE) ZORV_FadePalette(palette, p, 215, 186, 69, j, 8);
  ZORV_FadePalette(palette, p, 0, 256, 0, 1, 8);  // green target 256, as the game's tables have it
  p += ZORV_PALETTESIZE;
  for (int32_t j = 1; j <= 8; j++, p += ZORV_PALETTESIZE) ZORV_FadePalette(palette, p, 0, 255, 0, j, 9);

  const TZorvNearestColorSearch search(palette);
  TColorMemo memo;
  for (int32_t row = 0; row < 32; row++) {
    for (int32_t c = 0; c < 256; c++) {
      // Adding 16 rounds to nearest. Row 0 gives each colour back unchanged, row 16 turns 200 into
      // 100, and row 31 turns 255 into 8.
      const int32_t r = ((32 - row) * palette[c * 3] + 16) / 32;
      const int32_t g = ((32 - row) * palette[c * 3 + 1] + 16) / 32;
      const int32_t b = ((32 - row) * palette[c * 3 + 2] + 16) / 32;
      colormap[row * 256 + c] = uint8_t(NearestColorOnce(memo, search, r, g, b));
    }
  }
  // Row 32 is an inverted grey scale: black becomes 255 and white becomes 0 before matching.
  for (int32_t c = 0; c < 256; c++) {
    const double y = 0.299 * palette[c * 3] / 256 + 0.587 * palette[c * 3 + 1] / 256 +
                     0.114 * palette[c * 3 + 2] / 256;
    const int32_t v = int32_t((1 - y) * 255);
    colormap[32 * 256 + c] = uint8_t(NearestColorOnce(memo, search, v, v, v));
  }
  std::memset(colormap + 33 * 256, 0, 256);
}

// Both palettes are widened first, so that a 6-bit and an 8-bit one are compared on the same
// scale.
void ZORV_MakeTranslation(uint8_t* a, uint8_t* b, uint8_t* table) {
  ZORV_ExpandPalette(a);
  ZORV_ExpandPalette(b);
  const TZorvNearestColorSearch search(a);
  TColorMemo memo;
  for (int32_t i = 0; i < 256; i++)
    table[i] = uint8_t(NearestColorOnce(memo, search, b[i * 3], b[i * 3 + 1], b[i * 3 + 2]));
}
