// Network games of real programs on 127.0.0.1 that end, lose a machine or
// are disturbed: every machine ends in time with the right news. Some go
// through the relay that drops, delays and forges datagrams.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_run.h"
#include "e2e/net_relay.h"
#include "game/d_net.h"
#include "play/d_ticcmd.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

using e2e::FreePorts;
using steadyclock = std::chrono::steady_clock;

std::unique_ptr<TempDir> GameDir(const std::string& ini = "") {
  auto d = std::make_unique<TempDir>();
  const std::filesystem::path bin(ZORV_BIN_DIR);
  std::filesystem::copy_file(bin / "zorvsample.wad", d->file("zorvsample.wad"));
  if (!ini.empty()) d->write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n" + ini);
  return d;
}

// The switches of node `me`: its own game port, and the others at `reach`
// (their stand-ins at the relay, or their own ports).
std::vector<std::string> NodeWords(const std::vector<uint16_t>& ports, const std::vector<uint16_t>& reach, size_t me) {
  std::vector<std::string> w = {
      "-nosound", "-nomusic", "-nodraw", "-port", std::to_string(ports[me]), "-net", std::to_string(me + 1)};
  for (size_t i = 0; i < ports.size(); i++)
    if (i != me) {
      w.push_back(".127.0.0.1");
      w.push_back(":" + std::to_string(reach[i]));
    }
  return w;
}

// A node run on a terminal of its own, so that its output is seen as it
// comes: when each awaited text first came, and when the program ended.
struct noderun_t {
  e2e::terminalrun_t run;
  std::vector<steadyclock::time_point> seen;  // one for each of `marks`, max() when it never came
  steadyclock::time_point ended;
  pid_t pid = 0;

  double SecondsFrom(size_t mark, steadyclock::time_point end) const {
    return std::chrono::duration<double>(end - seen[mark]).count();
  }
  bool Saw(size_t mark) const { return seen[mark] != steadyclock::time_point::max(); }
  int Code() const { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }
};

// `react` is called with the output so far whenever more arrives.
noderun_t RunNode(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                  const std::vector<std::string>& marks,
                  const std::function<void(const std::string&, pid_t)>& react = nullptr) {
  noderun_t r;
  r.seen.assign(marks.size(), steadyclock::time_point::max());
  bool answered = false;
  r.run = e2e::RunOnTerminal(
      dir, args,
      [&](const std::string& out, int master, pid_t pid) {
        r.pid = pid;
        if (!answered && out.find("Locate data file") != std::string::npos) {
          const std::string a = "zorvsample.wad\n";
          answered = ::write(master, a.data(), a.size()) == ssize_t(a.size());
        }
        for (size_t m = 0; m < marks.size(); m++)
          if (!r.Saw(m) && out.find(marks[m]) != std::string::npos) r.seen[m] = steadyclock::now();
        if (react) react(out, pid);
      },
      env);
  r.ended = steadyclock::now();
  return r;
}

// Runs one node per entry of `env` at once, each on its thread.
std::vector<noderun_t> RunNodes(const std::vector<std::unique_ptr<TempDir>>& dirs,
                                const std::function<std::vector<std::string>(size_t)>& args,
                                const std::vector<std::vector<std::string>>& env, const std::vector<std::string>& marks,
                                const std::function<void(size_t, const std::string&, pid_t)>& react = nullptr) {
  std::vector<noderun_t> runs(env.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < env.size(); i++)
    threads.emplace_back([&, i] {
      runs[i] = RunNode(*dirs[i], args(i), env[i], marks, [&, i](const std::string& out, pid_t pid) {
        if (react) react(i, out, pid);
      });
    });
  for (std::thread& t : threads) t.join();
  return runs;
}

