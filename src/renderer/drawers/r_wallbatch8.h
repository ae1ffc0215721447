// The 8-bit wall batches: the record of up to eight adjacent wall columns of
// one texture height, the 32 batch drawers (height class 128, 256, 512 or
// any other height, times 1..8 columns), and the queue with its worker
// threads that the threaded 8-bit frame draws walls through.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct wallcolumnbatch8_t {
  int32_t count;      // stored columns, 0..8
  int32_t texheight;  // texture height shared by the columns
  struct column_t {
    const uint8_t* source;
    const uint8_t* colormap;
    int32_t yh;
    int32_t yl;
    int32_t x;
    fixed_t iscale;
    fixed_t texturemid;
  } columns[8];
};

using wallbatchdrawer8_t = void (*)(const wallcolumnbatch8_t* batch);

// Member of height class h (128, 256, 512; anything else is the any-height
// class) drawing n columns (1..8); null for an n outside 1..8.
wallbatchdrawer8_t R_WallBatchDrawer8(int32_t height, int32_t n);
// Its name, "R_DrawWallBatch8_<H>_<N>".
const char* R_WallBatchDrawerName8(wallbatchdrawer8_t drawer);

void R_InitWallsCache8();
void R_ShutDownWallsCache8();
// Draws one record at once and empties it (counts outside 1..8: nothing).
void R_DrawWallBatch8(wallcolumnbatch8_t* batch);
void R_NewWallBatch8(wallcolumnbatch8_t*& slot);
// The worker job on the queue's records (the parameter is not used).
int32_t R_WallWorker8(void* unused);
// Starts the workers before the walk: batches are drawn as they close.
void R_StartWallsRenderThreads8();
// Returns once every batch of the frame is drawn, drawing waiting ones
// meanwhile; workers may still be leaving (the next clear waits for them).
void R_WaitWallsDrawn8();

// Work for the wall workers once the frame's batches are all taken, from
// the post until the withdrawal (see wallbatchqueue_t::PostTailJob), and
// how many workers of this frame are still running.
void R_PostWallTailJob8(int32_t (*job)(void* parm), void* parm);
void R_WithdrawWallTailJob8();
int32_t R_RunningWallWorkers8();

// The queue's state, for tests and the benchmark.
int32_t R_NumWallBatches8();
int32_t R_WallBatchCapacity8();
int32_t R_NumWallThreads8();
int32_t R_InitWallThreads8();
// Record i of the frame (0 <= i < R_NumWallBatches8()).
const wallcolumnbatch8_t& R_WallBatch8(int32_t i);
