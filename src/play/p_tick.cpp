#include "play/p_tick.h"

int32_t leveltime = 0;
