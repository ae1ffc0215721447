// Stand-ins for the renderer routines of modules that are not part of the
// program yet (see r_stages.h).
#include "renderer/r_stages.h"

#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_sky.h"
#include "resources/v_palette.h"
#include "renderer/r_segs.h"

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


const int32_t* R_RippleRow(int32_t) { return nullptr; }

// Until the 32-bit caches are built, 32-bit columns are the 8-bit texels
// through the current palette (128 rows and the guard texel: a copy of
// texel 0, of the last texel for the sky), and flats set up their 8-bit
// texels for the interim 32-bit span drawers.
void R_CacheWallColumn32(int32_t texture, int32_t col) {
  static uint32_t column[129];
  dc_source = R_GetTextureColumn(texture, col);
  // A lower texture repeats down to 128 rows; its column holds no more.
  int32_t rows = texture >= 0 && texture < numtextures ? textureheight[size_t(texture)] >> FRACBITS : 128;
  rows = rows < 1 || rows > 128 ? 128 : rows;
  for (int32_t i = 0; i < 128; i++) column[i] = palette32[dc_source[i % rows]];
  column[128] = column[texture == skytexture ? 127 : 0];
  dc_source32 = column;
  dc_heightfactor = 0;
}
void R_CacheFlat32(int32_t flat) { R_SetupPlaneFlat8(flat); }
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

clip3dfloor_t* cur3dfloor = nullptr;
void R_Project3DFloor(subsector_t*, int16_t*) { cur3dfloor = nullptr; }
void R_Store3DFloorSide(drawseg_t*, sector_t*, sector_t*) {}
const sector_t* R_3DFloorRecordSector(const clip3dfloor_t*) { return nullptr; }
void R_Draw3DFloorPlanes() {}
void R_Draw3DFloorPlanesMultiThread() {}

void* curfloorslope = nullptr;
void* curceilingslope = nullptr;
void R_PrepareSlopePlanes(subsector_t*) {}
void R_StoreSlopedWallRange(int32_t, int32_t) {}

void R_AddNearbyVoxelThings() {}
void R_PrepareVisSpriteClips() {}
void R_StopVisSpriteClipPreparation() {}


// The additive and subtractive 8-bit tables of the palette-derived tables;
// none until those are built (the sprites then draw unblended at 8 bits).
const uint8_t* R_GetAdditive8Table(int32_t) { return nullptr; }
const uint8_t* R_GetSubtractive8Table(int32_t) { return nullptr; }

void R_AddWallColumnToZBuffer() {}
void R_ZBufferEndFrame() {}

wallcolumnbatch32_t* wallcolumnslots32[6];

namespace {
// The tier drawer of a slot: middle, lower, upper.
void DrawTierColumn(int32_t slot) {
  const drawfunc_t drawer = slot % 3 == 0 ? midcolfunc : (slot % 3 == 1 ? bottomcolfunc : topcolfunc);
  if (drawer) drawer();
}
}  // namespace

void R_StoreWallColumn32(wallcolumnbatch32_t*& slot) { DrawTierColumn(int32_t(&slot - wallcolumnslots32)); }
void R_FlushWallColumn32(wallcolumnbatch32_t*&) {}

void R_TeleportZoomOffset(player_t*) {}
void R_AdjustChaseCamera() {}
void R_InterpolationSkipCountdown() {}

void R_UpdateTransparency8Tables() {}
void R_CalcColorTables32() {}
void R_CalcColorTables32MultiThread() {}

void R_ClearWallsCache32() {}
void R_RenderMultiThreadWalls32() {}
void R_WaitWallsRenderThreads32() {}
void R_RenderMultiThreadFlats32() {}
void R_RenderMultiThreadFlatsByRows32() {}

void R_DrawUnderwaterEffect(player_t*) {}
int32_t R_UnderwaterColormap() { return -1; }

uint8_t* R_CustomColormapData(int32_t) { return nullptr; }
const uint8_t* (*R_CustomColormapScaleLight(int32_t))[48] { return nullptr; }
const uint8_t* (*R_CustomColormapZLight(int32_t))[128] { return nullptr; }
void R_SetActiveCustomColormap(int32_t) {}


int32_t maxclip3dfloorallocated = -1;
int32_t maxslopeplaneallocated = -1;
