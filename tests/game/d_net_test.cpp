// The tic command synchronisation of a network game: packets, the lockstep
// of four nodes over a lossy in-memory transport, retransmission, damaged
// packets, leaving, the start arbitration and the shared table-random step.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <algorithm>

#include "Base/d_event.h"
#include "Base/i_startup.h"
#include "Base/m_crc32.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "game/d_main.h"
#include "game/d_net.h"
#include "play/p_spec.h"
#include "actordef/d_strings.h"
#include "game/game_fixture.h"
#include "support/capture.h"
#include "support/netsim.h"

using testsupport::NetSim;
using testsupport::netsimconfig_t;

namespace {

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::string MessageOf(int player) {
  const char* m = players[player].message;
  return std::string(m + 1, size_t(uint8_t(m[0])));
}

TEST(NetPacket, TheChecksumCoversTheFlagsAndEveryByteOfThePacket) {
  std::memset(netbuffer, 0, sizeof netbuffer);
  netbuffer[7] = 0;
  EXPECT_EQ(NetbufferSize(), 12);  // a 0-tic packet
  // One tic: 29 bytes, odd-sized, so the last byte lies in a partial word.
  for (int i = 4; i < 29; i++) netbuffer[i] = uint8_t(i * 37 + 1);
  netbuffer[7] = 1;
  EXPECT_EQ(NetbufferSize(), 29);
  netbuffer[3] = 0x5A;  // exit and set-up flags, checksum bits
  // The CRC-32 of the flags nibble and of bytes 4..28, low 28 bits.
  std::vector<uint8_t> covered{0x50};
  covered.insert(covered.end(), netbuffer + 4, netbuffer + 29);
  const uint32_t crc = uint32_t(std::stoul(M_CRC32OfBuffer(covered.data(), int32_t(covered.size())), nullptr, 16));
  const uint32_t base = NetbufferChecksum();
  EXPECT_EQ(base, crc & NCMD_CHECKSUM);
  // Every bit of the flags and of the packet from byte 4 changes it, the
  // last byte's too; the checksum's own bits and bytes beyond do not.
  for (int bit = 28; bit < 32; bit++) {
    netbuffer[3] ^= uint8_t(1 << (bit - 24));
    EXPECT_NE(NetbufferChecksum(), base) << "flag bit " << bit;
    netbuffer[3] ^= uint8_t(1 << (bit - 24));
  }
  for (int i = 4; i < 29; i++)
    for (int bit = 0; bit < 8; bit++) {
      if (i == 7) continue;  // the tic count changes the length
      netbuffer[i] ^= uint8_t(1 << bit);
      EXPECT_NE(NetbufferChecksum(), base) << "byte " << i << " bit " << bit;
      netbuffer[i] ^= uint8_t(1 << bit);
    }
  netbuffer[0] ^= 0xFF;
  netbuffer[3] ^= 0x0F;
  netbuffer[29] ^= 0xFF;
  EXPECT_EQ(NetbufferChecksum(), base);
  // The old sum, recognised in packets of older programs: whole words from
  // byte 4 only.
  std::memset(netbuffer, 0, sizeof netbuffer);
  netbuffer[4] = 1;
  netbuffer[8] = 2;
  EXPECT_EQ(NetbufferOldChecksum(), 0x1234567u + 1 + 2);
  netbuffer[7] = BACKUPTICS;
  EXPECT_EQ(NetbufferSize(), NETBUFFERSIZE);
  std::memset(netbuffer, 0xFF, sizeof netbuffer);
  netbuffer[7] = 0;
  EXPECT_EQ(NetbufferChecksum() & ~NCMD_CHECKSUM, 0u);
}

TEST(NetPacket, StartTicsExpandToTheNearestTicWithThatLowByte) {
  const int32_t saved = maketic;
  struct {
    int32_t maketic, low, tic;
  } cases[] = {
      {260, 250, 250},  // the low byte of an earlier tic across the wrap
      {250, 5, 261},    // a later tic across the wrap
      {300, 44, 300},   // this tic
      {300, 108, 364},  // 64 ahead: still this block
      {300, 109, 109},  // 65 ahead: the block before
      {300, 236, 236},  // 64 behind: the block before by the wrap rule
      {0, 200, -56},
  };
  for (const auto& c : cases) {
    maketic = c.maketic;
    EXPECT_EQ(ExpandTics(c.low), c.tic) << c.maketic << " " << c.low;
  }
  maketic = saved;
}

class NetNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    usergame = true;
    demoplayback = demorecording = false;
    for (player_t& p : players) p = player_t();
  }
  void TearDown() override {
    usergame = false;
    for (player_t& p : players) p = player_t();
  }
};

// Runs the nodes until each has run `tics` game tics (or a step limit).
void RunUntil(NetSim& sim, int32_t tics) {
  for (int step = 0; step < tics * 20 && sim.CommonTics() < tics; step++) sim.Step();
}

TEST_F(NetNodes, FourNodesStayInLockstepOverALossyTransport) {
  struct {
    const char* name;
    int32_t ticdup, extratics;
    int loss;
  } cases[] = {{"plain", 1, 0, 10}, {"-extratic", 1, 1, 10}, {"-dup 2", 2, 0, 10}, {"30% loss", 1, 0, 30}};
  for (const auto& c : cases) {
    netsimconfig_t cfg;
    cfg.losspercent = c.loss;
    cfg.duplicatepercent = 10;
    cfg.maxdelay = 3;
    cfg.ticdup = c.ticdup;
    cfg.extratics = c.extratics;
    cfg.seed = 7;
    NetSim sim(cfg);
    RunUntil(sim, 1000);
    EXPECT_GE(sim.CommonTics(), 1000) << c.name;
    EXPECT_TRUE(sim.HashesAgree()) << c.name;
    EXPECT_GT(sim.lost, sim.sent / 20) << c.name;  // the loss really happened
    // Every node ran every player's commands: nobody left.
    for (const auto& n : sim.nodes)
      for (int p = 0; p < 4; p++) EXPECT_TRUE(n.playeringame[p]) << c.name;
  }
}

