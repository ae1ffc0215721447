// Stand-ins for the drawers whose modules are not part of the program yet:
// each counts its calls. Until the 32-bit span drawers exist, theirs draw
// through the 8-bit drawer of the same kind into the 8-bit screen (which a
// 32-bit frame does not show) and copy the result into the 32-bit frame
// through the current palette's colours. A module that builds a drawer
// removes its line from these lists.
#include "renderer/r_drawers.h"
#include "resources/v_palette.h"
#include "renderer/r_colormap.h"
#include "Base/m_defaults.h"

namespace {

// One counter per stand-in, linked at start-up.
struct standin_t {
  const char* name;
  int64_t calls = 0;
  standin_t* next;
  explicit standin_t(const char* n);
};
standin_t* standins = nullptr;
standin_t::standin_t(const char* n) : name(n), next(standins) { standins = this; }

// The 8-bit colormap row that a 32-bit light value stands for, when the
// caller set none.
const uint8_t* InterimColormap(const uint8_t* colormap, int32_t light) {
  if (colormap || !basecolormaps) return colormap;
  int32_t level = light < 0 ? 0 : (65536 - light) / 2048;
  level = level < 0 ? 0 : (level > 31 ? 31 : level);
  return basecolormaps + level * 256;
}

void CopyThroughPalette(int32_t x1, int32_t x2, int32_t y1, int32_t y2) {
  const uint32_t* pal = palette32;
  for (int32_t y = y1; y <= y2; y++) {
    if (!ylookup[y] || !ylookup32[y]) continue;
    for (int32_t x = x1; x <= x2; x++) *R_Pixel32(x, y) = pal[*R_Pixel8(x, y)];
  }
}

void InterimSpan(standin_t& counter, drawfunc_t drawer8) {
  counter.calls++;
  if (ds_x2 < ds_x1) return;
  const uint8_t* saved = ds_colormap;
  ds_colormap = InterimColormap(ds_colormap, ds_light32);
  drawer8();
  ds_colormap = saved;
  CopyThroughPalette(ds_x1, ds_x2, ds_y, ds_y);
}

}  // namespace

int64_t R_StandInDrawerCalls(std::string_view name) {
  for (const standin_t* s = standins; s; s = s->next)
    if (name == s->name) return s->calls;
  return 0;
}

void R_ResetStandInDrawerCalls() {
  for (standin_t* s = standins; s; s = s->next) s->calls = 0;
}

#define R_COUNTING_STANDIN(name)      \
  namespace {                         \
  standin_t name##_calls{#name};      \
  }                                   \
  void name() { name##_calls.calls++; }
#define R_COUNTING_ITEM_STANDIN(name) \
  namespace {                         \
  standin_t name##_calls{#name};      \
  }                                   \
  void name(const void*) { name##_calls.calls++; }
#define R_INTERIM_STANDIN(name, how, drawer8) \
  namespace {                                 \
  standin_t name##_calls{#name};              \
  }                                           \
  void name() { how(name##_calls, drawer8); }

R_COUNTING_STANDIN(R_DrawMaskedColumnNormal)
R_COUNTING_STANDIN(R_DrawMaskedColumnHigh)
R_COUNTING_STANDIN(R_DrawMaskedHiResColumnNormal)
R_COUNTING_STANDIN(R_DrawMaskedHiResColumnUltra)
R_COUNTING_STANDIN(R_DrawLightColumn32)
R_COUNTING_STANDIN(R_DrawLightColumn32Bit2)
R_COUNTING_STANDIN(R_DrawLightColumn32Bit3)
R_COUNTING_STANDIN(R_DrawLightColumn32Bit4)
R_COUNTING_STANDIN(R_DrawLightColumn32Bit5)
R_COUNTING_STANDIN(R_DrawSlopeSpanMedium)
R_COUNTING_STANDIN(R_DrawRippleSlopeSpanMedium)

// Until the 32-bit flat span queue exists, its storing span drawer draws
// each span at once with the serial drawer, so that a threaded frame still
// has its floors and ceilings.
namespace {
standin_t R_StoreSpan32_calls{"R_StoreSpan32"};
}  // namespace
void R_StoreSpan32() {
  R_StoreSpan32_calls.calls++;
  ds_ripple ? R_DrawRippleSpan32() : R_DrawSpan32();
}

R_COUNTING_ITEM_STANDIN(R_DrawQueuedSpan32)
R_COUNTING_ITEM_STANDIN(R_DrawQueuedRippleSpan32)
R_COUNTING_ITEM_STANDIN(R_DrawMaskedColumnItem32)
R_COUNTING_ITEM_STANDIN(R_DrawMaskedBatchItem32)
R_COUNTING_ITEM_STANDIN(R_DrawMaskedAlphaBatchItem32)
R_COUNTING_ITEM_STANDIN(R_DrawMaskedAdditiveBatchItem32)
R_COUNTING_ITEM_STANDIN(R_DrawMaskedSubtractiveBatchItem32)

// The interim 32-bit span and batch drawers.
R_INTERIM_STANDIN(R_DrawSpan32, InterimSpan, R_DrawSpanMedium)
R_INTERIM_STANDIN(R_DrawRippleSpan32, InterimSpan, R_DrawRippleSpanMedium)
