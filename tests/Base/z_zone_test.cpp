/*
 * Tests the zone allocator: blocks with tags and owner variables, the table that lists them, and
 * the console commands that report on memory. Every block has a header that stores its tag, size
 * and table index, and the owner variable is set on allocation and cleared on free. The fixture
 * restarts the manager for each test so that counts begin at zero, captures console output in a
 * string and turns fatal errors into exceptions. The last tests work on the separate statistics
 * zone, a 64 KB area whose layout the old heap commands print and check.
 */
#include "Base/z_zone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "support/tempdir.h"

namespace {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A global because the output hook is a plain function pointer and cannot carry state of its own.
std::string captured;
void Capture(std::string_view text) { captured += text; }

class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    I_SetFatalErrorHook([](const std::string& m) { throw FatalError(m); });
    Z_ShutDown();
    Z_Init();
    saved_hook_ = OutputHook;
    OutputHook = Capture;
    captured.clear();
  }
  void TearDown() override {
    // The hook goes back first, so output printed during shutdown no longer lands in the captured
    // string.
    OutputHook = saved_hook_;
    Z_ShutDown();
    I_SetFatalErrorHook(nullptr);
  }
  outputhook_t saved_hook_ = nullptr;
};

TEST_F(ZoneTest, OwnerIsSetAndClearedAndBytesAreCounted) {
  const int32_t before = MemAllocatedBytes.load();
  char* p = nullptr;
  void* data = Z_Malloc(100, ZT_LEVEL, &p);
  EXPECT_EQ(static_cast<void*>(p), data);
  // The address handed out is aligned to 16 bytes even though a header comes before it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
  std::memset(p, 0x5A, 100);
  // The counter grows by more than the requested 100 bytes because the header is counted as well.
  EXPECT_GT(MemAllocatedBytes.load(), before + 100);
  memblock_t* header = Z_ChangeTag(p, ZT_CACHE);
  EXPECT_EQ(header->tag, ZT_CACHE);
  // The header keeps the requested size, not a rounded one.
  EXPECT_EQ(header->size, 100);
  Z_Free(p);
  EXPECT_EQ(p, nullptr);
  Z_Free(nullptr);
  // Blocks of size 0 are valid; blocks without an owner too.
  void* empty = Z_Malloc(0, ZT_STATIC, nullptr);
  EXPECT_NE(empty, nullptr);
  Z_Free(empty);
  EXPECT_EQ(memmanager->Count(), 0);
}

TEST_F(ZoneTest, FreeMovesTheLastEntryIntoTheHole) {
  void* a = Z_Malloc(8, ZT_STATIC, nullptr);
  void* b = Z_Malloc(8, ZT_STATIC, nullptr);
  void* c = Z_Malloc(8, ZT_STATIC, nullptr);
  // The table holds a, b, c at 0, 1, 2. Freeing a moves c from 2 to 0 and leaves b alone, so table
  // order is not allocation order, and the index in c's header must follow the move.
  Z_Free(a);
  ASSERT_EQ(memmanager->Count(), 2);
  EXPECT_EQ(TMemManager::Data(memmanager->Block(0)), c);
  EXPECT_EQ(TMemManager::Data(memmanager->Block(1)), b);
  EXPECT_EQ(TMemManager::Header(c)->index, 0);
  EXPECT_EQ(TMemManager::Header(b)->index, 1);
  Z_Free(b);  // the last entry: nothing moves
  EXPECT_EQ(memmanager->Count(), 1);
  EXPECT_EQ(TMemManager::Header(c)->index, 0);
  Z_Free(c);
}

