// Network games of real programs over a bad network: copies of the program
// on 127.0.0.1 reach each other through a relay that drops, delays,
// reorders, duplicates and damages datagrams with a fixed seed. They stay
// in step (the same play-state checksum after every tic), drop a leaving
// player after the same tic, ignore forged packets, report a peer that
// stops and a player missing at start-up, each within its time-out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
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
#include "platform/i_udp.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

using e2e::FreePorts;

// Gives one copy of the program a directory of its own, so that copies running at once share no
// settings file or saved games. Without `ini` no settings file is written and the program starts
// without one. The caller owns the directory and must keep it while the program runs and while its
// files are read.
std::unique_ptr<TempDir> SampleDir(const std::string& ini = "") {
  auto d = std::make_unique<TempDir>();
  const std::filesystem::path bin(ZORV_BIN_DIR);
  std::filesystem::copy_file(bin / "zorvsample.wad", d->file("zorvsample.wad"));
  std::filesystem::copy_file(bin / "Zorv3D", d->file("Zorv3D"));
  if (!ini.empty()) d->write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n" + ini);
  return d;
}

// The switches of node `me`: its own game port, and the others at `reach`
// (their stand-ins at the relay, or their own ports).
std::vector<std::string> NetWords(const std::vector<uint16_t>& ports, const std::vector<uint16_t>& reach, size_t me) {
  // The order of these words matters: the player number sits at index 6, where a test below
  // overwrites it.
  std::vector<std::string> w = {"-nosound", "-nomusic", "-nodraw", "-port", std::to_string(ports[me]),
                                "-net",     std::to_string(me + 1)};
  // The others follow in ascending order with the node itself left out. With ports 5000, 5001 and
  // 5002, `reach` equal to `ports` and `me` 1, the words end in "-port 5001 -net 2 .127.0.0.1
  // :5000 .127.0.0.1 :5002".
  for (size_t i = 0; i < ports.size(); i++)
    if (i != me) {
      w.push_back(".127.0.0.1");
      w.push_back(":" + std::to_string(reach[i]));
    }
  return w;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// Runs the copies in `dirs` at once, copy i with the switches args(i) and
// the settings env(i), on a thread of their own that ends when all have.
std::thread StartNodes(std::vector<e2e::programrun_t>& runs, const std::vector<std::unique_ptr<TempDir>>& dirs,
                       size_t count, std::function<std::string(size_t)> args, std::function<std::string(size_t)> env) {
  // Sized before a thread starts: each copy then writes to its own element, and the vector does
  // not reallocate under them.
  runs.assign(count, e2e::programrun_t());
  // `runs` and `dirs` are held by reference, and the callers' `args` and `env` mostly refer to
  // their locals too. The caller therefore has to join the returned thread before any of these
  // goes out of scope.
  return std::thread([&runs, &dirs, count, args, env] {
    std::vector<std::thread> threads;
    // `i` is captured by value, since the loop moves on while the threads run.
    for (size_t i = 0; i < count; i++)
      threads.emplace_back([&, i] { runs[i] = e2e::RunProgramIn(*dirs[i], args(i), env(i)); });
    for (std::thread& t : threads) t.join();
  });
}

// The play-state checksums a run printed, by tic.
std::map<int, std::string> TicChecksums(const e2e::programrun_t& r) {
  // If a tic is printed twice, its later line replaces the earlier one.
  std::map<int, std::string> m;
  for (const std::string& l : r.lines) {
    int tic = 0;
    char crc[16] = {};
    // At most 8 characters and the terminator go into the 16 bytes of `crc`. Both conversions must
    // succeed, so a line such as "tic rate: ..." is passed over: "rate" is no number.
    if (std::sscanf(l.c_str(), "tic %d crc %8s", &tic, crc) == 2) m[tic] = crc;
  }
  return m;
}

// Whether two runs agree on every tic both ran, and both ran 1..tics.
::testing::AssertionResult SameTics(const e2e::programrun_t& a, const e2e::programrun_t& b, int tics) {
  const auto ca = TicChecksums(a), cb = TicChecksums(b);
  // Stops at the first tic that is missing or differs, which is where the two games parted. A run
  // that printed no checksums fails at tic 1 instead of counting as equal, and tics after `tics`
  // are not looked at.
  for (int t = 1; t <= tics; t++) {
    const auto ia = ca.find(t), ib = cb.find(t);
    if (ia == ca.end() || ib == cb.end()) return ::testing::AssertionFailure() << "tic " << t << " missing";
    if (ia->second != ib->second)
      return ::testing::AssertionFailure() << "tic " << t << ": " << ia->second << " against " << ib->second;
  }
  return ::testing::AssertionSuccess();
}

// One network game of the parameterised test; `tics` is both the tic at which every node ends and
// the last one compared.
struct gamecase_t {
  const char* name;
  int nodes;
  bool deathmatch;
  e2e::relayconfig_t link;
  int tics;
};

// Counts copied out of the relay, which ends together with RunThroughRelay. `muted` is what the
// relay held back because of `muteafterexitms`.
struct relaystats_t {
  int64_t lost = 0, muted = 0;
};

// Runs one copy per node through a relay with `link`; node i ends after
// exittics[i] and gets `extra[i]` on its command line and `env[i]` (when
// given) in its settings.
std::vector<e2e::programrun_t> RunThroughRelay(const e2e::relayconfig_t& link, const std::vector<int>& exittics,
                                               const std::vector<std::string>& extra, int64_t* lost = nullptr,
                                               const std::vector<std::string>& env = {},
                                               std::vector<std::unique_ptr<TempDir>>* keep = nullptr,
                                               relaystats_t* stats = nullptr) {
  // `exittics` sets the number of nodes. `extra` must have an entry for each of them, while `env`
  // may be shorter: nodes past its end get just the common settings.
  const size_t n = exittics.size();
  const std::vector<uint16_t> ports = FreePorts(int(n));
  // The relay has to exist before the program copies start, because their command lines name its
  // ports.
  e2e::Relay relay(ports, link);
  EXPECT_TRUE(relay.Ready());
  std::vector<uint16_t> reach;
  for (size_t i = 0; i < n; i++) reach.push_back(relay.StandIn(i));
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (size_t i = 0; i < n; i++) dirs.push_back(SampleDir());
  std::vector<e2e::programrun_t> runs;
  // Joined at once, so the references to this function's locals stay valid for as long as the
  // copies run.
  StartNodes(
      runs, dirs, n, [&](size_t i) { return Joined(NetWords(ports, reach, i)) + " " + extra[i]; },
      [&](size_t i) {
        return "ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=" + std::to_string(exittics[i]) +
               (i < env.size() ? " " + env[i] : "");
      })
      .join();
  // Read after the join, when the copies have ended and send nothing more.
  if (lost) *lost = relay.Lost();
  if (stats) *stats = {relay.Lost(), relay.Muted()};
  // Hands the directories to a caller that wants to read files the copies wrote; otherwise they
  // are destroyed on return.
  if (keep) *keep = std::move(dirs);
  return runs;
}

class NetOverABadLink : public ::testing::TestWithParam<gamecase_t> {};

TEST_P(NetOverABadLink, EveryNodeHasTheSamePlayStateAfterEveryTic) {
  const gamecase_t& c = GetParam();
  std::vector<std::string> extra(size_t(c.nodes), c.deathmatch ? "-deathmatch" : "");
  int64_t lost = 0;
  const auto runs = RunThroughRelay(c.link, std::vector<int>(size_t(c.nodes), c.tics), extra, &lost);
  // Shows that the relay really dropped something; without this the test could pass over a link
  // that had lost nothing.
  EXPECT_GT(lost, 0);
  for (int i = 0; i < c.nodes; i++) {
    // Stops at the first node that ended badly and prints its output, as comparing tics would then
    // say little.
    ASSERT_EQ(runs[size_t(i)].code, 0) << runs[size_t(i)].out << runs[size_t(i)].err;
    EXPECT_TRUE(e2e::LinesInOrder(runs[size_t(i)].lines,
                                  {std::string(" startskill 2  deathmatch: ") + (c.deathmatch ? "1" : "0"),
                                   "gametic " + std::to_string(c.tics) + " gamestate gs_level map E1M1"}))
        << runs[size_t(i)].out;
    // A node dropped from the game could let the rest go on in step, so agreement alone would not
    // show that everyone stayed in.
    EXPECT_EQ(runs[size_t(i)].out.find("left the game"), std::string::npos) << runs[size_t(i)].out;
    // Comparing with the first node is enough: if nodes 2, 3 and 4 each equal node 1, they equal
    // one another.
    if (i > 0) {
      EXPECT_TRUE(SameTics(runs[0], runs[size_t(i)], c.tics)) << "node " << i + 1;
    }
  }
}

// Loss, duplication and damage are percentages. Delay and jitter are the same for every case built
// here, and fields not set keep the defaults of relayconfig_t.
e2e::relayconfig_t Link(int loss, int duplicate, int flip, uint32_t seed) {
  e2e::relayconfig_t l;
  l.losspercent = loss;
  l.delayms = 50;
  l.jitterms = 20;  // reorders
  l.duplicatepercent = duplicate;
  l.flippercent = flip;
  l.seed = seed;
  return l;
}

// The last argument of Link is the relay's seed, different in each case. The name of a case
// becomes part of the test's name, so it may hold only letters, digits and underscores and must be
// unique.
INSTANTIATE_TEST_SUITE_P(Cases, NetOverABadLink,
                         ::testing::Values(gamecase_t{"TwoCoop10", 2, false, Link(10, 0, 0, 1), 700},
                                           gamecase_t{"ThreeDeathmatch30", 3, true, Link(30, 5, 0, 2), 700},
                                           gamecase_t{"FourCoop30Damaged", 4, false, Link(30, 5, 5, 3), 700},
                                           gamecase_t{"FourDeathmatch10", 4, true, Link(10, 0, 2, 4), 300}),
                         [](const auto& info) { return std::string(info.param.name); });

// The middle entry, index 1, is the player the messages call Player 2. It ends 150 tics before the
// other two, which must play on without it.
TEST(NetOverABadLinkLeaving, APlayerWhoLeavesAtTic350IsDroppedAfterTheSameTicEverywhere) {
  const auto runs = RunThroughRelay(Link(10, 0, 0, 5), {500, 350, 500}, {"", "", ""});
  for (const auto& r : runs) ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(runs[1].lines, {"gametic 350 ", "D_QuitNetGame: Quit network game."})) << runs[1].out;
  for (size_t i : {size_t(0), size_t(2)})
    EXPECT_TRUE(e2e::LinesInOrder(runs[i].lines, {"Player 2 left the game", "gametic 500 gamestate gs_level"}))
        << runs[i].out;
  // The leaver agrees with the others as long as it plays; the two who stay
  // agree to the end, so they dropped it after the same tic.
  EXPECT_TRUE(SameTics(runs[0], runs[1], 350));
  // Tics 351 to 500 are the telling ones: had one machine kept the leaver a tic longer, the
  // checksums would be expected to part there.
  EXPECT_TRUE(SameTics(runs[0], runs[2], 500));
}

