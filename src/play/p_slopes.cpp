#include "play/p_slopes.h"

#include "play/p_level.h"

// Stand-ins until sloped planes are built: no sector has a sloped floor or
// ceiling yet, so every height is the flat one.
fixed_t P_FloorHeight(const sector_t* sec, fixed_t, fixed_t) { return sec->floorheight; }
fixed_t P_CeilingHeight(const sector_t* sec, fixed_t, fixed_t) { return sec->ceilingheight; }
// Stand-in: without sloped planes there is nothing to update.
void P_UpdateSectorSlopes(sector_t*) {}
