// Stand-ins for the renderer routines of modules that are not part of the
// program yet (see r_stages.h).
#include "renderer/r_stages.h"

#include "renderer/r_data.h"
#include "renderer/r_draw.h"

double R_Fake3DZoomFactor(const player_t*) { return 1.0; }
void R_Fake3DSetupPitch(const player_t*) {}
void R_Fake3DSetupClip(const player_t*) {}
void R_Fake3DApply() {}
void R_WaitFake3DThread() {}

void R_UpdateCustomColormapLightTables() {}

void R_ResetCachedFlats32() {}
void R_Reset32Cache() {}

#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"

void Cmd_lightboostfactor(const std::string& parm, const std::string&) {
  if (!parm.empty()) {
    const int32_t v = TextToIntDef(parm, lightboostfactor);
    if (v != lightboostfactor) {
      if (v < 16 || v > 1024)
        PrintText(FormatText("Please specify a value in range [%d..%d]\r\n", 16, 1024));
      else
        lightboostfactor = v;  // the halo table is rebuilt here once the lights are part of the program
    }
  }
  PrintText(FormatText("Current setting: lightboostfactor = %d\r\n", lightboostfactor));
}

int32_t R_NumCustomColormaps() { return 0; }
std::string R_CustomColormapName(int32_t) { return {}; }
bool R_IsCustomColormapName(std::string_view) { return false; }

const uint8_t* R_CacheExpandedColumn(const uint8_t* column, int32_t, int32_t, bool) { return column; }
void R_ClearExpandedColumnCache() {}

void R_CacheWallColumn32(int32_t texture, int32_t col) { dc_source = R_GetTextureColumn(texture, col); }
void R_CacheFlat32(int32_t) {}
void R_PrecacheWallTexture32(int32_t) {}
void R_PrecacheFlat32(int32_t) {}

int32_t R_FlatSizeCodeOfLump(int32_t flat, int32_t length) {
  if (flat >= 0 && flat < numflats && flats[size_t(flat)]->sizecode != 0) return 0;
  for (int32_t code = 0; code <= 6; code++)
    if (length == (4096 << (2 * code))) return code;
  return 0;
}

void R_ParseFlatInfoLumps() {}
int32_t P_TerrainTypeForName(std::string_view) { return 0; }
