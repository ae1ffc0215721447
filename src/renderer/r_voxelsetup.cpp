// The renderer's voxel start-up and shut-down.
#include "renderer/r_voxels.h"
#include "actordef/sc_voxeldefs.h"

void R_InitVoxels() {
  R_AllocVoxelBufferOnUse();
  VX_Init();
  R_FreeVoxelBuffer();
}

void R_VoxelsDone() { SC_ShutDownVoxelDefinitions(); }
