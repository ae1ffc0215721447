#include "resources/i_video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/m_framesplit.h"
#include "Base/mt_utils.h"
#include "platform/i_video_sdl.h"
#include "resources/i_displaymodes.h"
#include "resources/i_palrow.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"

uint32_t* screen32 = nullptr;
uint16_t* screen16 = nullptr;
uint32_t blitpalette32[256];
uint64_t* colorpairs = nullptr;
int32_t displaywidth = 0, displayheight = 0;
int32_t desktopdepth = 0;
bool systemkeysdisabled = false;
int32_t i_desktopdepthoverride = 0;
bool (*i_setwindowmodehook)(int32_t mode, int32_t width, int32_t height) = nullptr;

namespace {

bool graphicsup = false;
int32_t screenmode = 2;
int32_t windowx = 0, windowy = 0;

int32_t Depth() { return i_desktopdepthoverride ? i_desktopdepthoverride : I_VideoDesktopDepth(); }

// The platform's "set the display mode": the window in the screen mode at
// the output size.
bool SetWindowMode(int32_t mode, int32_t width, int32_t height) {
  if (i_setwindowmodehook && !i_setwindowmodehook(mode, width, height)) return false;
  std::string error;
  return I_VideoSetWindowMode(mainwindow, mode, windowx, windowy, width, height, error);
}

uint16_t Pack16(uint32_t c) {
  return uint16_t(((c >> 19) & 31) << 11 | ((c >> 11) & 31) << 6 | ((c >> 3) & 31));
}

// The frame's own buffer. Where the output shows the window's pixels as
// they are, the frame is drawn in them instead (screen32 names them) and
// comes back here before they may go.
uint32_t* ownframe = nullptr;
int32_t framewidth = 0, frameheight = 0;

// A new place for the frame: the view's row table names the frame's rows,
// so the view is set up again before the next one is drawn.
void MoveFrame(uint32_t* to) {
  if (to == screen32) return;
  if (screen32 && to) std::memcpy(to, screen32, size_t(framewidth) * size_t(frameheight) * 4);
  screen32 = to;
  setsizeneeded = true;
}

void FrameLeavesWindow() {
  if (ownframe) MoveFrame(ownframe);
}

// The frame into the window's pixels, where they take it as it is.
void BindFrameToWindow() {
  if (!ownframe || screen32 != ownframe || screen16 || desktopdepth != 32) return;
  if (framewidth != soft_screenwidth || frameheight != soft_screenheight) return;
  uint32_t* pixels = I_VideoWindowPixels(framewidth, frameheight, r_blitmultiplier);
  if (pixels) MoveFrame(pixels);
}

void FreeFrames() {
  I_VideoReleaseWindowPixels();
  std::free(ownframe);
  ownframe = nullptr;
  screen32 = nullptr;
  delete[] screen16;
  screen16 = nullptr;
}

// The frame and, on a 16-bit desktop, the 16-bit buffer; then the texture
// that stands for the back surface.
void CreateSurfaces(const char* routine) {
  desktopdepth = Depth();
  if (desktopdepth == 16) {
    if (!screen16) screen16 = new uint16_t[size_t(soft_screenwidth) * size_t(soft_screenheight)]();
    I_Warning("%s(): using 16 bit color depth desktop in non fullscreen mode reduces performance\r\n", routine);
  } else if (desktopdepth == 32) {
    delete[] screen16;
    screen16 = nullptr;
  } else {
    I_Error("%s(): invalid colordepth = %d, only 16 and 32 bit color depth allowed", routine, desktopdepth);
  }
  if (!ownframe) {
    size_t bytes = size_t(I_Frame32Bytes(soft_screenwidth, soft_screenheight));
    ownframe = static_cast<uint32_t*>(std::aligned_alloc(65536, (bytes + 65535) / 65536 * 65536));
    std::memset(ownframe, 0, bytes);
    screen32 = ownframe;
    framewidth = soft_screenwidth;
    frameheight = soft_screenheight;
  }
  I_VideoSetWindowPixelsLostHook(FrameLeavesWindow);
  std::string error;
  if (!I_VideoCreateOutput(mainwindow, soft_screenwidth, soft_screenheight, desktopdepth == 16, error)) {
    if (std::strcmp(routine, "I_InitGraphics") == 0) I_Error("I_InitGraphics(): CreateSurface failed, result = %d", -1);
    I_Error("%s(): CreateSurface failed", routine);
  }
  BindFrameToWindow();
}

struct convertpart_t {
  int32_t first, last;  // pixels
};

// 8-bit pixels to 0x00RRGGBB words through the 1 KB palette, which stays in
// the first-level cache (the 512 KB pair table does not, and costs more in
// misses than its halved look-ups save); the words are those of the pairs.
void ConvertRow8(const uint32_t* pal, const uint8_t* s, uint32_t* d, int32_t n) {
  int32_t x = 0;
  for (; x + 4 <= n; x += 4) {
    const uint32_t a = pal[s[x]], b = pal[s[x + 1]], c = pal[s[x + 2]], e = pal[s[x + 3]];
    d[x] = a;
    d[x + 1] = b;
    d[x + 2] = c;
    d[x + 3] = e;
  }
  for (; x < n; x++) d[x] = pal[s[x]];
}

void ConvertPairs(const convertpart_t& part) {
  uint32_t pal[256];
  std::memcpy(pal, blitpalette32, sizeof(pal));
  if (part.last > part.first) ConvertRow8(pal, screens[0].data + part.first, screen32 + part.first, part.last - part.first);
}

int32_t ConvertPairsJob(void* p) {
  ConvertPairs(*static_cast<convertpart_t*>(p));
  return 0;
}

void Convert16(const convertpart_t& part) {
  if (videomode32) {
    for (int32_t i = part.first; i < part.last; i++) screen16[i] = Pack16(screen32[i]);
  } else {
    const uint8_t* s = screens[0].data;
    for (int32_t i = part.first; i < part.last; i++) screen16[i] = Pack16(blitpalette32[s[i]]);
  }
}

int32_t Convert16Job(void* p) {
  Convert16(*static_cast<convertpart_t*>(p));
  return 0;
}

int32_t ConvertParts() {
  int32_t n = numcpus > 0 ? numcpus : I_GetNumCPUs();
  if (n <= 2) return 2;
  if (n <= 4) return 3;
  if (n <= 6) return 4;
  return 8;
}

}  // namespace

