// A bad network between copies of the program on this machine: every node
// is reached through a stand-in port of the relay, which drops, delays
// (and so reorders), duplicates and damages the datagrams with a fixed seed
// before it hands them on from the sender's own stand-in port, so that each
// node sees its peers at the addresses it was given.
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/i_udp.h"

namespace e2e {

// Free UDP ports of this machine, as the system hands them out.
inline std::vector<uint16_t> FreePorts(int n) {
  std::vector<int> fds;
  std::vector<uint16_t> ports;
  for (int i = 0; i < n; i++) {
    const int fd = UDP_OpenSocket();
    if (fd < 0 || !UDP_Bind(fd, 0)) break;
    fds.push_back(fd);
    ports.push_back(UDP_LocalPort(fd));
  }
  for (int fd : fds) UDP_Close(fd);
  return ports;
}

struct relayconfig_t {
  int losspercent = 0;
  int delayms = 0;   // every datagram is late by delayms ± jitterms
  int jitterms = 0;
  int duplicatepercent = 0;
  int flippercent = 0;  // datagrams with one bit flipped
  // From a node's first exit packet on (the exit flag, the top bit of the
  // first word, without the retransmission flag that marks the answer to
  // one), everything that node sends is lost for this long.
  int muteafterexitms = 0;
  uint32_t seed = 1;
};

class Relay {
 public:
  // `ports`: the game port of each node.
  Relay(const std::vector<uint16_t>& ports, const relayconfig_t& c) : config(c), nodeports(ports), rng(c.seed) {
    for (size_t i = 0; i < ports.size(); i++) {
      const int fd = UDP_OpenSocket();
      if (fd < 0 || !UDP_Bind(fd, 0) || !UDP_SetNonBlocking(fd)) {
        ok = false;
        if (fd >= 0) UDP_Close(fd);
        continue;
      }
      fds.push_back(fd);
      standins.push_back(UDP_LocalPort(fd));
    }
    ok = ok && standins.size() == ports.size();
    cut.assign(ports.size(), false);
    muteduntil.assign(ports.size(), std::chrono::steady_clock::time_point::min());
    worker = std::thread([this] { Run(); });
  }
  ~Relay() {
    stop = true;
    worker.join();
    for (int fd : fds) UDP_Close(fd);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  bool Ready() const { return ok; }
  // The port at which the others reach node i.
  uint16_t StandIn(size_t i) const { return standins[i]; }
  // From now on nothing reaches node i or comes from it.
  void Cut(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    cut[i] = true;
  }
  // Hands `bytes` to node `to` as if node `from` sent them: from its
  // stand-in port, which is the address and port `to` knows `from` by.
  void Forge(size_t from, size_t to, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    forged.push_back({std::chrono::steady_clock::now(), from, to, bytes});
  }
  int64_t Passed() const { return passed; }
  int64_t Lost() const { return lost; }
  int64_t Flipped() const { return flipped; }
  int64_t Muted() const { return muted; }

 private:
  struct held_t {
    std::chrono::steady_clock::time_point due;
    size_t from, to;
    std::vector<uint8_t> bytes;
  };

  void Run() {
    std::vector<pollfd> polls;
    for (int fd : fds) polls.push_back({fd, POLLIN, 0});
    std::vector<held_t> held;
    while (!stop) {
      ::poll(polls.data(), nfds_t(polls.size()), 1);
      const auto now = std::chrono::steady_clock::now();
      for (size_t to = 0; to < fds.size(); to++) {
        for (;;) {
          uint8_t buf[2048];
          size_t length = 0;
          udpaddress_t from;
          if (UDP_Receive(fds[to], buf, sizeof buf, length, from) != udpreceive_t::received) break;
          size_t sender = nodeports.size();
          for (size_t k = 0; k < nodeports.size(); k++)
            if (nodeports[k] == from.port) sender = k;
          if (sender == nodeports.size() || sender == to) continue;
          length = std::min(length, sizeof buf);
          Impair(now, sender, to, std::vector<uint8_t>(buf, buf + length), held);
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      held.insert(held.end(), forged.begin(), forged.end());
      forged.clear();
      for (size_t i = 0; i < held.size();) {
        if (held[i].due > now) {
          i++;
          continue;
        }
        const held_t& h = held[i];
        if (!cut[h.from] && !cut[h.to]) {
          UDP_Send(fds[h.from], udpaddress_t{0x7F000001, nodeports[h.to]}, h.bytes.data(), h.bytes.size());
          passed++;
        }
        held.erase(held.begin() + long(i));
      }
    }
  }

  void Impair(std::chrono::steady_clock::time_point now, size_t from, size_t to, std::vector<uint8_t> bytes,
              std::vector<held_t>& held) {
    if (config.muteafterexitms > 0) {
      if (muteduntil[from] == std::chrono::steady_clock::time_point::min() && bytes.size() >= 4 &&
          (bytes[3] & 0xC0) == 0x80)
        muteduntil[from] = now + std::chrono::milliseconds(config.muteafterexitms);
      if (now < muteduntil[from]) {
        muted++;
        return;
      }
    }
    if (int(rng() % 100) < config.losspercent) {
      lost++;
      return;
    }
    if (!bytes.empty() && int(rng() % 100) < config.flippercent) {
      bytes[rng() % bytes.size()] ^= uint8_t(1u << (rng() % 8));
      flipped++;
    }
    const int copies = int(rng() % 100) < config.duplicatepercent ? 2 : 1;
    for (int c = 0; c < copies; c++) {
      int ms = config.delayms;
      if (config.jitterms > 0) ms += int(rng() % uint32_t(2 * config.jitterms + 1)) - config.jitterms;
      held.push_back({now + std::chrono::milliseconds(std::max(ms, 0)), from, to, bytes});
    }
  }

  relayconfig_t config;
  std::vector<uint16_t> nodeports;
  std::vector<int> fds;
  std::vector<uint16_t> standins;
  std::vector<bool> cut;
  std::vector<held_t> forged;
  std::vector<std::chrono::steady_clock::time_point> muteduntil;
  std::mutex mutex;
  std::mt19937 rng;
  std::thread worker;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> passed{0}, lost{0}, flipped{0}, muted{0};
  bool ok = true;
};

}  // namespace e2e
