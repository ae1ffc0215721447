// The console's links to the screens, the lump directory and the output,
// which the resource layer fills in at start-up.
#include "Base/c_con.h"
#include "Base/c_con_internal.h"
#include "Base/i_system.h"
#include "Base/i_textsource.h"

namespace {

consolelinks_t links;

}  // namespace

void C_SetConsoleLinks(const consolelinks_t& l) { links = l; }

const consolelinks_t& C_ConsoleLinks() { return links; }

void C_ConsoleScreenSize(int32_t& width, int32_t& height) {
  if (links.screensize && links.screensize(width, height)) return;
  width = requestedscreenwidth;
  height = requestedscreenheight;
}

void C_RegisterLumpCommands() {
  if (links.registerlumpcommands) links.registerlumpcommands();
}

void C_RunAutoExecLumps() {
  if (links.runautoexec) links.runautoexec();
}

