// The action routines of the scripting subsystem: running a script for the
// acting map object and drawing on the script overlay. They take the map
// object and a second pointer (none), like every action routine.
#pragma once

class TCustomParamList;
struct mobj_t;

// Runs the scripts a parameter list names, in order, for the actor (nothing
// for an actor that may not run scripts). Each name is looked up once: its
// index, or -1 for none, is kept in the parameter for every later use of
// the state by any actor.
void PS_RunScriptsOfParams(mobj_t* actor, TCustomParamList* list);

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

// Fills the action table's entries of these routines in (at start-up).
void PS_InstallActionRoutines();
