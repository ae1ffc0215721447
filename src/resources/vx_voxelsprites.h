// Voxel sprites: voxel files named after sprite frames (TROOA0.KVX, BOSSB.VOX)
// become sprite pictures for the sprites the loaded data lacks, through a
// temporary WAD loaded while the game runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TVoxelImageLoader {
 public:
  TVoxelImageLoader();
  virtual ~TVoxelImageLoader();
  TVoxelImageLoader(const TVoxelImageLoader&) = delete;
  TVoxelImageLoader& operator=(const TVoxelImageLoader&) = delete;

  void Clear();
  bool LoadPHVOX(std::string_view name);
  bool LoadKVX(std::string_view name);
  bool LoadVOX(std::string_view name);
  bool LoadPHMESH(std::string_view name);
  // The picture of the loaded model in the patch format.
  std::vector<uint8_t> RenderPatch();

  int32_t Size() const { return FSize; }
  // Colour of cell (a, b, c), 0x00RRGGBB, 0 empty.
  uint32_t Cell(int32_t a, int32_t b, int32_t c) const;

 private:
  friend struct loadersink_t;
  uint32_t* FGrid;    // 256 x 256 x 256 colours
  int32_t FSize = 0;  // edge of the loaded model
  int32_t FUsed = 0;  // edge of the part that may hold colours
};

// The stand-in picture of a voxel file that cannot be read: a PNG.
const std::string& VX_PlaceholderPicture();
void VX_VoxelsToSprites();
