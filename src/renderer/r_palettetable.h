// A 32-bit copy of the game's first palette for code that compares colours.
#pragma once

#include <cstdint>

// 256 entries red << 16 | green << 8 | blue, filled from PLAYPAL on the first
// call; later palette changes do not refill it.
const uint32_t* R_GetPaletteTable32();
