/*
 * Reads zip archives: Open builds a member list, and GetData later fetches one member's bytes
 * through the same open file. Open tries the central directory first and walks the local headers
 * only when that scan returns false, which it does before adding any member, so the two scans
 * never mix their entries. FFiles maps normalised names to heap-allocated TZipFileEntryInfo
 * objects that stay valid until Close. Sizes and offsets from the file are held in 64 bits and
 * checked before they are narrowed to the 32-bit entry fields. Deflated members go through
 * ZDecompress2, stored ones are copied straight from the file.
 */
#include "resources/z_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"

namespace {

// Signatures as LE32 reads them: the file bytes 50 4B 03 04 give 0x04034B50.
constexpr uint32_t LOCALSIG = 0x04034B50;
constexpr uint32_t CENTRALSIG = 0x02014B50;
constexpr uint32_t ENDSIG = 0x06054B50;

uint16_t LE16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t LE32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Seek takes a 32-bit position, so larger ones are refused before the cast. A short read counts as
// failure, and a successful one leaves the file just behind the bytes read.
bool ReadAt(TCachedFile* f, int64_t pos, void* buf, int32_t n) {
  if (pos < 0 || pos > INT32_MAX) return false;
  if (f->Seek(int32_t(pos), sFromBeginning) != int32_t(pos)) return false;
  return f->Read(buf, n) == n;
}

// Gives names the form that the lookup by name also uses: "maps/e1.wad" becomes "MAPS\E1.WAD".
// Both conversions must stay alike or lookups miss.
std::string MemberName(const unsigned char* p, int32_t n) {
  std::string s(reinterpret_cast<const char*>(p), size_t(n));
  for (char& c : s) c = c == '/' ? '\\' : UpperCaseChar(c);
  return s;
}

}  // namespace

TZipFile::TZipFile(std::string_view filename) : FFileName(filename), FFiles(new TKStringList) { Open(); }

TZipFile::~TZipFile() {
  Close();
  delete FFiles;
}

std::string TZipFile::GetFileName(int32_t index) const { return FFiles->Get(index); }

int32_t TZipFile::FileCount() const { return FFiles->Count(); }

const TZipFileEntryInfo* TZipFile::Entry(int32_t index) const {
  return static_cast<const TZipFileEntryInfo*>(FFiles->GetObject(index));
}

// Pointers obtained from Entry dangle after this. Resetting FFile is what allows Open to run
// again.
void TZipFile::Close() {
  for (int32_t i = 0; i < FFiles->Count(); i++) delete static_cast<TZipFileEntryInfo*>(FFiles->GetObject(i));
  FFiles->Clear();
  delete FFile;
  FFile = nullptr;
}

void TZipFile::SetFileName(std::string_view name) {
  if (name == FFileName) return;
  Close();
  FFileName = name;
  Open();
}

// The list gets its own copy of info, which Close deletes. Nameless members are dropped.
void TZipFile::AddMember(std::string name, const TZipFileEntryInfo& info) {
  if (name.empty()) return;
  FFiles->AddObject(name, new TZipFileEntryInfo(info));
}

// Bit 0 of the flags marks encryption; method 0 is stored and 8 is deflated. Both scans ask here,
// so they list the same kinds of member.
bool TZipFile::AcceptMember(const std::string& name, uint16_t flags, uint16_t method) {
  if (name.empty()) return false;
  if (flags & 1) {
    I_Warning("TZipFile.Open(): Member \"%s\" of \"%s\" is encrypted, skipped\r\n", name, FFileName);
    return false;
  }
  if (method != 0 && method != 8) {
    I_Warning("TZipFile.Open(): Member \"%s\" of \"%s\" uses unsupported compression method %d, skipped\r\n",
              name, FFileName, int32_t(method));
    return false;
  }
  return true;
}

