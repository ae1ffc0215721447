/*
 * Empties a box by turning its sides inside out, then widens it by at most one side per axis for
 * each point.
 */
#include "Base/m_bbox.h"

#include <cstdint>

void M_ClearBox(fixed_t* box) {
  box[BOXTOP] = box[BOXRIGHT] = INT32_MIN;
  box[BOXBOTTOM] = box[BOXLEFT] = INT32_MAX;
}

void M_AddToBox(fixed_t* box, fixed_t x, fixed_t y) {
  if (x < box[BOXLEFT])
    box[BOXLEFT] = x;
  else if (x > box[BOXRIGHT])
    box[BOXRIGHT] = x;
  if (y < box[BOXBOTTOM])
    box[BOXBOTTOM] = y;
  else if (y > box[BOXTOP])
    box[BOXTOP] = y;
}
