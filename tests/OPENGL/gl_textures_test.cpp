// The texture manager on the recording back end: record sizes and kinds,
// the pictures it builds (patches, tall patches, skies, flats, colour
// variants, ripple phases), binding, the filter modes, the free events with
// no texture name left behind, and external images replacing pictures.
#include "OPENGL/gl_textures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "Base/c_cmds.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "OPENGL/gl_animations.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_data.h"
#include "OPENGL/gl_external.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_rmain.h"
#include "OPENGL/gl_sprites.h"
#include "OPENGL/gl_state.h"
#include "OPENGL/gl_surfacetex.h"
#include "OPENGL/gl_view.h"
#include "play/p_rendererhooks.h"
#include "resources/t_main.h"
#include "resources/v_palette.h"
#include "resources/v_pictures.h"
#include "resources/v_video.h"
#include "resources/w_sprite.h"
#include "resources/w_wad.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_streams.h"
#include "support/capture.h"
#include "support/images.h"
#include "support/pictures.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

// The pixels of every upload, by the texture bound at the time.
struct uploaded_t {
  // Lets a test tie a picture to the name stored in a record.
  GLuint texture;
  int32_t width, height;
  bool mipmaps;
  // Four bytes per texel, row by row; empty when the upload passed no pixels.
  std::vector<uint8_t> rgba;
};
// Grows through a whole test, so a picture built twice appears twice. SetUp() empties it.
std::vector<uploaded_t> uploads;
// The recorder's own upload functions, which the wrappers in SetUp() call on to. They and the
// recorder pointer stand at file scope because a lambda without a capture cannot reach the
// fixture.
decltype(gl.TexImage2D) rectex = nullptr;
decltype(gl.gluBuild2DMipmaps) recmip = nullptr;
glrecorder_t* recorder = nullptr;

// Copies the pixels, as the caller may reuse or free its buffer after the upload. It takes them to
// be RGBA bytes, so a 64 x 128 picture is 32768 bytes.
void Keep(GLsizei w, GLsizei h, const void* p, bool mip) {
  uploaded_t u{recorder->BoundTexture(), w, h, mip, {}};
  if (p) u.rgba.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size_t(w) * size_t(h) * 4);
  uploads.push_back(std::move(u));
}

// Palette of RendererLumps: entry i is (i, i, i) but entry 1 is red.
uint32_t Grey(int i) { return i == 1 ? 0xFF0000FFu : 0xFF000000u | uint32_t(i) * 0x010101u; }

// The renderer's lumps with more flats inside the flat markers and other
// lumps before them.
LumpList WithFlats(const LumpList& flats, const LumpList& others = {}) {
  // The flats go in directly behind F_START. Lumps given in others are handed to
  // RendererLumpsWith(), which is also how tests replace PNAMES or TEXTURE1.
  LumpList out;
  for (const auto& l : RendererLumpsWith(others)) {
    out.push_back(l);
    if (l.first == "F_START") out.insert(out.end(), flats.begin(), flats.end());
  }
  return out;
}

// The copy avoids reading a 32-bit value from a byte buffer through a cast pointer. Coordinates
// are not checked, so they must lie inside the picture uploaded, padding included.
uint32_t Texel(const uploaded_t& u, int x, int y) {
  uint32_t c;
  std::memcpy(&c, &u.rgba[(size_t(y) * size_t(u.width) + size_t(x)) * 4], 4);
  return c;  // bytes r, g, b, a: 0xAABBGGRR
}

// Tests the texture manager from lump to upload. Load() starts a small WAD, a set-up function
// makes a record with sizes and kind, and the first bind builds the picture and uploads it. Two
// wrapped GL functions copy every upload to uploads, while rec keeps the calls and binds. Most
// checks therefore read the record, the last upload or the count of live names.
class GLTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    recorder = &rec;
    // Saved after the recorder is installed and before the wrappers go in. The other way round, a
    // wrapper would call itself without end.
    rectex = gl.TexImage2D;
    recmip = gl.gluBuild2DMipmaps;
    gl.TexImage2D = [](GLenum t, GLint l, GLint f, GLsizei w, GLsizei h, GLint b, GLenum fm, GLenum ty,
                       const GLvoid* p) {
      rectex(t, l, f, w, h, b, fm, ty, p);
      Keep(w, h, p, false);
    };
    gl.gluBuild2DMipmaps = [](GLenum t, GLint c, GLint w, GLint h, GLenum f, GLenum ty, const void* p) -> GLint {
      const GLint r = recmip(t, c, w, h, f, ty, p);
      Keep(w, h, p, true);
      return r;
    };
    uploads.clear();
    // Saved before Filter(1) below, because setting a mode also rewrites gl_tex_filter.
    saved = {glh_maxtexturesize, gl_tex_filter, useexternaltextures, glh_texformat};
    glh_maxtexturesize = 2048;
    glh_texformat = GL_RGBA;
    useexternaltextures = false;
    // No texture number is negative, so no wall is taken for the sky unless a test names one.
    glbuild::skytexture = -1;
    // Mode 1 is linear without mipmaps, where buffers are rounded up to powers of two. Tests that
    // want mipmaps choose mode 5.
    Filter(1);
    GL_RegisterPlayHooks();
  }
  void TearDown() override {
    // Textures go first, while the recorder still receives the deletions; the null driver comes
    // last, as rec is about to be destroyed.
    glh_ShutDownTextures();
    glh_UnregisterTextureManager();
    glbuild::R_FreeMemory();
    W_ShutDownSpriteLumpCache();
    V_ShutDownPaletteRGB();
    P_ResetRendererHooks();
    GL_ResetTranslations();
    glh_maxtexturesize = saved.max;
    gl_tex_filter = saved.filter;
    useexternaltextures = saved.external;
    glh_texformat = saved.format;
    // Back to the pak reader, so later lookups do not ask the pictures in memory.
    T_TextureStreamOpener = T_OpenPakTexture;
    memorypictures.clear();
    memorypicturesasked.clear();
    GL_UseNullDriver();
  }
  void Filter(int32_t mode) {
    PrintCapture quiet;
    glh_SetTextureFilter(mode);
  }
  // Starts the WAD and builds the renderer's data from it. What was printed is kept in warnings,
  // less the one line about missing colormap extensions that most of these WADs bring about, so a
  // test can demand an empty string.
  void Load(const LumpList& lumps) {
    env.Start(lumps);
    PrintCapture quiet;
    glbuild::R_InitData();
    // R_Init builds the translation tables a few steps later.
    glbuild::R_InitTranslationsTables();
    warnings = quiet.take();
    const std::string nocr = "Colormap extensions not found, using default translations\r\n";
    const size_t at = warnings.find(nocr);
    if (at != std::string::npos) warnings.erase(at, nocr.size());
  }
  // Names generated and not deleted, from the calls recorded.
  int32_t LiveNames() const {
    // The first argument of both calls is the number of names. The sum runs over all calls
    // recorded, so rec.Clear() may only come when no name is live; otherwise later deletions take
    // the count below zero.
    int32_t n = 0;
    for (const glreccall_t* c : rec.Calls("GenTextures")) n += int32_t(c->args[0]);
    for (const glreccall_t* c : rec.Calls("DeleteTextures")) n -= int32_t(c->args[0]);
    return n;
  }
  // There must have been an upload. A bind that finds its texture already built adds none, and
  // then this is still the picture of an earlier bind.
  const uploaded_t& LastUpload() const { return uploads.back(); }
  int32_t Lump(const char* name) { return W_CheckNumForName(name, 0); }

  struct {
    int32_t max;
    std::string filter;
    bool external;
    GLenum format;
  } saved;
  glrecorder_t rec;
  TempDir dir;
  // Built from dir, so it has to be declared after it: members are constructed in the order they
  // stand.
  LumpEnv env{dir};
  std::string warnings;
};

