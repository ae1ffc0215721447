// Utility module d_pelkor: see d_pelkor.h.
//
// Byte streams. None of them throws on bad input or failed I/O: reads come
// back short and the file streams keep the result code of their last
// platform call, which IOResult hands out once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Seek origins.
constexpr uint16_t sFromBeginning = 0;
constexpr uint16_t sFromCurrent = 1;
constexpr uint16_t sFromEnd = 2;  // position = size - offset

class TKStream {
 public:
  TKStream() = default;
  virtual ~TKStream() = default;
  TKStream(const TKStream&) = delete;
  TKStream& operator=(const TKStream&) = delete;

  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Origin 0 from the start, 1 from the current position, 2 back from the
  // end; returns the new position.
  virtual int32_t Seek(int32_t offset, uint16_t origin) = 0;
  virtual int32_t Size() = 0;
  virtual int32_t Position() = 0;

  // The last I/O result (0 = no error); reading it clears it.
  int32_t IOResult();

  // Called by the file streams just before and just after each read and
  // each write; the owner sets them directly.
  void (*OnBeginIO)() = nullptr;
  void (*OnEndIO)() = nullptr;

 protected:
  int32_t FIOResult = 0;
};

// A growable stream in memory that owns its bytes. The capacity follows the
// size in both directions (64, then multiples of 256), allocated with the
// counted memory routines.
class TKMemoryStream : public TKStream {
 public:
  TKMemoryStream() = default;
  ~TKMemoryStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Size() override { return FSize; }
  int32_t Position() override { return FPosition; }
  virtual void SetSize(int32_t newsize);

  // The bytes; valid until the next call that changes the size. Null while
  // the capacity is 0.
  unsigned char* Memory() const { return FMemory; }
  int32_t Capacity() const { return FCapacity; }

 private:
  int32_t FSize = 0;
  int32_t FCapacity = 0;
  int32_t FPosition = 0;
  unsigned char* FMemory = nullptr;
};

// A stream over a buffer the caller owns; it never grows.
class TAttachableMemoryStream : public TKStream {
 public:
  TAttachableMemoryStream() = default;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Size() override { return FSize; }
  int32_t Position() override { return FPosition; }
  virtual void Attach(void* buffer, int32_t size);

  unsigned char* Memory() const { return FBuffer; }

 private:
  int32_t FSize = 0;
  int32_t FPosition = 0;
  unsigned char* FBuffer = nullptr;
};

// File open modes of TFile and TCachedFile.
constexpr int fCreate = 0;     // create or empty, read and write
constexpr int fOpenRead = 1;   // existing file, read only
constexpr int fOpenReadWrite = 2;  // existing file, read and write

// A file on disk. The name is Windows-style or native and found without
// regard to case. Construction never fails: a file that cannot be opened
// leaves the stream closed and every operation then fails with a non-zero
// last I/O result.
class TFile : public TKStream {
 public:
  TFile(std::string_view filename, int mode);
  ~TFile() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Size() override;  // -1 when the file is not open
  int32_t Position() override;

  bool IsOpen() const { return FHandle >= 0; }
  // The descriptor of the open file (-1 when closed), for the print
  // routines that write into it directly.
  int Handle() const { return FHandle; }

 protected:
  // The platform calls behind Read/Write/Seek, storing their result code.
  int32_t FileRead(void* buffer, int32_t count);
  int32_t FileWrite(const void* buffer, int32_t count);
  bool FileSeek(int64_t position);

 private:
  void SetFailed();  // result code for an operation on a closed file
  int FHandle = -1;
  int FOpenError = 0;
};

// A read-only-minded file stream with a read cache: reads that fit inside
// the cached range are served from memory; writes go straight to the file
// and leave the cache alone until ResetCache.
class TCachedFile : public TFile {
 public:
  TCachedFile(std::string_view filename, int32_t cachesize, int mode);
  ~TCachedFile() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Position() override { return FPosition; }
  // Sets the logical size (the end that Seek from the end counts from).
  virtual void SetSize(int32_t newsize);
  virtual void ResetCache();

  int32_t CacheSize() const { return FCacheSize; }

 private:
  int32_t FCacheSize = 0;
  unsigned char* FCache = nullptr;
  int32_t FPosition = 0;
  int32_t FCacheStart = -1;
  int32_t FCacheEnd = -1;
  int32_t FLogicalSize = 0;
  bool FReady = false;
};

// Writes the whole stream into a new file (created or emptied); the
// stream's position is kept. False when any step fails.
bool SaveStreamToFile(TKStream* stream, std::string_view filename);
