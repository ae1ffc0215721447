// The tall column drawers: wall columns of textures whose height is not 128
// texels. The texel row of a fraction is its whole part (read unsigned)
// modulo the texture height, so any height works, powers of two or not.
// Levels 0 and 1 take one texel for three rows (level 0 also draws even
// columns two pixels wide and skips odd ones); the 32-bit drawers work at
// the height factor's finer scale, and level 4 and up filter between
// vertically adjacent texels where the texture is magnified. Rows are
// counted, never compared by fraction, so no row is lost where the fraction
// wraps past 2^31.
#include "renderer/r_columnsetup.h"
#include "renderer/r_drawers.h"

using namespace columnsetup;

namespace {

inline uint32_t TallRow(uint32_t frac, uint32_t height) { return (frac >> 16) % height; }

template <bool LOWEST>
void DrawTallThirds() {
  if (LOWEST && (dc_x & 1)) return;
  const int32_t n = RowCount();
  const int32_t groups = n / 3, rest = n % 3;
  if (groups < 0 || rest < 0 || dc_texheight <= 0) return;
  CheckColumn(LOWEST ? 2 : 1);
  auto [dest, pitch, frac, step] = column8_t();
  const uint32_t height = uint32_t(dc_texheight);
  const uint8_t* source = dc_source;
  const uint8_t* colormap = dc_colormap;
  const auto put = [&](uint8_t* p, uint8_t v) {
    p[0] = v;
    if (LOWEST) p[1] = v;
  };
  for (int32_t g = 0; g < groups; g++, frac += 3 * step) {
    const uint8_t v = colormap[source[TallRow(frac, height)]];
    put(dest, v);
    put(dest + pitch, v);
    put(dest + 2 * pitch, v);
    dest += 3 * pitch;
  }
  for (int32_t i = 0; i <= rest; i++, dest += pitch, frac += step) put(dest, colormap[source[TallRow(frac, height)]]);
}

// The 32-bit column at the height factor's scale: the first row's fraction,
// the step and the height H = texheight << k.
struct tall32_t {
  uint32_t* dest = First32();
  int32_t pitch = Pitch32();
  int32_t k = dc_heightfactor > 0 ? dc_heightfactor : 0;
  uint32_t frac = FirstFrac() << k;
  uint32_t step = uint32_t(dc_iscale) << k;
  uint32_t height = uint32_t(dc_texheight) << k;
};

}  // namespace

void R_DrawTallColumnLowest() { DrawTallThirds<true>(); }
void R_DrawTallColumnLow() { DrawTallThirds<false>(); }

void R_DrawTallColumnMedium() {
  int32_t rows = RowCount() + 1;
  if (rows <= 0 || dc_texheight <= 0) return;
  CheckColumn();
  auto [dest, pitch, frac, step] = column8_t();
  const uint32_t height = uint32_t(dc_texheight);
  const uint8_t* source = dc_source;
  const uint8_t* colormap = dc_colormap;
  for (; rows >= 16; rows -= 16)
    for (int32_t i = 0; i < 16; i++, dest += pitch, frac += step) *dest = colormap[source[TallRow(frac, height)]];
  for (; rows > 0; rows--, dest += pitch, frac += step) *dest = colormap[source[TallRow(frac, height)]];
}

void R_DrawTallColumnNormal() {
  int32_t rows = RowCount() + 1;
  if (rows <= 0 || dc_texheight <= 0) return;
  CheckColumn();
  tall32_t c;
  if (c.height == 0) return;
  const light32_t light(dc_light32, dc_fog);
  const uint32_t* source = dc_source32;
  // A magnified wall repeats texels over several rows: the colour of the
  // row before is reused while the texel row stays.
  uint32_t last = 0xFFFFFFFFu, colour = 0;
  for (; rows > 0; rows--, c.dest += c.pitch, c.frac += c.step) {
    const uint32_t t = TallRow(c.frac, c.height);
    if (t != last) {
      last = t;
      colour = light(source[t]);
    }
    *c.dest = colour;
  }
}

void R_DrawTallColumnHigh() {
  int32_t rows = RowCount() + 1;
  if (rows <= 0 || dc_texheight <= 0) return;
  CheckColumn();
  tall32_t c;
  if (c.height == 0) return;
  const uint32_t* source = dc_source32;
  if (c.step >= 0x10000) {
    const light32_t light(dc_light32, dc_fog);
    for (; rows > 0; rows--, c.dest += c.pitch, c.frac += c.step) *c.dest = light(source[TallRow(c.frac, c.height)]);
    return;
  }
  const int32_t l = dc_light32;
  for (; rows > 0; rows--, c.dest += c.pitch, c.frac += c.step) {
    const uint32_t i = TallRow(c.frac, c.height);
    const uint32_t w = c.frac & 0xFFFF;
    const uint32_t cur = source[i], next = source[i + 1];  // the guard texel follows the last
    if (l >= 0) {
      const uint32_t a = ((65535 - w) * uint32_t(l)) >> 16, b = (w * uint32_t(l)) >> 16;
      *c.dest = Blend32(cur, next, a, b);
    } else {
      uint32_t s = 0;
      for (int32_t shift = 0; shift <= 16; shift += 8)
        s += ((next >> shift) & 255) * w + ((cur >> shift) & 255) * (65535 - w);
      const uint32_t v = 255 - s / 196608;
      *c.dest = v * 0x010101u;
    }
  }
}
