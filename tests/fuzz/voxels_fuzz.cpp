// The voxel file readers, one target per kind: every cell a reader gives
// must lie inside the edge it announced.
#include <stdexcept>

#include "fuzz.h"
#include "resources/vx_voxelmodel.h"
#include "support/voxels.h"

using testsupport::voxel_t;
using zfuzz::bytes_t;

namespace {

// Keeps no cells, only the edge; -1 means that Begin has not been called yet. A broken rule
// throws, which ends the parse.
struct CheckingSink : voxelsink_t {
  int32_t n = -1;
  void Begin(int32_t N) override {
    if (N < 1 || N > 256) throw std::logic_error("edge " + std::to_string(N) + " outside 1..256");
    n = N;
  }
  // Indices run from 0 to n - 1: with an edge of 4, 3 passes and 4 throws. The colour is not
  // checked.
  void Set(int32_t a, int32_t b, int32_t c, uint32_t) override {
    if (n < 0) throw std::logic_error("a cell before the edge");
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) throw std::logic_error("a cell outside the edge");
  }
};

using parser_t = bool (*)(std::string_view, const std::string&, voxelsink_t&, std::string_view);

// The parser is a template argument, so each instance of Run is a plain function that can be
// assigned to target.run.
template <parser_t Parse>
bool Parsed(const uint8_t* data, size_t size) {
  CheckingSink sink;
  return Parse("fuzz", zfuzz::Text(data, size), sink, "R_Fuzz");
}

template <parser_t Parse>
void Run(const uint8_t* data, size_t size) {
  if (Parsed<Parse>(data, size)) zfuzz::Accepted();
}

// Fixes the last argument of VX_ParseKVX, as parser_t has no place for it.
bool ParseKvxModel(std::string_view n, const std::string& d, voxelsink_t& s, std::string_view w) {
  return VX_ParseKVX(n, d, s, w, false);
}
bool ParseKvxSprite(std::string_view n, const std::string& d, voxelsink_t& s, std::string_view w) {
  return VX_ParseKVX(n, d, s, w, true);
}

// The cells fit a box of 4 by 3 by 4, the size the seeds below announce; a smaller box would leave
// some outside.
const std::vector<voxel_t> kCells = {{0, 0, 0, 1}, {1, 2, 3, 200}, {3, 1, 0, 17}, {2, 2, 2, 255}, {1, 0, 3, 9}};

}  // namespace

ZORV_FUZZ_TARGET(voxel_kvx) {
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::KvxFile(4, 3, 4, 2, 1, 3, kCells)),
                                zfuzz::Bytes(testsupport::KvxFile(1, 1, 1, 0, 0, 0, {{0, 0, 0, 5}}))};
  };
  target.run = [](const uint8_t* data, size_t size) {
    const bool model = Parsed<ParseKvxModel>(data, size);
    // The sprite parse stands left of the || so that it runs even when the model parse has
    // succeeded.
    if (Parsed<ParseKvxSprite>(data, size) || model) zfuzz::Accepted();
  };
}

ZORV_FUZZ_TARGET(voxel_vox) {
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::VoxFile(4, 3, 4, kCells)),
                                zfuzz::Bytes(testsupport::VoxFile(2, 2, 1, {{1, 1, 0, 3}}))};
  };
  target.run = Run<VX_ParseVOX>;
}

ZORV_FUZZ_TARGET(voxel_phvox) {
  target.dictionary = {"skip ", " ", "\n", "-", "999999999", "0x"};
  target.seeds = [] {
    // Cells with an odd coordinate sum are empty, the others coloured by a: cell 2, 0, 0 gets
    // 0x102030 * 3 = 0x306090.
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::PhvoxText(
        3, [](int a, int b, int c) { return (a + b + c) % 2 ? 0u : 0x102030u * uint32_t(a + 1); }))};
  };
  target.run = Run<VX_ParsePHVOX>;
}

ZORV_FUZZ_TARGET(voxel_phmesh) {
  target.dictionary = {"PHMS"};
  target.seeds = [] {
    return std::vector<bytes_t>{
        zfuzz::Bytes(testsupport::PhmeshFile(4, {{0, 0, 0, 0x112233}, {3, 3, 3, 0x445566}, {1, 2, 3, 7}})),
        zfuzz::Bytes(testsupport::PhmeshFile(2, {{1, 1, 1, 0x10}}, 2, 1))};
  };
  target.run = Run<VX_ParsePHMESH>;
}
