// The 8-bit frame's rows written through the palette: every path this
// processor runs against the plain lookup, at lengths around the vector
// width and at every alignment of the output, nothing written past the row.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "resources/i_palrow.h"

namespace {

TEST(PaletteRows, EveryPathMatchesTheLookup) {
  std::mt19937 rng(7);
  uint32_t palette[256];
  for (uint32_t& p : palette) p = uint32_t(rng());  // the top byte too
  palplanes_t planes;
  I_MakePalettePlanes(palette, planes);
  const palrowpath_t saved = I_SetPalRowPath(PALROW_SCALAR);
  for (palrowpath_t path : {PALROW_SCALAR, I_BestPalRowPath()}) {
    I_SetPalRowPath(path);
    for (int32_t n : {0, 1, 3, 15, 63, 64, 65, 127, 128, 129, 200, 320, 1000, 1920}) {
      std::vector<uint8_t> s(size_t(n) + 1);
      for (uint8_t& b : s) b = uint8_t(rng());
      // Both halves of the table and its ends.
      const uint8_t edges[] = {0, 127, 128, 255};
      for (size_t i = 0; i < s.size() && i < 4; i++) s[i * s.size() / 4] = edges[i];
      for (int32_t offset = 0; offset < 16; offset++) {
        std::vector<uint32_t> out(size_t(n) + 48, 0xDEADBEEFu);
        uint32_t* d = out.data() + 16 + offset;
        I_PaletteRow(d, s.data() + 1, n, palette, planes);
        for (int32_t x = 0; x < n; x++)
          ASSERT_EQ(d[x], palette[s[size_t(x) + 1]]) << "path " << path << " length " << n << " offset " << offset
                                                     << " at " << x;
        for (size_t i = 0; i < out.size(); i++) {
          if (out.data() + i < d || out.data() + i >= d + n) {
            ASSERT_EQ(out[i], 0xDEADBEEFu) << "path " << path << " length " << n << " wrote word " << i;
          }
        }
      }
    }
  }
  // A path past what the processor runs is held to the best one.
  I_SetPalRowPath(PALROW_VBMI);
  EXPECT_EQ(I_SetPalRowPath(saved), I_BestPalRowPath());
}

}  // namespace
