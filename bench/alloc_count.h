// Counting of heap allocations for the benchmark programs: every
// allocation through operator new adds one to `allocations`. A program
// includes this header once; the replacements are kept out of line so that
// each new meets its own delete.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace benchalloc {
inline std::atomic<int64_t> allocations{0};
[[gnu::noinline]] inline void* CountedAlloc(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] inline void CountedFree(void* p) noexcept { std::free(p); }
}  // namespace benchalloc

void* operator new(size_t n) { return benchalloc::CountedAlloc(n); }
void* operator new[](size_t n) { return benchalloc::CountedAlloc(n); }
void operator delete(void* p) noexcept { benchalloc::CountedFree(p); }
void operator delete[](void* p) noexcept { benchalloc::CountedFree(p); }
void operator delete(void* p, size_t) noexcept { benchalloc::CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { benchalloc::CountedFree(p); }
