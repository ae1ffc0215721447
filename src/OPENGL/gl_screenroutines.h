// The small shared routines that the OpenGL program runs differently: the
// end screen through a 32-bit picture, the finale's clear of the 2D screen,
// the status bar's palette through the OpenGL palette routines, the script
// overlay in 32-bit colour on the 2D screen with the rows it covers, the
// save menu's thumbnail from the frame read bottom row first, and
// gl_drawsky forced on once the configuration is read.
#pragma once

#include <cstdint>

class TOverlayDrawer;

// The end screen's picture: 1024 x 256 pixels (row stride 1024), of which
// the top-left 640 x 200 are written; null until the first E_DrawEndScreen.
constexpr int32_t GL_ENDSCREENWIDTH = 1024, GL_ENDSCREENHEIGHT = 256;
extern uint32_t* gl_endscreenpicture;

namespace glbuild {

void E_ShowEndScreenPicture(const uint8_t* picture);
void E_FreeEndScreenPicture();
void ZORV_FinaleClearScreen();
void ST_SetPalette(const uint8_t* palette, int32_t number, bool initial);
// Screen rows from the top down to the lowest that shows a drawn pixel of
// the overlay; 0 when nothing is drawn.
int32_t OverlayScaledRowCount(const TOverlayDrawer& drawer);
// That row count in a level, else 0.
int32_t OverlayRowCount();
// The 160 x 100 thumbnail of the view from a frame of width x height read
// bottom row first.
void MN_TakeMenuScreenshot();
void MN_ThumbnailFromFrame(const uint32_t* frame, int32_t width, int32_t height);
void M_DefaultsLoaded();

}  // namespace glbuild

// Reads the frame in the OpenGL buffer bottom row first (width x height
// pixels); the frame display sets it (unset: a read through the function
// table).
extern void (*gl_readframebottomup)(uint32_t* pixels, int32_t width, int32_t height);

void GL_RegisterScreenRoutines();
