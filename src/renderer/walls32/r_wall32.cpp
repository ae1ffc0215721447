/*
 * Draws batches of one to eight adjacent 32-bit wall columns and ties that drawing to a queue that
 * worker threads share. A column is copied from the dc_ globals into a record, and a table entry
 * chosen by height class and column count draws the record: it works out common rows, fractions
 * and light tables, then walks the rows. The free functions wrap one queue object, with a flag
 * recording whether started workers still need waiting for.
 */
#include "renderer/walls32/r_wall32.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "Base/m_defaults.h"
#include "renderer/drawers/r_skybatch.h"
#include "renderer/drawers/r_wallqueue.h"
#include "renderer/r_draw.h"
#include "renderer/r_precalc.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"
#include "resources/v_video.h"

wallcolumnbatch32_t* wallcolumnslots32[NUMWALLSLOTS];

namespace {

using column_t = wallcolumnbatch32_t::column_t;

// A range wholly off screen collapses onto an edge row, -20..-5 becoming 0..0, so drawing must
// rule such ranges out by their unclamped rows.
inline int32_t ClampRow(int32_t y, int32_t s) { return y < 0 ? 0 : (y >= s ? s - 1 : y); }

// The texel row of a fraction, its whole part read unsigned: masked for the
// four power-of-two row counts, modulo the row count for the rest (M = 0).
template <uint32_t M>
struct texelrow_t {
  uint32_t rows;
  uint32_t operator()(uint32_t frac) const {
    // The mask M is the row count less one: with 128 rows, row 130 gives 130 & 127 = 2.
    if constexpr (M == 0)
      return (frac >> 16) % rows;
    else
      return (frac >> 16) & M;
  }
};

// The working state of one batch: each column's texels, fraction, step,
// rows and light tables.
template <int N>
struct batchstate_t {
  const uint32_t* source[N];
  uint32_t frac[N], step[N];
  int32_t yl[N], yh[N];
  const uint32_t* blue[N];
  const uint32_t* green[N];
  const uint32_t* red[N];
};

template <int N, bool GREY>
inline uint32_t Shade(const batchstate_t<N>& s, int32_t i, uint32_t t) {
  // The index is a sum of three bytes, 0..765. The light tables stay unset for a grey batch and
  // must not be read here.
  if constexpr (GREY)
    return greytable32[(t & 255) + ((t >> 8) & 255) + ((t >> 16) & 255)];
  else
    return s.blue[i][t & 255] + s.green[i][(t >> 8) & 255] + s.red[i][(t >> 16) & 255];
}

// The walk over rows top..bottom of the batch. With a band of rows that
// every column shows (fulltop < fullbottom) the rows above it test only the
// columns' first rows, the band tests nothing and the rows below test only
// the last rows; otherwise every row tests both. Every column steps on every
// row, drawn or not.
template <int N, bool GREY, class Row>
void Walk(batchstate_t<N>& s, Row row, uint32_t* dest, int32_t top, int32_t fulltop, int32_t fullbottom,
          int32_t bottom) {
  const int32_t pitch = screenpitch32 / 4;
  const auto put = [&](int32_t i) { dest[i] = Shade<N, GREY>(s, i, s.source[i][row(s.frac[i])]); };
  int32_t r = top;
  // No row tests are needed, as the caller has clamped top..bottom to this column's visible rows.
  if constexpr (N == 1) {
    for (; r <= bottom; r++, dest += pitch) {
      put(0);
      s.frac[0] += s.step[0];
    }
    return;
  }
  // A column without visible rows also ends up here, since it forces fulltop up or fullbottom
  // down, and testing both ends keeps it undrawn.
  if (fulltop >= fullbottom) {
    const int32_t last = std::max(bottom, fulltop - 1);
    for (; r <= last; r++, dest += pitch)
      for (int32_t i = 0; i < N; i++) {
        if (s.yl[i] <= r && r <= s.yh[i]) put(i);
        s.frac[i] += s.step[i];
      }
    return;
  }
  // For columns 10..50 and 20..40, rows 10..19 run here, 20..40 in the band and 41..50 below it.
  // Last rows need no test yet, as no column ends above the band's last row.
  for (; r < fulltop; r++, dest += pitch)
    for (int32_t i = 0; i < N; i++) {
      if (r >= s.yl[i]) put(i);
      s.frac[i] += s.step[i];
    }
  for (; r <= fullbottom; r++, dest += pitch)
    for (int32_t i = 0; i < N; i++) {
      put(i);
      s.frac[i] += s.step[i];
    }
  for (; r <= bottom; r++, dest += pitch)
    for (int32_t i = 0; i < N; i++) {
      if (r <= s.yh[i]) put(i);
      s.frac[i] += s.step[i];
    }
}

template <int N, class Row>
void WalkLit(batchstate_t<N>& s, Row row, bool grey, uint32_t* dest, int32_t top, int32_t ft, int32_t fb,
             int32_t bottom) {
  if (grey)
    Walk<N, true>(s, row, dest, top, ft, fb, bottom);
  else
    Walk<N, false>(s, row, dest, top, ft, fb, bottom);
}

// Member of height class H (0: any other height) for N columns.
template <int H, int N>
void DrawWallBatch(wallcolumnbatch32_t& b) {
  const int32_t S = soft_screenheight;
  column_t* c = b.columns;
  // Column 0 alone sets the row count, yet each column shifts by its own factor, so a batch needs
  // equal factors for the wrap to fit them all.
  const int32_t k0 = std::clamp(c[0].heightfactor, 0, 15);
  uint32_t rows;
  if constexpr (H == 0) {
    // Zero rows would make the modulo in texelrow_t divide by zero.
    if (b.texheight <= 0) return;
    rows = uint32_t(b.texheight) << k0;
  } else {
    rows = uint32_t(H) << k0;
  }
  batchstate_t<N> s;
  int32_t top = c[0].yl, fulltop = c[0].yl, fullbottom = c[0].yh, bottom = c[0].yh;
  bool any = false;
  for (int32_t i = 0; i < N; i++) {
    s.yl[i] = c[i].yl;
    s.yh[i] = c[i].yh;
    top = std::min(top, c[i].yl);
    fulltop = std::max(fulltop, c[i].yl);
    fullbottom = std::min(fullbottom, c[i].yh);
    bottom = std::max(bottom, c[i].yh);
    any = any || std::max(c[i].yl, 0) <= std::min(c[i].yh, S - 1);
  }
  if constexpr (N == 1) {
    // The one-column members keep their clamped rows in the record.
    c[0].yl = ClampRow(c[0].yl, S);
    c[0].yh = ClampRow(c[0].yh, S);
  }
  // The test used unclamped rows: once clamped, a lone column at -20..-5 would look like row 0 and
  // be drawn untested.
  if (!any) return;
  top = ClampRow(top, S);
  fulltop = ClampRow(fulltop, S);
  fullbottom = ClampRow(fullbottom, S);
  bottom = ClampRow(bottom, S);
  const bool grey = c[0].light32 < 0;
  for (int32_t i = 0; i < N; i++) {
    const int32_t k = std::clamp(c[i].heightfactor, 0, 15);
    s.source[i] = c[i].source;
    s.step[i] = uint32_t(c[i].iscale) << k;
    // Fractions start at the batch's top row, not the column's own, because Walk steps every
    // column from there. With centery 100, top 10, iscale 0x8000, texturemid 50 << 16 and factor
    // 1, the start is (-45 + 50) * 2 = 10 source rows and the step one row. Unsigned arithmetic
    // lets overflow wrap.
    s.frac[i] = (uint32_t(top - centery) * uint32_t(c[i].iscale) + uint32_t(c[i].texturemid)) << k;
    if (!grey) R_GetPrecalcTables32(c[i].light32, s.blue[i], s.green[i], s.red[i], c[i].fog != 0);
  }
  // Column i is written i pixels right of column 0's x, so the batch must hold consecutive screen
  // columns.
  uint32_t* dest = ylookup32[top] + columnofs[c[0].x];
  // The shifted count decides, not the height class: 64 rows with factor 1 take the 127 mask, 512
  // with factor 2 make 2048 and take the modulo.
  switch (rows - 1) {
    case 127: WalkLit<N>(s, texelrow_t<127>{rows}, grey, dest, top, fulltop, fullbottom, bottom); break;
    case 255: WalkLit<N>(s, texelrow_t<255>{rows}, grey, dest, top, fulltop, fullbottom, bottom); break;
    case 511: WalkLit<N>(s, texelrow_t<511>{rows}, grey, dest, top, fulltop, fullbottom, bottom); break;
    case 1023: WalkLit<N>(s, texelrow_t<1023>{rows}, grey, dest, top, fulltop, fullbottom, bottom); break;
    default: WalkLit<N>(s, texelrow_t<0>{rows}, grey, dest, top, fulltop, fullbottom, bottom); break;
  }
}

template <int H, size_t... I>
constexpr std::array<wallbatchdrawer32_t, 8> Members(std::index_sequence<I...>) {
  return {DrawWallBatch<H, int(I) + 1>...};
}

const std::array<std::array<wallbatchdrawer32_t, 8>, 4> members = {
    Members<128>(std::make_index_sequence<8>{}), Members<256>(std::make_index_sequence<8>{}),
    Members<512>(std::make_index_sequence<8>{}), Members<0>(std::make_index_sequence<8>{})};

struct queue32traits_t {
  using batch_t = wallcolumnbatch32_t;
  // Eight records of eight 32-bit columns cover four frame lines a row.
  static constexpr int32_t claimchunk = 8;
  static int32_t Height() { return dc_texheight; }
  static int32_t X() { return dc_x; }
  // The values are copied so that the record can be drawn after the globals move on. The texels
  // are only pointed to and must stay unchanged until then.
  static void Fill(column_t& e) {
    e.source = dc_source32;
    e.heightfactor = dc_heightfactor;
    e.yh = dc_yh;
    e.yl = dc_yl;
    e.x = dc_x;
    e.iscale = dc_iscale;
    e.texturemid = dc_texturemid;
    e.light32 = dc_light32;
    e.fog = dc_fog ? 1 : 0;
  }
  // The index is not checked: count must be 1..8, as 0 would wrap to a huge slot.
  static void Draw(wallcolumnbatch32_t& b) { members[R_WallHeightClass(b.texheight)][size_t(b.count - 1)](b); }
  static void DrawEight(wallcolumnbatch32_t& b) { members[R_WallHeightClass(b.texheight)][7](b); }
};

using queue32_t = wallbatchqueue_t<queue32traits_t>;

// Built on first use and never deleted, so no static destructor can take the queue from a thread
// still using it.
queue32_t& Queue() {
  static queue32_t* q = new queue32_t(wallcolumnslots32);
  return *q;
}

// Whether workers were started and not waited for yet.
bool workersrunning = false;

}  // namespace

