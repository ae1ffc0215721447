// The main loop of the real program: levels run tic by tic, the console
// changes them, exits go on to the next map, the title loop cycles, the
// start-up switches start the game they name, and signals end the run in
// order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

// A palette and three maps of episode 1, one of episode 2: each a room
// with the first player's start.
void WriteMaps(const TempDir& d) {
  testsupport::WadBuilder w;
  w.lump("PLAYPAL", std::string(768, '\0'));
  testsupport::AddRendererLumps(w);
  testsupport::MapBuilder room = testsupport::ConvexRoom();
  room.thing(128, 128, 1);
  testsupport::AddMapResources(w, room.flatNames(), room.textureNames());
  for (const char* m : {"E1M1", "E1M2", "E1M3", "E2M5"}) room.addTo(w, m);
  w.save(d, "maps.wad");
}

// The line the end-of-run seam prints.
e2e::programrun_t RunGame(const TempDir& d, const std::string& args, const std::string& env) {
  return e2e::RunProgramIn(d, args + " -nosound -nomusic", env);
}

TEST(GameLoop, ALevelRunsTheSameWithAndWithoutSingleTics) {
  TempDir d;
  WriteMaps(d);
  const std::string env = "ZORV_TEST_EXIT_TIC=70";
  const auto a = RunGame(d, "-warp 1 1 -singletics -nodraw", env);
  const auto b = RunGame(d, "-warp 1 1 -singletics -nodraw", env);
  const auto c = RunGame(d, "-warp 1 1 -nodraw", env);
  ASSERT_EQ(a.code, 0) << a.out << a.err;
  ASSERT_EQ(c.code, 0) << c.out << c.err;
  EXPECT_EQ(e2e::ExitLine(a).rfind("gametic 70 gamestate gs_level map E1M1 checksum ", 0), 0u) << a.out;
  EXPECT_EQ(e2e::ExitLine(a), e2e::ExitLine(b));
  EXPECT_EQ(e2e::ExitLine(a), e2e::ExitLine(c));
  EXPECT_TRUE(e2e::LinesInOrder(a.lines, {"Load time: ", "Loading E1M1", "gametic 70", "I_Destroy: Game finished.",
                                          "D_ShutDown: Shut down hekt engine.", "Halt(0)"}));
}

// One tic a pass builds one command a pass, however long a frame takes: the
// frames drawn between the tics (where the frame display and the renderer
// service the network) build none, so the same input gives the same play
// state with slow frames as without drawing.
TEST(GameLoop, SingleTicsGivesTheSameStateHoweverLongTheFramesTake) {
  TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  const std::string env = "ZORV_TEST_EXIT_TIC=60 ZORV_TEST_TICINPUT='20:25,0,300,1;20:50,10,-200,0;20:-25,20,400,1'";
  const auto plain = RunGame(d, "-warp 1 1 -singletics -nodraw", env);
  ASSERT_EQ(plain.code, 0) << plain.out << plain.err;
  ASSERT_EQ(e2e::ExitLine(plain).rfind("gametic 60 gamestate gs_level map E1M1 checksum ", 0), 0u) << plain.out;
  for (const char* delay : {"20", "45", "70"}) {
    const auto slow = RunGame(d, "-warp 1 1 -singletics -geom 320x200", env + " ZORV_TEST_FRAME_DELAY=" + delay);
    ASSERT_EQ(slow.code, 0) << delay << "\n" << slow.out << slow.err;
    EXPECT_EQ(e2e::ExitLine(slow), e2e::ExitLine(plain)) << delay << " ms a pass";
  }
}

TEST(GameLoop, TheConsoleStartsAnotherLevelAndAnExitReachesTheNext) {
  TempDir d;
  WriteMaps(d);
  d.write("go.con", "start E1M3\r\n");
  auto r = RunGame(d, "-warp 1 1 -singletics -nodraw -con go.con", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=5");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", "Loading E1M3"})) << r.out;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 5 gamestate gs_level map E1M3 ", 0), 0u) << r.out;

  r = RunGame(d, "-warp 1 1 -singletics -nodraw", "ZORV_TEST_EXITLEVEL_TIC=3 ZORV_TEST_EXIT_TIC=6");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", "Loading E1M2"})) << r.out;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 6 gamestate gs_level map E1M2 ", 0), 0u) << r.out;
}

