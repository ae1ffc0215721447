// The network synchronisation of 2 and 4 nodes in one process over an
// in-memory link without allocations of its own, which loses datagrams and
// delays them by 50 ± 20 ms (so that they also come out of order), with a
// fixed seed (the clean link has the same delay and no loss). One iteration is one tic of the clock: every node updates,
// takes what came and runs every game tic whose commands it has, as the tic
// runner does. Counters:
//   tic_rate     game tics run per clock tic (1 on a clean link: the game
//                keeps its 35 tics a second);
//   allocs_per_tic  heap allocations per clock tic (release builds only).
// The time per iteration is the network cost of one tic of all nodes. Run
// the 0%, 10% and 30% variants in one run and compare their tic rates. A
// reference run swaps the records but runs no update, so the share of the
// record swap shows.
#include <benchmark/benchmark.h>

#include "bench_iterations.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_defaults.h"
#include "game/d_net.h"
#include "game/g_game.h"

#include "bench_allocations.h"

namespace {

constexpr int MAXNODES = 4;
constexpr int QUEUE = 256;
// The link's delay in milliseconds; the clock is 35 tics a second.
constexpr int DELAYMS = 50, JITTERMS = 20;

struct queued_t {
  int from;
  int32_t duems;
  int32_t length;
  uint8_t bytes[NETBUFFERSIZE];
};

struct world_t {
  int nodes = MAXNODES;
  int losspercent = 0;
  uint32_t rng = 12345;
  netstate_t nets[MAXNODES];
  // Each node's incoming datagrams, unordered; `used` marks the live ones.
  queued_t queue[MAXNODES][QUEUE];
  bool used[MAXNODES][QUEUE] = {};
  int32_t now = 0;  // clock tics
  int self = 0;
  int64_t sent = 0, lost = 0;
  uint32_t Next() {
    rng = rng * 1664525u + 1013904223u;
    return rng >> 8;
  }
};

world_t* world = nullptr;

int32_t NowMs() { return int32_t(int64_t(world->now) * 1000 / 35); }
int NetNodeOf(int self, int other) { return other == self ? 0 : other < self ? other + 1 : other; }
int SimNodeOf(int self, int netnode) { return netnode == 0 ? self : netnode <= self ? netnode - 1 : netnode; }

void Send(hektcom_t& h) {
  world_t& w = *world;
  const int to = SimNodeOf(w.self, h.remotenode);
  w.sent++;
  if (int(w.Next() % 100) < w.losspercent) {
    w.lost++;
    return;
  }
  for (int i = 0; i < QUEUE; i++) {
    if (w.used[to][i]) continue;
    queued_t& q = w.queue[to][i];
    q.from = w.self;
    q.duems = NowMs() + DELAYMS - JITTERMS + int(w.Next() % (2 * JITTERMS + 1));
    q.length = h.datalength;
    std::memcpy(q.bytes, h.data, size_t(h.datalength));
    w.used[to][i] = true;
    return;
  }
  w.lost++;  // full
}

void Receive(hektcom_t& h) {
  world_t& w = *world;
  const int me = w.self;
  const int32_t now = NowMs();
  // The earliest datagram that is due.
  int best = -1;
  for (int i = 0; i < QUEUE; i++)
    if (w.used[me][i] && w.queue[me][i].duems <= now && (best < 0 || w.queue[me][i].duems < w.queue[me][best].duems))
      best = i;
  if (best < 0) {
    h.remotenode = -1;
    return;
  }
  const queued_t& q = w.queue[me][best];
  std::memcpy(h.data, q.bytes, size_t(q.length));
  h.datalength = q.length;
  h.remotenode = int16_t(NetNodeOf(me, q.from));
  w.used[me][best] = false;
}

int32_t Clock() { return world->now; }

void Build(ticcmd_t& cmd) {
  cmd = ticcmd_t();
  cmd.forwardmove = int8_t(world->now & 31);
  cmd.angleturn = int16_t(world->now * 97 + world->self);
}

void StartWorld(world_t& w, int nodes, int loss) {
  OutputHook = [](std::string_view) {};
  world = &w;
  w.nodes = nodes;
  w.losspercent = loss;
  netgame = true;
  // A lost peer would end the run: the time-out is off here.
  netpeertimeout = 0;
  for (int i = 0; i < nodes; i++) {
    netstate_t& s = w.nets[i];
    s.slots = {Send, Receive, Clock, [](int32_t) {}, Build};
    s.numnetnodes = nodes;
    for (int k = 0; k < nodes; k++) s.nodeingame[k] = true;
    s.nodeforplayer[i] = 0;
    s.playerofnode[0] = i;
  }
  for (int p = 0; p < MAXPLAYERS; p++) playeringame[p] = p < nodes;
}

// One tic of the clock: every node updates and runs what it can.
template <bool update>
void Tic(world_t& w) {
  w.now++;
  for (int i = 0; i < w.nodes; i++) {
    w.self = i;
    std::swap(netstate, w.nets[i]);
    consoleplayer = i;
    if (update) {
      NetUpdate();
      D_NetPacing();
      for (;;) {
        int32_t low = INT32_MAX;
        for (int k = 0; k < numnetnodes; k++)
          if (nodeingame[k]) low = std::min(low, nettics[k]);
        if (low <= gametic) break;
        gametic++;
        NetUpdate();
      }
    }
    std::swap(netstate, w.nets[i]);
  }
}

template <bool update>
void BM_Nodes(benchmark::State& state) {
  const int nodes = int(state.range(0));
  const int loss = int(state.range(1));
  auto* w = new world_t;
  StartWorld(*w, nodes, loss);
  for (int i = 0; i < 50; i++) Tic<true>(*w);
  const int64_t before = allocations.load();
  const int32_t startnow = w->now, starttic = w->nets[0].gametic;
  int64_t tics = 0;
  for (auto _ : state) {
    Tic<update>(*w);
    tics++;
  }
  if (kCountsAllocations && tics) state.counters["allocs_per_tic"] = double(allocations.load() - before) / double(tics);
  if (update && w->now > startnow)
    state.counters["tic_rate"] = double(w->nets[0].gametic - starttic) / double(w->now - startnow);
  if (update && w->sent) state.counters["lost_share"] = double(w->lost) / double(w->sent);
  netgame = false;
  delete w;
}
// A fixed number of clock tics, so that every variant's rate covers the same
// stretch of play: 100 seconds.
BENCHMARK(BM_Nodes<true>)->Name("NetUpdate")->ArgNames({"nodes", "loss"})->ArgsProduct({{2, 4}, {0, 10, 30}})->Iterations(BenchIterations(3500));
BENCHMARK(BM_Nodes<false>)->Name("RecordSwapOnly")->ArgNames({"nodes", "loss"})->Args({4, 0})->Iterations(BenchIterations(3500));

}  // namespace
