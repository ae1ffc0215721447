// The plain texture column drawers, one per detail-level family: walls,
// sides of 3D floors, masked mid-textures and sprite posts. Levels 0 to 2
// write palette indexes through the column's colormap from 128-row 8-bit
// columns; levels 3 to 5 write 0x00RRGGBB colours from 32-bit columns of
// 128 << dc_heightfactor rows and one guard texel. Every loop counts its
// rows, so a fraction that passes 2^31 never shortens a column.
#include "renderer/r_columnsetup.h"
#include "renderer/r_drawers.h"

using namespace columnsetup;

namespace {

// Levels 0 and 1: one texel for three rows; level 0 writes every pixel as a
// pair (columns x and x + 1) and leaves odd columns to their left
// neighbour.
template <bool PAIRS>
void DrawColumnThirds() {
  if (PAIRS && (dc_x & 1)) return;
  const int32_t count = RowCount();
  int32_t groups = count / 3;
  const int32_t rest = count % 3;
  if (groups < 0 || rest < 0) return;
  CheckColumn(PAIRS ? 2 : 1);
  auto [dest, pitch, frac, step] = column8_t();
  const uint8_t* source = dc_source;
  const uint8_t* colormap = dc_colormap;
  for (; groups > 0; groups--) {
    const uint8_t v = colormap[source[(frac >> 16) & 127]];
    for (int32_t i = 0; i < 3; i++, dest += pitch) {
      dest[0] = v;
      if (PAIRS) dest[1] = v;
    }
    frac += 3 * step;
  }
  for (int32_t i = 0; i <= rest; i++, dest += pitch) {
    const uint8_t v = colormap[source[(frac >> 16) & 127]];
    dest[0] = v;
    if (PAIRS) dest[1] = v;
    frac += step;
  }
}

// The 32-bit point sampler's three ways to fill n rows; the picture is that
// of one lookup per row.
void FillPointSampled(uint32_t* dest, int32_t pitch, int32_t rows, uint32_t frac, uint32_t step, uint32_t mask,
                      const uint32_t* source, const light32_t& light) {
  const int32_t sstep = int32_t(step);
  if (sstep > 0x6666 || sstep <= 0) {
    // Every row looks up its texel, in blocks of four.
    for (; rows >= 4; rows -= 4) {
      dest[0] = light(source[(frac >> 16) & mask]);
      dest[pitch] = light(source[((frac + step) >> 16) & mask]);
      dest[2 * pitch] = light(source[((frac + 2 * step) >> 16) & mask]);
      dest[3 * pitch] = light(source[((frac + 3 * step) >> 16) & mask]);
      dest += 4 * pitch;
      frac += 4 * step;
    }
    for (; rows > 0; rows--, dest += pitch, frac += step) *dest = light(source[(frac >> 16) & mask]);
    return;
  }
  uint32_t last = 0x80000000u;
  uint32_t colour = 0;
  if (sstep > 0x2AAA) {
    // A row on the texel of the row before writes the remembered colour.
    for (; rows > 0; rows--, dest += pitch, frac += step) {
      const uint32_t index = (frac >> 16) & mask;
      if (index != last) {
        last = index;
        colour = light(source[index]);
      }
      *dest = colour;
    }
    return;
  }
  // Run mode: every row up to the next texel boundary gets one colour.
  while (rows > 0) {
    const uint32_t index = (frac >> 16) & mask;
    if (index != last) {
      last = index;
      colour = light(source[index]);
    }
    const uint32_t left = ((frac & 0xFFFF0000u) + 0x10000u) - frac;  // 1..0x10000
    int32_t run = int32_t((left + step - 1) / step);
    if (run > rows) run = rows;
    rows -= run;
    frac += uint32_t(run) * step;
    for (; run > 0; run--, dest += pitch) *dest = colour;
  }
}

}  // namespace

void R_DrawColumnLowest() { DrawColumnThirds<true>(); }

void R_DrawColumnLow() { DrawColumnThirds<false>(); }

void R_DrawColumnMedium() {
  int32_t rows = RowCount() + 1;
  if (rows <= 0) return;
  CheckColumn();
  auto [dest, pitch, frac, step] = column8_t();
  const uint8_t* source = dc_source;
  const uint8_t* colormap = dc_colormap;
  for (; rows >= 16; rows -= 16)
    for (int32_t i = 0; i < 16; i++, dest += pitch, frac += step) *dest = colormap[source[(frac >> 16) & 127]];
  for (; rows > 0; rows--, dest += pitch, frac += step) *dest = colormap[source[(frac >> 16) & 127]];
}

void R_DrawColumnNormal() {
  const int32_t rows = RowCount() + 1;
  if (rows <= 0) return;
  CheckColumn();
  const column32_t c;
  FillPointSampled(c.dest, c.pitch, rows, c.frac, c.step, c.mask, dc_source32, light32_t(dc_light32, dc_fog));
}

void R_DrawColumnUltra() {
  int32_t rows = RowCount() + 1;
  if (rows <= 0) return;
  CheckColumn();
  const column32_t c;
  uint32_t* dest = c.dest;
  const int32_t pitch = c.pitch;
  const uint32_t* source = dc_source32;
  const int32_t light = dc_light32;
  if (int32_t(c.step) >= 0x10000) {
    // Minified: the lit colour of the texel, as the point sampler.
    FillPointSampled(dest, pitch, rows, c.frac, c.step, c.mask, source, light32_t(light, dc_fog));
    return;
  }
  // Magnified: filtered towards the texel below (the guard texel after the
  // last one); the light scales the weights, so fog plays no part.
  uint32_t frac = c.frac;
  for (; rows > 0; rows--, dest += pitch, frac += c.step) {
    const uint32_t i = (frac >> 16) & c.mask;
    const uint32_t f = frac & 0xFFFF;
    const uint32_t c0 = source[i], c1 = source[i + 1];
    if (light >= 0) {
      *dest = Blend32(c0, c1, ((0xFFFF - f) * uint32_t(light)) >> 16, (f * uint32_t(light)) >> 16);
    } else {
      uint32_t s = 0;
      for (int32_t shift = 0; shift < 24; shift += 8)
        s += ((c1 >> shift) & 255) * f + ((c0 >> shift) & 255) * (0xFFFF - f);
      *dest = (255 - s / 0x30000) * 0x010101u;
    }
  }
}
