// The batched column drawers: a run of adjacent screen columns that show the
// same texel column at the same scale between the same rows is drawn at
// once, each row's value worked out once and written to dc_batchcount
// pixels. Their pixel rules are those of the single-column drawers.
#include <cstring>

#include "renderer/r_blend.h"
#include "renderer/r_drawcommon.h"
#include "renderer/r_drawers.h"
#include "renderer/r_precalc.h"
#include "resources/v_palette.h"

namespace {

// The common walk: `rowvalue(frac)` once a row, then `pixel(value, old)`
// for each pixel of the row.
template <class T, class RowValue, class Pixel>
void BatchWalk(T* (*at)(int32_t, int32_t), RowValue rowvalue, Pixel pixel) {
  if (dc_yh < dc_yl) return;
  const int32_t width = dc_batchcount;
  fixed_t frac = R_ColumnFrac(dc_yl);
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale) {
    const auto v = rowvalue(frac);
    T* p = at(dc_x, y);
    for (int32_t k = 0; k < width; k++) p[k] = pixel(v, p[k]);
  }
}

template <class RowValue, class Pixel>
void Batch8(RowValue rowvalue, Pixel pixel) {
  BatchWalk<uint8_t>(R_Pixel8, rowvalue, pixel);
}
template <class RowValue, class Pixel>
void Batch32(RowValue rowvalue, Pixel pixel) {
  BatchWalk<uint32_t>(R_Pixel32, rowvalue, pixel);
}

// The colormapped texel of 8-bit and 32-bit sprites.
uint8_t Mapped8(fixed_t frac) { return dc_colormap[R_Texel(dc_source, frac)]; }
uint32_t Mapped32(fixed_t frac) { return dc_colormap32[R_Texel(dc_source, frac)]; }

void FillRow8(int32_t y, uint8_t v) { std::memset(R_Pixel8(dc_x, y), v, size_t(dc_batchcount)); }

// The light sprites: channels of `mask` times the factor of the 256-row
// light column; within a row the last result is reused for an equal
// background.
void BatchLight(uint32_t mask) {
  if (dc_yh < dc_yl) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale) {
    const uint32_t f = dc_source32[(frac >> FRACBITS) & 255];
    uint32_t* p = R_Pixel32(dc_x, y);
    uint32_t lastin = p[0], lastout = R_LightRule32(p[0], f, mask);
    for (int32_t k = 0; k < dc_batchcount; k++) {
      if (p[k] != lastin) {
        lastin = p[k];
        lastout = R_LightRule32(p[k], f, mask);
      }
      p[k] = lastout;
    }
  }
}

}  // namespace

void R_DrawBatchColumnLow() {
  const int32_t n = dc_yh - dc_yl;
  if (n < 0) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  int32_t y = dc_yl;
  // One texel for three rows, then the rest one texel a row.
  for (int32_t g = 0; g < n / 3; g++, y += 3, frac += 3 * dc_iscale) {
    const uint8_t v = Mapped8(frac);
    FillRow8(y, v);
    FillRow8(y + 1, v);
    FillRow8(y + 2, v);
  }
  for (int32_t k = 0; k <= n % 3; k++, y++, frac += dc_iscale) FillRow8(y, Mapped8(frac));
}

void R_DrawBatchColumnMedium() {
  if (dc_yh < dc_yl) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale) FillRow8(y, Mapped8(frac));
}

void R_DrawBatchColumn32() {
  if (dc_yh < dc_yl) return;
  fixed_t frac = R_ColumnFrac(dc_yl);
  // The lit colour is worked out again only when the texel row changes.
  int32_t lastrow = -1;
  uint32_t colour = 0;
  for (int32_t y = dc_yl; y <= dc_yh; y++, frac += dc_iscale) {
    const int32_t row = (frac >> FRACBITS) & 127;
    if (row != lastrow) {
      colour = R_LightColor32(colortable32[dc_source[row]] & 0xFFFFFFu, dc_light32, dc_fog);
      lastrow = row;
    }
    uint32_t* p = R_Pixel32(dc_x, y);
    for (int32_t k = 0; k < dc_batchcount; k++) p[k] = colour;
  }
}

