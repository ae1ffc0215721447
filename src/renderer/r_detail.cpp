/*
 * Chooses the column and span drawers for the current detail level and handles a few video console
 * commands. Two constant tables tie each drawer slot to one cell per detail level, and a cell's
 * rule says how the threading, dither and fuzz settings change its choice. R_SetDetailDrawers runs
 * both tables through Apply, which stores plain pointers in the slots, so it has to run again
 * after the level or one of those settings changes. R_DrawerSlotName reads the same tables to
 * report what a slot holds now. The commands change a setting only when a parameter is given, and
 * drop cached graphics that depend on it.
 */
#include "renderer/r_detail.h"

#include <cctype>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"
#include "renderer/r_main.h"
#include "renderer/r_stages.h"
#include "renderer/r_view.h"
#include "resources/i_video.h"

// The slots are null until R_SetDetailDrawers first runs, and some stay null after it. The batch
// light slots, for example, have no drawer in the first three levels, so a caller must test such a
// slot before calling through it.
drawfunc_t basebatchcolfunc, batchcolfunc, batchfuzzcolfunc, batchlightcolfunc, basebatchlightcolfunc;
drawfunc_t batchlightcolfunc4, batchlightcolfunc8, batchlightcolfunc16, batchlightcolfunc32;
drawfunc_t batchtranscolfunc, batchavgcolfunc, batchalphacolfunc, batchaddcolfunc, batchsubcolfunc;
// These take a queue item instead of reading the current column globals, and are null whenever
// usemultithread is off. A null slot tells the caller that this kind of drawing can't be queued at
// the present settings.
itemdrawfunc_t queuedbatchcolfunc, queuedbatchalphacolfunc, queuedbatchaddcolfunc, queuedbatchsubcolfunc;
itemdrawfunc_t queuedcolfunc, queuedalphacolfunc, queuedaddcolfunc, queuedsubcolfunc;
drawfunc_t colfunc, basecolfunc, wallcolfunc, tallcolfunc, skycolfunc, transcolfunc, avgcolfunc;
drawfunc_t alphacolfunc, addcolfunc, subcolfunc, maskedcolfunc, maskedhirescolfunc, fuzzcolfunc;
// Unlike their batch forms, these are filled at every level: the first three levels use
// R_DrawFuzzColumn in place of a light drawer.
drawfunc_t lightcolfunc, baselightcolfunc, lightcolfunc4, lightcolfunc8, lightcolfunc16, lightcolfunc32;
drawfunc_t spanfunc, basespanfunc, ripplespanfunc, slopespanfunc, baseslopespanfunc, rippleslopespanfunc;
// The queued span slots are the only ones that can keep an old value: with usemultithread off they
// are not written at all. They match the current level only after a threaded R_SetDetailDrawers,
// so don't use them as a test for threading.
itemdrawfunc_t queuedspanfunc, basequeuedspanfunc, ripplequeuedspanfunc, baseslopequeuedspanfunc,
    rippleslopequeuedspanfunc;

