/*
 * Holds the game state that other layers share, with its start values, and turns down console
 * commands that would change one machine's play alone in a network game.
 */
#include "Base/d_gamestate.h"

#include "Base/d_pelkor_text.h"

bool nomonsters = false, respawnparm = false, fastparm = false, debugmode = false;
bool menuShown = false;
gamestate_t gamestate = gs_none;
gameaction_t gameaction = ga_nothing;
int32_t consoleplayer = 0, displayplayer = 0;
bool netgame = false;
int32_t deathmatch = 0;
bool playeringame[MAXPLAYERS] = {};
bool demorecording = false, demoplayback = false;
bool demostarting = false;
bool singledemo = false;
int32_t gameepisode = 1, gamemap = 1, gameskill = sk_medium;
bool usergame = false, paused = false, viewactive = true, respawnmonsters = false;
bool secretexit = false;
int32_t levelstarttime = 0;
bool precache = true;
int32_t basetic = 0;
levelstats_t wminfo;
int32_t totalkills = 0, totalitems = 0, totalsecret = 0;

// Episode and map count from 1 and the indexes from 0: episode 2, map 6 is pars[1][5], 360
// seconds.
int32_t pars[NUMPAREPISODES][NUMPARMAPS] = {
    {1229, 1383, 1258, 850, 1042, 600, 180, 30, 165},
    {90, 90, 90, 120, 90, 360, 240, 30, 170},
    {90, 45, 90, 150, 90, 90, 165, 30, 135},
};

bool D_RefusedInNetGame(const char* what) {
  if (!netgame || demoplayback) return false;
  PrintText(FormatText("You can't %s in a network game.\r\n", what));
  return true;
}
