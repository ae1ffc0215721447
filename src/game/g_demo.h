// Demos and saved games as the game state machine and the start-up use
// them. Stand-ins until demos and saved games are built: no demo is ever
// found, nothing is recorded, loading and saving do nothing.
#pragma once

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
