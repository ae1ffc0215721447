/*
 * Turns wall textures, patch lumps and flats into GL textures on demand and keeps their names in
 * one record per wall texture or lump. A setup call fills in a record's sizes and kind without
 * touching GL; a bind call then reuses the stored name, takes an external replacement, or paints
 * the picture into an RGBA buffer and uploads it. Both steps depend on the filter state, so a
 * filter change has to drop the records first. The last bound record is remembered to skip
 * repeated binds, and code that binds by other means must reset it. Registration plugs these
 * routines into the renderer's hook tables.
 */
#include "OPENGL/gl_textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/z_memmgr.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_animations.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_external.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_surfacetex.h"
#include "actordef/info.h"
#include "game/g_game.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_mobj_h.h"
#include "play/p_pspr.h"
#include "play/p_tick.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

using namespace glbuild;

namespace {

// One record pointer per wall texture number and per lump number; each
// table is allocated when first needed.
std::vector<gltexture_t*> walltable;
// Shared by patches and flats: whichever setup reaches a lump first fixes its kind, and the other
// setup then returns that record unchanged, which its own bind answers with texture 0.
std::vector<gltexture_t*> lumptable;
bool walltableready = false, lumptableready = false;
// Goes up by one per table freed, so glh_FreeAllTextures adds two. A holder of record pointers can
// compare counts to learn that they may be gone.
int32_t freecount = 0;

// The filter state.
int32_t filtermode = 1;
bool mipmapson = false;
GLenum texturefilter = GL_LINEAR;
GLenum mipmapfilter = GL_LINEAR;

// The last bound texture.
struct lastbound_t {
  const gltexture_t* record = nullptr;
  // Walls and flats use -1 here, patches their variant number; phase is -1 for anything but a
  // rippled flat. A bind is skipped only when all three fields match.
  int32_t variant = -1;
  int32_t phase = -1;
};
lastbound_t lastbound;

struct filtermode_t {
  const char* name;
  bool mipmaps;
  GLenum texture, mipmap;
};
// The index is the mode number. glh_TextureFilterFromSetting and glh_SetTextureFilter rely on this
// order, the latter also on 0 and 1 being the plain nearest and linear entries.
constexpr filtermode_t filtermodes[6] = {
    {"GL_NEAREST", false, GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", false, GL_LINEAR, GL_LINEAR},
    {"GL_LINEAR_MIPMAP_NEAREST", true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
    {"GL_NEAREST_MIPMAP_NEAREST", true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
    {"GL_NEAREST_MIPMAP_LINEAR", true, GL_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
    {"GL_LINEAR_MIPMAP_LINEAR", true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
};

// Depends on the current filter as well as the record, so the answer for an existing record can
// change when mipmapson does.
bool Mipmapped(const gltexture_t* r) { return r->mipmap && mipmapson; }

// The first palette's colours (0x00RRGGBB), built once.
const uint32_t* Palette() {
  if (!palettergb) V_InitPaletteRGB();
  return palettergb;
}

// Written byte by byte in the order R, G, B, A that GL_RGBA with GL_UNSIGNED_BYTE expects,
// whatever the machine's byte order. Full alpha marks the texel as covered; texels not written
// keep the zero alpha of the fresh buffer.
void PutTexel(uint8_t* t, uint32_t c) {
  t[0] = uint8_t(c >> 16);
  t[1] = uint8_t(c >> 8);
  t[2] = uint8_t(c);
  t[3] = 255;
}

// Little-endian and signed: the bytes FF FF give -1, which lets PictureFits refuse a negative
// width.
int32_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
int32_t Get32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The bytes of a picture that W_CacheSpriteNum or W_CacheLumpNum gave: the
// lump's length for a lump read as it stands, the block's size for a
// picture converted from an image.
int32_t PictureLength(int32_t lump, const void* data) {
  if (!data) return 0;
  // Reads the memory manager's header of the block, so data must be the start of a block it handed
  // out and not a pointer into one.
  const int32_t block = TMemManager::Header(const_cast<void*>(data))->size;
  const int32_t length = W_LumpLength(lump);
  // The block may exceed the lump by up to 256 bytes and still count as the raw lump. For a lump
  // of 1000 bytes, a block of 1100 gives 1000, while one of 5000 is taken as a converted picture
  // and gives 5000.
  return block >= length && block <= length + 256 ? length : block;
}

// Walks the posts of one patch column with the tall-patch rule, each post
// checked against the picture's length. f(first row, texels, count).
template <class F>
void WalkColumn(const uint8_t* pic, int32_t length, int32_t column, F&& f) {
  // The column offsets follow the 8-byte header, four bytes each. PictureFits must have accepted
  // the picture first, since this read is not checked here. 64 bits keep the sums below from
  // overflowing on a wild offset.
  int64_t ofs = Get32(pic + 8 + 4 * column);
  int32_t top = 0;
  bool tall = false;
  for (;;) {
    // Each post moves ofs on by at least 4, so a column without its 255 end mark still stops here.
    if (ofs < 0 || ofs >= length) return;
    const int32_t delta = pic[ofs];
    if (delta == 255) return;
    if (ofs + 3 > length) return;
    const int32_t count = pic[ofs + 1];
    if (ofs + 3 + count > length) return;
    top += delta;
    // A post is its row delta, its count, a pad byte, the texels and another pad byte: texels
    // start at +3 and the next post at 4 + count. The last pad byte may be missing, as only the
    // texels are checked.
    const int64_t next = ofs + 4 + count;
    const bool drawn = f(top, pic + ofs + 3, count);
    if (!drawn) {
      top = 0;
    } else if (!tall) {
      // While deltas rise they are absolute rows, so top goes back to 0 after each post. The first
      // delta that does not rise makes the column tall, and from there deltas add up: 0, 100, 200,
      // 254, 50 gives rows 0, 100, 200, 254 and 304. A next post beyond the picture counts as the
      // end mark 255.
      const int32_t nextdelta = next >= 0 && next < length ? pic[next] : 255;
      if (delta < nextdelta)
        top = 0;
      else
        tall = true;
    }
    ofs = next;
  }
}

// A picture header that fits its length: width columns of offsets.
bool PictureFits(const uint8_t* pic, int32_t length) {
  if (!pic || length < 8) return false;
  const int32_t width = Get16(pic);
  // Widened to 64 bits before the sum. A picture 64 wide needs at least 8 + 256 = 264 bytes; the
  // posts themselves are checked later by WalkColumn.
  return width >= 0 && 8 + int64_t(width) * 4 <= length;
}

void DrawPatch(const gltexture_t* r, uint8_t* buffer, const uint8_t* pic, int32_t length, int32_t x, int32_t y,
               const uint8_t* translation) {
  // A picture that fails the check draws nothing, leaving whatever the buffer already holds.
  if (!PictureFits(pic, length)) return;
  const uint32_t* pal = Palette();
  const int32_t width = Get16(pic);
  // Clipped to both the picture and the buffer, because either can be the smaller: the buffer is
  // larger when padded to a power of two and smaller when the picture exceeds the texture limit.
  const int32_t maxw = std::min(r->realwidth, r->bufferwidth);
  const int32_t maxh = std::min(r->realheight, r->bufferheight);
  for (int32_t c = 0; c < width; c++) {
    const int32_t dx = x + c;
    if (dx < 0 || dx >= maxw) continue;
    WalkColumn(pic, length, c, [&](int32_t top, const uint8_t* texels, int32_t count) {
      const int32_t first = top + y;
      // A post wholly above or below the picture reports false, which makes WalkColumn restart its
      // row count. One partly outside is drawn with its outer rows skipped.
      if (first >= r->realheight || first + count <= 0) return false;
      for (int32_t i = 0; i < count; i++) {
        const int32_t row = first + i;
        if (row < 0 || row >= maxh) continue;
        const uint8_t index = translation ? translation[texels[i]] : texels[i];
        PutTexel(buffer + (size_t(row) * size_t(r->bufferwidth) + size_t(dx)) * 4, pal[index]);
      }
      return true;
    });
  }
}

void EnsureWallTable() {
  if (!walltableready) {
    walltable.assign(size_t(std::max(numtextures, 0)), nullptr);
    walltableready = true;
  } else if (walltable.size() < size_t(std::max(numtextures, 0))) {
    // Growing moves only the slots. The records are separate heap objects, so pointers already
    // handed out stay valid.
    walltable.resize(size_t(numtextures), nullptr);
  }
}

// The lump table grows with the lump directory (lumps added at run time).
void EnsureLumpTable() {
  const size_t n = size_t(std::max(W_NumLumps(), 0));
  if (!lumptableready) {
    lumptable.assign(n, nullptr);
    lumptableready = true;
  } else if (lumptable.size() < n) {
    lumptable.resize(n, nullptr);
  }
}

// Zeroing each name lets a later bind build the texture again. Any name that is set needs a
// current GL context here.
void DeleteNames(gltexture_t* r) {
  for (GLuint& n : r->names)
    if (n) {
      gl.DeleteTextures(1, &n);
      n = 0;
    }
  for (GLuint& n : r->ripplenames)
    if (n) {
      gl.DeleteTextures(1, &n);
      n = 0;
    }
}

// Deletes the records themselves, so every pointer a caller still holds to one of them dangles
// afterwards. The table keeps its length, and the empty slots get new records at the next setup.
void FreeTable(std::vector<gltexture_t*>& table) {
  freecount++;
  for (gltexture_t*& r : table) {
    if (!r) continue;
    DeleteNames(r);
    delete r;
    r = nullptr;
  }
  // Needed because a new record may be allocated at the old address: the bind would take it for
  // the one already bound and return without binding.
  lastbound = {};
}

// Sizes, kind and buffer of a record whose real size is set.
void SizeRecord(gltexture_t* r, uint8_t kind) {
  // Callers set kind to GLTEX_TOOBIG beforehand; the last line here replaces it only if the whole
  // picture fits the buffer.
  const int32_t pw = glh_PowerOfTwoSize(r->realwidth), ph = glh_PowerOfTwoSize(r->realheight);
  r->pow2width = pw;
  r->pow2height = ph;
  // A mipmapped picture is painted at its real size, as gluBuild2DMipmaps scales it to powers of
  // two; others are padded. At 100x72 the padded buffer is 128x128 (65536 bytes) with a height
  // fraction of 72 / 128 = 0.5625, the mipmapped one 100x72 (28800 bytes) with a fraction of 1.
  if (Mipmapped(r)) {
    r->usedwidth = pw;
    r->usedheight = ph;
    r->bufferwidth = r->realwidth;
    r->bufferheight = r->realheight;
  } else {
    r->usedwidth = std::min(r->realwidth, pw);
    r->usedheight = std::min(r->realheight, ph);
    r->bufferwidth = pw;
    r->bufferheight = ph;
  }
  // A picture with no width or height still gets a 1x1 buffer, so the upload has a texel to read.
  r->bufferwidth = std::max(r->bufferwidth, 1);
  r->bufferheight = std::max(r->bufferheight, 1);
  r->buffersize = r->bufferwidth * r->bufferheight * 4;
  r->heightfraction = float(r->usedheight) / float(ph);
  // With mipmaps the buffer is at least the real size, so only an unmipmapped picture can stay
  // GLTEX_TOOBIG.
  if (r->bufferwidth >= r->realwidth && r->bufferheight >= r->realheight) r->kind = kind;
}

// Binds texture 0 and forgets the last bound record.
void BindNone() {
  gl.BindTexture(GL_TEXTURE_2D, 0);
  // Clearing after the caller has set lastbound means a record that can not be shown binds texture
  // 0 anew each time.
  lastbound = {};
}

// The name is a reference into the record, so a newly generated one is stored there for later
// binds. The texture is left bound, which is why the callers need no bind afterwards.
void Upload(const gltexture_t* r, GLuint& name, const uint8_t* buffer, GLint wrap) {
  if (!name) gl.GenTextures(1, &name);
  gl.BindTexture(GL_TEXTURE_2D, name);
  if (Mipmapped(r) && r->kind != GLTEX_PATCH) {
    gl.gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(glh_texformat), r->bufferwidth, r->bufferheight, GL_RGBA,
                         GL_UNSIGNED_BYTE, buffer);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(texturefilter));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(mipmapfilter));
    if (gl_texture_filter_anisotropic) gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 2.0f);
  } else {
    gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(glh_texformat), r->bufferwidth, r->bufferheight, 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, buffer);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(texturefilter));
    // The minifying filter must not be a mipmap one here: only level 0 exists, and GL treats such
    // a texture as incomplete. Setting it is required too, since GL's default is a mipmap filter.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(texturefilter));
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

std::string LumpName(int32_t lump) { return char8tostring(W_GetNameForNum(lump)); }

// Notes a picture uploaded of the record: whether each texel's alpha is
// full. Nil for an external image, which is taken as see-through.
void NotePicture(gltexture_t* r, const uint8_t* buffer) {
  // Nothing here clears seethrough, so one picture with a transparent texel marks the record for
  // all its variants and phases until it is freed.
  r->uploaded = 1;
  if (!buffer) {
    r->seethrough = 1;
    return;
  }
  // Starts at the first alpha byte and steps a texel at a time. The padding counts as well: a wall
  // 100 wide in a buffer 128 wide has zero alpha in the last 28 columns and is marked see-through.
  for (int32_t i = 3; i < r->buffersize && !r->seethrough; i += 4)
    if (buffer[i] != 255) r->seethrough = 1;
}

void BuildWallTexture(gltexture_t* r) {
  std::vector<uint8_t> buffer(size_t(r->buffersize), 0);
  const texture_t* tex = r->source >= 0 && r->source < numtextures ? textures[size_t(r->source)] : nullptr;
  if (tex) {
    // A sky made of a single patch is drawn from the top left corner, ignoring the patch's origin;
    // one built of several patches keeps the origins, which place them relative to each other.
    const bool skyshift = r->source == skytexture && tex->patches.size() == 1 &&
                          (tex->patches[0].originx != 0 || tex->patches[0].originy != 0);
    for (const texpatch_t& p : tex->patches) {
      if (p.lump < 0 || p.lump >= W_NumLumps()) continue;
      // ZT_STATIC holds the lump in memory while it is read; the change to ZT_CACHE below lets the
      // zone reclaim it. Patches are painted in list order, so later ones cover earlier ones.
      const uint8_t* pic = static_cast<const uint8_t*>(W_CacheLumpNum(p.lump, ZT_STATIC));
      DrawPatch(r, buffer.data(), pic, W_LumpLength(p.lump), skyshift ? 0 : p.originx, skyshift ? 0 : p.originy,
                nullptr);
      Z_ChangeTag(const_cast<uint8_t*>(pic), ZT_CACHE);
    }
  }
  NotePicture(r, buffer.data());
  Upload(r, r->names[GLTEX_PLAIN], buffer.data(), GL_REPEAT);
}

void BuildPatch(gltexture_t* r, int32_t variant) {
  std::vector<uint8_t> buffer(size_t(r->buffersize), 0);
  if (r->source >= 0 && r->source < W_NumLumps()) {
    const patch_t* pic = W_CacheSpriteNum(r->source, ZT_STATIC);
    // W_CacheSpriteNum can return a picture converted from an image, so the bounds come from
    // PictureLength and not from the lump's length alone.
    glh_DrawTranslatedPatchToBuffer(r, buffer.data(), pic, PictureLength(r->source, pic), 0, 0, variant);
    if (pic) Z_ChangeTag(const_cast<patch_t*>(pic), ZT_CACHE);
  }
  NotePicture(r, buffer.data());
  // Clamped, unlike walls and flats, so that filtering at one edge does not blend in texels from
  // the opposite edge.
  Upload(r, r->names[variant], buffer.data(), GL_CLAMP);
}

void BuildFlat(gltexture_t* r, int32_t phase) {
  std::vector<uint8_t> buffer(size_t(r->buffersize), 0);
  if (r->source >= 0 && r->source < W_NumLumps()) {
    const uint8_t* flat = static_cast<const uint8_t*>(W_CacheLumpNum(r->source, ZT_STATIC));
    glh_DrawFlatToBuffer(r, buffer.data(), flat, W_LumpLength(r->source), phase);
    Z_ChangeTag(const_cast<uint8_t*>(flat), ZT_CACHE);
  }
  NotePicture(r, buffer.data());
  // Each ripple phase is a texture of its own, built when first bound, so a rippling flat costs
  // one upload per phase and none once all have been shown.
  Upload(r, phase < 0 ? r->names[GLTEX_PLAIN] : r->ripplenames[phase], buffer.data(), GL_REPEAT);
}

// Leaves existing textures alone, unlike glh_ChangeTextureFilter; glh_Init calls it through
// glcompanions while it sets up the GL state.
void SetTextureFilterNow() { glh_SetTextureFilter(glh_TextureFilterFromSetting()); }

}  // namespace

// Rounds up but stops at the driver's limit, so the result can be below n: 100 gives 128, while
// 3000 under a limit of 2048 gives 2048, which SizeRecord then detects. Until glh_Init has read
// the limit, the cap is 1 << 30.
int32_t glh_PowerOfTwoSize(int32_t n) {
  const int32_t max = glh_maxtexturesize > 0 ? glh_maxtexturesize : 1 << 30;
  int32_t p = 1;
  while (p < n && p < max && p < (1 << 30)) p <<= 1;
  return std::min(p, max);
}

// Gives an empty record, not a usable texture: its sizes and kind are filled in by
// glh_SetupWallTexture. The same pointer comes back until the table is freed.
gltexture_t* glh_GetWallTextureRecord(int32_t texture) {
  if (texture < 0 || texture >= numtextures) return nullptr;
  EnsureWallTable();
  gltexture_t*& r = walltable[size_t(texture)];
  if (!r) r = new gltexture_t();
  return r;
}

gltexture_t* glh_GetLumpTextureRecord(int32_t lump) {
  if (lump < 0 || lump >= W_NumLumps()) return nullptr;
  EnsureLumpTable();
  gltexture_t*& r = lumptable[size_t(lump)];
  if (!r) r = new gltexture_t();
  return r;
}

gltexture_t* glh_SetupWallTexture(int32_t texture, bool mipmapallowed) {
  if (texture == 0) return nullptr;
  gltexture_t* r = glh_GetWallTextureRecord(texture);
  // A record is set up once. A later call with another mipmapallowed gets it unchanged, and one
  // that was too large comes back without a second warning.
  if (!r || r->kind != GLTEX_NONE) return r;
  const texture_t* tex = textures[size_t(texture)];
  r->kind = GLTEX_TOOBIG;
  r->source = texture;
  r->mipmap = mipmapallowed;
  r->realwidth = tex->width;
  r->realheight = tex->height;
  r->leftoffset = r->topoffset = 0;
  r->scale = 1.0f;
  SizeRecord(r, GLTEX_WALL);
  if (r->kind == GLTEX_TOOBIG)
    I_Warning(FormatText("glh_SetupWallTexture(): texture %s (%dx%d) is larger than the maximum texture size %d, "
                         "drawn untextured\r\n",
                         R_TextureName(texture), r->realwidth, r->realheight, glh_maxtexturesize));
  return r;
}

// With releasepatch false the patch stays ZT_STATIC, and the caller has to release it. That holds
// only when this call does the setup; a record already filled returns before the lump is cached.
gltexture_t* glh_SetupLumpPatch(int32_t lump, bool releasepatch) {
  gltexture_t* r = glh_GetLumpTextureRecord(lump);
  if (!r || r->kind != GLTEX_NONE) return r;
  const patch_t* pic = W_CacheSpriteNum(lump, ZT_STATIC);
  const int32_t length = PictureLength(lump, pic);
  // The record keeps GLTEX_NONE here, so a broken lump is examined again at each call and the
  // caller gets null each time.
  if (!PictureFits(reinterpret_cast<const uint8_t*>(pic), length)) {
    if (pic) Z_ChangeTag(const_cast<patch_t*>(pic), ZT_CACHE);
    return nullptr;
  }
  r->kind = GLTEX_TOOBIG;
  r->source = lump;
  // Patches go without mipmaps whatever the filter, so they are padded to powers of two and can
  // exceed the texture limit.
  r->mipmap = 0;
  r->realwidth = std::max<int32_t>(pic->width, 0);
  r->realheight = std::max<int32_t>(pic->height, 0);
  r->leftoffset = pic->leftoffset;
  r->topoffset = pic->topoffset;
  r->scale = 1.0f;
  // Has to follow the reads of the header above, since the zone may reclaim the block once it is
  // ZT_CACHE.
  if (releasepatch) Z_ChangeTag(const_cast<patch_t*>(pic), ZT_CACHE);
  SizeRecord(r, GLTEX_PATCH);
  if (r->kind == GLTEX_TOOBIG)
    I_Warning(FormatText("glh_SetupLumpPatch(): picture %s (%dx%d) is larger than the maximum texture size %d, "
                         "drawn untextured\r\n",
                         LumpName(lump), r->realwidth, r->realheight, glh_maxtexturesize));
  return r;
}

namespace {

// A flat's record; the size code of `sizeflat` (a flat number, or -1) gives
// the scale.
gltexture_t* SetupFlatSized(int32_t lump, bool mipmapallowed, int32_t sizeflat) {
  gltexture_t* r = glh_GetLumpTextureRecord(lump);
  // Flats that share a lump share this record, so the first one set up decides the scale for all.
  if (!r || r->kind != GLTEX_NONE) return r;
  const int32_t length = W_LumpLength(lump);
  // Up to 8192 bytes the side is 64, whether or not the lump holds 4096 bytes. Above that it is
  // the rounded square root: 16384 bytes give 128 and 65536 give 256.
  const int32_t side = length > 8192 ? int32_t(std::lround(std::sqrt(double(length)))) : 64;
  r->kind = GLTEX_TOOBIG;
  r->source = lump;
  r->mipmap = mipmapallowed;
  r->realwidth = r->realheight = side;
  r->leftoffset = r->topoffset = 0;
  r->scale = 1.0f;
  if (sizeflat >= 0 && sizeflat < numflats) {
    const int32_t code = flats[size_t(sizeflat)]->sizecode;
    // Texture coordinates are made for a side of 64, so a size code that stands for 128 gives a
    // scale of 0.5. Other codes keep the scale of 1.
    if (code > 0 && code <= 6) r->scale = 64.0f / float(R_FlatSizeOfCode(code));
  }
  SizeRecord(r, GLTEX_FLAT);
  if (r->kind == GLTEX_TOOBIG)
    I_Warning(FormatText("glh_SetupFlat(): flat %s (%dx%d) is larger than the maximum texture size %d, drawn "
                         "untextured\r\n",
                         LumpName(lump), side, side, glh_maxtexturesize));
  return r;
}

}  // namespace

gltexture_t* glh_SetupFlat(int32_t lump, bool mipmapallowed, int32_t flat) {
  // The animation only picks the flat whose size code is used; the lump is taken as passed in. A
  // translation out of range falls back to the flat itself, and a flat of -1 leaves the scale at
  // 1.
  const int32_t shown = flat >= 0 && flat < numflats ? GL_FlatTranslation(flat) : -1;
  return SetupFlatSized(lump, mipmapallowed, shown >= 0 && shown < numflats ? shown : flat);
}

gltexture_t* glh_SetupShownFlat(int32_t flat) {
  if (flat < 0 || flat >= numflats) return nullptr;
  // Takes the number as it stands, without GL_FlatTranslation, so the caller must pass the flat
  // that is to be shown at this moment.
  return SetupFlatSized(flats[size_t(flat)]->lump, true, flat);
}

void glh_MakeSkyWall(gltexture_t* r) {
  // A record not yet set up or too large is left alone, since a sky kind would make the bind try
  // to draw it.
  if (r && (r->kind == GLTEX_WALL || r->kind == GLTEX_SKY)) r->kind = GLTEX_SKY;
}

void glh_BindWallTexture(gltexture_t* r) {
  // A null record skips this shortcut and goes on to bind texture 0.
  if (lastbound.record == r && r && lastbound.variant == -1 && lastbound.phase == -1) return;
  lastbound = {r, -1, -1};
  if (!r || (r->kind != GLTEX_WALL && r->kind != GLTEX_SKY)) {
    BindNone();
    return;
  }
  if (r->names[GLTEX_PLAIN]) {
    gl.BindTexture(GL_TEXTURE_2D, r->names[GLTEX_PLAIN]);
    return;
  }
  // A replacement takes precedence over the lump's own picture and is asked for only while the
  // record has no name, so a file added later shows up after the textures are freed.
  if (glh_UploadExternalReplacement(r, R_TextureName(r->source), -1)) {
    NotePicture(r, nullptr);
    return;
  }
  BuildWallTexture(r);
}

void glh_BindPatch(gltexture_t* r, int32_t variant) {
  if (!r) return;
  if (variant < 0 || variant >= GLTEX_VARIANTS) variant = GLTEX_PLAIN;
  if (lastbound.record == r && lastbound.variant == variant && lastbound.phase == -1) return;
  lastbound = {r, variant, -1};
  if (r->kind != GLTEX_PATCH) {
    BindNone();
    return;
  }
  if (r->names[variant]) {
    gl.BindTexture(GL_TEXTURE_2D, r->names[variant]);
    return;
  }
  // Translated variants skip the replacement, as the colour translation works on palette indices,
  // which only the patch lump has.
  if (variant == GLTEX_PLAIN && glh_UploadExternalReplacement(r, LumpName(r->source), -1)) {
    NotePicture(r, nullptr);
    return;
  }
  BuildPatch(r, variant);
}

void glh_BindFlat(gltexture_t* r, int32_t phase) {
  if (!r) return;
  // Below -1 becomes the plain picture. Above the range the mask wraps the phase, so with 32
  // phases 33 becomes 1; this needs GLTEX_RIPPLES to be a power of two.
  if (phase < -1 || phase >= GLTEX_RIPPLES) phase = phase < 0 ? -1 : phase & (GLTEX_RIPPLES - 1);
  if (lastbound.record == r && lastbound.variant == -1 && lastbound.phase == phase) return;
  lastbound = {r, -1, phase};
  if (r->kind != GLTEX_FLAT) {
    BindNone();
    return;
  }
  const GLuint name = phase < 0 ? r->names[GLTEX_PLAIN] : r->ripplenames[phase];
  if (name) {
    gl.BindTexture(GL_TEXTURE_2D, name);
    return;
  }
  if (glh_UploadExternalReplacement(r, LumpName(r->source), phase)) {
    NotePicture(r, nullptr);
    return;
  }
  BuildFlat(r, phase);
}

// To be called after binding or deleting a texture outside these routines; otherwise the next bind
// of the remembered record returns early and the wrong texture stays current.
void glh_ResetBoundTexture() { lastbound = {}; }

// The buffer must hold r->buffersize bytes, and length must not exceed the bytes readable at
// patch, as every bounds check rests on it.
void glh_DrawPatchToBuffer(const gltexture_t* r, uint8_t* buffer, const patch_t* patch, int32_t length, int32_t x,
                           int32_t y) {
  DrawPatch(r, buffer, reinterpret_cast<const uint8_t*>(patch), length, x, y, nullptr);
}

void glh_DrawTranslatedPatchToBuffer(const gltexture_t* r, uint8_t* buffer, const patch_t* patch, int32_t length,
                                     int32_t x, int32_t y, int32_t variant) {
  DrawPatch(r, buffer, reinterpret_cast<const uint8_t*>(patch), length, x, y, R_VariantTranslation(variant));
}

void glh_DrawFlatToBuffer(const gltexture_t* r, uint8_t* buffer, const uint8_t* flat, int32_t length,
                          int32_t phase) {
  const uint32_t* pal = Palette();
  const int32_t w = std::min(r->realwidth, r->bufferwidth), h = std::min(r->realheight, r->bufferheight);
  // A lump shorter than its side squared is padded with colour 0.
  const int64_t have = flat ? std::max<int64_t>(length, 0) : 0;
  for (int32_t row = 0; row < h; row++) {
    uint8_t* dest = buffer + size_t(row) * size_t(r->bufferwidth) * 4;
    // Source rows are realwidth apart and destination rows bufferwidth apart, so a padded buffer
    // keeps its margin on the right.
    const int64_t start = int64_t(row) * r->realwidth;
    for (int32_t c = 0; c < w; c++) PutTexel(dest + size_t(c) * 4, pal[start + c < have ? flat[start + c] : 0]);
  }
  if (phase >= 0) glh_WarpTextureBuffer(buffer, r->bufferwidth, r->bufferheight, phase, 4);
}

void glh_WarpTextureBuffer(uint8_t* buffer, int32_t width, int32_t height, int32_t phase, int32_t bpp) {
  if (phase < 0 || width <= 0 || height <= 0 || bpp <= 0) return;
  // The row is read at 128 positions, with shifts in 16.16 fixed point for a picture of side 64.
  const int32_t* ripple = R_RippleRow(phase);
  // The shift of each row (horizontal) and of each column (vertical).
  std::vector<int32_t> rowshift(static_cast<size_t>(height)), colshift(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; y++) {
    // Stretches the 128 entries over the height: at height 64, row 10 reads entry 20. The mask is
    // needed because rounding can reach 128: at height 256, row 255 gives 127.5, which rounds to
    // 128 and wraps to entry 0.
    const int32_t i = int32_t(std::nearbyint(128.0 * y / height)) & 127;
    // An entry of 131072 is 2.0, a shift of 2 texels in a 64x64 picture and 4 in a 128x128 one, so
    // the ripple looks alike at each size.
    rowshift[size_t(y)] = int32_t(std::nearbyint(ripple[i] / 65536.0 * height / 64.0));
  }
  for (int32_t x = 0; x < width; x++) {
    const int32_t j = int32_t(std::nearbyint(128.0 * x / width)) & 127;
    colshift[size_t(x)] = int32_t(std::nearbyint(ripple[j] / 65536.0 * width / 64.0));
  }
  auto wrap = [](int32_t v, int32_t n) {
    // The remainder keeps the sign of v, so -3 with n = 64 stays -3 and needs the added n to
    // become 61.
    v %= n;
    return v < 0 ? v + n : v;
  };
  // A separate copy, because a texel's source may lie in a row already written; moving in place
  // would pick up shifted texels.
  std::vector<uint8_t> out(size_t(width) * size_t(height) * size_t(bpp));
  // The source column of each x for the shift of the row, the source row of
  // each x's column shift for the row.
  std::vector<int32_t> sxs(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; y++) {
    for (int32_t x = 0; x < width; x++) sxs[size_t(x)] = wrap(x + rowshift[size_t(y)], width);
    // The same mapping as the general loop below, with a copy size known at compile time.
    if (bpp == 4) {
      uint32_t* dest = reinterpret_cast<uint32_t*>(out.data()) + size_t(y) * size_t(width);
      for (int32_t x = 0; x < width; x++) {
        const int32_t sy = wrap(y + colshift[size_t(x)], height);
        std::memcpy(&dest[x], &buffer[(size_t(sy) * size_t(width) + size_t(sxs[size_t(x)])) * 4], 4);
      }
      continue;
    }
    for (int32_t x = 0; x < width; x++) {
      const int32_t sy = wrap(y + colshift[size_t(x)], height);
      std::memcpy(&out[(size_t(y) * size_t(width) + size_t(x)) * size_t(bpp)],
                  &buffer[(size_t(sy) * size_t(width) + size_t(sxs[size_t(x)])) * size_t(bpp)], size_t(bpp));
    }
  }
  std::memcpy(buffer, out.data(), out.size());
}

bool glh_WallTextureHasHoles(const gltexture_t* r) {
  if (!r) return false;
  if (r->kind == GLTEX_PATCH || r->kind == GLTEX_LIGHT) return true;
  if (r->kind == GLTEX_FLAT || r->kind == GLTEX_SKY) return false;
  if (r->source == skytexture) return false;
  if (r->source < 0 || r->source >= numtextures || r->realwidth <= 0 || r->realheight <= 0) return false;
  const texture_t* tex = textures[size_t(r->source)];
  // One byte per texel at the real size, so the padding of the GL buffer can not pass for a hole.
  // The mask is built anew at each call and not stored, which makes this costly to ask in every
  // frame.
  std::vector<uint8_t> mask(size_t(r->realwidth) * size_t(r->realheight), 0);
  for (const texpatch_t& p : tex->patches) {
    if (p.lump < 0 || p.lump >= W_NumLumps()) continue;
    const uint8_t* pic = static_cast<const uint8_t*>(W_CacheLumpNum(p.lump, ZT_STATIC));
    const int32_t length = W_LumpLength(p.lump);
    if (PictureFits(pic, length)) {
      const int32_t width = Get16(pic);
      for (int32_t c = 0; c < width; c++) {
        const int32_t dx = p.originx + c;
        if (dx < 0 || dx >= r->realwidth) continue;
        WalkColumn(pic, length, c, [&](int32_t top, const uint8_t*, int32_t count) {
          const int32_t first = top + p.originy;
          if (first >= r->realheight || first + count <= 0) return false;
          for (int32_t i = std::max(first, 0); i < std::min(first + count, r->realheight); i++)
            mask[size_t(i) * size_t(r->realwidth) + size_t(dx)] = 255;
          return true;
        });
      }
    }
    Z_ChangeTag(const_cast<uint8_t*>(pic), ZT_CACHE);
  }
  // One uncovered texel is enough to report holes.
  return std::find(mask.begin(), mask.end(), 0) != mask.end();
}

void glh_PrecacheLevelTextures() {
  if (demoplayback) return;
  const int32_t sprites = gldatahooks.numspritedefs ? gldatahooks.numspritedefs() : 0;
  // One array sized for the largest of the three kinds, cleared between them, so each kind must be
  // bound before the next one is marked.
  std::vector<uint8_t> used(size_t(std::max({numflats, numtextures, sprites, 0})), 0);
  auto mark = [&used](int32_t n, int32_t count) {
    if (n >= 0 && n < count) used[size_t(n)] = 1;
  };
  for (int32_t i = 0; i < numsectors; i++) {
    mark(sectors[i].floorpic, numflats);
    mark(sectors[i].ceilingpic, numflats);
  }
  for (int32_t f = numflats - 1; f >= 0; f--) {
    if (!used[size_t(f)]) continue;
    const int32_t lump = R_GetFlatLump(f);
    // The bind is what uploads; the setup alone would leave that work to the first frame showing
    // the flat. Ripple phases are not built here.
    glh_BindFlat(glh_SetupFlat(lump, true, f), -1);
  }
  std::fill(used.begin(), used.end(), 0);
  for (int32_t i = 0; i < numsides; i++) {
    mark(sides[i].toptexture, numtextures);
    mark(sides[i].bottomtexture, numtextures);
    mark(sides[i].midtexture, numtextures);
  }
  // Marked by hand, as it need not be on any side. Texture 0 may be marked too, but its setup
  // returns null and nothing is built.
  mark(skytexture, numtextures);
  for (int32_t t = numtextures - 1; t >= 0; t--)
    if (used[size_t(t)]) glh_BindWallTexture(glh_SetupWallTexture(t, true));
  std::fill(used.begin(), used.end(), 0);
  // The list is a ring that closes at thinkercap. The function pointer must be checked before the
  // cast, because other thinkers are not laid out as mobj_t.
  for (thinker_t* th = thinkercap.next; th && th != &thinkercap; th = th->next)
    if (th->function == reinterpret_cast<thinkfunc_t>(P_MobjThinker))
      mark(reinterpret_cast<mobj_t*>(th)->sprite, sprites);
  // Beyond the things on the map: what play shows of its own once the level
  // runs, the weapons' overlays (raised, fired, flashing) and the puffs,
  // blood and fogs it spawns, each state chain followed to its end.
  std::vector<uint8_t> seen(size_t(std::max(numstates, 0)), 0);
  const auto markchain = [&](int32_t s) {
    // State 0 ends a chain. The seen marks stop chains that loop, such as a ready state that
    // returns to itself, and since they are shared, a chain that joins an earlier one stops there
    // with its sprites already marked.
    while (s > 0 && s < numstates && !seen[size_t(s)]) {
      seen[size_t(s)] = 1;
      mark(states[s].sprite, sprites);
      s = states[s].nextstate;
    }
  };
  for (const weaponinfo_t& w : weaponinfo)
    for (const int32_t s : {w.upstate, w.downstate, w.readystate, w.atkstate, w.holdatkstate, w.flashstate})
      markchain(s);
  for (const int32_t type : {MT_PUFF, MT_BLOOD, MT_TFOG, MT_IFOG})
    if (type < nummobjtypes) markchain(mobjinfo[type].spawnstate);
  for (int32_t s = sprites - 1; s >= 0; s--) {
    if (!used[size_t(s)]) continue;
    const int32_t frames = gldatahooks.spriteframecount ? gldatahooks.spriteframecount(s) : 0;
    for (int32_t f = frames - 1; f >= 0; f--)
      for (int32_t rot = 7; rot >= 0; rot--) {
        const int32_t index = gldatahooks.spriteframelump ? gldatahooks.spriteframelump(s, f, rot) : -1;
        if (index < 0) continue;
        // The hook's index counts from firstspritelump. Rotations that share a lump find the name
        // already made, so the picture is uploaded once.
        glh_BindPatch(glh_SetupLumpPatch(firstspritelump + index, true), GLTEX_PLAIN);
      }
  }
}

void glh_FreeWallTextures() { FreeTable(walltable); }
void glh_FreeLumpTextures() { FreeTable(lumptable); }

void glh_FreeAllTextures() {
  glh_FreeWallTextures();
  glh_FreeLumpTextures();
}

// Clearing the ready flags along with the tables lets the next request allocate them again for the
// texture and lump counts of that time. The GL context must still be current while the names are
// deleted.
void glh_ShutDownTextures() {
  glh_FreeAllTextures();
  glh_FreeLightTexture();
  glh_ForgetExternalFailures();
  walltable.clear();
  walltable.shrink_to_fit();
  lumptable.clear();
  lumptable.shrink_to_fit();
  walltableready = lumptableready = false;
}

void glh_ChangeTextureFilter(int32_t mode) {
  // Freed before the mode changes: a record sized for mipmaps has an unpadded buffer, and
  // uploading it without them would hand GL a size that need not be a power of two.
  glh_FreeAllTextures();
  glh_SetTextureFilter(mode);
}

// The records go too, not just the GL names, so callers must run the setups again before they
// bind.
void glh_TexturePaletteEffectsChanged() { glh_FreeAllTextures(); }

int32_t glh_TextureFilterFromSetting() {
  gl_tex_filter = UpperCaseText(gl_tex_filter);
  // GL_LINEAR is absent because it is mode 1, the result for anything not found here. The setting
  // is put in upper case first, so gl_nearest matches mode 0.
  static constexpr int32_t order[5] = {3, 2, 4, 5, 0};
  for (const int32_t mode : order)
    if (gl_tex_filter == filtermodes[mode].name) return mode;
  return 1;
}

void glh_SetTextureFilter(int32_t mode) {
  // Does not free the textures, so by itself it suits only a moment when no records exist;
  // glh_ChangeTextureFilter does both.
  if (mode < 0 || mode > 5) mode = 1;
  const filtermode_t& m = filtermodes[mode];
  // The light texture is made again with the new filters at its next use.
  if (mode != filtermode) glh_FreeLightTexture();
  filtermode = mode;
  mipmapson = m.mipmaps;
  texturefilter = m.texture;
  mipmapfilter = m.mipmap;
  if (!m.mipmaps) {
    PrintText(FormatText("Using %s for textures.\r\n", std::string(m.name)));
  } else {
    // Pictures without mipmaps use the matching plain filter: mode 4 reports GL_NEAREST here and
    // its own name on the next line.
    PrintText(FormatText("Using %s for normal textures.\r\n", std::string(filtermodes[m.texture == GL_LINEAR ? 1 : 0].name)));
    PrintText(FormatText("Using %s for mipmap textures.\r\n", std::string(m.name)));
  }
  // Writes back the name in use, so an unknown setting is replaced by GL_LINEAR.
  gl_tex_filter = m.name;
}

int32_t glh_TextureFilterMode() { return filtermode; }
bool glh_MipmapsOn() { return mipmapson; }
GLenum glh_TextureFilter() { return texturefilter; }
GLenum glh_MipmapFilter() { return mipmapfilter; }
const char* glh_TextureFilterName(int32_t mode) { return filtermodes[mode >= 0 && mode <= 5 ? mode : 1].name; }

int32_t glh_TextureFreeCount() { return freecount; }

// Covers the names kept in the two tables; the light texture is not among them.
int32_t glh_CountTextureNames() {
  int32_t n = 0;
  for (const auto* table : {&walltable, &lumptable})
    for (const gltexture_t* r : *table) {
      if (!r) continue;
      for (const GLuint name : r->names) n += name != 0;
      for (const GLuint name : r->ripplenames) n += name != 0;
    }
  return n;
}

void glh_CmdClearCache() {
  glh_FreeAllTextures();
  glh_ForgetExternalFailures();
  // Lumps released after a build carry ZT_CACHE, so this makes the next build read them afresh.
  Z_FreeTags(ZT_CACHE, ZT_CACHE);
  PrintText("Texture cache clear\r\n");
}

void glh_RegisterTextureManager() {
  glsurfacetextures.SetupWallTexture = [](int32_t texture) { return glh_SetupWallTexture(texture, true); };
  glsurfacetextures.SetupFlat = glh_SetupShownFlat;
  // Dereferences the record, which is fine because glh_SurfaceSize answers null itself. Opaque
  // needs an upload first, so a record is reported as see-through until its first bind has painted
  // it.
  glsurfacetextures.Size = [](const gltexture_t* r) {
    return glsurfacesize_t{r->source,         float(r->bufferwidth), float(r->bufferheight), float(r->realwidth),
                           float(r->realheight), r->heightfraction,   r->scale,
                           r->uploaded && !r->seethrough};
  };
  glsurfacetextures.BindWallTexture = glh_BindWallTexture;
  glsurfacetextures.BindFlat = glh_BindFlat;
  glsurfacetextures.MakeSkyWall = glh_MakeSkyWall;
  glsurfacetextures.SkyTexture = [] { return skytexture; };
  glmodelhooks.loadexternaltexture = [](const std::string& name) {
    return glh_LoadExternalTextureByName(name, true, GL_REPEAT);
  };
  glmodelhooks.forgetboundtexture = glh_ResetBoundTexture;
  glcompanions.settexturefilter = SetTextureFilterNow;
  glcompanions.shutdowntextures = glh_ShutDownTextures;
  glscenehooks.ForgetBoundTexture = glh_ResetBoundTexture;
  // The commands go in whenever the table lacks them (it may have been
  // emptied since an earlier registration); the setting hook goes in once.
  cmdentry_t found;
  if (!C_FindCmd("clearcache", found))
    C_AddCmd("clearcache, cleartexturecache", [](const std::string&, const std::string&) { glh_CmdClearCache(); });
  // Outlives glh_UnregisterTextureManager, which leaves the hook in place, so registering again
  // does not add a second one.
  static bool hooked = false;
  if (hooked) return;
  hooked = true;
  // A filter set from the console applies at once, as the menu's does: the
  // textures are made again with it.
  M_AddDefaultChangedHook([](const default_t& row) {
    // The setting can change before the GL functions are loaded. Freeing is skipped then, and
    // glh_Init applies the setting when graphics start.
    if (row.location == &gl_tex_filter && gl.DeleteTextures) glh_ChangeTextureFilter(glh_TextureFilterFromSetting());
  });
}

// Surfaces go back to the fall-back, which would misread records obtained earlier, so callers must
// drop those. The console command and the setting hook stay.
void glh_UnregisterTextureManager() {
  glsurfacetextures = {};
  glmodelhooks.loadexternaltexture = nullptr;
  glmodelhooks.forgetboundtexture = nullptr;
  glcompanions.settexturefilter = nullptr;
  glcompanions.shutdowntextures = nullptr;
  glscenehooks.ForgetBoundTexture = nullptr;
}
