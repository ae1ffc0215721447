/*
 * Turns logical sound names into lump names. A parse pass gathers the text of lumps and pack
 * entries in sndinfotext, splits it into NAME=VALUE entries of soundaliases and then installs
 * SC_SoundAlias as the resolver of the sound table. Aliases and looked-up names go through the
 * same normalisation, so neither case nor the direction of slashes matters in a match.
 */
#include "actordef/sc_sndinfo.h"

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "actordef/sc_actordef.h"
#include "resources/sc_preprocess.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "resources/sounds.h"

std::string sndinfotext;

namespace {

void AppendText(const std::string& text) {
  if (!sndinfotext.empty()) sndinfotext += "\r\n";
  sndinfotext += text;
}

// The value of the first entry of the key, false when there is none.
bool FindAlias(const std::string& key, std::string& value) {
  if (!soundaliases) return false;
  const int32_t i = soundaliases->IndexOfName(key);
  if (i < 0) return false;
  value = soundaliases->GetValueAt(i);
  return true;
}

}  // namespace

// Characters are replaced one for one, so the length stays the same and quotes or braces leave
// blanks behind: weapons\pistol becomes WEAPONS/PISTOL.
std::string SC_NormalizeSoundText(std::string_view text) {
  std::string r(text);
  for (char& c : r) {
    if (c == '"' || c == '{' || c == '}') c = ' ';
    else if (c == '\\') c = '/';
    else c = UpperCaseChar(c);
  }
  return r;
}

void SC_AddSndInfoText(std::string_view text) {
  if (!soundaliases) soundaliases = new TKStringList;
  TKStringList lines;
  lines.SetTextStr(SC_NormalizeSoundText(text));
  for (int32_t i = 0; i < lines.Count(); i++) {
    std::string line = TrimText(lines.Strings(i));
    // Comments are cut before the separator is sought, so an equals sign inside one cannot make an
    // entry.
    size_t c = line.find("//");
    if (c != std::string::npos) line.resize(c);
    c = line.find(';');
    if (c != std::string::npos) line.resize(c);
    if (line.empty()) continue;
    const size_t sep = line.find_first_of("\t =");
    if (sep == std::string::npos) continue;
    const std::string name = TrimText(line.substr(0, sep));
    std::string value = TrimText(line.substr(sep + 1));
    // "name = value": blanks around the equals sign separate as one.
    if (!value.empty() && value[0] == '=') value = TrimText(value.substr(1));
    if (name.empty() || value.empty()) continue;
    soundaliases->Add(name + "=" + value);
  }
}

void SC_ParseSndInfoLumps() {
  sndinfotext.clear();
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (char8tostring(W_GetNameForNum(i)) == "SNDINFO") AppendText(W_TextLumpNum(i));
  auto add = [](const std::string& t) { AppendText(SC_Preprocess(t, false)); };
  PAK_ForEachEntryText("SNDINFO", add);
  PAK_ForEachEntryText("SNDINFO.txt", add);
  SC_AddSndInfoText(sndinfotext);
  S_SoundAliasResolver = SC_SoundAlias;
}

std::string SC_SoundAlias(const std::string& name) {
  if (name.empty()) return "0";
  std::string key = SC_NormalizeSoundText(name);
  const size_t blank = key.find(' ');
  if (blank != std::string::npos && key.substr(0, blank) == "$RANDOM") key = TrimText(key.substr(blank + 1));
  std::string value;
  if (!FindAlias(key, value)) {
    // Without an alias, a name with a slash cannot be a lump name and gives "0". A plain name of
    // up to eight characters is taken as the lump name itself, in the caller's spelling.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
      I_Warning("SC_SoundAlias(): Sound %s does not have a corresponding alias.\r\n", name);
      return "0";
    }
    if (name.size() <= 8) return name;
    I_Warning("SC_SoundAlias(): Sound %s has length %d > 8.\r\n", name, int32_t(name.size()));
    return "0";
  }
  auto bad = [](const std::string& v) { return v.size() > 8 || v.find('/') != std::string::npos; };
  // A second lookup is made only when the first value cannot be a lump name: with A=B/C and
  // B/C=DSX, "a" gives DSX. A short value without a slash is final, even if it is a key too.
  if (bad(value)) {
    std::string further;
    if (FindAlias(value, further)) value = further;
  }
  if (bad(value)) {
    I_Warning("SC_SoundAlias(): Sound %s has length %d > 8.\r\n", value, int32_t(value.size()));
    return "0";
  }
  return value;
}
