// The drawers' test bench: a small view whose 8-bit and 32-bit frames are
// filled with a sentinel and surrounded by guard pixels, wired into the
// drawer state's screen tables; and plain per-pixel references of the
// column, sky, solid-colour, 8-bit and 32-bit span drawers, written straight from their
// rules (one texel lookup per pixel, the fraction of each pixel computed
// afresh) to check the unrolled drawers against and to time them by.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/m_defaults.h"
#include "renderer/r_draw.h"
#include "renderer/r_precalc.h"
#include "renderer/r_view.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/v_video.h"

namespace testsupport {

constexpr uint8_t SENTINEL8 = 0xEE;
constexpr uint32_t SENTINEL32 = 0xDEADBEEF;

// A w x h view inside a frame with `guard` pixels of sentinel on every side.
class DrawerFrame {
 public:
  DrawerFrame(int32_t w, int32_t h, int32_t guard = 8)
      : w_(w), h_(h), g_(guard), stride_(w + 2 * guard),
        saved_{soft_screenwidth, screenpitch32, viewwidth, viewheight, centery, centerx} {
    pix8_.assign(size_t(stride_) * size_t(h + 2 * guard), SENTINEL8);
    pix32_.assign(pix8_.size(), SENTINEL32);
    soft_screenwidth = stride_;
    screenpitch32 = 4 * stride_;
    viewwidth = w;
    viewheight = h;
    centery = h / 2;
    centerx = w / 2;
    for (int32_t y = 0; y < h; y++) {
      ylookup[y] = &pix8_[size_t((y + g_) * stride_ + g_)];
      ylookup32[y] = &pix32_[size_t((y + g_) * stride_ + g_)];
    }
    for (int32_t x = 0; x < w; x++) columnofs[x] = x;
    if (!precalclight[0][0]) {
      R_InitPrecalc();
      ownprecalc_ = true;
    }
  }
  ~DrawerFrame() {
    soft_screenwidth = saved_[0];
    screenpitch32 = saved_[1];
    viewwidth = saved_[2];
    viewheight = saved_[3];
    centery = saved_[4];
    centerx = saved_[5];
    if (ownprecalc_) R_ShutDownPrecalc();
  }
  DrawerFrame(const DrawerFrame&) = delete;
  DrawerFrame& operator=(const DrawerFrame&) = delete;

  // Pixels by view coordinates; the guard band lies at -guard .. -1 and
  // w .. w + guard - 1 (h likewise).
  uint8_t& p8(int32_t x, int32_t y) { return pix8_[size_t((y + g_) * stride_ + x + g_)]; }
  uint32_t& p32(int32_t x, int32_t y) { return pix32_[size_t((y + g_) * stride_ + x + g_)]; }
  const std::vector<uint8_t>& all8() const { return pix8_; }
  const std::vector<uint32_t>& all32() const { return pix32_; }
  void Clear() {
    pix8_.assign(pix8_.size(), SENTINEL8);
    pix32_.assign(pix32_.size(), SENTINEL32);
  }
  int32_t width() const { return w_; }
  int32_t height() const { return h_; }

