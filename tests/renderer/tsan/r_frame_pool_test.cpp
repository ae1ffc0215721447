#include <gtest/gtest.h>

#include "../render_fixture.h"
#include "Base/i_system.h"
#include "Base/mt_utils.h"

using namespace testsupport;

namespace {

class FramePoolTest : public RenderLevelTest {
 protected:
  void SetUp() override {
    RenderLevelTest::SetUp();
    savedcpus = numcpus;
    numcpus = 4;
    MT_Init();
  }
  void TearDown() override {
    R_JoinFrameTasks();
    MT_ShutDown();
    numcpus = savedcpus;
    usemultithread = false;
    RenderLevelTest::TearDown();
  }
  int32_t savedcpus = 1;
};

TEST_F(FramePoolTest, ThreadedFramesLeaveOnlyTheRowResetRunningAndJoinIt) {
  LoadLumps(TwoRooms());
  mobj_t mo;
  mo.x = 128 * FRACUNIT;
  mo.y = 128 * FRACUNIT;
  player_t player;
  player.mo = &mo;
  player.viewz = 41 * FRACUNIT;
  usemultithread = false;
  R_RenderPlayerView(&player);
  const std::vector<int> serial = Coverage();
  usemultithread = true;
  for (int frame = 0; frame < 20; frame++) {
    R_RenderPlayerView(&player);
    // The translucency and masked tasks are joined within the frame; the
    // row reset runs on into the next one.
    EXPECT_EQ(trans8task, -1);
    EXPECT_EQ(masktask, -1);
    ASSERT_EQ(Coverage(), serial) << frame;
  }
  // Level set-up joins it before the level's blocks go.
  rendererhooks.R_JoinFrameTasks = R_JoinFrameTasks;
  rendererhooks.R_JoinFrameTasks();
  EXPECT_EQ(planetask, -1);
}

}  // namespace
