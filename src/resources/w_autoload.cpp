#include "resources/w_autoload.h"

#include "Base/c_con.h"
#include "Base/i_io.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

std::vector<std::string> W_AutoLoadTokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string cur;
  auto flush = [&]() {
    if (!cur.empty()) tokens.push_back(cur);
    cur.clear();
  };
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '"') {
      flush();
      size_t end = text.find('"', i + 1);
      if (end == std::string::npos) end = text.size();
      tokens.push_back(text.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      flush();
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') i++;
    } else if (uint8_t(c) <= ' ' || c == '(' || c == ')' || c == ',' || c == '{' || c == '}') {
      flush();
    } else {
      cur += c;
    }
  }
  flush();
  return tokens;
}

void W_AutoLoadPakFiles() {
  const char8 autoload = stringtochar8("AUTOLOAD");
  for (int32_t i = 0; i < W_NumLumps(); i++) {
    if (W_GetNameForNum(i) != autoload) continue;
    for (const std::string& name : W_AutoLoadTokens(W_TextLumpNum(i))) {
      if (!C_IsSafeUserPath(name)) {
        I_Warning("W_AutoLoadPakFiles(): %s is outside the program's folders\r\n", name);
        continue;
      }
      PAK_AddFile(name);
    }
  }
}
