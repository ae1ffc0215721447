// The textured automap: in the full-screen automap the floors of the level
// are filled with their flats, lit by the sector light, in the automap's
// window, scale and rotation. Every subsector is rasterised as a fan of
// triangles, column by column; the frame is cut into vertical bands that
// band threads draw at once.
#pragma once

#include <cstdint>
#include <string>

// One flat as the fill reads it: size x size texels, size a power of two.
struct amflat_t {
  const uint8_t* texels = nullptr;
  int32_t size = 64;
};

// The light tables: 32 rows of 256 entries each, row 0 the brightest.
struct amlighttables_t {
  const uint8_t* colormap = nullptr;
  const uint8_t* fogmap = nullptr;
  const uint32_t* colormap32 = nullptr;
  const uint32_t* fogmap32 = nullptr;
};

// What the fill needs of the software renderer, which hands it over at
// start-up (a program without it draws no textured floors).
struct amtexturesource_t {
  // The flat a floor picture shows now (through the flat animations),
  // cached under the level tag; no texels when it has no usable picture.
  amflat_t (*floorflat)(int32_t flatnum) = nullptr;
  // The flat's name, for the warning about a missing one.
  std::string (*flatname)(int32_t flatnum) = nullptr;
  amlighttables_t (*lighttables)() = nullptr;
};
void AM_SetTextureSource(const amtexturesource_t& source);

// The columns first <= x < end of one band.
struct amband_t {
  int32_t first = 0;
  int32_t end = 0;
};

constexpr int32_t AM_NUMBANDTHREADS = 13;

// The band threads, made by AM_Init and freed by AM_ShutDown.
void AM_InitTextured();
void AM_ShutDownTextured();

// Draws the floors into the automap frame (from the automap drawer).
void AM_DrawTexturedAutomap();
// The band count of a processor count (2 to 14), and band k of n over a
// frame fw wide; the first and the last column belong to no band.
int32_t AM_BandCount(int32_t processors);
amband_t AM_Band(int32_t k, int32_t n, int32_t fw);
// The stamp of the last call, written into the vertices of the subsectors
// its first pass filled.
extern int32_t am_framestamp;
