/*
 * Packs the palette's byte triples into a static table once, then returns that same table.
 */
#include "renderer/r_palettetable.h"

#include "Base/z_zone.h"
#include "resources/v_palette.h"

namespace {
uint32_t palettetable32[256];
bool palettetable32filled = false;
}  // namespace

const uint32_t* R_GetPaletteTable32() {
  if (!palettetable32filled) {
    const uint8_t* p = V_ReadPalette(ZT_STATIC);
    for (int i = 0; i < 256; i++)
      palettetable32[i] = uint32_t(p[i * 3]) << 16 | uint32_t(p[i * 3 + 1]) << 8 | uint32_t(p[i * 3 + 2]);
    // The bytes are copied by now, so the zone may purge the block.
    Z_ChangeTag(const_cast<uint8_t*>(p), ZT_CACHE);
    palettetable32filled = true;
  }
  return palettetable32;
}
