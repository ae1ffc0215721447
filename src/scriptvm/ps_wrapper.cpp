/*
 * Packs a compiled script image behind a small binary header and takes it apart again. Both
 * functions rely on one layout: magic at 0, version at 4, header length at 8, header text at 12,
 * then the image to the end. Numbers are stored low byte first whatever the machine. Unwrapping
 * clears its outputs first, and data without the magic comes back whole as the image.
 */
#include "scriptvm/ps_wrapper.h"

#include <cstdint>
#include <cstring>

std::string PS_WrapCompiledScript(const std::string& product, const std::vector<std::string>& units,
                                  const std::string& image) {
  std::string header = product + "\r\n";
  for (auto& u : units) header += u + "\r\n";
  std::string out = "PHPS";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(char(uint8_t(v >> (8 * i))));
  };
  put32(uint32_t(kPSWrapperVersion));
  put32(uint32_t(header.size()));
  out += header;
  out += image;
  return out;
}

TPSUnwrapResult PS_UnwrapCompiledScript(const std::string& data, const std::string& product,
                                        std::vector<std::string>& units, std::string& image,
                                        std::string& headerProduct) {
  units.clear();
  image.clear();
  headerProduct.clear();
  if (data.size() < 4) return TPSUnwrapResult::TooShort;
  if (std::memcmp(data.data(), "PHPS", 4) != 0) {
    image = data;
    return TPSUnwrapResult::Plain;
  }
  if (data.size() < 16) return TPSUnwrapResult::TooShort;
  auto get32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v |= uint32_t(uint8_t(data[at + size_t(i)])) << (8 * i);
    return int32_t(v);
  };
  if (get32(4) != kPSWrapperVersion) return TPSUnwrapResult::BadVersion;
  int32_t n = get32(8);
  // The length is signed, so a stored value of 2^31 or more reads as negative and is refused; the
  // 64-bit sum keeps n + 12 from overflowing.
  if (n < 0 || int64_t(n) + 12 > int64_t(data.size())) return TPSUnwrapResult::BadHeaderLength;
  std::string header = data.substr(12, size_t(n));
  std::vector<std::string> lines;
  std::string cur;
  bool pending = false;
  for (size_t i = 0; i < header.size(); i++) {
    char c = header[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cur);
      cur.clear();
      pending = false;
      if (c == '\r' && i + 1 < header.size() && header[i + 1] == '\n') i++;
    } else {
      cur += c;
      pending = true;
    }
  }
  if (pending) lines.push_back(cur);
  if (lines.size() < 2) return TPSUnwrapResult::TooFewLines;
  // Set before the comparison, so a WrongProduct result still tells the caller which product the
  // data names.
  headerProduct = lines[0];
  if (lines[0] != product) return TPSUnwrapResult::WrongProduct;
  units.assign(lines.begin() + 1, lines.end());
  image = data.substr(12 + size_t(n));
  return TPSUnwrapResult::Wrapped;
}
