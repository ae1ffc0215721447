/*
 * Builds the renderer's tables for textures, flats and sprites from the lump directory and answers
 * look-ups by name and number. R_InitTextures sorts texture columns into three kinds: uncovered,
 * read straight from a patch lump, or composed; R_GenerateComposite paints the composed ones when
 * the first of them is asked for. Column requests go through a cursor that remembers the last
 * texture, lump and column. Textures of the same size and patches share one owner's tables and
 * composite block. Flats inside the markers are numbered by their distance from the first one, and
 * flats found elsewhere are appended after them.
 */
#include "renderer/r_data.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "Base/i_io.h"
#include "Base/m_hash.h"
#include "Base/z_zone.h"
#include "renderer/r_detail.h"
#include "renderer/r_draw.h"
#include "renderer/r_main.h"
#include "renderer/r_stages.h"
#include "renderer/r_texturelumps.h"
#include "resources/r_2dservices.h"
#include "resources/vx_voxelsprites.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"

int32_t numtextures = 0;
std::vector<texture_t*> textures;
std::vector<int32_t> texturewidth;
std::vector<fixed_t> textureheight;
std::vector<int32_t> texturedrawheight;
std::vector<fixed_t> texturewrapheight;
// For each column the patch lump to read, or TEXCOLUMN_UNCOVERED or TEXCOLUMN_COMPOSED;
// LookUpColumn takes any value from 0 up as a lump number.
std::vector<texturecolumns_t> texturecolumnlump;
// Where a column's texels start: inside the patch lump for a lump column, inside the composite
// block for a composed one.
std::vector<texturecolumns_t> texturecolumnofs;
// Null until R_GenerateComposite runs, and filled for owners only. The zone is given the address
// of the entry, so this vector must not be resized while a block exists.
std::vector<uint8_t*> texturecomposite;
std::vector<int32_t> texturecompositesize;
std::vector<int32_t> texturetranslation;
// Handed out in place of null for uncovered columns and invalid textures, so drawers need no test
// of their own.
alignas(16) const uint8_t nopatchcolumn[32768] = {};

std::vector<flat_t*> flats;
int32_t numflats = 0;
// Lump numbers, both inclusive; lastflat below firstflat means an empty range.
int32_t firstflat = 0, lastflat = -1;
alignas(16) const uint8_t fallbackflat[4096] = {};


namespace {

// The covered runs of each composed column, per texture.
std::vector<std::vector<std::vector<texpost_t>>> compositeposts;
// Per texture: the texture whose column tables, composite block and runs it
// uses (itself, or the first one of the same size and patches).
std::vector<int32_t> columnowner;
// Flats already warned about for a short lump.
std::vector<uint8_t> shortflatwarned;

// Little-endian and signed: the bytes FF FF give -1, which matters for the width test in
// PatchReader.
int32_t Get16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }
int32_t Get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

std::string Upper(std::string_view s) {
  std::string u(s);
  // The cast is needed because std::toupper is undefined for negative values, which a plain char
  // above 127 can be.
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// An 8-character name fills the field without a NUL, so the length has to be bounded here.
std::string Name8(const char name[8]) {
  std::string s;
  for (int i = 0; i < 8 && name[i]; i++) s += name[i];
  return s;
}

// Pads with zeros and cuts at 8 bytes; a name of 8 characters is left without a terminator.
void SetName8(char dest[8], std::string_view s) {
  std::memset(dest, 0, 8);
  std::memcpy(dest, s.data(), std::min<size_t>(8, s.size()));
}

// A patch lump read with every offset checked against its length.
class PatchReader {
 public:
  PatchReader(int32_t lump) : lump_(lump) {
    length_ = W_LumpLength(lump);
    data_ = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_CACHE));
    ok_ = data_ && length_ >= 8;
    if (ok_) {
      width_ = Get16(data_);
      // The header and the whole offset table must fit: a patch 64 columns wide needs 8 + 256 =
      // 264 bytes. ColumnOffset relies on this for any c below the width.
      ok_ = width_ > 0 && 8 + int64_t(width_) * 4 <= length_;
    }
  }
  bool ok() const { return ok_; }
  int32_t width() const { return ok_ ? width_ : 0; }
  int32_t length() const { return length_; }
  const uint8_t* data() const { return data_; }
  // The offset is returned as stored and may lie outside the lump; Posts checks it before reading.
  int32_t ColumnOffset(int32_t c) const { return Get32(data_ + 8 + 4 * c); }
  // The posts of column c as (row, count, texel offset); false when the
  // column leaves the lump (the posts before that are given).
  template <class F>
  bool Posts(int32_t c, F&& f) const {
    int64_t ofs = ColumnOffset(c);
    int32_t prevdelta = -1, prevrow = 0;
    bool relative = false;
    for (;;) {
      if (ofs < 0 || ofs >= length_) return false;
      const int32_t delta = data_[ofs];
      if (delta == 255) return true;
      if (ofs + 3 > length_) return false;
      const int32_t count = data_[ofs + 1];
      if (ofs + 3 + count > length_) return false;
      // A start row that does not grow marks a column taller than one byte can address: from there
      // on each value is added to the row before. Starts of 0, 200 and 100 give rows 0, 200 and
      // 300.
      if (!relative && delta <= prevdelta) relative = true;
      const int32_t row = relative ? prevrow + delta : delta;
      f(row, count, int32_t(ofs + 3));
      prevdelta = delta;
      prevrow = row;
      // A post is its start row, its count, a padding byte, the texels and another padding byte.
      // The offset grows by at least 4 each time, so the loop ends even on damaged data.
      ofs += 4 + count;
    }
  }
  void Release() const {
    if (data_) Z_ChangeTag(const_cast<uint8_t*>(data_), ZT_CACHE);
  }

 private:
  int32_t lump_;
  int32_t length_ = 0;
  const uint8_t* data_ = nullptr;
  bool ok_ = false;
  int32_t width_ = 0;
};

