#include "renderer/r_flatinfo.h"

#include <string>

#include "Base/d_pelkor_helpers.h"
#include "Base/i_io.h"
#include "actordef/sc_engine.h"
#include "renderer/r_data.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

int32_t R_FlatSizeCode(int32_t size) {
  for (int32_t code = 1; code <= 6; code++)
    if (size == (64 << code)) return code;
  return 0;
}

namespace {

// The last flat of the table with the name, -1 when none.
int32_t FindFlat(const std::string& upper) {
  for (int32_t i = numflats - 1; i >= 0; i--) {
    const char* n = flats[size_t(i)]->name;
    size_t len = 0;
    while (len < 8 && n[len]) len++;
    if (UpperCaseText(std::string(n, len)) == upper) return i;
  }
  return -1;
}

}  // namespace

void R_ParseFlatInfo(std::string_view text) {
  TScriptEngine sc(text);
  while (sc.GetString()) {
    if (UpperCaseText(sc.Token) != "FLAT") {
      I_Warning("R_ParseFlatInfo(): Unknown token \"%s\"\r\n", std::string(sc.Token));
      continue;
    }
    if (!sc.GetString()) break;
    const std::string name = UpperCaseText(sc.Token);
    const int32_t flat = FindFlat(name);
    if (flat < 0) {
      I_Warning("R_ParseFlatInfo(): Unknown flat \"%s\"\r\n", name);
      continue;
    }
    if (!sc.GetString()) break;
    if (UpperCaseText(sc.Token) == "SIZE") {
      if (sc.MustGetInteger()) flats[size_t(flat)]->sizecode = R_FlatSizeCode(sc.Number);
    } else {
      sc.UnGet();
    }
  }
}

void R_ParseFlatInfoLumps() {
  std::string text;
  auto add = [&text](const std::string& part) {
    if (!text.empty()) text += "\r\n";
    text += part;
  };
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (char8tostring(W_GetNameForNum(i)) == "FLATINFO") add(W_TextLumpNum(i));
  PAK_ForEachEntryText("FLATINFO", add);
  PAK_ForEachEntryText("FLATINFO.txt", add);
  if (!text.empty()) R_ParseFlatInfo(text);
}