namespace {

// How a cell of the slot table depends on the settings: M usemultithread,
// D diher8bittransparency, F use32bitfuzzeffect.
enum rule_t : uint8_t {
  // Keep this first: its value 0 is what a cell left out of a table row is initialised to, so a
  // missing cell empties the slot instead of choosing a drawer.
  R_NONE,         // empty
  R_ALWAYS,       // f
  R_WITHM,        // f with M, else empty
  R_WITHMNOD,     // f with M and without D, else empty
  // After threading is switched off, the slot still holds the drawer of the last threaded level,
  // or null if there was none. Changing level without threads doesn't refresh it either.
  R_WITHMKEEP,    // f with M, else the slot is not written
  R_NONEWITHD,    // empty with D, else f
  R_ALTWITHD,     // alt with D, else f
  R_ALTWITHF,     // alt with F, else f
  R_ALTWITHM,     // alt with M, else f
};

// One choice for one slot at one level. The field alt is read only by the three R_ALTWITH rules
// and is null under the others, which choose between f, null and leaving the slot alone.
template <class F>
struct cell_t {
  rule_t rule;
  F f;
  F alt;
};

// The row holds the address of the global slot, not its value, so one constant table serves both
// to set the slot and to read it back by name. The cells are indexed directly by setdetail, so
// their order must follow the detail levels.
template <class F>
struct slotrow_t {
  const char* name;
  F* slot;
  cell_t<F> level[NUMDETAILLEVELS];
};

using P = drawfunc_t;
using I = itemdrawfunc_t;
constexpr cell_t<P> A(P f) { return {R_ALWAYS, f, nullptr}; }
constexpr cell_t<P> N() { return {R_NONE, nullptr, nullptr}; }
constexpr cell_t<P> ND(P f) { return {R_NONEWITHD, f, nullptr}; }
// In DE, FE and ME the drawer for the setting being on comes first, the reverse of the field order
// in cell_t. ME(R_StoreSpan8, R_DrawSpanLow) therefore means R_StoreSpan8 with threads and
// R_DrawSpanLow without; swapping the two still compiles, as both have the same type.
constexpr cell_t<P> DE(P alt, P f) { return {R_ALTWITHD, f, alt}; }
constexpr cell_t<P> FE(P alt, P f) { return {R_ALTWITHF, f, alt}; }
constexpr cell_t<P> ME(P alt, P f) { return {R_ALTWITHM, f, alt}; }
// The empty cell needs a second name for item drawers because C++ can't overload N() on its return
// type alone.
constexpr cell_t<I> NI() { return {R_NONE, nullptr, nullptr}; }
constexpr cell_t<I> M(I f) { return {R_WITHM, f, nullptr}; }
constexpr cell_t<I> MND(I f) { return {R_WITHMNOD, f, nullptr}; }
constexpr cell_t<I> MK(I f) { return {R_WITHMKEEP, f, nullptr}; }

// In each row the first three cells are for the 8-bit levels and the last three for the 32-bit
// ones, so this split must agree with the DL_NORMAL test that sets videomode32. With dithering on,
// the 8-bit batch average and alpha slots become null while avgcolfunc and alphacolfunc take
// R_DrawAlphaColumnDither8, so such columns have to be drawn singly. With threads on, the span
// slots take a store or queue routine instead of one that draws. For example, spanfunc in the
// third cell is R_StoreSpan8 with threads and R_DrawSpanMedium without.
const slotrow_t<P> plainslots[] = {
    {"basebatchcolfunc", &basebatchcolfunc,
     {A(R_DrawBatchColumnLow), A(R_DrawBatchColumnLow), A(R_DrawBatchColumnMedium), A(R_DrawBatchColumn32),
      A(R_DrawBatchColumn32), A(R_DrawBatchColumn32)}},
    {"batchcolfunc", &batchcolfunc,
     {A(R_DrawBatchColumnLow), A(R_DrawBatchColumnLow), A(R_DrawBatchColumnMedium), A(R_DrawBatchColumn32),
      A(R_DrawBatchColumn32), A(R_DrawBatchColumn32)}},
    {"batchfuzzcolfunc", &batchfuzzcolfunc,
     {A(R_DrawBatchFuzzColumn), A(R_DrawBatchFuzzColumn), A(R_DrawBatchFuzzColumn),
      FE(R_DrawBatchFuzzColumn32, R_DrawBatchShadowColumn32), FE(R_DrawBatchFuzzColumn32, R_DrawBatchShadowColumn32),
      FE(R_DrawBatchFuzzColumn32, R_DrawBatchShadowColumn32)}},
    {"batchlightcolfunc", &batchlightcolfunc,
     {N(), N(), N(), A(R_DrawBatchLightColumn32), A(R_DrawBatchLightColumn32), A(R_DrawBatchLightColumn32)}},
    {"basebatchlightcolfunc", &basebatchlightcolfunc,
     {N(), N(), N(), A(R_DrawBatchLightColumn32), A(R_DrawBatchLightColumn32), A(R_DrawBatchLightColumn32)}},
    {"batchlightcolfunc4", &batchlightcolfunc4,
     {N(), N(), N(), A(R_DrawBatchLightColumn32Bit2), A(R_DrawBatchLightColumn32Bit2),
      A(R_DrawBatchLightColumn32Bit2)}},
    {"batchlightcolfunc8", &batchlightcolfunc8,
     {N(), N(), N(), A(R_DrawBatchLightColumn32Bit3), A(R_DrawBatchLightColumn32Bit3),
      A(R_DrawBatchLightColumn32Bit3)}},
    {"batchlightcolfunc16", &batchlightcolfunc16,
     {N(), N(), N(), A(R_DrawBatchLightColumn32Bit4), A(R_DrawBatchLightColumn32Bit4),
      A(R_DrawBatchLightColumn32Bit4)}},
    {"batchlightcolfunc32", &batchlightcolfunc32,
     {N(), N(), N(), A(R_DrawBatchLightColumn32Bit5), A(R_DrawBatchLightColumn32Bit5),
      A(R_DrawBatchLightColumn32Bit5)}},
    {"batchtranscolfunc", &batchtranscolfunc,
     {A(R_DrawBatchTranslatedColumn), A(R_DrawBatchTranslatedColumn), A(R_DrawBatchTranslatedColumn),
      A(R_DrawBatchTranslatedColumn32), A(R_DrawBatchTranslatedColumn32), A(R_DrawBatchTranslatedColumn32)}},
    {"batchavgcolfunc", &batchavgcolfunc,
     {ND(R_DrawBatchAverageColumn), ND(R_DrawBatchAverageColumn), ND(R_DrawBatchAverageColumn),
      A(R_DrawBatchAverageColumn32), A(R_DrawBatchAverageColumn32), A(R_DrawBatchAverageColumn32)}},
    {"batchalphacolfunc", &batchalphacolfunc,
     {ND(R_DrawBatchAlphaColumn), ND(R_DrawBatchAlphaColumn), ND(R_DrawBatchAlphaColumn),
      A(R_DrawBatchAlphaColumn32), A(R_DrawBatchAlphaColumn32), A(R_DrawBatchAlphaColumn32)}},
    {"batchaddcolfunc", &batchaddcolfunc,
     {A(R_DrawBatchAdditiveColumn), A(R_DrawBatchAdditiveColumn), A(R_DrawBatchAdditiveColumn),
      A(R_DrawBatchAdditiveColumn32), A(R_DrawBatchAdditiveColumn32), A(R_DrawBatchAdditiveColumn32)}},
    {"batchsubcolfunc", &batchsubcolfunc,
     {A(R_DrawBatchSubtractiveColumn), A(R_DrawBatchSubtractiveColumn), A(R_DrawBatchSubtractiveColumn),
      A(R_DrawBatchSubtractiveColumn32), A(R_DrawBatchSubtractiveColumn32), A(R_DrawBatchSubtractiveColumn32)}},
    {"colfunc", &colfunc,
     {A(R_DrawColumnLowest), A(R_DrawColumnLow), A(R_DrawColumnMedium), A(R_DrawColumnNormal), A(R_DrawColumnNormal),
      A(R_DrawColumnUltra)}},
    {"basecolfunc", &basecolfunc,
     {A(R_DrawColumnLowest), A(R_DrawColumnLow), A(R_DrawColumnMedium), A(R_DrawColumnNormal), A(R_DrawColumnUltra),
      A(R_DrawColumnUltra)}},
    {"wallcolfunc", &wallcolfunc,
     {A(R_DrawColumnLowest), A(R_DrawColumnLow), A(R_DrawColumnMedium), A(R_DrawColumnNormal), A(R_DrawColumnUltra),
      A(R_DrawColumnUltra)}},
    {"tallcolfunc", &tallcolfunc,
     {A(R_DrawTallColumnLowest), A(R_DrawTallColumnLow), A(R_DrawTallColumnMedium), A(R_DrawTallColumnNormal),
      A(R_DrawTallColumnHigh), A(R_DrawTallColumnHigh)}},
    {"skycolfunc", &skycolfunc,
     {A(R_DrawSkyColumnLow), A(R_DrawSkyColumnLow), A(R_DrawSkyColumnMedium), A(R_DrawSkyColumn32),
      A(R_DrawSkyColumn32), A(R_DrawSkyColumnUltra)}},
    {"transcolfunc", &transcolfunc,
     {A(R_DrawTranslatedColumn), A(R_DrawTranslatedColumn), A(R_DrawTranslatedColumn), A(R_DrawTranslatedColumn32),
      A(R_DrawTranslatedColumn32), A(R_DrawTranslatedColumn32)}},
    {"avgcolfunc", &avgcolfunc,
     {DE(R_DrawAlphaColumnDither8, R_DrawAverageColumnLowest), DE(R_DrawAlphaColumnDither8, R_DrawAverageColumnLow),
      DE(R_DrawAlphaColumnDither8, R_DrawAverageColumnMedium), A(R_DrawAverageColumnNormal),
      A(R_DrawAverageColumnNormal), A(R_DrawAverageColumnUltra)}},
    {"alphacolfunc", &alphacolfunc,
     {DE(R_DrawAlphaColumnDither8, R_DrawAlphaColumnLowest), DE(R_DrawAlphaColumnDither8, R_DrawAlphaColumnLow),
      DE(R_DrawAlphaColumnDither8, R_DrawAlphaColumnMedium), A(R_DrawAlphaColumn32), A(R_DrawAlphaColumn32),
      A(R_DrawAlphaColumn32)}},
    {"addcolfunc", &addcolfunc,
     {A(R_DrawAdditiveColumnLowest), A(R_DrawAdditiveColumnLow), A(R_DrawAdditiveColumnMedium),
      A(R_DrawAdditiveColumn32), A(R_DrawAdditiveColumn32), A(R_DrawAdditiveColumn32)}},
    {"subcolfunc", &subcolfunc,
     {A(R_DrawSubtractiveColumnLowest), A(R_DrawSubtractiveColumnLow), A(R_DrawSubtractiveColumnMedium),
      A(R_DrawSubtractiveColumn32), A(R_DrawSubtractiveColumn32), A(R_DrawSubtractiveColumn32)}},
    {"maskedcolfunc", &maskedcolfunc,
     {A(R_DrawColumnLowest), A(R_DrawColumnLow), A(R_DrawColumnMedium), A(R_DrawMaskedColumnNormal),
      A(R_DrawMaskedColumnHigh), A(R_DrawMaskedColumnHigh)}},
    {"maskedhirescolfunc", &maskedhirescolfunc,
     {A(R_DrawColumnLowest), A(R_DrawColumnLow), A(R_DrawColumnMedium), A(R_DrawMaskedHiResColumnNormal),
      A(R_DrawMaskedHiResColumnNormal), A(R_DrawMaskedHiResColumnUltra)}},
    {"fuzzcolfunc", &fuzzcolfunc,
     {A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), FE(R_DrawFuzzColumn32, R_DrawShadowColumn32),
      FE(R_DrawFuzzColumn32, R_DrawShadowColumn32), FE(R_DrawFuzzColumn32, R_DrawShadowColumn32)}},
    {"lightcolfunc", &lightcolfunc,
     {A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawLightColumn32), A(R_DrawLightColumn32),
      A(R_DrawLightColumn32)}},
    {"baselightcolfunc", &baselightcolfunc,
     {A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawLightColumn32), A(R_DrawLightColumn32),
      A(R_DrawLightColumn32)}},
    {"lightcolfunc4", &lightcolfunc4,
     {A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawLightColumnRed32),
      A(R_DrawLightColumnRed32), A(R_DrawLightColumnRed32)}},
    {"lightcolfunc8", &lightcolfunc8,
     {A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawLightColumnGreen32),
      A(R_DrawLightColumnGreen32), A(R_DrawLightColumnGreen32)}},
    {"lightcolfunc16", &lightcolfunc16,
     {A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawLightColumnBlue32),
      A(R_DrawLightColumnBlue32), A(R_DrawLightColumnBlue32)}},
    {"lightcolfunc32", &lightcolfunc32,
     {A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawFuzzColumn), A(R_DrawLightColumnYellow32),
      A(R_DrawLightColumnYellow32), A(R_DrawLightColumnYellow32)}},
    {"spanfunc", &spanfunc,
     {ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSpanMedium),
      ME(R_QueueSpan32, R_DrawSpan32), ME(R_QueueSpan32, R_DrawSpan32), ME(R_QueueSpan32, R_DrawSpan32)}},
    {"basespanfunc", &basespanfunc,
     {ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSpanMedium),
      ME(R_QueueSpan32, R_DrawSpan32), ME(R_QueueSpan32, R_DrawSpan32), ME(R_QueueSpan32, R_DrawSpan32)}},
    {"ripplespanfunc", &ripplespanfunc,
     {ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawRippleSpanMedium),
      ME(R_QueueSpan32, R_DrawSpanRipple32), ME(R_QueueSpan32, R_DrawSpanRipple32),
      ME(R_QueueSpan32, R_DrawSpanRipple32)}},
    {"slopespanfunc", &slopespanfunc,
     {ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSlopeSpanMedium),
      ME(R_QueueSpan32, R_DrawSpan32), ME(R_QueueSpan32, R_DrawSpan32), ME(R_QueueSpan32, R_DrawSpan32)}},
    {"baseslopespanfunc", &baseslopespanfunc,
     {ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSlopeSpanMedium),
      ME(R_QueueSpan32, R_DrawSpan32), ME(R_QueueSpan32, R_DrawSpan32), ME(R_QueueSpan32, R_DrawSpan32)}},
    {"rippleslopespanfunc", &rippleslopespanfunc,
     {ME(R_StoreSpan8, R_DrawSpanLow), ME(R_StoreSpan8, R_DrawSpanLow),
      ME(R_StoreSpan8, R_DrawRippleSlopeSpanMedium), ME(R_QueueSpan32, R_DrawSpanRipple32),
      ME(R_QueueSpan32, R_DrawSpanRipple32), ME(R_QueueSpan32, R_DrawSpanRipple32)}},
};

