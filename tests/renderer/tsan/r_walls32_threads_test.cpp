// Threaded 32-bit frames against serial ones with the walls drawn by the
// wall worker threads: every frame of a moving view is the serial frame
// byte for byte, with one, two or sixteen workers, and the queue, the
// workers and the wall-column cache survive a resize and a new level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "game/d_net.h"
#include "renderer/drawers32/r_flatqueue32.h"
#include "renderer/drawers32/r_span32.h"
#include "renderer/r_precalc.h"
#include "renderer/r_stages.h"
#include "renderer/walls32/r_wall32.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

class Walls32ThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedcpus = numcpus;
    savedforce = force_numwallrenderingthreads_32bit;
    savedhigh = allowhidetails;
    savedtic = gametic;
    numcpus = 4;
    MT_Init();
    R_InitFlatsCache32();
    R_InitWallsCache32();
    allowhidetails = true;
  }
  void TearDown() override {
    level.reset();
    if (ownprecalc) R_ShutDownPrecalc();
    R_ShutDownWallsCache32();
    R_ShutDownFlatsCache32();
    MT_ShutDown();
    numcpus = savedcpus;
    force_numwallrenderingthreads_32bit = savedforce;
    allowhidetails = savedhigh;
    gametic = savedtic;
    screen32 = savedscreen;
  }
  void Load(MapBuilder map, int32_t width = 320, int32_t height = 200) {
    level.reset();
    // A new level starts with an empty wall-column cache.
    R_ClearCachedWallColumns32();
    level = std::make_unique<framelevel_t>(std::move(map), width, height);
    if (!precalclight[0][0]) {
      R_InitPrecalc();
      ownprecalc = true;
    }
    R_InitRippleEffects();
    frame.assign(size_t(width) * size_t(height), 0);
    screen32 = frame.data();
    level->AddThing(200, 128);
  }
  std::vector<uint32_t> Render(bool threaded, int32_t detail, double x, double y, double a) {
    usemultithread = threaded;
    optimizedcolumnrendering = true;
    level->Detail(detail);
    std::fill(frame.begin(), frame.end(), 0xDEADBEEFu);
    level->Place(x, y, 41, a);
    R_RenderPlayerView(&level->player);
    R_JoinFrameTasks();
    usemultithread = false;
    return frame;
  }
  std::unique_ptr<framelevel_t> level;
  // Frames in the coded colours, not in whatever palette an earlier test left.
  codedpalette32_t palette;
  std::vector<uint32_t> frame;
  uint32_t* savedscreen = screen32;
  int32_t savedcpus = 1, savedforce = 0, savedtic = 0;
  bool savedhigh = false, ownprecalc = false;
};

TEST_F(Walls32ThreadsTest, AMovingViewDrawsTheSerialFrames) {
  Load(CodedSkyRoom());
  // The tic stays put in the first half: the detail changes make every
  // entry stale, so rebuilding one drains the queue in the middle of the
  // walk and while the workers draw (the sky). In the second half every
  // frame has a tic of its own. The worker count changes every frame.
  const int32_t counts[] = {1, 2, 16};
  for (int f = 0; f < 100; f++) {
    if (f >= 50) gametic++;
    const int32_t workers = counts[f % 3];
    force_numwallrenderingthreads_32bit = workers;
    const double t = f / 100.0;
    const double x = 40 + 100 * t, y = 128 + 40 * std::sin(6 * t), a = -30 + 60 * t;
    const int32_t detail = 3 + (f / 3) % 3;
    const std::vector<uint32_t> serial = Render(false, detail, x, y, a);
    ASSERT_EQ(std::count(serial.begin(), serial.end(), 0xDEADBEEFu), 0);
    ASSERT_TRUE(Render(true, detail, x, y, a) == serial) << workers << " workers, frame " << f;
    ASSERT_EQ(R_NumWallThreads32(), workers);
  }
}

TEST_F(Walls32ThreadsTest, TheQueueAndTheCacheSurviveAResizeAndANewLevel) {
  force_numwallrenderingthreads_32bit = 3;
  Load(CodedSkyRoom());
  const std::vector<uint32_t> before = Render(true, 3, 64, 128, 10);
  EXPECT_TRUE(before == Render(false, 3, 64, 128, 10));
  Load(Coded(ConvexRoom()), 640, 400);
  EXPECT_TRUE(Render(true, 4, 60, 90, 33) == Render(false, 4, 60, 90, 33));
  Load(CodedSkyRoom());
  EXPECT_TRUE(Render(true, 3, 64, 128, 10) == before);
}

}  // namespace
