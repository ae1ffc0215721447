// Voxel models of GLZorv3D: every voxel file a VOXELDEF names becomes, once,
// a mesh of coloured axis-aligned quads, reduced by the mesh optimizer and
// compiled into a display list; all meshes draw from one colour texture (a
// 64 x 64 x 64 colour cube in 512 x 512 texels). The definitions are the
// shared VOXELDEF reader's (resources/sc_voxeldefs.h); this program's
// TVoxelModel builds the lists, and the PHVOX and VOX cells come from the
// shared file parsers.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "Base/m_fixed.h"
#include "Base/tables.h"

class TVoxelModel;
struct glsprite_t;

extern GLuint glh_voxelcolortexture;

void glh_CreateVoxelColorTexture();
// The start-up and shut-down companions of glh_Init and the renderer's end.
void glh_InitVoxels();
void glh_ShutDownVoxels();
// Registers glh_InitVoxels with the OpenGL start-up and hands the voxel
// definitions this renderer's models (GL_InstallVoxelModels).
void GL_RegisterVoxels();
void GL_InstallVoxelModels();

// The loaders: a display list from a file's bytes, or -1 when refused (with
// a warning naming the file). Offset and scale as the definition gives them.
int32_t glh_BuildPHVOX(std::string_view name, const std::string& data, float offset, float scale);
int32_t glh_BuildVOX(std::string_view name, const std::string& data, float offset, float scale);
int32_t glh_BuildKVX(std::string_view name, const std::string& data, float offset, float scale);
int32_t glh_BuildPHMESH(std::string_view name, const std::string& data, float offset, float scale);
// The same from a file found in the packs and data folders; -1 when missing.
int32_t glh_LoadPHVOX(std::string_view name, float offset, float scale);
int32_t glh_LoadVOX(std::string_view name, float offset, float scale);
int32_t glh_LoadKVX(std::string_view name, float offset, float scale);
int32_t glh_LoadPHMESH(std::string_view name, float offset, float scale);

// The display list of a model's frame (-1: none or refused).
int32_t glh_VoxelModelList(const TVoxelModel* model, int32_t frame);
// Draws a frame turned by an angle about GL's y axis (TVoxelModel.DrawFrame);
// frames beyond the model draw its last.
void glh_DrawVoxelFrame(const TVoxelModel* model, int32_t frame, angle_t angle);

// The scene's voxel path: false when nothing was drawn (the caller then
// draws the sprite).
bool glh_DrawVoxels(glsprite_t* sp);
bool glh_DrawVoxel(glsprite_t* sp, int32_t link);
