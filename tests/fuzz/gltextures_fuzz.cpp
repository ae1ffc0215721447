// The OpenGL program's textures: TEXTURE1, a patch, a flat and an external
// image from the input, read into the program's tables and built into
// textures (on the null back end) in every colour variant and a ripple
// phase. The input is three 4-byte lengths, then TEXTURE1, the patch lump PA
// (also the sprite S_PA) and the flat F_PA of those lengths, and the rest:
// the image served as STARTAN.PNG and F_PA.TGA.
#include <memory>

#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_textures.h"
#include "fuzz.h"
#include "fuzz_fixture.h"
#include "resources/t_main.h"
#include "resources/v_palette.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "support/images.h"
#include "support/pictures.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using zfuzz::bytes_t;

namespace {

// g_env is built on the folder of g_dir, so the folder is made first and removed last.
std::unique_ptr<testsupport::TempDir> g_dir;
std::unique_ptr<testsupport::LumpEnv> g_env;

// Reads the bytes low first whatever the host's byte order. Each byte is widened before its shift,
// so a top byte of 0x80 or more does not shift into the sign of an int.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Builds a seed in the layout that the run function takes apart. The image gets no length of its
// own, as it is simply what remains after the flat.
bytes_t Input(const std::string& texture1, const std::string& patch, const std::string& flat, const std::string& image) {
  testsupport::Bytes b;
  b.u32(uint32_t(texture1.size())).u32(uint32_t(patch.size())).u32(uint32_t(flat.size()));
  b.str(texture1).str(patch).str(flat).str(image);
  return zfuzz::Bytes(b.text());
}

// PNAMES is fixed, so a texture's patch number 0 means the patch from the input and 1 means WALL1.
// The other changes put the input's own TEXTURE1 and PA in place.
testsupport::LumpList GLTextureChanges(const std::string& texture1, const std::string& patch) {
  return {{"PNAMES", testsupport::PnamesLump({"PA", "WALL1"})}, {"TEXTURE1", texture1}, {"PA", patch}};
}

// Colour type 6 is RGBA, hence four bytes a pixel. All of them are 0x80, which gives a
// half-transparent grey.
std::string Png(int w, int h) {
  testsupport::PngSpec s;
  s.width = w, s.height = h, s.colortype = 6;
  s.pixels.assign(size_t(w) * size_t(h) * 4, 0x80);
  const std::vector<uint8_t> b = testsupport::EncodePng(s);
  return std::string(b.begin(), b.end());
}

}  // namespace

