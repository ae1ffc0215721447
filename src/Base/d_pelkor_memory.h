// Utility module d_pelkor: see d_pelkor.h.
//
// Memory primitives: heap blocks whose sizes are counted in
// MemAllocatedBytes (the zone, the lists and the memory streams allocate
// through these, so the `mem` command sees their storage), an aligned
// allocation, and fills and copies. With MemUseBlockStores set the fills use
// 64-bit non-temporal block stores for their aligned middle; the bytes they
// leave in memory are the same as on the plain path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Bytes currently handed out by MemAlloc/MemRealloc less those given back by
// MemFree/MemRealloc. The callers pass the sizes; the count trusts them.
// Atomic so that blocks allocated on worker threads keep it exact.
extern std::atomic<int32_t> MemAllocatedBytes;

// Selects the block-store paths of the fills. Set and cleared by the
// processor detection of the platform layer (together with mmxavailable).
extern uint8_t MemUseBlockStores;

// A new block of `size` bytes, content undefined; null for a size of 0 or
// less (the count is then unchanged). Running out of memory throws
// std::bad_alloc.
void* MemAlloc(int32_t size);
// MemAlloc, then zero-filled.
void* MemAllocZero(int32_t size);
// Adds `alignment` (a power of two) to `size`, allocates that many bytes
// into `raw` and returns the first multiple of `alignment` above the start
// of the block. Free `raw` with the enlarged size.
void* MemAllocAligned(int32_t& size, int32_t alignment, void*& raw);
// Resizes *p from oldsize to newsize keeping the content up to the smaller
// size (a null block is allocated); a new size of 0 frees it; equal sizes do
// nothing.
void MemRealloc(void*& p, int32_t oldsize, int32_t newsize);
// Frees a non-null block, nulls the variable, subtracts size from the count.
void MemFree(void*& p, int32_t size);

// Typed forms of the two routines that take a pointer variable.
template <typename T>
inline void MemRealloc(T*& p, int32_t oldsize, int32_t newsize) {
  void* v = const_cast<void*>(static_cast<const void*>(p));
  MemRealloc(v, oldsize, newsize);
  p = static_cast<T*>(v);
}
template <typename T>
inline void MemFree(T*& p, int32_t size) {
  void* v = const_cast<void*>(static_cast<const void*>(p));
  MemFree(v, size);
  p = static_cast<T*>(v);
}

// The heap's own statistic of the bytes in use (not MemAllocatedBytes); 0
// when the heap keeps none.
int64_t AllocatedMemSize();

// Copies count bytes; overlapping ranges are fine. Returns dest.
void* MemCopy(void* dest, const void* src, int32_t count);
void MemMove(void* dest, const void* src, int32_t count);
void MemZero(void* dest, int32_t count);
// Fills count bytes / 16-bit values / 32-bit values. Counts of 0 or less
// write nothing.
void* MemSet(void* dest, uint8_t value, int32_t count);
void MemSetWord(void* dest, uint16_t value, int32_t count);
void* MemSetLong(void* dest, uint32_t value, int32_t count);
// Plain repeated 32-bit store, never the block path.
void FillLongs(void* dest, int32_t count, uint32_t value);
