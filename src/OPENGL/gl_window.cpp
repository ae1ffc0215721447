#include "OPENGL/gl_window.h"

#include <chrono>
#include <cstring>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "Base/mt_utils.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_display.h"
#include "OPENGL/gl_screen.h"
#include "OPENGL/gl_startup.h"
#include "OPENGL/gl_sprites.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_view.h"
#include "game/d_main.h"
#include "game/psi_overlay.h"
#include "platform/i_glvideo.h"
#include "platform/i_video_sdl.h"
#include "resources/i_displaymodes.h"
#include "resources/i_resolution.h"
#include "resources/i_video.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"

uint32_t* gl_screenblock = nullptr;
int32_t gl_screenblocksize = 0;
GLuint gl_screentexture = 0;
int32_t gl_screentexturewidth = 0, gl_screentextureheight = 0;
bool gl_lastlinearhud = true;
int32_t gl_failstep = 0;

// The OpenGL drivers keep some of their start-up allocations for the life of
// the process; a leak check (sanitizer builds) passes over them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa\nleak:libGLX_mesa\nleak:swrast_dri\nleak:libgallium\nleak:libLLVM\n"
         "leak:libglapi\nleak:libGLdispatch\nleak:libEGL.so\nleak:libGL.so\nleak:libGLX.so\nleak:libGLU\n"
         "leak:libX11\nleak:libxcb\nleak:libSDL2\nleak:libdbus\n";
}

namespace {

glacquired_t acquired;
void* screenblockraw = nullptr;
bool startingup = false;

bool pendingsize = false;
int32_t pendingwidth = 0, pendingheight = 0;
// The pending size is the window's own, not one the player asked for.
bool pendingfromwindow = false;
// The window size the player chose (0 x 0: not known yet).
int32_t chosenwidth = 0, chosenheight = 0;
bool pendingreset = false;
// The window size full screen gave last time it was taken as the screen
// size (0 x 0: none).
int32_t adoptedwidth = 0, adoptedheight = 0;

// Fails the start-up: releases what was acquired, then the fatal error.
[[noreturn]] void Fail(const std::string& message) {
  glKillWnd();
  I_Error(message);
}

bool Failing(int32_t step) { return gl_failstep == step; }

// The window's style and placement for the current mode. False with SDL's
// reason.
bool ApplyWindowStyle(std::string& error) {
  if (!acquired.window) return true;
  // A window that leaves full screen takes the size the player chose; the
  // frame finish then adopts it as the screen size.
  int32_t width = gl_screenwidth, height = gl_screenheight;
  if (!gl_fullscreen && acquired.displaymode && chosenwidth > 0 && chosenheight > 0) {
    width = chosenwidth;
    height = chosenheight;
  }
  if (!I_GLSetWindowMode(acquired.window, gl_fullscreen, gl_windowxpos, gl_windowypos, width, height, error))
    return false;
  acquired.displaymode = gl_fullscreen;
  return true;
}

void FreeScreenBlock() {
  if (!acquired.screenblock) return;
  MemFree(screenblockraw, gl_screenblocksize + 65536);
  if (screen32 == gl_screenblock) screen32 = nullptr;
  gl_screenblock = nullptr;
  gl_screenblocksize = 0;
  acquired.screenblock = false;
}

// The 2D screen block, at least the screen texture's side squared times 4
// bytes and never less than the block of the Part.
void AllocateScreenBlock() {
  GL_ScreenTextureSize(gl_screenwidth, gl_screenheight, gl_screentexturewidth, gl_screentextureheight);
  const int32_t need = GL_ScreenBlockBytes(gl_screentexturewidth, gl_screentextureheight);
  if (acquired.screenblock && gl_screenblocksize >= need) {
    std::memset(gl_screenblock, 0, size_t(gl_screenblocksize));
    GL_AttachScreen();
    return;
  }
  FreeScreenBlock();
  int32_t size = need;
  void* aligned = MemAllocAligned(size, 65536, screenblockraw);
  if (!aligned) I_Error(FormatText("GL_InitGraphics(): Can not allocate %d bytes for the screen", need));
  gl_screenblock = static_cast<uint32_t*>(aligned);
  gl_screenblocksize = need;
  acquired.screenblock = true;
  // Transparent black until something is drawn.
  std::memset(gl_screenblock, 0, size_t(gl_screenblocksize));
  GL_AttachScreen();
  // The rule the screen texture's upload relies on.
  if (int64_t(gl_screenblocksize) < int64_t(gl_screentexturewidth) * gl_screentextureheight * 4 ||
      int64_t(gl_screenblocksize) < int64_t(std::max(gl_screentexturewidth, gl_screentextureheight)) *
                                        std::max(gl_screentexturewidth, gl_screentextureheight) * 4)
    I_Error("GL_InitGraphics(): The screen block is smaller than its texture");
}

void DeleteScreenTexture() {
  if (!acquired.screentexture) return;
  gl.DeleteTextures(1, &gl_screentexture);
  gl_screentexture = 0;
  acquired.screentexture = false;
}

}  // namespace

