#include "platform/i_video_sdl.h"

#include <SDL.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace {

bool videoup = false;
int (*stopcheck)() = nullptr;
Uint32 destroyevent = 0;
void (*eventlistener)(const SDL_Event&) = nullptr;
bool closeends = false;

// The window's pixels while a frame lives in them (I_VideoWindowPixels),
// and the hook that moves the frame out before SDL may replace them.
SDL_Window* pixelswindow = nullptr;
uint32_t* windowpixels = nullptr;
int32_t pixelswidth = 0, pixelsheight = 0;
void (*pixelslost)() = nullptr;

void LoseWindowPixels() {
  if (!windowpixels) return;
  windowpixels = nullptr;
  pixelswindow = nullptr;
  if (pixelslost) pixelslost();
}

// Runs as SDL queues an event, before the renderer's own watch (added
// later) can take a new window surface and free the old one.
int WindowPixelsWatch(void*, SDL_Event* e) {
  if (!windowpixels) return 0;
  if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) {
    LoseWindowPixels();
  } else if (e->type == SDL_WINDOWEVENT && e->window.windowID == SDL_GetWindowID(pixelswindow)) {
    const Uint8 ev = e->window.event;
    if (ev == SDL_WINDOWEVENT_SIZE_CHANGED || ev == SDL_WINDOWEVENT_RESIZED || ev == SDL_WINDOWEVENT_CLOSE)
      LoseWindowPixels();
  }
  return 0;
}

}  // namespace

bool I_VideoInit(std::string& error) {
  if (videoup) return true;
  // The program handles its own signals; SDL must not turn them into quit
  // events that nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return false;
  }
  destroyevent = SDL_RegisterEvents(1);
  videoup = true;
  return true;
}

void I_VideoShutDown() {
  if (!videoup) return;
  LoseWindowPixels();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  SDL_Quit();
  videoup = false;
}

bool I_VideoHasDisplay() {
  if (!videoup) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  return std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

void* I_VideoCreateWindow(const std::string& title, int x, int y, bool topmost, std::string& error) {
  if (!videoup && !I_VideoInit(error)) return nullptr;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  SDL_Window* w = SDL_CreateWindow(title.c_str(), x, y, 1, 1, flags);
  if (!w) error = SDL_GetError();
  return w;
}

void I_VideoDestroyWindow(void* window) {
  if (window && window == pixelswindow) LoseWindowPixels();
  if (window) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}

void I_VideoHideWindow(void* window) {
  if (window) SDL_HideWindow(static_cast<SDL_Window*>(window));
}

void I_VideoHideCursor() {
  if (videoup) SDL_ShowCursor(SDL_DISABLE);
}

void I_VideoDesktopSize(int& width, int& height) {
  width = height = 0;
  SDL_DisplayMode mode;
  if (videoup && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    width = mode.w;
    height = mode.h;
  }
}

void I_VideoResizeWindow(void* window, int width, int height) {
  if (videoup && window && width > 0 && height > 0) SDL_SetWindowSize(static_cast<SDL_Window*>(window), width, height);
}

messageboxplace_t I_PlaceMessageBox(const screenrect_t* parent, const screenrect_t& display) {
  // A window too small to hold a box (the main window is 1 x 1 until the
  // video output sizes it), or one that lies partly off the display, would
  // put the box where nobody can read it.
  constexpr int32_t SMALLEST = 200;
  if (parent && parent->width >= SMALLEST && parent->height >= SMALLEST && display.width > 0 &&
      display.height > 0 && parent->x >= display.x && parent->y >= display.y &&
      parent->x + parent->width <= display.x + display.width && parent->y + parent->height <= display.y + display.height)
    return {true, parent->x + parent->width / 2, parent->y + parent->height / 2};
  return {false, display.x + display.width / 2, display.y + display.height / 2};
}

void I_VideoShowMessageBox(const std::string& title, const std::string& text, bool error, void* parent) {
  if (!I_VideoHasDisplay()) return;
  // SDL centres a box on its parent window, or on the display when it has
  // none.
  auto* w = static_cast<SDL_Window*>(parent);
  screenrect_t display{0, 0, 0, 0};
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(0, &bounds) == 0) display = {bounds.x, bounds.y, bounds.w, bounds.h};
  screenrect_t window{0, 0, 0, 0};
  const bool shown = w && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN) && !(SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED);
  if (shown) {
    SDL_GetWindowPosition(w, &window.x, &window.y);
    SDL_GetWindowSize(w, &window.width, &window.height);
  }
  const messageboxplace_t place = I_PlaceMessageBox(shown ? &window : nullptr, display);
  const Uint32 kind = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  SDL_Window* owner = place.onparent ? w : nullptr;
  if (stopcheck && stopcheck()) return;
  if (!stopcheck) {
    SDL_ShowSimpleMessageBox(kind, title.c_str(), text.c_str(), owner);
    return;
  }
  // The X11 box runs in a process that the library starts from this thread
  // and waits for. While it is up, a watcher looks for a stop signal (which
  // may reach any thread) and ends that process, so that the wait returns.
  const pid_t caller = static_cast<pid_t>(syscall(SYS_gettid));
  std::atomic<bool> closed{false};
  std::mutex m;
  std::condition_variable cv;
  std::thread watcher([&] {
    std::unique_lock<std::mutex> lock(m);
    while (!closed) {
      cv.wait_for(lock, std::chrono::milliseconds(50));
      if (closed || !stopcheck()) continue;
      std::ifstream children("/proc/self/task/" + std::to_string(caller) + "/children");
      for (long pid; children >> pid;)
        if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
      break;
    }
  });
  SDL_ShowSimpleMessageBox(kind, title.c_str(), text.c_str(), owner);
  {
    std::lock_guard<std::mutex> lock(m);
    closed = true;
  }
  cv.notify_one();
  watcher.join();
}

