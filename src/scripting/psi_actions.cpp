/*
 * Implements the actions that a state can call to run scripts or draw on the overlay. Each drawing
 * action checks the state's parameter count through OverlayFor, reads the values in sequence
 * through params_t and passes them to the drawer. Script parameters take another path: a name is
 * turned into a script index on first use and the index is written back into the shared parameter
 * list. PS_InstallActionRoutines makes the actions reachable by name.
 */
#include "scripting/psi_actions.h"

#include "Base/d_pelkor_text.h"
#include "actordef/deh_actions.h"
#include "actordef/sc_params.h"
#include "play/p_common.h"
#include "play/p_mobj_h.h"
#include "game/psi_overlay.h"
#include "scripting/ps_main.h"

void PS_RunScriptsOfParams(mobj_t* actor, TCustomParamList* list) {
  if (!actor || !list || (actor->flags2_ex & MF2_EX_DONTRUNSCRIPTS)) return;
  for (int32_t i = 0; i < list->Count; i++) {
    int32_t index;
    // A parameter is a script id, also when it is written as a number ("5"
    // names the script of id 5, not table entry 5): it is taken as computed
    // only once the look-up stored the index, which then differs from the
    // text (an index equal to the id is simply looked up again).
    const customparam_t* p = list->Param(i);
    // Take id "5" stored at table index 2. On the first run the value 5 prints as "5", equal to
    // the text, so the id is looked up and 2 is stored. On the next run "2" differs from "5", and
    // 2 is used directly.
    const bool lookedup = list->IsNumber(i) && !(p && p->text.str() == IntToText(p->intvalue));
    if (lookedup) {
      index = list->GetInteger(i);
    } else {
      index = PS_ScriptIndex(list->GetString(i));
      list->SetInteger(i, index);
    }
    if (index > -1) PS_RunScript(actor, index);
  }
}

void A_RunScript(void* actorp, void*) {
  mobj_t* actor = static_cast<mobj_t*>(actorp);
  // Tested before the parameters are checked, so an actor barred from scripts stops here.
  // PS_RunScriptsOfParams repeats the test because it can also be called on its own.
  if (!actor || (actor->flags2_ex & MF2_EX_DONTRUNSCRIPTS)) return;
  // No fixed count is passed, since a state may name however many scripts it likes and the loop
  // runs over the list's own Count.
  if (!P_CheckStateParams(actor, -1)) return;
  PS_RunScriptsOfParams(actor, P_StateParams(actor));
}

// The overlay actions: a state's parameters, read first to last for the
// calling actor (random parameters draw in that order), go to the drawer.
namespace {

// Null means a missing actor, a failed parameter check or no overlay yet. Callers must return on
// null before reading any parameter.
TOverlayDrawer* OverlayFor(mobj_t* actor, int32_t count) {
  if (!actor || !P_CheckStateParams(actor, count)) return nullptr;
  return overlaydrawer;
}

// Each read advances `next`, so the reads must stand in parameter order. The actions read into
// separate variables first, because C++ leaves the evaluation order of call arguments unspecified,
// and reading inside the draw call could swap values.
struct params_t {
  const mobj_t* actor;
  int32_t next = 0;
  int32_t Int() { return P_ParamInt(actor, next++); }
  // Keeps the low eight bits: 255 stays 255, 256 becomes 0 and -1 becomes 255.
  uint8_t Byte() { return uint8_t(P_ParamInt(actor, next++)); }
  std::string Str() { return P_ParamString(actor, next++); }
};

}  // namespace

// Takes no parameters and needs no actor, so it skips OverlayFor and only tests that the drawer
// exists.
void A_OverlayClear(void*, void*) {
  if (overlaydrawer) overlaydrawer->Clear();
}

void A_OverlayDrawPatch(void* actorp, void*) {
  mobj_t* actor = static_cast<mobj_t*>(actorp);
  TOverlayDrawer* d = OverlayFor(actor, 4);
  if (!d) return;
  params_t p{actor};
  const int32_t ticks = p.Int();
  const std::string name = p.Str();
  const int32_t x = p.Int(), y = p.Int();
  d->DrawPatch(ticks, name, x, y);
}

