// GLZorv3D: the OpenGL program.
#include "Base/i_system.h"
#include "OPENGL/gl_animations.h"
#include "OPENGL/gl_colormaps.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_rmain.h"
#include "OPENGL/gl_screens.h"
#include "OPENGL/gl_setup.h"
#include "OPENGL/gl_underwater.h"
#include "OPENGL/gl_voxels.h"
#include "OPENGL/gl_walls.h"
#include "OPENGL/gl_window.h"
#include "game/d_main.h"
#include "scripting/ps_main.h"

// Every module's hooks and registrations go in first and I_ProgramMain, which gets the arguments
// and the program name, runs last, so whatever the program calls through those hooks is in place
// before it starts; new registrations belong above that call.
int main(int argc, char** argv) {
  D_InstallSystemHooks();
  PS_InstallGameHooks();
  GL_RegisterPlayHooks();
  glh_RegisterWallsAndFlats();
  GL_RegisterLevelSetup();
  GL_RegisterProgram();
  GL_RegisterRenderer();
  GL_RegisterUnderwater();
  GL_RegisterColormapFog();
  GL_RegisterModels();
  GL_RegisterVoxels();
  GL_RegisterScreens();
  I_ProgramMain(argc, argv, "GLZorv3D");
}