std::string LumpName(int32_t lump) { return char8tostring(W_GetNameForNum(lump)); }

bool TextureValid(int32_t tex) { return tex >= 0 && tex < numtextures; }

// Raised whenever patch lumps may have been cached with another tag (a
// composite being built), so that a cursor asks for its lump again and
// leaves it with the level tag as a lookup of its own would.
uint32_t lumpepoch = 0;

}  // namespace

void R_InitTextures() {
  R_FreeTextures();
  R_ClearExpandedColumnCache();
  const std::vector<texturedef_t> defs = R_ReadTextureDefs();
  for (const texturedef_t& d : defs) textures.push_back(R_NewTexture<texture_t>(d));
  numtextures = int32_t(textures.size());
  const size_t n = size_t(numtextures);
  // The owner is settled for all textures before any table is filled, since the steps below skip
  // or copy according to it.
  columnowner.assign(n, 0);
  for (size_t i = 0; i < n; i++) columnowner[i] = defs[i].sameas >= 0 ? defs[i].sameas : int32_t(i);
  texturewidth.assign(n, 0);
  textureheight.assign(n, 0);
  texturedrawheight.assign(n, 0);
  texturewrapheight.assign(n, 0);
  texturecolumnlump.assign(n, {});
  texturecolumnofs.assign(n, {});
  texturecomposite.assign(n, nullptr);
  texturecompositesize.assign(n, 0);
  compositeposts.assign(n, {});
  for (size_t i = 0; i < n; i++)
    if (columnowner[i] == int32_t(i)) {
      // Owners get their tables here, in a pass of their own, so that the next loop can share them
      // whatever the order of the textures.
      texturecolumnlump[i].assign(size_t(textures[i]->width), TEXCOLUMN_UNCOVERED);
      texturecolumnofs[i].assign(size_t(textures[i]->width), 0);
    }
  for (size_t i = 0; i < n; i++) {
    const texture_t* t = textures[i];
    if (columnowner[i] != int32_t(i)) {
      texturecolumnlump[i].share(texturecolumnlump[size_t(columnowner[i])]);
      texturecolumnofs[i].share(texturecolumnofs[size_t(columnowner[i])]);
    }
    texturewidth[i] = t->width;
    textureheight[i] = int32_t(t->height) << FRACBITS;
    // A texture lower than 128 rows whose height divides 128 is drawn as 128
    // rows (its rows tile); any other height below 128 wraps at itself.
    texturedrawheight[i] = t->height > 0 && t->height < 128 && 128 % t->height != 0 ? int32_t(t->height)
                                                                                    : std::max<int32_t>(t->height, 128);
    // Height 64 divides 128 and wraps at 128; height 72 does not and wraps at 72; height 200 wraps
    // at 200.
    texturewrapheight[i] = texturedrawheight[i] << FRACBITS;
  }
  // Needs the drawing heights from the loop above, which give the size of each composed column.
  for (int32_t i = 0; i < numtextures; i++) R_GenerateLookup(i);
  // Only after the look-ups are the owners' sizes known; textures that share get them by copy.
  for (size_t i = 0; i < n; i++) texturecompositesize[i] = texturecompositesize[size_t(columnowner[i])];
  texturetranslation.resize(n + 1);
  for (size_t i = 0; i <= n; i++) texturetranslation[i] = int32_t(i);
}