TEST_F(NetNodes, EveryPacketCarriesTheCommandsThePeerMayLack) {
  for (int32_t extra : {0, 1}) {
    netsimconfig_t cfg;
    cfg.numnodes = 2;
    cfg.extratics = extra;
    NetSim sim(cfg);
    for (int i = 0; i < 40; i++) sim.Step();
    sim.inflight.clear();
    int32_t made = 0, heard = 0;
    sim.As(0, [&] {
      NetUpdate();
      made = maketic;
      heard = nettics[1];
    });
    // Node 1 has all of node 0's commands up to MAXAHEADTICS before the
    // newest of its own that node 0 holds: the packet goes back that far.
    ASSERT_EQ(sim.inflight.size(), 1u) << extra;
    const std::vector<uint8_t>& p = sim.inflight[0].bytes;
    const int32_t first = std::max(heard - MAXAHEADTICS, made - BACKUPTICS);
    EXPECT_EQ(p[5], uint8_t(first & 0xFF)) << extra;
    EXPECT_EQ(p[7], made - first) << extra;
    EXPECT_GE(p[7], 2) << extra;
    EXPECT_EQ(p.size(), size_t(NETHEADERSIZE + (made - first) * TICCMD_SIZE)) << extra;
  }
}

// Node 1 of a two-node game asks node 0 to resend from that tic.
void AskToResendFrom(NetSim& sim, int32_t from) {
  sim.As(1, [&] {
    netbuffer[4] = uint8_t(from & 0xFF);
    netbuffer[5] = uint8_t(nettics[0] & 0xFF);
    netbuffer[6] = 1;
    netbuffer[7] = 0;
    HSendPacket(1, NCMD_RETRANSMIT);
  });
}

TEST_F(NetNodes, ARetransmissionIsHonouredOnlyWithinTheLocalRing) {
  struct {
    int32_t offset;
    bool honoured;
  } cases[] = {{-13, false}, {-12, true}, {0, true}, {1, false}};
  for (const auto& c : cases) {
    netsimconfig_t cfg;
    cfg.numnodes = 2;
    NetSim sim(cfg);
    RunUntil(sim, 100);
    sim.inflight.clear();
    int32_t made = 0, before = 0, heard = 0;
    sim.As(0, [&] {
      made = maketic;
      before = resendto[1];
      heard = nettics[1];
    });
    // Node 1 asks node 0 to resend from maketic + offset.
    AskToResendFrom(sim, made + c.offset);
    sim.As(0, [&] {
      GetPackets();
      EXPECT_EQ(resendto[1], c.honoured ? made + c.offset : before) << c.offset;
      // The next update builds a command more and sends what the ring
      // still holds: never more than 12 tics.
      if (c.honoured) {
        sim.inflight.clear();
        sim.now++;
        NetUpdate();
        ASSERT_EQ(sim.inflight.size(), 1u);
        ASSERT_GT(maketic, made);
        const int32_t first = std::max(std::min(made + c.offset, heard - MAXAHEADTICS), maketic - BACKUPTICS);
        EXPECT_EQ(sim.inflight[0].bytes[7], maketic - first) << c.offset;
        EXPECT_EQ(sim.inflight[0].bytes[5], uint8_t(first)) << c.offset;
      }
    });
  }
  // Requests that follow each other are all honoured.
  netsimconfig_t cfg;
  cfg.numnodes = 2;
  NetSim sim(cfg);
  RunUntil(sim, 100);
  for (int i = 0; i < 3; i++) {
    sim.inflight.clear();
    int32_t made = 0;
    sim.As(0, [&] { made = maketic; });
    AskToResendFrom(sim, made - 11);
    sim.As(0, [&] {
      GetPackets();
      EXPECT_EQ(resendto[1], made - 11) << i;
      sim.now++;
      NetUpdate();
    });
  }
}

