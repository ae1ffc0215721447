// The solid-colour drawers of voxel slabs: dc_width adjacent view columns
// from dc_x over the rows dc_yl to dc_yh filled with the palette colour
// dc_colorindex, in 8 bits through dc_colormap, in 32 bits lit by dc_light32
// and dc_fog; and the pixel drawers of models smaller than a pixel per
// voxel. A width below 1 or a negative row count draws nothing.
#pragma once

#include <array>
#include <cstdint>

#include "renderer/r_draw.h"

void R_DrawColorColumn();
void R_DrawColorRow();
void R_DrawColorRows2();
void R_DrawColorColumn32();
void R_DrawColorPixel(int32_t x, int32_t y);
void R_DrawColorPixel32(int32_t x, int32_t y);

// The 32-bit rectangles from row dc_yl down `rows` rows: entry W of the
// table draws width W (1..64; entry 0 is empty), the wide drawer any width.
using colorcolumn32func_t = void (*)(int32_t rows);
extern const std::array<colorcolumn32func_t, 65> colorcolumn32bywidth;
void R_DrawColorColumn32Wide(int32_t rows, int32_t width);
