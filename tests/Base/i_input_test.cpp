// The input layer, fed with SDL events on the headless video driver.
#include "Base/i_input.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Base/i_system.h"
#include "Base/d_event.h"
#include "game/d_main.h"
#include "platform/i_input_sdl.h"
#include "platform/i_video_sdl.h"
#include "support/capture.h"

namespace {

struct seen_t {
  int type, d1, d2, d3;
  bool operator==(const seen_t&) const = default;
};

std::ostream& operator<<(std::ostream& o, const seen_t& s) {
  return o << "{" << s.type << "," << s.d1 << "," << s.d2 << "," << s.d3 << "}";
}

class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(I_VideoInit(error)) << error;
    requestedscreenwidth = 640;
    requestedscreenheight = 480;
    PrintCapture cap;
    I_InitInput();
    initlines = cap.take();
    I_InputForceWindowActive(1);
    eventtail = eventhead;
  }
  void TearDown() override {
    I_InputForceWindowActive(-1);
    I_ShutDownInput();
    I_VideoShutDown();
  }
  static void Key(SDL_Scancode sc, bool down) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
  }
  static void Button(uint8_t button, bool down) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    SDL_PushEvent(&e);
  }
  static void Motion(int dx, int dy) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
  }
  // One poll: the window layer hands the SDL events over, then the input
  // layer reads the state. Returns the events it queued.
  static std::vector<seen_t> Poll(bool withmouse = false) {
    I_VideoPumpEvents(nullptr);
    I_ReadInput();
    std::vector<seen_t> out;
    for (; eventtail != eventhead; eventtail = (eventtail + 1) & (MAXEVENTS - 1)) {
      const event_t& e = events[eventtail];
      if (e.type == ev_mouse && !withmouse) continue;
      out.push_back({e.type, e.data1, e.data2, e.data3});
    }
    return out;
  }
  std::string initlines;
};

TEST(KeyTranslation, VirtualKeysBecomeEngineKeys) {
  const int cases[][2] = {
      {8, 127},   {9, 9},     {13, 13},   {19, 255},  {27, 27},   {33, 198},  {105, 198}, {34, 197}, {99, 197},
      {35, 201},  {97, 201},  {36, 200},  {103, 200}, {37, 172},  {100, 172}, {38, 173},  {104, 173}, {39, 174},
      {102, 174}, {40, 175},  {98, 175},  {44, 217},  {45, 199},  {96, 199},  {46, 202},  {'A', 'a'}, {'Z', 'z'},
      {'0', '0'}, {'9', '9'}, {32, 32},   {106, 42},  {107, 43},  {109, 45},  {189, 45},  {110, 46}, {190, 46},
      {111, 47},  {191, 47},  {187, 61},  {188, 44},  {192, 126}, {220, 92},  {112, 187}, {121, 196}, {122, 215},
      {123, 216}, {101, 101}, {16, 16},   {17, 17},   {18, 18},   {1, 1},     {128, 0},   {160, 0},  {255, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(I_TranslateKey(c[0]), c[1]) << "vk " << c[0];
  EXPECT_EQ(I_TranslateModifierKey(16), 182);
  EXPECT_EQ(I_TranslateModifierKey(17), 157);
  EXPECT_EQ(I_TranslateModifierKey(18), 184);
  EXPECT_EQ(I_TranslateModifierKey(65), 0);
}

TEST_F(InputTest, InitReportsTheDevices) {
  EXPECT_EQ(initlines.rfind(" Keyboard initialized\r\n Mouse initialized\r\n", 0), 0u) << initlines;
  EXPECT_TRUE(initlines.find(I_JoystickPresent() ? " Joystick initialized\r\n" : " Joystick not found\r\n") !=
              std::string::npos);
}

TEST_F(InputTest, KeypadFiveIsTheLetterE) {
  Key(SDL_SCANCODE_KP_5, true);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keydown, 101, 0, 0}}));
  Key(SDL_SCANCODE_KP_5, false);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keyup, 101, 0, 0}}));
  Key(SDL_SCANCODE_KP_8, true);
  Key(SDL_SCANCODE_GRAVE, true);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keydown, 173, 0, 0}, {ev_keydown, 126, 0, 0}}));
}