// Sizes round up, with 1 as the least, even for zero and negative input. The maximum wins over
// rounding: 300 gives 256, not 512.
TEST_F(GLTexturesTest, PowerOfTwoSizesStopAtTheMaximum) {
  glh_maxtexturesize = 256;
  for (const auto& [n, p] : std::vector<std::pair<int, int>>{{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {64, 64},
                                                              {65, 128}, {256, 256}, {300, 256}})
    EXPECT_EQ(glh_PowerOfTwoSize(n), p) << n;
}

TEST_F(GLTexturesTest, WallRecordSizesAndKindsFollowTheFilterAndTheMaximum) {
  // WIDE is 300 texels wide, more than the maximum of 256 set below. The third number of each
  // patch entry is its index in PNAMES, so WIDE uses patch 1.
  Load(RendererLumpsWith({{"PNAMES", PnamesLump({"WALL1", "WIDE"})},
                          {"TEXTURE1", TextureLump({{"STARTAN", 64, 128, {{0, 0, 0}}},
                                                    {"WIDE", 300, 72, {{0, 0, 1}}}})},
                          {"WIDE", SolidPatchLump(300, 72, 5)}}));
  ASSERT_EQ(warnings, "");
  // Lowered before the set-up, since the record's sizes are worked out there.
  glh_maxtexturesize = 256;
  const int32_t wide = glbuild::R_CheckTextureNumForName("WIDE");
  ASSERT_EQ(wide, 2);  // TEXTURE1's entries count from 1
  // Texture 0 and a number past the last one both give no record.
  EXPECT_EQ(glh_SetupWallTexture(0, true), nullptr);
  EXPECT_EQ(glh_SetupWallTexture(99, true), nullptr);
  {
    PrintCapture cap;
    gltexture_t* t = glh_SetupWallTexture(wide, false);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(cap.take().find("WIDE"), std::string::npos);  // not refused silently
    // Without mipmaps a picture wider than the maximum is not built. The record still exists and
    // says so through its kind, and binding it binds texture 0.
    EXPECT_EQ(t->kind, GLTEX_TOOBIG);
    EXPECT_EQ(t->usedwidth, 256);
    EXPECT_EQ(t->bufferwidth, 256);
    EXPECT_EQ(t->usedheight, 72);
    // 72 rows round up to 128, so the picture fills 72 / 128 = 0.5625 of its buffer.
    EXPECT_EQ(t->bufferheight, 128);
    EXPECT_FLOAT_EQ(t->heightfraction, 72.0f / 128.0f);
    glh_BindWallTexture(t);
    EXPECT_EQ(rec.BoundTexture(), 0u);
    EXPECT_TRUE(uploads.empty());
  }
  // A record keeps its first set-up, so it has to be freed before the new filter mode can show.
  glh_FreeWallTextures();
  Filter(5);
  gltexture_t* t = glh_SetupWallTexture(wide, true);
  EXPECT_EQ(t->kind, GLTEX_WALL);
  EXPECT_EQ(t->usedwidth, 256);
  EXPECT_EQ(t->bufferwidth, 300);  // GLU scales mipmapped pictures itself
  EXPECT_EQ(t->buffersize, 300 * 72 * 4);
  glh_BindWallTexture(t);
  ASSERT_EQ(rec.Count("gluBuild2DMipmaps"), 1);
  EXPECT_TRUE(LastUpload().mipmaps);
  EXPECT_EQ(LastUpload().width, 300);
  // The far corner shows that the full 300 x 72 picture was handed over and nothing was cut at
  // 256.
  EXPECT_EQ(Texel(LastUpload(), 299, 71), Grey(5));
  // Set up once: later arguments change nothing.
  EXPECT_EQ(glh_SetupWallTexture(wide, false), t);
  EXPECT_EQ(t->mipmap, 1);
}

// The renderer's data start with the light-boost table (registered by the
// scene's lights), made in full before the light texture's first use.
TEST_F(GLTexturesTest, TheDataStartWithTheLightBoostTable) {
  // Registering the light boost changes process-wide hooks. They are put back straight after
  // Load(), before the assertion that could leave the test.
  const glbuild::gldatahooks_t saveddata = glbuild::gldatahooks;
  const glrendererparts_t savedparts = glrendererparts;
  GL_RegisterLightBoost();
  EXPECT_NE(glrendererparts.RegisterCommands, nullptr);
  // Any table from before is dropped, so the one checked below was made by Load().
  glbuild::R_ShutDownLightBoost();
  Load(RendererLumps());
  glbuild::gldatahooks = saveddata;
  glrendererparts = savedparts;
  ASSERT_NE(glbuild::lightboosttable, nullptr);
  // Row 64 is lit where (j - 128)^2 <= 128^2 - 64^2: columns 18..238; its
  // middle lies 64 from the centre (255 - 128 = 127).
  EXPECT_EQ(glbuild::lightboostfirstcolumn[64], 18);
  // 238 - 18 + 1 = 221 columns.
  EXPECT_EQ(glbuild::lightboostcolumns[64], 221);
  // 0x10000 is the base that every unlit column holds, as column 17 does below; this lit one adds
  // 127 * 192 = 24384 to it.
  EXPECT_EQ(glbuild::lightboosttable[64 * 256 + 128], 127 * 192 + 0x10000);
  EXPECT_EQ(glbuild::lightboosttable[64 * 256 + 17], 0x10000);
  glbuild::R_ShutDownLightBoost();
}

TEST_F(GLTexturesTest, TheWallsAndFlatsReachTheManagerThroughTheirSeam) {
  // 16384 bytes are 128 x 128 texels, and FLATINFO gives the flat the matching size code.
  Load(WithFlats({{"F_BIG", std::string(16384, '\x21')}}, {{"FLATINFO", "flat F_BIG size 128"}}));
  gltexture_t* wall = glh_SurfaceWallTexture(1);
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall, glh_GetWallTextureRecord(1));
  EXPECT_EQ(glh_SurfaceWallTexture(0), nullptr);
  const glsurfacesize_t size = glh_SurfaceSize(wall);
  // For a wall the source is the texture number; for the flat below it is the lump number.
  EXPECT_EQ(size.source, 1);
  EXPECT_EQ(size.width, 64);
  EXPECT_EQ(size.height, 128);
  EXPECT_EQ(size.realwidth, 64);
  // The flat number given is the one shown: its own lump and size code.
  const int32_t big = glbuild::R_FlatNumForName("F_BIG");
  gltexture_t* flat = glh_SurfaceFlat(big);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(glh_SurfaceSize(flat).source, Lump("F_BIG"));
  // 64 / 128: the scale compares the ordinary side of 64 with this flat's size.
  EXPECT_FLOAT_EQ(glh_SurfaceSize(flat).scale, 0.5f);
  EXPECT_EQ(glh_SurfaceSize(flat).width, 128);
  glh_SurfaceBindFlat(flat, 4);
  // Each ripple phase has a name of its own in ripplenames, while a wall's picture goes into
  // names[11], the untranslated variant.
  EXPECT_EQ(rec.BoundTexture(), flat->ripplenames[4]);
  glh_SurfaceBindWall(wall);
  EXPECT_EQ(rec.BoundTexture(), wall->names[11]);
  glh_SurfaceMakeSky(wall);
  // The same record is changed in place; no new one is made.
  EXPECT_EQ(wall->kind, GLTEX_SKY);
  glbuild::skytexture = 1;
  EXPECT_EQ(glh_SurfaceSkyTexture(), 1);
}

