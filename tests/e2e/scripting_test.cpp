// Scripts in the real program: the start-up compiles the GLOBAL script, a
// map script from a pack gets the level's events, the console
// compiles a script into a file that then loads (command files run at the
// first event), and a damaged compiled
// script warns while the game goes on. Map scripts and the console share
// map and world variables that saved games keep; a map script moves an
// actor, raises a floor and writes a text over the view.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/e2e_png.h"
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

// ---- the game world for scripts

const char* const kVariablesScript =
    "procedure OnTick(time: integer);\r\n"
    "begin\r\n"
    "  if time mod 4 = 0 then\r\n"
    "    WritelnFmt('script: %d foo=%d bar=%d', [time, GetMapInteger('foo'), WorldIntegers['bar']]);\r\n"
    "end;\r\n";

std::filesystem::path SlotFile(const TempDir& d, int slot) {
  const std::string name = "gamesav" + std::to_string(slot) + ".sav";
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.path()))
    if (e.path().filename() == name) return e.path();
  return {};
}

bool HasLineStartingWith(const e2e::programrun_t& r, const std::string& start, const std::string& end) {
  for (const std::string& l : r.lines)
    if (l.rfind(start, 0) == 0 && l.size() >= end.size() && l.compare(l.size() - end.size(), end.size(), end) == 0)
      return true;
  return false;
}

TEST(Scripting, TheConsoleAndAMapScriptShareVariablesThatSavedGamesKeep) {
  TempDir d;
  WriteMap(d);
  // the map script comes from a pack in a folder that is given as a pack
  d.mkdir("addon");
  testsupport::ZipBuilder().stored("e1m1.phscript", kVariablesScript).save(d, "addon/scripts.pk3");
  d.write("vars.con", "setmapvar foo 12\r\ngetmapvar foo\r\nsetworldvar bar 7\r\nsave 3 vars\r\n");
  const std::string args = "-file maps.wad -pakfile addon -singletics -nodraw -nosound -nomusic";
  const auto r = e2e::RunProgramIn(d, args + " -warp 1 1 -con vars.con", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=12");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"[FOO]=12"})) << r.out;
  EXPECT_TRUE(HasLineStartingWith(r, "script: 8 ", "foo=12 bar=7")) << r.out;
  ASSERT_FALSE(SlotFile(d, 3).empty()) << r.out;

  const auto loaded = e2e::RunProgramIn(d, args + " -loadgame 3", "ZORV_TEST_EXIT_TIC=12");
  ASSERT_EQ(loaded.code, 0) << loaded.out << loaded.err;
  EXPECT_TRUE(HasLineStartingWith(loaded, "script: ", "foo=12 bar=7")) << loaded.out;
  EXPECT_FALSE(HasLineStartingWith(loaded, "script: ", "foo=0 bar=0")) << loaded.out;
}

const char* const kWorldScript =
    "uses all;\r\n"
    "procedure OnMapStart;\r\n"
    "var k: LongWord;\r\n"
    "begin\r\n"
    "  k := GetPlayerActor(0);\r\n"
    "  SetActorX(k, GetActorX(k) + 16 * FRACUNIT);\r\n"
    "  MapIntegers['moved'] := Actors[k].X div FRACUNIT;\r\n"
    "  Sectors[Actors[k].Sector.ID].FloorHeight := 8 * FRACUNIT;\r\n"
    "  SetMapInteger('floor', GetSectorFloorHeight(GetActorSector(k)) div FRACUNIT);\r\n"
    "  SetMapString('lines', IntToStr(Lines.Count));\r\n"
    "end;\r\n";

TEST(Scripting, AMapScriptMovesAnActorAndRaisesAFloor) {
  TempDir d;
  WriteMap(d);
  testsupport::ZipBuilder().stored("e1m1.phscript", kWorldScript).save(d, "scripts.pk3");
  d.write("get.con", "getmapvar moved floor lines\r\n");
  const auto r = e2e::RunProgramIn(d, "-file maps.wad -pakfile scripts.pk3 -warp 1 1 -singletics -nodraw -nosound "
                                      "-nomusic -con get.con",
                                   "ZORV_TEST_INPUT_EVENT=8 ZORV_TEST_EXIT_TIC=12");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"[MOVED]=144", "[FLOOR]=8"})) << r.out;
  EXPECT_TRUE(HasLineStartingWith(r, "[LINES]=", "")) << r.out;
}

// The sample level's first frames after the wipe, with and without a map
// script that writes a text over the view, in one of the two programs.
std::vector<e2e::rgbimage_t> ShotsOfSample(const std::string& mapscript, int tic, const std::string& program) {
  TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  std::string files;
  if (!mapscript.empty()) {
    testsupport::ZipBuilder().stored("e1m1.phscript", mapscript).save(d, "scripts.pk3");
    files = " -pakfile scripts.pk3";
  }
  d.write("quiet.con", "displaydiskbusyicon 0\r\n");
  const e2e::programrun_t r =
      e2e::RunProgramIn(d, "-singletics -nosound -nomusic -geom 320x200 -warp 1 1 -con quiet.con" + files,
                        "ZORV_TEST_INPUT_EVENT=1 " + e2e::TestKeysSetting({{tic, 217}}) +
                            " ZORV_TEST_EXIT_TIC=" + std::to_string(tic + 2),
                        program);
  EXPECT_EQ(r.code, 0) << program << r.out << r.err;
  std::vector<e2e::rgbimage_t> shots;
  for (const std::string& f : e2e::ScreenshotFiles(d)) shots.push_back(e2e::ReadScreenshot(f));
  return shots;
}