int32_t I_Frame32Bytes(int32_t width, int32_t height) {
  int64_t pixels = int64_t(width) * (height + 20) / 1024 * 1024;
  return int32_t(pixels * 4);
}

bool I_GraphicsActive() { return graphicsup; }

int32_t I_ScreenMode() { return screenmode; }

void I_InitGraphics() {
  if (graphicsup) return;
  PrintText("I_InitGraphics: Initializing directdraw.\r\n");
  I_EnumDisplayModes();
  if (!mainwindow) I_Error("I_InitGraphics(): %s failed, result = %d", "DirectDrawCreateEx", -1);
  screenmode = ((soft_fullscreen % 3) + 3) % 3;
  soft_fullscreen = screenmode;
  windowx = soft_windowxpos;
  windowy = soft_windowypos;
  if (screenmode == 1) {
    I_SelectDisplayMode(1);
    if (SetWindowMode(1, displaywidth, displayheight)) {
      I_DisableSystemKeys();
    } else {
      int32_t w = displaywidth, h = displayheight;
      screenmode = soft_fullscreen = 0;
      I_ClampToDesktop();
      I_Warning("SetDisplayMode(): Failed to fullscreen %dx%dx%d, trying window mode...\r\n", w, h, 32);
      PrintText(FormatText("Window Mode %dx%d\r\n", soft_screenwidth, soft_screenheight));
      I_SelectDisplayMode(0);
      if (!SetWindowMode(0, displaywidth, displayheight)) {
        I_Warning("SetDisplayMode(): Failed to window mode %dx%d...\r\n", displaywidth, displayheight);
        soft_screenwidth = 640;
        soft_screenheight = 480;
        V_Reinit();
        if (!SetWindowMode(0, displaywidth, displayheight)) {
          // Where no full-screen form works a framed window still shows the
          // game.
          I_Warning("SetDisplayMode(): Failed to full screen window %dx%d, using a framed window...\r\n",
                    displaywidth, displayheight);
          screenmode = soft_fullscreen = 2;
          I_SelectDisplayMode(2);
          I_ClampToDesktop();
          if (!SetWindowMode(2, displaywidth, displayheight))
            I_Error("I_InitGraphics(): %s failed, result = %d", "SetDisplayMode", -1);
        }
        PrintText(FormatText("SetDisplayMode(): %dx%d...\r\n", displaywidth, displayheight));
      }
    }
  } else {
    I_SelectDisplayMode(screenmode);
    I_ClampToDesktop();
    if (!SetWindowMode(screenmode, displaywidth, displayheight))
      I_Error("I_InitGraphics(): %s failed, result = %d", "SetCooperativeLevel", -1);
  }
  I_ApplyStallFix();
  CreateSurfaces("I_InitGraphics");
  graphicsup = true;
  I_SetBlitPalette(V_CurrentPalette());
}

