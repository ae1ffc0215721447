// What the textured automap reads of the software renderer: the floor
// flats through the flat animations and the light tables.
#include <string>

#include "Base/z_zone.h"
#include "game/am_textured.h"
#include "renderer/r_colormap.h"
#include "renderer/r_colortables.h"
#include "renderer/r_data.h"
#include "renderer/r_main.h"
#include "resources/w_wad.h"

namespace {

// The flat a floor picture shows now; 64 x 64 unless FLATINFO gives it a
// size code whose edge the lump can fill.
amflat_t FloorFlat(int32_t flatnum) {
  amflat_t f;
  if (flatnum < 0 || flatnum >= numflats || !flats[size_t(flatnum)]) return f;
  const int32_t lump = R_GetFlatLump(flatnum);
  if (lump < 0) return f;
  const int32_t length = W_LumpLength(lump);
  if (length < 4096) return f;
  const int32_t shown = flats[size_t(flatnum)]->translation;
  const flat_t* s = flats[size_t(shown >= 0 && shown < numflats && flats[size_t(shown)] ? shown : flatnum)];
  const int32_t code = s->sizecode;
  if (code > 0 && code <= 6 && (int64_t(64) << code) * (int64_t(64) << code) <= length) f.size = 64 << code;
  f.texels = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_LEVEL));
  return f;
}

std::string FlatName(int32_t flatnum) {
  if (flatnum < 0 || flatnum >= numflats || !flats[size_t(flatnum)]) return std::to_string(flatnum);
  const char* n = flats[size_t(flatnum)]->name;
  size_t len = 0;
  while (len < 8 && n[len]) len++;
  return std::string(n, len);
}

amlighttables_t LightTables() {
  // A full-screen map draws no view, so no frame has rebuilt the colour
  // blocks after the last palette change.
  R_CalcColorTables32();
  amlighttables_t t;
  t.colormap = basecolormaps;
  t.fogmap = fogmaps;
  t.colormap32 = basecolormaps32;
  t.fogmap32 = fogmaps32;
  return t;
}

}  // namespace

void R_InstallAutomapSource() {
  amtexturesource_t s;
  s.floorflat = FloorFlat;
  s.flatname = FlatName;
  s.lighttables = LightTables;
  AM_SetTextureSource(s);
}
