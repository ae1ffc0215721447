// Demos and saved games as the game state machine and the start-up use
// them. Stand-ins until demos and saved games are built: no demo is ever
// found, nothing is recorded, loading and saving do nothing.
#pragma once

#include <cstdint>
#include <string>

// True when the demo was found and playback was requested.
bool G_DeferedPlayDemo(const std::string& name);
void G_DoPlayDemo();
void G_StartTimeDemo(const std::string& name);
void G_RecordDemo(const std::string& name);
void G_BeginRecording();
// Ends a recording or a playback; true when playback ended.
bool G_CheckDemoStatus();
void G_DoLoadGame();
void G_SaveGameToSlot();
// The save and load requests of the menus: the save travels in the next
// tic command, the load runs at the next tic.
void G_RequestSaveGame(int32_t slot, const std::string& description);
void G_LoadGame(const std::string& name);
