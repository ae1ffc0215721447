/*
 * Wraps SDL's window and OpenGL calls behind opaque handles, with failures mostly handed back as
 * text. The order is fixed: load the libraries, create the window, create a context for it and
 * make that current. The granted format, the swap interval and the buffer swap then work on the
 * current context. SDL loads OpenGL itself, while GLU is opened here directly.
 */
#include "platform/i_glvideo.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/i_video_sdl.h"

namespace {

bool libraries = false;
// Non-null just while libraries is true, apart from the moment of loading.
void* glu = nullptr;

SDL_Window* Win(void* w) { return static_cast<SDL_Window*>(w); }

}  // namespace

bool I_GLLoadLibraries(std::string& error) {
  if (libraries) return true;
  // SDL needs its video part running before it can load an OpenGL library.
  if (!I_VideoInit(error)) return false;
  if (SDL_GL_LoadLibrary(nullptr) != 0) {
    error = std::string("OpenGL library: ") + SDL_GetError();
    return false;
  }
  glu = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!glu) {
    // dlerror may return null, which must not reach the string.
    const char* why = dlerror();
    error = std::string("GLU library: ") + (why ? why : "libGLU.so.1 not found");
    // Takes back the first half, so a failed load leaves nothing behind and can be tried again.
    SDL_GL_UnloadLibrary();
    return false;
  }
  libraries = true;
  return true;
}

void I_GLUnloadLibraries() {
  if (!libraries) return;
  dlclose(glu);
  glu = nullptr;
  SDL_GL_UnloadLibrary();
  libraries = false;
}

void* I_GLGetProcAddress(const char* name) {
  if (!libraries || !name) return nullptr;
  // The test is case-sensitive: gluPerspective goes to GLU, while glUniform1f, with its capital U,
  // goes to SDL.
  if (std::strncmp(name, "glu", 3) == 0) return dlsym(glu, name);
  return SDL_GL_GetProcAddress(name);
}

void* I_GLCreateWindow(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                       const glpixelformat_t& format, std::string& error) {
  if (!libraries) {
    error = "the OpenGL library is not loaded";
    return nullptr;
  }
  // SDL keeps these attributes globally and reads them when the window is made, so old values are
  // cleared and new ones set before SDL_CreateWindow.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  // Colour depths of 24 and 32 ask for 8 bits a channel, lower ones such as 16 for 5. SDL takes
  // these sizes as minimums, so more may be granted.
  const int channel = format.colorbits >= 24 ? 8 : 5;
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alphabits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthbits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencilbits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doublebuffer ? 1 : 0);
  SDL_Window* w = SDL_CreateWindow(title.c_str(), x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!w) error = SDL_GetError();
  return w;
}

void I_GLDestroyWindow(void* window) {
  if (window) SDL_DestroyWindow(Win(window));
}

void* I_GLCreateContext(void* window, std::string& error) {
  SDL_GLContext c = window ? SDL_GL_CreateContext(Win(window)) : nullptr;
  if (!c) error = window ? SDL_GetError() : "no window";
  return c;
}

bool I_GLMakeCurrent(void* window, void* context, std::string& error) {
  if (SDL_GL_MakeCurrent(Win(window), static_cast<SDL_GLContext>(context)) != 0) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

void I_GLDeleteContext(void* context) {
  if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

// Needs a current context; without one the queries fail and the sizes stay 0.
glpixelformat_t I_GLGrantedFormat() {
  glpixelformat_t f;
  int r = 0, g = 0, b = 0, a = 0, d = 0, s = 0, db = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &d);
  SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &s);
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &db);
  // Alpha counts too: 8 + 8 + 8 with 8 of alpha gives 32, and without alpha 24.
  f.colorbits = r + g + b + a;
  f.alphabits = a;
  f.depthbits = d;
  f.stencilbits = s;
  f.doublebuffer = db != 0;
  return f;
}

void I_GLShowWindow(void* window) {
  if (!window) return;
  SDL_ShowWindow(Win(window));
  SDL_RaiseWindow(Win(window));
}

bool I_GLSetWindowMode(void* window, bool fullscreen, int32_t x, int32_t y, int32_t width, int32_t height,
                       std::string& error) {
  SDL_Window* w = Win(window);
  if (!w) {
    error = "no window";
    return false;
  }
  // Drops text left by earlier calls, so an error reported below belongs to this one.
  SDL_ClearError();
  if (fullscreen) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
      error = SDL_GetError();
      return false;
    }
    // The window takes the mode's size first: a display without a window
    // manager does not resize a window that goes full screen.
    SDL_SetWindowPosition(w, 0, 0);
    int rc;
    if (width == desktop.w && height == desktop.h) {
      SDL_SetWindowSize(w, width, height);
      rc = SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
      SDL_DisplayMode want;
      // A zero format and refresh rate tell SDL that any will do.
      SDL_zero(want);
      want.w = width;
      want.h = height;
      SDL_DisplayMode got;
      // SDL picks a mode at least as large as the one asked for, and returns null when every mode
      // is too small.
      if (!SDL_GetClosestDisplayMode(0, &want, &got)) {
        error = "the display offers no mode near " + std::to_string(width) + "x" + std::to_string(height);
        return false;
      }
      SDL_SetWindowSize(w, got.w, got.h);
      if (got.w == desktop.w && got.h == desktop.h) {
        // The closest mode is the desktop's own: no mode change.
        rc = SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
      } else {
        // The mode must be set before the switch, because real full screen uses the mode stored in
        // the window.
        rc = SDL_SetWindowDisplayMode(w, &got);
        if (rc == 0) rc = SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
      }
    }
    if (rc != 0) {
      error = SDL_GetError();
      return false;
    }
  } else {
    // Full screen is left first, as the size and position set below are meant for the framed
    // window.
    if (SDL_SetWindowFullscreen(w, 0) != 0) {
      error = SDL_GetError();
      return false;
    }
    SDL_SetWindowBordered(w, SDL_TRUE);
    SDL_SetWindowSize(w, width, height);
    SDL_SetWindowPosition(w, x, y);
  }
  // The window was created hidden, so both branches end by showing it.
  SDL_ShowWindow(w);
  return true;
}

void I_GLWindowSize(void* window, int32_t& width, int32_t& height) {
  // Without a window the caller gets 0 x 0 rather than unset values.
  int w = 0, h = 0;
  if (window) SDL_GetWindowSize(Win(window), &w, &h);
  width = w;
  height = h;
}

void I_GLWindowPosition(void* window, int32_t& x, int32_t& y) {
  int ix = 0, iy = 0;
  if (window) SDL_GetWindowPosition(Win(window), &ix, &iy);
  x = ix;
  y = iy;
}

bool I_GLIsFullScreen(void* window) {
  // The desktop kind of full screen contains this same bit, so both kinds count.
  return window && (SDL_GetWindowFlags(Win(window)) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool I_GLSetSwapInterval(int32_t interval, std::string& error) {
  if (SDL_GL_SetSwapInterval(interval) != 0) {
    const char* why = SDL_GetError();
    // SDL may fail without setting any text.
    error = why && *why ? why : "the driver cannot set the swap interval";
    return false;
  }
  return true;
}

int32_t I_GLGetSwapInterval() { return SDL_GL_GetSwapInterval(); }

void I_GLSwapWindow(void* window) {
  if (window) SDL_GL_SwapWindow(Win(window));
}