// Decides for each column of an owner where its texels come from. It walks the patches once,
// noting the last patch on each column and how many cover it, and then turns the columns that
// cannot be read from a lump into offsets in a composite block, without painting that block yet.
void R_GenerateLookup(int32_t texnum) {
  // A texture that shares another's columns has them from that one.
  if (size_t(texnum) < columnowner.size() && columnowner[size_t(texnum)] != texnum) return;
  const texture_t* tex = textures[size_t(texnum)];
  const std::string name = Name8(tex->name);
  texturecolumns_t& collump = texturecolumnlump[size_t(texnum)];
  texturecolumns_t& colofs = texturecolumnofs[size_t(texnum)];
  if (texturecomposite[size_t(texnum)]) Z_Free(texturecomposite[size_t(texnum)]);
  texturecompositesize[size_t(texnum)] = 0;
  std::vector<int32_t> patchcount(size_t(tex->width), 0);
  // A single patch's column is drawn from the lump itself only when the
  // drawers cannot read past the lump's end.
  std::vector<uint8_t> tooshort(size_t(tex->width), 0);
  // Drawers may read 128 rows or the drawing height, whichever is more, from a column's first
  // texel.
  const int32_t reach = std::max<int32_t>(texturedrawheight[size_t(texnum)], 128);
  for (const texpatch_t& patch : tex->patches) {
    const PatchReader r(patch.lump);
    if (!r.ok()) {
      I_Warning("R_GenerateLookup(): patch %s of texture %s is damaged, skipped\r\n", LumpName(patch.lump), name);
      r.Release();
      continue;
    }
    // Clips the patch to the texture: with originx -8, a patch 64 wide on a texture 32 wide fills
    // columns 0 to 31 from patch columns 8 to 39.
    const int32_t x1 = std::max(patch.originx, 0), x2 = std::min<int32_t>(tex->width, patch.originx + r.width());
    bool damaged = false;
    for (int32_t x = x1; x < x2; x++) {
      // Walked with an empty callback just to learn whether the posts stay inside the lump; a
      // damaged column is still counted and used.
      if (!r.Posts(x - patch.originx, [](int32_t, int32_t, int32_t) {})) damaged = true;
      patchcount[size_t(x)]++;
      collump[size_t(x)] = patch.lump;
      // Skips the three header bytes of the first post, so the offset points at its first texel.
      colofs[size_t(x)] = r.ColumnOffset(x - patch.originx) + 3;
      tooshort[size_t(x)] = colofs[size_t(x)] < 0 || int64_t(colofs[size_t(x)]) + reach > r.length();
    }
    if (damaged)
      I_Warning("R_GenerateLookup(): patch %s of texture %s has columns outside the lump\r\n", LumpName(patch.lump),
                name);
    r.Release();
  }
  int32_t size = 0;
  for (int32_t x = 0; x < tex->width; x++) {
    if (patchcount[size_t(x)] == 0) {
      collump[size_t(x)] = TEXCOLUMN_UNCOVERED;
      if (tex->patches.size() < 2)
        I_DevWarning("R_GenerateLookup(): column (%d) without a patch (%s)\r\n", x, name);
      else
        I_DevWarning("R_GenerateLookup(): column (%d) without a patch (%s, column=%d)\r\n", x, name, x);
      continue;
    }
    // With two or more patches in the texture, every covered column is composed, even one that a
    // single patch covers.
    if (tex->patches.size() < 2 && !tooshort[size_t(x)]) continue;
    collump[size_t(x)] = TEXCOLUMN_COMPOSED;
    // Composed columns lie one after the other in the block: at a drawing height of 128 they start
    // at 0, 128, 256 and so on, with uncovered and lump columns taking no room.
    colofs[size_t(x)] = size;
    size += texturedrawheight[size_t(texnum)];
  }
  texturecompositesize[size_t(texnum)] = size;
  if (size > 65536 - tex->height) I_DevWarning("R_GenerateLookup(): texture %d is > 64k\r\n", texnum);
}

