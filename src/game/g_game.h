// The game state machine: the game globals, the game ticker that carries
// out the requested game actions and runs the ticker of the current state,
// levels starting, ending and following each other, new games, respawning
// and quitting; the par times.
#pragma once

#include <cstdint>
#include <string>

struct mapthing_t;
struct player_t;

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

extern gamestate_t gamestate;
extern gameaction_t gameaction;
extern int32_t consoleplayer, displayplayer;
extern bool netgame;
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

// The input state the game responder fills and the tic builder reads.
constexpr int NUMKEYS = 256;
constexpr int NUMMOUSEBUTTONS = 3;
constexpr int NUMJOYBUTTONS = 12;
extern bool gamekeydown[NUMKEYS];
// Keys pressed since the last tic command was built: a press that is
// released before the command (a short tap in a slow frame) still counts
// for one command. The mouse buttons' presses come as the keys 1, 2 and 4.
extern bool gamekeytapped[NUMKEYS];
extern bool mousebuttons[NUMMOUSEBUTTONS];
extern bool joybuttons[NUMJOYBUTTONS];
extern int32_t mousex, mousey, joyxmove, joyymove;
extern bool sendpause;
// A save requested by the save menu (slot in savegameslot) and by the
// console's save command.
extern bool sendsave, sendconsolesave;
extern int32_t savegameslot;
extern std::string savedescription;

// The check values of each player's commands, by slot.
extern int16_t consistancy[MAXPLAYERS][BACKUPTICS];

// Par times in seconds, by episode 1..3 and map 1..9.
constexpr int NUMPAREPISODES = 3;
constexpr int NUMPARMAPS = 9;
extern int32_t pars[NUMPAREPISODES][NUMPARMAPS];
// The par time of a map in seconds; 0 outside the table.
int32_t G_ParTime(int32_t episode, int32_t map);

void G_Ticker();
// The player message: a length byte, then at most 255 characters.
void SetPlayerMessage(player_t& p, const std::string& text);
void G_DoLoadLevel();
void G_ExitLevel();
void G_SecretExitLevel();
void G_LevelCompleted();
void G_FinishIntermission();
void G_NextLevel();
void G_PlayerLevelEnd(int32_t player);
void G_RespawnPlayer(int32_t player);
// Whether player playernum may spawn at the start: at level start, when no
// lower player stands exactly there; later, when its body fits there (the
// body then joins the queue of the last 32 bodies and a teleport fog
// appears in front of the start).
bool G_CheckSpot(int32_t playernum, const mapthing_t* mthing);
// Spawns the player at a random deathmatch start (20 tries), else at its own.
void G_DeathMatchSpawnPlayer(int32_t playernum);
// Resets a reborn player's record; frags and level counters survive.
void G_RebirthPlayer(int32_t playernum);
// Level set-up: empties the body queue.
void G_ResetSpawnQueues();
// Level set-up in deathmatch: every player in the game to a deathmatch start.
void G_DeathMatchSpawnPlayers();
// Installs the game's routines into play's hook tables.
void G_InstallPlayHooks();
void G_RequestNewGame(int32_t skill, int32_t episode, int32_t map);
void G_DeferredNewGame();
void G_StartNewGame(int32_t skill, int32_t episode, int32_t map);
void G_Quit();
// Registers "start, playgame, engage, visit" and "testmap,test".
void G_RegisterCommands();
void Cmd_NewGame(const std::string& p1, const std::string& p2);
void Cmd_TestMap(const std::string& p1, const std::string& p2);

// The "screenshot" request: the next game tic writes a screenshot.
void G_ScreenShot();
bool G_ScreenShotRequested();

// Key bindings of a layout: 0 the arrow keys, 1 W, A, S, D; other numbers
// change nothing.
void G_SetKeyDefaults(int layout);