TEST_F(NetNodes, DamagedPacketsAreDroppedBeforeAnythingIsIndexed) {
  netsimconfig_t cfg;
  cfg.numnodes = 3;
  NetSim sim(cfg);
  RunUntil(sim, 30);
  sim.inflight.clear();
  // A valid packet of node 1 (player 1) to node 0, carrying one new tic.
  std::vector<uint8_t> good;
  int32_t next = 0;
  sim.As(0, [&] { next = nettics[1]; });
  sim.As(1, [&] {
    netbuffer[4] = 0;
    netbuffer[5] = uint8_t(next & 0xFF);
    netbuffer[6] = 1;
    netbuffer[7] = 1;
    std::memset(netbuffer + NETHEADERSIZE, 0, TICCMD_SIZE);
    netbuffer[NETHEADERSIZE] = 33;  // forwardmove
    HSendPacket(0, 0);              // into node 1's loopback: build only
    good.assign(netbuffer, netbuffer + NetbufferSize());
    netstate.loopbackpresent = false;
  });
  auto resum = [](std::vector<uint8_t>& p) {
    std::memcpy(netbuffer, p.data(), std::min(p.size(), sizeof netbuffer));
    const uint32_t w = (Word(p.data()) & ~NCMD_CHECKSUM) | NetbufferChecksum();
    for (int i = 0; i < 4; i++) p[size_t(i)] = uint8_t(w >> (8 * i));
  };
  struct variant_t {
    const char* name;
    int netnode;  // the sender as node 0 numbers it
    std::vector<uint8_t> bytes;
  };
  std::vector<variant_t> bad;
  {
    std::vector<uint8_t> p = good;
    p.pop_back();
    bad.push_back({"short", 1, p});
  }
  {
    std::vector<uint8_t> p = good;
    p.push_back(0);
    bad.push_back({"long", 1, p});
  }
  {
    std::vector<uint8_t> p = good;
    p[0] ^= 1;
    bad.push_back({"bad checksum", 1, p});
  }
  {
    std::vector<uint8_t> p = good;
    p[6] = 4;
    resum(p);
    bad.push_back({"player 4", 1, p});
  }
  {
    std::vector<uint8_t> p = good;
    p[6] = 129;  // read as player 1 if only bits 0-6 counted
    resum(p);
    bad.push_back({"player 129", 1, p});
  }
  {
    std::vector<uint8_t> p = good;
    p[6] = 2;  // node 1 speaking for node 2's player
    resum(p);
    bad.push_back({"player 2 from node 1", 1, p});
  }
  {
    bad.push_back({"player 1 from node 2", 2, good});
  }
  // Damage the old sum let through: flag bits, bits 28-31 of a word, the
  // last bytes.
  for (int bit : {28, 29, 30, 31}) {
    std::vector<uint8_t> p = good;
    p[3] ^= uint8_t(1 << (bit - 24));
    bad.push_back({"flag bit flipped", 1, p});
  }
  {
    std::vector<uint8_t> p = good;
    p[NETHEADERSIZE + 3] ^= 0x80;
    bad.push_back({"bit 31 of a command word", 1, p});
  }
  {
    std::vector<uint8_t> p = good;
    p.back() ^= 0x01;
    bad.push_back({"last byte", 1, p});
  }
  // Flags that contradict the packet, with a right checksum.
  {
    std::vector<uint8_t> p = good;
    p[3] |= 0x10;
    resum(p);
    bad.push_back({"kill flag", 1, p});
  }
  {
    // The set-up has room for one tic (the game's token), not two.
    std::vector<uint8_t> p = good;
    p[3] |= 0x20;
    p[7] = 2;
    p.resize(NETHEADERSIZE + 2 * TICCMD_SIZE, 0);
    resum(p);
    bad.push_back({"set-up packet with two tics", 1, p});
  }
  {
    // Every packet but the set-up carries the game's token in bytes 8-11.
    std::vector<uint8_t> p = good;
    p[9] ^= 0x01;
    resum(p);
    bad.push_back({"another game's token", 1, p});
  }
  {
    std::vector<uint8_t> p = good;
    p[3] |= 0xC0;
    resum(p);
    bad.push_back({"exit acknowledgement with tics", 1, p});
  }
  {
    bad.push_back({"unknown node 5", 5, good});
  }
  {
    // Thirteen tics: longer than the buffer; the transport reports the true length.
    std::vector<uint8_t> p = good;
    p[7] = 13;
    p.resize(NETHEADERSIZE + 13 * TICCMD_SIZE, 0);
    bad.push_back({"13 tics", 1, p});
  }
  {
    // Thirteen tics in a datagram cut to the buffer's length.
    std::vector<uint8_t> p = good;
    p[7] = 13;
    p.resize(NETBUFFERSIZE, 0);
    bad.push_back({"13 tics, cut", 1, p});
  }
  {
    // A packet of an older program: the old sum, recognised and dropped.
    std::vector<uint8_t> p = good;
    std::memcpy(netbuffer, p.data(), p.size());
    const uint32_t w = (Word(p.data()) & ~NCMD_CHECKSUM) | NetbufferOldChecksum();
    for (int i = 0; i < 4; i++) p[size_t(i)] = uint8_t(w >> (8 * i));
    bad.push_back({"old checksum", 1, p});
  }
  for (const variant_t& v : bad) {
    sim.InjectFrom(v.netnode, 0, v.bytes.data(), v.bytes.size());
    sim.As(0, [&] {
      const int32_t dropped = netstate.badpackets;
      const ticcmd_t before = netcmds[1][next % BACKUPTICS];
      GetPackets();
      EXPECT_EQ(netstate.badpackets, dropped + 1) << v.name;
      EXPECT_EQ(nettics[1], next) << v.name;
      EXPECT_EQ(netcmds[1][next % BACKUPTICS].forwardmove, before.forwardmove) << v.name;
      EXPECT_EQ(nodeforplayer[1], 1) << v.name;
      EXPECT_TRUE(nodeingame[1]) << v.name;
      EXPECT_TRUE(playeringame[1]) << v.name;
    });
  }
  sim.As(0, [] { EXPECT_EQ(netstate.oldchecksums, 1); });
  // The undamaged packet is taken.
  sim.InjectFrom(1, 0, good.data(), good.size());
  sim.As(0, [&] {
    GetPackets();
    EXPECT_EQ(nettics[1], next + 1);
    EXPECT_EQ(netcmds[1][next % BACKUPTICS].forwardmove, 33);
  });
}

