/*
 * Opens an IWAD, a PWAD or the game's container, checks its header and directory, and serves
 * entries from a directory copy held in memory. Opening picks the header form from the first
 * bytes, bounds the directory against the file size and, for a container, finds the stored
 * constant and subtracts it, so lookups see plain 16-byte records in either case. Entry data stays
 * in the open file and is read on request. Without a successful open the entry count is 0 and
 * lookups find nothing. Readers share one mutex-guarded set of bad files already reported.
 */
#include "resources/w_wadreader.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"
#include "Base/i_io.h"
#include "Base/m_crc32.h"

namespace {

// Little-endian: bytes 10 01 00 00 (hexadecimal) give 272. A set top bit gives a negative number,
// which the range checks on positions and sizes reject.
int32_t LE32(const unsigned char* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

bool NameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '[' || c == ']' ||
         c == '\\' || c == '^' || c == '~';
}

// Every entry's name restores to name characters and zero padding.
bool NamesFit(const unsigned char* dir, int32_t count, int32_t key) {
  for (int32_t i = 0; i < count; i++) {
    const unsigned char* n = dir + size_t(i) * 16 + 8;
    bool ended = false;
    for (int k = 0; k < 8; k++) {
      // The cast wraps modulo 256: with key 200 an 'A' (65) is stored as 9, and 9 - 200 = -191
      // becomes 65 again.
      const unsigned char c = uint8_t(n[k] - key);
      if (ended) {
        if (c != 0) return false;
      } else if (c == 0) {
        // A name that starts with zero rules the key out, so one unnamed entry is enough to reject
        // it.
        if (k == 0) return false;
        ended = true;
      } else if (!NameChar(c)) {
        return false;
      }
    }
  }
  return true;
}

// Second test for a key: position and size of each entry, restored with it, must lie within the
// file. The sum is taken in 64 bits, so two large values cannot wrap into range.
bool EntriesFit(const unsigned char* dir, int32_t count, int32_t key, int64_t filesize) {
  for (int32_t i = 0; i < count; i++) {
    unsigned char r[8];
    for (int k = 0; k < 8; k++) r[k] = uint8_t(dir[size_t(i) * 16 + k] - key);
    const int64_t pos = LE32(r), size = LE32(r + 4);
    if (pos < 0 || size < 0 || pos + size > filesize) return false;
  }
  return true;
}

}  // namespace

int W_ContainerKind(const unsigned char* head, int32_t length) {
  if (length >= 6 && std::memcmp(head, ZVDMAGIC_A, 6) == 0) return 1;
  if (length >= 19 && std::memcmp(head, ZVDMAGIC_B, 19) == 0) return 2;
  return 0;
}

int32_t W_FindContainerKey(const unsigned char* dir, int32_t count, int64_t filesize) {
  if (dir == nullptr || count <= 0) return -1;
  int32_t best = -1;
  // The first key that passes both tests wins at once. The first that passes only the name test is
  // kept as a fallback, so entries outside the file do not make the whole directory unreadable;
  // ReadEntry refuses them one by one.
  for (int32_t key = 0; key < 256; key++) {
    if (!NamesFit(dir, count, key)) continue;
    if (EntriesFit(dir, count, key, filesize)) return key;
    if (best < 0) best = key;
  }
  return best;
}

void W_RestoreContainerDirectory(unsigned char* dir, int32_t length, int32_t key) {
  for (int32_t i = 0; i < length; i++) dir[i] = uint8_t(dir[i] - key);
}

TWadReader::~TWadReader() { Close(); }

void TWadReader::Close() {
  // MemFree needs the block's size, so this must run before FNumEntries is cleared.
  if (FDirectory != nullptr) MemFree(FDirectory, FNumEntries * 16);
  FDirectory = nullptr;
  delete FFile;
  FFile = nullptr;
  std::memset(FKind, 0, 4);
  FNumEntries = 0;
  FDirOffset = 0;
  FFileName.clear();
}

