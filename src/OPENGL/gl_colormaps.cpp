/*
 * Loads palette-index light tables from lumps and derives a fog tint and density from each one's
 * first row. Loading fills one list, whose positions are the colormap numbers used everywhere
 * else. In each view set-up the selection turns the player's sector and the view height into
 * glviewcolormap and brings that entry's light tables up to date; the fog hook then reads the same
 * number. The hooks registered at the end are how the other modules reach this code.
 */
#include "OPENGL/gl_colormaps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_fixed.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_rmain.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_underwater.h"
#include "OPENGL/gl_view.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj_h.h"
#include "play/p_rendererhooks.h"
#include "renderer/r_geometry.h"
#include "renderer/r_nearestgrid.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/w_colormaplumps.h"
#include "resources/w_wad.h"

namespace {

constexpr int32_t ROWBYTES = 256;
// The light tables pick rows 0 to 31, so padding every colormap to 32 rows keeps their pointers
// inside the data.
constexpr int32_t MINLEVELS = 32;

// Refused lumps take no place here, so a colormap's number is its position among the accepted
// ones. Reloading or shutting down invalidates pointers to the entries.
std::vector<glcustomcolormap_t> glcolormaps;

}  // namespace

void glh_ColormapFog(const uint32_t level0colors[256], float& red, float& green, float& blue, float& density) {
  // The first-level colour nearest to each point of the fog's grid.
  std::vector<uint8_t> nearest(32 * 32 * 32);
  R_NearestColorGrid(level0colors, 0, nearest.data());
  double sum[3] = {0, 0, 0};
  for (int32_t i = 0; i < 32; i++)
    for (int32_t j = 0; j < 32; j++)
      for (int32_t k = 0; k < 32; k++) {
        const int32_t in[3] = {8 * i, 8 * j, 8 * k};
        const uint32_t c = level0colors[nearest[size_t(i * 1024 + j * 32 + k)]];
        const int32_t out[3] = {int32_t((c >> 16) & 255), int32_t((c >> 8) & 255), int32_t(c & 255)};
        // A zero input is divided by 1 instead, so it weighs heavily: output 64 adds 0.5 for input
        // 128 but 64 for input 0.
        for (int ch = 0; ch < 3; ch++)
          if (out[ch] != 0) sum[ch] += double(out[ch]) / double(in[ch] == 0 ? 1 : in[ch]);
      }
  const double avg[3] = {sum[0] / 32768.0, sum[1] / 32768.0, sum[2] / 32768.0};
  const double d = avg[0] + avg[1] + avg[2];
  // An all-black first row would make the shares below divide by zero, so it gets fixed values.
  if (d < 0.0001) {
    red = green = blue = 0;
    density = 6.0f;
    return;
  }
  double dens = 5.0;
  float* shares[3] = {&red, &green, &blue};
  for (int ch = 0; ch < 3; ch++) {
    // The three shares add up to 1. Shares of 0.5, 0.3 and 0.2 give a density of 5 + 2 * (0.5 +
    // 0.7 + 0.8) = 9.
    const double share = avg[ch] / d;
    if (share >= 1.0) {
      *shares[ch] = 1.0f;
    } else {
      *shares[ch] = float(share);
      dens += 2.0 * (1.0 - share);
    }
  }
  density = float(dens);
}

bool glh_ReadCustomColormap(const uint8_t* bytes, int32_t size, const uint32_t palette[256], uint8_t nearestblack,
                            glcustomcolormap_t& out, std::string& fault) {
  // Bytes after the last whole row are ignored: 600 bytes give two levels. A negative size gives
  // no level and is refused, with out left untouched.
  const int32_t levels = size / ROWBYTES;
  if (!bytes || levels < 1) {
    fault = FormatText("%d bytes, less than one light level of 256 bytes", size < 0 ? 0 : size);
    return false;
  }
  out.levelcount = std::max(levels, MINLEVELS);
  out.colormap.assign(bytes, bytes + size_t(levels) * ROWBYTES);
  // This runs before the padding and the first-row colours, so both already see the replaced
  // index.
  for (uint8_t& b : out.colormap)
    if (b == 0) b = nearestblack;
  // A shorter lump's last level stands for the levels up to 31.
  out.colormap.resize(size_t(out.levelcount) * ROWBYTES);
  // With 10 rows in the lump, rows 10 to 31 become copies of row 9.
  for (int32_t l = levels; l < out.levelcount; l++)
    std::memcpy(&out.colormap[size_t(l) * ROWBYTES], &out.colormap[size_t(levels - 1) * ROWBYTES], ROWBYTES);
  for (int32_t i = 0; i < 256; i++) out.level0colors[i] = palette[out.colormap[size_t(i)]] & 0xFFFFFF;
  glh_ColormapFog(out.level0colors, out.fogred, out.foggreen, out.fogblue, out.fogdensity);
  return true;
}

