// Full-screen pictures: pictures drawn into the 320 x 200 background screen
// and copied scaled to the frame, larger pictures through a temporary
// background of their own size, and the 4:3 band of wide screens.
#pragma once

#include <cstdint>
#include <string_view>

struct patch_t;
class TTexture;

void V_DrawBackgroundPatch(const patch_t* patch, int32_t size = -1);
void V_DrawBackgroundPatchName(std::string_view name);
void V_DrawBackgroundPatchNum(int32_t lump);
void V_DrawFullScreenPatchName(std::string_view name);
// Draws a picture lump over screen 0 or the frame (the work of
// V_DrawFullScreenPatchName after the lump is found).
void V_DrawFullScreenPatch(const patch_t* patch, int32_t size = -1);
// A texture stretched over the whole 32-bit frame (screen width x screen
// height pixels), nearest texel for each pixel.
void V_DrawTextureStretched32(const TTexture* texture, uint32_t* frame);
// The alpha byte of every pixel V_DrawTextureStretched32 writes: 0 for the
// software frame; the OpenGL program's screen sets 255 (opaque).
extern uint8_t v_stretchedalpha;
// Squeezes screen 0 or the frame into a 4:3 band with black bars, when
// intermissionstretch is on and the screen is wider than 4:3.
void V_PillarboxScreen();
// The bar width s of a W x H screen, 0 when nothing is squeezed.
int32_t V_PillarboxBarWidth(int32_t width, int32_t height);
