// Rows of 8-bit palette indices written out as 32-bit words through a
// palette: the 8-bit frame's way into a 32-bit window.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The palette split by bytes: bytes[k][i] is byte k of entry i. The
// vector path looks bytes up 64 indices at a time in these planes.
struct palplanes_t {
  alignas(64) uint8_t bytes[4][256];
};

// d[x] = pixel(x) for x in [0, n). The output rows are written for the
// window, which nothing here reads again: four words at a time with
// streaming stores, which skip reading each line of the output from memory
// before writing it, and leave the cache to the frame. A writer ends its
// rows with I_StreamDone.
template <typename Pixel>
inline void I_StreamRow(uint32_t* d, int32_t n, Pixel pixel) {
  int32_t x = 0;
#if defined(__SSE2__)
  for (; x < n && (reinterpret_cast<uintptr_t>(d + x) & 15); x++) d[x] = pixel(x);
  for (; x + 4 <= n; x += 4) {
    const __m128i v = _mm_setr_epi32(int(pixel(x)), int(pixel(x + 1)), int(pixel(x + 2)), int(pixel(x + 3)));
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + x), v);
  }
#endif
  for (; x < n; x++) d[x] = pixel(x);
}

inline void I_StreamDone() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

enum palrowpath_t : int32_t { PALROW_SCALAR, PALROW_VBMI };

void I_MakePalettePlanes(const uint32_t* palette, palplanes_t& planes);

// d[x] = palette[s[x]] for x in [0, n), written with streaming stores as by
// I_StreamRow (the caller ends its rows with I_StreamDone). `planes` holds
// the same palette split by bytes.
void I_PaletteRow(uint32_t* d, const uint8_t* s, int32_t n, const uint32_t* palette, const palplanes_t& planes);

// The fastest path this processor runs, and the one in use (tests compare
// the paths; a path past the best is held to the best).
palrowpath_t I_BestPalRowPath();
palrowpath_t I_SetPalRowPath(palrowpath_t path);
