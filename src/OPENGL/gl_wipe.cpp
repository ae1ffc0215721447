/*
 * Fades between two captured frames by way of shared state in glwipe. Wipe_StartScreen and
 * Wipe_EndScreen fill the two pictures, and Wipe_ScreenWipe then sets up the fade picture on its
 * first call and lowers the level on each call. Both captures have to come before that first call,
 * since the fade takes its size and its first contents from them. The captures are freed when the
 * level reaches 0, while the fade picture stays until Wipe_ExitFade.
 */
#include "OPENGL/gl_wipe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"

namespace glbuild {

glwipe_t glwipe;

namespace {

void ReadThroughTable(uint32_t* pixels, int32_t width, int32_t height) {
  if (!gl.ReadPixels) {
    // Without the entry point the frame counts as black, so the caller still gets a filled buffer.
    std::fill_n(pixels, size_t(width) * size_t(height), 0u);
    return;
  }
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  // OpenGL gives the bottom row first.
  std::vector<uint32_t> row(static_cast<size_t>(width));
  // Rows are swapped in pairs from the outside in; with height 5, rows 0-4 and 1-3 swap and row 2
  // stays.
  for (int32_t y = 0; y < height / 2; y++) {
    uint32_t* a = pixels + size_t(y) * size_t(width);
    uint32_t* b = pixels + size_t(height - 1 - y) * size_t(width);
    std::memcpy(row.data(), a, size_t(width) * 4);
    std::memcpy(a, b, size_t(width) * 4);
    std::memcpy(b, row.data(), size_t(width) * 4);
  }
}

// Wipe_Interpolate(c, WIPE_FADEGREY, weight) for weights 0..65536, where
// every product fits 32 bits and no channel leaves 0..255.
inline uint32_t TowardsGrey(uint32_t c, int32_t weight) {
  constexpr int32_t grey = WIPE_FADEGREY & 255;
  const int32_t r = int32_t((c >> 16) & 255), g = int32_t((c >> 8) & 255), b = int32_t(c & 255);
  return uint32_t(r + (grey - r) * weight / 65536) << 16 | uint32_t(g + (grey - g) * weight / 65536) << 8 |
         uint32_t(b + (grey - b) * weight / 65536);
}

int32_t PictureBytes(int32_t w, int32_t h) { return w * h * 4; }

// The size is worked out from the current picture size, so this must run before picturewidth or
// pictureheight change.
void FreePicture(uint32_t*& p) {
  if (p) MemFree(p, PictureBytes(glwipe.picturewidth, glwipe.pictureheight));
  p = nullptr;
}

void Capture(uint32_t*& picture) {
  const int32_t w = std::max(gl_screenwidth, 1), h = std::max(gl_screenheight, 1);
  // Both pictures are of one size: a picture of another size goes first.
  if (glwipe.picturewidth != w || glwipe.pictureheight != h) {
    FreePicture(glwipe.startpicture);
    FreePicture(glwipe.endpicture);
    glwipe.picturewidth = w;
    glwipe.pictureheight = h;
  }
  if (!picture) picture = static_cast<uint32_t*>(MemAlloc(PictureBytes(w, h)));
  (glwipe_readframe ? glwipe_readframe : ReadThroughTable)(picture, w, h);
}

}  // namespace

void (*glwipe_readframe)(uint32_t* pixels, int32_t width, int32_t height) = nullptr;

uint32_t Wipe_Interpolate(uint32_t a, uint32_t b, int32_t weight) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int64_t ca = (a >> shift) & 255, cb = (b >> shift) & 255;
    // 64-bit arithmetic and the clamp keep a weight outside 0..65536 from overflowing or spilling
    // into the next channel.
    const int64_t c = ca + (cb - ca) * weight / 65536;
    out |= uint32_t(std::clamp<int64_t>(c, 0, 255)) << shift;
  }
  return out;
}

void Wipe_StartScreen() { Capture(glwipe.startpicture); }

void Wipe_EndScreen() { Capture(glwipe.endpicture); }

