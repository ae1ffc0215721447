// Waiting for a counter that other threads raise to a known total (items
// done, records drawn): the waiter watches it for a few tens of
// microseconds, then sleeps on it. A thread that raises the counter
// notifies it while `sleeping` is set.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "Base/i_threads.h"

inline void I_WaitForCount(const std::atomic<int32_t>& count, int32_t total, std::atomic<bool>& sleeping) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  for (uint32_t i = 1;; i++) {
    const int32_t d = count.load(std::memory_order_seq_cst);
    if (d == total) return;
    if (!I_SpinAllowed() || ((i & 31) == 0 && std::chrono::steady_clock::now() >= deadline)) {
      sleeping.store(true, std::memory_order_seq_cst);
      if (count.load(std::memory_order_seq_cst) == d) count.wait(d, std::memory_order_seq_cst);
      sleeping.store(false, std::memory_order_seq_cst);
    } else {
      I_CpuRelax();
    }
  }
}
