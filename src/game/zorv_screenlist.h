// The picture lists of the game's own screens.
#pragma once

#include <cstdint>

class TKNumberList;

// Empties the list; in episode 1 adds, in order, every lump named
// <letter><map><nn> for nn 00 to 99 that exists (map 2: A200 .. A299).
void ZORV_FindScreenPictures(TKNumberList& list, char letter, int32_t episode, int32_t map);
