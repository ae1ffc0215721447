#include "renderer/r_flatinfo.h"

#include <string>

#include "Base/d_pelkor_helpers.h"
#include "renderer/r_data.h"

namespace {

// The size code of the last flat of the table with the name, null when none.
int32_t* SizeCodeOf(const std::string& upper) {
  for (int32_t i = numflats - 1; i >= 0; i--) {
    const char* n = flats[size_t(i)]->name;
    size_t len = 0;
    while (len < 8 && n[len]) len++;
    if (UpperCaseText(std::string(n, len)) == upper) return &flats[size_t(i)]->sizecode;
  }
  return nullptr;
}

}  // namespace

void R_ParseFlatInfo(std::string_view text) { R_ReadFlatInfo(text, SizeCodeOf); }

void R_ParseFlatInfoLumps() { R_ReadFlatInfoLumps(SizeCodeOf); }
