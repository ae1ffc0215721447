// The sprite lump cache: sprite lumps that hold PNG or BMP images are
// decoded once and handed to the renderer as pictures (patch_t) kept in the
// zone; every other lump is the lump itself.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "resources/v_video.h"

class TTexture;

class TSpriteLumpCache {
 public:
  TSpriteLumpCache() = default;
  ~TSpriteLumpCache();
  TSpriteLumpCache(const TSpriteLumpCache&) = delete;
  TSpriteLumpCache& operator=(const TSpriteLumpCache&) = delete;

  // Sizes the cache to the lump count; a second call is a fatal error.
  void NotifySize(int32_t size);
  int32_t Size() const { return FSize; }
  patch_t* CacheSpriteNum(int32_t lump, int32_t tag);

 private:
  // Per lump: null (not examined), NOTIMAGE (use the lump), or the zone
  // block of the converted picture, whose owner is the entry. A deque keeps
  // the entries in place when lumps added later make it grow.
  std::deque<void*> FEntries;
  std::deque<uint8_t> FFailed;  // decoding failed once (warned)
  int32_t FSize = 0;
  bool FSized = false;
};

// The picture of a texture: columns of posts of palette indexes of the first
// palette, pure black transparent, runs of at most 128, tall pictures by the
// relative top-delta rule.
std::vector<uint8_t> W_TextureToPatch(TTexture* texture);

void W_InitSpriteLumpCache();
void W_ShutDownSpriteLumpCache();
patch_t* W_CacheSpriteNum(int32_t lump, int32_t tag);
