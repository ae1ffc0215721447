#include "renderer/r_chasecam.h"

#include <algorithm>
#include <cmath>

#include "Base/m_defaults.h"
#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "play/d_player.h"
#include "play/p_3dfloors.h"
#include "play/p_level.h"
#include "play/p_mobj_h.h"
#include "play/p_sight.h"
#include "renderer/r_border.h"
#include "renderer/r_geometry.h"
#include "renderer/r_main.h"
#include "renderer/r_frame.h"
#include "resources/r_2dservices.h"

namespace {

constexpr fixed_t CAMERAMARGIN = 8 * FRACUNIT;
constexpr int32_t CAMERATRIES = 65;

fixed_t FloorAt(fixed_t x, fixed_t y, fixed_t z) {
  const subsector_t* ss = R_PointInSubsector(x, y);
  return ss && ss->sector ? P_3dFloorHeightInSector(ss->sector, x, y, z) : z;
}

fixed_t CeilingAt(fixed_t x, fixed_t y, fixed_t z) {
  const subsector_t* ss = R_PointInSubsector(x, y);
  return ss && ss->sector ? P_3dCeilingHeightInSector(ss->sector, x, y, z) : z;
}

}  // namespace

void R_TeleportZoomOffset(player_t* player) {
  if (!player || !player->mo || player->teleporttics <= 0) return;
  const float units = float(player->teleporttics) / 65536.0f;
  const fixed_t d = fixed_t(std::nearbyint(units * units / 15.0f * 65536.0f));
  const angle_t a = player->mo->angle >> 16;
  viewx -= FixedMul(d, precisecosine[a]);
  viewy -= FixedMul(d, precisesine[a]);
}

void R_ChaseCamera(bool fillwindow) {
  if (!chasecamera || !viewplayer || !viewplayer->mo || numsubsectors <= 0) return;
  mobj_t* target = viewplayer->mo;
  const angle_t back = (viewangle + ANG180) >> 16;
  fixed_t dx = chasecamera_viewxy * precisecosine[back];
  fixed_t dy = chasecamera_viewxy * precisesine[back];
  fixed_t x = viewx, y = viewy, h = viewz;
  int32_t tries = 0;
  for (; tries < CAMERATRIES; tries++) {
    x = viewx + dx;
    y = viewy + dy;
    const fixed_t z = viewz + chasecamera_viewz * FRACUNIT;
    const fixed_t c = CeilingAt(x, y, z) - 0x80001;
    h = c >= z ? std::max(FloorAt(x, y, z) + CAMERAMARGIN, z) : c;
    if (P_CheckSightXYZ(x, y, h, target) && !P_PtInSolidFloor(x, y, h, CAMERAMARGIN)) break;
    dx = dx * 31 / 32;
    dy = dy * 31 / 32;
  }
  // Every try past the first leaves a part of the view that no wall may
  // cover; it starts black.
  if (tries > 0 && fillwindow) R_FillViewWindow(nearestblack);
  viewx = x;
  viewy = y;
  const fixed_t f = FloorAt(x, y, h);
  if (h < f) h = f + CAMERAMARGIN;
  const fixed_t c = CeilingAt(x, y, h);
  viewz = c < h ? c - CAMERAMARGIN : h;
}
