// The lump directory: one ordered array of lumps built from every WAD, the
// game's data container, single files and the converted game-data WAD,
// extended while the game runs by WADs found in packs, converted maps and
// node files. A later lump of a name hides every earlier one; the markers of
// 40 namespace pairs give each lump its namespace flags. Lumps are read
// through the zone's lump cache.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TKStream;
class TKStringList;

// Eight name bytes, upper case, zero-padded.
using char8 = std::array<char, 8>;

// Namespace flags.
constexpr uint32_t NS_FLATS = 2;
constexpr uint32_t NS_SPRITES = 4;
constexpr uint32_t NS_PATCHES = 8;
constexpr uint32_t NS_VOXELS = 16;
constexpr uint32_t NS_MISC = 32;

constexpr int32_t LUMPHASHSIZE = 16384;

struct lumpinfo_t {
  TKStream* handle;  // null for the lumps of the reloadable file
  int32_t position;
  int32_t size;
  uint32_t flags;
  char8 name;
};

struct lumphashslot_t {
  char8 name;
  int32_t lump;  // -1 when empty
};

struct lumpmarker_t {
  const char* start;
  const char* end;
  int32_t ns;
};

// The 40 marker pairs in look-up order.
extern const lumpmarker_t lumpmarkers[40];

// The pseudo-name of the WAD that the game-data converter builds.
constexpr const char* ZORV_DATA_WAD = "::ZORV_DATA.WAD";

// The converter of the game's data into a PWAD. Until the converter is part
// of the program this is null and the entry is skipped with a warning. It
// writes its PWAD into the stream and returns false when it has nothing.
using gamedataconverter_t = bool (*)(TKStream* output);
extern gamedataconverter_t W_GameDataConverter;

extern lumpinfo_t* lumpinfo;
extern int32_t numlumps;

// Loads every file of the list; each entry's object becomes the file's
// stream (the caller frees them), its text the name as used. Returns the
// lump count. From here until W_ShutDown the sound and music tables look
// their lumps up in this directory (S_SoundLumpLookup).
int32_t W_InitMultipleFiles(TKStringList* list);
// Adds one file; the leading "~" of a reloadable file is removed from name.
TKStream* W_AddFile(std::string& name);
void W_RuntimeLoad(std::string_view name, bool frompack);
void W_QueueRuntimeLoad(std::string_view name);
void W_Reload();
void W_ShutDown();

int32_t W_NumLumps();
// The last lump of a name (a later file hides an earlier one), with the mask
// only among lumps of those namespaces (0: any); -1 when there is none. The
// form without a mask reports a name of more than 8 characters as a
// development error.
int32_t W_CheckNumForName(std::string_view name, uint32_t mask);
int32_t W_CheckNumForName(std::string_view name);
int32_t W_CheckNumForName(std::string_view name, int32_t first, int32_t last);
int32_t W_GetNumForName(std::string_view name, uint32_t mask);
int32_t W_GetNumForName(std::string_view name);
int32_t W_LumpLength(int32_t lump);
// The 8 name bytes; an all-zero name for a number outside the directory.
char8 W_GetNameForNum(int32_t lump);
void W_ReadLump(int32_t lump, void* dest);
void* W_CacheLumpNum(int32_t lump, int32_t tag);
void* W_CacheLumpName(std::string_view name, int32_t tag, uint32_t mask = 0);
std::string W_TextLumpNum(int32_t lump);
// The file a lump was read from ("" when unknown), and "lump NAME of FILE"
// for messages about its text.
std::string W_LumpFileName(int32_t lump);
std::string W_LumpSourceName(int32_t lump);
// Whether the lump's record pointed outside its file, which was cut short:
// the lump reads as empty.
bool W_LumpCut(int32_t lump);
void W_InitLumpHash();

// Name helpers.
std::string char8tostring(const char8& name);
char8 stringtochar8(std::string_view text);
std::string ExtractFileBase(std::string_view path);
char8 W_FileNameToLumpName(std::string_view path);
int32_t W_LumpNameHash(const char8& name);

// The reloadable file's name (empty when none) and its first lump.
const std::string& W_ReloadableFileName();

// The same text over a lump's bytes (cached, then handed back to the cache
// tag); "DEADDEAD" for a negative lump number, "00000000" for an empty lump.
std::string M_CRC32OfLump(int32_t lump);
