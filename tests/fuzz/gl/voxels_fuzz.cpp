// The OpenGL program's voxel mesh builders: its own readers (KVX runs,
// PHMESH quads) and the grid formats (PHVOX, VOX) from the shared parsers to
// the display list.
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_voxelmesh.h"
#include "OPENGL/gl_voxels.h"
#include "fuzz.h"
#include "support/bytes.h"
#include "support/voxels.h"

using zfuzz::bytes_t;

namespace {

template <int32_t (*Build)(std::string_view, const std::string&, float, float)>
void Run(const uint8_t* data, size_t size) {
  glrecorder_t rec;
  GL_UseRecorder(rec);
  const int32_t list = Build("FUZZ", zfuzz::Text(data, size), 16, 0.5f);
  GL_UseNullDriver();
  if (rec.begins != rec.ends || rec.errors != 0) throw std::logic_error("unbalanced voxel list");
  if (list > 0) zfuzz::Accepted();
}

}  // namespace

ZORV_FUZZ_TARGET(glvoxel_kvx) {
  target.seeds = [] {
    return std::vector<bytes_t>{
        zfuzz::Bytes(testsupport::KvxFile(3, 2, 4, 256, 128, 512, {{0, 0, 0, 1}, {0, 0, 1, 1}, {2, 1, 3, 200}})),
        zfuzz::Bytes(testsupport::KvxFile(1, 1, 1, 0, 0, 0, {{0, 0, 0, 5}}))};
  };
  target.run = Run<glh_BuildKVX>;
}

ZORV_FUZZ_TARGET(glvoxel_phmesh) {
  target.seeds = [] {
    testsupport::Bytes f;
    f.str("PHMS").i32(1).i32(8).i32(2);
    for (int q = 0; q < 2; q++) {
      f.u32(0x123456);
      for (int k = 0; k < 4; k++) f.i32(k & 1).i32(k >> 1).i32(q);
    }
    f.i32(0);
    return std::vector<bytes_t>{zfuzz::Bytes(f.text())};
  };
  target.run = Run<glh_BuildPHMESH>;
}

// The whole path of the two grid formats: the shared parser, the grid's
// faces, the optimizer (the default fast level; the full passes compare
// every pair and are left to the unit tests) and the display list. The quad
// cap is lowered so that an input stays fast.
namespace {

void GridSetup() {
  vx_maxoptimizerpasscount = 0;
  vx_maxquads = 20000;
}
void GridTeardown() {
  vx_maxoptimizerpasscount = 0;
  vx_maxquads = 1000000;
}

}  // namespace

ZORV_FUZZ_TARGET(glvoxel_vox) {
  target.seeds = [] {
    std::vector<testsupport::voxel_t> block;
    for (int i = 0; i < 8; i++) block.push_back({i & 1, i >> 1 & 1, i >> 2, uint8_t(9 + i % 2)});
    std::vector<testsupport::voxel_t> board;
    for (int x = 0; x < 8; x++)
      for (int y = 0; y < 8; y++)
        for (int z = 0; z < 8; z++)
          if ((x + y + z) % 2 == 0) board.push_back({x, y, z, uint8_t(x + 1)});
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::VoxFile(2, 2, 2, block)),
                                zfuzz::Bytes(testsupport::VoxFile(3, 1, 2, {{0, 0, 0, 1}, {2, 0, 1, 254}})),
                                zfuzz::Bytes(testsupport::VoxFile(8, 8, 8, board))};
  };
  target.setup = GridSetup;
  target.teardown = GridTeardown;
  target.run = Run<glh_BuildVOX>;
}

ZORV_FUZZ_TARGET(glvoxel_phvox) {
  target.seeds = [] {
    const std::string one =
        testsupport::PhvoxText(3, [](int a, int b, int c) { return a == 1 && b == 1 && c == 1 ? 0x0000FFu : 0u; });
    const std::string shell = testsupport::PhvoxText(6, [](int a, int b, int c) {
      return a == 0 || b == 0 || c == 0 || a == 5 ? uint32_t(0x10203 * (a + 1)) : 0u;
    });
    return std::vector<bytes_t>{zfuzz::Bytes(one), zfuzz::Bytes(shell), zfuzz::Bytes("2 skip 99999 1 skip -5 7 skip 3")};
  };
  target.dictionary = {"skip ", " ", "\n", "255 ", "16777215 ", "-1 "};
  target.setup = GridSetup;
  target.teardown = GridTeardown;
  target.run = Run<glh_BuildPHVOX>;
}