TEST_F(GLTexturesTest, RepeatedBindsCallGlBindTextureOnce) {
  Load(RendererLumps());
  gltexture_t* wall = glh_SetupWallTexture(1, true);
  ASSERT_NE(wall, nullptr);
  glh_BindWallTexture(wall);
  const size_t binds = rec.binds.size();
  glh_BindWallTexture(wall);
  EXPECT_EQ(rec.binds.size(), binds);
  // Makes the manager forget what is bound, so the next bind must reach GL again. The picture
  // itself is kept, which is why there is still a single upload.
  glh_ResetBoundTexture();
  glh_BindWallTexture(wall);
  EXPECT_EQ(rec.binds.size(), binds + 1);
  EXPECT_EQ(rec.Count("TexImage2D"), 1);  // built once

  gltexture_t* sprite = glh_SetupLumpPatch(Lump("PLAYA1"), true);
  ASSERT_NE(sprite, nullptr);
  rec.binds.clear();
  // Variants 11 and 12 take turns, so no bind repeats the one before and all four reach GL.
  for (int i = 0; i < 4; i++) glh_BindPatch(sprite, i % 2 ? 12 : 11);
  EXPECT_EQ(rec.binds.size(), 4u);
  EXPECT_NE(sprite->names[11], sprite->names[12]);
  // One upload for the wall and one for each of the two sprite variants; the later binds reuse
  // them.
  EXPECT_EQ(rec.Count("TexImage2D"), 3);
}

TEST_F(GLTexturesTest, ALumpSetUpAsAPatchBindsNothingAsAFlat) {
  Load(RendererLumps());
  gltexture_t* p = glh_SetupLumpPatch(Lump("WALL1"), false);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, GLTEX_PATCH);
  // Records are found by lump number, and the first set-up decides the kind. Asking for the same
  // lump as a flat returns the patch record unchanged.
  EXPECT_EQ(glh_SetupFlat(Lump("WALL1"), true, -1), p);  // set up already
  glh_BindFlat(p, -1);
  EXPECT_EQ(rec.BoundTexture(), 0u);
  EXPECT_TRUE(uploads.empty());
  glh_BindWallTexture(nullptr);
  EXPECT_EQ(rec.BoundTexture(), 0u);
  // Texture 0 is bound by now, so null records must cause no further bind.
  const size_t binds = rec.binds.size();
  glh_BindPatch(nullptr, 11);
  glh_BindFlat(nullptr, 3);
  EXPECT_EQ(rec.binds.size(), binds);
  // The numbers just outside the directory at either end.
  EXPECT_EQ(glh_SetupLumpPatch(-1, true), nullptr);
  EXPECT_EQ(glh_SetupLumpPatch(W_NumLumps(), true), nullptr);
}

TEST_F(GLTexturesTest, FlatSidesComeFromTheLumpLengthAndShortLumpsArePadded) {
  std::string big(16384, '\x21');
  // A different last byte, so the corner texel shows that the lump was read to its end.
  big[16383] = '\x22';
  Load(WithFlats({{"F_A", std::string(4096, '\x10')},
                  {"F_B", std::string(4100, '\x11')},
                  {"F_C", big},
                  {"F_SHORT", std::string(1000, '\x12')},
                  {"F_ODD", std::string(10000, '\x13')}}));
  ASSERT_EQ(warnings, "");
  struct row {
    const char* name;
    int side, pow2;
  };
  // The side is the whole square root of the length, but at least 64. Thus 4100 bytes give 64 with
  // four bytes left over, 10000 give 100 in a buffer of 128, and 1000 give 64 with the rest filled
  // in.
  for (const row& r : std::vector<row>{{"F_A", 64, 64}, {"F_B", 64, 64}, {"F_C", 128, 128}, {"F_SHORT", 64, 64},
                                       {"F_ODD", 100, 128}}) {
    gltexture_t* t = glh_SetupFlat(Lump(r.name), false, -1);
    ASSERT_NE(t, nullptr) << r.name;
    EXPECT_EQ(t->kind, GLTEX_FLAT) << r.name;
    EXPECT_EQ(t->realwidth, r.side) << r.name;
    EXPECT_EQ(t->realheight, r.side) << r.name;
    EXPECT_EQ(t->bufferwidth, r.pow2) << r.name;
  }
  glh_BindFlat(glh_GetLumpTextureRecord(Lump("F_C")), -1);
  EXPECT_EQ(LastUpload().width, 128);
  EXPECT_EQ(Texel(LastUpload(), 127, 127), Grey(0x22));
  glh_BindFlat(glh_GetLumpTextureRecord(Lump("F_SHORT")), -1);
  // Byte 999 is the last of the lump: 15 * 64 + 39, so column 39 of row 15. The texel to its right
  // is the first of the padding.
  EXPECT_EQ(Texel(LastUpload(), 999 % 64, 999 / 64), Grey(0x12));
  EXPECT_EQ(Texel(LastUpload(), 1000 % 64, 1000 / 64), Grey(0));  // past the lump: colour 0, opaque
  EXPECT_EQ(Texel(LastUpload(), 63, 63), Grey(0));
}

TEST_F(GLTexturesTest, FlatScaleFollowsTheSizeCodeOfTheFlatShown) {
  Load(WithFlats({{"F_BIG", std::string(16384, '\x21')}}, {{"FLATINFO", "flat F_BIG size 128"}}));
  ASSERT_EQ(warnings, "");
  const int32_t big = glbuild::R_FlatNumForName("F_BIG");
  const int32_t floor = glbuild::R_FlatNumForName("FLOOR1");
  ASSERT_GE(big, 0);
  // The last argument is the flat number shown, and its size code sets the scale. The -1 used in
  // other tests names no flat.
  EXPECT_FLOAT_EQ(glh_SetupFlat(Lump("F_BIG"), true, big)->scale, 0.5f);
  EXPECT_FLOAT_EQ(glh_SetupFlat(Lump("FLOOR1"), true, floor)->scale, 1.0f);
  // The scale is fixed at set-up, so the old record would hide the effect of the translation.
  glh_FreeLumpTextures();
  // An animation that shows F_BIG in FLOOR1's place takes F_BIG's size.
  rendererhooks.R_SetFlatTranslation(floor, big);
  EXPECT_EQ(glbuild::R_GetFlatLump(floor), Lump("F_BIG"));
  // The lump set up is still FLOOR1's own, yet the scale is 0.5: it follows the translated flat
  // and not the lump's length.
  EXPECT_FLOAT_EQ(glh_SetupFlat(Lump("FLOOR1"), true, floor)->scale, 0.5f);
}

