// The 32-bit flat span queue on the worker pool: every record drawn exactly
// once however the jobs share them, the threaded flushes giving the serial
// picture, and whole threaded 32-bit frames equal to serial ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "renderer/drawers32/r_flatqueue32.h"
#include "renderer/drawers32/r_span32.h"
#include "renderer/r_detail.h"
#include "renderer/r_main.h"
#include "resources/i_video.h"
#include "support/drawers.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

std::vector<std::atomic<int32_t>>* counters = nullptr;

// Counts the draws of each record (its index stands in y) and does a
// record-dependent amount of work, so that some runs finish late.
void CountDraw(const void* item) {
  const int32_t i = static_cast<const flatspanitem32_t*>(item)->y;
  volatile uint32_t spin = 0;
  for (int32_t k = 0; k < (i % 97) * (i % 5 == 0 ? 200 : 3); k++) spin = spin + uint32_t(k);
  (*counters)[size_t(i)].fetch_add(1, std::memory_order_relaxed);
}

class FlatQueuePoolTest : public testing::Test {
 protected:
  void SetUp() override {
    savedcpus = numcpus;
    savedqueued = queuedspanfunc;
    numcpus = 16;
    MT_Init();
    R_InitFlatsCache32();
  }
  void TearDown() override {
    numflatspans32 = 0;
    R_ShutDownFlatsCache32();
    MT_ShutDown();
    numcpus = savedcpus;
    queuedspanfunc = savedqueued;
  }
  int32_t savedcpus = 1;
  itemdrawfunc_t savedqueued = nullptr;
};

TEST_F(FlatQueuePoolTest, SharedRunsDrawEveryRecordExactlyOnce) {
  queuedspanfunc = CountDraw;
  for (int32_t cpus : {2, 3, 4, 8, 16})
    for (int32_t records : {1, 2, 17, 100, 1000, 5003}) {
      std::vector<std::atomic<int32_t>> counts(static_cast<size_t>(records));
      counters = &counts;
      numcpus = cpus;
      for (int32_t i = 0; i < records; i++) {
        ds_y = i, ds_x1 = 0, ds_x2 = 0;
        R_QueueSpan32();
      }
      R_RenderMultiThreadFlats32();
      ASSERT_EQ(numflatspans32, 0);
      for (int32_t i = 0; i < records; i++)
        ASSERT_EQ(counts[size_t(i)].load(), 1) << "record " << i << " of " << records << ", " << cpus << " jobs";
    }
  counters = nullptr;
}

// Spans of every shape over a view, queued and drawn by each flush: the
// run flush on spans that do not overlap (as the planes' spans), the
// by-rows flush also on spans that overlap within a row.
TEST_F(FlatQueuePoolTest, ThreadedFlushesDrawTheSerialPicture) {
  DrawerFrame frame(160, 90);
  R_InitRippleEffects();
  std::vector<uint32_t> flat(size_t(512) * 512);
  for (size_t i = 0; i < flat.size(); i++) flat[i] = uint32_t(i * 2246822519u) >> 8;
  const auto queue = [&](bool overlap) {
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int32_t y = 0; y < 90; y++)
      for (int32_t x = 0; x < 160;) {
        const int32_t w = 1 + int32_t(next() % 40);
        ds_y = y, ds_x1 = overlap ? int32_t(next() % 160) : x;
        ds_x2 = std::min(ds_x1 + w - 1, 159);
        ds_xfrac = fixed_t(next()), ds_yfrac = fixed_t(next());
        ds_xstep = fixed_t(next() % 0x30000), ds_ystep = fixed_t(next() % 0x30000) - 0x18000;
        ds_source32 = flat.data();
        ds_size = 0, ds_lumpsizecode = uint8_t(next() % 4);
        ds_light32 = int32_t(next() % 0x11000) - 0x800;
        ds_fog = next() % 2;
        const bool ripple = next() % 3 == 0;
        ds_ripple = ripple ? R_RippleRow(int32_t(next())) : nullptr;
        queuedspanfunc = ripple ? R_DrawQueuedSpanRipple32 : R_DrawQueuedSpan32;
        R_QueueSpan32();
        x += w;
      }
  };
  for (bool overlap : {false, true}) {
    frame.Clear();
    queue(overlap);
    R_FlushFlatSpans32();
    const std::vector<uint32_t> serial = frame.all32();
    for (int32_t cpus : {2, 5, 16}) {
      numcpus = cpus;
      if (!overlap) {
        frame.Clear();
        queue(overlap);
        R_RenderMultiThreadFlats32();
        EXPECT_TRUE(frame.all32() == serial) << "runs, " << cpus << " jobs";
      }
      frame.Clear();
      queue(overlap);
      R_RenderMultiThreadFlatsByRows32();
      EXPECT_TRUE(frame.all32() == serial) << "rows, " << cpus << " jobs, overlap " << overlap;
    }
  }
}

// A whole 32-bit frame at each 32-bit detail level: threaded equals serial.
TEST_F(FlatQueuePoolTest, ThreadedFramesEqualSerialFrames) {
  numcpus = 4;
  framelevel_t level(CodedTerraces(8));
  const codedpalette32_t palette;
  const bool ownprecalc = !precalclight[0][0];
  if (ownprecalc) R_InitPrecalc();
  R_InitRippleEffects();
  std::vector<uint32_t> frame(size_t(soft_screenwidth) * size_t(soft_screenheight));
  uint32_t* savedscreen = screen32;
  screen32 = frame.data();
  const bool savedhigh = allowhidetails;
  allowhidetails = true;
  const auto render = [&](int32_t detail, bool threaded) {
    usemultithread = threaded;
    level.Detail(detail);
    std::fill(frame.begin(), frame.end(), 0xDEADBEEFu);
    level.Place(100, 90, 100, 40);
    R_RenderPlayerView(&level.player);
    R_JoinFrameTasks();
    return frame;
  };
  for (int32_t detail = 3; detail <= 5; detail++) {
    const std::vector<uint32_t> serial = render(detail, false);
    EXPECT_EQ(std::count(serial.begin(), serial.end(), 0xDEADBEEFu), 0) << detail;
    EXPECT_TRUE(render(detail, true) == serial) << "detail " << detail;
  }
  usemultithread = false;
  allowhidetails = savedhigh;
  screen32 = savedscreen;
  if (ownprecalc) R_ShutDownPrecalc();
}

}  // namespace
