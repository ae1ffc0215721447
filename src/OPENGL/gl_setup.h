// The OpenGL program's level set-up: GL nodes that sit in the lump
// directory beside a map come first (unless "useglnodesifavailable" is off
// or an old demo asks for the classic behaviour), then the map's GL node
// file, then its own nodes; the renderer's level steps run around the load.
#pragma once

#include <cstdint>
#include <memory>

class TGWAFile;

// The directory's GL nodes of the map, or none, by the settings above.
std::unique_ptr<TGWAFile> GL_DirectoryGLNodes(int32_t maplump);
// Registers the OpenGL program's steps with the shared level set-up: the
// level textures freed before loading, the directory's GL nodes, and the
// scene's preparation of the loaded level.
void GL_RegisterLevelSetup();
