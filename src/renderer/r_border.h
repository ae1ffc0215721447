// Screen services of the software renderer around the 3D view: the player
// colour translations of translated sprites, the border picture around a
// view window narrower than the screen (built into screen 1 when the view
// size or the palette changes, copied onto each frame), filling the view
// window or a run of a screen with one colour, copying runs of the border
// back over the frame, and the disk-busy icon.
#pragma once

#include <cstdint>

// Three tables of 256 palette indexes on a 256-byte boundary: table t maps
// the green ramp 112..127 to 96, 64 and 32 + (i & 15) and leaves every
// other index as it is. A map object's translation number k (1..3) picks
// table k - 1.
extern uint8_t* translationtables;

void R_InitTranslationsTables();
void R_BuildViewBorder();
void R_DrawViewBorder();
void R_FillViewWindow(int32_t color);
void R_FillViewWindowScreen(int32_t screennum, int32_t color);
void R_FillScreenRun(int32_t screennum, int32_t offset, int32_t count, int32_t color);
void R_VideoErase(int32_t offset, int32_t count);
void R_DrawDiskBusy();
// Forgets the disk icon (a new WAD set may bring another).
void R_ResetDiskBusy();
