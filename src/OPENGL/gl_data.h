// The wall textures, flats and sprite lumps of the OpenGL program: the
// tables play, scripts, switches and animations use by number, read by the
// same rules as the software program's (PNAMES and TEXTURE1..3, the flats
// between the flat markers with FLATINFO sizes, the sprite lumps between the
// sprite markers), but never composed into columns: the texture manager
// (gl_textures.h) builds GL textures from them. Also the colour translations
// and the ripple table the texture manager draws with, and the level's
// precache of lumps. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Base/m_fixed.h"
#include "renderer/r_texturelumps.h"

namespace glbuild {

struct texpatch_t {
  int32_t originx;
  int32_t originy;
  int32_t lump;
};

// One wall texture: upper-case name padded with zero bytes, size in texels,
// the patches in drawing order.
struct texture_t {
  char name[8];
  int16_t width;
  int16_t height;
  int16_t patchcount;
  std::vector<texpatch_t> patches;
};

// The picture a texture or flat number is drawn as (its animation's) is
// kept by gl_animations.h.
struct flat_t {
  char name[8];
  int32_t terrain;
  int32_t lump;
  int32_t sizecode;     // FLATINFO: 0 a 64-unit tile, 1..6 128..4096 units
};

// Texture 0 ("UNUSED-0", a copy of texture 1) stands for "no texture";
// TEXTURE1's entries are numbered from 1.
extern int32_t numtextures;
extern std::vector<texture_t*> textures;
extern std::vector<flat_t*> flats;
extern int32_t numflats;
extern int32_t firstflat, lastflat;
extern int32_t firstspritelump, lastspritelump, numspritelumps;
// The sky texture number of the level (-1 none); set by the sky map set-up.
extern int32_t skytexture;

// Eleven colour-range tables (from the lumps after CR_START, identity
// without them) and three player tables (the green range 112..127 remapped),
// 256 entries each; built by R_InitTranslationsTables.
extern uint8_t colorrangetables[11][256];
extern uint8_t playertranslationtables[3][256];
// Colour variant 0..14 of the texture manager: 0..10 the colour ranges, 11
// none (null), 12..14 the player tables.
const uint8_t* R_VariantTranslation(int32_t variant);

// The ripple offset table: 32 rows of 128 offsets (16.16), a sine of
// amplitude 4.0.
constexpr int32_t RIPPLEROWS = 32;
constexpr int32_t RIPPLEENTRIES = 128;
// Row `row` (taken modulo 32); builds the table on first use.
const int32_t* R_RippleRow(int32_t row);
void R_InitRippleEffects();

// The flat sizes of the size codes (0: 64 .. 6: 4096 texels a side); the
// size code of a size is the shared reader's.
int32_t R_FlatSizeOfCode(int32_t code);
using ::R_FlatSizeCode;

// The renderer's data, in order: the light-boost table (when its owner has
// registered it), textures, flats with FLATINFO, sprite lumps, translation
// tables. Also makes play look texture and flat numbers up in these tables.
void R_InitData();
// The texture records from the texture lumps, each then looked up
// (R_GenerateLookup).
void R_InitTextures();
// Reads the patches of a texture into the zone's cache (tag 101), as the
// look-up of the column tables does in the software build; this build keeps
// no column tables. A texture first shown in play (the other picture of a
// switch, a frame of an animation) so finds its patches in memory.
void R_GenerateLookup(int32_t texnum);
void R_InitFlats();
void R_ParseFlatInfo(std::string_view text);
void R_ParseFlatInfoLumps();
void R_InitSpriteLumps();
void R_InitTranslationsTables();
// Frees the texture, flat and sprite tables.
void R_FreeMemory();

// Loads into the zone's cache (tag 101) the flats, the patches of the
// textures and the sprite frames the level uses, with the software build's
// report lines.
void R_PrecacheLevel();
// A new level: the level's cached records are allocated again.
void R_ResetLevelCaches();

// The lump a flat number currently shows (its animation's); -1 outside.
int32_t R_GetFlatLump(int32_t flat);
int32_t R_FlatNumForName(std::string_view name);
int32_t R_FlatNumForNameOrLump(std::string_view name);
int32_t R_CheckFlatNumForName(std::string_view name);
int32_t R_NewFlatNumForLump(int32_t lump);
std::string R_FlatNameForNum(int32_t flat);
int32_t R_CheckTextureNumForName(std::string_view name);
int32_t R_SafeTextureNumForName(std::string_view name);
int32_t R_TextureNumForName(std::string_view name);
void R_TextureNameForNum(int32_t number, char name[8]);
// The texture's name without the padding ("" outside the table).
std::string R_TextureName(int32_t texture);

// Registers the look-ups above with play (R_InitData does it too); the
// animations register their own entries (gl_animations.h).
void R_RegisterDataHooks();

// What the data needs of the program's other parts, registered by them:
// the custom colormaps' names (wall "textures" of negative numbers), the
// light-boost table, the level's sprite records (R_ResetLevelCaches) and the
// sprite definitions' frames for the precache. Each may be left empty.
struct gldatahooks_t {
  int32_t (*numcustomcolormaps)() = nullptr;
  std::string (*customcolormapname)(int32_t index) = nullptr;
  void (*initlightboosttable)() = nullptr;
  void (*resetlevelcaches)() = nullptr;
  // Sprite definitions: their count, a sprite's frame count, and the lump
  // (counted from the first sprite lump) of a frame's rotation 0..7, -1 for
  // none.
  int32_t (*numspritedefs)() = nullptr;
  int32_t (*spriteframecount)(int32_t sprite) = nullptr;
  int32_t (*spriteframelump)(int32_t sprite, int32_t frame, int32_t rotation) = nullptr;
};
extern gldatahooks_t gldatahooks;

}  // namespace glbuild
