// The column and span drawers that the detail levels install into the
// drawer set. Plain drawers take no arguments and read the drawer state;
// queued-item drawers take one record of a worker queue, which holds its own
// copy of that state.
#pragma once

#include <string_view>

#include "renderer/r_draw.h"

using itemdrawfunc_t = void (*)(const void* item);

// Master list of argumentless drawers: X is applied once to each name, and the caller's X decides
// what comes out. The prototypes below and the name table in r_drawers.cpp both come from it, so
// they cannot drift apart. The table takes each routine's address, so a name added here also needs
// a definition or the link fails. No separators stand between entries; X must bring its own comma
// or semicolon. Each line but the last needs its trailing backslash.
#define R_PLAIN_DRAWERS(X)                                                                                   \
  X(R_DrawColumnLowest) X(R_DrawColumnLow) X(R_DrawColumnMedium) X(R_DrawColumnNormal) X(R_DrawColumnUltra)  \
  X(R_DrawTallColumnLowest) X(R_DrawTallColumnLow) X(R_DrawTallColumnMedium) X(R_DrawTallColumnNormal)       \
  X(R_DrawTallColumnHigh) X(R_DrawSkyColumnLow) X(R_DrawSkyColumnMedium) X(R_DrawSkyColumn32)                \
  X(R_DrawSkyColumnUltra) X(R_DrawTranslatedColumn) X(R_DrawTranslatedColumn32) X(R_DrawAverageColumnLowest) \
  X(R_DrawAverageColumnLow) X(R_DrawAverageColumnMedium) X(R_DrawAverageColumnNormal)                        \
  X(R_DrawAverageColumnUltra) X(R_DrawAlphaColumnDither8) X(R_DrawAlphaColumnLowest) X(R_DrawAlphaColumnLow) \
  X(R_DrawAlphaColumnMedium) X(R_DrawAlphaColumn32) X(R_DrawAdditiveColumnLowest) X(R_DrawAdditiveColumnLow) \
  X(R_DrawAdditiveColumnMedium) X(R_DrawAdditiveColumn32) X(R_DrawSubtractiveColumnLowest)                   \
  X(R_DrawSubtractiveColumnLow) X(R_DrawSubtractiveColumnMedium) X(R_DrawSubtractiveColumn32)                \
  X(R_DrawFuzzColumn) X(R_DrawFuzzColumn32) X(R_DrawShadowColumn32) X(R_DrawMaskedColumnNormal)              \
  X(R_DrawMaskedColumnHigh) X(R_DrawMaskedHiResColumnNormal) X(R_DrawMaskedHiResColumnUltra)                 \
  X(R_DrawLightColumn32) X(R_DrawLightColumnRed32) X(R_DrawLightColumnGreen32) X(R_DrawLightColumnBlue32)    \
  X(R_DrawLightColumnYellow32) X(R_DrawBatchColumnLow) X(R_DrawBatchColumnMedium) X(R_DrawBatchColumn32)       \
  X(R_DrawBatchFuzzColumn) X(R_DrawBatchFuzzColumn32) X(R_DrawBatchShadowColumn32)                           \
  X(R_DrawBatchTranslatedColumn) X(R_DrawBatchTranslatedColumn32) X(R_DrawBatchAverageColumn)                \
  X(R_DrawBatchAverageColumn32) X(R_DrawBatchAlphaColumn) X(R_DrawBatchAlphaColumn32)                        \
  X(R_DrawBatchLightColumn32) X(R_DrawBatchLightColumn32Bit2) X(R_DrawBatchLightColumn32Bit3)                \
  X(R_DrawBatchLightColumn32Bit4) X(R_DrawBatchLightColumn32Bit5) X(R_DrawBatchAdditiveColumn)               \
  X(R_DrawBatchAdditiveColumn32) X(R_DrawBatchSubtractiveColumn) X(R_DrawBatchSubtractiveColumn32)           \
  X(R_DrawSpanLow) X(R_DrawSpanMedium) X(R_DrawRippleSpanMedium) X(R_DrawSlopeSpanMedium)                    \
  X(R_DrawRippleSlopeSpanMedium) X(R_DrawSpan32) X(R_DrawSpanRipple32) X(R_StoreSpan8) X(R_QueueSpan32)

// Kept apart from the plain list because these routines have another function type and cannot
// share its slots or name table. The record arrives as an untyped pointer, so the compiler cannot
// check that a queue's records match the drawer installed for them.
#define R_ITEM_DRAWERS(X)                                                                                    \
  X(R_DrawQueuedSpanLow) X(R_DrawQueuedSpanMedium) X(R_DrawQueuedRippleSpanMedium) X(R_DrawQueuedSpan32)     \
  X(R_DrawQueuedSpanRipple32) X(R_DrawMaskedColumnItem32) X(R_DrawMaskedBatchItemLow)                        \
  X(R_DrawMaskedBatchItemMedium) X(R_DrawMaskedBatchItem32) X(R_DrawMaskedAlphaBatchItem8)                   \
  X(R_DrawMaskedAlphaBatchItem32) X(R_DrawMaskedAdditiveBatchItem8) X(R_DrawMaskedAdditiveBatchItem32)       \
  X(R_DrawMaskedSubtractiveBatchItem8) X(R_DrawMaskedSubtractiveBatchItem32)

// The semicolon belongs to the helper because the lists supply none.
#define R_DECLARE_PLAIN_DRAWER(name) void name();
#define R_DECLARE_ITEM_DRAWER(name) void name(const void* item);
// X(R_DrawSpan32) becomes "void R_DrawSpan32();" here, and the item list yields the same form with
// a record parameter. The helpers are undefined afterwards, while the two lists stay defined for
// r_drawers.cpp to expand again.
R_PLAIN_DRAWERS(R_DECLARE_PLAIN_DRAWER)
R_ITEM_DRAWERS(R_DECLARE_ITEM_DRAWER)
#undef R_DECLARE_PLAIN_DRAWER
#undef R_DECLARE_ITEM_DRAWER

// The name of an installed drawer ("" for none or an unknown routine), for
// tests and diagnostics.
std::string_view R_DrawerName(drawfunc_t f);
// A separate lookup, since the two drawer pointer types do not convert to each other implicitly.
// The view refers to a string literal and needs no copy.
std::string_view R_ItemDrawerName(itemdrawfunc_t f);
