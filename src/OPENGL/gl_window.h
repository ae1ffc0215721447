// The OpenGL program's window layer: the program's body, the one window with
// its pixel format and rendering context (created at the graphics step of the
// start-up), full screen and window mode, screen-size changes between frames,
// the frame's presentation and the shut-down of graphics.
//
// Width and height are always gl_screenwidth and gl_screenheight.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

// The program's body: the shared start-up and main loop. Never returns.
[[noreturn]] void GL_Main();
// Registers the OpenGL program's start-up variant and video output with the
// shared engine (before the engine starts).
void GL_RegisterProgram();

void GL_InitGraphics();
void GL_ChangeFullScreen(bool on);
bool GL_SetResolution(int32_t width, int32_t height, bool force);
void GL_RequestResolution(int32_t width, int32_t height);
void GL_RequestDisplayReset();
// The window may get another size than the one asked for: full screen on a
// display without such a mode, or a window sized from outside (a window
// manager, a desktop that maximises it). That size becomes the screen size
// (viewport, 2D screen, projection, view and HUD), at the end of the main
// loop's pass; the configuration file keeps the size the player chose.
void GL_AdoptWindowSize();
// The same at once: a size the window got since the last frame becomes the
// screen size before the next frame is drawn.
void GL_ApplyWindowSize();
void GL_ApplyPendingResolution();
void GL_ResetDisplay();
void GL_SetProjection();
void GL_InitState();
void GL_SetViewport();
void GL_CreateScreenTexture();
void glKillWnd();
// The OpenGL program's I_ShutDownGraphics (the software program's keeps the
// shared name in the resources library).
void GL_ShutDownGraphics();
bool GL_GraphicsActive();

// The 2D screen block: its aligned address and size, and the texture that
// carries it to the window with the texture's size.
extern uint32_t* gl_screenblock;
extern int32_t gl_screenblocksize;
extern GLuint gl_screentexture;
extern int32_t gl_screentexturewidth, gl_screentextureheight;
extern bool gl_lastlinearhud;
// The block of the Part's size; the block is never smaller than the screen
// texture's side squared times 4 bytes.
constexpr int32_t GL_SCREENBLOCKSIZE = 12746752;
// The screen texture for a window of width x height: a square of the 2D
// screen's width (1024, or 512 when the window is narrower), the 2D screen
// in its top rows.
void GL_ScreenTextureSize(int32_t width, int32_t height, int32_t& texwidth, int32_t& texheight);
int32_t GL_ScreenBlockBytes(int32_t texwidth, int32_t texheight);

// What GL_InitGraphics has acquired, for glKillWnd and tests.
struct glacquired_t {
  bool libraries = false;
  bool displaymode = false;  // full screen set on the window
  void* window = nullptr;
  void* context = nullptr;
  bool current = false;
  bool screenblock = false;
  bool screentexture = false;
};
const glacquired_t& GL_Acquired();

// Pending requests of the main loop.
bool GL_ResolutionPending();
bool GL_DisplayResetPending();

// Test seams: GL_InitGraphics behaves as if step `gl_failstep` failed (0:
// none): 3 libraries, 5 display mode, 7 window, 9 pixel format, 11 context,
// 12 making it current.
extern int32_t gl_failstep;
// The window title (version and build text joined by " - ").
std::string GL_WindowTitle();
