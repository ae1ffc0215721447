/*
 * Scans the lump directory for AUTOLOAD lumps, splits each text into names and passes those that
 * clear the user path check on to the pack file system.
 */
#include "resources/w_autoload.h"

#include "Base/c_con.h"
#include "Base/i_io.h"
#include "Base/i_textsource.h"
#include "Base/sc_engine.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

std::vector<std::string> W_AutoLoadTokens(const std::string& text) {
  std::vector<std::string> tokens;
  TScriptEngine sc(text);
  while (sc.GetString()) tokens.push_back(sc.CurrentToken());
  return tokens;
}

void W_AutoLoadPakFiles() {
  const char8 autoload = stringtochar8("AUTOLOAD");
  for (int32_t i = 0; i < W_NumLumps(); i++) {
    if (W_GetNameForNum(i) != autoload) continue;
    TTextSource source(W_LumpSourceName(i));
    for (const std::string& name : W_AutoLoadTokens(W_TextLumpNum(i))) {
      if (!C_IsSafeUserPath(name)) {
        // A refused name skips only itself; the later names of the same lump are still added.
        I_Warning("W_AutoLoadPakFiles(): %s is outside the program's folders\r\n", name);
        continue;
      }
      PAK_AddFile(name);
    }
  }
}
