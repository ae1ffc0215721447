// The conversion behind I_GetFracTime: seconds into 16.16 fixed-point tics.
// 32 bits of them last 936 seconds, so the count wraps as a 32-bit counter
// does; callers take differences of two readings.
#pragma once

#include <cstdint>

// The 16.16 tics of a time in seconds, modulo 2^32.
int32_t I_FracTicsOfSeconds(long double seconds);