// The first node alone gets the switch, yet both must print the same seed line, so the second can
// only have it from the network.
TEST(NetOverABadLinkSettings, RandomMonstersComeFromTheFirstPlayersSeedAndStayOutOfTheSettings) {
  const auto runs = RunThroughRelay(Link(10, 0, 0, 6), {200, 200}, {"-spawnrandommonsters", ""});
  std::string seeds[2];
  for (size_t i = 0; i < 2; i++) {
    ASSERT_EQ(runs[i].code, 0) << runs[i].out << runs[i].err;
    for (const std::string& l : runs[i].lines)
      if (l.rfind(" Random monsters seed=", 0) == 0) seeds[i] = l;
  }
  // Checked before the comparison, because two runs that printed no seed would leave two empty
  // strings, which are equal.
  EXPECT_NE(seeds[0], "") << runs[0].out;
  EXPECT_EQ(seeds[0], seeds[1]);
  EXPECT_TRUE(SameTics(runs[0], runs[1], 200));
}

TEST(NetOverABadLinkSettings, ASwitchOfANetworkGameIsNotWrittenToTheConfiguration) {
  // No relay here: the nodes are given each other's real ports, as the test is about the settings
  // file and not the link.
  const std::vector<uint16_t> ports = FreePorts(2);
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 2; i++) dirs.push_back(SampleDir("spawnrandommonsters=0\r\n"));
  std::vector<e2e::programrun_t> runs;
  StartNodes(
      runs, dirs, 2,
      [&](size_t i) { return Joined(NetWords(ports, ports, i)) + (i == 0 ? " -spawnrandommonsters" : ""); },
      [](size_t) { return std::string("ZORV_TEST_EXIT_TIC=20"); })
      .join();
  for (size_t i = 0; i < 2; i++) {
    ASSERT_EQ(runs[i].code, 0) << runs[i].out << runs[i].err;
    // Proves that the switch was in force on both machines; otherwise an unchanged file would say
    // nothing.
    EXPECT_TRUE(e2e::LinesInOrder(runs[i].lines, {" Random monsters seed="})) << runs[i].out;
    const std::string ini = testsupport::ReadFileBytes(dirs[i]->file("Zorv3D.ini"));
    // The line ends on both sides make this match the whole line, not the tail of a longer key or
    // the start of a longer value.
    EXPECT_NE(ini.find("\r\nspawnrandommonsters=0\r\n"), std::string::npos) << i << ini;
  }
}