TEST_F(ZoneTest, FreeTagsByRange) {
  void* p[6] = {};
  const int32_t tags[6] = {1, 2, 3, 50, 51, 101};
  // Each block gets its own owner variable. Freeing clears it, so a null p[i] shows which blocks
  // were freed.
  for (int i = 0; i < 6; i++) Z_Malloc(16, tags[i], &p[i]);
  // Both bounds are inclusive, so 50 and 51 go while 3 and 101 stay.
  EXPECT_TRUE(Z_FreeTags(50, 99));
  for (int i = 0; i < 6; i++) EXPECT_EQ(p[i] == nullptr, tags[i] == 50 || tags[i] == 51) << tags[i];
  EXPECT_EQ(memmanager->Count(), 4);
  Z_FreeTags(101, 101);
  EXPECT_EQ(p[5], nullptr);
  EXPECT_NE(p[0], nullptr);
  EXPECT_EQ(memmanager->Count(), 3);
  // Every block is examined once even as entries move into holes.
  void* many[300] = {};
  // Two of every three blocks carry the level tag, so 200 are freed and 100 stay. A loop that
  // moved on after a free would skip the entry just moved into the hole.
  for (int i = 0; i < 300; i++) Z_Malloc(4, i % 3 ? ZT_LEVEL : ZT_STATIC, &many[i]);
  Z_FreeTags(ZT_LEVEL, ZT_LEVELTHINKER);
  for (int i = 0; i < 300; i++) ASSERT_EQ(many[i] == nullptr, i % 3 != 0) << i;
  // After many moves each header must still name its own slot, since a free uses that index to
  // find the entry.
  for (int i = 0; i < memmanager->Count(); i++) ASSERT_EQ(memmanager->Block(i)->index, i);
}

TEST_F(ZoneTest, Realloc) {
  void* p = nullptr;
  EXPECT_EQ(Z_Realloc(nullptr, 0, 1, nullptr), nullptr);
  void* q = Z_Realloc(nullptr, 10, ZT_STATIC, &p);
  EXPECT_EQ(p, q);
  // Ten bytes without a terminator, so the later checks compare with memcmp over a fixed length.
  std::memcpy(p, "0123456789", 10);
  // The same size: unchanged, tag and owner kept.
  EXPECT_EQ(Z_Realloc(p, 10, ZT_CACHE, nullptr), q);
  EXPECT_EQ(TMemManager::Header(q)->tag, ZT_STATIC);
  // Growing keeps the first bytes; the old owner is cleared before the new
  // one is set, so one variable for both ends up with the new block.
  void* r = Z_Realloc(p, 1000, ZT_LEVEL, &p);
  EXPECT_EQ(p, r);
  EXPECT_EQ(std::memcmp(r, "0123456789", 10), 0);
  EXPECT_EQ(TMemManager::Header(r)->tag, ZT_LEVEL);
  void* other = nullptr;
  // Shrinking to another owner clears the old variable p, sets the new one and keeps the first
  // four bytes.
  void* s = Z_Realloc(p, 4, ZT_LEVEL, &other);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(other, s);
  EXPECT_EQ(std::memcmp(s, "0123", 4), 0);
  // Size 0 frees the block and clears its owner instead of making an empty block, unlike
  // Z_Malloc(0).
  EXPECT_EQ(Z_Realloc(other, 0, 1, nullptr), nullptr);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(memmanager->Count(), 0);
}

TEST_F(ZoneTest, TableGrowth) {
  // These are the squares of 8, 12, 16 and 20.
  const int32_t expected[] = {64, 144, 256, 400};
  void* blocks[401];
  int next = 0;
  for (int step = 0; step < 4; step++) {
    while (next < expected[step]) blocks[next++] = Z_Malloc(1, ZT_STATIC, nullptr);
    // A table that is exactly full has not grown yet; it grows when the next block needs a slot.
    EXPECT_EQ(memmanager->Capacity(), expected[step]);
    // Unused slots must read as null.
    for (int i = next; i < memmanager->Capacity(); i++) EXPECT_EQ(memmanager->Block(i), nullptr);
    if (step == 0) {
      blocks[next++] = Z_Malloc(1, ZT_STATIC, nullptr);  // the 65th
      EXPECT_EQ(memmanager->Capacity(), 144);
    }
  }
  for (int i = 0; i < next; i++) Z_Free(blocks[i]);
}