ZORV_FUZZ_TARGET(gltextures) {
  target.setup = [] {
    g_dir = std::make_unique<testsupport::TempDir>();
    g_env = std::make_unique<testsupport::LumpEnv>(*g_dir);
    GL_UseNullDriver();
    T_Init();
    T_TextureStreamOpener = testsupport::MemoryPictureOpener;
    zfuzz::CheckFixtureLumpsWith(GLTextureChanges("T", "P"));
  };
  // What was built from the lumps is freed while the lump environment still stands, and the
  // environment goes before its folder. The opener is a global, so the usual one is put back for
  // whatever runs next.
  target.teardown = [] {
    glh_ShutDownTextures();
    glh_UnregisterTextureManager();
    glbuild::R_FreeMemory();
    W_ShutDownSpriteLumpCache();
    V_ShutDownPaletteRGB();
    T_ShutDown();
    T_TextureStreamOpener = T_OpenPakTexture;
    testsupport::memorypictures.clear();
    g_env.reset();
    g_dir.reset();
  };
  target.seeds = [] {
    using namespace testsupport;
    std::vector<bytes_t> s;
    // Patches that overlap and one that starts left of its texture, columns with gaps, and a flat
    // of 64 * 64 = 4096 bytes.
    s.push_back(Input(TextureLump({{"STARTAN", 10, 8, {{0, 0, 0}, {2, 0, 1}}}, {"ONE", 6, 8, {{-2, 3, 0}}}}),
                      PatchLump(4, 8, {{{0, "\1\1\1"}, {1, "\2\2"}}, {{3, "\3"}}}, 2, 7), std::string(4096, '\5'),
                      Png(16, 8)));
    // The height of 300 exceeds the size limit of 256 set in the run. The flat is 100 * 100 bytes,
    // so its side is no power of two, and the image is a TGA this time.
    s.push_back(Input(TextureLump({{"STARTAN", 2, 300, {{0, 0, 0}, {1, 100, 1}}}}),
                      PatchLump(2, 300, {{{0, std::string(200, '\3')}, {100, std::string(50, '\4')}}}),
                      std::string(10000, '\6'), TgaImage(3, 5, std::vector<uint32_t>(15, 0x102030))));
    // A 1x1 patch in a 64x64 texture leaves most of it empty, and 17 bytes make no square flat.
    s.push_back(Input(TextureLump({{"STARTAN", 64, 64, {{0, 0, 0}}}}), SolidPatchLump(1, 1, 9), std::string(17, '\7'),
                      Png(1, 300)));
    return s;
  };
  target.run = [](const uint8_t* data, size_t size) {
    using namespace testsupport;
    if (size < 12) return;
    const uint32_t a = Get32(data), b = Get32(data + 4), c = Get32(data + 8);
    // Each length is checked against what the earlier ones left, never as a sum, since a + b could
    // wrap in 32 bits. With 20 bytes, 8 follow the header: a = 3 and b = 4 leave 1, so c = 2 is
    // refused.
    if (a > size - 12 || b > size - 12 - a || c > size - 12 - a - b) return;
    const std::string texture1(reinterpret_cast<const char*>(data + 12), a);
    const std::string patch(reinterpret_cast<const char*>(data + 12 + a), b);
    const std::string flat(reinterpret_cast<const char*>(data + 12 + a + b), c);
    const std::string image(reinterpret_cast<const char*>(data + 12 + a + b + c), size - 12 - a - b - c);
    // The same bytes are offered under both extensions, once for a wall texture and once for a
    // flat.
    memorypictures = {{"STARTAN.PNG", image}, {"F_PA.TGA", image}};
    // Everything kept from the previous input is dropped before the lumps it came from are
    // replaced.
    glh_ShutDownTextures();
    glbuild::R_FreeMemory();
    W_ShutDownSpriteLumpCache();
    V_ShutDownPaletteRGB();
    LumpList lumps = zfuzz::FixtureLumpsWith(GLTextureChanges(texture1, patch));
    // The size is read anew on each pass because the inserts lengthen the list. The new lumps go
    // right behind their start markers, so that they lie inside the flat and sprite ranges. The
    // search ends at S_START, so F_START has to come before it.
    for (size_t i = 0; i < lumps.size(); i++) {
      if (lumps[i].first == "F_START") lumps.insert(lumps.begin() + long(i) + 1, {"F_PA", flat});
      if (lumps[i].first == "S_START") {
        lumps.insert(lumps.begin() + long(i) + 1, {"S_PA", patch});
        break;
      }
    }
    g_env->Start(lumps);
    glh_maxtexturesize = 256;
    useexternaltextures = true;
    glbuild::R_InitData();
    // Counted once the tables are read; a fault in the building below still ends the run as a
    // failure.
    zfuzz::Accepted();
    for (const int32_t mode : {1, 5}) {
      glh_ChangeTextureFilter(mode);
      // Starts at 1, so texture 0 is not set up. The count comes from the input's TEXTURE1 and may
      // leave nothing to do.
      for (int32_t t = 1; t < glbuild::numtextures; t++) {
        gltexture_t* r = glh_SetupWallTexture(t, true);
        glh_BindWallTexture(r);
        glh_WallTextureHasHoles(r);
      }
      const int32_t pa = W_CheckNumForName("S_PA", 0);
      gltexture_t* p = glh_SetupLumpPatch(pa, true);
      for (int32_t v = 0; v < GLTEX_VARIANTS; v++) glh_BindPatch(p, v);
      // A flat is named by its lump number and by its flat number, which are looked up separately.
      // It is then bound with -1 and with ripple phase 5.
      gltexture_t* f = glh_SetupFlat(W_CheckNumForName("F_PA", 0), true, glbuild::R_CheckFlatNumForName("F_PA"));
      glh_BindFlat(f, -1);
      glh_BindFlat(f, 5);
    }
  };
}
