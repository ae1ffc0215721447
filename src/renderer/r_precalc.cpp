/*
 * Builds per-channel tables that light or fog a colour with three reads and two additions, and
 * frees them again. R_InitPrecalc must run before any lookup, because the light and fog entries
 * are null pointers until then.
 */
#include "renderer/r_precalc.h"

#include "Base/d_pelkor_memory.h"

uint32_t* precalclight[3][PRECALCLEVELS];
uint32_t* precalcfog[3][PRECALCLEVELS];
uint32_t precalcgrey[768];
uint32_t precalcbyte4[256];
uint32_t precalcbyte2[256];

namespace {

constexpr int32_t TABLEBYTES = 256 * 4;

uint32_t* NewTable() { return static_cast<uint32_t*>(MemAlloc(TABLEBYTES)); }

}  // namespace

void R_InitPrecalc() {
  for (uint32_t i = 0; i < PRECALCLEVELS; i++) {
    for (int c = 0; c < 3; c++) precalclight[c][i] = NewTable();
    for (uint32_t j = 0; j < 256; j++) {
      // Level 128 turns channel value 200 into 25600 >> 8 = 100. Each result fits in a byte and is
      // stored already shifted, so the three channels add without a carry.
      const uint32_t v = (i * j) >> 8;
      precalclight[0][i][j] = v;
      precalclight[1][i][j] = v << 8;
      precalclight[2][i][j] = v << 16;
    }
    precalcbyte4[i] = i * 0x01010101u;
    precalcbyte2[i] = i * 0x0101u;
    for (int c = 0; c < 3; c++) precalcfog[c][i] = NewTable();
    for (uint32_t j = 0; j < 256; j++) {
      const uint32_t w = 255 - (((255 - j) * i) >> 8);
      // Level 0 gives 255 for each j, which is white; at level 128 a j of 0 gives w = 128 and f =
      // 64.
      const uint32_t f = (w * (256 - i) + precalclight[0][i][j] * i) >> 8;
      precalcfog[0][i][j] = f;
      precalcfog[1][i][j] = f << 8;
      precalcfog[2][i][j] = f << 16;
    }
  }
  // Sum 0 maps to white and 765, the largest sum, to 255 - 127 = 128.
  for (uint32_t s = 0; s < 768; s++) precalcgrey[s] = (255 - s / 6) * 0x010101u;
}

void R_ShutDownPrecalc() {
  for (int c = 0; c < 3; c++)
    for (int i = 0; i < PRECALCLEVELS; i++) {
      if (precalclight[c][i]) MemFree(precalclight[c][i], TABLEBYTES);
      if (precalcfog[c][i]) MemFree(precalcfog[c][i], TABLEBYTES);
      precalclight[c][i] = precalcfog[c][i] = nullptr;
    }
}

void R_GetPrecalcTables32(int32_t light, const uint32_t*& blue, const uint32_t*& green, const uint32_t*& red,
                          bool fog) {
  uint32_t index = uint32_t(light) >> 8;
  // Light 0x8000 selects level 128; 0x10000 would be level 256 and is capped.
  if (index > 255) index = 255;
  uint32_t* const(*t)[PRECALCLEVELS] = fog ? precalcfog : precalclight;
  blue = t[0][index];
  green = t[1][index];
  red = t[2][index];
}

uint32_t R_LightColor32(uint32_t color, int32_t light, bool fog) {
  if (light < 0) return precalcgrey[(color & 255) + ((color >> 8) & 255) + ((color >> 16) & 255)];
  const uint32_t *b, *g, *r;
  R_GetPrecalcTables32(light, b, g, r, fog);
  return b[color & 255] + g[(color >> 8) & 255] + r[(color >> 16) & 255];
}