// Paints all composed columns of a texture into one block and records which rows its patches
// covered. The number is first turned into the owner's, so textures that share columns also share
// the block and its runs.
void R_GenerateComposite(int32_t texnum) {
  if (size_t(texnum) < columnowner.size()) texnum = columnowner[size_t(texnum)];
  // The readers below leave the patch lumps with the cache tag; raising the count makes cursors
  // fetch their lump with the level tag again at the next column look-up.
  lumpepoch++;
  const texture_t* tex = textures[size_t(texnum)];
  const int32_t size = texturecompositesize[size_t(texnum)];
  // The zone stores the block's address in the owner's entry, which is how callers find it. At
  // least one byte is asked for, as a texture without composed columns has size 0.
  uint8_t* block = static_cast<uint8_t*>(Z_Malloc(std::max(size, 1), ZT_STATIC, &texturecomposite[size_t(texnum)]));
  std::memset(block, 0, size_t(std::max(size, 1)));
  const int32_t w = tex->width, h = tex->height;
  // One byte per texel, column by column. Texel value 0 is a real colour, so coverage cannot be
  // read back from the block.
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  const texturecolumns_t& collump = texturecolumnlump[size_t(texnum)];
  const texturecolumns_t& colofs = texturecolumnofs[size_t(texnum)];
  for (const texpatch_t& patch : tex->patches) {
    const PatchReader r(patch.lump);
    if (r.ok()) {
      const int32_t x1 = std::max(patch.originx, 0), x2 = std::min<int32_t>(w, patch.originx + r.width());
      for (int32_t x = x1; x < x2; x++) {
        if (collump[size_t(x)] != TEXCOLUMN_COMPOSED) continue;
        uint8_t* column = block + colofs[size_t(x)];
        r.Posts(x - patch.originx, [&](int32_t row, int32_t count, int32_t ofs) {
          for (int32_t k = 0; k < count; k++) {
            const int32_t y = patch.originy + row + k;
            if (y < 0 || y >= h) continue;
            // Patches are painted in list order, so where two overlap the later one shows.
            column[y] = r.data()[ofs + k];
            mask[size_t(x) * size_t(h) + size_t(y)] = 255;
          }
        });
      }
    }
    r.Release();
  }
  // Textures lower than their drawing height repeat down to it, so that a
  // drawer never reads past a column.
  const int32_t drawheight = texturedrawheight[size_t(texnum)];
  for (int32_t x = 0; x < w; x++)
    if (collump[size_t(x)] == TEXCOLUMN_COMPOSED)
      for (int32_t y = h; y < drawheight; y++) block[colofs[size_t(x)] + y] = block[colofs[size_t(x)] + y % h];
  // The runs are taken from the mask, not from the posts, so touching or overlapping patches
  // merge: rows 0 to 9 and 10 to 19 become one run of 20. Only the texture's own height counts,
  // not the repeated rows.
  std::vector<std::vector<texpost_t>>& posts = compositeposts[size_t(texnum)];
  posts.assign(size_t(w), {});
  for (int32_t x = 0; x < w; x++) {
    if (collump[size_t(x)] != TEXCOLUMN_COMPOSED) continue;
    const uint8_t* m = &mask[size_t(x) * size_t(h)];
    for (int32_t y = 0; y < h;) {
      if (!m[y]) {
        y++;
        continue;
      }
      const int32_t top = y;
      while (y < h && m[y]) y++;
      posts[size_t(x)].push_back({top, y - top});
    }
  }
}

void R_FreeTextures() {
  for (size_t i = 0; i < textures.size(); i++) {
    // The blocks go before the vector is cleared, since the zone knows the addresses of its
    // entries. Textures that share an owner have null here, so no block is freed twice.
    if (i < texturecomposite.size() && texturecomposite[i]) Z_Free(texturecomposite[i]);
    delete textures[i];
  }
  textures.clear();
  texturewidth.clear();
  textureheight.clear();
  texturedrawheight.clear();
  texturewrapheight.clear();
  texturecolumnlump.clear();
  texturecolumnofs.clear();
  texturecomposite.clear();
  texturecompositesize.clear();
  texturetranslation.clear();
  compositeposts.clear();
  columnowner.clear();
  numtextures = 0;
}

