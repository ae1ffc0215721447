// Wall textures: TEXTURE1 and a patch lump from the input, composed column
// by column. The input is a 4-byte length, that many bytes of TEXTURE1, and
// the patch lump PA; PNAMES names PA and WALL1.
#include <memory>

#include "Base/d_pelkor_strings.h"
#include "fuzz.h"
#include "fuzz_fixture.h"
#include "renderer/r_data.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

// Set-up and teardown mirror each other: the environment is made from the directory and is dropped
// before it.
std::unique_ptr<testsupport::TempDir> g_dir;
std::unique_ptr<testsupport::LumpEnv> g_env;

// The order in PNAMES gives the patch numbers used by the seeds: 0 is PA, from the input, and 1 is
// WALL1.
testsupport::LumpList TextureChanges(const std::string& texture1, const std::string& patch) {
  return {{"PNAMES", testsupport::PnamesLump({"PA", "WALL1"})}, {"TEXTURE1", texture1}, {"PA", patch}};
}

// Only TEXTURE1 gets a length; the patch is whatever follows it, so it may be empty.
bytes_t Input(const std::string& texture1, const std::string& patch) {
  testsupport::Bytes b;
  b.u32(uint32_t(texture1.size())).str(texture1).str(patch);
  return zfuzz::Bytes(b.text());
}

}  // namespace

ZORV_FUZZ_TARGET(textures) {
  target.setup = [] {
    g_dir = std::make_unique<testsupport::TempDir>();
    g_env = std::make_unique<testsupport::LumpEnv>(*g_dir);
    zfuzz::CheckFixtureLumpsWith(TextureChanges("T", "P"));
  };
  target.teardown = [] {
    g_env.reset();
    g_dir.reset();
  };
  target.seeds = [] {
    using namespace testsupport;
    std::vector<bytes_t> s;
    // MIX lays WALL1 over PA from column 2 on. ONE puts the 4-wide PA at -2, 3, so only its last
    // two columns show, in columns 0 and 1, and its rows are cut at the bottom.
    s.push_back(Input(TextureLump({{"MIX", 10, 8, {{0, 0, 0}, {2, 0, 1}}}, {"ONE", 6, 8, {{-2, 3, 0}}}}),
                      SolidPatchLump(4, 8, 1)));
    s.push_back(Input(TextureLump({{"TALL", 2, 300, {{0, 0, 0}, {1, 100, 0}}}}),
                      PatchLump(2, 300, {{{0, std::string(200, '\3')}, {100, std::string(50, '\4')}}})));
    // Single-patch columns lower than 128 rows, and one with a gap: the
    // expanded copies.
    s.push_back(Input(TextureLump({{"LOW", 2, 72, {{0, 0, 0}}}}),
                      PatchLump(2, 72, {{{0, std::string(30, '\5')}, {40, std::string(32, '\6')}}})));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    using namespace testsupport;
    if (size < 4) return;
    const uint32_t n = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    // The size test above keeps size - 4 from wrapping.
    if (n > size - 4) return;
    const std::string texture1(reinterpret_cast<const char*>(data + 4), n);
    const std::string patch(reinterpret_cast<const char*>(data + 4 + n), size - 4 - n);
    g_env->Start(zfuzz::FixtureLumpsWith(TextureChanges(texture1, patch)));
    // Frees the textures also when the set-up below throws partway.
    struct Free {
      ~Free() { R_FreeTextures(); }
    } free;
    R_InitTextures();
    zfuzz::Accepted();
    for (int32_t t = 0; t < numtextures; t++)
      for (int32_t c = 0; c < texturewidth[size_t(t)] && c < 64; c++) {
        const uint8_t* column = R_GetTextureColumn(t, c);
        // Volatile, so the compiler must keep the reads: each byte up to the drawn height is
        // really touched. At most 64 columns of a texture are read, which bounds wide ones.
        volatile uint8_t sum = 0;
        for (int32_t y = 0; y < texturedrawheight[size_t(t)]; y++) sum = sum + column[y];
        R_GetCompositePosts(t, c);
      }
  };
}
