// Polygon models on the recording back end: the hashed frame list, MD2
// files, model scripts, recorded models, library models and MODELDEF.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "OPENGL/gl_api.h"
#include "OPENGL/gl_dllmodel.h"
#include "OPENGL/gl_hashlist.h"
#include "OPENGL/gl_md2.h"
#include "OPENGL/gl_models.h"
#include "OPENGL/gl_modelscript.h"
#include "OPENGL/gl_phmodel.h"
#include "OPENGL/gl_lights.h"
#include "OPENGL/gl_scene.h"
#include "OPENGL/gl_sprites.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_states.h"
#include "play/p_mobj_h.h"
#include "renderer/r_dynamiclights.h"
#include "resources/w_pak.h"
#include "scripting/psi_compiler.h"
#include "resources/w_wad.h"
#include "support/capture.h"
#include "support/models.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

// ---- the hashed number list and TextToInt64 --------------------------------------

TEST(GLHashNumberList, FindsByCacheByHalvingAndAfterSort) {
  TKHashNumberList l;
  EXPECT_EQ(l.IndexOf(0), -1);  // the zero cache entry names index 0, not below the count
  l.Add(3), l.Add(8), l.Add(20);
  EXPECT_TRUE(l.Ordered());
  EXPECT_EQ(l.IndexOf(8), 1);
  EXPECT_EQ(l.IndexOf(9), -1);
  TKHashNumberList b;
  b.Add(5), b.Add(2053);  // one bucket
  EXPECT_EQ(b.IndexOf(5), 0);
  EXPECT_EQ(b.IndexOf(2053), 1);
  TKHashNumberList u;
  for (int32_t v : {40, 10, 30, 20, 2058}) u.Add(v);
  for (int32_t v : {40, 10, 30, 20, 2058}) EXPECT_GE(u.IndexOf(v), 0) << v;
  u.Sort();
  EXPECT_TRUE(u.Ordered());
  for (int32_t i = 0; i < u.Count(); i++) EXPECT_EQ(u.IndexOf(u.Get(i)), i);
  EXPECT_EQ(u.Get(0), 10);
  u.Clear();
  EXPECT_EQ(u.IndexOf(10), -1);
}

// Every new frame is a miss before it is added: a miss answered by a scan
// makes a list of n frames cost n^2 / 2 reads (5 x 10^9 at 100,000).
TEST(GLHashNumberList, MissesAreAnsweredFromTheIndex) {
  struct Case {
    const char* order;
    int32_t first, step;
  };
  const int32_t n = 100000;
  for (const Case& c : {Case{"ascending", 0, 1}, Case{"descending", n, -1}, Case{"one bucket", 0, 2048}}) {
    TKHashNumberList l;
    for (int32_t i = 0; i < n; i++) {
      const int32_t v = c.first + i * c.step;
      ASSERT_EQ(l.IndexOf(v), -1) << c.order << " " << v;
      l.Add(v);
    }
    EXPECT_LT(l.Probes(), 4 * int64_t(n)) << c.order;
    l.Sort();
    EXPECT_EQ(l.Get(0), std::min(c.first, c.first + (n - 1) * c.step)) << c.order;
    for (int32_t i : {0, n / 2, n - 1}) EXPECT_EQ(l.IndexOf(l.Get(i)), i) << c.order;
    EXPECT_EQ(l.IndexOf(-7), -1);
    EXPECT_LT(l.Probes(), 8 * int64_t(n)) << c.order;
  }
  // Changes that bypass Put (through the base class too) are seen.
  TKHashNumberList d;
  for (int32_t v : {5, 6, 7, 6}) d.Add(v);
  EXPECT_EQ(d.Get(d.IndexOf(6)), 6);  // either of its two places
  static_cast<TKNumberList&>(d).Delete(0);  // 6, 7, 6
  EXPECT_EQ(d.IndexOf(5), -1);
  EXPECT_EQ(d.IndexOf(7), 1);
  d.Put(1, 9);  // 6, 9, 6
  EXPECT_EQ(d.IndexOf(7), -1);
  EXPECT_EQ(d.IndexOf(9), 1);
  static_cast<TKNumberList&>(d).FastClear();
  d.Add(7);
  EXPECT_EQ(d.IndexOf(7), 0);
  EXPECT_EQ(d.IndexOf(6), -1);
}