TEST_F(NetNodes, APlayerWhoLeavesIsDroppedAtTheSameTicOnEveryNode) {
  // Over a lossy link: the exit carries the leaver's newest commands and
  // goes again until acknowledged.
  netsimconfig_t cfg;
  cfg.losspercent = 30;
  cfg.duplicatepercent = 10;
  cfg.maxdelay = 3;
  cfg.seed = 11;
  NetSim sim(cfg);
  RunUntil(sim, 200);
  PrintCapture out;
  // Node 0 runs its tics at half speed for a while: the others get ahead
  // and the exit reaches them at other game tics than node 0.
  auto slowsteps = [&](int n) {
    for (int i = 0; i < n; i++) {
      sim.nodes[0].running = i % 2 == 0;
      sim.Step();
    }
    sim.nodes[0].running = true;
  };
  sim.nodes[0].maxgroups = 1;
  slowsteps(12);
  sim.As(2, [] { D_QuitNetGame(); });
  sim.nodes[2].running = false;
  slowsteps(4);
  sim.nodes[0].maxgroups = 0;
  for (int i = 0; i < 300; i++) sim.Step();
  // The others acknowledged the exit (seen by the leaver when it reads what
  // came back).
  sim.As(2, [] {
    while (HReceivePacket())
      if ((Word(netbuffer) & (NCMD_EXIT | NCMD_RETRANSMIT)) == (NCMD_EXIT | NCMD_RETRANSMIT))
        netstate.exitacked[netstate.hektcom.remotenode] = true;
    for (int node = 1; node < 4; node++) EXPECT_TRUE(netstate.exitacked[node]) << node;
  });
  for (int n : {0, 1, 3}) {
    EXPECT_FALSE(sim.nodes[size_t(n)].playeringame[2]) << n;
    for (int p : {0, 1, 3}) EXPECT_TRUE(sim.nodes[size_t(n)].playeringame[p]) << n << " " << p;
    EXPECT_EQ(MessageOf(n), "Player 3 left the game") << n;
    EXPECT_GT(sim.nodes[size_t(n)].hashes.size(), sim.nodes[2].hashes.size() + 100) << n;  // played on
  }
  // The three remaining nodes agree on every tic, also after the leaving.
  sim.nodes.erase(sim.nodes.begin() + 2);
  EXPECT_TRUE(sim.HashesAgree());
  // The console hears of it from the HUD, which shows the message; the
  // network layer itself prints nothing, or the console would say it twice.
  EXPECT_EQ(out.take().find("left the game"), std::string::npos);
}

TEST_F(NetNodes, TheKillFlagIsIgnoredAndExitOutsideTheGameChangesNothing) {
  netsimconfig_t cfg;
  cfg.numnodes = 2;
  NetSim sim(cfg);
  RunUntil(sim, 20);
  auto send = [&](uint32_t flags) {
    sim.As(1, [&] {
      netbuffer[6] = 1;
      netbuffer[7] = 0;
      netbuffer[5] = uint8_t(maketic & 0xFF);
      HSendPacket(1, flags);
    });
  };
  for (uint32_t flags : {NCMD_KILL, NCMD_KILL | NCMD_EXIT}) {
    send(flags);
    sim.As(0, [] {
      const int32_t dropped = netstate.badpackets;
      EXPECT_EQ(FatalMessageOf([] { GetPackets(); }), "<no error>");
      EXPECT_EQ(netstate.badpackets, dropped + 1);
      EXPECT_TRUE(nodeingame[1]);
    });
  }
  sim.inflight.clear();
  send(NCMD_EXIT);
  sim.As(0, [] {
    GetPackets();
    EXPECT_FALSE(nodeingame[1]);
  });
  // The exit is acknowledged, each copy.
  auto acks = [&] {
    return std::count_if(sim.inflight.begin(), sim.inflight.end(), [](const NetSim::datagram_t& d) {
      return d.to == 1 && d.bytes.size() == size_t(NETHEADERSIZE) &&
             (Word(d.bytes.data()) & ~NCMD_CHECKSUM) == (NCMD_EXIT | NCMD_RETRANSMIT);
    });
  };
  EXPECT_EQ(acks(), 1);
  // Once gone, a second exit changes nothing, and the player leaves when
  // its last commands have run.
  send(NCMD_EXIT);
  sim.As(0, [] {
    GetPackets();
    EXPECT_FALSE(nodeingame[1]);
  });
  EXPECT_EQ(acks(), 2);
  for (int i = 0; i < 20; i++) sim.Step();
  EXPECT_FALSE(sim.nodes[0].playeringame[1]);
  EXPECT_EQ(MessageOf(0), "Player 2 left the game");
}

TEST_F(NetNodes, ANodeThatSendsNothingEndsTheGameAfterTheTimeOut) {
  const int32_t saved = netpeertimeout;
  netpeertimeout = 3;
  netsimconfig_t cfg;
  cfg.numnodes = 3;
  NetSim sim(cfg);
  RunUntil(sim, 50);
  // A pause of every node's own (a level loading): nobody is blamed.
  sim.now += 20 * TICRATE;
  EXPECT_EQ(FatalMessageOf([&] { sim.Step(); }), "<no error>");
  RunUntil(sim, 80);
  // Node 2 stops; the others notice within the time-out and say who.
  sim.nodes[2].running = false;
  const int32_t stopped = sim.now;
  std::string message;
  for (int i = 0; i < 10 * TICRATE && message.empty(); i++) {
    message = FatalMessageOf([&] { sim.Step(); });
    if (message == "<no error>") message.clear();
  }
  EXPECT_EQ(message,
            "NetUpdate(): Player 3 is gone: nothing came from node 2 for 3 seconds (netpeertimeout); the network "
            "game ends.");
  EXPECT_GE(sim.now - stopped, 3 * TICRATE);
  EXPECT_LE(sim.now - stopped, 3 * TICRATE + 3);
  netpeertimeout = saved;
}

TEST_F(NetNodes, APauseOfTheNodesOwnIsNotTheOthersSilenceButTheMessageSaysTheWholeOfIt) {
  const int32_t saved = netpeertimeout;
  netpeertimeout = 3;
  netsimconfig_t cfg;
  cfg.numnodes = 2;
  NetSim sim(cfg);
  RunUntil(sim, 50);
  // Node 1 stops just before node 0 is held up for 15 seconds (stopped, or
  // setting up a level): node 0 waits the time-out from its resumption.
  sim.nodes[1].running = false;
  sim.Step();
  sim.now += 15 * TICRATE;
  std::string message;
  int steps = 0;
  for (; steps < 10 * TICRATE && message.empty(); steps++) {
    message = FatalMessageOf([&] { sim.Step(); });
    if (message == "<no error>") message.clear();
  }
  EXPECT_EQ(message,
            "NetUpdate(): Player 2 is gone: nothing came from node 1 for 18 seconds, 15 of them while this machine "
            "was held up (netpeertimeout 3); the network game ends.");
  EXPECT_GE(steps, 3 * TICRATE - 2);
  EXPECT_LE(steps, 3 * TICRATE + 3);
  netpeertimeout = saved;
}

