/*
 * Builds the picture around a reduced 3D view and offers the small screen services that go with
 * it. R_BuildViewBorder composes a 320 x 200 picture in SCREEN_BACKGROUND, scales it into screen 1
 * and blanks the view window there. R_DrawViewBorder then lays screen 1 over the frame, and
 * R_VideoErase copies back single runs of it. Screen 1 holds palette indexes, so R_VideoErase
 * looks the colours up in palette32 for a 32-bit frame.
 */
#include "renderer/r_border.h"

#include <cstring>

#include "Base/i_io.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "game/am_map.h"
#include "game/g_game.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"
#include "resources/i_video.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"
#include "resources/w_wad.h"

uint8_t* translationtables = nullptr;

namespace {

// The disk icon's lump: -2 not looked up yet, -1 none.
int32_t disklump = -2;
const patch_t* diskpatch = nullptr;

// The border picture's lumps, checked before use: a missing or short lump
// is named once and left out.
const uint8_t* BorderLump(const char* name, int32_t minsize) {
  const int32_t lump = W_CheckNumForName(name, 0);
  if (lump < 0 || W_LumpLength(lump) < minsize) {
    static bool warned[2];
    // One flag per lump, told apart by minsize: 4096 is the flat, the other the border patch.
    bool& w = warned[minsize == 4096 ? 0 : 1];
    if (!w) I_Warning("R_BuildViewBorder(): lump %s is missing or too short\r\n", name);
    w = true;
    return nullptr;
  }
  return static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
}

}  // namespace

void R_InitTranslationsTables() {
  // The 255 spare bytes let the start be rounded up to a multiple of 256 with all 768 table bytes
  // still inside the block.
  uint8_t* block = static_cast<uint8_t*>(Z_Malloc(256 * 3 + 255, ZT_STATIC, nullptr));
  translationtables = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 255) & ~uintptr_t(255));
  for (int32_t i = 0; i < 256; i++) {
    // Index 117 has ramp position 5 and becomes 101, 69 and 37 in the three tables.
    const bool ramp = i >= 112 && i <= 127;
    translationtables[i] = uint8_t(ramp ? 96 + (i & 15) : i);
    translationtables[256 + i] = uint8_t(ramp ? 64 + (i & 15) : i);
    translationtables[512 + i] = uint8_t(ramp ? 32 + (i & 15) : i);
  }
}

void R_BuildViewBorder() {
  // A full-width view has no border; this return leaves borderrebuildneeded as it was.
  if (scaledviewwidth >= soft_screenwidth) return;
  borderrebuildneeded = false;
  uint8_t* background = screens[SCREEN_BACKGROUND].data;
  const uint8_t* flat = BorderLump("FLORD-02", 4096);
  // The 64 x 64 flat repeats through the masks: row 70 reads flat row 6.
  for (int32_t y = 0; y < 170; y++)
    for (int32_t x = 0; x < 320; x++) background[y * 320 + x] = flat ? flat[(y & 63) * 64 + (x & 63)] : 0;
  const int32_t borderlump = W_CheckNumForName("BORDER", 0);
  const uint8_t* border = BorderLump("BORDER", 8);
  if (border) {
    const patch_t* patch = reinterpret_cast<const patch_t*>(border);
    const int32_t size = W_LumpLength(borderlump);
    // The window is converted from screen pixels to the 320 x 200 picture, because the patches are
    // drawn before the scaling.
    const int32_t x0 = viewwindowx * 320 / soft_screenwidth, y0 = viewwindowy * 200 / soft_screenheight;
    const int32_t w = scaledviewwidth * 320 / soft_screenwidth, h = viewheight * 200 / soft_screenheight;
    const int32_t bw = patch->width, bh = patch->height;
    if (bw > 0 && bh > 0) {
      // The frame overlaps the window by one pixel on each side, and right and bottom are
      // exclusive. With x0 = 40, w = 240 and bw = 8, left is 33 and right is 287: the left tiles
      // end at column 40 and the right ones start at 279.
      const int32_t left = x0 + 1 - bw, right = left + w + 2 * bw - 2;
      const int32_t top = y0 - bh + 1, bottom = top + h + 2 * bh - 2;
      for (int32_t x = left; x <= right; x += bw) {
        // The last tile is pulled back to end exactly at right, overlapping its neighbour if need
        // be.
        const int32_t at = x + bw >= right ? right - bw : x;
        V_DrawPatch(at, top, SCREEN_BACKGROUND, false, patch, size);
        V_DrawPatch(at, bottom - bh, SCREEN_BACKGROUND, false, patch, size);
      }
      for (int32_t y = top; y <= bottom; y += bh) {
        const int32_t at = y + bh >= bottom ? bottom - bh : y;
        V_DrawPatch(left, at, SCREEN_BACKGROUND, false, patch, size);
        V_DrawPatch(right - bw, at, SCREEN_BACKGROUND, false, patch, size);
      }
    }
  }
  V_ReplaceZeroColor(SCREEN_BACKGROUND, 0, 320 * 200);
  V_CopyRect(0, 0, SCREEN_BACKGROUND, 320, 200, 0, 0, 1, true);
  // The clearing has to follow the scaled copy, which would otherwise overwrite the window.
  R_FillViewWindowScreen(1, 0);
  const int32_t statusrow = V_ScaleY(169);
  R_FillScreenRun(1, statusrow * soft_screenwidth, (soft_screenheight - statusrow) * soft_screenwidth, 0);
}

