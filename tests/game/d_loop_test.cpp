// The tic runners and the title loop.
#include <gtest/gtest.h>

#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "game/game_fixture.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/g_input.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"

namespace {

TEST(TicGroups, CountsFollowTheElapsedAndTheAvailableTics) {
  struct {
    int32_t realtics, available, counts;
  } cases[] = {
      {0, 5, 1},   // nothing elapsed yet, commands waiting: one group ahead
      {2, 5, 3},   // realtics < available - 1: one more than elapsed
      {4, 5, 4},   // realtics = available - 1
      {5, 5, 5},   // caught up: what is there
      {9, 5, 5},   // late: never more than available
      {0, 0, 1},   // nothing available: at least one (the runner waits for it)
      {3, -2, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(D_TicGroupCount(c.realtics, c.available), c.counts) << c.realtics << " " << c.available;
}

class Runner : public GameFlow {
 protected:
  void SetUp() override {
    GameFlow::SetUp();
    nodrawers = true;
    singletics = false;
    G_ResetTicBuilder();
  }
  void TearDown() override {
    nodrawers = false;
    numnetnodes = 1;
    nodeingame[1] = false;
    netgame = false;
    ticdup = 1;
    paused = false;
    GameFlow::TearDown();
  }
};

// The pause picture sits 4 layout rows below the view window's top, or at
// row 4 over the full-screen automap.
TEST(PausePicture, FollowsTheViewWindowUnlessTheFullMapIsShown) {
  struct case_t {
    int32_t automap, windowy, screenheight, y;
  } const cases[] = {
      {0, 0, 200, 4}, {0, 48, 480, 24}, {0, 100, 1080, 22}, {1, 100, 1080, 4}, {2, 100, 1080, 22},
  };
  const int32_t savedstate = automapstate, savedy = viewwindowy, savedheight = soft_screenheight;
  for (const case_t& c : cases) {
    automapstate = c.automap;
    viewwindowy = c.windowy;
    soft_screenheight = c.screenheight;
    EXPECT_EQ(D_PausePictureY(), c.y) << c.automap << " " << c.windowy << " " << c.screenheight;
  }
  automapstate = savedstate;
  viewwindowy = savedy;
  soft_screenheight = savedheight;
}

// With hommode the view flashes: black in the first half of each second,
// red in the second.
TEST(HomFlash, BlackInTheFirstHalfOfEachSecondRedInTheSecond) {
  const uint8_t savedblack = nearestblack;
  nearestblack = 7;
  struct case_t {
    long double s;
    int32_t color;
  } const cases[] = {{0.0L, 7}, {3.2L, 7}, {3.49L, 7}, {3.5L, 176}, {3.7L, 176}, {4.0L, 7}};
  for (const case_t& c : cases) EXPECT_EQ(D_HomFillColor(c.s, 176), c.color) << double(c.s);
  nearestblack = savedblack;
}

int32_t drawersets = 0;

// The drawers are chosen again on the first frame after each change of
// the setting, and only then.
TEST(FrameSettings, AChangeOfMultithreadingChoosesTheDrawersAgainOnce) {
  const viewrenderer_t saved = D_GetViewRenderer();
  const bool savedmt = usemultithread;
  viewrenderer_t view = saved;
  view.setdetaildrawers = [] { drawersets++; };
  D_SetViewRenderer(view);
  D_FollowMultithreadSetting();
  const struct {
    bool setting;
    int32_t sets;
  } frames[] = {{!savedmt, 1}, {!savedmt, 1}, {savedmt, 2}, {savedmt, 2}, {!savedmt, 3}};
  drawersets = 0;
  for (const auto& f : frames) {
    usemultithread = f.setting;
    D_FollowMultithreadSetting();
    EXPECT_EQ(drawersets, f.sets) << f.setting;
  }
  usemultithread = savedmt;
  D_FollowMultithreadSetting();
  D_SetViewRenderer(saved);
}

TEST_F(Runner, AStalledNodeStopsTheTicsAndTheRunnerReturnsAfterTenTics) {
  LoadMaps({"E1M1"});
  PrintCapture capture;
  G_StartNewGame(sk_medium, 1, 1);
  netgame = true;
  numnetnodes = 2;
  nodeingame[1] = true;
  nettics[1] = 0;  // the other node never sends
  const int32_t start = I_GetTime();
  D_RunMultipleTicks();
  EXPECT_EQ(gametic, 0);
  EXPECT_GE(I_GetTime() - start, 10);
  EXPECT_GE(maketic, 1) << "own commands are still built";
  EXPECT_LE(maketic, MAXAHEADTICS) << "at most 5 groups ahead";
}

TEST_F(Runner, ADuplicatedCommandNeverRepeatsItsOneTimeParts) {
  LoadMaps({"E1M1"});
  PrintCapture capture;
  G_StartNewGame(sk_medium, 1, 1);
  ticdup = 2;
  sendpause = true;
  while (gametic < 2) D_RunMultipleTicks();
  // The pause request ran on the first tic of its command, not again on the
  // second.
  EXPECT_TRUE(paused);
  EXPECT_EQ(gametic % 2, 0);
}

TEST_F(Runner, TheLoopbackCarriesTheLocalCommandsToTheGame) {
  LoadMaps({"E1M1"});
  PrintCapture capture;
  G_StartNewGame(sk_medium, 1, 1);
  gamekeydown[key_up] = true;
  while (gametic < 3) D_RunMultipleTicks();
  EXPECT_EQ(players[0].cmd.forwardmove, forwardmove[0]);
  EXPECT_EQ(nettics[0], maketic);
  EXPECT_GE(maketic, gametic);
  gamekeydown[key_up] = false;
}

TEST_F(GameFlow, TheTitleLoopStepsThroughPagesAndDemos) {
  PrintCapture capture;
  D_RestartTitleLoop();
  struct {
    gamestate_t state;
    int32_t tics;     // game tics the step lasts (-1: a demo that is not found)
    const char* demo;
  } steps[] = {
      {gs_demoscreen, 171, nullptr}, {gs_demoscreen, -1, "1"}, {gs_demoscreen, 201, nullptr},
      {gs_demoscreen, -1, "2"},      {gs_demoscreen, 1, nullptr}, {gs_demoscreen, -1, "3"},
      {gs_demoscreen, 171, nullptr},
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(advancedemo);
    capture.take();
    D_DoAdvanceTitleLoop();
    EXPECT_FALSE(advancedemo);
    if (s.demo) {
      EXPECT_NE(capture.take().find(std::string("G_DeferedPlayDemo(): Can not find demo ") + s.demo + "."),
                std::string::npos);
      // Without the demo the loop waits on the page it shows for the next step.
      int n = 0;
      while (!advancedemo && n < 1000) {
        G_Ticker();
        n++;
      }
      continue;
    }
    EXPECT_EQ(gamestate, s.state);
    EXPECT_EQ(pagename, "TITLEPIC");
    int n = 0;
    while (!advancedemo && n < 1000) {
      G_Ticker();
      n++;
    }
    EXPECT_EQ(n, s.tics) << "step " << demosequence;
  }
}

}  // namespace
