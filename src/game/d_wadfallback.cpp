#include "game/d_wadfallback.h"

#include <algorithm>
#include <cstdint>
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
  const uint64_t count = word(4), offset = word(8), size = uint64_t(std::max(file.Size(), 0));
  if (offset > size || count * 16 > size - offset) {
    fault = "has a directory outside the file";
    return false;
  }
  return true;
}

std::vector<std::string> D_FallbackWadOrder(const std::vector<std::string>& names) {
  std::vector<std::string> order;
  for (const std::string& n : names)
    if (UpperCaseText(GetFileName(n)) == UpperCaseText(ZORV_SAMPLE_WAD)) order.push_back(n);
  std::vector<std::string> rest;
  for (const std::string& n : names)
    if (UpperCaseText(GetFileName(n)) != UpperCaseText(ZORV_SAMPLE_WAD)) rest.push_back(n);
  std::sort(rest.begin(), rest.end(),
            [](const std::string& a, const std::string& b) { return UpperCaseText(a) < UpperCaseText(b); });
  order.insert(order.end(), rest.begin(), rest.end());
  return order;
}

std::string D_FallbackWadFile() {
  std::unique_ptr<TKStringList> list(FindAllMatches("*.wad"));
  std::vector<std::string> names;
  for (int32_t i = 0; i < list->Count(); i++) names.push_back(list->Strings(i));
  for (const std::string& n : D_FallbackWadOrder(names)) {
    std::string fault;
    if (D_IsWadFile(n, fault)) return n;
    I_Warning("Skipping %s: it %s\r\n", n, fault);
  }
  return "";
}
