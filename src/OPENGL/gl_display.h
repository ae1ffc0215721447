// The OpenGL program's frame: D_Display draws the 3D view into the back
// buffer and everything 2D into the 2D screen (gl_screen.h); the frame
// finish uploads the rows of the 2D screen that changed since the last upload
// into the screen texture, draws it over the scene as one quad and swaps the buffers.
// Also the read-back of the shown frame (bottom row first) for screenshots
// and wipes.
#pragma once

#include <cstdint>
#include <vector>

struct player_t;

// The frame routine that the main loop's tic runners call.
void D_Display();
// The frame finish (the video output's finishupdate); false without a
// window or 2D screen.
bool GL_FinishUpdate();
void GL_CheckWipeStart();
void GL_DrawScreenLayer(bool swap);
void GL_DrawEndScreenLayer();
void GL_DrawWipeLayer();
// Deletes the end screen's and the wipe's textures (the graphics' shut-down,
// while the context is current).
void GL_DeleteLayerTextures();

// I_ReadScreen32: the shown frame, gl_screenwidth x gl_screenheight pixels,
// bottom row first.
void GL_ReadScreen32(uint32_t* buffer);
// Reverses the row order of a width x height buffer in place; the middle row
// of an odd height stays.
void GL_FlipScreenRows(uint32_t* buffer, int32_t width, int32_t height);
// The frame for screenshots: read back, bottom row first.
bool GL_ReadScreenFrame(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

namespace glbuild {

// D_DrawFrame of this program: the 2D part of the frame only.
void D_DrawFrame();
// D_RenderView of this program: -norender fills the view window, else the
// renderer's player view.
void D_RenderView(player_t* player);

}  // namespace glbuild

// The frame finish's state.
struct glframestate_t {
  bool allocated = false;        // the screen texture had its first full upload
  bool endscreenlatch = false;
  bool wiperunning = false;
  int32_t lastfullscreen = -1;
};
extern glframestate_t glframe;
// Starts the frame state again (a new screen texture).
void GL_ResetFrameState();

// What the frame takes from parts of the program that register it; each may
// be null.
struct gldisplayhooks_t {
  // The cross-fade wipe: the start and end pictures read from the frame, one
  // step by the tics gone (true when done), its end, and the picture the
  // wipe layer shows with that picture's texture size.
  void (*wipestartscreen)() = nullptr;
  void (*wipeendscreen)() = nullptr;
  bool (*wipescreenwipe)(int32_t tics) = nullptr;
  void (*wipeexitfade)() = nullptr;
  const uint32_t* (*wipepicture)(int32_t& texwidth, int32_t& texheight) = nullptr;
  // The menu background shading's wipe flag.
  void (*setmenuwipe)(bool running) = nullptr;
  // The end screen's drawer (null: the shared one, onto the 2D screen) and
  // its 1024 x 256 picture (null: the 2D screen is shown instead).
  void (*drawendscreen)() = nullptr;
  const uint32_t* (*endscreenpicture)() = nullptr;
  // The automap drawer of this program (null: the shared one).
  void (*automapdrawer)() = nullptr;
};
extern gldisplayhooks_t gldisplayhooks;
