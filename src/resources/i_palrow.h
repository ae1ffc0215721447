// Rows of 8-bit palette indices written out as 32-bit words through a
// palette: the 8-bit frame's way into a 32-bit window.
#pragma once

#include <cstdint>

// The palette split by bytes: bytes[k][i] is byte k of entry i. The
// vector path looks bytes up 64 indices at a time in these planes.
struct palplanes_t {
  alignas(64) uint8_t bytes[4][256];
};

enum palrowpath_t : int32_t { PALROW_SCALAR, PALROW_VBMI };

void I_MakePalettePlanes(const uint32_t* palette, palplanes_t& planes);

// d[x] = palette[s[x]] for x in [0, n), written with streaming stores (the
// output is for the window, which nothing here reads again): the caller
// ends its rows with a store fence. `planes` holds the same palette split
// by bytes.
void I_PaletteRow(uint32_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, const palplanes_t& planes);

// The fastest path this processor runs, and the one in use (tests compare
// the paths; a path past the best is held to the best).
palrowpath_t I_BestPalRowPath();
palrowpath_t I_SetPalRowPath(palrowpath_t path);
