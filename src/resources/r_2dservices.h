// What the screens, the palette and the output share with the software
// renderer: its colour-depth flag, colour map, translucency tables, palette
// state, view window, the packed pixel helpers and the routines that
// rebuild its screen-sized state. Both programs link this layer; in the
// software-rendered one the renderer's modules write the state (the detail
// level sets videomode32, the colormap loader colormaps and nearestblack,
// the view size the view window), and the routines of modules that are not
// part of the program yet keep their smallest form here.
#pragma once

#include <cstdint>
#include <vector>

// True while the detail level renders a 32-bit frame: 2D drawing addressed
// to screen 0 then goes into the 32-bit frame.
extern bool videomode32;
// The colour map (rows of 256 indices; row 0 is the patch translation of the
// 2D layer, row 16 its shading row); null until the colour map is loaded.
extern uint8_t* colormaps;
// The palette index nearest to black among 1..255.
extern uint8_t nearestblack;
// The renderer's colour translation (null when none) and its palette.
extern const uint8_t* r_colortranslation;
extern int32_t r_currentpalette;
// The additive tint of the current palette effect (0x00RRGGBB, 0 for
// none), read by the 32-bit texture caches and stretched pictures.
extern uint32_t palettetint32;
// The two palette-changed flags.
extern bool palettetablesdirty;
extern bool borderrebuildneeded;
// Raised after a screen-size rebuild.
extern bool setsizeneeded;
// The 3D view on the screen.
extern int32_t viewwindowx, viewwindowy, viewwidth, viewheight;

// The palette number the status display shows: the renderer's palette and
// the tint of its effect (palettes past 22 are the underwater copies of
// 1..22 and tint as those).
void R_SetPaletteEffect32(int32_t palette);

// The 256 x 256 translucency table of an alpha (16.16; alpha * 8 >> 16
// chooses one of nine), indexed by source * 256 + destination.
const uint8_t* R_GetTransparency8Table(int32_t alpha);
// Packed helpers: false when the processor feature is not used, and the
// caller then runs its own loop.
bool R_3DNowHalveBytes(uint8_t* buffer, int32_t count);
bool R_MMXAddColor32(uint32_t* pixels, uint32_t color, int32_t count);
// Per-channel saturated sum of two 0x00RRGGBB colours (top byte 0).
uint32_t R_ColorAdd32(uint32_t a, uint32_t b);

// Screen-sized renderer state, freed and re-created around a change of the
// screen size.
void R_ShutDownDepthBuffer();
void R_FreeVisplaneBuffers();
void R_FreeSlopePlaneBuffers();
void R_Free3DFloorBuffers();
void R_ShutDownFake3D();
void R_ShutDownUnderwater();
// Frees the renderer's 32-bit caches through the hook the renderer sets at
// start-up (nothing without one).
extern void (*r_clear32cache)();
void R_Clear32Cache();
void R_InitDepthBuffer();
void R_InitUnderwater();
void R_InitFake3D();
// The row offsets of the fuzz drawers: FUZZTABLE offsets of one screen row
// up or down (soft_screenwidth bytes, or pixels in the 32-bit frame), and
// the next one to use, which runs on across columns and frames.
constexpr int32_t FUZZTABLE = 50;
extern int32_t fuzzoffset[FUZZTABLE];
extern int32_t fuzzpos;
void R_InitFuzzTable();
// The sprite no-clip row (-1 for every screen column), grown to the screen
// width.
extern std::vector<int16_t> spritenoclip;
void R_InitSpriteNoClipArray();
