#include "OPENGL/gl_screens.h"

#include "OPENGL/gl_amlist.h"
#include "OPENGL/gl_automap.h"
#include "OPENGL/gl_hud.h"
#include "OPENGL/gl_menu.h"
#include "OPENGL/gl_screenroutines.h"
#include "OPENGL/gl_state.h"

void GL_RegisterScreens() {
  GL_RegisterMenus();
  GL_RegisterHud();
  GL_RegisterAutomap();
  GL_RegisterScreenRoutines();
  glcompanions.initautomaplines = glh_InitAutomapLines;
}
