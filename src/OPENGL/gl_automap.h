// The OpenGL program's automap: the shared automap's drawing steps become
// items of the automap draw list, and the textured automap fills the floors
// of the seen subsectors with OpenGL triangles under the lines.
#pragma once

#include <cstdint>

struct sector_t;
struct vertex_t;

namespace glbuild {

// What one textured drawing works with.
struct amtexturedstate_t {
  uint32_t angle = 0;       // ANG90 - the player's angle
  int32_t playerx = 0, playery = 0;  // automap units
  int32_t lowerbound = 0;   // frame rows from here down are below the map
};
extern amtexturedstate_t amtextured;

void AM_DrawFline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color);
void AM_DrawCrosshair(int32_t color);
void AM_SetupTexturedFloors();
void AM_DrawTexturedFloors(int32_t lo, int32_t hi);
void AM_DrawTexturedSubsector(const vertex_t* v1, const vertex_t* v2, const vertex_t* v3, int32_t lump,
                              sector_t* sector, int32_t light, int32_t lo, int32_t hi);

}  // namespace glbuild

// Registers the automap output with the shared automap.
void GL_RegisterAutomap();
