// Sloped floors and ceilings: the plane of a sector, its height at a map
// point, and the ways planes are made (slope lines, slope things, scripts),
// re-made as movers change the heights they hang from. Also the flat angles
// given by things.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct line_t;
struct mapthing_t;
struct mobj_t;
struct sector_t;
struct vertex_t;

// Which plane P_SetSlopeFromLine builds: the sector's sloped bit of it.
constexpr int32_t SLOPE_FLOOR = 32;
constexpr int32_t SLOPE_CEILING = 64;

// Editor numbers of the slope and flat-angle things.
constexpr int32_t SLOPETHING_FLOORPOINT = 1150;      // floor + height
constexpr int32_t SLOPETHING_FLOORPOINTDOWN = 1151;  // floor - height
constexpr int32_t SLOPETHING_CEILPOINT = 1152;
constexpr int32_t SLOPETHING_CEILPOINTDOWN = 1153;
constexpr int32_t SLOPETHING_FLOORCORNER = 1154;
constexpr int32_t SLOPETHING_FLOORCORNERDOWN = 1155;
constexpr int32_t SLOPETHING_CEILCORNER = 1156;
constexpr int32_t SLOPETHING_CEILCORNERDOWN = 1157;
constexpr int32_t FLATANGLE_FLOOR = 1158;
constexpr int32_t FLATANGLE_CEILING = 1159;

// Height of the floor (ceiling) plane at (x, y), whatever the sloped bits say.
fixed_t P_FloorSlopeZ(const sector_t* sec, fixed_t x, fixed_t y);
fixed_t P_CeilingSlopeZ(const sector_t* sec, fixed_t x, fixed_t y);
// The plane height when the sector's floor (ceiling) is sloped, else its
// flat height.
fixed_t P_FloorHeight(const sector_t* sec, fixed_t x, fixed_t y);
fixed_t P_CeilingHeight(const sector_t* sec, fixed_t x, fixed_t y);
// P_FloorHeight in the sector of the subsector holding the point.
fixed_t P_FloorHeightAt(fixed_t x, fixed_t y);

// The plane a·x + b·y + c·z + d = 0 through three points, in map units,
// every step in single precision.
void P_PlaneFromPoints(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                       float& a, float& b, float& c, float& d);

// Builds the sector's floor (which = SLOPE_FLOOR) or ceiling plane from the
// slope line (fromline), then the slope gradients of the sector's walls;
// without fromline only the gradients are made again from the stored plane.
void P_SetSlopeFromLine(sector_t* sec, line_t* line, int32_t which, bool fromline);
// Level set-up: every slope line special (386..391) builds its planes.
void P_SpawnSlopes();
// A mover changed the sector's floor or ceiling height: the slope that
// hangs from it is built again and the things on it re-seated.
void P_UpdateSectorSlopes(sector_t* sec);
// Re-seats the things of a sector on its planes.
void P_AdjustSlopeThings(sector_t* sec);
// Script slopes: the plane through three points (16.16); three equal
// heights make the plane flat at that height. A bad index does nothing.
void P_SetFloorSlope(int32_t secnum, fixed_t x1, fixed_t y1, fixed_t z1, fixed_t x2, fixed_t y2, fixed_t z2,
                     fixed_t x3, fixed_t y3, fixed_t z3);
void P_SetCeilingSlope(int32_t secnum, fixed_t x1, fixed_t y1, fixed_t z1, fixed_t x2, fixed_t y2, fixed_t z2,
                       fixed_t x3, fixed_t y3, fixed_t z3);

// Slope things (1150..1157): counted as they spawn, before all other
// things, then turned into planes.
bool P_IsSlopeThing(int32_t hektednum);
void P_ResetSlopeThingCount();
int32_t P_SlopeThingCount();
void P_SpawnSlopeThing(const mapthing_t* mt);
void P_SetupThingSlopes();
void P_SetupEasySlopes();
void P_SetupVertexSlopes();
// The height a slope thing gives in a sector (its own when secnum < 0);
// `def` without a thing.
fixed_t P_EasySlopeThingZ(int32_t secnum, const mobj_t* thing, fixed_t def);
// The end vertex of the sector's lines nearest to the thing (null for a
// sector without lines).
vertex_t* P_NearestSectorVertex(int32_t secnum, const mobj_t* thing);
// The next sector after *position (start at -1) with exactly three lines,
// one of its lines ending at the vertex; -1 (and *position -1) when none.
int32_t P_NextTriangleSector(const vertex_t* v, int32_t* position);
// Things 1158 and 1159 give their sector's floor and ceiling flat angle.
void P_SetupFlatAngles();
