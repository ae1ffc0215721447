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
// The true-colour images that replace full-screen picture lumps: one slot
// per lump, loaded once through the texture managers and kept (or marked
// missing) until V_ShutDownExternalImages.
// The slot of the lump of a name (a new empty slot for a lump that has
// none yet); a name without a lump is fatal (W_GetNumForName).
int32_t V_ExternalImageSlot(std::string_view name);
// Draws the slot's image stretched over the 32-bit buffer of the screen
// size; false for a negative slot or a lump without an image.
bool V_DrawExternalImageSlot(int32_t slot, uint32_t* buffer);
bool V_DrawExternalImage(std::string_view name, uint32_t* buffer);
// Empty and free the cache (the texture managers' start-up and shut-down).
void V_InitExternalImages();
void V_ShutDownExternalImages();

// Squeezes screen 0 or the frame into a 4:3 band with black bars, when
// intermissionstretch is on and the screen is wider than 4:3.
void V_PillarboxScreen();
// The bar width s of a W x H screen, 0 when nothing is squeezed.
int32_t V_PillarboxBarWidth(int32_t width, int32_t height);
