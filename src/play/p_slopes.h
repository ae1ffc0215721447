// Heights of floors and ceilings at a map point, sloped or flat.
#pragma once

#include "Base/m_fixed.h"

struct sector_t;

// The plane height when the sector's floor (ceiling) is sloped, else its
// flat height.
fixed_t P_FloorHeight(const sector_t* sec, fixed_t x, fixed_t y);
fixed_t P_CeilingHeight(const sector_t* sec, fixed_t x, fixed_t y);
// A mover changed the sector's floor or ceiling height.
void P_UpdateSectorSlopes(sector_t* sec);
