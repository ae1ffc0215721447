// Precalculated light and fog tables of the 32-bit drawers. A colour
// 0x00RRGGBB lit by light index i is B[c & 255] + G[(c >> 8) & 255] +
// R[(c >> 16) & 255] with the three channel tables of i; the fog tables fade
// towards white as the light falls; the grey table maps the channel sum of a
// colour to the inverse grey of the inverse fixed colormap. Built once at
// start-up, read-only afterwards (any thread may read them).
#pragma once

#include <cstdint>

constexpr int32_t PRECALCLEVELS = 256;

// [channel 0 blue, 1 green, 2 red][light index] -> 256 entries.
extern uint32_t* precalclight[3][PRECALCLEVELS];
extern uint32_t* precalcfog[3][PRECALCLEVELS];
extern uint32_t precalcgrey[768];
// The names the 32-bit span, column and wall drawers read the grey table by.
inline uint32_t (&greytable32)[768] = precalcgrey;
inline uint32_t (&GreySumTable32)[768] = precalcgrey;
extern uint32_t precalcbyte4[256];
extern uint32_t precalcbyte2[256];

void R_InitPrecalc();
void R_ShutDownPrecalc();
// The three channel tables of a light value of 0 or more: index light >> 8
// (logical), capped at 255; the fog tables with fog set.
void R_GetPrecalcTables32(int32_t light, const uint32_t*& blue, const uint32_t*& green, const uint32_t*& red,
                          bool fog);
// A colour lit as the drawers light it: through the channel tables for a
// light value of 0 or more, the inverse grey for a negative one.
uint32_t R_LightColor32(uint32_t color, int32_t light, bool fog);