namespace {

// The invalid files already reported, by name, size, first bytes and the
// directory place they give: the start-up's steps open the game's data file
// several times, and one bad file is one warning. A file written anew with
// other contents is reported again.
std::set<std::string> reportedinvalid;
std::mutex reportedlock;

void WarnInvalid(const std::string& fname, int64_t filesize, const unsigned char* head, int32_t got, int32_t count,
                 int32_t ofs) {
  std::string key = fname + '\n' + std::to_string(filesize) + ' ' + std::to_string(count) + ' ' + std::to_string(ofs) +
                    '\n';
  // The explicit length keeps zero bytes of the header in the key.
  key.append(reinterpret_cast<const char*>(head), size_t(got > 0 ? got : 0));
  {
    // The lock covers only the set; the warning is issued after it is released.
    std::lock_guard lock(reportedlock);
    if (!reportedinvalid.insert(key).second) return;
  }
  I_Warning("TWadReader.OpenWadFile(): Invalid WAD file " + fname + "\r\n");
}

}  // namespace

void TWadReader::OpenWadFile(std::string_view name) {
  if (name.empty()) return;
  // An empty name has returned before this, leaving the current file open; any other name drops
  // it, even if the new file turns out to be missing.
  Close();
  const std::string fname(name);
  if (!FileExists(fname)) {
    I_Warning("TWadReader.OpenWadFile(): Can not find WAD file " + fname + "\r\n");
    return;
  }
  FFile = new TFile(fname, fOpenRead);
  FFileName = fname;
  const int64_t filesize = FFile->Size();
  unsigned char head[20] = {};
  const int32_t got = FFile->Read(head, 20);
  const int kind = W_ContainerKind(head, got);
  int32_t count = 0, ofs = 0;
  char tag[4] = {0, 0, 0, 0};
  bool ok = false;
  if (kind != 0) {
    std::memcpy(tag, "IZVD", 4);
    unsigned char h[8];
    // The second container kind has its count at 20, just past the 20 bytes in head, so both kinds
    // read these 8 bytes separately.
    FFile->Seek(W_ContainerHeaderPos(kind), sFromBeginning);
    if (FFile->Read(h, 8) == 8) {
      count = LE32(h);
      ofs = LE32(h + 4);
      ok = true;
    }
  } else if (got >= 12) {
    std::memcpy(tag, head, 4);
    count = LE32(head + 4);
    ofs = LE32(head + 8);
    ok = true;
  }
  const bool known = std::memcmp(tag, "IWAD", 4) == 0 || std::memcmp(tag, "PWAD", 4) == 0 ||
                     std::memcmp(tag, "IZVD", 4) == 0;
  // The directory must lie wholly inside the file, after the header.
  const int32_t headerend = kind != 0 ? W_ContainerHeaderPos(kind) + 8 : 12;
  ok = ok && known && count > 0 && ofs >= headerend && ofs < filesize &&
       int64_t(ofs) + int64_t(count) * 16 <= filesize;
  if (!ok) {
    WarnInvalid(fname, filesize, head, got, count, ofs);
    return;
  }
  // The tag fills all 4 bytes with no terminator, so compare or copy it by length. A container is
  // tagged IZVD whichever magic it has.
  std::memcpy(FKind, tag, 4);
  FDirOffset = ofs;
  unsigned char* dir = static_cast<unsigned char*>(MemAlloc(count * 16));
  FFile->Seek(ofs, sFromBeginning);
  if (FFile->Read(dir, count * 16) != count * 16) {
    MemFree(dir, count * 16);
    WarnInvalid(fname, filesize, head, got, count, ofs);
    return;
  }
  if (kind != 0) {
    const int32_t key = W_FindContainerKey(dir, count, filesize);
    if (key < 0) {
      MemFree(dir, count * 16);
      WarnInvalid(fname, filesize, head, got, count, ofs);
      return;
    }
    W_RestoreContainerDirectory(dir, count * 16, key);
  }
  // The directory and count are set only once the records are read and restored; every failure
  // above leaves the count at 0.
  FDirectory = dir;
  FNumEntries = count;
}

