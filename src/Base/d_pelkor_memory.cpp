#include "Base/d_pelkor_memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <emmintrin.h>
#define ZORV_HAVE_STREAM_STORES 1
#endif

std::atomic<int32_t> MemAllocatedBytes{0};
uint8_t MemUseBlockStores = 0;

void* MemAlloc(int32_t size) {
  if (size <= 0) return nullptr;
  void* p = std::malloc(size_t(size));
  if (!p) throw std::bad_alloc();
  MemAllocatedBytes.fetch_add(size, std::memory_order_relaxed);
  return p;
}

void* MemAllocZero(int32_t size) {
  void* p = MemAlloc(size);
  if (p) MemZero(p, size);
  return p;
}

void* MemAllocAligned(int32_t& size, int32_t alignment, void*& raw) {
  size += alignment;
  raw = MemAlloc(size);
  if (!raw) return nullptr;
  uintptr_t a = uintptr_t(alignment);
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  return reinterpret_cast<void*>((start & ~(a - 1)) + a);
}

void MemRealloc(void*& p, int32_t oldsize, int32_t newsize) {
  if (newsize == 0) {
    MemFree(p, oldsize);
    return;
  }
  if (newsize < 0 || newsize == oldsize) return;
  void* n = std::realloc(p, size_t(newsize));
  if (!n) throw std::bad_alloc();
  MemAllocatedBytes.fetch_add(newsize - (p ? oldsize : 0), std::memory_order_relaxed);
  p = n;
}

void MemFree(void*& p, int32_t size) {
  if (!p) return;
  std::free(p);
  p = nullptr;
  MemAllocatedBytes.fetch_sub(size, std::memory_order_relaxed);
}

int64_t AllocatedMemSize() {
  struct mallinfo2 mi = mallinfo2();
  return int64_t(mi.uordblks) + int64_t(mi.hblkhd);
}

void* MemCopy(void* dest, const void* src, int32_t count) {
  if (count > 0) std::memmove(dest, src, size_t(count));
  return dest;
}

void MemMove(void* dest, const void* src, int32_t count) {
  if (count > 0) std::memmove(dest, src, size_t(count));
}

namespace {

// Writes `blocks8` 64-bit values of `pattern` starting at the 8-aligned
// address `p`: 64-byte groups of eight stores, then single stores.
// Non-temporal where the processor offers them.
void BlockStore64(unsigned char* p, uint64_t pattern, size_t blocks8) {
#ifdef ZORV_HAVE_STREAM_STORES
  long long v = static_cast<long long>(pattern);
  long long* q = reinterpret_cast<long long*>(p);
  size_t groups = blocks8 / 8;
  for (size_t g = 0; g < groups; g++, q += 8) {
    _mm_stream_si64(q + 0, v);
    _mm_stream_si64(q + 1, v);
    _mm_stream_si64(q + 2, v);
    _mm_stream_si64(q + 3, v);
    _mm_stream_si64(q + 4, v);
    _mm_stream_si64(q + 5, v);
    _mm_stream_si64(q + 6, v);
    _mm_stream_si64(q + 7, v);
  }
  for (size_t i = 0; i < blocks8 % 8; i++) _mm_stream_si64(q + i, v);
  // Make the streamed stores visible before ordinary code reads them.
  _mm_sfence();
#else
  for (size_t i = 0; i < blocks8; i++) std::memcpy(p + 8 * i, &pattern, 8);
#endif
}

// The block path shared by the byte and word fills: `unit` is 1 or 2 and
// `pattern` the element repeated over 64 bits.
void BlockFill(unsigned char* p, size_t bytes, size_t unit, uint64_t pattern) {
  // Head: single elements up to an 8-byte boundary.
  while (bytes >= unit && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    std::memcpy(p, &pattern, unit);
    p += unit;
    bytes -= unit;
  }
  size_t blocks = bytes / 8;
  if ((reinterpret_cast<uintptr_t>(p) & 7) == 0 && blocks > 0) {
    BlockStore64(p, pattern, blocks);
    p += blocks * 8;
    bytes -= blocks * 8;
  }
  // Tail (or everything, for a word fill that never reaches a boundary).
  while (bytes >= unit) {
    std::memcpy(p, &pattern, unit);
    p += unit;
    bytes -= unit;
  }
}

}  // namespace

void MemZero(void* dest, int32_t count) { MemSet(dest, 0, count); }

void* MemSet(void* dest, uint8_t value, int32_t count) {
  if (count <= 0) return dest;
  if (MemUseBlockStores)
    BlockFill(static_cast<unsigned char*>(dest), size_t(count), 1,
              uint64_t(value) * 0x0101010101010101ull);
  else
    std::memset(dest, value, size_t(count));
  return dest;
}

void MemSetWord(void* dest, uint16_t value, int32_t count) {
  if (count <= 0) return;
  unsigned char* p = static_cast<unsigned char*>(dest);
  if (MemUseBlockStores) {
    // The head may only step in whole elements, so an odd address never
    // reaches an 8-byte boundary and the whole fill takes the tail loop.
    BlockFill(p, size_t(count) * 2, 2, uint64_t(value) * 0x0001000100010001ull);
    return;
  }
  for (int32_t i = 0; i < count; i++) std::memcpy(p + 2 * size_t(i), &value, 2);
}

void* MemSetLong(void* dest, uint32_t value, int32_t count) {
  if (count <= 0) return dest;
  unsigned char* p = static_cast<unsigned char*>(dest);
  if (MemUseBlockStores && (reinterpret_cast<uintptr_t>(p) & 7) == 0) {
    size_t pairs = size_t(count) / 2;
    if (pairs > 0) BlockStore64(p, uint64_t(value) * 0x0000000100000001ull, pairs);
    if (count & 1) std::memcpy(p + pairs * 8, &value, 4);
    return dest;
  }
  FillLongs(dest, count, value);
  return dest;
}

void FillLongs(void* dest, int32_t count, uint32_t value) {
  unsigned char* p = static_cast<unsigned char*>(dest);
  for (int32_t i = 0; i < count; i++) std::memcpy(p + 4 * size_t(i), &value, 4);
}
