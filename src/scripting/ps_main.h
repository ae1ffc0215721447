// The entry points through which the engine drives scripting: start-up and
// shut-down, the compilation of all scripts, the game flow's hooks, the
// events of the map script, the saved-game state and the console command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TPSExecManager;
struct mobj_t;

// The one script manager, from PS_Init to PS_ShutDown.
extern TPSExecManager* ps_manager;
// The actor on whose behalf a script runs (null outside actor runs and the
// actor, player and line events).
extern mobj_t* ps_currentactor;

void PS_Init();
void PS_ShutDown();
// Sets up the overlay, then compiles and loads every script.
void PS_CompileAllScripts();
int32_t PS_ScriptIndex(const std::string& id);
bool PS_RunScript(mobj_t* actor, int32_t index);

// Clears the world and map variables, the overlay and the map's events.
void PS_NewGame();
// Clears the map variables, the overlay and the map's events.
void PS_NewMap();
// Loads the map's script and links its events (level set-up).
void PS_LinkScriptEvents(const std::string& mapname);

// The actor key of a map object; 2147483647 for none.
uint32_t PS_ActorKey(const mobj_t* actor);

void PS_EventActorDied(mobj_t* actor, mobj_t* killer);
void PS_EventPlayerEnter(int32_t player);
void PS_EventPlayerDied(int32_t player, mobj_t* killer);
void PS_EventCrossLine(mobj_t* actor, int32_t line, int32_t side);
void PS_EventShootLine(mobj_t* actor, int32_t line, int32_t side);
void PS_EventUseLine(mobj_t* actor, int32_t line, int32_t side);
void PS_EventTick(int32_t leveltime);
void PS_EventTimerEverySecond(int32_t seconds);
void PS_EventTimerEveryMinute(int32_t minutes);
void PS_EventMapStart();

// The map script's global variables in saved games.
bool PS_SaveScriptsToFile(const std::string& filename);
int32_t PS_GetScriptsSaveSize();
bool PS_LoadScriptsFromFile(const std::string& filename);
// The same stream in memory (the saved-game body keeps it as a block).
std::vector<uint8_t> PS_SaveScriptsToBytes();
bool PS_LoadScriptsFromBytes(const uint8_t* data, size_t size);

// Fills in the game flow's script hooks (gamescripthooks) and the action
// table's entries of the script routines; the programs call it at start-up.
void PS_InstallGameHooks();

// Draws the script overlay over the frame.
void OverlayDraw();
