// Little-endian byte builder for binary fixtures (WAD, zip, PAK, maps,
// images, sounds). Later fixture builders grow from this one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class Bytes {
 public:
  std::vector<unsigned char> data;

  size_t size() const { return data.size(); }
  Bytes& u8(uint8_t v) { data.push_back(v); return *this; }
  Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Bytes& i16(int16_t v) { return u16(uint16_t(v)); }
  Bytes& i32(int32_t v) { return u32(uint32_t(v)); }
  Bytes& u16be(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
  Bytes& u32be(uint32_t v) { return u16be(uint16_t(v >> 16)).u16be(uint16_t(v)); }
  Bytes& f32(float v) { uint32_t u; std::memcpy(&u, &v, 4); return u32(u); }
  // Raw characters, no terminator.
  Bytes& str(std::string_view s) {
    for (char c : s) data.push_back(uint8_t(c));  // a range insert here warns falsely in GCC 12
    return *this;
  }
  // Exactly n bytes: the text cut or padded with zeros (lump names).
  Bytes& fixed(std::string_view s, size_t n) {
    for (size_t i = 0; i < n; i++) u8(i < s.size() ? uint8_t(s[i]) : 0);
    return *this;
  }
  Bytes& fill(size_t n, uint8_t v = 0) { data.insert(data.end(), n, v); return *this; }
  Bytes& append(const Bytes& o) { data.insert(data.end(), o.data.begin(), o.data.end()); return *this; }
  Bytes& append(const std::vector<unsigned char>& o) { data.insert(data.end(), o.begin(), o.end()); return *this; }
  // Overwrites a 32-bit little-endian value at an offset already written.
  Bytes& patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) data.at(at + i) = uint8_t(v >> (8 * i));
    return *this;
  }
  std::string text() const { return std::string(data.begin(), data.end()); }
};

}  // namespace testsupport