void TZipFile::Open() {
  // After a failed attempt FFile is still set, so another try needs Close first.
  if (FFileName.empty() || FFile != nullptr) return;
  FFile = new TCachedFile(FFileName, 256, fOpenRead);
  if (!FFile->IsOpen()) return;
  const int64_t filesize = FFile->Size();
  if (!ScanCentralDirectory(filesize)) ScanLocalHeaders(filesize);
}

// The end record lies in the last 22 + 65535 bytes (its comment may be up
// to 65535 bytes long).
bool TZipFile::ScanCentralDirectory(int64_t filesize) {
  if (filesize < 22) return false;
  // For a file of 100000 bytes this reads the last 65557, starting at 34443.
  const int64_t tail = filesize < 22 + 65535 ? filesize : 22 + 65535;
  std::vector<unsigned char> buf(static_cast<size_t>(tail));
  if (!ReadAt(FFile, filesize - tail, buf.data(), int32_t(tail))) return false;
  int64_t at = -1;
  // Searching backwards finds the record nearest the end of the file. Starting 22 bytes before the
  // end keeps all its fixed fields inside the buffer.
  for (int64_t i = tail - 22; i >= 0; i--)
    if (LE32(&buf[size_t(i)]) == ENDSIG) {
      at = i;
      break;
    }
  if (at < 0) return false;
  const unsigned char* e = &buf[size_t(at)];
  const uint32_t count = LE16(e + 10);
  const int64_t cdsize = LE32(e + 12);
  const int64_t cdofs = LE32(e + 16);
  // The right side is the end record's own file offset, and the directory must lie wholly before
  // it. This also bounds cdsize by the file size before a buffer of that size is allocated.
  if (cdofs + cdsize > filesize - tail + at) {
    I_Warning("TZipFile.Open(): Central directory of \"%s\" lies outside the file\r\n", FFileName);
    return false;
  }

  std::vector<unsigned char> cd(static_cast<size_t>(cdsize));
  if (cdsize > 0 && !ReadAt(FFile, cdofs, cd.data(), int32_t(cdsize))) return false;
  size_t p = 0;
  for (uint32_t n = 0; n < count; n++) {
    // Damage ends the loop but not the scan's success: the members listed so far stay, and the
    // local headers are not walked.
    if (p + 46 > cd.size() || LE32(&cd[p]) != CENTRALSIG) {
      I_Warning("TZipFile.Open(): Central directory of \"%s\" is damaged after %d members\r\n", FFileName,
                int32_t(n));
      break;
    }
    const unsigned char* c = &cd[p];
    const uint16_t flags = LE16(c + 8), method = LE16(c + 10);
    const int64_t csize = LE32(c + 20), usize = LE32(c + 24);
    const uint16_t namelen = LE16(c + 28), extralen = LE16(c + 30), commentlen = LE16(c + 32);
    const int64_t local = LE32(c + 42);
    if (p + 46 + namelen > cd.size()) break;
    const std::string name = MemberName(c + 46, namelen);
    // Advancing before any check that can skip the member keeps the loop in step. The extra and
    // comment lengths may lead past the end, which the test at the top of the next round catches.
    p += size_t(46) + namelen + extralen + commentlen;
    if (!AcceptMember(name, flags, method)) continue;

    unsigned char lh[30];
    if (local + 30 > filesize || !ReadAt(FFile, local, lh, 30) || LE32(lh) != LOCALSIG) {
      I_Warning("TZipFile.Open(): Member \"%s\" of \"%s\" has no local header, skipped\r\n", name, FFileName);
      continue;
    }
    // The local header has its own name and extra lengths, which can differ from the central ones,
    // so the data offset must use these. A header at 1000 with a 9-byte name and no extra field
    // puts the data at 1039.
    const int64_t data = local + 30 + LE16(lh + 26) + LE16(lh + 28);
    TZipFileEntryInfo info;
    // The entry is added with its default zeros, so the name stays listed and GetData succeeds
    // with size 0.
    if (csize > INT32_MAX || usize > INT32_MAX || data + csize > filesize) {
      I_Warning("TZipFile.Open(): Member \"%s\" of \"%s\" lies outside the file, read as empty\r\n", name,
                FFileName);
      AddMember(name, info);
      continue;
    }
    info.size = int32_t(usize);
    info.csize = int32_t(csize);
    info.position = int32_t(data);
    info.compressed = method != 0;
    AddMember(name, info);
  }
  return true;
}

