// Bounding boxes of map coordinates: four fixed_t values, top, bottom,
// left, right.
#pragma once

#include "Base/m_fixed.h"

enum { BOXTOP = 0, BOXBOTTOM = 1, BOXLEFT = 2, BOXRIGHT = 3 };

// Top and right to -2^31, bottom and left to 2^31 - 1.
void M_ClearBox(fixed_t* box);

// Widens the box to hold (x, y). Each axis moves at most one side per point:
// x below left moves left, otherwise x above right moves right (and the same
// for y with bottom and top). A point added twice always ends up inside.
void M_AddToBox(fixed_t* box, fixed_t x, fixed_t y);
