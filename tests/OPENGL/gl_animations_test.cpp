#include <gtest/gtest.h>

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "OPENGL/gl_animations.h"
#include "play/p_anims.h"
#include "play/p_spec.h"
#include "play/p_rendererhooks.h"
#include "resources/w_wad.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

// The OpenGL program's entries take the animation steps: its tables follow
// the ANIMDEFS frames while play's default entries see nothing.
class GLAnimations : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WadBuilder wad;
    testsupport::AddMapResources(wad, {"FLAT1", "FLAT2", "FLAT3"}, {"TEX1", "TEX2"});
    wad.lump("ANIMDEFS",
             "flat FLAT1 pic 1 tics 2 pic 3 tics 1\r\n"
             "texture TEX1 pic 2 tics 3 pic 1 tics 3\r\n"
             "flat FLAT2 pic 1 tics 1 pic 50 tics 1\r\n");  // past the flats: not shown
    files.Add(wad.save(dir, "gl.wad"));
    W_InitMultipleFiles(&files);
    P_ResetRendererHooks();
    GL_ResetTranslations();
    GL_RegisterPlayHooks();
    P_InitFTAnims();
  }
  void TearDown() override {
    ftanims.clear();
    animframes.clear();
    GL_ResetTranslations();
    P_ResetRendererHooks();
    W_ShutDown();
    for (int32_t i = 0; i < files.Count(); i++) delete static_cast<TKStream*>(files.GetObject(i));
    files.Clear();
  }
  testsupport::TempDir dir;
  TKStringList files;
};

TEST_F(GLAnimations, TheProgramsTablesFollowTheFrames) {
  const int32_t flat1 = rendererhooks.R_FlatNumForName("FLAT1"), flat2 = rendererhooks.R_FlatNumForName("FLAT2");
  const int32_t flat3 = rendererhooks.R_FlatNumForName("FLAT3");
  const int32_t tex1 = rendererhooks.R_TextureNumForName("TEX1"), tex2 = rendererhooks.R_TextureNumForName("TEX2");
  ASSERT_EQ(ftanims.size(), 3u);
  // Tic by tic: FLAT1 shows FLAT1 for 2 tics, then FLAT3 for 1; TEX1 shows
  // TEX2 for 3, then itself for 3.
  struct Expect {
    int32_t flat1, tex1;
  };
  const Expect want[] = {{flat1, tex2}, {flat1, tex2}, {flat3, tex2}, {flat1, tex1}, {flat1, tex1}, {flat3, tex1},
                         {flat1, tex2}};
  for (size_t t = 0; t < std::size(want); t++) {
    P_UpdateAnimDefs();
    EXPECT_EQ(GL_FlatTranslation(flat1), want[t].flat1) << t;
    EXPECT_EQ(GL_TextureTranslation(tex1), want[t].tex1) << t;
    EXPECT_EQ(GL_FlatTranslation(flat2), flat2) << t;
    // Play's own default entries were replaced.
    EXPECT_EQ(P_DefaultFlatTranslation(flat1), flat1) << t;
    EXPECT_EQ(P_DefaultTextureTranslation(tex1), tex1) << t;
  }
  EXPECT_EQ(GL_FlatTranslation(-1), -1);
  EXPECT_EQ(GL_TextureTranslation(1000), 1000);
}

}  // namespace