// Datagrams from another port of the nodes' machine: a kill, an exit and
// commands for player 2, each with a right checksum.
std::vector<std::vector<uint8_t>> ForgedPackets() {
  // Three kinds of packet with eight values of byte 5 each give 24 datagrams. They are built in
  // the game's global `netbuffer`, so this must not run while something else in the test process
  // uses that buffer.
  std::vector<std::vector<uint8_t>> out;
  for (uint32_t flags : {NCMD_KILL, NCMD_EXIT, 0u}) {
    std::memset(netbuffer, 0, sizeof netbuffer);
    netbuffer[6] = 1;
    // Only the packet without a flag claims to carry commands, three of them; the kill and the
    // exit carry none.
    netbuffer[7] = flags ? 0 : 3;
    // Fills the room of three commands with bytes that count up from 0x5A, so that commands taken
    // by mistake would not be empty ones.
    for (int i = 0; i < 3 * TICCMD_SIZE; i++) netbuffer[NETHEADERSIZE + i] = uint8_t(0x5A + i);
    // Takes the values 0, 32, 64 and so on up to 224.
    for (int low = 0; low < 256; low += 32) {
      netbuffer[5] = uint8_t(low);
      // The top byte of the flags is put in place before the checksum is taken, and the checksum
      // comes after every other change to the packet, since a later change could make it wrong.
      netbuffer[3] = uint8_t(flags >> 24);
      const uint32_t w = NetbufferChecksum() | flags;
      // Stores the word with its lowest byte first, whatever the byte order of the machine:
      // 0x12345678 becomes 78 56 34 12.
      for (int i = 0; i < 4; i++) netbuffer[i] = uint8_t(w >> (8 * i));
      // A copy is kept, because the next round changes the same buffer.
      out.emplace_back(netbuffer, netbuffer + NetbufferSize());
    }
  }
  return out;
}