// Every machine quits after the same tic while a fifth of the datagrams are
// lost: the exits cross, and each is answered, so that no machine waits for
// an answer from one gone. The quit takes well under 2 seconds; the bound
// leaves room for a loaded machine.
TEST(NetQuit, EveryMachineQuittingAtOnceUnderLossEndsAtOnce) {
  for (uint32_t seed : {21u, 22u, 23u, 24u, 25u, 26u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    constexpr size_t nodes = 3;
    const std::vector<uint16_t> ports = FreePorts(int(nodes));
    e2e::relayconfig_t link;
    link.losspercent = 20;
    link.delayms = 20;
    link.jitterms = 10;
    link.seed = seed;
    e2e::Relay relay(ports, link);
    ASSERT_TRUE(relay.Ready());
    std::vector<uint16_t> reach;
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (size_t i = 0; i < nodes; i++) {
      reach.push_back(relay.StandIn(i));
      dirs.push_back(GameDir());
    }
    const auto runs = RunNodes(dirs, [&](size_t i) { return NodeWords(ports, reach, i); },
                               std::vector<std::vector<std::string>>(nodes, {"ZORV_TEST_EXIT_TIC=200"}),
                               {"gametic 200 gamestate gs_level", "D_QuitNetGame: Quit network game."});
    for (size_t i = 0; i < nodes; i++) {
      const noderun_t& r = runs[i];
      ASSERT_EQ(r.Code(), 0) << "node " << i + 1 << r.run.out;
      ASSERT_TRUE(r.Saw(1)) << r.run.out;
      EXPECT_EQ(r.run.out.find("no answer yet"), std::string::npos) << "node " << i + 1 << r.run.out;
      EXPECT_LT(r.SecondsFrom(1, r.ended), 6.0) << "node " << i + 1 << r.run.out;
      std::printf("seed %u node %zu: the quit took %.2f s\n", seed, i + 1, r.SecondsFrom(1, r.ended));
    }
  }
}

// At tic 100 of the third machine the relay cuts it off from the two others,
// or (a total outage) cuts every machine off. A machine cut off names a lost
// player at the time-out (6 seconds) and ends without waiting for machines
// that will not answer; machines still in touch name the one cut off and
// end as well.
TEST(NetLostPeers, AMachineCutOffSaysSoAtTheTimeOutAndEnds) {
  for (const bool outage : {false, true}) {
    SCOPED_TRACE(outage ? "every machine cut off" : "the third machine cut off");
    constexpr size_t nodes = 3;
    const std::vector<uint16_t> ports = FreePorts(int(nodes));
    e2e::Relay relay(ports, e2e::relayconfig_t{});
    ASSERT_TRUE(relay.Ready());
    std::vector<uint16_t> reach;
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (size_t i = 0; i < nodes; i++) {
      reach.push_back(relay.StandIn(i));
      dirs.push_back(GameDir("netpeertimeout=6\r\n"));
    }
    std::atomic<bool> cut{false};
    steadyclock::time_point cuttime;
    const auto runs = RunNodes(
        dirs, [&](size_t i) { return NodeWords(ports, reach, i); },
        std::vector<std::vector<std::string>>(nodes, {"ZORV_TEST_TIC_CRC=1", "ZORV_TEST_EXIT_TIC=100000"}),
        {"is gone: nothing came from"},
        [&](size_t i, const std::string& out, pid_t) {
          if (i == 2 && !cut && out.find("tic 100 crc") != std::string::npos) {
            cuttime = steadyclock::now();
            for (size_t k = outage ? 0 : 2; k < nodes; k++) relay.Cut(k);
            cut = true;
          }
        });
    ASSERT_TRUE(cut);
    const std::string gone3 = "NetUpdate(): Player 3 is gone: nothing came from 127.0.0.1:" + std::to_string(reach[2]) +
                              " for 6 seconds (netpeertimeout); the network game ends.";
    for (size_t i = 0; i < nodes; i++) {
      const noderun_t& r = runs[i];
      ASSERT_TRUE(r.Saw(0)) << r.run.out;
      EXPECT_EQ(r.Code(), 1) << r.run.out;
      EXPECT_NE(r.run.out.find(i < 2 && !outage ? gone3 : " for 6 seconds (netpeertimeout); the network game ends."),
                std::string::npos)
          << r.run.out;
      // 6 seconds from the cut to the news and to the end; the bound leaves
      // room for a loaded machine.
      const double news = std::chrono::duration<double>(r.seen[0] - cuttime).count();
      const double end = std::chrono::duration<double>(r.ended - cuttime).count();
      EXPECT_LT(news, 10.0) << r.run.out;
      EXPECT_LT(end, 10.0) << r.run.out;
      std::printf("%s, node %zu: the news after %.2f s, the end after %.2f s\n", outage ? "outage" : "cut off", i + 1,
                  news, end);
    }
  }
}

// Player 1 is stopped for 10 seconds at tic 100; player 2 goes on sending
// for a second, then is killed. The datagrams that waited through the pause
// do not hide it: player 1 names player 2 at the time-out (4 seconds) after
// its resumption, and says the pause was part of the silence.
TEST(NetLostPeers, AMachineHeldUpNamesAPeerThatDiedMeanwhileAtTheTimeOutAfterItResumes) {
  const std::vector<uint16_t> ports = FreePorts(2);
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 2; i++) dirs.push_back(GameDir("netpeertimeout=4\r\n"));
  std::atomic<pid_t> victim{0};
  std::atomic<bool> held{false};
  steadyclock::time_point resumed;
  const auto runs = RunNodes(
      dirs, [&](size_t i) { return NodeWords(ports, ports, i); },
      std::vector<std::vector<std::string>>(2, {"ZORV_TEST_TIC_CRC=1", "ZORV_TEST_EXIT_TIC=100000"}),
      {"is gone: nothing came from"},
      [&](size_t i, const std::string& out, pid_t pid) {
        if (i == 1) victim = pid;
        if (i != 0 || held || victim == 0 || out.find("tic 100 crc") == std::string::npos) return;
        held = true;
        ::kill(pid, SIGSTOP);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::kill(victim, SIGKILL);
        std::this_thread::sleep_for(std::chrono::seconds(9));
        resumed = steadyclock::now();
        ::kill(pid, SIGCONT);
      });
  ASSERT_TRUE(held);
  const noderun_t& first = runs[0];
  ASSERT_TRUE(first.Saw(0)) << first.run.out;
  const double after = std::chrono::duration<double>(first.seen[0] - resumed).count();
  EXPECT_LT(after, 8.0) << first.run.out;
  std::printf("held up: the news %.2f s after the resumption\n", after);
  const std::string lead =
      "NetUpdate(): Player 2 is gone: nothing came from 127.0.0.1:" + std::to_string(ports[1]) + " for ";
  const size_t at = first.run.out.find(lead);
  ASSERT_NE(at, std::string::npos) << first.run.out;
  int silent = 0, paused = 0;
  ASSERT_EQ(std::sscanf(first.run.out.c_str() + at + lead.size(),
                        "%d seconds, %d of them while this machine was held up (netpeertimeout 4)", &silent, &paused),
            2)
      << first.run.out.substr(at);
  EXPECT_GE(paused, 9);
  EXPECT_LE(paused, 11);
  EXPECT_GE(silent, paused + 3);
  EXPECT_LE(silent, paused + 6);
}

