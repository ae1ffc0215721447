/*
 * Checks the helpers other tests build on: byte order, padding and patching in Bytes, and a
 * TempDir's files vanishing with its scope.
 */
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/tempdir.h"

using namespace testsupport;

TEST(TestSupport, BytesAreLittleEndianAndPatchable) {
  Bytes b;
  b.u16(0x1234).u32(0xA1B2C3D4).fixed("AB", 4);
  // Offset 2 skips the u16, so the whole u32 is replaced.
  b.patch32(2, 0x01020304);
  EXPECT_EQ(b.data, (std::vector<unsigned char>{0x34, 0x12, 4, 3, 2, 1, 'A', 'B', 0, 0}));
}

TEST(TestSupport, TempDirWritesAndCleansUp) {
  std::string root;
  {
    TempDir d;
    root = d.path();
    std::string p = d.write("A/B/c.txt", "hello");
    EXPECT_EQ(ReadFileBytes(p), "hello");
  }
  EXPECT_FALSE(FileExists(root));
}
