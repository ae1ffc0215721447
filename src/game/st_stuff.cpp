#include "game/st_stuff.h"

// Stand-ins until the status bar and the game's status display are built.
bool ST_Responder(const event_t&) { return false; }
void ST_Ticker() {}
void ST_UpdatePalette() {}
void ZORV_HudDrawer() {}
