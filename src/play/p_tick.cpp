#include "play/p_tick.h"

int32_t leveltime = 0;

// Stand-in until the thinkers are built: the level clock runs.
void P_Ticker() { leveltime++; }
