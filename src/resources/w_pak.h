// The pack file system: one index of the entries of PAK ("PACK"), WAD2/WAD3
// and zip packs (PK3, PK4, ZIP and any file that starts with a zip local
// header), of the PK3ENTRY mappings and HI_START..HI_END images of WAD
// files, and of the packs found in folders. Entries added later win; a plain
// file on disk wins over every entry. Paths use "\" and are compared in
// upper case. TPakStream opens one entry (or the disk file) read-only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/d_pelkor_streams.h"

class TKStringList;
class TKNumberList;
class TZipFile;
class TFile;

constexpr int32_t PAKBUCKETS = 8192;
constexpr int32_t PAKFILENAMELEN = 64;

struct pakentry_t {
  std::string pakfile;   // upper case, as given to PAddFile
  std::string path;      // upper case, "\" between folders
  std::string filename;  // last component of the path, at most 64 characters
  int32_t position;      // data offset in the pack; the member index for a zip
  int32_t size;          // 0 for a zip member (the zip knows it)
  int32_t hash;          // PAK_NameHash of the file name
  TZipFile* zip;         // null except for zip members
};

// One inflated zip member, served from memory.
class TCompressorCache {
 public:
  TCompressorCache(TZipFile* zip, int32_t index);
  ~TCompressorCache();
  TCompressorCache(const TCompressorCache&) = delete;
  TCompressorCache& operator=(const TCompressorCache&) = delete;

  // False when the member could not be read or inflated.
  bool Valid() const { return FValid; }
  int32_t Read(void* buffer, int32_t count);
  bool Seek(int32_t position);
  int32_t Position() const { return FPosition; }
  int32_t Size() const { return FSize; }
  const unsigned char* Data() const { return FData; }

 private:
  TZipFile* FZip;
  int32_t FIndex;
  int32_t FPosition = 0;
  int32_t FSize = 0;
  unsigned char* FData = nullptr;
  bool FValid = false;
};

// Where the name of a look-up comes from. A name from game data (a lump,
// a pack, a definition, a script, a console line of an AUTOEXEC lump) never
// climbs out of the program's folders with ".."; a name the user gave (the
// command line, a console line typed or read from the user's own command
// file) is theirs to give and reaches the disk as it stands.
enum paknameorigin_t { PAKNAME_DATA, PAKNAME_USER };

// The open-entry state of a TPakStream.
struct pakreader_t {
  int32_t entry = -1;        // -1: a plain disk file
  TFile* file = nullptr;     // pack file or disk file
  TCompressorCache* cache = nullptr;
  int32_t start = 0;         // entry's offset in the pack file
  int32_t size = 0;          // entry's size
  paknameorigin_t origin = PAKNAME_DATA;  // whose name the disk test is given
};

class TPakManager {
 public:
  TPakManager();
  virtual ~TPakManager();
  TPakManager(const TPakManager&) = delete;
  TPakManager& operator=(const TPakManager&) = delete;

  bool PAddFile(std::string_view name);
  void AddFolder(std::string_view folder);

  int32_t Count() const { return int32_t(FEntries.size()); }
  const pakentry_t* Entry(int32_t index) const;
  // Entry indexes of a bucket, newest first.
  std::vector<int32_t> BucketEntries(int32_t bucket) const;
  static int32_t BucketOf(int32_t hash);
  const TKStringList* PakList() const { return FPakList; }

  // The searches; each fills the reader on success.
  bool OpenByPath(std::string_view name, pakreader_t& r);
  bool OpenByName(std::string_view name, pakreader_t& r);
  bool OpenByFileName(std::string_view name, pakreader_t& r);
  bool OpenPreferFolders(std::string_view name, const TKStringList* folders, pakreader_t& r);
  bool OpenInFoldersScan(std::string_view name, const TKStringList* folders, pakreader_t& r);
  bool OpenEntry(int32_t index, pakreader_t& r);

 private:
  void AddEntry(std::string_view pakname, std::string_view path, int32_t position, int32_t size, TZipFile* zip);
  void AddPackEntry(std::string_view pakname, std::string_view path, int32_t position, int32_t size);
  void AddWad2Entry(std::string_view pakname, std::string_view path, int32_t position, int32_t size);
  void AddZipEntry(std::string_view pakname, std::string_view path, int32_t index, TZipFile* zip);
  void AddLumpEntry(std::string_view pakname, std::string_view path, int32_t position, int32_t size);
  void HashEntry(int32_t index);
  bool AddPack(TFile& f, const std::string& name, std::vector<std::string>& wads);
  bool AddWad2(TFile& f, const std::string& name);
  bool AddWad(TFile& f, const std::string& name);
  bool OpenDisk(const std::string& name, pakreader_t& r);

  std::vector<pakentry_t> FEntries;
  TKStringList* FPakList;
  std::vector<std::vector<int32_t>> FBuckets;
};

extern TPakManager* pakmanager;

class TPakStream : public TKStream {
 public:
  // folders: folder names separated by blanks or commas. Modes: 0 by full
  // path, 1 by file name, 2 by file name ranked against the folder list;
  // with a folder and a mode other than 0, folder\name at any depth first.
  TPakStream(std::string_view name, std::string_view folder, std::string_view folders, int mode,
             paknameorigin_t origin = PAKNAME_DATA);
  static TPakStream* CreateWithFolders(std::string_view name, std::string_view folder,
                                       const TKStringList* folderlist, int mode);
  static TPakStream* CreateByIndex(int32_t index);
  ~TPakStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Size() override;
  int32_t Position() override;

  // The entry opened (-1 for a disk file or nothing).
  int32_t EntryIndex() const { return FReader.entry; }
  bool Found() const { return FFound; }

 private:
  TPakStream() = default;
  void Open(std::string_view name, std::string_view folder, int mode, paknameorigin_t origin = PAKNAME_DATA);

  pakreader_t FReader;
  TKStringList* FFolders = nullptr;
  int FMode = 0;
  bool FFound = false;
};

// h = rotate-left(h, 7) + c over the bytes.
int32_t PAK_NameHash(std::string_view text);

void PAK_InitFileSystem();
void PAK_ShutDown();
bool PAK_AddFile(std::string_view name);
void PAK_AddDirectory(std::string_view folder);
void PAK_AddPendingFiles();
// Upper case, items ended by blanks or commas, trimmed, each ending in "\".
TKStringList* PAK_GetFolderList(std::string_view text);
// The game-directory folder list of the start-up, which look-ups of mode 2
// search (nil until it is built; not owned here).
void PAK_SetGameDirectories(const TKStringList* folders);
const TKStringList* PAK_GameDirectories();
TKNumberList* PAK_GetEntriesByName(std::string_view name);
int32_t PAK_ForEachEntryText(std::string_view name, const std::function<void(const std::string&)>& callback);
int32_t PAK_ForEachEntryName(const std::function<void(const std::string&)>& callback);
std::string PAK_GetLastEntryText(std::string_view name);
std::string PAK_JoinEntryTexts(std::string_view name);
