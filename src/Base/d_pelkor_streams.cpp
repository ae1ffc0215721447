/*
 * Moves bytes between callers and three kinds of storage: an owned growing block, a borrowed
 * buffer and a disk file, the last with an optional read cache. The memory streams bound each
 * transfer with Available, while TFile passes its transfers to FileRead and FileWrite, which loop
 * until done, failed or at end of file. The file streams leave an error code in FIOResult for
 * IOResult to collect, and the next platform call overwrites it, so callers must ask right after
 * the operation they care about. TCachedFile keeps its own position and moves the real file offset
 * just before it touches the disk.
 */
#include "Base/d_pelkor_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "Base/d_pelkor_memory.h"
#include "platform/i_path.h"

// Reading the code resets it, so a second call returns 0. Keep the value in a local if it is
// needed twice.
int32_t TKStream::IOResult() {
  int32_t r = FIOResult;
  FIOResult = 0;
  return r;
}

namespace {

// The position rule shared by the memory streams: 0 from the start, 1 from
// the current position, 2 back from the end, anything else the start. The
// position is not bounded by the size.
int32_t MemorySeek(int32_t position, int32_t size, int32_t offset, uint16_t origin) {
  switch (origin) {
    case sFromBeginning: return offset;
    case sFromCurrent: return position + offset;
    case sFromEnd: return size - offset;
    default: return 0;
  }
}

// Bytes that can move at `position` in a stream of `size` bytes: never
// negative, and nothing at all from a position before the start.
int32_t Available(int32_t position, int32_t size, int32_t count) {
  // Testing the position first keeps size - position positive and free of overflow. With size 10,
  // position 7 and count 5 the result is 3; at position 10 it is 0.
  if (count <= 0 || position < 0 || position >= size) return 0;
  return count < size - position ? count : size - position;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKMemoryStream

TKMemoryStream::~TKMemoryStream() { SetSize(0); }

// Sets the size and reallocates when the rounded capacity changes. Sizes 1 to 63 take 64 bytes, 64
// to 255 take 256, and 256 already takes 512, because a full multiple of 256 moves on to the next
// step. The sum is done in 64 bits and capped, so sizes near INT32_MAX do not wrap.
void TKMemoryStream::SetSize(int32_t newsize) {
  if (newsize < 0) newsize = 0;
  if (newsize == FSize) return;
  int32_t newcapacity;
  // Capacity 0 makes MemRealloc free the block, which is how the destructor releases the memory.
  if (newsize == 0)
    newcapacity = 0;
  else if (newsize < 64)
    newcapacity = 64;
  else
    newcapacity = int32_t(std::min<int64_t>(INT32_MAX, (int64_t(newsize) & ~int64_t(255)) + 256));
  if (newcapacity != FCapacity) {
    // FCapacity must still hold the old capacity here, since MemRealloc needs it for the copy and
    // for the byte count.
    MemRealloc(FMemory, FCapacity, newcapacity);
    FCapacity = newcapacity;
  }
  FSize = newsize;
  // Shrinking pulls a position beyond the new end back to it; growing leaves the position alone.
  if (FPosition > FSize) FPosition = FSize;
}

int32_t TKMemoryStream::Read(void* buffer, int32_t count) {
  int32_t n = Available(FPosition, FSize, count);
  if (n > 0) {
    std::memcpy(buffer, FMemory + FPosition, size_t(n));
    FPosition += n;
  }
  return n;
}

int32_t TKMemoryStream::Write(const void* buffer, int32_t count) {
  // A position before the start, or an end past the largest size, cannot
  // be written.
  if (count <= 0 || FPosition < 0 || int64_t(FPosition) + count > INT32_MAX) return 0;
  // The size grows only when the write ends past it; overwriting inside the stream keeps size and
  // block. FMemory may move here, so the target address is computed afterwards.
  if (FPosition + count > FSize) SetSize(FPosition + count);
  std::memcpy(FMemory + FPosition, buffer, size_t(count));
  FPosition += count;
  return count;
}

// Moving past the end allocates nothing. A later Read there returns 0, and a later Write extends
// the size to reach its end.
int32_t TKMemoryStream::Seek(int32_t offset, uint16_t origin) {
  FPosition = MemorySeek(FPosition, FSize, offset, origin);
  return FPosition;
}

// ---------------------------------------------------------------------------
// TAttachableMemoryStream

void TAttachableMemoryStream::Attach(void* buffer, int32_t size) {
  // The buffer is borrowed: it must outlive its use here and is not freed by this class. A null
  // buffer or a negative size gives size 0, so Read and Write move nothing.
  FBuffer = static_cast<unsigned char*>(buffer);
  FSize = (buffer && size > 0) ? size : 0;
  FPosition = 0;
}

int32_t TAttachableMemoryStream::Read(void* buffer, int32_t count) {
  int32_t n = Available(FPosition, FSize, count);
  if (n > 0) {
    std::memcpy(buffer, FBuffer + FPosition, size_t(n));
    FPosition += n;
  }
  return n;
}

// Writes are cut at the attached size: with 4 bytes left, a write of 10 stores 4 and returns 4.
// Callers detect a full buffer by the short count, as no result code is set.
int32_t TAttachableMemoryStream::Write(const void* buffer, int32_t count) {
  int32_t n = Available(FPosition, FSize, count);
  if (n > 0) {
    std::memcpy(FBuffer + FPosition, buffer, size_t(n));
    FPosition += n;
  }
  return n;
}

int32_t TAttachableMemoryStream::Seek(int32_t offset, uint16_t origin) {
  FPosition = MemorySeek(FPosition, FSize, offset, origin);
  return FPosition;
}

// ---------------------------------------------------------------------------
// TFile

TFile::TFile(std::string_view filename, int mode) {
  int flags;
  switch (mode) {
    case fCreate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    case fOpenRead: flags = O_RDONLY; break;
    case fOpenReadWrite: flags = O_RDWR; break;
    default:
      // FHandle stays -1, so the stored error is what each later operation on this closed file
      // reports through SetFailed.
      FOpenError = EINVAL;
      return;
  }
  std::string path = I_ResolvePath(filename);
  do {
    FHandle = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  } while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0) {
    FOpenError = errno ? errno : EIO;
    return;
  }
  struct stat st;
  // On POSIX systems open() can succeed on a directory in read-only mode, so the type has to be
  // checked on the open descriptor.
  if (fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    // A folder is not a file, whatever open() thought of it.
    ::close(FHandle);
    FHandle = -1;
    FOpenError = EISDIR;
    return;
  }
  // Creating the file may have added a name to its folder, so cached path lookups are dropped once
  // the open has succeeded.
  if (mode == fCreate) I_InvalidatePathCache(path);
}

TFile::~TFile() {
  if (FHandle >= 0) ::close(FHandle);
}

// Reports the reason the open failed, or EBADF if none was recorded.
void TFile::SetFailed() { FIOResult = FOpenError ? FOpenError : EBADF; }

// read() may deliver fewer bytes than asked, so the loop continues until count is reached, the
// file ends or an error occurs. Bytes that arrived before an error are still counted in the return
// value, with the error in FIOResult.
int32_t TFile::FileRead(void* buffer, int32_t count) {
  if (FHandle < 0) {
    SetFailed();
    return 0;
  }
  FIOResult = 0;
  int32_t done = 0;
  unsigned char* p = static_cast<unsigned char*>(buffer);
  while (done < count) {
    ssize_t r = ::read(FHandle, p + done, size_t(count - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      FIOResult = errno ? errno : EIO;
      break;
    }
    if (r == 0) break;  // end of file: a short read, not an error
    done += int32_t(r);
  }
  return done;
}

int32_t TFile::FileWrite(const void* buffer, int32_t count) {
  if (FHandle < 0) {
    SetFailed();
    return 0;
  }
  FIOResult = 0;
  int32_t done = 0;
  const unsigned char* p = static_cast<const unsigned char*>(buffer);
  while (done < count) {
    ssize_t r = ::write(FHandle, p + done, size_t(count - done));
    if (r < 0) {
      if (errno == EINTR) continue;
      FIOResult = errno ? errno : EIO;
      break;
    }
    // Taking zero progress as an error keeps the loop from spinning forever.
    if (r == 0) {
      FIOResult = EIO;
      break;
    }
    done += int32_t(r);
  }
  return done;
}

bool TFile::FileSeek(int64_t position) {
  if (FHandle < 0) {
    SetFailed();
    return false;
  }
  if (position < 0) {
    FIOResult = EINVAL;
    return false;
  }
  if (::lseek(FHandle, off_t(position), SEEK_SET) < 0) {
    FIOResult = errno ? errno : EIO;
    return false;
  }
  FIOResult = 0;
  return true;
}

int32_t TFile::Read(void* buffer, int32_t count) {
  if (OnBeginIO) OnBeginIO();
  // A count of 0 or less skips the platform call, yet a closed file still records its failure. The
  // begin and end hooks run as a pair on each path.
  int32_t n = count > 0 ? FileRead(buffer, count) : (FHandle < 0 ? (SetFailed(), 0) : 0);
  if (OnEndIO) OnEndIO();
  return n;
}

int32_t TFile::Write(const void* buffer, int32_t count) {
  if (OnBeginIO) OnBeginIO();
  int32_t n = count > 0 ? FileWrite(buffer, count) : (FHandle < 0 ? (SetFailed(), 0) : 0);
  if (OnEndIO) OnEndIO();
  return n;
}

int32_t TFile::Seek(int32_t offset, uint16_t origin) {
  // The target is computed in 64 bits so that adding an offset to a large position cannot wrap.
  int64_t target;
  switch (origin) {
    case sFromBeginning: target = offset; break;
    case sFromCurrent: target = int64_t(Position()) + offset; break;
    case sFromEnd: target = int64_t(Size()) - offset; break;
    default: target = 0; break;
  }
  FileSeek(target);
  return int32_t(target);
}

int32_t TFile::Size() {
  if (FHandle < 0) {
    SetFailed();
    return -1;
  }
  struct stat st;
  if (fstat(FHandle, &st) != 0) {
    FIOResult = errno ? errno : EIO;
    return -1;
  }
  FIOResult = 0;
  // Larger files report INT32_MAX, the most the return type can hold.
  return st.st_size > INT32_MAX ? INT32_MAX : int32_t(st.st_size);
}

int32_t TFile::Position() {
  if (FHandle < 0) {
    SetFailed();
    return 0;
  }
  off_t p = ::lseek(FHandle, 0, SEEK_CUR);
  if (p < 0) {
    FIOResult = errno ? errno : EIO;
    return 0;
  }
  FIOResult = 0;
  return p > INT32_MAX ? INT32_MAX : int32_t(p);
}

// ---------------------------------------------------------------------------
// TCachedFile

TCachedFile::TCachedFile(std::string_view filename, int32_t cachesize, int mode)
    : TFile(filename, mode) {
  FReady = false;
  int32_t filesize = TFile::Size();  // leaves the open failure in the result
  // The cache is never larger than the file was at opening. An empty or unopened file gets none,
  // so each read then goes directly to the file.
  FCacheSize = filesize < cachesize ? filesize : cachesize;
  if (FCacheSize > 0)
    FCache = static_cast<unsigned char*>(MemAlloc(FCacheSize));
  else
    FCacheSize = 0;
  FPosition = 0;
  FCacheStart = -1;
  FCacheEnd = -1;
  FLogicalSize = filesize > 0 ? filesize : 0;
  FReady = true;
}

TCachedFile::~TCachedFile() { MemFree(FCache, FCacheSize); }

int32_t TCachedFile::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (FPosition < 0) {
    // A position before the start holds nothing.
    FIOResult = EINVAL;
    return 0;
  }
  // Widened to 64 bits so that p + count cannot overflow near the largest position.
  int64_t p = FPosition;
  // Three cases: the range lies wholly in the cache, it is larger than the cache and bypasses it,
  // or the cache is refilled from p. With a 4096-byte cache filled from 0, reading 100 bytes at
  // 4050 would end at 4150, so the cache is reloaded starting at 4050.
  if (FCacheStart >= 0 && FCacheStart <= p && p + count <= FCacheEnd) {
    std::memcpy(buffer, FCache + (p - FCacheStart), size_t(count));
  } else if (count > FCacheSize) {
    if (!FileSeek(p)) return 0;
    count = TFile::Read(buffer, count);
  } else {
    if (!FileSeek(p)) return 0;
    int32_t got = TFile::Read(FCache, FCacheSize);
    // Near the end of the file the refill is short, and the caller gets no more than arrived.
    if (got < count) count = got;
    std::memcpy(buffer, FCache, size_t(count));
    FCacheStart = int32_t(p);
    FCacheEnd = int32_t(p + got);
  }
  FPosition += count;
  return count;
}

int32_t TCachedFile::Write(const void* buffer, int32_t count) {
  if (FPosition < 0) {
    FIOResult = EINVAL;
    return 0;
  }
  // The real offset may lie elsewhere after a cache refill, so it is set before each write.
  if (!FileSeek(FPosition)) return 0;
  int32_t n = TFile::Write(buffer, count);
  FPosition += n;
  if (FPosition > FLogicalSize) FLogicalSize = FPosition;
  return n;
}

int32_t TCachedFile::Seek(int32_t offset, uint16_t origin) {
  // Until the constructor has finished, the logical position is not in use and the seek goes to
  // the file itself.
  if (!FReady) return TFile::Seek(offset, origin);
  switch (origin) {
    case sFromBeginning: FPosition = offset; break;
    case sFromCurrent: FPosition += offset; break;
    case sFromEnd: FPosition = FLogicalSize - offset; break;
    // An unknown origin keeps the position here, whereas TFile::Seek goes to the start.
    default: break;
  }
  return FPosition;
}

// Changes the number that seeks from the end use; the file on disk keeps its length, and Size
// still reports that length.
void TCachedFile::SetSize(int32_t newsize) { FLogicalSize = newsize; }

void TCachedFile::ResetCache() {
  FCacheStart = -1;
  FCacheEnd = -1;
}

// ---------------------------------------------------------------------------

bool SaveStreamToFile(TKStream* stream, std::string_view filename) {
  if (!stream) return false;
  int32_t oldpos = stream->Position();
  int32_t size = stream->Size();
  if (size < 0) return false;
  stream->Seek(0, sFromBeginning);
  // The source is read completely before the target is opened, because fCreate empties an existing
  // file. A failed read therefore leaves the target untouched.
  void* block = MemAlloc(size);
  int32_t got = size > 0 ? stream->Read(block, size) : 0;
  stream->Seek(oldpos, sFromBeginning);
  bool ok = got == size && stream->IOResult() == 0;
  if (ok) {
    TFile f(filename, fCreate);
    int32_t put = f.Write(block, size);
    ok = f.IOResult() == 0 && f.IsOpen() && put == size;
  }
  MemFree(block, size);
  return ok;
}
