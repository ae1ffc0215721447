// Batched sky columns: with optimized column rendering the sky plane queues
// its columns, and eight adjacent ones are drawn in one pass over the rows;
// a shorter run goes through the detail level's sky column drawer one
// column at a time. One queue for the 8-bit frame, one for the 32-bit one.
#pragma once

#include <cstdint>

struct skycolumnitem_t {
  const void* source;  // 8-bit texels, or 32-bit colours in the 32-bit queue
  int32_t yh;
  int32_t yl;
  int32_t x;
};

void R_StoreSkyColumn8();
void R_FlushSkyColumns8();
void R_StoreSkyColumn32();
void R_FlushSkyColumns32();
// The eight-wide drawers, for a queue of exactly eight items.
void R_DrawSkyColumns8x8(const skycolumnitem_t* items);
void R_DrawSkyColumns8x32(const skycolumnitem_t* items);
int32_t R_NumSkyColumns8();
int32_t R_NumSkyColumns32();