void I_ShutDownGraphics() {
  I_VideoDestroyOutput();
  I_RestoreSystemKeys();
  I_ClearDisplayModes();
  FreeFrames();
  delete[] colorpairs;
  colorpairs = nullptr;
  graphicsup = false;
}

void I_ClampToDesktop() {
  if (desktopwidth > 0 && displaywidth > desktopwidth) displaywidth = desktopwidth;
  if (desktopheight > 0 && displayheight > desktopheight) displayheight = desktopheight;
}

void I_ApplyStallFix() {
  if (!fixstallhack) return;
  if (soft_screenwidth != 1024 && soft_screenwidth != 1152 && soft_screenwidth != 1280) return;
  soft_screenwidth -= 2;
  V_Reinit();
}

void I_SetWindowMode(int32_t mode) { SetWindowMode(mode, displaywidth, displayheight); }

void I_GetWindowPosition() {
  if (screenmode == 2 && mainwindow) I_VideoGetWindowPosition(mainwindow, windowx, windowy);
}

void I_DisableSystemKeys() {
  if (systemkeysdisabled) return;
  I_VideoGrabKeyboard(mainwindow, true);
  systemkeysdisabled = true;
}

void I_RestoreSystemKeys() {
  if (!systemkeysdisabled) return;
  I_VideoGrabKeyboard(mainwindow, false);
  systemkeysdisabled = false;
}

void I_ConvertFrame() {
  if (!mainwindow || !screens[0].data || !screen32) return;
  const int32_t pixels = soft_screenwidth * soft_screenheight;
  // A small frame is converted sooner by the caller than by waking the pool.
  const bool pool = usemultithread && MT_PoolActive() && pixels >= 262144;
  if (screen16) {
    if (pool) {
      convertpart_t a{0, pixels / 2}, b{pixels / 2, pixels};
      MT_Execute(Convert16Job, &a, Convert16Job, &b);
    } else {
      Convert16({0, pixels});
    }
    return;
  }
  if (videomode32) return;
  if (!colorpairs) I_InitColorPairs();
  if (!pool) {
    ConvertPairs({0, pixels});
    return;
  }
  const int32_t n = ConvertParts();
  convertpart_t parts[8];
  for (int32_t k = 0; k < n; k++) {
    parts[k].first = k == 0 ? 0 : int32_t(int64_t(k) * pixels / n) & ~3;
    parts[k].last = k == n - 1 ? pixels : int32_t(int64_t(k + 1) * pixels / n) & ~3;
  }
  if (n == 2)
    MT_Execute(ConvertPairsJob, &parts[0], ConvertPairsJob, &parts[1]);
  else if (n == 3)
    MT_Execute(ConvertPairsJob, &parts[0], ConvertPairsJob, &parts[1], ConvertPairsJob, &parts[2]);
  else if (n == 4)
    MT_Execute(ConvertPairsJob, &parts[0], &parts[1], &parts[2], &parts[3]);
  else
    MT_Execute(ConvertPairsJob, &parts[0], ConvertPairsJob, &parts[1], ConvertPairsJob, &parts[2], ConvertPairsJob,
               &parts[3], ConvertPairsJob, &parts[4], ConvertPairsJob, &parts[5], ConvertPairsJob, &parts[6],
               ConvertPairsJob, &parts[7]);
}

