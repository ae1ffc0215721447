// The 32-bit span drawers of floors and ceilings, the ripple table of liquid
// flats, and the record of one queued span.
//
// One rule draws every pixel: the texel of the 16.16 flat coordinates
// (u, v) on a flat of 64 << size texels a side (a 64-unit flat stored at
// 2, 4 or 8 times its resolution is read on that finer grid), lit by the
// three channel tables of the span's light value or, for a negative light
// value, turned into its inverse grey. Rippled spans first move each
// coordinate by the ripple row's entry that the other coordinate picks.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "renderer/r_drawers.h"

// One queued span: the span state's fields at the moment it was queued, and
// the queued-span drawer that draws it.
struct flatspanitem32_t {
  const uint32_t* source32;
  int32_t light32;
  int32_t y;
  int32_t x1;
  int32_t x2;
  fixed_t xfrac;
  fixed_t yfrac;
  fixed_t xstep;
  fixed_t ystep;
  const int32_t* ripple;
  uint8_t flatscale;
  int32_t flatsize;
  uint8_t fog;
  itemdrawfunc_t drawer;
};

// The span state as one record (the drawer field left empty).
flatspanitem32_t R_SpanStateItem32();

// The instruction sets the span loops are built for, from none to the
// widest. The widest the machine has is chosen at start-up; the pixels are
// the same on every path.
enum spanpath32_t : int32_t { SPANPATH32_SCALAR, SPANPATH32_SSE2, SPANPATH32_AVX2, SPANPATH32_AVX512 };
spanpath32_t R_BestSpanPath32();
// Makes the span drawers use a path no wider than the best one (for
// comparing paths) and returns the path used before.
spanpath32_t R_SetSpanPath32(spanpath32_t path);

// The ripple table: 32 rows of 128 offsets in 16.16, one full sine wave of
// amplitude 4.0 per row, each row the wave moved on by 4 entries.
constexpr int32_t RIPPLEROWS = 32;
constexpr int32_t RIPPLEENTRIES = 128;
extern int32_t rippletable[RIPPLEROWS][RIPPLEENTRIES];
void R_InitRippleEffects();
