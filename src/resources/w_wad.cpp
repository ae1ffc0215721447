/*
 * Builds one numbered directory from all added files and serves lumps from it by number or name.
 * W_InitMultipleFiles adds the files in order, indexes the names with W_InitLumpHash and then
 * loads the queued runtime WADs; later files hide earlier ones because name searches run from the
 * highest number down. The directory and its side tables are indexed by lump number and must grow
 * together. After a change to the directory, SyncDirectory and W_InitLumpHash bring the public
 * pointer, the flags and the name chains up to date. W_CacheLumpNum keeps lump data in zone blocks
 * owned by per-lump slots.
 */
#include "resources/w_wad.h"
#include "resources/w_gwafiles.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_crc32.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/z_zone.h"
#include "resources/sounds.h"
#include "resources/w_pak.h"
#include "resources/w_wadreader.h"

// The last number of a row is a bit position in a lump's flags: lumps of a pair numbered 2 get
// flag 4. W_InitLumpHash has 8 counters, so the number must stay below 8.
const lumpmarker_t lumpmarkers[40] = {
    {"F_START", "F_END", 1},   {"F1_START", "F1_END", 1}, {"F2_START", "F2_END", 1}, {"F3_START", "F3_END", 1},
    {"F4_START", "F4_END", 1}, {"F5_START", "F5_END", 1}, {"F6_START", "F6_END", 1}, {"F7_START", "F7_END", 1},
    {"F8_START", "F8_END", 1}, {"F9_START", "F9_END", 1}, {"F0_START", "F0_END", 1}, {"FF_START", "FF_END", 1},
    {"S_START", "S_END", 2},   {"S1_START", "S1_END", 2}, {"S2_START", "S2_END", 2}, {"S3_START", "S3_END", 2},
    {"S4_START", "S4_END", 2}, {"S5_START", "S5_END", 2}, {"S6_START", "S6_END", 2}, {"S7_START", "S7_END", 2},
    {"S8_START", "S8_END", 2}, {"S9_START", "S9_END", 2}, {"S0_START", "S0_END", 2}, {"SS_START", "SS_END", 2},
    {"P_START", "P_END", 3},   {"P1_START", "P1_END", 3}, {"P2_START", "P2_END", 3}, {"P3_START", "P3_END", 3},
    {"P4_START", "P4_END", 3}, {"P5_START", "P5_END", 3}, {"P6_START", "P6_END", 3}, {"P7_START", "P7_END", 3},
    {"P8_START", "P8_END", 3}, {"P9_START", "P9_END", 3}, {"P0_START", "P0_END", 3}, {"PP_START", "PP_END", 3},
    {"VX_START", "VX_END", 4}, {"HI_START", "HI_END", 5}, {"M_START", "M_END", 5},   {"FN_START", "FN_END", 5},
};

// Fills a memory stream with the data for ZORV_DATA_WAD; while it is null, AddFile skips that name
// with a warning.
gamedataconverter_t W_GameDataConverter = nullptr;

// Points into the directory vector, so a pointer taken from it goes stale when lumps are appended.
lumpinfo_t* lumpinfo = nullptr;
int32_t numlumps = 0;
bool w_gwafilesaswads = false;

