// Aiming along a map object's facing.
#pragma once

#include "play/p_mobj_h.h"

// The map object that the last aiming trace hit, or none.
extern mobj_t* linetarget;

// Aims a shot of range 1024 from the map object along its angle, then the
// angle plus and minus 1 shl 26, leaving what it hit in linetarget. Without
// a loaded level there is nothing to hit.
void P_BulletSlope(mobj_t* mo);
