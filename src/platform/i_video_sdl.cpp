#include "platform/i_video_sdl.h"

#include <SDL.h>

#include <cstring>

namespace {

bool videoup = false;
Uint32 destroyevent = 0;
void (*eventlistener)(const SDL_Event&) = nullptr;
bool closeends = false;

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

void I_VideoShowMessageBox(const std::string& title, const std::string& text, bool error, void* parent) {
  if (!I_VideoHasDisplay()) return;
  SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, title.c_str(),
                           text.c_str(), static_cast<SDL_Window*>(parent));
}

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
  int rc = 0;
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
  if (outtexture) SDL_DestroyTexture(outtexture);
  outtexture = nullptr;
  if (outrenderer && outwindow != w) {
    SDL_DestroyRenderer(outrenderer);
    outrenderer = nullptr;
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
  outtexture = SDL_CreateTexture(outrenderer, rgb565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_ARGB8888,
                                 SDL_TEXTUREACCESS_STREAMING, width, height);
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
  if (outtexture) SDL_DestroyTexture(outtexture);
  if (outrenderer) SDL_DestroyRenderer(outrenderer);
  outtexture = nullptr;
  outrenderer = nullptr;
  outwindow = nullptr;
}

bool I_VideoOutputExists() { return outtexture != nullptr; }

bool I_VideoPresent(const void* pixels, int32_t pitch, int32_t blits) {
  lastblits = 0;
  if (!outtexture || !pixels) return false;
  if (SDL_UpdateTexture(outtexture, nullptr, pixels, pitch) != 0) return false;
  for (int32_t i = 0; i < blits; i++) {
    if (SDL_RenderCopy(outrenderer, outtexture, nullptr, nullptr) != 0) return false;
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
