// Threaded 8-bit frames against serial ones: walls through the batch queue
// and its worker threads, floors and ceilings through the span queue on the
// worker pool, wide sprites as queued runs; every frame of a moving view is
// the serial frame byte for byte, and the queues survive a resize and a new
// level between frames.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "renderer/drawers/r_wallbatch8.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

MapBuilder SkyRoom() {
  MapSector right;
  right.ceilingpic = "F_SKY1";
  right.floor = 24;
  return Coded(TwoRooms({}, right));
}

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
    optimizedcolumnrendering = true;
    // A thing close enough to span more than 65 columns.
    level->AddThing(200, 128);
  }
  std::vector<uint8_t> Frame(bool threaded, double x, double y, double a) {
    usemultithread = threaded;
    std::vector<uint8_t> f = level->Render(x, y, 41, a);
    usemultithread = false;
    return f;
  }
  std::unique_ptr<framelevel_t> level;
  int32_t savedcpus = 1;
};

TEST_F(Threads8Test, AMovingViewDrawsTheSerialFramesAtEveryLevel) {
  Load(SkyRoom());
  for (int detail = 0; detail <= 2; detail++) {
    level->Detail(detail);
    for (int frame = 0; frame < 100; frame++) {
      const double t = frame / 100.0;
      const double x = 40 + 100 * t, y = 128 + 40 * std::sin(6 * t), a = -30 + 60 * t;
      const std::vector<uint8_t> serial = Frame(false, x, y, a);
      ASSERT_EQ(FrameCrc(Frame(true, x, y, a)), FrameCrc(serial)) << "level " << detail << " frame " << frame;
      // The walls went through the queue.
      ASSERT_GT(R_NumWallBatches8(), 6);
    }
  }
}

TEST_F(Threads8Test, QueuesSurviveAResizeAndANewLevelBetweenFrames) {
  Load(SkyRoom());
  const std::vector<uint8_t> before = Frame(true, 64, 128, 10);
  EXPECT_EQ(FrameCrc(before), FrameCrc(Frame(false, 64, 128, 10)));
  level->Detail(1);
  EXPECT_EQ(FrameCrc(Frame(true, 64, 128, 10)), FrameCrc(Frame(false, 64, 128, 10)));
  Load(Coded(ConvexRoom()));
  EXPECT_EQ(FrameCrc(Frame(true, 60, 90, 33)), FrameCrc(Frame(false, 60, 90, 33)));
  Load(SkyRoom());
  EXPECT_EQ(FrameCrc(Frame(true, 64, 128, 10)), FrameCrc(before));
}

}  // namespace
