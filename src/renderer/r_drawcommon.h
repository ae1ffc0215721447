// What the column drawers of sprites and masked textures share: the row
// fraction of the first row and the texel of a fraction.
#pragma once

#include <cstdint>

#include "renderer/r_draw.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"

// The texture fraction of row y of the current column.
inline fixed_t R_ColumnFrac(int32_t y) { return dc_texturemid + (y - centery) * dc_iscale; }
// The texel of a fraction in a 128-row source.
inline uint8_t R_Texel(const uint8_t* source, fixed_t frac) { return source[(frac >> FRACBITS) & 127]; }

// The fuzz drawers read the rows above and below: the first and the last
// view row are never drawn (the narrowed rows are kept in the column state).
// False when no row is left.
inline bool R_NarrowFuzzRows() {
  if (dc_yl == 0) dc_yl = 1;
  if (dc_yh == viewheight - 1) dc_yh = viewheight - 2;
  return dc_yh >= dc_yl;
}

// The next fuzz offset, advancing the position from 49 back to 0.
inline int32_t R_NextFuzzOffset() {
  const int32_t o = fuzzoffset[fuzzpos];
  if (++fuzzpos == FUZZTABLE) fuzzpos = 0;
  return o;
}
