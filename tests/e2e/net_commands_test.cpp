// One network game of two real programs on 127.0.0.1, whatever one player
// types or sets: a console command, a cheat or a menu page that changes
// play either reaches every machine through the tic commands or is refused
// with a message; settings that play reads are player 1's; a machine that
// records a demo plays the same game as the others. Each case ends with the
// same play-state checksum on both machines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/e2e_run.h"
#include "e2e/net_relay.h"
#include "platform/i_udp.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

using e2e::FreePorts;

std::string NetArgs(const std::vector<uint16_t>& ports, size_t me) {
  std::string a = "-nosound -nomusic -nodraw -port " + std::to_string(ports[me]) + " -net " + std::to_string(me + 1);
  for (size_t i = 0; i < ports.size(); i++)
    if (i != me) a += " .127.0.0.1 :" + std::to_string(ports[i]);
  return a;
}

std::unique_ptr<TempDir> SampleDir() {
  auto d = std::make_unique<TempDir>();
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d->file("zorvsample.wad"));
  e2e::PlaceProgram(d->path(), "Zorv3D");
  return d;
}

bool Says(const e2e::programrun_t& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

// The play-state checksums a run printed after each tic of a level, by tic.
std::map<int, std::string> TicChecksums(const e2e::programrun_t& r) {
  std::map<int, std::string> m;
  for (const std::string& l : r.lines) {
    int tic = 0;
    char crc[16] = {};
    if (std::sscanf(l.c_str(), "tic %d crc %8s", &tic, crc) == 2) m[tic] = crc;
  }
  return m;
}

// Whether the machines agree after every tic, and both ran `tics` of them.
::testing::AssertionResult SameTics(const e2e::programrun_t& a, const e2e::programrun_t& b, int tics) {
  const auto ca = TicChecksums(a), cb = TicChecksums(b);
  if (int(ca.size()) < tics || int(cb.size()) < tics)
    return ::testing::AssertionFailure() << ca.size() << " and " << cb.size() << " tics of " << tics;
  for (const auto& [tic, crc] : ca) {
    const auto other = cb.find(tic);
    if (other == cb.end()) return ::testing::AssertionFailure() << "tic " << tic << " missing";
    if (other->second != crc)
      return ::testing::AssertionFailure() << "tic " << tic << ": " << crc << " against " << other->second;
  }
  return ::testing::AssertionSuccess();
}

// What one machine gets besides the game's own switches.
struct nodesetup_t {
  nodesetup_t(std::string a = "", std::string e = "", std::string c = "", std::string i = "")
      : args(std::move(a)), env(std::move(e)), commands(std::move(c)), ini(std::move(i)) {}
  std::string args;      // more switches
  std::string env;       // more settings NAME=value
  std::string commands;  // console lines run at the 40th input poll, in the game
  std::string ini;       // lines of its configuration file
};

// Runs the two machines at once until game tic `exittic`, in `dirs` (made
// when empty).
std::vector<e2e::programrun_t> RunPair(const nodesetup_t (&nodes)[2], int exittic,
                                       std::vector<std::unique_ptr<TempDir>>& dirs, std::vector<uint16_t> ports = {}) {
  if (ports.empty()) ports = FreePorts(2);
  if (dirs.empty())
    for (int i = 0; i < 2; i++) dirs.push_back(SampleDir());
  std::vector<e2e::programrun_t> runs(2);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < 2; i++) {
    std::string args = NetArgs(ports, i) + " " + nodes[i].args;
    std::string env = "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=" + std::to_string(exittic) + " " + nodes[i].env;
    if (!nodes[i].ini.empty()) dirs[i]->write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n" + nodes[i].ini);
    if (!nodes[i].commands.empty()) {
      dirs[i]->write("typed.con", nodes[i].commands + "\r\n");
      args += " -con typed.con";
      env += " ZORV_TEST_INPUT_EVENT=40";
    }
    threads.emplace_back([&, i, args, env] { runs[i] = e2e::RunProgramIn(*dirs[i], args, env); });
  }
  for (std::thread& t : threads) t.join();
  return runs;
}

// The typed keys of a word, one a tic from `tic` on.
std::vector<std::pair<int, int>> Typed(int tic, const std::string& word) {
  std::vector<std::pair<int, int>> keys;
  for (char c : word) keys.emplace_back(tic++, int(uint8_t(c)));
  return keys;
}

