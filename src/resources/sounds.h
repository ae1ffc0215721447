// The sound and music tables: every sound effect and every music has a
// number, an entry of these tables. Both start with the entries built
// into the program and grow when a name that they do not hold yet is looked
// up; entries are never removed.
#pragma once

#include <cstdint>
#include <string>

class TKNumberList;
class TKStream;
struct song_t;

struct sfxinfo_t {
  std::string name;          // without the lump prefix DS
  uint8_t singular = 0;      // set by DeHackEd patches
  int32_t priority = 0;      // smaller is more important
  sfxinfo_t* link = nullptr;
  int32_t pitch = -1;
  int32_t volume = -1;
  void* data = nullptr;      // the sound's bytes once loaded
  int32_t usecount = 0;
  int32_t lumpnum = -1;
  TKNumberList* randomlist = nullptr;  // numbered variants; may be shared
};

enum sfxenum_t : int32_t {
  sfx_None,
  sfx_pistol,
  sfx_stnmov,
  sfx_swtchn,
  sfx_swtchx,
  sfx_plpain,
  sfx_slop,
  sfx_itemup,
  sfx_oof,
  sfx_pldeth,
  sfx_noway,
  sfx_hoof,
  sfx_tink,
  sfx_itmbk,
  sfx_dgsit,
  sfx_dgatk,
  sfx_dgact,
  sfx_dgdth,
  sfx_dgpain,
  sfx_gloop,
  sfx_burn,
  sfx_sgloop,
  sfx_sgloo2,
  HK_NUMSFX
};

struct musicinfo_t {
  std::string name;          // the lump name without D_
  std::string mp3name;       // base name of an MP3 file standing for it
  std::string aliases;
  int32_t lumpnum = 0;       // 0 not looked up yet, -1 added without a lump
  void* data = nullptr;
  song_t* handle = nullptr;
  TKStream* mp3stream = nullptr;  // the external MP3 file (a pack stream)
};

constexpr int32_t MAX_NUMSFX = 1559;
constexpr int32_t MAX_NUMMUSIC = 1066;
constexpr int32_t NUMMUSIC_BUILTIN = 42;

extern sfxinfo_t S_sfx[MAX_NUMSFX];
extern int32_t numsfx;
extern musicinfo_t S_music[MAX_NUMMUSIC];
extern int32_t nummusic;

int32_t S_GetSoundNumForName(const std::string& name);
// The upper-cased name of a sound; empty outside the table.
std::string S_GetSoundNameForNum(int32_t num);
// The numbered variants of a sound (PAIN1 .. PAIN9 and the like); the list
// belongs to the table. Nil when the number has no entry.
TKNumberList* S_GetRandomSoundList(int32_t num);
int32_t S_GetMusicNumForName(const std::string& name);
// The music number of a level.
int32_t S_LevelMusicNum(int32_t episode, int32_t map);
// Frees the variant lists (a shared list once) and clears every field.
void S_FreeRandomSoundLists();
// Frees the external MP3 streams of the music entries the same way.
void S_FreeMusicStreams();

// The two look-ups the tables make of other subsystems. Until the sound
// alias list of the actor definitions is connected, a name is its own
// alias; until the lump directory is connected, no lump is found. The
// subsystems that own them install their routines here at start-up.
using soundaliasresolver_t = std::string (*)(const std::string& name);
using soundlumplookup_t = int32_t (*)(const std::string& name);
extern soundaliasresolver_t S_SoundAliasResolver;
extern soundlumplookup_t S_SoundLumpLookup;
std::string S_NameIsOwnAlias(const std::string& name);
int32_t S_NoLumpFound(const std::string& name);
