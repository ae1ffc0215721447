#include "renderer/drawers/r_skybatch.h"

#include <algorithm>
#include <cstring>

#include "Base/m_defaults.h"
#include "renderer/drawers/r_batchrows.h"
#include "renderer/r_detail.h"
#include "renderer/r_drawers.h"
#include "renderer/r_draw.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"

namespace {

struct skyqueue_t {
  skycolumnitem_t items[8];
  int32_t count = 0;
};

skyqueue_t skycolumns8, skycolumns32;

// Texel rows past the mask show mirrored: m + 1 shows m, 2m + 1 shows 0.
inline uint32_t Mirrored(uint32_t frac, uint32_t mask) {
  const uint32_t r = frac >> 16;
  return r <= mask ? r : mask - (r & mask);
}


// The three-phase walk over eight items: rows where only some columns
// show are tested per item, the rows all eight share are written whole.
template <class P, class Put, class PutAll>
void EightWide(const skycolumnitem_t* items, P* (*first)(int32_t y, int32_t x), int32_t pitch, uint32_t frac,
               uint32_t step, Put put, PutAll putall) {
  const batchrows_t rows = R_BatchRows(items, 8);
  const int32_t top = rows.top, bottom = rows.bottom;
  int32_t fulltop = rows.fulltop, fullbottom = rows.fullbottom;
  if (!rows.hasfull) fulltop = bottom + 1, fullbottom = bottom;
  frac += (uint32_t(top) - uint32_t(centery)) * step;
  P* dest = first(top, items[0].x);
  int32_t row = top;
  const auto edge = [&](int32_t last) {
    for (; row <= last; row++, dest += pitch, frac += step)
      for (int32_t i = 0; i < 8; i++)
        if (items[i].yl <= row && row <= items[i].yh) put(dest + i, i, frac);
  };
  edge(std::min(fulltop - 1, bottom));
  for (; row <= fullbottom; row++, dest += pitch, frac += step) putall(dest, frac);
  edge(bottom);
}

uint8_t* First8(int32_t y, int32_t x) { return ylookup[y] + columnofs[x]; }
uint32_t* First32(int32_t y, int32_t x) { return ylookup32[y] + columnofs[x]; }

template <bool WIDE>
void Store(skyqueue_t& q) {
  if (q.count > 0 && dc_x != q.items[q.count - 1].x + 1) {
    if constexpr (WIDE)
      R_FlushSkyColumns32();
    else
      R_FlushSkyColumns8();
  }
  q.items[q.count++] = {WIDE ? static_cast<const void*>(dc_source32) : static_cast<const void*>(dc_source), dc_yh,
                        dc_yl, dc_x};
  if (q.count == 8) {
    if constexpr (WIDE)
      R_FlushSkyColumns32();
    else
      R_FlushSkyColumns8();
  }
}

template <bool WIDE>
void Flush(skyqueue_t& q) {
  // The 32-bit eight-wide drawer reads the nearest texel: where the detail
  // level's sky columns are filtered, a run of eight goes through them one
  // by one too, so that a column looks the same wherever its run was cut
  // (a cache drain cuts the queue whenever it comes).
  const bool eightwide = q.count == 8 && !(WIDE && skycolfunc == R_DrawSkyColumnUltra);
  if (eightwide) {
    if constexpr (WIDE)
      R_DrawSkyColumns8x32(q.items);
    else
      R_DrawSkyColumns8x8(q.items);
  } else if (q.count > 0) {
    const uint8_t* source = dc_source;
    const uint32_t* source32 = dc_source32;
    const int32_t yh = dc_yh, yl = dc_yl, x = dc_x;
    for (int32_t i = 0; i < q.count; i++) {
      if constexpr (WIDE)
        dc_source32 = static_cast<const uint32_t*>(q.items[i].source);
      else
        dc_source = static_cast<const uint8_t*>(q.items[i].source);
      dc_yh = q.items[i].yh;
      dc_yl = q.items[i].yl;
      dc_x = q.items[i].x;
      if (skycolfunc) skycolfunc();
    }
    dc_source = source;
    dc_source32 = source32;
    dc_yh = yh;
    dc_yl = yl;
    dc_x = x;
  }
  q.count = 0;
}

}  // namespace

void R_StoreSkyColumn8() { Store<false>(skycolumns8); }
void R_FlushSkyColumns8() { Flush<false>(skycolumns8); }
void R_StoreSkyColumn32() { Store<true>(skycolumns32); }
void R_FlushSkyColumns32() { Flush<true>(skycolumns32); }
int32_t R_NumSkyColumns8() { return skycolumns8.count; }
int32_t R_NumSkyColumns32() { return skycolumns32.count; }

void R_DrawSkyColumns8x8(const skycolumnitem_t* items) {
  const uint8_t* source[8];
  for (int32_t i = 0; i < 8; i++) source[i] = static_cast<const uint8_t*>(items[i].source);
  EightWide<uint8_t>(
      items, First8, soft_screenwidth, uint32_t(dc_texturemid), uint32_t(dc_iscale),
      [&](uint8_t* p, int32_t i, uint32_t frac) { *p = source[i][Mirrored(frac, 127)]; },
      [&](uint8_t* p, uint32_t frac) {
        const uint32_t r = Mirrored(frac, 127);
        uint8_t row[8];
        for (int32_t i = 0; i < 8; i++) row[i] = source[i][r];
        std::memcpy(p, row, 8);
      });
}

void R_DrawSkyColumns8x32(const skycolumnitem_t* items) {
  const int32_t k = dc_heightfactor > 0 ? dc_heightfactor : 0;
  const uint32_t mask = (128u << k) - 1;
  const uint32_t* source[8];
  for (int32_t i = 0; i < 8; i++) source[i] = static_cast<const uint32_t*>(items[i].source);
  // The fraction and the step at the height factor's scale: the first
  // row's fraction is scaled as a whole, like the step.
  const uint32_t step = uint32_t(dc_iscale) << k;
  const uint32_t base = uint32_t(dc_texturemid) << k;
  EightWide<uint32_t>(
      items, First32, screenpitch32 / 4, base, step,
      [&](uint32_t* p, int32_t i, uint32_t frac) { *p = source[i][Mirrored(frac, mask)]; },
      [&](uint32_t* p, uint32_t frac) {
        const uint32_t r = Mirrored(frac, mask);
        for (int32_t i = 0; i < 8; i++) p[i] = source[i][r];
      });
}
