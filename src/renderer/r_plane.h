// Visplanes: the floors, ceilings and skies a frame collects while the walls
// are drawn, and the per-column clip rows the walls narrow. Until the plane
// module is part of the program, r_plane.cpp holds stand-ins: the clip rows
// and the openings pool are reset each frame, no visplane is made and none
// is drawn.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "renderer/r_draw.h"

struct visplane_t {
  fixed_t height;
  int32_t picnum;
  int32_t lightlevel;
  int32_t minx;
  int32_t maxx;
  fixed_t xoffs;
  fixed_t yoffs;
  int32_t flags;
  int32_t sectornum;
  angle_t angle;
  fixed_t originx;
  fixed_t originy;
  void* owner;
  // Entry x + 1 is view column x; 0xFFFF / 0: no row open.
  uint16_t* top;
  uint16_t* bottom;
};

// Per view column: the lowest row walls have closed from above (-1 none)
// and the highest row closed from below (viewheight none).
extern int16_t ceilingclip[MAXWIDTH];
extern int16_t floorclip[MAXWIDTH];
// The pool of clip-row copies and masked texture columns of the frame:
// openingssize entries, the next free one at lastopening.
extern int16_t* openings;
extern int32_t openingssize;
extern int32_t lastopening;
extern int32_t maxvisplaneallocated;

void R_ClearPlanes();
visplane_t* R_FindPlane(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                        int32_t flags, uint8_t isfloor, angle_t angle, fixed_t originx, fixed_t originy, void* owner,
                        int32_t sectornum);
visplane_t* R_CheckPlane(visplane_t* pl, int32_t start, int32_t stop);
visplane_t* R_ExtendPlane(visplane_t* pl, int32_t start, int32_t stop);
void R_DrawPlanes();
void R_ResetVisplaneRows();
