// The light tables by distance that both programs set up at start-up: the
// colormap rows by light level and distance, their fog twins and the 32-bit
// light values; and the texture row of the sky at the horizon.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

constexpr int32_t LIGHTLEVELS = 16;
constexpr int32_t LIGHTSEGSHIFT = 4;
constexpr int32_t MAXLIGHTSCALE = 48;
constexpr int32_t LIGHTSCALESHIFT = 12;
constexpr int32_t MAXLIGHTZ = 128;
constexpr int32_t LIGHTZSHIFT = 20;
constexpr int32_t NUMCOLORMAPS = 32;
constexpr int32_t MAXLIGHTSCALE32 = 3072;
constexpr int32_t MAXLIGHTZ32 = 8192;

using lighttable_t = uint8_t;
extern const lighttable_t* defaultzlight[LIGHTLEVELS][MAXLIGHTZ];
extern const lighttable_t* zlightfog[LIGHTLEVELS][MAXLIGHTZ];
extern int32_t zlight32[LIGHTLEVELS][MAXLIGHTZ32];
// The distance tables in use: the default ones or those of a custom colormap.
extern const lighttable_t* (*zlight)[MAXLIGHTZ];

// Fills the distance tables from the colormaps (and the fog maps) loaded.
void R_InitLightTables();

// The texture row at the horizon: 100 map units, set at start-up.
extern fixed_t skytexturemid;
void R_InitSkyMap();
