// Stand-ins for the plane module (see r_plane.h).
#include "renderer/r_plane.h"

#include <cstddef>
#include <vector>

#include "Base/m_defaults.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"

int16_t ceilingclip[MAXWIDTH];
int16_t floorclip[MAXWIDTH];
int16_t* openings = nullptr;
int32_t openingssize = 0;
int32_t lastopening = 0;
int32_t maxvisplaneallocated = -1;

namespace {
std::vector<int16_t> openingspool;
}  // namespace

void R_ClearPlanes() {
  for (int32_t x = 0; x < viewwidth; x++) {
    floorclip[x] = int16_t(viewheight);
    ceilingclip[x] = -1;
  }
  lastopening = 0;
  const size_t size =
      size_t(soft_screenwidth > 0 ? soft_screenwidth : 0) * size_t(soft_screenheight > 0 ? soft_screenheight : 0);
  if (openingspool.size() != size) openingspool.assign(size, 0);
  openings = openingspool.data();
  openingssize = int32_t(size);
}

visplane_t* R_FindPlane(fixed_t, int32_t, int32_t, fixed_t, fixed_t, int32_t, uint8_t, angle_t, fixed_t, fixed_t, void*,
                        int32_t) {
  return nullptr;
}
visplane_t* R_CheckPlane(visplane_t* pl, int32_t, int32_t) { return pl; }
visplane_t* R_ExtendPlane(visplane_t* pl, int32_t, int32_t) { return pl; }
void R_DrawPlanes() {}
void R_ResetVisplaneRows() {}
