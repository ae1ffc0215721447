#include "renderer/r_clippoint.h"

#include <cmath>
#include <numbers>

#include "play/p_level.h"
#include "renderer/r_frame.h"
#include "renderer/r_view.h"

ClipperLib::IntPoint R_ClipPoint(fixed_t x, fixed_t y) {
  return {ClipperLib::cInt((int64_t(x) - int64_t(viewx)) / 8192), ClipperLib::cInt((int64_t(y) - int64_t(viewy)) / 8192)};
}

ClipperLib::IntPoint R_ClipPointOfVertex(const vertex_t* v) { return R_ClipPoint(v->x, v->y); }

namespace {

ClipperLib::IntPoint WedgePoint(angle_t direction, double distance) {
  const double a = direction * 2.0 * std::numbers::pi / 4294967296.0;
  return {ClipperLib::cInt(int64_t(distance * std::cos(a))) / 8192,
          ClipperLib::cInt(int64_t(distance * std::sin(a))) / 8192};
}

}  // namespace

bool R_ClipToViewWedge(const ClipperLib::Path& subject, ClipperLib::Paths& solution, angle_t widen) {
  solution.clear();
  const angle_t h = angle_t(uint32_t(fieldofview) << 19) / 2;
  const ClipperLib::Path wedge = {WedgePoint(viewangle + h + widen, 0x40000), WedgePoint(viewangle - h - widen, 0x40000),
                                  WedgePoint(viewangle - h, 1073741824.0), WedgePoint(viewangle + h, 1073741824.0)};
  bool ok = false;
  try {
    ClipperLib::Clipper clipper;
    clipper.AddPath(subject, ClipperLib::ptSubject, true);
    clipper.AddPath(wedge, ClipperLib::ptClip, true);
    ok = clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  } catch (...) {
    ok = false;
  }
  return ok && !solution.empty() && !solution[0].empty();
}
