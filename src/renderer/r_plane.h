// Visplanes: every floor or ceiling column range that the BSP walk and the
// seg loops find open is gathered into a visible plane that records, per
// view column, the top and bottom row still open for it; after the walls,
// R_DrawPlanes turns each plane into horizontal spans of its flat, or into
// sky columns. The pool, its hash, the frame's clip arrays, the span maker
// and the plane mappers live here; everything runs on the main thread but
// the row reset, which may run as a background task between frames.
#pragma once

#include "renderer/r_sectorlook.h"

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "renderer/r_draw.h"

struct visplane_t {
  fixed_t height;      // sky planes: 1 floor, 0 ceiling
  int32_t picnum;      // flat; the sky flat; bit 31: sky of the line in the low bits
  int32_t lightlevel;  // 0..255, 0 for sky
  int32_t minx;        // first view column used (viewwidth while empty)
  int32_t maxx;        // last view column used (-1 while empty)
  fixed_t xoffs;
  fixed_t yoffs;
  int32_t flags;      // the sector flags of the plane (PLANE_* below)
  int32_t sectornum;  // sloped planes: the sector; else -1
  angle_t angle;      // flat rotation, 0 none
  fixed_t originx;
  fixed_t originy;
  void* owner;  // slope plane record, not part of the key
  // Rows per view column: entry x + 1 is column x (entries 0 and screen
  // width + 1 pad both ends); top 0xFFFF and bottom 0 where no row is open.
  uint16_t* top;
  uint16_t* bottom;
};

constexpr int32_t PLANE_FLOORRIPPLE = 0x01;
constexpr int32_t PLANE_CEILINGRIPPLE = 0x02;
constexpr int32_t PLANE_SLOPEDFLOOR = 0x20;
constexpr int32_t PLANE_SLOPEDCEILING = 0x40;
constexpr int32_t PLANE_FOG = 0x1000;
constexpr uint32_t PLANE_LINESKY = 0x80000000u;

constexpr int32_t MAXVISPLANES = 65536;
constexpr int32_t VISPLANEHASHSLOTS = 65536 + 16;
constexpr int32_t VISPLANEPROBES = 16;

extern visplane_t visplanes[MAXVISPLANES];
extern int32_t numvisplanes;
// The highest record index that has row arrays (-1 none); the level's cache
// reset may lower it, the arrays themselves outlive levels.
extern int32_t maxvisplaneallocated;
// 0 empty, else visplane index + 1.
extern int32_t visplanehash[VISPLANEHASHSLOTS];

// The frame's clip arrays: per view column the first row below the open
// range (floorclip) and the last row above it (ceilingclip); the pool of
// clip copies that draw segments take from, its size and its next free
// entry.
extern int16_t floorclip[MAXWIDTH];
extern int16_t ceilingclip[MAXWIDTH];
extern int16_t* openings;
extern int32_t openingssize;
extern int32_t lastopening;

// Plane-mapping state: the per-row caches, where each row's open span
// began, and what R_DrawPlane sets for the mappers.
extern fixed_t cachedheight[MAXHEIGHT];
extern fixed_t cacheddistance[MAXHEIGHT];
extern fixed_t cachedxstep[MAXHEIGHT];
extern fixed_t cachedystep[MAXHEIGHT];
extern int32_t spanstart[MAXHEIGHT];
extern fixed_t planeheight;
extern fixed_t planeheightsigned;
extern const uint8_t* const* planezlight;
extern fixed_t planexoffs;
extern fixed_t planeyoffs;
extern bool fake3drowskip;

using planemapper_t = void (*)(int32_t y, int32_t x1, int32_t x2);

void R_InitPlanes();
void R_ClearPlanes();
// Frees the row arrays (a frame of another screen width makes new ones by
// itself, in R_ClearPlanes).
void R_FreeVisplaneRows();
void R_ResetVisplaneRows();

visplane_t* R_FindPlane(fixed_t height, int32_t picnum, int32_t lightlevel, fixed_t xoffs, fixed_t yoffs,
                        int32_t flags, uint8_t isfloor, angle_t angle, fixed_t originx, fixed_t originy, void* owner,
                        int32_t sectornum);
visplane_t* R_CheckPlane(visplane_t* pl, int32_t start, int32_t stop);
visplane_t* R_ExtendPlane(visplane_t* pl, int32_t start, int32_t stop);

void R_DrawPlanes();
void R_DrawPlane(visplane_t* pl);
void R_MakeSpans(int32_t x, uint32_t t1, uint32_t b1, uint32_t t2, uint32_t b2, planemapper_t map);
void R_MapPlane(int32_t y, int32_t x1, int32_t x2);
void R_MapPlaneRotated(int32_t y, int32_t x1, int32_t x2);
