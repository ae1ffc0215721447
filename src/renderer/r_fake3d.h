// The fake 3D look up and down: with usefake3d (and zaxisshift) on and the
// player looking up or down, the finished frame's rows are moved and each
// squeezed about the centre column so that the picture looks tilted. One
// remap table per look direction and view size, built on demand (on a
// thread of its own in threaded frames) and kept; the remap runs in place,
// the left half of the screen on a thread of its own.
#pragma once

#include <cstdint>
#include <vector>

struct player_t;

constexpr int32_t FAKE3DMINLOOK = -1760;
constexpr int32_t FAKE3DMAXLOOK = 1440;
constexpr int32_t FAKE3DLOOKS = FAKE3DMAXLOOK - FAKE3DMINLOOK + 1;

struct fake3dtable_t {
  std::vector<int32_t> rowmap;  // source row of each output row
  std::vector<uint8_t> rowmask;  // 1 for rows some output row takes
  std::vector<int32_t> left, right, step;
  std::vector<int16_t> columnlimit;  // per column, for sprite clipping
  double factor;
  int32_t topleft, topright, bottomleft, bottomright;
  int32_t firstrow, lastrow;
  int32_t width, height;
  bool valid;
};

// The cosine of the view pitch of each look direction.
extern double fake3dpitch[FAKE3DLOOKS];
// The current row mask (none without the effect): rows whose entry is 0
// need not be drawn.
extern const uint8_t* fake3drowmask;
// The rows outside firstrow+1..lastrow-1 need not be drawn; the sprite
// clips of columns by default.
extern int32_t fake3dfirstrow, fake3dlastrow;
// Whether the frame's sprites take these clips.
extern bool fake3dclipping;
extern int16_t fake3dspritebottom[];
extern int16_t fake3dspritetop[];

// Builds the pitch table and the threads; frees them (joining the threads).
void R_Fake3DInit();
void R_Fake3DShutDown();
void R_InstallFake3D();
// A look direction's place in the table (clamped).
int32_t R_Fake3DLookIndex(int32_t look);
// The table of a look direction for the current view size (built now).
const fake3dtable_t* R_Fake3DTable(int32_t look);
void R_BuildFake3DTable(fake3dtable_t& t, int32_t look, int32_t width, int32_t height);
bool R_Fake3DRowNeeded(int32_t y);
// The remap of rows y of one half (columns x1..x2) of a frame whose rows
// the callback gives, in place.
void R_Fake3DRemap8(const fake3dtable_t& t, int32_t x1, int32_t x2);
void R_Fake3DRemap32(const fake3dtable_t& t, int32_t x1, int32_t x2);
