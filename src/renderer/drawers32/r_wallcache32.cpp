#include "renderer/drawers32/r_wallcache32.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/m_fixed.h"
#include "game/d_net.h"
#include "renderer/drawers32/r_cache32.h"
#include "renderer/drawers32/r_texeltint32.h"
#include "renderer/r_colortables.h"
#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_sky.h"
#include "renderer/r_stages.h"
#include "renderer/walls32/r_wall32.h"
#include "resources/r_2dservices.h"
#include "resources/t_main.h"
#include "resources/v_palette.h"

wallcolumncacheentry_t* wallcolumnbuckets[WALLCOLUMNBUCKETS][WALLCOLUMNSLOTS];

namespace {

// The entry of each slot: a slot's pointer, once set, always names its own.
wallcolumncacheentry_t wallcolumnentries[WALLCOLUMNBUCKETS][WALLCOLUMNSLOTS];

// The texels of the built columns, carved from blocks of TEXELBLOCK texels
// (16 MB, a larger one for a column that needs more); an entry keeps its
// room and takes new room only for a longer column. Blocks go all at once,
// when the cache is cleared.
constexpr int32_t TEXELBLOCK = 4 << 20;
struct texelblock_t {
  texelblock_t* previous;
  int64_t size;  // texels after the header
};
static_assert(sizeof(texelblock_t) % 16 == 0);
texelblock_t* texelblock = nullptr;
int64_t texelsused = 0;

uint32_t* CarveTexels(int32_t count) {
  if (!texelblock || texelsused + count > texelblock->size) {
    const int64_t size = std::max<int64_t>(TEXELBLOCK, count);
    auto* b = static_cast<texelblock_t*>(MemAlloc(int32_t(sizeof(texelblock_t) + size * 4)));
    b->previous = texelblock;
    b->size = size;
    texelblock = b;
    texelsused = 0;
  }
  uint32_t* p = reinterpret_cast<uint32_t*>(texelblock + 1) + texelsused;
  texelsused += count;
  return p;
}

void FreeTexelBlocks() {
  while (texelblock) {
    texelblock_t* b = texelblock;
    texelblock = b->previous;
    void* raw = b;
    MemFree(raw, int32_t(sizeof(texelblock_t) + b->size * 4));
  }
  texelsused = 0;
}

constexpr intptr_t EXTERNAL_UNKNOWN = 0;
constexpr intptr_t EXTERNAL_NONE = 1;
// The largest texture side that an external picture is resampled to.
constexpr int32_t MAXPICTUREEDGE = 4096;

// The hi-res factor of each texture's external picture.
std::vector<int32_t> heightfactors;
// The neighbour column of a blended external column (grown, never shrunk).
std::vector<uint32_t> neighbour;
// The column handed out for a texture number that names no texture.
uint32_t blankcolumn[1025 + 1];

bool ValidTexture(int32_t t) { return t >= 0 && t < numtextures && size_t(t) < textures.size() && textures[size_t(t)]; }

struct lookup_t {
  wallcolumncacheentry_t** bucket;
  int32_t slot;
  bool hit;
  int32_t index;  // the bucket's
};

// The slot of (t, c, f): the first free or stale slot, the one that holds
// the column, or slot 15 of a full bucket.
lookup_t Lookup(int32_t t, int32_t c, int32_t f) {
  const int32_t b = R_WallColumnHash32(t, c, f);
  wallcolumncacheentry_t** bucket = wallcolumnbuckets[b];
  const int32_t key = R_WallColumnKey32(t, c, f);
  for (int32_t s = 0; s < WALLCOLUMNSLOTS; s++) {
    const wallcolumncacheentry_t* e = bucket[s];
    if (!e || e->texture < 0) return {bucket, s, false, b};
    if (e->key == key && e->texture == t && e->column == c && e->frac == f) return {bucket, s, true, b};
  }
  return {bucket, WALLCOLUMNSLOTS - 1, false, b};
}

// The entry of a missed slot, ready to be built: the slot's own for a free
// slot; an entry made current in this tic may still be read by wall batches
// and sky columns waiting to be drawn, which are drawn first.
wallcolumncacheentry_t* Claim(const lookup_t& l) {
  wallcolumncacheentry_t*& e = l.bucket[l.slot];
  if (!e) {
    e = &wallcolumnentries[l.index][l.slot];
    *e = wallcolumncacheentry_t{};
  } else if (e->stamp == gametic) {
    R_DrainWallBatches32();
  }
  columncachemisses++;
  return e;
}

void SetKey(wallcolumncacheentry_t* e, int32_t t, int32_t c, int32_t f) {
  e->key = R_WallColumnKey32(t, c, f);
  e->texture = t;
  e->column = c;
  e->frac = f;
}

void Finish(wallcolumncacheentry_t* e, int32_t t, int32_t k) {
  dc_heightfactor = k;
  e->stamp = gametic;
  dc_source32 = e->texels;
  dc_texheight = texturedrawheight[size_t(t)];
}

std::string TextureName(const texture_t* tex) {
  return std::string(tex->name, std::find(tex->name, tex->name + 8, '\0'));
}

void DestroyPicture(texture_t* tex) {
  if (tex->external > EXTERNAL_NONE) reinterpret_cast<TTexture*>(tex->external)->Destroy();
  tex->external = EXTERNAL_UNKNOWN;
}

// Looks for the texture's external picture once and fits it to the
// texture: k the smallest of 0..3 with 2^k at least the picture's height
// over the texture's (3 when none is), lowered while 2^k times the width or
// height passes 1024; resampled to 2^k times the texture's size, mirrored
// for the sky.
void FindPicture(int32_t t) {
  texture_t* tex = textures[size_t(t)];
  TTexture* pic = T_LoadExternalTexture(TextureName(tex));
  const int32_t w = tex->width, h = tex->height;
  // A texture of no size, or one too large for a resampled picture (a
  // damaged definition), keeps its own columns.
  if (pic && (w <= 0 || h <= 0 || w > MAXPICTUREEDGE || h > MAXPICTUREEDGE)) {
    if (w > MAXPICTUREEDGE || h > MAXPICTUREEDGE)
      I_Warning("R_CacheWallColumn32(): texture %s is too large for its external picture\r\n",
                TextureName(tex).c_str());
    pic->Destroy();
    pic = nullptr;
  }
  if (!pic) {
    tex->external = EXTERNAL_NONE;
    return;
  }
  const int32_t ratio = pic->GetHeight() / h;
  int32_t k = 0;
  while (k < 3 && (1 << k) < ratio) k++;
  while (k > 0 && ((w << k) > 1024 || (h << k) > 1024)) k--;
  pic->ScaleTo(uint16_t(w << k), uint16_t(h << k));
  if (t == skytexture) pic->Mirror();
  if (!pic->GetImage() || pic->GetWidth() == 0 || pic->GetHeight() == 0) {
    pic->Destroy();
    tex->external = EXTERNAL_NONE;
    return;
  }
  tex->external = reinterpret_cast<intptr_t>(pic);
  heightfactors[size_t(t)] = k;
}

// Column x of the picture, n texels from row 0 down: 1-byte pictures
// through their palette tinted by the gamma-corrected palette tint (unless
// a custom colormap is active), others as they stand.
void ReadPictureColumn(TTexture* pic, int32_t x, int32_t n, uint32_t* dest, bool custom) {
  if (pic->GetBytesPerPixel() == 1 && !custom)
    pic->GetColumn32Tinted(x, n, R_GammaTint32(V_GammaRow(), palettetint32 & 0x00FFFFFFu), dest);
  else
    pic->GetColumn32(x, n, dest);
}

void BuildExternal(wallcolumncacheentry_t* e, int32_t t, int32_t c, int32_t f) {
  texture_t* tex = textures[size_t(t)];
  TTexture* pic = reinterpret_cast<TTexture*>(tex->external);
  const int32_t k = heightfactors[size_t(t)];
  int32_t x = PositiveMod(c, tex->width);
  int32_t n = texturedrawheight[size_t(t)];
  int32_t w = dc_subcolumn & 7;
  if (k >= 1) {
    const int32_t d = 1 << k;
    n *= d;
    const int32_t s = (f * d) >> 3;
    x = x * d + s;
    w = f - (8 >> k) * s;
  }
  uint32_t* texels = R_ReserveWallColumn32(e, n);
  const uint32_t* custom = R_CustomColormapColorTable32();
  ReadPictureColumn(pic, x, n, texels, custom != nullptr);
  if (w != 0) {
    if (neighbour.size() < size_t(n)) neighbour.resize(size_t(n));
    ReadPictureColumn(pic, x + 1, n, neighbour.data(), custom != nullptr);
    for (int32_t i = 0; i < n; i++) texels[i] = R_ColorInterpolate32(texels[i], neighbour[size_t(i)], uint32_t(w) * 8192);
  }
  if (pic->GetBytesPerPixel() != 1 || custom) {
    if (custom) R_CustomColormapTexels32(texels, n, custom);
    const uint32_t tint = palettetint32 & 0x00FFFFFFu;
    if (use32bittexturepaletteeffects && tint != 0) {
      if (usegamma > 0)
        R_GammaTexelTint32(texels, n, V_GammaRow(), tint);
      else
        R_AddTexelTint32(texels, n, tint);
    } else if (usegamma > 0) {
      R_GammaTexelTint32(texels, n, V_GammaRow(), 0);
    }
  }
  texels[n] = t == skytexture ? texels[n - 1] : texels[0];
  SetKey(e, t, c, f);
}

void EnsureFactors() {
  if (heightfactors.size() < size_t(numtextures)) heightfactors.resize(size_t(numtextures), 0);
}

}  // namespace

