// The game's data container and a reader of the header and directory of
// such a container or of an IWAD/PWAD.
//
// The container: header "CD&RRR" (count and directory offset at 8) or
// "WORLD&ART&DIRECTORY" (at 20); a WAD directory whose every byte is stored
// increased by one constant (modulo 256). The constant is a property of the
// game's files; the readers find it from the directory itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFile;

constexpr const char* ZVDMAGIC_A = "CD&RRR";
constexpr const char* ZVDMAGIC_B = "WORLD&ART&DIRECTORY";

// The kind of file from its first bytes (at least 20 are looked at, fewer
// count as not a container): 0 none, 1 "CD&RRR", 2 "WORLD&ART&DIRECTORY".
int W_ContainerKind(const unsigned char* head, int32_t length);
// The position of the count and directory offset of a container kind.
inline int32_t W_ContainerHeaderPos(int kind) { return kind == 1 ? 8 : 20; }

// The constant with which the directory bytes were stored: the one value
// for which every entry's name restores to upper-case lump-name characters
// followed only by zero padding (ties go to the value for which every
// entry also lies inside the file, then to the smaller value). -1 when no
// value does, or the directory is empty.
int32_t W_FindContainerKey(const unsigned char* dir, int32_t count, int64_t filesize);
// Subtracts the constant from every byte.
void W_RestoreContainerDirectory(unsigned char* dir, int32_t length, int32_t key);

class TWadReader {
 public:
  TWadReader() = default;
  virtual ~TWadReader();
  TWadReader(const TWadReader&) = delete;
  TWadReader& operator=(const TWadReader&) = delete;

  virtual void Close();
  void OpenWadFile(std::string_view name);

  int32_t NumEntries() const { return FNumEntries; }
  std::string EntryName(int32_t n) const;
  // The 16-byte directory record (restored), or null.
  const unsigned char* GetEntry(int32_t n) const;
  int32_t EntryPosition(int32_t n) const;
  int32_t EntrySize(int32_t n) const;
  // The last entry of that (upper-cased) name, -1 when none.
  int32_t EntryIndex(std::string_view name) const;
  // A new block (MemAlloc; free with MemFree and the size) with the entry's
  // bytes; false when nothing is open, n is outside the directory or the
  // entry lies outside the file.
  bool ReadEntry(int32_t n, void*& buffer, int32_t& size);
  // The same into a byte vector (emptied first).
  bool ReadEntry(int32_t n, std::vector<uint8_t>& out);

  const char* KindTag() const { return FKind; }
  int32_t DirectoryOffset() const { return FDirOffset; }
  const std::string& FileName() const { return FFileName; }

 private:
  char FKind[4] = {0, 0, 0, 0};
  int32_t FNumEntries = 0;
  int32_t FDirOffset = 0;
  unsigned char* FDirectory = nullptr;
  TFile* FFile = nullptr;
  std::string FFileName;
};

// The edition checksum: CRC-32 of kind tag, count and directory offset
// followed by the restored directory, as 8 lower-case hexadecimal digits.
std::string W_WadDirectoryCRC32(std::string_view filename);
