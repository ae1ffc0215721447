// Zorv3D: the software-rendered program.
#include "Base/i_system.h"
#include "game/d_main.h"
#include "scripting/ps_main.h"
#include "renderer/r_main.h"
#include "renderer/r_voxels.h"

// The installs precede I_ProgramMain, which takes over with the arguments, so whatever it runs
// finds them in place.
int main(int argc, char** argv) {
  D_InstallSystemHooks();
  PS_InstallGameHooks();
  D_SetRenderer(R_Init, R_ShutDown);
  R_InstallViewRenderer();
  R_InstallVoxelModels();
  I_ProgramMain(argc, argv, "Zorv3D");
}
