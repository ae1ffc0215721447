#include "scripting/psi_actions.h"

#include "actordef/sc_params.h"
#include "play/p_common.h"
#include "play/p_mobj_h.h"
#include "scripting/ps_main.h"

void PS_RunScriptsOfParams(mobj_t* actor, TCustomParamList* list) {
  if (!actor || !list || (actor->flags2_ex & MF2_EX_DONTRUNSCRIPTS)) return;
  for (int32_t i = 0; i < list->Count; i++) {
    int32_t index;
    if (list->IsNumber(i)) {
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
  if (!actor || (actor->flags2_ex & MF2_EX_DONTRUNSCRIPTS)) return;
  if (!P_CheckStateParams(actor, -1)) return;
  PS_RunScriptsOfParams(actor, P_StateParams(actor));
}

// The overlay's actions join with the overlay's script side; until then
// they do nothing.
void A_OverlayClear(void*, void*) {}
void A_OverlayDrawPatch(void*, void*) {}
void A_OverlayDrawPatchStretched(void*, void*) {}
void A_OverlayDrawPixel(void*, void*) {}
void A_OverlayDrawRect(void*, void*) {}
void A_OverlayDrawLine(void*, void*) {}
void A_OverlayDrawText(void*, void*) {}
void A_OverlayDrawLeftText(void*, void*) {}
void A_OverlayDrawRightText(void*, void*) {}
void A_OverlayDrawCenterText(void*, void*) {}
