// The BSP walk: visits the level's subsectors front to back from the view
// point, skips every subtree whose bounding box is hidden behind walls
// already drawn, and hands each newly visible column range of a seg to the
// wall code. It keeps the solid clip ranges (columns closed from top to
// bottom), finds each subsector's floor and ceiling planes, and substitutes
// height sectors (deep water and the like) and sky overrides. Main thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "play/p_level.h"
#include "renderer/r_sectorlook.h"

struct visplane_t;

// One solid clip range: inclusive view columns.
struct cliprange_t {
  int32_t first;
  int32_t last;
};

// The solid clip ranges, sorted and disjoint, between two sentinels; the
// list has room for every range a view of its width can hold (it grows with
// the view, never within a frame). newend is one past the last range.
extern std::vector<cliprange_t> solidsegs;
extern int32_t newend;
// One byte per screen column, cleared each frame, set by the wall code for
// columns that walls close.
extern uint8_t solidcol[];

// Walk state read by the wall code.
extern seg_t* curline;
extern side_t* sidedef;
extern line_t* linedef;
extern sector_t* frontsector;
extern sector_t* backsector;
extern bool doorclosed;
extern angle_t rw_angle1;
extern visplane_t* floorplane;
extern visplane_t* ceilingplane;
extern sector_t tempsec, backtempsec;

void R_ClearClipSegs();
void R_ClearDrawSegs();
void R_RenderBSPNode(int32_t bspnum);
void R_Subsector(int32_t num);
void R_AddLine(seg_t* seg);
bool R_CheckBBox(const fixed_t* bbox);
void R_ClipSolidWallSegment(int32_t first, int32_t last);
void R_ClipPassWallSegment(int32_t first, int32_t last);
bool R_DoorClosed();
