#include "renderer/drawers/r_maskedbatch.h"

#include <algorithm>
#include <cstring>

#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "renderer/r_blend.h"
#include "renderer/r_draw.h"
#include "renderer/r_drawers.h"
#include "renderer/r_view.h"

namespace {

constexpr int32_t MAXMASKEDJOBS = 16;
const int32_t jobstarts[MAXMASKEDJOBS] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

maskedcolumnitem_t* maskedcolumns = nullptr;
int32_t nummaskedcolumns = 0, maxmaskedcolumns = 0;
int32_t maskedjobs = 1;

void (*queueddrawer)(const void*) = nullptr;
const uint8_t* queuedtable = nullptr;

const maskedcolumnitem_t& Item(const void* p) { return *static_cast<const maskedcolumnitem_t*>(p); }

// The rows of a run: `rowvalue(frac)` once a row (or once for a group of
// three rows when THIRDS), then `pixel(value, old)` for each of the run's
// pixels of the row.
template <bool THIRDS, class RowValue, class Pixel>
void Run(const maskedcolumnitem_t& it, RowValue rowvalue, Pixel pixel) {
  const int32_t n = it.yh - it.yl;
  if (n < 0) return;
  fixed_t frac = it.texturemid + (it.yl - centery) * it.iscale;
  const auto row = [&](int32_t y, uint8_t v) {
    uint8_t* p = ylookup[y] + columnofs[it.x];
    for (int32_t k = 0; k < it.width; k++) p[k] = pixel(v, p[k]);
  };
  int32_t y = it.yl;
  if constexpr (THIRDS) {
    for (int32_t g = 0; g < n / 3; g++, y += 3, frac += 3 * it.iscale) {
      const uint8_t v = rowvalue(frac);
      row(y, v);
      row(y + 1, v);
      row(y + 2, v);
    }
  }
  for (; y <= it.yh; y++, frac += it.iscale) row(y, rowvalue(frac));
}

template <bool THIRDS, class Pixel>
void Mapped(const void* p, Pixel pixel) {
  const maskedcolumnitem_t& it = Item(p);
  const uint8_t* colormap = it.colormap;
  const uint8_t* source = it.source;
  Run<THIRDS>(it, [=](fixed_t f) { return colormap[source[(f >> FRACBITS) & 127]]; }, pixel);
}

void Blended(const void* p) {
  const uint8_t* t = Item(p).table;
  Mapped<false>(p, [t](uint8_t s, uint8_t b) { return R_TableRule8(t, s, b); });
}

}  // namespace

maskedcolumnitem_t* R_NewMaskedColumnItem() {
  nummaskedcolumns++;
  if (nummaskedcolumns >= maxmaskedcolumns) {
    maskedcolumns = static_cast<maskedcolumnitem_t*>(
        Z_Realloc(maskedcolumns, nummaskedcolumns * int32_t(sizeof(maskedcolumnitem_t)), ZT_STATIC, nullptr));
    maxmaskedcolumns = nummaskedcolumns;
  }
  return &maskedcolumns[nummaskedcolumns - 1];
}

int32_t R_MaskedColumnJobs(int32_t n) { return std::min({n, I_GetNumCPUs(), MAXMASKEDJOBS}); }

int32_t R_MaskedColumnWorker(void* start) {
  for (int32_t i = *static_cast<const int32_t*>(start); i < nummaskedcolumns; i += maskedjobs)
    if (maskedcolumns[i].drawer) maskedcolumns[i].drawer(&maskedcolumns[i]);
  return 0;
}

void R_RenderMaskedColumnBatches() {
  if (nummaskedcolumns == 0) return;
  maskedjobs = std::max(R_MaskedColumnJobs(nummaskedcolumns), 1);
  if (maskedjobs == 1) {
    R_MaskedColumnWorker(const_cast<int32_t*>(&jobstarts[0]));
  } else {
    mt_job_t jobs[MAXMASKEDJOBS];
    for (int32_t j = 0; j < maskedjobs; j++) jobs[j] = {R_MaskedColumnWorker, const_cast<int32_t*>(&jobstarts[j])};
    MT_ExecuteJobs(jobs, maskedjobs);
  }
  nummaskedcolumns = 0;
}

int32_t R_NumMaskedColumns() { return nummaskedcolumns; }

void R_BeginMaskedColumnQueue(void (*drawer)(const void* item), const uint8_t* table) {
  queueddrawer = drawer;
  queuedtable = table;
}

void R_QueueMaskedColumn() {
  maskedcolumnitem_t* it = R_NewMaskedColumnItem();
  *it = {dc_x,         dc_yh,  dc_yl,   dc_iscale,     dc_texturemid, dc_source,   dc_alpha,
         uint8_t(dc_fog), dc_batchcount, dc_colormap32, queueddrawer, dc_colormap, queuedtable};
}

void R_DrawMaskedBatchItemLow(const void* p) {
  Mapped<true>(p, [](uint8_t v, uint8_t) { return v; });
}
void R_DrawMaskedBatchItemMedium(const void* p) {
  Mapped<false>(p, [](uint8_t v, uint8_t) { return v; });
}
void R_DrawMaskedAlphaBatchItem8(const void* p) { Blended(p); }
void R_DrawMaskedAdditiveBatchItem8(const void* p) { Blended(p); }
void R_DrawMaskedSubtractiveBatchItem8(const void* p) { Blended(p); }
