// The console's links to the screens, the lump directory and the output, and
// the screenshot's software frame.
#include "resources/v_screenlinks.h"

#include <algorithm>

#include "Base/c_con.h"
#include "Base/i_textsource.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "Base/z_zone.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"
#include "resources/w_utils.h"
#include "resources/w_wad.h"

namespace {

// Adapters through which the console and the screenshots reach the screens, the lumps and the
// video mode; V_InstallScreenLinks hands them out as function pointers. The console picture is put
// together in screen 2: DrawBackground prepares its backdrop in screen 3 and scales it over,
// DrawPatch draws on top, and LayBand blends rows of the result onto screen 0.
bool ConsoleScreenSize(int32_t& width, int32_t& height) {
  if (!screens[2].data) return false;
  width = V_GetScreenWidth(2);
  height = V_GetScreenHeight(2);
  return true;
}

bool ConsoleScreensReady() { return screens[2].data && screens[3].data; }

// A missing lump gives -1, so a caller can probe for a name without a fatal error.
int32_t LumpLength(const std::string& name) {
  int32_t lump = W_CheckNumForName(name, uint32_t(0));
  return lump < 0 ? -1 : W_LumpLength(lump);
}

const uint8_t* CacheLump(const std::string& name) {
  return static_cast<const uint8_t*>(W_CacheLumpNum(W_CheckNumForName(name, uint32_t(0)), ZT_STATIC));
}

void DrawPatch(int32_t x, int32_t y, const patch_t* patch, int32_t size) { V_DrawPatch(x, y, 2, false, patch, size); }

void DrawBackground(int32_t level) {
  if (W_CheckNumForName("TITLEPIC", uint32_t(0)) >= 0)
    V_DrawBackgroundPatchName("TITLEPIC");
  else
    std::fill_n(screens[3].data, V_GetScreensSize(3), uint8_t(0));
  if (colormaps) {
    // Each shading row holds 256 entries, one per palette index, so level 16 starts at byte 4096.
    const uint8_t* shade = colormaps + 256 * level;
    uint8_t* p = screens[3].data;
    for (int32_t i = 0, n = V_GetScreensSize(3); i < n; i++) p[i] = shade[p[i]];
  }
  V_CopyRect(0, 0, 3, 320, 200, 0, 0, 2, true);
}

// The factor is the 16.16 share of the old frame that stays on a 32-bit screen 0: 0 copies the
// band opaque, 0x8000 mixes half and half, and above 0x10000 nothing is drawn.
void LayBand(int32_t top, int32_t width, int32_t rows, int32_t factor) {
  V_CopyRectBlend(0, top, 2, width, rows, 0, 0, 0, false, factor);
}

void RunAutoExecLumps() {
  const char8 autoexec = stringtochar8("AUTOEXEC");
  // Walks the whole directory instead of looking the name up, so that every AUTOEXEC lump runs, in
  // directory order.
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (W_GetNameForNum(i) == autoexec) {
      TTextSource source(W_LumpSourceName(i));
      C_ExecuteText(W_TextLumpNum(i), true);
    }
}

// Before a web page opens, exclusive full screen (mode 1) becomes the framed
// window (mode 2); the shared full screen (0) is a window over the desktop
// already.
bool LeaveFullScreen() {
  if (!I_GraphicsActive() || soft_fullscreen != 1) return false;
  I_ChangeFullScreen(2);
  return true;
}

void RestoreFullScreen() {
  if (I_GraphicsActive()) I_ChangeFullScreen(1);
}

bool ReadSoftScreenFrame(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  width = soft_screenwidth;
  height = soft_screenheight;
  bool haveframe = videomode32 ? screen32 != nullptr : screens[0].data != nullptr;
  if (!haveframe || width <= 0 || height <= 0) {
    width = height = 0;
    return false;
  }
  // I_ReadScreen32 gets only a bare pointer, so the buffer must have its full size beforehand.
  pixels.assign(size_t(width) * size_t(height), 0);
  I_ReadScreen32(pixels.data());
  return true;
}

}  // namespace

void V_InstallScreenLinks() {
  consolelinks_t links;
  links.screensize = ConsoleScreenSize;
  links.screensready = ConsoleScreensReady;
  links.lumplength = LumpLength;
  links.cachelump = CacheLump;
  links.drawpatch = DrawPatch;
  links.background = DrawBackground;
  links.layband = LayBand;
  links.registerlumpcommands = W_InitUtilCommands;
  links.runautoexec = RunAutoExecLumps;
  C_SetConsoleLinks(links);
  // LeaveFullScreen returns true only after switching away from mode 1, the mode RestoreFullScreen
  // sets again.
  C_SetWebPageFullScreenHook(LeaveFullScreen, RestoreFullScreen);
  m_softscreenframe = ReadSoftScreenFrame;
}
