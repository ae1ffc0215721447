// Projection of a map point into the view: in 16.16 fixed point (voxel
// dots) and in single precision (3D-floor drawing).
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

// True when the point projects inside the view. A point behind the view
// stores nothing; one that falls outside the view columns stores only its
// column.
bool R_ProjectPoint(fixed_t x, fixed_t y, fixed_t z, int32_t& row, int32_t& column);
// The same in single precision. Both values are always stored, cut toward
// zero and then halved together while either lies outside -65536..65536,
// so far-off points keep their direction; a point at depth 0 stores the
// view centre.
bool R_ProjectPointFloat(fixed_t x, fixed_t y, fixed_t z, int32_t& row, int32_t& column);
