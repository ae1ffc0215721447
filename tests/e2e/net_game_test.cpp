// Network games of real programs on this machine: several copies of the
// program, each at a port of its own on 127.0.0.1, arbitrate the start,
// play the same tics in lockstep and agree on the play state; a copy that
// is stopped leaves the game and the others play on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_run.h"
#include "e2e/net_relay.h"
#include "platform/i_udp.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

using e2e::FreePorts;

// The switches of player `me` (0-based) of a game of all the ports.
std::string NetArgs(const std::vector<uint16_t>& ports, size_t me) {
  std::string a = "-nosound -nomusic -nodraw -port " + std::to_string(ports[me]) + " -net " + std::to_string(me + 1);
  for (size_t i = 0; i < ports.size(); i++)
    if (i != me) a += " .127.0.0.1 :" + std::to_string(ports[i]);
  return a;
}

// A folder with the sample data and the program. The copies are made before
// any copy runs: a program file still open for writing in this process
// when another thread starts a program cannot be run.
std::unique_ptr<TempDir> SampleDir() {
  auto d = std::make_unique<TempDir>();
  const std::filesystem::path bin(ZORV_BIN_DIR);
  std::filesystem::copy_file(bin / "zorvsample.wad", d->file("zorvsample.wad"));
  e2e::PlaceProgram(d->path(), "Zorv3D");
  return d;
}

// Runs one copy per entry of `exittics` at once, each ending after that game tic.
std::vector<e2e::programrun_t> RunGame(const std::vector<int>& exittics) {
  const std::vector<uint16_t> ports = FreePorts(int(exittics.size()));
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (size_t i = 0; i < exittics.size(); i++) dirs.push_back(SampleDir());
  std::vector<e2e::programrun_t> runs(exittics.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < exittics.size(); i++)
    threads.emplace_back([&, i] {
      runs[i] = e2e::RunProgramIn(*dirs[i], NetArgs(ports, i), "ZORV_TEST_EXIT_TIC=" + std::to_string(exittics[i]));
    });
  for (std::thread& t : threads) t.join();
  return runs;
}

TEST(NetGame, TwoCopiesArbitrateAndPlayTheSameTics) {
  const auto runs = RunGame({150, 150});
  for (size_t i = 0; i < runs.size(); i++) {
    const auto& r = runs[i];
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(e2e::LinesInOrder(
        r.lines, {i == 0 ? "sending network start info..." : "listening for network start info...",
                  " startskill 2  deathmatch: 0  startmap: 1  startepisode: 1",
                  " player " + std::to_string(i + 1) + " of 2 (2 nodes)", "gametic 150 gamestate gs_level map E1M1",
                  "D_QuitNetGame: Quit network game.", "I_ShutDownNetwork: Shut down network."}))
        << r.out;
  }
  EXPECT_NE(e2e::ExitLine(runs[0]), "");
  EXPECT_EQ(e2e::ExitLine(runs[0]), e2e::ExitLine(runs[1]));
}

TEST(NetGame, FourCopiesAgreeAndGoOnTogetherWhenOneLeaves) {
  // The fourth copy ends early; the three others drop its player at the
  // same tic and still agree.
  const auto runs = RunGame({200, 200, 200, 100});
  for (size_t i = 0; i < runs.size(); i++) {
    ASSERT_EQ(runs[i].code, 0) << runs[i].out << runs[i].err;
    EXPECT_TRUE(e2e::LinesInOrder(runs[i].lines, {" player " + std::to_string(i + 1) + " of 4 (4 nodes)"})) << runs[i].out;
  }
  EXPECT_EQ(e2e::ExitLine(runs[3]).rfind("gametic 100 gamestate gs_level map E1M1 checksum ", 0), 0u) << runs[3].out;
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(e2e::ExitLine(runs[i]).rfind("gametic 200 gamestate gs_level map E1M1 checksum ", 0), 0u) << runs[i].out;
    EXPECT_EQ(e2e::ExitLine(runs[i]), e2e::ExitLine(runs[0]));
    EXPECT_TRUE(e2e::LinesInOrder(runs[i].lines, {"Player 4 left the game", "gametic 200"})) << runs[i].out;
    // Said once: the HUD puts the message on the console.
    EXPECT_EQ(std::count(runs[i].lines.begin(), runs[i].lines.end(), "Player 4 left the game"), 1) << runs[i].out;
  }
}

TEST(NetGame, ACopyStoppedBySigtermLeavesAndTheOtherPlaysOn) {
  const std::vector<uint16_t> ports = FreePorts(2);
  auto first = SampleDir();
  auto second = SampleDir();
  e2e::programrun_t stayer;
  std::thread t([&] { stayer = e2e::RunProgramIn(*first, NetArgs(ports, 0), "ZORV_TEST_EXIT_TIC=250"); });
  bool signalled = false, answered = false;
  const e2e::terminalrun_t leaver = e2e::RunOnTerminal(
      *second, {"-nosound", "-nomusic", "-nodraw", "-port", std::to_string(ports[1]), "-net", "2", ".127.0.0.1",
                ":" + std::to_string(ports[0])},
      [&](const std::string& out, int master, pid_t pid) {
        // On a terminal the program asks for its data file.
        if (!answered && out.find("Locate data file") != std::string::npos) {
          const std::string answer = "zorvsample.wad\n";
          answered = ::write(master, answer.data(), answer.size()) == ssize_t(answer.size());
        }
        // Some tics of the game first: the copy prints each tic it plays,
        // and the other cannot run far ahead of it.
        if (signalled || out.find("\ntic 35 crc ") == std::string::npos) return;
        ::kill(pid, SIGTERM);
        signalled = true;
      },
      {"ZORV_TEST_EXIT_TIC=100000", "ZORV_TEST_TIC_CRC=1"});
  t.join();
  ASSERT_TRUE(signalled) << leaver.out;
  ASSERT_TRUE(WIFEXITED(leaver.status)) << leaver.out;
  EXPECT_EQ(WEXITSTATUS(leaver.status), 128 + SIGTERM);
  EXPECT_NE(leaver.out.find("D_QuitNetGame: Quit network game."), std::string::npos) << leaver.out;
  ASSERT_EQ(stayer.code, 0) << stayer.out << stayer.err;
  EXPECT_TRUE(e2e::LinesInOrder(stayer.lines, {" player 1 of 2 (2 nodes)", "Player 2 left the game",
                                               "gametic 250 gamestate gs_level map E1M1 checksum "}))
      << stayer.out;
}

}  // namespace