 private:
  int32_t w_, h_, g_, stride_;
  int32_t saved_[6];
  bool ownprecalc_ = false;
  std::vector<uint8_t> pix8_;
  std::vector<uint32_t> pix32_;
};

namespace drawerref {

// The fraction of view row y, computed afresh.
inline uint32_t RowFrac(int32_t y) {
  return uint32_t(dc_texturemid) + uint32_t(y - centery) * uint32_t(dc_iscale);
}

// The row whose texel row y shows at levels 0 and 1 (one sample for each
// full group of three rows from yl, then one per row).
inline int32_t SampleRow(int32_t y) {
  const int32_t groups = (dc_yh - dc_yl) / 3;
  const int32_t i = y - dc_yl;
  return i < 3 * groups ? dc_yl + 3 * (i / 3) : y;
}

inline uint32_t Lit(uint32_t c) { return R_LightColor32(c, dc_light32, dc_fog); }

// The 8-bit column drawers of levels 0 (pairs, even x), 1 and 2.
inline void Column8(int32_t level) {
  if (dc_yh < dc_yl || (level == 0 && (dc_x & 1))) return;
  for (int32_t y = dc_yl; y <= dc_yh; y++) {
    const int32_t s = level < 2 ? SampleRow(y) : y;
    const uint8_t v = dc_colormap[dc_source[(RowFrac(s) >> 16) & 127]];
    *R_Pixel8(dc_x, y) = v;
    if (level == 0) *R_Pixel8(dc_x + 1, y) = v;
  }
}

// The 32-bit point sampler (filtered = false) and the filtering drawer.
inline void Column32(bool filtered) {
  const int32_t k = dc_heightfactor;
  const uint32_t mask = (128u << k) - 1, step = uint32_t(dc_iscale) << k;
  for (int32_t y = dc_yl; y <= dc_yh; y++) {
    const uint32_t frac = RowFrac(y) << k;
    const uint32_t i = (frac >> 16) & mask, f = frac & 0xFFFF;
    const uint32_t c0 = dc_source32[i], c1 = dc_source32[i + 1];
    uint32_t out;
    if (!filtered || int32_t(step) >= 0x10000) {
      out = Lit(c0);
    } else if (dc_light32 >= 0) {
      const uint32_t w0 = ((0xFFFF - f) * uint32_t(dc_light32)) >> 16, w1 = (f * uint32_t(dc_light32)) >> 16;
      out = 0;
      for (int sh = 0; sh < 24; sh += 8) out |= ((((c1 >> sh) & 255) * w1 + ((c0 >> sh) & 255) * w0) >> 16) << sh;
    } else {
      uint32_t s = 0;
      for (int sh = 0; sh < 24; sh += 8) s += ((c1 >> sh) & 255) * f + ((c0 >> sh) & 255) * (0xFFFF - f);
      out = (255 - s / 0x30000) * 0x010101u;
    }
    *R_Pixel32(dc_x, y) = out;
  }
}

inline uint32_t Mirror(uint32_t t, uint32_t m) { return t <= m ? t : m - (t & m); }

// The sky drawers: levels 0/1 (thirds), 2, 3/4 and 5.
inline void Sky(int32_t level) {
  const int32_t k = level >= 3 ? dc_heightfactor : 0;
  const uint32_t m = (128u << k) - 1;
  for (int32_t y = dc_yl; y <= dc_yh; y++) {
    if (level < 2) {
      *R_Pixel8(dc_x, y) = dc_source[Mirror(RowFrac(SampleRow(y)) >> 16, m)];
    } else if (level == 2) {
      *R_Pixel8(dc_x, y) = dc_source[Mirror(RowFrac(y) >> 16, m)];
    } else if (level < 5) {
      *R_Pixel32(dc_x, y) = dc_source32[Mirror((RowFrac(y) << k) >> 16, m)];
    } else {
      const uint32_t frac = (RowFrac(y) - 0x8000u) << k;
      const uint32_t t = frac >> 16, w = frac & 0xFFFF;
      uint32_t c0, c1;
      if (t <= m) {
        c0 = dc_source32[t], c1 = dc_source32[t + 1];
      } else {
        const uint32_t u = m - (t & m);
        c0 = dc_source32[u], c1 = dc_source32[u ? u - 1 : 0];
      }
      uint32_t out = 0;
      for (int sh = 0; sh < 24; sh += 8) out |= ((((c1 >> sh) & 255) * w + ((c0 >> sh) & 255) * (0xFFFF - w)) >> 16) << sh;
      *R_Pixel32(dc_x, y) = out;
    }
  }
}

// The solid-colour rectangle at either depth.
inline void ColorColumn(bool bits32) {
  for (int32_t y = dc_yl; y <= dc_yh; y++)
    for (int32_t x = dc_x; x < dc_x + dc_width; x++)
      if (bits32)
        *R_Pixel32(x, y) = R_LightColor32(palette32[dc_colorindex], dc_light32, dc_fog);
      else
        *R_Pixel8(x, y) = dc_colormap[dc_colorindex];
}


// The 8-bit span drawers of levels 0/1 (one texel per three pixels, then
// one per pixel) and 2, rippled when `ripple` (level 2) or when ds_ripple is
// set (levels 0 and 1).
inline void Span8(int32_t level, bool ripple) {
  const int32_t n = ds_x2 - ds_x1;
  if (n < 0) return;
  int32_t c = ds_size, k = 0;
  if (level == 2) {
    if (c < 0 || c > 6) return;
    if (c == 0 && ds_lumpsizecode != 0) k = ds_lumpsizecode < 3 ? ds_lumpsizecode : 3;
  } else {
    c = c < 0 ? 0 : (c > 5 ? 6 : c);
    if (c == 0 && ds_lumpsizecode >= 1 && ds_lumpsizecode <= 3) k = ds_lumpsizecode;
    ripple = ds_ripple != nullptr;
  }
  const uint32_t edge = 64u << (c == 0 ? k : c);
  for (int32_t i = 0; i <= n; i++) {
    const int32_t s = level < 2 && i < 3 * (n / 3) ? 3 * (i / 3) : i;
    uint32_t u = (uint32_t(ds_xfrac) + uint32_t(s) * uint32_t(ds_xstep)) << k;
    uint32_t v = (uint32_t(ds_yfrac) + uint32_t(s) * uint32_t(ds_ystep)) << k;
    if (ripple) {
      const uint32_t v2 = v + (uint32_t(ds_ripple[(u >> (16 + k)) & 127]) << k);
      u += uint32_t(ds_ripple[(v >> (16 + k)) & 127]) << k;
      v = v2;
    }
    *R_Pixel8(ds_x1 + i, ds_y) = ds_colormap[ds_source[((v >> 16) % edge) * edge + (u >> 16) % edge]];
  }
}

// The 32-bit span drawers: each pixel from its own coordinates (a 64-unit
// flat of scale k read on a grid 2^k finer, scales above 3 as 3), lit
// through the channel tables or turned grey; rippled by ds_ripple when
// `ripple` and a row is set. Sizes outside 0..6 draw nothing.
inline void Span32(bool ripple) {
  const int32_t n = ds_x2 - ds_x1;
  if (n < 0 || ds_size < 0 || ds_size > 6) return;
  const int32_t k = ds_size == 0 ? (ds_lumpsizecode < 3 ? ds_lumpsizecode : 3) : 0;
  const uint32_t edge = 64u << (ds_size == 0 ? k : ds_size);
  for (int32_t i = 0; i <= n; i++) {
    uint32_t u = (uint32_t(ds_xfrac) + uint32_t(i) * uint32_t(ds_xstep)) << k;
    uint32_t v = (uint32_t(ds_yfrac) + uint32_t(i) * uint32_t(ds_ystep)) << k;
    if (ripple && ds_ripple) {
      const uint32_t rv = v + (uint32_t(ds_ripple[(u >> (16 + k)) % 128]) << k);
      u += uint32_t(ds_ripple[(v >> (16 + k)) % 128]) << k;
      v = rv;
    }
    const uint32_t t = ds_source32[((v >> 16) % edge) * edge + (u >> 16) % edge];
    *R_Pixel32(ds_x1 + i, ds_y) = R_LightColor32(t, ds_light32, ds_fog);
  }
}

}  // namespace drawerref
}  // namespace testsupport
