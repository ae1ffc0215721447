// Shared helpers of the image reader tests.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "resources/t_main.h"

namespace imagetest {

// Loads bytes through a manager into the texture; true on success.
inline bool LoadBytes(TTextureManager& manager, TTexture* texture, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> copy = bytes;
  TAttachableMemoryStream stream;
  stream.Attach(copy.empty() ? nullptr : copy.data(), int32_t(copy.size()));
  manager.SetTexture(texture);
  return manager.LoadFromStream(&stream);
}

// Every pixel of a texture as 32-bit colours, rows top first.
inline std::vector<uint32_t> Pixels(const TTexture& t) {
  std::vector<uint32_t> out(size_t(t.GetWidth()) * t.GetHeight());
  for (int y = 0; y < t.GetHeight(); y++) t.GetRow32(y, t.GetWidth(), out.data() + size_t(y) * t.GetWidth());
  return out;
}

inline uint32_t Pixel(const TTexture& t, int x, int y) {
  std::vector<uint32_t> row(t.GetWidth());
  t.GetRow32(y, t.GetWidth(), row.data());
  return row[x];
}

}  // namespace imagetest
