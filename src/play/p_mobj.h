// Map objects: spawning and the per-tic routine.
#pragma once

#include <cstdint>

#include "play/p_mobj_h.h"

// The thinker routine of every map object; map objects are the thinkers
// whose routine is this one.
void P_MobjThinker(thinker_t* thinker);

// A new map object of the type at x, y, z (a height, ONFLOORZ, ONCEILINGZ or
// ONFLOATZ), from the spawning map thing or nil.
mobj_t* P_SpawnMobj(fixed_t x, fixed_t y, fixed_t z, int32_t type, mapthing_t* mthing);
