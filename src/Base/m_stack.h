// A global stack of 32-bit values for the play code and scripts.
#pragma once

#include <cstdint>

void M_PushValue(int32_t value);
// The last value pushed; on an empty stack a development error and 0.
int32_t M_PopValue();
