#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Base/m_defaults.h"
#include "OPENGL/gl_wipe.h"

using namespace glbuild;

namespace {

// The frame the fake read-back hands out: a gradient, or one colour.
std::vector<uint32_t> nextframe;

void ReadFake(uint32_t* pixels, int32_t w, int32_t h) {
  for (int32_t i = 0; i < w * h; i++) pixels[i] = nextframe[size_t(i)];
}

class GLWipe : public testing::Test {
 protected:
  void SetUp() override {
    savedw = gl_screenwidth;
    savedh = gl_screenheight;
    glwipe_readframe = ReadFake;
  }
  void TearDown() override {
    Wipe_FreeScreens();
    Wipe_ExitFade();
    glwipe.started = false;
    glwipe_readframe = nullptr;
    gl_screenwidth = savedw;
    gl_screenheight = savedh;
  }
  // Start and end pictures of a w x h window.
  void Capture(int32_t w, int32_t h, uint32_t start, uint32_t end) {
    gl_screenwidth = w;
    gl_screenheight = h;
    nextframe.assign(size_t(w * h), start);
    for (int32_t i = 0; i < w * h; i++) nextframe[size_t(i)] = start + uint32_t(i % 7);
    Wipe_StartScreen();
    nextframe.assign(size_t(w * h), end);
    Wipe_EndScreen();
  }
  uint32_t Fade(int32_t x, int32_t y) const { return glwipe.fade[size_t(x) + size_t(y) * size_t(glwipe.texwidth)]; }
  int32_t savedw = 0, savedh = 0;
};

TEST_F(GLWipe, TextureSizesArePowersOfTwoOfTheWindow) {
  struct {
    int32_t w, h, tw, th;
  } cases[] = {{800, 600, 1024, 1024}, {1024, 768, 1024, 1024}, {1920, 1080, 2048, 2048}, {640, 480, 1024, 512}};
  for (const auto& c : cases) {
    Capture(c.w, c.h, 0x203040, 0x405060);
    EXPECT_FALSE(Wipe_ScreenWipe(1));
    EXPECT_EQ(glwipe.texwidth, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(glwipe.texheight, c.th) << c.w << "x" << c.h;
    EXPECT_TRUE(Wipe_ScreenWipe(40));
    Wipe_ExitFade();
  }
  EXPECT_EQ(Wipe_NextPowerOf2(0), 1);
  EXPECT_EQ(Wipe_NextPowerOf2(1), 1);
  EXPECT_EQ(Wipe_NextPowerOf2(1025), 2048);
}

TEST_F(GLWipe, SixteenStepsReachTheGreyAndFortyTicsEndAtTheEndPicture) {
  Capture(40, 30, 0xFF8040, 0x00A0FF);
  // Before the first step the fade picture holds the start picture.
  Wipe_InitFade();
  EXPECT_EQ(Fade(0, 0), 0xFF8040u);
  EXPECT_EQ(Fade(39, 29), nextframe.size() ? 0xFF8040u + uint32_t((29 * 40 + 39) % 7) : 0u);
  glwipe.started = true;
  for (int32_t i = 0; i < 16; i++) ASSERT_FALSE(Wipe_ScreenWipe(1)) << i;
  EXPECT_EQ(glwipe.level, 0x8000);
  for (int32_t y = 0; y < 30; y++)
    for (int32_t x = 0; x < 40; x++) ASSERT_EQ(Fade(x, y), 0xFF161616u) << x << "," << y;
  // The rest of the fade picture is never written by the fade.
  EXPECT_TRUE(Wipe_ScreenWipe(40));
  EXPECT_EQ(Fade(5, 5), 0xFF00A0FFu);
  EXPECT_EQ(glwipe.startpicture, nullptr);
  EXPECT_EQ(glwipe.endpicture, nullptr);
  EXPECT_FALSE(glwipe.started);
}

TEST_F(GLWipe, EveryStepGivesEachPixelItsFadeColour) {
  // Start and end pictures of many colours; each step's picture holds the
  // fade colour of its pair at the step's level.
  gl_screenwidth = 64;
  gl_screenheight = 64;
  nextframe.resize(64 * 64);
  for (size_t i = 0; i < nextframe.size(); i++) nextframe[i] = uint32_t(i * 2654435761u);
  const std::vector<uint32_t> start = nextframe;
  Wipe_StartScreen();
  for (size_t i = 0; i < nextframe.size(); i++) nextframe[i] = uint32_t(i * 40503u + 0x123456u) ^ 0xFF000000u;
  Wipe_EndScreen();
  Wipe_InitFade();
  for (const int32_t tics : {1, 3, 7, 5, 1, 15}) {
    Wipe_DoFade(tics);
    for (int32_t i = 0; i < 64 * 64; i++)
      ASSERT_EQ(Fade(i % 64, i / 64), Wipe_FadeColor(nextframe[size_t(i)], start[size_t(i)], glwipe.level) | 0xFF000000u)
          << glwipe.level << " " << i;
  }
}

TEST_F(GLWipe, OneBigStepEndsAtOnce) {
  Capture(16, 8, 0x101010, 0x808080);
  EXPECT_TRUE(Wipe_ScreenWipe(40));
  EXPECT_EQ(Fade(3, 3), 0xFF808080u);
  EXPECT_EQ(glwipe.level, 0);
}

TEST_F(GLWipe, FadeColourRunsFromStartThroughGreyToEnd) {
  EXPECT_EQ(Wipe_FadeColor(0x00FF00, 0xFF0000, 0x10000), 0xFF0000u);
  EXPECT_EQ(Wipe_FadeColor(0x00FF00, 0xFF0000, 0x8000), 0x161616u);
  EXPECT_EQ(Wipe_FadeColor(0x00FF00, 0xFF0000, 0), 0x00FF00u);
  // Just above the middle: a hair of the start picture is left (the blend
  // truncates toward the first colour).
  const uint32_t c = Wipe_FadeColor(0x000000, 0xFF0000, 0x8001);
  EXPECT_EQ(c & 0xFF, 0x15u);
  EXPECT_EQ((c >> 16) & 0xFF, 0x17u);
  EXPECT_EQ(Wipe_Interpolate(0xFFFFFFFF, 0, 0), 0xFFFFFFu);
}

}  // namespace
