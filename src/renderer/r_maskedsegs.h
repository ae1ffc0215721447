// Masked wall ranges: the see-through middle textures of two-sided walls,
// drawn in the masked pass column by column from the texture columns the
// seg render loop recorded, each column once a frame; and the clipping of
// sprites by the draw segs in front of them.
#pragma once

#include <cstdint>

struct drawseg_t;

// The texture-column entry of a column with nothing (left) to draw.
constexpr int16_t MASKEDCOLUMNDONE = 0x7FFF;

void R_RenderMaskedSegRange(drawseg_t* ds, int32_t x1, int32_t x2);
