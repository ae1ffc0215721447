// What the column drawers of sprites and masked textures share: the row
// fraction of the first row and the texel of a fraction.
#pragma once

#include <cstdint>

#include "renderer/r_draw.h"
#include "renderer/r_view.h"

// The texture fraction of row y of the current column.
inline fixed_t R_ColumnFrac(int32_t y) { return dc_texturemid + (y - centery) * dc_iscale; }
// The texel of a fraction in a 128-row source.
inline uint8_t R_Texel(const uint8_t* source, fixed_t frac) { return source[(frac >> FRACBITS) & 127]; }
