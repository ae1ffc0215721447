// The pixel rules of the sprite drawers: one rule per way of drawing, shared
// by the single-column and the batched drawers so that both give the same
// pixels. 32-bit colours are 0x00RRGGBB; every channel result stays in its
// own byte and the top byte is 0.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

// The 8-bit translucency tables in use: the fixed half-and-half blend,
// indexed background * 256 + source, and the alpha, additive and
// subtractive tables of the sprite being drawn, indexed source * 256 +
// background. The sprite drawing sets the last three before it draws.
extern const uint8_t* avgtable8;
extern const uint8_t* alphatable8;
extern const uint8_t* addtable8;
extern const uint8_t* subtable8;

// The darkening row of the colormap block used by the 8-bit fuzz.
constexpr int32_t FUZZCOLORMAP = 6;

inline uint8_t R_AverageRule8(uint8_t s, uint8_t b) { return avgtable8[uint32_t(b) * 256 + s]; }
inline uint8_t R_TableRule8(const uint8_t* table, uint8_t s, uint8_t b) { return table[uint32_t(s) * 256 + b]; }

inline uint32_t R_AverageRule32(uint32_t s, uint32_t b) {
  return ((s >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu) + (s & b & 0x010101u);
}

// Alpha 0..0xFFFF; larger alphas draw the source alone, negative ones the
// background alone.
inline uint32_t R_AlphaRule32(uint32_t s, uint32_t b, fixed_t alpha) {
  const uint32_t a = alpha < 0 ? 0u : (alpha > 0xFFFF ? 0xFFFFu : uint32_t(alpha));
  const uint32_t na = 0xFFFFu - a;
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) out |= ((((s >> sh) & 255) * a + ((b >> sh) & 255) * na) >> 16) << sh;
  return out;
}

// The source part that the additive and subtractive rules add or take away:
// all of it from 0x10000 on, else each channel scaled by the alpha.
inline uint32_t R_ScaledSource32(uint32_t s, fixed_t alpha) {
  if (alpha >= 0x10000) return s & 0xFFFFFFu;
  const uint32_t a = alpha < 0 ? 0u : uint32_t(alpha);
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) out |= ((((s >> sh) & 255) * a) >> 16) << sh;
  return out;
}

inline uint32_t R_AdditiveRule32(uint32_t s, uint32_t b, fixed_t alpha) {
  const uint32_t t = R_ScaledSource32(s, alpha);
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    const uint32_t c = ((t >> sh) & 255) + ((b >> sh) & 255);
    out |= (c > 255 ? 255u : c) << sh;
  }
  return out;
}

inline uint32_t R_SubtractiveRule32(uint32_t s, uint32_t b, fixed_t alpha) {
  const uint32_t t = R_ScaledSource32(s, alpha);
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    const uint32_t ts = (t >> sh) & 255, bs = (b >> sh) & 255;
    out |= (ts <= bs ? bs - ts : 0u) << sh;
  }
  return out;
}

// Every channel times f / 65536 (f at most 65536).
inline uint32_t R_ColorScale32(uint32_t c, uint32_t f) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) out |= ((((c >> sh) & 255) * f) >> 16) << sh;
  return out;
}

// The plain darkening of the 32-bit shadow: each channel c to (c >> 3) * 7.
inline uint32_t R_ShadowRule32(uint32_t b) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) out |= ((((b >> sh) & 255) >> 3) * 7) << sh;
  return out;
}

// The light sprites: the channels of `mask` (0xFF0000 red, 0x00FF00 green,
// 0x0000FF blue) multiplied by the 16.16 factor f and saturated, the others
// kept.
inline uint32_t R_LightRule32(uint32_t b, uint32_t f, uint32_t mask) {
  uint32_t out = b & ~mask & 0xFFFFFFu;
  for (int sh = 0; sh <= 16; sh += 8) {
    if (!((mask >> sh) & 255)) continue;
    const uint64_t c = (uint64_t((b >> sh) & 255) * f) >> 16;
    out |= uint32_t(c > 255 ? 255 : c) << sh;
  }
  return out;
}
