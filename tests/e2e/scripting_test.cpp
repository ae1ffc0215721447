// Scripts in the real program: the start-up compiles the GLOBAL script, a
// map script from a pack gets the level's events, the console
// compiles a script into a file that then loads (command files run at the
// first event), and a damaged compiled
// script warns while the game goes on.
#include <gtest/gtest.h>

#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

void WriteMap(const TempDir& d) {
  testsupport::WadBuilder w;
  w.lump("PLAYPAL", std::string(768, '\0'));
  testsupport::AddRendererLumps(w);
  testsupport::MapBuilder room = testsupport::ConvexRoom();
  room.thing(128, 128, 1);
  testsupport::AddMapResources(w, room.flatNames(), room.textureNames());
  room.addTo(w, "E1M1");
  w.save(d, "maps.wad");
}

const char* const kMapScript =
    "var ticks: integer;\r\n"
    "procedure OnMapStart;\r\n"
    "begin\r\n"
    "  Writeln('script: map start');\r\n"
    "end;\r\n"
    "procedure OnTick(time: integer);\r\n"
    "begin\r\n"
    "  ticks := ticks + 1;\r\n"
    "  WritelnFmt('script: tick %d count %d', [time, ticks]);\r\n"
    "end;\r\n";

e2e::programrun_t Play(const TempDir& d, const std::string& extra, const std::string& env = "ZORV_TEST_EXIT_TIC=3") {
  return e2e::RunProgramIn(d, "-file maps.wad -warp 1 1 -singletics -nodraw -nosound -nomusic " + extra, env);
}

TEST(Scripting, StartUpCompilesTheGlobalScript) {
  TempDir d;
  WriteMap(d);
  const auto r = Play(d, "");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"PS_Init: Initializing pascal script compiler.",
                                          "PS_CompileAllScripts: Compiling all scripts.", " \"GLOBAL\"...success"},
                                true))
      << r.out;
}

TEST(Scripting, AMapScriptFromAPackGetsTheLevelEvents) {
  TempDir d;
  WriteMap(d);
  testsupport::ZipBuilder().stored("e1m1.phscript", kMapScript).save(d, "scripts.pk3");
  const auto r = Play(d, "-pakfile scripts.pk3");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"script: map start", "script: tick 0 count 1", "script: tick 1 count 2"},
                                true))
      << r.out;
}

TEST(Scripting, TheCompileCommandWritesAFileThatLoads) {
  TempDir d;
  WriteMap(d);
  d.write("a.phscript", kMapScript);
  d.write("go.con", "compile a.phscript a.phout\n");
  const auto c = Play(d, "-con go.con", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=3");
  EXPECT_EQ(c.code, 0) << c.out << c.err;
  EXPECT_NE(c.out.find(" \"a.phscript\"...success"), std::string::npos) << c.out;
  const std::string compiled = testsupport::ReadFileBytes(d.file("a.phout"));
  ASSERT_EQ(compiled.rfind("PHPS", 0), 0u);
  testsupport::ZipBuilder().stored("e1m1.phout", compiled).save(d, "compiled.pk3");
  const auto r = Play(d, "-pakfile compiled.pk3");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"script: map start", "script: tick 0 count 1"}, true)) << r.out;
}

TEST(Scripting, ADamagedCompiledScriptWarnsAndTheGameGoesOn) {
  TempDir d;
  WriteMap(d);
  d.write("a.phscript", kMapScript);
  d.write("go.con", "compile a.phscript a.phout\n");
  Play(d, "-con go.con", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=3");
  std::string compiled = testsupport::ReadFileBytes(d.file("a.phout"));
  ASSERT_GT(compiled.size(), 40u);
  compiled[compiled.size() - 5] ^= 0x5A;
  testsupport::ZipBuilder().stored("e1m1.phout", compiled).save(d, "compiled.pk3");
  const auto r = Play(d, "-pakfile compiled.pk3", "ZORV_TEST_EXIT_TIC=5");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("TPSExecManager.Add(): Internal error! Can not load script assembly."), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("script: map start"), std::string::npos);
  EXPECT_NE(r.out.find("gametic 5"), std::string::npos) << r.out;
}

}  // namespace
