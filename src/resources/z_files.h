// The zip reader of PK3, PK4 and ZIP packs: lists the members of a zip file
// and returns a member's bytes whole, inflating deflated members through
// zlib. The member list comes from the central directory; a file without one
// (cut short, or written as a stream of local headers only) is listed by
// walking its local headers from the start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TCachedFile;
class TKStringList;

// The most a deflated member can grow (deflate's own limit is about 1032 to
// 1), and the largest member read at all.
constexpr int32_t ZIP_MAXRATIO = 1032;
constexpr int32_t ZIP_MAXMEMBERSIZE = 256 << 20;

class TZipFileEntryInfo {
 public:
  int32_t size = 0;        // uncompressed
  int32_t csize = 0;       // compressed
  int32_t position = 0;    // file offset of the member's data
  bool compressed = false; // deflated (method 8)
};

class TZipFile {
 public:
  explicit TZipFile(std::string_view filename);
  virtual ~TZipFile();
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  // The member name of an index (upper case, "\" between folders); empty
  // outside the list.
  virtual std::string GetFileName(int32_t index) const;
  // Scans the file (after Close).
  virtual void Open();
  virtual void Close();
  // Rescans only when the name changes.
  virtual void SetFileName(std::string_view name);
  // A new block (MemAlloc; the caller frees it with MemFree and the size)
  // with the member's bytes. False for an index outside the list and, with
  // a warning naming zip and member, for a member that cannot be read or
  // inflated.
  virtual bool GetData(int32_t index, void*& buffer, int32_t& size);
  virtual bool GetData(std::string_view name, void*& buffer, int32_t& size);

  int32_t FileCount() const;
  const std::string& FileName() const { return FFileName; }
  const TZipFileEntryInfo* Entry(int32_t index) const;

 private:
  void AddMember(std::string name, const TZipFileEntryInfo& info);
  bool ScanCentralDirectory(int64_t filesize);
  void ScanLocalHeaders(int64_t filesize);
  bool AcceptMember(const std::string& name, uint16_t flags, uint16_t method);

  std::string FFileName;
  TKStringList* FFiles;
  TCachedFile* FFile = nullptr;
};

// Inflates raw deflate data into a new block (MemAlloc) of outputsize bytes.
// Null on damaged data, on data that ends short of its end marker, and on
// data that would inflate to more than outputsize bytes; `error` then holds
// the zlib result (or Z_BUF_ERROR for an oversized member). Bytes beyond
// what the data produced are zero.
void* ZDecompress2(const void* source, int32_t sourcesize, int32_t outputsize, int32_t* error = nullptr);