namespace {

struct scalejob_t {
  uint32_t* out;
  int32_t pitch, w, h;
  const int32_t* cols;  // the frame column of each output column
  // An 8-bit frame's palette, whole and split by bytes: a copy, which the
  // stores to the output cannot change.
  const uint32_t* pal;
  const palplanes_t* planes;
};

// Output rows [first, last): row y takes the frame row nearest to its
// centre; a row that takes the same frame row as the one above is a copy
// of it.
void ScaleRows(const scalejob_t& j, int32_t first, int32_t last) {
  const int32_t fw = soft_screenwidth, fh = soft_screenheight;
  const int64_t incy = (int64_t(fh) << 16) / j.h;
  const bool samewidth = j.w == fw;
  int32_t previous = -1;
  const uint32_t* pal = j.pal;
  for (int32_t y = first; y < last; y++) {
    const int32_t sy = int32_t(std::min<int64_t>((incy / 2 + incy * y) >> 16, fh - 1));
    uint32_t* d = j.out + size_t(y) * size_t(j.pitch);
    if (sy == previous) {
      std::memcpy(d, d - j.pitch, size_t(j.w) * 4);
      continue;
    }
    previous = sy;
    const int32_t* cols = j.cols;
    if (videomode32) {
      const uint32_t* s = screen32 + size_t(sy) * size_t(fw);
      if (samewidth)
        std::memcpy(d, s, size_t(j.w) * 4);
      else
        I_StreamRow(d, j.w, [s, cols](int32_t x) { return s[cols[x]]; });
    } else {
      const uint8_t* s = screens[0].data + size_t(sy) * size_t(fw);
      if (samewidth)
        I_PaletteRow(d, s, j.w, pal, *j.planes);
      else
        I_StreamRow(d, j.w, [s, cols, pal](int32_t x) { return pal[s[cols[x]]]; });
    }
  }
  I_StreamDone();
}

void ScaleRowsRange(void* data, int32_t first, int32_t end) {
  ScaleRows(*static_cast<const scalejob_t*>(data), first, end);
}

}  // namespace

void I_ScaleFrameInto(uint32_t* out, int32_t pitch, int32_t w, int32_t h) {
  if (!out || w <= 0 || h <= 0 || soft_screenwidth <= 0 || soft_screenheight <= 0) return;
  if (!videomode32 && !colorpairs) I_InitColorPairs();
  // The columns as SDL's nearest-pixel scaling takes them: from the centre
  // of each output pixel.
  thread_local std::vector<int32_t> cols;
  cols.resize(size_t(w));
  const int64_t incx = (int64_t(soft_screenwidth) << 16) / w;
  for (int32_t x = 0; x < w; x++) cols[size_t(x)] = int32_t(std::min<int64_t>((incx / 2 + incx * x) >> 16, soft_screenwidth - 1));
  // Made once a frame on this thread; the rows' jobs only read them.
  static uint32_t pal[256];
  static palplanes_t planes;
  if (!videomode32) {
    std::memcpy(pal, blitpalette32, sizeof(pal));
    if (w == soft_screenwidth) I_MakePalettePlanes(pal, planes);
  }
  const scalejob_t j{out, pitch, w, h, cols.data(), pal, &planes};
  if (usemultithread && MT_PoolActive() && int64_t(w) * h >= 262144)
    // Rows in runs taken from one counter: a pool thread that starts late
    // leaves its share to the others and the caller.
    MT_Share(ScaleRowsRange, const_cast<scalejob_t*>(&j), h, 16);
  else
    ScaleRows(j, 0, h);
}

