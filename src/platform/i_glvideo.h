// The OpenGL window layer over SDL2: the GL and GLU libraries loaded by name,
// the one OpenGL window with its pixel format, the rendering context (a
// compatibility profile), full screen and window mode, the swap interval and
// the buffer swap. Headless runs use SDL_VIDEODRIVER=offscreen (EGL, Mesa's
// llvmpipe) or an X server such as Xvfb.
//
// Window handles are the opaque handles of platform/i_video_sdl.h, so the
// event pump, message boxes and input work on this window as on the
// software program's.
#pragma once

#include <cstdint>
#include <string>

// Loads the OpenGL library (through SDL) and GLU. False with the reason.
bool I_GLLoadLibraries(std::string& error);
void I_GLUnloadLibraries();
// An entry point by name: GL and extension names through SDL, "glu..."
// names from GLU. Null when unknown or before the libraries are loaded.
void* I_GLGetProcAddress(const char* name);

// The pixel format asked for and the one granted.
struct glpixelformat_t {
  int32_t colorbits = 32;  // red + green + blue (+ alpha)
  int32_t alphabits = 0;
  int32_t depthbits = 24;
  int32_t stencilbits = 8;
  bool doublebuffer = true;
};

// Creates the OpenGL window, hidden, with a client area of width x height at
// x, y and the pixel format asked for (32-bit colour, double buffer, depth
// and stencil as given). Null with the reason on failure.
void* I_GLCreateWindow(const std::string& title, int32_t x, int32_t y, int32_t width, int32_t height,
                       const glpixelformat_t& format, std::string& error);
void I_GLDestroyWindow(void* window);
// A compatibility-profile context for the window. Null with the reason.
void* I_GLCreateContext(void* window, std::string& error);
bool I_GLMakeCurrent(void* window, void* context, std::string& error);
void I_GLDeleteContext(void* context);
// What the current context's pixel format holds.
glpixelformat_t I_GLGrantedFormat();

void I_GLShowWindow(void* window);
// Full screen: the desktop's mode when `width` x `height` is the desktop's
// size, else a real mode change to the closest mode of the display. Window
// mode: a framed window whose client area is width x height at x, y. On a
// display without a window manager full screen still gives a window of the
// display's size. False with SDL's reason on any failure.
bool I_GLSetWindowMode(void* window, bool fullscreen, int32_t x, int32_t y, int32_t width, int32_t height,
                       std::string& error);
// Client area and position of the window.
void I_GLWindowSize(void* window, int32_t& width, int32_t& height);
void I_GLWindowPosition(void* window, int32_t& x, int32_t& y);
bool I_GLIsFullScreen(void* window);

// Swap interval: false with the reason when the driver cannot set it.
bool I_GLSetSwapInterval(int32_t interval, std::string& error);
// The current interval; -1 when unknown.
int32_t I_GLGetSwapInterval();
void I_GLSwapWindow(void* window);