// The smallest power of two not below n: 1920 gives 2048, 1024 stays, and 0 or less gives 1. The
// cap at 1 << 30 keeps the shift inside int32_t.
int32_t Wipe_NextPowerOf2(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

void Wipe_InitFade() {
  const int32_t w = glwipe.picturewidth, h = glwipe.pictureheight;
  const int32_t tw = Wipe_NextPowerOf2(w), th = Wipe_NextPowerOf2(h);
  // A fade picture left from a wipe at another size is not reused.
  if (glwipe.fade && (tw != glwipe.texwidth || th != glwipe.texheight)) Wipe_ExitFade();
  // Set only after the check above, because Wipe_ExitFade frees by the old texture size.
  glwipe.texwidth = tw;
  glwipe.texheight = th;
  if (!glwipe.fade) glwipe.fade = static_cast<uint32_t*>(MemAlloc(glwipe.texwidth * glwipe.texheight * 4));
  if (glwipe.startpicture)
    for (int32_t y = 0; y < h; y++)
      std::memcpy(glwipe.fade + size_t(y) * size_t(glwipe.texwidth), glwipe.startpicture + size_t(y) * size_t(w),
                  size_t(w) * 4);
  glwipe.level = 0x10000;
}

// Both halves meet at the grey: level 0x10000 gives weight 0 (pure start), 0x8000 gives 65536 from
// either side, 0x4000 gives 32768 (end picture half grey).
uint32_t Wipe_FadeColor(uint32_t endcolor, uint32_t startcolor, int32_t level) {
  if (level <= 0x8000) return Wipe_Interpolate(endcolor, WIPE_FADEGREY, 2 * level);
  return Wipe_Interpolate(startcolor, WIPE_FADEGREY, 0x20000 - 2 * level);
}

bool Wipe_DoFade(int32_t tics) {
  if (glwipe.level == 0) return true;
  // A full wipe takes 65536 / 2048 = 32 tics. Negative tics count as none, and the 64-bit product
  // cannot wrap for a large count.
  const int64_t fall = int64_t(std::max(tics, 0)) * WIPE_FADESTEP;
  glwipe.level = fall >= glwipe.level ? 0 : glwipe.level - int32_t(fall);
  const int32_t w = glwipe.picturewidth, h = glwipe.pictureheight;
  if (glwipe.fade && glwipe.startpicture && glwipe.endpicture) {
    // Wipe_FadeColor of every pixel: one of the two pictures towards the
    // grey at one weight for the whole step.
    const bool toend = glwipe.level <= 0x8000;
    const int32_t weight = toend ? 2 * glwipe.level : 0x20000 - 2 * glwipe.level;
    const uint32_t* from = toend ? glwipe.endpicture : glwipe.startpicture;
    for (int32_t y = 0; y < h; y++) {
      uint32_t* out = glwipe.fade + size_t(y) * size_t(glwipe.texwidth);
      const uint32_t* in = from + size_t(y) * size_t(w);
      // TowardsGrey leaves the top byte 0, so alpha is set to opaque here.
      for (int32_t x = 0; x < w; x++) out[x] = TowardsGrey(in[x], weight) | 0xFF000000u;
    }
  }
  return glwipe.level == 0;
}

void Wipe_FreeScreens() {
  FreePicture(glwipe.startpicture);
  FreePicture(glwipe.endpicture);
}

bool Wipe_ScreenWipe(int32_t tics) {
  if (!glwipe.started) {
    glwipe.started = true;
    Wipe_InitFade();
  }
  if (Wipe_DoFade(tics)) {
    glwipe.started = false;
    Wipe_FreeScreens();
  }
  return !glwipe.started;
}

// Also called by Wipe_InitFade on a size change; the null check makes a repeated call harmless.
void Wipe_ExitFade() {
  if (glwipe.fade) MemFree(glwipe.fade, glwipe.texwidth * glwipe.texheight * 4);
  glwipe.fade = nullptr;
}

}  // namespace glbuild