void I_VideoSetStopCheck(int (*check)()) { stopcheck = check; }

void I_VideoPostDestroy() {
  if (!videoup || destroyevent == Uint32(-1)) return;
  SDL_Event e;
  SDL_zero(e);
  e.type = destroyevent;
  SDL_PushEvent(&e);
}

void I_VideoPumpEvents(void (*onwindow)(windowevent_t)) {
  if (!videoup) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    windowevent_t we = we_none;
    if (e.type == destroyevent) {
      we = we_destroy;
    } else if (e.type == SDL_QUIT) {
      if (!closeends) continue;
      we = we_destroy;
    } else if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
          we = we_activate;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
          we = we_deactivate;
          break;
        default:
          break;
      }
      if (we == we_none) {
        if (eventlistener) eventlistener(e);
        continue;
      }
    } else {
      if (eventlistener) eventlistener(e);
      continue;
    }
    if (onwindow) onwindow(we);
  }
}

void I_VideoSetCloseEndsProgram(bool on) { closeends = on; }

void I_VideoSetEventListener(void (*listener)(const SDL_Event& event)) { eventlistener = listener; }

// --- Frame output ---------------------------------------------------------

namespace {

SDL_Renderer* outrenderer = nullptr;
SDL_Texture* outtexture = nullptr;
SDL_Window* outwindow = nullptr;
int32_t outwidth = 0, outheight = 0;
bool outrgb565 = false;
bool capture = false;
std::vector<uint32_t> captured;
int32_t capturedw = 0, capturedh = 0;
int32_t lastblits = 0;
// The texture of the output's size that direct frames are written into.
SDL_Texture* directtexture = nullptr;
int32_t directwidth = 0, directheight = 0;
bool directlocked = false;
// The window's own pixels, handed out for a frame drawn once: the software
// renderer draws into the same pixels and shows them as they are.
SDL_Surface* directsurface = nullptr;

void DestroyDirectTexture() {
  if (directsurface && SDL_MUSTLOCK(directsurface)) SDL_UnlockSurface(directsurface);
  directsurface = nullptr;
  if (directtexture) SDL_DestroyTexture(directtexture);
  directtexture = nullptr;
  directwidth = directheight = 0;
  directlocked = false;
}

// Draws the texture `blits` times, reads it back for a capture, shows it.
bool Show(SDL_Texture* texture, int32_t blits) {
  for (int32_t i = 0; i < blits; i++) {
    if (SDL_RenderCopy(outrenderer, texture, nullptr, nullptr) != 0) return false;
    lastblits++;
  }
  if (capture) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(outrenderer, &w, &h) == 0 && w > 0 && h > 0) {
      captured.assign(size_t(w) * size_t(h), 0);
      if (SDL_RenderReadPixels(outrenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, captured.data(), w * 4) == 0) {
        capturedw = w;
        capturedh = h;
      } else {
        captured.clear();
      }
    }
  }
  SDL_RenderPresent(outrenderer);
  return true;
}

}  // namespace

bool I_VideoGetDisplayMode(int32_t index, videomode_t& mode) {
  if (!videoup || index < 0 || index >= SDL_GetNumDisplayModes(0)) return false;
  SDL_DisplayMode m;
  if (SDL_GetDisplayMode(0, index, &m) != 0) return false;
  mode.width = m.w;
  mode.height = m.h;
  mode.bpp = int32_t(SDL_BYTESPERPIXEL(m.format)) * 8;
  return true;
}