TEST(NetOverABadLinkSenders, ForgedKillExitAndCommandsFromAnotherPortAreIgnored) {
  const std::vector<uint16_t> ports = FreePorts(2);
  // Binding to port 0 lets the system choose a free port. The number is read back because the
  // nodes are expected to name it in their output.
  const int forger = UDP_OpenSocket();
  ASSERT_TRUE(forger >= 0 && UDP_Bind(forger, 0));
  const uint16_t forgerport = UDP_LocalPort(forger);
  // Built before the thread starts, which then only reads the packets.
  const auto packets = ForgedPackets();
  std::atomic<bool> done{false};
  std::thread forging([&] {
    // Until both games have ended, every few milliseconds.
    while (!done) {
      for (const auto& p : packets)
        for (uint16_t port : ports) UDP_Send(forger, udpaddress_t{0x7F000001, port}, p.data(), p.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 2; i++) dirs.push_back(SampleDir());
  std::vector<e2e::programrun_t> runs;
  StartNodes(
      runs, dirs, 2, [&](size_t i) { return Joined(NetWords(ports, ports, i)); },
      [](size_t) { return std::string("ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=200"); })
      .join();
  // The order counts: the flag ends the loop, the join waits for the last send, and only then is
  // the socket closed. The thread must also be joined before an ASSERT can return, since
  // destroying a joinable std::thread ends the whole test process.
  done = true;
  forging.join();
  UDP_Close(forger);
  for (const auto& r : runs) {
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // This message shows that the forged datagrams did arrive and were turned away by their
    // sender; without it, an undisturbed game could mean that none had come through.
    EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"PacketGet(): ignoring datagrams from 127.0.0.1:" + std::to_string(forgerport) +
                                                ", no node of the game",
                                            "gametic 200 gamestate gs_level"}))
        << r.out;
    EXPECT_EQ(r.out.find("left the game"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Killed"), std::string::npos) << r.out;
  }
  EXPECT_TRUE(SameTics(runs[0], runs[1], 200));
}

TEST(NetOverABadLinkLostPeers, TheOthersReportAKilledNodeWithinTheTimeOut) {
  const std::vector<uint16_t> ports = FreePorts(3);
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 3; i++) dirs.push_back(SampleDir("netpeertimeout=5\r\n"));
  std::vector<e2e::programrun_t> runs;
  // Starts only the first two of the three nodes. They run in the background, with an exit tic far
  // beyond the test, while the third runs on this thread.
  std::thread stayers = StartNodes(
      runs, dirs, 2, [&](size_t i) { return Joined(NetWords(ports, ports, i)); },
      [](size_t) { return std::string("ZORV_TEST_TIC_CRC=1 ZORV_TEST_EXIT_TIC=100000"); });
  bool answered = false, killed = false;
  // The third node runs on a terminal because that call hands the test its process id, which is
  // needed to kill it.
  const e2e::terminalrun_t victim = e2e::RunOnTerminal(
      *dirs[2], NetWords(ports, ports, 2),
      [&](const std::string& out, int master, pid_t pid) {
        // The program asks for its data file here, so the test types the name. `answered` is set
        // only when the whole answer was written; otherwise the next call tries again.
        if (!answered && out.find("Locate data file") != std::string::npos) {
          const std::string answer = "zorvsample.wad\n";
          answered = ::write(master, answer.data(), answer.size()) == ssize_t(answer.size());
        }
        // Stopped dead some tics into the game: no exit goes out.
        if (!killed && out.find("tic 100 crc") != std::string::npos) {
          ::kill(pid, SIGKILL);
          killed = true;
        }
      },
      {"ZORV_TEST_TIC_CRC=1", "ZORV_TEST_EXIT_TIC=100000"});
  // Returns once both remaining nodes have given up. It must come before the first ASSERT, which
  // could leave the function with the thread still joinable.
  stayers.join();
  // If the node ended some other way before tic 100, the time-out messages below would have
  // nothing to do with a kill.
  ASSERT_TRUE(killed) << victim.out;
  EXPECT_TRUE(WIFSIGNALED(victim.status));
  const std::string gone = "NetUpdate(): Player 3 is gone: nothing came from 127.0.0.1:" + std::to_string(ports[2]) +
                           " for 5 seconds (netpeertimeout); the network game ends.";
  for (const auto& r : runs) {
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(gone), std::string::npos) << r.out;
    // Both had reached tic 100 themselves, so this is the time-out of a running game and not the
    // one at start-up.
    EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"tic 100 crc"})) << r.out;
  }
}

