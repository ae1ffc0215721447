// Custom colormaps: the lumps between C_START and C_END, each with its own
// light tables so that a zone of the view (a height-sector zone, an
// underwater sector) draws through it by swapping table pointers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "renderer/r_view.h"

struct customcolormap_t {
  // The lump's colormaps of 256 bytes, at least 33: rows past the lump's
  // last light row repeat it, and row 32 (the inverse map) is COLORMAP's
  // when the lump has none.
  uint8_t* data = nullptr;
  int32_t datalength = 0;
  const lighttable_t* scalelight[LIGHTLEVELS][MAXLIGHTSCALE] = {};
  const lighttable_t* zlight[LIGHTLEVELS][MAXLIGHTZ] = {};
  // Colormaps in the lump, raised to 32 for shorter lumps.
  int32_t numcolormaps = 0;
  int32_t lump = -1;
  std::string name;
  int32_t builtwidth = 0;
  // RGB colour (5 bits a channel) to its tinted colour.
  uint32_t* rgbtable = nullptr;
  // The plain palette colour of row 0's entries.
  uint32_t palettecolors[256] = {};
};

void R_InitCustomColormaps();
void R_ShutDownCustomColormaps();

int32_t R_NumCustomColormaps();
const customcolormap_t* R_GetCustomColormap(int32_t cm);
std::string R_CustomColormapName(int32_t cm);
// The index of the colormap of that name (upper-cased, up to 8
// characters), -1 when none.
int32_t R_CustomColormapForName(std::string_view name);
bool R_IsCustomColormapName(std::string_view name);

// The rows and light tables of colormap cm (null outside the list), and
// the length of its rows in bytes.
uint8_t* R_CustomColormapData(int32_t cm);
int32_t R_CustomColormapLength(int32_t cm);
const lighttable_t* (*R_CustomColormapScaleLight(int32_t cm))[MAXLIGHTSCALE];
const lighttable_t* (*R_CustomColormapZLight(int32_t cm))[MAXLIGHTZ];
// The colormap of the frame (-1 none): its first row becomes the colour
// translation of the renderer's 32-bit colour table.
void R_SetActiveCustomColormap(int32_t cm);
int32_t R_ActiveCustomColormap();
// Builds the active colormap's light tables when they are missing or were
// built for another view width.
void R_UpdateCustomColormapLightTables();
