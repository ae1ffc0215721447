// What the walls and flats ask of the texture manager: a record for a wall
// texture or a flat (after the animation translation), the sizes its texture
// coordinates are computed from, and its binding. The texture manager
// registers its routines here; until it does, the fall-back below gives each
// picture the sizes of the texture tables and binds nothing, so that walls
// and flats are drawn in their light colours without pictures.
#pragma once

#include <cstdint>

struct gltexture_t;

struct glsurfacesize_t {
  int32_t source = 0;                // the wall texture number or flat lump
  float width = 0, height = 0;       // the upload buffer; texture coordinates are in these units
  float realwidth = 0, realheight = 0;
  float heightfraction = 1;          // used height / power-of-two height
  float scale = 1;                   // flats: 64 / the side of the flat's size code
  // Each picture bound of it so far has full alpha in every texel (false
  // before the first bind): drawn with an alpha of 1, its fragments all
  // pass the alpha test.
  bool opaque = false;
};

struct glsurfacetextures_t {
  // Nil for texture 0 or a number out of range.
  gltexture_t* (*SetupWallTexture)(int32_t texture) = nullptr;
  // By flat number (its lump is the texture manager's business); nil when
  // the flat has no picture.
  gltexture_t* (*SetupFlat)(int32_t flat) = nullptr;
  glsurfacesize_t (*Size)(const gltexture_t* texture) = nullptr;
  void (*BindWallTexture)(gltexture_t* texture) = nullptr;
  // phase -1: the plain picture, else the ripple phase 0..31.
  void (*BindFlat)(gltexture_t* texture, int32_t phase) = nullptr;
  // Marks a wall texture's record as shown as sky.
  void (*MakeSkyWall)(gltexture_t* texture) = nullptr;
  // The level's sky texture number (-1 or 0: none).
  int32_t (*SkyTexture)() = nullptr;
};
extern glsurfacetextures_t glsurfacetextures;

// The routines in use: the registered ones, else the fall-back.
gltexture_t* glh_SurfaceWallTexture(int32_t texture);
gltexture_t* glh_SurfaceFlat(int32_t flat);
glsurfacesize_t glh_SurfaceSize(const gltexture_t* texture);
void glh_SurfaceBindWall(gltexture_t* texture);
void glh_SurfaceBindFlat(gltexture_t* texture, int32_t phase);
void glh_SurfaceMakeSky(gltexture_t* texture);
int32_t glh_SurfaceSkyTexture();
// The smallest power of two not below n (1 for n <= 1).
int32_t glh_SurfacePowerOfTwo(int32_t n);

// The extra light of the view player's weapon flash (0 without a player).
int32_t glh_ExtraLight();