TEST(NetOverABadLinkStartUp, AMissingPlayerOrTwoFirstPlayersEndTheWaitWithTheReason) {
  // A 2-player game whose second machine never comes.
  const std::vector<uint16_t> ports = FreePorts(2);
  auto dir = SampleDir("netstarttimeout=6\r\n");
  // The port of the second player was reserved but no copy is started on it, so nobody answers
  // there.
  const e2e::programrun_t alone = e2e::RunProgramIn(*dir, Joined(NetWords(ports, ports, 0)), "ZORV_TEST_EXIT_TIC=10");
  const std::string where = "127.0.0.1:" + std::to_string(ports[1]);
  EXPECT_EQ(alone.code, 1) << alone.out;
  EXPECT_TRUE(e2e::LinesInOrder(alone.lines, {"sending network start info...",
                                              "waiting for the other players: no answer yet from " + where}))
      << alone.out;
  EXPECT_NE(alone.out.find("D_ArbitrateNetStart(): no answer within 6 seconds (netstarttimeout) from " + where),
            std::string::npos)
      << alone.out;

  // Two machines that both say -net 1.
  std::vector<std::unique_ptr<TempDir>> dirs;
  // The time-out is a full 60 seconds, so that the clash of numbers and not the waiting should end
  // the run; the message checked below tells which it was.
  for (int i = 0; i < 2; i++) dirs.push_back(SampleDir("netstarttimeout=60\r\n"));
  std::vector<e2e::programrun_t> runs;
  StartNodes(
      runs, dirs, 2,
      [&](size_t i) {
        std::vector<std::string> w = NetWords(ports, ports, i);
        // Index 6 is the word after "-net". For the second machine "2" becomes "1", while its own
        // port and the address of its peer stay right, so the two do reach each other.
        w[6] = "1";
        return Joined(w);
      },
      [](size_t) { return std::string("ZORV_TEST_EXIT_TIC=10"); })
      .join();
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(runs[i].code, 1) << runs[i].out;
    // Each names the other one: `1 - i` is 1 for the first machine and 0 for the second.
    EXPECT_NE(runs[i].out.find("D_ArbitrateNetStart(): the machine at 127.0.0.1:" + std::to_string(ports[1 - i]) +
                               " says it is player 1 too"),
              std::string::npos)
        << runs[i].out;
  }
}

