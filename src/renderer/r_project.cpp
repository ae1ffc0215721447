/*
 * Turns a map point into a view row and column by rotating it into view space and dividing by its
 * depth. One routine works in 16.16 and turns away points behind the view; the other works in
 * floats and projects negative depths too. Both read the view globals, which must be set for the
 * frame first.
 */
#include "renderer/r_project.h"

#include <cmath>

#include "renderer/r_frame.h"
#include "renderer/r_view.h"

bool R_ProjectPoint(fixed_t x, fixed_t y, fixed_t z, int32_t& row, int32_t& column) {
  const fixed_t dx = x - viewx, dy = y - viewy;
  const fixed_t tz = FixedMulInt(dx, viewcos) + FixedMulInt(dy, viewsin);
  if (tz < 0) return false;
  const fixed_t xscale = FixedDivInt(projection, tz);
  if (xscale <= 0) return false;
  const fixed_t tx = FixedMulInt(dx, viewsin) - FixedMulInt(dy, viewcos);
  // A point 100 units to the right at scale 0.5 lands 50 columns right of centerx.
  column = (FixedMulInt(tx, xscale) >> FRACBITS) + centerx;
  if (column < 0 || column >= viewwidth) return false;
  const fixed_t yscale = FixedDivInt(projectiony, tz);
  row = centery - (FixedMulInt(z - viewz, yscale) >> FRACBITS);
  return row >= 0 && row < viewheight;
}

namespace {

// A float cut toward zero into 64 bits; values past +-2^62 (and NaN) stay
// at the bound with their sign, which the halving brings into range.
int64_t CutToInt(float v) {
  constexpr float LIMIT = 4611686018427387904.0f;  // 2^62
  // NaN is the one value unequal to itself; it gives 0. Converting it to an integer would be
  // undefined.
  if (!(v == v)) return 0;
  if (v >= LIMIT) return int64_t(1) << 62;
  if (v <= -LIMIT) return -(int64_t(1) << 62);
  return int64_t(v);
}

}  // namespace

bool R_ProjectPointFloat(fixed_t x, fixed_t y, fixed_t z, int32_t& row, int32_t& column) {
  // Widened to 64 bits so that the difference of far-apart points cannot overflow.
  const float dx = float(int64_t(x) - viewx) / 65536.0f;
  const float dy = float(int64_t(y) - viewy) / 65536.0f;
  const float dz = float(int64_t(z) - viewz) / 65536.0f;
  const float cosv = float(viewcos) / 65536.0f, sinv = float(viewsin) / 65536.0f;
  const float proj = float(projection) / 65536.0f, projy = float(projectiony) / 65536.0f;
  const float tz = dx * cosv + sinv * dy;
  if (tz == 0.0f) {
    column = centerx;
    row = centery;
    return false;
  }
  const float fcol = (dx * sinv - cosv * dy) * (proj / tz) + float(centerx);
  const float frow = float(centery) - dz * (projy / tz);
  int64_t c = CutToInt(fcol), r = CutToInt(frow);
  // Tested before the halving, which moves the point: column 200000 with row 1000 ends as 50000
  // and 250.
  const bool inside = c >= 0 && c < viewwidth && r >= 0 && r < viewheight;
  while (c < -65536 || c > 65536 || r < -65536 || r > 65536) {
    c /= 2;
    r /= 2;
  }
  column = int32_t(c);
  row = int32_t(r);
  return inside;
}
