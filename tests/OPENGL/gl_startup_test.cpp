// The OpenGL program's D_AddFile and screen-size rules, without a context:
// GL calls go to the recording back end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_startup.h"
#include "OPENGL/gl_window.h"
#include "game/d_main.h"
#include "play/p_glnodes.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

std::vector<std::string> FileList() {
  std::vector<std::string> out;
  for (int32_t i = 0; wadfiles && i < wadfiles->Count(); i++) out.push_back(wadfiles->Strings(i));
  return out;
}

class GLAddFile : public ::testing::Test {
 protected:
  void SetUp() override {
    delete wadfiles;
    wadfiles = nullptr;
    saved = autoloadgwafiles;
    autoloadgwafiles = true;
    // No node builder: a WAD without a node file stays alone.
    nodebuilder = dir.file("no-such-builder");
  }
  void TearDown() override {
    delete wadfiles;
    wadfiles = nullptr;
    autoloadgwafiles = saved;
    nodebuilder.clear();
  }
  testsupport::TempDir dir;
  bool saved = true;
};

TEST_F(GLAddFile, WadsBringTheirNodeFiles) {
  const std::string maps = dir.write("MAPS.WAD", "PWAD");
  dir.write("MAPS.GWA", "PWAD");
  const std::string lower = dir.write("maps2.wad", "PWAD");
  dir.write("maps2.gwa", "PWAD");  // found as maps2.GWA in any case
  const std::string alone = dir.write("alone.wad", "PWAD");
  const std::string pack = dir.write("mod.pk3", "PK");
  dir.write("mod.GWA", "PWAD");
  GL_AddFile(maps);
  GL_AddFile(maps);  // a second time: nothing
  GL_AddFile(dir.file("maps.wad"));  // the same name in other case: nothing
  GL_AddFile(lower);
  GL_AddFile(alone);
  GL_AddFile(pack);
  GL_AddFile("");
  GL_AddFile(ZORV_DATA_WAD);
  const std::string base = maps.substr(0, maps.size() - 3);
  EXPECT_EQ(FileList(), (std::vector<std::string>{maps, base + "GWA", lower, dir.file("maps2.GWA"), alone, pack,
                                                  ZORV_DATA_WAD}));
}

TEST_F(GLAddFile, WithoutAutoloadWadsComeAlone) {
  autoloadgwafiles = false;
  const std::string maps = dir.write("MAPS.WAD", "PWAD");
  dir.write("MAPS.GWA", "PWAD");
  GL_AddFile(maps);
  EXPECT_EQ(FileList(), std::vector<std::string>{maps});
}

// The node builder runs only for a WAD whose directory holds a map; a WAD
// of pictures or sounds, or a file that is no WAD, gets no node file and no
// message about one.
TEST_F(GLAddFile, OnlyWadsWithMapsGetNodesBuilt) {
  const std::string maps =
      testsupport::WadBuilder().marker("E1M1").lump("things", "").lump("LINEDEFS", "").save(dir, "maps.wad");
  const std::string pictures = testsupport::WadBuilder().lump("PLAYPAL", "x").lump("THINGS", "").save(dir, "pics.wad");
  const std::string damaged = dir.write("damaged.wad", std::string("PWAD\x05\0\0\0\xff\xff\0\0", 12));
  const std::string text = dir.write("text.wad", "not a WAD at all");
  const struct {
    std::string file;
    bool maps;
  } cases[] = {{maps, true}, {pictures, false}, {damaged, false}, {text, false}, {dir.file("missing.wad"), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(ND_WadHoldsMaps(c.file), c.maps) << c.file;
    PrintCapture out;
    GL_AddFile(c.file);
    const std::string printed = out.take();
    EXPECT_EQ(printed.find("Building GL-Friendly nodes") != std::string::npos, c.maps) << c.file << printed;
    if (!c.maps) {
      EXPECT_EQ(printed.find("glh_BuildNodes"), std::string::npos) << c.file << printed;
    }
  }
}

// The screen-size rules; without a window only the settings change.
class GLResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    GL_UseRecorder(rec);
    savedw = gl_screenwidth;
    savedh = gl_screenheight;
    gl_screenwidth = 640;
    gl_screenheight = 480;
  }
  void TearDown() override {
    gl_screenwidth = savedw;
    gl_screenheight = savedh;
    GL_UseNullDriver();
  }
  glrecorder_t rec;
  int32_t savedw = 0, savedh = 0;
};

TEST_F(GLResolution, SizesAreHeldToTheLimits) {
  const struct {
    int32_t w, h, wantw, wanth;
    bool changed;
  } cases[] = {
      {5000, 5000, 4096, 3072, true}, {321, 199, 320, 200, true}, {1000, 1200, 1000, 1000, true},
      {641, 481, 640, 480, false},    {640, 480, 640, 480, false}, {100, 100, 320, 200, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    gl_screenwidth = 640;
    gl_screenheight = 480;
    EXPECT_EQ(GL_SetResolution(c.w, c.h, false), c.changed);
    EXPECT_EQ(gl_screenwidth, c.wantw);
    EXPECT_EQ(gl_screenheight, c.wanth);
  }
  EXPECT_TRUE(GL_SetResolution(640, 480, true));  // forced: rebuilt at the same size
}

// A size request and a display reset in one pass: the size first, then the
// reset, whose projection has the new proportions.
TEST_F(GLResolution, PendingRequestsApplyOncePerPassSizeFirst) {
  GL_RequestResolution(800, 400);
  GL_RequestDisplayReset();
  EXPECT_TRUE(GL_ResolutionPending());
  EXPECT_TRUE(GL_DisplayResetPending());
  GL_ApplyPendingResolution();
  EXPECT_FALSE(GL_ResolutionPending());
  EXPECT_FALSE(GL_DisplayResetPending());
  EXPECT_EQ(gl_screenwidth, 800);
  EXPECT_EQ(gl_screenheight, 400);
  const auto perspective = rec.Calls("gluPerspective");
  ASSERT_EQ(perspective.size(), 1u);
  EXPECT_EQ(perspective[0]->args, (std::vector<double>{45.0, 2.0, 1.0, 100.0}));
  rec.Clear();
  GL_ApplyPendingResolution();  // nothing pending: nothing happens
  EXPECT_TRUE(rec.calls.empty());
}

// The 2D block holds the screen texture: 1024 wide (512 below a 1024-wide
// window), a power of two high in the window's proportions.
TEST(GLScreenBlock, TheBlockHoldsTheScreenTexture) {
  const struct {
    int32_t w, h, texw, texh;
  } cases[] = {{640, 480, 512, 512}, {1024, 768, 1024, 1024}, {4096, 3072, 1024, 1024}, {1920, 1080, 1024, 1024},
               {1000, 1000, 512, 512}, {320, 200, 512, 512}};
  for (const auto& c : cases) {
    int32_t tw = 0, th = 0;
    GL_ScreenTextureSize(c.w, c.h, tw, th);
    EXPECT_EQ(tw, c.texw) << c.w << "x" << c.h;
    EXPECT_EQ(th, c.texh) << c.w << "x" << c.h;
    EXPECT_GE(GL_ScreenBlockBytes(tw, th), std::max(tw, th) * std::max(tw, th) * 4);
    EXPECT_GE(GL_ScreenBlockBytes(tw, th), GL_SCREENBLOCKSIZE);
  }
  EXPECT_EQ(GL_ScreenBlockBytes(4096, 4096), 4096 * 4096 * 4);
}

}  // namespace
