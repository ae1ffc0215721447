// Several nodes of a network game in one process: each node keeps its own
// synchronisation record and game globals, swapped in while it runs, and
// the nodes talk over an in-memory transport that can lose, duplicate and
// reorder datagrams. The clock is scripted; the "game" of a node is a hash
// of every player's command of every tic it runs.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "game/d_net.h"
#include "play/d_player.h"

namespace testsupport {

struct netsimconfig_t {
  int numnodes = 4;
  int losspercent = 0;       // datagrams lost
  int duplicatepercent = 0;  // datagrams delivered twice
  int mindelay = 0;          // tics every datagram is late (a long way)
  int maxdelay = 0;          // tics a datagram may be late beyond that (reordering)
  int32_t ticdup = 1;
  int32_t extratics = 0;
  uint32_t seed = 1;
};

class NetSim {
 public:
  struct node_t {
    netstate_t net;
    int32_t consoleplayer = 0;
    bool playeringame[MAXPLAYERS] = {};
    bool running = true;
    // A slow node runs at most this many tic groups a pass (0: all there are).
    int maxgroups = 0;
    std::mt19937 input;
    // The game hash after each game tic: hashes[t] after tic t + 1.
    std::vector<uint32_t> hashes;
    uint32_t hash = 2166136261u;
  };
  struct datagram_t {
    int from, to;  // simulated nodes; from -1: sent by network node `netnode` of the receiver
    int32_t due;   // the clock value from which it can be received
    std::vector<uint8_t> bytes;
    int netnode = 0;
  };

  explicit NetSim(const netsimconfig_t& c) : config(c), rng(c.seed) {
    current = this;
    saved = netstate;
    savedconsole = consoleplayer;
    for (int i = 0; i < MAXPLAYERS; i++) savedingame[i] = playeringame[i];
    savednetgame = netgame;
    netgame = true;
    nodes.resize(size_t(c.numnodes));
    for (int i = 0; i < c.numnodes; i++) {
      node_t& n = nodes[size_t(i)];
      n.consoleplayer = i;
      n.input.seed(c.seed * 131 + uint32_t(i));
      for (int p = 0; p < MAXPLAYERS; p++) n.playeringame[p] = p < c.numnodes;
      netstate_t& s = n.net;
      s.slots.send = Send;
      s.slots.receive = Receive;
      s.slots.gettime = Clock;
      s.slots.buildcmd = Build;
      s.slots.wait = [](int32_t) {};  // the other nodes do not run meanwhile
      s.hektcom.id = HEKTCOM_ID;
      s.hektcom.numnodes = s.hektcom.numplayers = int16_t(c.numnodes);
      s.hektcom.consoleplayer = int16_t(i);
      s.ticdup = c.ticdup;
      s.extratics = c.extratics;
      s.numnetnodes = c.numnodes;
      for (int k = 0; k < c.numnodes; k++) s.nodeingame[k] = true;
      s.nodeforplayer[i] = 0;
    }
  }
  ~NetSim() {
    netstate = saved;
    consoleplayer = displayplayer = savedconsole;
    for (int i = 0; i < MAXPLAYERS; i++) playeringame[i] = savedingame[i];
    netgame = savednetgame;
    current = nullptr;
  }

  // Node `from`'s network node number for node `to`, and back: every node
  // numbers the others in order, from 1.
  static int NetNodeOf(int self, int other) { return other == self ? 0 : other < self ? other + 1 : other; }
  static int SimNodeOf(int self, int netnode) { return netnode == 0 ? self : netnode <= self ? netnode - 1 : netnode; }

  // Runs `f` as node i: its record and game globals swapped in.
  template <typename F>
  void As(int i, F&& f) {
    Enter(i);
    f();
    Leave();
  }

  // One pass of every running node, then the clock moves on one tic.
  void Step() {
    for (int i = 0; i < int(nodes.size()); i++)
      if (nodes[size_t(i)].running) As(i, [&] { Pass(); });
    now++;
  }

  // A node's pass of the tic runner: update, pacing, then every tic group
  // whose commands all nodes in the game have sent.
  void Pass() {
    NetUpdate();
    D_NetPacing();
    node_t& n = nodes[size_t(self)];
    for (int groups = 0; n.maxgroups == 0 || groups < n.maxgroups; groups++) {
      int32_t low = INT32_MAX;
      for (int k = 0; k < numnetnodes; k++)
        if (nodeingame[k] && nettics[k] < low) low = nettics[k];
      if (low <= gametic / ticdup) break;
      for (int32_t d = 0; d < ticdup; d++) {
        D_CheckLeavingPlayers();
        const int buf = (gametic / ticdup) % BACKUPTICS;
        Mix(n, uint32_t(gametic));
        for (int p = 0; p < MAXPLAYERS; p++) {
          if (!playeringame[p]) continue;
          uint8_t bytes[TICCMD_SIZE];
          TicCmd_Write(netcmds[p][buf], bytes);
          Mix(n, uint32_t(p));
          for (uint8_t b : bytes) Mix(n, b);
        }
        gametic++;
        n.hashes.push_back(n.hash);
      }
      NetUpdate();
    }
  }