TEST_F(GLTexturesTest, PatchesAreDrawnAtTheirOffsetsWithTallPatchDeltas) {
  // Column 0: a post at 10 (3 texels) then one with delta 5 (not above 10):
  // the second starts at 10 + 5 = 15. Column 1: rising deltas are absolute.
  const std::string tall = PatchLump(2, 40, {{{10, "\3\3\3"}, {5, "\4\4"}}, {{2, "\5"}, {20, "\6"}}}, 7, 30);
  Load(RendererLumpsWith({{"S_TALL", tall}}));
  gltexture_t* t = glh_SetupLumpPatch(Lump("S_TALL"), true);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->leftoffset, 7);
  EXPECT_EQ(t->topoffset, 30);
  EXPECT_EQ(t->realheight, 40);
  // 40 rows round up to 64; the real height stays 40 in the record.
  EXPECT_EQ(t->bufferheight, 64);
  glh_BindPatch(t, 11);
  const uploaded_t& u = LastUpload();
  EXPECT_EQ(Texel(u, 0, 10), Grey(3));
  // Row 14 lies below the first post, which covers 10 to 12. Such a gap is zero in all four bytes,
  // alpha included.
  EXPECT_EQ(Texel(u, 0, 14), 0u);  // transparent between the posts
  EXPECT_EQ(Texel(u, 0, 15), Grey(4));
  EXPECT_EQ(Texel(u, 0, 16), Grey(4));
  EXPECT_EQ(Texel(u, 1, 2), Grey(5));
  EXPECT_EQ(Texel(u, 1, 20), Grey(6));
  EXPECT_EQ(Texel(u, 1, 22), 0u);
  // Patches clamp; walls and flats repeat.
  bool clamped = false;
  for (const glreccall_t* c : rec.Calls("TexParameteri"))
    clamped = clamped || (c->args[1] == GL_TEXTURE_WRAP_S && c->args[2] == GL_CLAMP);
  EXPECT_TRUE(clamped);
}

TEST_F(GLTexturesTest, ASkyOfOnePatchIsDrawnAtTheOrigin) {
  // SKY1 places its single 8 x 8 patch at row 40. SKY2 has the same patch there and a second one
  // at column 8, so it keeps its origins even as a sky candidate.
  Load(RendererLumpsWith({{"PNAMES", PnamesLump({"WALL1", "SKYP"})},
                          {"TEXTURE1", TextureLump({{"STARTAN", 64, 128, {{0, 0, 0}}},
                                                    {"SKY1", 16, 64, {{0, 40, 1}}},
                                                    {"SKY2", 16, 64, {{0, 40, 1}, {8, 0, 1}}}})},
                          {"SKYP", SolidPatchLump(8, 8, 9)}}));
  // Has to be set before the texture is built, as the origin is chosen then.
  glbuild::skytexture = glbuild::R_CheckTextureNumForName("SKY1");
  glh_BindWallTexture(glh_SetupWallTexture(glbuild::skytexture, false));
  EXPECT_EQ(Texel(LastUpload(), 0, 0), Grey(9));
  // The patch is 8 rows high and now starts at row 0, so its old place is empty.
  EXPECT_EQ(Texel(LastUpload(), 0, 40), 0u);
  // Not the sky, or two patches: origins kept.
  glh_BindWallTexture(glh_SetupWallTexture(glbuild::R_CheckTextureNumForName("SKY2"), false));
  EXPECT_EQ(Texel(LastUpload(), 0, 0), 0u);
  EXPECT_EQ(Texel(LastUpload(), 0, 40), Grey(9));
  EXPECT_EQ(Texel(LastUpload(), 8, 0), Grey(9));
  glbuild::skytexture = -1;
  // SKY1 was built as a sky and would be reused. Freed, it is built again as an ordinary wall,
  // with the patch back at row 40.
  glh_FreeWallTextures();
  glh_BindWallTexture(glh_SetupWallTexture(glbuild::R_CheckTextureNumForName("SKY1"), false));
  EXPECT_EQ(Texel(LastUpload(), 0, 40), Grey(9));
}

TEST_F(GLTexturesTest, ColourVariantsTranslateThePicture) {
  // A sprite of the green ramp 112..127 and index 200; colour range 3 maps
  // 200 to 5.
  std::string texels;
  // 16 ramp texels and then index 200, which makes the 17 rows of S_RAMP.
  for (int i = 112; i <= 127; i++) texels += char(i);
  texels += char(200);
  std::vector<std::vector<fixturepost_t>> cols(1, {{0, texels}});
  std::string range(256, '\0');
  for (int i = 0; i < 256; i++) range[size_t(i)] = char(i == 200 ? 5 : i);
  LumpList changes = {{"S_RAMP", PatchLump(1, 17, cols)}, {"CR_START", ""}};
  // Eleven translation tables, CR0 to CR10. All but CR3 map each index to itself, so a variant
  // that used the wrong table would show in row 16.
  for (int t = 0; t < 11; t++) {
    std::string ident(256, '\0');
    for (int i = 0; i < 256; i++) ident[size_t(i)] = char(i);
    changes.push_back({"CR" + std::to_string(t), t == 3 ? range : ident});
  }
  Load(RendererLumpsWith(changes));
  gltexture_t* t = glh_SetupLumpPatch(Lump("S_RAMP"), true);
  // Variants 0 to 10 use the CR tables and 11 is the plain picture. 12, 13 and 14 move the ramp
  // from 112 to 96, 64 and 32 and leave index 200 alone.
  for (int v = 0; v < 15; v++) {
    glh_BindPatch(t, v);
    const uploaded_t& u = LastUpload();
    const int base = v == 12 ? 96 : v == 13 ? 64 : v == 14 ? 32 : 112;
    for (int i = 0; i < 16; i++) EXPECT_EQ(Texel(u, 0, i), Grey(base + i)) << "variant " << v << " row " << i;
    EXPECT_EQ(Texel(u, 0, 16), Grey(v == 3 ? 5 : 200)) << "variant " << v;
  }
  for (int v = 0; v < 15; v++) EXPECT_NE(t->names[v], 0u);
  // Variants do not replace one another: all 15 names stay live together.
  EXPECT_EQ(LiveNames(), 15);
}

TEST_F(GLTexturesTest, RipplePhasesShiftAtMostFourTexelsPer64) {
  // A flat whose texel (x, y) holds x + 64 y (mod 256) in its red channel;
  // each warped texel must come from within the bound.
  for (const int side : {64, 128}) {
    // Four texels for a side of 64 and eight for 128, so the warp looks the same on both.
    const int bound = side / 16;
    std::vector<uint8_t> buf(size_t(side) * side * 4), ref;
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        uint8_t* p = &buf[(size_t(y) * side + x) * 4];
        // Red holds the column and green the row, so each warped texel tells where it was taken
        // from.
        p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 0, p[3] = 255;
      }
    ref = buf;
    // Phase -1 is the flat at rest, and the buffer must come back byte for byte.
    glh_WarpTextureBuffer(buf.data(), side, side, -1, 4);
    EXPECT_EQ(buf, ref);
    glh_WarpTextureBuffer(buf.data(), side, side, 5, 4);
    EXPECT_NE(buf, ref);
    int maxdx = 0, maxdy = 0;
    for (int y = 0; y < side; y++)
      for (int x = 0; x < side; x++) {
        const uint8_t* p = &buf[(size_t(y) * side + x) * 4];
        int dx = std::abs(int(p[0]) - x), dy = std::abs(int(p[1]) - y);
        // The warp wraps at the edges, so the shorter way round counts: on a side of 64, column 0
        // filled from column 62 has moved 64 - 62 = 2 texels, not 62.
        dx = std::min(dx, side - dx), dy = std::min(dy, side - dy);
        maxdx = std::max(maxdx, dx), maxdy = std::max(maxdy, dy);
      }
    EXPECT_LE(maxdx, bound) << side;
    EXPECT_LE(maxdy, bound) << side;
    EXPECT_GE(maxdx, bound - 1) << side;  // the full amplitude is reached
  }
}