TEST_F(ZoneTest, ShutDownFreesWithoutTouchingOwners) {
  void* p = nullptr;
  const int32_t before = MemAllocatedBytes.load();
  Z_Malloc(64, ZT_STATIC, &p);
  void* kept = p;
  Z_ShutDown();
  // The owner still holds the old address, but the block is gone, so the pointer may be compared
  // here but not followed.
  EXPECT_EQ(p, kept);
  EXPECT_LT(MemAllocatedBytes.load(), before);  // blocks and statistics zone gone
  EXPECT_EQ(memmanager, nullptr);
  // Starts the manager again so that the fixture's teardown finds one to shut down.
  Z_Init();
}

TEST_F(ZoneTest, InvalidSizeIsFatal) {
  try {
    Z_Malloc(-1, ZT_STATIC, nullptr);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "Z_Malloc(): Invalid block size -1");
  }
  // The size is rejected before anything enters the table.
  EXPECT_EQ(memmanager->Count(), 0);
}

TEST_F(ZoneTest, ZoneMemCommand) {
  ASSERT_TRUE(C_ExecuteCmd("zonemem"));
  // Of the 65536 bytes 32 go to the zone's own header. The remaining 65504 bytes are 63.97 KB, cut
  // down to 63.
  EXPECT_EQ(captured,
            "    64 KB memory allocated for zone.\r\n"
            "     0 KB zone memory in use.\r\n"
            "     0 KB zone memory used for static memory allocation.\r\n"
            "     0 KB zone memory used for cache.\r\n"
            "    63 KB free zone memory.\r\n"
            "    63 KB zone memory available for Z_Malloc().\r\n");
}

TEST_F(ZoneTest, MemCommand) {
  ASSERT_TRUE(C_ExecuteCmd("MEM"));
  // The expected number is built with the same width of six and the same whole kilobytes as the
  // report.
  const std::string a = FormatText("%6d", int32_t(MemAllocatedBytes.load() / 1024));
  EXPECT_EQ(captured.rfind(a + " KB total memory in use.\r\n     0 KB program image size.\r\n", 0), 0u) << captured;
  EXPECT_NE(captured.find(a + " KB total memory dynamically allocated.\r\n\r\n"), std::string::npos) << captured;
  EXPECT_NE(captured.find(" KB external memory allocated.\r\n    64 KB memory allocated for zone.\r\n"), std::string::npos);
  EXPECT_NE(captured.find("Z_CmdMem(): Old zone code is obsolete.\r\n"), std::string::npos);
}

TEST_F(ZoneTest, ZoneDumpRanges) {
  // Addresses are printed in decimal with at least eight digits, so the expected text is built at
  // run time from the real one.
  const std::string location = FormatText("%.*d", 8, int64_t(reinterpret_cast<uintptr_t>(Z_StatisticsZone())));
  struct { const char* line; const char* range; } cases[] = {
      {"zonedump", "tag range: 001 to 101\r\n"},
      {"zonedump 101 50", "tag range: 050 to 101\r\n"},
      {"zonedump 50 101", "tag range: 050 to 101\r\n"},
      {"zonedump 50", "tag range: 050 to 050\r\n"},
  };
  // Without arguments the range is 1 to 101, a single number serves as both bounds, and reversed
  // bounds are swapped.
  for (const auto& c : cases) {
    captured.clear();
    ASSERT_TRUE(C_ExecuteCmd(c.line));
    EXPECT_EQ(captured, "zone size: 65536  location: " + location + "\r\n" + c.range +
                            "I_Warning: Z_DumpHeap(): Old zone code is obsolete.\r\n")
        << c.line;
  }
  // The free block has tag 0: only a range that holds 0 lists it.
  captured.clear();
  C_ExecuteCmd("zonedump 0");
  // The first block starts right after the 32-byte zone header, and its size is 65536 - 32 =
  // 65504.
  const std::string block = FormatText("%.*d", 8, int64_t(reinterpret_cast<uintptr_t>(Z_StatisticsZone()) + 32));
  EXPECT_NE(captured.find("block:" + block + "    size:0065504    user:00000000    tag:000\r\n"), std::string::npos)
      << captured;
  EXPECT_EQ(captured.find("ERROR"), std::string::npos);
}

