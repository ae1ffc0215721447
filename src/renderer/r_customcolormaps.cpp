/*
 * Loads each custom colormap lump into rows of 256 bytes, builds a tint cube from its row 0, and
 * keeps at most one colormap active for the renderer. R_InitCustomColormaps fills the list and
 * R_ShutDownCustomColormaps frees it; in between, a colormap is known by its index in that list,
 * and the look-ups give null, zero or an empty string for an index outside it.
 * R_SetActiveCustomColormap only picks the colormap and its colour translation. The light tables
 * hold null pointers until R_UpdateCustomColormapLightTables has run with that colormap active.
 */
#include "renderer/r_customcolormaps.h"

#include <cstring>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_fixed.h"
#include "Base/z_zone.h"
#include "renderer/r_colormap.h"
#include "renderer/r_stages.h"
#include "renderer/r_trans8.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/w_colormaplumps.h"
#include "resources/w_wad.h"

namespace {

constexpr int32_t ROWBYTES = 256;
// The light rows and the inverse map that a fixed colormap may read.
constexpr int32_t MINROWS = 33;

std::vector<customcolormap_t> customcolormaps;
// R_SetActiveCustomColormap keeps this inside the list or at -1, so the functions below index with
// it after testing the sign alone.
int32_t activecolormap = -1;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The rows of a colormap lump, grown to the light rows and the inverse map.
void LoadData(customcolormap_t& cm) {
  const int32_t length = W_LumpLength(cm.lump);
  std::vector<uint8_t> lump(size_t(length > 0 ? length : 0));
  if (length > 0) W_ReadLump(cm.lump, lump.data());
  int32_t rows = length / ROWBYTES;
  // Even a lump of one row gets 33 rows, 8448 bytes. A longer lump keeps its whole rows and loses
  // a trailing partial one.
  const int32_t stored = rows > MINROWS ? rows : MINROWS;
  cm.datalength = stored * ROWBYTES;
  cm.data = static_cast<uint8_t*>(Z_Malloc(cm.datalength, ZT_STATIC, nullptr));
  if (rows == 0) {
    // Not even one colormap: the bytes it has go in front of
    // COLORMAP's.
    I_Warning("R_InitCustomColormaps(): Custom colormap %s is %d bytes, less than one colormap of 256 bytes; "
              "the rest comes from COLORMAP\r\n",
              cm.name, length);
    std::memcpy(cm.data, basecolormaps, size_t(cm.datalength));
    if (!lump.empty()) std::memcpy(cm.data, lump.data(), lump.size());
    for (int32_t i = 0; i < length; i++)
      if (cm.data[i] == 0) cm.data[i] = nearestblack;
    cm.numcolormaps = 32;
    return;
  }
  std::memcpy(cm.data, lump.data(), size_t(rows) * ROWBYTES);
  // Done before the last row is repeated, so the copies carry the replaced entries too; row 32
  // taken from COLORMAP keeps its zeros.
  for (int32_t i = 0; i < rows * ROWBYTES; i++)
    if (cm.data[i] == 0) cm.data[i] = nearestblack;
  // A lump of 10 rows has row 9 copied to rows 10 to 31, so that every light level from 0 to 31
  // finds a row.
  for (int32_t r = rows; r < 32; r++) std::memcpy(cm.data + r * ROWBYTES, cm.data + (rows - 1) * ROWBYTES, ROWBYTES);
  // A lump of exactly 32 rows still lacks the inverse map; from 33 rows on the lump's own row 32
  // stays.
  if (rows <= 32) std::memcpy(cm.data + 32 * ROWBYTES, basecolormaps + 32 * ROWBYTES, ROWBYTES);
  cm.numcolormaps = rows < 32 ? 32 : rows;
}

}  // namespace

void R_InitCustomColormaps() {
  R_ShutDownCustomColormaps();
  const std::vector<int32_t> lumps = W_CustomColormapLumps();
  if (lumps.empty()) return;

  R_InitColormapIntensityCurve();
  uint8_t* pal = V_ReadPalette(ZT_STATIC);
  uint32_t colors[256];
  for (int i = 0; i < 256; i++) colors[i] = uint32_t(pal[3 * i]) << 16 | uint32_t(pal[3 * i + 1]) << 8 | pal[3 * i + 2];
  Z_ChangeTag(pal, ZT_CACHE);

  customcolormaps.resize(lumps.size());
  for (size_t i = 0; i < lumps.size(); i++) {
    customcolormap_t& cm = customcolormaps[i];
    cm.lump = lumps[i];
    cm.name = UpperCaseText(char8tostring(W_GetNameForNum(cm.lump)));
    LoadData(cm);
    for (int j = 0; j < 256; j++) cm.palettecolors[j] = colors[cm.data[j]];
    cm.rgbtable = static_cast<uint32_t*>(Z_Malloc(RGBCUBESIZE * 4, ZT_STATIC, nullptr));
    R_BuildTintCube(cm.rgbtable, cm.palettecolors);
  }
}