// A game over long distances: every datagram late by 100 or 150 ms (± 20,
// so that they also come out of order), nothing lost. The pace is printed
// for the record; what the test holds is that every node agrees on every tic.
struct longlinkcase_t {
  const char* name;
  int delayms;
  const char* switches;  // the README's advice for the delay
};

class NetOverALongLink : public ::testing::TestWithParam<longlinkcase_t> {};

// Tics 1 to 700 are compared, but the pace is only printed: it depends on the machine, so a bound
// on it could fail without a change in the code.
TEST_P(NetOverALongLink, FourNodesStayInStepAndSayTheirPace) {
  const longlinkcase_t& c = GetParam();
  e2e::relayconfig_t link;
  link.delayms = c.delayms;
  link.jitterms = 20;
  link.seed = 7;
  constexpr int tics = 700;
  const auto runs = RunThroughRelay(link, std::vector<int>(4, tics), std::vector<std::string>(4, c.switches), nullptr,
                                    std::vector<std::string>(4, "ZORV_TEST_TIC_RATE=1"));
  for (size_t i = 0; i < runs.size(); i++) {
    ASSERT_EQ(runs[i].code, 0) << runs[i].out << runs[i].err;
    EXPECT_TRUE(e2e::LinesInOrder(runs[i].lines, {"tic rate: ", "gametic " + std::to_string(tics) + " gamestate gs_level"}))
        << runs[i].out;
    for (const std::string& l : runs[i].lines)
      if (l.rfind("tic rate: ", 0) == 0) std::printf("%s node %zu %s\n", c.name, i + 1, l.c_str());
    if (i > 0) {
      EXPECT_TRUE(SameTics(runs[0], runs[i], tics)) << "node " << i + 1;
    }
  }
}

