#include "play/p_mobj.h"

// Stand-ins until the map-object module is built: nothing thinks and
// nothing spawns.
void P_MobjThinker(mobj_t*) {}

mobj_t* P_SpawnMobj(fixed_t, fixed_t, fixed_t, int32_t, const mapthing_t*) { return nullptr; }
