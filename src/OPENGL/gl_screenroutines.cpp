/*
 * Supplies the OpenGL program's versions of several shared routines, handed over through the
 * screenvariant table and a hook for loaded defaults. The finale clear and the overlay reach the
 * 2D screen through TwoDScreen, which yields null unless the block is large enough. The end screen
 * is converted into a separately allocated picture, and the menu thumbnail is sampled from a frame
 * read back from OpenGL.
 */
#include "OPENGL/gl_screenroutines.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/m_defaults.h"
#include "Base/m_defaultshook.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_window.h"
#include "game/e_enhekt.h"
#include "game/g_game.h"
#include "game/g_screenvariant.h"
#include "game/psi_overlay.h"
#include "resources/i_resolution.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"

uint32_t* gl_endscreenpicture = nullptr;
void (*gl_readframebottomup)(uint32_t* pixels, int32_t width, int32_t height) = nullptr;

namespace {

constexpr int32_t ENDSCREENBYTES = GL_ENDSCREENWIDTH * GL_ENDSCREENHEIGHT * 4;

// The 2D screen buffer when it holds the whole 2D screen; null otherwise.
uint32_t* TwoDScreen() {
  // 64-bit arithmetic keeps the byte count from overflowing; at four bytes a pixel, 1024 x 576
  // needs 2359296 bytes.
  const int64_t pixels = int64_t(V_GetScreenWidth(0)) * V_GetScreenHeight(0);
  if (!gl_screenblock || pixels <= 0 || pixels * 4 > gl_screenblocksize) return nullptr;
  return gl_screenblock;
}

uint32_t* OverlayScreen(int32_t& pitch) {
  pitch = V_GetScreenWidth(0);
  return TwoDScreen();
}

void ReadBottomUp(uint32_t* pixels, int32_t w, int32_t h) {
  if (gl_readframebottomup) {
    gl_readframebottomup(pixels, w, h);
    return;
  }
  // Without a read function the frame becomes all zero, so the thumbnail is still built from
  // defined pixels.
  if (!gl.ReadPixels) {
    std::fill_n(pixels, size_t(w) * size_t(h), 0u);
    return;
  }
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
}

}  // namespace

namespace glbuild {

void E_ShowEndScreenPicture(const uint8_t* picture) {
  if (!picture) return;
  // Allocated on first use and reused until E_FreeEndScreenPicture releases it.
  if (!gl_endscreenpicture) gl_endscreenpicture = static_cast<uint32_t*>(MemAlloc(ENDSCREENBYTES));
  for (int32_t y = 0; y < ENDSCREEN_HEIGHT; y++)
    for (int32_t x = 0; x < ENDSCREEN_WIDTH; x++)
      gl_endscreenpicture[y * GL_ENDSCREENWIDTH + x] = basepalette32[picture[y * ENDSCREEN_WIDTH + x]] | 0xFF000000u;
}

void E_FreeEndScreenPicture() {
  if (gl_endscreenpicture) MemFree(gl_endscreenpicture, ENDSCREENBYTES);
  gl_endscreenpicture = nullptr;
}

void ZORV_FinaleClearScreen() {
  if (uint32_t* p = TwoDScreen()) std::fill_n(p, size_t(V_GetScreenWidth(0)) * size_t(V_GetScreenHeight(0)), 0u);
}

void ST_SetPalette(const uint8_t* palette, int32_t number, bool initial) {
  if (!initial) glh_SetPalette(number);
  I_SetBlitPalette(palette);
  V_SetPalette(palette);
}

int32_t OverlayScaledRowCount(const TOverlayDrawer& drawer) {
  // A high mark below the low one means nothing was drawn.
  if (drawer.DirtyHigh() < drawer.DirtyLow()) return 0;
  int32_t first = 0, last = 0;
  if (!drawer.ScreenSpan(drawer.DirtyHigh(), drawer.DirtyHigh(), first, last)) return 0;
  const int32_t w = V_GetScreenWidth(0), h = V_GetScreenHeight(0);
  if (w <= 0) return 0;
  // last is a pixel offset counted across rows, so this is its row plus one: at width 1024, offset
  // 2047 gives 2 rows and 2048 gives 3.
  return std::min((last + w) / w, h);
}

int32_t OverlayRowCount() {
  if (gamestate != gs_level || !overlaydrawer) return 0;
  return OverlayScaledRowCount(*overlaydrawer);
}

void MN_ThumbnailFromFrame(const uint32_t* frame, int32_t W, int32_t H) {
  std::memcpy(menuscreenshot, "MENUSCREENSHOT", MENUSCREENSHOTTAGSIZE);
  const int32_t L = viewwindowx, T = viewwindowy;
  // Without a view size the whole frame's size is sampled instead.
  const int32_t VW = viewwidth > 0 ? viewwidth : W, VH = viewheight > 0 ? viewheight : H;
  uint8_t* out = menuscreenshot + MENUSCREENSHOTTAGSIZE;
  for (int32_t i = 0; i < MENUSCREENSHOTHEIGHT; i++) {
    const int32_t row = int32_t(int64_t(i) * VH / MENUSCREENSHOTHEIGHT) + T;
    // Turns the top-down row into the bottom-up frame's row. With a view 800 high at y 56 in a
    // 1080-row frame, thumbnail row 50 samples row 456, stored at 623.
    const int32_t y = std::clamp(H - 1 - row, 0, H - 1);
    for (int32_t j = 0; j < MENUSCREENSHOTWIDTH; j++) {
      const int32_t x = std::clamp(int32_t(int64_t(j) * VW / MENUSCREENSHOTWIDTH) + L, 0, W - 1);
      *out++ = uint8_t(V_FindNearestColor(basepalette32, frame[size_t(y) * size_t(W) + size_t(x)], 1, 255));
    }
  }
  menuscreenshotrequest = false;
}

void MN_TakeMenuScreenshot() {
  const int32_t w = gl_screenwidth, h = gl_screenheight;
  // Returning here leaves menuscreenshotrequest set, as only MN_ThumbnailFromFrame clears it.
  if (w <= 0 || h <= 0) return;
  static std::vector<uint32_t> frame;
  frame.resize(size_t(w) * size_t(h));
  ReadBottomUp(frame.data(), w, h);
  MN_ThumbnailFromFrame(frame.data(), w, h);
}

void M_DefaultsLoaded() { gl_drawsky = true; }

}  // namespace glbuild

void GL_RegisterScreenRoutines() {
  m_defaultsloadedhook = glbuild::M_DefaultsLoaded;
  screenvariant_t v;
  v.endscreenpicture = glbuild::E_ShowEndScreenPicture;
  v.endscreenshutdown = glbuild::E_FreeEndScreenPicture;
  v.intermissionreplacezero = true;
  v.finaleclearscreen = glbuild::ZORV_FinaleClearScreen;
  v.finalekeepscolourmode = true;
  v.setpalette = glbuild::ST_SetPalette;
  v.overlayscreen32 = OverlayScreen;
  // Replaces the whole table: entries not set above get screenvariant_t's defaults, whatever was
  // there before.
  screenvariant = v;
}
