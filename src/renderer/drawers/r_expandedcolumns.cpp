// The expanded texture column cache: wall drawers read a texture column as
// a plain array of texels indexed by texture row. The column of a
// single-patch texture is a list of posts with gaps, and a texture lower
// than 128 rows repeats too early for drawers that wrap rows at 128; such
// columns are turned into full arrays once per level (rows no post covers
// are 0; a texture whose height divides 128 repeats its rows down to row
// 127, one of another height below 128 keeps its own rows) and the same copy is handed out on every later request. Nodes and copies are
// level blocks: the table is cleared at every level set-up.
#include <cstring>

#include "Base/z_zone.h"
#include "renderer/r_data.h"
#include "renderer/r_stages.h"

namespace {

struct expandedcolumn_t {
  int32_t texture;
  int32_t column;
  int32_t height;
  uint8_t* data;
  expandedcolumn_t* next;
};

constexpr int32_t NUMBUCKETS = 65536;
constexpr int32_t TILEDHEIGHT = 128;

expandedcolumn_t* expandedcolumns[NUMBUCKETS];
bool expandcolumns = true;

uint32_t Bucket(int32_t texture, int32_t column) {
  const uint32_t s = uint32_t(texture) + uint32_t(column);
  return (((s + 1) * (s + 2)) >> 1) & 0xFFFF;
}

// Copies the posts of a patch column into rows 0..h-1 of data (already
// zeroed). source is the first texel of the first post; posts are read only
// up to end. A post whose delta is not above the one before it counts from
// the previous post's top row (columns taller than 255 rows).
void BuildFromPosts(uint8_t* data, int32_t h, const uint8_t* source, const uint8_t* end) {
  const uint8_t* post = source - 3;
  int32_t top = 0;
  bool relative = false;
  while (post + 1 < end && post[0] != 255) {
    const int32_t delta = post[0], length = post[1];
    top += delta;
    const uint8_t* texels = post + 3;
    for (int32_t i = 0; i < length && texels + i < end; i++) {
      const int32_t row = top + i;
      if (row >= 0 && row < h) data[row] = texels[i];
    }
    const uint8_t* next = post + length + 4;
    if (next >= end) break;
    if (!relative) {
      if (next[0] != 255 && next[0] > delta)
        top = 0;
      else
        relative = true;
    }
    post = next;
  }
}

// Rows h..127 repeat rows 0..h-1.
void Tile(uint8_t* data, int32_t h) {
  for (int32_t i = h; i < TILEDHEIGHT; i++) data[i] = data[i - h];
}

expandedcolumn_t* Find(uint32_t bucket, int32_t texture, int32_t column, int32_t height) {
  for (expandedcolumn_t* n = expandedcolumns[bucket]; n; n = n->next)
    if (n->texture == texture && n->column == column && n->height == height) return n;
  return nullptr;
}

}  // namespace

const uint8_t* R_CacheExpandedColumn(const uint8_t* source, int32_t texture, int32_t column, bool composite,
                                     const uint8_t* lumpend) {
  if (!expandcolumns || !source || texture < 0 || texture >= numtextures) return source;
  const int32_t h = textures[size_t(texture)]->height;
  // Composite columns are full arrays already, repeated down to the
  // drawing height when the texture is lower than 128 rows.
  if (h == TILEDHEIGHT || h <= 0 || composite) return source;
  if (!lumpend || lumpend <= source) return source;
  // Heights that divide 128 tile to 128 rows; any other height keeps its
  // rows and the drawers wrap at it.
  const bool tiles = h < TILEDHEIGHT && TILEDHEIGHT % h == 0;
  const int32_t height = tiles ? TILEDHEIGHT : h;
  const uint32_t bucket = Bucket(texture, column);
  expandedcolumn_t* node = Find(bucket, texture, column, height);
  if (!node) {
    node = static_cast<expandedcolumn_t*>(Z_Malloc(int32_t(sizeof(expandedcolumn_t)), ZT_LEVEL, nullptr));
    *node = {texture, column, height, nullptr, expandedcolumns[bucket]};
    expandedcolumns[bucket] = node;
  }
  if (!node->data) {
    uint8_t* data = static_cast<uint8_t*>(Z_Malloc(height, ZT_LEVEL, nullptr));
    std::memset(data, 0, size_t(height));
    BuildFromPosts(data, h, source, lumpend);
    if (tiles) Tile(data, h);
    node->data = data;
  }
  return node->data;
}

void R_ClearExpandedColumnCache() {
  for (expandedcolumn_t*& head : expandedcolumns) head = nullptr;
}

void R_EnableExpandedColumns() { expandcolumns = true; }
void R_DisableExpandedColumns() { expandcolumns = false; }
bool R_ExpandedColumnsEnabled() { return expandcolumns; }