namespace glbuild {

void R_InitCustomColormaps() {
  // Emptying the list first keeps a second call from adding every colormap twice.
  R_ShutDownCustomColormaps();
  const std::vector<int32_t> lumps = W_CustomColormapLumps();
  if (lumps.empty()) return;
  uint8_t* pal = V_ReadPalette(ZT_STATIC);
  uint32_t palette[256];
  for (int i = 0; i < 256; i++)
    palette[i] = uint32_t(pal[3 * i]) << 16 | uint32_t(pal[3 * i + 1]) << 8 | pal[3 * i + 2];
  // The colours have been copied, so the zone may now reclaim the lump's memory.
  Z_ChangeTag(pal, ZT_CACHE);
  // The nearest black among 1..255 stands in for index 0.
  const uint8_t black = uint8_t(V_FindNearestColor(palette, 0x000000, 1, 255));
  for (int32_t lump : lumps) {
    glcustomcolormap_t cm;
    cm.lump = lump;
    cm.name = UpperCaseText(char8tostring(W_GetNameForNum(lump)));
    const int32_t size = W_LumpLength(lump);
    std::vector<uint8_t> bytes(size_t(std::max(0, size)));
    if (size > 0) W_ReadLump(lump, bytes.data());
    std::string fault;
    if (!glh_ReadCustomColormap(bytes.data(), size, palette, black, cm, fault)) {
      I_Warning(FormatText("R_InitCustomColormaps(): Custom colormap %s is refused: %s\r\n", cm.name, fault));
      continue;
    }
    glcolormaps.push_back(std::move(cm));
  }
}

// Swapping with an empty vector releases the storage as well, which clear() would keep.
void R_ShutDownCustomColormaps() { std::vector<glcustomcolormap_t>().swap(glcolormaps); }

int32_t R_NumCustomColormaps() { return int32_t(glcolormaps.size()); }

const glcustomcolormap_t* R_GetCustomColormap(int32_t cm) {
  return cm >= 0 && cm < R_NumCustomColormaps() ? &glcolormaps[size_t(cm)] : nullptr;
}

int32_t R_CustomColormapForName(std::string_view name) {
  // Lump names fill at most eight bytes and may be padded with zeros, so the name is cut at eight
  // characters and then at the first zero. The first entry that matches wins.
  std::string wanted(name.substr(0, 8));
  wanted = UpperCaseText(wanted.substr(0, wanted.find('\0')));
  for (int32_t i = 0; i < R_NumCustomColormaps(); i++)
    if (glcolormaps[size_t(i)].name == wanted) return i;
  return -1;
}

std::string R_CustomColormapName(int32_t cm) {
  const glcustomcolormap_t* c = R_GetCustomColormap(cm);
  return c ? c->name : std::string();
}

void R_UpdateCustomColormapLightTables() {
  if (glviewcolormap < 0 || glviewcolormap >= R_NumCustomColormaps()) return;
  glcustomcolormap_t& cm = glcolormaps[size_t(glviewcolormap)];
  const uint8_t* rows = cm.colormap.data();
  // The distance rows do not depend on the view width, so they are skipped once a width has been
  // recorded.
  if (cm.builtwidth == 0)
    for (int32_t i = 0; i < 16; i++)
      for (int32_t j = 0; j < 128; j++) {
        // This works out as 160 / (j + 1), so nearer steps subtract more and get lower rows. For i
        // = 8 the base is 28: j = 0 gives 28 - 80, clamped to 0; j = 9 gives 28 - 8 = 20; j = 127
        // gives 28.
        const int32_t scale = FixedDivInt(160 * FRACUNIT, (j + 1) << 20) >> 12;
        const int32_t level = std::clamp(((15 - i) * 2 * 32 / 16) - scale / 2, 0, 31);
        cm.zlight[i][j] = rows + level * ROWBYTES;
      }
  // A width of zero or less must stop here, as the code below divides by it.
  if (cm.builtwidth == viewwidth || viewwidth <= 0) return;
  cm.builtwidth = viewwidth;
  for (int32_t i = 0; i < 16; i++)
    for (int32_t j = 0; j < 48; j++) {
      // The scale step is stretched by the ratio of screen to view width. For i = 8 and j = 20, a
      // full-width view gives 28 - 10 = 18, and a view half as wide gives 28 - 20 = 8.
      const int32_t level = std::clamp(((15 - i) * 2 * 32 / 16) - ((j * gl_screenwidth / viewwidth) / 2), 0, 31);
      cm.scalelight[i][j] = rows + level * ROWBYTES;
    }
}

}  // namespace glbuild

