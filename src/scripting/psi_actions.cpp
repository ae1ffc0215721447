#include "scripting/psi_actions.h"

// The script manager and the overlay join later; until then these routines
// do nothing.
void A_RunScript(void*, void*) {}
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
