// MATERIAL (".MATERIAL") and PATCH (".PATCH") readers.
//
// A material is a text of name=value lines: "texture" names the colour
// texture and the optional "alpha" a texture whose grey levels become its
// alpha channel. A patch is a picture in the column-and-post format.
#pragma once

#include <cstdint>
#include <vector>

#include "resources/t_main.h"

// How deep materials may name other materials.
constexpr int32_t MATERIAL_MAXDEPTH = 4;

class TMaterialTextureManager : public TTextureManager {
 public:
  ~TMaterialTextureManager() override;
  bool LoadHeader(TKStream* stream) override;
  bool LoadImage(TKStream* stream) override;

 private:
  TTexture* FColorTexture = nullptr;
};

class TPatchTextureManager : public TTextureManager {
 public:
  bool LoadHeader(TKStream* stream) override;
  bool LoadImage(TKStream* stream) override;

 private:
  std::vector<uint8_t> FData;
};

// Calls post(column, row, pixels, count) for every post of every column of
// patch data, with the rows of tall pictures resolved; stays within the data.
template <class F>
void T_WalkPatchPosts(const uint8_t* data, size_t size, F&& post);

// True when size bytes at position of the file are a patch; the file
// position is put back.
bool T_CheckPatchData(TKStream* file, int32_t position, int32_t size);

// ---- implementation of the walk ---------------------------------------------

template <class F>
void T_WalkPatchPosts(const uint8_t* data, size_t size, F&& post) {
  if (size < 8) return;
  const int32_t width = int16_t(uint16_t(data[0] | data[1] << 8));
  for (int32_t c = 0; c < width; c++) {
    size_t at = 8 + size_t(c) * 4;
    if (at + 4 > size) return;
    size_t pos = size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16 | size_t(data[at + 3]) << 24;
    int32_t row = -1, lastdelta = -1;
    bool relative = false;
    while (pos + 2 < size && data[pos] != 255) {
      int32_t delta = data[pos];
      int32_t n = data[pos + 1];
      if (!relative && lastdelta >= 0 && delta <= lastdelta) relative = true;
      row = relative ? row + delta : delta;
      lastdelta = delta;
      size_t avail = size - (pos + 3);
      post(c, row, data + pos + 3, int32_t(std::min<size_t>(size_t(n), avail)));
      pos += size_t(n) + 4;
    }
  }
}
