// The texture manager of the OpenGL program: every wall texture, flat,
// patch and sprite frame becomes a GL texture on first use. One record
// (gltexture_t) per source: per wall texture number, and per lump number
// for patches, sprite frames and flats. A record is set up once (sizes,
// offsets, kind) and bound each time it is drawn; the first bind of a
// variant or ripple phase builds its picture in the palette's colours and
// uploads it, with or without mipmaps as the filter mode says. External
// images of the same name replace the lump pictures (gl_external.h).
//
// Typical use:
//   gltexture_t* t = glh_SetupWallTexture(texture, true);   // nil: none
//   glh_BindWallTexture(t);                                 // nil binds 0
//   ... texture coordinates from t->realwidth, t->bufferwidth, t->scale ...
//   glh_SetupFlat(lump, true, flat) / glh_BindFlat(t, -1 or phase 0..31)
//   glh_SetupLumpPatch(lump, true) / glh_BindPatch(t, variant 0..14)
// Code that binds GL textures of its own calls glh_ResetBoundTexture
// first. Main thread only, with the context current.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

// Kinds of a record.
enum : uint8_t {
  GLTEX_NONE = 0,    // created, not set up
  GLTEX_TOOBIG = 1,  // set up, but the picture exceeds the buffer; never bound
  GLTEX_PATCH = 2,   // patch or sprite lump
  GLTEX_WALL = 3,    // wall texture
  GLTEX_FLAT = 4,    // flat
  GLTEX_SKY = 5,     // wall texture shown as sky (set by the walls)
  GLTEX_LIGHT = 6,   // the light texture, a record outside the tables
};

// Colour variants: 0..10 the colour ranges, 11 the plain picture, 12..14
// the player translations.
constexpr int32_t GLTEX_VARIANTS = 15;
constexpr int32_t GLTEX_PLAIN = 11;
constexpr int32_t GLTEX_RIPPLES = 32;

struct gltexture_t {
  int32_t source = 0;  // wall texture number or lump number
  // The part of the power-of-two texture that the picture spans.
  int32_t usedwidth = 0, usedheight = 0;
  int32_t leftoffset = 0, topoffset = 0;
  int32_t pow2width = 0, pow2height = 0;
  int32_t realwidth = 0, realheight = 0;
  // 1.0; for a flat with a FLATINFO size, 64 / its side.
  float scale = 1.0f;
  int32_t bufferwidth = 0, bufferheight = 0;
  int32_t buffersize = 0;  // bytes
  float heightfraction = 0;  // used height / power-of-two height
  GLuint names[GLTEX_VARIANTS] = {};
  GLuint ripplenames[GLTEX_RIPPLES] = {};
  uint8_t kind = GLTEX_NONE;
  uint8_t mipmap = 0;  // may be mipmapped (given at set-up)
  // Pictures uploaded of the record (any variant or phase), and whether
  // one of them has a texel that is not fully opaque (external images
  // count as such).
  uint8_t uploaded = 0, seethrough = 0;
};

// The smallest power of two not below n (1 for n <= 1), at most the
// maximum texture size.
int32_t glh_PowerOfTwoSize(int32_t n);

// The record of a number, created on first request; nil out of range.
gltexture_t* glh_GetWallTextureRecord(int32_t texture);
gltexture_t* glh_GetLumpTextureRecord(int32_t lump);

// Set a record up when it is new and return it; a record already set up is
// returned as it is, whatever the arguments. Nil for numbers out of range,
// texture 0, and lumps that hold no picture.
gltexture_t* glh_SetupWallTexture(int32_t texture, bool mipmapallowed);
gltexture_t* glh_SetupLumpPatch(int32_t lump, bool releasepatch);
gltexture_t* glh_SetupFlat(int32_t lump, bool mipmapallowed, int32_t flat);
// The flat a flat number shows already (after its animation): its own
// lump, mipmaps allowed, its own size code.
gltexture_t* glh_SetupShownFlat(int32_t flat);
// A wall record drawn as sky (kind 5).
void glh_MakeSkyWall(gltexture_t* record);

// Bind the record's texture to GL_TEXTURE_2D, building and uploading it on
// first use. A record of another kind binds texture 0 (a nil wall record
// too; nil patch and flat records bind nothing).
void glh_BindWallTexture(gltexture_t* record);
void glh_BindPatch(gltexture_t* record, int32_t variant);
void glh_BindFlat(gltexture_t* record, int32_t phase);
// Forgets the last bound texture: the next bind calls glBindTexture.
void glh_ResetBoundTexture();

// Uploads what the level shows (not during demo playback).
void glh_PrecacheLevelTextures();

// Delete every GL name of the records of a table and the records; the
// tables stay. ShutDown also frees the tables.
void glh_FreeWallTextures();
void glh_FreeLumpTextures();
void glh_FreeAllTextures();
void glh_ShutDownTextures();
// The free events of the menus and settings: a new filter mode (every
// texture freed, then the mode set) and a change of
// `32bittexturepaletteeffects` (every texture freed).
void glh_ChangeTextureFilter(int32_t mode);
void glh_TexturePaletteEffectsChanged();

// Filter modes 0..5 (GL_NEAREST, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST,
// GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
// GL_LINEAR_MIPMAP_LINEAR). FromSetting upper-cases gl_tex_filter and
// matches it (anything else: 1); Set prints the mode and stores its name.
int32_t glh_TextureFilterFromSetting();
void glh_SetTextureFilter(int32_t mode);
int32_t glh_TextureFilterMode();
bool glh_MipmapsOn();
GLenum glh_TextureFilter();
GLenum glh_MipmapFilter();
const char* glh_TextureFilterName(int32_t mode);

// Picture builders (RGBA buffers of the record's buffer width).
struct patch_t;
void glh_DrawPatchToBuffer(const gltexture_t* record, uint8_t* buffer, const patch_t* patch, int32_t patchlength,
                           int32_t x, int32_t y);
void glh_DrawTranslatedPatchToBuffer(const gltexture_t* record, uint8_t* buffer, const patch_t* patch,
                                     int32_t patchlength, int32_t x, int32_t y, int32_t variant);
void glh_DrawFlatToBuffer(const gltexture_t* record, uint8_t* buffer, const uint8_t* flat, int32_t flatlength,
                          int32_t phase);
void glh_WarpTextureBuffer(uint8_t* buffer, int32_t width, int32_t height, int32_t phase, int32_t bytespertexel);
bool glh_WallTextureHasHoles(const gltexture_t* record);

// The number of GL texture names the records hold (tests, statistics).
int32_t glh_CountTextureNames();
// How many times a table of textures was freed (level set-up, clearcache, a
// new filter): the texture names counted before are gone.
int32_t glh_TextureFreeCount();

// "clearcache, cleartexturecache": every texture freed, the cache tags
// purged, "Texture cache clear".
void glh_CmdClearCache();
// Registers the manager with the start-up (filter from the setting, shut
// down with graphics), the scene (forget the bound texture), the walls and
// flats (gl_surfacetex.h) and the console (clearcache); Unregister takes
// the hooks back (tests).
void glh_RegisterTextureManager();
void glh_UnregisterTextureManager();
