#include "renderer/r_chasecam.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render_fixture.h"
#include "resources/screens_fixture.h"

using namespace testsupport;

namespace {

constexpr fixed_t U = FRACUNIT;

class ChaseCameraTest : public RenderLevelTest {
 protected:
  void SetUp() override {
    RenderLevelTest::SetUp();
    saved = {chasecamera, chasecamera_viewxy, chasecamera_viewz};
    chasecamera = true;
    chasecamera_viewxy = 56;
    chasecamera_viewz = 32;
  }
  void TearDown() override {
    chasecamera = saved.on;
    chasecamera_viewxy = saved.xy;
    chasecamera_viewz = saved.z;
    RenderLevelTest::TearDown();
  }
  // The player's thing at (x, y) facing east, the view at its eye.
  void Place(int x, int y) {
    mo.x = x * U;
    mo.y = y * U;
    mo.z = 0;
    mo.height = 56 * U;
    mo.angle = 0;
    mo.subsector = R_PointInSubsector(mo.x, mo.y);
    player.mo = &mo;
    viewplayer = &player;
    viewx = mo.x;
    viewy = mo.y;
    viewz = 41 * U;
    viewangle = 0;
  }
  struct {
    bool on;
    int32_t xy, z;
  } saved;
  mobj_t mo;
  player_t player;
};

TEST_F(ChaseCameraTest, BehindAndAboveInOpenSpace) {
  LoadLumps(ConvexRoom(256));
  Place(128, 128);
  R_ChaseCamera();
  EXPECT_NEAR(viewx / 65536.0, 72, 0.01);
  EXPECT_NEAR(viewy / 65536.0, 128, 0.01);
  EXPECT_EQ(viewz, 73 * U);
  // Off: the view stays at the eye.
  chasecamera = false;
  Place(128, 128);
  R_ChaseCamera();
  EXPECT_EQ(viewx, 128 * U);
  EXPECT_EQ(viewz, 41 * U);
}

TEST_F(ChaseCameraTest, ANearWallPullsTheCameraInAndBlanksTheView) {
  screentest::Screens s(320, 200);
  LoadLumps(ConvexRoom(256));
  R_InitBuffer(viewwidth, viewheight);
  for (int y = 0; y < viewheight; y++)
    for (int x = 0; x < viewwidth; x++) *R_Pixel8(x, y) = 200;
  Place(20, 128);
  R_ChaseCamera();
  // 56 units shrink by 31/32 a try until the spot is inside the room.
  EXPECT_GT(viewx, 0);
  EXPECT_LT(viewx, 1 * U);
  EXPECT_EQ(*R_Pixel8(5, 5), nearestblack);
}

TEST_F(ChaseCameraTest, ALowCeilingKeepsTheCameraBelowIt) {
  MapSector low;
  low.ceiling = 64;
  LoadLumps(ConvexRoom(256, low));
  Place(128, 128);
  R_ChaseCamera();
  EXPECT_EQ(viewz, 64 * U - 0x80001);
  EXPECT_NEAR(viewx / 65536.0, 72, 0.01);
}

TEST(TeleportZoom, PullsTheViewBackByTheSquareOverFifteen) {
  mobj_t mo;
  player_t player;
  player.mo = &mo;
  const struct {
    fixed_t tics;
    angle_t angle;
    double back;
  } cases[] = {{15 * U, 0, 15}, {14 * U, 0, 13.0667}, {14 * U, ANG90, 13.0667}, {0, 0, 0}, {-3 * U, 0, 0}};
  for (const auto& c : cases) {
    player.teleporttics = c.tics;
    mo.angle = c.angle;
    viewx = viewy = 0;
    R_TeleportZoomOffset(&player);
    const double moved = std::hypot(viewx / 65536.0, viewy / 65536.0);
    EXPECT_NEAR(moved, c.back, 0.001) << c.tics;
    if (c.angle == ANG90 && c.back > 0) {
      EXPECT_LT(viewy, 0);
    }
    if (c.angle == 0 && c.back > 0) {
      EXPECT_LT(viewx, 0);
    }
  }
  viewx = viewy = 0;
}

}  // namespace