TEST(GameLoop, WithoutTheIntroTheTitleLoopCycles) {
  TempDir d;
  WriteMaps(d);
  // 171 tics of the first page, the missing first demo, 201 of the second
  // page, the missing second demo, one tic of the third page, the third demo.
  const auto r = RunGame(d, "-nointro -singletics -nodraw", "ZORV_TEST_EXIT_TIC=380");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"I_Warning: G_DeferedPlayDemo(): Can not find demo 1.",
                                          "I_Warning: G_DeferedPlayDemo(): Can not find demo 2.",
                                          "I_Warning: G_DeferedPlayDemo(): Can not find demo 3.",
                                          "gametic 380 gamestate gs_demoscreen "}))
      << r.out;
}

TEST(GameLoop, StartSwitchesNameTheGame) {
  TempDir d;
  WriteMaps(d);
  testsupport::WadBuilder().lump("TITLEPIC", "a").save(d, "a.wad");
  testsupport::WadBuilder().lump("TITLEPIC", "b").save(d, "b.wad");
  const std::string real = std::filesystem::canonical(d.path()).string();
  struct {
    const char* args;
    std::vector<std::string> lines;
  } cases[] = {
      {"-skill 4 -warp 2 5",
       {" startskill 3  deathmatch: 0  startmap: 5  startepisode: 2", "gametic 1 gamestate gs_level map E2M5 "}},
      {"-skill 0 -warp 1 2", {" startskill 0  deathmatch: 0  startmap: 2  startepisode: 1", "map E1M2 "}},
      {"-warp x 2 -skill", {" startskill 2  deathmatch: 0  startmap: 1  startepisode: 1", "gamestate gs_intro"}},
      {"-turbo 500", {" turbo scale: 200"}},
      {"-turbo 50", {" turbo scale: 50"}},
      {"-warp 1 1 -turbo", {" turbo scale: 200"}},
      {"-turbo x", {" turbo scale: 200"}},
      {"-file a.wad -nomonsters b.wad",
       {" adding " + real + "/a.wad", "W_Init: Init WADfiles.", " adding " + real + "/a.wad (1 lump)",
        " adding " + real + "/b.wad (1 lump)"}},
      {"-zone 1", {"Zone memory allocation needs at least ", "Z_Init: Init zone memory allocation daemon, allocation "}},
  };
  for (const auto& c : cases) {
    const auto r = RunGame(d, std::string("maps.wad ") + c.args + " -singletics -nodraw", "");
    ASSERT_EQ(r.code, 0) << c.args << "\n" << r.out << r.err;
    std::vector<std::string> want;
    for (const std::string& l : c.lines) want.push_back(l);
    // The exit line holds several checks; find each part in it.
    const std::string exitline = e2e::ExitLine(r);
    std::vector<std::string> startlines;
    for (const std::string& w : want) {
      if (w.rfind("gametic", 0) == 0 || w.rfind("map ", 0) == 0 || w.rfind("gamestate", 0) == 0)
        EXPECT_NE(exitline.find(w), std::string::npos) << c.args << ": " << exitline;
      else
        startlines.push_back(w);
    }
    EXPECT_TRUE(e2e::LinesInOrder(r.lines, startlines)) << c.args << "\n" << r.out;
  }
}

TEST(GameLoop, StopSignalsEndTheRunningGameInOrder) {
  TempDir d;
  WriteMaps(d);
  for (int sig : {SIGTERM, SIGINT}) {
    bool sent = false, cancelled = false;
    // The data-file prompt is cancelled; once the level runs, the signal
    // comes.
    const e2e::terminalrun_t t = e2e::RunOnTerminal(
        d, {"-warp", "1", "1", "-nodraw", "-nosound"},
        [&](const std::string& out, int master, pid_t pid) {
          if (!cancelled && out.find("empty to cancel): ") != std::string::npos)
            cancelled = ::write(master, "\n", 1) == 1;
          if (sent || out.find("Loading E1M1") == std::string::npos) return;
          sent = ::kill(pid, sig) == 0;
        },
        {"ZORV_TEST_EXIT_TIC="});
    ASSERT_TRUE(sent) << t.out;
    ASSERT_TRUE(WIFEXITED(t.status)) << sig << "\n" << t.out;
    EXPECT_EQ(WEXITSTATUS(t.status), 128 + sig);
    EXPECT_NE(t.out.find(sig == SIGINT ? "SIGINT received" : "SIGTERM received"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("I_Destroy: Game finished."), std::string::npos) << t.out;
  }
}

}  // namespace
