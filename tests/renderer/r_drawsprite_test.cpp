// The sprite column drawers (translucent, translated, fuzz and batched)
// against plain per-pixel references over a small screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <vector>

#include "Base/m_defaults.h"
#include "renderer/r_blend.h"
#include "renderer/r_draw.h"
#include "renderer/r_drawers.h"
#include "renderer/r_precalc.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"

namespace {

// The even height puts centery at exactly 32. A row is W pixels long with no padding, so tests
// index a pixel as y * W + x.
constexpr int32_t W = 48, H = 64;

// The drawers take no arguments: they read the dc_ globals and write through ylookup, ylookup32
// and columnofs. The fixture points these at its own buffers and random tables, so a test can
// predict a pixel from the same bytes the drawer used.
class SpriteDrawerTest : public testing::Test {
 protected:
  void SetUp() override {
    saved = {soft_screenwidth, viewheight, centery};

    // The width has to be in place before R_InitFuzzTable, because the fuzz offsets are steps of
    // whole rows: an entry divided by W is 1 or -1.
    soft_screenwidth = W;
    viewheight = H;
    centery = H / 2;
    R_InitFuzzTable();
    fuzzpos = 0;
    std::mt19937 gen(5);
    for (auto& b : screen8) b = uint8_t(gen());
    // The top byte stays zero, as in the colours PerChannel builds, so whole 32-bit values can be
    // compared.
    for (auto& c : screen32) c = gen() & 0xFFFFFF;
    for (int32_t y = 0; y < H; y++) {
      // These pointers go into the vectors' storage. Tests reset the screen by copying back a
      // vector of equal size, which keeps the storage in place; a move or a larger size would
      // leave the row pointers dangling.
      ylookup[y] = screen8.data() + y * W;
      ylookup32[y] = screen32.data() + y * W;
    }
    for (int32_t x = 0; x < W; x++) columnofs[x] = x;
    for (int i = 0; i < 128; i++) source[size_t(i)] = uint8_t(gen());
    for (int i = 0; i < 256; i++) {
      colormap[size_t(i)] = uint8_t(gen());
      translation[size_t(i)] = uint8_t(gen());
      colormap32[size_t(i)] = gen() & 0xFFFFFF;
    }
    for (auto* t : {&avg, &alpha, &add, &sub})
      for (auto& b : *t) b = uint8_t(gen());
    for (auto& b : darkmaps) b = uint8_t(gen());
    savedcolormaps = colormaps;
    colormaps = darkmaps.data();
    avgtable8 = avg.data();
    alphatable8 = alpha.data();
    addtable8 = add.data();
    subtable8 = sub.data();
    dc_source = source.data();
    dc_colormap = colormap.data();
    dc_colormap32 = colormap32.data();
    dc_translation = translation.data();
    dc_iscale = 0x9000;  // magnified: texel rows repeat
    // Row centery samples texel 20, and each row moves on by 0x9000 / 0x10000 = 0.5625 texel. Row
    // 3 lands on 20 - 16.3125 = 3.6875, so texel 3, and row 50 on 30.125, so texel 30.
    dc_texturemid = 20 << 16;
    // This is 0.375 of full strength. The 32-bit references in the style test repeat the value and
    // must change with it.
    dc_alpha = 0x6000;
    dc_batchcount = 1;
  }
  void TearDown() override {
    soft_screenwidth = saved[0];
    viewheight = saved[1];
    centery = saved[2];
    colormaps = savedcolormaps;
    // Runs after the width is restored, so the offsets fit the real row length again.
    R_InitFuzzTable();
  }
  // Sets up one drawer call and makes it. A drawer may change dc_yl and dc_yh, so tests read them
  // afterwards to see the rows it settled on.
  void Column(drawfunc_t f, int32_t x, int32_t yl, int32_t yh, int32_t batch = 1) {
    dc_x = x;
    dc_yl = yl;
    dc_yh = yh;
    dc_batchcount = batch;
    f();
  }

