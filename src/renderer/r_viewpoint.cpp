/*
 * Works out the point and direction a frame is seen from and leaves them in the shared view
 * variables. R_SetViewPoint first loads these from the player, then runs the teleport zoom, the
 * chase camera and the earthquake in that order. Each step starts from the position the one before
 * it left, so the camera swings out from the zoomed point and the shake is added to the place
 * where the camera settled.
 */
#include "renderer/r_viewpoint.h"

#include <algorithm>
#include <cmath>

#include "Base/m_defaults.h"
#include "Base/m_fixed.h"
#include "Base/m_rnd.h"
#include "play/d_player.h"
#include "play/p_3dfloors.h"
#include "play/p_level.h"
#include "play/p_mobj_h.h"
#include "play/p_sight.h"
#include "renderer/r_geometry.h"

int32_t extralight = 0;
angle_t viewangleoffset = 0;

namespace {

constexpr fixed_t CAMERAMARGIN = 8 * FRACUNIT;
constexpr int32_t CAMERATRIES = 65;

// The precise tables: the cosine is the sine a quarter turn on.
fixed_t PreciseSine(angle_t a16) { return PreciseSineTable[a16]; }
// a16 is the top half of an angle, 0 to 65535, so the cosine reads up to index 65535 + 16384 =
// 81919 and the table must run a quarter turn past the full circle.
fixed_t PreciseCosine(angle_t a16) { return PreciseSineTable[a16 + 16384]; }

fixed_t FloorAt(fixed_t x, fixed_t y, fixed_t z) {
  const subsector_t* ss = R_PointInSubsector(x, y);
  return ss && ss->sector ? P_3dFloorHeightInSector(ss->sector, x, y, z) : z;
}

fixed_t CeilingAt(fixed_t x, fixed_t y, fixed_t z) {
  const subsector_t* ss = R_PointInSubsector(x, y);
  return ss && ss->sector ? P_3dCeilingHeightInSector(ss->sector, x, y, z) : z;
}

// A double rounded half to even into 16.16, wrapping as the integer
// arithmetic does.
fixed_t RoundToFixed(double v) { return fixed_t(uint32_t(int64_t(std::nearbyint(v)))); }

}  // namespace

void R_TeleportZoomOffset(player_t* player) {
  if (!player || !player->mo || player->teleporttics <= 0) return;
  // teleporttics is 16.16: 30 tics left give 30 * 30 / 15 = 60 units of pull, 15 tics give 15.
  const float units = float(player->teleporttics) / 65536.0f;
  const fixed_t d = fixed_t(std::nearbyint(units * units / 15.0f * 65536.0f));
  const angle_t a = player->mo->angle >> 16;
  viewx -= FixedMul(d, PreciseCosine(a));
  viewy -= FixedMul(d, PreciseSine(a));
}

bool R_ChaseCameraMove() {
  if (!chasecamera || !viewplayer || !viewplayer->mo || numsubsectors <= 0) return false;
  mobj_t* target = viewplayer->mo;
  const angle_t back = (viewangle + ANG180) >> 16;
  fixed_t dx = chasecamera_viewxy * PreciseCosine(back);
  fixed_t dy = chasecamera_viewxy * PreciseSine(back);
  fixed_t x = viewx, y = viewy, h = viewz;
  int32_t tries = 0;
  for (; tries < CAMERATRIES; tries++) {
    x = viewx + dx;
    y = viewy + dy;
    const fixed_t z = viewz + chasecamera_viewz * FRACUNIT;
    // Leaves 8 units and one fraction step under the ceiling. When the wanted height fits, it is
    // kept at least 8 units above the floor; otherwise the height under the ceiling is taken.
    const fixed_t c = CeilingAt(x, y, z) - 0x80001;
    h = c >= z ? std::max(FloorAt(x, y, z) + CAMERAMARGIN, z) : c;
    if (P_CheckSightXYZ(x, y, h, target) && !P_PtInSolidFloor(x, y, h, CAMERAMARGIN)) break;
    dx = dx * 31 / 32;
    dy = dy * 31 / 32;
  }
  viewx = x;
  viewy = y;
  const fixed_t f = FloorAt(x, y, h);
  // A height taken from the ceiling side may lie under the floor, so the floor is tested again,
  // and then the ceiling for the raised height.
  if (h < f) h = f + CAMERAMARGIN;
  const fixed_t c = CeilingAt(x, y, h);
  viewz = c < h ? c - CAMERAMARGIN : h;
  return tries > 0;
}

void R_ApplyEarthquake(player_t* player) {
  const fixed_t q = player->quaketics;
  if (q == 0) {
    player->quakeintensity = 0;
    return;
  }
  const int32_t i0 = (q / FRACUNIT) & 255;
  const int32_t i1 = (i0 + 1) & 255;
  const int32_t f = q % FRACUNIT;
  const int32_t w = FRACUNIT - f;
  const fixed_t a = player->quakeintensity;
  int32_t index = i0;
  const int32_t r1 = M_RandomWithIndex(index);
  const int32_t r2 = M_RandomWithIndex(index);
  index = i1;
  const int32_t r3 = M_RandomWithIndex(index);
  const int32_t r4 = M_RandomWithIndex(index);
  const fixed_t x1 = viewx + (4 - r1 % 8) * a;
  const fixed_t y1 = viewy + (4 - r2 % 8) * a;
  const fixed_t x2 = viewx + (4 - r3 % 8) * a;
  const fixed_t y2 = viewy + (4 - r4 % 8) * a;
  viewx = RoundToFixed(x1 / 65536.0 * f + x2 / 65536.0 * w);
  viewy = RoundToFixed(y1 / 65536.0 * f + y2 / 65536.0 * w);
}

bool R_SetViewPoint(player_t* player) {
  viewplayer = player;
  const mobj_t* mo = player->mo;
  viewx = mo ? mo->x : 0;
  viewy = mo ? mo->y : 0;
  // lookdir2 counts 256 steps to a full turn, so a value of 64 adds a quarter turn.
  viewangle = (mo ? mo->angle : 0) + (angle_t(uint8_t(player->lookdir2)) << 24) + viewangleoffset;
  extralight = player->extralight;
  viewz = player->viewz;
  R_ClearPointToAngleCache();

  R_TeleportZoomOffset(player);
  const bool pulledin = R_ChaseCameraMove();
  R_ApplyEarthquake(player);
  return pulledin;
}