// "Clean" has no fixed delay, only the common jitter setting, which gives a pace to hold the other
// two against. The switches go to all four nodes.
INSTANTIATE_TEST_SUITE_P(Cases, NetOverALongLink,
                         ::testing::Values(longlinkcase_t{"Clean", 0, ""}, longlinkcase_t{"Delay100", 100, ""},
                                           longlinkcase_t{"Delay150", 150, "-dup 2"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A switch that changes play, given on one machine only: player 1's holds on
// every machine, whichever has it.
TEST(NetOverABadLinkSettings, FastMonstersComeFromTheFirstPlayerWhoeverIsGivenTheSwitch) {
  // Two whole games, with the switch on the first machine and then on the second, over links with
  // the same seed.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"-fast", ""}, std::vector<std::string>{"", "-fast"}}) {
    const auto runs = RunThroughRelay(Link(10, 0, 0, 8), {300, 300}, extra);
    for (size_t i = 0; i < 2; i++) {
      ASSERT_EQ(runs[i].code, 0) << extra[0] << "|" << extra[1] << runs[i].out << runs[i].err;
      EXPECT_EQ(runs[i].out.find("consistency failure"), std::string::npos) << runs[i].out;
    }
    // If a machine went by its own command line, its monsters would move by other rules than the
    // peer's and the checksums should part.
    EXPECT_TRUE(SameTics(runs[0], runs[1], 300)) << extra[0] << "|" << extra[1];
  }
}

TEST(NetOverABadLinkLeaving, AQuitWhoseDatagramsAreLostForFourSecondsStillReachesTheOthers) {
  // No random loss here, so that what goes missing is due to the four seconds of silence after the
  // exit.
  e2e::relayconfig_t link = Link(0, 0, 0, 9);
  link.muteafterexitms = 4000;
  relaystats_t stats;
  const auto runs = RunThroughRelay(link, {500, 350, 500}, {"", "", ""}, nullptr, {}, nullptr, &stats);
  // Makes sure that the relay did hold back datagrams; otherwise the quit would have had nothing
  // to overcome.
  EXPECT_GT(stats.muted, 0);
  for (const auto& r : runs) ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(runs[1].lines, {"gametic 350 ", "D_QuitNetGame: Quit network game."})) << runs[1].out;
  for (size_t i : {size_t(0), size_t(2)}) {
    EXPECT_TRUE(e2e::LinesInOrder(runs[i].lines, {"Player 2 left the game", "gametic 500 gamestate gs_level"}))
        << runs[i].out;
    // The others must learn of the quit itself. Running into the time-out for a silent peer would
    // also remove the player, but with this message.
    EXPECT_EQ(runs[i].out.find("is gone"), std::string::npos) << runs[i].out;
  }
  EXPECT_TRUE(SameTics(runs[0], runs[1], 350));
  EXPECT_TRUE(SameTics(runs[0], runs[2], 500));
}

// The saved game of a slot, wherever the edition's save folder is.
std::filesystem::path SlotFile(const TempDir& d, int slot) {
  // For slot 5 this is "gamesav5.sav". The first match in any subdirectory is returned and an
  // empty path if there is none, so callers test for that before they read the file.
  const std::string name = "gamesav" + std::to_string(slot) + ".sav";
  for (const auto& e : std::filesystem::recursive_directory_iterator(d.path()))
    if (e.path().filename() == name) return e.path();
  return {};
}

TEST(NetOverABadLinkSaving, ASaveOfTheGameIsTheSameFileOnEveryMachine) {
  // Player 1 asks for a save in slot 5 with its 40th command; player 2
  // runs, so that every machine tells its own player "... is turbo!" at
  // tic 32 (a message shown on that machine only).
  const int buttons = BT_SPECIAL | BTS_SAVEGAME | (5 << BTS_SAVESHIFT);
  // Receives the directories of the copies, which would otherwise be gone before the saved games
  // could be read.
  std::vector<std::unique_ptr<TempDir>> dirs;
  // Player 1's script is 39 empty commands and then one that holds only the buttons, hence the
  // 40th. Player 2's is 60 commands that run forward, and player 3 has none. Ending at tic 120
  // leaves time for the save to be made on all three.
  const auto runs = RunThroughRelay(Link(10, 0, 0, 10), {120, 120, 120}, {"", "", ""}, nullptr,
                                    {"ZORV_TEST_TICINPUT='39:0,0,0,0;1:0,0,0," + std::to_string(buttons) + "'",
                                     "ZORV_TEST_TICINPUT='60:60,0,0,0'", ""},
                                    &dirs);
  std::string files[3];
  for (size_t i = 0; i < 3; i++) {
    ASSERT_EQ(runs[i].code, 0) << runs[i].out << runs[i].err;
    const std::filesystem::path slot = SlotFile(*dirs[i], 5);
    ASSERT_FALSE(slot.empty()) << "node " << i + 1 << runs[i].out;
    files[i] = testsupport::ReadFileBytes(slot.string());
    // Rules out empty or stub files, which would compare as equal.
    ASSERT_GT(files[i].size(), 1000u);
  }
  EXPECT_TRUE(SameTics(runs[0], runs[1], 120));
  for (size_t i : {size_t(1), size_t(2)}) {
    size_t differ = 0;
    // Counts differing bytes over the common length only, so neither file is read past its end. A
    // file that was cut short would give 0 here, which is why the sizes are compared as well.
    for (size_t k = 0; k < std::min(files[0].size(), files[i].size()); k++) differ += files[0][k] != files[i][k];
    EXPECT_EQ(files[i].size(), files[0].size()) << "node " << i + 1;
    EXPECT_EQ(differ, 0u) << "node " << i + 1;
  }
}

TEST(NetOverABadLinkStartUp, EveryMachineThatWaitsSaysForWhom) {
  // A 3-player game whose third machine never comes: player 1 waits for its
  // answer; player 2 has its start settings and waits for the first packet
  // of the game from player 1 and from the third.
  const std::vector<uint16_t> ports = FreePorts(3);
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 2; i++) dirs.push_back(SampleDir("netstarttimeout=12\r\n"));
  std::vector<e2e::programrun_t> runs;
  StartNodes(
      runs, dirs, 2, [&](size_t i) { return Joined(NetWords(ports, ports, i)); },
      [](size_t) { return std::string("ZORV_TEST_EXIT_TIC=10"); })
      .join();
  const std::string first = "127.0.0.1:" + std::to_string(ports[0]), third = "127.0.0.1:" + std::to_string(ports[2]);
  EXPECT_EQ(runs[0].code, 1) << runs[0].out;
  EXPECT_TRUE(e2e::LinesInOrder(runs[0].lines, {"waiting for the other players: no answer yet from " + third}))
      << runs[0].out;
  EXPECT_EQ(runs[1].code, 1) << runs[1].out;
  // The same line is listed twice because the message has to come again while the wait goes on.
  // The silent nodes are named in order, the first player before the third.
  EXPECT_TRUE(e2e::LinesInOrder(runs[1].lines, {"listening for network start info...",
                                                "waiting for the first packet of the game from " + first + ", " + third,
                                                "waiting for the first packet of the game from " + first + ", " + third}))
      << runs[1].out;
  // Player 1 is still waiting for the third machine and so sends player 2 no game packet; player 2
  // therefore reports its first node by address, with the time counted from the start of the game.
  EXPECT_NE(runs[1].out.find("NetUpdate(): Node 1 is gone: nothing came from " + first +
                             " in the 12 seconds since the game started (netstarttimeout); the network game ends."),
            std::string::npos)
      << runs[1].out;
}