// The play-state checksums a run printed, by tic.
std::map<int, std::string> TicChecksums(const std::string& out) {
  std::map<int, std::string> m;
  size_t at = 0;
  while ((at = out.find("tic ", at)) != std::string::npos) {
    int tic = 0;
    char crc[16] = {};
    if ((at == 0 || out[at - 1] == '\n') && std::sscanf(out.c_str() + at, "tic %d crc %8s", &tic, crc) == 2)
      m[tic] = crc;
    at += 4;
  }
  return m;
}

// Whether two runs agree on every tic both ran, and both ran 1..tics.
::testing::AssertionResult SameTics(const std::string& a, const std::string& b, int tics) {
  const auto ca = TicChecksums(a), cb = TicChecksums(b);
  for (int t = 1; t <= tics; t++) {
    const auto ia = ca.find(t), ib = cb.find(t);
    if (ia == ca.end() || ib == cb.end()) return ::testing::AssertionFailure() << "tic " << t << " missing";
    if (ia->second != ib->second)
      return ::testing::AssertionFailure() << "tic " << t << ": " << ia->second << " against " << ib->second;
  }
  return ::testing::AssertionSuccess();
}

// An exit of `player` with a right checksum, as one who knows the packet
// but not the game would make it: the start tic's low byte and bytes 8-11
// guessed.
std::vector<uint8_t> ForgedExit(int player, int starttic, uint32_t guess) {
  std::memset(netbuffer, 0, sizeof netbuffer);
  netbuffer[5] = uint8_t(starttic);
  netbuffer[6] = uint8_t(player);
  for (int i = 0; i < 4; i++) netbuffer[8 + i] = uint8_t(guess >> (8 * i));
  netbuffer[3] = uint8_t(NCMD_EXIT >> 24);
  const uint32_t w = NetbufferChecksum() | NCMD_EXIT;
  for (int i = 0; i < 4; i++) netbuffer[i] = uint8_t(w >> (8 * i));
  return std::vector<uint8_t>(netbuffer, netbuffer + NetbufferSize());
}

