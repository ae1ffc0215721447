// The 8-bit span drawers: one row of a floor or ceiling from ds_x1 to ds_x2
// at ds_y. Flats come in seven sizes (edge 64 << ds_size, row-major); a
// 64-texel flat may be stored at 2^k times its resolution (ds_lumpsizecode
// k) and is then sampled at the finer grid over the same area; liquids
// ripple by the 128 offsets of ds_ripple, indexed by the unscaled texel
// column (for v) and row (for u). Levels 0 and 1 sample one texel for three
// pixels.
#include <cassert>
#include <cstdint>
#include <cstring>

#include "renderer/r_draw.h"
#include "renderer/r_drawers.h"
#include "renderer/drawers/r_flatqueue8.h"
#include "renderer/r_detail.h"
#include "resources/r_2dservices.h"

namespace {

// The texel of (u, v) on a flat of size code C: ((v >> 16) mod E) * E +
// ((u >> 16) mod E), with E = 64 << C.
template <int C>
inline uint32_t Texel(uint32_t u, uint32_t v) {
  constexpr uint32_t colmask = (64u << C) - 1;
  return ((v >> (10 - C)) & (colmask << (6 + C))) | ((u >> 16) & colmask);
}

// The span's coordinates after the high-resolution scaling, and the scale
// k that the ripple offsets take.
struct spancoords_t {
  uint32_t u, v, du, dv;
  int32_t k;
};

inline spancoords_t Coords(const flatspanitem8_t& s, int32_t k) {
  return {uint32_t(s.xfrac) << k, uint32_t(s.yfrac) << k, uint32_t(s.xstep) << k, uint32_t(s.ystep) << k, k};
}

// The texel of one pixel, rippled or not.
template <int C, bool RIPPLE>
inline uint32_t PixelTexel(uint32_t u, uint32_t v, const int32_t* ripple, int32_t k) {
  if (!RIPPLE) return Texel<C>(u, v);
  const uint32_t v2 = v + (uint32_t(ripple[(u >> (16 + k)) & 127]) << k);
  const uint32_t u2 = u + (uint32_t(ripple[(v >> (16 + k)) & 127]) << k);
  return Texel<C>(u2, v2);
}

// Level 2: every pixel its own texel; four pixels make one 32-bit store.
template <int C, bool RIPPLE>
void SpanMedium(const flatspanitem8_t& span, uint8_t* dest, int32_t pixels, spancoords_t s) {
  const uint8_t* source = span.source;
  const uint8_t* colormap = span.colormap;
  const int32_t* ripple = span.ripple;
  for (; pixels >= 4; pixels -= 4, dest += 4) {
    uint32_t four = 0;
    for (int32_t i = 0; i < 4; i++, s.u += s.du, s.v += s.dv)
      four |= uint32_t(colormap[source[PixelTexel<C, RIPPLE>(s.u, s.v, ripple, s.k)]]) << (8 * i);
    // The leftmost pixel in the lowest byte.
    const uint8_t bytes[4] = {uint8_t(four), uint8_t(four >> 8), uint8_t(four >> 16), uint8_t(four >> 24)};
    std::memcpy(dest, bytes, 4);
  }
  for (; pixels > 0; pixels--, dest++, s.u += s.du, s.v += s.dv)
    *dest = colormap[source[PixelTexel<C, RIPPLE>(s.u, s.v, ripple, s.k)]];
}

// Levels 0 and 1: groups of three pixels on one texel, then the last
// (n mod 3) + 1 pixels one texel each.
template <int C, bool RIPPLE>
void SpanLow(const flatspanitem8_t& span, uint8_t* dest, int32_t n, spancoords_t s) {
  const uint8_t* source = span.source;
  const uint8_t* colormap = span.colormap;
  const int32_t* ripple = span.ripple;
  const uint32_t du3 = 3 * s.du, dv3 = 3 * s.dv;
  for (int32_t g = n / 3; g > 0; g--, dest += 3, s.u += du3, s.v += dv3)
    dest[0] = dest[1] = dest[2] = colormap[source[PixelTexel<C, RIPPLE>(s.u, s.v, ripple, s.k)]];
  for (int32_t i = n % 3; i >= 0; i--, dest++, s.u += s.du, s.v += s.dv)
    *dest = colormap[source[PixelTexel<C, RIPPLE>(s.u, s.v, ripple, s.k)]];
}

using spanrun_t = void (*)(const flatspanitem8_t& span, uint8_t* dest, int32_t n, spancoords_t s);

template <template <int, bool> class F, bool RIPPLE>
spanrun_t BySize(int32_t c) {
  switch (c) {
    case 0: return F<0, RIPPLE>::run;
    case 1: return F<1, RIPPLE>::run;
    case 2: return F<2, RIPPLE>::run;
    case 3: return F<3, RIPPLE>::run;
    case 4: return F<4, RIPPLE>::run;
    case 5: return F<5, RIPPLE>::run;
    default: return F<6, RIPPLE>::run;
  }
}

template <int C, bool RIPPLE>
struct medium_t {
  static void run(const flatspanitem8_t& span, uint8_t* dest, int32_t n, spancoords_t s) {
    SpanMedium<C, RIPPLE>(span, dest, n + 1, s);
  }
};
template <int C, bool RIPPLE>
struct low_t {
  static void run(const flatspanitem8_t& span, uint8_t* dest, int32_t n, spancoords_t s) {
    SpanLow<C, RIPPLE>(span, dest, n, s);
  }
};

inline uint8_t* SpanStart(const flatspanitem8_t& s) {
  assert(s.y >= 0 && s.y < viewheight && s.x1 >= 0 && s.x2 < viewwidth);
  return ylookup[s.y] + columnofs[s.x1];
}

// Level 2 with or without the ripple: sizes above 6 draw nothing, a
// high-resolution 64-texel flat is sampled at 2, 4 or (for any k of 3 or
// more) 8 times the resolution.
template <bool RIPPLE>
void DrawSpanMedium(const flatspanitem8_t& s) {
  const int32_t n = s.x2 - s.x1;
  if (n < 0 || s.sizecode < 0 || s.sizecode > 6) return;
  int32_t c = s.sizecode, k = 0;
  if (c == 0 && s.upscale != 0) c = k = s.upscale < 3 ? s.upscale : 3;
  BySize<medium_t, RIPPLE>(c)(s, SpanStart(s), n, Coords(s, k));
}

// Without a ripple row the plane draws plainly.
void DrawRippleSpanMedium(const flatspanitem8_t& s) {
  if (s.ripple)
    DrawSpanMedium<true>(s);
  else
    DrawSpanMedium<false>(s);
}

void DrawSpanLow(const flatspanitem8_t& s) {
  const int32_t n = s.x2 - s.x1;
  if (n < 0) return;
  int32_t c = s.sizecode < 0 ? 0 : (s.sizecode > 5 ? 6 : s.sizecode), k = 0;
  if (c == 0 && s.upscale >= 1 && s.upscale <= 3) c = k = s.upscale;
  const spanrun_t run = s.ripple ? BySize<low_t, true>(c) : BySize<low_t, false>(c);
  run(s, SpanStart(s), n, Coords(s, k));
}

}  // namespace

