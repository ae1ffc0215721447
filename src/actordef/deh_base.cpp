/*
 * Turns raw patch text into the forms the block parser compares and stores: trimmed upper-case
 * lines, keys split from values, fixed-point numbers. It also keeps a growable table that ties
 * names to string variables of other modules. The table must be filled by DEH_InitTexts before
 * either look-up can succeed, and because it holds pointers, a write through an entry changes the
 * program's own text at once. Text values pass through the line reader first and are unescaped
 * afterwards, so the escape codes are expected in upper case.
 */
#include "actordef/deh_base.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "actordef/d_strings.h"

dehtext_t* dehtexts = nullptr;
int32_t numdehtexts = 0;
int32_t maxdehtexts = 0;

// The cast to uint8_t matters: where char is signed, bytes above 127 would compare as negative and
// be cut off as blanks. A text of blanks alone ends with a equal to b and gives an empty string.
std::string DEH_Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) < 33) a++;
  while (b > a && uint8_t(s[b - 1]) < 33) b--;
  return std::string(s.substr(a, b - a));
}

std::string DEH_Upper(std::string_view s) {
  std::string r(s);
  // Changes letters in place and leaves other bytes alone, so the length stays the same; the TEXT
  // block counts characters after this step.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

// Only the first c divides: "A = B = C" at '=' gives "A" and "B = C". The text must not be a view
// of left, since left is overwritten before the right part is cut.
void DEH_Split(std::string_view text, char c, std::string& left, std::string& right) {
  const size_t p = text.find(c);
  if (p == std::string_view::npos) {
    left = DEH_Trim(text);
    right.clear();
    return;
  }
  left = DEH_Trim(text.substr(0, p));
  right = DEH_Trim(text.substr(p + 1));
}

// Reads the number and prints it again: "12" comes back the same, while "007" comes back as "7"
// and is refused.
bool DEH_IsCanonicalInt(std::string_view text) {
  if (text.empty()) return false;
  const int32_t v = TextToIntDef(text, 0);
  // Unreadable text also yields the default 0, so a zero counts only when the text is "0" itself.
  if (v == 0 && text != "0") return false;
  return IntToText(v) == text;
}

bool DEH_NextPatchLine(const TKStrings& text, std::string& line, int32_t& index, bool skipblank) {
  // A loop rather than the call again, so a patch of many comment lines
  // cannot exhaust the stack.
  while (true) {
    // The index moves past each line taken, so the caller's next call resumes behind it. A
    // negative index ends the reading like the end of the text.
    if (index < 0 || index >= text.Count()) return false;
    line = text.Get(index);
    const std::string trimmed = DEH_Trim(line);
    if (skipblank) line = trimmed;
    index++;
    // Comments are recognised on the trimmed copy, so an indented one is found even when the line
    // itself is kept untrimmed. After a comment, trimming and blank skipping stay on for the rest
    // of this call.
    if ((skipblank && line.empty()) || trimmed.rfind("#", 0) == 0 || trimmed.rfind("//", 0) == 0) {
      skipblank = true;
      continue;
    }
    line = DEH_Upper(line);
    return true;
  }
}

int32_t DEH_FixedValue(std::string_view text, int32_t limit) {
  if (text.find('.') != std::string_view::npos || text.find(',') != std::string_view::npos) {
    const double f = TextToFloatDef(text, 0);
    // With limit 64, "0.5" becomes 32768 and "64.0" becomes 4194304, but "100.0" is past the limit
    // and stays 100. Text without a point or comma, such as "65536", skips this branch.
    double r = std::fabs(f) <= limit ? std::nearbyint(f * 65536.0) : std::nearbyint(f);
    // Values past the 32-bit range keep its ends.
    if (r > 2147483647.0) r = 2147483647.0;
    // Converting a double outside the int32_t range is undefined in C++, so both ends are clamped
    // before the cast.
    if (r < -2147483648.0) r = -2147483648.0;
    return int32_t(r);
  }
  return TextToInt(text);
}

// --- replaceable texts ------------------------------------------------------

void DEH_AddText(std::string* text, std::string_view name) {
  // Grows by 64 entries, from 0 to 64 to 128. The entries move to a new array, so pointers into
  // the old table end here; the strings they refer to stay where they are.
  if (numdehtexts == maxdehtexts) {
    const int32_t newmax = maxdehtexts + 64;
    dehtext_t* grown = new dehtext_t[size_t(newmax)];
    for (int32_t i = 0; i < numdehtexts; i++) grown[i] = dehtexts[i];
    delete[] dehtexts;
    dehtexts = grown;
    maxdehtexts = newmax;
  }
  dehtext_t& e = dehtexts[numdehtexts++];
  e.text = text;
  // memcpy writes no terminator. Clearing all 25 bytes first leaves a zero after the at most 24
  // characters copied.
  std::memset(e.name, 0, sizeof(e.name));
  const std::string up = DEH_Upper(name.substr(0, 24));
  std::memcpy(e.name, up.data(), up.size());
}

// Releases the table but not the strings, which belong to other modules. The counters go back to
// zero so that DEH_AddText can start again from nothing.
void DEH_FreeTexts() {
  delete[] dehtexts;
  dehtexts = nullptr;
  numdehtexts = 0;
  maxdehtexts = 0;
}

void DEH_InitTexts() {
  DEH_FreeTexts();
  // Nine maps to an episode, stored in one row: E2M3 goes to index (2 - 1) * 9 + 3 - 1 = 11.
  for (int e = 1; e <= 4; e++)
    for (int m = 1; m <= 9; m++)
      DEH_AddText(&mapnames[(e - 1) * 9 + m - 1], "HUSTR_E" + std::to_string(e) + "M" + std::to_string(m));
  DEH_AddText(&PAGE_TITLE, "PAGE_TITLE");
  DEH_AddText(&FINALE_ANIM, "FINALE_ANIM");
  DEH_AddText(&END_TEXT_LUMP, "END_TEXT_LUMP");
  // Two names share one variable, so a patch may write HUSTR_CHATMACR3 or HUSTR_CHATMACR03 and set
  // the same text.
  for (int n = 0; n < NUMCHATMACROS; n++) {
    DEH_AddText(&chat_macros[n], "HUSTR_CHATMACR" + std::to_string(n));
    DEH_AddText(&chat_macros[n], "HUSTR_CHATMACR0" + std::to_string(n));
  }
  DEH_AddText(&QUITMSG, "QUITMSG");
  DEH_AddText(&S_ERR_DIF_NET, "S_ERR_DIF_NET");
  for (int n = 0; n < NUMSTARTUPTEXTS; n++) {
    DEH_AddText(&startup_texts[n], "STARTUP" + std::to_string(n));
    DEH_AddText(&startup_texts[n], "STARTUP0" + std::to_string(n));
  }
  static const struct { std::string* text; const char* name; } named[] = {
      {&HUSTR_TALKTOSELF1, "HUSTR_TALKTOSELF1"},
      {&HUSTR_TALKTOSELF2, "HUSTR_TALKTOSELF2"},
      {&HUSTR_TALKTOSELF3, "HUSTR_TALKTOSELF3"},
      {&HUSTR_TALKTOSELF4, "HUSTR_TALKTOSELF4"},
      {&HUSTR_TALKTOSELF5, "HUSTR_TALKTOSELF5"},
      {&HUSTR_MESSAGESENT, "HUSTR_MESSAGESENT"},
      {&HUSTR_MSGU, "HUSTR_MSGU"},
      {&HUSTR_PLRGREEN, "HUSTR_PLRGREEN"},
      {&HUSTR_PLRINDIGO, "HUSTR_PLRINDIGO"},
      {&HUSTR_PLRBROWN, "HUSTR_PLRBROWN"},
      {&HUSTR_PLRRED, "HUSTR_PLRRED"},
      {&HUSTR_KEYGREEN, "HUSTR_KEYGREEN"},
      {&HUSTR_KEYINDIGO, "HUSTR_KEYINDIGO"},
      {&HUSTR_KEYBROWN, "HUSTR_KEYBROWN"},
      {&HUSTR_KEYRED, "HUSTR_KEYRED"},
      {&AMSTR_FOLLOWON, "AMSTR_FOLLOWON"},
      {&AMSTR_FOLLOWOFF, "AMSTR_FOLLOWOFF"},
      {&AMSTR_GRIDON, "AMSTR_GRIDON"},
      {&AMSTR_GRIDOFF, "AMSTR_GRIDOFF"},
      {&AMSTR_ROTATEON, "AMSTR_ROTATEON"},
      {&AMSTR_ROTATEOFF, "AMSTR_ROTATEOFF"},
      {&AMSTR_MARKEDSPOT, "AMSTR_MARKEDSPOT"},
      {&AMSTR_MARKSCLEARED, "AMSTR_MARKSCLEARED"},
      {&STSTR_MUS, "STSTR_MUS"},
      {&STSTR_NOMUS, "STSTR_NOMUS"},
      {&STSTR_DQDON, "STSTR_DQDON"},
      {&STSTR_DQDOFF, "STSTR_DQDOFF"},
      {&STSTR_KEYSADDED, "STSTR_KEYSADDED"},
      {&STSTR_KFAADDED, "STSTR_KFAADDED"},
      {&STSTR_FAADDED, "STSTR_FAADDED"},
      {&STSTR_NCON, "STSTR_NCON"},
      {&STSTR_NCOFF, "STSTR_NCOFF"},
      {&STSTR_BEHOLD, "STSTR_BEHOLD"},
      {&STSTR_BEHOLDX, "STSTR_BEHOLDX"},
      {&STSTR_CLEV, "STSTR_CLEV"},
      {&STSTR_LGON, "STSTR_LGON"},
      {&STSTR_LGOFF, "STSTR_LGOFF"},
      {&STSTR_MASSACRE, "STSTR_MASSACRE"},
      {&CC_HERO, "CC_HERO"},
      {&MSG_MODIFIEDGAME, "MSG_MODIFIEDGAME"},
      {&GOTARMOR, "GOTARMOR"},
      {&GOTMEGA, "GOTMEGA"},
      {&GOTARMBONUS, "GOTARMBONUS"},
      {&GOTSUPER, "GOTSUPER"},
      {&GOTBLUECARD, "GOTBLUECARD"},
      {&GOTYELWCARD, "GOTYELWCARD"},
      {&GOTREDCARD, "GOTREDCARD"},
      {&GOTBLUESKUL, "GOTBLUESKUL"},
      {&GOTYELWSKUL, "GOTYELWSKUL"},
      {&GOTREDSKULL, "GOTREDSKULL"},
      {&GOTINVUL, "GOTINVUL"},
      {&GOTBERSERK, "GOTBERSERK"},
      {&GOTINVIS, "GOTINVIS"},
      {&GOTSUIT, "GOTSUIT"},
      {&GOTMAP, "GOTMAP"},
      {&GOTVISOR, "GOTVISOR"},
      {&GOTMSPHERE, "GOTMSPHERE"},
      {&GOTJETPACK, "GOTJETPACK"},
      {&GOTWEAPON1, "GOTWEAPON1"},
      {&GOTWEAPON2, "GOTWEAPON2"},
      {&GOTWEAPON3, "GOTWEAPON3"},
      {&GOTWEAPON4, "GOTWEAPON4"},
      {&GOTWEAPON5, "GOTWEAPON5"},
      {&GOTWEAPON6, "GOTWEAPON6"},
      {&GOTWEAPON7, "GOTWEAPON7"},
      {&GOTWEAPON8, "GOTWEAPON8"},
      {&GOTWEAPON9, "GOTWEAPON9"},
      {&GOTHEALTH15, "GOTHEALTH15"},
      {&GOTHEALTH25, "GOTHEALTH25"},
      {&GOTHEALTH200, "GOTHEALTH200"},
      {&MSGSECRETSECTOR, "MSGSECRETSECTOR"},
      {&GOTBULLETS, "GOTBULLETS"},
      {&GOTTRACKINGMISSILES, "GOTTRACKINGMISSILES"},
      {&GOTMISSILESBOX, "GOTMISSILESBOX"},
      {&GOTBOXOFBULLETS, "GOTBOXOFBULLETS"},
      {&GOTGRENADES, "GOTGRENADES"},
      {&GOTDISK, "GOTDISK"},
      {&GOTDISKS, "GOTDISKS"},
      {&RETURNDISK, "RETURNDISK"},
      {&GOTFREEZEGUNAMMO, "GOTFREEZEGUNAMMO"},
      {&GOTSCHOCKGUNAMMO, "GOTSCHOCKGUNAMMO"},
      {&DETAILULTRA, "DETAILULTRA"},
      {&DETAILHI, "DETAILHI"},
      {&DETAILHI, "DETAILHIGH"},
      {&DETAILNORM, "DETAILNORM"},
      {&DETAILNORM, "DETAILNORMAL"},
      {&DETAILMED, "DETAILMED"},
      {&DETAILMED, "DETAILMEDIUM"},
      {&DETAILLO, "DETAILLO"},
      {&DETAILLO, "DETAILLOW"},
      {&DETAILLOWEST, "DETAILLOWEST"},
      {&GAMMALVL0, "GAMMALVL0"},
      {&GAMMALVL1, "GAMMALVL1"},
      {&GAMMALVL2, "GAMMALVL2"},
      {&GAMMALVL3, "GAMMALVL3"},
      {&GAMMALVL4, "GAMMALVL4"},
      {&D_DEVSTR, "D_DEVSTR"},
      {&D_CDROM, "D_CDROM"},
      {&PRESSKEY, "PRESSKEY"},
      {&PRESSYN, "PRESSYN"},
      {&LOADNET, "LOADNET"},
      {&QLOADNET, "QLOADNET"},
      {&QSAVESPOT, "QSAVESPOT"},
      {&SAVEDEAD, "SAVEDEAD"},
      {&QSPROMPT, "QSPROMPT"},
      {&QLPROMPT, "QLPROMPT"},
      {&SNEWGAME, "SNEWGAME"},
      {&SNIGHTMARE, "SNIGHTMARE"},
      {&SWSTRING, "SWSTRING"},
      {&EPISTRING, "EPISTRING"},
      {&MSGOFF, "MSGOFF"},
      {&MSGON, "MSGON"},
      {&NETEND, "NETEND"},
      {&SENDGAME, "SENDGAME"},
      {&DOSY, "DOSY"},
      {&PD_BLUEO, "PD_BLUEO"},
      {&PD_REDO, "PD_REDO"},
      {&PD_YELLOWO, "PD_YELLOWO"},
      {&PD_BLUEK, "PD_BLUEK"},
      {&PD_REDK, "PD_REDK"},
      {&PD_YELLOWK, "PD_YELLOWK"},
      {&PD_BLUEC, "PD_BLUEC"},
      {&PD_REDC, "PD_REDC"},
      {&PD_YELLOWC, "PD_YELLOWC"},
      {&PD_BLUES, "PD_BLUES"},
      {&PD_REDS, "PD_REDS"},
      {&PD_YELLOWS, "PD_YELLOWS"},
      {&PD_ANY, "PD_ANY"},
      {&PD_ALL3, "PD_ALL3"},
      {&PD_ALL6, "PD_ALL6"},
      {&GGSAVED, "GGSAVED"},
      {&SAVEGAMENAME, "SAVEGAMENAME"},
  };
  for (const auto& r : named) DEH_AddText(r.text, r.name);
}

int32_t DEH_FindTextByName(std::string_view name) {
  const std::string up = DEH_Upper(name);
  for (int32_t i = 0; i < numdehtexts; i++)
    if (up == dehtexts[i].name) return i;
  return -1;
}

// The key must already have the form DEH_TextKey gives. Entries are reduced from their current
// text, so once a patch has replaced a text, its old wording no longer finds it.
int32_t DEH_FindTextByKey(std::string_view key) {
  for (int32_t i = 0; i < numdehtexts; i++)
    if (DEH_TextKey(*dehtexts[i].text) == key) return i;
  return -1;
}

std::string DEH_UnescapeText(std::string_view s) {
  std::string r;
  if (s.empty()) return r;
  r += s[0];
  for (size_t i = 1; i < s.size(); i++) {
    const char c = s[i];
    // The backslash was already copied to r; it is turned into the CR and the LF is added, so
    // "A\NB" becomes A, CR, LF, B.
    if (c == 'N' && !r.empty() && r.back() == '\\') {
      r.back() = '\r';
      r += '\n';
    } else if (c == 'R' && !r.empty() && r.back() == '\\') {
      r.pop_back();
    } else if (c == '\n') {
      // A CR that is already there is completed instead of being doubled.
      if (!r.empty() && r.back() == '\r')
        r += '\n';
      else
        r += "\r\n";
    } else {
      r += c;
    }
  }
  return r;
}

std::string DEH_EscapeText(std::string_view t) {
  std::string r;
  for (char c : t) {
    if (c == '\r') continue;
    if (c == '\n')
      r += "\\n";
    else
      r += c;
  }
  return r;
}

// Drops spaces, punctuation and line breaks, so "Pick up 2!" gives "PICKUP2" and texts match
// however their breaks are coded.
std::string DEH_TextKey(std::string_view t) {
  std::string r;
  for (char c : t) {
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) r += c;
  }
  return r;
}
