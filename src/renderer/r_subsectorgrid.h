// The point-in-subsector grid: 32 x 32-unit cells over the level's
// vertices, built at level load. A cell that lies wholly inside one
// subsector (its four corners resolve to it and lie on no seg's back side)
// remembers that subsector, so most look-ups are one division and one
// array read; other cells fall back on the BSP walk.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct subsector_t;

// Origin (smallest vertex x and y) and size of the current grid; the cells,
// row by row, in a block of the level tag (nil cells are unresolved).
extern int64_t subsectorgridminx, subsectorgridminy;
extern int32_t subsectorgridwidth, subsectorgridheight;
extern subsector_t** subsectorgrid;
// The largest absolute whole-unit value among the four bounds.
extern int32_t subsectorgridmaxcoord;

// Builds the grid for the level just loaded, printing its hit rate.
void R_PrecalcPointInSubSector();
// The cell's subsector, or nil outside the grid or for an unresolved cell.
subsector_t* R_PointInSubsectorGrid(fixed_t x, fixed_t y);
// The BSP walk's subsector, or nil when the point lies on the back side of
// one of that subsector's segs.
subsector_t* R_PointInSubsectorChecked(fixed_t x, fixed_t y);
// Forgets the grid (its cells go with the level's blocks).
void R_ClearPointInSubsectorGrid();
