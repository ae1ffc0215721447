/*
 * Collects runs of equal masked columns as records and draws them together at the end.
 * R_BeginMaskedColumnQueue sets the drawers and blend table, R_QueueMaskedColumn copies them with
 * the column state into a record, and R_RenderMaskedColumnBatches shares the records out over jobs
 * and resets the count. The exported drawers all end in Run, which walks the rows and takes the
 * texel lookup and the pixel rule as callables. Run reads centery while drawing, so it must not
 * change between queueing and rendering.
 */
#include "renderer/drawers/r_maskedbatch.h"

#include <algorithm>
#include <cstring>

#include "Base/i_system.h"
#include "Base/mt_utils.h"
#include "Base/z_zone.h"
#include "renderer/r_blend.h"
#include "renderer/r_draw.h"
#include "renderer/r_drawers.h"
#include "renderer/r_precalc.h"
#include "renderer/r_view.h"
#include "resources/v_palette.h"

namespace {

constexpr int32_t MAXMASKEDJOBS = 16;

maskedcolumnitem_t* maskedcolumns = nullptr;
int32_t nummaskedcolumns = 0, maxmaskedcolumns = 0;

// Copied into each record as it is queued, so a later R_BeginMaskedColumnQueue leaves the records
// already waiting unchanged.
void (*queueddrawer)(const void*) = nullptr;
void (*queuedsingledrawer)(const void*) = nullptr;
const uint8_t* queuedtable = nullptr;

const maskedcolumnitem_t& Item(const void* p) { return *static_cast<const maskedcolumnitem_t*>(p); }

// The unnamed pointer only selects the overload by pixel type; Run passes a null of type T*.
inline uint8_t* RowStart(uint8_t*, int32_t x, int32_t y) { return R_Pixel8(x, y); }
inline uint32_t* RowStart(uint32_t*, int32_t x, int32_t y) { return R_Pixel32(x, y); }

// The rows of a run in a frame of T pixels: `rowvalue(frac)` once a row (or
// once for a group of three rows when THIRDS), then `pixel(value, old)` for
// each of the run's pixels of the row.
template <bool THIRDS, class T = uint8_t, class RowValue, class Pixel>
void Run(const maskedcolumnitem_t& it, RowValue rowvalue, Pixel pixel) {
  // One less than the number of rows, so a column of a single row has n = 0 and is still drawn.
  const int32_t n = it.yh - it.yl;
  if (n < 0) return;
  // Rows above centery can make this negative; the callers' mask with 127 still gives a row in
  // 0..127, as -1 becomes 127.
  fixed_t frac = it.texturemid + (it.yl - centery) * it.iscale;
  const auto row = [&](int32_t y, auto v) {
    T* p = RowStart(static_cast<T*>(nullptr), it.x, y);
    for (int32_t k = 0; k < it.width; k++) p[k] = pixel(v, p[k]);
  };
  int32_t y = it.yl;
  if constexpr (THIRDS) {
    // n / 3 groups leave one to three rows for the loop below. Rows 10..16 give n = 6: two groups
    // draw 10..15 and row 16 follows alone; rows 10..15 give one group, then 13, 14 and 15 with a
    // lookup each.
    for (int32_t g = 0; g < n / 3; g++, y += 3, frac += 3 * it.iscale) {
      const auto v = rowvalue(frac);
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
  // The light table is applied before the pixel rule, so a blend sees the lit colour and not the
  // raw texel.
  Run<THIRDS>(it, [=](fixed_t f) { return colormap[source[(f >> FRACBITS) & 127]]; }, pixel);
}

// One body serves the three 8-bit blend styles, because the table in the record makes the
// difference between them.
void Blended(const void* p) {
  const uint8_t* t = Item(p).table;
  Mapped<false>(p, [t](uint8_t s, uint8_t b) { return R_TableRule8(t, s, b); });
}

// The 32-bit sprites that blend with the frame: the source colour of the
// sprite's light, then the style's rule with the sprite's alpha.
template <class Rule>
void Blended32(const void* p, Rule rule) {
  const maskedcolumnitem_t& it = Item(p);
  const uint32_t* colormap32 = it.colormap32;
  const uint8_t* source = it.source;
  const fixed_t alpha = it.alpha;
  Run<false, uint32_t>(
      it, [=](fixed_t f) { return colormap32[source[(f >> FRACBITS) & 127]]; },
      [=](uint32_t s, uint32_t b) { return rule(s, b, alpha); });
}

// The plain 32-bit sprite: the colour-table colour of the texel lit by the
// sprite's light, worked out again only when the texel row changes.
void Lit32(const void* p) {
  const maskedcolumnitem_t& it = Item(p);
  const uint8_t* source = it.source;
  const int32_t light = it.light32;
  const bool fog = it.fog != 0;
  // No masked row equals -1, so the first row works out a colour. With an iscale of a quarter
  // texel, four rows in turn then share one result.
  int32_t lastrow = -1;
  uint32_t colour = 0;
  Run<false, uint32_t>(
      it,
      [&](fixed_t f) {
        const int32_t row = (f >> FRACBITS) & 127;
        if (row != lastrow) {
          colour = R_LightColor32(colortable32[source[row]] & 0xFFFFFFu, light, fog);
          lastrow = row;
        }
        return colour;
      },
      [](uint32_t v, uint32_t) { return v; });
}

}  // namespace

// The array grows to exactly the new count and may move when it does, so the returned pointer
// holds only until the next call. Work with it at once and never keep it across another queued
// record.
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

namespace {

// Handles records first..end-1; a record without a drawer is skipped.
void DrawMaskedRange(void*, int32_t first, int32_t end) {
  for (int32_t i = first; i < end; i++)
    if (maskedcolumns[i].drawer) maskedcolumns[i].drawer(&maskedcolumns[i]);
}

}  // namespace

void R_RenderMaskedColumnBatches() {
  if (nummaskedcolumns == 0) return;
  // At least one job keeps the divisor 3 * jobs below from being zero.
  const int32_t jobs = std::max(R_MaskedColumnJobs(nummaskedcolumns), 1);
  // Three runs a job, so that a job that starts late leaves its share to
  // the others; four records at least.
  const int32_t chunk = std::max(nummaskedcolumns / (3 * jobs), 4);
  // With 100 records and 4 jobs a chunk is 100 / 12 = 8 records; with 20 records the quotient 1 is
  // raised to 4.
  MT_Share(DrawMaskedRange, nullptr, nummaskedcolumns, chunk, jobs);
  // Only the count is reset: the buffer and its capacity stay for the next sprite.
  nummaskedcolumns = 0;
}

int32_t R_NumMaskedColumns() { return nummaskedcolumns; }

void R_BeginMaskedColumnQueue(void (*drawer)(const void* item), void (*singledrawer)(const void* item),
                              const uint8_t* table) {
  queueddrawer = drawer;
  queuedsingledrawer = singledrawer;
  queuedtable = table;
}

void R_QueueMaskedColumn() {
  // The values below follow the field order of maskedcolumnitem_t, where yh stands before yl;
  // reordering the struct without this list would mix up fields of the same type.
  maskedcolumnitem_t* it = R_NewMaskedColumnItem();
  *it = {dc_x,           dc_yh,         dc_yl,       dc_iscale,     dc_texturemid,
         dc_source,      dc_alpha,      uint8_t(dc_fog), dc_batchcount, dc_colormap32,
         dc_batchcount > 1 ? queueddrawer : queuedsingledrawer, dc_colormap, queuedtable, dc_light32};
}

// Uses one texel lookup for each group of three rows and ignores the old pixel.
void R_DrawMaskedBatchItemLow(const void* p) {
  Mapped<true>(p, [](uint8_t v, uint8_t) { return v; });
}
void R_DrawMaskedBatchItemMedium(const void* p) {
  Mapped<false>(p, [](uint8_t v, uint8_t) { return v; });
}
void R_DrawMaskedAlphaBatchItem8(const void* p) { Blended(p); }
void R_DrawMaskedAdditiveBatchItem8(const void* p) { Blended(p); }
void R_DrawMaskedSubtractiveBatchItem8(const void* p) { Blended(p); }

// Run covers any width, so the single-column and the run drawer share one body.
void R_DrawMaskedColumnItem32(const void* p) { Lit32(p); }
void R_DrawMaskedBatchItem32(const void* p) { Lit32(p); }
void R_DrawMaskedAlphaBatchItem32(const void* p) { Blended32(p, R_AlphaRule32); }
void R_DrawMaskedAdditiveBatchItem32(const void* p) { Blended32(p, R_AdditiveRule32); }
void R_DrawMaskedSubtractiveBatchItem32(const void* p) { Blended32(p, R_SubtractiveRule32); }
