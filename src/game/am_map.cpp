#include "game/am_map.h"

int32_t automapstate = 0;
int32_t am_reveal = 0;

// Stand-ins until the automap is built.
bool AM_Responder(const event_t&) { return false; }
void AM_Ticker() {}
void AM_Drawer() {}
void AM_Close() { automapstate = 0; }
