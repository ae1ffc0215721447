// The 32-bit masked column drawers of sprites and masked mid-textures: from
// the 8-bit posts through the colour table (plain, or blended between
// neighbouring rows by the fraction's eighths), and from the cached 32-bit
// columns of mid-textures with a hi-res picture, whose zero texels are
// transparent (plain, or blended towards the next texel while one texel
// covers more than one row).
#include <algorithm>

#include "renderer/r_colortables.h"
#include "renderer/r_draw.h"
#include "renderer/r_drawers.h"
#include "renderer/r_precalc.h"
#include "renderer/r_view.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"

namespace {

// The lighting of one call: the channel tables of dc_light32 and dc_fog,
// or the inverse grey for a negative light.
struct columnlight_t {
  bool grey;
  const uint32_t* blue = nullptr;
  const uint32_t* green = nullptr;
  const uint32_t* red = nullptr;
  columnlight_t() : grey(dc_light32 < 0) {
    if (!grey) R_GetPrecalcTables32(dc_light32, blue, green, red, dc_fog);
  }
  uint32_t operator()(uint32_t c) const {
    if (grey) return greytable32[(c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255)];
    return blue[c & 255] + green[(c >> 8) & 255] + red[(c >> 16) & 255];
  }
};

// Rows dc_yl..dc_yh of column dc_x from the fraction `frac`, `step` on per
// row: put(pixel, fraction) for each.
template <class Put>
void Rows(uint32_t frac, uint32_t step, Put&& put) {
  int32_t count = dc_yh - dc_yl + 1;
  if (count <= 0) return;
  uint32_t* dest = ylookup32[dc_yl] + columnofs[dc_x];
  const int32_t pitch = screenpitch32 / 4;
  for (; count > 0; count--, dest += pitch, frac += step) put(dest, frac);
}

uint32_t FirstFrac() { return uint32_t(dc_yl - centery) * uint32_t(dc_iscale) + uint32_t(dc_texturemid); }

int32_t HeightFactor() { return std::clamp(dc_heightfactor, 0, 3); }

void HiRes(uint32_t frac, uint32_t step, uint32_t mask) {
  const columnlight_t light;
  const uint32_t* source = dc_source32;
  Rows(frac, step, [&](uint32_t* p, uint32_t f) {
    const uint32_t t = source[(f >> 16) & mask];
    if (t) *p = light(t);
  });
}

uint32_t ChannelSum(uint32_t c) { return (c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255); }

}  // namespace

void R_DrawMaskedColumnNormal() {
  if (dc_yh < dc_yl) return;
  const columnlight_t light;
  const uint8_t* source = dc_source;
  Rows(FirstFrac(), uint32_t(dc_iscale),
       [&](uint32_t* p, uint32_t f) { *p = light(colortable32[source[(f >> 16) & 127]]); });
}

void R_DrawMaskedColumnHigh() {
  if (dc_yh < dc_yl) return;
  const columnlight_t light;
  const uint8_t* source = dc_source;
  Rows(FirstFrac(), uint32_t(dc_iscale), [&](uint32_t* p, uint32_t f) {
    const uint32_t i = (f >> 16) & 127;
    *p = light(blendtable32[(f >> 13) & 7][source[i]][source[(i + 1) & 127]]);
  });
}

void R_DrawMaskedHiResColumnNormal() {
  if (dc_yh < dc_yl) return;
  const int32_t k = HeightFactor();
  HiRes(FirstFrac() << k, uint32_t(dc_iscale) << k, (128u << k) - 1);
}

void R_DrawMaskedHiResColumnUltra() {
  if (dc_yh < dc_yl) return;
  const int32_t k = HeightFactor();
  const uint32_t mask = (128u << k) - 1;
  const uint32_t frac = (FirstFrac() - 0x8000u) << k, step = uint32_t(dc_iscale) << k;
  if (int32_t(step) >= 0x10000) {
    HiRes(frac, step, mask);
    return;
  }
  const uint32_t* source = dc_source32;
  if (dc_light32 < 0) {
    Rows(frac, step, [&](uint32_t* p, uint32_t f) {
      const uint32_t i = (f >> 16) & mask, t = source[i];
      if (!t) return;
      const uint32_t w = f & 0xFFFF;
      const uint32_t g = (w * ChannelSum(source[i + 1]) + (0xFFFF - w) * ChannelSum(t)) / 0x30000;
      *p = (255 - g) * 0x010101u;
    });
    return;
  }
  const uint32_t light = uint32_t(std::min(dc_light32, 0x10000));
  Rows(frac, step, [&](uint32_t* p, uint32_t f) {
    const uint32_t i = (f >> 16) & mask, t = source[i];
    if (!t) return;
    const uint32_t u = source[i + 1], w = f & 0xFFFF;
    const uint32_t wt = ((0xFFFF - w) * light) >> 16, wu = (w * light) >> 16;
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8) out |= ((((t >> sh) & 255) * wt + ((u >> sh) & 255) * wu) >> 16) << sh;
    *p = out;
  });
}
