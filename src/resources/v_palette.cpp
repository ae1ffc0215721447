/*
 * Turns palette bytes into 32-bit colours through a brightening row and finds the table entry
 * nearest to a colour. A static object fills the gamma rows during start-up. V_SetPalette keeps a
 * copy of the bytes, fills basepalette32 and ends in V_UpdateColorTable32, which refills palette32
 * by copying blitpalette32 or by sending PLAYPAL colours through the renderer's translation. Code
 * here that needs the lump gets it from V_ReadPalette. The table behind palettergb stands apart:
 * it ignores gamma and has its own build and free calls.
 */
#include "resources/v_palette.h"

#include <cmath>
#include <cstring>

#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "resources/r_2dservices.h"
#include "resources/i_video.h"
#include "resources/w_wad.h"

uint8_t gammatable[NUMGAMMALEVELS][256];
uint32_t basepalette32[256];
uint32_t palette32[256];
uint32_t* palettergb = nullptr;
int32_t playpallump = -2;

namespace {

// The corrected value of the inputs 0, 64, 128, 192 and 255 of the four
// brightening rows; each row is the monotone cubic curve through its
// points, so that every given point is met exactly.
constexpr double gammaxs[5] = {0, 64, 128, 192, 255};
constexpr double gammapoints[4][5] = {
    {2, 77, 140, 199, 255},
    {4, 91, 153, 206, 255},
    {8, 108, 166, 214, 255},
    {16, 128, 181, 221, 255},
};

void BuildGammaRow(uint8_t* row, const double* ys) {
  // Slopes of the segments, then the tangents at the points (Fritsch and
  // Carlson), which keep the curve from overshooting between points.
  double d[4], m[5];
  for (int k = 0; k < 4; k++) d[k] = (ys[k + 1] - ys[k]) / (gammaxs[k + 1] - gammaxs[k]);
  m[0] = d[0];
  m[4] = d[3];
  for (int k = 1; k < 4; k++) m[k] = d[k - 1] * d[k] <= 0 ? 0 : (d[k - 1] + d[k]) / 2;
  // Segments are limited in ascending order, because m[k + 1] as scaled here is the left tangent
  // of the next segment. A pair whose ratios to the slope lie outside a circle of radius 3 is
  // pulled back onto it, which keeps the segment monotone.
  for (int k = 0; k < 4; k++) {
    if (d[k] == 0) {
      m[k] = m[k + 1] = 0;
      continue;
    }
    double a = m[k] / d[k], b = m[k + 1] / d[k];
    double s = a * a + b * b;
    if (s > 9) {
      double t = 3 / std::sqrt(s);
      m[k] = t * a * d[k];
      m[k + 1] = t * b * d[k];
    }
  }
  for (int i = 0; i < 256; i++) {
    // An input equal to a point ends its segment: 64 stays in segment 0 with t = 1, where only
    // ys[1] has weight, so the first curve gives exactly 77.
    int k = 0;
    while (k < 3 && i > gammaxs[k + 1]) k++;
    double h = gammaxs[k + 1] - gammaxs[k];
    double t = (i - gammaxs[k]) / h;
    double t2 = t * t, t3 = t2 * t;
    double v = (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * m[k] + (-2 * t3 + 3 * t2) * ys[k + 1] +
               (t3 - t2) * h * m[k + 1];
    long r = std::lround(v);
    row[i] = uint8_t(r < 0 ? 0 : (r > 255 ? 255 : r));
  }
}

struct GammaBuilder {
  GammaBuilder() {
    // Row 0 lifts just the inputs 0..127 by one, so 127 and 128 both give 128 and no input gives
    // 0.
    for (int i = 0; i < 256; i++) gammatable[0][i] = uint8_t(i < 128 ? i + 1 : i);
    for (int r = 0; r < 4; r++) BuildGammaRow(gammatable[r + 1], gammapoints[r]);
  }
} gammabuilder;

}  // namespace

const uint8_t* V_GammaRow() {
  int32_t g = usegamma < 0 ? 0 : (usegamma >= NUMGAMMALEVELS ? NUMGAMMALEVELS - 1 : usegamma);
  return gammatable[g];
}

uint8_t* V_ReadPalette(int32_t tag) {
  // A negative number means not looked up yet; the lookup happens once and later calls reuse it.
  if (playpallump < 0) playpallump = W_GetNumForName("PLAYPAL", 0);
  // Every reader takes at least the first palette from it.
  if (W_LumpLength(playpallump) < 768)
    I_Error("V_ReadPalette(): PLAYPAL is %d bytes long, shorter than one palette of 768 bytes",
            W_LumpLength(playpallump));
  return static_cast<uint8_t*>(W_CacheLumpNum(playpallump, tag));
}

namespace {
uint8_t currentpalette[768];
bool havepalette = false;
}  // namespace

const uint8_t* V_CurrentPalette() { return havepalette ? currentpalette : nullptr; }

void V_SetPalette(const uint8_t* palette) {
  // The buffer from V_CurrentPalette may be passed back in, for instance to apply a changed
  // usegamma; memcpy onto itself would be undefined.
  if (palette != currentpalette) std::memcpy(currentpalette, palette, sizeof(currentpalette));
  havepalette = true;
  const uint8_t* g = V_GammaRow();
  for (int i = 0; i < 256; i++) {
    const uint8_t* t = palette + 3 * i;
    // With gamma row 0 a black triple becomes 0xFF010101, since that row maps 0 to 1.
    basepalette32[i] = 0xFF000000u | uint32_t(g[t[0]]) << 16 | uint32_t(g[t[1]]) << 8 | g[t[2]];
  }
  basepalette32[0] &= 0x00FFFFFFu;
  palettetablesdirty = true;
  borderrebuildneeded = true;
  V_UpdateColorTable32();
}

void V_UpdateColorTable32() {
  if (!r_colortranslation) {
    std::memcpy(palette32, blitpalette32, sizeof(palette32));
    return;
  }
  const uint8_t* lump = V_ReadPalette(ZT_STATIC);
  int32_t size = W_LumpLength(playpallump);
  int32_t base = r_currentpalette * 768;
  // A palette that does not fit in the lump falls back to the first one, which V_ReadPalette has
  // checked. In a lump of 10752 bytes palette 13 starts at 9984 and just fits; 14 does not.
  if (base < 0 || base + 768 > size) base = 0;
  const uint8_t* pal = lump + base;
  const uint8_t* g = V_GammaRow();
  for (int i = 0; i < 256; i++) {
    const uint8_t* t = pal + 3 * r_colortranslation[i];
    palette32[i] = 0xFF000000u | uint32_t(g[t[0]]) << 16 | uint32_t(g[t[1]]) << 8 | g[t[2]];
  }
  palette32[0] &= 0x00FFFFFFu;
  palettetablesdirty = true;
  Z_ChangeTag(const_cast<uint8_t*>(lump), ZT_CACHE);
}

void V_InitPaletteRGB() {
  if (palettergb) return;
  const uint8_t* lump = V_ReadPalette(ZT_STATIC);
  palettergb = static_cast<uint32_t*>(Z_Malloc(256 * 4, ZT_STATIC, &palettergb));
  for (int i = 0; i < 256; i++)
    palettergb[i] = uint32_t(lump[3 * i]) << 16 | uint32_t(lump[3 * i + 1]) << 8 | lump[3 * i + 2];
  Z_ChangeTag(const_cast<uint8_t*>(lump), ZT_CACHE);
}

void V_ShutDownPaletteRGB() {
  if (palettergb) Z_Free(palettergb);
  // Null is what lets V_InitPaletteRGB build the table again.
  palettergb = nullptr;
}

// A negative bestdist means that no entry was compared yet. If the range holds nothing but
// `except`, the result is still first.
int32_t V_FindNearestColorExcept(const uint32_t* table, uint32_t color, int32_t first, int32_t last,
                                 int32_t except) {
  int32_t best = first;
  int64_t bestdist = -1;
  int32_t r = (color >> 16) & 255, g = (color >> 8) & 255, b = color & 255;
  for (int32_t i = first; i <= last; i++) {
    if (i == except) continue;
    uint32_t c = table[i];
    int32_t dr = int32_t((c >> 16) & 255) - r, dg = int32_t((c >> 8) & 255) - g, db = int32_t(c & 255) - b;
    int64_t dist = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
    if (dist == 0) return i;
    if (bestdist < 0 || dist < bestdist) {
      bestdist = dist;
      best = i;
    }
  }
  return best;
}

int32_t V_FindNearestColor(const uint32_t* table, uint32_t color, int32_t first, int32_t last) {
  return V_FindNearestColorExcept(table, color, first, last, -1);
}
