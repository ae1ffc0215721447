// GLZorv3D: the OpenGL program.
#include "Base/i_system.h"
#include "game/d_main.h"

int main(int argc, char** argv) {
  D_InstallSystemHooks();
  I_ProgramMain(argc, argv, "GLZorv3D");
}
