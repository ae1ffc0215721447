// The OpenGL program's own voxel readers (KVX runs, PHMESH quads); PHVOX and
// VOX go through the shared parsers, which the voxel targets cover.
#include "OPENGL/gl_api.h"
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