TEST(NetOverABadLinkLostPeers, ANodeHeldUpWhileAPeerDiesSaysTheWholeSilence) {
  // Player 1 is stopped for 6 seconds; meanwhile player 2 is killed. After
  // its resumption player 1 waits the time-out (5 seconds) and then says how
  // long nothing came, the 6 seconds of its own included.
  const std::vector<uint16_t> ports = FreePorts(2);
  std::vector<std::unique_ptr<TempDir>> dirs;
  for (int i = 0; i < 2; i++) dirs.push_back(SampleDir("netpeertimeout=5\r\n"));
  // Written by the thread that runs player 2 and read by the one that runs player 1, hence atomic.
  // Zero means that player 2's process id is not known yet.
  std::atomic<pid_t> victim{0};
  std::atomic<bool> killed{false};
  // Shared by both terminals; each passes its own `answered`, as each program asks its question
  // once.
  auto answer = [](const std::string& out, int master, bool& answered) {
    if (!answered && out.find("Locate data file") != std::string::npos) {
      const std::string a = "zorvsample.wad\n";
      answered = ::write(master, a.data(), a.size()) == ssize_t(a.size());
    }
  };
  const std::vector<std::string> env = {"ZORV_TEST_TIC_CRC=1", "ZORV_TEST_EXIT_TIC=100000"};
  e2e::terminalrun_t second;
  // Refers to locals of the test, so it is joined below before any ASSERT can leave the function.
  std::thread other([&] {
    bool answered = false;
    second = e2e::RunOnTerminal(
        *dirs[1], NetWords(ports, ports, 1),
        [&](const std::string& out, int master, pid_t pid) {
          answer(out, master, answered);
          victim = pid;
        },
        env);
  });
  bool answered = false, held = false;
  const e2e::terminalrun_t first = e2e::RunOnTerminal(
      *dirs[0], NetWords(ports, ports, 0),
      [&](const std::string& out, int master, pid_t pid) {
        answer(out, master, answered);
        // Waits until the victim's id is known: kill() with process id 0 would signal the whole
        // process group of the test. `held` keeps the stop from being repeated on later calls.
        if (!held && victim != 0 && out.find("tic 100 crc") != std::string::npos) {
          // Player 1 is stopped before player 2 is killed, so it cannot see the silence begin. The
          // 6 seconds asleep are more than the time-out of 5, so a node that counted its own pause
          // as the peer's silence would give up at once on waking.
          held = true;
          ::kill(pid, SIGSTOP);
          ::kill(victim, SIGKILL);
          killed = true;
          std::this_thread::sleep_for(std::chrono::seconds(6));
          ::kill(pid, SIGCONT);
        }
      },
      env);
  other.join();
  ASSERT_TRUE(killed) << first.out;
  EXPECT_TRUE(WIFSIGNALED(second.status));
  // Ends just before the number of seconds, which varies from run to run and is read separately.
  const std::string lead = "NetUpdate(): Player 2 is gone: nothing came from 127.0.0.1:" + std::to_string(ports[1]) + " for ";
  const size_t at = first.out.find(lead);
  ASSERT_NE(at, std::string::npos) << first.out;
  int silent = 0, paused = 0;
  // sscanf returns 2 as soon as both numbers are read, even if the text behind them differs, so
  // the end of the message gets its own check below.
  ASSERT_EQ(std::sscanf(first.out.c_str() + at + lead.size(),
                        "%d seconds, %d of them while this machine was held up (netpeertimeout 5)", &silent, &paused),
            2)
      << first.out.substr(at);
  EXPECT_NE(first.out.find("(netpeertimeout 5); the network game ends.", at), std::string::npos) << first.out.substr(at);
  EXPECT_GE(paused, 6);
  // After waking, the node waits the time-out of 5 seconds on top of its pause; one second is
  // allowed for rounding. With a pause of 6 the silence must be at least 10.
  EXPECT_GE(silent, paused + 4);
}

}  // namespace