struct netcase_t {
  const char* name;
  nodesetup_t player1, player2;
  const char* map;      // the map both machines end in
  const char* message;  // a line machine 2 prints (the refusal), or ""
};

// Engine key codes.
constexpr int KEY_ENTER = 13, KEY_PAUSE = 255, KEY_LOOKUP = 197, KEY_CHAT = 't';

// The chat key, then the keys of a message, one a tic from `tic` on, and
// Enter, which sends it.
std::vector<std::pair<int, int>> ChatTyped(int tic, const std::string& message) {
  std::vector<std::pair<int, int>> keys = Typed(tic + 1, message);
  keys.insert(keys.begin(), {tic, KEY_CHAT});
  keys.emplace_back(tic + 1 + int(message.size()), KEY_ENTER);
  return keys;
}

TEST(NetCommands, WhatOnePlayerTypesReachesEveryMachineOrIsRefused) {
  const std::vector<netcase_t> cases = {
      // The warp cheat goes out in a tic command: both machines warp.
      {"xwarp", {}, {"", e2e::TestKeysSetting(Typed(40, "xwarp12")), ""}, "E1M2", ""},
      {"start", {}, {"", "", "start E1M2"}, "E1M1", "You can't start a new game in a network game."},
      {"menu_newgame",
       {},
       {"", e2e::TestKeysSetting({{70, KEY_ENTER}, {75, KEY_ENTER}, {80, KEY_ENTER}}), "menu_newgame"},
       "E1M1",
       "You can't start a new game in a network game."},
      {"playdemo", {}, {"", "", "playdemo 1"}, "E1M1", "You can't play a demo in a network game."},
      {"-playdemo",
       {},
       {"-playdemo 1"},
       "E1M1",
       "D_StartFirstThing(): -playdemo is not played in a network game, the game starts."},
      // Every machine takes the suicide at the same tic.
      {"suicide", {}, {"", "", "suicide"}, "E1M1", "You give up too easy"},
      {"freeze", {}, {"", "", "freeze"}, "E1M1", "You can't freeze the game in a network game."},
      {"stopthinkers", {}, {"", "", "stopthinkers"}, "E1M1", "You can't start or stop the thinkers in a network game."},
      {"doadjustmissingtextures",
       {},
       {"", "", "doadjustmissingtextures"},
       "E1M1",
       "You can't change the textures of the level in a network game."},
      {"setmapvar", {}, {"", "", "setmapvar counter 5"}, "E1M1", "You can't set a map variable in a network game."},
      {"set a setting of player 1",
       {},
       {"", "", "set autoadjustmissingtextures 1"},
       "E1M1",
       "Can not set variable: autoadjustmissingtextures during network game"},
      {"zaxisshift",
       {},
       {"", "", "zaxisshift 0"},
       "E1M1",
       "You can't change zaxisshift, player 1's setting, in a network game."},
      // Look up and down is player 1's: the second machine's own "off"
      // does not hold. Player 1 turns to a wall with no monster to aim at,
      // looks up and fires.
      {"look up/down off on one machine",
       {"",
        e2e::TestKeysSetting(
            {{19, KEY_LOOKUP}, {20, KEY_LOOKUP}, {21, KEY_LOOKUP}, {22, KEY_LOOKUP}, {23, KEY_LOOKUP}}) +
            " ZORV_TEST_TICINPUT='16:0,0,1600,0;24:0,0,0,0;3:0,0,0,1;100:0,0,0,0'",
        ""},
       {"-nozaxisshift", "", ""},
       "E1M1",
       ""},
      // So is the adjustment of missing textures: the second machine's
      // configuration says on, the game has player 1's off.
      {"autoadjustmissingtextures on in one configuration",
       {},
       {"", "", "get autoadjustmissingtextures", "autoadjustmissingtextures=1\r\n"},
       "E1M1",
       "autoadjustmissingtextures=OFF"},
      // A machine that records a demo plays the pause of the other.
      {"demo recorded in the game",
       {"-record netrec", "", ""},
       {"", e2e::TestKeysSetting({{50, KEY_PAUSE}, {90, KEY_PAUSE}}), ""},
       "E1M1",
       ""},
  };
  // A few games at once, each on ports of its own.
  std::vector<std::vector<e2e::programrun_t>> results(cases.size());
  const std::vector<uint16_t> ports = FreePorts(int(2 * cases.size()));
  ASSERT_EQ(ports.size(), 2 * cases.size());
  for (size_t first = 0; first < cases.size(); first += 4) {
    std::vector<std::thread> games;
    for (size_t k = first; k < cases.size() && k < first + 4; k++)
      games.emplace_back([&, k] {
        std::vector<std::unique_ptr<TempDir>> dirs;
        const nodesetup_t nodes[2] = {cases[k].player1, cases[k].player2};
        results[k] = RunPair(nodes, 150, dirs, {ports[2 * k], ports[2 * k + 1]});
      });
    for (std::thread& g : games) g.join();
  }
  for (size_t k = 0; k < cases.size(); k++) {
    const netcase_t& c = cases[k];
    SCOPED_TRACE(c.name);
    const auto& runs = results[k];
    bool ended = true;
    for (const auto& r : runs) {
      EXPECT_EQ(r.code, 0) << r.out << r.err;
      ended = ended && r.code == 0;
    }
    if (!ended) continue;
    const std::string want = std::string("gametic 150 gamestate gs_level map ") + c.map + " checksum ";
    EXPECT_EQ(e2e::ExitLine(runs[0]).rfind(want, 0), 0u) << runs[0].out;
    EXPECT_EQ(e2e::ExitLine(runs[0]), e2e::ExitLine(runs[1])) << runs[1].out;
    EXPECT_TRUE(SameTics(runs[0], runs[1], 140));
    if (*c.message) {
      EXPECT_TRUE(Says(runs[1], c.message)) << runs[1].out;
    }
  }
}

