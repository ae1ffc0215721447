// Map objects: spawning and the per-tic routine.
#pragma once

#include <cstdint>

#include "play/p_mobj_h.h"

mobj_t* P_SpawnMobj(fixed_t x, fixed_t y, fixed_t z, int32_t type, const mapthing_t* mthing = nullptr);

// The thinker routine of every map object; map objects are the thinkers
// whose routine is this one.
void P_MobjThinker(mobj_t* mobj);
