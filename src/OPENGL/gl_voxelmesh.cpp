/*
 * Collects the coloured faces of one voxel model, merges neighbours into larger quads and sends
 * the result to GL. The order is AddQuad for the faces, then Optimize or FastOptimize, and last
 * Render. Merging just marks the absorbed quad as disabled and Compact closes the gaps later, so
 * count includes disabled quads until then. Subclasses change where a corner lands through
 * EmitVertex; merging works on the corners as they were added.
 */
#include "OPENGL/gl_voxelmesh.h"

#include <algorithm>

#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"

namespace {

// The two in-plane coordinates of an axis, in x, y, z order.
bool PlaneAxes(char axis, int& k, int& p, int& q) {
  // k is the axis the corners share, p and q span the plane. A quad with axis ' ' gets false,
  // which makes MergeQuads and SortQuadCorners leave it alone.
  switch (axis) {
    case 'x': k = 0, p = 1, q = 2; return true;
    case 'y': k = 1, p = 0, q = 2; return true;
    case 'z': k = 2, p = 0, q = 1; return true;
    default: return false;
  }
}

}  // namespace

void TVoxelMeshOptimizer::EmitVertex(const float* c) { gl.Vertex3fv(c); }

void TVoxelMeshOptimizerKVX::EmitVertex(const float* c) { gl.Vertex3f(c[0], c[2], -c[1]); }

void TVoxelMeshOptimizerPHVOX::EmitVertex(const float* c) { gl.Vertex3f(ox - c[0] * s, c[1] * s - oy, c[2] * s - oz); }

void TVoxelMeshOptimizer::AddQuad(uint32_t color, float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                                  float y3, float z3, float x4, float y4, float z4) {
  // A negative limit falls back to vx_maxquads, taken as at least 1. Once full, further quads are
  // dropped and the flag stays set, so the caller can reject the cut mesh.
  if (count >= (limit >= 0 ? limit : std::max(vx_maxquads, 1))) {
    overflowed = true;
    return;
  }
  count++;
  if (count > int32_t(quads.size())) quads.resize(quads.size() + 256);
  voxelquad_t& q = quads[size_t(count - 1)];
  q.color = color;
  const float c[4][3] = {{x1, y1, z1}, {x2, y2, z2}, {x3, y3, z3}, {x4, y4, z4}};
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < 3; k++) q.v[i][k] = c[i][k];
  q.enabled = 1;
  if (x1 == x2 && x1 == x3 && x1 == x4)
    q.axis = 'x';
  else if (y1 == y2 && y1 == y3 && y1 == y4)
    q.axis = 'y';
  else if (z1 == z2 && z1 == z3 && z1 == z4)
    q.axis = 'z';
  else {
    q.axis = ' ';
    q.enabled = 0;
  }
}

int32_t TVoxelMeshOptimizer::EnabledCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < count; i++) n += quads[size_t(i)].enabled != 0;
  return n;
}

void TVoxelMeshOptimizer::Optimize() {
  const int32_t level = std::clamp(vx_maxoptimizerpasscount, 0, 3);
  vx_maxoptimizerpasscount = level;
  if (level == 0) {
    FastOptimize();
    return;
  }
  const int32_t start = count;
  int32_t passes = 0;
  while (true) {
    const int32_t before = count;
    OptimizePass();
    passes++;
    if (passes == level || count == before) break;
  }
  if (count < start)
    PrintText(FormatText("    TVoxelMeshOptimizer.Optimize(): Mesh reduced from %d to %d quads, pass count = %d.\r\n",
                         start, count, passes));
  else
    PrintText(FormatText("    TVoxelMeshOptimizer.Optimize(): Can not reduce mesh complexity, size is %d quads.\r\n",
                         count));
}

void TVoxelMeshOptimizer::CompareWith(int32_t i, int32_t last) {
  voxelquad_t& a = quads[size_t(i)];
  if (!a.enabled) return;
  const char axis = a.axis;
  const uint32_t color = a.color;
  // The quad a grows in place, so later quads are tested against the enlarged one. Quads already
  // passed over are not retried, which is why another pass can still find merges.
  for (int32_t j = i + 1; j <= last; j++) {
    voxelquad_t& b = quads[size_t(j)];
    if (b.enabled && b.axis == axis && b.color == color) MergeQuads(a, b);
  }
}

void TVoxelMeshOptimizer::OptimizePass() {
  for (int32_t i = 0; i < count - 1; i++) CompareWith(i, count - 1);
  Compact();
}

void TVoxelMeshOptimizer::FastOptimize() {
  const int32_t start = count;
  // The window of 128 must end inside the mesh: with 200 quads i runs to 71, and 71 + 128 = 199 is
  // the last one. A mesh below 129 quads is just compacted.
  if (count >= 129)
    for (int32_t i = 0; i <= count - 129; i++) CompareWith(i, i + 128);
  Compact();
  if (count < start)
    PrintText(FormatText("    TVoxelMeshOptimizer.FastOptimize(): Mesh reduced from %d to %d quads.\r\n", start, count));
  else
    PrintText(FormatText("    TVoxelMeshOptimizer.FastOptimize(): Can not reduce mesh complexity, size is %d quads.\r\n",
                         count));
}

