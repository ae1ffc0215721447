// The span z-buffer: what covers each screen column and row this frame
// (walls, planes, sloped spans, sprites and voxels), with depth keys
// (unsigned, larger is nearer) and owners, for the software lights; and
// its export as a grey PNG picture. One growable list per screen row and
// one per screen column; the lists are emptied at the end of every frame
// and keep their memory. Main thread only.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "Base/m_fixed.h"

struct seg_t;
struct mobj_t;

struct zbufferitem_t {
  int32_t start;  // first row (column lists) or first column (row lists)
  int32_t end;    // last row or column, inclusive
  uint32_t key;
  const seg_t* seg;  // the wall of a wall column, else none
  mobj_t* owner;     // the thing of sprite and voxel items, else none
  int32_t kind;      // 0 walls and planes, 1 things
  int32_t extra;     // carried for the lights; INT_MAX when none is given
};

constexpr int32_t ZBUFFERROWS = 3073;
constexpr int32_t ZBUFFERCOLUMNS = 4097;
constexpr int32_t ZBUFFERKIND_WALL = 0;
constexpr int32_t ZBUFFERKIND_THING = 1;

struct zbufferlist_t {
  zbufferitem_t* items;
  int32_t count;
  int32_t capacity;
};

extern zbufferlist_t zbuffercolumns[ZBUFFERCOLUMNS];
extern zbufferlist_t zbufferrows[ZBUFFERROWS];

// The depth key of a column: 65536 / inverse scale (signed) x 65536,
// truncated.
uint32_t R_ColumnDepthKey(fixed_t iscale);

// Clears both list arrays and registers the export command; frees them.
void R_InitZBuffer();
void R_ShutDownZBuffer();

// A row item for a plane span on row y over columns x1..x2 at plane
// height `depth` (16.16): key 0 on the centre row.
void R_AddPlaneSpanToZBuffer(int32_t y, int32_t x1, int32_t x2, fixed_t depth, int32_t extra);
// A row item for a sloped span at depth d (16.16 map units as a double).
void R_AddSpanToZBuffer(int32_t y, int32_t x1, int32_t x2, double depth);
// A column item for the current wall column (dc_x, dc_yl, dc_yh,
// dc_iscale) and curline.
void R_AddWallColumnToZBuffer();
// Column items for the current sprite column, or for each column of the
// current wide column (dc_x .. dc_x + dc_batchcount - 1).
void R_AddThingColumnToZBuffer(mobj_t* thing, uint32_t key);
void R_AddThingColumnsToZBuffer(mobj_t* thing, uint32_t key);
// A voxel dot; a voxel run merged with the recent items of its thing.
void R_AddThingPixelToZBuffer(uint32_t key, int32_t column, int32_t row, mobj_t* thing);
void R_MergeVoxelColumnToZBuffer(uint32_t key, mobj_t* thing);

// The nearest item that covers a pixel (the column list first, then the
// row list; of equal keys the first found); an empty item of key 0 when
// none.
const zbufferitem_t* R_ZBufferAt(int32_t x, int32_t y);
const zbufferitem_t* R_NearestZBufferItem(int32_t x, int32_t y);
// For rows firstrow..lastrow of a column, the nearest item at or nearer
// than the key (values[row - firstrow]; the empty item when none).
void R_ZBufferColumnNearest(uint32_t key, int32_t column, int32_t firstrow, const zbufferitem_t** values,
                            int32_t lastrow);

// The end of a frame: the export when asked, then every list emptied.
void R_ZBufferEndFrame();

// Whether a frame can read what it records: the lights read it when light
// definitions exist (a thing gives light only through one), the export
// when a picture was asked for. A frame that cannot leaves it off.
bool R_ZBufferNeeded();

// The "ExportZBuffer" command: the file it asks for (empty when not
// asked), the base name only and within DATA\SCREENSHOTS.
void Cmd_ExportZBuffer(const std::string& parm, const std::string&);
std::string R_ZBufferExportRequest();
// Writes the nearest keys of the screen as a grey PNG.
bool R_WriteZBufferPng(const std::string& path);
