// The packets of a network game: a run of datagrams from the other nodes,
// taken by a node of a four-node game in lockstep, which then plays on.
#include <algorithm>

#include "fuzz.h"
#include "game/d_net.h"
#include "support/netsim.h"

using testsupport::NetSim;
using zfuzz::bytes_t;

namespace {

// An input is a run of datagrams: the sender's node number (as the
// receiver numbers it, any of 0..7), a 16-bit length, the bytes.
struct datagram_t {
  int netnode;
  bytes_t bytes;
};

std::vector<datagram_t> Split(const uint8_t* data, size_t size) {
  std::vector<datagram_t> out;
  size_t at = 0;
  while (at + 3 <= size) {
    const int node = data[at] & 7;
    size_t n = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    n = std::min(n, size - at);
    out.push_back({node, bytes_t(data + at, data + at + n)});
    at += n;
  }
  return out;
}

void Append(bytes_t& input, int netnode, const bytes_t& bytes) {
  input.push_back(uint8_t(netnode));
  input.push_back(uint8_t(bytes.size()));
  input.push_back(uint8_t(bytes.size() >> 8));
  input.insert(input.end(), bytes.begin(), bytes.end());
}

// The packet checksum (over the flags and the bytes from byte 4, as the
// game computes it), kept in the low 28 bits of the first word.
void Resum(bytes_t& p) {
  if (p.size() < 12) return;
  std::copy(p.begin(), p.begin() + long(std::min(p.size(), sizeof netbuffer)), netbuffer);
  const uint32_t c = NetbufferChecksum();
  p[0] = uint8_t(c);
  p[1] = uint8_t(c >> 8);
  p[2] = uint8_t(c >> 16);
  p[3] = uint8_t((p[3] & 0xF0) | ((c >> 24) & 0x0F));
}

// A game of four nodes a few tics in, for the run of one input.
struct Game {
  NetSim sim{[] {
    testsupport::netsimconfig_t c;
    c.seed = 3;
    return c;
  }()};
  Game() {
    for (int i = 0; i < 12; i++) sim.Step();
  }
};

std::vector<bytes_t> Seeds() {
  // What node 0 really receives in a game: the packets of the three others,
  // one with a retransmission request, an exit and a set-up packet.
  Game g;
  for (auto& n : g.sim.nodes) n.net.slots.receive = [](hektcom_t& h) { h.remotenode = -1; };
  for (int i = 0; i < 3; i++) g.sim.Step();
  bytes_t plain, flagged;
  for (const auto& d : g.sim.inflight)
    if (d.to == 0) Append(plain, NetSim::NetNodeOf(0, d.from), d.bytes);
  for (const auto& d : g.sim.inflight)
    if (d.to == 0) {
      bytes_t p = d.bytes;
      p[3] |= 0x40;  // retransmission request
      p[4] = p[5];
      Resum(p);
      Append(flagged, NetSim::NetNodeOf(0, d.from), p);
      p[3] = uint8_t((p[3] & 0x0F) | 0x80);  // exit, with its commands
      Resum(p);
      Append(flagged, NetSim::NetNodeOf(0, d.from), p);
      bytes_t q = p;
      q[3] = uint8_t((q[3] & 0x0F) | 0xC0);  // an exit acknowledgement
      q[7] = 0;
      q.resize(12);
      Resum(q);
      Append(flagged, NetSim::NetNodeOf(0, d.from), q);
      break;
    }
  // Forged packets: the kill flag, a player number beyond bits 0-6, a player
  // of another node, a set-up packet with tics.
  bytes_t forged;
  for (const auto& d : g.sim.inflight)
    if (d.to == 0) {
      const int from = NetSim::NetNodeOf(0, d.from);
      bytes_t p = d.bytes;
      p[3] = uint8_t((p[3] & 0x0F) | 0x10);
      Resum(p);
      Append(forged, from, p);
      p = d.bytes;
      p[6] = uint8_t(p[6] | 0x80);
      Resum(p);
      Append(forged, from, p);
      p = d.bytes;
      p[6] = uint8_t((p[6] + 1) & 3);
      Resum(p);
      Append(forged, from, p);
      p = d.bytes;
      p[3] = uint8_t((p[3] & 0x0F) | 0x20);
      Resum(p);
      Append(forged, from, p);
    }
  bytes_t setup(12, 0);
  setup[3] = 0x20;
  setup[6] = 206;
  Resum(setup);
  bytes_t withsetup;
  Append(withsetup, 1, setup);
  return {plain, flagged, withsetup, forged};
}

}  // namespace

ZORV_FUZZ_TARGET(net_packets) {
  target.seeds = Seeds;
  target.maxsize = 4096;
  target.fixup = [](bytes_t& input) {
    // Keep the datagrams' checksums right, so that mutations reach the
    // checks behind it.
    size_t at = 0;
    while (at + 3 <= input.size()) {
      size_t n = size_t(input[at + 1]) | size_t(input[at + 2]) << 8;
      at += 3;
      n = std::min(n, input.size() - at);
      bytes_t p(input.begin() + long(at), input.begin() + long(at + n));
      Resum(p);
      std::copy(p.begin(), p.end(), input.begin() + long(at));
      at += n;
    }
  };
  target.run = [](const uint8_t* data, size_t size) {
    Game g;
    for (const datagram_t& d : Split(data, size)) g.sim.InjectFrom(d.netnode, 0, d.bytes.data(), d.bytes.size());
    const int32_t before = g.sim.nodes[0].net.badpackets;
    g.sim.As(0, [] { GetPackets(); });
    if (g.sim.nodes[0].net.badpackets == before) zfuzz::Accepted();
    // The game goes on from whatever the packets left behind.
    for (int i = 0; i < 20; i++) g.sim.Step();
  };
}
