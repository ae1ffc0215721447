#include "play/p_map.h"

mobj_t* linetarget = nullptr;

void P_BulletSlope(mobj_t*) {
  // No level geometry is loaded yet: no trace can hit.
  linetarget = nullptr;
}