TEST_F(NetNodes, ANodeThatNeverSendsIsWaitedForAsLongAsTheStart) {
  const int32_t savedpeer = netpeertimeout, savedstart = netstarttimeout;
  netpeertimeout = 3;
  netstarttimeout = 8;
  netsimconfig_t cfg;
  cfg.numnodes = 3;
  NetSim sim(cfg);
  // Node 2 is still setting up its level; the others started.
  sim.nodes[2].running = false;
  PrintCapture out;
  std::string message;
  int steps = 0;
  for (; steps < 20 * TICRATE && message.empty(); steps++) {
    message = FatalMessageOf([&] { sim.Step(); });
    if (message == "<no error>") message.clear();
  }
  EXPECT_EQ(message,
            "NetUpdate(): Node 2 is gone: nothing came from node 2 in the 8 seconds since the game started "
            "(netstarttimeout); the network game ends.");
  EXPECT_GE(steps, 8 * TICRATE);
  EXPECT_LE(steps, 8 * TICRATE + 3);
  // Meanwhile both waiting nodes said whom they wait for, every 5 seconds.
  const std::string said = out.take();
  const std::string note = "waiting for the first packet of the game from node 2\r\n";
  size_t notes = 0;
  for (size_t at = said.find(note); at != std::string::npos; at = said.find(note, at + 1)) notes++;
  EXPECT_EQ(notes, 2u) << said;
  netpeertimeout = savedpeer;
  netstarttimeout = savedstart;
}

TEST_F(NetNodes, OverALongDelayTheGameKeepsThePaceOfTheClock) {
  // Every datagram 3 tics late one way (and up to 1 more, out of order):
  // the commands are built 5 tic groups ahead at most, so the game keeps
  // the clock's pace only while every node builds at the same time as the
  // key player's node, not as late as its commands arrive.
  for (int nodes : {2, 4}) {
    netsimconfig_t cfg;
    cfg.numnodes = nodes;
    cfg.mindelay = 3;
    cfg.maxdelay = 1;
    cfg.seed = 21;
    NetSim sim(cfg);
    for (int i = 0; i < 100; i++) sim.Step();
    const int32_t before = sim.CommonTics();
    for (int i = 0; i < 700; i++) sim.Step();
    EXPECT_GE(sim.CommonTics() - before, 695) << nodes << " nodes";
    EXPECT_TRUE(sim.HashesAgree()) << nodes << " nodes";
  }
}

TEST_F(NetNodes, TicsOfTheClockAtTheLeadAreBuiltAsSoonAsTheGameRuns) {
  netsimconfig_t cfg;
  cfg.numnodes = 2;
  NetSim sim(cfg);
  sim.As(0, [&] {
    NetUpdate();  // the clock's start: nothing to build yet
    EXPECT_EQ(maketic, 0);
    sim.now += MAXAHEADTICS;
    NetUpdate();
    EXPECT_EQ(maketic, MAXAHEADTICS);
    // Three more tics of the clock while the game has run none: nothing is
    // built, but nothing is forgotten either.
    sim.now += 3;
    NetUpdate();
    EXPECT_EQ(maketic, MAXAHEADTICS);
    // The game runs two tics within the same tic of the clock: their room
    // is taken at once.
    gametic += 2;
    NetUpdate();
    EXPECT_EQ(maketic, MAXAHEADTICS + 2);
    gametic += 2;
    NetUpdate();
    EXPECT_EQ(maketic, MAXAHEADTICS + 3);
    // Once the owed tics are built, a standing clock builds nothing more.
    gametic += 2;
    NetUpdate();
    EXPECT_EQ(maketic, MAXAHEADTICS + 3);
    // However long the clock ran ahead, at most MAXAHEADTICS are owed.
    sim.now += 50;
    NetUpdate();
    gametic = maketic;
    NetUpdate();
    EXPECT_EQ(maketic, gametic + MAXAHEADTICS);
    gametic = maketic;
    NetUpdate();
    EXPECT_EQ(maketic, gametic);
  });
}

TEST_F(NetNodes, PacingFollowsTheKeyPlayersNode) {
  netsimconfig_t cfg;
  cfg.numnodes = 2;
  NetSim sim(cfg);
  sim.As(1, [&] {
    NetUpdate();  // the clock's start
    gametic = maketic;  // the game has caught up: commands may be built
    nodeforplayer[0] = 1;
    // The key player's node is as far as this one: the next update builds
    // one command more although the clock stands still.
    nettics[0] = nettics[1] = 5;
    const int32_t made = maketic;
    D_NetPacing();
    NetUpdate();
    EXPECT_EQ(maketic, made + 1);
    // Four passes in which the key player's node fell behind this node's
    // count of the pass before: the next update builds one command less.
    nettics[1] = 0;
    for (int i = 0; i < 3; i++) {
      D_NetPacing();
      EXPECT_EQ(skiptics, 0) << i;
    }
    D_NetPacing();
    EXPECT_EQ(skiptics, 1);
  });
  // The key player's own node does not pace.
  sim.As(0, [] {
    nodeforplayer[0] = 0;
    nettics[0] = nettics[1] = 5;
    for (int i = 0; i < 5; i++) D_NetPacing();
    EXPECT_EQ(skiptics, 0);
  });
  sim.now++;
  sim.As(1, [] {
    gametic = maketic;
    const int32_t made = maketic;
    skiptics = 1;
    NetUpdate();
    EXPECT_EQ(maketic, made);
    EXPECT_EQ(skiptics, 0);
  });
}

TEST_F(NetNodes, SendingToAnotherNodeOutsideANetworkGameIsFatal) {
  const bool saved = netgame;
  netgame = false;
  EXPECT_EQ(FatalMessageOf([] { HSendPacket(1, 0); }), "HSendPacket(): Tried to transmit to another node");
  netgame = saved;
}