void A_OverlayDrawPatchStretched(void* actorp, void*) {
  mobj_t* actor = static_cast<mobj_t*>(actorp);
  TOverlayDrawer* d = OverlayFor(actor, 6);
  if (!d) return;
  params_t p{actor};
  const int32_t ticks = p.Int();
  const std::string name = p.Str();
  const int32_t x1 = p.Int(), y1 = p.Int(), x2 = p.Int(), y2 = p.Int();
  d->DrawPatchStretched(ticks, name, x1, y1, x2, y2);
}

void A_OverlayDrawPixel(void* actorp, void*) {
  mobj_t* actor = static_cast<mobj_t*>(actorp);
  TOverlayDrawer* d = OverlayFor(actor, 6);
  if (!d) return;
  params_t p{actor};
  const int32_t ticks = p.Int();
  const uint8_t r = p.Byte(), g = p.Byte(), b = p.Byte();
  const int32_t x = p.Int(), y = p.Int();
  d->DrawPixel(ticks, r, g, b, x, y);
}

namespace {

// Shared by rectangle and line, which differ only in the drawer method passed in. The eight
// parameters are the ticks, three colour bytes and two corner or end points; the count given to
// OverlayFor must match the reads below.
void Shape(void* actorp, void (TOverlayDrawer::*draw)(int32_t, uint8_t, uint8_t, uint8_t, int32_t, int32_t,
                                                      int32_t, int32_t)) {
  mobj_t* actor = static_cast<mobj_t*>(actorp);
  TOverlayDrawer* d = OverlayFor(actor, 8);
  if (!d) return;
  params_t p{actor};
  const int32_t ticks = p.Int();
  const uint8_t r = p.Byte(), g = p.Byte(), b = p.Byte();
  const int32_t x1 = p.Int(), y1 = p.Int(), x2 = p.Int(), y2 = p.Int();
  (d->*draw)(ticks, r, g, b, x1, y1, x2, y2);
}

// The alignment comes from the calling action, so the state gives four parameters;
// A_OverlayDrawText takes five, with the alignment third.
void AlignedText(void* actorp, int32_t alignment) {
  mobj_t* actor = static_cast<mobj_t*>(actorp);
  TOverlayDrawer* d = OverlayFor(actor, 4);
  if (!d) return;
  params_t p{actor};
  const int32_t ticks = p.Int();
  const std::string txt = p.Str();
  const int32_t x = p.Int(), y = p.Int();
  d->DrawText(ticks, txt, alignment, x, y);
}

}  // namespace

void A_OverlayDrawRect(void* actorp, void*) { Shape(actorp, &TOverlayDrawer::DrawRect); }
void A_OverlayDrawLine(void* actorp, void*) { Shape(actorp, &TOverlayDrawer::DrawLine); }

void A_OverlayDrawText(void* actorp, void*) {
  mobj_t* actor = static_cast<mobj_t*>(actorp);
  TOverlayDrawer* d = OverlayFor(actor, 5);
  if (!d) return;
  params_t p{actor};
  const int32_t ticks = p.Int();
  const std::string txt = p.Str();
  const int32_t align = p.Int(), x = p.Int(), y = p.Int();
  d->DrawText(ticks, txt, align, x, y);
}

void A_OverlayDrawLeftText(void* actorp, void*) { AlignedText(actorp, 0); }
void A_OverlayDrawRightText(void* actorp, void*) { AlignedText(actorp, 1); }
void A_OverlayDrawCenterText(void* actorp, void*) { AlignedText(actorp, 2); }

// The string is the name under which the action table knows the routine. A new action needs a row
// here, or its table entry is not filled in.
void PS_InstallActionRoutines() {
  const struct {
    const char* name;
    actionf_p2 routine;
  } routines[] = {{"A_RunScript", A_RunScript},
                  {"A_OverlayClear", A_OverlayClear},
                  {"A_OverlayDrawPatch", A_OverlayDrawPatch},
                  {"A_OverlayDrawPatchStretched", A_OverlayDrawPatchStretched},
                  {"A_OverlayDrawPixel", A_OverlayDrawPixel},
                  {"A_OverlayDrawRect", A_OverlayDrawRect},
                  {"A_OverlayDrawLine", A_OverlayDrawLine},
                  {"A_OverlayDrawText", A_OverlayDrawText},
                  {"A_OverlayDrawLeftText", A_OverlayDrawLeftText},
                  {"A_OverlayDrawRightText", A_OverlayDrawRightText},
                  {"A_OverlayDrawCenterText", A_OverlayDrawCenterText}};
  for (const auto& r : routines) DEH_SetActionRoutine(r.name, r.routine);
}