flatspanitem8_t R_CurrentFlatSpan8() {
  return {ds_source, ds_colormap, ds_y,       ds_x1,      ds_x2,          ds_xfrac, ds_yfrac,
          ds_xstep,  ds_ystep,    ds_ripple, ds_lumpsizecode, ds_size, queuedspanfunc};
}

void R_DrawSpanMedium() { DrawSpanMedium<false>(R_CurrentFlatSpan8()); }
// Sloped planes hand their spans in the same form, run by run.
void R_DrawSlopeSpanMedium() { DrawSpanMedium<false>(R_CurrentFlatSpan8()); }
void R_DrawRippleSlopeSpanMedium() { DrawRippleSpanMedium(R_CurrentFlatSpan8()); }
void R_DrawRippleSpanMedium() { DrawRippleSpanMedium(R_CurrentFlatSpan8()); }
void R_DrawSpanLow() { DrawSpanLow(R_CurrentFlatSpan8()); }

void R_DrawQueuedSpanMedium(const void* item) { DrawSpanMedium<false>(*static_cast<const flatspanitem8_t*>(item)); }
void R_DrawQueuedRippleSpanMedium(const void* item) {
  DrawRippleSpanMedium(*static_cast<const flatspanitem8_t*>(item));
}
void R_DrawQueuedSpanLow(const void* item) { DrawSpanLow(*static_cast<const flatspanitem8_t*>(item)); }
