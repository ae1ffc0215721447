// 3D floors in the software view: a solid slab inside a sector, its bottom
// and top the floor and ceiling of a control sector, its side the middle
// texture of the control sector's controlling line. For every subsector of
// such a sector the walk visits, the slab's visible face is clipped against
// the view wedge, rasterised into a visplane of its own and a per-column clip
// record (the rows the slab covers), and the frame's clip arrays narrow; the
// two-sided walls behind it record which height ranges of the slab's side
// show and in which light; the masked pass draws those ranges, and the faces
// are drawn after the walls. Main thread only.
#pragma once

#include <cstdint>

struct drawseg_t;
struct sector_t;
struct subsector_t;
struct visplane_t;

// One projected slab face of the frame.
struct clip3dfloor_t {
  visplane_t* plane;  // the face, not in the frame's plane table
  // Per view column, the highest and lowest screen row the slab's outline
  // covers (both faces): 0x7FFF and -32768 where none.
  int16_t* top;
  int16_t* bottom;
  subsector_t* subsector;
};

constexpr int32_t MAXCLIP3DFLOORS = 65536;
// Visplane flags of a slab face.
constexpr int32_t PLANE_3DFLOOR = 0x08;
constexpr int32_t PLANE_INSIDE3DFLOOR = 0x10;
// The most outline points of one face.
constexpr int32_t MAX3DFLOOROUTLINE = 16383;

extern clip3dfloor_t clip3dfloors[MAXCLIP3DFLOORS];
extern int32_t numclip3dfloors;
extern clip3dfloor_t* cur3dfloor;

// The face of the subsector's slab (sets cur3dfloor, none without one; the
// floor light becomes the control sector's).
void R_Project3DFloor(subsector_t* sub, int16_t* floorlightlevel);
// The next record of the frame, its buffers allocated on first use; none
// once the frame holds MAXCLIP3DFLOORS.
clip3dfloor_t* R_New3DFloorRecord();
// The 3D-floor side of a two-sided wall whose back sector has a slab.
void R_Store3DFloorSide(drawseg_t* ds, sector_t* front, sector_t* back);
// The masked pass: the slab side ranges of a draw seg over columns x1..x2.
void R_Draw3DFloorSide(drawseg_t* ds, int32_t x1, int32_t x2);
void R_Draw3DFloorSideRange1(drawseg_t* ds, int32_t x1, int32_t x2);
void R_Draw3DFloorSideRange1Float(drawseg_t* ds, int32_t x1, int32_t x2);
void R_Draw3DFloorSideRange2(drawseg_t* ds, int32_t x1, int32_t x2);
void R_Draw3DFloorSideRange2Float(drawseg_t* ds, int32_t x1, int32_t x2);
// Frees the buffers of every record (behind the screen layer's
// R_Free3DFloorBuffers, on a screen size change).
void R_Release3DFloorBuffers();
void R_Install3DFloors();
// The sector of a record's subsector.
const sector_t* R_3DFloorRecordSector(const clip3dfloor_t* record);
// The faces after the walls, last record first.
void R_Draw3DFloorPlanes();
void R_Draw3DFloorPlanesMultiThread();
