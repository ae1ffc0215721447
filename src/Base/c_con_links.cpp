// The console's links to the screens, the lump directory and the output.
#include "Base/c_con.h"
#include "Base/c_con_internal.h"
#include "game/d_main.h"

void C_ConsoleScreenSize(int32_t& width, int32_t& height) {
  width = requestedscreenwidth;
  height = requestedscreenheight;
}

void C_RegisterLumpCommands() {}

void C_RunAutoExecLumps() {}

void C_LeaveFullScreen() {}
