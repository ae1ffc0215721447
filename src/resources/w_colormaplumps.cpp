/*
 * Collects the lump numbers in one pass, with a parallel list of names through which a repeated
 * name finds and drops its earlier number.
 */
#include "resources/w_colormaplumps.h"

#include <cstddef>
#include <string>

#include "Base/d_pelkor_helpers.h"
#include "resources/w_wad.h"

std::vector<int32_t> W_CustomColormapLumps() {
  std::vector<int32_t> lumps;
  std::vector<std::string> names;
  bool inside = false;
  for (int32_t i = 0; i < W_NumLumps(); i++) {
    const std::string name = UpperCaseText(char8tostring(W_GetNameForNum(i)));
    if (name == "C_START") {
      inside = true;
    } else if (name == "C_END") {
      inside = false;
    } else if (inside) {
      for (size_t k = 0; k < names.size(); k++)
        if (names[k] == name) {
          // Both lists must lose index k together, or names[k] would no longer belong to lumps[k].
          lumps.erase(lumps.begin() + std::ptrdiff_t(k));
          names.erase(names.begin() + std::ptrdiff_t(k));
          break;
        }
      lumps.push_back(i);
      names.push_back(name);
    }
  }
  return lumps;
}
