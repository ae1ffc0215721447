// The game state machine: the game globals, the game ticker that carries
// out the requested game actions and runs the ticker of the current state,
// levels starting, ending and following each other, new games, respawning
// and quitting; the par times.
#pragma once

#include <cstdint>
#include <string>

#include "Base/d_gamestate.h"

struct mapthing_t;
struct player_t;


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
// A level warp of a network game waiting for the next tic command that
// carries no other special request: the map as BTS_WARP codes it, -1 when
// none.
extern int32_t sendwarp;
extern int32_t savegameslot;
extern std::string savedescription;

// The check values of each player's commands, by slot.
extern int16_t consistancy[MAXPLAYERS][BACKUPTICS];

// The par time of a map in seconds; 0 outside the table.
int32_t G_ParTime(int32_t episode, int32_t map);

void G_Ticker();
// The player message: a length byte, then at most 255 characters.
void SetPlayerMessage(player_t& p, const std::string& text);
// Set while a saved game loads its level: it resumes at once, without the
// map's briefing.
extern bool savedgamestarting;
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
// A new game of this machine alone: refused in a network game.
void G_RequestNewGame(int32_t skill, int32_t episode, int32_t map);
// The level warp (episode 1 to 3, map 1 to 9) at the current skill. In a
// network game it goes out in this machine's next tic command, and every
// machine warps the game at the same tic, its players kept; otherwise it is
// a new game (G_RequestNewGame).
void G_RequestWarp(int32_t episode, int32_t map);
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