  // The tics every node has run, and whether their hashes agree on them.
  int32_t CommonTics() const {
    size_t m = SIZE_MAX;
    for (const node_t& n : nodes) m = std::min(m, n.hashes.size());
    return int32_t(m);
  }
  bool HashesAgree() const {
    const int32_t m = CommonTics();
    for (const node_t& n : nodes)
      for (int32_t t = 0; t < m; t++)
        if (n.hashes[size_t(t)] != nodes[0].hashes[size_t(t)]) return false;
    return true;
  }

  // Queues a datagram for node `to` as if node `from` had sent it, or
  // (InjectFrom) as coming from the receiver's network node `netnode`.
  void Inject(int from, int to, const uint8_t* data, size_t length) {
    inflight.push_back({from, to, now, std::vector<uint8_t>(data, data + length)});
  }
  void InjectFrom(int netnode, int to, const uint8_t* data, size_t length) {
    inflight.push_back({-1, to, now, std::vector<uint8_t>(data, data + length), netnode});
  }

  netsimconfig_t config;
  std::vector<node_t> nodes;
  std::vector<datagram_t> inflight;
  int32_t now = 0;
  int self = -1;
  std::mt19937 rng;
  int64_t sent = 0, lost = 0;

 private:
  static inline NetSim* current = nullptr;

  static void Mix(node_t& n, uint32_t v) { n.hash = (n.hash ^ v) * 16777619u; }

  void Enter(int i) {
    self = i;
    node_t& n = nodes[size_t(i)];
    std::swap(netstate, n.net);
    consoleplayer = displayplayer = n.consoleplayer;
    for (int p = 0; p < MAXPLAYERS; p++) playeringame[p] = n.playeringame[p];
  }
  void Leave() {
    node_t& n = nodes[size_t(self)];
    std::swap(netstate, n.net);
    for (int p = 0; p < MAXPLAYERS; p++) n.playeringame[p] = playeringame[p];
    self = -1;
  }

  static int32_t Clock() { return current->now; }

  static void Build(ticcmd_t& cmd) {
    std::mt19937& r = current->nodes[size_t(current->self)].input;
    cmd = ticcmd_t();
    cmd.forwardmove = int8_t(r() % 101 - 50);
    cmd.sidemove = int8_t(r() % 81 - 40);
    cmd.angleturn = int16_t(r());
    cmd.buttons = uint8_t(r() & 0x7F);
    cmd.lookupdown16 = int16_t(r() % 4096);
  }

  static void Send(hektcom_t& h) {
    NetSim& s = *current;
    const int to = SimNodeOf(s.self, h.remotenode);
    s.sent++;
    if (int(s.rng() % 100) < s.config.losspercent) {
      s.lost++;
      return;
    }
    const int copies = int(s.rng() % 100) < s.config.duplicatepercent ? 2 : 1;
    for (int c = 0; c < copies; c++) {
      const int32_t delay =
          s.config.mindelay + (s.config.maxdelay > 0 ? int32_t(s.rng() % uint32_t(s.config.maxdelay + 1)) : 0);
      s.inflight.push_back({s.self, to, s.now + delay, std::vector<uint8_t>(h.data, h.data + h.datalength)});
    }
  }

  static void Receive(hektcom_t& h) {
    NetSim& s = *current;
    h.remotenode = -1;
    for (size_t i = 0; i < s.inflight.size(); i++) {
      datagram_t& d = s.inflight[i];
      if (d.to != s.self || d.due > s.now) continue;
      const size_t n = std::min(d.bytes.size(), sizeof h.data);
      std::copy(d.bytes.begin(), d.bytes.begin() + long(n), h.data);
      h.datalength = int32_t(d.bytes.size());
      h.remotenode = int16_t(d.from < 0 ? d.netnode : NetNodeOf(s.self, d.from));
      s.inflight.erase(s.inflight.begin() + long(i));
      return;
    }
  }

  netstate_t saved;
  int32_t savedconsole = 0;
  bool savedingame[MAXPLAYERS] = {};
  bool savednetgame = false;
};

}  // namespace testsupport
