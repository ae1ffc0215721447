// Voxel models: the frames built from one voxel file (KVX, VOX, the text
// PHVOX or the binary PHMESH), created by the voxel definitions. The file
// readers and parsers here are shared; the model and its frame readers are
// each program's own (the software renderer's in renderer/r_voxelmodel.cpp,
// where each reader fills the renderer's voxel working grid and hands it to
// the renderer's model builder).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "Base/m_fixed.h"

class TKPointerList;
class TKStream;
struct voxelmodel_t;

constexpr uint32_t VF_CLIPPED = 1;
// The largest edge of a voxel model that the file formats allow.
constexpr int32_t VX_MAXEDGE = 256;

class TVoxelModel {
 public:
  // The OpenGL renderer takes the offset and scale as written (unitoffset,
  // unitscale; when not a number, from the 16.16 forms); the software
  // renderer takes the 16.16 forms.
  TVoxelModel(std::string_view name, fixed_t offset, fixed_t scale, uint32_t flags, float unitoffset = NAN,
              float unitscale = NAN);
  virtual ~TVoxelModel();
  TVoxelModel(const TVoxelModel&) = delete;
  TVoxelModel& operator=(const TVoxelModel&) = delete;

  int32_t kind = 1;
  TKPointerList* frames;  // voxelmodel_t pointers, owned by the model
  fixed_t offset;
  fixed_t scale;
  uint32_t flags;
  int32_t extent = 0;  // the largest radius among the frames

  int32_t FrameCount() const;
  voxelmodel_t* Frame(int32_t index) const;
};

// The readers: a frame built from the file, or null (a missing file quietly,
// a damaged one with a warning naming it). They need the working grid.
voxelmodel_t* R_LoadPHVOX(std::string_view name, fixed_t offset, fixed_t scale);
voxelmodel_t* R_LoadPHMESH(std::string_view name, fixed_t offset, fixed_t scale);
voxelmodel_t* R_LoadKVX(std::string_view name, fixed_t offset, fixed_t scale);
voxelmodel_t* R_LoadVOX(std::string_view name, fixed_t offset, fixed_t scale);

// Shared by the model readers and the voxel sprites.
// The whole file through the pack file system (folder "VOXELS", the game
// directories); false when it is not found.
bool VX_ReadVoxelFile(std::string_view name, std::string& data);
// The KVX opening sequence: by folder list, by file name at any depth, both
// again with ".KVX" when the name has no ".", then the lump of that name
// between VX_START and VX_END.
bool VX_ReadKVXFile(std::string_view name, std::string& data);
// The 768-byte palette at the end of a KVX or VOX file as 0x00RRGGBB
// colours: no entry is 0, and a palette whose largest component m is below
// 255 is scaled by 255 / m (at most 4).
void VX_ReadVoxelPalette(const unsigned char* rgb, uint32_t palette[256]);
// The upper-cased extension of a name, with its dot ("" when none).
std::string VX_FileExtension(std::string_view name);

// A model laid out in a grid: the readers' common work, done by the model
// readers and the voxel sprites on their own grids.
struct voxelsink_t {
  // Called once the file is accepted, with the model's edge.
  virtual void Begin(int32_t N) = 0;
  // Cell (a, b, c), b the vertical axis, colour 0x00RRGGBB.
  virtual void Set(int32_t a, int32_t b, int32_t c, uint32_t color) = 0;
  virtual ~voxelsink_t() = default;
};

// The four file kinds parsed into a sink; false (with the sink untouched
// apart from what Begin did) for a bad file. `warn` names the reader in the
// warnings of a damaged file; an empty text keeps the reader quiet. The KVX
// edge rule differs between the model and the sprite readers: `spriteedge`
// gives N + 2 rounded down to an even number instead of N + 1.
bool VX_ParsePHVOX(std::string_view name, const std::string& data, voxelsink_t& sink, std::string_view warn);
bool VX_ParsePHMESH(std::string_view name, const std::string& data, voxelsink_t& sink, std::string_view warn);
bool VX_ParseKVX(std::string_view name, const std::string& data, voxelsink_t& sink, std::string_view warn,
                 bool spriteedge);
bool VX_ParseVOX(std::string_view name, const std::string& data, voxelsink_t& sink, std::string_view warn);
