// The display modes of the primary display, sorted by width then height, and
// the choice of the output size for a screen mode.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/i_video_sdl.h"

extern std::vector<videomode_t> displaymodes;
// Where the modes come from: the i-th mode of the primary display, false
// past the last (the platform's list unless a test replaces it).
extern bool (*I_DisplayModeSource)(int32_t index, videomode_t& mode);

void I_EnumDisplayModes();
void I_ClearDisplayModes();
int32_t I_NumDisplayModes();
int32_t I_FindDisplayMode(int32_t width, int32_t height);
bool I_DisplayModeExists(int32_t width, int32_t height);
int32_t I_NearestDisplayMode(int32_t width, int32_t height);
// The nearest by the same distance, passing over one index (-1: none).
int32_t I_NearestDisplayModeExcept(int32_t width, int32_t height, int32_t except);
// Sets displaywidth x displayheight for a screen mode: the desktop's size
// for 0, the screen size for a window (2), the listed mode nearest to the
// screen size for exclusive full screen (1).
void I_SelectDisplayMode(int32_t mode);
