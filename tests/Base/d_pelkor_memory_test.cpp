/*
 * These tests cover the counted allocator and the memory copy and fill routines. Allocation tests
 * compare the global byte counter with its starting value, which works only if callers hand back
 * the same size they allocated. The fill tests run twice, with block stores switched off and on,
 * and both paths must give identical bytes. Each fill goes into a fresh Arena, whose whole
 * contents are compared so that a single stray byte on either side is noticed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Base/d_pelkor_memory.h"

namespace {

// Runs a check once on the plain path and once on the block-store path.
class MemoryFill : public ::testing::TestWithParam<bool> {
 protected:
  // The switch is global, so its old value is put back afterwards; otherwise later tests would run
  // on whichever path came last.
  void SetUp() override { saved_ = MemUseBlockStores; MemUseBlockStores = GetParam(); }
  void TearDown() override { MemUseBlockStores = saved_; }
  uint8_t saved_ = 0;
};

// An 8-aligned arena with guard bytes around the area a fill may touch.
struct Arena {
  // The 64-byte alignment makes at(0) aligned too, so the offset passed to at() is exactly the
  // misalignment being tested.
  alignas(64) unsigned char bytes[1024];
  // 0xEE differs from the values the fills write, so an untouched byte can be told from a written
  // one.
  Arena() { std::memset(bytes, 0xEE, sizeof bytes); }
  unsigned char* at(size_t offset) { return bytes + 64 + offset; }
};

}  // namespace

TEST(Memory, AllocationsAreCounted) {
  int32_t before = MemAllocatedBytes;
  EXPECT_EQ(MemAlloc(0), nullptr);
  EXPECT_EQ(MemAlloc(-5), nullptr);
  EXPECT_EQ(MemAllocatedBytes, before);

  void* p = MemAlloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemAllocatedBytes, before + 100);
  // The block does not report its own size, so the caller passes it and the counter falls by that
  // amount. The pointer is taken by reference and set to null.
  MemFree(p, 100);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(MemAllocatedBytes, before);
  MemFree(p, 100);  // a null block does nothing
  EXPECT_EQ(MemAllocatedBytes, before);

  unsigned char* z = static_cast<unsigned char*>(MemAllocZero(33));
  for (int i = 0; i < 33; i++) EXPECT_EQ(z[i], 0) << i;
  MemFree(z, 33);
  EXPECT_EQ(MemAllocatedBytes, before);
}

TEST(Memory, ReallocKeepsContentAndCount) {
  int32_t before = MemAllocatedBytes;
  unsigned char* p = nullptr;
  MemRealloc(p, 0, 64);  // a null block is allocated
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemAllocatedBytes, before + 64);
  for (int i = 0; i < 64; i++) p[i] = uint8_t(i);

  unsigned char* same = p;
  MemRealloc(p, 64, 64);  // equal sizes: nothing
  EXPECT_EQ(p, same);
  EXPECT_EQ(MemAllocatedBytes, before + 64);

  MemRealloc(p, 64, 4096);
  EXPECT_EQ(MemAllocatedBytes, before + 4096);
  for (int i = 0; i < 64; i++) EXPECT_EQ(p[i], i);
  MemRealloc(p, 4096, 10);
  EXPECT_EQ(MemAllocatedBytes, before + 10);
  for (int i = 0; i < 10; i++) EXPECT_EQ(p[i], i);

  MemRealloc(p, 10, 0);  // size 0 frees
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(MemAllocatedBytes, before);
}

TEST(Memory, AlignedAllocationLiesInsideTheRawBlock) {
  int32_t before = MemAllocatedBytes;
  int32_t size = 1000;
  void* raw = nullptr;
  void* aligned = MemAllocAligned(size, 65536, raw);
  ASSERT_NE(aligned, nullptr);
  // The size is an in and out argument: it returns enlarged by the alignment, and this larger
  // value must go to MemFree together with the raw pointer, not the aligned one.
  EXPECT_EQ(size, 1000 + 65536);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 65536, 0u);
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  uintptr_t a = reinterpret_cast<uintptr_t>(aligned);
  // The aligned address lies strictly above the raw one, by at most 65536 bytes, so the 1000 bytes
  // still fit into the 66536 allocated.
  EXPECT_GT(a, start);
  EXPECT_LE(a + 1000, start + uintptr_t(size));
  std::memset(aligned, 1, 1000);  // the sanitizer checks the range
  EXPECT_EQ(MemAllocatedBytes, before + size);
  MemFree(raw, size);
  EXPECT_EQ(MemAllocatedBytes, before);
}

TEST(Memory, CopyHandlesOverlap) {
  char b[] = "abcdefgh";
  // Source and target overlap by three bytes. A simple forward byte copy would read bytes it had
  // already overwritten and produce "abababah".
  EXPECT_EQ(MemCopy(b + 2, b, 5), b + 2);
  EXPECT_STREQ(b, "ababcdeh");
  char c[] = "abcdefgh";
  MemMove(c, c + 3, 5);
  EXPECT_STREQ(c, "defghfgh");
}

TEST_P(MemoryFill, ByteFillsWriteExactlyTheirRange) {
  // Every start offset around an 8-byte boundary and lengths that cover
  // the head, the 64-byte and 8-byte blocks and the tail.
  for (size_t off = 0; off < 9; off++) {
    for (int32_t n : {0, 1, 7, 8, 63, 64, 100, 137}) {
      // A new arena for each case keeps the guard bytes free from earlier fills. From an aligned
      // start, 137 bytes are two 64-byte blocks, one 8-byte block and one tail byte.
      Arena a;
      EXPECT_EQ(MemSet(a.at(off), 0x5A, n), a.at(off));
      for (size_t i = 0; i < sizeof a.bytes; i++) {
        bool inside = i >= 64 + off && i < 64 + off + size_t(n);
        ASSERT_EQ(a.bytes[i], inside ? 0x5A : 0xEE) << "off " << off << " n " << n << " at " << i;
      }
      Arena z;
      MemZero(z.at(off), n);
      for (size_t i = 0; i < sizeof z.bytes; i++) {
        bool inside = i >= 64 + off && i < 64 + off + size_t(n);
        ASSERT_EQ(z.bytes[i], inside ? 0 : 0xEE) << "off " << off << " n " << n;
      }
    }
  }
  Arena a;
  // A negative length must count as nothing to do; taken as unsigned it would be a huge one.
  MemSet(a.at(0), 1, -4);
  EXPECT_EQ(a.bytes[64], 0xEE);
}

TEST_P(MemoryFill, WordAndLongFillsWriteEveryValueAndNothingMore) {
  for (size_t off : {0, 1, 2, 4, 6}) {
    // Here n counts values, not bytes: 70 longs cover 280 bytes, which still fits well inside the
    // arena.
    for (int32_t n : {1, 3, 4, 5, 31, 32, 33, 70}) {
      Arena a;
      MemSetWord(a.at(off), 0xA1B2, n);
      for (size_t i = 0; i < sizeof a.bytes; i++) {
        // Below the start this subtraction wraps to a huge number, so the test on i in the next
        // line has to hold as well.
        size_t rel = i - 64 - off;
        bool inside = i >= 64 + off && rel < size_t(n) * 2;
        // Words are stored low byte first, so 0xA1B2 appears as B2, A1 counted from the start of
        // the fill, even at an odd offset.
        uint8_t want = !inside ? 0xEE : (rel % 2 == 0 ? 0xB2 : 0xA1);
        ASSERT_EQ(a.bytes[i], want) << "word off " << off << " n " << n << " at " << i;
      }
      Arena l;
      EXPECT_EQ(MemSetLong(l.at(off), 0x11223344u, n), l.at(off));
      Arena f;
      FillLongs(f.at(off), n, 0x11223344u);
      for (size_t i = 0; i < sizeof l.bytes; i++) {
        size_t rel = i - 64 - off;
        bool inside = i >= 64 + off && rel < size_t(n) * 4;
        static const uint8_t le[4] = {0x44, 0x33, 0x22, 0x11};
        uint8_t want = inside ? le[rel % 4] : 0xEE;
        ASSERT_EQ(l.bytes[i], want) << "long off " << off << " n " << n << " at " << i;
        ASSERT_EQ(f.bytes[i], want) << "FillLongs off " << off << " n " << n << " at " << i;
      }
    }
  }
}

// The parameter becomes the switch value, and the generator names each run so that a failure shows
// which path it came from.
INSTANTIATE_TEST_SUITE_P(Paths, MemoryFill, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "BlockStores" : "Plain"; });
