/*
 * Rebuilds the 32-bit colours of the light maps and the palette blends when palettetablesdirty is
 * set in a 32-bit mode, then clears the flag. The serial and the pooled entry run the same
 * builders; the pooled one shares them out by bit mask. The channel-wise colour routines at the
 * end use no shared state.
 */
#include "renderer/r_colortables.h"

#include <array>

#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "renderer/r_colormap.h"
#include "renderer/r_stages.h"
#include "resources/v_palette.h"

uint32_t colorblend32[COLORBLENDLEVELS][256][256];

namespace {

// The colour block lookups and blend level 0.
void BuildBaseTables() {
  R_Reset32Cache();
  if (basecolormaps32 && colormaps) {
    // The active block may differ in length from the base one, so the shorter length bounds both
    // the read and the write.
    const int32_t n = colormapslength < basecolormapslength ? colormapslength : basecolormapslength;
    for (int32_t i = 0; i < n; i++) basecolormaps32[i] = basepalette32[colormaps[i]] & 0x00FFFFFFu;
  }
  if (fogmaps32 && fogmaps)
    for (int32_t i = 0; i < fogmapslength; i++) fogmaps32[i] = basepalette32[fogmaps[i]] & 0x00FFFFFFu;
  // Level 0 is copied, not blended: the weights of BuildBlendLevel would turn a channel of 200
  // into 65535 * 200 >> 16 = 199.
  for (int a = 0; a < 256; a++) {
    const uint32_t c = palette32[a] & 0x00FFFFFFu;
    for (int b = 0; b < 256; b++) colorblend32[0][a][b] = c;
  }
}

// One blend level through two multiply tables per channel value.
void BuildBlendLevel(int32_t k) {
  // The two weights add up to 65535, so a channel sum fits in 32 bits. For k = 4, w is 32768, and
  // channels 200 and 100 give (32767 * 200 + 32768 * 100) >> 16 = 149.
  const uint32_t w = uint32_t(k) * 8192;
  uint32_t mulfar[256], mulnear[256];
  for (uint32_t v = 0; v < 256; v++) {
    mulfar[v] = w * v;
    mulnear[v] = (65535 - w) * v;
  }
  for (int a = 0; a < 256; a++) {
    const uint32_t ca = palette32[a];
    const uint32_t ar = mulnear[(ca >> 16) & 255], ag = mulnear[(ca >> 8) & 255], ab = mulnear[ca & 255];
    uint32_t* row = colorblend32[k][a];
    for (int b = 0; b < 256; b++) {
      const uint32_t cb = palette32[b];
      row[b] = ((ar + mulfar[(cb >> 16) & 255]) >> 16) << 16 | ((ag + mulfar[(cb >> 8) & 255]) >> 16) << 8 |
               ((ab + mulfar[cb & 255]) >> 16);
    }
  }
}

// A job of the pooled rebuild: bit 0 of the mask is the base tables, bit
// k the blend level k.
int32_t BuildJob(void* parm) {
  const uintptr_t mask = reinterpret_cast<uintptr_t>(parm);
  if (mask & 1) BuildBaseTables();
  for (int32_t k = 1; k < COLORBLENDLEVELS; k++)
    if (mask & (uintptr_t(1) << k)) BuildBlendLevel(k);
  return 0;
}

void* Mask(uintptr_t m) { return reinterpret_cast<void*>(m); }

// In an 8-bit mode the flag stays set, so the rebuild waits for the first 32-bit call.
bool Due() { return palettetablesdirty && videomode32; }

}  // namespace

void R_CalcColorTables32() {
  if (!Due()) return;
  BuildBaseTables();
  for (int32_t k = 1; k < COLORBLENDLEVELS; k++) BuildBlendLevel(k);
  palettetablesdirty = false;
}

void R_CalcColorTables32MultiThread() {
  if (!Due()) return;
  if (I_GetNumCPUs() >= 8) {
    std::array<mt_job_t, 8> jobs;
    for (int32_t j = 0; j < 8; j++) jobs[size_t(j)] = {BuildJob, Mask(j == 0 ? 1 : uintptr_t(1) << j)};
    MT_Execute(jobs);
  } else {
    // Each bit from 0 to 7 is in exactly one mask, so no two jobs build the same blend level.
    MT_Execute(BuildJob, Mask(1 | 2), Mask(4 | 8), Mask(64 | 128), Mask(16 | 32));
  }
  palettetablesdirty = false;
}

void (*r_initlightboosttable)() = nullptr;
void (*r_initsoftlighttables)() = nullptr;
void (*r_initflatgrowtables)() = nullptr;

void R_InitHiResTables() {
  for (void (*init)() : {r_initlightboosttable, r_initsoftlighttables, r_initflatgrowtables})
    if (init) init();
}

uint32_t R_ColorSubtract32(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    const uint32_t ca = (a >> sh) & 255, cb = (b >> sh) & 255;
    // Stopping at 0 keeps a borrow out of the next channel: 0x102030 less 0x201010 is 0x001020.
    out |= (cb < ca ? ca - cb : 0u) << sh;
  }
  return out;
}

uint32_t R_ColorAverage32(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) out |= ((((a >> sh) & 255) + ((b >> sh) & 255)) >> 1) << sh;
  return out;
}

uint32_t R_ColorInterpolate32(uint32_t a, uint32_t b, uint32_t w) {
  // A larger w would make 65535 - w wrap around.
  if (w > 65535) w = 65535;
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8)
    out |= ((w * ((b >> sh) & 255) + (65535 - w) * ((a >> sh) & 255)) >> 16) << sh;
  return out;
}
