// The state of the game that every layer reads: the players in the game
// and the console's, the kind of game, the map being played, demos and the
// level totals; the par times. The game's state machine (game/g_game.h)
// sets them.
#pragma once

#include <cstdint>

constexpr int MAXPLAYERS = 4;
// Tic commands kept per player, the command of tic t in slot t mod 12.
constexpr int BACKUPTICS = 12;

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

enum gameaction_t : uint8_t {
  ga_nothing,
  ga_loadlevel,
  ga_newgame,
  ga_loadgame,
  ga_savegame,
  ga_playdemo,
  ga_completed,
  ga_victory,
  ga_worlddone,
  ga_screenshot,
};

// One player's share of the level statistics.
struct playerstats_t {
  uint8_t in = 0;
  int32_t skills = 0, sitems = 0, ssecret = 0;
  int32_t stime = 0;
  int32_t frags[MAXPLAYERS] = {};
};

// What the intermission shows; filled when a level ends.
struct levelstats_t {
  int32_t epsd = 0;      // 0-based
  uint8_t didsecret = 0;
  int32_t last = 0;      // 0-based
  int32_t next = 0;      // 0-based, that is gamemap
  int32_t maxkills = 0, maxitems = 0, maxsecret = 0, maxfrags = 0;
  int32_t partime = 0;   // tics
  int32_t pnum = 0;
  playerstats_t plyr[MAXPLAYERS];
};

// Set by the switches -nomonsters, -respawn, -fast and -debugmode.
extern bool nomonsters, respawnparm, fastparm, debugmode;
// Whether the menus are open.
extern bool menuShown;
// The older name of menuShown that the play loop and the frame read.
inline bool& menuactive = menuShown;
extern gamestate_t gamestate;
extern gameaction_t gameaction;
extern int32_t consoleplayer, displayplayer;
extern bool netgame;
// True, with a console line that says so ("You can't <what> in a network
// game."), in a network game that is played (not a demo of one): a console
// command that would change the play of this machine alone is refused, as
// the other machines would play on in a world of their own.
bool D_RefusedInNetGame(const char* what);
extern int32_t deathmatch;  // 0 cooperative, 1 deathmatch, 2 deathmatch with item respawn
extern bool playeringame[MAXPLAYERS];
extern bool demorecording, demoplayback;
// True only while a demo sets up the new game it plays.
extern bool demostarting;
extern bool singledemo;
// The episode, map and skill of the game being played (episode and map
// 1-based).
extern int32_t gameepisode, gamemap, gameskill;
extern bool usergame, paused, viewactive, respawnmonsters;
extern bool secretexit;
extern int32_t levelstarttime;
extern bool precache;
// Seeking missiles act only when gametic - basetic is a multiple of 4.
extern int32_t basetic;
extern levelstats_t wminfo;
// Level totals counted as things spawn.
extern int32_t totalkills, totalitems, totalsecret;

// Par times in seconds, by episode 1..3 and map 1..9.
constexpr int NUMPAREPISODES = 3;
constexpr int NUMPARMAPS = 9;
extern int32_t pars[NUMPAREPISODES][NUMPARMAPS];
