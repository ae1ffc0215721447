// Wall segments and draw segments. Until the wall code is part of the
// program, R_StoreWallRange is a stand-in that only records the column
// ranges it is given, one per draw seg, so that the walk can be followed.
#pragma once

#include <cstdint>

// The draw-seg count of the frame, and the highest draw-seg block index
// allocated in the level's blocks (-1 none).
extern int32_t ds_p;
extern int32_t maxdrawsegallocated;

// Stores the wall range start..stop (inclusive view columns) of curline.
void R_StoreWallRange(int32_t start, int32_t stop);

// The stand-in's record: the ranges of draw segs 0 .. ds_p - 1 (at most
// MAXSTANDINWALLRANGES are kept; later ones are only counted).
struct seg_t;
struct storedwallrange_t {
  int32_t start;
  int32_t stop;
  const seg_t* seg;
};
constexpr int32_t MAXSTANDINWALLRANGES = 8192;
extern storedwallrange_t standinwallranges[MAXSTANDINWALLRANGES];
