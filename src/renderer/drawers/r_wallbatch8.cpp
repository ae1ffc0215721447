/*
 * Draws batches of one to eight adjacent wall columns into the 8-bit frame, with a separate drawer
 * for each pair of height class and column count. queue8traits_t ties this to the shared
 * wallbatchqueue_t: it copies the column state into a batch and picks the drawer from the members
 * table. The exported functions mostly forward to one queue object. The drawers read the screen
 * width, centery and the row and column lookup tables while drawing, so these must stay fixed
 * until queued batches are drawn.
 */
#include "renderer/drawers/r_wallbatch8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "Base/m_defaults.h"
#include "renderer/drawers/r_batchrows.h"
#include "renderer/drawers/r_wallqueue.h"
#include "renderer/r_draw.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"

wallcolumnbatch8_t* wallcolumnslots8[NUMWALLSLOTS];

namespace {

// The texel row of a fraction: the whole part read unsigned, masked for the
// three power-of-two classes, modulo the height for the rest.
template <int H>
inline uint32_t TexelRow(uint32_t frac, uint32_t height) {
  // For whole part 261, a height of 128 gives 261 & 127 = 5, while a height of 100 gives 261 % 100
  // = 61.
  if constexpr (H == 0)
    return (frac >> 16) % height;
  else
    return (frac >> 16) & uint32_t(H - 1);
}


template <int H, int N>
void DrawWallBatch(const wallcolumnbatch8_t* b) {
  const uint32_t height = H == 0 ? uint32_t(b->texheight) : uint32_t(H);
  // Only the modulo class divides by the batch's own height, so only it must refuse zero; the
  // other classes use H.
  if (H == 0 && b->texheight <= 0) return;
  const int32_t pitch = soft_screenwidth;
  const wallcolumnbatch8_t::column_t* c = b->columns;
  if constexpr (N == 1) {
    // The bounds are used as they are here, so yl and yh must already lie on the screen; only the
    // path for several columns clamps them.
    int32_t row = c[0].yl;
    const int32_t yh = c[0].yh;
    if (row > yh) return;
    uint8_t* dest = ylookup[row] + columnofs[c[0].x];
    // Unsigned arithmetic lets rows above centery wrap to the right bits without signed overflow.
    uint32_t frac = uint32_t(c[0].texturemid) + (uint32_t(row) - uint32_t(centery)) * uint32_t(c[0].iscale);
    const uint32_t step = uint32_t(c[0].iscale);
    const uint8_t* source = c[0].source;
    const uint8_t* colormap = c[0].colormap;
    // Two rows a turn. Rows 10..14 go as 10-11 and 12-13, leaving row 14 for the test below; rows
    // 10..13 leave none.
    for (; row < yh; row += 2) {
      dest[0] = colormap[source[TexelRow<H>(frac, height)]];
      frac += step;
      dest[pitch] = colormap[source[TexelRow<H>(frac, height)]];
      frac += step;
      dest += 2 * pitch;
    }
    if (row == yh) *dest = colormap[source[TexelRow<H>(frac, height)]];
  } else {
    // Columns of rows 10..50 and 12..45 give three phases: 10..11 tested per column, 12..45
    // written whole, 46..50 tested again.
    const batchrows_t rows = R_BatchRows(c, N);
    const int32_t top = rows.top, fulltop = rows.fulltop, fullbottom = rows.fullbottom, bottom = rows.bottom;
    const uint8_t* source[N];
    const uint8_t* colormap[N];
    uint32_t frac[N], step[N];
    for (int32_t i = 0; i < N; i++) {
      source[i] = c[i].source;
      colormap[i] = c[i].colormap;
      step[i] = uint32_t(c[i].iscale);
      // Each column's fraction starts at the batch's top row, even if the column itself begins
      // lower.
      frac[i] = uint32_t(c[i].texturemid) + (uint32_t(top) - uint32_t(centery)) * step[i];
    }
    int32_t row = top;
    // Pixels are addressed as dest[i] from the first column's x, so the columns must be adjacent
    // and in ascending x.
    uint8_t* dest = ylookup[top] + columnofs[c[0].x];
    const auto edge = [&](int32_t last) {
      for (; row <= last; row++, dest += pitch)
        for (int32_t i = 0; i < N; i++) {
          if (c[i].yl <= row && row <= c[i].yh) dest[i] = colormap[i][source[i][TexelRow<H>(frac[i], height)]];
          // Advances on hidden rows too; otherwise a column that starts below top would show the
          // wrong texels.
          frac[i] += step[i];
        }
    };
    // Needs a row that all N columns show, since it tests no bounds; the pixels are gathered first
    // and written with one copy.
    const auto full = [&] {
      uint8_t pixels[N];
      for (int32_t i = 0; i < N; i++) {
        pixels[i] = colormap[i][source[i][TexelRow<H>(frac[i], height)]];
        frac[i] += step[i];
      }
      std::memcpy(dest, pixels, N);
      dest += pitch;
      row++;
    };
    // Columns of rows 10..20 and 30..40 share nothing, so every row is tested and 21..29 write no
    // pixel. A batch wholly above the screen is clamped to row 0, where the tests reject every
    // column.
    if (!rows.hasfull) {
      edge(bottom);
      return;
    }
    // The phases share row, dest and the fractions, each going on where the last stopped, so their
    // order matters.
    edge(fulltop - 1);
    if constexpr (N <= 3) {
      // The second call of a pair reaches fullbottom at most, because the loop needs row below it.
      for (; row < fullbottom;) {
        full();
        full();
      }
      if (row == fullbottom) full();
    } else {
      while (row <= fullbottom) full();
    }
    edge(bottom);
  }
}

template <int H, size_t... I>
constexpr std::array<wallbatchdrawer8_t, 8> Members(std::index_sequence<I...>) {
  return {DrawWallBatch<H, int(I) + 1>...};
}

// The order of the classes here must match the index R_WallHeightClass returns.
const std::array<std::array<wallbatchdrawer8_t, 8>, 4> members = {
    Members<128>(std::make_index_sequence<8>{}), Members<256>(std::make_index_sequence<8>{}),
    Members<512>(std::make_index_sequence<8>{}), Members<0>(std::make_index_sequence<8>{})};

struct queue8traits_t {
  using batch_t = wallcolumnbatch8_t;
  static int32_t Height() { return dc_texheight; }
  static int32_t X() { return dc_x; }
  // The texels and light table are kept as pointers, so both must stay valid until the batch is
  // drawn.
  static void Fill(wallcolumnbatch8_t::column_t& e) {
    e.source = dc_source;
    e.colormap = dc_colormap;
    e.yh = dc_yh;
    e.yl = dc_yl;
    e.x = dc_x;
    e.iscale = dc_iscale;
    e.texturemid = dc_texturemid;
  }
  // The count must be 1..8: an empty batch would index outside the table.
  static void Draw(wallcolumnbatch8_t& b) { members[R_WallHeightClass(b.texheight)][size_t(b.count - 1)](&b); }
  static void DrawEight(wallcolumnbatch8_t& b) { members[R_WallHeightClass(b.texheight)][7](&b); }
};

using queue8_t = wallbatchqueue_t<queue8traits_t>;

// Built on first use and never deleted; the language runs this initialisation once even if threads
// arrive together.
queue8_t& Queue() {
  static queue8_t* q = new queue8_t(wallcolumnslots8);
  return *q;
}

}  // namespace

