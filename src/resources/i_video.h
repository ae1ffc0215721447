// The screen output of the software-rendered program: the 32-bit frame, the
// conversion of each finished frame into the output's pixel format, its
// presentation in a window or full screen (screen modes 0, 1 and 2), the
// presentation colour table and the read-back of the frame.
#pragma once

#include <cstdint>

// The 32-bit frame: screen width x screen height pixels (blue in the low
// byte), pitch screen width; null outside I_InitGraphics..I_ShutDownGraphics.
extern uint32_t* screen32;
// The 16-bit buffer, present only on a 16-bit desktop.
extern uint16_t* screen16;
// The presentation colour table: gamma(r) << 16 | gamma(g) << 8 | gamma(b).
extern uint32_t blitpalette32[256];
// Colour pairs: entry p0 + 256 * p1 holds the colours of p0 and p1.
extern uint64_t* colorpairs;
// The size of the display mode or window client area the frame goes to.
extern int32_t displaywidth, displayheight;
// Bits per pixel of the desktop (16 or 32 once graphics are up).
extern int32_t desktopdepth;
extern bool systemkeysdisabled;

// Test seams: the desktop depth that the output sees (0: the real one), and
// the routine that sets a window mode (null: the platform's).
extern int32_t i_desktopdepthoverride;
extern bool (*i_setwindowmodehook)(int32_t mode, int32_t width, int32_t height);

void I_InitGraphics();
void I_ShutDownGraphics();
bool I_GraphicsActive();
// Converts and presents the frame; false when the frame was lost.
bool I_FinishUpdate();
void I_ConvertFrame();
// Writes the frame (8-bit through the blit palette, or the 32-bit frame)
// into `out`, w x h pixels `pitch` words apart, each pixel taking the frame
// pixel nearest to its centre.
void I_ScaleFrameInto(uint32_t* out, int32_t pitch, int32_t w, int32_t h);
void I_ChangeFullScreen(int32_t mode);
// Fills screen width x screen height 32-bit pixels with the current frame.
void I_ReadScreen32(uint32_t* buffer);
void I_SetBlitPalette(const uint8_t* palette);
void I_SetPalette(const uint8_t* palette);
void I_InitColorPairs();

// The screen mode in use (soft_fullscreen modulo 3).
int32_t I_ScreenMode();
void I_SetWindowMode(int32_t mode);
void I_DisableSystemKeys();
void I_RestoreSystemKeys();
void I_ClampToDesktop();
void I_ApplyStallFix();
void I_GetWindowPosition();

// The frame's size in pixels and bytes: (width x (height + 20)) rounded down
// to 1024 pixels, times 4.
int32_t I_Frame32Bytes(int32_t width, int32_t height);
