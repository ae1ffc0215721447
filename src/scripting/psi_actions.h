// The action routines of the scripting subsystem: running a script for the
// acting map object and drawing on the script overlay. They take the map
// object and a second pointer (none), like every action routine.
#pragma once

void A_RunScript(void* actor, void* extra);
void A_OverlayClear(void* actor, void* extra);
void A_OverlayDrawPatch(void* actor, void* extra);
void A_OverlayDrawPatchStretched(void* actor, void* extra);
void A_OverlayDrawPixel(void* actor, void* extra);
void A_OverlayDrawRect(void* actor, void* extra);
void A_OverlayDrawLine(void* actor, void* extra);
void A_OverlayDrawText(void* actor, void* extra);
void A_OverlayDrawLeftText(void* actor, void* extra);
void A_OverlayDrawRightText(void* actor, void* extra);
void A_OverlayDrawCenterText(void* actor, void* extra);
