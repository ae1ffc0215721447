/*
 * Loads the two light maps as editable copies, rewrites their black entries and derives a 32-bit
 * colour for each byte. The order in R_InitColormaps matters: the nearest black is found first,
 * COLORMAP is corrected with it, and FOGMAP is then corrected against the finished COLORMAP. Init
 * begins by freeing the old blocks, so it can run again without leaking them.
 */
#include "renderer/r_colormap.h"

#include "Base/i_io.h"
#include "Base/z_zone.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"

uint8_t* basecolormaps = nullptr;
int32_t basecolormapslength = 0;
uint8_t* fogmaps = nullptr;
int32_t fogmapslength = 0;
int32_t colormapslength = 0;
uint32_t* basecolormaps32 = nullptr;
uint32_t* fogmaps32 = nullptr;
uint32_t inversecolormap32[256];
uint8_t nearestred = 0;

namespace {

// A private copy of a light-map lump, refused when shorter than the light
// tables read.
uint8_t* LoadMap(const char* name, int32_t minimum, int32_t& length) {
  const int32_t lump = W_GetNumForName(name, 0);
  length = W_LumpLength(lump);
  if (length < minimum)
    I_Error("R_InitColormaps(): %s lump is %d bytes, at least %d are needed", name, length, minimum);
  uint8_t* data = static_cast<uint8_t*>(Z_Malloc(length, ZT_STATIC, nullptr));
  W_ReadLump(lump, data);
  return data;
}

}  // namespace

void R_InitColormaps() {
  R_FreeColormaps();
  uint32_t pal[256];
  // The static tag holds the palette in the zone while it is unpacked; the cache tag then lets the
  // zone reclaim it.
  const uint8_t* p = V_ReadPalette(ZT_STATIC);
  for (int i = 0; i < 256; i++) pal[i] = uint32_t(p[i * 3]) << 16 | uint32_t(p[i * 3 + 1]) << 8 | p[i * 3 + 2];
  Z_ChangeTag(const_cast<uint8_t*>(p), ZT_CACHE);
  nearestblack = uint8_t(V_FindNearestColor(pal, 0x000000, 1, 255));
  nearestred = uint8_t(V_FindNearestColor(pal, 0xFF0000, 1, 255));

  basecolormaps = LoadMap("COLORMAP", MINCOLORMAPLENGTH, basecolormapslength);
  basecolormaps32 = static_cast<uint32_t*>(Z_Malloc(basecolormapslength * 4, ZT_STATIC, nullptr));
  for (int32_t i = 0; i < basecolormapslength; i++) {
    if (basecolormaps[i] == 0) basecolormaps[i] = nearestblack;
    basecolormaps32[i] = pal[basecolormaps[i]];
  }
  colormaps = basecolormaps;
  colormapslength = basecolormapslength;
  // The inverse map is row 32, from byte 8192, which is why MINCOLORMAPLENGTH asks for 33 rows.
  for (int i = 0; i < 256; i++) inversecolormap32[i] = pal[basecolormaps[32 * 256 + i]];

  fogmaps = LoadMap("FOGMAP", MINFOGMAPLENGTH, fogmapslength);
  fogmaps32 = static_cast<uint32_t*>(Z_Malloc(fogmapslength * 4, ZT_STATIC, nullptr));
  for (int32_t i = 0; i < fogmapslength; i++) {
    // What is black in COLORMAP stays black in fog; the index check is needed because the lumps
    // may differ in length.
    if (fogmaps[i] == 0 || (i < basecolormapslength && basecolormaps[i] == nearestblack)) fogmaps[i] = nearestblack;
    fogmaps32[i] = pal[fogmaps[i]];
  }
  // Until the first 32-bit rebuild the colour blocks hold the plain
  // palette's colours; the rebuild takes the gamma and palette in use.
  palettetablesdirty = true;
}

void R_FreeColormaps() {
  // colormaps may point at another block, which is left alone; the test must come before
  // basecolormaps is cleared.
  if (colormaps == basecolormaps) {
    colormaps = nullptr;
    colormapslength = 0;
  }
  for (void* b : {static_cast<void*>(basecolormaps), static_cast<void*>(basecolormaps32), static_cast<void*>(fogmaps),
                  static_cast<void*>(fogmaps32)})
    if (b) Z_Free(b);
  basecolormaps = fogmaps = nullptr;
  basecolormaps32 = fogmaps32 = nullptr;
  basecolormapslength = fogmapslength = 0;
}
