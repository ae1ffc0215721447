// The 32-bit wall batches: the record of up to eight adjacent wall columns
// of one texture height, the 32 batch drawers (height 128, 256, 512 or any
// other height, times 1..8 columns), the dispatcher that picks one, and the
// queue with its worker threads that the threaded 32-bit frame draws walls
// through.
//
// Every member draws exactly the pixels that drawing each column alone
// would: column i gets its rows yl..yh clipped to the screen height, its
// texel on row r taken at ((r - centery) * iscale + texturemid) << k
// (modulo 2^32), lit through its own channel tables or, when column 0's
// light is negative, turned into the inverse grey.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct wallcolumnbatch32_t {
  int32_t count;      // stored columns, 0..8
  int32_t texheight;  // texture height shared by the columns
  struct column_t {
    const uint32_t* source;
    int32_t heightfactor;  // the source holds texheight << k rows; 0 or less: texheight
    int32_t yh;
    int32_t yl;
    int32_t x;
    fixed_t iscale;
    fixed_t texturemid;
    int32_t light32;  // negative: the inverse grey
    uint8_t fog;
  } columns[8];
};

using wallbatchdrawer32_t = void (*)(wallcolumnbatch32_t& batch);

// Member of height class h (128, 256, 512; anything else is the other
// heights' class) drawing n columns (1..8); null for an n outside 1..8.
wallbatchdrawer32_t R_WallBatchDrawer32(int32_t height, int32_t n);
// Its name, "R_DrawWallBatch32_<H>_<N>" (H: 128, 256, 512 or Other).
const char* R_WallBatchDrawerName32(wallbatchdrawer32_t drawer);

void R_InitWallsCache32();
void R_ShutDownWallsCache32();
// Draws one record at once and empties it (counts outside 1..8: nothing).
void R_DrawWallBatch32(wallcolumnbatch32_t& batch);
void R_NewWallBatch32(wallcolumnbatch32_t*& slot);
// Starts the workers on the records as they close (the threaded frame does
// so before its walk); R_RenderMultiThreadWalls32 marks the end.
void R_StartWallsRenderThreads32();
// Returns once every record of the frame is drawn, drawing waiting ones
// meanwhile; workers may still be leaving (the next clear waits for them).
void R_WaitWallsDrawn32();
// The worker job on the queue's records (the parameter is not used).
int32_t R_WallsRenderThread32(void* unused);
// Draws every queued and open batch before a texel buffer they may read is
// rebuilt: with multithreading on the whole queue (after any running
// workers) and a cleared queue; without it the six open batches.
void R_DrainWallBatches32();

// The queue's state, for tests and the benchmark.
int32_t R_NumWallBatches32();
int32_t R_WallBatchCapacity32();
int32_t R_NumWallThreads32();
int32_t R_InitWallThreads32();
// Record i of the frame (0 <= i < R_NumWallBatches32()).
const wallcolumnbatch32_t& R_WallBatch32(int32_t i);
