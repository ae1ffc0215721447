// Stand-in for the wall code (see r_segs.h).
#include "renderer/r_segs.h"

#include "renderer/r_bsp.h"

int32_t ds_p = 0;
int32_t maxdrawsegallocated = -1;
storedwallrange_t standinwallranges[MAXSTANDINWALLRANGES];

void R_StoreWallRange(int32_t start, int32_t stop) {
  if (ds_p >= 0 && ds_p < MAXSTANDINWALLRANGES) standinwallranges[ds_p] = {start, stop, curline};
  ds_p++;
}
