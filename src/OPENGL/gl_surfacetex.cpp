/*
 * Hands wall and flat drawing a texture record, its sizes and its binding, passing each request to
 * the routine registered in glsurfacetextures when there is one. Without it, setup makes a private
 * size record disguised as a gltexture_t, which glh_SurfaceSize reads back, and binding selects GL
 * texture 0. Registered and private records must not be mixed: one made under one regime is
 * misread under the other.
 */
#include "OPENGL/gl_surfacetex.h"

#include <deque>
#include <map>

#include "OPENGL/gl_api.h"
#include "play/d_player.h"
#include "play/p_rendererhooks.h"
#include "renderer/r_geometry.h"

glsurfacetextures_t glsurfacetextures;

namespace {

// The fall-back's records: one per picture, never dereferenced as the
// texture manager's records (only this file reads them).
struct fallback_t {
  glsurfacesize_t size;
};
std::map<int32_t, fallback_t*> wallrecords, flatrecords;
// A deque, because emplace_back at its end leaves earlier elements where they are: the maps and
// the callers keep pointers into it.
std::deque<fallback_t> storage;

gltexture_t* Handle(fallback_t* f) { return reinterpret_cast<gltexture_t*>(f); }

fallback_t* Record(std::map<int32_t, fallback_t*>& table, int32_t key) {
  fallback_t*& f = table[key];
  if (!f) f = &storage.emplace_back();
  return f;
}

}  // namespace

int32_t glh_SurfacePowerOfTwo(int32_t n) {
  int32_t p = 1;
  while (p < n && p < (1 << 30)) p *= 2;
  return p;
}

gltexture_t* glh_SurfaceWallTexture(int32_t texture) {
  if (glsurfacetextures.SetupWallTexture) return glsurfacetextures.SetupWallTexture(texture);
  if (texture <= 0) return nullptr;
  const int32_t w = rendererhooks.R_TextureWidth(texture);
  // The height comes as 16.16 fixed point, so the shift leaves whole texels.
  const int32_t h = rendererhooks.R_TextureHeight(texture) >> 16;
  if (w <= 0 || h <= 0) return nullptr;
  fallback_t* f = Record(wallrecords, texture);
  const int32_t pw = glh_SurfacePowerOfTwo(w), ph = glh_SurfacePowerOfTwo(h);
  // A 64x72 texture gets a 64x128 size and a height fraction of 72 / 128 = 0.5625.
  f->size = {texture, float(pw), float(ph), float(w), float(h), float(h) / float(ph), 1.0f};
  return Handle(f);
}

gltexture_t* glh_SurfaceFlat(int32_t flat) {
  if (glsurfacetextures.SetupFlat) return glsurfacetextures.SetupFlat(flat);
  if (flat < 0) return nullptr;
  fallback_t* f = Record(flatrecords, flat);
  f->size = {rendererhooks.R_FlatLumpNum(flat), 64, 64, 64, 64, 1.0f, 1.0f};
  return Handle(f);
}

glsurfacesize_t glh_SurfaceSize(const gltexture_t* texture) {
  if (!texture) return {};
  if (glsurfacetextures.Size) return glsurfacetextures.Size(texture);
  // Valid only for a pointer that Handle made; the cast undoes the one there.
  return reinterpret_cast<const fallback_t*>(texture)->size;
}

void glh_SurfaceBindWall(gltexture_t* texture) {
  if (glsurfacetextures.BindWallTexture && texture) {
    glsurfacetextures.BindWallTexture(texture);
    return;
  }
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

void glh_SurfaceBindFlat(gltexture_t* texture, int32_t phase) {
  if (glsurfacetextures.BindFlat && texture) {
    glsurfacetextures.BindFlat(texture, phase);
    return;
  }
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

void glh_SurfaceMakeSky(gltexture_t* texture) {
  if (glsurfacetextures.MakeSkyWall && texture) glsurfacetextures.MakeSkyWall(texture);
}

int32_t glh_SurfaceSkyTexture() { return glsurfacetextures.SkyTexture ? glsurfacetextures.SkyTexture() : -1; }

// Reads viewplayer at each call, so nothing is kept between frames.
int32_t glh_ExtraLight() { return viewplayer ? viewplayer->extralight : 0; }