TEST_F(GLTexturesTest, RipplePhasesAreTexturesOfTheirOwn) {
  Load(RendererLumps());
  gltexture_t* t = glh_SetupFlat(Lump("FLOOR1"), false, 0);
  // The 32 phases and the picture at rest bound after them make 33 names, all live at once. The
  // manager's own count has to agree with the calls recorded.
  for (int phase = 0; phase < 32; phase++) glh_BindFlat(t, phase);
  glh_BindFlat(t, -1);
  for (int phase = 0; phase < 32; phase++) EXPECT_NE(t->ripplenames[phase], 0u);
  EXPECT_NE(t->names[11], 0u);
  EXPECT_EQ(LiveNames(), 33);
  EXPECT_EQ(glh_CountTextureNames(), 33);
}

TEST_F(GLTexturesTest, FilterNamesMatchInAnyCase) {
  struct row {
    const char* text;
    int mode;
  };
  // A name that is not one of the six modes, the empty one included, falls back to mode 1,
  // GL_LINEAR.
  for (const row& r : std::vector<row>{{"gl_linear_mipmap_linear", 5},
                                       {"GL_NEAREST", 0},
                                       {"GL_LINEAR", 1},
                                       {"Gl_Nearest_Mipmap_Nearest", 3},
                                       {"gl_linear_mipmap_nearest", 2},
                                       {"GL_NEAREST_MIPMAP_LINEAR", 4},
                                       {"trilinear", 1},
                                       {"", 1}}) {
    gl_tex_filter = r.text;
    EXPECT_EQ(glh_TextureFilterFromSetting(), r.mode) << r.text;
  }
  gl_tex_filter = "gl_linear_mipmap_linear";
  EXPECT_EQ(glh_TextureFilterFromSetting(), 5);
  // Reading the setting also rewrites it in its standard spelling.
  EXPECT_EQ(gl_tex_filter, "GL_LINEAR_MIPMAP_LINEAR");
  PrintCapture cap;
  // Pictures without mipmaps cannot use a mipmap filter, so each mipmap mode goes with a plain
  // one; mode 4 pairs with GL_NEAREST.
  glh_SetTextureFilter(4);
  EXPECT_EQ(cap.take(),
            "Using GL_NEAREST for normal textures.\r\nUsing GL_NEAREST_MIPMAP_LINEAR for mipmap textures.\r\n");
  EXPECT_EQ(gl_tex_filter, "GL_NEAREST_MIPMAP_LINEAR");
  EXPECT_TRUE(glh_MipmapsOn());
  EXPECT_EQ(glh_MipmapFilter(), GLenum(GL_NEAREST_MIPMAP_LINEAR));
  // Out of range, so linear without mipmaps is taken. The text below is the new line alone, as
  // take() hands out only what came since the last call.
  glh_SetTextureFilter(9);
  EXPECT_EQ(cap.take(), "Using GL_LINEAR for textures.\r\n");
  EXPECT_FALSE(glh_MipmapsOn());
}

TEST_F(GLTexturesTest, EveryFreeEventDeletesEveryNameAndTexturesAreRebuilt) {
  Load(RendererLumps());
  // Makes one name for the wall, two for the flat (at rest and phase 7) and two for the sprite
  // variants. Counting the five both ways first shows that each event has something to free.
  auto bindall = [&] {
    glh_BindWallTexture(glh_SetupWallTexture(1, true));
    gltexture_t* f = glh_SetupFlat(Lump("FLOOR1"), true, 0);
    glh_BindFlat(f, -1);
    glh_BindFlat(f, 7);
    glh_BindPatch(glh_SetupLumpPatch(Lump("PLAYA1"), true), 11);
    glh_BindPatch(glh_SetupLumpPatch(Lump("PLAYA1"), true), 13);
    EXPECT_EQ(glh_CountTextureNames(), 5);
    EXPECT_EQ(LiveNames(), 5);
  };
  const std::map<std::string, std::function<void()>> events = {
      {"level set-up",
       [] {
         glh_FreeWallTextures();
         glh_FreeLumpTextures();
       }},
      {"filter change", [] { glh_ChangeTextureFilter((glh_TextureFilterMode() + 1) % 6); }},
      {"clearcache", [] { C_ExecuteCmd("clearcache"); }},
      {"32bittexturepaletteeffects",
       [] {
         // Switched twice, so the setting ends as it began and the events that follow run under
         // the same conditions.
         GL_CmdTexturePaletteEffects(use32bittexturepaletteeffects ? "0" : "1");
         GL_CmdTexturePaletteEffects(use32bittexturepaletteeffects ? "0" : "1");
       }},
  };
  for (const auto& [name, event] : events) {
    bindall();
    PrintCapture quiet;
    event();
    EXPECT_EQ(LiveNames(), 0) << name;
    EXPECT_EQ(glh_CountTextureNames(), 0) << name;
    // Names alone are not enough: the old record must be gone too, or a later set-up would return
    // it with its former sizes.
    EXPECT_EQ(glh_GetWallTextureRecord(1)->kind, GLTEX_NONE) << name;  // a new record
  }
  // Run apart from the other events because the line it prints is checked as well.
  bindall();
  PrintCapture quiet;
  C_ExecuteCmd("cleartexturecache");
  EXPECT_EQ(quiet.take(), "Texture cache clear\r\n");
  EXPECT_EQ(LiveNames(), 0);
}

TEST_F(GLTexturesTest, LumpsAddedAfterTheTableWasMadeGetRecordsAndAreFreed) {
  Load(RendererLumps());
  // This first set-up makes the manager's table, sized for the lumps there are now.
  gltexture_t* first = glh_SetupLumpPatch(Lump("PLAYA1"), true);
  ASSERT_NE(first, nullptr);
  // The directory grows (a map rebuilt at run time, say) after the table
  // was made.
  const int32_t before = W_NumLumps();
  LumpList more = RendererLumps();
  for (int i = 0; i < 20; i++) more.push_back({"EXTRA" + std::to_string(i), SolidPatchLump(4, 4, 3)});
  // Starts a longer directory without shutting the textures down, so the table is still the
  // shorter one.
  env.Start(more);
  ASSERT_GT(W_NumLumps(), before);
  // The last lump lies beyond the table's first size, so the table has to grow to give it a
  // record.
  gltexture_t* late = glh_SetupLumpPatch(W_NumLumps() - 1, true);
  ASSERT_NE(late, nullptr);
  glh_BindPatch(late, 11);
  EXPECT_EQ(Texel(LastUpload(), 3, 3), Grey(3));
  // Freeing must cover the added records too, not just those the table began with.
  glh_FreeLumpTextures();
  EXPECT_EQ(LiveNames(), 0);
}

