// The 32-bit wall batches: every batch drawer against drawing each column
// alone, the pixel and texel-row rules, the choice of drawer, and the
// queue's batching, records and worker count.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "renderer/drawers/r_workrange.h"
#include "renderer/r_stages.h"
#include "renderer/walls32/r_wall32.h"
#include "support/drawers.h"

using namespace testsupport;

namespace {

constexpr int32_t W = 24, H = 40;

// A frame of W x H whose screen height (the rows the drawers clamp to) is
// the view's, restored afterwards.
struct batchframe_t {
  DrawerFrame frame{W, H};
  int32_t savedheight = soft_screenheight;
  batchframe_t() { soft_screenheight = H; }
  ~batchframe_t() { soft_screenheight = savedheight; }
};

// One column alone: its rows on the screen, each row's fraction computed
// afresh, the row count of the batch (column 0's factor), the lighting of
// the batch (column 0's sign) with the column's own light and fog.
void Reference(const wallcolumnbatch32_t& b, int32_t base, DrawerFrame& f) {
  const int32_t k0 = std::max(b.columns[0].heightfactor, 0);
  const uint32_t rows = uint32_t(base ? base : b.texheight) << k0;
  const bool grey = b.columns[0].light32 < 0;
  for (int32_t i = 0; i < b.count; i++) {
    const auto& c = b.columns[i];
    const int32_t k = std::max(c.heightfactor, 0);
    for (int32_t y = std::max(c.yl, 0); y <= std::min(c.yh, H - 1); y++) {
      const uint32_t frac = (uint32_t(y - centery) * uint32_t(c.iscale) + uint32_t(c.texturemid)) << k;
      const uint32_t t = c.source[(frac >> 16) % rows];
      f.p32(b.columns[0].x + i, y) = R_LightColor32(t, grey ? -1 : c.light32, c.fog != 0);
    }
  }
}

TEST(WallBatch32, EveryMemberDrawsWhatItsColumnsDrawAlone) {
  batchframe_t bf;
  std::mt19937 rng(7);
  // Height class, record height, and the factors the class meets.
  const struct {
    int32_t base, height, maxk;
  } classes[] = {{128, 128, 3}, {256, 256, 2}, {512, 512, 1}, {0, 64, 1},
                 {0, 96, 2},    {0, 100, 0},   {0, 1024, 0}, {0, 2048, 0}};
  std::vector<std::vector<uint32_t>> texels(8);
  for (int trial = 0; trial < 25; trial++)
    for (const auto& cl : classes)
      for (int32_t k = 0; k <= cl.maxk; k++)
        for (int32_t n = 1; n <= 8; n++) {
          wallcolumnbatch32_t b{};
          b.count = n;
          b.texheight = cl.height;
          const bool grey = rng() % 4 == 0;
          const int32_t x0 = int32_t(rng() % uint32_t(W - n + 1));
          for (int32_t i = 0; i < n; i++) {
            std::vector<uint32_t>& t = texels[size_t(i)];
            t.resize((size_t(cl.height) << k) + 1);
            for (uint32_t& v : t) v = uint32_t(rng());  // the top byte too
            auto& c = b.columns[i];
            c.source = t.data();
            c.heightfactor = k;
            c.x = x0 + i;
            c.yl = int32_t(rng() % (H + 30)) - 15;
            c.yh = rng() % 5 == 0 ? c.yl - 1 - int32_t(rng() % 4) : int32_t(rng() % (H + 30)) - 15;
            if (rng() % 2) {
              // Mostly overlapping rows, as neighbouring columns of a wall have.
              c.yl = 3 + int32_t(rng() % 4) - 2 * (i % 2);
              c.yh = H - 4 - int32_t(rng() % 4) + (i % 3);
            }
            c.iscale = fixed_t(0x800 + rng() % 0x40000);
            c.texturemid = fixed_t(rng());
            c.light32 = grey ? -1 : int32_t(rng() % 0x14000);
            c.fog = uint8_t(rng() % 2);
          }
          // Columns after the first keep x values the drawers do not read.
          for (int32_t i = 1; i < n; i++) b.columns[i].x = int32_t(rng() % 1000);
          const wallcolumnbatch32_t before = b;
          bf.frame.Clear();
          R_WallBatchDrawer32(cl.height, n)(b);
          const std::vector<uint32_t> got = bf.frame.all32();
          bf.frame.Clear();
          for (int32_t i = 1; i < n; i++) b.columns[i].x = b.columns[0].x + i;
          Reference(before, cl.base, bf.frame);
          const char* name = R_WallBatchDrawerName32(R_WallBatchDrawer32(cl.height, n));
          ASSERT_EQ(got, bf.frame.all32()) << name << " k " << k << " trial " << trial;
          // One column keeps its rows clamped to the screen; wider batches
          // leave the record as it was.
          for (int32_t i = 0; i < n; i++) {
            const auto &now = b.columns[i], &was = before.columns[i];
            EXPECT_EQ(now.yl, n == 1 ? std::clamp(was.yl, 0, H - 1) : was.yl) << name;
            EXPECT_EQ(now.yh, n == 1 ? std::clamp(was.yh, 0, H - 1) : was.yh) << name;
          }
        }
}

// One pixel of a one-column batch at the centre row.
uint32_t Pixel(uint32_t texel, int32_t light, bool fog) {
  batchframe_t bf;
  std::vector<uint32_t> t(129, texel);
  wallcolumnbatch32_t b{};
  b.count = 1;
  b.texheight = 128;
  b.columns[0] = {t.data(), 0, centery, centery, 3, FRACUNIT, 0, light, uint8_t(fog)};
  R_DrawWallBatch32(b);
  EXPECT_EQ(b.count, 0);
  return bf.frame.p32(3, centery);
}

TEST(WallBatch32, TexelsAreLitPerChannelFoggedOrInverseGrey) {
  const struct {
    uint32_t texel;
    int32_t light;
    bool fog;
    uint32_t pixel;
  } cases[] = {
      {0x00FF8040, 0x8000, false, 0x007F4020}, {0x00FF8040, 0x8000, true, 0x00BF8060},
      {0xFFFF8040, 0x8000, false, 0x007F4020},  // the top byte never shows
      {0x00FFFFFF, 65535, false, 0x00FEFEFE},  {0x00FFFFFF, 65536, false, 0x00FEFEFE},
      {0x00123456, 255, false, 0x00000000},    {0x00123456, 255, true, 0x00FFFFFF},
      {0x00FFFFFF, -1, false, 0x00808080},     {0x00000000, -1, true, 0x00FFFFFF},
      {0xFF000000, -1, false, 0x00FFFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Pixel(c.texel, c.light, c.fog), c.pixel) << std::hex << c.texel << " " << c.light << " " << c.fog;
}

// The texels of the first rows from the centre row down, at inverse scale
// 1.0: masked for the power-of-two row counts, the unsigned row modulo the
// row count for the rest.
TEST(WallBatch32, RowsWrapByMaskOrByTheUnsignedRowModuloTheCount) {
  const struct {
    int32_t height, k;
    fixed_t mid;
    std::vector<uint32_t> rows;
  } cases[] = {
      {128, 0, -FRACUNIT, {127, 0, 1}},   {256, 0, -FRACUNIT, {255, 0}},
      {128, 1, 5 * FRACUNIT, {10, 12, 14}}, {512, 0, 510 * FRACUNIT, {510, 511, 0, 1}},
      {512, 1, -FRACUNIT, {1022, 0}},     {100, 0, -FRACUNIT, {35, 0}},
      {96, 2, 0, {0, 4, 8}},              {64, 1, -FRACUNIT, {126, 0}},
  };
  for (const auto& c : cases)
    for (int32_t n : {1, 3}) {
      batchframe_t bf;
      std::vector<uint32_t> t((size_t(c.height) << c.k) + 1);
      for (size_t i = 0; i < t.size(); i++) t[i] = uint32_t(i);
      wallcolumnbatch32_t b{};
      b.count = n;
      b.texheight = c.height;
      for (int32_t i = 0; i < n; i++) b.columns[i] = {t.data(), c.k, H - 1, centery, 2 + i, FRACUNIT, c.mid, -1, 0};
      R_DrawWallBatch32(b);
      for (size_t r = 0; r < c.rows.size(); r++) {
        const uint32_t want = c.rows[r] % uint32_t(t.size() - 1);
        EXPECT_EQ(bf.frame.p32(2, centery + int32_t(r)), R_LightColor32(want, -1, false))
            << c.height << " k " << c.k << " row " << r << " n " << n;
      }
    }
}

TEST(WallBatch32, HeightsChooseTheirClassAndCountsTheirMember) {
  const struct {
    int32_t height, n;
    const char* name;
  } cases[] = {
      {128, 1, "R_DrawWallBatch32_128_1"}, {256, 8, "R_DrawWallBatch32_256_8"},
      {512, 5, "R_DrawWallBatch32_512_5"}, {64, 3, "R_DrawWallBatch32_Other_3"},
      {1024, 2, "R_DrawWallBatch32_Other_2"},
  };
  for (const auto& c : cases) EXPECT_STREQ(R_WallBatchDrawerName32(R_WallBatchDrawer32(c.height, c.n)), c.name);
  EXPECT_EQ(R_WallBatchDrawer32(128, 0), nullptr);
  EXPECT_EQ(R_WallBatchDrawer32(128, 9), nullptr);
}

// Degenerate records draw nothing: count 0, and a height of 0 rows.
TEST(WallBatch32, EmptyRecordsAndZeroHeightsDrawNothing) {
  batchframe_t bf;
  std::vector<uint32_t> t(129, 0x00FFFFFF);
  for (const int32_t height : {128, 0}) {
    wallcolumnbatch32_t b{};
    b.count = height ? 0 : 2;
    b.texheight = height;
    b.columns[0] = b.columns[1] = {t.data(), 0, H - 1, 0, 0, FRACUNIT, 0, 0x10000, 0};
    R_DrawWallBatch32(b);
    EXPECT_EQ(b.count, 0);
  }
  EXPECT_EQ(std::count(bf.frame.all32().begin(), bf.frame.all32().end(), SENTINEL32),
            std::ptrdiff_t(bf.frame.all32().size()));
}

// The queue: columns are set in the column state, stored, and the state
// poisoned at once, so a record that read the globals late shows.
class WallQueue32 : public ::testing::Test {
 protected:
  void SetUp() override {
    savedmt = usemultithread;
    savedforce = force_numwallrenderingthreads_32bit;
    savedcpus = numcpus;
    for (uint32_t& t : texels) t = uint32_t(&t - texels) * 0x010203u;
  }
  void TearDown() override {
    R_WaitWallsRenderThreads32();
    usemultithread = savedmt;
    force_numwallrenderingthreads_32bit = savedforce;
    numcpus = savedcpus;
  }
  void Store(int32_t slot, int32_t x, int32_t height, int32_t yl = 5, int32_t yh = 30, int32_t light = 0x9000,
             bool fog = false) {
    dc_x = x;
    dc_texheight = height;
    dc_yl = yl;
    dc_yh = yh;
    dc_source32 = texels;
    dc_heightfactor = 0;
    dc_iscale = FRACUNIT / 2 + x * 100;
    dc_texturemid = 7 * FRACUNIT;
    dc_light32 = light;
    dc_fog = fog;
    R_StoreWallColumn32(wallcolumnslots32[slot]);
    dc_source32 = nullptr;
    dc_x = dc_yl = dc_yh = dc_light32 = -1000;
    dc_iscale = dc_texturemid = 0x7FFFFFFF;
  }
  uint32_t texels[1025];
  bool savedmt = false;
  int32_t savedforce = 0, savedcpus = 1;
};

TEST_F(WallQueue32, BatchesCloseOnAGapAHeightChangeAndTheEighthColumn) {
  batchframe_t bf;
  usemultithread = true;
  R_ClearWallsCache32();
  const wallcolumnbatch32_t* first = wallcolumnslots32[0];
  const wallcolumnbatch32_t* lower = wallcolumnslots32[1];
  // An empty flush appends nothing.
  R_FlushWallColumn32(wallcolumnslots32[0]);
  EXPECT_EQ(R_NumWallBatches32(), 6);
  EXPECT_EQ(wallcolumnslots32[0], first);
  Store(0, 0, 128);
  Store(0, 1, 128, 5, 30, 0x3000, true);  // another light and fog continue the batch
  Store(0, 2, 128);
  Store(0, 4, 128);                                   // gap: closes 0..2
  Store(0, 5, 256);                                   // height: closes 4
  for (int32_t x = 6; x < 13; x++) Store(0, x, 256);  // 5..12: eight, closed at once
  Store(0, 13, 256);
  R_FlushWallColumn32(wallcolumnslots32[0]);
  EXPECT_EQ(wallcolumnslots32[1], lower);
  const int32_t counts[] = {3, 1, 8, 1};
  const int32_t indexes[] = {0, 6, 7, 8};
  ASSERT_EQ(R_NumWallBatches32(), 10);
  for (size_t i = 0; i < std::size(counts); i++) {
    const wallcolumnbatch32_t& b = R_WallBatch32(indexes[i]);
    EXPECT_EQ(b.count, counts[i]) << i;
    EXPECT_EQ(b.texheight, i == 0 || i == 1 ? 128 : 256) << i;
    for (int32_t c = 1; c < b.count; c++) EXPECT_EQ(b.columns[c].x, b.columns[0].x + c);
  }
  const auto& c1 = R_WallBatch32(0).columns[1];
  EXPECT_EQ(c1.source, texels);
  EXPECT_EQ(c1.light32, 0x3000);
  EXPECT_EQ(c1.fog, 1);
  EXPECT_EQ(c1.iscale, FRACUNIT / 2 + 100);
  EXPECT_EQ(R_WallBatch32(8).columns[0].x, 13);
  // The queued frame is the frame drawn at once.
  R_RenderMultiThreadWalls32();
  R_WaitWallsRenderThreads32();
  for (int32_t i = 0; i < R_NumWallBatches32(); i++) EXPECT_EQ(R_WallBatch32(i).count, 0) << i;
  const std::vector<uint32_t> threaded = bf.frame.all32();
  bf.frame.Clear();
  usemultithread = false;
  R_ClearWallsCache32();
  Store(0, 0, 128);
  Store(0, 1, 128, 5, 30, 0x3000, true);
  Store(0, 2, 128);
  Store(0, 4, 128);
  for (int32_t x = 5; x < 14; x++) Store(0, x, 256);
  // Without threads the eighth column drew its batch and emptied it.
  EXPECT_EQ(wallcolumnslots32[0]->count, 1);
  R_FlushWallColumn32(wallcolumnslots32[0]);
  EXPECT_EQ(wallcolumnslots32[0]->count, 0);
  EXPECT_EQ(R_NumWallBatches32(), 6);
  EXPECT_EQ(bf.frame.all32(), threaded);
  EXPECT_NE(bf.frame.p32(13, 20), SENTINEL32);
}

// Reserved records left with columns (a frame that was not drawn to its
// end) are emptied by the next clear.
TEST_F(WallQueue32, AClearEmptiesTheReservedRecords) {
  usemultithread = true;
  R_ClearWallsCache32();
  Store(2, 3, 128);
  ASSERT_EQ(wallcolumnslots32[2]->count, 1);
  R_ClearWallsCache32();
  for (int32_t i = 0; i < 6; i++) EXPECT_EQ(R_WallBatch32(i).count, 0) << i;
}

TEST_F(WallQueue32, TheWorkerCountFollowsTheSettingAndTheProcessors) {
  const struct {
    int32_t force, cpus, workers, settingafter;
  } cases[] = {
      {300, 4, 256, 256},
      {2, 4, 2, 2},
      {0, 4, 3, 0},  // 0: the start-up count
      {0, 1, 1, 0},
  };
  batchframe_t bf;
  usemultithread = true;
  for (const auto& c : cases) {
    numcpus = c.cpus;
    force_numwallrenderingthreads_32bit = c.force == 300 ? 300 : 0;
    R_ShutDownWallsCache32();
    R_InitWallsCache32();
    EXPECT_EQ(R_InitWallThreads32(), c.force == 300 ? 256 : std::max(c.cpus - 1, 1));
    EXPECT_EQ(force_numwallrenderingthreads_32bit, c.force == 300 ? 300 : 0);  // left as set
    force_numwallrenderingthreads_32bit = c.force;
    R_ClearWallsCache32();
    Store(0, 1, 128);
    R_FlushWallColumn32(wallcolumnslots32[0]);
    R_RenderMultiThreadWalls32();
    R_WaitWallsRenderThreads32();
    EXPECT_EQ(R_NumWallThreads32(), c.workers) << c.force << " " << c.cpus;
    EXPECT_EQ(force_numwallrenderingthreads_32bit, c.settingafter);
    for (int32_t i = 0; i < R_NumWallBatches32(); i++) EXPECT_EQ(R_WallBatch32(i).count, 0);
    EXPECT_NE(bf.frame.p32(1, 10), SENTINEL32);
    bf.frame.Clear();
  }
  R_ShutDownWallsCache32();
  EXPECT_EQ(R_NumWallThreads32(), 0);
}

// A thief on its own: a range with seven records left gives up its top
// three, one with six is passed over, and its own finished range ends the
// walk.
TEST(WallWorkers32, ThievesTakeTheUpperHalfOfRangesWithSevenOrMoreLeft) {
  workrange_t ring[3];
  for (int32_t i = 0; i < 3; i++) ring[i].next = &ring[(i + 1) % 3];
  ring[0].span = R_PackWorkRange(5, 4);   // the thief's, done
  ring[1].span = R_PackWorkRange(10, 15);  // six left
  ring[2].span = R_PackWorkRange(20, 26);  // seven left
  std::vector<int32_t> taken;
  R_WorkStealRanges(&ring[0], 3, [&](int32_t i) { taken.push_back(i); });
  EXPECT_EQ(taken, (std::vector<int32_t>{24, 25, 26}));
  EXPECT_EQ(ring[1].span.load(), R_PackWorkRange(10, 15));
  EXPECT_EQ(ring[2].span.load(), R_PackWorkRange(20, 23));
}

}  // namespace
