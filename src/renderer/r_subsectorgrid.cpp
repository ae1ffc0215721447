/*
 * Divides the level's bounding box into square cells and notes for each the subsector that covers
 * it, so that a point can be resolved by arithmetic instead of a tree walk. The build drops the
 * previous grid, measures the vertices, then tests each cell's corners through
 * R_PointInSubsectorChecked. The look-up reads the same globals, so the level's vertices, segs and
 * subsectors must be loaded before the build.
 */
#include "renderer/r_subsectorgrid.h"

#include <cstring>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "play/p_level.h"
#include "renderer/r_geometry.h"

int64_t subsectorgridminx = 0, subsectorgridminy = 0;
int32_t subsectorgridwidth = 0, subsectorgridheight = 0;
subsector_t** subsectorgrid = nullptr;
int32_t subsectorgridmaxcoord = 0;

namespace {

constexpr int64_t CELLSIZE = 0x200000;  // 32 map units

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

bool FitsFixed(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

void R_ClearPointInSubsectorGrid() {
  subsectorgrid = nullptr;
  subsectorgridwidth = subsectorgridheight = 0;
  subsectorgridminx = subsectorgridminy = 0;
  subsectorgridmaxcoord = 0;
}

// The walk names a subsector for points outside the level too; the seg test rejects those lying
// behind one of its walls. A seg index out of range also gives null.
subsector_t* R_PointInSubsectorChecked(fixed_t x, fixed_t y) {
  subsector_t* sub = R_PointInSubsectorBSP(x, y);
  if (!sub) return nullptr;
  for (int32_t i = 0; i < sub->numlines; i++) {
    const int32_t s = sub->firstline + i;
    if (s < 0 || s >= numsegs) return nullptr;
    if (R_PointOnSegSide(x, y, &segs[s])) return nullptr;
  }
  return sub;
}

void R_PrecalcPointInSubSector() {
  PrintText("R_PrecalcPointInSubSector: Generating matrix.\r\n");
  R_ClearPointInSubsectorGrid();
  if (numvertexes <= 0 || numsubsectors <= 0) return;

  int64_t minx = vertexes[0].x, maxx = minx, miny = vertexes[0].y, maxy = miny;
  for (int32_t i = 1; i < numvertexes; i++) {
    const int64_t x = vertexes[i].x, y = vertexes[i].y;
    if (x < minx) minx = x;
    if (x > maxx) maxx = x;
    if (y < miny) miny = y;
    if (y > maxy) maxy = y;
  }
  // The extra cell takes in the largest vertex: a span of 64 units gives 3 columns, one of 100
  // units gives 4.
  const int64_t width = (maxx - minx) / CELLSIZE + 1;
  const int64_t height = (maxy - miny) / CELLSIZE + 1;
  int64_t bound = 0;
  for (int64_t v : {minx, maxx, miny, maxy})
    if (Abs64(v / FRACUNIT) > bound) bound = Abs64(v / FRACUNIT);
  subsectorgridmaxcoord = int32_t(bound);

  const int64_t cells = width * height;
  // A 16.16 span gives at most 2048 cells a side, so even 8-byte pointers need 32 MB at most and
  // the size fits 32 bits.
  const int32_t bytes = int32_t(cells * int64_t(sizeof(subsector_t*)));
  subsectorgrid = static_cast<subsector_t**>(Z_Malloc(bytes, ZT_LEVEL, nullptr));
  // Cells the loop skips are never written, so they rely on this clearing to read as unresolved.
  std::memset(subsectorgrid, 0, size_t(cells) * sizeof(subsector_t*));
  subsectorgridminx = minx;
  subsectorgridminy = miny;
  subsectorgridwidth = int32_t(width);
  subsectorgridheight = int32_t(height);

  int32_t hits = 0;
  for (int64_t j = 0; j < height; j++) {
    // The far corner is the last fixed-point value inside the cell, not the first of its
    // neighbour.
    const int64_t y0 = miny + j * CELLSIZE, y1 = y0 + CELLSIZE - 1;
    for (int64_t i = 0; i < width; i++) {
      const int64_t x0 = minx + i * CELLSIZE, x1 = x0 + CELLSIZE - 1;
      // Corners beyond the 16.16 range lie outside the level.
      if (!FitsFixed(x1) || !FitsFixed(y1)) continue;
      subsector_t* s = R_PointInSubsectorChecked(fixed_t(x0), fixed_t(y0));
      if (!s || R_PointInSubsectorChecked(fixed_t(x1), fixed_t(y0)) != s ||
          R_PointInSubsectorChecked(fixed_t(x1), fixed_t(y1)) != s ||
          R_PointInSubsectorChecked(fixed_t(x0), fixed_t(y1)) != s)
        continue;
      subsectorgrid[j * width + i] = s;
      hits++;
    }
  }
  PrintText(FormatText("  Hit rate is %2.2f%s (%d/%d)\r\n", double(hits) / double(cells) * 100, "%", hits,
                       int32_t(cells)));
}

subsector_t* R_PointInSubsectorGrid(fixed_t x, fixed_t y) {
  if (!subsectorgrid) return nullptr;
  // Must come before the division, which rounds toward zero: a point just left of the origin would
  // otherwise land in column 0.
  if (x < subsectorgridminx || y < subsectorgridminy) return nullptr;
  // With the origin at -64 units, x = 40 lies 104 units in and gives column 3.
  const int64_t col = (int64_t(x) - subsectorgridminx) / CELLSIZE;
  const int64_t row = (int64_t(y) - subsectorgridminy) / CELLSIZE;
  if (col >= subsectorgridwidth || row >= subsectorgridheight) return nullptr;
  return subsectorgrid[row * subsectorgridwidth + col];
}