bool I_FinishUpdate() {
  if (!graphicsup) return false;
  // The hand-over to the window begins here: the output is found and locked.
  FS_Enter(fs_present);
  if (r_blitmultiplier < 1) r_blitmultiplier = 1;
  if (r_blitmultiplier > 4) r_blitmultiplier = 4;
  I_GetWindowPosition();
  // A frame drawn more than once goes through a texture, from its own
  // buffer; drawn once again, it goes back into the window.
  if (screen32 != ownframe && r_blitmultiplier != 1) I_VideoReleaseWindowPixels();
  if (screen32 == ownframe && r_blitmultiplier == 1) BindFrameToWindow();
  uint32_t* out = nullptr;
  int32_t outpitch = 0, outw = 0, outh = 0;
  const bool frameready = mainwindow && !screen16 && (videomode32 ? screen32 != nullptr : screens[0].data != nullptr);
  if (frameready && I_VideoBeginDirectFrame(out, outpitch, outw, outh, r_blitmultiplier)) {
    // One pass from the frame to the output: converted and scaled at once.
    FS_Enter(fs_finish);
    // A 32-bit frame drawn in the window's pixels is there already.
    if (!(videomode32 && out == screen32 && outpitch == soft_screenwidth && outw == soft_screenwidth &&
          outh == soft_screenheight))
      I_ScaleFrameInto(out, outpitch, outw, outh);
    const FS_Stage stage(fs_present);
    if (I_VideoEndDirectFrame(r_blitmultiplier)) return true;
  } else {
    FS_Enter(fs_finish);
    I_ConvertFrame();
    const FS_Stage stage(fs_present);
    const void* pixels = screen16 ? static_cast<const void*>(screen16) : static_cast<const void*>(screen32);
    int32_t pitch = soft_screenwidth * (screen16 ? 2 : 4);
    if (I_VideoPresent(pixels, pitch, r_blitmultiplier)) return true;
  }
  // The output was lost: it is restored and this frame is dropped.
  std::string error;
  I_VideoCreateOutput(mainwindow, soft_screenwidth, soft_screenheight, screen16 != nullptr, error);
  return false;
}

void I_ChangeFullScreen(int32_t mode) {
  if (!graphicsup) return;
  mode = ((mode % 3) + 3) % 3;
  displaywidth = soft_screenwidth;
  displayheight = soft_screenheight;
  I_SelectDisplayMode(mode);
  I_ClampToDesktop();
  if (mode == 2) I_GetWindowPosition();
  int32_t w = mode == 1 ? displaywidth : desktopwidth, h = mode == 1 ? displayheight : desktopheight;
  if (mode == 2) {
    w = displaywidth;
    h = displayheight;
  }
  bool ok = SetWindowMode(mode, w, h);
  if (!ok) {
    // One fallback: the listed display mode nearest to the wanted size, else
    // the desktop's size.
    int32_t i = I_NearestDisplayModeExcept(w, h, I_FindDisplayMode(w, h));
    int32_t fw = desktopwidth, fh = desktopheight;
    if (i >= 0) {
      fw = displaymodes[size_t(i)].width;
      fh = displaymodes[size_t(i)].height;
    }
    if (fw > 0 && fh > 0 && SetWindowMode(mode, fw, fh)) {
      ok = true;
      displaywidth = fw;
      displayheight = fh;
    }
  }
  if (!ok) {
    I_Warning(screenmode == 1 ? "I_ChangeFullScreen(): Can not change to fullscreen mode\r\n"
                              : "I_ChangeFullScreen(): Can not change to window mode\r\n");
    I_SelectDisplayMode(screenmode);
    I_ClampToDesktop();
    SetWindowMode(screenmode, displaywidth, displayheight);
    return;
  }
  if (mode == 1)
    I_DisableSystemKeys();
  else
    I_RestoreSystemKeys();
  screenmode = soft_fullscreen = mode;
  CreateSurfaces("I_ChangeFullScreen");
}

void I_ReadScreen32(uint32_t* buffer) {
  if (!buffer) return;
  const int32_t pixels = soft_screenwidth * soft_screenheight;
  if (videomode32) {
    if (screen32) MT_MemMove(buffer, screen32, pixels * 4);
    return;
  }
  if (!screens[0].data) return;
  for (int32_t i = 0; i < pixels; i++) buffer[i] = blitpalette32[screens[0].data[i]];
}

void I_SetBlitPalette(const uint8_t* palette) {
  if (!palette) return;
  const uint8_t* g = V_GammaRow();
  for (int i = 0; i < 256; i++)
    blitpalette32[i] = uint32_t(g[palette[3 * i]]) << 16 | uint32_t(g[palette[3 * i + 1]]) << 8 | g[palette[3 * i + 2]];
  if (!videomode32) I_InitColorPairs();
}

void I_SetPalette(const uint8_t* palette) {
  I_SetBlitPalette(palette);
  V_SetPalette(palette);
}

void I_InitColorPairs() {
  if (!colorpairs) colorpairs = new uint64_t[65536];
  for (uint32_t p1 = 0; p1 < 256; p1++)
    for (uint32_t p0 = 0; p0 < 256; p0++) colorpairs[p0 + 256 * p1] = uint64_t(blitpalette32[p1]) << 32 | blitpalette32[p0];
}
