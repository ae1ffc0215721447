// The fake 3D look: the pitch table's ends, the remap tables of the look
// directions, and the in-place remap of a frame against a plain
// out-of-place one, in both colour depths.
#include "renderer/r_fake3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "Base/m_defaults.h"
#include "renderer/r_stages.h"
#include "support/frames.h"

using namespace testsupport;

namespace {

class Fake3DTest : public ::testing::Test {
 public:
  void SetUp() override {
    level = std::make_unique<framelevel_t>(CodedTerraces(4));
    R_Fake3DInit();
    savedfake = usefake3d, savedshift = zaxisshift;
    usefake3d = zaxisshift = true;
  }
  void TearDown() override {
    usefake3d = savedfake, zaxisshift = savedshift;
    level->player.lookdir16 = 0;
    R_Fake3DSetupPitch(&level->player);
    R_Fake3DShutDown();
    level.reset();
  }
  // The view window's pixels, row after row, in either depth.
  template <typename P>
  static std::vector<P> View() {
    std::vector<P> v;
    for (int32_t y = 0; y < viewheight; y++) {
      const P* row;
      if constexpr (sizeof(P) == 1)
        row = R_Pixel8(0, y);
      else
        row = R_Pixel32(0, y);
      v.insert(v.end(), row, row + viewwidth);
    }
    return v;
  }
  // The remap written plainly: every output pixel from a copy of the frame.
  template <typename P>
  static std::vector<P> Reference(const std::vector<P>& before, const fake3dtable_t& t) {
    std::vector<P> out(before.size());
    const int32_t split = (viewwidth / 2) & ~3;
    for (int32_t y = 0; y < viewheight; y++) {
      const int32_t s = t.rowmap[size_t(y)];
      for (int32_t half = 0; half < 2; half++) {
        const int32_t x1 = half == 0 ? 0 : split + 1, x2 = half == 0 ? split : viewwidth - 1;
        for (int32_t x = x1; x <= x2; x++) {
          const int64_t p = int64_t(t.left[size_t(s)]) * 65536 + int64_t(x1) * (t.step[size_t(s)] - 65536) +
                            int64_t(x - x1) * t.step[size_t(s)];
          const int64_t at = std::min<int64_t>(std::max<int64_t>(p, 0) >> 16, x2 - x1);
          out[size_t(y * viewwidth + x)] = before[size_t(s * viewwidth + x1 + at)];
        }
      }
    }
    return out;
  }
  std::unique_ptr<framelevel_t> level;
  bool savedfake = false, savedshift = true;
};

TEST_F(Fake3DTest, PitchTableEnds) {
  EXPECT_NEAR(fake3dpitch[0], std::cos(-55 * std::numbers::pi / 270), 1e-9);
  EXPECT_NEAR(fake3dpitch[FAKE3DLOOKS - 1], std::cos(std::numbers::pi / 4), 1e-9);
  EXPECT_NEAR(fake3dpitch[R_Fake3DLookIndex(0)], 1.0, 1e-12);
  // Out-of-range look directions use the table's ends.
  EXPECT_EQ(R_Fake3DLookIndex(-5000), 0);
  EXPECT_EQ(R_Fake3DLookIndex(5000), FAKE3DLOOKS - 1);
  // Looking further tilts more.
  EXPECT_LT(fake3dpitch[R_Fake3DLookIndex(1000)], fake3dpitch[R_Fake3DLookIndex(500)]);
}

TEST_F(Fake3DTest, LookZeroChangesNothing) {
  const std::vector<uint8_t> before = level->Render(100, 90, 100, 40);
  level->player.lookdir16 = 0;
  R_Fake3DSetupPitch(&level->player);
  R_Fake3DSetupClip(&level->player);
  R_Fake3DApply();
  EXPECT_EQ(fake3dfirstrow, -1);
  EXPECT_EQ(fake3dlastrow, viewheight);
  EXPECT_EQ(fake3drowmask, nullptr);
  EXPECT_DOUBLE_EQ(R_Fake3DZoomFactor(&level->player), 1.0);
  EXPECT_EQ(std::vector<uint8_t>(screens[0].data, screens[0].data + before.size()), before);
}

template <typename P>
void CheckRemaps(framelevel_t& level) {
  for (int32_t look : {-1760, -700, -300, 300, 1440}) {
    level.Render(100, 90, 100, 40);
    const std::vector<P> before = Fake3DTest::View<P>();
    // A frame of many colours, so that a misplaced row or pixel shows.
    ASSERT_GT(std::set<P>(before.begin(), before.end()).size(), 8u) << look << " depth " << sizeof(P) * 8;
    level.player.lookdir16 = look;
    R_Fake3DSetupPitch(&level.player);
    const fake3dtable_t* t = R_Fake3DTable(look);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->height, viewheight);
    for (int32_t m : t->rowmap) ASSERT_TRUE(m >= 0 && m < viewheight) << look;
    for (int32_t y = 0; y < viewheight; y++) {
      ASSERT_LE(t->left[size_t(y)], t->right[size_t(y)]) << look << " row " << y;
      ASSERT_TRUE(t->rowmask[size_t(t->rowmap[size_t(y)])]);
    }
    R_Fake3DApply();
    EXPECT_TRUE(Fake3DTest::View<P>() == Fake3DTest::Reference(before, *t)) << "look " << look;
    // The narrow edge: the top rows when looking down, the bottom ones up
    // (for small looks up the bend takes the narrowing back).
    const size_t narrow = look < 0 ? 0 : size_t(viewheight - 1), wide = look < 0 ? size_t(viewheight - 1) : 0;
    if (look < 0 || look >= 1000) {
      EXPECT_GT(t->left[narrow], t->left[wide]) << look;
    }
    EXPECT_GT(R_Fake3DZoomFactor(&level.player), 1.0) << look;
  }
}

