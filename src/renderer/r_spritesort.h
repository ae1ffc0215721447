// Depth sorting of the frame's vissprites: ascending by key, so that index 0
// is the farthest sprite. Four algorithms by count; the scratch arrays they
// share grow only, and the threaded frames grow them on the main thread
// before the background task sorts.
#pragma once

#include <cstdint>

struct vissprite_t;

// The sort key: the scale as unsigned, plus 1 for a dropped item.
uint32_t R_VisSpriteSortKey(const vissprite_t* v);

// The four sorts, in place over list[0..n-1].
void R_RadixSortVisSprites(vissprite_t** list, int32_t n);
void R_MergeSortVisSprites(vissprite_t** list, int32_t n);
void R_ExchangeSortVisSprites(vissprite_t** list, int32_t n);
void R_QuickSortVisSprites(vissprite_t** list, int32_t n);
// The sort that the count picks.
void R_SortVisSpriteList(vissprite_t** list, int32_t n);

// Capacities of the two scratch arrays, and how many radix passes the last
// radix sort made (for tests).
int32_t R_VisSpriteSortCapacity(int32_t which);
int32_t R_LastRadixPasses();
void R_FreeVisSpriteSortBuffers();
