// A software view for the drawing tests and benchmarks: w x h pixels seen
// from the map origin at height 0, looking along +x with a 90-degree field
// of view (projection half the width).
#pragma once

#include <cstdint>

#include "Base/m_defaults.h"
#include "renderer/r_frame.h"
#include "renderer/r_geometry.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"

namespace testsupport {

inline void SetOriginView(int32_t w, int32_t h) {
  viewwidth = soft_screenwidth = w;
  viewheight = h;
  centerx = w / 2;
  centery = h / 2;
  centerxfrac = centerx << FRACBITS;
  centeryfrac = centery << FRACBITS;
  projection = projectiony = centerxfrac;
  viewx = viewy = viewz = 0;
  viewangle = 0;
  viewcos = FRACUNIT;
  viewsin = 0;
  R_ClearPointToAngleCache();
}

}  // namespace testsupport