// Both programs draw the overlay in their frame display, after the heads-up
// texts: the text changes the pixels around its place and nothing else.
TEST(Scripting, OverlayTextOfAMapScriptShowsOverTheView) {
  for (const char* program : {"Zorv3D", "GLZorv3D"}) {
    const auto with = ShotsOfSample(
        "uses PS_OVERLAY; procedure OnMapStart; begin OverlayDrawCenterText(350, 'hello', 160, 100); end;", 40, program);
    const auto without = ShotsOfSample("", 40, program);
    ASSERT_EQ(with.size(), 1u) << program;
    ASSERT_EQ(without.size(), 1u) << program;
    int inside = 0, outside = 0;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) {
        const bool differs = with[0][size_t(y * 320 + x)] != without[0][size_t(y * 320 + x)];
        const bool near = x >= 130 && x < 190 && y >= 94 && y < 116;
        (near ? inside : outside) += differs;
      }
    EXPECT_GT(inside, 20) << program;
    EXPECT_EQ(outside, 0) << program;
  }
}

// A map with a thing whose state runs a script of the definitions each
// time it is entered.
void WriteLooperMap(const TempDir& d, const std::string& looper) {
  testsupport::WadBuilder w;
  w.lump("PLAYPAL", std::string(768, '\0'));
  testsupport::AddRendererLumps(w);
  testsupport::MapBuilder room = testsupport::ConvexRoom();
  room.thing(128, 128, 1);
  room.thing(192, 192, 20001);
  testsupport::AddMapResources(w, room.flatNames(), room.textureNames());
  room.addTo(w, "E1M1");
  w.lump("ACTORDEF", "ACTOR Looper 20001\r\n{\r\n  States\r\n  {\r\n  Spawn:\r\n    TNT1 A 1 A_RunScript(LOOPER)\r\n"
                     "    Loop\r\n  }\r\n}\r\nSCRIPT Looper\r\n" + looper + "\r\nENDSCRIPT\r\n");
  w.save(d, "maps.wad");
}

// A script that never returns ends at its budget with a warning that names
// it, and the game runs on: a map event and an actor's script.
TEST(Scripting, ALoopingScriptEndsAtItsBudgetAndTheGameGoesOn) {
  TempDir d;
  WriteLooperMap(d, "begin\r\n  Writeln('script: looper');\r\n  while true do ;\r\nend.");
  testsupport::ZipBuilder()
      .stored("e1m1.phscript",
              "procedure Spin; begin while true do ; end;\r\n"
              "procedure OnMapStart; begin Writeln('script: map start'); Spin; end;\r\n"
              "procedure OnTick(time: integer); begin WritelnFmt('script: tick %d', [time]); end;\r\n")
      .save(d, "scripts.pk3");
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nmaxscriptstatements=100000\r\n");
  const auto r = Play(d, "-pakfile scripts.pk3", "ZORV_TEST_EXIT_TIC=3");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string budget = " after its budget of 100000 statements (setting maxscriptstatements)";
  EXPECT_TRUE(e2e::LinesInOrder(
      r.lines, {"script: map start",
                "I_Warning: TScriptEvents.RunProc(): Script \"E1M1\" ended in procedure 'Spin'" + budget,
                "script: tick 0", "script: tick 2"}))
      << r.out;
  EXPECT_TRUE(e2e::LinesInOrder(
      r.lines, {"script: looper", "I_Warning: TPSExecManager.RunScript(): Script \"LOOPER\" ended in its main block" +
                                      budget}))
      << r.out;
  // The actor's state runs it again each tic, and each run ends alike.
  size_t runs = 0;
  for (size_t at = r.out.find("\"LOOPER\" ended"); at != std::string::npos; at = r.out.find("\"LOOPER\" ended", at + 1))
    runs++;
  EXPECT_GE(runs, 2u) << r.out;
}

// A stop signal ends the program in order while a script runs, also one
// without a budget.
TEST(Scripting, AStopSignalEndsTheProgramWhileAScriptRuns) {
  TempDir d;
  WriteMap(d);
  testsupport::ZipBuilder()
      .stored("e1m1.phscript",
              "procedure OnMapStart; begin Writeln('script: looping'); while true do ; end;\r\n"
              "procedure OnTick(time: integer); begin WritelnFmt('script: tick %d', [time]); end;\r\n")
      .save(d, "scripts.pk3");
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nmaxscriptstatements=0\r\n");
  bool sent = false, cancelled = false;
  // The data-file prompt is cancelled; once the script runs, the signal
  // comes.
  const e2e::terminalrun_t t = e2e::RunOnTerminal(
      d, {"-file", "maps.wad", "-pakfile", "scripts.pk3", "-warp", "1", "1", "-nodraw", "-nosound", "-nomusic"},
      [&](const std::string& out, int master, pid_t pid) {
        if (!cancelled && out.find("empty to cancel): ") != std::string::npos)
          cancelled = ::write(master, "\n", 1) == 1;
        if (sent || out.find("script: looping") == std::string::npos) return;
        sent = ::kill(pid, SIGTERM) == 0;
      },
      {"ZORV_TEST_EXIT_TIC="});
  ASSERT_TRUE(sent) << t.out;
  ASSERT_TRUE(WIFEXITED(t.status)) << t.out;
  EXPECT_EQ(WEXITSTATUS(t.status), 128 + SIGTERM) << t.out;
  EXPECT_NE(t.out.find("SIGTERM received"), std::string::npos) << t.out;
  EXPECT_NE(t.out.find("I_Destroy: Game finished."), std::string::npos) << t.out;
  // The script was stopped, not ended by a budget, and gave no error.
  EXPECT_EQ(t.out.find("budget"), std::string::npos) << t.out;
  EXPECT_EQ(t.out.find("Exception in script"), std::string::npos) << t.out;
}

}  // namespace
