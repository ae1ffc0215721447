#include <gtest/gtest.h>

#include "sound/converter/xmi_iff.h"
#include "support/bytes.h"

using testsupport::Bytes;

namespace {
int List(const std::string& kind, const Bytes& b, IFFNodes& nodes, uint32_t offset = 0, int64_t size = -1) {
  return IFF_ReadChunks(kind, b.data.data(), b.size(), offset, uint32_t(size < 0 ? int64_t(b.size()) : size),
                        nodes);
}
}  // namespace

TEST(IffChunks, HeaderWhoseDataRunsPastTheArea) {
  Bytes b;
  b.str("MThd").u32be(6).u32be(0);
  IFFNodes n;
  ASSERT_EQ(List("OIFF", b, n), 1);
  EXPECT_EQ(n[0].ID, "MThd");
  EXPECT_EQ(n[0].Offset, 0);
  EXPECT_EQ(n[0].DataOffset, 8);
  EXPECT_EQ(n[0].DataSize, 6u);
  EXPECT_EQ(n[0].FormType, "");
}

TEST(IffChunks, ContainersAndNestedLists) {
  Bytes b;
  b.str("RIFF").u32(4).str("RMID").str("data").u32(2).u16(0xABCD);
  IFFNodes n;
  ASSERT_EQ(List("RIFF", b, n), 2);
  EXPECT_EQ(n[0].FormType, "RMID");
  EXPECT_EQ(n[0].DataSize, 0u);
  EXPECT_EQ(n[0].DataOffset, 12);
  EXPECT_EQ(n[1].ID, "data") << "the list goes on 12 bytes in";
  EXPECT_EQ(n[1].Offset, 12);

  // A FORM holding two chunks, listed again one level down.
  Bytes f;
  f.str("FORM").u32be(4 + 10 + 8).str("XMID");
  f.str("TIMB").u32be(2).u16(1);
  f.str("EVNT").u32be(0);
  IFFNodes top, inner;
  ASSERT_EQ(List("IFF", f, top), 1);
  ASSERT_EQ(IFF_ReadChunks("IFF", f.data.data(), f.size(), uint32_t(top[0].DataOffset), top[0].DataSize, inner), 2);
  EXPECT_EQ(inner[0].ID, "TIMB");
  EXPECT_EQ(inner[0].Offset, 12) << "offsets count from the buffer start";
  EXPECT_EQ(inner[1].ID, "EVNT");
  EXPECT_EQ(inner[1].DataOffset, 30);

  IFFNodes found;
  EXPECT_EQ(IFF_FindChunks(inner, "EVNT", "", found), 1);
  EXPECT_EQ(found[0].Offset, 22);
  EXPECT_EQ(IFF_CountChunks(top, "FORM", "XMID"), 1);
  EXPECT_EQ(IFF_CountChunks(top, "FORM", "XDIR"), 0);
  EXPECT_EQ(IFF_FindChunks(top, "CAT ", "", found), 0);
  EXPECT_TRUE(found.empty());
}

TEST(IffChunks, OddSizesPadOnlyInPaddedKinds) {
  IFFNodes n;
  Bytes padded;
  padded.str("ABCD").u32be(5).fill(5, 1).u8(0).str("WXYZ").u32be(0);
  ASSERT_EQ(List("IFF", padded, n), 2);
  EXPECT_EQ(n[1].Offset, 14);
  Bytes tight;
  tight.str("ABCD").u32be(5).fill(5, 1).str("WXYZ").u32be(0);
  ASSERT_EQ(List("OIFF", tight, n), 2);
  EXPECT_EQ(n[1].Offset, 13);
  // The padded layout read without padding finds the pad byte where an id
  // should begin, which ends the list.
  EXPECT_EQ(List("OIFF", padded, n), 1);
  Bytes riff;
  riff.str("abcd").u32(3).fill(3, 1).u8(0).str("efgh").u32(0);
  ASSERT_EQ(List("RIFF", riff, n), 2);
  EXPECT_EQ(n[1].Offset, 12);
}

TEST(IffChunks, RefusedIdsAndShortFormsEndTheList) {
  Bytes b;
  b.str("AB\x01" "D").u32be(0);
  IFFNodes n;
  EXPECT_EQ(List("IFF", b, n), 0);
  EXPECT_TRUE(n.empty());

  // A zero id read past the end of the area stops the walk.
  Bytes c;
  c.str("ABCD").u32be(0).str("EF");
  EXPECT_EQ(List("IFF", c, n), 1);

  // FORM of size 3 is no container: no form type is read.
  Bytes f;
  f.str("FORM").u32be(3).str("XYZ").u8(0);
  ASSERT_EQ(List("IFF", f, n), 1);
  EXPECT_EQ(n[0].FormType, "");
  EXPECT_EQ(n[0].DataSize, 3u);

  EXPECT_EQ(List("BOGUS", f, n), 0);
}

TEST(IffChunks, HugeSizesEndTheWalkInsteadOfWrapping) {
  // A size that would wrap a 32-bit position back to the start of the area.
  for (uint32_t size : {0xFFFFFFF8u, 0xFFFFFFFFu, 0xFFFFFFF0u}) {
    Bytes b;
    b.str("ABCD").u32be(size).str("EFGH").u32be(0);
    IFFNodes n;
    EXPECT_EQ(List("IFF", b, n), 1) << size;
    EXPECT_EQ(n[0].DataSize, size);
  }
  // Same for a container and for little-endian sizes.
  Bytes r;
  r.str("RIFF").u32(0xFFFFFFFCu).str("RMID");
  IFFNodes n;
  EXPECT_EQ(List("RIFF", r, n), 1);
  // An area that claims more than the buffer holds reads zeros beyond it.
  Bytes s;
  s.str("ABCD").u32be(0);
  EXPECT_EQ(IFF_ReadChunks("IFF", s.data.data(), s.size(), 0, 1000, n), 1);
  EXPECT_EQ(IFF_ReadChunks("IFF", s.data.data(), s.size(), 500, 1000, n), 0);
}

TEST(IffChunks, ChunkIds) {
  EXPECT_TRUE(IFF_IsChunkID("CAT "));
  EXPECT_TRUE(IFF_IsChunkID("~~~~"));
  EXPECT_FALSE(IFF_IsChunkID("CAT"));
  EXPECT_FALSE(IFF_IsChunkID("CATSS"));
  EXPECT_FALSE(IFF_IsChunkID(std::string("CA\x7F" "T")));
  EXPECT_FALSE(IFF_IsChunkID(std::string("CA\x1F" "T")));
}
