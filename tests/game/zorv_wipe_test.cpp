// The screen wipe on a small 32-bit frame: its first and last steps, the
// midpoint, steps of no time, and the blend.
#include "game/zorv_wipe.h"

#include <gtest/gtest.h>

#include <vector>

#include "resources/screens_fixture.h"

namespace {

// Every channel one lower, 0 staying 0: what the 0xFFFF weighting leaves of
// a colour at either end of the wipe.
uint32_t OneLower(uint32_t c) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t v = (c >> shift) & 0xFF;
    out |= (v ? v - 1 : 0) << shift;
  }
  return out;
}

class Wipe : public ::testing::Test {
 protected:
  static constexpr int W = 13, H = 7;
  Wipe() : scr(W, H, true), oldpic(size_t(W * H)), newpic(size_t(W * H)) {
    for (size_t i = 0; i < oldpic.size(); i++) {
      oldpic[i] = uint32_t(i * 0x030507) & 0xFFFFFF;
      newpic[i] = i % 5 == 0 ? 0 : 0xFFFFFF - oldpic[i];
    }
    scr.frame = oldpic;
    Wipe_StartScreen();
    scr.frame = newpic;
    Wipe_EndScreen();
  }
  ~Wipe() override {
    // Any wipe a test left running ends, so that the next starts afresh.
    while (!Wipe_ScreenWipe(32)) {
    }
  }
  screentest::Screens scr;
  std::vector<uint32_t> oldpic, newpic;
};

TEST_F(Wipe, ThirtyTwoTicsOrMoreFinishInOneStepWithTheNewPictureOneLower) {
  for (int tics : {32, 1000}) {
    SCOPED_TRACE(tics);
    scr.frame = newpic;
    Wipe_StartScreen();
    Wipe_EndScreen();
    scr.frame.assign(scr.frame.size(), 0x123456);
    EXPECT_TRUE(Wipe_ScreenWipe(tics));
    for (size_t i = 0; i < newpic.size(); i++) ASSERT_EQ(scr.frame[i], OneLower(newpic[i])) << i;
  }
}

TEST_F(Wipe, NoTimeShowsTheSameBlendAgainAndOneTicAtATimeTakes32Steps) {
  EXPECT_FALSE(Wipe_ScreenWipe(0));
  EXPECT_EQ(Wipe_Position(), 0x10000);
  // At the start: the old picture, one lower.
  for (size_t i = 0; i < oldpic.size(); i++) ASSERT_EQ(scr.frame[i], OneLower(oldpic[i])) << i;
  EXPECT_FALSE(Wipe_ScreenWipe(3));
  const std::vector<uint32_t> after3 = scr.frame;
  EXPECT_FALSE(Wipe_ScreenWipe(0));
  EXPECT_EQ(Wipe_Position(), 0x10000 - 3 * WIPE_STEP);
  EXPECT_EQ(scr.frame, after3);
  int steps = 0;
  while (!Wipe_ScreenWipe(1)) steps++;
  EXPECT_EQ(steps + 3, 31) << "the 32nd tic ends it";
}

TEST_F(Wipe, TheMidpointIsCloseToTheGreyEverywhere) {
  EXPECT_FALSE(Wipe_ScreenWipe(16));
  EXPECT_EQ(Wipe_Position(), 0x8000);
  for (uint32_t c : scr.frame)
    for (int shift = 0; shift <= 16; shift += 8) {
      const int v = int((c >> shift) & 0xFF);
      ASSERT_GE(v, 0x15) << std::hex << c;
      ASSERT_LE(v, 0x16) << std::hex << c;
    }
}

TEST(WipeFade, TheOldPictureDarkensThenTheNewOneRises) {
  struct fadecase_t {
    int32_t position;
    uint32_t newcolor, oldcolor, want;
  };
  const fadecase_t cases[] = {
      {0x10000, 0x000000, 0xFF8000, 0xFE7F00},  // the old colour, one lower
      {0xC000, 0x000000, 0xFF0000, 0x8A0B0B},   // half way to the grey
      {0x8001, 0xFFFFFF, 0xFFFFFF, 0x161616},
      {0x4000, 0xFFFFFF, 0x000000, 0x8A8A8A},   // the new colour half risen
      {0, 0x0A0B0C, 0xFFFFFF, 0x090A0B},
  };
  for (const fadecase_t& c : cases) EXPECT_EQ(Wipe_FadeColor(c.newcolor, c.oldcolor, c.position), c.want) << c.position;
}

}  // namespace
