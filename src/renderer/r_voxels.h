// Voxel models of the software renderer: the working grid that the voxel
// file readers fill, the passes that thin it out, and the builder that turns
// it into a model frame of vertical columns of one-colour slabs, at three
// levels of detail, with drawing orders for eight directions.
#pragma once

#include <cstdint>
#include <cstring>

#include "Base/m_fixed.h"
#include "Base/tables.h"

// The working grid: planes x of 257 rows y (-1 .. 255) of 256 cells z, five
// bytes a cell (colour 0x00RRGGBB, 0 = empty, then a flag byte). The flag
// bytes of row -1 hold the empty marks of the columns (x, z).
constexpr int32_t VOXELMAXSIZE = 256;
constexpr int32_t VOXELCELLSIZE = 5;
constexpr int32_t VOXELROWSIZE = VOXELMAXSIZE * VOXELCELLSIZE;     // 1280
constexpr int32_t VOXELPLANESIZE = (VOXELMAXSIZE + 1) * VOXELROWSIZE;  // 328960
constexpr int32_t VOXELGRIDSIZE = VOXELMAXSIZE * VOXELPLANESIZE;
// The scratch area in front of the grid: the KVX reader's 16-bit index grid
// of 256 x 256 x 256 entries.
constexpr int32_t VOXELSCRATCHSIZE = 32 * 1024 * 1024;
constexpr int32_t VOXELWORKSIZE = VOXELSCRATCHSIZE + VOXELGRIDSIZE;  // 0x7050000
static_assert(VOXELWORKSIZE == 0x7050000);

// The working memory while the voxel definitions load (null otherwise), and
// the cell grid behind its scratch area.
extern uint8_t* voxelbuffer;
uint8_t* R_VoxelGrid();

// Allocates and frees the working memory. R_InitVoxels has it allocated by
// the first R_VoxelGrid while the voxel definitions load (a start without
// voxel models never takes the 112 MiB) and frees it afterwards.
void R_AllocVoxelBuffer();
void R_AllocVoxelBufferOnUse();
void R_FreeVoxelBuffer();

inline uint8_t* R_VoxelCell(uint8_t* grid, int32_t x, int32_t y, int32_t z) {
  return grid + size_t(x) * VOXELPLANESIZE + size_t(y + 1) * VOXELROWSIZE + size_t(z) * VOXELCELLSIZE;
}
inline uint32_t R_VoxelGetColor(const uint8_t* cell) {
  return uint32_t(cell[0]) | uint32_t(cell[1]) << 8 | uint32_t(cell[2]) << 16 | uint32_t(cell[3]) << 24;
}
inline void R_VoxelSetColor(uint8_t* cell, uint32_t color) {
  cell[0] = uint8_t(color);
  cell[1] = uint8_t(color >> 8);
  cell[2] = uint8_t(color >> 16);
  cell[3] = uint8_t(color >> 24);
}
inline uint8_t& R_VoxelFlag(uint8_t* cell) { return cell[4]; }
// The empty mark of column (x, z).
inline uint8_t& R_VoxelColumnMark(uint8_t* grid, int32_t x, int32_t z) {
  return R_VoxelFlag(R_VoxelCell(grid, x, -1, z));
}

// One run of equal-coloured voxels in a column; a column is its first slab.
struct voxelslab_t {
  fixed_t dx, dz;       // column centre offset from the model centre, times the unit
  int32_t cx, cz;       // column position relative to the centre, in voxels
  fixed_t unit;         // horizontal size of one voxel
  int32_t start;        // first row, in voxels of the full model
  fixed_t startfrac;
  int32_t length;       // rows covered
  fixed_t lengthfrac;
  fixed_t height;       // the model's edge in 16.16
  fixed_t top;          // height - startfrac
  angle_t angle;        // direction of the column from the centre
  uint8_t index;        // palette index
  uint32_t color;       // colour of the first voxel
  uint8_t opentop;      // nothing adjoins above
  uint8_t openbottom;   // nothing adjoins below
  voxelslab_t* next;
  uint16_t maxlength;   // longest length of the column
};

// One level of detail.
struct voxelmip_t {
  int32_t numcolumns;
  voxelslab_t** columns;
  uint16_t* order[8];
  voxelslab_t** sorted[8];
  int32_t divisor;  // 1, 2 or 3
};

// A model frame: full, half and third resolution, and the radius in map
// units (16.16), the frame's extent.
struct voxelmodel_t {
  voxelmip_t mips[3];
  fixed_t radius;
};

// Allocates the working memory, loads the voxel definitions, frees it.
void R_InitVoxels();
// Frees the voxel definitions.
void R_VoxelsDone();

// Empties cells x, z < N of rows -1 .. N - 1 (the whole grid for N = 256).
void R_VoxelClearBuffer(uint8_t* grid, int32_t N);
// Empties every inner cell that is filled and whose six neighbours are
// filled, so that only the shell stays.
void R_VoxelRemoveHiddenCells(uint8_t* grid, int32_t N);
// Sets the empty mark of every column (x, z) whose cells are all empty and
// clears it otherwise.
void R_VoxelMarkEmptyColumns(uint8_t* grid, int32_t N);
// The model frame of the grid (static zone blocks); unit is the horizontal
// size of one voxel in 16.16.
voxelmodel_t* R_VoxelBuildModel(uint8_t* grid, int32_t N, fixed_t unit);
// Frees a frame that R_VoxelBuildModel made.
void R_VoxelFreeModel(voxelmodel_t* model);
// Hands the voxel definitions this renderer's models; the program calls it at
// start-up.
void R_InstallVoxelModels();
// Swaps the red and blue bytes.
inline uint32_t R_VoxelSwapRB(uint32_t c) {
  return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu);
}

// ---- Drawing ----------------------------------------------------------

struct mobj_t;
struct vissprite_t;
struct voxelstate_t;

// True when voxel drawing is on and the thing's state has voxel links.
bool R_IsVoxelThing(const mobj_t* thing);
// The masked-pass drawing of a voxel vissprite: clip rows over vx1..vx2,
// the column state of the vissprite, then every voxel link of the thing's
// state.
void R_DrawVoxelVisSprite(vissprite_t* vis);
// Draws one voxel link of a thing, clipped to the current clip rows over
// the voxel clip range; depth is the vissprite's scale, flags its flags.
void R_DrawThingVoxel(mobj_t* thing, const voxelstate_t* link, fixed_t depth, int32_t flags);
// The columns R_DrawThingVoxel may write (the clip rows hold only those);
// R_DrawVoxelVisSprite sets them to vx1..vx2.
extern int32_t voxelclipx1, voxelclipx2;

// The choices of the drawing, for tests: the level of detail (0 full,
// 1 half, 2 third) for a detail level and x scale; whether a column of
// that longest slab length draws as dots; the model angle of a definition
// at the present time.
int32_t R_VoxelDetailLevel(int32_t detail, fixed_t xscale);
bool R_VoxelDotMode(uint16_t maxlength, fixed_t xscale);
angle_t R_VoxelSpinAngle(int32_t speed, int32_t angleoffset);
// The z-buffer key of a block whose corner scale is s0, by
// r_voxellightmapaccuracy.
uint32_t R_VoxelZBufferKey(fixed_t s0);
