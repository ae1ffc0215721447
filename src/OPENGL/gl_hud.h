// The OpenGL program's heads-up text: drawn at the 2D screen's own pixel
// size (one font pixel per 2D screen pixel) instead of scaled from the
// 320 x 200 layout, with positions from the view window converted from
// window pixels, and the height of the rows it drew at the top of the 2D
// screen for the frame display's upload.
#pragma once

#include <cstdint>

struct hutextline_t;

namespace glbuild {

void HULib_DrawTextLine(const hutextline_t& l, bool withcursor);
void HULib_EraseTextLine(hutextline_t& l);
int32_t HU_BottomTextY();
int32_t HU_BottomTextY2();
void HU_DrawFPS();
void HU_DrawDemoProgress();
void HU_Drawer();
// Rows of the 320 x 200 layout at the top of the 2D screen drawn this frame.
int32_t HU_DrawnHeight();
// The bar's length in 320 x 200 units for a demo part (16.16) and a view
// width of the window's width.
int32_t HU_DemoBarLength(int32_t progress, int32_t viewwidth, int32_t windowwidth);

}  // namespace glbuild

void GL_RegisterHud();
