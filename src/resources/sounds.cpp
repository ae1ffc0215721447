/*
 * Maps sound and music names to numbers in two fixed-size tables. A look-up takes a number written
 * as text directly, else searches the names without regard to case, and appends a new entry when
 * nothing matches. S_GetRandomSoundList goes through the same look-up, so gathering variants can
 * also grow the sound table. Lump numbers and variant lists are stored in the entries, so the
 * alias and lump routines should be installed before the first look-ups. The two free routines
 * cope with entries that share one object.
 */
#include "resources/sounds.h"

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"

namespace {

sfxinfo_t Builtin(const char* name, int32_t priority, uint8_t singular = 0) {
  sfxinfo_t s;
  s.name = name;
  s.priority = priority;
  s.singular = singular;
  return s;
}

musicinfo_t Music(const char* name, const char* mp3name = "", const char* aliases = "") {
  musicinfo_t m;
  m.name = name;
  m.mp3name = mp3name;
  m.aliases = aliases;
  return m;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A text that is a table number exactly as the number prints.
bool IsNumberText(const std::string& name, int32_t count, int32_t& num) {
  // "7" is taken as a number, but "007" prints back as "7" and so counts as a name. A number past
  // the end of the table is a name too: with 23 sounds, "300" goes on to the name search.
  int32_t n = TextToIntDef(name, -1);
  if (n < 0 || n >= count || IntToText(n) != name) return false;
  num = n;
  return true;
}

}  // namespace

// The order must follow sfxenum_t, whose values index this table. SWON and ROLEDTH each appear
// twice with different enum values; a look-up by name finds the first, so SWON gives 3 and never
// 4.
sfxinfo_t S_sfx[MAX_NUMSFX] = {
    Builtin("none", 0),     Builtin("GUN1SHT", 64), Builtin("stnmov", 119),  Builtin("SWON", 78),
    Builtin("SWON", 78),    Builtin("ROLEHURT", 96), Builtin("ROLEDTH", 78), Builtin("itemup", 78, 1),
    Builtin("oof", 96),     Builtin("ROLEDTH", 32), Builtin("noway", 78),    Builtin("DEATH", 70),
    Builtin("tink", 60),    Builtin("itmbk", 100),  Builtin("dgsit", 98),    Builtin("dgatk", 70),
    Builtin("dgact", 120),  Builtin("dgdth", 70),   Builtin("dgpain", 96),   Builtin("gloop", 60),
    Builtin("burn", 60),    Builtin("sgloop", 60),  Builtin("sgloo2", 60),
};
int32_t numsfx = HK_NUMSFX;

// The level entries run in blocks of nine per episode from index 1, the order S_LevelMusicNum
// counts on. Several levels share a name and differ in mp3name, and a name look-up returns the
// first: "e1m5" gives 5.
musicinfo_t S_music[MAX_NUMMUSIC] = {
    Music(""),
    Music("e1m1"), Music("e1m2"), Music("e1m3"), Music("e1m4"), Music("e1m5"),
    Music("e1m6", "", "e3m6"), Music("e1m7", "", "e2m5"), Music("e1m5", "e1m8", "e3m4"),
    Music("e1m7", "e1m9", "e3m9"),
    Music("e1m1", "e2m1"), Music("e1m2", "e2m2"), Music("e1m3", "e2m3"), Music("e1m4", "e2m4"),
    Music("e1m5", "e2m5", "e1m7"), Music("e1m6", "e2m6"), Music("e1m7", "e2m7", "e3m7"),
    Music("e1m5", "e2m8"), Music("e1m7", "e2m9", "e3m1"),
    Music("e1m1", "e3m1", "e2m9"), Music("e1m2", "e3m2"), Music("e1m3", "e3m3"),
    Music("e1m4", "e3m4", "e1m8"), Music("e1m5", "e3m5"), Music("e1m6", "e3m6", "e1m6"),
    Music("e1m7", "e3m7", "e2m7"), Music("e1m5", "e3m8"), Music("e1m7", "e3m9", "e1m9"),
    Music("e1m1", "e4m1"), Music("e1m2", "e4m2"), Music("e1m3", "e4m3"), Music("e1m4", "e4m4"),
    Music("e1m5", "e4m5"), Music("e1m6", "e4m6"), Music("e1m7", "e4m7"), Music("e1m5", "e4m8"),
    Music("e1m7", "e4m9"),
    Music("inter"), Music("intro"), Music("bunny"), Music("victor"), Music("introa"),
};
int32_t nummusic = NUMMUSIC_BUILTIN;

std::string S_NameIsOwnAlias(const std::string& name) { return name; }
int32_t S_NoLumpFound(const std::string&) { return -1; }

soundaliasresolver_t S_SoundAliasResolver = S_NameIsOwnAlias;
soundlumplookup_t S_SoundLumpLookup = S_NoLumpFound;

// Always returns a usable index: an empty name or a full table gives a warning and sfx_pistol. An
// unknown name is added even when no lump of that name exists, so calling this merely to test a
// name changes the table.
int32_t S_GetSoundNumForName(const std::string& name) {
  int32_t num;
  if (IsNumberText(name, numsfx, num)) return num;
  if (name.empty()) {
    I_Warning("S_GetSoundNumForName(): No sound name specified, using default\r\n");
    return sfx_pistol;
  }
  std::string key = UpperCaseText(S_SoundAliasResolver(name));
  // Entry 0 is skipped, so no name leads to it, only the text "0".
  for (int32_t i = 1; i < numsfx; i++) {
    std::string up = UpperCaseText(S_sfx[i].name);
    if (up == key || "DS" + up == key) return i;
  }
  // The last slot is never filled, so the table holds at most 1558 sounds.
  if (numsfx >= MAX_NUMSFX - 1) {
    I_Warning("S_GetSoundNumForName(): Can not add %s sound, limit of %d sounds exceeded\r\n", name, numsfx);
    return sfx_pistol;
  }
  // Stored without the prefix, so that both FOO and DSFOO find the entry next time. A name of just
  // DS is empty after this and falls back to the default.
  if (StartsWith(key, "DS")) key.erase(0, 2);
  if (key.empty()) {
    I_Warning("S_GetSoundNumForName(): No sound name specified, using default\r\n");
    return sfx_pistol;
  }
  sfxinfo_t& s = S_sfx[numsfx];
  s = sfxinfo_t{};
  s.name = key;
  s.priority = 72;
  return numsfx++;
}

std::string S_GetSoundNameForNum(int32_t num) {
  if (num < 0 || num >= numsfx) return {};
  return UpperCaseText(S_sfx[num].name);
}

// Replaces the final digit of the name with 0 to 9 and collects each variant that has a lump,
// adding unknown ones to the sound table. A name without a final digit gets a list of itself
// alone. A filled list is reused as it is; an empty one, left when no lump was found, is searched
// again on the next call. The caller must not delete the list.
TKNumberList* S_GetRandomSoundList(int32_t num) {
  std::string name = S_GetSoundNameForNum(num);
  if (name.empty()) return nullptr;
  sfxinfo_t& s = S_sfx[num];
  if (!s.randomlist) s.randomlist = new TKNumberList();
  TKNumberList* list = s.randomlist;
  if (list->Count() > 0) return list;
  char last = name.back();
  if (last < '0' || last > '9') {
    list->Add(num);
    return list;
  }
  std::string with, without;
  if (StartsWith(name, "DS")) {
    with = name;
    without = name.substr(2);
  } else {
    with = "DS" + name;
    without = name;
  }
  // Lump names hold 8 characters at most. The cut comes before the digit is written, so the digit
  // always lands on the last character that remains.
  if (with.size() > 8) with.resize(8);
  if (without.size() > 8) without.resize(8);
  for (char c = '0'; c <= '9'; c++) {
    with.back() = c;
    std::string found = with;
    int32_t lump = S_SoundLumpLookup(with);
    // The DS spelling wins: for PAIN1 the first pass tries DSPAIN0 and only then PAIN0.
    if (lump == -1 && !without.empty()) {
      without.back() = c;
      found = without;
      lump = S_SoundLumpLookup(without);
    }
    if (lump == -1) continue;
    const int32_t before = numsfx;
    int32_t n = S_GetSoundNumForName(found);
    // A full table answers with the fallback sound: that entry is no
    // variant, and its lump stays its own.
    if (n == sfx_pistol && numsfx == before) {
      std::string up = UpperCaseText(S_sfx[sfx_pistol].name);
      std::string key = UpperCaseText(S_SoundAliasResolver(found));
      if (key != up && key != "DS" + up) continue;
    }
    list->Add(n);
    S_sfx[n].lumpnum = lump;
    // Each variant points to the same list, so asking for any of them later needs no new search.
    // This sharing is why S_FreeRandomSoundLists must look for other holders before deleting.
    if (!S_sfx[n].randomlist) S_sfx[n].randomlist = list;
  }
  return list;
}

// Works like the sound look-up but without alias resolution, and falls back to entry 0, whose name
// is empty.
int32_t S_GetMusicNumForName(const std::string& name) {
  int32_t num;
  if (IsNumberText(name, nummusic, num)) return num;
  if (name.empty()) {
    I_Warning("S_GetMusicNumForName(): No music name specified, using default\r\n");
    return 0;
  }
  std::string key = UpperCaseText(name);
  for (int32_t i = 1; i < nummusic; i++) {
    std::string up = UpperCaseText(S_music[i].name);
    if (up == key || "D_" + up == key) return i;
  }
  if (nummusic >= MAX_NUMMUSIC - 1) {
    I_Warning("S_GetMusicNumForName(): Can not add \"%s\" music, limit of %d music lumps exceeded\r\n", name,
              nummusic);
    return 0;
  }
  if (StartsWith(key, "D_")) key.erase(0, 2);
  if (key.empty()) {
    I_Warning("S_GetMusicNumForName(): No music name specified, using default\r\n");
    return 0;
  }
  musicinfo_t& m = S_music[nummusic];
  m = musicinfo_t{};
  m.name = key;
  // The prefixed lump is tried first, then the bare name; if both fail, lumpnum stays -1.
  m.lumpnum = S_SoundLumpLookup("D_" + key);
  if (m.lumpnum == -1) m.lumpnum = S_SoundLumpLookup(key);
  return nummusic++;
}

void S_FreeRandomSoundLists() {
  // Entry 0 too: asking for its variants gives it a list of its own.
  for (int32_t i = 0; i < numsfx; i++) {
    TKNumberList* list = S_sfx[i].randomlist;
    if (!list) continue;
    bool later = false;
    // Only the last entry holding a list deletes it. If entries 30, 31 and 32 share one, 30 and 31
    // just clear their pointers and 32 frees it, so no later entry is left comparing against freed
    // memory.
    for (int32_t j = i + 1; j < numsfx && !later; j++) later = S_sfx[j].randomlist == list;
    if (!later) delete list;
    S_sfx[i].randomlist = nullptr;
  }
}

// Only the streams are released; the entries keep their names, lump numbers, data and song
// handles.
void S_FreeMusicStreams() {
  for (int32_t i = 0; i < nummusic; i++) {
    TKStream* stream = S_music[i].mp3stream;
    if (!stream) continue;
    bool later = false;
    for (int32_t j = i + 1; j < nummusic && !later; j++) later = S_music[j].mp3stream == stream;
    if (!later) delete stream;
    S_music[i].mp3stream = nullptr;
  }
}

// Episode 2 map 3 gives 9 + 3 = 12, the e2m3 entry. From episode 4 on it is entry 1 for each map.
// Nothing is clamped, so maps must be 1..9: map 10 of episode 1 would land on e2m1.
int32_t S_LevelMusicNum(int32_t episode, int32_t map) { return episode >= 4 ? 1 : (episode - 1) * 9 + map; }
