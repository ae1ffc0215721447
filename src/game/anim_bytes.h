// A bounds-checked little-endian reader over one block of animation data
// (a FLIC frame or chunk, an ANM record). A read past the end gives 0 and
// clears `ok`, so a decoder reads on without care and tests `ok` once.
#pragma once

#include <cstddef>
#include <cstdint>

struct animbytes_t {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  bool ok = true;

  animbytes_t() = default;
  animbytes_t(const uint8_t* d, size_t n) : data(d), size(n) {}

  size_t left() const { return at <= size ? size - at : 0; }
  bool has(size_t n) const { return n <= left(); }
  uint8_t u8() {
    if (!has(1)) return Fail();
    return data[at++];
  }
  int8_t s8() { return int8_t(u8()); }
  uint16_t u16() {
    if (!has(2)) return Fail();
    const uint16_t v = uint16_t(data[at] | data[at + 1] << 8);
    at += 2;
    return v;
  }
  uint32_t u32() {
    if (!has(4)) return Fail();
    const uint32_t v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                       uint32_t(data[at + 3]) << 24;
    at += 4;
    return v;
  }
  // The next n bytes, or null (and not ok) when fewer are left.
  const uint8_t* take(size_t n) {
    if (!has(n)) {
      Fail();
      return nullptr;
    }
    const uint8_t* p = data + at;
    at += n;
    return p;
  }
  void skip(size_t n) { take(n); }

 private:
  uint8_t Fail() {
    ok = false;
    at = size;
    return 0;
  }
};