// A table of its own, since these drawers have another function type. The rules mirror the plain
// table: where dithering empties batchalphacolfunc it empties queuedbatchalphacolfunc too, so both
// paths fall back together. queuedcolfunc is filled only in the fourth cell, and the queued
// single-column alpha, add and subtract slots are null at every level. The span rows use MK and so
// keep their old drawer without threads.
const slotrow_t<I> itemslots[] = {
    {"queuedbatchcolfunc", &queuedbatchcolfunc,
     {M(R_DrawMaskedBatchItemLow), M(R_DrawMaskedBatchItemLow), M(R_DrawMaskedBatchItemMedium),
      M(R_DrawMaskedBatchItem32), M(R_DrawMaskedBatchItem32), M(R_DrawMaskedBatchItem32)}},
    {"queuedbatchalphacolfunc", &queuedbatchalphacolfunc,
     {MND(R_DrawMaskedAlphaBatchItem8), MND(R_DrawMaskedAlphaBatchItem8), MND(R_DrawMaskedAlphaBatchItem8),
      M(R_DrawMaskedAlphaBatchItem32), M(R_DrawMaskedAlphaBatchItem32), M(R_DrawMaskedAlphaBatchItem32)}},
    {"queuedbatchaddcolfunc", &queuedbatchaddcolfunc,
     {M(R_DrawMaskedAdditiveBatchItem8), M(R_DrawMaskedAdditiveBatchItem8), M(R_DrawMaskedAdditiveBatchItem8),
      M(R_DrawMaskedAdditiveBatchItem32), M(R_DrawMaskedAdditiveBatchItem32), M(R_DrawMaskedAdditiveBatchItem32)}},
    {"queuedbatchsubcolfunc", &queuedbatchsubcolfunc,
     {M(R_DrawMaskedSubtractiveBatchItem8), M(R_DrawMaskedSubtractiveBatchItem8),
      M(R_DrawMaskedSubtractiveBatchItem8), M(R_DrawMaskedSubtractiveBatchItem32),
      M(R_DrawMaskedSubtractiveBatchItem32), M(R_DrawMaskedSubtractiveBatchItem32)}},
    {"queuedcolfunc", &queuedcolfunc, {NI(), NI(), NI(), M(R_DrawMaskedColumnItem32), NI(), NI()}},
    {"queuedalphacolfunc", &queuedalphacolfunc, {NI(), NI(), NI(), NI(), NI(), NI()}},
    {"queuedaddcolfunc", &queuedaddcolfunc, {NI(), NI(), NI(), NI(), NI(), NI()}},
    {"queuedsubcolfunc", &queuedsubcolfunc, {NI(), NI(), NI(), NI(), NI(), NI()}},
    {"queuedspanfunc", &queuedspanfunc,
     {MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedSpanMedium), MK(R_DrawQueuedSpan32),
      MK(R_DrawQueuedSpan32), MK(R_DrawQueuedSpan32)}},
    {"basequeuedspanfunc", &basequeuedspanfunc,
     {MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedSpanMedium), MK(R_DrawQueuedSpan32),
      MK(R_DrawQueuedSpan32), MK(R_DrawQueuedSpan32)}},
    {"ripplequeuedspanfunc", &ripplequeuedspanfunc,
     {MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedRippleSpanMedium),
      MK(R_DrawQueuedSpanRipple32), MK(R_DrawQueuedSpanRipple32), MK(R_DrawQueuedSpanRipple32)}},
    {"baseslopequeuedspanfunc", &baseslopequeuedspanfunc,
     {MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedSpanMedium), MK(R_DrawQueuedSpan32),
      MK(R_DrawQueuedSpan32), MK(R_DrawQueuedSpan32)}},
    {"rippleslopequeuedspanfunc", &rippleslopequeuedspanfunc,
     {MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedSpanLow), MK(R_DrawQueuedRippleSpanMedium),
      MK(R_DrawQueuedSpanRipple32), MK(R_DrawQueuedSpanRipple32), MK(R_DrawQueuedSpanRipple32)}},
};