wallbatchdrawer8_t R_WallBatchDrawer8(int32_t height, int32_t n) {
  if (n < 1 || n > 8) return nullptr;
  return members[R_WallHeightClass(height)][size_t(n - 1)];
}

const char* R_WallBatchDrawerName8(wallbatchdrawer8_t drawer) {
  return R_WallBatchMemberName(members, drawer, "R_DrawWallBatch8_", "Any");
}

void R_InitWallsCache8() { Queue().Init(force_numwallrenderingthreads_8bit); }
void R_ShutDownWallsCache8() { Queue().ShutDown(); }
void R_ClearWallsCache8() { Queue().Clear(); }
// The threading setting is read anew at each store and flush, not fixed when the queue is set up.
void R_StoreWallColumn8(wallcolumnbatch8_t*& slot) { Queue().Store(slot, usemultithread); }
void R_FlushWallColumn8(wallcolumnbatch8_t*& slot) { Queue().Flush(slot, usemultithread); }
void R_NewWallBatch8(wallcolumnbatch8_t*& slot) { Queue().New(slot); }
// Draws the batch directly, without going through the queue object; null is ignored.
void R_DrawWallBatch8(wallcolumnbatch8_t* batch) {
  if (batch) queue8_t::DrawBatch(*batch);
}
void R_StartWallsRenderThreads8() { Queue().Start(force_numwallrenderingthreads_8bit); }
void R_RenderMultiThreadWalls8() { Queue().Render(force_numwallrenderingthreads_8bit); }
void R_WaitWallsRenderThreads8() { Queue().Wait(); }
void R_WaitWallsDrawn8() { Queue().WaitDrawn(); }
// The argument is ignored, as there is only one queue to work on.
int32_t R_WallWorker8(void*) { return queue8_t::Worker(&Queue()); }

void R_PostWallTailJob8(int32_t (*job)(void*), void* parm) { Queue().PostTailJob(job, parm); }
void R_WithdrawWallTailJob8() { Queue().WithdrawTailJob(); }
int32_t R_RunningWallWorkers8() { return Queue().RunningWorkers(); }

int32_t R_NumWallBatches8() { return Queue().NumBatches(); }
int32_t R_WallBatchCapacity8() { return Queue().Capacity(); }
int32_t R_NumWallThreads8() { return Queue().NumThreads(); }
int32_t R_InitWallThreads8() { return Queue().InitThreads(); }
const wallcolumnbatch8_t& R_WallBatch8(int32_t i) { return Queue().At(i); }
