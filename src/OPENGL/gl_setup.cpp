/*
 * Routes the shared level set-up to the OpenGL steps through a table of function pointers, so
 * registration has to come before a level load that should use them.
 */
#include "OPENGL/gl_setup.h"

#include "Base/m_defaults.h"
#include "OPENGL/gl_scene.h"
#include "game/g_demo.h"
#include "play/p_glnodes.h"
#include "play/p_setup.h"
#include "resources/w_gwafiles.h"

std::unique_ptr<TGWAFile> GL_DirectoryGLNodes(int32_t maplump) {
  if (!useglnodesifavailable || G_IsCompatibilityMode()) {
    // Marker and version are cleared so that no earlier map's values remain when the lookup is
    // skipped.
    glmarker = -1;
    glversion = 0;
    return nullptr;
  }
  return ND_DirectoryGLNodes(maplump);
}

void GL_RegisterLevelSetup() {
  w_gwafilesaswads = true;
  levelsetuphooks.directoryglnodes = GL_DirectoryGLNodes;
  levelsetuphooks.freeleveltextures = glh_FreeLevelTextures;
  levelsetuphooks.preprocesslevel = glh_PreprocessLevel;
}