// Turns one cell into a pointer. The flags m, d and f are usemultithread, diher8bittransparency
// and use32bitfuzzeffect. Every rule but R_WITHMKEEP writes the slot, with null if need be, so no
// drawer of the former level is left behind. For example, queuedbatchalphacolfunc with m and d
// both on becomes null in the first cell, but R_DrawMaskedAlphaBatchItem32 in the fourth. The
// level is not checked here; the caller must do that.
template <class F>
void Apply(const slotrow_t<F>& row, int32_t level, bool m, bool d, bool f) {
  const cell_t<F>& c = row.level[level];
  switch (c.rule) {
    case R_NONE: *row.slot = nullptr; break;
    case R_ALWAYS: *row.slot = c.f; break;
    case R_WITHM: *row.slot = m ? c.f : nullptr; break;
    case R_WITHMNOD: *row.slot = m && !d ? c.f : nullptr; break;
    case R_WITHMKEEP: if (m) *row.slot = c.f; break;
    case R_NONEWITHD: *row.slot = d ? nullptr : c.f; break;
    case R_ALTWITHD: *row.slot = d ? c.alt : c.f; break;
    case R_ALTWITHF: *row.slot = f ? c.alt : c.f; break;
    case R_ALTWITHM: *row.slot = m ? c.alt : c.f; break;
  }
}

