// The network synchronisation of four nodes in one process over an
// in-memory transport without allocations of its own: the time of
// NetUpdate and GetPackets per game tic of all four nodes (one iteration is
// one tic), and the heap allocations per tic. A reference run of the same nodes swaps the records
// but runs no update, so the share of the record swap shows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "game/d_net.h"
#include "game/g_game.h"

#include "bench_allocations.h"

namespace {

constexpr int NODES = 4;
constexpr int QUEUE = 64;

struct queued_t {
  int from;
  int32_t length;
  uint8_t bytes[NETBUFFERSIZE];
};

struct world_t {
  netstate_t nets[NODES];
  queued_t queue[NODES][QUEUE];
  int head[NODES] = {}, tail[NODES] = {};
  int32_t now = 0;
  int self = 0;
};

world_t* world = nullptr;

int NetNodeOf(int self, int other) { return other == self ? 0 : other < self ? other + 1 : other; }
int SimNodeOf(int self, int netnode) { return netnode == 0 ? self : netnode <= self ? netnode - 1 : netnode; }

void Send(hektcom_t& h) {
  const int to = SimNodeOf(world->self, h.remotenode);
  const int next = (world->head[to] + 1) % QUEUE;
  if (next == world->tail[to]) return;  // full: lost
  queued_t& q = world->queue[to][world->head[to]];
  q.from = world->self;
  q.length = h.datalength;
  std::memcpy(q.bytes, h.data, size_t(h.datalength));
  world->head[to] = next;
}

void Receive(hektcom_t& h) {
  const int me = world->self;
  if (world->tail[me] == world->head[me]) {
    h.remotenode = -1;
    return;
  }
  const queued_t& q = world->queue[me][world->tail[me]];
  std::memcpy(h.data, q.bytes, size_t(q.length));
  h.datalength = q.length;
  h.remotenode = int16_t(NetNodeOf(me, q.from));
  world->tail[me] = (world->tail[me] + 1) % QUEUE;
}

int32_t Clock() { return world->now; }

void Build(ticcmd_t& cmd) {
  cmd = ticcmd_t();
  cmd.forwardmove = int8_t(world->now & 31);
  cmd.angleturn = int16_t(world->now * 97 + world->self);
}

void StartWorld(world_t& w) {
  OutputHook = [](std::string_view) {};
  world = &w;
  netgame = true;
  for (int i = 0; i < NODES; i++) {
    netstate_t& s = w.nets[i];
    s.slots = {Send, Receive, Clock, Build};
    s.numnetnodes = NODES;
    for (int k = 0; k < NODES; k++) s.nodeingame[k] = true;
    s.nodeforplayer[i] = 0;
  }
  for (int p = 0; p < MAXPLAYERS; p++) playeringame[p] = p < NODES;
}

// One tic of the clock: every node updates and runs what it can.
template <bool update>
void Tic(world_t& w) {
  w.now++;
  for (int i = 0; i < NODES; i++) {
    w.self = i;
    std::swap(netstate, w.nets[i]);
    consoleplayer = i;
    if (update) {
      NetUpdate();
      int32_t low = INT32_MAX;
      for (int k = 0; k < numnetnodes; k++) low = std::min(low, nettics[k]);
      while (gametic < low) gametic++;
    }
    std::swap(netstate, w.nets[i]);
  }
}

template <bool update>
void BM_FourNodes(benchmark::State& state) {
  auto* w = new world_t;
  StartWorld(*w);
  for (int i = 0; i < 50; i++) Tic<true>(*w);
  const int64_t before = allocations.load();
  int64_t tics = 0;
  for (auto _ : state) {
    Tic<update>(*w);
    tics++;
  }
  if (kCountsAllocations && tics) state.counters["allocs_per_tic"] = double(allocations.load() - before) / double(tics);
  if (update && w->nets[0].gametic < w->now - 10) state.SkipWithError("the nodes fell out of lockstep");
  netgame = false;
  delete w;
}
BENCHMARK(BM_FourNodes<true>)->Name("NetUpdate_FourNodes");
BENCHMARK(BM_FourNodes<false>)->Name("RecordSwapOnly_FourNodes");

}  // namespace
