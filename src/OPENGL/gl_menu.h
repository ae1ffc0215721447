// The OpenGL program's menus: the shared menu tree with an OpenGL page and
// its four sub-pages (Models, Voxels, Texture Filtering, Fog) in place of
// the software renderer's Detail page, a shorter Advanced page, a Set Video
// Mode page that switches full screen on and off, Alt+Enter as the
// full-screen switch and the gamma key's palette through the OpenGL
// palette routines.
#pragma once

#include <cstdint>
#include <string>

struct menu_t;

extern menu_t glOpenGLMenu, glModelsMenu, glVoxelsMenu, glTextureFilterMenu, glFogMenu;

// Registers the menu variant with the shared menus (before the engine starts).
void GL_RegisterMenus();
// Rebuilds the display pages of the shared tree (after M_InitMenus built it).
void GL_BuildMenuPages();

void M_SwitchFullScreenGL(int32_t choice = 0);
void M_ChangeVoxelOptimization(int32_t choice = 0);
void M_ChangeTextureFiltering(int32_t choice = 0);
// Direction 0 left, else right; the setting is kept within 25..500.
void M_ChangeFogDensity(int32_t direction, int32_t& setting);
void M_ChangeNormalFogDensity(int32_t direction);
void M_ChangeWhiteFogDensity(int32_t direction);
void M_ChangeUnderwaterFogDensity(int32_t direction);
// The slider position 0..19 of a density.
int32_t M_FogDensitySliderPos(int32_t value);
void M_ApplyVideoModeGL(int32_t choice = 0);
void M_OpenSetVideoModeGL(int32_t choice = 0);
// The gamma key's palette: the output and 2D colour tables from PLAYPAL.
void M_SetGammaPaletteGL();
void M_ToggleFullScreenKey();

void M_DrawDisplaySetVideoMode();
void M_DrawDisplayVoxelsOptions();
void M_DrawDisplayTextureFilterOptions();
void M_DrawDisplayFogOptions();
