// The fuzz drawers of partly invisible things: each covered pixel becomes a
// darkened copy of the pixel one row above or below it, the choice running
// through the fuzz offsets from pixel to pixel, column to column and frame
// to frame; the 32-bit shadow darkens the pixel itself.
#include "renderer/r_blend.h"
#include "renderer/r_drawcommon.h"
#include "renderer/r_drawers.h"

void R_DrawFuzzColumn() {
  if (!R_NarrowFuzzRows()) return;
  const uint8_t* dark = colormaps + FUZZCOLORMAP * 256;
  for (int32_t y = dc_yl; y <= dc_yh; y++) {
    uint8_t* p = R_Pixel8(dc_x, y);
    *p = dark[p[R_NextFuzzOffset()]];
  }
}

void R_DrawFuzzColumn32() {
  if (!R_NarrowFuzzRows()) return;
  for (int32_t y = dc_yl; y <= dc_yh; y++) {
    uint32_t* p = R_Pixel32(dc_x, y);
    *p = R_ColorScale32(p[R_NextFuzzOffset()], 0xC000);
  }
}

void R_DrawShadowColumn32() {
  if (!R_NarrowFuzzRows()) return;
  for (int32_t y = dc_yl; y <= dc_yh; y++) {
    uint32_t* p = R_Pixel32(dc_x, y);
    *p = R_ShadowRule32(*p);
  }
}
