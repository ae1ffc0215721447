/*
 * Checks a 16-bit name hash and the table that keeps one number per slot. A name not stored reads
 * 0, and names that share a slot overwrite each other, so a result is only a hint.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Base/m_hash.h"

namespace {

TEST(SDBMHash, SlotsAndHints) {
  EXPECT_EQ(0u, TSDBMHash::Slot(""));
  EXPECT_EQ(97u, TSDBMHash::Slot("a"));
  EXPECT_EQ(6209u, TSDBMHash::Slot("ab"));  // 98 + 97*64 + 97*65536 - 97, low 16 bits
  EXPECT_LT(TSDBMHash::Slot("\xff\xff\xff\xff\xff\xff\xff\xff"), 65536u);

  EXPECT_EQ(0, M_HashGet("NEVERSTORED"));
  M_HashSet("FLOOR1", 7);
  EXPECT_EQ(7, M_HashGet("FLOOR1"));
  M_HashSet("FLOOR1", 9);
  EXPECT_EQ(9, M_HashGet("FLOOR1"));

  // Find another name in the same slot: storing it replaces the hint.
  const uint32_t slot = TSDBMHash::Slot("FLOOR1");
  std::string other;
  // 26 * 26 * 256 = 173056 names against 65536 slots make a match very likely.
  for (int a = 'A'; a <= 'Z' && other.empty(); a++)
    for (int b = 'A'; b <= 'Z' && other.empty(); b++)
      for (int c = 0; c < 256 && other.empty(); c++) {
        std::string n = {char(a), char(b), char(c)};
        if (TSDBMHash::Slot(n) == slot) other = n;
      }
  ASSERT_FALSE(other.empty());
  M_HashSet(other, 3);
  EXPECT_EQ(3, M_HashGet("FLOOR1"));
}

}  // namespace
