#include "platform/i_video_sdl.h"

#include <SDL.h>

#include <cstring>

namespace {

bool videoup = false;
Uint32 destroyevent = 0;
void (*eventlistener)(const SDL_Event&) = nullptr;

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
      continue;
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

void I_VideoSetEventListener(void (*listener)(const SDL_Event& event)) { eventlistener = listener; }
