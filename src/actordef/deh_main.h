// DeHackEd and BEX patches with the program's own extensions: the key and
// name lists of the patch language, the parser that applies a patch to the
// state, map-object, weapon, ammunition, sound, music, sprite, par-time,
// settings and text tables, the readers of patches from lumps, pack entries
// and files, and the console commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "resources/w_pak.h"

class TKStrings;
class TKTextList;
class TKNumberList;

// A hash of 64 buckets over the upper-case entries of a text list.
class TDEHStringsHashTable {
 public:
  TDEHStringsHashTable();
  virtual ~TDEHStringsHashTable();
  TDEHStringsHashTable(const TDEHStringsHashTable&) = delete;
  TDEHStringsHashTable& operator=(const TDEHStringsHashTable&) = delete;

  void AssignList(const TKTextList* list);
  // Index of the upper-cased name in the list, -1 when absent.
  int32_t IndexOf(std::string_view name) const;
  // The bucket of a text: djb2 over its upper-cased characters backwards.
  static int32_t Bucket(std::string_view text);

 private:
  TKNumberList* FBuckets[64];
  const TKTextList* FList = nullptr;
};

// The lists, filled by DEH_Init (none before).
extern TKTextList* deh_thingkeys;
extern TKTextList* deh_mobjflags[5];  // MF_, MF_EX_, MF2_EX_, MF3_EX_, MF4_EX_
extern TKTextList* deh_stateflags;
extern TKTextList* deh_framekeys;
extern TKTextList* deh_ammokeys;
extern TKTextList* deh_weaponkeys;
extern TKTextList* deh_soundkeys;
extern TKTextList* deh_renderstylenames;
extern TKTextList* deh_misckeys;
extern TKTextList* deh_weaponnames;
extern TKTextList* deh_ammonames;
extern TDEHStringsHashTable* deh_thingkeyshash;
extern TDEHStringsHashTable* deh_mobjflagshash[5];

// How many states one patch text may add beyond the table it started on.
constexpr int32_t DEH_MAXNEWSTATES = 65536;

void DEH_Init();
void DEH_ShutDown();
// A number text gives its value (-1 when no number); a name, with or
// without "WP_" / "AM_", its index in the name list; -1 when unknown.
int32_t DEH_WeaponType(std::string_view name);
int32_t DEH_AmmoType(std::string_view name);

// Both give the number of blocks the patch reader knew.
int32_t DEH_Parse(const TKStrings& text);
int32_t DEH_ParseText(std::string_view text);

// Patch sources.
bool DEH_ParseLump(std::string_view name);
void DEH_ParseLumpNumber(int32_t lump);
bool DEH_ParseLumpName(std::string_view name);
// One patch file. A name the user gave (the command line, a console line
// that does not come from game data) may lead anywhere on the disk; one
// from data stays inside the packs and the program's folders.
void DEH_ParseFile(std::string_view name, paknameorigin_t origin = PAKNAME_DATA);

// After all patch input: every state, type, sound, sprite and ammunition
// reference that is still outside its table becomes a safe value, and an
// action whose routine expects the other kind of record than its state
// gives (map object or weapon sprite) is removed; one warning each.
void DEH_CheckTables();