int32_t R_WallColumnHash32(int32_t t, int32_t c, int32_t f) {
  return int32_t((uint32_t(t) * 97u + uint32_t(c) * 3833u + uint32_t(f) * 7867u) & 0x1FFFu);
}

int32_t R_WallColumnKey32(int32_t t, int32_t c, int32_t f) {
  return int32_t(uint32_t(t) + (uint32_t(c) << 15) + (uint32_t(f) << 25));
}

uint32_t* R_ReserveWallColumn32(wallcolumncacheentry_t* e, int32_t n) {
  if (!e->texels || e->capacity < n) {
    e->texels = CarveTexels(n + 1);
    e->capacity = n;
  }
  return e->texels;
}

int32_t R_WallTextureHeightFactor32(int32_t t) {
  return t >= 0 && size_t(t) < heightfactors.size() ? heightfactors[size_t(t)] : 0;
}

bool R_CacheExternalWallColumn32(int32_t t, int32_t c) {
  if (!useexternaltextures) return false;
  EnsureFactors();
  const int32_t f = dc_subcolumnraw & 7;
  const lookup_t l = Lookup(t, c, f);
  if (!l.hit) {
    texture_t* tex = textures[size_t(t)];
    if (tex->external == EXTERNAL_UNKNOWN) FindPicture(t);
    if (tex->external == EXTERNAL_NONE) return false;
    BuildExternal(Claim(l), t, c, f);
  }
  Finish(l.bucket[l.slot], t, heightfactors[size_t(t)]);
  return true;
}