const unsigned char* TWadReader::GetEntry(int32_t n) const {
  if (FDirectory == nullptr || n < 0 || n >= FNumEntries) return nullptr;
  return FDirectory + size_t(n) * 16;
}

int32_t TWadReader::EntryPosition(int32_t n) const {
  const unsigned char* e = GetEntry(n);
  return e ? LE32(e) : 0;
}

int32_t TWadReader::EntrySize(int32_t n) const {
  const unsigned char* e = GetEntry(n);
  return e ? LE32(e + 4) : 0;
}

std::string TWadReader::EntryName(int32_t n) const {
  const unsigned char* e = GetEntry(n);
  if (e == nullptr) return {};
  std::string s;
  // A name of 8 characters has no zero after it, so the loop also stops at the eighth byte.
  for (int k = 0; k < 8 && e[8 + k] != 0; k++) s += char(e[8 + k]);
  return s;
}

int32_t TWadReader::EntryIndex(std::string_view name) const {
  const std::string up = UpperCaseText(name);
  // Searching from the end makes the last of several equal names win. Only the sought name is
  // upper-cased; stored names are compared as they are.
  for (int32_t i = FNumEntries - 1; i >= 0; i--)
    if (EntryName(i) == up) return i;
  return -1;
}

// An empty entry succeeds with a null buffer and size 0, so callers must judge by the result, not
// the pointer. On failure both outputs are also null and 0.
bool TWadReader::ReadEntry(int32_t n, void*& buffer, int32_t& size) {
  buffer = nullptr;
  size = 0;
  if (FFile == nullptr || GetEntry(n) == nullptr) return false;
  const int32_t pos = EntryPosition(n), len = EntrySize(n);
  if (pos < 0 || len < 0 || int64_t(pos) + len > FFile->Size()) {
    I_Warning("TWadReader.ReadEntry(): Entry %s of %s lies outside the file\r\n", EntryName(n), FFileName);
    return false;
  }
  void* p = MemAllocZero(len > 0 ? len : 1);
  FFile->Seek(pos, sFromBeginning);
  if (len > 0 && FFile->Read(p, len) != len) {
    MemFree(p, len);
    return false;
  }
  if (len == 0) {
    MemFree(p, 1);
    p = nullptr;
  }
  buffer = p;
  size = len;
  return true;
}

bool TWadReader::ReadEntry(int32_t n, std::vector<uint8_t>& out) {
  void* buffer = nullptr;
  int32_t size = 0;
  out.clear();
  if (!ReadEntry(n, buffer, size)) return false;
  if (buffer != nullptr && size > 0) out.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
  // The vector holds its own copy, so the block is released here.
  if (buffer != nullptr) MemFree(buffer, size);
  return true;
}

std::string W_WadDirectoryCRC32(std::string_view filename) {
  TWadReader r;
  r.OpenWadFile(filename);
  // The 12 bytes repeat a plain WAD header: tag, count, offset, the numbers low byte first, so a
  // count of 300 goes in as 2C 01 00 00. A file that is not found gives the checksum of 12 zero
  // bytes, not an error.
  std::vector<unsigned char> bytes(12, 0);
  std::memcpy(bytes.data(), r.KindTag(), 4);
  const int32_t count = r.NumEntries(), ofs = r.DirectoryOffset();
  for (int k = 0; k < 4; k++) {
    bytes[4 + k] = uint8_t(uint32_t(count) >> (8 * k));
    bytes[8 + k] = uint8_t(uint32_t(ofs) >> (8 * k));
  }
  for (int32_t i = 0; i < count; i++) {
    const unsigned char* e = r.GetEntry(i);
    bytes.insert(bytes.end(), e, e + 16);
  }
  return M_CRC32OfBuffer(bytes.data(), int32_t(bytes.size()));
}
