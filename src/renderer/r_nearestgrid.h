// The nearest colour of a table of 256 0x00RRGGBB entries at every point of
// a 32 x 32 x 32 grid, for the colour cubes of both programs: least squared
// distance, of equal distances the lower index.
#pragma once

#include <cstdint>

// The nearest index, as the plain search over all 256 entries finds it, of
// every point of the grid (r * 8 + offset, g * 8 + offset, b * 8 + offset),
// into out[r * 1024 + g * 32 + b]. Each row of 32 points takes one pass over
// the colours, whatever their spread.
void R_NearestColorGrid(const uint32_t* colors, int32_t offset, uint8_t* out);
