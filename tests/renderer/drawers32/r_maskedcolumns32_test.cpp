// The 32-bit masked column drawers: rows from the 8-bit posts through the
// colour table, plain and blended between rows, and from the cached 32-bit
// columns, where zero texels are transparent, plain and filtered.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/r_colortables.h"
#include "renderer/r_drawers.h"
#include "support/drawers.h"

using namespace testsupport;

namespace {

constexpr int32_t W = 4, H = 140;

class MaskedColumn32 : public testing::Test {
 protected:
  void SetUp() override {
    std::copy(palette32, palette32 + 256, savedpalette);
    for (uint32_t i = 0; i < 256; i++) palette32[i] = (i * 0x030507u) & 0x00FFFFFFu;
    for (size_t i = 0; i < post.size(); i++) post[i] = uint8_t(i * 3 + 1);
    dc_x = 1;
    dc_iscale = FRACUNIT;
    dc_light32 = 0xC000;
    dc_fog = false;
    dc_heightfactor = 0;
  }
  void TearDown() override { std::copy(savedpalette, savedpalette + 256, palette32); }
  // Rows yl..yh with texel row r on view row yl + r.
  void Rows(int32_t yl, int32_t yh) {
    dc_yl = yl;
    dc_yh = yh;
    dc_texturemid = (centery - yl) * FRACUNIT;
  }
  uint32_t Lit(uint32_t c) const { return R_LightColor32(c, dc_light32, dc_fog); }
  DrawerFrame frame{W, H};
  std::vector<uint8_t> post = std::vector<uint8_t>(256);
  uint32_t savedpalette[256];
};

// Post rows 0, 1, 2 ... from the first row, row 128 reading row 0 again;
// lit or in inverse grey; nothing outside the rows.
TEST_F(MaskedColumn32, PlainPostsRepeatEvery128Rows) {
  for (const int32_t light : {0xC000, -1}) {
    frame.Clear();
    dc_light32 = light;
    dc_source = post.data();
    Rows(2, 133);
    R_DrawMaskedColumnNormal();
    for (int32_t y = 2; y <= 133; y++) ASSERT_EQ(frame.p32(1, y), Lit(colortable32[post[size_t((y - 2) & 127)]])) << y;
    EXPECT_EQ(frame.p32(1, 1), SENTINEL32);
    EXPECT_EQ(frame.p32(1, 134), SENTINEL32);
    EXPECT_EQ(frame.p32(0, 10), SENTINEL32);
  }
  // An empty range draws nothing.
  frame.Clear();
  Rows(10, 9);
  R_DrawMaskedColumnNormal();
  R_DrawMaskedColumnHigh();
  R_DrawMaskedHiResColumnNormal();
  R_DrawMaskedHiResColumnUltra();
  EXPECT_EQ(frame.all32(), std::vector<uint32_t>(frame.all32().size(), SENTINEL32));
}

// The filtered 8-bit member blends a row with the next (row 127's next is
// row 0) at the eighths of the fraction.
TEST_F(MaskedColumn32, FilteredPostsBlendWithTheNextRowByEighths) {
  const struct {
    fixed_t offset;
    int32_t row;
    uint32_t weight;
  } cases[] = {{0, 5, 0}, {0x8000, 5, 4}, {0x2000, 127, 1}, {0xE000, 40, 7}};
  for (const auto& c : cases) {
    uint32_t& entry = blendtable32[c.weight][post[size_t(c.row)]][post[size_t((c.row + 1) & 127)]];
    const uint32_t saved = entry;
    entry = 0x00123456u;
    frame.Clear();
    dc_source = post.data();
    Rows(20, 20);
    dc_texturemid += c.row * FRACUNIT + c.offset;
    R_DrawMaskedColumnHigh();
    EXPECT_EQ(frame.p32(1, 20), Lit(0x00123456u)) << c.row << " " << c.offset;
    entry = saved;
  }
}

// Hi-res columns: zero texels leave the frame; k = 1 reads 256 texels with
// twice the fraction and step; the filtered member at one texel or more a
// row is the plain one from its own fraction, half a texel back.
TEST_F(MaskedColumn32, HiResColumnsSkipZeroTexelsAndScaleByTheirFactor) {
  std::vector<uint32_t> texels(513);
  for (size_t i = 0; i < texels.size(); i++) texels[i] = i % 3 == 0 ? 0 : uint32_t(i * 0x010101u + 0xFF000000u);
  dc_source32 = texels.data();
  for (const int32_t k : {0, 1}) {
    frame.Clear();
    dc_heightfactor = k;
    Rows(0, 135);
    R_DrawMaskedHiResColumnNormal();
    for (int32_t y = 0; y <= 135; y++) {
      const uint32_t t = texels[size_t((y << k) & ((128 << k) - 1))];
      ASSERT_EQ(frame.p32(1, y), t ? Lit(t) : SENTINEL32) << "k " << k << " row " << y;
    }
  }
  dc_heightfactor = 0;
  Rows(0, 135);
  frame.Clear();
  dc_texturemid -= 0x8000;
  R_DrawMaskedHiResColumnNormal();
  const std::vector<uint32_t> plain = frame.all32();
  frame.Clear();
  dc_texturemid += 0x8000;
  R_DrawMaskedHiResColumnUltra();
  EXPECT_EQ(frame.all32(), plain);
}

// Magnified, the filtered member blends a texel towards the next by the
// fraction's low 16 bits, weighted by the light, or turns their weighted
// channel sums into a grey.
TEST_F(MaskedColumn32, MagnifiedHiResTexelsBlendWithTheNext) {
  const struct {
    uint32_t t, u;
    int32_t light;
    uint32_t f, pixel;
  } cases[] = {
      {0x00C80000, 0x00640000, 0x10000, 0x8000, 0x00950000},  // red 200 and 100: 149
      {0x00FFFFFF, 0x00000000, -1, 0, 0x00010101},            // white, f = 0: 1
      {0x00000000, 0x00FFFFFF, 0x10000, 0x8000, SENTINEL32},  // a zero texel stays see-through
      {0x00204080, 0x00000000, 0x10000, 0xC000, 0x00070F1F},  // towards black
      {0x00FF0000, 0x00FF0000, 0x8000, 0, 0x007F0000},        // half light
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> texels(129, 0);
    texels[9] = c.t;
    texels[10] = c.u;
    dc_source32 = texels.data();
    dc_light32 = c.light;
    dc_iscale = FRACUNIT / 4;
    dc_yl = dc_yh = 30;
    // The first fraction: row 9 and c.f, half a texel being taken off.
    dc_texturemid = fixed_t(9 * FRACUNIT + c.f + 0x8000 - (30 - centery) * (FRACUNIT / 4));
    frame.Clear();
    R_DrawMaskedHiResColumnUltra();
    EXPECT_EQ(frame.p32(1, 30), c.pixel) << std::hex << c.t << " " << c.f;
  }
}

}  // namespace
