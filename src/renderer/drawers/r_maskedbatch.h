// Batched masked columns: a sprite wider than 65 screen columns queues its
// runs of equal columns (the same texture column between the same clip
// rows) as records that carry their drawer, and the whole queue is drawn on
// up to 16 jobs of the worker pool at the end of the sprite. Records hold
// everything their drawer reads: the drawers never look at the column state.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"

struct maskedcolumnitem_t {
  int32_t x;  // leftmost screen column of the run
  int32_t yh;
  int32_t yl;
  fixed_t iscale;
  fixed_t texturemid;
  const uint8_t* source;  // the post's texels
  fixed_t alpha;
  uint8_t fog;
  int32_t width;  // screen columns the run covers
  const uint32_t* colormap32;
  void (*drawer)(const void* item);
  const uint8_t* colormap;  // the sprite's 8-bit light table
  const uint8_t* table;     // its 8-bit blend table (translucent, additive, subtractive)
  int32_t light32;          // the sprite's 32-bit light (negative: the inverse grey)
};

// A new record at the end of the queue, for the caller to fill.
maskedcolumnitem_t* R_NewMaskedColumnItem();
// Draws every queued record and empties the queue: with several jobs, the
// jobs take runs of neighbouring records in turn, so that each keeps the
// frame lines of its columns.
void R_RenderMaskedColumnBatches();
// The job count for a queue of n records: n and the processor count, at
// most 16.
int32_t R_MaskedColumnJobs(int32_t n);
int32_t R_NumMaskedColumns();

// The column drawer that queues the current column (dc_batchcount columns
// wide) with the queued drawer and the blend table set by
// R_BeginMaskedColumnQueue: the run drawer for two columns or more, the
// single-column drawer for one.
void R_QueueMaskedColumn();
void R_BeginMaskedColumnQueue(void (*drawer)(const void* item), void (*singledrawer)(const void* item),
                              const uint8_t* table);