// --- start arbitration -------------------------------------------------------

class Arbitration : public NetNodes {
 protected:
  void SetUp() override {
    NetNodes::SetUp();
    saved = {startskill, startepisode, startmap, deathmatch, nomonsters, respawnparm, allowplayerjumps,
             spawnrandommonsters, allowterrainsplashes, majorbossdeathendshekt1level, compatibilitymode,
             fastparm, p_confcoloredblood, hidedoublicatedbarrels, keepcheatsinplayerreborn,
             netstarttimeout};
    eventhead = eventtail = 0;
  }
  void TearDown() override {
    startskill = saved.skill;
    startepisode = saved.episode;
    startmap = saved.map;
    deathmatch = saved.dm;
    nomonsters = saved.nomonsters;
    respawnparm = saved.respawn;
    allowplayerjumps = saved.jumps;
    spawnrandommonsters = saved.randommonsters;
    allowterrainsplashes = saved.splashes;
    majorbossdeathendshekt1level = saved.boss;
    compatibilitymode = saved.compat;
    fastparm = saved.fast;
    p_confcoloredblood = saved.blood;
    hidedoublicatedbarrels = saved.barrels;
    keepcheatsinplayerreborn = saved.cheats;
    leveltimerminutes = -1;
    netstarttimeout = saved.starttimeout;
    rndstepseed = -1;
    autostart = false;
    I_StartUpHideNetPanel();
    eventhead = eventtail = 0;
    NetNodes::TearDown();
  }
  struct {
    int32_t skill, episode, map, dm;
    bool nomonsters, respawn, jumps, randommonsters, splashes, boss, compat, fast, blood, barrels, cheats;
    int32_t starttimeout;
  } saved;

  // Nodes whose clock moves on at every look, so that the 2-tic waits end.
  NetSim& TwoNodes(int nodes = 2) {
    sim.reset();  // the old one's globals go back first
    netsimconfig_t cfg;
    cfg.numnodes = nodes;
    sim = std::make_unique<NetSim>(cfg);
    ticking = sim.get();
    // The game's token, as if player 1 had drawn it and handed it out, so
    // that the answers sent before the start carry it.
    for (auto& n : sim->nodes) {
      n.net.slots.gettime = [] { return ticking->now++; };
      n.net.gametoken = TOKEN;
    }
    return *sim;
  }
  static inline NetSim* ticking = nullptr;
  static constexpr uint32_t TOKEN = 0x5EED7011u;
  std::unique_ptr<NetSim> sim;
};

TEST_F(Arbitration, TheFirstPlayerHandsItsSettingsToTheOthers) {
  NetSim& sim = TwoNodes();
  startskill = 3;
  startepisode = 2;
  startmap = 7;
  deathmatch = 2;
  nomonsters = true;
  respawnparm = false;
  allowplayerjumps = true;
  spawnrandommonsters = false;
  allowterrainsplashes = true;
  majorbossdeathendshekt1level = false;
  compatibilitymode = true;
  fastparm = true;
  p_confcoloredblood = false;
  hidedoublicatedbarrels = true;
  keepcheatsinplayerreborn = true;
  zaxisshift = false;
  autoadjustmissingtextures = true;
  leveltimerminutes = 45;
  // Node 1 has answered already: node 0 sends one round and is done.
  uint8_t answer[NETHEADERSIZE] = {};
  answer[6] = 1;
  sim.As(1, [&] {
    std::memcpy(netbuffer, answer, sizeof answer);
    HSendPacket(1, 0);
  });
  PrintCapture out;
  sim.As(0, [] { D_ArbitrateNetStart(); });
  EXPECT_NE(out.take().find("sending network start info..."), std::string::npos);
  EXPECT_TRUE(autostart);
  ASSERT_FALSE(sim.inflight.empty());
  const std::vector<uint8_t> setup = sim.inflight.back().bytes;
  ASSERT_EQ(setup.size(), size_t(NETHEADERSIZE + TICCMD_SIZE));
  EXPECT_EQ(Word(setup.data()) & ~NCMD_CHECKSUM, NCMD_SETUP);
  EXPECT_EQ(setup[4], 3 + (2 << 6) + 0x20);
  EXPECT_EQ(setup[5], 2 * 64 + 7);
  EXPECT_EQ(setup[6], 206);
  EXPECT_EQ(setup[7], 1);  // the room of one tic, for the token
  EXPECT_EQ(Word(setup.data() + NETHEADERSIZE), TOKEN);
  const uint32_t options = Word(setup.data() + 8);
  EXPECT_EQ(options & 0xFF, 1u + 4u + 0x10u + 0x20u + 0x80u);
  EXPECT_EQ(int32_t((options >> 8) & 0xFF), rndstepseed);
  EXPECT_EQ((options >> 16) & 0xFF, 45u);        // the level timer's minutes
  EXPECT_EQ((options >> 24) & 15, 2u);           // the number of nodes
  // Cheats kept through a rebirth, look up and down off, missing textures
  // adjusted, and the mark that says these two are there.
  EXPECT_EQ(options >> 28, 1u + 4u + 8u);

  // The listener takes every setting, and the step seed.
  const int32_t seed = rndstepseed;
  startskill = startepisode = startmap = deathmatch = 0;
  nomonsters = allowplayerjumps = allowterrainsplashes = false;
  respawnparm = spawnrandommonsters = majorbossdeathendshekt1level = true;
  compatibilitymode = false;
  fastparm = false;
  p_confcoloredblood = true;
  hidedoublicatedbarrels = keepcheatsinplayerreborn = false;
  zaxisshift = true;
  autoadjustmissingtextures = false;
  leveltimerminutes = 0;
  rndstepseed = -1;
  sim.nodes[1].net.gametoken = 0;
  sim.As(1, [] { D_ArbitrateNetStart(); });
  EXPECT_NE(out.take().find("listening for network start info..."), std::string::npos);
  EXPECT_EQ(sim.nodes[1].net.gametoken, TOKEN);
  EXPECT_EQ(startskill, 3);
  EXPECT_EQ(startepisode, 2);
  EXPECT_EQ(startmap, 7);
  EXPECT_EQ(deathmatch, 2);
  EXPECT_TRUE(nomonsters);
  EXPECT_FALSE(respawnparm);
  EXPECT_TRUE(allowplayerjumps);
  EXPECT_FALSE(spawnrandommonsters);
  EXPECT_TRUE(allowterrainsplashes);
  EXPECT_FALSE(majorbossdeathendshekt1level);
  EXPECT_TRUE(compatibilitymode);
  EXPECT_TRUE(fastparm);
  EXPECT_FALSE(p_confcoloredblood);
  EXPECT_TRUE(hidedoublicatedbarrels);
  EXPECT_TRUE(keepcheatsinplayerreborn);
  EXPECT_FALSE(zaxisshift);
  EXPECT_TRUE(autoadjustmissingtextures);
  EXPECT_EQ(P_LevelTimerMinutes(), 45);
  EXPECT_EQ(rndstepseed, seed);
  zaxisshift = true;
  autoadjustmissingtextures = false;
}

