// Sloped floors and ceilings in the software view: while the walk visits a
// subsector with a sloped surface, its polygon is clipped to the view and
// projected, and one record per surface and frame keeps, for every screen
// row the surface covers, its leftmost and rightmost column and the view
// depth at both; spans are mapped from that depth, exactly per pixel
// (preciseslopedrawing) or at anchors 16 (8 for rotated flats) columns
// apart. Walls bounded by sloped planes get edges that follow them. Main
// thread only.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct subsector_t;
struct visplane_t;

struct slopeplanerecord_t {
  int32_t firstrow;  // the screen height while empty
  int32_t lastrow;   // -1 while empty
  int16_t* left;     // per screen row; 0x7FFF where none
  int16_t* right;    // -32768 where none
  int32_t* leftdepth;
  int32_t* rightdepth;
  int32_t sector;
  uint8_t floor;
};

constexpr int32_t MAXSLOPEPLANES = 65536;
// The most polygon corners of one projected surface.
constexpr int32_t MAXSLOPECORNERS = 16383;

extern slopeplanerecord_t slopeplanes[MAXSLOPEPLANES];
extern int32_t numslopeplanes;
extern void* curfloorslope;
extern void* curceilingslope;

// The walk's visit of a subsector: the records of its sloped floor and
// ceiling (none for a flat surface).
void R_PrepareSlopePlanes(subsector_t* sub);
slopeplanerecord_t* R_ProjectSlopedSubsector(subsector_t* sub, bool floor);
// This frame's record of a surface, or none; the same, taking the next
// slot of the pool when there is none yet (none once it is full).
slopeplanerecord_t* R_FindSlopePlane(int32_t sector, bool floor);
slopeplanerecord_t* R_GetSlopePlane(int32_t sector, bool floor);
// Screen column, row and 16.16 scale of a map point (16.16).
void R_ProjectSlopePoint(fixed_t x, fixed_t y, fixed_t z, double& sx, double& sy, double& scale);
// A visplane of a sloped surface (drawn flat without a record).
void R_DrawSlopedPlane(visplane_t* pl);
void R_MapSlopeSpanPrecise(int32_t y, int32_t x1, int32_t x2);
void R_MapSlopeSpan(int32_t y, int32_t x1, int32_t x2);
void R_MapSlopeSpanRotated(int32_t y, int32_t x1, int32_t x2);
// The wall range of a line beside a sloped plane.
void R_StoreSlopedWallRange(int32_t start, int32_t stop);
// Frees every record's arrays (behind the screen layer's
// R_FreeSlopePlaneBuffers); puts it there.
void R_ReleaseSlopePlaneBuffers();
void R_InstallSlopes();
