#include "renderer/drawers32/r_span32.h"

#include <cmath>

#include "renderer/r_draw.h"
#include "renderer/r_precalc.h"
#include "renderer/r_stages.h"

int32_t rippletable[RIPPLEROWS][RIPPLEENTRIES];

namespace {

bool rippleready = false;

// A texel lit through its three channel tables, or its inverse grey.
struct lit_t {
  const uint32_t* b;
  const uint32_t* g;
  const uint32_t* r;
  uint32_t operator()(uint32_t t) const { return b[t & 255] + g[(t >> 8) & 255] + r[(t >> 16) & 255]; }
};
struct grey_t {
  const uint32_t* grey;
  uint32_t operator()(uint32_t t) const { return grey[(t & 255) + ((t >> 8) & 255) + ((t >> 16) & 255)]; }
};

// The pixel loop of one span shape: a flat of 64 << E texels a side, read
// with coordinates already scaled by 2^K (the ripple offsets are scaled
// alike and picked by the unscaled coordinates). A 64-unit flat (SMALL)
// draws blocks of 16, then 4, then single pixels; larger flats blocks of 4,
// then single pixels. The blocks change no pixel, only the loop count.
template <int E, int K, bool SMALL, bool RIPPLE, class LIGHT>
struct spanloop_t {
  static constexpr uint32_t colmask = (64u << E) - 1;
  static constexpr int rowshift = 10 - E;
  static constexpr uint32_t rowmask = colmask << (6 + E);

  static inline uint32_t Index(uint32_t u, uint32_t v, const int32_t* ripple) {
    if constexpr (RIPPLE) {
      const uint32_t rv = v + (uint32_t(ripple[(u >> (16 + K)) & 127]) << K);
      const uint32_t ru = u + (uint32_t(ripple[(v >> (16 + K)) & 127]) << K);
      return ((rv >> rowshift) & rowmask) | ((ru >> 16) & colmask);
    } else {
      (void)ripple;
      return ((v >> rowshift) & rowmask) | ((u >> 16) & colmask);
    }
  }

  template <int N>
  static inline void Block(uint32_t*& dest, uint32_t& u, uint32_t& v, uint32_t du, uint32_t dv,
                           const uint32_t* source, const int32_t* ripple, LIGHT light) {
    for (int i = 0; i < N; i++) {
      dest[i] = light(source[Index(u, v, ripple)]);
      u += du;
      v += dv;
    }
    dest += N;
  }

  // count: the pixels to draw less one.
  static void Run(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                  const uint32_t* source, const int32_t* ripple, LIGHT light) {
    if constexpr (SMALL)
      for (; count >= 16; count -= 16) Block<16>(dest, u, v, du, dv, source, ripple, light);
    for (; count >= 4; count -= 4) Block<4>(dest, u, v, du, dv, source, ripple, light);
    for (; count >= 0; count--) Block<1>(dest, u, v, du, dv, source, ripple, light);
  }
};

template <class LIGHT>
using spanrun_t = void (*)(uint32_t*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint32_t*,
                           const int32_t*, LIGHT);

// The loops of one light rule: four scales of a 64-unit flat, then the
// sizes 1 to 6.
template <bool RIPPLE, class LIGHT>
constexpr spanrun_t<LIGHT> spanloops[10] = {
    spanloop_t<0, 0, true, RIPPLE, LIGHT>::Run,  spanloop_t<1, 1, true, RIPPLE, LIGHT>::Run,
    spanloop_t<2, 2, true, RIPPLE, LIGHT>::Run,  spanloop_t<3, 3, true, RIPPLE, LIGHT>::Run,
    spanloop_t<1, 0, false, RIPPLE, LIGHT>::Run, spanloop_t<2, 0, false, RIPPLE, LIGHT>::Run,
    spanloop_t<3, 0, false, RIPPLE, LIGHT>::Run, spanloop_t<4, 0, false, RIPPLE, LIGHT>::Run,
    spanloop_t<5, 0, false, RIPPLE, LIGHT>::Run, spanloop_t<6, 0, false, RIPPLE, LIGHT>::Run,
};

// Draws one span record; a rippled record without a ripple row draws plain.
template <bool RIPPLE>
void DrawSpanItem(const flatspanitem32_t& s) {
  const int32_t count = s.x2 - s.x1;
  uint32_t* dest = ylookup32[s.y] + columnofs[s.x1];
  lit_t lit{nullptr, nullptr, nullptr};
  const bool grey = s.light32 < 0;
  if (!grey) R_GetPrecalcTables32(s.light32, lit.b, lit.g, lit.r, s.fog != 0);
  if (uint32_t(s.flatsize) > 6) return;
  int32_t shape = s.flatsize + 3, k = 0;
  if (s.flatsize == 0) shape = k = s.flatscale < 3 ? s.flatscale : 3;
  const uint32_t u = uint32_t(s.xfrac) << k, v = uint32_t(s.yfrac) << k;
  const uint32_t du = uint32_t(s.xstep) << k, dv = uint32_t(s.ystep) << k;
  const bool ripple = RIPPLE && s.ripple;
  if (grey) {
    const grey_t g{precalcgrey};
    (ripple ? spanloops<true, grey_t> : spanloops<false, grey_t>)[shape](dest, count, u, v, du, dv, s.source32,
                                                                      s.ripple, g);
  } else {
    (ripple ? spanloops<true, lit_t> : spanloops<false, lit_t>)[shape](dest, count, u, v, du, dv, s.source32,
                                                                     s.ripple, lit);
  }
}

}  // namespace

flatspanitem32_t R_SpanStateItem32() {
  return {ds_source32, ds_light32, ds_y,       ds_x1,           ds_x2,   ds_xfrac,         ds_yfrac,
          ds_xstep,    ds_ystep,   ds_ripple, ds_lumpsizecode, ds_size, uint8_t(ds_fog), nullptr};
}

void R_DrawSpan32() {
  if (ds_x2 < ds_x1) return;
  DrawSpanItem<false>(R_SpanStateItem32());
}

void R_DrawSpanRipple32() {
  if (ds_x2 < ds_x1) return;
  DrawSpanItem<true>(R_SpanStateItem32());
}

void R_DrawQueuedSpan32(const void* item) { DrawSpanItem<false>(*static_cast<const flatspanitem32_t*>(item)); }

void R_DrawQueuedSpanRipple32(const void* item) {
  DrawSpanItem<true>(*static_cast<const flatspanitem32_t*>(item));
}

void R_InitRippleEffects() {
  for (int32_t i = 0; i < RIPPLEENTRIES; i++)
    for (int32_t j = 0; j < RIPPLEROWS; j++) {
      const long double turn = (long double)i / RIPPLEENTRIES + (long double)j / RIPPLEROWS;
      rippletable[j][i] = int32_t(std::nearbyint(std::sin(turn * 2 * 3.14159265358979323846264338327950288L) *
                                                 0x40000));
    }
  rippleready = true;
}

const int32_t* R_RippleRow(int32_t row) { return rippleready ? rippletable[row & (RIPPLEROWS - 1)] : nullptr; }
