/*
 * Screen-size changes are held as one pending request and carried out later, when the apply call
 * limits the size and rebuilds everything that depends on it. The rebuild frees the old buffers,
 * switches the global size, then makes new ones. The rest samples the current frame down to a
 * tagged thumbnail of palette indices and recognises such a record by its tag.
 */
#include "resources/i_resolution.h"

#include <cstring>
#include <vector>

#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"

uint8_t menuscreenshot[MENUSCREENSHOTSIZE];
bool menuscreenshotrequest = false;
void (*i_automapclose)() = nullptr;
void (*i_automapreopen)() = nullptr;

namespace {

bool pending = false;
int32_t pendingwidth = 0, pendingheight = 0;
constexpr char menuscreenshottag[] = "MENUSCREENSHOT";

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void I_RequestResolution(int32_t width, int32_t height) {
  // A later request overwrites one not yet applied, so the last size wins.
  pendingwidth = width;
  pendingheight = height;
  pending = true;
}

bool I_ResolutionPending() { return pending; }

void I_ApplyPendingResolution() {
  if (!pending) return;
  I_ChangeResolution(pendingwidth, pendingheight);
  pending = false;
}

void I_LimitResolution(int32_t& width, int32_t& height) {
  width = Clamp(width & ~1, 320, 4096);
  height = Clamp(height & ~1, 200, 3072);
  // The height never exceeds the width: 401 x 601 becomes 400 x 600, then 400 x 400.
  if (width < height) height = width;
}

bool I_ChangeResolution(int32_t width, int32_t height) {
  // Tested before limiting too, so asking for the current size rebuilds nothing even if the limits
  // would alter it.
  if (width == soft_screenwidth && height == soft_screenheight) return false;
  I_LimitResolution(width, height);
  if (width == soft_screenwidth && height == soft_screenheight) return false;
  return I_ResetScreenSize(width, height);
}

// Takes the size as given; the limits are applied by I_ChangeResolution.
bool I_ResetScreenSize(int32_t width, int32_t height) {
  MT_WaitAllTasks();
  R_ShutDownDepthBuffer();
  R_FreeVisplaneBuffers();
  R_FreeSlopePlaneBuffers();
  R_Free3DFloorBuffers();
  R_ShutDownFake3D();
  R_ShutDownUnderwater();
  R_Clear32Cache();
  if (i_automapclose) i_automapclose();
  // Read before the shutdown, which clears the flag, so that graphics come back only if they were
  // up.
  const bool graphics = I_GraphicsActive();
  I_ShutDownGraphics();
  soft_screenwidth = width;
  soft_screenheight = height;
  V_Reinit();
  if (graphics) I_InitGraphics();
  if (i_automapreopen) i_automapreopen();
  // The console takes the new size here once it is part of the program.
  setsizeneeded = true;
  R_InitDepthBuffer();
  R_InitUnderwater();
  R_InitFake3D();
  R_InitFuzzTable();
  R_InitSpriteNoClipArray();
  // Last, the script overlay's buffer, once scripting is part of the program.
  return true;
}

void MN_TakeMenuScreenshot() {
  const int32_t W = soft_screenwidth, H = soft_screenheight;
  I_ConvertFrame();
  std::vector<uint32_t> frame(size_t(W) * size_t(H));
  I_ReadScreen32(frame.data());
  // Copies the 14 letters without the terminating zero; the indices follow directly.
  std::memcpy(menuscreenshot, menuscreenshottag, MENUSCREENSHOTTAGSIZE);
  const int32_t L = viewwindowx, T = viewwindowy;
  const int32_t VW = viewwidth > 0 ? viewwidth : W, VH = viewheight > 0 ? viewheight : H;
  uint8_t* out = menuscreenshot + MENUSCREENSHOTTAGSIZE;
  for (int32_t i = 0; i < MENUSCREENSHOTHEIGHT; i++) {
    // Scaled in 64 bits, then offset to the view: with VH 400 and T 20, row 99 reads frame row
    // 416.
    int32_t y = Clamp(int32_t(int64_t(i) * VH / MENUSCREENSHOTHEIGHT) + T, 0, H - 1);
    for (int32_t j = 0; j < MENUSCREENSHOTWIDTH; j++) {
      int32_t x = Clamp(int32_t(int64_t(j) * VW / MENUSCREENSHOTWIDTH) + L, 0, W - 1);
      uint32_t c = frame[size_t(y) * size_t(W) + size_t(x)];
      *out++ = uint8_t(V_FindNearestColor(basepalette32, c, 1, 255));
    }
  }
  menuscreenshotrequest = false;
}

bool MN_IsMenuScreenshot(const void* buffer) {
  // Null gives false; any other buffer must hold at least 14 readable bytes.
  return buffer && std::memcmp(buffer, menuscreenshottag, MENUSCREENSHOTTAGSIZE) == 0;
}
