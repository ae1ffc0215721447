#include "renderer/r_clippoint.h"

#include "play/p_level.h"
#include "renderer/r_frame.h"

ClipperLib::IntPoint R_ClipPoint(fixed_t x, fixed_t y) {
  return {ClipperLib::cInt((int64_t(x) - int64_t(viewx)) / 8192), ClipperLib::cInt((int64_t(y) - int64_t(viewy)) / 8192)};
}

ClipperLib::IntPoint R_ClipPointOfVertex(const vertex_t* v) { return R_ClipPoint(v->x, v->y); }
