// The colour passes that the 32-bit caches apply to texels of external
// pictures: the active custom colormap, the palette-effect tint and the
// gamma correction. Zero texels are a wall picture's transparent ones: the
// tint and the gamma leave them zero unless told that the picture has no
// transparency (flats), where black is tinted like every other colour.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "resources/r_2dservices.h"

// Every texel replaced by the colormap's colour for the top five bits of
// its red, green and blue ((r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)).
inline void R_CustomColormapTexels32(uint32_t* texels, int64_t n, const uint32_t* colors) {
  for (int64_t i = 0; i < n; i++) {
    const uint32_t t = texels[i];
    texels[i] = colors[((t >> 19) & 31) * 1024 + ((t >> 11) & 31) * 32 + ((t >> 3) & 31)];
  }
}

// The saturating per-channel add of the tint to every non-zero texel (to
// every texel with opaque set).
inline void R_AddTexelTint32(uint32_t* texels, int64_t n, uint32_t tint, bool opaque = false) {
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i c = _mm_set1_epi32(int32_t(tint & 0x00FFFFFFu)), zero = _mm_setzero_si128();
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(texels + i);
    const __m128i t = _mm_loadu_si128(p);
    const __m128i keep = opaque ? zero : _mm_cmpeq_epi32(t, zero);
    _mm_storeu_si128(p, _mm_andnot_si128(keep, _mm_adds_epu8(t, c)));
  }
#endif
  for (; i < n; i++)
    if (texels[i] || opaque) texels[i] = R_ColorAdd32(texels[i], tint) | (texels[i] & 0xFF000000u);
}

// Each channel c of every non-zero texel (of every texel with opaque set)
// through the gamma row g after the tint's channel is added (255 past the
// row's end); bits 24-31 are kept.
inline void R_GammaTexelTint32(uint32_t* texels, int64_t n, const uint8_t* g, uint32_t tint, bool opaque = false) {
  for (int64_t i = 0; i < n; i++) {
    const uint32_t t = texels[i];
    if (!t && !opaque) continue;
    uint32_t out = t & 0xFF000000u;
    for (int sh = 0; sh <= 16; sh += 8) {
      const uint32_t c = ((t >> sh) & 255) + ((tint >> sh) & 255);
      out |= uint32_t(c > 255 ? 255 : g[c]) << sh;
    }
    texels[i] = out;
  }
}

// The tint as the palette of a 1-byte picture takes it: each channel through
// the gamma row first.
inline uint32_t R_GammaTint32(const uint8_t* g, uint32_t tint) {
  return g[tint & 255] + g[(tint >> 8) & 255] * 256u + g[(tint >> 16) & 255] * 65536u;
}
