/*
 * These tests describe the stream classes: a growing memory stream, one laid over a caller's
 * buffer, a plain file and a file with a read cache. They share the same Read, Write and Seek
 * calls, which return the count or position reached, while file errors are fetched separately
 * through IOResult. File contents are read back with the support library after the stream has gone
 * out of scope and closed the file. Counting hooks show when a file stream really touches the
 * disk, which is how the cache is observed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"
#include "support/tempdir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

// The character at offset k is k % 10, so the expected text of a read can be told from its
// position.
std::string Digits(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += char('0' + i % 10);
  return s;
}

// The hooks are plain functions without arguments, so their counts have to live outside the tests,
// and a test resets them before use.
int beginCalls = 0;
int endCalls = 0;
void CountBegin() { beginCalls++; }
void CountEnd() { endCalls++; }

}  // namespace

TEST(MemoryStream, CapacityFollowsTheSize) {
  int32_t before = MemAllocatedBytes;
  {
    TKMemoryStream s;
    EXPECT_EQ(s.Memory(), nullptr);
    EXPECT_EQ(s.Capacity(), 0);
    // Capacity stays larger than the size: 64 below 64 bytes, then the next multiple of 256 above
    // the size. That is why exactly 64 bytes already need 256 and exactly 256 need 512.
    struct { int size; int capacity; } steps[] = {
        {1, 64}, {63, 64}, {64, 256}, {255, 256}, {256, 512}, {511, 512}, {512, 768}};
    int written = 0;
    for (auto& st : steps) {
      while (written < st.size) {
        unsigned char b = uint8_t(written);
        ASSERT_EQ(s.Write(&b, 1), 1);
        written++;
      }
      EXPECT_EQ(s.Size(), st.size);
      EXPECT_EQ(s.Capacity(), st.capacity) << "size " << st.size;
      EXPECT_EQ(MemAllocatedBytes, before + st.capacity);
    }
    for (int i = 0; i < written; i++) ASSERT_EQ(s.Memory()[i], uint8_t(i));

    // Shrinking shrinks the memory and cuts the position.
    s.Seek(300, sFromBeginning);
    // The position stood at 300 and is pulled back to the new end at 10.
    s.SetSize(10);
    EXPECT_EQ(s.Capacity(), 64);
    EXPECT_EQ(s.Position(), 10);
    EXPECT_EQ(s.Memory()[9], 9);
    s.SetSize(0);
    EXPECT_EQ(s.Memory(), nullptr);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(MemAllocatedBytes, before);
    // Leaves a block allocated on purpose, so that the destructor has something to release.
    s.Write("abc", 3);
  }
  EXPECT_EQ(MemAllocatedBytes, before);  // the destructor gives it back
}

TEST(MemoryStream, SeekReadAndWriteBeyondTheEnd) {
  TKMemoryStream s;
  s.Write("0123456789", 10);
  // The rows run in order on one stream, so -5 from the current position starts at the 20 set
  // before and gives 15. An offset from the end counts backwards, 10 - 4 = 6. The unknown origin 9
  // returns 0.
  struct { int32_t offset; uint16_t origin; int32_t want; } seeks[] = {
      {4, sFromEnd, 6}, {0, sFromEnd, 10}, {3, sFromBeginning, 3},
      {20, sFromBeginning, 20}, {-5, sFromCurrent, 15}, {7, 9, 0}};
  for (auto& c : seeks) EXPECT_EQ(s.Seek(c.offset, c.origin), c.want) << c.offset << "," << c.origin;

  char buf[16];
  s.Seek(6, sFromBeginning);
  EXPECT_EQ(s.Read(buf, 16), 4);
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(s.Position(), 10);
  s.Seek(50, sFromBeginning);
  std::memset(buf, 'z', sizeof buf);
  EXPECT_EQ(s.Read(buf, 4), 0);  // beyond the end: nothing
  EXPECT_EQ(buf[0], 'z');
  EXPECT_EQ(s.Position(), 50);
  s.Seek(-3, sFromBeginning);
  EXPECT_EQ(s.Read(buf, 4), 0);  // before the start: nothing either
  EXPECT_EQ(s.Write("x", 1), 0);
  EXPECT_EQ(s.Size(), 10);

  // A write beyond the end grows the stream up to its last byte.
  s.Seek(12, sFromBeginning);
  // The end moves to 12 + 2 = 14, so the skipped offsets 10 and 11 become part of the stream.
  EXPECT_EQ(s.Write("AB", 2), 2);
  EXPECT_EQ(s.Size(), 14);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory()) + 12, 2), "AB");
  EXPECT_EQ(s.IOResult(), 0);
}

TEST(AttachableStream, ReadsAndWritesTheCallersBufferWithoutGrowing) {
  unsigned char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  TAttachableMemoryStream s;
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Read(buf, 1), 0);
  s.Attach(buf, 8);
  s.Seek(6, sFromBeginning);
  // Only offsets 6 and 7 are left in the fixed buffer, so two of the five bytes are written and
  // the count tells the caller.
  EXPECT_EQ(s.Write("abcde", 5), 2);
  EXPECT_EQ(s.Position(), 8);
  EXPECT_EQ(s.Size(), 8);
  EXPECT_EQ(buf[6], 'a');
  EXPECT_EQ(buf[7], 'b');
  EXPECT_EQ(s.Seek(3, sFromEnd), 5);
  unsigned char out[8] = {};
  // Starts at offset 5, which still holds 6, followed by the two bytes just written.
  EXPECT_EQ(s.Read(out, 8), 3);
  EXPECT_EQ(out[0], 6);
  s.Seek(9, sFromBeginning);
  EXPECT_EQ(s.Write("x", 1), 0);
  // Attaching rewinds the stream, even when the buffer is the same one.
  s.Attach(buf, 8);
  EXPECT_EQ(s.Position(), 0);
}

TEST(File, CreateWriteReadSeekWithWindowsNames) {
  TempDir d;
  d.mkdir("Data/Logs");
  // Both counters are cleared together because an earlier test may have left counts behind.
  beginCalls = endCalls = 0;
  {
    TFile f(d.path() + "\\DATA\\LOGS\\Out.Bin", fCreate);
    ASSERT_TRUE(f.IsOpen());
    f.OnBeginIO = CountBegin;
    f.OnEndIO = CountEnd;
    EXPECT_EQ(f.Write("hello world", 11), 11);
    EXPECT_EQ(f.Size(), 11);
    EXPECT_EQ(f.Position(), 11);
    EXPECT_EQ(f.Seek(5, sFromEnd), 6);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 16), 5);  // short read at the end is no error
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(f.IOResult(), 0);
    EXPECT_EQ(f.Seek(-6, sFromCurrent), 5);
    EXPECT_EQ(f.Read(buf, 1), 1);
    EXPECT_EQ(buf[0], ' ');
  }
  // One write and two reads make three calls; Seek, Size and Position do not trigger the hooks.
  EXPECT_EQ(beginCalls, 3);
  EXPECT_EQ(endCalls, 3);
  EXPECT_EQ(ReadFileBytes(d.path() + "/Data/Logs/Out.Bin"), "hello world");

  // The file just created is found again in any case.
  TFile r(d.path() + "/data/logs/OUT.BIN", fOpenRead);
  EXPECT_TRUE(r.IsOpen());
  EXPECT_EQ(r.Size(), 11);
  EXPECT_EQ(r.Write("x", 1), 0);  // read only
  EXPECT_NE(r.IOResult(), 0);

  // Mode 2 keeps the content and writes in place.
  {
    TFile rw(d.path() + "/Data/Logs/Out.Bin", fOpenReadWrite);
    rw.Seek(0, sFromBeginning);
    EXPECT_EQ(rw.Write("J", 1), 1);
  }
  EXPECT_EQ(ReadFileBytes(d.path() + "/Data/Logs/Out.Bin"), "Jello world");
}

TEST(File, MissingOrUnopenedFileFailsThroughIOResult) {
  TempDir d;
  // Mode 7 is not a valid mode and must fail in the same way as opening a missing file.
  for (int mode : {fOpenRead, fOpenReadWrite, 7}) {
    TFile f(d.path() + "/missing.dat", mode);
    EXPECT_FALSE(f.IsOpen());
    char buf[4];
    EXPECT_EQ(f.Read(buf, 4), 0);
    // Fetching the error also clears it, so it has to be stored if it is needed twice. Each failed
    // call below sets it anew.
    EXPECT_NE(f.IOResult(), 0) << mode;
    EXPECT_EQ(f.IOResult(), 0);  // handed out once
    EXPECT_EQ(f.Size(), -1);
    EXPECT_NE(f.IOResult(), 0);
    EXPECT_EQ(f.Write("x", 1), 0);
    EXPECT_NE(f.IOResult(), 0);
  }
  // None of the three modes may have created the file as a side effect.
  EXPECT_FALSE(testsupport::FileExists(d.path() + "/missing.dat"));
  TFile folder(d.path(), fOpenRead);  // a folder is no file
  EXPECT_FALSE(folder.IsOpen());
}

TEST(CachedFile, ReadsComeFromTheCacheWhenTheyFit) {
  TempDir d;
  std::string path = d.write("pack.wad", Digits(100));
  TCachedFile f(path, 16, fOpenRead);
  ASSERT_EQ(f.IOResult(), 0);
  EXPECT_EQ(f.CacheSize(), 16);
  // Reset and hooked up after construction, so whatever the constructor reads is not counted.
  beginCalls = 0;
  f.OnBeginIO = CountBegin;
  char buf[64] = {};

  // The first read loads offsets 0 to 15 in one file access, which also serves the next four
  // bytes.
  EXPECT_EQ(f.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(f.Read(buf, 4), 4);  // from the cache
  EXPECT_EQ(std::string(buf, 4), "4567");
  EXPECT_EQ(beginCalls, 1);

  // A read that crosses the end of the cached range fills the cache again
  // from the current position.
  f.Seek(14, sFromBeginning);
  // Offsets 14 to 17 run past the cached end at 15, so the cache is reloaded with 14 to 29.
  EXPECT_EQ(f.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "4567");
  EXPECT_EQ(beginCalls, 2);
  EXPECT_EQ(f.Read(buf, 12), 12);  // 18..29 lies in the new range 14..29
  EXPECT_EQ(std::string(buf, 12), "890123456789");
  EXPECT_EQ(beginCalls, 2);

  // A read larger than the cache goes straight to the file and leaves the
  // cache as it was.
  f.Seek(40, sFromBeginning);
  // Twenty bytes exceed the 16-byte cache. Since that read bypasses it, offset 20 can be served
  // afterwards from the range 14 to 29 without another access.
  EXPECT_EQ(f.Read(buf, 20), 20);
  EXPECT_EQ(std::string(buf, 20), Digits(60).substr(40));
  EXPECT_EQ(beginCalls, 3);
  f.Seek(20, sFromBeginning);
  EXPECT_EQ(f.Read(buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(beginCalls, 3);

  // Near the end the read is cut to what the file holds.
  f.Seek(3, sFromEnd);
  // Offset 97 leaves three bytes, and the position ends at 100.
  EXPECT_EQ(f.Read(buf, 8), 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  EXPECT_EQ(f.Position(), 100);
  EXPECT_EQ(f.Read(buf, 8), 0);
  f.Seek(-1, sFromBeginning);
  EXPECT_EQ(f.Read(buf, 8), 0);
}

TEST(CachedFile, WritesGoToTheFileAndMoveTheLogicalEnd) {
  TempDir d;
  std::string path = d.write("data.bin", "abcdefgh");
  {
    TCachedFile f(path, 65535, fOpenReadWrite);
    EXPECT_EQ(f.CacheSize(), 8);  // never larger than the file
    char buf[8];
    EXPECT_EQ(f.Read(buf, 4), 4);
    EXPECT_EQ(f.Seek(0, sFromEnd), 8);
    EXPECT_EQ(f.Write("XYZ", 3), 3);
    // Writing three bytes at offset 8 moves the end used by Seek to 11.
    EXPECT_EQ(f.Seek(0, sFromEnd), 11);
    EXPECT_EQ(f.Size(), 11);
    // This changes the end the stream works with, so one back from it is 4. The file on disk keeps
    // its 11 bytes, as the last check shows.
    f.SetSize(5);
    EXPECT_EQ(f.Seek(1, sFromEnd), 4);

    // The cache is not touched by writes until it is reset.
    f.Seek(0, sFromBeginning);
    // The cache still holds the old "ab" at this offset. Code that reads back what it wrote has to
    // call ResetCache first.
    EXPECT_EQ(f.Write("Q", 1), 1);
    f.Seek(0, sFromBeginning);
    EXPECT_EQ(f.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    f.ResetCache();
    f.Seek(0, sFromBeginning);
    EXPECT_EQ(f.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "Qb");
  }
  EXPECT_EQ(ReadFileBytes(path), "QbcdefghXYZ");
}

TEST(CachedFile, MissingFileReportsRightAfterConstruction) {
  TempDir d;
  int32_t before = MemAllocatedBytes;
  TCachedFile f(d.path() + "/NOPE.WAD", 65535, fOpenRead);
  // The constructor cannot return a failure, so callers ask IOResult directly afterwards. No cache
  // memory is held in that case.
  EXPECT_NE(f.IOResult(), 0);
  EXPECT_EQ(f.CacheSize(), 0);
  EXPECT_EQ(MemAllocatedBytes, before);
  char buf[4];
  EXPECT_EQ(f.Read(buf, 4), 0);
  EXPECT_NE(f.IOResult(), 0);
}

TEST(SaveStreamToFile, WritesTheWholeStreamAndKeepsThePosition) {
  TempDir d;
  TKMemoryStream s;
  s.Write("some bytes", 10);
  s.Seek(4, sFromBeginning);
  // The stream stands at 4, yet the file must receive all ten bytes: saving starts from the
  // beginning and then restores the position.
  EXPECT_TRUE(SaveStreamToFile(&s, d.path() + "\\Saved.Bin"));
  EXPECT_EQ(s.Position(), 4);
  EXPECT_EQ(ReadFileBytes(d.path() + "/Saved.Bin"), "some bytes");
  // Missing parent folders are not created; the result is false.
  EXPECT_FALSE(SaveStreamToFile(&s, d.path() + "/no/such/folder/x.bin"));
  TKMemoryStream empty;
  // An empty stream has no memory block behind it, and saving it still counts as success.
  EXPECT_TRUE(SaveStreamToFile(&empty, d.path() + "/empty.bin"));
  EXPECT_EQ(ReadFileBytes(d.path() + "/empty.bin"), "");
}
