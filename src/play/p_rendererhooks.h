// What play asks of the renderer during level set-up and play. Play lives
// in the libraries that both programs link, the renderer only in the program
// that draws with it, so play never calls renderer routines directly: it
// calls them through this table. The program registers its renderer's
// routines at start-up with P_SetRendererHooks; every entry it leaves empty
// keeps the default below.
//
// Defaults: texture and flat numbers come from name tables of their own
// (flats: the lumps between F_START and F_END in directory order; textures:
// the entries of TEXTURE1, TEXTURE2 and TEXTURE3 in that order, the first
// entry being number 0, "no texture"); no custom colormaps; the point
// look-up walks the BSP tree; the cache, precache and height-range entries
// do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Base/m_fixed.h"

struct subsector_t;

struct rendererhooks_t {
  // Flat number of a name; an unknown name gives the flat "-NO-FLAT", and
  // without it the game stops with "R_FlatNumForName(): %s not found!".
  int32_t (*R_FlatNumForName)(std::string_view name) = nullptr;
  // 0 for names starting with "-", -1 for unknown names.
  int32_t (*R_CheckTextureNumForName)(std::string_view name) = nullptr;
  // An unknown name is an error.
  int32_t (*R_TextureNumForName)(std::string_view name) = nullptr;
  // 0 for names starting with "-" and, with a warning, for unknown names.
  int32_t (*R_SafeTextureNumForName)(std::string_view name) = nullptr;
  // Index of the custom colormap of that name, -1 when none.
  int32_t (*R_CustomColormapForName)(std::string_view name) = nullptr;
  // Flat number of a name, -1 when no flat or lump has it.
  int32_t (*R_CheckFlatNumForName)(std::string_view name) = nullptr;
  // The name of a flat number ("" outside the table).
  std::string (*R_FlatNameForNum)(int32_t flat) = nullptr;
  // The name of a texture number: "-" for 0, a custom colormap's name for
  // the complement of its index, zero-padded to 8 characters.
  void (*R_TextureNameForNum)(int32_t number, char name[8]) = nullptr;
  // The height of a texture (16.16) by number; 0 for numbers outside the
  // table.
  fixed_t (*R_TextureHeight)(int32_t texture) = nullptr;
  // The width of a texture in texels by number; 0 outside the table.
  int32_t (*R_TextureWidth)(int32_t texture) = nullptr;
  // The subsector that contains the point; never nil once a level is set up.
  subsector_t* (*R_PointInSubsector)(fixed_t x, fixed_t y) = nullptr;
  // Level set-up: before the previous level's memory is freed, the
  // renderer's background work that still reads it ends.
  void (*R_JoinFrameTasks)() = nullptr;
  // Level set-up: after the previous level's memory is freed.
  void (*R_ResetLevelCaches)() = nullptr;
  // Level set-up: after the lines are grouped.
  void (*R_CalcLevelHeightRange)() = nullptr;
  void (*R_CalcSegLengths)() = nullptr;
  // Level set-up: the point-in-subsector grid, once the geometry is final.
  void (*R_PrecalcPointInSubSector)() = nullptr;
  // Level set-up, near its end.
  void (*R_Clear32Cache)() = nullptr;
  void (*R_PrecacheLevel)() = nullptr;
  // The view point of the last frame drawn (nothing: no renderer keeps one).
  void (*R_GetViewPoint)(fixed_t& x, fixed_t& y) = nullptr;
  void (*R_SetInterpolateSkipTics)(int32_t tics) = nullptr;
  // Play's start-up: the sprite definitions from the sprite name table.
  void (*R_InitSprites)() = nullptr;
  // Animations: the picture a texture or a flat number is drawn as; numbers
  // outside the tables are ignored.
  void (*R_SetTextureTranslation)(int32_t texture, int32_t shown) = nullptr;
  void (*R_SetFlatTranslation)(int32_t flat, int32_t shown) = nullptr;
  // The flat number of a lump, registering the lump as a flat when it is
  // none yet; the lump a flat number was made from (-1 outside the table).
  int32_t (*R_NewFlatNumForLump)(int32_t lump) = nullptr;
  int32_t (*R_FlatLumpNum)(int32_t flat) = nullptr;
};

// The table in use. Never holds a null entry.
extern rendererhooks_t rendererhooks;

// Registers a renderer: its non-null entries replace the current ones.
void P_SetRendererHooks(const rendererhooks_t& hooks);
// Back to the defaults (tests, and programs without a renderer).
void P_ResetRendererHooks();

// The defaults, for a renderer that wants to fall back on one of them.
int32_t P_DefaultFlatNumForName(std::string_view name);
int32_t P_DefaultCheckTextureNumForName(std::string_view name);
int32_t P_DefaultTextureNumForName(std::string_view name);
int32_t P_DefaultSafeTextureNumForName(std::string_view name);
int32_t P_DefaultCheckFlatNumForName(std::string_view name);
std::string P_DefaultFlatNameForNum(int32_t flat);
void P_DefaultTextureNameForNum(int32_t number, char name[8]);
subsector_t* P_DefaultPointInSubsector(fixed_t x, fixed_t y);
fixed_t P_DefaultTextureHeight(int32_t texture);
int32_t P_DefaultTextureWidth(int32_t texture);
int32_t P_DefaultNewFlatNumForLump(int32_t lump);
int32_t P_DefaultFlatLumpNum(int32_t flat);
// The number of entries in the default texture table (number 0, "no
// texture", included) and in the default flat table.
int32_t P_DefaultTextureCount();
int32_t P_DefaultFlatCount();
// What the default translation entries were last given (the number itself
// when nothing was set).
int32_t P_DefaultTextureTranslation(int32_t texture);
int32_t P_DefaultFlatTranslation(int32_t flat);
// Forgets the default name tables; they are rebuilt from the lump
// directory on the next look-up. The default R_ResetLevelCaches does this.
void P_DefaultResetNameTables();
