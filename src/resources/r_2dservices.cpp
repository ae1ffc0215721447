#include "resources/r_2dservices.h"

#include <cstring>
#include <memory>

#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"

bool videomode32 = false;
uint8_t* colormaps = nullptr;
uint8_t nearestblack = 0;
const uint8_t* r_colortranslation = nullptr;
int32_t r_currentpalette = 0;
uint32_t r_paletteeffectcolor32 = 0;
bool palettetablesdirty = false;
bool borderrebuildneeded = false;
bool setsizeneeded = false;
int32_t viewwindowx = 0, viewwindowy = 0, viewwidth = 0, viewheight = 0;

namespace {

// Built on first use, nine alphas, from the first palette (the current one
// before the first palette's table exists); built again when that changes.
std::unique_ptr<uint8_t[]> transtables[9];
uint32_t transsource[9][256];

}  // namespace

void R_SetDetailDrawers() { videomode32 = detaillevel >= 3; }

void R_InitColormaps() {
  V_InitPaletteRGB();
  nearestblack = uint8_t(V_FindNearestColor(palettergb, 0x000000, 1, 255));
  int32_t lump = W_CheckNumForName("COLORMAP");
  colormaps = lump >= 0 && W_LumpLength(lump) >= 17 * 256 ? static_cast<uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC))
                                                          : nullptr;
}

void R_SetPaletteEffect32(int32_t palette, uint32_t color) {
  r_currentpalette = palette;
  r_paletteeffectcolor32 = color & 0x00FFFFFFu;
}

const uint8_t* R_GetTransparency8Table(int32_t alpha) {
  int32_t k = int32_t((int64_t(alpha) * 8) >> 16);
  if (k < 0) k = 0;
  if (k > 8) k = 8;
  uint32_t pal[256];
  for (int i = 0; i < 256; i++) pal[i] = palettergb ? palettergb[i] : basepalette32[i] & 0x00FFFFFFu;
  if (!transtables[k] || std::memcmp(pal, transsource[k], sizeof(pal)) != 0) {
    std::memcpy(transsource[k], pal, sizeof(pal));
    if (!transtables[k]) transtables[k] = std::make_unique<uint8_t[]>(65536);
    uint8_t* t = transtables[k].get();
    // Weight k / 8 of the source over the destination.
    for (int d = 0; d < 256; d++)
      for (int s = 0; s < 256; s++) {
        uint32_t c = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
          uint32_t cs = (pal[s] >> sh) & 255, cd = (pal[d] >> sh) & 255;
          c |= ((cs * k + cd * (8 - k)) / 8) << sh;
        }
        t[d * 256 + s] = uint8_t(V_FindNearestColor(pal, c, 0, 255));
      }
  }
  return transtables[k].get();
}

bool R_3DNowHalveBytes(uint8_t*, int32_t) { return false; }

bool R_MMXAddColor32(uint32_t*, uint32_t, int32_t) { return false; }

uint32_t R_ColorAdd32(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    uint32_t c = ((a >> sh) & 255) + ((b >> sh) & 255);
    r |= (c > 255 ? 255 : c) << sh;
  }
  return r;
}

// The renderer keeps no screen-sized state of its own yet.
void R_ShutDownDepthBuffer() {}
void R_FreeVisplaneBuffers() {}
void R_FreeSlopePlaneBuffers() {}
void R_Free3DFloorBuffers() {}
void R_ShutDownFake3D() {}
void R_ShutDownUnderwater() {}
void R_Clear32Cache() {}
void R_InitDepthBuffer() {}
void R_InitUnderwater() {}
void R_InitFake3D() {}
void R_InitFuzzTable() {}
void R_InitSpriteNoClipArray() {}
