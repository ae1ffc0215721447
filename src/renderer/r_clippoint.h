// Map points as points of the polygon clipping library: the 16.16
// coordinates relative to the view point, divided by 8192 toward zero.
#pragma once

#include <polyclipping/clipper.hpp>

#include "Base/m_fixed.h"

struct vertex_t;

ClipperLib::IntPoint R_ClipPoint(fixed_t x, fixed_t y);
ClipperLib::IntPoint R_ClipPointOfVertex(const vertex_t* v);
