#include "game/g_demo.h"

#include "Base/i_system.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "game/d_main.h"
#include "game/g_game.h"

// Stand-ins until demos and saved games are built.
bool G_DeferedPlayDemo(const std::string& name) {
  I_Warning("G_DeferedPlayDemo(): Can not find demo %s.\r\n", name);
  return false;
}

void G_DoPlayDemo() { gameaction = ga_nothing; }
void G_StartTimeDemo(const std::string& name) { G_DeferedPlayDemo(name); }
void G_RecordDemo(const std::string&) {}
void G_BeginRecording() {}
// Stand-in until demos are built: nothing is ever recorded or played.
bool G_CheckDemoStatus() { return false; }
void G_DoLoadGame() { gameaction = ga_nothing; }
void G_SaveGameToSlot() { gameaction = ga_nothing; }
// Stand-ins until saved games are built: the requests are raised and the
// stand-ins above answer them by doing nothing.
void G_RequestSaveGame(int32_t slot, const std::string& description) {
  savegameslot = slot;
  savedescription = description;
  sendsave = true;
}
void G_LoadGame(const std::string& name) {
  loadgamename = name;
  gameaction = ga_loadgame;
}