 public:
  // The reference for the texel a row samples, in 16.16 fixed point with the whole part wrapped to
  // the 128 source bytes. Rows 32 and 33 give 20 and 20.5625, hence the same texel 20; row 34
  // gives 21.125. The dc_ values are read at the time of the call, so a test that changes
  // dc_iscale gets matching texels.
  uint8_t Texel(int32_t y) const {
    return source[size_t(((dc_texturemid + (y - centery) * dc_iscale) >> 16) & 127)];
  }
  std::array<int32_t, 3> saved;
  uint8_t* savedcolormaps = nullptr;
  std::vector<uint8_t> screen8 = std::vector<uint8_t>(W * H);
  std::vector<uint32_t> screen32 = std::vector<uint32_t>(W * H);
  std::array<uint8_t, 128> source;
  std::array<uint8_t, 256> colormap, translation;
  std::array<uint32_t, 256> colormap32;
  // Each table has 256 by 256 entries. avg is indexed with the background in the high byte, the
  // other three with the source there; as the contents are random, a swapped index shows up as a
  // wrong pixel.
  std::array<uint8_t, 65536> avg, alpha, add, sub;
  std::array<uint8_t, 34 * 256> darkmaps;
};

// Channel-by-channel references of the 32-bit blends.
uint32_t PerChannel(uint32_t s, uint32_t b, const std::function<int(int, int)>& f) {
  uint32_t out = 0;
  for (int c = 0; c < 3; c++) {
    int v = f(int((s >> (8 * c)) & 255), int((b >> (8 * c)) & 255));
    // Clamping comes after the blend, so f may return values outside a byte: an additive 275
    // becomes 255 and a subtractive -25 becomes 0.
    out |= uint32_t(std::clamp(v, 0, 255)) << (8 * c);
  }
  return out;
}

// ref gets the raw texel and applies the colormap or translation itself. single may be null for a
// style with no column drawer to compare with; the batch is then checked straight against ref.
struct style8_t {
  const char* name;
  drawfunc_t single, batch;
  std::function<uint8_t(const SpriteDrawerTest&, uint8_t texel, uint8_t background)> ref;
};
struct style32_t {
  const char* name;
  drawfunc_t single, batch;
  std::function<uint32_t(const SpriteDrawerTest&, uint8_t texel, uint32_t background)> ref;
};

TEST_F(SpriteDrawerTest, FullResolutionStylesMatchTheReferenceAndTheirBatches) {
  const style8_t styles8[] = {
      {"translated", R_DrawTranslatedColumn, R_DrawBatchTranslatedColumn,
       [](const SpriteDrawerTest& t, uint8_t s, uint8_t) { return t.colormap[t.translation[s]]; }},
      {"average", R_DrawAverageColumnMedium, R_DrawBatchAverageColumn,
       [](const SpriteDrawerTest& t, uint8_t s, uint8_t b) { return t.avg[b * 256 + t.colormap[s]]; }},
      {"alpha", R_DrawAlphaColumnMedium, R_DrawBatchAlphaColumn,
       [](const SpriteDrawerTest& t, uint8_t s, uint8_t b) { return t.alpha[t.colormap[s] * 256 + b]; }},
      {"additive", R_DrawAdditiveColumnMedium, R_DrawBatchAdditiveColumn,
       [](const SpriteDrawerTest& t, uint8_t s, uint8_t b) { return t.add[t.colormap[s] * 256 + b]; }},
      {"subtractive", R_DrawSubtractiveColumnMedium, R_DrawBatchSubtractiveColumn,
       [](const SpriteDrawerTest& t, uint8_t s, uint8_t b) { return t.sub[t.colormap[s] * 256 + b]; }},
      {"plain", nullptr, R_DrawBatchColumnMedium,
       [](const SpriteDrawerTest& t, uint8_t s, uint8_t) { return t.colormap[s]; }},
  };
  const int a = 0x6000;
  const style32_t styles32[] = {
      {"translated", R_DrawTranslatedColumn32, R_DrawBatchTranslatedColumn32,
       [](const SpriteDrawerTest& t, uint8_t s, uint32_t) { return t.colormap32[t.translation[s]]; }},
      {"average", R_DrawAverageColumnNormal, R_DrawBatchAverageColumn32,
       [](const SpriteDrawerTest& t, uint8_t s, uint32_t b) {
         // The sum is taken before halving, so odd bits count: 1 and 3 give 2, where halving first
         // would give 1.
         return PerChannel(t.colormap32[s], b, [](int x, int y) { return (x + y) / 2; });
       }},
      {"alpha", R_DrawAlphaColumn32, R_DrawBatchAlphaColumn32,
       [a](const SpriteDrawerTest& t, uint8_t s, uint32_t b) {
         // The weights add up to 0xFFFF, not 0x10000, so mixing 255 with 255 gives 254.
         return PerChannel(t.colormap32[s], b, [a](int x, int y) { return (x * a + y * (0xFFFF - a)) >> 16; });
       }},
      {"additive", R_DrawAdditiveColumn32, R_DrawBatchAdditiveColumn32,
       [a](const SpriteDrawerTest& t, uint8_t s, uint32_t b) {
         // Just the source is scaled: 200 becomes 75, and over a background of 200 the sum is 275,
         // which PerChannel limits to 255.
         return PerChannel(t.colormap32[s], b, [a](int x, int y) { return ((x * a) >> 16) + y; });
       }},
      {"subtractive", R_DrawSubtractiveColumn32, R_DrawBatchSubtractiveColumn32,
       [a](const SpriteDrawerTest& t, uint8_t s, uint32_t b) {
         return PerChannel(t.colormap32[s], b, [a](int x, int y) { return y - ((x * a) >> 16); });
       }},
  };
  const int32_t yl = 3, yh = 50, x = 7, run = 5;
  for (const style8_t& s : styles8) {
    SCOPED_TRACE(s.name);
    const std::vector<uint8_t> before = screen8;
    if (s.single) {
      Column(s.single, x, yl, yh);
      for (int32_t y = 0; y < H; y++)
        for (int32_t c = 0; c < W; c++) {
          const uint8_t old = before[size_t(y * W + c)];
          // Pixels off the column must keep their old value, so a write one row or column too far
          // fails as well. The background comes from the copy, since the screen already holds the
          // result.
          const uint8_t want = c == x && y >= yl && y <= yh ? s.ref(*this, Texel(y), old) : old;
          ASSERT_EQ(screen8[size_t(y * W + c)], want) << c << "," << y;
        }
      // A run of five equal columns drawn at once equals five single columns.
      const std::vector<uint8_t> singles = [&] {
        screen8 = before;
        for (int32_t c = x; c < x + run; c++) Column(s.single, c, yl, yh);
        return screen8;
      }();
      screen8 = before;
      Column(s.batch, x, yl, yh, run);
      EXPECT_EQ(screen8, singles);
      screen8 = before;
      // A batch of one, followed by the column next to it. If the batch spilled into column 8, a
      // blending style would mix over the wrong background there and the two frames would differ.
      Column(s.batch, x, yl, yh, 1);
      Column(s.single, x + 1, yl, yh);
      std::vector<uint8_t> one = screen8;
      screen8 = before;
      Column(s.single, x, yl, yh);
      Column(s.single, x + 1, yl, yh);
      EXPECT_EQ(one, screen8);
    } else {
      // The background passed to ref is 0 because this style ignores it. The pixels just right of
      // the run and just above it show that the batch stops at those edges.
      Column(s.batch, x, yl, yh, run);
      for (int32_t y = yl; y <= yh; y++)
        for (int32_t c = x; c < x + run; c++) ASSERT_EQ(screen8[size_t(y * W + c)], s.ref(*this, Texel(y), 0));
      EXPECT_EQ(screen8[size_t(yl * W + x + run)], before[size_t(yl * W + x + run)]);
      EXPECT_EQ(screen8[size_t((yl - 1) * W + x)], before[size_t((yl - 1) * W + x)]);
    }
    screen8 = before;
  }
  for (const style32_t& s : styles32) {
    SCOPED_TRACE(s.name);
    const std::vector<uint32_t> before = screen32;
    Column(s.single, x, yl, yh);
    for (int32_t y = 0; y < H; y++)
      for (int32_t c = 0; c < W; c++) {
        const uint32_t old = before[size_t(y * W + c)];
        const uint32_t want = c == x && y >= yl && y <= yh ? s.ref(*this, Texel(y), old) : old;
        ASSERT_EQ(screen32[size_t(y * W + c)], want) << c << "," << y;
      }
    screen32 = before;
    for (int32_t c = x; c < x + run; c++) Column(s.single, c, yl, yh);
    const std::vector<uint32_t> singles = screen32;
    screen32 = before;
    Column(s.batch, x, yl, yh, run);
    EXPECT_EQ(screen32, singles);
    screen32 = before;
  }
}

TEST_F(SpriteDrawerTest, ThirtyTwoBitAlphasAtAndPastFullStrength) {
  const uint32_t s = 0x00C08040, b = 0x00608020;
  // By channel, 0xC0 + 0x60 and 0x80 + 0x80 both pass 255 and saturate to 0xFF, while 0x40 + 0x20
  // is 0x60.
  EXPECT_EQ(R_AdditiveRule32(s, b, 0x10000), 0x00FFFF60u);
  EXPECT_EQ(R_AdditiveRule32(s, b, 0x8000), 0x00C0C040u);
  EXPECT_EQ(R_SubtractiveRule32(s, b, 0x10000), 0x00000000u);
  EXPECT_EQ(R_SubtractiveRule32(0x00204010, b, 0x10000), 0x00404010u);
  // Alpha past full strength draws the source, not a wrapped mix.
  EXPECT_EQ(R_AlphaRule32(s, b, 0x10000), R_AlphaRule32(s, b, 0xFFFF));
  EXPECT_EQ(R_AlphaRule32(s, b, 0x30000), R_AlphaRule32(s, b, 0xFFFF));
  // One less than the source in each channel, since 0xC0 * 0xFFFF >> 16 is 0xBF.
  EXPECT_EQ(R_AlphaRule32(s, b, 0xFFFF), 0x00BF7F3Fu);
  // A negative alpha counts as zero: the background remains, again one lower per channel.
  EXPECT_EQ(R_AlphaRule32(s, b, -5), 0x005F7F1Fu);
}

TEST_F(SpriteDrawerTest, LowLevelsShareTexelAndBackgroundOverThreeRows) {
  // Seven rows: groups at rows 0 and 3, then row 6 alone; six rows: one
  // group, then rows 3, 4 and 5 one by one.
  for (int32_t rows : {7, 6}) {
    SCOPED_TRACE(rows);
    const std::vector<uint8_t> before = screen8;
    const int32_t yl = 10, yh = yl + rows - 1, x = 9;
    Column(R_DrawAdditiveColumnLow, x, yl, yh);
    // The row, counted from yl, whose texel and background each drawn row uses. A group of three
    // is drawn while more than three rows are left: seven leave four and then one, but six leave
    // three, which go singly.
    const std::vector<int32_t> reads = rows == 7 ? std::vector<int32_t>{0, 0, 0, 3, 3, 3, 6}
                                                 : std::vector<int32_t>{0, 0, 0, 3, 4, 5};
    for (int32_t r = 0; r < rows; r++) {
      const int32_t from = yl + reads[size_t(r)];
      const int32_t texrow = yl + reads[size_t(r)];
      // The group's fraction advances by three rows at once.
      EXPECT_EQ(screen8[size_t((yl + r) * W + x)], add[colormap[Texel(texrow)] * 256 + before[size_t(from * W + x)]])
          << r;
    }
    EXPECT_EQ(screen8[size_t((yh + 1) * W + x)], before[size_t((yh + 1) * W + x)]);
    EXPECT_EQ(screen8[size_t(yl * W + x + 1)], before[size_t(yl * W + x + 1)]);
    screen8 = before;
  }
  // The lowest level draws even columns as pairs and odd columns not at all.
  const std::vector<uint8_t> before = screen8;
  Column(R_DrawAlphaColumnLowest, 9, 10, 16);
  EXPECT_EQ(screen8, before);
  Column(R_DrawAlphaColumnLowest, 8, 10, 16);
  for (int32_t y = 10; y <= 16; y++) {
    // Row 14 gives 10 + 4 / 3 * 3 = 13, the first row of its group.
    const int32_t from = y < 16 ? 10 + (y - 10) / 3 * 3 : 16;
    EXPECT_EQ(screen8[size_t(y * W + 8)], alpha[colormap[Texel(from)] * 256 + before[size_t(from * W + 8)]]) << y;
    // Column 9 repeats the result of column 8 and is not mixed with its own background.
    EXPECT_EQ(screen8[size_t(y * W + 9)], screen8[size_t(y * W + 8)]) << y;
  }
  // One row draws one blended pixel.
  screen8 = before;
  Column(R_DrawAverageColumnLow, 4, 20, 20);
  EXPECT_EQ(screen8[size_t(20 * W + 4)], avg[before[size_t(20 * W + 4)] * 256 + colormap[Texel(20)]]);
}

TEST_F(SpriteDrawerTest, DitheredColumnsDrawTheCheckerboardOfEvenSquares) {
  std::vector<uint8_t> before;
  // Captures before by reference, so it compares with the frame stored last, not with the empty
  // vector at this point.
  const auto changed = [&](int32_t x) {
    std::vector<int32_t> rows;
    for (int32_t y = 0; y < H; y++)
      if (screen8[size_t(y * W + x)] != before[size_t(y * W + x)]) rows.push_back(y);
    return rows;
  };
  // The frame's bytes are distinct from the drawn ones at these rows.
  colormap.fill(0);
  // With the colormap all zero a drawn pixel differs from the 1 put here; random bytes could match
  // by chance and hide a drawn row.
  for (int32_t y = 0; y < H; y++) screen8[size_t(y * W + 4)] = screen8[size_t(y * W + 5)] = 1;
  const std::vector<uint8_t> filled = screen8;
  before = filled;
  Column(R_DrawAlphaColumnDither8, 4, 3, 6);
  // The start is rounded down to an even row. Pairs of rows then begin at 2 and 4, and none begins
  // at dc_yh itself. An even column takes the upper row of a pair and an odd one the lower, hence
  // 2 and 4 here but 3 and 5 in column 5.
  EXPECT_EQ(dc_yl, 2);
  EXPECT_EQ(dc_yh, 6);
  EXPECT_EQ(changed(4), (std::vector<int32_t>{2, 4}));
  Column(R_DrawAlphaColumnDither8, 5, 3, 6);
  EXPECT_EQ(changed(5), (std::vector<int32_t>{3, 5}));
  screen8 = filled;
  Column(R_DrawAlphaColumnDither8, 4, 8, 8);
  EXPECT_EQ(changed(4), std::vector<int32_t>{});
  Column(R_DrawAlphaColumnDither8, 4, 9, 9);
  EXPECT_EQ(changed(4), std::vector<int32_t>{8});
  Column(R_DrawAlphaColumnDither8, 5, 9, 9);
  EXPECT_EQ(changed(5), std::vector<int32_t>{9});
}

TEST_F(SpriteDrawerTest, FuzzNarrowsToTheInnerRowsAndRunsThroughItsOffsets) {
  const std::vector<uint8_t> before = screen8;
  Column(R_DrawFuzzColumn, 6, 0, H - 1);
  // The fuzz reads the row above or below, so the first and last rows are cut off to keep those
  // reads on the screen.
  EXPECT_EQ(dc_yl, 1);
  EXPECT_EQ(dc_yh, H - 2);
  EXPECT_EQ(screen8[size_t(6)], before[6]);
  EXPECT_EQ(screen8[size_t((H - 1) * W + 6)], before[size_t((H - 1) * W + 6)]);
  EXPECT_EQ(fuzzpos, (H - 2) % FUZZTABLE);
  // Each row takes the darkened pixel above or below it, as written so far.
  std::vector<uint8_t> ref = before;
  for (int32_t y = 1, pos = 0; y <= H - 2; y++, pos = (pos + 1) % FUZZTABLE) {
    const int32_t from = y + fuzzoffset[pos] / W;
    ASSERT_TRUE(from == y - 1 || from == y + 1);
    // The reference is updated in place from top to bottom. An offset that points up reads a pixel
    // already darkened in this pass, so taking the source from a copy would give other bytes.
    ref[size_t(y * W + 6)] = darkmaps[6 * 256 + ref[size_t(from * W + 6)]];
  }
  EXPECT_EQ(screen8, ref);
  // A single row at the top edge draws nothing.
  const int32_t pos = fuzzpos;
  // The start moves to 1 and the end stays 0, which leaves an empty range and uses up no offset.
  Column(R_DrawFuzzColumn, 6, 0, 0);
  EXPECT_EQ(dc_yl, 1);
  EXPECT_EQ(dc_yh, 0);
  EXPECT_EQ(fuzzpos, pos);
  // Fifty pixels bring the position back.
  Column(R_DrawFuzzColumn32, 3, 5, 5 + FUZZTABLE - 1);
  EXPECT_EQ(fuzzpos, pos);
  // Five rows of ten columns are fifty pixels as well, so a batch steps the position per pixel and
  // not per row.
  Column(R_DrawBatchFuzzColumn, 3, 5, 9, 10);
  EXPECT_EQ(fuzzpos, pos);
}

TEST_F(SpriteDrawerTest, FuzzBatchesEqualSingleColumnsPixelForPixel) {
  const struct {
    drawfunc_t single, batch;
  } pairs[] = {{R_DrawFuzzColumn, R_DrawBatchFuzzColumn},
               {R_DrawFuzzColumn32, R_DrawBatchFuzzColumn32},
               {R_DrawShadowColumn32, R_DrawBatchShadowColumn32}};
  for (const auto& p : pairs) {
    const std::vector<uint8_t> b8 = screen8;
    const std::vector<uint32_t> b32 = screen32;
    // One run of one column.
    fuzzpos = 17;
    Column(p.single, 10, 0, H - 1);
    const std::vector<uint8_t> s8 = screen8;
    const std::vector<uint32_t> s32 = screen32;
    const int32_t spos = fuzzpos;
    // The position is put back along with the frames; from another start the batch would pick
    // other neighbours.
    screen8 = b8, screen32 = b32, fuzzpos = 17;
    Column(p.batch, 10, 0, H - 1, 1);
    EXPECT_EQ(screen8, s8);
    EXPECT_EQ(screen32, s32);
    EXPECT_EQ(fuzzpos, spos);
    screen8 = b8, screen32 = b32;
  }
  // Both results fit dividing by eight and multiplying by seven: 255 gives 31 and then 217, or
  // 0xD9, and 7 gives 0.
  EXPECT_EQ(R_ShadowRule32(0x00FFFFFF), 0x00D9D9D9u);
  EXPECT_EQ(R_ShadowRule32(0x00070707), 0u);
  // The 32-bit fuzz is three quarters of the neighbour.
  const std::vector<uint32_t> b32 = screen32;
  fuzzpos = 0;
  Column(R_DrawFuzzColumn32, 2, 10, 10);
  const uint32_t n = b32[size_t((10 + fuzzoffset[0] / W) * W + 2)];
  EXPECT_EQ(screen32[size_t(10 * W + 2)],
            PerChannel(n, 0, [](int c, int) { return c * 3 / 4; }));
}

TEST_F(SpriteDrawerTest, LowBatchesSampleOneTexelForThreeRows) {
  dc_iscale = 0x30000;  // every row a different texel
  for (int32_t n : {2, 3}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> before = screen8;
    Column(R_DrawBatchColumnLow, 4, 10, 10 + n, 3);
    // Three rows are drawn singly, each with its own texel. With four, rows 10 to 12 share the
    // texel of row 10 and row 13 stands alone, the same grouping as in the blended low drawers.
    const std::vector<int32_t> texrows = n == 2 ? std::vector<int32_t>{10, 11, 12} : std::vector<int32_t>{10, 10, 10, 13};
    for (int32_t r = 0; r <= n; r++)
      for (int32_t c = 4; c < 7; c++) EXPECT_EQ(screen8[size_t((10 + r) * W + c)], colormap[Texel(texrows[size_t(r)])]);
    EXPECT_EQ(screen8[size_t((11 + n) * W + 4)], before[size_t((11 + n) * W + 4)]);
    screen8 = before;
  }
}

TEST_F(SpriteDrawerTest, LitBatchesAndLightSprites) {
  R_InitPrecalc();
  for (int32_t light : {-1, 0, 0x8000, 0xFFFF}) {
    // The expected colours come from basepalette32 and this light value, not from the fixture's
    // dc_colormap32.
    dc_light32 = light;
    Column(R_DrawBatchColumn32, 5, 4, 40, 5);
    for (int32_t y = 4; y <= 40; y++)
      for (int32_t c = 5; c < 10; c++)
        ASSERT_EQ(screen32[size_t(y * W + c)], R_LightColor32(basepalette32[Texel(y)] & 0xFFFFFF, light, false));
  }
  // Each light member scales only its channels by the light column.
  std::array<uint32_t, 256> factors;
  for (int i = 0; i < 256; i++) factors[size_t(i)] = 0x8000 + uint32_t(i) * 0x300;
  dc_source32 = factors.data();
  const struct {
    drawfunc_t f;
    uint32_t mask;
  } lights[] = {{R_DrawBatchLightColumn32, 0xFFFFFF}, {R_DrawBatchLightColumn32Bit2, 0xFF0000},
                {R_DrawBatchLightColumn32Bit3, 0x00FF00}, {R_DrawBatchLightColumn32Bit4, 0x0000FF},
                {R_DrawBatchLightColumn32Bit5, 0xFFFF00}};
  for (const auto& l : lights) {
    const std::vector<uint32_t> before = screen32;
    Column(l.f, 20, 4, 40, 4);
    for (int32_t y = 4; y <= 40; y++) {
      // The light column has 256 entries, so the position wraps at 255 here and not at 127 as in
      // Texel.
      const uint32_t f = factors[size_t(((dc_texturemid + (y - centery) * dc_iscale) >> 16) & 255)];
      for (int32_t c = 20; c < 24; c++) {
        const uint32_t b = before[size_t(y * W + c)];
        uint32_t want = 0;
        for (int ch = 0; ch < 3; ch++) {
          const uint32_t v = (b >> (8 * ch)) & 255;
          // At row 32 entry 20 applies, with the factor 0x8000 + 20 * 0x300 = 0xBC00, so a channel
          // of 200 becomes 200 * 0xBC00 >> 16 = 146. Channels outside the mask keep their old
          // value.
          want |= (((l.mask >> (8 * ch)) & 255) ? std::min<uint32_t>(255, (v * f) >> 16) : v) << (8 * ch);
        }
        ASSERT_EQ(screen32[size_t(y * W + c)], want) << std::hex << l.mask << " " << y;
      }
    }
    screen32 = before;
  }
  R_ShutDownPrecalc();
}

}  // namespace
