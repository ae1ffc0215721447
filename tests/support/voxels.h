// Fixture builders for voxel files (KVX, VOX, PHVOX text, PHMESH) and an
// environment with a grey palette (entry i is (i, i, i)), the pack file
// system and the voxel working memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_streams.h"
#include "renderer/r_voxels.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "support/bytes.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace testsupport {

struct voxel_t {
  int x, y, z;
  uint8_t index;
};

inline std::string GreyPalette(int top = 255) {
  std::string p(768, '\0');
  for (int i = 0; i < 256; i++) p[size_t(i * 3)] = p[size_t(i * 3 + 1)] = p[size_t(i * 3 + 2)] = char(i * top / 255);
  return p;
}

// A KVX file: the first detail level (one slab per voxel, in file order),
// then the palette.
inline std::string KvxFile(int xs, int ys, int zs, int xpivot, int ypivot, int zpivot,
                           const std::vector<voxel_t>& voxels, const std::string& palette = GreyPalette()) {
  std::vector<std::vector<Bytes>> cols(static_cast<size_t>(xs), std::vector<Bytes>(static_cast<size_t>(ys)));
  for (const voxel_t& v : voxels) cols[size_t(v.x)][size_t(v.y)].u8(uint8_t(v.z)).u8(1).u8(0).u8(v.index);
  Bytes slabs, xoff, xyoff;
  for (int x = 0; x < xs; x++) {
    xoff.u32(uint32_t(slabs.size()));
    uint32_t rel = 0;
    for (int y = 0; y < ys; y++) {
      xyoff.u16(uint16_t(rel));
      slabs.append(cols[size_t(x)][size_t(y)]);
      rel += uint32_t(cols[size_t(x)][size_t(y)].size());
    }
    xyoff.u16(uint16_t(rel));
  }
  xoff.u32(uint32_t(slabs.size()));
  Bytes body;
  body.i32(xs).i32(ys).i32(zs).i32(xpivot).i32(ypivot).i32(zpivot).append(xoff).append(xyoff).append(slabs);
  Bytes f;
  f.u32(uint32_t(body.size())).append(body).str(palette);
  return f.text();
}

// A VOX file; cells not listed are 255 (empty).
inline std::string VoxFile(int xs, int ys, int zs, const std::vector<voxel_t>& voxels,
                           const std::string& palette = GreyPalette()) {
  std::string cells(size_t(xs) * size_t(ys) * size_t(zs), char(255));
  for (const voxel_t& v : voxels) cells[(size_t(v.x) * size_t(ys) + size_t(v.y)) * size_t(zs) + size_t(v.z)] = char(v.index);
  Bytes f;
  f.i32(xs).i32(ys).i32(zs).str(cells).str(palette);
  return f.text();
}

struct meshvoxel_t {
  int a, b, c;
  uint32_t color;  // 0x00BBGGRR
};

inline std::string PhmeshFile(int n, const std::vector<meshvoxel_t>& voxels, int version = 1, int meshes = 0) {
  Bytes f;
  f.str("PHMS").i32(version).i32(n).i32(meshes).fill(size_t(52 * meshes)).i32(int32_t(voxels.size()));
  for (const meshvoxel_t& v : voxels) f.u8(uint8_t(v.a)).u8(uint8_t(v.b)).u8(uint8_t(v.c)).u32(v.color);
  return f.text();
}

// A PHVOX text of edge n with every cell f(a, b, c) (0x00BBGGRR, 0 empty),
// runs of empty cells written as skips.
inline std::string PhvoxText(int n, const std::function<uint32_t(int, int, int)>& f) {
  std::string t = std::to_string(n) + "\n";
  for (int a = 0; a < n; a++)
    for (int b = 0; b < n; b++) {
      int skip = 0;
      for (int c = 0; c < n; c++) {
        const uint32_t v = f(a, b, c);
        if (v == 0) {
          skip++;
          continue;
        }
        if (skip) t += "skip " + std::to_string(skip) + " ";
        skip = 0;
        t += std::to_string(v) + " ";
      }
      if (skip) t += "skip " + std::to_string(skip);
      t += "\n";
    }
  return t;
}

// The lump directory with a PWAD holding the grey PLAYPAL (and any further
// lumps), the pack file system with the given packs, and the voxel working
// memory.
class VoxelEnv {
 public:
  explicit VoxelEnv(const TempDir& dir) : dir_(dir) {}
  ~VoxelEnv() { Stop(); }
  void Start(const std::vector<std::string>& packs = {}, const LumpList& lumps = {}) {
    Stop();
    PAK_InitFileSystem();
    for (const auto& p : packs) PAK_AddFile(p);
    WadBuilder w;
    w.lump("PLAYPAL", GreyPalette());
    for (const auto& l : lumps) w.lump(l.first, l.second);
    list_.Add(w.save(dir_, "voxenv" + std::to_string(++count_) + ".wad"));
    W_InitMultipleFiles(&list_);
    R_AllocVoxelBuffer();
  }
  void Stop() {
    R_FreeVoxelBuffer();
    W_ShutDown();
    PAK_ShutDown();
    for (int32_t i = 0; i < list_.Count(); i++) delete static_cast<TKStream*>(list_.GetObject(i));
    list_.Clear();
  }

 private:
  const TempDir& dir_;
  TKStringList list_;
  int count_ = 0;
};

}  // namespace testsupport