// From tic 50 on, exits of each player are forged from the exact address
// and port the other machine knows its machine by: none is obeyed.
TEST(NetForgery, AnExitForgedFromAPeersOwnAddressAndPortIsIgnored) {
  const std::vector<uint16_t> ports = FreePorts(2);
  e2e::Relay relay(ports, e2e::relayconfig_t{});
  ASSERT_TRUE(relay.Ready());
  const std::vector<uint16_t> reach = {relay.StandIn(0), relay.StandIn(1)};
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 2; i++) dirs.push_back(GameDir());
  std::atomic<bool> start{false}, done{false};
  std::vector<std::vector<uint8_t>> forged[2];
  for (int player = 0; player < 2; player++)
    for (int low = 0; low < 256; low += 32)
      for (uint32_t guess : {0u, uint32_t(low) * 0x01010101u}) forged[player].push_back(ForgedExit(player, low, guess));
  std::thread forger([&] {
    while (!done) {
      if (start)
        for (size_t player = 0; player < 2; player++)
          for (const auto& p : forged[player]) relay.Forge(player, 1 - player, p);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto runs = RunNodes(
      dirs, [&](size_t i) { return NodeWords(ports, reach, i); },
      std::vector<std::vector<std::string>>(2, {"ZORV_TEST_TIC_CRC=1", "ZORV_TEST_EXIT_TIC=250"}),
      {"gametic 250 gamestate gs_level"},
      [&](size_t, const std::string& out, pid_t) {
        if (out.find("tic 50 crc") != std::string::npos) start = true;
      });
  done = true;
  forger.join();
  for (size_t i = 0; i < 2; i++) {
    const std::string& out = runs[i].run.out;
    EXPECT_EQ(runs[i].Code(), 0) << out;
    EXPECT_TRUE(runs[i].Saw(0)) << out;
    EXPECT_EQ(out.find("left the game"), std::string::npos) << out;
    EXPECT_NE(out.find("NetUpdate(): ignoring datagrams from 127.0.0.1:" + std::to_string(reach[1 - i]) +
                       " without this game's token"),
              std::string::npos)
        << out;
  }
  EXPECT_TRUE(SameTics(runs[0].run.out, runs[1].run.out, 250));
}

// The saved game of a slot, wherever the edition's save folder is.
std::filesystem::path SlotFile(const TempDir& d, int slot) {
  const std::string name = "gamesav" + std::to_string(slot) + ".sav";
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.path()))
    if (e.path().filename() == name) return e.path();
  return {};
}

// A network game saved in slot 1 at tic 40 is loaded with -loadgame 1 on
// both machines: when both have the file they play on in step; a machine
// that lacks it names the file it looked for, and the other says which
// player could not load the game.
TEST(NetLoadGame, AMachineWithoutTheSavedGameNamesItAndTheOtherSaysWhoCouldNotLoadIt) {
  const std::vector<uint16_t> ports = FreePorts(2);
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 2; i++) dirs.push_back(GameDir());
  const int buttons = BT_SPECIAL | BTS_SAVEGAME | (1 << BTS_SAVESHIFT);
  const auto saving =
      RunNodes(dirs, [&](size_t i) { return NodeWords(ports, ports, i); },
               {{"ZORV_TEST_EXIT_TIC=60", "ZORV_TEST_TICINPUT=39:0,0,0,0;1:0,0,0," + std::to_string(buttons)},
                {"ZORV_TEST_EXIT_TIC=60"}},
               {});
  std::filesystem::path saved[2];
  for (size_t i = 0; i < 2; i++) {
    ASSERT_EQ(saving[i].Code(), 0) << saving[i].run.out;
    saved[i] = SlotFile(*dirs[i], 1);
    ASSERT_FALSE(saved[i].empty()) << saving[i].run.out;
  }
  const std::string kept = testsupport::ReadFileBytes(saved[0].string());
  struct loadcase_t {
    const char* name;
    int lacking;  // the player whose machine lacks the file, -1 none
  };
  for (const loadcase_t& c :
       {loadcase_t{"both have it", -1}, loadcase_t{"player 2 lacks it", 1}, loadcase_t{"player 1 lacks it", 0}}) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < 2; i++) {
      std::filesystem::remove(saved[i]);
      if (int(i) != c.lacking) dirs[i]->write(std::filesystem::relative(saved[i], dirs[i]->path()).string(), kept);
    }
    const auto runs =
        RunNodes(dirs,
                 [&](size_t i) {
                   std::vector<std::string> w = NodeWords(ports, ports, i);
                   w.push_back("-loadgame");
                   w.push_back("1");
                   return w;
                 },
                 std::vector<std::vector<std::string>>(2, {"ZORV_TEST_TIC_CRC=1", "ZORV_TEST_EXIT_TIC=150"}), {});
    for (size_t i = 0; i < 2; i++) {
      const std::string& out = runs[i].run.out;
      EXPECT_EQ(out.find("consistency failure"), std::string::npos) << out;
      if (c.lacking < 0) {
        EXPECT_EQ(runs[i].Code(), 0) << out;
        EXPECT_NE(out.find("G_DoLoadGame: loaded"), std::string::npos) << out;
      } else if (int(i) == c.lacking) {
        EXPECT_EQ(runs[i].Code(), 1) << out;
        const size_t at = out.find("G_DoLoadGame(): Can not open ");
        ASSERT_NE(at, std::string::npos) << out;
        const std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_NE(line.find(saved[i].filename().string() +
                            ": this machine cannot play the game the others play; the network game ends."),
                  std::string::npos)
            << line;
      } else {
        EXPECT_EQ(runs[i].Code(), 1) << out;
        EXPECT_NE(out.find("NetUpdate(): Player " + std::to_string(c.lacking + 1) +
                           " could not load the saved game; the network game ends."),
                  std::string::npos)
            << out;
      }
    }
    if (c.lacking < 0) {
      EXPECT_TRUE(SameTics(runs[0].run.out, runs[1].run.out, 150));
    }
  }
}

