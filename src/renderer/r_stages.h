// Routines of the software renderer that other modules own (fake 3D look,
// custom colormaps, the 32-bit caches, walls, planes, sprites, 3D floors and
// the full-view effects). Until those modules are part of the program each
// is a stand-in in r_stagestandins.cpp that does nothing (or gives the
// neutral value), so that the start-up, the view size and every frame run
// their fixed order of stages; a module that builds one moves it into its
// own file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct player_t;

// Fake 3D look up and down: the zoom of the field of view at the player's
// pitch (1.0 without fake 3D).
double R_Fake3DZoomFactor(const player_t* player);
void R_Fake3DSetupPitch(const player_t* player);
void R_Fake3DSetupClip(const player_t* player);
void R_Fake3DApply();
void R_WaitFake3DThread();

// Custom colormaps and the underwater view.
void R_UpdateCustomColormapLightTables();

// The 32-bit caches.
void R_ResetCachedFlats32();
void R_Reset32Cache();

// The light-boost halo of the software lights: the "lightboostfactor"
// command.
void Cmd_lightboostfactor(const std::string& parm, const std::string&);

// Custom colormaps: their count, names, and whether a texture name names
// one.
int32_t R_NumCustomColormaps();
std::string R_CustomColormapName(int32_t index);
bool R_IsCustomColormapName(std::string_view name);

// The expanded-column cache of the column drawers: the column to draw for
// a texture column (the data itself while nothing is cached).
const uint8_t* R_CacheExpandedColumn(const uint8_t* column, int32_t texture, int32_t col, bool composite);
void R_ClearExpandedColumnCache();

// The 32-bit wall-column and flat caches.
void R_CacheWallColumn32(int32_t texture, int32_t col);
void R_CacheFlat32(int32_t flat);
void R_PrecacheWallTexture32(int32_t texture);
void R_PrecacheFlat32(int32_t flat);
// The size code 0..6 of a flat lump by its length (4096 << 2k bytes), 0 for
// other lengths and for flats whose size FLATINFO gives.
int32_t R_FlatSizeCodeOfLump(int32_t flat, int32_t length);

// FLATINFO sizes and the terrain kind of a flat name.
void R_ParseFlatInfoLumps();
int32_t P_TerrainTypeForName(std::string_view name);
