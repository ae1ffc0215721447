// 3D floors in play (a solid block inside a sector, given by a control
// sector), the affectee lists (the sectors to check again when a sector
// changes), bridges (subsectors of self-referencing lines) and ladders.
#pragma once

#include "Base/m_fixed.h"

struct mobj_t;
struct sector_t;
struct subsector_t;

// Line special 281 gives the sectors of its tag the 3D floor of its front
// sector; a later line wins.
void P_Spawn3dFloors();

// Floor and ceiling for something at height z: above the block's bottom the
// block's top is the floor; at or below it the bottom is the ceiling.
fixed_t P_3dFloorHeight(fixed_t x, fixed_t y, fixed_t z);
fixed_t P_3dCeilingHeight(fixed_t x, fixed_t y, fixed_t z);
fixed_t P_3dFloorHeightInSector(const sector_t* sec, fixed_t x, fixed_t y, fixed_t z);
fixed_t P_3dCeilingHeightInSector(const sector_t* sec, fixed_t x, fixed_t y, fixed_t z);
fixed_t P_3dFloorHeightMobj(const mobj_t* thing);
fixed_t P_3dCeilingHeightMobj(const mobj_t* thing);
// z inside the 3D floor at (x, y), widened by the margin at both ends.
bool P_PtInSolidFloor(fixed_t x, fixed_t y, fixed_t z, fixed_t margin);
// The sector at the thing has a 3D floor whose bottom is below its z.
bool P_ThingAbove3dFloor(const mobj_t* thing);

// Every sector's list starts with itself, then the sectors that hold its
// 3D floor or hang their slope from it.
void P_BuildSectorAffectees();

// Subsectors whose lines are self-referencing (and walls) are bridges.
void P_MarkSelfReferencingSubsector(subsector_t* ss);
void P_SetupBridges();

// True when a blocked player climbs a ladder instead of sliding.
bool P_CheckLadder(mobj_t* thing);