// The third machine is given a patch that changes the hit points of the
// map's things: the worlds differ from the first tic while every player's
// position stays the same. Every machine stops at the same tic and names
// the pair whose play states differ.
TEST(NetConsistency, APlayStateThatDiffersIsReportedOnEveryMachineByPlayer) {
  constexpr size_t nodes = 3;
  const std::vector<uint16_t> ports = FreePorts(int(nodes));
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (size_t i = 0; i < nodes; i++) dirs.push_back(GameDir());
  std::string patch = "Patch File for DeHackEd\n";
  for (int thing = 2; thing <= 60; thing++) patch += "Thing " + std::to_string(thing) + "\nHit points = 7\n";
  dirs[2]->write("split.deh", patch);
  const auto runs =
      RunNodes(dirs,
               [&](size_t i) {
                 std::vector<std::string> w = NodeWords(ports, ports, i);
                 if (i == 2) {
                   w.push_back("-deh");
                   w.push_back("split.deh");
                 }
                 return w;
               },
               std::vector<std::vector<std::string>>(nodes, {"ZORV_TEST_TIC_CRC=1", "ZORV_TEST_EXIT_TIC=300"}), {});
  const std::string pairs[nodes] = {"between player 1 and player 3", "between player 2 and player 3",
                                    "between player 1 and player 3"};
  int tics[nodes] = {};
  for (size_t i = 0; i < nodes; i++) {
    const std::string& out = runs[i].run.out;
    EXPECT_EQ(runs[i].Code(), 1) << out;
    const std::string lead = "G_Ticker(): consistency failure at tic ";
    const size_t at = out.find(lead);
    ASSERT_NE(at, std::string::npos) << out;
    tics[i] = std::atoi(out.c_str() + at + lead.size());
    EXPECT_EQ(out.find(" " + pairs[i] + ": the play state differs on their machines", at),
              at + lead.size() + std::to_string(tics[i]).size())
        << out.substr(at, 200);
  }
  EXPECT_EQ(tics[0], tics[1]);
  EXPECT_EQ(tics[0], tics[2]);
  // Reported as soon as the digest of the first tic comes back with the
  // commands; the worlds differed from then on.
  EXPECT_LE(tics[0], 20);
  const auto a = TicChecksums(runs[0].run.out), c = TicChecksums(runs[2].run.out);
  ASSERT_TRUE(a.count(tics[0]) && c.count(tics[0]));
  EXPECT_NE(a.at(tics[0]), c.at(tics[0]));
  EXPECT_TRUE(SameTics(runs[0].run.out, runs[1].run.out, tics[0]));
}

}  // namespace
