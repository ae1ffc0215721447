// The flat span queue, the batched sky columns, the batched masked columns
// and the expanded column cache of the 8-bit frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "renderer/drawers/r_flatqueue8.h"
#include "renderer/drawers/r_maskedbatch.h"
#include "renderer/drawers/r_skybatch.h"
#include "renderer/r_blend.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_precalc.h"
#include "renderer/r_stages.h"
#include "resources/v_palette.h"
#include "support/drawers.h"

using namespace testsupport;

namespace {

class Queues8 : public ::testing::Test {
 protected:
  void SetUp() override {
    savedcpus = numcpus;
    savedheight = soft_screenheight;
    savedmt = usemultithread;
    soft_screenheight = frame.height();
    for (size_t i = 0; i < flat.size(); i++) flat[i] = uint8_t(i * 7 + i / 64);
    for (int i = 0; i < 256; i++) colormap[size_t(i)] = uint8_t(i ^ 0x55);
  }
  void TearDown() override {
    numcpus = savedcpus;
    soft_screenheight = savedheight;
    usemultithread = savedmt;
  }
  void Span(int32_t y, int32_t x1, int32_t x2, itemdrawfunc_t drawer, fixed_t xfrac = 0) {
    ds_source = flat.data();
    ds_colormap = colormap.data();
    ds_y = y;
    ds_x1 = x1;
    ds_x2 = x2;
    ds_xfrac = xfrac;
    ds_yfrac = 3 * FRACUNIT;
    ds_xstep = 0x18000;
    ds_ystep = 0x4000;
    ds_ripple = nullptr;
    ds_size = 0;
    ds_lumpsizecode = 0;
    queuedspanfunc = drawer;
  }
  void Poison() {
    ds_source = nullptr;
    ds_colormap = nullptr;
    ds_y = ds_x1 = ds_x2 = -1000;
    dc_source = nullptr;
    dc_colormap = nullptr;
    dc_x = dc_yl = dc_yh = -1000;
  }
  DrawerFrame frame{64, 48};
  std::vector<uint8_t> flat = std::vector<uint8_t>(4096), colormap = std::vector<uint8_t>(256);
  int32_t savedcpus = 1, savedheight = 200;
  bool savedmt = false;
};

// Each queued drawer draws what its serial drawer draws; one span with four
// processors runs on the caller; x1 = x2 is one pixel, a span of four at the
// low levels is one group of three and one pixel.
TEST_F(Queues8, QueuedSpansDrawWhatTheSerialDrawersDraw) {
  const struct {
    itemdrawfunc_t queued;
    drawfunc_t serial;
    int32_t x1, x2;
  } cases[] = {
      {R_DrawQueuedSpanMedium, R_DrawSpanMedium, 3, 40}, {R_DrawQueuedSpanLow, R_DrawSpanLow, 3, 6},
      {R_DrawQueuedSpanMedium, R_DrawSpanMedium, 9, 9},  {R_DrawQueuedSpanLow, R_DrawSpanLow, 9, 9},
      {R_DrawQueuedRippleSpanMedium, R_DrawRippleSpanMedium, 0, 63},
  };
  numcpus = 4;
  usemultithread = true;
  for (const auto& c : cases) {
    frame.Clear();
    Span(7, c.x1, c.x2, c.queued);
    c.serial();
    const std::vector<uint8_t> serial = frame.all8();
    frame.Clear();
    Span(7, c.x1, c.x2, c.queued);
    R_StoreSpan8();
    Poison();
    EXPECT_EQ(R_NumFlatSpans8(), 1);
    R_RenderMultiThreadFlats8();
    EXPECT_EQ(R_NumFlatSpans8(), 0);
    EXPECT_EQ(frame.all8(), serial) << R_ItemDrawerName(c.queued) << " " << c.x1 << ".." << c.x2;
    int32_t written = 0;
    for (int32_t x = 0; x < frame.width(); x++) written += frame.p8(x, 7) != SENTINEL8;
    EXPECT_EQ(written, c.x2 - c.x1 + 1);
  }
  // A backwards span is not queued.
  Span(7, 10, 9, R_DrawQueuedSpanMedium);
  R_StoreSpan8();
  EXPECT_EQ(R_NumFlatSpans8(), 0);
  // With the setting turned off since the drawer set was made, a span is
  // drawn at once: no frame would draw the queue.
  usemultithread = false;
  frame.Clear();
  Span(7, 3, 40, R_DrawQueuedSpanMedium);
  R_StoreSpan8();
  EXPECT_EQ(R_NumFlatSpans8(), 0);
  EXPECT_NE(frame.p8(40, 7), SENTINEL8);
}

// Many spans over many jobs in ranges, and the band mode keeping the order
// of overlapping spans within a row, with more jobs than rows too.
TEST_F(Queues8, RangesDrawEverySpanAndBandsKeepTheirOrder) {
  numcpus = 8;
  usemultithread = true;
  for (int32_t y = 0; y < frame.height(); y++)
    for (int32_t x = 0; x < 64; x += 8) {
      Span(y, x, x + 7, R_DrawQueuedSpanMedium, x * FRACUNIT);
      R_StoreSpan8();
    }
  R_RenderMultiThreadFlats8();
  for (int32_t y = 0; y < frame.height(); y++)
    for (int32_t x = 0; x < 64; x++) ASSERT_NE(frame.p8(x, y), SENTINEL8) << x << "," << y;
  const std::vector<uint8_t> want = [&] {
    frame.Clear();
    Span(5, 0, 20, R_DrawQueuedSpanMedium);
    R_DrawSpanMedium();
    Span(5, 10, 30, R_DrawQueuedSpanMedium, 40 * FRACUNIT);
    R_DrawSpanMedium();
    return frame.all8();
  }();
  for (const int32_t cpus : {8, 64}) {
    numcpus = cpus;
    const int32_t savedview = viewheight;
    if (cpus == 64) viewheight = 10;  // more jobs (16) than rows
    frame.Clear();
    Span(5, 0, 20, R_DrawQueuedSpanMedium);
    R_StoreSpan8();
    Span(5, 10, 30, R_DrawQueuedSpanMedium, 40 * FRACUNIT);
    R_StoreSpan8();
    Poison();
    R_RenderMultiThreadFlatsByRows8();
    viewheight = savedview;
    EXPECT_EQ(frame.all8(), want) << cpus;
    EXPECT_EQ(R_NumFlatSpans8(), 0);
  }
}

TEST_F(Queues8, EightSkyColumnsDrawAsEightSingleColumns) {
  const drawfunc_t savedsky = skycolfunc;
  skycolfunc = R_DrawSkyColumnMedium;
  dc_iscale = 0x12000;
  dc_texturemid = 100 * FRACUNIT;  // reads mirrored rows past 127
  const auto store = [&](int32_t x, int32_t yl, int32_t yh) {
    dc_source = flat.data() + x * 64;
    dc_x = x;
    dc_yl = yl;
    dc_yh = yh;
    R_StoreSkyColumn8();
  };
  const int32_t rows[9][2] = {{3, 40}, {5, 20}, {0, 47}, {25, 30}, {10, 12}, {2, 44}, {8, 8}, {1, 46}, {4, 9}};
  for (const bool batched : {false, true}) {
    frame.Clear();
    for (int32_t i = 0; i < 9; i++) {
      if (batched) {
        store(10 + i, rows[i][0], rows[i][1]);
        EXPECT_EQ(R_NumSkyColumns8(), i < 7 ? i + 1 : (i == 7 ? 0 : 1));
      } else {
        dc_source = flat.data() + (10 + i) * 64;
        dc_x = 10 + i;
        dc_yl = rows[i][0];
        dc_yh = rows[i][1];
        R_DrawSkyColumnMedium();
      }
    }
    if (batched) {
      // A gap flushes the short run singly and leaves the column state.
      store(30, 2, 3);
      EXPECT_EQ(R_NumSkyColumns8(), 1);
      dc_x = 99;
      R_FlushSkyColumns8();
      EXPECT_EQ(R_NumSkyColumns8(), 0);
      EXPECT_EQ(dc_x, 99);
    }
    static std::vector<uint8_t> singles;
    if (!batched) {
      singles = frame.all8();
    } else {
      frame.p8(30, 2) = frame.p8(30, 3) = SENTINEL8;
      EXPECT_EQ(frame.all8(), singles);
    }
  }
  skycolfunc = savedsky;
}

// The 32-bit queue at height factor 1 (the mirror point is row 255), with
// the plain sky columns of levels 3 and 4 and the filtered ones of level 5.
TEST_F(Queues8, EightSkyColumnsOf32BitsDrawAsEightSingleColumns) {
  const drawfunc_t savedsky = skycolfunc;
  std::vector<uint32_t> texels(8 * 257);
  for (size_t i = 0; i < texels.size(); i++) texels[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  dc_heightfactor = 1;
  dc_iscale = 0x15000;
  dc_texturemid = 200 * FRACUNIT;
  for (const drawfunc_t drawer : {R_DrawSkyColumn32, R_DrawSkyColumnUltra}) {
    skycolfunc = drawer;
    std::vector<uint32_t> singles;
    for (const bool batched : {false, true}) {
      frame.Clear();
      for (int32_t i = 0; i < 8; i++) {
        dc_source32 = texels.data() + 257 * i;
        dc_x = 20 + i;
        dc_yl = (i * 5) % 11;
        dc_yh = 47 - (i * 3) % 7;
        batched ? R_StoreSkyColumn32() : drawer();
      }
      EXPECT_EQ(R_NumSkyColumns32(), 0);
      if (!batched)
        singles = frame.all32();
      else
        EXPECT_EQ(frame.all32(), singles) << (drawer == R_DrawSkyColumnUltra ? "filtered" : "plain");
    }
  }
  dc_heightfactor = 0;
  skycolfunc = savedsky;
}

// Runs queue only for sprites wider than 65 columns; the queued drawers
// draw what the serial batched drawers draw; the job count.
TEST_F(Queues8, MaskedRunsDrawWhatTheBatchDrawersDraw) {
  const struct {
    itemdrawfunc_t queued;
    drawfunc_t serial;
  } cases[] = {{R_DrawMaskedBatchItemLow, R_DrawBatchColumnLow},
               {R_DrawMaskedBatchItemMedium, R_DrawBatchColumnMedium},
               {R_DrawMaskedAlphaBatchItem8, R_DrawBatchAlphaColumn}};
  std::vector<uint8_t> table(65536);
  for (size_t i = 0; i < table.size(); i++) table[i] = uint8_t((i >> 8) ^ (i & 255));
  alphatable8 = table.data();
  numcpus = 4;
  for (const auto& c : cases) {
    const auto set = [&] {
      dc_source = flat.data();
      dc_colormap = colormap.data();
      dc_x = 5;
      dc_yl = 4;
      dc_yh = 40;
      dc_batchcount = 9;
      dc_iscale = 0x9000;
      dc_texturemid = 2 * FRACUNIT;
    };
    frame.Clear();
    set();
    c.serial();
    const std::vector<uint8_t> serial = frame.all8();
    frame.Clear();
    R_BeginMaskedColumnQueue(c.queued, nullptr, table.data());
    for (int32_t x : {5, 20, 40}) {
      set();
      dc_x = x;
      R_QueueMaskedColumn();
      Poison();
    }
    EXPECT_EQ(R_NumMaskedColumns(), 3);
    R_RenderMaskedColumnBatches();
    EXPECT_EQ(R_NumMaskedColumns(), 0);
    for (int32_t y = 0; y < frame.height(); y++)
      for (int32_t x = 5; x < 14; x++) ASSERT_EQ(frame.p8(x, y), serial[size_t(&frame.p8(x, y) - frame.all8().data())]);
    EXPECT_EQ(frame.p8(44, 20), frame.p8(9, 20));
  }
  alphatable8 = nullptr;
  const struct {
    int32_t records, cpus, jobs;
  } jobs[] = {{3, 8, 3}, {100, 32, 16}, {5, 1, 1}};
  for (const auto& j : jobs) {
    numcpus = j.cpus;
    EXPECT_EQ(R_MaskedColumnJobs(j.records), j.jobs) << j.records << " " << j.cpus;
  }
}

// The 32-bit queued masked drawers against per-pixel references written
// from their rules, over runs of several columns and single columns: every
// pixel of the run's rows, the background blended per channel.
TEST_F(Queues8, MaskedRunsOf32BitsDrawTheirPerPixelReferences) {
  const bool ownprecalc = !precalclight[0][0];
  if (ownprecalc) R_InitPrecalc();
  std::vector<uint32_t> colors(256);
  for (size_t i = 0; i < colors.size(); i++) colors[i] = uint32_t(i * 0x9E3779B1u) & 0xFFFFFFu;
  uint32_t savedtable[256];
  std::copy(std::begin(colortable32), std::end(colortable32), savedtable);
  for (int i = 0; i < 256; i++) colortable32[i] = 0xFF000000u | (uint32_t(i * 0x01030507u) & 0xFFFFFFu);
  const auto channel = [](uint32_t c, int sh) { return int64_t((c >> sh) & 255); };
  const auto perchannel = [&](uint32_t s, uint32_t b, auto f) {
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8) out |= uint32_t(f(channel(s, sh), channel(b, sh))) << sh;
    return out;
  };
  const auto background = [](int32_t x, int32_t y) { return uint32_t(x * 0x0A0B0C + y * 0x030201) & 0xFFFFFFu; };
  enum style_t { LIT, ALPHA, ADD, SUB };
  const struct {
    itemdrawfunc_t drawer;
    style_t style;
    fixed_t alpha;
    int32_t light;
    bool fog;
    int32_t width;
  } cases[] = {
      {R_DrawMaskedBatchItem32, LIT, 0, 0x8000, false, 7},     {R_DrawMaskedBatchItem32, LIT, 0, 0x10000, true, 5},
      {R_DrawMaskedBatchItem32, LIT, 0, -1, false, 3},         {R_DrawMaskedColumnItem32, LIT, 0, 0x4321, true, 1},
      {R_DrawMaskedAlphaBatchItem32, ALPHA, 0x8000, 0, false, 6},
      {R_DrawMaskedAlphaBatchItem32, ALPHA, 0x10000, 0, false, 6},
      {R_DrawMaskedAlphaBatchItem32, ALPHA, 0x13333, 0, false, 2},
      {R_DrawMaskedAlphaBatchItem32, ALPHA, -5, 0, false, 2},  {R_DrawMaskedAdditiveBatchItem32, ADD, 0x6000, 0, false, 4},
      {R_DrawMaskedAdditiveBatchItem32, ADD, 0x10000, 0, false, 4},
      {R_DrawMaskedAdditiveBatchItem32, ADD, 0x28000, 0, false, 4},
      {R_DrawMaskedSubtractiveBatchItem32, SUB, 0x6000, 0, false, 4},
      {R_DrawMaskedSubtractiveBatchItem32, SUB, 0x10000, 0, false, 3},
  };
  numcpus = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " alpha " << c.alpha << " light " << c.light);
    frame.Clear();
    for (int32_t y = 0; y < frame.height(); y++)
      for (int32_t x = 0; x < frame.width(); x++) frame.p32(x, y) = background(x, y);
    R_BeginMaskedColumnQueue(c.width > 1 ? c.drawer : nullptr, c.width > 1 ? nullptr : c.drawer, nullptr);
    const int32_t xs[] = {2, 20, 40};
    for (int32_t i = 0; i < 3; i++) {
      dc_source = flat.data() + 64 * i;
      dc_colormap32 = colors.data();
      dc_light32 = c.light;
      dc_fog = c.fog;
      dc_alpha = c.alpha;
      dc_x = xs[i];
      dc_yl = 3 + i;
      dc_yh = i == 2 ? 1 : 44 - i;  // the last record has no rows
      dc_batchcount = c.width;
      dc_iscale = 0x9000 + 0x1000 * i;
      dc_texturemid = 2 * FRACUNIT;
      R_QueueMaskedColumn();
      Poison();
      dc_light32 = 12345;
      dc_colormap32 = nullptr;
      dc_alpha = 7;
    }
    R_RenderMaskedColumnBatches();
    for (int32_t i = 0; i < 3; i++) {
      const uint8_t* source = flat.data() + 64 * i;
      const int32_t yl = 3 + i, yh = i == 2 ? 1 : 44 - i;
      const fixed_t iscale = 0x9000 + 0x1000 * i;
      for (int32_t y = 0; y < frame.height(); y++)
        for (int32_t x = xs[i] - 1; x <= xs[i] + c.width; x++) {
          const uint32_t b = background(x, y);
          uint32_t want = b;
          if (x >= xs[i] && x < xs[i] + c.width && y >= yl && y <= yh) {
            const uint8_t texel = source[((2 * FRACUNIT + (y - centery) * iscale) >> FRACBITS) & 127];
            const uint32_t s = colors[texel];
            const int64_t a = std::clamp<int64_t>(c.alpha, 0, 0xFFFF);
            const auto scaled = [&](int64_t v) { return c.alpha >= 0x10000 ? v : (v * a) >> 16; };
            switch (c.style) {
              case LIT: {
                const uint32_t t = colortable32[texel] & 0xFFFFFFu;
                if (c.light < 0) {
                  want = greytable32[channel(t, 0) + channel(t, 8) + channel(t, 16)];
                } else {
                  const uint32_t *bl, *gr, *rd;
                  R_GetPrecalcTables32(c.light, bl, gr, rd, c.fog);
                  want = bl[channel(t, 0)] + gr[channel(t, 8)] + rd[channel(t, 16)];
                }
                break;
              }
              case ALPHA:
                want = perchannel(s, b, [&](int64_t sc, int64_t bc) { return (a * sc + (0xFFFF - a) * bc) >> 16; });
                break;
              case ADD:
                want = perchannel(s, b, [&](int64_t sc, int64_t bc) { return std::min<int64_t>(255, scaled(sc) + bc); });
                break;
              case SUB:
                want = perchannel(s, b, [&](int64_t sc, int64_t bc) { return std::max<int64_t>(0, bc - scaled(sc)); });
                break;
            }
          }
          ASSERT_EQ(frame.p32(x, y), want) << "record " << i << " x " << x << " y " << y;
        }
    }
  }
  std::copy(std::begin(savedtable), std::end(savedtable), colortable32);
  if (ownprecalc) R_ShutDownPrecalc();
}

