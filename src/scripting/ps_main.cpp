#include "scripting/ps_main.h"

// Stand-ins until the script manager is built.
void PS_NewMap() {}
void PS_NewGame() {}
void OverlayDraw() {}
