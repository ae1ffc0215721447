/*
 * Keeps a list of playback settings for animation files, parsed from text. Start-up empties the
 * list and feeds it the lumps first and the pack entries after them, so a later text overrides an
 * earlier one for the same file. Lookups search the list in order and copy the match out.
 */
#include "game/anm_info.h"

#include <algorithm>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/sc_engine.h"
#include "resources/sc_preprocess.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"

namespace {

std::vector<anminfo_t> anminfo;

// Dropping nameless entries lets the parser store its blank first entry without a test.
void Store(anminfo_t& e) {
  if (e.name.empty()) return;
  e.name = UpperCaseText(e.name);
  for (anminfo_t& old : anminfo)
    if (old.name == e.name) {
      old = e;
      return;
    }
  anminfo.push_back(e);
}

// A number of the text, clamped to the 32-bit range before it is kept.
int32_t ReadNumber(TScriptEngine& sc) {
  // A keyword at the very end of the text, with no number after it, gives 0.
  if (!sc.GetString()) return 0;
  const int64_t v = TextToInt64Def(sc.Token, 0);
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void ANM_InfoParseText(const std::string& text) {
  TScriptEngine sc(text);
  bool found = false;
  while (!found && sc.GetString()) found = sc.MatchString("ANIMFILE");
  anminfo_t entry;
  while (found) {
    // At an ANIMFILE: the entry so far is kept and the next one begins.
    Store(entry);
    // Starting from the defaults keeps the previous file's values out of this entry.
    entry = anminfo_t();
    if (!sc.GetString()) break;
    entry.name = std::string(sc.Token).substr(0, ANMINFO_NAMELEN);
    found = false;
    while (!found && sc.GetString()) {
      if (sc.MatchString("ANIMFILE"))
        found = true;
      else if (sc.MatchString("MAXFRAME"))
        entry.maxframe = ReadNumber(sc);
      else if (sc.MatchString("REPEATFRAME"))
        entry.repeatframe = ReadNumber(sc);
      else if (sc.MatchString("TIC"))
        entry.tics = ReadNumber(sc);
    }
  }
  // The last entry has no ANIMFILE after it that would store it.
  Store(entry);
}

void ANM_InfoInit() {
  anminfo.clear();
  for (int32_t i = 0; i < W_NumLumps(); i++)
    if (char8tostring(W_GetNameForNum(i)) == "ANMINFO") ANM_InfoParseText(SC_Preprocess(W_TextLumpNum(i), false));
  auto parse = [](const std::string& t) { ANM_InfoParseText(SC_Preprocess(t, false)); };
  PAK_ForEachEntryText("ANMINFO", parse);
  PAK_ForEachEntryText("ANMINFO.txt", parse);
}

void ANM_InfoShutDown() {
  anminfo.clear();
  anminfo.shrink_to_fit();
}

void ANM_GetInfo(std::string_view filename, anminfo_t& info) {
  const std::string key = UpperCaseText(GetFileName(filename));
  for (const anminfo_t& e : anminfo)
    if (e.name == key) {
      info = e;
      return;
    }
  // Overwrites whatever the caller's record held before.
  info = anminfo_t();
}

int32_t ANM_InfoCount() { return int32_t(anminfo.size()); }