// The expanded column cache on textures of single patches whose columns
// are lists of posts.
class ExpandedColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = textures;
    savednum = numtextures;
    for (int16_t h : {128, 64, 16, 72, 128, 128, 200}) {
      texture_t* t = new texture_t{};
      t->height = h;
      t->width = 8;
      textures.push_back(t);
      mine.push_back(t);
    }
    numtextures = int32_t(textures.size());
    base = savednum;
    R_ClearExpandedColumnCache();
  }
  void TearDown() override {
    R_EnableExpandedColumns();
    R_ClearExpandedColumnCache();
    Z_FreeTags(ZT_LEVEL, ZT_LEVEL);
    for (texture_t* t : mine) delete t;
    textures = saved;
    numtextures = savednum;
  }
  // A column of posts (delta, texels) ending in 255; the first texel.
  const uint8_t* Column(std::vector<uint8_t>& bytes, const std::vector<std::pair<int, std::vector<uint8_t>>>& posts) {
    bytes.clear();
    for (const auto& [delta, texels] : posts) {
      bytes.push_back(uint8_t(delta));
      bytes.push_back(uint8_t(texels.size()));
      bytes.push_back(0);
      bytes.insert(bytes.end(), texels.begin(), texels.end());
      bytes.push_back(0);
    }
    bytes.push_back(255);
    return bytes.data() + 3;
  }
  std::vector<texture_t*> saved, mine;
  int32_t savednum = 0, base = 0;
};