void R_DrawBatchFuzzColumn() {
  if (!R_NarrowFuzzRows()) return;
  const uint8_t* dark = colormaps + FUZZCOLORMAP * 256;
  for (int32_t y = dc_yl; y <= dc_yh; y++) {
    uint8_t* p = R_Pixel8(dc_x, y);
    for (int32_t k = 0; k < dc_batchcount; k++) p[k] = dark[p[k + R_NextFuzzOffset()]];
  }
}

void R_DrawBatchFuzzColumn32() {
  if (!R_NarrowFuzzRows()) return;
  for (int32_t y = dc_yl; y <= dc_yh; y++) {
    uint32_t* p = R_Pixel32(dc_x, y);
    for (int32_t k = 0; k < dc_batchcount; k++) p[k] = R_ColorScale32(p[k + R_NextFuzzOffset()], 0xC000);
  }
}

void R_DrawBatchShadowColumn32() {
  if (!R_NarrowFuzzRows()) return;
  Batch32([](fixed_t) { return 0; }, [](int, uint32_t b) { return R_ShadowRule32(b); });
}

void R_DrawBatchTranslatedColumn() {
  Batch8([](fixed_t f) { return dc_colormap[dc_translation[R_Texel(dc_source, f)]]; },
         [](uint8_t v, uint8_t) { return v; });
}
void R_DrawBatchTranslatedColumn32() {
  Batch32([](fixed_t f) { return dc_colormap32[dc_translation[R_Texel(dc_source, f)]]; },
          [](uint32_t v, uint32_t) { return v; });
}

void R_DrawBatchAverageColumn() { Batch8(Mapped8, [](uint8_t s, uint8_t b) { return R_AverageRule8(s, b); }); }
void R_DrawBatchAverageColumn32() { Batch32(Mapped32, [](uint32_t s, uint32_t b) { return R_AverageRule32(s, b); }); }

void R_DrawBatchAlphaColumn() {
  const uint8_t* t = alphatable8;
  Batch8(Mapped8, [t](uint8_t s, uint8_t b) { return R_TableRule8(t, s, b); });
}
void R_DrawBatchAlphaColumn32() {
  const fixed_t a = dc_alpha;
  Batch32(Mapped32, [a](uint32_t s, uint32_t b) { return R_AlphaRule32(s, b, a); });
}
void R_DrawBatchAdditiveColumn() {
  const uint8_t* t = addtable8;
  Batch8(Mapped8, [t](uint8_t s, uint8_t b) { return R_TableRule8(t, s, b); });
}
void R_DrawBatchAdditiveColumn32() {
  const fixed_t a = dc_alpha;
  Batch32(Mapped32, [a](uint32_t s, uint32_t b) { return R_AdditiveRule32(s, b, a); });
}
void R_DrawBatchSubtractiveColumn() {
  const uint8_t* t = subtable8;
  Batch8(Mapped8, [t](uint8_t s, uint8_t b) { return R_TableRule8(t, s, b); });
}
void R_DrawBatchSubtractiveColumn32() {
  const fixed_t a = dc_alpha;
  Batch32(Mapped32, [a](uint32_t s, uint32_t b) { return R_SubtractiveRule32(s, b, a); });
}

void R_DrawBatchLightColumn32() { BatchLight(0xFFFFFFu); }
void R_DrawBatchLightColumn32Bit2() { BatchLight(0xFF0000u); }
void R_DrawBatchLightColumn32Bit3() { BatchLight(0x00FF00u); }
void R_DrawBatchLightColumn32Bit4() { BatchLight(0x0000FFu); }
void R_DrawBatchLightColumn32Bit5() { BatchLight(0xFFFF00u); }
