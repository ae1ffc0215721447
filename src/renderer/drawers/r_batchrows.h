// The row bounds of a batch of adjacent columns (wall batches, eight-wide
// sky runs): the first and last row any column shows, and the rows that
// every column shows, all clamped into the screen. hasfull is false when
// the columns share no row on screen.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Base/m_defaults.h"

struct batchrows_t {
  int32_t top, fulltop, fullbottom, bottom;
  bool hasfull;
};

template <class Column>
batchrows_t R_BatchRows(const Column* c, int32_t n) {
  batchrows_t r{c[0].yl, c[0].yl, c[0].yh, c[0].yh, false};
  for (int32_t i = 1; i < n; i++) {
    r.top = std::min(r.top, c[i].yl);
    r.fulltop = std::max(r.fulltop, c[i].yl);
    r.fullbottom = std::min(r.fullbottom, c[i].yh);
    r.bottom = std::max(r.bottom, c[i].yh);
  }
  r.hasfull = r.fulltop <= r.fullbottom && r.fullbottom >= 0 && r.fulltop < soft_screenheight;
  const auto clamp = [](int32_t y) { return y < 0 ? 0 : (y >= soft_screenheight ? soft_screenheight - 1 : y); };
  r.top = clamp(r.top);
  r.fulltop = clamp(r.fulltop);
  r.fullbottom = clamp(r.fullbottom);
  r.bottom = clamp(r.bottom);
  return r;
}
