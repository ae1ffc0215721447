#include "play/p_sight.h"

// Stand-in until line of sight is built: nothing is in sight.
bool P_CheckSight(mobj_t*, mobj_t*) { return false; }
