// The 8-bit wall batches: every batch drawer against a per-pixel reference,
// the choice of drawer by height and count, and the queue's batching,
// records and worker count.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/r_stages.h"
#include "support/drawers.h"

using namespace testsupport;

namespace {

// Checks the wall batch code at two levels. The drawer tests fill a wallcolumnbatch8_t by hand,
// run the drawer picked for its height and count, and compare the frame with one computed pixel by
// pixel. The queue tests go through the dc_ globals instead: Store fills a slot, a flush closes
// its batch, and the workers draw the closed records between the render call and the wait. Frames
// and record counts are therefore read only after the wait. Drawing with usemultithread off
// supplies the frame that the threaded one must equal.
constexpr int32_t W = 40, H = 60;

// A frame of W x H with the screen height the multi-column drawers clamp
// to, restored afterwards.
struct batchframe_t {
  DrawerFrame frame{W, H};
  // Initialized before the constructor's body runs, so it holds the height from before H is set.
  // The destructor also runs when a failed ASSERT leaves the test early.
  int32_t savedheight = soft_screenheight;
  batchframe_t() { soft_screenheight = H; }
  ~batchframe_t() { soft_screenheight = savedheight; }
};

// Owns the bytes that a batch column only points to, so it has to outlive the drawing, and its
// vectors must have their final size before data() is taken.
struct texcolumn_t {
  std::vector<uint8_t> texels, colormap;
};

// The shift is unsigned, so rows run from 0 to 65535 and a negative fraction gives a high row, not
// a negative index. Row 65535 is 127 at height 128 (mask) and 15 at height 72 (65535 - 910 * 72).
uint32_t Row(int32_t height, uint32_t frac) {
  const uint32_t t = frac >> 16;
  return height == 128 || height == 256 || height == 512 ? t & uint32_t(height - 1) : t % uint32_t(height);
}

// Rows max(yl, 0) .. min(yh, H - 1) of each column, each row's fraction
// computed afresh.
void Reference(const wallcolumnbatch8_t& b, DrawerFrame& f) {
  for (int32_t i = 0; i < b.count; i++) {
    const auto& c = b.columns[i];
    for (int32_t y = std::max(c.yl, 0); y <= std::min(c.yh, H - 1); y++) {
      // Unsigned arithmetic lets rows above centery and large texturemid values wrap modulo 2^32,
      // where signed overflow would be undefined.
      const uint32_t frac = uint32_t(c.texturemid) + uint32_t(y - centery) * uint32_t(c.iscale);
      f.p8(c.x, y) = c.colormap[c.source[Row(b.texheight, frac)]];
    }
  }
}

// 60 trials of 7 heights and 8 counts make 3360 batches. The fixed seed repeats the same sequence
// on each run, so a reported trial can be reproduced.
TEST(WallBatch8, EveryMemberMatchesThePerPixelReference) {
  batchframe_t bf;
  std::mt19937 rng(42);
  const int32_t heights[] = {128, 256, 512, 72, 96, 64, 1024};
  std::vector<texcolumn_t> cols(8);
  for (int trial = 0; trial < 60; trial++)
    for (const int32_t height : heights)
      for (int32_t n = 1; n <= 8; n++) {
        wallcolumnbatch8_t b{};
        b.count = n;
        b.texheight = height;
        // At most W - n, so the last column, x0 + n - 1, is still inside the frame.
        const int32_t x0 = int32_t(rng() % uint32_t(W - n + 1));
        for (int32_t i = 0; i < n; i++) {
          // Resized before data() is taken below, since growing a vector can move its bytes.
          cols[size_t(i)].texels.resize(size_t(height));
          cols[size_t(i)].colormap.resize(256);
          for (uint8_t& t : cols[size_t(i)].texels) t = uint8_t(rng());
          for (uint8_t& t : cols[size_t(i)].colormap) t = uint8_t(rng() % 200);
          auto& c = b.columns[i];
          c.source = cols[size_t(i)].texels.data();
          c.colormap = cols[size_t(i)].colormap.data();
          c.x = x0 + i;
          // One column draws its rows as given: they stay on screen. Wider
          // batches get empty, negative and off-screen row ranges too.
          if (n == 1) {
            c.yl = int32_t(rng() % H);
            // Runs from yl - 1, an empty column, to H - 1. With yl = 59 the remainder is 0 or 1,
            // so yh is 58 or 59.
            c.yh = c.yl - 1 + int32_t(rng() % uint32_t(H - c.yl + 1));
          } else {
            // Both ends fall independently in -15..74 on a 60-row frame, so yh can also lie above
            // yl.
            c.yl = int32_t(rng() % (H + 30)) - 15;
            c.yh = int32_t(rng() % (H + 30)) - 15;
          }
          // Steps from 1/32 of a texel per row to just over 4, so both magnified and minified
          // columns occur.
          c.iscale = fixed_t(0x800 + rng() % 0x40000);
          c.texturemid = fixed_t(rng());
        }
        bf.frame.Clear();
        R_WallBatchDrawer8(height, n)(&b);
        const std::vector<uint8_t> got = bf.frame.all8();
        bf.frame.Clear();
        // Reads b after the drawer has run, so a drawer called directly has to leave the count and
        // columns as they were.
        Reference(b, bf.frame);
        ASSERT_EQ(got, bf.frame.all8()) << R_WallBatchDrawerName8(R_WallBatchDrawer8(height, n)) << " trial "
                                        << trial;
      }
}

TEST(WallBatch8, HeightsChooseTheirClassAndCountsTheirMember) {
  const struct {
    int32_t height, n;
    const char* name;
  } cases[] = {
      {128, 1, "R_DrawWallBatch8_128_1"}, {256, 8, "R_DrawWallBatch8_256_8"}, {512, 5, "R_DrawWallBatch8_512_5"},
      {64, 3, "R_DrawWallBatch8_Any_3"},  {1024, 2, "R_DrawWallBatch8_Any_2"}, {96, 7, "R_DrawWallBatch8_Any_7"},
  };
  for (const auto& c : cases) EXPECT_STREQ(R_WallBatchDrawerName8(R_WallBatchDrawer8(c.height, c.n)), c.name);
  // Counts run from 1 to 8; either side of that range there is no drawer, and the result must not
  // be called.
  EXPECT_EQ(R_WallBatchDrawer8(128, 0), nullptr);
  EXPECT_EQ(R_WallBatchDrawer8(128, 9), nullptr);
}

// A fraction of -1.0 is texel row 65535 before the modulo: 63 of a 96-row
// texture, not 95.
TEST(WallBatch8, AnyHeightTakesTheUnsignedRowModuloTheHeight) {
  batchframe_t bf;
  std::vector<uint8_t> texels(96, 1), colormap(256);
  for (int i = 0; i < 256; i++) colormap[size_t(i)] = uint8_t(i);
  texels[63] = 63;
  texels[95] = 95;
  for (int32_t n : {1, 2}) {
    wallcolumnbatch8_t b{};
    b.count = n;
    b.texheight = 96;
    // At row centery the distance is 0, so the fraction is texturemid itself, 0xFFFF0000, whatever
    // the step.
    for (int32_t i = 0; i < n; i++) b.columns[i] = {texels.data(), colormap.data(), centery, centery, 4 + i, FRACUNIT, -FRACUNIT};
    R_DrawWallBatch8(&b);
    // Unlike the drawers called directly above, this entry point empties the batch once it is
    // drawn.
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(bf.frame.p8(4, centery), 63) << n;
  }
}

// The queue: columns are set in the column state, stored, and the state
// poisoned at once, so a record that read the globals late shows.
class WallQueue8 : public ::testing::Test {
 protected:
  void SetUp() override {
    savedmt = usemultithread;
    savedforce = force_numwallrenderingthreads_8bit;
    savedcpus = numcpus;
    for (uint8_t& t : texels) t = uint8_t(&t - texels);
    for (int i = 0; i < 256; i++) colormap[size_t(i)] = uint8_t(255 - i);
  }
  void TearDown() override {
    // Comes first because queued columns use the fixture's texels and colormap, which go away
    // after this.
    R_WaitWallsRenderThreads8();
    usemultithread = savedmt;
    force_numwallrenderingthreads_8bit = savedforce;
    numcpus = savedcpus;
  }
  void Store(int32_t slot, int32_t x, int32_t height, int32_t yl = 5, int32_t yh = 30) {
    dc_x = x;
    dc_texheight = height;
    dc_yl = yl;
    dc_yh = yh;
    dc_source = texels;
    dc_colormap = colormap.data();
    // The step depends on x, so neighbours sample different rows and a column drawn with another's
    // step shows up: x = 0 gives 32768, x = 13 gives 34068.
    dc_iscale = FRACUNIT / 2 + x * 100;
    dc_texturemid = 7 * FRACUNIT;
    // The slot is looked up on each call, because closing a batch moves it on to a new record.
    R_StoreWallColumn8(wallcolumnslots8[slot]);
    dc_source = nullptr;
    dc_colormap = nullptr;
    dc_x = dc_yl = dc_yh = -1000;
    dc_iscale = dc_texturemid = 0x7FFFFFFF;
  }
  uint8_t texels[1024];
  std::vector<uint8_t> colormap = std::vector<uint8_t>(256);
  bool savedmt = false;
  int32_t savedforce = 0, savedcpus = 1;
};

TEST_F(WallQueue8, BatchesCloseOnAGapAHeightChangeAndTheEighthColumn) {
  batchframe_t bf;
  usemultithread = true;
  R_ClearWallsCache8();
  const wallcolumnbatch8_t* first = wallcolumnslots8[0];
  // An empty flush appends nothing.
  R_FlushWallColumn8(wallcolumnslots8[0]);
  // A cleared queue already holds six reserved records, so the first one appended has index 6.
  EXPECT_EQ(R_NumWallBatches8(), 6);
  EXPECT_EQ(wallcolumnslots8[0], first);
  for (int32_t x = 0; x < 3; x++) Store(0, x, 128);
  Store(0, 4, 128);                                   // gap: closes 0..2
  Store(0, 5, 256);                                   // height: closes 4
  for (int32_t x = 6; x < 13; x++) Store(0, x, 256);  // 5..12: eight, closed at once
  Store(0, 13, 256);
  R_FlushWallColumn8(wallcolumnslots8[0]);
  const int32_t counts[] = {3, 1, 8, 1};
  // Slot 0 starts in record 0. The gap moves it to 6, the height change to 7, the eighth column to
  // 8 and the last flush to 9, which stays empty but makes the total 10.
  const int32_t indexes[] = {0, 6, 7, 8};
  ASSERT_EQ(R_NumWallBatches8(), 10);
  for (size_t i = 0; i < std::size(counts); i++) {
    const wallcolumnbatch8_t& b = R_WallBatch8(indexes[i]);
    EXPECT_EQ(b.count, counts[i]) << i;
    EXPECT_EQ(b.texheight, i == 0 || i == 1 ? 128 : 256) << i;
    for (int32_t c = 1; c < b.count; c++) EXPECT_EQ(b.columns[c].x, b.columns[0].x + c);
  }
  EXPECT_EQ(R_WallBatch8(8).columns[0].x, 13);
  // The queued frame is the frame drawn at once.
  R_RenderMultiThreadWalls8();
  R_WaitWallsRenderThreads8();
  for (int32_t i = 0; i < R_NumWallBatches8(); i++) EXPECT_EQ(R_WallBatch8(i).count, 0) << i;
  const std::vector<uint8_t> threaded = bf.frame.all8();
  bf.frame.Clear();
  usemultithread = false;
  for (int32_t x = 0; x < 3; x++) Store(0, x, 128);
  Store(0, 4, 128);
  for (int32_t x = 5; x < 14; x++) Store(0, x, 256);
  R_FlushWallColumn8(wallcolumnslots8[0]);
  EXPECT_EQ(wallcolumnslots8[0]->count, 0);
  EXPECT_EQ(bf.frame.all8(), threaded);
  // Column 13 is the last one stored, so two equally blank frames cannot pass.
  EXPECT_NE(bf.frame.p8(13, 20), SENTINEL8);
}

// A workers value of 0 in the table stands for the start-up count, one less than the processors
// but at least 1: 3 for four, 1 for one. A setting of 300 is cut to 256 and written back, while 15
// on four processors stands.
TEST_F(WallQueue8, TheWorkerCountFollowsTheSettingAndTheProcessors) {
  const struct {
    int32_t force, cpus, workers, settingafter;
  } cases[] = {
      {300, 4, 256, 256},
      {3, 4, 3, 3},
      {0, 4, 0, 0},  // 0: the start-up count
      {15, 4, 15, 15},
      {0, 1, 0, 0},
  };
  batchframe_t bf;
  usemultithread = true;
  for (const auto& c : cases) {
    numcpus = c.cpus;
    // Zero while the threads start, so that their number comes from the processors; the case's own
    // setting is applied to a pool already running.
    force_numwallrenderingthreads_8bit = 0;
    R_ShutDownWallsCache8();
    R_InitWallsCache8();
    const int32_t initial = std::max(c.cpus - 1, 1);
    EXPECT_EQ(R_InitWallThreads8(), initial);
    force_numwallrenderingthreads_8bit = c.force;
    R_ClearWallsCache8();
    Store(0, 1, 128);
    R_FlushWallColumn8(wallcolumnslots8[0]);
    R_RenderMultiThreadWalls8();
    R_WaitWallsRenderThreads8();
    EXPECT_EQ(R_NumWallThreads8(), c.workers ? c.workers : initial) << c.force << " " << c.cpus;
    EXPECT_EQ(force_numwallrenderingthreads_8bit, c.settingafter);
    // Every record drawn, the empty reserved ones too.
    for (int32_t i = 0; i < R_NumWallBatches8(); i++) EXPECT_EQ(R_WallBatch8(i).count, 0);
    EXPECT_NE(bf.frame.p8(1, 10), SENTINEL8);
    bf.frame.Clear();
  }
  R_ShutDownWallsCache8();
  EXPECT_EQ(R_NumWallThreads8(), 0);
}

// Thousands of records (one pixel each) over many workers: each drawn, the
// frame that of the serial drawing.
TEST_F(WallQueue8, ManyRecordsOnManyWorkersDrawTheSerialFrame) {
  batchframe_t bf;
  numcpus = 8;
  force_numwallrenderingthreads_8bit = 7;
  const auto fill = [&] {
    for (int pass = 0; pass < 50; pass++)
      for (int32_t x = 0; x < W; x++) Store(x % 3, x, x % 5 == 0 ? 96 : 128, pass, pass);
    // The last column of each slot is still open here; without the flush, columns 37 to 39 of row
    // 49 would be missing.
    for (int32_t s = 0; s < 3; s++) R_FlushWallColumn8(wallcolumnslots8[s]);
  };
  usemultithread = false;
  fill();
  const std::vector<uint8_t> serial = bf.frame.all8();
  bf.frame.Clear();
  usemultithread = true;
  for (int frame = 0; frame < 5; frame++) {
    R_ClearWallsCache8();
    fill();
    EXPECT_GT(R_NumWallBatches8(), 1000);
    R_RenderMultiThreadWalls8();
    R_WaitWallsRenderThreads8();
    ASSERT_EQ(bf.frame.all8(), serial) << frame;
  }
}

}  // namespace
