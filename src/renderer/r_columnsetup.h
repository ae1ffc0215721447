// What every column drawer shares: the row count, the first pixel, the
// texture fraction of the first row and the lighting of a 32-bit texel.
// Drawers write rows yl to yh of view column x, nothing when yh < yl; the
// caller keeps the column and the rows inside the view.
#pragma once

#include <cassert>
#include <cstdint>

#include "Base/m_defaults.h"
#include "renderer/r_draw.h"
#include "renderer/r_precalc.h"
#include "renderer/r_view.h"
#include "resources/v_video.h"

namespace columnsetup {

// The rows a column covers less one (negative: nothing to draw).
inline int32_t RowCount() { return dc_yh - dc_yl; }

// Checks what the caller guarantees, in debug builds.
inline void CheckColumn(int32_t width = 1) {
  assert(dc_x >= 0 && dc_x + width <= MAXWIDTH && dc_yl >= 0 && dc_yh < MAXHEIGHT);
  assert(dc_x + width <= viewwidth && dc_yh < viewheight);
  (void)width;
}

// The texture fraction of row yl: texturemid + (yl - centery) * iscale,
// wrapping in 32 bits.
inline uint32_t FirstFrac() {
  return uint32_t(dc_texturemid) + (uint32_t(dc_yl) - uint32_t(centery)) * uint32_t(dc_iscale);
}

inline uint8_t* First8() { return ylookup[dc_yl] + columnofs[dc_x]; }
inline uint32_t* First32() { return ylookup32[dc_yl] + columnofs[dc_x]; }
// The distance between rows, in pixels.
inline int32_t Pitch8() { return soft_screenwidth; }
inline int32_t Pitch32() { return screenpitch32 / 4; }

// Where an 8-bit column starts: first pixel, row distance, the fraction of
// the first row and the step.
struct column8_t {
  uint8_t* dest = First8();
  int32_t pitch = Pitch8();
  uint32_t frac = FirstFrac();
  uint32_t step = uint32_t(dc_iscale);
};

// The same for a 32-bit column of 128 << dc_heightfactor rows, the fraction
// and step scaled by the height factor, less `offset` before the scaling.
struct column32_t {
  uint32_t* dest = First32();
  int32_t pitch = Pitch32();
  int32_t k = dc_heightfactor > 0 ? dc_heightfactor : 0;
  uint32_t frac, step, mask;
  explicit column32_t(uint32_t offset = 0)
      : frac((FirstFrac() - offset) << k), step(uint32_t(dc_iscale) << k), mask((128u << k) - 1) {}
};

// The lighting of a 32-bit texel through the channel tables of a light
// value, or the inverse grey for a negative one; the tables are fetched
// once.
struct light32_t {
  const uint32_t* b = nullptr;
  const uint32_t* g = nullptr;
  const uint32_t* r = nullptr;
  bool grey;
  light32_t(int32_t light, bool fog) : grey(light < 0) {
    if (!grey) R_GetPrecalcTables32(light, b, g, r, fog);
  }
  uint32_t operator()(uint32_t c) const {
    if (grey) return precalcgrey[(c & 255) + ((c >> 8) & 255) + ((c >> 16) & 255)];
    return b[c & 255] + g[(c >> 8) & 255] + r[(c >> 16) & 255];
  }
};

// Blends two 0x00RRGGBB colours channel by channel: (c1 * w1 + c0 * w0) >> 16.
inline uint32_t Blend32(uint32_t c0, uint32_t c1, uint32_t w0, uint32_t w1) {
  const uint32_t b = ((c1 & 255) * w1 + (c0 & 255) * w0) >> 16;
  const uint32_t g = (((c1 >> 8) & 255) * w1 + ((c0 >> 8) & 255) * w0) >> 16;
  const uint32_t r = (((c1 >> 16) & 255) * w1 + ((c0 >> 16) & 255) * w0) >> 16;
  return b + (g << 8) + (r << 16);
}

}  // namespace columnsetup
