// The sky column drawers: full bright (no light table, light value or fog),
// and below the bottom of the sky texture the texture shows mirrored: with
// t the texel row of the fraction (all 16 bits) and m the height mask, rows
// past m show m - (t & m), so m + 1 .. 2m + 1 show m down to 0 and the same
// falling run repeats below; a fraction above the sky top lands there too.
#include "renderer/r_columnsetup.h"
#include "renderer/r_drawers.h"

using namespace columnsetup;

namespace {

inline uint32_t MirroredRow(uint32_t frac, uint32_t mask) {
  const uint32_t t = frac >> 16;
  return t <= mask ? t : mask - (t & mask);
}

}  // namespace

void R_DrawSkyColumnLow() {
  const int32_t count = RowCount();
  int32_t groups = count / 3;
  const int32_t rest = count % 3;
  if (groups < 0 || rest < 0) return;
  CheckColumn();
  auto [dest, pitch, frac, step] = column8_t();
  const uint8_t* source = dc_source;
  for (; groups > 0; groups--, frac += 3 * step) {
    const uint8_t v = source[MirroredRow(frac, 127)];
    dest[0] = dest[pitch] = dest[2 * pitch] = v;
    dest += 3 * pitch;
  }
  for (int32_t i = 0; i <= rest; i++, dest += pitch, frac += step) *dest = source[MirroredRow(frac, 127)];
}

void R_DrawSkyColumnMedium() {
  int32_t rows = RowCount() + 1;
  if (rows <= 0) return;
  CheckColumn();
  auto [dest, pitch, frac, step] = column8_t();
  const uint8_t* source = dc_source;
  for (; rows > 0; rows--, dest += pitch, frac += step) *dest = source[MirroredRow(frac, 127)];
}

void R_DrawSkyColumn32() {
  int32_t rows = RowCount() + 1;
  if (rows <= 0) return;
  CheckColumn();
  column32_t c;
  const uint32_t* source = dc_source32;
  for (; rows > 0; rows--, c.dest += c.pitch, c.frac += c.step) *c.dest = source[MirroredRow(c.frac, c.mask)];
}

void R_DrawSkyColumnUltra() {
  int32_t rows = RowCount() + 1;
  if (rows <= 0) return;
  CheckColumn();
  // Half a texel of the 128-row scale comes off before the height factor.
  column32_t c(0x8000u);
  const uint32_t mask = c.mask;
  const uint32_t* source = dc_source32;
  for (; rows > 0; rows--, c.dest += c.pitch, c.frac += c.step) {
    const uint32_t t = c.frac >> 16;
    const uint32_t w = c.frac & 0xFFFF;
    uint32_t c0, c1;
    if (t <= mask) {
      c0 = source[t];
      c1 = source[t + 1];  // the guard texel after the last
    } else {
      // Mirrored: the next texel in the direction of drawing is the one
      // above; above texel 0 it is texel 0 itself.
      const uint32_t u = mask - (t & mask);
      c0 = source[u];
      c1 = source[u > 0 ? u - 1 : 0];
    }
    *c.dest = Blend32(c0, c1, 0xFFFF - w, w);
  }
}
