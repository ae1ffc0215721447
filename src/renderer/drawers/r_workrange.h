// Work-stealing ranges of the renderer's worker queues. Every job owns one
// node of a ring: a range of record indexes (or of screen rows) that it
// works through from the front; when its own range is done it moves along
// the ring and takes the upper half of what another job has left. Start and
// end of a node live in one 64-bit word, so a job takes indexes with one
// compare-and-swap and no index is ever handed out twice or lost.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

struct workrange_t {
  // Low 32 bits: the first index not yet taken; high 32 bits: the last
  // index of the range (inclusive). Empty when start > end.
  std::atomic<uint64_t> span{0};
  workrange_t* next = nullptr;
};

inline uint64_t R_PackWorkRange(int32_t start, int32_t end) {
  return uint64_t(uint32_t(start)) | (uint64_t(uint32_t(end)) << 32);
}
inline int32_t R_WorkRangeStart(uint64_t span) { return int32_t(uint32_t(span)); }
inline int32_t R_WorkRangeEnd(uint64_t span) { return int32_t(uint32_t(span >> 32)); }

// Splits indexes 0..count-1 into n equal ranges linked into a ring in index
// order: step = count / n in single precision, range i starts at i * step
// rounded to the nearest integer (ties to even), each ends one before the
// next one's start and the last at count - 1.
inline void R_SplitWorkRanges(workrange_t* nodes, int32_t n, int32_t count) {
  const float step = float(count) / float(n);
  int32_t start = 0;
  for (int32_t i = 0; i < n; i++) {
    const int32_t next = i + 1 < n ? int32_t(std::nearbyint(float(i + 1) * step)) : count;
    nodes[i].span.store(R_PackWorkRange(start, next - 1), std::memory_order_relaxed);
    nodes[i].next = &nodes[i + 1 < n ? i + 1 : 0];
    start = next;
  }
  std::atomic_thread_fence(std::memory_order_release);
}

// The owner's pass: takes the front index of its own node until the node is
// empty (a thief may have shortened it meanwhile).
template <class Work>
void R_WorkOwnRange(workrange_t* node, Work&& work) {
  uint64_t span = node->span.load(std::memory_order_acquire);
  for (;;) {
    const int32_t start = R_WorkRangeStart(span), end = R_WorkRangeEnd(span);
    if (start > end) return;
    if (node->span.compare_exchange_weak(span, R_PackWorkRange(start + 1, end), std::memory_order_acq_rel,
                                         std::memory_order_acquire))
      work(start);
  }
}

// The thief's pass, starting at the node after `node`: a node with at least
// seven indexes left gives up its upper half (half = (end - start) / 2), a
// node with three to six left is passed by, and the first node with at most
// two left ends the pass. A lap of the ring that takes nothing lets other
// threads run before the next.
template <class Work>
void R_WorkStealRanges(workrange_t* node, int32_t ringsize, Work&& work) {
  int32_t idle = 0;
  for (workrange_t* victim = node->next;; victim = victim->next) {
    uint64_t span = victim->span.load(std::memory_order_acquire);
    const int32_t start = R_WorkRangeStart(span), end = R_WorkRangeEnd(span);
    const int32_t half = (end - start) / 2;
    if (half <= 0) return;
    if (half <= 2) {
      if (++idle >= ringsize) {
        std::this_thread::yield();
        idle = 0;
      }
      continue;
    }
    const int32_t newend = end - half;
    if (!victim->span.compare_exchange_strong(span, R_PackWorkRange(start, newend), std::memory_order_acq_rel,
                                              std::memory_order_acquire))
      continue;  // someone else moved first: look at this node again next lap
    idle = 0;
    for (int32_t i = newend + 1; i <= end; i++) work(i);
  }
}
