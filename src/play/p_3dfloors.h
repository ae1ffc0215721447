// 3D floors in play: heights for something at height z, and ladders.
#pragma once

#include "Base/m_fixed.h"

struct mobj_t;
struct sector_t;

fixed_t P_3dFloorHeightInSector(const sector_t* sec, fixed_t x, fixed_t y, fixed_t z);
fixed_t P_3dCeilingHeightInSector(const sector_t* sec, fixed_t x, fixed_t y, fixed_t z);
// True when z lies inside the 3D-floor block of the sector at (x, y),
// widened by the margin at both ends.
bool P_PtInSolidFloor(fixed_t x, fixed_t y, fixed_t z, fixed_t margin);
// True when a blocked player climbs a ladder instead of sliding.
bool P_CheckLadder(mobj_t* thing);
