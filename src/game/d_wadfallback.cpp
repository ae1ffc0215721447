/*
 * Picks a WAD by collecting the *.wad matches, dropping those already named, ordering the rest and
 * returning the first that passes D_IsWadFile. That test reads just the 12-byte header and
 * compares it with the file size; the lumps are not looked at. D_WadIsBase runs the same test
 * before it reads the directory, because the size check is what bounds the stored count it
 * allocates by. Both checks open the file themselves, and nothing is kept between calls.
 */
#include "game/d_wadfallback.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"

bool D_IsWadFile(const std::string& name, std::string& fault) {
  TFile file(name, fOpenRead);
  if (!file.IsOpen()) {
    fault = "can not be opened";
    return false;
  }
  uint8_t header[12];
  if (file.Read(header, 12) != 12) {
    fault = "is too short for a WAD header";
    return false;
  }
  const std::string tag(reinterpret_cast<const char*>(header), 4);
  if (tag != "IWAD" && tag != "PWAD") {
    fault = "has no IWAD or PWAD tag";
    return false;
  }
  auto word = [&](int at) {
    return uint32_t(header[at]) | uint32_t(header[at + 1]) << 8 | uint32_t(header[at + 2]) << 16 |
           uint32_t(header[at + 3]) << 24;
  };
  // The values are 64-bit so that count * 16 can not wrap: a count of 0x10000000 gives 2^32 here,
  // where 32 bits would give 0 and pass. Testing offset first keeps size - offset from going below
  // zero.
  const uint64_t count = word(4), offset = word(8), size = uint64_t(std::max(file.Size(), 0));
  if (offset > size || count * 16 > size - offset) {
    fault = "has a directory outside the file";
    return false;
  }
  return true;
}

bool D_WadIsBase(const std::string& name) {
  std::string fault;
  if (!D_IsWadFile(name, fault)) return false;
  TFile file(name, fOpenRead);
  uint8_t header[12];
  if (!file.IsOpen() || file.Read(header, 12) != 12) return false;
  if (std::memcmp(header, "IWAD", 4) == 0) return true;
  auto word = [](const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  };
  const uint32_t count = word(header + 4), offset = word(header + 8);
  std::vector<uint8_t> dir(size_t(count) * 16);
  file.Seek(int32_t(offset), sFromBeginning);
  if (!dir.empty() && file.Read(dir.data(), int32_t(dir.size())) != int32_t(dir.size())) return false;
  bool palette = false, colormap = false;
  for (uint32_t i = 0; i < count; i++) {
    // The name is the last 8 bytes of a 16-byte entry, padded with zeros when shorter. COLORMAP
    // fills all 8 with no zero after it, so the bytes are copied at a fixed length before strlen
    // cuts the padding.
    std::string n(reinterpret_cast<const char*>(dir.data() + size_t(i) * 16 + 8), 8);
    n = UpperCaseText(n.substr(0, std::strlen(n.c_str())));
    palette = palette || n == "PLAYPAL";
    colormap = colormap || n == "COLORMAP";
  }
  return palette && colormap;
}

std::vector<std::string> D_FallbackWadOrder(const std::vector<std::string>& names) {
  std::vector<std::string> order;
  for (const std::string& n : names)
    if (UpperCaseText(GetFileName(n)) == UpperCaseText(ZORV_SAMPLE_WAD)) order.push_back(n);
  std::vector<std::string> rest;
  for (const std::string& n : names)
    if (UpperCaseText(GetFileName(n)) != UpperCaseText(ZORV_SAMPLE_WAD)) rest.push_back(n);
  // Names that differ only in case compare equal, and std::sort does not promise which of them
  // comes first.
  std::sort(rest.begin(), rest.end(),
            [](const std::string& a, const std::string& b) { return UpperCaseText(a) < UpperCaseText(b); });
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

std::string D_FallbackWadFile(const std::vector<std::string>& named) {
  std::unique_ptr<TKStringList> list(FindAllMatches("*.wad"));
  std::vector<std::string> names;
  for (int32_t i = 0; i < list->Count(); i++) {
    // A file the command line names is loaded in its place in the order.
    bool isnamed = false;
    // Both sides go through GetFullPath, so the names are not compared as they were typed; unlike
    // the ordering, this comparison minds case.
    for (const std::string& n : named) isnamed = isnamed || GetFullPath(n) == GetFullPath(list->Strings(i));
    if (!isnamed) names.push_back(list->Strings(i));
  }
  for (const std::string& n : D_FallbackWadOrder(names)) {
    std::string fault;
    if (D_IsWadFile(n, fault)) return n;
    I_Warning("Skipping %s: it %s\r\n", n, fault);
  }
  return "";
}
