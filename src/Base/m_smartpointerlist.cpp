/*
 * Keeps raw pointers in one array that grows in steps and is searched linearly. Add, Remove and
 * Promote reorder or move entries, so an index or a List() pointer held across them may no longer
 * fit.
 */
#include "Base/m_smartpointerlist.h"

#include <utility>

#include "Base/d_pelkor_memory.h"

namespace {

constexpr int32_t kPointerSize = int32_t(sizeof(void*));

// From empty the capacities run 4, 8, 12, 16, 32 and so on.
int32_t SmartGrow(int32_t capacity) {
  if (capacity < 16) return capacity + 4;
  if (capacity < 128) return capacity + 16;
  if (capacity < 1024) return capacity + 128;
  return capacity + 256;
}

}  // namespace

TSmartPointerList::~TSmartPointerList() { Clear(); }

void TSmartPointerList::Clear() {
  MemFree(FList, FCapacity * kPointerSize);
  FCount = 0;
  FCapacity = 0;
}

void TSmartPointerList::Add(void* p) {
  if (FCount >= FCapacity) {
    int32_t newcapacity = SmartGrow(FCapacity);
    MemRealloc(FList, FCapacity * kPointerSize, newcapacity * kPointerSize);
    FCapacity = newcapacity;
  }
  FList[FCount++] = p;
}

bool TSmartPointerList::Remove(const void* p) {
  for (int32_t i = 0; i < FCount; i++) {
    if (FList[i] == p) {
      FList[i] = FList[FCount - 1];
      FCount--;
      return true;
    }
  }
  return false;
}

void TSmartPointerList::Promote(int32_t index) {
  // Repeated hits move an entry from index 9 to 4, 2, 1 and 0.
  if (index > 0 && index < FCount) std::swap(FList[index], FList[index / 2]);
}
