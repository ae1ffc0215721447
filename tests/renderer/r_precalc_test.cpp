/*
 * Checks the precalculated light, fog, grey and byte-repeat tables, then two packed helpers that
 * add a colour to pixels and halve bytes. The table tests run in a fixture that builds the tables
 * before each test and shuts them down after it. The helper tests need no tables; they switch the
 * global processor flags themselves and put the old values back.
 */
#include "renderer/r_precalc.h"

#include <gtest/gtest.h>

#include <vector>

#include "Base/i_system.h"
#include "resources/r_2dservices.h"

namespace {

class PrecalcTest : public testing::Test {
 protected:
  void SetUp() override { R_InitPrecalc(); }
  void TearDown() override { R_ShutDownPrecalc(); }
};

TEST_F(PrecalcTest, LightIndexes) {
  const struct {
    int32_t light;
    uint32_t index;
  } cases[] = {{0, 0}, {255, 0}, {256, 1}, {65280, 255}, {65535, 255}, {65536, 255}, {0x7FFFFFFF, 255}};
  for (const auto& c : cases) {
    const uint32_t *b, *g, *r;
    R_GetPrecalcTables32(c.light, b, g, r, false);
    // Compares addresses, not contents, so lights with one index must share the same row.
    EXPECT_EQ(b, precalclight[0][c.index]) << c.light;
    EXPECT_EQ(g, precalclight[1][c.index]) << c.light;
    EXPECT_EQ(r, precalclight[2][c.index]) << c.light;
    R_GetPrecalcTables32(c.light, b, g, r, true);
    EXPECT_EQ(b, precalcfog[0][c.index]) << c.light;
  }
}

TEST_F(PrecalcTest, ChannelValues) {
  // Light 0 is black, or white in fog.
  for (int j = 0; j < 256; j++) {
    ASSERT_EQ(precalclight[0][0][j], 0u);
    ASSERT_EQ(precalcfog[0][0][j], 255u);
  }
  // Fits (value * light row) >> 8: 255 * 255 >> 8 is 254, and 1 * 255 >> 8 is 0.
  EXPECT_EQ(precalclight[0][255][255], 254u);
  EXPECT_EQ(precalclight[0][255][1], 0u);
  EXPECT_EQ(precalclight[1][255][255], 254u << 8);
  EXPECT_EQ(precalclight[2][255][255], 254u << 16);
  EXPECT_EQ(precalcfog[0][255][0], 0u);
  EXPECT_EQ(precalcfog[0][255][255], 254u);
  EXPECT_EQ(precalcfog[2][128][100], precalcfog[0][128][100] << 16);
  EXPECT_EQ(precalcgrey[0], 0xFFFFFFu);
  EXPECT_EQ(precalcgrey[5], 0xFFFFFFu);
  EXPECT_EQ(precalcgrey[6], 0xFEFEFEu);
  // Entries fit 255 - sum / 6 in each byte, 765 being three full channels: 765 / 6 is 127, leaving
  // 128, or 0x80.
  EXPECT_EQ(precalcgrey[765], 0x808080u);
  EXPECT_EQ(precalcbyte4[0xAB], 0xABABABABu);
  EXPECT_EQ(precalcbyte2[0xAB], 0xABABu);
  // A lit colour adds the three channel lookups; a negative light is grey.
  EXPECT_EQ(R_LightColor32(0x00FF8040, 65535, false), 0x00FE7F3Fu);
  EXPECT_EQ(R_LightColor32(0x00FF8040, -1, true), precalcgrey[0xFF + 0x80 + 0x40]);
}

TEST(PackedHelpers, AddColourWithSaturation) {
  const bool saved = mmxavailable;
  mmxavailable = true;
  std::vector<uint32_t> px(18, 0xAAF0F0F0u);
  px[17] = 0x00010203u;
  EXPECT_FALSE(R_MMXAddColor32(px.data(), 0x00202020, 17));  // odd count
  EXPECT_EQ(px[0], 0xAAF0F0F0u);
  ASSERT_TRUE(R_MMXAddColor32(px.data(), 0x00202020, 18));
  // 0xF0 + 0x20 would be 0x110, so each colour byte stops at 0xFF; the top byte gains 0 and keeps
  // 0xAA.
  for (int i = 0; i < 17; i++) EXPECT_EQ(px[size_t(i)], 0xAAFFFFFFu) << i;
  EXPECT_EQ(px[17], 0x00212223u);
  EXPECT_TRUE(R_MMXAddColor32(px.data(), 0, 18));
  mmxavailable = false;
  EXPECT_FALSE(R_MMXAddColor32(px.data(), 0x00010101, 18));
  EXPECT_EQ(px[17], 0x00212223u);
  mmxavailable = saved;
}

TEST(PackedHelpers, HalveBytes) {
  const bool saved = amd3dnowavailable;
  amd3dnowavailable = false;
  std::vector<uint8_t> b(9, 3);
  EXPECT_FALSE(R_3DNowHalveBytes(b.data(), 9));
  EXPECT_EQ(b[0], 3);
  amd3dnowavailable = true;
  ASSERT_TRUE(R_3DNowHalveBytes(b.data(), 9));
  for (int i = 0; i < 8; i++) EXPECT_EQ(b[size_t(i)], 2) << i;
  EXPECT_EQ(b[8], 1);
  // The vector blocks and the 8-byte blocks round up alike.
  std::vector<uint8_t> c(37);
  for (size_t i = 0; i < c.size(); i++) c[i] = uint8_t(i * 7);
  std::vector<uint8_t> want(c);
  // Of 37 bytes, 32 fill whole 8-byte blocks and round up; the last five round down, so 231 at
  // index 33 becomes 115.
  for (size_t i = 0; i < want.size(); i++) want[i] = uint8_t(i < 32 ? (want[i] + 1) >> 1 : want[i] >> 1);
  ASSERT_TRUE(R_3DNowHalveBytes(c.data(), 37));
  EXPECT_EQ(c, want);
  EXPECT_TRUE(R_3DNowHalveBytes(c.data(), 0));
  amd3dnowavailable = saved;
}

}  // namespace