TEST_F(ExpandedColumns, LowTexturesTileTo128RowsAndTallOnesFillFromTheirPosts) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> ramp(64);
  for (size_t i = 0; i < ramp.size(); i++) ramp[i] = uint8_t(i + 1);
  // 128 rows, the switch off, composite columns: the source itself.
  const uint8_t* col = Column(bytes, {{0, ramp}});
  EXPECT_EQ(R_CacheExpandedColumn(col, base, 0, false, bytes.data() + bytes.size()), col);
  EXPECT_EQ(R_CacheExpandedColumn(col, base + 1, 0, true, nullptr), col);
  R_DisableExpandedColumns();
  EXPECT_EQ(R_CacheExpandedColumn(col, base + 1, 0, false, bytes.data() + bytes.size()), col);
  R_EnableExpandedColumns();
  // Heights that divide 128 tile to 128 rows; 72 keeps its 72 rows (the
  // drawers wrap at 72).
  const struct {
    int32_t texture, rows, copied;
  } tiled[] = {{1, 64, 128}, {2, 16, 128}, {3, 72, 72}};
  for (const auto& t : tiled) {
    const std::vector<uint8_t> post(ramp.begin(), ramp.begin() + std::min(t.rows, 64));
    col = Column(bytes, {{0, post}});
    const uint8_t* got = R_CacheExpandedColumn(col, base + t.texture, 3, false, bytes.data() + bytes.size());
    ASSERT_NE(got, col);
    for (int32_t r = 0; r < t.copied; r++) {
      const int32_t row = r % t.rows;
      ASSERT_EQ(got[r], row < 64 ? ramp[size_t(row)] : 0) << t.rows << " row " << r;
    }
    // The same copy on every later request.
    EXPECT_EQ(R_CacheExpandedColumn(col, base + t.texture, 3, false, bytes.data() + bytes.size()), got);
  }
  // A tall column: the second post's delta is not above the first's, so it
  // counts from the first post's top row (150 + 20 = 170); rows no post
  // covers are 0; posts are read no further than the lump's end.
  col = Column(bytes, {{150, {9, 9}}, {20, {7, 7, 7}}, {5, {1}}});
  const uint8_t* got = R_CacheExpandedColumn(col, base + 6, 1, false, bytes.data() + bytes.size() - 6);
  EXPECT_EQ(got[150], 9);
  EXPECT_EQ(got[151], 9);
  EXPECT_EQ(got[170], 7);
  EXPECT_EQ(got[172], 7);
  EXPECT_EQ(got[175], 0);  // the third post lies past the given end
  EXPECT_EQ(got[0], 0);
}

