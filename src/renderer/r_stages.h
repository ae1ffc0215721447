// Routines of the software renderer that the frame sequence calls across
// modules (fake 3D look, custom colormaps, the 32-bit caches, walls, planes,
// sprites, 3D floors and the full-view effects), declared in one place so
// that the start-up, the view size and every frame run their fixed order of
// stages; each module defines its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "play/p_terrain.h"
#include "renderer/r_chasecam.h"
#include "renderer/r_customcolormaps.h"
#include "renderer/r_flatinfo.h"
#include "renderer/r_interpolate.h"
#include "renderer/r_trans8.h"
#include "renderer/r_underwater.h"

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


// The 32-bit caches: the flats' stale mark, and both caches' stale mark.
void R_ResetCachedFlats32();
void R_Reset32Cache();
// The wall-column half of the 32-bit caches: emptied at start-up, marked
// stale, freed with its external pictures, and shut down.
void R_InitCachedWallColumns32();
void R_ResetCachedWallColumns32();
void R_ClearCachedWallColumns32();
void R_ShutDownCachedWallColumns32();
// The 32768 colours of the active custom colormap by 5-bit red, green and
// blue ((r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)); null when none is
// active.
const uint32_t* R_CustomColormapColorTable32();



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

// Visplanes (the per-frame reset, the plane look-up, the plane drawing and
// the row reset that runs into the next frame) are their own module.
#include "renderer/r_plane.h"

// 3D floors, the span z-buffer and the depth buffer are their own modules.
#include "renderer/r_3dfloors.h"
#include "renderer/r_depthbuffer.h"
#include "renderer/r_zbuffer.h"

// Slopes and the fake 3D look are their own modules.
#include "renderer/r_fake3d.h"
#include "renderer/r_slopes.h"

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