void GL_ScreenTextureSize(int32_t width, int32_t height, int32_t& texwidth, int32_t& texheight) {
  // A square of the 2D screen's width: the 2D screen fills its top rows.
  texwidth = texheight = V_2DScreenSize(width, height).width;
}

int32_t GL_ScreenBlockBytes(int32_t texwidth, int32_t texheight) {
  const int64_t side = std::max(texwidth, texheight);
  return int32_t(std::max<int64_t>(GL_SCREENBLOCKSIZE, side * side * 4));
}

const glacquired_t& GL_Acquired() { return acquired; }
bool GL_ResolutionPending() { return pendingsize; }
bool GL_DisplayResetPending() { return pendingreset; }
bool GL_GraphicsActive() { return acquired.current; }

std::string GL_WindowTitle() { return D_GetVersionText() + " - " + D_GetBuildText(); }

void GL_Main() { D_HektMain(); }

void GL_RegisterProgram() {
  enginehooks_t engine = I_EngineHooks();
  engine.main = GL_Main;
  engine.windowatgraphics = true;
  I_SetEngineHooks(engine);
  videooutput_t output;
  output.initgraphics = GL_InitGraphics;
  output.active = GL_GraphicsActive;
  output.finishupdate = GL_FinishUpdate;
  output.display = D_Display;
  output.applypendingresolution = GL_ApplyPendingResolution;
  output.shutdowngraphics = GL_ShutDownGraphics;
  D_SetVideoOutput(output);
  GL_RegisterStartup();
  GL_RegisterSceneThings();
  GL_Register2DScreen();
  // The renderer's "fullscreen" command changes the window's mode.
  glviewhooks.ChangeFullScreen = GL_ChangeFullScreen;
  m_screenshotsource.read = GL_ReadScreenFrame;
  m_screenshotsource.bottomup = true;
  // The window's close button ends the program in order, as the game's
  // own quit does.
  I_VideoSetCloseEndsProgram(true);
}

