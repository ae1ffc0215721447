#include "renderer/drawers32/r_flatqueue32.h"

#include <gtest/gtest.h>

#include <vector>

#include "Base/i_system.h"
#include "renderer/r_detail.h"
#include "support/drawers.h"

namespace {

using testsupport::DrawerFrame;

// The records a recording drawer saw, in drawing order.
std::vector<int32_t> drawn;
void RecordY(const void* item) { drawn.push_back(static_cast<const flatspanitem32_t*>(item)->y); }

class FlatQueueTest : public testing::Test {
 protected:
  void SetUp() override {
    savedcpus = numcpus;
    savedqueued = queuedspanfunc;
    R_ShutDownFlatsCache32();
    R_InitFlatsCache32();
    drawn.clear();
  }
  void TearDown() override {
    numflatspans32 = 0;
    R_ShutDownFlatsCache32();
    numcpus = savedcpus;
    queuedspanfunc = savedqueued;
  }
  // Queues a span of row y through the queueing slot drawer.
  static void Queue(int32_t y, int32_t x1, int32_t x2, itemdrawfunc_t drawer = RecordY) {
    queuedspanfunc = drawer;
    ds_y = y, ds_x1 = x1, ds_x2 = x2;
    R_QueueSpan32();
  }
  int32_t savedcpus = 1;
  itemdrawfunc_t savedqueued = nullptr;
};

TEST(FlatShares, SplitByTheJobCount) {
  struct splitcase_t {
    int32_t total, jobs;
    std::vector<int32_t> starts;
  };
  const splitcase_t cases[] = {
      {10, 4, {0, 2, 5, 8}},  // 2.5 a job: 2.5 and 7.5 round to even
      {7, 2, {0, 4}},
      {16, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {100, 16, {0, 6, 12, 19, 25, 31, 38, 44, 50, 56, 62, 69, 75, 81, 88, 94}},
      // 1/3 in single precision: 666.66669 and 1333.3334.
      {2000, 3, {0, 667, 1333}},
  };
  for (const splitcase_t& c : cases) {
    std::vector<int32_t> starts(size_t(c.jobs));
    R_SplitFlatShares32(c.total, c.jobs, starts.data());
    EXPECT_EQ(starts, c.starts) << c.total << " / " << c.jobs;
  }
}

TEST(FlatShares, JobsByProcessorCount) {
  const int32_t saved = numcpus;
  const int32_t cpus[][2] = {{1, 2}, {2, 2}, {5, 5}, {16, 16}, {32, 16}};
  for (const auto& c : cpus) {
    numcpus = c[0];
    EXPECT_EQ(R_FlatJobCount32(), c[1]) << c[0];
  }
  numcpus = saved;
}

TEST_F(FlatQueueTest, QueuesNonEmptySpansAndGrowsBySixtyFour) {
  Queue(1, 5, 4);
  EXPECT_EQ(numflatspans32, 0);
  EXPECT_EQ(maxflatspans32, 0);
  for (int32_t i = 0; i < 64; i++) Queue(i, 3, 3);
  EXPECT_EQ(maxflatspans32, 64);
  const flatspanitem32_t* before = flatspans32;
  const std::vector<flatspanitem32_t> first(before, before + 64);
  Queue(64, 0, 9);
  EXPECT_EQ(numflatspans32, 65);
  EXPECT_EQ(maxflatspans32, 128);
  for (int32_t i = 0; i < 64; i++) {
    EXPECT_EQ(flatspans32[i].y, first[size_t(i)].y);
    EXPECT_EQ(flatspans32[i].x1, 3);
  }
  EXPECT_EQ(flatspans32[64].x2, 9);
  // A flush keeps the storage.
  R_FlushFlatSpans32();
  EXPECT_EQ(numflatspans32, 0);
  EXPECT_EQ(maxflatspans32, 128);
  EXPECT_EQ(drawn.size(), 65u);
}

TEST_F(FlatQueueTest, FlushesOfAnEmptyQueueDrawNothing) {
  R_FlushFlatSpans32();
  R_RenderMultiThreadFlats32();
  R_RenderMultiThreadFlatsByRows32();
  EXPECT_TRUE(drawn.empty());
}

// Each flush draws every record once; the serial flush and a range flush
// with fewer records than jobs keep the queue order, the by-rows flush keeps
// it within each row.
TEST_F(FlatQueueTest, EveryFlushDrawsEveryRecordOnce) {
  DrawerFrame frame(8, 40);
  const std::vector<int32_t> rows = {7, 3, 39, 0, 3, 12, 12, 25, 7, 1, 38};
  struct flushcase_t {
    const char* what;
    void (*flush)();
    int32_t cpus;
    size_t queued;
  };
  const flushcase_t cases[] = {
      {"serial", R_FlushFlatSpans32, 4, rows.size()},
      {"ranges", R_RenderMultiThreadFlats32, 4, rows.size()},
      {"ranges, one job more than records", R_RenderMultiThreadFlats32, 12, rows.size()},
      {"ranges, fewer records than jobs", R_RenderMultiThreadFlats32, 16, 3},
      {"rows", R_RenderMultiThreadFlatsByRows32, 4, rows.size()},
      {"rows, more jobs than rows", R_RenderMultiThreadFlatsByRows32, 16, rows.size()},
  };
  for (const flushcase_t& c : cases) {
    numcpus = c.cpus;
    drawn.clear();
    for (size_t i = 0; i < c.queued; i++) Queue(rows[i], 0, 1);
    c.flush();
    EXPECT_EQ(numflatspans32, 0) << c.what;
    std::vector<int32_t> want(rows.begin(), rows.begin() + std::ptrdiff_t(c.queued)), got = drawn;
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST_F(FlatQueueTest, InlineFlushesKeepTheQueueOrder) {
  DrawerFrame frame(8, 2);
  numcpus = 8;
  for (int32_t y : {1, 0, 1}) Queue(y, 0, 0);
  R_RenderMultiThreadFlats32();
  EXPECT_EQ(drawn, (std::vector<int32_t>{1, 0, 1}));
  drawn.clear();
  // Two rows, eight jobs: one band on the calling thread.
  for (int32_t y : {1, 0, 1}) Queue(y, 0, 0);
  R_RenderMultiThreadFlatsByRows32();
  EXPECT_EQ(drawn, (std::vector<int32_t>{1, 0, 1}));
}

// A queued record is a copy: what the span state holds when the queue is
// drawn does not matter, and the picture equals the direct drawer's.
TEST_F(FlatQueueTest, RecordsCopyTheSpanState) {
  DrawerFrame frame(32, 4);
  std::vector<uint32_t> flat(4096);
  for (size_t i = 0; i < flat.size(); i++) flat[i] = uint32_t(i * 40503u);
  ds_source32 = flat.data();
  ds_size = 0, ds_lumpsizecode = 0, ds_ripple = nullptr, ds_fog = false;
  ds_xfrac = 0x12345, ds_yfrac = -0x54321, ds_xstep = 0x9000, ds_ystep = 0x13000;
  ds_light32 = 0x9000;
  ds_y = 2, ds_x1 = 3, ds_x2 = 29;
  R_DrawSpan32();
  const std::vector<uint32_t> direct = frame.all32();
  frame.Clear();
  queuedspanfunc = R_DrawQueuedSpan32;
  R_QueueSpan32();
  ds_source32 = nullptr, ds_xfrac = ds_yfrac = 0, ds_light32 = -1, ds_size = 9, ds_y = 0, ds_x1 = ds_x2 = 0;
  R_FlushFlatSpans32();
  EXPECT_TRUE(frame.all32() == direct);
}

}  // namespace