// A q typed into the chat line of a machine that records a demo is a letter
// of the message, not the key that ends the recording and the program: the
// arrows layout leaves q unbound, where a q in play would end them. The
// recording goes on to the end of the run.
TEST(NetCommands, AQTypedIntoTheChatLineKeepsTheRecordingGoing) {
  std::vector<std::unique_ptr<TempDir>> dirs;
  const nodesetup_t nodes[2] = {{"-record netchat -keyboardmode 0", e2e::TestKeysSetting(ChatTyped(40, "qq"))}, {}};
  const std::vector<e2e::programrun_t> runs = RunPair(nodes, 150, dirs);
  for (const auto& r : runs) ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(runs[0]).rfind("gametic 150 gamestate gs_level map E1M1 checksum ", 0), 0u) << runs[0].out;
  EXPECT_EQ(e2e::ExitLine(runs[0]), e2e::ExitLine(runs[1])) << runs[1].out;
  EXPECT_TRUE(Says(runs[0], "G_CheckDemoStatus(): Demo netchat.lmp recorded")) << runs[0].out;
}

// The saved game of `slot` in a machine's folder, empty when there is none.
std::filesystem::path SlotFile(const TempDir& d, int slot) {
  const std::string name = "gamesav" + std::to_string(slot) + ".sav";
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.path()))
    if (e.path().filename() == name) return e.path();
  return {};
}

TEST(NetCommands, TheConsoleSavesOnEveryMachineAndALoadIsRefused) {
  std::vector<std::unique_ptr<TempDir>> dirs;
  {
    const nodesetup_t nodes[2] = {{}, {"", "", "save 3 Together"}};
    const auto runs = RunPair(nodes, 150, dirs);
    for (const auto& r : runs) {
      ASSERT_EQ(r.code, 0) << r.out << r.err;
      EXPECT_FALSE(Says(r, "leaves the save folder")) << r.out;
      EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"game saved."})) << r.out;
    }
    EXPECT_EQ(e2e::ExitLine(runs[0]), e2e::ExitLine(runs[1])) << runs[1].out;
    EXPECT_FALSE(SlotFile(*dirs[0], 3).empty());
    EXPECT_FALSE(SlotFile(*dirs[1], 3).empty());
  }
  // The game saved above would take the second machine back in time alone.
  for (const char* typed : {"load 3", "loadgame 3", "menu_load"}) {
    SCOPED_TRACE(typed);
    const nodesetup_t nodes[2] = {{}, {"", e2e::TestKeysSetting({{70, KEY_ENTER}, {75, KEY_ENTER}}), typed}};
    const auto runs = RunPair(nodes, 150, dirs);
    for (const auto& r : runs) ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Says(runs[1], "You can't load a game in a network game.")) << runs[1].out;
    EXPECT_EQ(e2e::ExitLine(runs[0]), e2e::ExitLine(runs[1])) << runs[1].out;
  }
  const nodesetup_t named[2] = {{}, {"", "", "save mygame"}};
  const auto runs = RunPair(named, 100, dirs);
  EXPECT_TRUE(Says(runs[1], "In a network game a game is saved in a slot")) << runs[1].out;
  EXPECT_EQ(e2e::ExitLine(runs[0]), e2e::ExitLine(runs[1])) << runs[1].out;
}

