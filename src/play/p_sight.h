// Line of sight between map objects: the REJECT table, 3D floors and fake
// sectors, then a walk of the BSP tree that narrows a window of slopes at
// every two-sided line the sight line crosses.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct mobj_t;
struct divline_t;

// Whether t1 can see t2.
bool P_CheckSight(mobj_t* t1, mobj_t* t2);
// Whether an eye at (x, y) and z + 3/4 of t2's height sees t2 (no REJECT,
// 3D-floor or fake-sector test); false for no t2.
bool P_CheckSightXYZ(fixed_t x, fixed_t y, fixed_t z, mobj_t* t2);
// 0 front, 1 back, 2 on the line.
int32_t P_DivlineSide(fixed_t x, fixed_t y, const divline_t* node);
