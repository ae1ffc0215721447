// The play clock.
#pragma once

#include <cstdint>

// Tics since the level started.
extern int32_t leveltime;