void GL_InitGraphics() {
  PrintText("GL_InitGraphics: Initializing OpenGL.\r\n");
  startingup = true;
  chosenwidth = gl_screenwidth;
  chosenheight = gl_screenheight;
  pendingsize = pendingfromwindow = false;
  GL_ResetFrameState();
  I_EnumDisplayModes();

  std::string error;
  if (Failing(3)) error = "the test asked for a failure";
  if (!Failing(3) && I_GLLoadLibraries(error)) {
    acquired.libraries = true;
    const std::vector<std::string> missing = GL_LoadEntryPoints(I_GLGetProcAddress);
    if (!missing.empty()) {
      error = "entry point " + missing.front() + " not found";
      if (missing.size() > 1) error += FormatText(" (and %d more)", int32_t(missing.size() - 1));
    }
  }
  if (!error.empty()) Fail("GL_InitGraphics(): Can not load the OpenGL libraries: " + error);

  // Full screen is set on the window once it exists (GL_ResetDisplay); a
  // mode the display refuses is fatal there.
  if (Failing(5) && gl_fullscreen)
    Fail(FormatText("GL_InitGraphics(): Unable to switch to fullscreen %dx%d!", gl_screenwidth, gl_screenheight));

  I_VideoHideCursor();

  // 32-bit colour, double buffer, stencil 8; depth 24, else 16.
  glpixelformat_t format;
  for (int32_t depth : {24, 16}) {
    format.depthbits = depth;
    error.clear();
    acquired.window = Failing(7) ? nullptr
                                 : I_GLCreateWindow(GL_WindowTitle(), gl_windowxpos, gl_windowypos, gl_screenwidth,
                                                    gl_screenheight, format, error);
    if (!acquired.window) {
      if (depth == 24 && !Failing(7)) continue;
      Fail("GL_InitGraphics(): Unable to create window! " + error);
    }
    mainwindow = acquired.window;
    acquired.context = Failing(11) ? nullptr : I_GLCreateContext(acquired.window, error);
    if (acquired.context) break;
    if (depth == 16 || Failing(11)) Fail("GL_InitGraphics(): Unable to create an OpenGL rendering context " + error);
    I_GLDestroyWindow(acquired.window);
    acquired.window = mainwindow = nullptr;
  }
  if (Failing(12) || !I_GLMakeCurrent(acquired.window, acquired.context, error))
    Fail("GL_InitGraphics(): Unable to activate OpenGL rendering context " + error);
  acquired.current = true;

  const glpixelformat_t granted = I_GLGrantedFormat();
  PrintText(FormatText("GL_InitGraphics: pixel format %d-bit colour, depth %d, stencil %d, %s\r\n", granted.colorbits,
                       granted.depthbits, granted.stencilbits, granted.doublebuffer ? "double buffer" : "single buffer"));
  // A pbuffer (offscreen EGL) has no second buffer; a missing stencil only
  // costs the stencil sky later.
  if (Failing(9) || granted.colorbits < 24 || granted.depthbits < 16)
    Fail("GL_InitGraphics(): Unable to find a suitable pixel format");
  if (granted.stencilbits < 1) I_Warning("GL_InitGraphics(): The pixel format has no stencil buffer\r\n");

  GL_LoadExtensionEntryPoints(I_GLGetProcAddress);
  I_GLShowWindow(acquired.window);

  GL_SetProjection();
  GL_InitState();
  glh_Init();

  AllocateScreenBlock();
  GL_CreateScreenTexture();
  gl_lastlinearhud = gl_linear_hud;
  GL_ResetDisplay();

  GL_RegisterScreenHooks();
  int32_t w = 0, h = 0;
  I_GLWindowSize(acquired.window, w, h);
  // The output window's size ("screenwidth", "screenheight").
  displaywidth = w;
  displayheight = h;
  PrintText(FormatText("GL_InitGraphics: %s, client area %dx%d\r\n", gl_fullscreen ? "full screen" : "window", w, h));
  startingup = false;
}

void GL_ChangeFullScreen(bool on) {
  gl_fullscreen = on;
  std::string error;
  if (ApplyWindowStyle(error)) return;
  if (startingup) {
    if (on) Fail(FormatText("GL_InitGraphics(): Unable to switch to fullscreen %dx%d! %s", gl_screenwidth,
                            gl_screenheight, error));
    Fail("GL_InitGraphics(): Unable to set the window mode " + error);
  }
  if (on) {
    I_Warning("GL_ChangeFullScreen(): Can not change to fullscreen mode\r\n");
  } else {
    I_Warning("GL_ChangeFullScreen(): Can not change to window mode\r\n");
  }
  if (!error.empty()) I_Warning("GL_ChangeFullScreen(): %s\r\n", error);
}

bool GL_SetResolution(int32_t width, int32_t height, bool force) {
  if (!force && width == gl_screenwidth && height == gl_screenheight) return false;
  I_LimitResolution(width, height);
  if (!force && width == gl_screenwidth && height == gl_screenheight) return false;
  MT_WaitAllTasks();
  if (i_automapclose) i_automapclose();
  if (glcompanions.shutdownunderwater) glcompanions.shutdownunderwater();
  gl_screenwidth = soft_screenwidth = width;
  gl_screenheight = soft_screenheight = height;
  displaywidth = width;
  displayheight = height;
  // The 2D screen of the new size (screen 0 follows the block below).
  if (screens[0].data) V_Reinit();
  if (acquired.current) {
    DeleteScreenTexture();
    AllocateScreenBlock();
    GL_CreateScreenTexture();
    GL_ResetFrameState();
    GL_ChangeFullScreen(gl_fullscreen);
    GL_SetProjection();
    GL_InitState();
    GL_SetViewport();
  }
  if (glcompanions.initunderwater) glcompanions.initunderwater();
  if (i_automapreopen) i_automapreopen();
  C_AdjustScreenSize();
  setsizeneeded = true;
  if (overlaydrawer) overlaydrawer->ResizeBuffer();
  return true;
}

void GL_RequestResolution(int32_t width, int32_t height) {
  pendingsize = true;
  pendingfromwindow = false;
  pendingwidth = width;
  pendingheight = height;
}

void GL_RequestDisplayReset() { pendingreset = true; }

