/*
 * Fills rectangles or single pixels of the view with one flat colour, resolved once per call:
 * through dc_colormap in 8 bits, by SlabColor32 in 32 bits. The column entry points turn RowCount,
 * which is one less than the rows to draw, into a true count and hand it to FillRows8, to a
 * fixed-width drawer from the table or to the wide drawer. The caller sets the dc_ variables
 * first.
 */
#include "renderer/r_colorcolumns.h"

#include <cstring>
#include <utility>

#include "Base/d_pelkor_memory.h"
#include "renderer/r_columnsetup.h"
#include "resources/v_palette.h"

using namespace columnsetup;

namespace {

// The lit 32-bit colour of the slab, computed once per call.
uint32_t SlabColor32() { return R_LightColor32(palette32[dc_colorindex], dc_light32, dc_fog); }

// Rows go in blocks of four, then singly: 6 rows take one block and two single fills.
void FillRows8(int32_t rows) {
  if (rows <= 0 || dc_width < 1) return;
  CheckColumn(dc_width);
  uint8_t* dest = First8();
  const int32_t pitch = Pitch8();
  const uint8_t v = dc_colormap[dc_colorindex];
  const size_t width = size_t(dc_width);
  for (; rows >= 4; rows -= 4, dest += 4 * pitch) {
    std::memset(dest, v, width);
    std::memset(dest + pitch, v, width);
    std::memset(dest + 2 * pitch, v, width);
    std::memset(dest + 3 * pitch, v, width);
  }
  for (; rows > 0; rows--, dest += pitch) std::memset(dest, v, width);
}

// The drawer of one width: each row a fixed run of W stores.
template <int32_t W>
void DrawColorColumn32W(int32_t rows) {
  if (rows < 1) return;
  CheckColumn(W);
  const uint32_t c = SlabColor32();
  uint32_t* dest = First32();
  const int32_t pitch = Pitch32();
  for (; rows > 0; rows--, dest += pitch)
    for (int32_t i = 0; i < W; i++) dest[i] = c;
}

template <size_t... I>
constexpr std::array<colorcolumn32func_t, 65> WidthTable(std::index_sequence<I...>) {
  return {nullptr, &DrawColorColumn32W<int32_t(I) + 1>...};
}

}  // namespace

const std::array<colorcolumn32func_t, 65> colorcolumn32bywidth = WidthTable(std::make_index_sequence<64>());

void R_DrawColorColumn32Wide(int32_t rows, int32_t width) {
  if (rows < 1 || width < 1) return;
  CheckColumn(width);
  const uint32_t c = SlabColor32();
  uint32_t* dest = First32();
  const int32_t pitch = Pitch32();
  for (; rows > 0; rows--, dest += pitch) FillLongs(dest, width, c);
}

void R_DrawColorColumn() {
  const int32_t n = RowCount();
  if (n == 0)
    R_DrawColorRow();
  else if (n == 1)
    R_DrawColorRows2();
  else
    FillRows8(n + 1);
}

void R_DrawColorRow() { FillRows8(1); }

void R_DrawColorRows2() { FillRows8(2); }

void R_DrawColorColumn32() {
  const int32_t n = RowCount();
  // A count of -1 means no rows; the width test also keeps the null entry 0 from being called.
  if (n < 0 || dc_width < 1) return;
  if (dc_width <= 64)
    colorcolumn32bywidth[dc_width](n + 1);
  else
    R_DrawColorColumn32Wide(n + 1, dc_width);
}

void R_DrawColorPixel(int32_t x, int32_t y) {
  assert(x >= 0 && x < viewwidth && y >= 0 && y < viewheight);
  *R_Pixel8(x, y) = dc_colormap[dc_colorindex];
}

void R_DrawColorPixel32(int32_t x, int32_t y) {
  assert(x >= 0 && x < viewwidth && y >= 0 && y < viewheight);
  *R_Pixel32(x, y) = SlabColor32();
}