void R_CacheIndexedWallColumn32(int32_t t, int32_t c) {
  EnsureFactors();
  const int32_t f = dc_subcolumn & 7;
  const lookup_t l = Lookup(t, c, f);
  wallcolumncacheentry_t* e = l.bucket[l.slot];
  if (!l.hit) {
    e = Claim(l);
    const uint8_t* p = R_GetTextureColumn(t, c);
    const int32_t n = texturedrawheight[size_t(t)];
    uint32_t* texels = R_ReserveWallColumn32(e, n);
    heightfactors[size_t(t)] = 0;
    if (f == 0) {
      for (int32_t i = 0; i < n; i++) texels[i] = colortable32[p[i]];
    } else {
      const uint8_t* q = R_GetTextureColumn(t, c + 1);
      for (int32_t i = 0; i < n; i++) texels[i] = blendtable32[f][p[i]][q[i]];
    }
    dc_source = p;
    texels[n] = texels[t == skytexture ? std::min(127, n - 1) : 0];
    SetKey(e, t, c, f);
  }
  Finish(e, t, 0);
}

void R_CacheWallColumn32(int32_t texture, int32_t col) {
  R_AssertCacheThread32();
  columncachelookups++;
  if (!ValidTexture(texture) || size_t(texture) >= texturedrawheight.size()) {
    dc_source32 = blankcolumn;
    dc_heightfactor = 0;
    dc_texheight = 128;
    return;
  }
  if (!R_CacheExternalWallColumn32(texture, col)) R_CacheIndexedWallColumn32(texture, col);
}

void R_PrecacheWallTexture32(int32_t texture) { R_CacheWallColumn32(texture, 0); }

void R_InitCachedWallColumns32() {
  for (auto& b : wallcolumnbuckets)
    for (auto*& e : b) e = nullptr;
  FreeTexelBlocks();
}

void R_ResetCachedWallColumns32() {
  for (auto& b : wallcolumnbuckets)
    for (auto* e : b)
      if (e) e->key = e->texture = -1;
}

void R_ClearCachedWallColumns32() {
  // Nothing may still read a texel buffer: workers are waited for.
  R_WaitWallsRenderThreads32();
  for (int32_t t = 0; t < numtextures && size_t(t) < textures.size(); t++)
    if (textures[size_t(t)]) DestroyPicture(textures[size_t(t)]);
  heightfactors.assign(heightfactors.size(), 0);
  for (auto& b : wallcolumnbuckets)
    for (auto*& e : b) e = nullptr;
  FreeTexelBlocks();
}

void R_ShutDownCachedWallColumns32() { R_ClearCachedWallColumns32(); }