void R_ShutDownCustomColormaps() {
  // Deactivated before anything is freed, because r_colortranslation may point into the rows of a
  // colormap in the list.
  R_SetActiveCustomColormap(-1);
  for (customcolormap_t& cm : customcolormaps) {
    if (cm.data) Z_Free(cm.data);
    if (cm.rgbtable) Z_Free(cm.rgbtable);
  }
  std::vector<customcolormap_t>().swap(customcolormaps);
}

int32_t R_NumCustomColormaps() { return int32_t(customcolormaps.size()); }

const customcolormap_t* R_GetCustomColormap(int32_t cm) {
  return cm >= 0 && cm < R_NumCustomColormaps() ? &customcolormaps[size_t(cm)] : nullptr;
}

std::string R_CustomColormapName(int32_t cm) {
  const customcolormap_t* c = R_GetCustomColormap(cm);
  return c ? c->name : std::string();
}

int32_t R_CustomColormapForName(std::string_view name) {
  // Cut to 8 characters first and then at a NUL, so a fixed 8-byte name field may be passed whole.
  std::string wanted(name.substr(0, 8));
  wanted = UpperCaseText(wanted.substr(0, wanted.find('\0')));
  for (int32_t i = 0; i < R_NumCustomColormaps(); i++)
    if (customcolormaps[size_t(i)].name == wanted) return i;
  return -1;
}

bool R_IsCustomColormapName(std::string_view name) { return R_CustomColormapForName(name) >= 0; }

uint8_t* R_CustomColormapData(int32_t cm) {
  const customcolormap_t* c = R_GetCustomColormap(cm);
  return c ? c->data : nullptr;
}

int32_t R_CustomColormapLength(int32_t cm) {
  const customcolormap_t* c = R_GetCustomColormap(cm);
  return c ? c->datalength : 0;
}

const lighttable_t* (*R_CustomColormapScaleLight(int32_t cm))[MAXLIGHTSCALE] {
  return cm >= 0 && cm < R_NumCustomColormaps() ? customcolormaps[size_t(cm)].scalelight : nullptr;
}

const lighttable_t* (*R_CustomColormapZLight(int32_t cm))[MAXLIGHTZ] {
  return cm >= 0 && cm < R_NumCustomColormaps() ? customcolormaps[size_t(cm)].zlight : nullptr;
}

void R_SetActiveCustomColormap(int32_t cm) {
  activecolormap = cm >= 0 && cm < R_NumCustomColormaps() ? cm : -1;
  r_colortranslation = activecolormap >= 0 ? customcolormaps[size_t(activecolormap)].data : nullptr;
}

int32_t R_ActiveCustomColormap() { return activecolormap; }

const uint32_t* R_CustomColormapColorTable32() {
  return activecolormap >= 0 ? customcolormaps[size_t(activecolormap)].rgbtable : nullptr;
}

void R_UpdateCustomColormapLightTables() {
  if (activecolormap < 0) return;
  customcolormap_t& cm = customcolormaps[size_t(activecolormap)];
  // The distance table does not depend on the view width, so it is built only while builtwidth is
  // still 0.
  if (cm.builtwidth == 0)
    for (int32_t i = 0; i < LIGHTLEVELS; i++)
      for (int32_t j = 0; j < MAXLIGHTZ; j++) {
        // With a 16.16 quotient, j = 15 gives 160 / 256 = 0.625, that is 40960 >> 12 = 10, so
        // light level 8 takes row 28 - 5 = 23.
        const int32_t scale = FixedDivInt(160 * FRACUNIT, (j + 1) << 20) >> 12;
        const int32_t level = Clamp(((15 - i) * 2 * 32 / 16) - scale / 2, 0, 31);
        cm.zlight[i][j] = cm.data + level * ROWBYTES;
      }
  if (cm.builtwidth == viewwidth || viewwidth <= 0) return;
  cm.builtwidth = viewwidth;
  for (int32_t i = 0; i < LIGHTLEVELS; i++)
    for (int32_t j = 0; j < MAXLIGHTSCALE; j++) {
      // At full view width, i = 8 and j = 20 give row 28 - 10 = 18; at half width the same j
      // counts double and gives 28 - 20 = 8.
      const int32_t level = Clamp(((15 - i) * 2 * 32 / 16) - ((j * soft_screenwidth / viewwidth) / 2), 0, 31);
      cm.scalelight[i][j] = cm.data + level * ROWBYTES;
    }
}
