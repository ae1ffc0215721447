// Map points as points of the polygon clipping library: the 16.16
// coordinates relative to the view point, divided by 8192 toward zero.
#pragma once

#include <polyclipping/clipper.hpp>

#include "Base/m_fixed.h"
#include "Base/tables.h"

struct vertex_t;

ClipperLib::IntPoint R_ClipPoint(fixed_t x, fixed_t y);
ClipperLib::IntPoint R_ClipPointOfVertex(const vertex_t* v);
// The intersection (non-zero fill for both) of a closed outline of clip
// points with the view wedge: half the field of view plus `widen` either
// side at 4 map units, half the field of view at 16384. False when the
// library fails (it reports bad input by throwing) or nothing is left.
bool R_ClipToViewWedge(const ClipperLib::Path& subject, ClipperLib::Paths& solution, angle_t widen);