// The first argument is the image's width and the second the texture's: 256 / 64 gives 4, while
// 100 / 64 counts as 1 and a smaller image also gives 1. For 1024 on 64 the ratio is 16, but with
// a maximum of 256 it is halved to 8 and then 4, as 4 * 64 = 256 fits.
TEST_F(GLTexturesTest, ExternalMagnificationTable) {
  EXPECT_EQ(glh_ExternalMagnification(256, 64, 64, 2048), 4);
  EXPECT_EQ(glh_ExternalMagnification(100, 64, 64, 2048), 1);
  EXPECT_EQ(glh_ExternalMagnification(48, 64, 48, 2048), 1);
  EXPECT_EQ(glh_ExternalMagnification(1024, 64, 64, 256), 4);  // halved until it fits
  EXPECT_EQ(glh_ExternalMagnification(192, 64, 64, 2048), 4);  // ratio 3: doubled past it
  EXPECT_EQ(glh_ExternalMagnification(64, 64, 0, 2048), 1);    // no height: nothing divided
}

// Colours are written 0xRRGGBB. Colour type 2 is plain RGB, three bytes per pixel with no alpha.
// The top left pixel has its own colour, so a test can check it apart from the rest.
PngSpec Png(int w, int h, uint32_t colour, uint32_t corner) {
  PngSpec s;
  s.width = w, s.height = h, s.colortype = 2;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t c = x == 0 && y == 0 ? corner : colour;
      s.pixels.push_back(uint8_t(c >> 16)), s.pixels.push_back(uint8_t(c >> 8)), s.pixels.push_back(uint8_t(c));
    }
  return s;
}

// A TGA keeps pure black (the PNG reader makes it near-black).
std::string Tga(int w, int h, uint32_t colour, uint32_t corner) {
  std::vector<uint32_t> px(size_t(w) * size_t(h), colour);
  px[0] = corner;
  return TgaImage(w, h, px);
}

std::string PngText(const PngSpec& s) {
  const std::vector<uint8_t> b = EncodePng(s);
  // Built from a range, because PNG data hold zero bytes that would end a C string early.
  return std::string(b.begin(), b.end());
}

// A surface is opaque once its picture is bound and every texel of what
// was uploaded has full alpha: a hole, or the padding of a picture not
// mipmapped up to a power of two, makes it see-through, as does an
// external image (not looked into).
TEST_F(GLTexturesTest, SurfacesAreOpaqueOnlyWhenEveryTexelUploadedHasFullAlpha) {
  // FULL is covered completely. HOLED is 64 wide with a 32-wide patch, so its right half is empty.
  // LOWWALL is covered too but only 48 rows high.
  Load(WithFlats({{"F_FULL", std::string(4096, '\x21')}},
                 {{"PNAMES", PnamesLump({"WALL1", "FULL", "HALF", "LOW"})},
                  {"TEXTURE1", TextureLump({{"STARTAN", 64, 128, {{0, 0, 0}}},
                                            {"FULL", 64, 64, {{0, 0, 1}}},
                                            {"HOLED", 64, 64, {{0, 0, 2}}},
                                            {"LOWWALL", 64, 48, {{0, 0, 3}}}})},
                  {"FULL", SolidPatchLump(64, 64, 4)},
                  {"HALF", SolidPatchLump(32, 64, 4)},
                  {"LOW", SolidPatchLump(64, 48, 4)}}));
  ASSERT_EQ(warnings, "");
  struct row {
    const char* texture;
    int32_t filter;  // 1 no mipmaps, 5 mipmaps
    bool opaque;
  };
  // LOWWALL shows the effect of padding: in mode 1 it goes up as 64 x 64 with rows 48 to 63 zero,
  // in mode 5 as 64 x 48 with every texel filled.
  for (const row& r : {row{"FULL", 1, true}, row{"HOLED", 1, false}, row{"LOWWALL", 1, false},
                       row{"LOWWALL", 5, true}, row{"FULL", 5, true}}) {
    SCOPED_TRACE(std::string(r.texture) + " filter " + std::to_string(r.filter));
    // Each row needs a new record, as one already built would keep its old answer.
    glh_FreeWallTextures();
    Filter(r.filter);
    gltexture_t* t = glh_SurfaceWallTexture(glbuild::R_CheckTextureNumForName(r.texture));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(glh_SurfaceSize(t).opaque);  // nothing uploaded yet
    glh_SurfaceBindWall(t);
    EXPECT_EQ(glh_SurfaceSize(t).opaque, r.opaque);
  }
  gltexture_t* flat = glh_SurfaceFlat(glbuild::R_FlatNumForName("F_FULL"));
  ASSERT_NE(flat, nullptr);
  glh_SurfaceBindFlat(flat, -1);
  EXPECT_TRUE(glh_SurfaceSize(flat).opaque);
  // A ripple only moves texels about within the flat, so a full flat stays opaque in every phase.
  glh_SurfaceBindFlat(flat, 7);
  EXPECT_TRUE(glh_SurfaceSize(flat).opaque);

  // The same full picture from an external image: see-through.
  glh_FreeWallTextures();
  Filter(1);
  T_Init();
  useexternaltextures = true;
  T_TextureStreamOpener = MemoryPictureOpener;
  memorypictures = {{"FULL.PNG", PngText(Png(64, 64, 0x708090, 0x708090))}};
  PrintCapture cap;
  gltexture_t* external = glh_SurfaceWallTexture(glbuild::R_CheckTextureNumForName("FULL"));
  glh_SurfaceBindWall(external);
  // First makes sure that the image and not the patch was uploaded: 0x708090 has red 0x70, which
  // is the lowest byte here.
  ASSERT_EQ(Texel(LastUpload(), 5, 5), 0xFF908070u);
  EXPECT_FALSE(glh_SurfaceSize(external).opaque);
  T_ShutDown();
}

TEST_F(GLTexturesTest, ExternalImagesReplaceWallsAndFlats) {
  Load(RendererLumpsWith({{"PNAMES", PnamesLump({"WALL1", "LOW"})},
                          {"TEXTURE1", TextureLump({{"STARTAN", 64, 128, {{0, 0, 0}}},
                                                    {"LOWWALL", 64, 48, {{0, 0, 1}}}})},
                          {"LOW", SolidPatchLump(64, 48, 4)}}));
  T_Init();
  useexternaltextures = true;
  T_TextureStreamOpener = MemoryPictureOpener;
  // Three cases: an image four times the wall's size, a flat with one black texel, and a wall
  // image whose height is no power of two.
  memorypictures = {{"STARTAN.PNG", PngText(Png(256, 512, 0x102030, 0x102030))},
                    {"FLOOR1.TGA", Tga(64, 64, 0x405060, 0x000000)},
                    {"LOWWALL.PNG", PngText(Png(64, 48, 0x708090, 0x708090))}};
  PrintCapture cap;
  // 256 x 512 on 64 x 128: ratio 4, uploaded as 256 x 512.
  glh_BindWallTexture(glh_SetupWallTexture(1, false));
  EXPECT_EQ(LastUpload().width, 256);
  EXPECT_EQ(LastUpload().height, 512);
  // Image colours are written with red highest and read back with red lowest, so 0x102030 turns
  // into 0x302010 under full alpha.
  EXPECT_EQ(Texel(LastUpload(), 5, 5), 0xFF302010u);
  // A flat replacement is opaque and pure black becomes (1, 1, 1).
  gltexture_t* f = glh_SetupFlat(Lump("FLOOR1"), false, 0);
  glh_BindFlat(f, -1);
  EXPECT_EQ(Texel(LastUpload(), 0, 0), 0xFF010101u);
  EXPECT_EQ(Texel(LastUpload(), 1, 0), 0xFF605040u);
  // Each ripple phase is looked up and warped too.
  glh_BindFlat(f, 3);
  EXPECT_EQ(LastUpload().texture, f->ripplenames[3]);
  // 64 x 48 without mipmaps: buffer 64 x 64 with the last rows zero.
  glh_BindWallTexture(glh_SetupWallTexture(2, false));
  EXPECT_EQ(LastUpload().height, 64);
  // Row 47 is the image's last and row 48 the first of the padding.
  EXPECT_EQ(Texel(LastUpload(), 10, 47), 0xFF908070u);
  EXPECT_EQ(Texel(LastUpload(), 10, 48), 0u);
  EXPECT_NE(cap.take().find("Found external texture STARTAN.PNG"), std::string::npos);
  // Patches in other variants are never replaced.
  memorypicturesasked.clear();
  // Variant 12 is a translated one. The list of files asked for was emptied just before, so any
  // lookup by this bind would show.
  glh_BindPatch(glh_SetupLumpPatch(Lump("PLAYA1"), true), 12);
  EXPECT_TRUE(memorypicturesasked.empty());
  T_ShutDown();
}

