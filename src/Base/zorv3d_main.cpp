// Zorv3D: the software-rendered program.
#include "Base/i_system.h"

int main(int argc, char** argv) { I_ProgramMain(argc, argv, "Zorv3D"); }
