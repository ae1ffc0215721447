// Palettes and colour tables: PLAYPAL, the gamma rows of `usegamma`, and the
// tables through which 8-bit palette indices become 32-bit colours.
#pragma once

#include <cstdint>

constexpr int32_t NUMGAMMALEVELS = 5;

// Five rows of 256 corrected component values; row `usegamma` is in use.
extern uint8_t gammatable[NUMGAMMALEVELS][256];

// The drawing colour table of the 2D layer: 0xFF000000 | r << 16 | g << 8 | b
// of the current palette through the gamma row, entry 0 with top byte 0.
extern uint32_t basepalette32[256];
// The renderer's colour table: a copy of the presentation table, or the
// colours of the renderer's translation of the current palette.
extern uint32_t palette32[256];
// The name the 32-bit caches read it by.
inline uint32_t (&colortable32)[256] = palette32;
// The plain colours of the first palette (r << 16 | g << 8 | b, no gamma);
// null until V_InitPaletteRGB.
extern uint32_t* palettergb;
// The PLAYPAL lump number; -2 until first looked up.
extern int32_t playpallump;

// The gamma row in use (usegamma clamped to 0..4).
const uint8_t* V_GammaRow();

// The PLAYPAL lump cached under the tag.
uint8_t* V_ReadPalette(int32_t tag);
// Rebuilds the drawing colour table from 256 RGB triples, raises the
// renderer's palette-changed flags and rebuilds the renderer's table.
void V_SetPalette(const uint8_t* palette);
void V_UpdateColorTable32();
// The palette last given to V_SetPalette (768 bytes), null before.
const uint8_t* V_CurrentPalette();
// Builds the RGB table of the first palette once.
void V_InitPaletteRGB();
void V_ShutDownPaletteRGB();

// The index in first..last of the entry nearest to the colour (squared
// distance over the three low bytes; an exact match ends the search, else
// the first smallest wins). last < first gives first.
int32_t V_FindNearestColor(const uint32_t* table, uint32_t color, int32_t first, int32_t last);
int32_t V_FindNearestColorExcept(const uint32_t* table, uint32_t color, int32_t first, int32_t last,
                                 int32_t except);
