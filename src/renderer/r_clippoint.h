// Map points as points of the polygon clipping library: the 16.16
// coordinates relative to the view point, divided by 8192 toward zero.
#pragma once

#include <polyclipping/clipper.hpp>

#include "Base/m_fixed.h"
#include "Base/tables.h"

struct vertex_t;

ClipperLib::IntPoint R_ClipPoint(fixed_t x, fixed_t y);
ClipperLib::IntPoint R_ClipPointOfVertex(const vertex_t* v);
// The view wedge in clip points: half the field of view plus `widen` either
// side at 4 map units (near left, near right), half the field of view at
// 16384 (far right, far left).
void R_ViewWedge(angle_t widen, ClipperLib::Path& wedge);
// The first outline of the intersection (non-zero fill for both) of a
// closed outline of clip points with the view wedge. False when the library
// fails (it reports bad input by throwing) or nothing is left. Steady
// frames allocate nothing here: most outlines take R_ClipToWedge.
bool R_ClipToViewWedge(const ClipperLib::Path& subject, ClipperLib::Path& outline, angle_t widen);

// The intersection of a subject outline with a convex wedge as the library
// gives it, point for point (the same rounding of the crossings, the same
// orientation and first point), computed without the heap. Declines
// (clipdeclined) what it cannot be sure to give exactly: outlines that are
// not monotone in y, crossings where the library's rounded order of the
// edges differs from the exact one, results with coinciding or collinear
// points, and outlines over 1024 points.
enum clipresult_t { clipempty, clipdone, clipdeclined };
clipresult_t R_ClipToWedge(const ClipperLib::Path& subject, const ClipperLib::Path& wedge, ClipperLib::Path& outline);
// The same through the library; false on failure or nothing left.
bool R_ClipToWedgeWithLibrary(const ClipperLib::Path& subject, const ClipperLib::Path& wedge,
                              ClipperLib::Path& outline);
// Every clip through the library (the reference that the benchmarks and
// tests compare with); off by default.
extern bool r_cliplibraryonly;
