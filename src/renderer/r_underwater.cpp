/*
 * Bends the finished view with two sine waves: one shifts pixels sideways row by row, the other up
 * or down column by column. The installed hooks build and free the offset tables and copy buffers.
 * The draw call rebuilds the tables when the view size or strength has changed, copies the view
 * into a buffer, then fills each view pixel from a displaced spot of that copy. Everything shares
 * one static state, which the drawing jobs only read, so it must be ready before they start.
 */
#include "renderer/r_underwater.h"

#include <cstring>
#include <vector>

#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/mt_utils.h"
#include "Base/tables.h"
#include "play/d_player.h"
#include "renderer/r_customcolormaps.h"
#include "renderer/r_draw.h"
#include "renderer/r_main.h"
#include "resources/r_2dhooks.h"
#include "resources/r_2dservices.h"

namespace {

// width and height give both the table lengths (8 entries per pixel) and the row layout of the
// buffers, so a change of size must rebuild the matching table.
struct underwater_t {
  std::vector<int32_t> xtable, ytable;
  std::vector<uint8_t> buffer8;
  std::vector<uint32_t> buffer32;
  int32_t width = 0, height = 0;
  int64_t phase = 0;
  int32_t strength = -1;
  int32_t colormap = -1;
};
underwater_t uw;

// Clamps the setting itself to 0..2, so u_disp_strength_pct can be read directly after a call.
int32_t Strength() {
  u_disp_strength_pct = u_disp_strength_pct < 0 ? 0 : (u_disp_strength_pct > 2 ? 2 : u_disp_strength_pct);
  return u_disp_strength_pct;
}

// One period of the wave over 8 x size entries, its amplitude s percent of
// the size.
void BuildTable(std::vector<int32_t>& table, int32_t size, const fixed_t* wave) {
  const int32_t s = Strength();
  table.assign(size_t(size) * 8, 0);
  // The index covers one full circle of 65536 steps whatever the size. For size 320, entry 640
  // reads step 16384, the sine's peak, and strength 2 gives about 6.4, cut to 6 pixels.
  for (int32_t i = 0; i < size * 8; i++)
    table[size_t(i)] = int32_t(double(wave[int64_t(i) * 8192 / size]) / 65536.0 * s * size / 100);
}

int32_t Clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

template <class T>
void DrawRows(const T* buffer, T* (*pixel)(int32_t, int32_t), int32_t first, int32_t step) {
  const int32_t W = uw.width, H = uw.height;
  const int64_t mx = int64_t(W) * 8, my = int64_t(H) * 8;
  for (int32_t y = first; y < viewheight; y += step) {
    T* row = pixel(0, y);
    // Eight entries a row make one sideways wave span W rows; likewise one vertical wave spans H
    // columns. The phase must not be negative here, as % would keep the sign and index before the
    // table.
    const int32_t dx = uw.xtable[size_t((uw.phase + 8 * int64_t(y)) % mx)];
    for (int32_t x = 0; x < viewwidth; x++) {
      // Offsets that lead out of the view repeat its edge pixels.
      const int32_t sx = Clamp(x + dx, W - 1);
      const int32_t sy = Clamp(y + uw.ytable[size_t((uw.phase + 8 * int64_t(x)) % my)], H - 1);
      row[x] = buffer[size_t(sy) * size_t(W) + size_t(sx)];
    }
  }
}

uint8_t* Pixel8(int32_t x, int32_t y) { return R_Pixel8(x, y); }
uint32_t* Pixel32(int32_t x, int32_t y) { return R_Pixel32(x, y); }

void DrawSlice(int32_t first, int32_t step) {
  if (videomode32)
    DrawRows(uw.buffer32.data(), Pixel32, first, step);
  else
    DrawRows(uw.buffer8.data(), Pixel8, first, step);
}

int32_t DrawJob(void* parm) {
  const mt_iterator_t* it = static_cast<const mt_iterator_t*>(parm);
  // Slices interleave: slice 1 of 4 draws rows 1, 5, 9 and so on, so no two jobs write the same
  // row.
  DrawSlice(it->idx, it->numidxs);
  return 0;
}

void InitTables() {
  // At least 1, because BuildTable divides by the size.
  uw.width = soft_screenwidth > 0 ? soft_screenwidth : 1;
  uw.height = soft_screenheight > 0 ? soft_screenheight : 1;
  BuildTable(uw.xtable, uw.width, precisesine);
  BuildTable(uw.ytable, uw.height, precisecosine);
  uw.strength = u_disp_strength_pct;
  const size_t pixels = size_t(uw.width) * size_t(uw.height);
  uw.buffer8.assign(pixels, 0);
  uw.buffer32.assign(pixels, 0);
  uw.colormap = R_CustomColormapForName("WATERMAP");
  if (uw.colormap == -1) I_Error("R_InitUnderwater(): Underwater palette not found");
}

// Swapping with an empty vector releases the memory, which clear() would keep. The empty xtable
// then makes R_DrawUnderwaterEffect return early until the tables are built again.
void FreeTables() {
  std::vector<int32_t>().swap(uw.xtable);
  std::vector<int32_t>().swap(uw.ytable);
  std::vector<uint8_t>().swap(uw.buffer8);
  std::vector<uint32_t>().swap(uw.buffer32);
  uw.width = uw.height = 0;
  uw.strength = -1;
}

}  // namespace