// Works on its own copy, so the caller's text keeps its case. The cast matters because
// std::toupper is undefined for negative values, which a plain char above 127 can be.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void R_SetDetailDrawers() {
  // The level indexes the cell arrays directly. An unknown level changes nothing, so the slots and
  // videomode32 stay as the last valid call left them.
  if (setdetail < 0 || setdetail >= NUMDETAILLEVELS) return;
  for (const auto& row : plainslots) Apply(row, setdetail, usemultithread, diher8bittransparency, use32bitfuzzeffect);
  for (const auto& row : itemslots) Apply(row, setdetail, usemultithread, diher8bittransparency, use32bitfuzzeffect);
  // Set in the same call as the slots so that the flag and the drawers agree on the pixel format.
  // Code that changes setdetail must call this function before the next drawing.
  videomode32 = setdetail >= DL_NORMAL;
}

// Finds a slot by its exact, case-sensitive name and reports the drawer it holds at this moment,
// not the one the table would choose for the current settings. When neither table has the name it
// returns false and leaves drawer untouched.
bool R_DrawerSlotName(std::string_view slot, std::string& drawer) {
  for (const auto& row : plainslots)
    if (slot == row.name) {
      drawer = std::string(R_DrawerName(*row.slot));
      return true;
    }
  for (const auto& row : itemslots)
    if (slot == row.name) {
      drawer = std::string(R_ItemDrawerName(*row.slot));
      return true;
    }
  return false;
}