void TZipFile::ScanLocalHeaders(int64_t filesize) {
  int64_t pos = 0;
  unsigned char lh[30];
  while (pos + 30 <= filesize && ReadAt(FFile, pos, lh, 30) && LE32(lh) == LOCALSIG) {
    const uint16_t flags = LE16(lh + 6), method = LE16(lh + 8);
    const int64_t csize = LE32(lh + 18), usize = LE32(lh + 22);
    const uint16_t namelen = LE16(lh + 26), extralen = LE16(lh + 28);
    std::vector<unsigned char> raw(namelen);
    // Relies on ReadAt having left the file right behind the 30-byte header, where the name
    // begins.
    if (namelen > 0 && FFile->Read(raw.data(), namelen) != namelen) break;
    const std::string name = MemberName(raw.data(), namelen);
    const int64_t data = pos + 30 + namelen + extralen;
    if (csize > INT32_MAX || usize > INT32_MAX || data + csize > filesize) {
      I_Warning("TZipFile.Open(): Member \"%s\" of \"%s\" lies outside the file\r\n", name, FFileName);
      break;
    }
    // Bit 3 says the sizes follow the data. Without a compressed size here there is no way to tell
    // where the next header starts, so the walk must end.
    if ((flags & 8) && csize == 0) {
      I_Warning("TZipFile.Open(): Member \"%s\" of \"%s\" keeps its sizes after the data and the file has no "
                "central directory; the rest of the file is not read\r\n",
                name, FFileName);
      break;
    }
    if (AcceptMember(name, flags, method)) {
      TZipFileEntryInfo info;
      info.size = int32_t(usize);
      info.csize = int32_t(csize);
      info.position = int32_t(data);
      info.compressed = method != 0;
      AddMember(name, info);
    }
    // Computed for rejected members too, so one encrypted member does not hide those behind it. At
    // position 0, a 5-byte name and 100 data bytes give data at 35 and, without bit 3, the next
    // header at 135.
    const int64_t next = data + csize + ((flags & 8) ? 12 : 0);
    if (next <= pos) break;
    pos = next;
  }
}

bool TZipFile::GetData(int32_t index, void*& buffer, int32_t& size) {
  buffer = nullptr;
  size = 0;
  const TZipFileEntryInfo* e = Entry(index);
  if (e == nullptr || FFile == nullptr) return false;
  const std::string name = FFiles->Get(index);
  // A member's declared size is only believed as far as its data can fill
  // it: stored data byte for byte, deflated data at most ZIP_MAXRATIO to 1.
  const int64_t room = e->compressed ? int64_t(e->csize) * ZIP_MAXRATIO + 1024 : int64_t(e->csize);
  // Checked before any allocation for the member. With 10 compressed bytes a deflated member may
  // claim up to 10 * 1032 + 1024 = 11344 bytes, a stored one only 10.
  if (e->size > ZIP_MAXMEMBERSIZE || e->size > room) {
    I_Warning("TZipFile.GetData(): Member \"%s\" of \"%s\" claims %d bytes, more than its data can hold or "
              "above the limit of %d bytes\r\n",
              name, FFileName, e->size, ZIP_MAXMEMBERSIZE);
    return false;
  }
  if (!e->compressed) {
    void* p = MemAllocZero(e->size > 0 ? e->size : 1);
    if (e->size > 0 && !ReadAt(FFile, e->position, p, e->size)) {
      MemFree(p, e->size > 0 ? e->size : 1);
      I_Warning("TZipFile.GetData(): Can not read member \"%s\" of \"%s\"\r\n", name, FFileName);
      return false;
    }
    // An empty member is a success with a null buffer, so callers must judge by the return value
    // and not by the pointer.
    if (e->size == 0) {
      MemFree(p, 1);
      p = nullptr;
    }
    buffer = p;
    size = e->size;
    return true;
  }
  std::vector<unsigned char> src(static_cast<size_t>(e->csize));
  if (e->csize > 0 && !ReadAt(FFile, e->position, src.data(), e->csize)) {
    I_Warning("TZipFile.GetData(): Can not read member \"%s\" of \"%s\"\r\n", name, FFileName);
    return false;
  }
  // Must come before the inflate call, because ZDecompress2 treats an output size of 0 as an
  // error.
  if (e->size == 0) {
    size = 0;
    return true;
  }
  int32_t err = 0;
  void* out = ZDecompress2(src.data(), e->csize, e->size, &err);
  if (out == nullptr) {
    I_Warning("TZipFile.GetData(): Can not inflate member \"%s\" of \"%s\", zip file error(%d)\r\n", name,
              FFileName, err);
    return false;
  }
  buffer = out;
  size = e->size;
  return true;
}

