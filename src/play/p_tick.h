// The play clock and the play ticker.
#pragma once

#include <cstdint>

// Tics since the level started.
extern int32_t leveltime;

// One tic of play while a level is shown.
void P_Ticker();
