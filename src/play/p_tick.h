// The play clock and the thinker ring.
#pragma once

#include <cstdint>

#include "play/d_think.h"

// Tics since the level started.
extern int32_t leveltime;

// The head of the thinker ring: its next is the oldest thinker, its prev the
// newest; an empty ring points at itself both ways.
extern thinker_t thinkercap;

// One tic of play while a level is shown.
void P_Ticker();
