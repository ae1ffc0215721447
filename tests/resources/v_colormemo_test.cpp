#include "resources/v_colormemo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "resources/v_palette.h"

namespace {

struct memopalette_t {
  const char* what;
  std::vector<uint32_t> table;
};

std::vector<memopalette_t> Palettes() {
  std::vector<memopalette_t> out;
  std::vector<uint32_t> grey(256), repeated(256), mixed(256), black(256, 0);
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < 256; i++) {
    grey[i] = i << 16 | i << 8 | i;
    // 16 colours, each 16 times: every search ends in a tie.
    const uint32_t k = i % 16;
    repeated[i] = (k * 17) << 16 | (255 - k * 13) << 8 | (k * 5 + 64);
    seed = seed * 1103515245u + 12345u;
    // The top byte is not a colour and must not count.
    mixed[i] = (seed >> 8 & 0xFFFFFF) | (i & 1 ? 0xFF000000u : 0);
  }
  out.push_back({"grey ramp", grey});
  out.push_back({"repeated colours", repeated});
  out.push_back({"scattered colours", mixed});
  out.push_back({"all black", black});
  return out;
}

// Colours on a coarse grid, every palette entry, and the same again with a
// top byte that must not change the answer.
std::vector<uint32_t> Queries(const std::vector<uint32_t>& table) {
  std::vector<uint32_t> q;
  for (uint32_t r = 0; r < 256; r += 15)
    for (uint32_t g = 0; g < 256; g += 17)
      for (uint32_t b = 0; b < 256; b += 51) q.push_back(r << 16 | g << 8 | b);
  for (uint32_t c : table) q.push_back(c);
  const size_t n = q.size();
  for (size_t i = 0; i < n; i += 3) q.push_back(q[i] | 0x7F000000u);
  return q;
}

TEST(ColorMemo, GivesThePlainSearchsAnswerAndSearchesEachColourOnce) {
  for (const memopalette_t& p : Palettes()) {
    for (const auto& [first, last] : {std::pair{1, 255}, std::pair{0, 255}, std::pair{16, 40}}) {
      TColorMemo memo;
      std::map<uint32_t, int> searched;
      auto search = [&](uint32_t rgb) {
        searched[rgb]++;
        return V_FindNearestColor(p.table.data(), rgb, first, last);
      };
      const std::vector<uint32_t> queries = Queries(p.table);
      for (int pass = 0; pass < 2; pass++)
        for (uint32_t c : queries)
          ASSERT_EQ(memo.Find(c, search), V_FindNearestColor(p.table.data(), c, first, last))
              << p.what << " " << first << ".." << last << " colour " << std::hex << c << " pass " << pass;
      std::map<uint32_t, int> want;
      for (uint32_t c : queries) want[c & 0xFFFFFF] = 1;
      EXPECT_EQ(searched, want) << p.what;
      EXPECT_EQ(memo.Count(), want.size()) << p.what;
    }
  }
}

TEST(ColorMemo, KeepsEveryAnswerAcrossManyColours) {
  // Far more colours than the first table holds, so that it grows several
  // times; each answer is the colour's own value folded, told apart from
  // every other.
  TColorMemo memo;
  int calls = 0;
  auto fold = [](uint32_t rgb) { return int32_t(rgb % 1000003); };
  auto search = [&](uint32_t rgb) {
    calls++;
    return fold(rgb);
  };
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 20000; i++) colours.push_back((i * 2654435761u) & 0xFFFFFF);
  colours.push_back(0);
  colours.push_back(0xFFFFFF);
  std::map<uint32_t, int> distinct;
  for (uint32_t c : colours) distinct[c] = 1;
  for (uint32_t c : colours) EXPECT_EQ(memo.Find(c, search), fold(c)) << std::hex << c;
  for (uint32_t c : colours) EXPECT_EQ(memo.Find(c, search), fold(c)) << std::hex << c;
  EXPECT_EQ(calls, int(distinct.size()));
  EXPECT_EQ(memo.Count(), distinct.size());
}

}  // namespace
