// The 32-bit wall-column cache: every wall, sky and hi-res masked column of
// the 32-bit detail levels, built once from the texture's external hi-res
// picture or from its 8-bit column through the colour table, and kept in a
// table of 8192 buckets of 16 entries keyed by texture, column and the
// column's eighth. Main thread only. The entries lie in static storage and
// the texels in large blocks (reserved in address space, filled as used):
// a column built in play allocates nothing but, now and then, a block. A built column holds
// texturedrawheight << k texels (k the hi-res factor, 0..3) and one extra
// texel that repeats texel 0 (the sky: its last row), so that filtering
// drawers may read one past the end.
#pragma once

#include <cstdint>

struct wallcolumncacheentry_t {
  uint32_t* texels;  // room for capacity + 1 texels, the column's and more
  int32_t capacity;
  int32_t key;  // the digest of the column held; -1: stale, free for reuse
  int32_t stamp;  // gametic when last made current
  // The column held, compared in full on every lookup.
  int32_t texture;
  int32_t column;
  int32_t frac;
};

constexpr int32_t WALLCOLUMNBUCKETS = 8192;
constexpr int32_t WALLCOLUMNSLOTS = 16;
// Each bucket: 16 entry pointers (nil: a free slot), in static storage, so
// that a bucket used for the first time allocates nothing.
extern wallcolumncacheentry_t* wallcolumnbuckets[WALLCOLUMNBUCKETS][WALLCOLUMNSLOTS];

int32_t R_WallColumnHash32(int32_t texture, int32_t column, int32_t frac);
int32_t R_WallColumnKey32(int32_t texture, int32_t column, int32_t frac);
// The entry's buffer with room for n texels plus the extra one.
uint32_t* R_ReserveWallColumn32(wallcolumncacheentry_t* entry, int32_t n);

// The two ways of R_CacheWallColumn32: from the external picture (false
// when external textures are off or the texture has none) and from the
// 8-bit texture.
bool R_CacheExternalWallColumn32(int32_t texture, int32_t column);
void R_CacheIndexedWallColumn32(int32_t texture, int32_t column);

// The hi-res factor chosen for a texture's external picture (0 without).
int32_t R_WallTextureHeightFactor32(int32_t texture);