namespace {

constexpr int32_t WADCACHESIZE = 65535;
constexpr int32_t CACHECHUNK = 1024;

std::vector<lumpinfo_t> directory;
// For each lump, the file it is read from by name when it has no open
// stream (an index into reloadnames), else -1.
std::vector<int32_t> lumpsource;
std::vector<std::string> reloadnames;
// For each lump, the file it came from (an index into lumpfilenames), for
// messages; addingfile is the file whose lumps are being appended.
std::vector<int32_t> lumpfile;
std::vector<std::string> lumpfilenames;
// For each lump, whether its directory record pointed outside the file (a
// file cut short), so that it was read as empty.
std::vector<bool> lumpcut;
std::string addingfile;

// Comparing with the last name alone is enough to share an entry, because the lumps of a file are
// appended in one go.
int32_t FileIndex(const std::string& name) {
  if (lumpfilenames.empty() || lumpfilenames.back() != name) lumpfilenames.push_back(name);
  return int32_t(lumpfilenames.size()) - 1;
}

// The lump cache: one owner slot per lump, in chunks that never move, so
// zone blocks keep valid owners while the directory grows.
std::vector<std::unique_ptr<void*[]>> cachechunks;

std::vector<lumphashslot_t> lumphash;
// The lumps of each hash slot, highest number first: the slot's lump, then
// lumpchain[lump] down to -1. Walking a chain visits exactly the lumps that
// a backward scan of the directory could match, in the same order.
std::vector<int32_t> lumpchain;

// The file W_Reload refreshes and the range of lumps it supplied. Adding a file without "~" clears
// the name, so the reloadable file has to be the last one added.
std::string reloadname;
int32_t reloadfirst = 0;
int32_t reloadcount = 0;

// One runtime-loaded WAD. It owns its current and retired streams; firstlump stays -1 until its
// lumps have been appended.
struct rtlinfo_t {
  std::string filename;
  int32_t firstlump = -1;
  int32_t numlumps = -1;
  TKStream* stream = nullptr;
  // Streams of earlier loads whose lumps still point at them.
  std::vector<TKStream*> retired;
};
TKStringList* rtllist = nullptr;
TKStringList* rtlqueue = nullptr;
// The names the start-up's queue held, loaded by W_InitMultipleFiles: a
// second call (the start-up's fallback) builds the directory anew and loads
// them again, so that the WADs of the packs are not lost.
std::vector<std::string> rtlstartup;

// Bytes 10 27 00 00 (hex) give 10000. Values from 2^31 up turn negative, which the range checks of
// the callers reject.
int32_t LE32(const unsigned char* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

// The hash describes the directory as it stands (it is rebuilt after every
// change; while files are being added it is not used).
bool HashValid() { return !lumphash.empty() && lumpchain.size() == size_t(numlumps); }

void SyncDirectory() {
  lumpinfo = directory.empty() ? nullptr : directory.data();
  numlumps = int32_t(directory.size());
}

int32_t CacheCapacity() { return int32_t(cachechunks.size()) * CACHECHUNK; }

// Adds whole zeroed chunks: a count of 1025 needs two. A null slot means the lump is not cached,
// so the clearing matters.
void EnsureCache(int32_t count) {
  while (CacheCapacity() < count) {
    cachechunks.emplace_back(new void*[CACHECHUNK]);
    std::memset(cachechunks.back().get(), 0, sizeof(void*) * CACHECHUNK);
  }
}

// Lump 2500 is slot 452 of chunk 2. The caller must have made sure that the chunk exists.
void*& CacheSlot(int32_t lump) { return cachechunks[size_t(lump / CACHECHUNK)][lump % CACHECHUNK]; }

bool InCache(void** user) {
  for (const auto& c : cachechunks)
    if (user >= c.get() && user < c.get() + CACHECHUNK) return true;
  return false;
}

// Frees every zone block whose owner is a cache slot, then the slots.
void FreeCache() {
  // With the zone gone, just the slots are dropped. Otherwise the blocks go first, as they hold
  // the addresses of slots that are about to disappear.
  if (memmanager != nullptr)
    for (int32_t i = memmanager->Count() - 1; i >= 0; i--) {
      memblock_t* b = memmanager->Block(i);
      if (b != nullptr && b->user != nullptr && InCache(b->user)) Z_Free(TMemManager::Data(b));
    }
  cachechunks.clear();
}

void FreeCachedLump(int32_t lump) {
  if (lump < CacheCapacity() && CacheSlot(lump) != nullptr) Z_Free(CacheSlot(lump));
}

// Cuts a longer name to 8 characters and pads a shorter one with zeros, so look-ups compare the
// same form as RecordName stores.
char8 PrepareName(std::string_view name) {
  char8 n{};
  for (size_t i = 0; i < 8 && i < name.size(); i++) n[i] = UpperCaseChar(name[i]);
  return n;
}

// The name of a directory record: upper case, everything after the first
// zero cleared.
char8 RecordName(const unsigned char* raw) {
  char8 n{};
  for (int k = 0; k < 8 && raw[k] != 0; k++) n[size_t(k)] = UpperCaseChar(char(raw[k]));
  return n;
}

// Compares all 8 bytes, which works because both sides are zero after the end of the name.
bool SameName(const char8& a, const char8& b) { return std::memcmp(a.data(), b.data(), 8) == 0; }

// Seek takes a 32-bit offset, so a position beyond that range fails here instead of being cut
// down.
bool ReadAt(TKStream* s, int64_t pos, void* buf, int32_t n) {
  if (pos < 0 || pos > INT32_MAX) return false;
  if (s->Seek(int32_t(pos), sFromBeginning) != int32_t(pos)) return false;
  return s->Read(buf, n) == n;
}

// Reads the directory of a WAD-like file whose count and offset are known;
// false (with a warning) when it does not lie inside the file.
// The directory of count records at ofs; headerend is where the header
// ends (a directory inside it would read the header as lumps).
bool ReadDirectory(TKStream* s, const std::string& name, const char* routine, int32_t count, int32_t ofs,
                   int32_t headerend, std::vector<unsigned char>& dir) {
  const int64_t filesize = s->Size();
  // The sum is made in 64 bits, so a huge count can not wrap around and pass. Once it has passed,
  // count * 16 fits the 32-bit read below.
  if (count < 0 || ofs < 0 || int64_t(ofs) + int64_t(count) * 16 > filesize) {
    I_Warning("%s: Wad file %s has a lump count or directory outside the file (%d lumps at %d), skipped\r\n",
              routine, name, count, ofs);
    return false;
  }
  if (count > 0 && ofs < headerend) {
    I_Warning("%s: Wad file %s has its directory inside its header (%d lumps at %d), skipped\r\n", routine, name,
              count, ofs);
    return false;
  }
  dir.assign(size_t(count) * 16, 0);
  if (count > 0 && !ReadAt(s, ofs, dir.data(), count * 16)) {
    I_Warning("%s: Can not read the directory of %s, skipped\r\n", routine, name);
    return false;
  }
  return true;
}

// Position and size of a record; a lump outside the file becomes empty
// (the result is then true).
bool RecordPlace(const unsigned char* r, int64_t filesize, const std::string& file, const char* routine,
                 int32_t& pos, int32_t& size) {
  pos = LE32(r);
  size = LE32(r + 4);
  // In a file of 1000 bytes, a lump at 900 with size 200 would end at 1100 and becomes empty; one
  // of size 100 just fits.
  if (pos < 0 || size < 0 || int64_t(pos) + size > filesize) {
    std::string n;
    for (int k = 0; k < 8 && r[8 + k] != 0; k++) n += char(r[8 + k]);
    I_Warning("%s: Lump %s of %s lies outside the file (position %d, size %d), read as empty\r\n", routine, n,
              file, pos, size);
    pos = 0;
    size = 0;
    return true;
  }
  return false;
}

// Appends to the directory and its three side tables in step. The flags stay 0 until
// W_InitLumpHash runs, and the caller must call SyncDirectory afterwards.
void AppendLump(TKStream* handle, int32_t pos, int32_t size, const char8& name, int32_t source, bool cut = false) {
  directory.push_back(lumpinfo_t{handle, pos, size, 0, name});
  lumpsource.push_back(source);
  lumpcut.push_back(cut);
  lumpfile.push_back(FileIndex(addingfile));
}

TCachedFile* OpenWadStream(const std::string& name) {
  auto* f = new TCachedFile(name, WADCACHESIZE, fOpenRead);
  if (!f->IsOpen()) {
    delete f;
    return nullptr;
  }
  f->OnBeginIO = I_SetDiskBusy;
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------
// Name helpers

std::string char8tostring(const char8& name) {
  // A name of 8 characters has no closing zero, so the loop also stops at the end of the array.
  std::string s;
  for (char c : name) {
    if (c == 0) break;
    s += c;
  }
  return s;
}

// More than 8 characters is a fatal error here, unlike in PrepareName, and the case is left alone.
char8 stringtochar8(std::string_view text) {
  if (text.size() > 8) I_Error("stringtochar8(): length of %s is > 8", std::string(text));
  char8 n{};
  std::memcpy(n.data(), text.data(), text.size());
  return n;
}

namespace {

// The characters after the last "/" or "\" up to the first "." after it.
std::string_view FileBase(std::string_view path) {
  // "maps\e1m1.v2.lmp" gives "e1m1".
  const size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = base.find('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  return base;
}

}  // namespace

std::string ExtractFileBase(std::string_view path) {
  const std::string_view base = FileBase(path);
  if (base.size() > 8) I_Error("ExtractFileBase(): Filename base of %s >8 chars", std::string(path));
  return UpperCaseText(base);
}

// A long file name is no fault of the file: the lump made from a file takes
// the first 8 characters of its base.
char8 W_FileNameToLumpName(std::string_view path) { return stringtochar8(UpperCaseText(FileBase(path).substr(0, 8))); }

// Hashes up to the first zero and keeps the low 14 bits. For "A" the sum is 177573 + 65 = 177638,
// which leaves slot 13798. Names must already be in upper case, or equal names would land in
// different slots.
int32_t W_LumpNameHash(const char8& name) {
  uint32_t h = 177573u + uint8_t(name[0]);
  for (int i = 1; i < 8; i++) {
    if (name[size_t(i)] == 0) break;
    h = h * 33u + uint8_t(name[size_t(i)]);
  }
  return int32_t(h & 0x3FFF);
}

const std::string& W_ReloadableFileName() { return reloadname; }

// ---------------------------------------------------------------------------
// Building the directory

namespace {
TKStream* AddFile(std::string& name);
}

// The name loses a leading "~" on return. A null result does not prove failure: a reloadable file
// gives null after its lumps were added, because they are read by name later.
TKStream* W_AddFile(std::string& name) {
  const int32_t before = int32_t(directory.size());
  TKStream* s = AddFile(name);
  // A reloadable file that could not be added has nothing to refresh.
  if (!reloadname.empty() && reloadfirst == before && int32_t(directory.size()) == before) reloadname.clear();
  return s;
}

namespace {

TKStream* AddFile(std::string& name) {
  const int32_t first = int32_t(directory.size());
  bool reloadable = false;
  // Lumps of a "~" file get no stream, just an index into reloadnames. W_ReadLump opens the file
  // for each read, so it can be rewritten on disk between reads and picked up by W_Reload.
  if (!name.empty() && name[0] == '~') {
    name.erase(0, 1);
    reloadname = name;
    reloadfirst = first;
    reloadcount = 0;
    reloadable = true;
  } else {
    reloadname.clear();
  }

  TKStream* stream = nullptr;
  addingfile = name;
  if (name == ZORV_DATA_WAD) {
    auto* m = new TKMemoryStream;
    if (W_GameDataConverter == nullptr || !W_GameDataConverter(m)) {
      delete m;
      I_Warning("W_AddFile(): The game data translation is not available, %s skipped\r\n", name);
      return nullptr;
    }
    // The converter leaves the stream at its end, so it is rewound before the header is read.
    m->Seek(0, sFromBeginning);
    stream = m;
  } else {
    if (!FileExists(name)) {
      I_Warning("W_AddFile(): File %s does not exist\r\n", name);
      return nullptr;
    }
    stream = OpenWadStream(name);
    if (stream == nullptr) {
      I_Warning("W_AddFile(): couldn't open %s\r\n", name);
      return nullptr;
    }
  }
  stream->OnBeginIO = I_SetDiskBusy;
  // Closes the stream on every early return. It is released to the caller only once lumps point at
  // it.
  std::unique_ptr<TKStream> owner(stream);
  const int64_t filesize = stream->Size();

  const std::string ext = UpperCaseText(GetFileExt(name));
  int container = 0;
  bool wad = false;
  if (ext == ".ZVD" || ext == ".WAD" || name == ZORV_DATA_WAD) {
    unsigned char head[20] = {};
    const int32_t got = stream->Read(head, 20);
    // A container keeps its count and directory offset at a place that depends on its kind; kind 0
    // means an ordinary WAD header at the start.
    container = W_ContainerKind(head, got);
    stream->Seek(container ? W_ContainerHeaderPos(container) : 0, sFromBeginning);
    wad = true;
  } else if (ext == ".OUT" || ext == ".SWD" || (ext == ".GWA" && w_gwafilesaswads)) {
    wad = true;
  }

  if (!wad) {
    const char8 lumpname = W_FileNameToLumpName(name);
    PrintText(FormatText(" adding %s\r\n", name));
    int32_t src = -1;
    if (reloadable) {
      reloadnames.push_back(name);
      src = int32_t(reloadnames.size()) - 1;
    }
    // Any other file becomes one lump that covers the whole file and is named after its base.
    AppendLump(reloadable ? nullptr : stream, 0, int32_t(filesize), lumpname, src);
    SyncDirectory();
    if (reloadable) {
      reloadcount = 1;
      return nullptr;
    }
    return owner.release();
  }

  int32_t count = 0, ofs = 0;
  if (container) {
    unsigned char h[8];
    if (stream->Read(h, 8) != 8) {
      I_Warning("W_AddFile(): Data file %s is too short for its header, skipped\r\n", name);
      return nullptr;
    }
    count = LE32(h);
    ofs = LE32(h + 4);
  } else {
    unsigned char h[12];
    if (stream->Read(h, 12) != 12) {
      I_Warning("W_AddFile(): Wad file %s is too short for its header, skipped\r\n", name);
      return nullptr;
    }
    // A wrong id ends the program, while a short header or a bad directory merely skips the file.
    if (std::memcmp(h, "IWAD", 4) != 0 && std::memcmp(h, "PWAD", 4) != 0 && std::memcmp(h, "DWAD", 4) != 0)
      I_Error("W_AddFile(): Wad file %s doesn't have IWAD, PWAD or DWAD id\r\n", name);
    count = LE32(h + 4);
    ofs = LE32(h + 8);
  }

  std::vector<unsigned char> dir;
  const int32_t headerend = container ? W_ContainerHeaderPos(container) + 8 : 12;
  if (!ReadDirectory(stream, name, "W_AddFile()", count, ofs, headerend, dir)) return nullptr;
  if (container && count > 0) {
    // The directory of a container has to be restored in place before its records can be read. If
    // no key is found, the file is skipped and nothing has been appended yet.
    const int32_t key = W_FindContainerKey(dir.data(), count, filesize);
    if (key < 0) {
      I_Warning("W_AddFile(): The directory of data file %s can not be restored, skipped\r\n", name);
      return nullptr;
    }
    W_RestoreContainerDirectory(dir.data(), count * 16, key);
  }

  PrintText(FormatText(" adding %s (%d lump", name, count) + (count == 1 ? "" : "s") + ")\r\n");
  int32_t src = -1;
  if (reloadable) {
    reloadnames.push_back(name);
    src = int32_t(reloadnames.size()) - 1;
  }
  directory.reserve(directory.size() + size_t(count));
  for (int32_t i = 0; i < count; i++) {
    const unsigned char* r = dir.data() + size_t(i) * 16;
    int32_t pos, size;
    const bool cut = RecordPlace(r, filesize, name, "W_AddFile()", pos, size);
    AppendLump(reloadable ? nullptr : stream, pos, size, RecordName(r + 8), src, cut);
  }
  SyncDirectory();
  if (reloadable) {
    reloadcount = count;
    return nullptr;
  }
  return owner.release();
}

}  // namespace

namespace {

// The sound and music tables find their lumps in this directory.
// Sound and music names follow the later-wins rule, and an over-long name is
// a warning, not a development error: the mask form with no mask.
int32_t W_SoundLumpNum(const std::string& name) { return W_CheckNumForName(name, 0u); }

}  // namespace

// Starts again from an empty directory. Each list entry gets its cleaned name and its stream as
// object; those streams stay with the list, while runtime streams are deleted here.
int32_t W_InitMultipleFiles(TKStringList* list) {
  S_SoundLumpLookup = W_SoundLumpNum;
  // Must come before the directory is emptied and the streams go, so that no cached block outlives
  // the lump number it belongs to.
  FreeCache();
  directory.clear();
  lumpsource.clear();
  lumpcut.clear();
  lumpfile.clear();
  lumpfilenames.clear();
  reloadnames.clear();
  lumphash.clear();
  lumpchain.clear();
  SyncDirectory();
  if (rtllist != nullptr) {
    for (int32_t i = 0; i < rtllist->Count(); i++) {
      auto* r = static_cast<rtlinfo_t*>(rtllist->GetObject(i));
      for (TKStream* s : r->retired) delete s;
      delete r->stream;
      delete r;
    }
    delete rtllist;
    rtllist = new TKStringList;
  }

  for (int32_t i = 0; list != nullptr && i < list->Count(); i++) {
    std::string name = list->Get(i);
    TKStream* s = W_AddFile(name);
    list->Put(i, name);
    list->PutObject(i, s);
  }
  if (numlumps > 0) EnsureCache(numlumps + CACHECHUNK);
  lumphash.assign(LUMPHASHSIZE, lumphashslot_t{char8{}, -1});
  W_InitLumpHash();
  // Taken before the runtime loads, so the result counts the lumps of the listed files alone.
  const int32_t count = numlumps;

  std::vector<std::string> names = rtlstartup;
  if (rtlqueue != nullptr) {
    for (int32_t i = 0; i < rtlqueue->Count(); i++) names.push_back(rtlqueue->Get(i));
    rtlqueue->Clear();
  }
  // Saved before loading, so a later call repeats both the earlier names and those queued since.
  rtlstartup = names;
  for (const std::string& n : names) W_RuntimeLoad(n, true);
  return count;
}

void W_QueueRuntimeLoad(std::string_view name) {
  if (rtlqueue == nullptr) rtlqueue = new TKStringList;
  rtlqueue->Add(name);
}

// Walks the directory backwards, so an end marker opens a section and its start marker closes it.
// With S_START at 10 and S_END at 20, lumps 11 to 20 carry the flag and lump 10 does not. Needed
// after lumps are added, renamed or moved, as flags and chains are both rebuilt.
void W_InitLumpHash() {
  if (lumphash.size() != size_t(LUMPHASHSIZE)) lumphash.assign(LUMPHASHSIZE, lumphashslot_t{char8{}, -1});
  for (auto& s : lumphash) s = lumphashslot_t{char8{}, -1};
  lumpchain.assign(size_t(numlumps), -1);
  // The last lump linked in each slot. Appending there keeps the chain in falling order, which the
  // later-wins look-ups rely on.
  std::vector<int32_t> tail(LUMPHASHSIZE, -1);
  int32_t counters[8] = {};
  int32_t filled = 0;
  for (int32_t i = numlumps - 1; i >= 0; i--) {
    lumpinfo_t& l = directory[size_t(i)];
    const std::string n = char8tostring(l.name);
    for (const lumpmarker_t& m : lumpmarkers) {
      if (n == m.start) {
        if (--counters[m.ns] < 0)
          I_Warning("W_InitLumpHash(): Lump indicators misplaced, lump #%d (%s)\r\n", i, std::string(m.start));
        break;
      }
      if (n == m.end) {
        counters[m.ns]++;
        break;
      }
    }
    uint32_t flags = 0;
    for (int k = 0; k < 8; k++)
      if (counters[k] > 0) flags |= 1u << k;
    l.flags = flags;
    const int32_t h = W_LumpNameHash(l.name);
    lumphashslot_t& slot = lumphash[size_t(h)];
    // The first lump met for a slot is its highest. The printed total counts slots in use, so
    // lumps sharing a slot are not in it.
    if (slot.lump < 0) {
      slot.name = l.name;
      slot.lump = i;
      filled++;
    } else {
      lumpchain[size_t(tail[size_t(h)])] = i;
    }
    tail[size_t(h)] = i;
  }
  PrintText(FormatText("W_InitLumpHash: Hash table indexed %d out of %d lumps.\r\n", filled, numlumps));
}

// Adds a WAD to a directory already in use. The upper-case name is the key in rtllist, so loading
// the same name again finds the earlier record. Errors before that point leave the directory
// untouched.
void W_RuntimeLoad(std::string_view givenname, bool frompack) {
  PrintText(FormatText("W_RuntimeLoad(): adding %s\r\n", std::string(givenname)));
  const std::string name = UpperCaseText(givenname);
  TKStream* stream = nullptr;
  if (frompack) {
    auto* p = new TPakStream(name, "", "", 0);
    const int32_t io = p->IOResult();
    if (io != 0) {
      delete p;
      I_Warning("W_RuntimeLoad(): couldn't open %s, IOResult = %d\r\n", name, io);
      return;
    }
    stream = p;
  } else {
    if (!FileExists(name)) {
      I_Warning("W_RuntimeLoad(): File %s does not exist\r\n", name);
      return;
    }
    stream = OpenWadStream(name);
    if (stream == nullptr) {
      I_Warning("W_RuntimeLoad(): couldn't open %s\r\n", name);
      return;
    }
  }
  stream->OnBeginIO = I_SetDiskBusy;
  std::unique_ptr<TKStream> owner(stream);

  unsigned char h[12];
  if (!ReadAt(stream, 0, h, 12)) {
    I_Warning("W_RuntimeLoad(): Wad file %s is too short for its header, skipped\r\n", name);
    return;
  }
  const int32_t count = LE32(h + 4), ofs = LE32(h + 8);
  std::vector<unsigned char> dir;
  if (!ReadDirectory(stream, name, "W_RuntimeLoad()", count, ofs, 12, dir)) return;

  if (rtllist == nullptr) rtllist = new TKStringList;
  int32_t idx = rtllist->IndexOf(name);
  if (idx < 0) {
    auto* r = new rtlinfo_t;
    r->filename = name;
    idx = rtllist->AddObject(name, r);
  }
  auto* rec = static_cast<rtlinfo_t*>(rtllist->GetObject(idx));

  // A file that still has the same number of lumps is refreshed in place, so its lump numbers stay
  // valid. With 30 lumps before and 31 now, 31 new lumps go to the end and hide the old ones of
  // the same names, which remain readable by number.
  if (rec->firstlump < 0 || rec->numlumps != count) {
    // Appended again: the lumps of the earlier load keep reading from
    // their own stream.
    if (rec->stream != nullptr) rec->retired.push_back(rec->stream);
    rec->stream = nullptr;
    rec->firstlump = numlumps;
    rec->numlumps = count;
    // Empty records reserve the numbers; the loop below fills them in the same way as for a
    // refresh.
    for (int32_t i = 0; i < count; i++) AppendLump(nullptr, 0, 0, char8{}, -1);
    SyncDirectory();
    EnsureCache(numlumps + CACHECHUNK);
  } else {
    // Nothing may read from this range until the loop below has given every lump of it the new
    // stream.
    delete rec->stream;
    rec->stream = nullptr;
  }
  rec->stream = owner.release();

  const int64_t filesize = stream->Size();
  for (int32_t i = 0; i < count; i++) {
    const int32_t lump = rec->firstlump + i;
    const unsigned char* r = dir.data() + size_t(i) * 16;
    lumpinfo_t& l = directory[size_t(lump)];
    // The cached copy belongs to the old contents; left in place, W_CacheLumpNum would go on
    // returning it.
    FreeCachedLump(lump);
    l.handle = stream;
    lumpcut[size_t(lump)] = RecordPlace(r, filesize, name, "W_RuntimeLoad()", l.position, l.size);
    l.name = RecordName(r + 8);
    l.flags = 0;
    lumpsource[size_t(lump)] = -1;
    lumpfile[size_t(lump)] = FileIndex(name);
  }
  W_InitLumpHash();
}

// Re-reads positions and sizes of the "~" file; names and lump numbers stay as first added. A
// missing file is fatal, but a short header or bad directory keeps the old records.
void W_Reload() {
  if (reloadname.empty()) return;
  if (!FileExists(reloadname)) I_Error("W_Reload(): File %s does not exist\r\n", reloadname);
  std::unique_ptr<TCachedFile> f(OpenWadStream(reloadname));
  if (!f) I_Error("W_Reload(): couldn't open %s", reloadname);
  unsigned char h[12];
  if (!ReadAt(f.get(), 0, h, 12)) {
    I_Warning("W_Reload(): Wad file %s is too short for its header, not reloaded\r\n", reloadname);
    return;
  }
  const int32_t count = LE32(h + 4), ofs = LE32(h + 8);
  std::vector<unsigned char> dir;
  if (!ReadDirectory(f.get(), reloadname, "W_Reload()", count, ofs, 12, dir)) return;
  if (count != reloadcount)
    I_Warning("W_Reload(): %s now holds %d lumps instead of %d; only its first %d are refreshed\r\n", reloadname,
              count, reloadcount, count < reloadcount ? count : reloadcount);
  const int64_t filesize = f->Size();
  // With 10 lumps known and 7 in the file now, the last three become empty. Lumps beyond the known
  // count are not added.
  for (int32_t i = 0; i < reloadcount; i++) {
    const int32_t lump = reloadfirst + i;
    if (lump >= numlumps) break;
    FreeCachedLump(lump);
    lumpinfo_t& l = directory[size_t(lump)];
    if (i < count) {
      lumpcut[size_t(lump)] =
          RecordPlace(dir.data() + size_t(i) * 16, filesize, reloadname, "W_Reload()", l.position, l.size);
    } else {
      l.position = 0;
      l.size = 0;
      lumpcut[size_t(lump)] = false;
    }
  }
  f.reset();
  W_InitLumpHash();
}

// Frees cached blocks, tables and runtime streams. The streams W_InitMultipleFiles stored in its
// list are not deleted here.
void W_ShutDown() {
  S_SoundLumpLookup = S_NoLumpFound;
  delete rtlqueue;
  rtlqueue = nullptr;
  rtlstartup.clear();
  FreeCache();
  directory.clear();
  directory.shrink_to_fit();
  lumpsource.clear();
  lumpcut.clear();
  lumpfile.clear();
  lumpfilenames.clear();
  reloadnames.clear();
  lumphash.clear();
  lumpchain.clear();
  SyncDirectory();
  reloadname.clear();
  reloadfirst = reloadcount = 0;
  if (rtllist != nullptr) {
    for (int32_t i = 0; i < rtllist->Count(); i++) {
      auto* r = static_cast<rtlinfo_t*>(rtllist->GetObject(i));
      for (TKStream* s : r->retired) delete s;
      delete r->stream;
      delete r;
    }
    delete rtllist;
    rtllist = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Look-ups

int32_t W_NumLumps() { return numlumps; }

namespace {

// The last lump of a prepared name whose flags meet the mask (0: any lump).
int32_t LastNumForName(const char8& n, uint32_t mask) {
  if (numlumps == 0) return -1;
  // While files are being added the chains do not cover the directory, so a plain backward scan
  // gives the same answer more slowly.
  if (!HashValid()) {
    for (int32_t i = numlumps - 1; i >= 0; i--) {
      const lumpinfo_t& l = directory[size_t(i)];
      if (SameName(l.name, n) && (mask == 0 || (l.flags & mask) != 0)) return i;
    }
    return -1;
  }
  const lumphashslot_t& slot = lumphash[size_t(W_LumpNameHash(n))];
  if (slot.lump < 0) return -1;
  // The slot's lump is the highest in its chain, so a match here is already the winner. One
  // matching bit of the mask is enough.
  if (SameName(slot.name, n) && (mask == 0 || (directory[size_t(slot.lump)].flags & mask) != 0)) return slot.lump;
  for (int32_t i = lumpchain[size_t(slot.lump)]; i >= 0; i = lumpchain[size_t(i)]) {
    const lumpinfo_t& l = directory[size_t(i)];
    if (SameName(l.name, n) && (mask == 0 || (l.flags & mask) != 0)) return i;
  }
  return -1;
}

}  // namespace

int32_t W_CheckNumForName(std::string_view name, uint32_t mask) {
  if (name.size() > 8)
    I_Warning("W_CheckNumForName(): name string has more than 8 characters: %s\r\n", std::string(name));
  return LastNumForName(PrepareName(name), mask);
}

// A later file's lump hides an earlier one of the name here too, so that
// every look-up of a name (sounds, music, pictures) finds the lump a
// look-up with a mask finds.
int32_t W_CheckNumForName(std::string_view name) {
  if (name.size() > 8)
    I_DevError("W_CheckNumForName(): name string has more than 8 characters: %s\r\n", std::string(name));
  return LastNumForName(PrepareName(name), 0);
}

// Finds the last lump of the name between first and last, both included, after clipping them to
// the directory.
int32_t W_CheckNumForName(std::string_view name, int32_t first, int32_t last) {
  if (name.size() > 8)
    I_DevError("W_CheckNumForName(): name string has more than 8 characters: %s\r\n", std::string(name));
  if (first < 0) first = 0;
  if (last >= numlumps) last = numlumps - 1;
  if (numlumps == 0 || first > last) return -1;
  const char8 n = PrepareName(name);
  if (HashValid()) {
    const lumphashslot_t& slot = lumphash[size_t(W_LumpNameHash(n))];
    if (slot.lump >= 0 && SameName(slot.name, n)) {
      if (slot.lump >= first && slot.lump <= last) return slot.lump;
      // The slot holds the highest lump of this name; if that lies below the range, so do all the
      // others.
      if (slot.lump < first) return -1;
    }
  }
  if (!HashValid()) {
    for (int32_t i = last; i >= first; i--)
      if (SameName(directory[size_t(i)].name, n)) return i;
    return -1;
  }
  // The chain falls in number, so the walk can stop below first. Its closing -1 stops it too,
  // since first is at least 0.
  for (int32_t i = lumphash[size_t(W_LumpNameHash(n))].lump; i >= first; i = lumpchain[size_t(i)])
    if (i <= last && SameName(directory[size_t(i)].name, n)) return i;
  return -1;
}

int32_t W_GetNumForName(std::string_view name, uint32_t mask) {
  const int32_t i = W_CheckNumForName(name, mask);
  if (i < 0) I_Error("W_GetNumForName(): %s not found!", std::string(name));
  return i;
}

int32_t W_GetNumForName(std::string_view name) {
  const int32_t i = W_CheckNumForName(name);
  if (i < 0) I_Error("W_GetNumForName(): %s not found!", std::string(name));
  return i;
}

int32_t W_LumpLength(int32_t lump) {
  if (lump >= numlumps) I_Error("W_LumpLength(): %d >= numlumps", lump);
  if (lump < 0) I_Error("W_LumpLength(): %d < 0", lump);
  return directory[size_t(lump)].size;
}

// A number outside the directory gives an empty name, where W_LumpLength would end the program.
char8 W_GetNameForNum(int32_t lump) {
  if (lump < 0 || lump >= numlumps) return char8{};
  return directory[size_t(lump)].name;
}

// The destination must have room for W_LumpLength bytes; no padding is added here. A short read is
// fatal.
void W_ReadLump(int32_t lump, void* dest) {
  if (lump >= numlumps) I_Error("W_ReadLump(): %d >= numlumps", lump);
  if (lump < 0) I_Error("W_ReadLump(): %d < 0", lump);
  const lumpinfo_t& l = directory[size_t(lump)];
  // Returns before a stream is needed, which also covers lumps emptied because they lay outside
  // their file.
  if (l.size == 0) return;
  TKStream* s = l.handle;
  std::unique_ptr<TCachedFile> own;
  // A lump without a stream comes from a reloadable file, opened for this read and closed when own
  // goes out of scope.
  if (s == nullptr) {
    const int32_t src = lumpsource[size_t(lump)];
    const std::string file = src >= 0 ? reloadnames[size_t(src)] : std::string();
    if (file.empty() || !FileExists(file)) I_Error("W_ReadLump(): couldn't open %s", file);
    own.reset(OpenWadStream(file));
    if (!own) I_Error("W_ReadLump(): couldn't open %s", file);
    s = own.get();
  }
  s->Seek(l.position, sFromBeginning);
  const int32_t got = s->Read(dest, l.size);
  if (got < l.size) I_Error("W_ReadLump(): only read %d of %d on lump %d", got < 0 ? 0 : got, l.size, lump);
}

// The result stays owned by the zone and can go away once its tag allows purging. Asking again for
// a cached lump changes its tag to the new one.
void* W_CacheLumpNum(int32_t lump, int32_t tag) {
  if (lump >= numlumps) I_Error("W_CacheLumpNum(): lump = %d, >= numlumps", lump);
  if (lump < 0) I_Error("W_CacheLumpNum(): lump = %d, < 0", lump);
  // Lumps may have been appended since the slots were made.
  EnsureCache(numlumps);
  void*& slot = CacheSlot(lump);
  if (slot != nullptr) {
    Z_ChangeTag(slot, tag);
    return slot;
  }
  // Zero bytes after the data keep the masked reads of the column drawers
  // (at most 255 texels past a short post) inside the block.
  constexpr int32_t kPadding = 256;
  const int32_t size = directory[size_t(lump)].size;
  // Z_Malloc stores the block in the slot through the owner address, so the slot is not set here.
  // Padding is left out where adding it would overflow the size.
  void* p = Z_Malloc(size <= INT32_MAX - kPadding ? size + kPadding : size, tag, &slot);
  if (size <= INT32_MAX - kPadding) std::memset(static_cast<uint8_t*>(p) + size, 0, kPadding);
  W_ReadLump(lump, p);
  return p;
}

void* W_CacheLumpName(std::string_view name, int32_t tag, uint32_t mask) {
  return W_CacheLumpNum(W_GetNumForName(name, mask), tag);
}

std::string W_LumpFileName(int32_t lump) {
  if (lump < 0 || size_t(lump) >= lumpfile.size() || lumpfile[size_t(lump)] < 0) return {};
  return lumpfilenames[size_t(lumpfile[size_t(lump)])];
}

bool W_LumpCut(int32_t lump) { return lump >= 0 && size_t(lump) < lumpcut.size() && lumpcut[size_t(lump)]; }

std::string W_LumpSourceName(int32_t lump) {
  if (lump < 0 || lump >= numlumps) return {};
  return "lump " + char8tostring(directory[size_t(lump)].name) + " of " + W_LumpFileName(lump);
}

// Returns the text at its full length with zero bytes turned into blanks. The cached copy is freed
// at the end, so a pointer obtained earlier for this lump is no longer valid.
std::string W_TextLumpNum(int32_t lump) {
  if (lump < 0) return {};
  const int32_t size = W_LumpLength(lump);
  const char* p = static_cast<const char*>(W_CacheLumpNum(lump, ZT_STATIC));
  std::string s(p, size_t(size));
  for (char& c : s)
    if (c == 0) c = ' ';
  Z_Free(CacheSlot(lump));
  return s;
}

// A negative number gives the fixed text "DEADDEAD" and an empty lump "00000000", without a
// checksum being run. Afterwards the data is tagged ZT_CACHE, even if it was cached under another
// tag before.
std::string M_CRC32OfLump(int32_t lump) {
  if (lump < 0) return "DEADDEAD";
  const int32_t size = W_LumpLength(lump);
  void* p = W_CacheLumpNum(lump, ZT_STATIC);
  const std::string text = size == 0 ? std::string("00000000") : M_CRC32OfBuffer(p, size);
  Z_ChangeTag(p, ZT_CACHE);
  return text;
}
