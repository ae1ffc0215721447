#include "play/p_tick.h"

int32_t leveltime = 0;

// Stand-in until the thinker module is built: the ring starts empty.
thinker_t thinkercap = {&thinkercap, &thinkercap, nullptr};

// Stand-in until the thinkers are built: the level clock runs.
void P_Ticker() { leveltime++; }