int32_t I_VideoDesktopDepth() {
  SDL_DisplayMode m;
  if (!videoup || SDL_GetDesktopDisplayMode(0, &m) != 0) return 32;
  return int32_t(SDL_BYTESPERPIXEL(m.format)) * 8;
}

bool I_VideoSetWindowMode(void* window, int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height,
                          std::string& error) {
  auto* w = static_cast<SDL_Window*>(window);
  if (!w) {
    error = "no window";
    return false;
  }
  if (w == pixelswindow) LoseWindowPixels();
  int rc = 0;
  // Full screen places the window at 0, 0 with the output size first: an X
  // server without a window manager leaves a window at the size it had (the
  // main window starts 1 x 1), so full screen alone would show nothing.
  if (mode == 0 || mode == 1) {
    SDL_SetWindowSize(w, width, height);
    SDL_SetWindowPosition(w, 0, 0);
  }
  if (mode == 1) {
    SDL_DisplayMode want;
    SDL_zero(want);
    want.w = width;
    want.h = height;
    want.format = SDL_PIXELFORMAT_RGB888;
    // A size the display does not offer becomes its closest mode.
    SDL_DisplayMode got;
    if (!SDL_GetClosestDisplayMode(0, &want, &got)) got = want;
    rc = SDL_SetWindowDisplayMode(w, &got);
    if (rc == 0) rc = SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
  } else if (mode == 0) {
    SDL_SetWindowBordered(w, SDL_FALSE);
    rc = SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    rc = SDL_SetWindowFullscreen(w, 0);
    if (rc == 0) {
      SDL_SetWindowBordered(w, SDL_TRUE);
      SDL_SetWindowSize(w, width, height);
      SDL_SetWindowPosition(w, x, y);
    }
  }
  if (rc != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_ShowWindow(w);
  return true;
}

void I_VideoGetWindowPosition(void* window, int32_t& x, int32_t& y) {
  int ix = 0, iy = 0;
  if (window) SDL_GetWindowPosition(static_cast<SDL_Window*>(window), &ix, &iy);
  x = ix;
  y = iy;
}

void I_VideoGrabKeyboard(void* window, bool grab) {
  if (window) SDL_SetWindowKeyboardGrab(static_cast<SDL_Window*>(window), grab ? SDL_TRUE : SDL_FALSE);
}

bool I_VideoCreateOutput(void* window, int32_t width, int32_t height, bool rgb565, std::string& error) {
  auto* w = static_cast<SDL_Window*>(window);
  if (!w) {
    error = "no window";
    return false;
  }
  LoseWindowPixels();
  if (outtexture) SDL_DestroyTexture(outtexture);
  outtexture = nullptr;
  DestroyDirectTexture();
  if (outrenderer && outwindow != w) {
    SDL_DestroyRenderer(outrenderer);
    outrenderer = nullptr;
  }
  static bool watching = false;
  if (!watching) {
    SDL_AddEventWatch(WindowPixelsWatch, nullptr);
    watching = true;
  }
  if (!outrenderer) {
    outrenderer = SDL_CreateRenderer(w, -1, 0);
    if (!outrenderer) outrenderer = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    if (!outrenderer) {
      error = SDL_GetError();
      return false;
    }
  }
  outwindow = w;
  // Frames are 0x00RRGGBB words. A window whose own layout is the same
  // 32-bit one without alpha gets a texture in its format: the copy to the
  // window then converts nothing (a copy from ARGB would go through SDL's
  // pixel-by-pixel conversion every frame). Both take the same words.
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  if (rgb565)
    format = SDL_PIXELFORMAT_RGB565;
  else if (SDL_GetWindowPixelFormat(w) == SDL_PIXELFORMAT_RGB888)
    format = SDL_PIXELFORMAT_RGB888;
  outtexture = SDL_CreateTexture(outrenderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!outtexture) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetTextureBlendMode(outtexture, SDL_BLENDMODE_NONE);
  outwidth = width;
  outheight = height;
  outrgb565 = rgb565;
  return true;
}

void I_VideoDestroyOutput() {
  LoseWindowPixels();
  DestroyDirectTexture();
  if (outtexture) SDL_DestroyTexture(outtexture);
  if (outrenderer) SDL_DestroyRenderer(outrenderer);
  outtexture = nullptr;
  outrenderer = nullptr;
  outwindow = nullptr;
}

bool I_VideoOutputExists() { return outtexture != nullptr; }

namespace {

// A window whose size changed with no event seen yet: the frame leaves its
// pixels before anything asks SDL for the window's surface again.
void CheckWindowPixels() {
  if (!windowpixels) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(pixelswindow, &w, &h);
  if (w != pixelswidth || h != pixelsheight) LoseWindowPixels();
}

}  // namespace

bool I_VideoPresent(const void* pixels, int32_t pitch, int32_t blits) {
  CheckWindowPixels();
  lastblits = 0;
  if (!outtexture || !pixels) return false;
  if (SDL_UpdateTexture(outtexture, nullptr, pixels, pitch) != 0) return false;
  return Show(outtexture, blits);
}

bool I_VideoBeginDirectFrame(uint32_t*& pixels, int32_t& pitch, int32_t& width, int32_t& height, int32_t blits) {
  CheckWindowPixels();
  if (!outrenderer || !outtexture || outrgb565 || directlocked) return false;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(outrenderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return false;
  // Only where the window keeps 0x00RRGGBB words itself: the draw to the
  // window is then a plain copy.
  if (SDL_GetWindowPixelFormat(outwindow) != SDL_PIXELFORMAT_RGB888) return false;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(outrenderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  if (blits == 1) {
    SDL_Surface* ws = SDL_GetWindowSurface(outwindow);
    if (ws && ws->format && ws->format->format == SDL_PIXELFORMAT_RGB888 && ws->w == w && ws->h == h &&
        ws->pitch % 4 == 0 && ws->pitch / 4 >= w && (!SDL_MUSTLOCK(ws) || SDL_LockSurface(ws) == 0) && ws->pixels) {
      directsurface = ws;
      directlocked = true;
      pixels = static_cast<uint32_t*>(ws->pixels);
      pitch = ws->pitch / 4;
      width = w;
      height = h;
      return true;
    }
  }
  if (!directtexture || w != directwidth || h != directheight) {
    DestroyDirectTexture();
    directtexture = SDL_CreateTexture(outrenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!directtexture) return false;
    SDL_SetTextureBlendMode(directtexture, SDL_BLENDMODE_NONE);
    directwidth = w;
    directheight = h;
  }
  void* p = nullptr;
  int bytes = 0;
  if (SDL_LockTexture(directtexture, nullptr, &p, &bytes) != 0) return false;
  if (!p || bytes % 4 != 0 || bytes / 4 < w) {
    SDL_UnlockTexture(directtexture);
    return false;
  }
  directlocked = true;
  pixels = static_cast<uint32_t*>(p);
  pitch = bytes / 4;
  width = w;
  height = h;
  return true;
}

uint32_t* I_VideoWindowPixels(int32_t width, int32_t height, int32_t blits) {
  if (windowpixels) return windowpixels;
  if (!outrenderer || !outtexture || outrgb565 || directlocked || blits != 1 || width <= 0 || height <= 0)
    return nullptr;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(outrenderer, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) return nullptr;
  if (SDL_GetWindowPixelFormat(outwindow) != SDL_PIXELFORMAT_RGB888) return nullptr;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(outrenderer, &w, &h) != 0 || w != width || h != height) return nullptr;
  SDL_Surface* ws = SDL_GetWindowSurface(outwindow);
  if (!ws || !ws->format || ws->format->format != SDL_PIXELFORMAT_RGB888 || ws->w != width || ws->h != height ||
      ws->pitch != width * 4 || SDL_MUSTLOCK(ws) || !ws->pixels)
    return nullptr;
  pixelswindow = outwindow;
  windowpixels = static_cast<uint32_t*>(ws->pixels);
  pixelswidth = width;
  pixelsheight = height;
  return windowpixels;
}

void I_VideoSetWindowPixelsLostHook(void (*hook)()) { pixelslost = hook; }

void I_VideoReleaseWindowPixels() { LoseWindowPixels(); }

bool I_VideoEndDirectFrame(int32_t blits) {
  lastblits = 0;
  if (!directlocked) return false;
  directlocked = false;
  if (directsurface) {
    // The picture is in the window's pixels already: read back for a
    // capture and shown.
    if (SDL_MUSTLOCK(directsurface)) SDL_UnlockSurface(directsurface);
    directsurface = nullptr;
    lastblits = 1;
    Show(nullptr, 0);
    return true;
  }
  if (!directtexture) return false;
  SDL_UnlockTexture(directtexture);
  return Show(directtexture, blits);
}

void I_VideoSetCapture(bool on) {
  capture = on;
  captured.clear();
  capturedw = capturedh = 0;
}

bool I_VideoCaptured(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
  if (captured.empty()) return false;
  pixels = captured;
  width = capturedw;
  height = capturedh;
  return true;
}

int32_t I_VideoLastBlitCount() { return lastblits; }