TEST_F(Fake3DTest, InPlaceRemapEqualsThePlainOne) {
  level->Detail(2);
  CheckRemaps<uint8_t>(*level);
  frame32_t frame32;
  level->Detail(3);
  ASSERT_TRUE(videomode32);
  CheckRemaps<uint32_t>(*level);
  level->Detail(2);
}

// A smaller view while looking up: the next frame's set-up makes the
// direction's table again for the new size, and the remap still matches.
TEST_F(Fake3DTest, ANewViewSizeRebuildsTheTable) {
  level->player.lookdir16 = 1200;
  R_Fake3DSetupPitch(&level->player);
  const int32_t fullheight = viewheight;
  ASSERT_EQ(R_Fake3DTable(1200)->height, fullheight);
  const int32_t savedblocks = screenblocks;
  screenblocks = 8;
  level->Detail(2);
  ASSERT_LT(viewheight, fullheight);
  const std::vector<uint8_t> frame = level->Render(100, 90, 100, 40);
  const fake3dtable_t* t = R_Fake3DTable(1200);
  EXPECT_EQ(t->height, viewheight);
  EXPECT_EQ(t->width, viewwidth);
  EXPECT_EQ(fake3drowmask, t->rowmask.data());
  EXPECT_EQ(fake3dlastrow, t->lastrow);
  for (int32_t m : t->rowmap) ASSERT_TRUE(m >= 0 && m < viewheight);
  // The frame of the new size, remapped again in place.
  const std::vector<uint8_t> before = View<uint8_t>();
  R_Fake3DApply();
  EXPECT_TRUE(View<uint8_t>() == Reference(before, *t));
  screenblocks = savedblocks;
  level->Detail(2);
}

TEST_F(Fake3DTest, ARowMaskOnlyAfterTheTableIsMade) {
  level->player.lookdir16 = 900;
  R_Fake3DSetupPitch(&level->player);
  ASSERT_NE(fake3drowmask, nullptr);
  int32_t needed = 0;
  for (int32_t y = 0; y < viewheight; y++) needed += R_Fake3DRowNeeded(y);
  EXPECT_GT(needed, 0);
  EXPECT_LE(needed, viewheight);
  // Without zaxisshift the effect is off.
  zaxisshift = false;
  const std::vector<uint8_t> before = level->Render(100, 90, 100, 40);
  R_Fake3DApply();
  EXPECT_EQ(std::vector<uint8_t>(screens[0].data, screens[0].data + before.size()), before);
}

}  // namespace
