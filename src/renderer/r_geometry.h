// Small geometric routines both renderers and play share (a library of
// their own, linked by both programs): on which side of a
// BSP partition, seg or line a point lies, the angle and the distance from
// the view point to a point, and the subsector that contains a point. The
// side tests have a fast 16.16 form and a precise 64-bit form; maps whose
// extent does not fit in -32767..32767 units (largemap) use the precise
// ones everywhere.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"

struct node_t;
struct seg_t;
struct line_t;
struct subsector_t;
struct player_t;

// The view point of the frame being drawn, set by the program's renderer.
extern fixed_t viewx, viewy, viewz;
extern angle_t viewangle;
extern player_t* viewplayer;

// 0 front, 1 back.
int32_t R_PointOnSide(fixed_t x, fixed_t y, const node_t* node);
int32_t R_PointOnSegSide(fixed_t x, fixed_t y, const seg_t* seg);
int32_t R_PointOnLineSide(fixed_t x, fixed_t y, const line_t* line);
int32_t R_PointOnSideFast(fixed_t x, fixed_t y, const node_t* node);
int32_t R_PointOnSidePrecise(fixed_t x, fixed_t y, const node_t* node);
int32_t R_PointOnSegSideFast(fixed_t x, fixed_t y, const seg_t* seg);
int32_t R_PointOnSegSidePrecise(fixed_t x, fixed_t y, const seg_t* seg);
int32_t R_PointOnLineSideFast(fixed_t x, fixed_t y, const line_t* line);
int32_t R_PointOnLineSidePrecise(fixed_t x, fixed_t y, const line_t* line);

// The angle from (viewx, viewy) to (x, y) through the 2049-slope table.
angle_t R_PointToAngle(fixed_t x, fixed_t y);
// The angle of a view-relative position through the 65537-slope table.
angle_t R_PointToAnglePrecise(fixed_t dx, fixed_t dy);
// R_PointToAnglePrecise of (x - viewx, y - viewy), remembering the last
// position and its angle: consecutive segs share a vertex.
angle_t R_PointToAngleCached(fixed_t x, fixed_t y);
angle_t R_PointToAngle2(fixed_t x1, fixed_t y1, fixed_t x2, fixed_t y2);
fixed_t R_PointToDist(fixed_t x, fixed_t y);
// Forgets the cached position (the frame set-up does it each frame).
void R_ClearPointToAngleCache();

// The grid first, the BSP walk for points the grid does not resolve.
subsector_t* R_PointInSubsector(fixed_t x, fixed_t y);
// Subsector 0 for a level without nodes.
subsector_t* R_PointInSubsectorBSP(fixed_t x, fixed_t y);