// A full-screen picture whose true-colour image exists shows the image
// (opaque, stretched over the 2D screen) in place of its patch; each lump's
// image is looked for once, found or not, and two names of one lump share
// it.
TEST_F(GLTexturesTest, AFullScreenPictureShowsItsTrueColourImageLookedForOnce) {
  Load(RendererLumpsWith({{"TITLEPIC", SolidPatchLump(320, 200, 4)}, {"CREDIT", SolidPatchLump(320, 200, 4)}}));
  T_Init();
  useexternaltextures = true;
  T_TextureStreamOpener = MemoryPictureOpener;
  memorypictures = {{"TITLEPIC.PNG", PngText(Png(64, 40, 0x405060, 0x405060))}};
  // The 2D screen's state is global and SetUp() does not save it, so this test puts it back
  // itself.
  const screen_t savedscreen = screens[0];
  uint32_t* const saved32 = screen32;
  const bool savedmode = videomode32, savedstretch = intermissionstretch;
  // 16 x 10 makes the 160 pixels of frame.
  screens[0].width = 16, screens[0].height = 10;
  std::vector<uint32_t> frame(160, 0);
  screen32 = frame.data();
  videomode32 = true;
  // The picture is to cover the whole screen, as the check of each pixel below expects.
  intermissionstretch = false;
  v_stretchedalpha = 255;
  size_t asked = 0;
  for (int pass = 0; pass < 2; pass++) {
    std::fill(frame.begin(), frame.end(), 0u);
    V_DrawFullScreenPatchName("TITLEPIC");
    for (const uint32_t p : frame) ASSERT_EQ(p, 0xFF405060u) << pass;
    // Noted after the first pass. If the second pass asked for the file again, the count would be
    // higher at the end.
    if (pass == 0) asked = memorypicturesasked.size();
  }
  EXPECT_GT(asked, 0u);
  EXPECT_EQ(memorypicturesasked.size(), asked);
  // Names are matched in any case, so both spellings lead to the same slot.
  EXPECT_EQ(V_ExternalImageSlot("titlepic"), V_ExternalImageSlot("TITLEPIC"));
  // No image: false, and the second time nothing is looked up.
  EXPECT_FALSE(V_DrawExternalImage("CREDIT", frame.data()));
  asked = memorypicturesasked.size();
  EXPECT_FALSE(V_DrawExternalImage("CREDIT", frame.data()));
  EXPECT_EQ(memorypicturesasked.size(), asked);
  // A negative slot is refused and nothing is drawn.
  EXPECT_FALSE(V_DrawExternalImageSlot(-1, frame.data()));
  T_ShutDown();
  screens[0] = savedscreen;
  screen32 = saved32;
  videomode32 = savedmode;
  intermissionstretch = savedstretch;
  v_stretchedalpha = 0;
}

TEST_F(GLTexturesTest, WithoutExternalTexturesNoFileIsLookedUpAndABadImageWarnsOnce) {
  Load(RendererLumps());
  T_Init();
  T_TextureStreamOpener = MemoryPictureOpener;
  // Begins like a PNG, but what follows is no image, so the file is found and then fails to load.
  memorypictures = {{"FLOOR1.PNG", "\x89PNG broken"}};
  glh_BindWallTexture(glh_SetupWallTexture(1, false));
  // Checked before external textures are switched on: the opener is in place, yet nobody asked it.
  EXPECT_TRUE(memorypicturesasked.empty());
  useexternaltextures = true;
  PrintCapture cap;
  gltexture_t* f = glh_SetupFlat(Lump("FLOOR1"), false, 0);
  // Five binds build five pictures, and each of them would take the image if it could be read.
  for (int phase = -1; phase < 4; phase++) glh_BindFlat(f, phase);
  const std::string said = cap.take();
  EXPECT_NE(said.find("FLOOR1.PNG"), std::string::npos) << said;
  // The first and the last mention are at the same place, so there is exactly one.
  EXPECT_EQ(said.find("FLOOR1.PNG"), said.rfind("FLOOR1.PNG")) << said;  // once
  // The lump picture is used.
  EXPECT_EQ(Texel(LastUpload(), 0, 0), Grey(0x20));
  T_ShutDown();
}

TEST_F(GLTexturesTest, DamagedPatchesAreReadOnlyAsFarAsTheyGo) {
  // A column offset past the end, a post longer than the lump, and a
  // header claiming more columns than the lump holds.
  std::string bad = PatchLump(2, 8, {{{0, "\7\7\7\7"}}, {{0, "\6\6"}}});
  std::string pastend = bad;
  // A patch has an 8-byte header and then 4 bytes of offset per column, so column 1's starts at
  // byte 12. The value 127 points past this small lump.
  pastend[12] = char(0x7f);  // column 1's offset
  // Takes away the end of column 1, so its post claims texels that are not there.
  std::string cut = bad.substr(0, bad.size() - 4);
  std::string wide = bad;
  // 100 columns would need 8 + 400 bytes for header and offsets alone, more than the whole lump
  // has.
  wide[0] = char(100);
  Load(RendererLumpsWith({{"S_PAST", pastend}, {"S_CUT", cut}, {"S_WIDE", wide}, {"S_TINY", "abc"}}));
  glh_BindPatch(glh_SetupLumpPatch(Lump("S_PAST"), true), 11);
  // Column 0 is sound and is still drawn; the column with the bad offset stays transparent.
  EXPECT_EQ(Texel(LastUpload(), 0, 3), Grey(7));
  EXPECT_EQ(Texel(LastUpload(), 1, 0), 0u);
  glh_BindPatch(glh_SetupLumpPatch(Lump("S_CUT"), true), 11);
  EXPECT_EQ(Texel(LastUpload(), 0, 0), Grey(7));
  // When the header or the offsets do not fit in the lump there is nothing to draw, so no record
  // is given at all.
  EXPECT_EQ(glh_SetupLumpPatch(Lump("S_WIDE"), true), nullptr);
  EXPECT_EQ(glh_SetupLumpPatch(Lump("S_TINY"), true), nullptr);
}

