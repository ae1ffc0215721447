// GLZorv3D: the OpenGL program.
#include "Base/i_system.h"

int main(int argc, char** argv) { I_ProgramMain(argc, argv, "GLZorv3D"); }
