/*
 * Holds the palette tint, view window and colour state that 2D drawing shares with the software
 * renderer, and hands the freeing and re-creation of screen-sized buffers to hooks that do nothing
 * while null. Translucency tables come from the renderer's hook or, without one, are built here on
 * demand and cached beside the palette they were made from. The packed pixel helpers work in place
 * and answer false, with no pixel touched, when the caller must do the work itself. The fuzz
 * offsets and the sprite no-clip row depend on soft_screenwidth, so their init routines must run
 * again after the width changes.
 */
#include "resources/r_2dservices.h"
#include "resources/r_2dhooks.h"

#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "resources/v_palette.h"
#include "resources/w_wad.h"

bool videomode32 = false;
uint8_t* colormaps = nullptr;
uint8_t nearestblack = 0;
const uint8_t* r_colortranslation = nullptr;
int32_t r_currentpalette = 0;
uint32_t palettetint32 = 0;
bool palettetablesdirty = false;
bool borderrebuildneeded = false;
bool setsizeneeded = false;
int32_t viewwindowx = 0, viewwindowy = 0, viewwidth = 0, viewheight = 0;

namespace {

// Built on first use, nine alphas, from the first palette (the current one
// before the first palette's table exists); built again when that changes.
std::unique_ptr<uint8_t[]> transtables[9];
// The 256 colours each table was built from. One copy per alpha step lets a palette change rebuild
// only the tables that are asked for again.
uint32_t transsource[9][256];

}  // namespace

// Folds the underwater numbers onto 1..22, then picks a ramp: red for 1..8, a red-green-blue mix
// for 9..12, one fixed tint for 13, green above that. Zero and negative numbers give no tint.
// Palette 25 becomes p = 3, red 72, so palettetint32 is 0x480000.
void R_SetPaletteEffect32(int32_t palette) {
  r_currentpalette = palette;
  int32_t p = palette > 22 ? palette - 22 : palette;
  uint32_t red = 0, green = 0, blue = 0;
  if (p <= 0) {
  } else if (p <= 8) {
    red = uint32_t(p) * 24;
  } else if (p <= 12) {
    // The steps restart at 1 here: palette 12 gives q = 4 and the tint 128, 100, 32.
    const uint32_t q = uint32_t(p - 8);
    red = q * 32;
    green = q * 25;
    blue = q * 8;
  } else if (p == 13) {
    red = 32;
    green = 80;
  } else {
    // Palette 14 gives 24 and palette 22 gives 216, so the clamp below acts only on numbers past
    // the expected range.
    green = uint32_t(p - 13) * 24;
  }
  // A palette number past the game's 36 would carry out of its channel.
  palettetint32 = (red > 255 ? 255 : red) << 16 | (green > 255 ? 255 : green) << 8 | blue;
}

const uint8_t* (*r_transparency8hook)(int32_t alpha) = nullptr;
void (*r_underwaterinithook)() = nullptr;
void (*r_underwatershutdownhook)() = nullptr;
void (*r_initdepthbufferhook)() = nullptr;
void (*r_shutdowndepthbufferhook)() = nullptr;
void (*r_initfake3dhook)() = nullptr;
void (*r_shutdownfake3dhook)() = nullptr;
void (*r_free3dfloorbuffershook)() = nullptr;
void (*r_freeslopeplanebuffershook)() = nullptr;

// The returned table belongs to the cache, or to the hook when one is set. Here a rebuild refills
// the same 65536 bytes, so a pointer kept across a palette change stays valid but shows new
// contents after the next call for that alpha step. A rebuild runs one nearest-colour search per
// entry, which makes the first call after a palette change slow.
const uint8_t* R_GetTransparency8Table(int32_t alpha) {
  if (r_transparency8hook) return r_transparency8hook(alpha);
  // Widened to 64 bits because alpha * 8 could overflow 32. Alpha 0x8000 gives k = 4, an even mix;
  // 0xFFFF gives 7, and only 0x10000 or more reaches 8, the source alone.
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
    for (int s = 0; s < 256; s++)
      for (int d = 0; d < 256; d++) {
        uint32_t c = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
          uint32_t cs = (pal[s] >> sh) & 255, cd = (pal[d] >> sh) & 255;
          // With k = 2, a source channel of 200 over 40 gives (400 + 240) / 8 = 80. The weights
          // add up to 8, so the result stays within 255 and cannot carry into the next channel.
          c |= ((cs * k + cd * (8 - k)) / 8) << sh;
        }
        t[s * 256 + d] = uint8_t(V_FindNearestColor(pal, c, 0, 255));
      }
  }
  return transtables[k].get();
}

// The packed helpers use the vector unit the build targets (SSE2 or NEON)
// and plain loops elsewhere; results are the same on every path.
bool R_MMXAddColor32(uint32_t* pixels, uint32_t color, int32_t count) {
  // Odd counts are refused before any pixel is written, so the caller's own loop starts from
  // unchanged data. The test comes first, so an odd count is refused even when the colour is 0.
  if (!mmxavailable || (count & 1) != 0) return false;
  if (color == 0 || count <= 0) return true;
  // With the top byte cleared, the saturating byte adds leave each pixel's own top byte as it was;
  // the plain loop has to put it back by hand, since R_ColorAdd32 drops it.
  color &= 0x00FFFFFFu;
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i c = _mm_set1_epi32(int32_t(color));
  for (; i + 4 <= count; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(pixels + i);
    _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), c));
  }
