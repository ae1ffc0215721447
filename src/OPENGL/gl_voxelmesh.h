// The voxel mesh optimizer: the faces of one voxel model as coloured,
// axis-aligned quads, reduced by merging coplanar quads of one colour that
// share two corners, then emitted between glBegin and glEnd (the caller
// compiles them into a display list). The amount of merging is the setting
// vx_maxoptimizerpasscount: 0 merges each quad with the 128 after it in one
// pass; 1 to 3 run up to that many passes comparing every pair (quadratic).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The setting vx_maxquads (in the configuration file's table): the most
// quads one voxel model may make.
extern int32_t vx_maxquads;

struct voxelquad_t {
  uint32_t color = 0;  // 0x00RRGGBB
  float v[4][3] = {};
  uint8_t enabled = 1;
  char axis = ' ';  // 'x', 'y', 'z': the corners share that coordinate
};

class TVoxelMeshOptimizer {
 public:
  virtual ~TVoxelMeshOptimizer() = default;
  virtual void EmitVertex(const float* corner);

  void AddQuad(uint32_t color, float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
               float z3, float x4, float y4, float z4);
  void Optimize();
  void FastOptimize();
  void OptimizePass();
  void MergeQuads(voxelquad_t& a, voxelquad_t& b);
  static void SortQuadCorners(voxelquad_t& q);
  void Render();

  // The most quads the mesh takes (at most vx_maxquads by default): quads
  // past it are not stored, and Overflowed tells that the mesh is cut.
  void SetLimit(int32_t quads) { limit = quads; }
  bool Overflowed() const { return overflowed; }

  int32_t Count() const { return count; }
  int32_t Capacity() const { return int32_t(quads.size()); }
  const voxelquad_t& Quad(int32_t i) const { return quads[size_t(i)]; }
  int32_t EnabledCount() const;

  // The texel centre of a colour in the voxel colour texture.
  static void ColorTexCoord(uint32_t color, float& s, float& t);

 private:
  void Compact();
  void CompareWith(int32_t i, int32_t last);

  std::vector<voxelquad_t> quads;  // capacity in steps of 256
  int32_t count = 0;
  int32_t limit = -1;  // -1: vx_maxquads
  bool overflowed = false;
};

// KVX corners are stored as (x, y, z) and sent as (x, z, -y).
class TVoxelMeshOptimizerKVX : public TVoxelMeshOptimizer {
 public:
  void EmitVertex(const float* corner) override;
};

// Grid points go to GL as (ox - x*s, y*s - oy, z*s - oz).
class TVoxelMeshOptimizerPHVOX : public TVoxelMeshOptimizer {
 public:
  void EmitVertex(const float* corner) override;
  float ox = 0, oy = 0, oz = 0, s = 1;
};