// A machine that records a demo waits for the other machine's commands
// without going back to the main loop: a stop signal still ends it, in
// order, while the other machine is stopped and no time-out ends the wait.
TEST(NetCommands, AStopSignalEndsAMachineThatWaitsForAStoppedPeer) {
  const std::vector<uint16_t> ports = FreePorts(2);
  auto recorder = SampleDir();
  auto peer = SampleDir();
  recorder->write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nnetpeertimeout=0\r\n");
  auto words = [&](size_t me) {
    std::vector<std::string> w = {"-nosound",
                                  "-nomusic",
                                  "-nodraw",
                                  "-port",
                                  std::to_string(ports[me]),
                                  "-net",
                                  std::to_string(me + 1),
                                  ".127.0.0.1",
                                  ":" + std::to_string(ports[1 - me])};
    return w;
  };
  auto answer = [](const std::string& out, int master, bool& answered) {
    // On a terminal the program asks for its data file.
    if (answered || out.find("Locate data file") == std::string::npos) return;
    const std::string text = "zorvsample.wad\n";
    answered = ::write(master, text.data(), text.size()) == ssize_t(text.size());
  };
  std::atomic<pid_t> recorderpid{0}, peerpid{0};
  std::atomic<bool> signalled{false};
  e2e::terminalrun_t peerrun;
  std::thread t([&] {
    bool answered = false, stopped = false;
    peerrun = e2e::RunOnTerminal(*peer, words(1),
                                 [&](const std::string& out, int master, pid_t pid) {
                                   answer(out, master, answered);
                                   peerpid = pid;
                                   if (stopped || out.find("\ntic 35 crc ") == std::string::npos || recorderpid == 0)
                                     return;
                                   ::kill(pid, SIGSTOP);
                                   stopped = true;
                                   // The recorder runs out of the peer's commands within a few tics
                                   // and waits; the signal ends it whenever it comes.
                                   std::this_thread::sleep_for(std::chrono::seconds(1));
                                   ::kill(recorderpid, SIGTERM);
                                   signalled = true;
                                 },
                                 {"ZORV_TEST_EXIT_TIC=100000", "ZORV_TEST_TIC_CRC=1"});
  });
  bool answered = false;
  std::vector<std::string> args = words(0);
  args.insert(args.end(), {"-record", "waited"});
  const e2e::terminalrun_t rec = e2e::RunOnTerminal(*recorder, args,
                                                    [&](const std::string& out, int master, pid_t pid) {
                                                      answer(out, master, answered);
                                                      recorderpid = pid;
                                                    },
                                                    {"ZORV_TEST_EXIT_TIC=100000", "ZORV_TEST_TIC_CRC=1"});
  // The peer goes on, sees the recorder gone, and is ended here.
  if (peerpid != 0) {
    ::kill(peerpid, SIGCONT);
    ::kill(peerpid, SIGKILL);
  }
  t.join();
  ASSERT_TRUE(signalled) << rec.out << peerrun.out;
  ASSERT_TRUE(WIFEXITED(rec.status)) << rec.out;
  EXPECT_EQ(WEXITSTATUS(rec.status), 128 + SIGTERM) << rec.out;
  EXPECT_NE(rec.out.find("I_CheckStopSignal: SIGTERM received, shutting down."), std::string::npos) << rec.out;
  EXPECT_NE(rec.out.find("Demo waited.lmp recorded"), std::string::npos) << rec.out;
}

}  // namespace