void R_InstallUnderwater() {
  r_underwaterinithook = InitTables;
  r_underwatershutdownhook = FreeTables;
}

int32_t R_UnderwaterColormap() { return uw.colormap; }

void R_DrawUnderwaterEffect(player_t* player) {
  const int32_t t = player ? player->underwatertics : 0;
  if (t == 0 || uw.xtable.empty() || viewwidth <= 0 || viewheight <= 0) return;
  // Counted in table entries: 280 tics advance it by 3 * width, three eighths of xtable's period,
  // at any resolution.
  uw.phase = (3 * int64_t(t) * uw.width) / 280;
  const bool restrength = Strength() != uw.strength;
  if (viewwidth != uw.width || restrength) {
    uw.width = viewwidth;
    BuildTable(uw.xtable, uw.width, precisesine);
  }
  if (viewheight != uw.height || restrength) {
    uw.height = viewheight;
    BuildTable(uw.ytable, uw.height, precisecosine);
  }
  uw.strength = u_disp_strength_pct;
  // The view may outgrow buffers made for a smaller screen.
  const size_t pixels = size_t(uw.width) * size_t(uw.height);
  if (uw.buffer8.size() < pixels) uw.buffer8.resize(pixels);
  if (uw.buffer32.size() < pixels) uw.buffer32.resize(pixels);
  // A negative phase (a counter gone negative) runs the waves backwards.
  const int64_t period = int64_t(uw.width) * 8 * int64_t(uw.height) * 8;
  // The period is a multiple of both table lengths, so adding it alters neither remainder: at
  // width 320, phase -24 reads xtable entry 2536 of 2560.
  if (uw.phase < 0) uw.phase = uw.phase % period + period;
  // The whole view is copied before any pixel is written; bending it in place would read pixels
  // that had already been replaced.
  for (int32_t y = 0; y < uw.height; y++) {
    if (videomode32)
      std::memcpy(uw.buffer32.data() + size_t(y) * size_t(uw.width), R_Pixel32(0, y), size_t(uw.width) * 4);
    else
      std::memcpy(uw.buffer8.data() + size_t(y) * size_t(uw.width), R_Pixel8(0, y), size_t(uw.width));
  }
  if (usemultithread && MT_PoolActive())
    MT_Iterate(DrawJob, nullptr, I_GetNumCPUs());
  else
    DrawSlice(0, 1);
}

int32_t R_UnderwaterTableWidth() { return uw.width; }
int32_t R_UnderwaterTableHeight() { return uw.height; }
int32_t R_UnderwaterTableStrength() { return uw.strength; }
const int32_t* R_UnderwaterXTable() { return uw.xtable.data(); }
const int32_t* R_UnderwaterYTable() { return uw.ytable.data(); }