TEST_F(Arbitration, AFirstPlayerThatDoesNotHandOutLookAndTexturesLeavesThemAsTheyAre) {
  NetSim& sim = TwoNodes();
  // A set-up packet with nothing in bits 29 to 31 (with the game's token,
  // without which a set-up is refused as one of another version).
  sim.As(0, [] {
    std::memset(netbuffer, 0, NETHEADERSIZE + TICCMD_SIZE);
    netbuffer[4] = 2;
    netbuffer[5] = 1 * 64 + 1;
    netbuffer[6] = NETVERSION;
    netbuffer[7] = 1;
    const uint32_t options = 1u | 4u | uint32_t(2) << 24;
    for (int i = 0; i < 4; i++) netbuffer[8 + i] = uint8_t(options >> (8 * i));
    HSendPacket(1, NCMD_SETUP);
  });
  zaxisshift = true;
  autoadjustmissingtextures = true;
  PrintCapture out;
  sim.As(1, [] { D_ArbitrateNetStart(); });
  EXPECT_NE(out.take().find("listening for network start info..."), std::string::npos);
  EXPECT_EQ(startskill, 2);
  EXPECT_TRUE(zaxisshift);
  EXPECT_TRUE(autoadjustmissingtextures);
  autoadjustmissingtextures = false;
}

TEST_F(Arbitration, ALevelTimerTooLongToHandOutIsRefusedAtTheStart) {
  TwoNodes();
  leveltimerminutes = 256;
  sim->As(0, [] {
    EXPECT_EQ(FatalMessageOf([] { D_ArbitrateNetStart(); }),
              "D_ArbitrateNetStart(): a level timer of 256 minutes (-timer) cannot be handed to the other machines: "
              "at most 255 in a network game");
  });
}

