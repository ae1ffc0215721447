// The 32-bit flat span queue of the threaded frames: the span slots queue
// copies of the span state, and the frame draws the queue later on jobs of
// the worker pool, either by runs of records that the jobs take in turn
// from one counter, or by bands of view rows, which keeps the order of the
// spans within every row. Only the main thread queues and starts flushes;
// the jobs read nothing but their records.
#pragma once

#include <cstdint>

#include "renderer/drawers32/r_span32.h"

// The queue: count records in use of capacity; the storage grows by 64
// records and is kept from frame to frame.
constexpr int32_t FLATSPANGROWTH32 = 64;
extern flatspanitem32_t* flatspans32;
extern int32_t numflatspans32;
extern int32_t maxflatspans32;

// The most jobs a threaded flush runs.
constexpr int32_t MAXFLATJOBS32 = 16;

void R_InitFlatsCache32();
void R_ShutDownFlatsCache32();
// Draws every queued record in queue order on the calling thread, then
// empties the queue.
void R_FlushFlatSpans32();
// The threaded flushes (declared with the frame's stages): by runs of
// records, and by bands of rows.
void R_RenderMultiThreadFlats32();
void R_RenderMultiThreadFlatsByRows32();

// The number of jobs a threaded flush runs: the processor count, 2 to 16.
int32_t R_FlatJobCount32();
// The first item of each of `jobs` shares of `total` items (total / jobs in
// single precision, each start rounded to the nearest, ties to even); share
// i ends one before share i + 1 starts, the last at total - 1.
void R_SplitFlatShares32(int32_t total, int32_t jobs, int32_t* starts);
