// Voxel definitions: VOXELDEF lumps and pack entries bind voxel models to
// states. Each distinct voxel name is one definition with its model; each
// state link names a definition and a frame, and the state's `voxels` list
// holds the indexes of its links.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Base/m_fixed.h"

class TVoxelModel;

constexpr int32_t VOXELNAMESIZE = 64;

struct voxeldef_t {
  std::string name;  // as written (upper-cased by the VOXELDEF and STATE forms)
  fixed_t offset = 0;         // 128 x OFFSET in 16.16 (the software renderer's form)
  fixed_t scale = FRACUNIT;   // SCALE in 16.16
  float unitoffset = 0.0f;    // OFFSET as written (the OpenGL renderer's form)
  float unitscale = 1.0f;     // SCALE as written, at least 0.01
  int32_t angleoffset = 0;
  int32_t droppedspin = 0;
  int32_t placedspin = 0;
  uint32_t flags = 0;
  TVoxelModel* model = nullptr;  // owned by the definition
};

struct voxelstate_t {
  int32_t voxelidx;
  int32_t frame;
  int32_t state;
};

// The definitions and the state links, in creation order.
int32_t VX_NumVoxelDefs();
const voxeldef_t* VX_GetVoxelDef(int32_t index);
int32_t VX_NumVoxelStates();
const voxelstate_t* VX_GetVoxelState(int32_t index);

void VX_Init();
void SC_ParseVoxelDefinitions();
void SC_ParseVoxelDefinition(const std::string& text);
// The index of the definition of that name (its values then ignored), or of
// the new definition, whose model is created now.
int32_t VX_RegisterVoxel(const voxeldef_t& def);
void VX_LinkState(int32_t voxelidx, int32_t frame, int32_t state);

// Each program's voxel models (the software renderer's frames, the OpenGL
// renderer's display lists), which its renderer hands the definitions at
// start-up: a new model, the largest radius among its frames, and the
// model's release. A definition made while they are not set is a fatal
// error naming the voxel.
struct voxelmodelmaker_t {
  TVoxelModel* (*create)(std::string_view name, fixed_t offset, fixed_t scale, uint32_t flags, float unitoffset,
                         float unitscale) = nullptr;
  int32_t (*extent)(const TVoxelModel* model) = nullptr;
  void (*destroy)(TVoxelModel* model) = nullptr;
};
void VX_SetVoxelModelMaker(const voxelmodelmaker_t& maker);
void SC_ShutDownVoxelDefinitions();
// The console command "voxelmapping".
void VX_CmdVoxelMapping();
