// The translucent and translated column drawers: one screen column of a
// sprite or masked texture blended with the frame or recoloured through a
// translation. The 8-bit levels blend through palette tables, the 32-bit
// levels blend the channels; at the lowest two levels one texel and one
// background pixel serve three rows.
#include "renderer/r_blend.h"
#include "renderer/r_drawcommon.h"
#include "renderer/r_drawers.h"

const uint8_t* avgtable8 = nullptr;
const uint8_t* alphatable8 = nullptr;
const uint8_t* addtable8 = nullptr;
const uint8_t* subtable8 = nullptr;

namespace {

struct AverageRule {
  uint8_t operator()(uint8_t s, uint8_t b) const { return R_AverageRule8(s, b); }
};
struct TableRule {
  const uint8_t* table;
  uint8_t operator()(uint8_t s, uint8_t b) const { return R_TableRule8(table, s, b); }
};

// Full resolution: every row its own texel and background.
template <class Rule>
void Blend8Medium(Rule rule) {
  if (dc_yh < dc_yl) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale) {
    uint8_t* p = R_Pixel8(dc_x, y);
    *p = rule(dc_colormap[R_Texel(dc_source, frac)], *p);
  }
}

// Groups of three rows share the texel and the background of their first
// row; with `pairs` only even columns draw and each result covers the
// column to their right too.
template <class Rule>
void Blend8Grouped(Rule rule, bool pairs) {
  const int32_t n = dc_yh - dc_yl;
  if (n < 0 || (pairs && (dc_x & 1))) return;
  const int32_t groups = n / 3, rest = n % 3;
  fixed_t frac = R_ColumnFrac(dc_yl);
  int32_t y = dc_yl;
  const auto put = [&](int32_t row, uint8_t v) {
    uint8_t* p = R_Pixel8(dc_x, row);
    p[0] = v;
    if (pairs) p[1] = v;
  };
  for (int32_t g = 0; g < groups; g++, y += 3, frac += 3 * dc_iscale) {
    const uint8_t v = rule(dc_colormap[R_Texel(dc_source, frac)], *R_Pixel8(dc_x, y));
    put(y, v);
    put(y + 1, v);
    put(y + 2, v);
  }
  for (int32_t k = 0; k <= rest; k++, y++, frac += dc_iscale)
    put(y, rule(dc_colormap[R_Texel(dc_source, frac)], *R_Pixel8(dc_x, y)));
}

template <class Rule>
void Blend32(Rule rule) {
  if (dc_yh < dc_yl) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale) {
    uint32_t* p = R_Pixel32(dc_x, y);
    *p = rule(dc_colormap32[R_Texel(dc_source, frac)], *p);
  }
}

}  // namespace

void R_DrawTranslatedColumn() {
  if (dc_yh < dc_yl) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale)
    *R_Pixel8(dc_x, y) = dc_colormap[dc_translation[R_Texel(dc_source, frac)]];
}

void R_DrawTranslatedColumn32() {
  if (dc_yh < dc_yl) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale)
    *R_Pixel32(dc_x, y) = dc_colormap32[dc_translation[R_Texel(dc_source, frac)]];
}

void R_DrawAverageColumnLowest() { Blend8Grouped(AverageRule{}, true); }
void R_DrawAverageColumnLow() { Blend8Grouped(AverageRule{}, false); }
void R_DrawAverageColumnMedium() { Blend8Medium(AverageRule{}); }
void R_DrawAlphaColumnLowest() { Blend8Grouped(TableRule{alphatable8}, true); }
void R_DrawAlphaColumnLow() { Blend8Grouped(TableRule{alphatable8}, false); }
void R_DrawAlphaColumnMedium() { Blend8Medium(TableRule{alphatable8}); }
void R_DrawAdditiveColumnLowest() { Blend8Grouped(TableRule{addtable8}, true); }
void R_DrawAdditiveColumnLow() { Blend8Grouped(TableRule{addtable8}, false); }
void R_DrawAdditiveColumnMedium() { Blend8Medium(TableRule{addtable8}); }
void R_DrawSubtractiveColumnLowest() { Blend8Grouped(TableRule{subtable8}, true); }
void R_DrawSubtractiveColumnLow() { Blend8Grouped(TableRule{subtable8}, false); }
void R_DrawSubtractiveColumnMedium() { Blend8Medium(TableRule{subtable8}); }

void R_DrawAverageColumnNormal() {
  if (dc_yh < dc_yl) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  // Magnified columns repeat texel rows: their colour is fetched once.
  const bool cache = dc_iscale <= 0xC000;
  int32_t lastrow = 0x7FFFFFFF;
  uint32_t colour = 0;
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale) {
    const int32_t row = (frac >> FRACBITS) & 127;
    if (!cache || row != lastrow) {
      colour = dc_colormap32[dc_source[row]];
      lastrow = row;
    }
    uint32_t* p = R_Pixel32(dc_x, y);
    *p = R_AverageRule32(colour, *p);
  }
}

void R_DrawAverageColumnUltra() {
  if (dc_yh < dc_yl) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  int32_t lastrow = 0x7FFFFFFF;
  uint32_t c0 = 0, c1 = 0;
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale) {
    const int32_t row = (frac >> FRACBITS) & 127;
    if (row != lastrow) {
      c0 = dc_colormap32[dc_source[row]];
      c1 = dc_colormap32[dc_source[(row + 1) & 127]];
      lastrow = row;
    }
    const uint32_t w = uint32_t(frac) & 0xFFFF;
    uint32_t s = 0;
    for (int sh = 0; sh <= 16; sh += 8)
      s |= ((((c1 >> sh) & 255) * w + ((c0 >> sh) & 255) * (0xFFFF - w)) >> 16) << sh;
    uint32_t* p = R_Pixel32(dc_x, y);
    *p = R_AverageRule32(s, *p);
  }
}

void R_DrawAlphaColumn32() {
  const fixed_t a = dc_alpha;
  Blend32([a](uint32_t s, uint32_t b) { return R_AlphaRule32(s, b, a); });
}
void R_DrawAdditiveColumn32() {
  const fixed_t a = dc_alpha;
  Blend32([a](uint32_t s, uint32_t b) { return R_AdditiveRule32(s, b, a); });
}
void R_DrawSubtractiveColumn32() {
  const fixed_t a = dc_alpha;
  Blend32([a](uint32_t s, uint32_t b) { return R_SubtractiveRule32(s, b, a); });
}

void R_DrawAlphaColumnDither8() {
  // The rows become even-bounded in the column state itself.
  dc_yh = (dc_yh + 1) & ~1;
  dc_yl &= ~1;
  const int32_t count = dc_yh - dc_yl;
  if (count <= 0) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  for (int32_t pair = 0; pair < count / 2; pair++, frac += 2 * dc_iscale) {
    // Only the pixel of the pair on the checkerboard's even squares.
    const int32_t y = dc_yl + 2 * pair;
    const int32_t row = ((y + dc_x) & 1) ? y + 1 : y;
    *R_Pixel8(dc_x, row) = dc_colormap[R_Texel(dc_source, frac)];
  }
}