#elif defined(__ARM_NEON)
  const uint8x16_t c = vreinterpretq_u8_u32(vdupq_n_u32(color));
  for (; i + 4 <= count; i += 4) {
    uint8_t* p = reinterpret_cast<uint8_t*>(pixels + i);
    vst1q_u8(p, vqaddq_u8(vld1q_u8(p), c));
  }
#endif
  // Finishes the pixels left over from the groups of four, or does the whole run when no vector
  // unit is compiled in.
  for (; i < count; i++) pixels[i] = R_ColorAdd32(pixels[i], color) | (pixels[i] & 0xFF000000u);
  return true;
}

bool R_3DNowHalveBytes(uint8_t* buffer, int32_t count) {
  if (!amd3dnowavailable) return false;
  if (count <= 0) return true;
  // Blocks of 8 bytes round up ((b + 1) >> 1), the last 0..7 bytes down.
  const int32_t blocks = count & ~7;
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= blocks; i += 16) {
    __m128i* p = reinterpret_cast<__m128i*>(buffer + i);
    // Averaging with zero computes (b + 0 + 1) >> 1, the same rounding up as the plain block loop:
    // 5 becomes 3.
    _mm_storeu_si128(p, _mm_avg_epu8(_mm_loadu_si128(p), zero));
  }
#elif defined(__ARM_NEON)
  const uint8x16_t zero = vdupq_n_u8(0);
  for (; i + 16 <= blocks; i += 16) vst1q_u8(buffer + i, vrhaddq_u8(vld1q_u8(buffer + i), zero));
#endif
  // Takes the block of 8 that does not fill a 16-byte vector. For count 29, blocks is 24: the
  // vectors do bytes 0..15, this loop 16..23, and the next one rounds 24..28 down, so a 5 there
  // becomes 2.
  for (; i < blocks; i++) buffer[i] = uint8_t((buffer[i] + 1) >> 1);
  for (; i < count; i++) buffer[i] = uint8_t(buffer[i] >> 1);
  return true;
}

// Adds each channel on its own and clamps it, so nothing carries over: 0xF01020 + 0x204010 gives
// 0xFF5030.
uint32_t R_ColorAdd32(uint32_t a, uint32_t b) {
  uint32_t r = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    uint32_t c = ((a >> sh) & 255) + ((b >> sh) & 255);
    r |= (c > 255 ? 255 : c) << sh;
  }
  return r;
}

void R_ShutDownDepthBuffer() {
  if (r_shutdowndepthbufferhook) r_shutdowndepthbufferhook();
}
// The visplane row reset of the last frame may still run over the rows.
void R_FreeVisplaneBuffers() { MT_WaitAllTasks(); }
void R_FreeSlopePlaneBuffers() {
  if (r_freeslopeplanebuffershook) r_freeslopeplanebuffershook();
}
void R_Free3DFloorBuffers() {
  if (r_free3dfloorbuffershook) r_free3dfloorbuffershook();
}
void R_ShutDownFake3D() {
  if (r_shutdownfake3dhook) r_shutdownfake3dhook();
}
void R_ShutDownUnderwater() {
  if (r_underwatershutdownhook) r_underwatershutdownhook();
}
void (*r_clear32cache)() = nullptr;
void R_Clear32Cache() {
  if (r_clear32cache) r_clear32cache();
}
void R_InitDepthBuffer() {
  if (r_initdepthbufferhook) r_initdepthbufferhook();
}
void R_InitUnderwater() {
  if (r_underwaterinithook) r_underwaterinithook();
}
void R_InitFake3D() {
  if (r_initfake3dhook) r_initfake3dhook();
}

// All zero until R_InitFuzzTable runs, which would make a fuzz drawer read the pixel's own row.
int32_t fuzzoffset[FUZZTABLE];
int32_t fuzzpos = 0;
std::vector<int16_t> spritenoclip;

namespace {

// Rows above (-1) or below (+1) the fuzzed pixel, in the order they are used.
constexpr int8_t fuzzrows[FUZZTABLE] = {1,  -1, 1,  -1, 1,  1,  -1, 1,  1,  -1, 1,  1,  1,  -1, 1,  1, 1,
                                        -1, -1, -1, -1, 1,  -1, -1, 1,  1,  1,  1,  -1, 1,  -1, 1,  1, -1,
                                        -1, 1,  1,  -1, -1, -1, -1, 1,  1,  1,  1,  -1, 1,  1,  -1, 1};

}  // namespace

// At a width of 640 the first two offsets are 640 and -640. fuzzpos is left alone, so the sequence
// carries on where it was.
void R_InitFuzzTable() {
  for (int32_t i = 0; i < FUZZTABLE; i++) fuzzoffset[i] = fuzzrows[i] * soft_screenwidth;
}

// Growing may move the vector's storage, so a pointer into it must be fetched again after this
// call. On a narrower screen the row simply stays longer than needed.
void R_InitSpriteNoClipArray() {
  // Grows only: columns already filled keep their -1.
  if (soft_screenwidth > int32_t(spritenoclip.size())) spritenoclip.resize(size_t(soft_screenwidth), -1);
}