namespace {

// Loads a texture's values into the cursor and forgets the remembered column and lump, which
// belong to the texture before. The cursor then points into the column tables, so it must not be
// used on after R_InitTextures or R_FreeTextures.
void SelectTexture(texturecolumncursor_t& c, int32_t tex) {
  c.texture = tex;
  c.hascolumn = false;
  c.lump = -1;
  if (!TextureValid(tex) || texturewidth[size_t(tex)] <= 0) {
    // Width 0 is the mark of an invalid texture; LookUpColumn tests it before touching the table
    // pointers, which are not set here.
    c.width = 0;
    c.drawheight = 128;
    return;
  }
  c.width = texturewidth[size_t(tex)];
  const uint32_t w = uint32_t(c.width);
  // A mask of 0 means that the column is wrapped by division. Width 1 also ends up there, with the
  // same result, column 0.
  c.widthmask = (w & (w - 1)) == 0 ? w - 1 : 0;
  c.drawheight = texturedrawheight[size_t(tex)];
  // A texture 128 rows high (or of no height) never expands.
  const int32_t height = textures[size_t(tex)]->height;
  c.expands = height != 128 && height > 0;
  c.lumps = texturecolumnlump[size_t(tex)].data();
  c.offsets = texturecolumnofs[size_t(tex)].data();
}

// Finds the texels of a column, wrapped into the texture's width, and takes care of whatever must
// be loaded, composed or expanded first.
const uint8_t* LookUpColumn(texturecolumncursor_t& c, int32_t col) {
  if (c.width <= 0) return nopatchcolumn;
  // The mask also wraps negative columns: with width 64, column -1 becomes 63.
  col = c.widthmask ? int32_t(uint32_t(col) & c.widthmask) : PositiveMod(col, c.width);
  const int32_t lump = c.lumps[col];
  const int32_t ofs = c.offsets[col];
  if (lump == TEXCOLUMN_UNCOVERED) return nopatchcolumn;
  if (lump >= 0) {
    // Neighbouring columns often lie in one lump, so it is fetched again only for another lump or
    // after a composite was built.
    if (lump != c.lump || c.lumpepoch != lumpepoch) {
      c.lumpepoch = lumpepoch;
      c.lumpdata = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_LEVEL));
      c.lumpend = c.lumpdata + W_LumpLength(lump);
      c.lump = lump;
    }
    if (!c.expands) return c.lumpdata + ofs;
    return R_CacheExpandedColumn(c.lumpdata + ofs, c.texture, col, false, c.lumpend);
  }
  const size_t owner = size_t(columnowner[size_t(c.texture)]);
  // Builds the block on first use; it serves every texture with this owner from then on.
  if (!texturecomposite[owner]) R_GenerateComposite(int32_t(owner));
  if (!c.expands) return texturecomposite[owner] + ofs;
  return R_CacheExpandedColumn(texturecomposite[owner] + ofs, c.texture, col, true);
}

}  // namespace

const uint8_t* R_LookUpTextureColumn(texturecolumncursor_t& cursor, int32_t tex, int32_t col) {
  if (tex != cursor.texture) SelectTexture(cursor, tex);
  // Set on every call, even when the column is the remembered one, because dc_texheight is shared
  // and may have been set for another texture since.
  dc_texheight = cursor.drawheight;
  if (!cursor.hascolumn || col != cursor.column) {
    cursor.source = LookUpColumn(cursor, col);
    cursor.column = col;
    cursor.hascolumn = true;
  }
  return cursor.source;
}

const uint8_t* R_GetTextureColumn(int32_t tex, int32_t col) {
  // The cursor lives for this call only, so nothing is remembered; a loop over many columns is
  // better off keeping its own.
  texturecolumncursor_t cursor;
  return R_GetTextureColumn(cursor, tex, col);
}

// The result is also empty for uncovered columns and for those read straight from a lump, whose
// posts the caller has to take from the lump itself.
std::vector<texpost_t> R_GetCompositePosts(int32_t tex, int32_t col) {
  if (!TextureValid(tex) || texturewidth[size_t(tex)] <= 0) return {};
  col = PositiveMod(col, texturewidth[size_t(tex)]);
  if (texturecolumnlump[size_t(tex)][size_t(col)] != TEXCOLUMN_COMPOSED) return {};
  const size_t owner = size_t(columnowner[size_t(tex)]);
  // The runs exist only once the block has been painted.
  if (!texturecomposite[owner]) R_GenerateComposite(int32_t(owner));
  return compositeposts[owner][size_t(col)];
}

void R_GetColumn(int32_t tex, int32_t col) {
  if (videomode32)
    R_CacheWallColumn32(tex, col);
  else
    dc_source = R_GetTextureColumn(tex, col);
}

int32_t R_GetFlatLump(int32_t flat) {
  if (flat < 0 || flat >= numflats) return -1;
  const int32_t shown = flats[size_t(flat)]->translation;
  // Follows one step of translation only; a translation outside the list falls back on the flat's
  // own lump.
  return shown >= 0 && shown < numflats ? flats[size_t(shown)]->lump : flats[size_t(flat)]->lump;
}

