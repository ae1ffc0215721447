// Test helpers for the play random streams: placing a stream so that its
// next draw gives a chosen value.
#pragma once

#include <cstdint>

#include "Base/m_rnd.h"

// Sets the stream index so that the next draw gives `value`; false when the
// table holds no such byte.
inline bool SetNextDraw(int32_t& index, int value) {
  for (int i = 0; i < RNDTABLESIZE; i++)
    if (rndtable[(i + 1) & (RNDTABLESIZE - 1)] == value) {
      index = i;
      return true;
    }
  return false;
}

inline bool NextRandom(int value) { return SetNextDraw(prndindex, value); }
inline bool NextRandom2(int value) { return SetNextDraw(prndindex2, value); }

// The value the second play stream gives next, without drawing it.
inline int PeekRandom2() { return rndtable[(prndindex2 + 1) & (RNDTABLESIZE - 1)]; }