TEST_F(ExpandedColumns, SharedBucketsKeepTheirColumnsAndANewLevelRebuilds) {
  std::vector<uint8_t> a, b;
  // Textures base + 4 and base + 5, columns chosen so that texture + column
  // is the same: one bucket.
  const uint8_t* ca = Column(a, {{0, std::vector<uint8_t>(16, 11)}});
  const uint8_t* cb = Column(b, {{0, std::vector<uint8_t>(16, 22)}});
  mine[4]->height = 16;
  mine[5]->height = 16;
  const uint8_t* ga = R_CacheExpandedColumn(ca, base + 5, 2, false, a.data() + a.size());
  const uint8_t* gc = R_CacheExpandedColumn(cb, base + 4, 3, false, b.data() + b.size());
  EXPECT_EQ(ga[100], 11);
  EXPECT_EQ(gc[100], 22);
  EXPECT_EQ(R_CacheExpandedColumn(ca, base + 5, 2, false, a.data() + a.size()), ga);
  EXPECT_EQ(R_CacheExpandedColumn(cb, base + 4, 3, false, b.data() + b.size()), gc);
  // A new level: the blocks go and the first request builds a new copy.
  Z_FreeTags(ZT_LEVEL, ZT_LEVEL);
  R_ClearExpandedColumnCache();
  std::fill(b.begin() + 3, b.begin() + 19, uint8_t(33));
  const uint8_t* again = R_CacheExpandedColumn(cb, base + 4, 3, false, b.data() + b.size());
  EXPECT_EQ(again[100], 33);
}

}  // namespace