TEST_F(ZoneTest, ZoneFileDump) {
  testsupport::TempDir dir;
  ASSERT_TRUE(C_ExecuteCmd("zonefiledump"));
  EXPECT_EQ(captured, "Please specify the filename to dump the Zone Heap\r\n");

  captured.clear();
  const std::string name = dir.file("heap.txt");
  Z_FileDumpHeap(name);
  ASSERT_TRUE(testsupport::FileExists(name));
  const std::string text = testsupport::ReadFileBytes(name);
  EXPECT_EQ(text.rfind("zone size: 65536  location: ", 0), 0u);
  // The file dump prints no tag range and lists the free block with tag 0, which the default
  // console range leaves out.
  EXPECT_EQ(text.find("tag range"), std::string::npos);
  EXPECT_NE(text.find("    size:0065504    user:00000000    tag:000\r\n"), std::string::npos) << text;
  // The warning goes to the console and not into the file.
  EXPECT_EQ(captured, "I_Warning: Z_DumpHeap(): Old zone code is obsolete.\r\n");

  captured.clear();
  const std::string bad = dir.file("no/such/folder/heap.txt");
  Z_FileDumpHeap(bad);
  EXPECT_EQ(captured, "I_Warning: Z_FileDumpHeap(): Can not create output file: " + bad + "\r\n");
}

TEST_F(ZoneTest, HeapChecks) {
  Z_CheckHeap();
  Z_CheckMemory();
  uint8_t* zone = Z_StatisticsZone();
  // Writes a 32-bit field at a byte offset from the zone start. In a block, offset 0 is the size,
  // 4 the owner, 16 the next link and 20 the back link; links are themselves offsets from the zone
  // start.
  auto set = [zone](int at, int32_t v) { std::memcpy(zone + at, &v, 4); };
  set(32 + 4, 200);  // the free block's owner becomes an invalid pointer
  try {
    Z_CheckMemory();
    FAIL() << "no error";
  } catch (const FatalError& e) {
    // The message shows the owner in hex: 200 is $00C8.
    EXPECT_EQ(std::string(e.what()), "Z_CheckMemory(): User is invalid pointer ($00C8)");
  }
  // Split the block in two free halves: touching, linked, but both free.
  set(32 + 4, 0);
  set(32 + 0, 32752);
  set(32 + 16, 32 + 32752);
  // The second half starts at 32784. Two halves of 32752 fill the 65504 bytes exactly, so size and
  // links are right and the free neighbours are the one fault to find.
  const int second = 32 + 32752;
  set(second + 0, 32752);
  set(second + 4, 0);
  set(second + 16, 4);
  set(second + 20, 32);
  try {
    Z_CheckHeap();
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "Z_CheckHeap(): two consecutive free blocks");
  }
  set(second + 20, 4);
  try {
    Z_CheckHeap();
    FAIL() << "no error";
  } catch (const FatalError& e) {
    // The second block now points back to 4, the list head, instead of 32. Both blocks are still
    // free, so this shows that the back link is checked before the free neighbours.
    EXPECT_EQ(std::string(e.what()), "Z_CheckHeap(): next block doesn't have proper back link");
  }
  set(32 + 0, 100);
  try {
    Z_CheckHeap();
    FAIL() << "no error";
  } catch (const FatalError& e) {
    // With size 100 the first block ends at 132 instead of 32784. The size is checked first, so it
    // hides the two faults still in place. The message goes on with an address, hence the prefix
    // test.
    EXPECT_EQ(std::string(e.what()).rfind("Z_CheckHeap(): block size does not touch the next block, block=", 0), 0u);
  }
  captured.clear();
  // Unlike the check, the dump does not stop at the first fault, so all three appear in one
  // listing.
  C_ExecuteCmd("zonedump 0");
  EXPECT_NE(captured.find("ERROR: block size does not touch the next block\r\n"), std::string::npos);
  EXPECT_NE(captured.find("ERROR: next block doesn't have proper back link\r\n"), std::string::npos);
  EXPECT_NE(captured.find("ERROR: two consecutive free blocks\r\n"), std::string::npos);
}

}  // namespace
