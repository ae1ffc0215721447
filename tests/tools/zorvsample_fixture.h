// The sample WAD the build wrote, read whole into a lump list, and the small
// readers of its binary lumps the tests share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/w_wadreader.h"
#include "zs_content.h"

namespace sampletest {

using lump_t = zorvlump_t;

inline std::vector<lump_t> ReadWad(const std::string& filename) {
  std::vector<lump_t> lumps;
  TWadReader reader;
  reader.OpenWadFile(filename);
  for (int32_t n = 0; n < reader.NumEntries(); n++) {
    lump_t l{reader.EntryName(n), {}};
    reader.ReadEntry(n, l.data);
    lumps.push_back(std::move(l));
  }
  return lumps;
}

// The built sample, read once.
inline const std::vector<lump_t>& Sample() {
  static const std::vector<lump_t> lumps = ReadWad(ZORV_SAMPLE_WAD);
  return lumps;
}

// The index of the last lump of that name, -1 when none.
inline int Find(const std::vector<lump_t>& lumps, const std::string& name) {
  for (int i = int(lumps.size()) - 1; i >= 0; i--)
    if (lumps[size_t(i)].name == name) return i;
  return -1;
}

// The name of the marker pair a lump lies between, "" when none.
inline std::string Namespace(const std::vector<lump_t>& lumps, int index) {
  for (int i = index - 1; i >= 0; i--) {
    const std::string& n = lumps[size_t(i)].name;
    if (n.size() > 4 && n.substr(n.size() - 4) == "_END") return "";
    if (n.size() > 6 && n.substr(n.size() - 6) == "_START") return n.substr(0, n.size() - 6);
  }
  return "";
}

inline int32_t S16(const std::vector<uint8_t>& v, size_t at) { return int16_t(uint16_t(v[at] | v[at + 1] << 8)); }
inline int32_t U16(const std::vector<uint8_t>& v, size_t at) { return v[at] | v[at + 1] << 8; }
inline uint32_t U32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}
inline std::string Name8(const std::vector<uint8_t>& v, size_t at) {
  std::string s;
  for (size_t i = 0; i < 8 && v[at + i] != 0; i++) s += char(v[at + i]);
  return s;
}

// True when the bytes are a well-formed patch of that size (0: any size):
// every column offset inside the lump and every post inside its column.
inline bool IsPatch(const std::vector<uint8_t>& p, int32_t width = 0, int32_t height = 0) {
  if (p.size() < 8) return false;
  const int32_t w = S16(p, 0), h = S16(p, 2);
  if (w <= 0 || h <= 0 || (width && w != width) || (height && h != height)) return false;
  if (p.size() < 8 + size_t(w) * 4) return false;
  for (int32_t x = 0; x < w; x++) {
    size_t at = U32(p, 8 + size_t(x) * 4);
    for (;;) {
      if (at >= p.size()) return false;
      if (p[at] == 0xFF) break;
      if (at + 1 >= p.size() || p[at] + p[at + 1] > h || at + 4 + p[at + 1] > p.size()) return false;
      at += 4 + p[at + 1];
    }
  }
  return true;
}

}  // namespace sampletest