void R_SetupPlaneFlat(int32_t flat) {
  if (videomode32)
    R_CacheFlat32(flat);
  else
    R_SetupPlaneFlat8(flat);
}

void R_SetupPlaneFlat8(int32_t flat) {
  const int32_t lump = R_GetFlatLump(flat);
  // A flat number outside the list gives lump -1 and so length 0, which leads to the fallback.
  // Past that test the number is known to be valid.
  const int32_t length = lump >= 0 ? W_LumpLength(lump) : 0;
  ds_size = 0;
  if (length < 4096) {
    // Markers and cut-off lumps would be read past their end: draw the
    // fallback flat.
    if (flat >= 0 && flat < numflats) {
      // Sized here rather than at the start, because flats can be appended at any time. Each flat
      // is reported once until R_FreeFlats.
      if (shortflatwarned.size() < size_t(numflats)) shortflatwarned.resize(size_t(numflats), 0);
      if (!shortflatwarned[size_t(flat)]) {
        shortflatwarned[size_t(flat)] = 1;
        I_Warning("R_SetupPlaneFlat(): flat %s is %d bytes, less than 4096; drawing a plain flat\r\n",
                  Name8(flats[size_t(flat)]->name), length);
      }
    }
    ds_source = fallbackflat;
    ds_lumpsizecode = 0;
    return;
  }
  ds_source = static_cast<const uint8_t*>(W_CacheLumpNum(lump, ZT_STATIC));
  ds_lumpsizecode = uint8_t(R_FlatSizeCodeOfLump(flat, length));
  const int32_t shown = flats[size_t(flat)]->translation;
  // The size code must come from the flat that is shown, as the lump does, and not from the one
  // asked for.
  const flat_t* f = flats[size_t(shown >= 0 && shown < numflats ? shown : flat)];
  ds_size = f->sizecode;
  // A size code whose edge the lump cannot fill is refused.
  if (ds_size < 0 || ds_size > 6 || (int64_t(64) << ds_size) * (int64_t(64) << ds_size) > length) ds_size = 0;
  // An accepted size code takes precedence, so at most one of the two codes is nonzero.
  if (ds_size != 0) ds_lumpsizecode = 0;
}

namespace {

flat_t* NewFlat(int32_t lump, int32_t number) {
  flat_t* f = new flat_t{};
  std::memcpy(f->name, W_GetNameForNum(lump).data(), 8);
  f->external = 0;
  f->terrain = P_TerrainTypeForName(Name8(f->name));
  // A flat starts out translated to itself, so it shows its own lump until something changes this.
  f->translation = number;
  f->lump = lump;
  f->sizecode = 0;
  return f;
}

// Markers are found by walking the directory: the first or the last lump
// of the name.
int32_t FirstLumpNamed(std::string_view name) {
  const char8 n = stringtochar8(name);
  for (int32_t i = 0; i < numlumps; i++)
    if (W_GetNameForNum(i) == n) return i;
  return -1;
}

int32_t LastLumpNamed(std::string_view name) {
  const char8 n = stringtochar8(name);
  for (int32_t i = numlumps - 1; i >= 0; i--)
    if (W_GetNameForNum(i) == n) return i;
  return -1;
}

bool NameTooLong(const char* routine, std::string_view name) {
  if (name.size() <= 8) return false;
  I_Warning("%s(): name %s is longer than 8 characters\r\n", routine, std::string(name));
  return true;
}

// Adds a flat after the marked range. From there on a number no longer tells the lump, so the
// name, when given, is kept as a hint for FindFlatOfLump.
int32_t AppendFlat(int32_t lump, std::string_view hintname) {
  const int32_t number = numflats;
  flats.push_back(NewFlat(lump, number));
  numflats++;
  if (!hintname.empty()) M_HashSet(Upper(hintname), number);
  return number;
}

// Steps 1 and 3 of the flat look-up: the lump inside the markers, or a flat
// that already shows that lump.
int32_t FindFlatOfLump(int32_t lump, const std::string& upper) {
  if (lump >= firstflat && lump <= lastflat) return lump - firstflat;
  const int32_t hint = M_HashGet(upper);
  // The hash is only a hint and is checked against the lump: R_CheckTextureNumForName stores
  // texture numbers in the same hash, so a texture of the same name may have replaced the entry.
  if (hint >= 0 && hint < numflats && flats[size_t(hint)]->lump == lump) return hint;
  for (int32_t i = numflats - 1; i >= 0; i--)
    if (flats[size_t(i)]->lump == lump) {
      M_HashSet(upper, i);
      return i;
    }
  return -1;
}

// Looks between the markers first, then in the whole directory, and last for -NO-FLAT. With orlump
// a missing name gives -1; without it the placeholder is used, and its absence is an error.
int32_t FlatLookUp(std::string_view name, bool orlump) {
  if (NameTooLong(orlump ? "R_FlatNumForNameOrLump" : "R_FlatNumForName", name)) {
    if (orlump) return -1;
    name = "-NO-FLAT";
  }
  const std::string upper = Upper(name);
  if (lastflat >= firstflat) {
    const int32_t inside = W_CheckNumForName(upper, firstflat, lastflat);
    // With firstflat 1000, lump 1005 is flat 5.
    if (inside >= 0) return inside - firstflat;
  }
  int32_t lump = W_CheckNumForName(upper, 0);
  if (lump < 0) {
    if (orlump) return -1;
    lump = W_CheckNumForName("-NO-FLAT", 0);
    if (lump < 0) I_Error("R_FlatNumForName(): %s not found!", std::string(name));
  }
  // When the placeholder was taken, the hint is still stored under the name asked for, so the next
  // look-up of that name finds the same flat at once.
  const int32_t found = FindFlatOfLump(lump, upper);
  return found >= 0 ? found : AppendFlat(lump, upper);
}

}  // namespace

