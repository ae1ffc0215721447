// The game state machine: new games, level exits and the next map.
#include <gtest/gtest.h>

#include "Base/c_cmds.h"
#include "Base/m_defaults.h"
#include "actordef/info.h"
#include "game/d_loop.h"
#include "game/game_fixture.h"
#include "play/p_setup.h"
#include "actordef/psi_globals.h"
#include "support/capture.h"

namespace {

TEST_F(GameFlow, NewGameValuesAreHeldToTheMapsOfEachEpisode) {
  LoadMaps({"E1M1", "E1M2", "E1M7", "E2M9", "E3M4", "E9M9"});
  struct {
    int32_t skill, episode, map;
    int32_t wantskill, wantepisode, wantmap;
  } cases[] = {
      {5, 4, 12, sk_nightmare, 3, 4},  // skill, episode and map all above
      {9, 9, 9, sk_nightmare, 9, 9},   // the test map is kept
      {-1, 0, 0, sk_baby, 1, 1},       // "-skill 0" gives -1: held to the lowest
      {2, 1, 8, sk_medium, 1, 7},
      {2, 2, 12, sk_medium, 2, 9},
      {2, 9, 8, sk_medium, 3, 4},      // only E9M9 itself is exempt
  };
  PrintCapture capture;
  for (const auto& c : cases) {
    G_StartNewGame(c.skill, c.episode, c.map);
    EXPECT_EQ(gameskill, c.wantskill) << c.skill << " " << c.episode << " " << c.map;
    EXPECT_EQ(gameepisode, c.wantepisode) << c.skill << " " << c.episode << " " << c.map;
    EXPECT_EQ(gamemap, c.wantmap) << c.skill << " " << c.episode << " " << c.map;
    EXPECT_TRUE(usergame);
    EXPECT_EQ(respawnmonsters, c.wantskill == sk_nightmare);
  }
}

int32_t newgames = 0;

// Every new game tells the renderer, so that no interpolation recorded in
// the last game reaches the first frames of the new one.
TEST_F(GameFlow, ANewGameTellsTheRenderer) {
  LoadMaps({"E1M1", "E1M2"});
  const viewrenderer_t saved = D_GetViewRenderer();
  viewrenderer_t view = saved;
  view.newgame = [] { newgames++; };
  D_SetViewRenderer(view);
  PrintCapture capture;
  newgames = 0;
  G_StartNewGame(sk_medium, 1, 1);
  EXPECT_EQ(newgames, 1);
  G_StartNewGame(sk_medium, 1, 2);
  EXPECT_EQ(newgames, 2);
  D_SetViewRenderer(saved);
}

TEST_F(GameFlow, NightmareSpeedsTouchOnlyTypesWithASpeedOfTheirOwn) {
  LoadMaps({"E1M1"});
  I_InitInfo(true);
  ASSERT_GE(nummobjtypes, 3);
  mobjinfo[0].speed = 8;
  mobjinfo[0].normalspeed = 8;
  mobjinfo[0].fastspeed = 20;
  mobjinfo[1].speed = 7;
  mobjinfo[1].normalspeed = 0;  // no normal speed: left alone going back
  mobjinfo[1].fastspeed = 15;
  mobjinfo[2].speed = 5;
  mobjinfo[2].normalspeed = 5;
  mobjinfo[2].fastspeed = 0;  // no fast speed: left alone on nightmare
  PrintCapture capture;
  gameskill = sk_medium;
  G_StartNewGame(sk_nightmare, 1, 1);
  EXPECT_EQ(mobjinfo[0].speed, 20);
  EXPECT_EQ(mobjinfo[1].speed, 15);
  EXPECT_EQ(mobjinfo[2].speed, 5);
  G_StartNewGame(sk_nightmare, 1, 1);  // nightmare again: nothing changes
  EXPECT_EQ(mobjinfo[0].speed, 20);
  G_StartNewGame(sk_hard, 1, 1);
  EXPECT_EQ(mobjinfo[0].speed, 8);
  EXPECT_EQ(mobjinfo[1].speed, 15);
  EXPECT_EQ(mobjinfo[2].speed, 5);
  Info_ShutDown();
}

TEST_F(GameFlow, AnExitGoesToTheFollowingMapAndPastTheLastToTheFinale) {
  LoadMaps({"E1M1", "E1M2", "E1M7"});
  const bool intermission = showintermissionscreen;
  showintermissionscreen = true;
  PrintCapture capture;
  G_StartNewGame(sk_medium, 1, 1);
  ASSERT_EQ(gamestate, gs_level);
  ASSERT_NE(players[0].mo, nullptr);
  G_SecretExitLevel();
  G_Ticker();
  // The secret exit is remembered but does not change the order of maps.
  EXPECT_EQ(gamemap, 2);
  EXPECT_EQ(gamestate, gs_level);
  EXPECT_EQ(gameaction, ga_nothing);
  EXPECT_EQ(players[0].didsecret, 1);
  EXPECT_EQ(wminfo.last, 0);
  EXPECT_EQ(wminfo.next, 1);
  EXPECT_EQ(wminfo.partime, 1229 * TICRATE);

  G_StartNewGame(sk_medium, 1, 7);
  G_ExitLevel();
  G_Ticker();
  EXPECT_EQ(gamestate, gs_finale) << "no E1M8";
  showintermissionscreen = intermission;
}

// The script variables: each new map empties the map store, a new game
// empties the world store too.
TEST_F(GameFlow, ANewMapEmptiesTheMapVariablesAndANewGameBoth) {
  LoadMaps({"E1M1", "E1M2"});
  const bool intermission = showintermissionscreen;
  showintermissionscreen = true;
  PrintCapture capture;
  G_StartNewGame(sk_medium, 1, 1);
  SetMapInteger("here", 1);
  SetWorldInteger("always", 2);
  G_ExitLevel();
  G_Ticker();
  ASSERT_EQ(gamemap, 2);
  EXPECT_EQ(GetMapInteger("here"), 0);
  EXPECT_EQ(GetWorldInteger("always"), 2);
  SetMapInteger("here", 1);
  G_StartNewGame(sk_medium, 1, 1);
  EXPECT_EQ(GetMapInteger("here"), 0);
  EXPECT_EQ(GetWorldInteger("always"), 0);
  showintermissionscreen = intermission;
}

TEST_F(GameFlow, EveryLevelStartWipesAndClearsTheInput) {
  LoadMaps({"E1M1"});
  PrintCapture capture;
  wipegamestate = gs_level;
  gamekeydown[32] = true;
  paused = true;
  G_StartNewGame(sk_medium, 1, 1);
  EXPECT_EQ(wipegamestate, -1);
  EXPECT_FALSE(gamekeydown[32]);
  EXPECT_FALSE(paused);
  EXPECT_EQ(gameaction, ga_nothing);
}

// The level set-up resets the statistics record through the game's hook:
// no frags, the default par time, until the level ends and fills them in.
TEST_F(GameFlow, ALevelStartResetsTheLevelStatistics) {
  LoadMaps({"E1M1"});
  const levelsetuphooks_t saved = levelsetuphooks;
  G_InstallPlayHooks();
  const bool wasprecache = precache;
  precache = false;
  wminfo.maxfrags = 7;
  wminfo.partime = 4321;
  G_StartNewGame(sk_medium, 1, 1);
  ASSERT_EQ(gamestate, gs_level);
  EXPECT_EQ(wminfo.maxfrags, 0);
  EXPECT_EQ(wminfo.partime, 180);
  precache = wasprecache;
  levelsetuphooks = saved;
}

TEST_F(GameFlow, ParTimesOutsideTheTableAreZero) {
  EXPECT_EQ(G_ParTime(1, 1), 1229);
  EXPECT_EQ(G_ParTime(3, 9), 135);
  EXPECT_EQ(G_ParTime(9, 9), 0);
  EXPECT_EQ(G_ParTime(2, 10), 0);
  EXPECT_EQ(G_ParTime(0, 1), 0);
}

TEST_F(GameFlow, StartCommandAsksForANewGameOnAMapThatExists) {
  LoadMaps({"E1M1", "E2M3"});
  PrintCapture capture;
  struct {
    const char* p1;
    const char* p2;
    bool asked;
    const char* printed;
  } cases[] = {
      {"", "", false, "Please specify the level to play\r\n"},
      {"e2m3", "", true, ""},
      {"2", "3", true, ""},
      {"E1M9", "", false, "I_Warning: G_CmdNewGame(): Can not load map E1M9: it is not in the loaded data.\r\n"},
      {"x", "y", false, "I_Warning: G_CmdNewGame(): Can not load map E0M0: it is not in the loaded data.\r\n"},
  };
  for (const auto& c : cases) {
    gameaction = ga_nothing;
    capture.take();
    Cmd_NewGame(c.p1, c.p2);
    EXPECT_EQ(gameaction == ga_newgame, c.asked) << c.p1 << " " << c.p2;
    EXPECT_NE(capture.take().find(c.printed), std::string::npos) << c.p1 << " " << c.p2;
  }
  Cmd_NewGame("E2M3", "");
  // The message is set with the request; the new body starts without one.
  const std::string msg(players[0].message + 1, size_t(uint8_t(players[0].message[0])));
  EXPECT_EQ(msg, "Changing Level...");
  G_Ticker();
  EXPECT_EQ(gameepisode, 2);
  EXPECT_EQ(gamemap, 3);
  EXPECT_EQ(gamestate, gs_level);
  EXPECT_EQ(players[0].message[0], 0);
  capture.take();
  Cmd_TestMap("", "");
  EXPECT_NE(capture.take().find("G_CmdNewGame(): Can not load map E9M9: it is not in the loaded data."),
            std::string::npos);
}

TEST_F(GameFlow, PauseAndSaveRequestsOfTheCommandsTakeEffect) {
  LoadMaps({"E1M1"});
  InFolder here(dir.path());  // the save the request makes goes there
  PrintCapture capture;
  G_StartNewGame(sk_medium, 1, 1);
  netcmds[0][0].buttons = BT_SPECIAL | BTS_PAUSE;
  G_Ticker();
  EXPECT_TRUE(paused);
  netcmds[0][0].buttons = BT_SPECIAL | BTS_SAVEGAME | (3 << BTS_SAVESHIFT);
  savedescription.clear();
  G_Ticker();
  EXPECT_EQ(savegameslot, 3);
  EXPECT_EQ(savedescription, "NET GAME");
  netcmds[0][0] = ticcmd_t();
  netcmds[0][0].buttons2 = BT2_CONSOLESAVE;
  G_Ticker();
  EXPECT_EQ(savegameslot, 9);
  netcmds[0][0] = ticcmd_t();
}

TEST_F(GameFlow, AWarpInTheCommandsKeepsTheNetworkGameAndItsPlayers) {
  LoadMaps({"E1M1", "E1M2"});
  G_StartNewGame(sk_hard, 1, 1);
  netgame = true;
  playeringame[1] = true;
  consoleplayer = 1;
  const int buf = (gametic / ticdup) % BACKUPTICS;
  netcmds[0][buf].buttons = BT_SPECIAL | BTS_WARP | (1 << BTS_WARPSHIFT);  // E1M2
  G_Ticker();
  EXPECT_EQ(gameaction, ga_newgame);
  netcmds[0][buf] = ticcmd_t();
  G_Ticker();
  EXPECT_EQ(gamemap, 2);
  EXPECT_EQ(gameskill, sk_hard);
  EXPECT_TRUE(netgame);
  EXPECT_TRUE(playeringame[1]);
  EXPECT_EQ(consoleplayer, 1);
  // A map the data lacks is no warp on any machine.
  netcmds[0][buf].buttons = BT_SPECIAL | BTS_WARP | (2 << BTS_WARPSHIFT);  // E1M3
  G_Ticker();
  EXPECT_EQ(gameaction, ga_nothing);
  netcmds[0][buf] = ticcmd_t();
  // A new game of this machine alone is refused.
  PrintCapture capture;
  G_RequestNewGame(sk_easy, 1, 1);
  EXPECT_EQ(gameaction, ga_nothing);
  EXPECT_NE(capture.take().find("You can't start a new game in a network game."), std::string::npos);
  netgame = false;
  playeringame[1] = false;
  consoleplayer = 0;
}

TEST_F(GameFlow, AScreenshotWaitsForAPendingActionInsteadOfTakingItsPlace) {
  LoadMaps({"E1M1"});
  InFolder here(dir.path());
  G_StartNewGame(sk_medium, 1, 1);
  gameaction = ga_completed;
  G_ScreenShot();
  EXPECT_EQ(gameaction, ga_completed);
  EXPECT_TRUE(G_ScreenShotRequested());
  G_Ticker();
  EXPECT_FALSE(G_ScreenShotRequested());
}

}  // namespace
