// The lightmap: one 3D texture of 256 x 64 x 256 texels around the camera
// (a texel is 16 map units) that multiplies every wall, flat and sprite by
// twice its colour on texture unit 1. Once per level tic the frame's
// visible lights (dynamic lights and the dark lights of shadows) are summed
// into a grid of float cells, and only the boxes that lights touch are
// converted and uploaded; the boxes of the previous tic are reset first.
// The grid (about 84 MB) and its upload buffer (16 MB) exist only once the
// lightmap is first used. Main thread only; with `usemultithread` the sum
// runs on the worker pool, each job owning a range of z cells, so that every
// cell adds its lights in list order and the result equals the serial one.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

struct glvislight_t;
struct sector_t;

constexpr int32_t LIGHTMAPX = 256, LIGHTMAPY = 64, LIGHTMAPZ = 256;

struct gllightcell_t {
  float r = 0, g = 0, b = 0;
  int32_t lights = 0, shadows = 0;
};

// Inclusive cell ranges and their sizes.
struct gllightbox_t {
  int32_t x0, x1, y0, y1, z0, z1;
  int32_t width, height, depth;
};

// The low corner of cell (0, 0, 0) in GL units.
extern float gllightmaporigin[3];
// Null until the lightmap is first used; cell (x, y, z) at
// x * 16384 + y * 256 + z.
extern gllightcell_t* gllightgrid;

// The cell of a coordinate along an axis (truncated toward zero).
int32_t glh_LightmapCell(float c, float origin);
// A texel channel from a value: 0 up to 0.5, 255 from 254.5, else rounded
// (halves to even).
uint8_t glh_LightmapByte(float v);
// The texel of a cell (red, green, blue, alpha).
void glh_LightmapTexel(const gllightcell_t& cell, uint8_t out[4]);

// Where the lightmap finds the floor and ceiling heights (GL units) of the
// sector at a light, with the 4-unit margins; tests replace it. The default
// looks the point up in the level.
extern void (*glh_LightmapHeights)(float lx, float ly, float lz, float& floor, float& ceiling);

void glh_InitLightmaps();
void glh_ShutDownLightmaps();
// True when the texture holds the neutral grey everywhere (the last
// update sent no light's box).
bool glh_LightmapNeutral();
void glh_BeginLightmap();
void glh_EndLightmap();
void glh_SuspendLightmap();
void glh_ResumeLightmap();
// The tic update: move, reset the last boxes, sum, convert, upload.
void glh_UpdateLightmap();
// The steps of the update on their own (tests and benchmarks): the grid
// following the camera; the sum of a light list into the grid and the box
// list, serial or on the worker pool.
void glh_MoveLightmap();
void glh_SumLightmap(const glvislight_t* lights, int32_t count, bool threaded);
// The boxes of the last sum.
int32_t glh_NumLightmapBoxes();
const gllightbox_t& glh_LightmapBox(int32_t i);
// Forgets the texture and the last update (a new context), keeping the
// grid.
void glh_ResetLightmapTexture();

// Writes the grid as a PHVOX voxel text; false (with a warning) when the
// name is not a plain file name or the file cannot be written, in which
// case an earlier file of that name is kept.
bool glh_ExportLightmap(const std::string& name);
// The console command "vox_exportlightmap".
void Cmd_vox_exportlightmap(const std::string& parm1, const std::string& parm2);
