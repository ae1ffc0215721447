// Heap allocations of a benchmark program, counted by wrapping the C
// allocator (operator new and the zone both allocate through it). Include it
// in one source file of the program. Sanitizer builds keep their own
// allocator, and report no count.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCountsAllocations = false;
inline std::atomic<int64_t> allocations{0};
#else
constexpr bool kCountsAllocations = true;
// Worker threads allocate too, so the count is atomic.
inline std::atomic<int64_t> allocations{0};
extern "C" void* __libc_malloc(size_t n);
extern "C" void* __libc_calloc(size_t n, size_t size);
extern "C" void* __libc_realloc(void* p, size_t n);
extern "C" void* malloc(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
#endif