// Leaves fog unchanged when it returns false, which includes the number -1.
bool glh_CustomColormapFog(int32_t cm, float fog[4]) {
  const glcustomcolormap_t* c = glbuild::R_GetCustomColormap(cm);
  if (!c) return false;
  fog[0] = c->fogred;
  fog[1] = c->foggreen;
  fog[2] = c->fogblue;
  fog[3] = c->fogdensity;
  return true;
}

int32_t glviewcolormap = -1;

namespace glbuild {

// Reads viewz, so the frame's view height must be set before this runs. A missing player, thing or
// subsector selects no colormap.
void R_SelectViewColormap(player_t* player) {
  int32_t cm = -1;
  const sector_t* sec = player && player->mo && player->mo->subsector ? player->mo->subsector->sector : nullptr;
  if (sec) {
    // A height-transfer sector gives the colormap of the part of it the
    // view is in; an under-water sector forces the water's.
    if (sec->heightsec >= 0 && sec->heightsec < numsectors) {
      const sector_t* h = &sectors[sec->heightsec];
      // Heights equal to a boundary count as the middle part: with the floor at 0 and the ceiling
      // at 128, both 0 and 128 take midmap, and only heights beyond them take bottommap or topmap.
      cm = h->floorheight > viewz ? h->bottommap : (h->ceilingheight < viewz ? h->topmap : h->midmap);
    }
    // Tested last, so that it overrides the choice made from the heights.
    if (sec->flags & SF_UNDERWATER) cm = underwatercolormap;
  }
  // A zone naming no loaded colormap draws with the normal light.
  glviewcolormap = cm >= 0 && cm < R_NumCustomColormaps() ? cm : -1;
  if (glviewcolormap >= 0) R_UpdateCustomColormapLightTables();
}

}  // namespace glbuild

void GL_RegisterColormapFog() {
  glrendererparts.InitCustomColormaps = glbuild::R_InitCustomColormaps;
  glrendererparts.ShutDownCustomColormaps = glbuild::R_ShutDownCustomColormaps;
  // The number is read at each call, so the fog follows the latest selection without registering
  // again.
  glscenehooks.ViewFog = [](float fog[4]) { return glh_CustomColormapFog(glviewcolormap, fog); };
  glviewhooks.SelectCustomColormap = glbuild::R_SelectViewColormap;
  glviewhooks.UpdateCustomColormapLightTables = glbuild::R_UpdateCustomColormapLightTables;
  // A side naming a colormap gives its sector that colormap; the texture
  // names of negative numbers are the colormaps' (saved games keep them).
  rendererhooks_t hooks;
  hooks.R_CustomColormapForName = glbuild::R_CustomColormapForName;
  P_SetRendererHooks(hooks);
  glbuild::gldatahooks.numcustomcolormaps = glbuild::R_NumCustomColormaps;
  glbuild::gldatahooks.customcolormapname = glbuild::R_CustomColormapName;
}
