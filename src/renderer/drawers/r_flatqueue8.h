// The 8-bit flat span queue of the threaded 8-bit frame: the span drawer
// installed at the threaded levels stores each span (with the queued drawer
// that will draw it) instead of drawing it; the frame then draws the whole
// queue on the worker pool, in equal ranges of records with work stealing
// for the ordinary planes, or in bands of screen rows (each row drawn by one
// job in queue order) for the planes of 3D floors.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "renderer/r_drawers.h"

struct flatspanitem8_t {
  const uint8_t* source;    // the flat's texels (an upscaled copy for upscale > 0)
  const uint8_t* colormap;  // 256-byte light table
  int32_t y;
  int32_t x1;
  int32_t x2;  // inclusive
  fixed_t xfrac;
  fixed_t yfrac;
  fixed_t xstep;
  fixed_t ystep;
  const int32_t* ripple;  // 128 offsets of a liquid flat, or null
  uint8_t upscale;        // 0..3: the 2^u finer copy of a 64-texel flat
  int32_t sizecode;       // 0..6: edge 64 << sizecode
  itemdrawfunc_t drawer;
};

// The span of the current span state as a record (drawer: the current
// queued-span drawer).
flatspanitem8_t R_CurrentFlatSpan8();

void R_InitFlatsCache8();
void R_ShutDownFlatsCache8();
int32_t R_FlatWorker8(void* range);
int32_t R_FlatRowBandWorker8(void* range);

// The job count of both modes: the processor count clamped to 2..16.
int32_t R_FlatJobCount8();
int32_t R_NumFlatSpans8();
int32_t R_FlatSpanCapacity8();
const flatspanitem8_t* R_FlatSpans8();
