#include "play/p_3dfloors.h"

#include "play/p_slopes.h"

// Stand-ins until 3D floors are built: the sector's own floor and ceiling,
// no ladders and no solid blocks.
fixed_t P_3dFloorHeightInSector(const sector_t* sec, fixed_t x, fixed_t y, fixed_t) {
  return P_FloorHeight(sec, x, y);
}
fixed_t P_3dCeilingHeightInSector(const sector_t* sec, fixed_t x, fixed_t y, fixed_t) {
  return P_CeilingHeight(sec, x, y);
}
bool P_CheckLadder(mobj_t*) { return false; }
bool P_PtInSolidFloor(fixed_t, fixed_t, fixed_t, fixed_t) { return false; }
