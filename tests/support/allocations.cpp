/*
 * Records the largest single allocation size seen by a malloc hook while g_watching is set. The
 * flag and the maximum are global, so LargestAllocation objects that overlap reset and stop each
 * other's measuring.
 */
#include "support/allocations.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace testsupport {

namespace {

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

#if defined(__SANITIZE_ADDRESS__)
void MallocHook(const volatile void*, size_t size) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so a smaller size from one thread never replaces a larger one
  // from another.
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {}
}
void FreeHook(const volatile void*) {}
#endif

}  // namespace

LargestAllocation::LargestAllocation() {
#if defined(__SANITIZE_ADDRESS__)
  // The static makes the hooks install once; they stay in place, and g_watching decides whether
  // they count.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook) != 0;
  (void)installed;
#endif
  g_largest = 0;
  g_watching = true;
}

LargestAllocation::~LargestAllocation() { g_watching = false; }

size_t LargestAllocation::bytes() const { return g_largest.load(); }

bool LargestAllocation::Available() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

}  // namespace testsupport