TEST_F(InputTest, ShiftGivesTwoEventsEachWay) {
  Key(SDL_SCANCODE_LSHIFT, true);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keydown, 16, 0, 0}, {ev_keydown, 182, 0, 0}}));
  Key(SDL_SCANCODE_LSHIFT, false);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keyup, 16, 0, 0}, {ev_keyup, 182, 0, 0}}));
}

TEST_F(InputTest, AHeldKeyGivesOneEvent) {
  Key(SDL_SCANCODE_W, true);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keydown, 'w', 0, 0}}));
  Key(SDL_SCANCODE_W, true);  // a repeat
  EXPECT_TRUE(Poll().empty());
  EXPECT_TRUE(Poll().empty());
  Key(SDL_SCANCODE_W, false);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keyup, 'w', 0, 0}}));
}

TEST_F(InputTest, MouseButtonsAreKeysAndBits) {
  std::vector<seen_t> rest = Poll(true);
  EXPECT_EQ(rest, (std::vector<seen_t>{{ev_mouse, 0, 0, 0}}));  // at rest, every poll
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_MIDDLE, true);
  EXPECT_EQ(Poll(true), (std::vector<seen_t>{{ev_keydown, 1, 0, 0}, {ev_keydown, 4, 0, 0}, {ev_mouse, 5, 0, 0}}));
  Button(SDL_BUTTON_LEFT, false);
  Button(SDL_BUTTON_MIDDLE, false);
  Button(SDL_BUTTON_RIGHT, true);
  EXPECT_EQ(Poll(true), (std::vector<seen_t>{{ev_keyup, 1, 0, 0}, {ev_keyup, 4, 0, 0}, {ev_keydown, 2, 0, 0},
                                             {ev_mouse, 2, 0, 0}}));
  // A click inside one poll: the poll's mouse event has only the last state,
  // but the press and the release arrive as keys, for the tic builder.
  Button(SDL_BUTTON_RIGHT, false);
  Poll(true);
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_LEFT, false);
  EXPECT_EQ(Poll(true), (std::vector<seen_t>{{ev_keydown, 1, 0, 0}, {ev_keyup, 1, 0, 0}, {ev_mouse, 0, 0, 0}}));
  Button(SDL_BUTTON_RIGHT, true);
  Poll(true);
  // Motion: the offsets are centre minus cursor, and the cursor is centred
  // again after each poll.
  Motion(5, -3);
  Motion(2, 0);
  EXPECT_EQ(Poll(true), (std::vector<seen_t>{{ev_mouse, 2, -7, 3}}));
  EXPECT_EQ(Poll(true), (std::vector<seen_t>{{ev_mouse, 2, 0, 0}}));
}

// Presses made in the background are dropped, releases always count (no
// key stays down); after activation the mouse rests for 15 polls, but keys
// are events and come at once.
TEST_F(InputTest, BackgroundPressesDroppedAndKeysNotSkippedAfterActivation) {
  I_InputForceWindowActive(0);
  Key(SDL_SCANCODE_A, true);
  EXPECT_TRUE(Poll(true).empty());
  I_InputForceWindowActive(1);
  I_SetInputActive(true);
  Key(SDL_SCANCODE_B, true);
  EXPECT_EQ(Poll(true), (std::vector<seen_t>{{ev_keydown, 'b', 0, 0}}));
  for (int i = 1; i < INPUTSKIPPOLLS; i++) EXPECT_TRUE(Poll(true).empty()) << i;
  EXPECT_EQ(Poll(true), (std::vector<seen_t>{{ev_mouse, 0, 0, 0}}));
  windowinactive = true;
  Key(SDL_SCANCODE_B, false);
  Key(SDL_SCANCODE_C, true);
  EXPECT_EQ(Poll(true), (std::vector<seen_t>{{ev_keyup, 'b', 0, 0}}));
  windowinactive = false;
  EXPECT_EQ(Poll(), (std::vector<seen_t>{}));
}