void GL_AdoptWindowSize() {
  if (!acquired.window || pendingsize) return;
  int32_t width = 0, height = 0;
  I_GLWindowSize(acquired.window, width, height);
  if (width <= 0 || height <= 0) return;
  if (width == gl_screenwidth && height == gl_screenheight) {
    adoptedwidth = adoptedheight = 0;
    return;
  }
  // A size the resolution limits change is asked for once, not every frame.
  if (width == adoptedwidth && height == adoptedheight) return;
  adoptedwidth = width;
  adoptedheight = height;
  pendingsize = pendingfromwindow = true;
  pendingwidth = width;
  pendingheight = height;
}

namespace {

// The settings of the screen size.
constexpr const char* SIZESETTINGS[] = {"gl_screenwidth", "gl_screenheight", "soft_screenwidth", "soft_screenheight"};

void ApplyPendingSize() {
  if (pendingsize) {
    pendingsize = false;
    if (pendingfromwindow) {
      // The configuration file keeps the size the player chose.
      for (const char* name : SIZESETTINGS) M_KeepSavedValue(name);
    } else {
      int32_t width = pendingwidth, height = pendingheight;
      I_LimitResolution(width, height);
      chosenwidth = width;
      chosenheight = height;
      for (const char* name : SIZESETTINGS) M_ForgetSavedValue(name);
    }
    pendingfromwindow = false;
    GL_SetResolution(pendingwidth, pendingheight, false);
  }
}

}  // namespace

void GL_ApplyWindowSize() {
  GL_AdoptWindowSize();
  if (pendingsize && pendingfromwindow) ApplyPendingSize();
}

void GL_ApplyPendingResolution() {
  ApplyPendingSize();
  if (pendingreset) {
    pendingreset = false;
    GL_ResetDisplay();
  }
}

void GL_ResetDisplay() {
  GL_ChangeFullScreen(gl_fullscreen);
  GL_SetProjection();
  GL_InitState();
  GL_SetViewport();
}

void GL_SetProjection() {
  glh_Viewport(0, 0, gl_screenwidth, gl_screenheight);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.gluPerspective(45.0, double(gl_screenwidth) / double(std::max(gl_screenheight, 1)), 1.0, 100.0);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
}

void GL_InitState() {
  gl.ClearColor(0, 0, 0, 0);
  gl.ShadeModel(GL_SMOOTH);
  gl.ClearDepth(1.0);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LESS);
  gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  gl.Enable(GL_TEXTURE_2D);
}

void GL_SetViewport() { glh_Viewport(0, 0, gl_screenwidth, gl_screenheight); }

void GL_CreateScreenTexture() {
  gl.GenTextures(1, &gl_screentexture);
  acquired.screentexture = true;
  gl.BindTexture(GL_TEXTURE_2D, gl_screentexture);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const GLint filter = gl_linear_hud ? GL_LINEAR : GL_NEAREST;
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  gl.TexImage2D(GL_TEXTURE_2D, 0, 4, gl_screentexturewidth, gl_screentextureheight, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                gl_screenblock);
}

void glKillWnd() {
  if (acquired.displaymode && acquired.window) {
    std::string error;
    const bool was = gl_fullscreen;
    gl_fullscreen = false;
    I_GLSetWindowMode(acquired.window, false, gl_windowxpos, gl_windowypos, gl_screenwidth, gl_screenheight, error);
    gl_fullscreen = was;
    acquired.displaymode = false;
  }
  if (acquired.libraries && acquired.context) {
    std::string error;
    if (acquired.current && !I_GLMakeCurrent(acquired.window, nullptr, error))
      I_Warning("glKillWnd(): Release of DC and RC failed!\r\n");
    acquired.current = false;
    I_GLDeleteContext(acquired.context);
    acquired.context = nullptr;
  }
  acquired.current = false;
  if (acquired.window) {
    if (mainwindow == acquired.window) mainwindow = nullptr;
    I_GLDestroyWindow(acquired.window);
    acquired.window = nullptr;
  }
  if (acquired.libraries) {
    // The libraries stay loaded until the process ends: drivers do not all
    // survive being unloaded and loaded again.
    GL_LoadEntryPoints(nullptr);
    acquired.libraries = false;
  }
}

void GL_ShutDownGraphics() {
  // No background job may still draw into the screen block.
  MT_WaitAllTasks();
  if (acquired.current) {
    if (glcompanions.shutdowntextures) glcompanions.shutdowntextures();
    GL_DeleteLayerTextures();
    DeleteScreenTexture();
  }
  acquired.screentexture = false;
  glKillWnd();
  I_ClearDisplayModes();
  FreeScreenBlock();
}

