// The tic runners and the title loop.
#include <gtest/gtest.h>

#include <cstring>

#include "Base/c_con.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "game/game_fixture.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/g_input.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"
#include "resources/screens_fixture.h"
#include "support/renderer.h"
#include "Base/z_zone.h"
#include "resources/w_wad.h"
#include "resources/v_palette.h"
#include "resources/i_video.h"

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

// A level played on, nothing pending, one tic a pass: the screen cannot
// change before the next frame. Each of the other states may change it.
TEST_F(GameFlow, TheScreenMayChangeBeforeTheNextFrameOnlyWhereTheGameCanLeaveTheLevelView) {
  struct {
    const char* what;
    void (*set)();
  } cases[] = {
      {"nothing", [] {}},
      {"title page", [] { gamestate = gs_demoscreen; }},
      {"intermission", [] { gamestate = gs_intermission; }},
      {"wipe due", [] { wipegamestate = -1; }},
      {"level completed", [] { gameaction = ga_completed; }},
      {"new game", [] { gameaction = ga_newgame; }},
      {"title-loop step", [] { advancedemo = true; }},
      {"menu", [] { menuactive = true; }},
      {"console", [] { consolestate = CST_OPEN; }},
      {"network game", [] { netgame = true; }},
      {"player dead", [] { players[0].playerstate = PST_DEAD; }},
      {"two tics a pass", [] { D_SetPassTics(2); }},
  };
  const bool savedmenu = menuactive;
  const int32_t savedconsole = consolestate;
  for (const auto& c : cases) {
    gamestate = gs_level;
    wipegamestate = gs_level;
    gameaction = ga_nothing;
    advancedemo = menuactive = netgame = false;
    consolestate = CST_CLOSED;
    players[0].playerstate = PST_LIVE;
    D_SetPassTics(1);
    c.set();
    EXPECT_EQ(D_ScreenChangeMayFollow(), std::string(c.what) != "nothing") << c.what;
  }
  menuactive = savedmenu;
  consolestate = savedconsole;
  netgame = false;
  D_SetPassTics(1);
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

// Leaving a level for another screen sets the plain game palette again: a
// damage or pick-up tint never stays on the intermission, briefing, finale
// or title page.
TEST_F(GameFlow, LeavingTheLevelSetsThePlainPaletteAgain) {
  testsupport::WadBuilder w;
  std::string pal(size_t(768 * 14), '\0');
  for (int n = 0; n < 14; n++) pal[size_t(768 * n + 4)] = char(10 * n + 5);
  w.lump("PLAYPAL", pal);
  list.Add(w.save(dir, "pal.wad"));
  ASSERT_GT(W_InitMultipleFiles(&list), 0);
  const uint8_t* playpal = static_cast<const uint8_t*>(W_CacheLumpName("PLAYPAL", ZT_CACHE));
  PrintCapture capture;
  setsizeneeded = false;  // no view-size change rebuilds the frame state
  for (gamestate_t state : {gs_intermission, gs_briefing, gs_finale, gs_demoscreen}) {
    // A tint shown in the level: palette 3 (red).
    R_SetPaletteEffect32(3);
    I_SetPalette(playpal + 3 * 768);
    const uint32_t tinted = basepalette32[1];
    gamestate = state;
    oldgamestate = gs_level;
    wipegamestate = state;  // no wipe
    D_DrawFrame();
    EXPECT_EQ(r_currentpalette, 0) << state;
    EXPECT_NE(basepalette32[1], tinted) << state;
    // Palette 0 again: a second frame of the same screen changes nothing.
    const uint32_t plain = basepalette32[1];
    R_SetPaletteEffect32(5);
    D_DrawFrame();
    EXPECT_EQ(r_currentpalette, 5) << "set only when the state changes";
    EXPECT_EQ(basepalette32[1], plain);
  }
  gamestate = gs_none;
}

// A quit answered in the title loop stands: neither the next page nor a
// title demo takes the end screen away.
TEST_F(GameFlow, AQuitInTheTitleLoopIsNotUndone) {
  LoadMaps({"E1M1"});
  PrintCapture capture;
  const bool endscreen = displayendscreen;
  displayendscreen = true;
  for (int quitat : {0, 170, 171}) {  // on the page, at its last tic, as the next step is due
    gamestate = gs_none;
    D_RestartTitleLoop();
    D_DoAdvanceTitleLoop();
    ASSERT_EQ(gamestate, gs_demoscreen);
    for (int tic = 0; tic < 400; tic++) {
      if (tic == quitat) G_Quit();
      if (advancedemo) D_DoAdvanceTitleLoop();
      G_Ticker();
    }
    EXPECT_EQ(gamestate, gs_endscreen) << quitat;
    EXPECT_FALSE(demoplayback) << quitat;
    EXPECT_EQ(gameaction, ga_nothing) << quitat;
  }
  displayendscreen = endscreen;
  gamestate = gs_none;
}

// The title page goes through the full-screen picture routine (pillarboxed
// on a wide screen); on its first step a 1920 x 1080 screen also shows the
// full-HD logo, unscaled at (120, 1020), when the setting asks for it.
TEST_F(GameFlow, TheTitlePageIsPillarboxedAndTheFirstStepShowsTheFullHdLogo) {
  testsupport::WadBuilder w;
  w.lump("PLAYPAL", std::string(768, '\0'));
  w.lump("TITLEPIC", testsupport::SolidPatchLump(320, 200, 50));
  w.lump("FULLHD", testsupport::SolidPatchLump(8, 4, 77));
  list.Add(w.save(dir, "title.wad"));
  ASSERT_GT(W_InitMultipleFiles(&list), 0);
  screentest::Screens screen(1920, 1080);
  const bool logo = showfullhdlogo, stretch = intermissionstretch;
  const uint8_t black = nearestblack;
  nearestblack = 3;
  intermissionstretch = true;
  pagename = "TITLEPIC";
  const struct {
    int32_t step;
    bool setting;
    bool logo;
  } cases[] = {{0, true, true}, {2, true, false}, {0, false, false}};
  for (const auto& c : cases) {
    demosequence = c.step;
    showfullhdlogo = c.setting;
    std::memset(screen.s(0), 0, size_t(1920) * 1080);
    D_TitlePageDrawer();
    const uint8_t* p = screen.s(0);
    EXPECT_EQ(p[size_t(540) * 1920 + 960], 50) << c.step << " " << c.setting;  // the picture
    EXPECT_EQ(p[size_t(540) * 1920 + 10], 3) << c.step << " " << c.setting;   // the bar beside it
    EXPECT_EQ(p[size_t(1021) * 1920 + 122], c.logo ? 77 : 3) << c.step << " " << c.setting;
  }
  showfullhdlogo = logo;
  intermissionstretch = stretch;
  nearestblack = black;
}

}  // namespace
