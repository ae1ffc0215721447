// The wall textures, flats and sprite lumps that the software renderer
// draws. Wall textures are composed from patches as PNAMES and TEXTURE1..3
// describe; a column that several patches cover is composed once, on first
// use, into the texture's composite block. Flats are the lumps between the
// flat markers, with more added at run time for names or lumps outside
// them. Sprite lumps are the lumps between the sprite markers, measured for
// sprite projection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Base/m_fixed.h"
#include "renderer/r_draw.h"

struct texpatch_t {
  int32_t originx;
  int32_t originy;
  int32_t lump;
};

struct texture_t {
  char name[8];
  int16_t width;
  int16_t height;
  int32_t cacheword;
  intptr_t external;  // 0 not looked up yet, 1 none, else the replacement
  int16_t patchcount;
  std::vector<texpatch_t> patches;
};

// Column kinds of texturecolumnlump besides a patch lump.
constexpr int32_t TEXCOLUMN_COMPOSED = -1;
constexpr int32_t TEXCOLUMN_UNCOVERED = -2;

// One run of texels of a composed column: first row and row count.
struct texpost_t {
  int32_t top;
  int32_t length;
};

extern int32_t numtextures;
extern std::vector<texture_t*> textures;
extern std::vector<int32_t> texturewidth;
extern std::vector<fixed_t> textureheight;
extern std::vector<int32_t> texturedrawheight;
extern std::vector<fixed_t> texturewrapheight;
// One number per column of a texture. Textures of the same size and
// patches share one table (and one composite block): a lump that names one
// texture many times costs its columns once.
class texturecolumns_t {
 public:
  void assign(size_t count, int32_t value) { FTable = std::make_shared<std::vector<int32_t>>(count, value); }
  void share(const texturecolumns_t& other) { FTable = other.FTable; }
  int32_t& operator[](size_t column) { return (*FTable)[column]; }
  int32_t operator[](size_t column) const { return (*FTable)[column]; }
  int32_t* data() { return FTable ? FTable->data() : nullptr; }
  const int32_t* data() const { return FTable ? FTable->data() : nullptr; }
  size_t size() const { return FTable ? FTable->size() : 0; }

 private:
  std::shared_ptr<std::vector<int32_t>> FTable;
};

// Per texture and column: the single patch's lump, or TEXCOLUMN_COMPOSED,
// or TEXCOLUMN_UNCOVERED.
extern std::vector<texturecolumns_t> texturecolumnlump;
// Per texture and column: the byte offset of the column's texels in its
// patch lump (its first post) or in the composite block.
extern std::vector<texturecolumns_t> texturecolumnofs;
// Composite blocks hold every composed column as texturedrawheight texels,
// row 0 first, a texture lower than 128 rows repeated down to 128 (no post
// markers, so columns of any height compose); the runs that patches cover
// are kept beside it.
extern std::vector<uint8_t*> texturecomposite;
extern std::vector<int32_t> texturecompositesize;
extern std::vector<int32_t> texturetranslation;
// A column of texel 0 for columns no patch covers (as high as any texture).
extern const uint8_t nopatchcolumn[];

struct flat_t {
  char name[8];
  intptr_t external;
  int32_t terrain;
  int32_t translation;
  int32_t lump;
  int32_t sizecode;
};

extern std::vector<flat_t*> flats;
extern int32_t numflats;
extern int32_t firstflat, lastflat;
// Flats shorter than 64 x 64 texels draw this one instead.
extern const uint8_t fallbackflat[4096];

extern int32_t firstspritelump, lastspritelump, numspritelumps;
extern std::vector<fixed_t> spritewidth, spriteoffset, spritetopoffset;
extern std::vector<uint8_t> spritevalid;

void R_InitTextures();
void R_GenerateLookup(int32_t texnum);
void R_GenerateComposite(int32_t texnum);
void R_FreeTextures();
void R_InitFlats();
void R_FreeFlats();
void R_FreeSpriteLumps();

const uint8_t* R_GetTextureColumn(int32_t tex, int32_t col);

// The columns of one texture at a time over a run of lookups during which
// no lump is freed (the columns of one wall range): the texels and drawing
// height that R_GetTextureColumn gives, with the texture's tables, the last
// column asked for and the last patch lump kept, so that a repeated column
// costs a compare and the columns of one patch share one lump lookup.
struct texturecolumncursor_t {
  int32_t texture = -1;
  int32_t width = 0;
  uint32_t widthmask = 0;  // width - 1 for a power-of-two width, else 0
  int32_t drawheight = 128;
  bool expands = false;  // the expanded-column cache may hand out copies
  const int32_t* lumps = nullptr;
  const int32_t* offsets = nullptr;
  bool hascolumn = false;
  int32_t column = 0;  // the last column asked for, as given
  const uint8_t* source = nullptr;
  int32_t lump = -1;
  uint32_t lumpepoch = 0;
  const uint8_t* lumpdata = nullptr;
  const uint8_t* lumpend = nullptr;
};
// R_GetTextureColumn through a cursor (dc_texheight set the same way).
const uint8_t* R_LookUpTextureColumn(texturecolumncursor_t& cursor, int32_t tex, int32_t col);
inline const uint8_t* R_GetTextureColumn(texturecolumncursor_t& cursor, int32_t tex, int32_t col) {
  if (tex != cursor.texture || !cursor.hascolumn || col != cursor.column)
    return R_LookUpTextureColumn(cursor, tex, col);
  dc_texheight = cursor.drawheight;
  return cursor.source;
}
// The covered runs of a composed column (empty for other columns).
std::vector<texpost_t> R_GetCompositePosts(int32_t tex, int32_t col);
void R_GetColumn(int32_t tex, int32_t col);
void R_SetupPlaneFlat(int32_t flat);
// The 8-bit part: the span source, size code and lump size code.
void R_SetupPlaneFlat8(int32_t flat);
int32_t R_GetFlatLump(int32_t flat);

int32_t R_FlatNumForName(std::string_view name);
int32_t R_FlatNumForNameOrLump(std::string_view name);
int32_t R_NewFlatNumForLump(int32_t lump);
int32_t R_CheckTextureNumForName(std::string_view name);
int32_t R_SafeTextureNumForName(std::string_view name);
int32_t R_TextureNumForName(std::string_view name);
void R_TextureNameForNum(int32_t number, char name[8]);
// The name of a flat number; "" outside the table.
std::string R_FlatNameForNum(int32_t flat);