void Cmd_fullscreen(const std::string& parm, const std::string&) {
  if (!parm.empty()) {
    const std::string up = Upper(parm);
    // Modes are 0 shared, 1 exclusive and 2 not full screen. Any word not listed below, "false"
    // and "no" among them, keeps 2. The digits are mode numbers rather than truth values: "1" asks
    // for exclusive, while "true" and "0" both ask for shared.
    int32_t mode = 2;
    if (up == "EXCLUSIVE" || up == "FULLSCREEN_EXCLUSIVE" || up == "1")
      mode = 1;
    else if (up == "SHARED" || up == "FULLSCREEN_SHARED" || up == "0" || up == "YES" || up == "TRUE")
      mode = 0;
    // A repeated request is skipped, so the screen mode isn't changed for nothing.
    if (mode != soft_fullscreen) I_ChangeFullScreen(mode);
  }
  // Reads the setting again after the change, so the text shows what soft_fullscreen now holds and
  // not merely what was asked for. Without a parameter this is all the command does.
  if (soft_fullscreen == 2)
    PrintText("Current setting: fullscreen = false.\r\n");
  else
    PrintText(FormatText("Current setting: fullscreen = true(%s).\r\n", soft_fullscreen == 0 ? "shared" : "exclusive"));
}

void Cmd_extremeflatfiltering(const std::string& parm, const std::string&) {
  if (!parm.empty()) {
    const std::string up = Upper(parm);
    // Starts from the present value, which is also handed to C_StrToBool when the word is neither
    // EXTREME nor NORMAL.
    bool v = extremeflatfiltering;
    if (up == "EXTREME")
      v = true;
    else if (up == "NORMAL")
      v = false;
    else
      v = C_StrToBool(parm, v ? 1 : 0) != 0;
    if (v != extremeflatfiltering) {
      // The new value is stored before the reset, so that flats cached from here on are made with
      // it. Without the reset, flats cached under the old filter could still be drawn.
      extremeflatfiltering = v;
      R_ResetCachedFlats32();
    }
  }
  PrintText(FormatText("Current setting: extremeflatfiltering = %s.\r\n", extremeflatfiltering ? "EXTREME" : "NORMAL"));
}

// Has no words of its own, unlike the flat filtering command: the shared bool command gets the
// text, the setting and its message. R_Reset32Cache is passed along as a routine and is not called
// here.
void Cmd_32bittexturepaletteeffects(const std::string& parm, const std::string&) {
  R_BoolSettingCommand(parm, use32bittexturepaletteeffects, "Current setting: 32bittexturepaletteeffects = %s.\r\n",
              R_Reset32Cache);
}
