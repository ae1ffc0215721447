/*
 * Precomputes which colormap row, or 32-bit light value, each light level gets at each distance,
 * so that drawing needs only a look-up; R_InitLightTables stores pointers into the colormap and
 * fog data, which must therefore be loaded first.
 */
#include "renderer/r_lighttables.h"

#include <algorithm>

#include "renderer/r_colormap.h"

const lighttable_t* defaultzlight[LIGHTLEVELS][MAXLIGHTZ];
const lighttable_t* zlightfog[LIGHTLEVELS][MAXLIGHTZ];
int32_t zlight32[LIGHTLEVELS][MAXLIGHTZ32];
const lighttable_t* (*zlight)[MAXLIGHTZ] = defaultzlight;

fixed_t skytexturemid = 0;

void R_InitLightTables() {
  for (int32_t i = 0; i < LIGHTLEVELS; i++) {
    // Level 8 starts at map 28; a scale of 16 at some distance takes off 8, giving row 20.
    const int32_t startmap = ((LIGHTLEVELS - 1 - i) * 2 * NUMCOLORMAPS) / LIGHTLEVELS;
    for (int32_t j = 0; j < MAXLIGHTZ; j++) {
      const int32_t scale = FixedDivInt(160 * FRACUNIT, (j + 1) << LIGHTZSHIFT) >> LIGHTSCALESHIFT;
      const int32_t level = std::clamp(startmap - scale / 2, 0, NUMCOLORMAPS - 1);
      defaultzlight[i][j] = basecolormaps ? basecolormaps + level * 256 : nullptr;
      zlightfog[i][j] = fogmaps ? fogmaps + level * 256 : nullptr;
    }
    const int32_t start = ((LIGHTLEVELS - 1 - i) * 2 << 16) / LIGHTLEVELS;
    for (int32_t k = 0; k < MAXLIGHTZ32; k++) {
      const int32_t scale = FixedDivInt(160 * FRACUNIT, (k + 1) << 12) >> 3;
      zlight32[i][k] = std::clamp(65536 - start + scale / 2, 0, 65535);
    }
  }
}

void R_InitSkyMap() { skytexturemid = 100 * FRACUNIT; }
