#include "OPENGL/gl_clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "OPENGL/gl_view.h"
#include "play/d_player.h"
#include "renderer/r_geometry.h"

namespace {

// Whole degrees as binary angles (360 is ANGLE_MAX: the end of the circle).
angle_t A(int64_t deg) { return deg >= 360 ? ANGLE_MAX : angle_t(uint64_t(deg) * 0x100000000ull / 360); }

using range_t = std::pair<angle_t, angle_t>;

std::vector<range_t> Ranges() {
  std::vector<range_t> r;
  for (const clipnode_t* n = cliphead; n; n = n->next) {
    r.push_back({n->start, n->end});
    // The back links agree with the forward ones.
    if (n->next) {
      EXPECT_EQ(n->next->prev, n);
    }
  }
  if (cliphead) {
    EXPECT_EQ(cliphead->prev, nullptr);
  }
  return r;
}

class GLClipper : public testing::Test {
 protected:
  void SetUp() override { glh_ClipperClear(); }
  void TearDown() override {
    glh_ClipperClear();
    viewplayer = nullptr;
    viewangle = 0;
    glh_widescreenfactor = 1.0;
  }
};

TEST_F(GLClipper, RangesMergeSwallowAndSplitAtZero) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> adds;  // degrees; end < start wraps
    std::vector<range_t> want;
  } cases[] = {
      {"overlap merges", {{10, 20}, {15, 30}}, {{A(10), A(30)}}},
      {"end joins the next range", {{10, 20}, {40, 50}, {20, 45}}, {{A(10), A(50)}}},
      {"start joins a range", {{30, 40}, {20, 30}}, {{A(20), A(40)}}},
      {"one swallows two", {{10, 20}, {30, 40}, {5, 60}}, {{A(5), A(60)}}},
      {"inside changes nothing", {{10, 30}, {15, 20}}, {{A(10), A(30)}}},
      {"kept in order", {{100, 110}, {10, 20}, {50, 60}, {200, 210}},
       {{A(10), A(20)}, {A(50), A(60)}, {A(100), A(110)}, {A(200), A(210)}}},
      {"wrap stored as two", {{350, 10}}, {{A(0), A(10)}, {A(350), ANGLE_MAX}}},
  };
  for (const auto& c : cases) {
    glh_ClipperClear();
    for (auto [s, e] : c.adds) glh_ClipperSafeAddRange(A(s), e == 0 ? 0 : A(e));
    EXPECT_EQ(Ranges(), c.want) << c.name;
  }
}

TEST_F(GLClipper, ChecksAgainstHiddenRanges) {
  glh_ClipperSafeAddRange(A(350), A(10));
  EXPECT_FALSE(glh_ClipperCheckRange(A(355), A(5)));  // wraps; both parts hidden
  EXPECT_TRUE(glh_ClipperCheckRange(A(340), A(5)));   // 340..350 shows
  EXPECT_TRUE(glh_ClipperCheckRange(A(355), A(20)));
  EXPECT_FALSE(glh_ClipperCheckRange(A(2), A(8)));
  // An end of 0 against a first range that starts at 0 is hidden.
  EXPECT_FALSE(glh_ClipperIsRangeVisible(0, 0));
  glh_ClipperClear();
  glh_ClipperSafeAddRange(A(20), A(30));
  EXPECT_TRUE(glh_ClipperIsRangeVisible(0, 0));

  // Ranges that only abut stay two, and what lies across both counts as
  // visible.
  glh_ClipperClear();
  glh_ClipperSafeAddRange(A(10), A(20));
  glh_ClipperSafeAddRange(A(20) + 1, A(30));
  EXPECT_EQ(Ranges().size(), 2u);
  EXPECT_TRUE(glh_ClipperCheckRange(A(15), A(25)));
  EXPECT_FALSE(glh_ClipperCheckRange(A(21), A(29)));
}

TEST_F(GLClipper, FrameStartHidesOutsideTheView) {
  player_t player;
  viewplayer = &player;
  glh_widescreenfactor = 1.0;
  // 45 degrees and 2 more of margin: (45 + 2) x 11930464 units.
  EXPECT_EQ(glh_ClipperViewHalfAngle(), angle_t(47u * 11930464u));
  viewangle = 0;
  glh_ClipperStartFrame();
  EXPECT_EQ(Ranges(), (std::vector<range_t>{{47u * 11930464u, angle_t(0) - 47u * 11930464u}}));
  EXPECT_TRUE(glh_ClipperCheckRange(A(10), A(20)));
  EXPECT_TRUE(glh_ClipperCheckRange(A(350), A(10)));
  EXPECT_FALSE(glh_ClipperCheckRange(A(90), A(100)));
  EXPECT_FALSE(glh_ClipperCheckRange(A(180), A(190)));

  // Looking the other way the hidden part wraps past 0.
  viewangle = A(180);
  glh_ClipperStartFrame();
  EXPECT_FALSE(glh_ClipperCheckRange(A(350), A(10)));
  EXPECT_TRUE(glh_ClipperCheckRange(A(170), A(190)));

  // A pitch of 30 degrees widens the half angle by 30 / 1.9 degrees.
  player.lookdir = 30 * 32;
  EXPECT_EQ(glh_ClipperViewHalfAngle(), angle_t(std::nearbyint((47.0 + 30.0f / 1.9) * 11930464.0)));
  player.lookdir = -30 * 32;
  EXPECT_EQ(glh_ClipperViewHalfAngle(), angle_t(std::nearbyint((47.0 + 30.0f / 1.9) * 11930464.0)));

  // Past 46 degrees up or down only a sliver straight ahead stays hidden.
  player.lookdir = 1473;
  EXPECT_EQ(glh_ClipperViewHalfAngle(), ANGLE_MAX);
  viewangle = 0;
  glh_ClipperStartFrame();
  EXPECT_EQ(Ranges(), (std::vector<range_t>{{0, 1}, {ANGLE_MAX, ANGLE_MAX}}));
  EXPECT_TRUE(glh_ClipperCheckRange(A(90), A(100)));
  EXPECT_TRUE(glh_ClipperCheckRange(A(180), A(190)));
  // A wide screen factor that would set the top bit gives the same.
  player.lookdir = 0;
  glh_widescreenfactor = 4.0;
  EXPECT_EQ(glh_ClipperViewHalfAngle(), ANGLE_MAX);
}

TEST_F(GLClipper, LaterFramesReuseTheirNodes) {
  for (int frame = 0; frame < 3; frame++) {
    glh_ClipperClear();
    for (int i = 0; i < 50; i++) glh_ClipperSafeAddRange(A(i * 7), A(i * 7 + 3));
    EXPECT_EQ(Ranges().size(), 50u);
  }
  const int32_t allocated = glh_clippernodesallocated;
  for (int frame = 0; frame < 3; frame++) {
    glh_ClipperClear();
    for (int i = 0; i < 50; i++) glh_ClipperSafeAddRange(A(i * 7), A(i * 7 + 3));
  }
  EXPECT_EQ(glh_clippernodesallocated, allocated);
  glh_ClipperShutDown();
  EXPECT_EQ(cliphead, nullptr);
  EXPECT_TRUE(glh_ClipperCheckRange(A(1), A(2)));
}

}  // namespace
