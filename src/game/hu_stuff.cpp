#include "game/hu_stuff.h"

// Stand-ins until the heads-up module is built.
std::string player_names[4] = {"Player 1", "Player 2", "Player 3", "Player 4"};

bool HU_HandleEvent(const event_t&) { return false; }
void HU_Ticker() {}
void HU_Erase() {}
void HU_Drawer() {}
void HU_RecordFrameTime() {}
char HU_PopChatChar() { return 0; }
