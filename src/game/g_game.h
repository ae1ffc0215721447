// Game state shared by the modules: the local player, network and demo
// flags, and the key-binding layouts.
#pragma once

#include <cstdint>

constexpr int MAXPLAYERS = 4;

enum skill_t : uint8_t { sk_baby, sk_easy, sk_medium, sk_hard, sk_nightmare };

enum gamestate_t : uint8_t {
  gs_none,
  gs_level,
  gs_briefing,
  gs_intermission,
  gs_finale,
  gs_demoscreen,
  gs_intro,
  gs_endscreen,
};

extern gamestate_t gamestate;
extern bool paused, respawnmonsters;
// Level totals counted as things spawn.
extern int32_t totalkills, totalitems;

extern int32_t consoleplayer;
extern bool netgame;
extern int32_t deathmatch;  // 0 cooperative, 1 deathmatch, 2 the other deathmatch rules
extern bool playeringame[MAXPLAYERS];
extern bool demorecording, demoplayback;
// The episode, map and skill of the game being played.
extern int32_t gameepisode, gamemap, gameskill;

// Par times in seconds, by episode 1..3 and map 1..9.
constexpr int NUMPAREPISODES = 3;
constexpr int NUMPARMAPS = 9;
extern int32_t pars[NUMPAREPISODES][NUMPARMAPS];

// Key bindings of a layout: 0 the arrow keys, 1 W, A, S, D; other numbers
// change nothing.
void G_SetKeyDefaults(int layout);

// The "screenshot" request: the next game tic writes a screenshot.
void G_ScreenShot();
bool G_ScreenShotRequested();
// One game tic; so far it carries out a requested screenshot.
void G_Ticker();