bool TZipFile::GetData(std::string_view name, void*& buffer, int32_t& size) {
  std::string n(name);
  for (char& c : n) c = c == '/' ? '\\' : UpperCaseChar(c);
  return GetData(FFiles->IndexOf(n), buffer, size);
}

void* ZDecompress2(const void* source, int32_t sourcesize, int32_t outputsize, int32_t* error) {
  if (error) *error = 0;
  if (outputsize <= 0 || sourcesize < 0) {
    if (error) *error = Z_DATA_ERROR;
    return nullptr;
  }
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits select raw deflate without the zlib header and checksum, which is how zip
  // stores members; 15 allows the full 32 KB window.
  int r = inflateInit2(&zs, -15);
  if (r != Z_OK) {
    if (error) *error = r;
    return nullptr;
  }
  // The output grows as the data inflates, so that a damaged stream costs
  // no more memory than it produced.
  std::vector<unsigned char> buf(size_t(std::min<int64_t>(outputsize, std::max<int64_t>(int64_t(sourcesize) * 4, 65536))));
  zs.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  zs.avail_in = uInt(sourcesize);
  size_t produced = 0;
  for (;;) {
    zs.next_out = buf.data() + produced;
    zs.avail_out = uInt(buf.size() - produced);
    r = inflate(&zs, Z_SYNC_FLUSH);
    produced = buf.size() - zs.avail_out;
    // Stops at the stream's end or an error, when the input ran out with room to spare, or when
    // the full output size is used up.
    if (r != Z_OK || zs.avail_out != 0 || buf.size() >= size_t(outputsize)) break;
    // Doubles up to the declared size: 1000 source bytes and an output of 200000 give buffers of
    // 65536, 131072 and then 200000. The next round sets next_out again because resizing may move
    // the buffer.
    buf.resize(std::min<size_t>(buf.size() * 2, size_t(outputsize)));
  }
  // All output room used and the stream not at its end: ask for one more
  // byte to tell an exact fit from an oversized member.
  if (r == Z_OK && zs.avail_out == 0) {
    unsigned char probe;
    zs.next_out = &probe;
    zs.avail_out = 1;
    r = inflate(&zs, Z_SYNC_FLUSH);
    // On an exact fit zlib reaches the end marker and leaves the probe byte unused. If the byte
    // was filled, the member is larger than declared, even when the stream ended with it.
    if (r == Z_OK || (r == Z_STREAM_END && zs.avail_out == 0)) r = Z_BUF_ERROR;
  }
  inflateEnd(&zs);
  if (r != Z_STREAM_END) {
    // Z_OK here means the input ended before the end marker, so it is turned into an error code.
    if (error) *error = r == Z_OK ? Z_DATA_ERROR : r;
    return nullptr;
  }
  // Allocated only after success, so no failure path has a block to free.
  void* out = MemAllocZero(outputsize);
  std::memcpy(out, buf.data(), produced);
  return out;
}