wallbatchdrawer32_t R_WallBatchDrawer32(int32_t height, int32_t n) {
  if (n < 1 || n > 8) return nullptr;
  return members[R_WallHeightClass(height)][size_t(n - 1)];
}

const char* R_WallBatchDrawerName32(wallbatchdrawer32_t drawer) {
  return R_WallBatchMemberName(members, drawer, "R_DrawWallBatch32_", "Other");
}

void R_InitWallsCache32() { Queue().Init(force_numwallrenderingthreads_32bit); }
void R_ShutDownWallsCache32() {
  Queue().ShutDown();
  workersrunning = false;
}
void R_ClearWallsCache32() { Queue().Clear(); }
void R_StoreWallColumn32(wallcolumnbatch32_t*& slot) { Queue().Store(slot, usemultithread); }
void R_FlushWallColumn32(wallcolumnbatch32_t*& slot) { Queue().Flush(slot, usemultithread); }
void R_NewWallBatch32(wallcolumnbatch32_t*& slot) { Queue().New(slot); }
void R_DrawWallBatch32(wallcolumnbatch32_t& batch) { queue32_t::DrawBatch(batch); }
// The flag lets a drain in the middle of a frame wait for these workers instead of starting a
// render itself.
void R_StartWallsRenderThreads32() {
  Queue().Start(force_numwallrenderingthreads_32bit);
  workersrunning = true;
}
void R_RenderMultiThreadWalls32() {
  Queue().Render(force_numwallrenderingthreads_32bit);
  workersrunning = true;
}
void R_WaitWallsRenderThreads32() {
  Queue().Wait();
  workersrunning = false;
}
void R_WaitWallsDrawn32() {
  Queue().WaitDrawn();
  workersrunning = false;
}
int32_t R_WallsRenderThread32(void*) { return queue32_t::Worker(&Queue()); }

void R_DrainWallBatches32() {
  R_FlushSkyColumns32();
  if (usemultithread) {
    // Without started workers the queued records would have nobody to draw them, so rendering
    // starts first. The clear must follow the wait, because workers read the records until then.
    if (!workersrunning) R_RenderMultiThreadWalls32();
    R_WaitWallsRenderThreads32();
    R_ClearWallsCache32();
  } else {
    for (wallcolumnbatch32_t*& slot : wallcolumnslots32) R_FlushWallColumn32(slot);
  }
}

int32_t R_NumWallBatches32() { return Queue().NumBatches(); }
int32_t R_WallBatchCapacity32() { return Queue().Capacity(); }
int32_t R_NumWallThreads32() { return Queue().NumThreads(); }
int32_t R_InitWallThreads32() { return Queue().InitThreads(); }
const wallcolumnbatch32_t& R_WallBatch32(int32_t i) { return Queue().At(i); }
