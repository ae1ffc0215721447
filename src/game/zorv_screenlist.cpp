/*
 * Builds a screen's picture list by probing formatted lump names in ascending order; a missing
 * number is skipped and does not end the search.
 */
#include "game/zorv_screenlist.h"

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_text.h"
#include "resources/w_wad.h"

void ZORV_FindScreenPictures(TKNumberList& list, char letter, int32_t episode, int32_t map) {
  list.Clear();
  if (episode != 1) return;
  for (int32_t nn = 0; nn < 100; nn++) {
    const int32_t lump = W_CheckNumForName(FormatText("%c%d%.2d", letter, map, nn), 0);
    if (lump >= 0) list.Add(lump);
  }
}
