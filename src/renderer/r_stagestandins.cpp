// Stand-ins for the renderer routines of modules that are not part of the
// program yet (see r_stages.h).
#include "renderer/r_stages.h"

#include "renderer/drawers32/r_cache32.h"

#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_sky.h"
#include "resources/v_palette.h"
#include "renderer/r_segs.h"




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




// Until the 32-bit caches are built, 32-bit columns are the 8-bit texels
// through the current palette (128 rows and the guard texel: a copy of
// texel 0, of the last texel for the sky).
void R_CacheWallColumn32(int32_t texture, int32_t col) {
  static uint32_t column[129];
  // Every lookup builds its column.
  columncachelookups++;
  columncachemisses++;
  dc_source = R_GetTextureColumn(texture, col);
  // A lower texture repeats down to 128 rows; its column holds no more.
  int32_t rows = texture >= 0 && texture < numtextures ? textureheight[size_t(texture)] >> FRACBITS : 128;
  rows = rows < 1 || rows > 128 ? 128 : rows;
  for (int32_t i = 0; i < 128; i++) column[i] = palette32[dc_source[i % rows]];
  column[128] = column[texture == skytexture ? 127 : 0];
  dc_source32 = column;
  dc_heightfactor = 0;
}
void R_PrecacheWallTexture32(int32_t) {}
void R_InitCachedWallColumns32() {}
void R_ResetCachedWallColumns32() {}
void R_ClearCachedWallColumns32() {}
void R_ShutDownCachedWallColumns32() {}



void R_AddNearbyVoxelThings() {}
void R_PrepareVisSpriteClips() {}
void R_StopVisSpriteClipPreparation() {}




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



void R_ClearWallsCache32() {}
void R_RenderMultiThreadWalls32() {}
void R_WaitWallsRenderThreads32() {}


const uint32_t* R_CustomColormapColorTable32() { return nullptr; }