void R_InitFlats() {
  R_FreeFlats();
  const int32_t fstart = FirstLumpNamed("F_START");
  if (fstart < 0) I_Error("W_GetNumForName(): %s not found!", std::string("F_START"));
  firstflat = fstart + 1;
  const int32_t ffstart = FirstLumpNamed("FF_START");
  // FF_START counts only when it comes before F_START, where it widens the range to the front.
  if (ffstart >= 0 && ffstart < fstart) firstflat = ffstart + 1;
  const int32_t fend = LastLumpNamed("F_END");
  if (fend < 0) I_Error("W_GetNumForName(): %s not found!", std::string("F_END"));
  lastflat = fend - 1;
  const int32_t ffend = LastLumpNamed("FF_END");
  if (ffend > lastflat) lastflat = ffend;
  numflats = std::max(lastflat - firstflat + 1, 0);
  flats.reserve(size_t(numflats));
  for (int32_t i = 0; i < numflats; i++) {
    const int32_t lump = firstflat + i;
    // The flat keeps the number of its place in the range but shows the lump the directory finds
    // for its name, so a replacement elsewhere takes effect without renumbering. Markers inside
    // the range take a number too.
    const int32_t last = W_CheckNumForName(char8tostring(W_GetNameForNum(lump)), 0);
    flats.push_back(NewFlat(last >= 0 ? last : lump, i));
  }
  R_ParseFlatInfoLumps();
}

void R_FreeFlats() {
  for (flat_t* f : flats) delete f;
  flats.clear();
  shortflatwarned.clear();
  numflats = 0;
}

int32_t R_FlatNumForName(std::string_view name) { return FlatLookUp(name, false); }

int32_t R_FlatNumForNameOrLump(std::string_view name) { return FlatLookUp(name, true); }

// Each call for a lump outside the markers appends a new flat, even when another already shows
// that lump, and stores no name hint.
int32_t R_NewFlatNumForLump(int32_t lump) {
  if (lump >= firstflat && lump <= lastflat) return lump - firstflat;
  if (lump < 0 || lump >= numlumps) I_Error("R_NewFlatNumForLump(): Invalid lump = %d", lump);
  return AppendFlat(lump, {});
}

int32_t R_CheckTextureNumForName(std::string_view name) {
  if (name.empty()) return -1;
  // Any name that begins with a dash means no texture, number 0, which is different from -1 for a
  // name not found.
  if (name[0] == '-') return 0;
  if (NameTooLong("R_CheckTextureNumForName", name)) return -1;
  const std::string upper = Upper(name);
  const int32_t hint = M_HashGet(upper);
  // The hint may be a flat's number under the same name, so the texture's name is compared before
  // it is used.
  if (TextureValid(hint) && Name8(textures[size_t(hint)]->name) == upper) return hint;
  for (int32_t i = 0; i < numtextures; i++)
    if (Name8(textures[size_t(i)]->name) == upper) {
      M_HashSet(upper, i);
      return i;
    }
  return -1;
}