// Every wall texture, flat and sprite frame of the loaded WAD set up and
// bound; what did not become a texture, by name.
std::vector<std::string> EveryPictureBound() {
  std::vector<std::string> missing;
  // Starts at 1, as texture 0 has no record.
  for (int32_t t = 1; t < glbuild::numtextures; t++) {
    gltexture_t* r = glh_SetupWallTexture(t, true);
    // Binding comes before the check and accepts a null record, so a failed set-up is listed by
    // name instead of ending the run.
    glh_BindWallTexture(r);
    if (!r || r->kind != GLTEX_WALL || !r->names[GLTEX_PLAIN]) missing.push_back(glbuild::R_TextureName(t));
  }
  for (int32_t f = 0; f < glbuild::numflats; f++) {
    gltexture_t* r = glh_SetupFlat(glbuild::R_GetFlatLump(f), true, f);
    glh_BindFlat(r, -1);
    // One ripple phase stands for the others, as variant 13 does below for the translated sprites.
    glh_BindFlat(r, 9);
    if (!r || r->kind != GLTEX_FLAT || !r->names[GLTEX_PLAIN] || !r->ripplenames[9])
      missing.push_back(glbuild::R_FlatNameForNum(f));
  }
  // The last sprite lump is included.
  for (int32_t l = glbuild::firstspritelump; l <= glbuild::lastspritelump; l++) {
    const std::string name = char8tostring(W_GetNameForNum(l));
    if (W_LumpLength(l) == 0) continue;  // markers
    gltexture_t* r = glh_SetupLumpPatch(l, true);
    glh_BindPatch(r, 11);
    glh_BindPatch(r, 13);
    if (!r || r->kind != GLTEX_PATCH || !r->names[11] || !r->names[13]) missing.push_back(name);
  }
  return missing;
}

TEST_F(GLTexturesTest, EveryPictureOfAClassicWadBecomesATextureWithoutAWarning) {
  // Chosen before loading, so the pictures go through the mipmap path, with no rounding up.
  Filter(5);
  Load(WithFlats({{"F_64", std::string(4096, '\x10')},
                  {"F_128", std::string(16384, '\x11')},
                  {"F_SHORT", std::string(2000, '\x12')}},
                 {{"PNAMES", PnamesLump({"WALL1", "TALLP"})},
                  {"TEXTURE1", TextureLump({{"STARTAN", 64, 128, {{0, 0, 0}}},
                                            {"TALLTEX", 8, 300, {{0, 0, 1}, {4, 20, 0}}}})},
                  {"TALLP", PatchLump(2, 300, {{{0, std::string(250, '\3')}, {200, std::string(50, '\4')}}})}}));
  PrintCapture cap;
  EXPECT_EQ(EveryPictureBound(), std::vector<std::string>{});
  // Loading and drawing are checked apart: this is what the binds printed, and warnings holds what
  // Load() printed.
  EXPECT_EQ(cap.take().find("Warning"), std::string::npos);
  EXPECT_EQ(warnings.find("Warning"), std::string::npos) << warnings;
  // No name was made that the manager has lost track of.
  EXPECT_EQ(LiveNames(), glh_CountTextureNames());
}

// The light texture is made again with the filters of a new mode, and the
// textures' shut-down deletes it with the rest.
TEST_F(GLTexturesTest, TheLightTextureFollowsAFilterChangeAndGoesAtShutDown) {
  Load(RendererLumps());
  glh_BindLightTexture();
  const gltexture_t* first = glh_LightTexture();
  ASSERT_NE(first, nullptr);
  Filter(1);  // the mode it has: kept
  EXPECT_EQ(glh_LightTexture(), first);
  // A different mode drops the light texture at once; it is only made again at the next bind.
  Filter(0);
  EXPECT_EQ(glh_LightTexture(), nullptr);
  // All names have been deleted by now, so LiveNames() can start again from zero, and only the new
  // texture's parameters are looked at below.
  rec.Clear();
  glh_BindLightTexture();
  ASSERT_NE(glh_LightTexture(), nullptr);
  bool nearest = false;
  for (const glreccall_t* c : rec.Calls("TexParameteri"))
    if (c->args[1] == GL_TEXTURE_MIN_FILTER) nearest = c->args[2] == double(glh_TextureFilter());
  EXPECT_TRUE(nearest);
  glh_ShutDownTextures();
  EXPECT_EQ(glh_LightTexture(), nullptr);
  EXPECT_EQ(LiveNames(), 0);
}

TEST_F(GLTexturesTest, StretchedImagesAreOpaqueOnTheOpenGLScreen) {
  Load(RendererLumps());
  TTexture image;
  image.SetBytesPerPixel(4);
  image.ScaleTo(2, 2);
  // The top byte of each pixel is zero, so the alpha of 255 found later has to come from the
  // drawing and not from the image.
  const uint32_t px[4] = {0x00112233, 0x00445566, 0x00778899, 0x00000000};
  for (int y = 0; y < 2; y++) image.WritePixels(0, y, 32, px + 2 * y, 2);
  // Screen 0's size (no pixels are needed: the frame is the test's).
  const screen_t savedscreen = screens[0];
  screens[0].width = 16, screens[0].height = 10;
  const int32_t w = V_GetScreenWidth(0), h = V_GetScreenHeight(0);
  std::vector<uint32_t> frame(size_t(w) * size_t(h), 0);
  V_DrawTextureStretched32(&image, frame.data());
  // Put back before the checks, since a failed ASSERT leaves the test at once.
  screens[0] = savedscreen;
  for (const uint32_t p : frame) ASSERT_EQ(p >> 24, 255u);
  // The first pixel shows the image's top left texel and the last one its bottom right, which is
  // black.
  EXPECT_EQ(frame[0] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(frame.back() & 0xFFFFFF, 0u);
  v_stretchedalpha = 0;
}

#ifdef ZORV_SAMPLE_WAD
// Built only when a sample WAD is named at compile time. It loads that file through its own list
// instead of env, so it must also shut the WAD code down and delete the streams itself, in that
// order.
TEST_F(GLTexturesTest, EveryPictureOfTheSampleDataSetBecomesATextureWithoutAWarning) {
  TKStringList files;
  files.Add(ZORV_SAMPLE_WAD);
  {
    PrintCapture quiet;
    ASSERT_GT(W_InitMultipleFiles(&files), 0);
    glbuild::R_InitData();
    // R_Init builds the translation tables a few steps later.
    glbuild::R_InitTranslationsTables();
    warnings = quiet.take();
  }
  EXPECT_EQ(warnings.find("Warning"), std::string::npos) << warnings;
  // Without these two checks an empty data set would pass, as there would be nothing to miss.
  EXPECT_GT(glbuild::numtextures, 1);
  EXPECT_GT(glbuild::numflats, 0);
  PrintCapture cap;
  EXPECT_EQ(EveryPictureBound(), std::vector<std::string>{});
  const std::string said = cap.take();
  EXPECT_EQ(said.find("Warning"), std::string::npos) << said;
  // After a full set of pictures, one call has to free walls, flats and sprites alike.
  glh_FreeAllTextures();
  EXPECT_EQ(LiveNames(), 0);
  W_ShutDown();
  for (int32_t i = 0; i < files.Count(); i++) delete static_cast<TKStream*>(files.GetObject(i));
}
#endif

}  // namespace
