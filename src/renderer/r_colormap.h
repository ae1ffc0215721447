// The two 8-bit light-map lumps of the software renderer, COLORMAP (light
// levels of the palette and the inverse map) and FOGMAP (the same, fading
// toward fog), the palette entries nearest to black and red, and the level
// routines that precache a new level's pictures and forget the renderer
// buffers of the last level.
#pragma once

#include <cstdint>

#include "resources/r_2dservices.h"

// Smallest lumps the light tables can read: 32 light rows and the inverse
// map for COLORMAP, the 32 light rows for FOGMAP.
constexpr int32_t MINCOLORMAPLENGTH = 33 * 256;
constexpr int32_t MINFOGMAPLENGTH = 32 * 256;

extern uint8_t* basecolormaps;
extern int32_t basecolormapslength;
extern uint8_t* fogmaps;
extern int32_t fogmapslength;
// The length of the colormap block in use (`colormaps`).
extern int32_t colormapslength;
extern uint32_t* basecolormaps32;
extern uint32_t* fogmaps32;
extern uint32_t inversecolormap32[256];
extern uint8_t nearestred;

void R_InitColormaps();
void R_FreeColormaps();