int32_t R_SafeTextureNumForName(std::string_view name) {
  if (name.empty()) {
    I_Warning("R_SafeTextureNumForName(): Texture name is null.\r\n");
    return 0;
  }
  const int32_t i = R_CheckTextureNumForName(name);
  if (i >= 0) return i;
  // A custom colormap's name gives 0 as well, but without a warning, since such a name can stand
  // where a texture is expected.
  if (!R_IsCustomColormapName(name))
    I_Warning("R_SafeTextureNumForName(): %s not found.\r\n", std::string(name));
  return 0;
}

int32_t R_TextureNumForName(std::string_view name) {
  const int32_t i = R_CheckTextureNumForName(name);
  if (i < 0) I_Error("R_TextureNumForName(): %s not found!", std::string(name));
  return i;
}

std::string R_FlatNameForNum(int32_t flat) {
  return flat >= 0 && flat < numflats ? Name8(flats[size_t(flat)]->name) : std::string();
}

void R_TextureNameForNum(int32_t number, char name[8]) {
  std::memset(name, 0, 8);
  name[0] = '-';
  // Only the low 16 bits count, as a signed number: 65535 is -1.
  const int32_t n = int16_t(uint16_t(number));
  if (n > 0 && n < numtextures) {
    std::memcpy(name, textures[size_t(n)]->name, 8);
  } else if (n < 0 && -n <= R_NumCustomColormaps()) {
    // Negative numbers name custom colormaps from -1 down, so -3 is the colormap with index 2.
    SetName8(name, R_CustomColormapName(-n - 1));
  }
}

void R_InitSpriteLumps() {
  // Generated sprite lumps first, so that they are among the sprite lumps.
  VX_VoxelsToSprites();
  R_FreeSpriteLumps();
  const int32_t sstart = FirstLumpNamed("S_START");
  const int32_t ssstart = FirstLumpNamed("SS_START");
  int32_t start = -1;
  // Takes whichever start marker comes first; with neither, the range begins at lump 0.
  for (int32_t i = 0; i < numlumps && start < 0; i++)
    if (i == sstart || i == ssstart) start = i;
  firstspritelump = start >= 0 ? start + 1 : 0;
  const int32_t send = LastLumpNamed("S_END");
  if (send < 0) I_Error("W_GetNumForName(): %s not found!", std::string("S_END"));
  lastspritelump = send - 1;
  const int32_t ssend = LastLumpNamed("SS_END");
  if (ssend > 0 && lastspritelump < ssend - 1) lastspritelump = ssend - 1;
  if (lastspritelump < firstspritelump) {
    I_Warning("R_InitSpriteLumps(): WAD files have missplaced sprite markers (start=%d, end=%d)\r\n",
              firstspritelump, lastspritelump);
    lastspritelump = numlumps - 1;
  }
  // Called once the range is final and before the first W_CacheSpriteNum below.
  W_InitSpriteLumpCache();
  numspritelumps = lastspritelump - firstspritelump + 1;
  const size_t n = size_t(std::max(numspritelumps, 0));
  spritewidth.assign(n, 0);
  spriteoffset.assign(n, 0);
  spritetopoffset.assign(n, 0);
  spritevalid.assign(n, 0);
  // The range can hold other lumps between an end marker and the next start marker. They keep
  // their place, so that an index is always the lump less firstspritelump, but stay at zero and
  // not valid.
  bool inside = true;
  for (int32_t i = 0; i < numspritelumps; i++) {
    const int32_t lump = firstspritelump + i;
    const std::string name = LumpName(lump);
    if (name == "S_START" || name == "SS_START") {
      inside = true;
      continue;
    }
    if (name == "S_END" || name == "SS_END") {
      inside = false;
      continue;
    }
    if (!inside) continue;
    if (W_LumpLength(lump) < 8) {
      I_Warning("R_InitSpriteLumps(): sprite lump %s is %d bytes, too short for a picture\r\n", name,
                W_LumpLength(lump));
      continue;
    }
    const patch_t* patch = W_CacheSpriteNum(lump, ZT_CACHE);
    if (!patch) continue;
    spritewidth[size_t(i)] = int32_t(patch->width) << FRACBITS;
    spriteoffset[size_t(i)] = int32_t(patch->leftoffset) << FRACBITS;
    spritetopoffset[size_t(i)] = int32_t(patch->topoffset) << FRACBITS;
    spritevalid[size_t(i)] = 1;
  }
}

void R_FreeSpriteLumps() {
  spritewidth.clear();
  spriteoffset.clear();
  spritetopoffset.clear();
  spritevalid.clear();
  numspritelumps = 0;
}
