// Threaded 8-bit frames against serial ones: walls through the batch queue
// and its worker threads, floors and ceilings through the span queue on the
// worker pool, wide sprites as queued runs; every frame of a moving view is
// the serial frame byte for byte, and the queues survive a resize and a new
// level between frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "renderer/r_detail.h"
#include "renderer/r_things.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

class Threads8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    savedcpus = numcpus;
    numcpus = 4;
    MT_Init();
  }
  void TearDown() override {
    level.reset();
    R_ShutDownWallsCache8();
    MT_ShutDown();
    numcpus = savedcpus;
  }
  void Load(MapBuilder map) {
    level.reset();
    level = std::make_unique<framelevel_t>(std::move(map));
    level->Detail(detail);
    optimizedcolumnrendering = true;
    // A thing close enough to span more than 65 columns.
    level->AddThing(200, 128);
  }
  // The drawer set follows the setting: spans and wide sprites are queued
  // only in the threaded one.
  std::vector<uint8_t> Frame(bool threaded, double x, double y, double a) {
    usemultithread = threaded;
    level->Detail(detail);
    std::vector<uint8_t> f = level->Render(x, y, 41, a);
    usemultithread = false;
    return f;
  }
  void Detail(int32_t d) {
    detail = d;
    level->Detail(d);
  }
  std::unique_ptr<framelevel_t> level;
  int32_t detail = 2;
  int32_t savedcpus = 1;
};

TEST_F(Threads8Test, AMovingViewDrawsTheSerialFramesAtEveryLevel) {
  Load(CodedSkyRoom());
  for (int d = 0; d <= 2; d++) {
    Detail(d);
    for (int frame = 0; frame < 100; frame++) {
      const double t = frame / 100.0;
      const double x = 40 + 100 * t, y = 128 + 40 * std::sin(6 * t), a = -30 + 60 * t;
      const std::vector<uint8_t> serial = Frame(false, x, y, a);
      ASSERT_EQ(FrameCrc(Frame(true, x, y, a)), FrameCrc(serial)) << "level " << d << " frame " << frame;
      // The walls went through the queue.
      ASSERT_GT(R_NumWallBatches8(), 6);
    }
  }
}

TEST_F(Threads8Test, QueuesSurviveAResizeAndANewLevelBetweenFrames) {
  Load(CodedSkyRoom());
  const std::vector<uint8_t> before = Frame(true, 64, 128, 10);
  EXPECT_EQ(FrameCrc(before), FrameCrc(Frame(false, 64, 128, 10)));
  Detail(1);
  EXPECT_EQ(FrameCrc(Frame(true, 64, 128, 10)), FrameCrc(Frame(false, 64, 128, 10)));
  Load(Coded(ConvexRoom()));
  EXPECT_EQ(FrameCrc(Frame(true, 60, 90, 33)), FrameCrc(Frame(false, 60, 90, 33)));
  Load(CodedSkyRoom());
  Detail(2);
  EXPECT_EQ(FrameCrc(Frame(true, 64, 128, 10)), FrameCrc(before));
}

// The queued masked drawer of the level, counting the runs it draws (on
// the pool's threads).
std::atomic<int64_t> queuedruns{0};
itemdrawfunc_t realrundrawer = nullptr;
void CountingRunDrawer(const void* item) {
  queuedruns++;
  realrundrawer(item);
}

// Sprites up to 65 columns wide are drawn at once, wider ones as queued
// runs; either way the frame is the serial one.
TEST_F(Threads8Test, OnlySpritesWiderThan65ColumnsAreQueued) {
  Load(CodedSkyRoom());
  bool sawnarrow = false, sawwide = false;
  for (double x = 60; x < 190; x += 0.5) {
    usemultithread = true;
    level->Detail(detail);
    realrundrawer = queuedbatchcolfunc;
    ASSERT_NE(realrundrawer, nullptr);
    queuedbatchcolfunc = CountingRunDrawer;
    queuedruns = 0;
    const std::vector<uint8_t> threaded = level->Render(x, 128, 41, 0);
    usemultithread = false;
    if (numvissprites != 1) continue;
    const int32_t width = vissprites[0]->x2 - vissprites[0]->x1 + 1;
    if (width < 60 || width > 72) continue;
    (width <= 65 ? sawnarrow : sawwide) = true;
    EXPECT_EQ(queuedruns > 0, width >= 66) << "width " << width;
    level->Detail(detail);
    EXPECT_EQ(FrameCrc(level->Render(x, 128, 41, 0)), FrameCrc(threaded)) << "width " << width;
  }
  EXPECT_TRUE(sawnarrow);
  EXPECT_TRUE(sawwide);
}

}  // namespace
