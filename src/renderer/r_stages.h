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

#include "Base/m_fixed.h"
#include "Base/tables.h"

struct player_t;
struct sector_t;
struct subsector_t;
struct visplane_t;
struct vissprite_t;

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
// a texture column (the data itself where nothing needs expanding). The
// posts of a single-patch column are read only up to lumpend, the end of
// the patch lump.
const uint8_t* R_CacheExpandedColumn(const uint8_t* column, int32_t texture, int32_t col, bool composite,
                                     const uint8_t* lumpend = nullptr);
void R_ClearExpandedColumnCache();
// Column expansion on (its normal state) and off (while sky planes and
// masked middle textures draw, which want the raw column).
void R_EnableExpandedColumns();
void R_DisableExpandedColumns();
bool R_ExpandedColumnsEnabled();

// Row (0..31) of the ripple table of liquid flats: 128 offsets in 16.16;
// none while the table is not built (rippling planes then draw still).
const int32_t* R_RippleRow(int32_t row);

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

// Visplanes (the per-frame reset, the plane look-up, the plane drawing and
// the row reset that runs into the next frame) are their own module.
#include "renderer/r_plane.h"

// 3D floors: the clip record of the subsector the walk visits (none
// without a 3D floor), set by R_Project3DFloor (which may replace the floor
// light level); the 3D-floor side of a two-sided wall; the sector of a
// record's subsector; their planes after the walk.
struct clip3dfloor_t;
struct drawseg_t;
extern clip3dfloor_t* cur3dfloor;
void R_Project3DFloor(subsector_t* sub, int16_t* floorlightlevel);
void R_Store3DFloorSide(drawseg_t* ds, sector_t* front, sector_t* back);
const sector_t* R_3DFloorRecordSector(const clip3dfloor_t* record);
void R_Draw3DFloorPlanes();
void R_Draw3DFloorPlanesMultiThread();

// Slopes: the current floor and ceiling slope records of the subsector the
// walk visits (none when not sloped).
extern void* curfloorslope;
extern void* curceilingslope;
void R_PrepareSlopePlanes(subsector_t* sub);
// The wall range of a line drawn with sloped edges.
void R_StoreSlopedWallRange(int32_t start, int32_t stop);

// Sprites, voxels and the masked pass.
void R_ClearSprites();
void R_AddSprites(sector_t* sec);
void R_AddNearbyVoxelThings();
void R_GrowVisSpriteSortBuffers();
void R_SortVisSprites();
void R_PrepareVisSpriteClips();
void R_StopVisSpriteClipPreparation();
void R_DrawMasked();
void R_DrawMaskedMultiThread();
void R_DrawPlayerWeaponSprites();

// Draw-seg buckets.
void R_BuildDrawSegBuckets();
// Sprite clipping by the frame's draw segs: the draw segs in front of the
// sprite give its clip rows where they are still -2, those behind it draw
// their masked ranges first; and the masked ranges left after the sprites.
void R_ClipSpriteByDrawSegs(vissprite_t* spr, int16_t* clipbot, int16_t* cliptop);
void R_DrawRemainingMaskedSegs();

// The 8-bit additive and subtractive tables of an alpha (16.16), indexed
// source * 256 + background; null while there are none.
const uint8_t* R_GetAdditive8Table(int32_t alpha);
const uint8_t* R_GetSubtractive8Table(int32_t alpha);

// The span z-buffer: a wall column of the current column state, and the
// end of frame.
void R_AddWallColumnToZBuffer();
void R_ZBufferEndFrame();

// The open wall-column batches of the seg render loops, by tier (middle,
// lower, upper, then the three of the 3D-floor lower ranges). Until the
// batch drawers are part of the program, a stored column is drawn at once
// through its tier's column drawer and a flush has nothing left to draw.
struct wallcolumnbatch8_t;
struct wallcolumnbatch32_t;
extern wallcolumnbatch8_t* wallcolumnslots8[6];
extern wallcolumnbatch32_t* wallcolumnslots32[6];
void R_StoreWallColumn8(wallcolumnbatch8_t*& slot);
void R_FlushWallColumn8(wallcolumnbatch8_t*& slot);
void R_StoreWallColumn32(wallcolumnbatch32_t*& slot);
void R_FlushWallColumn32(wallcolumnbatch32_t*& slot);

// View moves before the frame: teleport zoom, chase camera, and the
// interpolation skip counter.
void R_TeleportZoomOffset(player_t* player);
void R_AdjustChaseCamera();
void R_InterpolationSkipCountdown();

// 8-bit translucency tables for the current palette; 32-bit colour tables.
void R_UpdateTransparency8Tables();
void R_CalcColorTables32();
void R_CalcColorTables32MultiThread();

// The wall batch threads and the flat queues of the threaded frames.
void R_ClearWallsCache8();
void R_ClearWallsCache32();
void R_RenderMultiThreadWalls8();
void R_RenderMultiThreadWalls32();
void R_WaitWallsRenderThreads8();
void R_WaitWallsRenderThreads32();
void R_RenderMultiThreadFlats8();
void R_RenderMultiThreadFlats32();
void R_RenderMultiThreadFlatsByRows8();
void R_RenderMultiThreadFlatsByRows32();

// The underwater view: the distortion over the finished view, and the
// custom colormap of WATERMAP (-1 when missing).
void R_DrawUnderwaterEffect(player_t* player);
int32_t R_UnderwaterColormap();

// Custom colormaps in use by the frame: the colormap rows and light tables
// of custom colormap cm, and the one active this frame (-1 none).
uint8_t* R_CustomColormapData(int32_t cm);
const uint8_t* (*R_CustomColormapScaleLight(int32_t cm))[48];
const uint8_t* (*R_CustomColormapZLight(int32_t cm))[128];
void R_SetActiveCustomColormap(int32_t cm);

// Sprite definitions: the sprite count, a sprite's frame count, and the
// lump index (counted from firstspritelump) of rotation slot 0..7 of a
// frame, negative when the slot has no picture.
int32_t R_NumSpriteDefs();
int32_t R_SpriteFrameCount(int32_t sprite);
int32_t R_SpriteFrameLump(int32_t sprite, int32_t frame, int32_t rotation);

// High-water marks of the per-frame records kept in level blocks: -1 makes
// the owner allocate them again when first used.
extern int32_t maxclip3dfloorallocated;
extern int32_t maxslopeplaneallocated;
extern int32_t maxvisspriteallocated;