TEST(GLTextToInt64, Table) {
  const std::pair<const char*, int32_t> cases[] = {
      {"0x1F", 31}, {"#12", 12}, {"#$FF", 255}, {"0xFFFFFFFF", -1}, {"4294967295", -1},
      {"-0x10", -16}, {"12abc", 0}, {"", 0}, {"$10", 16}, {" 7", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInt64(c.first), c.second) << c.first;
  EXPECT_EQ(glh_Tan(0), 0);
  EXPECT_NEAR(double(glh_Tan(0.5L)), 0.5463, 1e-3);
}

// ---- MD2 --------------------------------------------------------------------------

class GLModelsRec : public testing::Test {
 protected:
  void SetUp() override { GL_UseRecorder(rec); }
  void TearDown() override { GL_UseNullDriver(); }
  glrecorder_t rec;
};

TEST_F(GLModelsRec, Md2FrameGroups) {
  TMD2Model m("T.MD2", Md2File(Md2Triangle({"STAND01", "STAND02", "ATTACKA", "ATTACKB", "RUN1", "PAINA", "   "})),
              0, 0, 0, 1, 1, 1);
  EXPECT_EQ(m.FrameCount(), 7);
  ASSERT_EQ(m.GroupCount(), 5);
  EXPECT_EQ(m.FrameName(0), "STAND");
  EXPECT_EQ(m.StartFrameByName("stand"), 0);
  EXPECT_EQ(m.EndFrameByName("STAND"), 1);
  EXPECT_EQ(m.StartFrameByName("ATTACK"), 2);
  EXPECT_EQ(m.EndFrameByName("ATTACK"), 3);
  EXPECT_EQ(m.StartFrameByName("RU"), 4);
  EXPECT_EQ(m.StartFrameByName("PAIN"), 5);
  EXPECT_EQ(m.FrameNameIndex(""), 4);  // a blank name is a group of its own
  EXPECT_EQ(m.StartFrame(9), -1);
  EXPECT_EQ(m.FrameName(-1), "");
}

TEST_F(GLModelsRec, Md2CornersReversedAxesReorderedAndScaled) {
  Md2Spec s = Md2Triangle({"A0"});
  s.frames[0].scale[0] = 2;       // file x
  s.frames[0].translate[1] = 3;   // file y
  TMD2Model m("T.MD2", Md2File(s), 128, 0, 0, 1, 1, 1);
  ASSERT_EQ(m.CornerCount(), 3);
  // Corners in the order third, second, first; GL axes (file y, z, x).
  const float* c = m.Corners(0);
  EXPECT_FLOAT_EQ(c[0], 13.0f / 128);          // vertex 2: y 10 + 3
  EXPECT_FLOAT_EQ(c[2], 0.0f / 128 + 1.0f);     // x 0 * 2, offset 128 map units
  EXPECT_FLOAT_EQ(c[5], 20.0f / 128 + 1.0f);    // vertex 1: x 10 * 2
  EXPECT_FLOAT_EQ(m.TexCoords()[1], 1.0f);      // vertex 2's t 64 / 64
  EXPECT_FLOAT_EQ(m.TexCoords()[2], 0.5f);      // vertex 1's s 32 / 64
}

TEST_F(GLModelsRec, Md2BlendFractions) {
  TMD2Model m("T.MD2", Md2File(Md2Triangle({"A0", "A1"})), 0, 0, 0, 1, 1, 1);
  m.Draw(0, 1, 0.005f);  // frame 0 from its new list
  EXPECT_EQ(rec.Count("NewList"), 1);
  EXPECT_NE(m.DisplayList(0), 0u);
  m.Draw(0, 1, 0.995f);  // frame 1 from its list
  EXPECT_EQ(rec.Count("NewList"), 2);
  EXPECT_NE(m.DisplayList(1), 0u);
  rec.Clear();
  m.Draw(0, 1, 0.5f);    // immediate: no list made, the corners halfway
  EXPECT_EQ(rec.Count("NewList"), 0);
  EXPECT_EQ(rec.Count("CallList"), 0);
  ASSERT_EQ(rec.vertices.size(), 3u);
  EXPECT_FLOAT_EQ(rec.vertices[0].z, 0.5f / 128);
  rec.Clear();
  m.Draw(1, -1, 0.5f);   // no target: frame 1 from its list
  m.Draw(0, 0, 0.5f);
  EXPECT_EQ(rec.Count("CallList"), 2);
  EXPECT_EQ(rec.Count("Begin"), 0);
  m.DrawSimple(7);       // outside the model: nothing
  EXPECT_EQ(rec.Count("CallList"), 2);
}

TEST_F(GLModelsRec, Md2BadFilesAreFatalAndNamed) {
  Md2Spec bad = Md2Triangle({"A0"});
  bad.magic = 0x12345678;
  EXPECT_EQ(FatalMessageOf([&] { TMD2Model("B.MD2", Md2File(bad), 0, 0, 0, 1, 1, 1); }),
            "TMD2Model.Create(): Invalid MD2 model magic (305419896)!");
  Md2Spec index = Md2Triangle({"A0"});
  index.triangles[0][1] = 7;
  EXPECT_EQ(FatalMessageOf([&] { TMD2Model("I.MD2", Md2File(index), 0, 0, 0, 1, 1, 1); }),
            "TMD2Model.Create(): Invalid MD2 model I.MD2: triangle 0 names vertex 7 of 3");
  Md2Spec skin = Md2Triangle({"A0"});
  skin.skinwidth = 0;
  EXPECT_NE(FatalMessageOf([&] { TMD2Model("S.MD2", Md2File(skin), 0, 0, 0, 1, 1, 1); }).find("S.MD2: skin size 0x64"),
            std::string::npos);
  const std::string whole = Md2File(Md2Triangle({"A0", "A1"}));
  for (size_t cut : {size_t(10), size_t(70), whole.size() - 1})
    EXPECT_NE(FatalMessageOf([&] { TMD2Model("C.MD2", whole.substr(0, cut), 0, 0, 0, 1, 1, 1); }).find("C.MD2"),
              std::string::npos)
        << cut;
}

// 20,000 triangles and 20,000 frames of one vertex fit in 1.1 MB and would
// decode to about 14 GB: the model is refused from its header's counts,
// before anything is decoded, and a limit that fits it takes it.
TEST_F(GLModelsRec, Md2OverTheDecodedLimitIsRefused) {
  Md2Spec big;
  big.texcoords = {{0, 0}};
  big.triangles.assign(20000, {0, 0, 0, 0, 0, 0});
  big.frames.assign(20000, Md2Frame{"F", {{0, 0, 0}}});
  const std::string file = Md2File(big);
  ASSERT_LT(file.size(), size_t(1200000));
  EXPECT_EQ(FatalMessageOf([&] { TMD2Model("BIG.MD2", file, 0, 0, 0, 1, 1, 1); }),
            "TMD2Model.Create(): Invalid MD2 model BIG.MD2: 20000 frames of 20000 triangles take 13733 MB, more "
            "than gl_maxmodelmegabytes (256 MB)");
  // At a limit of 2 MB: 20 frames of 2,000 triangles (1.4 MB) load, 30
  // (2.1 MB) do not.
  const int32_t saved = gl_maxmodelmegabytes;
  gl_maxmodelmegabytes = 2;
  Md2Spec fits = big;
  fits.triangles.resize(2000);
  fits.frames.resize(20);
  TMD2Model m("FITS.MD2", Md2File(fits), 0, 0, 0, 1, 1, 1);
  EXPECT_EQ(m.FrameCount(), 20);
  fits.frames.resize(30);
  EXPECT_NE(FatalMessageOf([&] { TMD2Model("MORE.MD2", Md2File(fits), 0, 0, 0, 1, 1, 1); })
                .find("MORE.MD2: 30 frames of 2000 triangles take 2 MB, more than gl_maxmodelmegabytes (2 MB)"),
            std::string::npos);
  gl_maxmodelmegabytes = saved;
}

// ---- files in a pack: MD2 merging, scripted, recorded and library models ----------

class GLModelFiles : public GLModelsRec {
 protected:
  void SetUp() override {
    GLModelsRec::SetUp();
    Info_ShutDown();
    I_InitInfo(true);
    SC_InitStateNames();
    C_ClearCommandsForTesting();
  }
  void Stop() {
    W_ShutDown();
    PAK_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    list.Clear();
  }
  void TearDown() override {
    GL_ShutDownModels();
    Stop();
    Info_ShutDown();
    C_ClearCommandsForTesting();
    gl_modellibraryfolder.clear();
    mdl_maxscriptsteps = 20000000;
    mdl_maxreplay = MDL_MAXCOMMANDS;
    GLModelsRec::TearDown();
  }
  // A pack of model files and a WAD of MODELDEF lumps.
  void Start(const std::vector<std::pair<std::string, std::string>>& files, const std::vector<std::string>& defs = {},
             const std::string& packdef = "") {
    Stop();
    PAK_InitFileSystem();
    ZipBuilder z;
    for (const auto& f : files) z.stored(f.first, f.second);
    if (!packdef.empty()) z.stored("MODELDEF.txt", packdef);
    PAK_AddFile(z.save(dir, "models" + std::to_string(++count) + ".pk3"));
    WadBuilder w;
    w.lump("PLAYPAL", std::string(768, '\0'));
    for (const auto& d : defs) w.lump("MODELDEF", d);
    list.Add(w.save(dir, "models" + std::to_string(count) + ".wad"));
    W_InitMultipleFiles(&list);
    cap.take();
  }
  PrintCapture cap;
  TempDir dir;
  TKStringList list;
  int count = 0;
};

TEST_F(GLModelFiles, Md2MergesFramesAndRefusesAnotherShape) {
  std::vector<std::string> twenty, ten;
  for (int i = 0; i < 20; i++) twenty.push_back("WALK" + std::to_string(10 + i));
  for (int i = 0; i < 10; i++) ten.push_back(i < 5 ? "JUMPA" : "FALLB");
  Md2Spec other = Md2Triangle({"A0"});
  other.triangles.push_back({0, 2, 1, 0, 2, 1});
  Start({{"a.md2", Md2File(Md2Triangle(twenty))}, {"b.md2", Md2File(Md2Triangle(ten))}, {"c.md2", Md2File(other)}});
  const std::vector<std::string> merge{"B.MD2"};
  TMD2Model m("A.MD2", 0, 0, 0, 1, 1, 1, &merge);
  EXPECT_EQ(m.FrameCount(), 30);
  EXPECT_EQ(m.StartFrameByName("JUMP"), 20);
  EXPECT_EQ(m.EndFrameByName("FALL"), 29);
  EXPECT_FLOAT_EQ(m.Corners(20)[2], 0.0f);          // b's frame 0 moves by 0
  EXPECT_FLOAT_EQ(m.Corners(19)[2], 19.0f / 128);   // a's frame 19 moves by 19
  EXPECT_NE(cap.take().find("  Found external model A.MD2\r\n"), std::string::npos);
  const std::vector<std::string> bad{"C.MD2"};
  EXPECT_EQ(FatalMessageOf([&] { TMD2Model("A.MD2", 0, 0, 0, 1, 1, 1, &bad); }),
            "TMD2Model.MergeFrames(): Can not merge model \"C.MD2\" into model \"A.MD2\"");
  EXPECT_EQ(FatalMessageOf([&] { TMD2Model("NONE.MD2", 0, 0, 0, 1, 1, 1, nullptr); }),
            "TMD2Model.Create(): Can not find model NONE.MD2!");
  // Names from data never leave the packs and data folders.
  EXPECT_EQ(FatalMessageOf([&] { TMD2Model("../a.md2", 0, 0, 0, 1, 1, 1, nullptr); }),
            "TMD2Model.Create(): Can not find model ../a.md2!");
}

const char* kCube =
    "model cube;\r\n"
    "var program, i: integer;\r\n"
    "procedure Face(x: single);\r\n"
    "begin\r\n"
    "  glBegin(GL_QUADS);\r\n"
    "  glTexCoord2f(0, 0); glVertex3f(x, -1, -1);\r\n"
    "  glTexCoord2f(1, 0); glVertex3f(x, 1, -1);\r\n"
    "  glTexCoord2f(1, 1); glVertex3f(x, 1, 1);\r\n"
    "  glTexCoord2f(0, 1); glVertex3f(x, -1, 1);\r\n"
    "  glEnd;\r\n"
    "end;\r\n"
    "begin\r\n"
    "  program := 0;\r\n"
    "  for i := 0 to 5 do Face(i);\r\n"
    "  if IsIntegerInRange(5, 10, 1) and not IsIntegerInRange(0, 1, 10) then glColor3f(1, 0, 0);\r\n"
    "  if Format('%d %d', [1]) = '%d %d' then glNormal3f(0, 1, 0);\r\n"
    "  glMatrixMode(GL_MODELVIEW);\r\n"
    "  SetFrame(5);\r\n"
    "end.\r\n";

TEST_F(GLModelFiles, ScriptedCubeRecordsAndDraws) {
  Start({{"cube.phmodel", kCube}});
  TPHModel m("CUBE.PHMODEL", 0, 0, 0, 128, 128, 128, nullptr);
  const std::string out = cap.take();
  EXPECT_NE(out.find("Compile successful\r\nRunning...\r\nDone\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Invalid Format"), std::string::npos);  // Format fails quietly
  // Frame 0 holds the cube; SetFrame(5) made frame 5, empty.
  ASSERT_EQ(m.FrameCount(), 2);
  TPHModelLoader& l = m.Loader();
  EXPECT_EQ(l.Command(0).type, MC_BEGIN);
  EXPECT_EQ(l.Command(0).params[0], 7.0f);
  int colors = 0, normals = 0, modes = 0;
  for (int32_t i = 0; i < l.Count(); i++) {
    colors += l.Command(i).type == MC_COLOR3F;
    normals += l.Command(i).type == MC_NORMAL3F;
    if (l.Command(i).type == MC_MATRIXMODE) modes += l.Command(i).params[0] == 5888.0f;
  }
  EXPECT_EQ(colors, 1);
  EXPECT_EQ(normals, 1);
  EXPECT_EQ(modes, 1);
  m.DrawSimple(0);
  EXPECT_EQ(rec.Count("Begin"), 6);
  EXPECT_EQ(rec.vertices.size(), 24u);
  EXPECT_EQ(rec.errors, 0);
  EXPECT_EQ(rec.Count("PushMatrix"), rec.Count("PopMatrix"));
  EXPECT_EQ(rec.Count("NewList"), 1);
  rec.Clear();
  m.DrawSimple(0);
  EXPECT_EQ(rec.Count("CallList"), 1);
  rec.Clear();
  m.DrawSimple(5);
  EXPECT_EQ(rec.vertices.size(), 0u);
  EXPECT_EQ(rec.Count("NewList"), 1);
}

TEST_F(GLModelFiles, ScriptErrorsWarnWithTheirPosition) {
  // "undefinedthing" starts at offset 57.
  const std::string text = "model broken;\r\nvar a: integer;\r\nbegin\r\n  a := 1;\r\n  a := undefinedthing;\r\nend.\r\n";
  ASSERT_EQ(text.find("undefinedthing"), 57u);
  EXPECT_FALSE(MDL_ExecuteScript(text));
  EXPECT_NE(cap.take().find("MDL_ExecuteScript(): Pos: 000057, "), std::string::npos);
  // Only the SYSTEM unit exists.
  EXPECT_FALSE(MDL_ExecuteScript("model u; uses PS_GAME; begin end."));
  // The refusal names the unit.
  const std::string refused = cap.take();
  EXPECT_NE(refused.find("PS_GAME"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("''"), std::string::npos) << refused;
  // Game-script words are identifiers here.
  EXPECT_TRUE(MDL_ExecuteScript("model w; var class, property, virtual: integer; begin class := 1; end."));
  EXPECT_FALSE(MDL_ExecuteScript("program p; begin end."));
}

TEST_F(GLModelFiles, ModelScriptsCompileWhileTheGameCompilerLives) {
  THektCompiler game;
  std::string compiled;
  EXPECT_TRUE(MDL_ExecuteScript("model m; var program: integer; begin program := 2; end."));
  EXPECT_TRUE(game.CompileScript("var x: integer; begin x := 1; end.", compiled));
  // The game's words are its own: "model" is no heading there.
  EXPECT_FALSE(game.CompileScript("model m; begin end.", compiled));
}

TEST_F(GLModelFiles, EndlessScriptStopsWithAPartialModel) {
  mdl_maxscriptsteps = 20000;
  Start({{"spin.txt", "model spin;\r\nbegin\r\n  glBegin(GL_TRIANGLES);\r\n  while true do glVertex3f(0, 0, 0);\r\nend.\r\n"}});
  TPHModel m("SPIN.TXT", 0, 0, 0, 1, 1, 1, nullptr);
  const std::string out = cap.take();
  EXPECT_NE(out.find("MDL_ExecuteScript(): Model script SPIN.TXT stopped after 20000 statements"), std::string::npos)
      << out;
  EXPECT_GT(m.Loader().Count(), 100);
  m.DrawSimple(0);
  EXPECT_EQ(rec.begins, rec.ends);  // the open glBegin is closed
  EXPECT_EQ(rec.errors, 0);
}

// A one-line loop makes 100,001 frames: the frame list is built, and the
// models' look-ups of present and absent frames answered, without a scan
// per frame.
TEST_F(GLModelFiles, ScriptOfManyFramesBuildsItsListInLinearWork) {
  Start({{"many.txt", "model many;\r\nvar i: integer;\r\nbegin\r\n  for i := 0 to 100000 do SetFrame(i);\r\nend.\r\n"}});
  TPHModel m("MANY.TXT", 0, 0, 0, 1, 1, 1, nullptr);
  const TKHashNumberList& frames = m.Loader().FrameList();
  ASSERT_EQ(frames.Count(), 100001);
  EXPECT_EQ(frames.Get(100000), 100000);
  EXPECT_LT(frames.Probes(), 4 * int64_t(100001));
  const int64_t before = frames.Probes();
  for (int32_t f : {-1, 100001, 5000000}) {
    m.DrawSimple(f);
    m.Draw(f, f + 1, 0.5f);
  }
  EXPECT_LT(frames.Probes() - before, 100);
}

TEST_F(GLModelFiles, RecordedFramesCallsAndBlends) {
  std::vector<DmxCommand> c;
  auto add = [&](int32_t type, int32_t frame, float p1 = 0, float p2 = 0, float p3 = 0) {
    DmxCommand d;
    d.type = type, d.frame = frame, d.p[0] = p1, d.p[1] = p2, d.p[2] = p3;
    c.push_back(d);
  };
  for (int32_t f : {0, 10, 20}) {
    add(MC_BEGIN, f, 4);
    add(MC_VERTEX3F, f, float(f), 0, 0);
    add(MC_VERTEX3F, f, float(f), 1, 0);
    add(MC_VERTEX3F, f, float(f), 0, 1);
    add(MC_END, f);
  }
  add(MC_CALLFRAME, 20, 20);  // calls itself: once
  // A chain 1 -> 2 -> ... -> 22, each drawing one point after its call.
  for (int32_t f = 30; f < 52; f++) {
    add(MC_CALLFRAME, f, float(f + 1));
    add(MC_BEGIN, f, 0);
    add(MC_VERTEX3F, f, float(f), 0, 0);
    add(MC_END, f);
  }
  // Unbalanced and out-of-place commands in frame 60.
  add(MC_POPMATRIX, 60);
  add(MC_PUSHMATRIX, 60);
  add(MC_PUSHMATRIX, 60);
  add(MC_BEGIN, 60, 99);   // no such primitive
  add(MC_VERTEX3F, 60);    // outside glBegin
  add(MC_BEGIN, 60, 4);
  add(MC_TRANSLATEF, 60, 1, 1, 1);  // not between glBegin and glEnd
  add(MC_MATRIXMODE, 60, 6144);     // not a stack the model may use
  Start({{"rec.dmx", DmxFile(c)}, {"v2.dmx", DmxFile(c, 2)}, {"long.dmx", DmxFile(c, 1, 100000)},
         {"bad.dmx", DmxFile({DmxCommand{77}})}});
  TPHModel m("REC.DMX", 0, 0, 0, 1, 1, 1, nullptr);
  EXPECT_EQ(m.FrameCount(), 3 + 23 + 1);
  m.Draw(0, 20, 0.5f);  // position 1: frame 10
  ASSERT_EQ(rec.vertices.size(), 3u);
  EXPECT_EQ(rec.vertices[0].x, 10.0f);
  rec.Clear();
  m.Draw(0, 20, 0.6f);  // position 1.2 -> 1
  EXPECT_EQ(rec.Count("CallList"), 1);
  rec.Clear();
  m.Draw(0, 20, 0.9995f);  // frame 20 itself, drawn once
  EXPECT_EQ(rec.vertices.size(), 3u);
  EXPECT_EQ(rec.vertices[0].x, 20.0f);
  rec.Clear();
  m.Draw(0, 20, 0.005f);
  EXPECT_EQ(rec.vertices[0].x, 0.0f);
  rec.Clear();
  m.DrawSimple(30);  // 20 levels: frames 30 .. 49, 50 and 51 not replayed
  EXPECT_EQ(rec.vertices.size(), 20u);
  rec.Clear();
  m.DrawSimple(60);
  EXPECT_EQ(rec.errors, 0);
  EXPECT_EQ(rec.Count("PushMatrix"), rec.Count("PopMatrix"));
  EXPECT_EQ(rec.begins, rec.ends);
  EXPECT_EQ(rec.Count("Translatef"), 1);  // the model's own offset only
  // Refused files record nothing and say why.
  for (const char* name : {"V2.DMX", "LONG.DMX", "BAD.DMX"}) {
    TPHModel r(name, 0, 0, 0, 1, 1, 1, nullptr);
    EXPECT_EQ(r.FrameCount(), 0) << name;
    EXPECT_NE(cap.take().find(std::string("Recorded model ") + name), std::string::npos) << name;
  }
  // A merged script adds its frames; a merged DMX replaces what came before.
  const std::vector<std::string> merge{"REC.DMX"};
  Start({{"one.txt", "model one; begin SetFrame(3); glEnd; end."}, {"rec.dmx", DmxFile(c)}});
  TPHModel merged("ONE.TXT", 0, 0, 0, 1, 1, 1, &merge);
  EXPECT_EQ(merged.Loader().FrameList().IndexOf(3), -1);
  EXPECT_EQ(merged.FrameCount(), 27);
}

// Frames that call the frame below them fifty times each: frame 3 would
// replay 125,000 copies of frame 0's triangle. A frame's replay stops at the
// budget, with one warning naming the model; frames within it draw whole.
TEST_F(GLModelFiles, FramesCallingFramesStopAtTheReplayBudget) {
  std::vector<DmxCommand> c;
  auto add = [&](int32_t type, int32_t frame, float p1 = 0) {
    DmxCommand d;
    d.type = type, d.frame = frame, d.p[0] = p1;
    c.push_back(d);
  };
  add(MC_BEGIN, 0, 4);
  for (int k = 0; k < 3; k++) add(MC_VERTEX3F, 0);
  add(MC_END, 0);
  for (int32_t f = 1; f <= 3; f++)
    for (int k = 0; k < 50; k++) add(MC_CALLFRAME, f, float(f - 1));
  Start({{"fan.dmx", DmxFile(c)}});
  mdl_maxreplay = 1000;
  TPHModel m("FAN.DMX", 0, 0, 0, 1, 1, 1, nullptr);
  m.DrawSimple(1);  // 50 calls of 5 commands: within the budget
  EXPECT_EQ(rec.vertices.size(), 150u);
  EXPECT_EQ(cap.take().find("replays more than"), std::string::npos);
  rec.Clear();
  m.DrawSimple(3);
  EXPECT_GT(rec.vertices.size(), 0u);
  EXPECT_LT(rec.vertices.size(), 1000u);
  EXPECT_EQ(rec.begins, rec.ends);
  EXPECT_EQ(rec.errors, 0);
  m.DrawSimple(2);
  const std::string out = cap.take();
  EXPECT_NE(out.find("TPHModelLoader.RunFrame(): Model FAN.DMX frame 3 replays more than 1000 commands"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("frame 2"), std::string::npos) << out;  // one warning a model
}

TEST_F(GLModelFiles, NoSetFrameMeansOneFrameForAnyRequest) {
  Start({{"tri.txt", "model tri; begin glBegin(GL_TRIANGLES); glVertex3f(1,2,3); glVertex3f(1,2,3); "
                     "glVertex3f(1,2,3); glEnd; end."}});
  TPHModel m("TRI.TXT", 0, 0, 0, 1, 1, 1, nullptr);
  EXPECT_EQ(m.FrameCount(), 1);
  m.DrawSimple(12);
  EXPECT_EQ(rec.vertices.size(), 3u);
  cap.take();
  // Without a loader the procedures record nothing.
  MDLS_glBegin(4);
  EXPECT_EQ(cap.take(), "MDLS_glBegin(): No model loader available\r\n");
}

// ---- MODELDEF ---------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> ModelFiles() {
  return {{"a.md2", Md2File(Md2Triangle({"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"}))},
          {"b.md2", Md2File(Md2Triangle({"B0", "B1"}))},
          {"c.md2", Md2File(Md2Triangle({"C0"}))}};
}

TEST_F(GLModelFiles, ModeldefTable) {
  Start(ModelFiles(),
        {"MODELDEF a.md2 OFFSET 2 SCALE 2 YSCALE 1 YOFFSET 5\n"
         "MODELDEF a.md2 SCALE 9\n"  // a second block for the file changes nothing
         "STATE S_PLAY MODEL a.md2 TEXTURE skin FRAME 3\n"
         "STATE S_PLAY MODEL b.md2 FRAME2 1 FRAME 0 TEXTURE skin TRANSPARENCY 0.5\n"
         "STATE S_PLAY_RUN1 MODEL a.md2 FRAME 3 FRAME2 7\n"
         "STATE S_NOSUCHSTATE MODEL c.md2 FRAME 0\n"
         "bogus\n"
         "STATE S_PLAY_RUN2 TEXTURE skin FRAME 1\n"          // no model: dropped
         "STATE S_PLAY_RUN3 MODEL c.md2 FRAME 4\n"},         // no frame 4: dropped
        "STATE S_PLAY_ATK1 MODEL c.md2 FRAME 0");
  devparm = true;
  GL_InitModels();
  devparm = false;
  const std::string out = cap.take();
  ASSERT_EQ(modeldefs.size(), 3u);
  EXPECT_EQ(modeldefs[0].name, "A.MD2");
  EXPECT_EQ(modeldefs[0].zoffset, 2);
  EXPECT_EQ(modeldefs[0].yoffset, 5);
  EXPECT_EQ(modeldefs[0].xoffset, 0);
  EXPECT_EQ(modeldefs[0].xscale, 2);
  EXPECT_EQ(modeldefs[0].yscale, 1);
  EXPECT_EQ(modeldefs[0].zscale, 2);
  EXPECT_EQ(modeldefs[1].xscale, 1);  // MODEL without a block: the defaults
  ASSERT_NE(modeldefs[1].model, nullptr);
  EXPECT_EQ(modeldefs[1].model->modeltype, mt_md2);
  ASSERT_EQ(modeltextures.size(), 1u);
  EXPECT_EQ(modeltextures[0].name, "SKIN");
  ASSERT_NE(states[S_PLAY].models, nullptr);
  ASSERT_EQ(states[S_PLAY].models->Count(), 2);
  const modelstate_t& first = modelstates[size_t(states[S_PLAY].models->Get(0))];
  EXPECT_EQ(first.model, 0);
  EXPECT_EQ(first.startframe, 3);
  EXPECT_EQ(first.endframe, 3);
  const modelstate_t& second = modelstates[size_t(states[S_PLAY].models->Get(1))];
  EXPECT_EQ(second.startframe, 0);
  EXPECT_EQ(second.endframe, 1);
  EXPECT_EQ(second.texture, 0);
  EXPECT_FLOAT_EQ(second.transparency, 0.5f);
  const modelstate_t& run = modelstates[size_t(states[S_PLAY_RUN1].models->Get(0))];
  EXPECT_EQ(run.startframe, 3);
  EXPECT_EQ(run.endframe, 7);
  EXPECT_EQ(states[0].models->Count(), 1);  // the unknown state's link
  EXPECT_EQ(states[S_PLAY_RUN2].models, nullptr);
  EXPECT_EQ(states[S_PLAY_RUN3].models, nullptr);
  ASSERT_NE(states[S_PLAY_ATK1].models, nullptr);  // the pack's MODELDEF.txt, after the lump
  EXPECT_EQ(modelstates.back().state, S_PLAY_ATK1);
  EXPECT_NE(out.find("SC_ParseModelDefinitions: Parsing MODELDEF lumps.\r\n"), std::string::npos);
  EXPECT_NE(out.find("SC_ParseModelDefinition(): Unknown state \"S_NOSUCHSTATE\" at line 6\r\n"), std::string::npos);
  EXPECT_NE(out.find("SC_ParseModelDefinition(): Unknown token \"BOGUS\" at line 7\r\n"), std::string::npos);
  EXPECT_NE(out.find("has no model"), std::string::npos);
  EXPECT_NE(out.find("Model C.MD2 has no frame 4"), std::string::npos);
  EXPECT_NE(out.find("000001: MODELDEF a.md2"), std::string::npos);  // the -devparm listing
  ASSERT_TRUE(C_ExecuteCmd("modelmapping"));
  const std::string map = cap.take();
  EXPECT_NE(map.find(Info_NameToString(mobjinfo[0].name) + " -> model mapped\r\n"), std::string::npos) << map;
  EXPECT_NE(map.find(" -> model unmapped\r\n"), std::string::npos);
}

TEST_F(GLModelFiles, ModeldefEndsAndBadNames) {
  Start(ModelFiles());
  EXPECT_EQ(FatalMessageOf([] { SC_ParseModelDefinition("MODELDEF"); }), "TModel.Create(): Invalid model type \"\"");
  EXPECT_NE(cap.take().find("SC_ParseModelDefinition(): Token expected at line 1\r\n"), std::string::npos);
  EXPECT_EQ(FatalMessageOf([] { SC_ParseModelDefinition("MODELDEF a.obj"); }),
            "TModel.Create(): Invalid model type \".OBJ\"");
  for (const char* text : {"MODELDEF \"/etc/passwd.md2\"", "MODELDEF \"../models1.md2\""})
    EXPECT_EQ(FatalMessageOf([&] { SC_ParseModelDefinition(text); }).rfind("TMD2Model.Create(): Can not find model ", 0), 0u)
        << text;
  SC_ParseModelDefinition("STATE S_PLAY MODEL a.md2 FRAME 1");  // open at the end: still registered
  EXPECT_EQ(modelstates.size(), 1u);
}

TEST_F(GLModelFiles, ModelTexturesFreeOnlyWhenNotPrecached) {
  static int loads = 0;
  loads = 0;
  glmodelhooks.loadexternaltexture = [](const std::string&) -> GLuint { return GLuint(100 + loads++); };
  Start(ModelFiles(), {"STATE S_PLAY MODEL a.md2 TEXTURE skin FRAME 0\nSTATE S_PLAY_RUN1 MODEL a.md2 TEXTURE two FRAME 0"});
  const bool saved = gl_precachemodeltextures;
  gl_precachemodeltextures = true;
  GL_InitModels();
  EXPECT_EQ(loads, 2);
  GL_FreeModelTextures();
  EXPECT_EQ(modeltextures[0].texture, 100u);
  gl_precachemodeltextures = false;
  GL_FreeModelTextures();
  EXPECT_EQ(modeltextures[0].texture, 0u);
  EXPECT_EQ(rec.Count("DeleteTextures"), 2);
  // The scene loads it again on the next draw.
  mobj_t mo;
  mo.state = &states[S_PLAY];
  glsprite_t sp;
  sp.models = states[S_PLAY].models;
  sp.mo = &mo;
  EXPECT_TRUE(glh_DrawModels(&sp));
  EXPECT_EQ(modeltextures[0].texture, 102u);
  EXPECT_EQ(rec.BoundTexture(), 102u);
  gl_precachemodeltextures = saved;
  glmodelhooks = {};
}

// ---- the scene's model path ------------------------------------------------------

TEST_F(GLModelFiles, SceneDrawsTheStateModelsBlendedTowardsTheNextState) {
  Start(ModelFiles(), {"STATE S_PLAY MODEL a.md2 FRAME 2 FRAME2 5\nSTATE S_PLAY_RUN1 MODEL a.md2 FRAME 6"});
  GL_InitModels();
  mobj_t mo;
  mo.state = &states[S_PLAY];
  mo.angle = 0x40000000;  // 90 degrees
  states[S_PLAY].nextstate = S_PLAY_RUN1;
  states[S_PLAY].tics = 4;
  mo.tics = 2;
  glsprite_t sp;
  sp.models = states[S_PLAY].models;
  sp.mo = &mo;
  sp.x = 1, sp.y = 2, sp.z = 3;
  sp.light = 1;
  EXPECT_EQ(glh_FindNextModelFrame(&mo, 0), 6);
  EXPECT_TRUE(glh_SpriteHasModels(&sp));
  EXPECT_TRUE(glh_DrawModels(&sp));
  // Halfway from frame 2 to frame 6, immediate.
  ASSERT_EQ(rec.vertices.size(), 3u);
  EXPECT_FLOAT_EQ(rec.vertices[0].z, 4.0f / 128);
  const auto rot = rec.Calls("Rotatef");
  ASSERT_EQ(rot.size(), 1u);
  EXPECT_NEAR(rot[0]->args[0], 0.0, 1e-4);
  EXPECT_EQ(rec.Count("PushMatrix"), rec.Count("PopMatrix"));
  EXPECT_EQ(modeldefs[0].model->currentframe, 4);
  // Far away: the start frame alone.
  rec.Clear();
  sp.dist = 600 << 16;
  glh_DrawModels(&sp);
  EXPECT_EQ(rec.Count("CallList") + rec.Count("NewList"), 1);
  // gl_drawmodels off: the sprite is the caller's.
  gl_drawmodels = false;
  EXPECT_FALSE(glh_DrawModels(&sp));
  gl_drawmodels = true;
  // The state repeating itself moves towards its own end frame.
  states[S_PLAY].nextstate = S_PLAY;
  EXPECT_EQ(glh_FindNextModelFrame(&mo, 0), 5);
  states[S_PLAY].nextstate = S_PLAY_RUN2;  // no model information
  EXPECT_EQ(glh_FindNextModelFrame(&mo, 0), -1);
}

// The model path takes the lightmap's texture matrix for the thing's place
// and the halo, like the sprite it replaces, and leaves the alpha test at
// 0.5 after a transparent model for what is drawn next.
TEST_F(GLModelFiles, ModelsTakeTheLightmapMatrixAndTheHaloAndRestoreTheAlphaTest) {
  Start(ModelFiles(), {"STATE S_PLAY MODEL a.md2 FRAME 2 TRANSPARENCY 0.5"});
  GL_InitModels();
  const bool savedmaps = gl_uselightmaps, savedboost = uselightboost;
  gl_uselightmaps = true;
  uselightboost = true;
  lightdefinitionsfound = false;
  mobj_t mo;
  mo.state = &states[S_PLAY];
  glsprite_t sp;
  sp.models = states[S_PLAY].models;
  sp.mo = &mo;
  sp.x = 4096.0f / 128, sp.y = 1024.0f / 128, sp.z = 2 * 4096.0f / 128;
  sp.x1 = -0.25f, sp.x2 = 0.25f, sp.y1 = 0.5f, sp.y2 = 0;
  sp.flags = GLSPR_REDHALO;
  sp.light = 1;
  sp.dist = 600 << 16;
  rec.Clear();
  ASSERT_TRUE(glh_DrawModels(&sp));
  // Unit 1's texture matrix moves to the thing's cell of the lightmap and
  // comes back; the model view is balanced.
  const auto translations = rec.Calls("Translatef");
  ASSERT_EQ(translations.size(), 2u);
  EXPECT_NEAR(translations[0]->args[0], 1.0, 1e-6);
  EXPECT_NEAR(translations[0]->args[1], 1.0, 1e-6);
  EXPECT_NEAR(translations[0]->args[2], 2.0, 1e-6);
  EXPECT_EQ(rec.Count("PushMatrix"), 2);
  EXPECT_EQ(rec.Count("PopMatrix"), 2);
  // The red halo at twice the corners, 0.01 behind, in the light texture.
  ASSERT_NE(glh_LightTextureName(), 0u);
  bool halo = false;
  for (const auto& v : rec.vertices)
    if (std::abs(v.z - 0.01f) < 1e-6f && std::abs(v.x + 0.5f) < 1e-6f && std::abs(v.y - 1.0f) < 1e-6f) halo = true;
  EXPECT_TRUE(halo);
  const auto colours = rec.Calls("Color4f");
  ASSERT_FALSE(colours.empty());
  EXPECT_EQ(colours[0]->args[0], 1.0);
  EXPECT_EQ(colours[0]->args[1], 0.0);
  // The transparent model's alpha test of 0.01 is back at 0.5.
  const auto alpha = rec.Calls("AlphaFunc");
  ASSERT_FALSE(alpha.empty());
  EXPECT_NEAR(alpha.back()->args[1], 0.5, 1e-6);
  // With light definitions loaded there is no halo; without lightmaps no
  // texture matrix.
  lightdefinitionsfound = true;
  gl_uselightmaps = false;
  rec.Clear();
  ASSERT_TRUE(glh_DrawModels(&sp));
  EXPECT_EQ(rec.Count("Translatef"), 1);
  for (const auto& v : rec.vertices) EXPECT_NE(v.z, 0.01f);
  lightdefinitionsfound = false;
  gl_uselightmaps = savedmaps;
  uselightboost = savedboost;
  glh_FreeLightTexture();
}

// ---- library models ---------------------------------------------------------------

#ifdef ZORV_MODELLIB_DIR
TEST_F(GLModelFiles, LibraryModelsOnlyFromTheTrustedFolder) {
  Start(ModelFiles());
  const char* def = "MODELDEF testmodel.dll PROC MyDraw SCALE 2\nSTATE S_PLAY MODEL testmodel.dll FRAME 1";
  SC_ParseModelDefinition(def);
  ASSERT_EQ(modeldefs.size(), 1u);
  EXPECT_TRUE(modeldefs[0].refused);
  EXPECT_NE(cap.take().find("model libraries are off (setting gl_modellibraryfolder)"), std::string::npos);
  glsprite_t sp;
  sp.models = states[S_PLAY].models;
  EXPECT_FALSE(glh_SpriteHasModels(&sp));  // the sprite is drawn
  GL_ShutDownModels();

  gl_modellibraryfolder = ZORV_MODELLIB_DIR;
  SC_ParseModelDefinition(def);
  SC_ParseModelDefinition("MODELDEF other.dll FRAMEMERGE testmodel.dll");  // shares the module
  ASSERT_EQ(modeldefs.size(), 2u);
  ASSERT_FALSE(modeldefs[0].refused);
  EXPECT_EQ(GL_ModelLibraryLoadCount("TESTMODEL.DLL"), 2);
  void* h = dlopen((std::string(ZORV_MODELLIB_DIR) + "/testmodel.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr);
  auto* calls = static_cast<int32_t*>(dlsym(h, "calls"));
  auto* last = static_cast<float*>(dlsym(h, "last"));
  modeldefs[0].model->DrawSimple(7);  // _MyDraw, since MyDraw is missing
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(last[0], 7.0f);
  EXPECT_EQ(last[1], 7.0f);
  EXPECT_EQ(last[2], 0.0f);
  EXPECT_EQ(rec.Calls("Scalef").at(0)->args[0], 2.0 / 128);
  modeldefs[1].model->Draw(1, 2, 0.5f);  // other.dll's draw declines, then the merged library's draw
  EXPECT_EQ(*calls, 1 + 100);  // other.dll counts its own call
  dlclose(h);
  modeldefs.erase(modeldefs.begin());
  EXPECT_EQ(GL_ModelLibraryLoadCount("TESTMODEL.DLL"), 1);
  EXPECT_EQ(FatalMessageOf([] { SC_ParseModelDefinition("MODELDEF missing.dll"); }),
            "TDLLModel.LoadFrom(): Can not load model MISSING.DLL");
  SC_ParseModelDefinition("MODELDEF sub/testmodel.dll");
  EXPECT_TRUE(modeldefs.back().refused);
}
#endif

}  // namespace
