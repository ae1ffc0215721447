// The light columns of the 32-bit detail levels: the halo of a thing with a
// light flag brightens the pixels already in the frame. Each row's pixel is
// multiplied, channel by channel, by a 16.16 factor of the light column in
// dc_source32 (row mask 255), saturating at 255; the coloured kinds scale
// only their own channels and keep the others.
#include "renderer/r_columnsetup.h"
#include "renderer/r_drawers.h"

namespace {

constexpr uint32_t BLUE = 0x0000FF, GREEN = 0x00FF00, RED = 0xFF0000;

template <uint32_t CHANNELS>
inline uint32_t Scale(uint32_t pixel, int32_t factor) {
  uint32_t out = pixel & ~CHANNELS & 0x00FFFFFFu;
  for (int sh = 0; sh < 24; sh += 8) {
    if (!((CHANNELS >> sh) & 255)) continue;
    int64_t c = (int64_t((pixel >> sh) & 255) * factor) >> 16;
    c = c > 255 ? 255 : (c < 0 ? 0 : c);
    out |= uint32_t(c) << sh;
  }
  return out;
}

template <uint32_t CHANNELS>
void DrawLightColumn() {
  int32_t count = columnsetup::RowCount();
  if (count < 0) return;
  columnsetup::CheckColumn();
  uint32_t* dest = columnsetup::First32();
  const int32_t pitch = columnsetup::Pitch32();
  uint32_t frac = columnsetup::FirstFrac();
  const uint32_t step = uint32_t(dc_iscale);
  const int32_t* factors = reinterpret_cast<const int32_t*>(dc_source32);
  for (; count >= 0; count--, dest += pitch, frac += step) *dest = Scale<CHANNELS>(*dest, factors[(frac >> 16) & 255]);
}

}  // namespace

void R_DrawLightColumn32() { DrawLightColumn<BLUE | GREEN | RED>(); }
void R_DrawLightColumnRed32() { DrawLightColumn<RED>(); }
void R_DrawLightColumnGreen32() { DrawLightColumn<GREEN>(); }
void R_DrawLightColumnBlue32() { DrawLightColumn<BLUE>(); }
void R_DrawLightColumnYellow32() { DrawLightColumn<GREEN | RED>(); }
