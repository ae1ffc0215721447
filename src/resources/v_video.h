// The screen buffers and all 2D drawing: seven 8-bit screens in one block,
// the scaling from the 320 x 200 layout to the screen size, rectangle
// copies, picture (patch_t) drawing, shading and raw-picture stretching.
// Drawing addressed to screen 0 goes into the 32-bit frame while the detail
// level renders in 32-bit colour.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int32_t NUMSCREENS = 7;
constexpr int32_t SCREEN_BACKGROUND = 3;

// One screen buffer: size, bytes per pixel and start. A width or height of
// -1 in the built-in table means the screen size.
struct screen_t {
  int32_t width;
  int32_t height;
  int32_t bpp;
  uint8_t* data;
};

extern const screen_t screendefaults[NUMSCREENS];
extern screen_t screens[NUMSCREENS];

// Byte distance between two rows of the 32-bit frame.
extern int32_t screenpitch32;

// Scale tables of the current screen size.
extern int32_t v_columntable[320];
extern int32_t v_rowtable[200];
extern int32_t v_repeatfactor;
// The screen height over 200 when it divides evenly, else 0.
extern int32_t v_repeatfactory;

// The patch translation of 8-bit drawing; null means row 0 of the colour
// map (or no translation before the colour map is loaded).
extern const uint8_t* v_translation;

// A picture lump, read field by field.
struct patch_t {
  int16_t width;
  int16_t height;
  int16_t leftoffset;
  int16_t topoffset;
  int32_t columnofs[1];
};

void V_Init();
void V_ShutDown();
void V_Reinit();
// The screen part of V_Init: fills the current size table for the screen
// size (soft_screenwidth x soft_screenheight), allocates the block and the
// seven start pointers, and builds the scale tables.
void V_AllocScreens();
void V_InitScaleTables();

int32_t V_GetScreensSize(int32_t n);
int32_t V_GetScreenWidth(int32_t n);
int32_t V_GetScreenHeight(int32_t n);
bool V_ScreensDiffer(int32_t a, int32_t b);
bool V_NeedsScaling(int32_t a, int32_t b, bool scale);

int32_t V_ScaleX(int32_t x);
int32_t V_ScaleY(int32_t y);
int32_t V_ScaledWidth(int32_t x, int32_t w);
int32_t V_ScaledHeight(int32_t y, int32_t h);

void V_CopyRect(int32_t srcx, int32_t srcy, int32_t srcscreen, int32_t width, int32_t height, int32_t destx,
                int32_t desty, int32_t destscreen, bool scale);
void V_CopyRectTransparent(int32_t srcx, int32_t srcy, int32_t srcscreen, int32_t width, int32_t height,
                           int32_t destx, int32_t desty, int32_t destscreen, bool scale);
void V_CopyRectBlend(int32_t srcx, int32_t srcy, int32_t srcscreen, int32_t width, int32_t height, int32_t destx,
                     int32_t desty, int32_t destscreen, bool scale, int32_t factor);
void V_ShadeScreen(int32_t screen, int32_t start, int32_t count);
// The same darkening done wholly on the calling thread, without the worker
// pool, so that a thread of its own may shade one part of the frame while
// the main thread shades another.
void V_ShadeScreenSerial(int32_t screen, int32_t start, int32_t count);
void V_CopyScreenTransparent(int32_t srcscreen, int32_t destscreen, int32_t srcstart, int32_t deststart,
                             int32_t count);
void V_ReplaceZeroColor(int32_t screen, int32_t start, int32_t count);

// Picture drawing. `size` is the byte size of the lump; -1 takes it from the
// zone block that holds the picture (unchecked for memory outside the zone).
// A picture whose columns or posts lie outside its bytes draws only what
// lies inside and gives one warning.
void V_DrawPatch(int32_t x, int32_t y, int32_t screen, bool scale, const patch_t* patch, int32_t size = -1);
void V_DrawPatchByName(int32_t x, int32_t y, int32_t screen, bool scale, std::string_view name);
void V_DrawPatchTranslucent(int32_t x, int32_t y, int32_t screen, bool scale, const patch_t* patch,
                            int32_t size = -1);
void V_DrawPatchZoomed(int32_t x, int32_t y, int32_t screen, int32_t zoom, bool scale, const patch_t* patch,
                       int32_t size = -1);

void V_StretchRaw8(const uint8_t* pixels, int32_t width, int32_t height, int32_t screen);
void V_StretchRaw32(const uint8_t* pixels, int32_t width, int32_t height);
void V_DrawRawScreen(const uint8_t* pixels, int32_t width, int32_t height, int32_t screen);
// Resamples a zone-allocated 8-bit picture, replacing the pointer.
void V_ResizeImage8(uint8_t*& image, int32_t width, int32_t height, int32_t newwidth, int32_t newheight);

// The name that warnings give a picture drawn next (the By-name routines set
// it); empty afterwards.
void V_SetPatchName(std::string_view name);