void R_DrawViewBorder() {
  if (scaledviewwidth >= soft_screenwidth || gamestate != gs_level || automapstate == 1) return;
  V_CopyScreenTransparent(1, 0, 0, 0, soft_screenwidth * soft_screenheight);
}

void R_FillViewWindow(int32_t color) { R_FillViewWindowScreen(0, color); }

void R_FillViewWindowScreen(int32_t screennum, int32_t color) {
  for (int32_t row = 0; row < viewheight; row++)
    R_FillScreenRun(screennum, viewwindowx + soft_screenwidth * (viewwindowy + row), scaledviewwidth, color);
}

// A run that starts off the screen is dropped whole; one that passes the end is cut. Comparing
// with pixels - offset avoids the sum of offset and count, which could overflow.
void R_FillScreenRun(int32_t screennum, int32_t offset, int32_t count, int32_t color) {
  const int32_t pixels = soft_screenwidth * soft_screenheight;
  if (offset < 0 || count <= 0 || offset >= pixels) return;
  if (count > pixels - offset) count = pixels - offset;
  if (screennum == 0 && videomode32) {
    uint32_t* frame = screen32 + offset;
    const uint32_t c = basepalette32[color & 255];
    for (int32_t i = 0; i < count; i++) frame[i] = c;
    return;
  }
  std::memset(screens[screennum].data + offset, color & 255, size_t(count));
}

void R_VideoErase(int32_t offset, int32_t count) {
  const int32_t pixels = soft_screenwidth * soft_screenheight;
  if (offset < 0 || count <= 0 || offset >= pixels) return;
  if (count > pixels - offset) count = pixels - offset;
  const uint8_t* src = screens[1].data + offset;
  if (videomode32) {
    uint32_t* frame = screen32 + offset;
    for (int32_t i = 0; i < count; i++) frame[i] = palette32[src[i]];
  } else {
    std::memcpy(screens[0].data + offset, src, size_t(count));
  }
}

void R_DrawDiskBusy() {
  if (!displaydiskbusyicon) return;
  // The lookup runs once until R_ResetDiskBusy; a failed one leaves -1, so the warning is not
  // repeated.
  if (disklump == -2) {
    disklump = M_CheckCDRom() ? W_CheckNumForName("STCDROM", 0) : -1;
    if (disklump < 0) disklump = W_CheckNumForName("STDISK", 0);
    if (disklump < 0) {
      I_Warning("Disk busy lump not found!\r\n");
      disklump = -1;
    } else {
      diskpatch = static_cast<const patch_t*>(W_CacheLumpNum(disklump, ZT_STATIC));
    }
  }
  if (disklump < 0 || !diskpatch) return;
  V_DrawPatch(318 - diskpatch->width, 2, 0, true, diskpatch, W_LumpLength(disklump));
}

void R_ResetDiskBusy() {
  disklump = -2;
  diskpatch = nullptr;
}
