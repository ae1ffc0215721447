#include "OPENGL/gl_setup.h"

#include "Base/m_defaults.h"
#include "OPENGL/gl_sectorfields.h"
#include "game/g_demo.h"
#include "play/p_setup.h"
#include "resources/w_gwafiles.h"

std::unique_ptr<TGWAFile> GL_DirectoryGLNodes(int32_t maplump) {
  if (!useglnodesifavailable || G_IsCompatibilityMode()) {
    glmarker = -1;
    glversion = 0;
    return nullptr;
  }
  return ND_DirectoryGLNodes(maplump);
}

void GL_RegisterLevelSetup() {
  w_gwafilesaswads = true;
  levelsetuphooks.directoryglnodes = GL_DirectoryGLNodes;
  // The sectors' light levels of the OpenGL build, as the sector loader
  // leaves them.
  levelsetuphooks.preprocesslevel = glh_ResetSectorFields;
}
