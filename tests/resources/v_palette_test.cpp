/*
 * Checks three stages of colour handling against fixed values: the gamma rows, the 32-bit tables
 * that I_SetPalette fills through the row chosen by usegamma, and the nearest-colour search.
 * Because the expected values are literals, a change in rounding or in tie order shows up.
 * usegamma is a global, so the table test puts the old value back at its end.
 */
#include <gtest/gtest.h>

#include "Base/m_defaults.h"
#include "resources/i_video.h"
#include "resources/v_palette.h"

TEST(Gamma, RowsPassThroughTheirGivenPoints) {
  const int inputs[5] = {0, 64, 128, 192, 255};
  const int expected[5][5] = {
      {1, 65, 128, 192, 255}, {2, 77, 140, 199, 255}, {4, 91, 153, 206, 255},
      {8, 108, 166, 214, 255}, {16, 128, 181, 221, 255},
  };
  for (int r = 0; r < 5; r++)
    for (int k = 0; k < 5; k++) EXPECT_EQ(gammatable[r][inputs[k]], expected[r][k]) << "row " << r << " input " << inputs[k];
}

TEST(Gamma, RowZeroAndTheBrighteningRowsKeepOrder) {
  // Inputs 127 and 128 share the output 128: row 0 lifts the lower inputs tested by one (0 gives
  // 1, 64 gives 65) and leaves those from 128 up alone.
  EXPECT_EQ(gammatable[0][127], 128);
  EXPECT_EQ(gammatable[0][128], 128);
  EXPECT_EQ(gammatable[0][200], 200);
  for (int r = 1; r < 5; r++)
    for (int i = 1; i < 256; i++) {
      ASSERT_LE(gammatable[r][i - 1], gammatable[r][i]) << "row " << r << " at " << i;
      ASSERT_GE(gammatable[r][i], gammatable[r - 1][i]) << "row " << r << " at " << i;
    }
}

TEST(ColourTables, BlackThroughGammaZero) {
  int32_t saved = usegamma;
  usegamma = 0;
  uint8_t pal[768] = {};
  pal[3 * 5] = 10;  // entry 5: red 10
  I_SetPalette(pal);
  EXPECT_EQ(blitpalette32[0], 0x00010101u);
  EXPECT_EQ(blitpalette32[1], 0x00010101u);
  EXPECT_EQ(basepalette32[1], 0xFF010101u);
  EXPECT_EQ(basepalette32[0], 0x00010101u);
  // Row 0 turns red 10 into 11 (0x0B) and the two zero channels into 1.
  EXPECT_EQ(basepalette32[5], 0xFF0B0101u);
  // Without a translation the renderer's table is the presentation table.
  EXPECT_EQ(palette32[5], blitpalette32[5]);
  usegamma = 4;
  I_SetPalette(pal);
  EXPECT_EQ(basepalette32[1], 0xFF101010u);
  usegamma = saved;
}

TEST(NearestColor, TiesKeepTheFirstAndExactMatchesWin) {
  uint32_t table[256];
  for (uint32_t& c : table) c = 0x00FFFFFF;
  table[5] = 0x00100000;
  table[9] = 0x00100000;
  EXPECT_EQ(V_FindNearestColor(table, 0x00110000, 0, 255), 5);
  table[2] = 0x00500000;  // seen first, farther
  table[7] = 0x00120000;  // exact
  EXPECT_EQ(V_FindNearestColor(table, 0x00120000, 0, 255), 7);
  EXPECT_EQ(V_FindNearestColor(table, 0x00110000, 6, 255), 7);  // 7 is 1 away, 9 is 1 away: first wins
  EXPECT_EQ(V_FindNearestColor(table, 0, 9, 3), 9);             // last < first
  // With entry 7 barred, 5 and 9 are both 2 away, so the lower index wins.
  EXPECT_EQ(V_FindNearestColorExcept(table, 0x00120000, 0, 255, 7), 5);
  // Only the three low bytes count.
  EXPECT_EQ(V_FindNearestColor(table, 0xAB120000, 0, 255), 7);
}