TEST_F(Arbitration, TheFirstPlayerSaysWhoIsMissingAndGivesUpAfterTheTimeOut) {
  NetSim& sim = TwoNodes(3);
  netstarttimeout = 12;
  // Node 1 answers; node 2 never does.
  sim.As(1, [&] {
    std::memset(netbuffer, 0, NETHEADERSIZE);
    netbuffer[6] = 1;
    HSendPacket(1, 0);
  });
  PrintCapture out;
  sim.As(0, [] {
    EXPECT_EQ(FatalMessageOf([] { D_ArbitrateNetStart(); }),
              "D_ArbitrateNetStart(): no answer within 12 seconds (netstarttimeout) from node 2");
  });
  const std::string text = out.take();
  EXPECT_NE(text.find("waiting for the other players: no answer yet from node 2\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("from node 1"), std::string::npos) << text;
  // A listener that hears nothing says so too, and gives up.
  sim.inflight.clear();
  sim.As(1, [] {
    EXPECT_EQ(FatalMessageOf([] { D_ArbitrateNetStart(); }),
              "D_ArbitrateNetStart(): no start info from player 1 within 12 seconds (netstarttimeout); the other "
              "machines: node 1, node 2");
  });
  EXPECT_NE(out.take().find("still listening for network start info from player 1 at one of: node 1, node 2\r\n"),
            std::string::npos);
}

TEST_F(Arbitration, MachinesThatClaimOnePlayerOrAnotherGameSizeAreRefused) {
  struct {
    const char* name;
    int nodes;
    std::function<void(NetSim&)> send;
    int listener;  // -1: node 0 sends the start info
    std::string error;
  } cases[] = {
      {"two players 1", 2,
       [](NetSim& sim) {
         sim.As(1, [] {
           std::memset(netbuffer, 0, NETHEADERSIZE);
           netbuffer[6] = NETVERSION;
           HSendPacket(1, NCMD_SETUP);
         });
       },
       -1,
       "D_ArbitrateNetStart(): the machine at node 1 says it is player 1 too: each machine needs a player number of "
       "its own (-net)"},
      {"two players 2", 3,
       [](NetSim& sim) {
         for (int n : {1, 2})
           sim.As(n, [] {
             std::memset(netbuffer, 0, NETHEADERSIZE);
             netbuffer[6] = 1;
             HSendPacket(1, 0);
           });
       },
       -1, "D_ArbitrateNetStart(): the machines at node 1 and node 2 both say they are player 2"},
      {"3 nodes for player 1, 2 here", 2,
       [](NetSim& sim) {
         sim.As(0, [] {
           std::memset(netbuffer, 0, NETHEADERSIZE + TICCMD_SIZE);
           netbuffer[6] = NETVERSION;
           netbuffer[7] = 1;
           netbuffer[11] = 3;  // the option word's node count
           HSendPacket(1, NCMD_SETUP);
         });
       },
       1, "D_ArbitrateNetStart(): player 1 plays with 3 machines, this one was given 2"},
  };
  for (const auto& c : cases) {
    NetSim& sim = TwoNodes(c.nodes);
    c.send(sim);
    sim.As(c.listener < 0 ? 0 : c.listener, [&] { EXPECT_EQ(FatalMessageOf([] { D_ArbitrateNetStart(); }), c.error) << c.name; });
  }
}

TEST_F(Arbitration, AnotherVersionAndEscapeEndTheWait) {
  NetSim& sim = TwoNodes();
  uint8_t setup[NETHEADERSIZE] = {};
  setup[6] = 205;
  sim.As(0, [&] {
    std::memcpy(netbuffer, setup, sizeof setup);
    HSendPacket(1, NCMD_SETUP);
  });
  sim.As(1, [] {
    EXPECT_EQ(FatalMessageOf([] { D_ArbitrateNetStart(); }),
              "D_ArbitrateNetStart(): Different Zorv3D versions cannot play a net game!");
  });
  // A set-up of this version without the token: a program before it.
  sim.As(0, [&] {
    std::memcpy(netbuffer, setup, sizeof setup);
    netbuffer[6] = NETVERSION;
    HSendPacket(1, NCMD_SETUP);
  });
  sim.As(1, [] {
    EXPECT_EQ(FatalMessageOf([] { D_ArbitrateNetStart(); }),
              "D_ArbitrateNetStart(): Different Zorv3D versions cannot play a net game!");
  });
  // An older program's set-up packet, with the checksum it sends.
  sim.As(0, [&] {
    std::memcpy(netbuffer, setup, sizeof setup);
    netbuffer[6] = NETVERSION;
    netbuffer[3] = 0x20;
    const uint32_t w = NetbufferOldChecksum() | NCMD_SETUP;
    for (int i = 0; i < 4; i++) netbuffer[i] = uint8_t(w >> (8 * i));
    netstate.hektcom.remotenode = 1;
    netstate.hektcom.datalength = NETHEADERSIZE;
    netstate.slots.send(netstate.hektcom);
  });
  sim.As(1, [] {
    EXPECT_EQ(FatalMessageOf([] { D_ArbitrateNetStart(); }),
              "D_ArbitrateNetStart(): Different Zorv3D versions cannot play a net game!");
  });
  event_t esc;
  esc.type = ev_keydown;
  esc.data1 = 27;
  D_QueueEvent(esc);
  sim.As(1, [] {
    EXPECT_EQ(FatalMessageOf([] { D_ArbitrateNetStart(); }), "D_CheckAbort(): Network game synchronization aborted.");
  });
  EXPECT_EQ(eventtail, eventhead);
  // Ctrl+C on the start-up form while it waits.
  I_StartUpRequestAbortForTesting();
  sim.As(1, [] {
    EXPECT_EQ(FatalMessageOf([] { D_ArbitrateNetStart(); }), "D_CheckAbort(): Network game synchronization aborted.");
  });
}

TEST(TableRandomStep, ASharedSeedGivesEveryNodeTheSameStepOfEachLevel) {
  rndstepseed = 91;
  const int32_t a = M_LevelWalkStep(1, 2);
  for (int i = 0; i < 10; i++) M_SystemRandom();
  EXPECT_EQ(M_LevelWalkStep(1, 2), a);
  // The steps of the maps are spread, not one value.
  std::vector<int32_t> steps;
  for (int m = 1; m <= 9; m++) steps.push_back(M_LevelWalkStep(1, m));
  std::sort(steps.begin(), steps.end());
  EXPECT_GT(std::unique(steps.begin(), steps.end()) - steps.begin(), 4);
  bool differs = false;
  for (int m = 1; m <= 9; m++) {
    rndstepseed = 91;
    const int32_t first = M_LevelWalkStep(1, m);
    rndstepseed = 92;
    differs = differs || M_LevelWalkStep(1, m) != first;
  }
  EXPECT_TRUE(differs);
  for (int32_t s = 0; s < 256; s++) {
    rndstepseed = s;
    const int32_t v = M_LevelWalkStep(3, 9);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 255);
  }
  rndstepseed = -1;
}

// Objects spawned with the table random (bubbles, glass shards) come out
// the same on every node only when every node walks the table with the same
// step: the shared seed gives it.
class NetLevelStart : public GameFlow {
 protected:
  void TearDown() override {
    rndstepseed = -1;
    GameFlow::TearDown();
  }
  // A level start as one node sees it: the step and the first draws.
  static std::vector<int32_t> Start(int32_t map) {
    G_StartNewGame(sk_medium, 1, map);
    std::vector<int32_t> v{rndwalkstep};
    for (int i = 0; i < 8; i++) v.push_back(M_TableRandom());
    return v;
  }
};

TEST_F(NetLevelStart, EveryNodeWalksTheTableRandomWithTheSameStep) {
  LoadMaps({"E1M1", "E1M2"});
  rndstepseed = 57;
  const std::vector<int32_t> first = Start(1);
  for (int node = 0; node < 3; node++) {
    for (int i = 0; i <= node; i++) M_SystemRandom();  // each node's own generator is elsewhere
    EXPECT_EQ(Start(1), first) << node;
  }
  EXPECT_EQ(first[0], M_LevelWalkStep(1, 1));
  EXPECT_EQ(Start(2)[0], M_LevelWalkStep(1, 2));
  // Without a shared seed each level start draws its own step.
  rndstepseed = -1;
  std::vector<int32_t> steps;
  for (int i = 0; i < 8; i++) steps.push_back(Start(1)[0]);
  EXPECT_NE(std::count(steps.begin(), steps.end(), steps[0]), 8);
}

}  // namespace