// However slow the frames, every press and release between two polls
// arrives, in the order typed: a word typed in one frame, a tap inside one
// poll, Shift around a letter.
TEST_F(InputTest, EveryChangeBetweenTwoPollsArrivesInOrder) {
  for (SDL_Scancode sc : {SDL_SCANCODE_S, SDL_SCANCODE_H, SDL_SCANCODE_O, SDL_SCANCODE_W}) {
    Key(sc, true);
    Key(sc, false);
  }
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keydown, 's', 0, 0}, {ev_keyup, 's', 0, 0}, {ev_keydown, 'h', 0, 0},
                                         {ev_keyup, 'h', 0, 0}, {ev_keydown, 'o', 0, 0}, {ev_keyup, 'o', 0, 0},
                                         {ev_keydown, 'w', 0, 0}, {ev_keyup, 'w', 0, 0}}));
  Key(SDL_SCANCODE_RSHIFT, true);
  Key(SDL_SCANCODE_P, true);
  Key(SDL_SCANCODE_P, false);
  Key(SDL_SCANCODE_RSHIFT, false);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keydown, 16, 0, 0},
                                         {ev_keydown, 182, 0, 0},
                                         {ev_keydown, 'p', 0, 0},
                                         {ev_keyup, 'p', 0, 0},
                                         {ev_keyup, 16, 0, 0},
                                         {ev_keyup, 182, 0, 0}}));
  EXPECT_TRUE(Poll().empty());
}

// The key seam puts typed keys into SDL's queue: they take the same path,
// and count even while the headless window has no focus.
TEST_F(InputTest, InjectedKeysTakeThePathOfTypedKeys) {
  I_InputForceWindowActive(0);
  for (int32_t key : {126, int('a'), 13, 188, 32}) I_InjectKey(key);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keydown, 126, 0, 0}, {ev_keyup, 126, 0, 0},
                                         {ev_keydown, 'a', 0, 0}, {ev_keyup, 'a', 0, 0},
                                         {ev_keydown, 13, 0, 0}, {ev_keyup, 13, 0, 0},
                                         {ev_keydown, 188, 0, 0}, {ev_keyup, 188, 0, 0},
                                         {ev_keydown, 32, 0, 0}, {ev_keyup, 32, 0, 0}}));
}

// A key pressed through the seam stays held, over polls, until it is let
// go: one press and, later, one release, as a player holding it gives.
TEST_F(InputTest, AnInjectedKeyStaysHeldUntilReleased) {
  I_InputForceWindowActive(0);
  I_InjectKeyHold('q', true);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keydown, 'q', 0, 0}}));
  EXPECT_TRUE(Poll().empty());
  I_InjectKeyHold('q', false);
  EXPECT_EQ(Poll(), (std::vector<seen_t>{{ev_keyup, 'q', 0, 0}}));
  EXPECT_TRUE(Poll().empty());
}

TEST(InputSeam, OneNeutralEventAfterStartUpWhenAsked) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  ASSERT_TRUE(I_VideoInit(error)) << error;
  PrintCapture cap;
  for (int withseam = 0; withseam < 2; withseam++) {
    if (withseam)
      setenv("ZORV_TEST_INPUT_EVENT", "1", 1);
    else
      unsetenv("ZORV_TEST_INPUT_EVENT");
    I_InitInput();
    eventtail = eventhead;
    // The hidden headless window has no focus: normally nothing comes.
    I_ReadInput();
    I_ReadInput();
    int n = (eventhead - eventtail) & (MAXEVENTS - 1);
    EXPECT_EQ(n, withseam);
    if (withseam) {
      EXPECT_EQ(events[eventtail].type, ev_mouse);
      EXPECT_EQ(events[eventtail].data1 | events[eventtail].data2 | events[eventtail].data3, 0);
    }
    eventtail = eventhead;
    I_ShutDownInput();
  }
  unsetenv("ZORV_TEST_INPUT_EVENT");
  I_VideoShutDown();
}

}  // namespace