void TVoxelMeshOptimizer::Compact() {
  const int32_t kept = EnabledCount();
  // The + 1 leaves at least one spare slot: 256 kept quads need 512. If the size is unchanged the
  // quads move down in place, and as n never passes i, none is overwritten before it is read.
  const size_t capacity = size_t(256) * size_t(kept / 256 + 1);
  if (capacity == quads.size()) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
      if (!quads[size_t(i)].enabled) continue;
      if (i > n) {
        quads[size_t(n)] = quads[size_t(i)];
        SortQuadCorners(quads[size_t(n)]);
      }
      n++;
    }
    count = kept;
    return;
  }
  std::vector<voxelquad_t> fresh(capacity);
  int32_t n = 0;
  for (int32_t i = 0; i < count; i++)
    if (quads[size_t(i)].enabled) {
      fresh[size_t(n)] = quads[size_t(i)];
      SortQuadCorners(fresh[size_t(n)]);
      n++;
    }
  quads.swap(fresh);
  count = kept;
}

void TVoxelMeshOptimizer::MergeQuads(voxelquad_t& a, voxelquad_t& b) {
  int k, p, q;
  if (!PlaneAxes(a.axis, k, p, q)) return;
  if (a.v[0][k] != b.v[0][k]) return;
  int matchA[4] = {-1, -1, -1, -1}, matchB[4] = {-1, -1, -1, -1};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      if (a.v[i][p] == b.v[j][p] && a.v[i][q] == b.v[j][q]) {
        matchA[i] = j;
        matchB[j] = i;
      }
  int unmatched = 0;
  for (int i = 0; i < 4; i++) unmatched += matchA[i] < 0;
  // Exactly two common corners make a shared edge. A with (0,0) (0,1) (1,1) (1,0) and B with (1,0)
  // (1,1) (2,1) (2,0) share A's corners 2 and 3; these take B's (2,1) and (2,0), which leaves A as
  // one 2 x 1 quad.
  if (unmatched != 2) return;
  int u1 = -1, u2 = -1;
  for (int j = 0; j < 4 && u1 < 0; j++)
    if (matchB[j] < 0) u1 = j;
  for (int j = 3; j >= 0 && u2 < 0; j--)
    if (matchB[j] < 0) u2 = j;
  if (u1 < 0 || u1 == u2) return;
  int first = -1, last = -1;
  for (int i = 0; i < 4 && first < 0; i++)
    if (matchA[i] >= 0) first = i;
  for (int i = 3; i >= 0 && last < 0; i--)
    if (matchA[i] >= 0) last = i;
  a.v[first][p] = b.v[u1][p], a.v[first][q] = b.v[u1][q];
  a.v[last][p] = b.v[u2][p], a.v[last][q] = b.v[u2][q];
  b.enabled = 0;
}

void TVoxelMeshOptimizer::SortQuadCorners(voxelquad_t& quad) {
  int k, p, q;
  if (!PlaneAxes(quad.axis, k, p, q)) return;
  float cp = 0, cq = 0;
  for (int i = 0; i < 4; i++) cp += quad.v[i][p], cq += quad.v[i][q];
  cp /= 4.0f, cq /= 4.0f;
  // Numbers a corner by its side of the centre: 0 is low p and low q, 1 low p and high q, 2 both
  // high, 3 high p and low q. Counting up walks around the edge, the order GL_QUADS wants.
  auto cls = [&](int i) {
    const bool lp = quad.v[i][p] < cp, lq = quad.v[i][q] < cq;
    if (lp) return lq ? 0 : 1;
    return lq ? 3 : 2;
  };
  int c[4];
  for (int i = 0; i < 4; i++) c[i] = cls(i);
  // Each exchange settles two positions; four exchanges at most.
  for (int guard = 0; guard < 4; guard++) {
    int i = 0;
    while (i < 4 && c[i] == i) i++;
    if (i == 4) break;
    const int to = c[i];
    for (int m = 0; m < 3; m++) std::swap(quad.v[i][m], quad.v[to][m]);
    c[to] = to;
    c[i] = i;
  }
}

void TVoxelMeshOptimizer::ColorTexCoord(uint32_t color, float& s, float& t) {
  // Six bits a channel pick one of 64^3 = 512 * 512 texels, in the layout
  // glh_CreateVoxelColorTexture fills. Pure red 0xFF0000 gives i = 63, so s = 63/512 + 1/1024; the
  // added half texel hits the centre.
  const uint32_t i = ((color >> 16 & 0xFF) >> 2) + ((color >> 8 & 0xFF) >> 2) * 64 + ((color & 0xFF) >> 2) * 4096;
  s = float(i % 512) / 512.0f + 1.0f / 1024.0f;
  t = float(i / 512) / 512.0f + 1.0f / 1024.0f;
}

void TVoxelMeshOptimizer::Render() {
  gl.Begin(GL_QUADS);
  for (int32_t i = 0; i < count; i++) {
    const voxelquad_t& q = quads[size_t(i)];
    if (!q.enabled) continue;
    float s, t;
    ColorTexCoord(q.color, s, t);
    gl.TexCoord2f(s, t);
    for (int c = 0; c < 4; c++) EmitVertex(q.v[c]);
  }
  gl.End();
}
