/*
 * Backs the growable arrays of bytes, integers, integer pairs and pointers with raw counted
 * memory. The list classes share one set of templates that grow, free and close gaps by moving
 * bytes, so element types must be trivially copyable. An append first grows a full list, then
 * writes the slot at the count through Put, and only then raises the count. Growth may move the
 * storage, so a pointer taken from List() is stale after an append or a Clear. The integer sort
 * works in place on that same storage.
 */
#include "Base/d_pelkor_lists.h"

#include <cstring>
#include <utility>

#include "Base/d_pelkor_memory.h"

// The result is larger than the argument at every step, so one growth makes room for the next
// append.
int32_t ListGrowCapacity(int32_t capacity) {
  if (capacity < 8) return 8;
  if (capacity < 32) return 32;
  if (capacity < 128) return capacity + 32;
  return capacity + 64;
}

namespace {

// The pair list starts smaller: 0, 4, 8, 32, 64, ...
int32_t PairGrowCapacity(int32_t capacity) {
  if (capacity <= 3) return 4;
  return ListGrowCapacity(capacity);
}

template <typename T>
void GrowStorage(T*& list, int32_t& capacity, int32_t newcapacity) {
  // MemRealloc throws when memory runs out and leaves the old block in place, so pointer and
  // capacity still agree because the capacity is updated afterwards.
  MemRealloc(list, capacity * int32_t(sizeof(T)), newcapacity * int32_t(sizeof(T)));
  capacity = newcapacity;
}

template <typename T>
void FreeStorage(T*& list, int32_t& count, int32_t& capacity) {
  // The size passed is the capacity, not the count, because the byte counter was charged for the
  // whole block. A list already cleared has a null pointer, and MemFree then does nothing.
  MemFree(list, capacity * int32_t(sizeof(T)));
  count = 0;
  capacity = 0;
}

template <typename T>
bool DeleteAt(T* list, int32_t& count, int32_t index) {
  if (index < 0 || index >= count) return false;
  // The ranges overlap, hence memmove. Deleting index 1 of 4 moves 2 elements down; deleting the
  // last one moves 0 bytes.
  std::memmove(list + index, list + index + 1, size_t(count - index - 1) * sizeof(T));
  count--;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKByteList

TKByteList::~TKByteList() { Clear(); }

uint8_t TKByteList::Get(int32_t index) const {
  return (index >= 0 && index < FCount) ? FList[index] : 0;
}

void TKByteList::Put(int32_t index, uint8_t value) {
  // The bound is the capacity because Add stores before it raises the count. A value put at or
  // beyond the count stays invisible to Get, and a later Add overwrites it.
  if (index >= 0 && index < FCapacity) FList[index] = value;
}

int32_t TKByteList::Add(uint8_t value) {
  if (FCount >= FCapacity) GrowStorage(FList, FCapacity, ListGrowCapacity(FCapacity));
  Put(FCount, value);
  return FCount++;
}

int32_t TKByteList::IndexOf(uint8_t value) const {
  for (int32_t i = 0; i < FCount; i++)
    if (FList[i] == value) return i;
  return -1;
}

void TKByteList::Clear() { FreeStorage(FList, FCount, FCapacity); }

// ---------------------------------------------------------------------------
// TKNumberList

TKNumberList::~TKNumberList() { Clear(); }

int32_t TKNumberList::Get(int32_t index) const {
  return (index >= 0 && index < FCount) ? FList[index] : 0;
}

void TKNumberList::Put(int32_t index, int32_t value) {
  if (index >= 0 && index < FCapacity) FList[index] = value;
}

int32_t TKNumberList::Add(int32_t value) {
  if (FCount >= FCapacity) GrowStorage(FList, FCapacity, ListGrowCapacity(FCapacity));
  Put(FCount, value);
  return FCount++;
}

// Add is virtual, so a bounded list filled this way still keeps to its limit.
void TKNumberList::AddRange(const TKNumberList& other) {
  // Counted up front, so adding a list to itself doubles it once.
  int32_t n = other.Count();
  for (int32_t i = 0; i < n; i++) Add(other.Get(i));
}

int32_t TKNumberList::IndexOf(int32_t value) const {
  for (int32_t i = 0; i < FCount; i++)
    if (FList[i] == value) return i;
  return -1;
}

void TKNumberList::Sort() { SortIntegers(FList, FCount); }

bool TKNumberList::Delete(int32_t index) { return DeleteAt(FList, FCount, index); }

void TKNumberList::Clear() { FreeStorage(FList, FCount, FCapacity); }

// ---------------------------------------------------------------------------
// TKLimitNumberList

TKLimitNumberList::TKLimitNumberList(int32_t maximum) : FLimit(maximum > 0 ? maximum : INT32_MAX) {}

int32_t TKLimitNumberList::Add(int32_t value) {
  if (FCount < FLimit) return TKNumberList::Add(value);
  // Reached only when full, and the limit is at least 1, so the last index is valid. Moving upward
  // reads each slot before it is overwritten: with limit 3, adding 8 to 5, 6, 7 gives 6, 7, 8 and
  // returns 2. Indexes handed out earlier now refer to the following element.
  for (int32_t i = 1; i < FCount; i++) Put(i - 1, Get(i));
  Put(FCount - 1, value);
  return FCount - 1;
}

// ---------------------------------------------------------------------------
// TIntegerStack

bool TIntegerStack::Pop(int32_t& value) {
  if (FCount <= 0) return false;
  // Read before the deletion, since Get gives 0 once the count has dropped.
  value = Get(FCount - 1);
  Delete(FCount - 1);
  return true;
}

// ---------------------------------------------------------------------------
// T2DNumberList

T2DNumberList::~T2DNumberList() { Clear(); }

void T2DNumberList::Get(int32_t index, point2d_t& out) const {
  if (index >= 0 && index < FCount)
    out = FList[index];
  else
    out = point2d_t{0, 0};
}

void T2DNumberList::Put(int32_t index, const point2d_t& value) {
  if (index >= 0 && index < FCapacity) FList[index] = value;
}

int32_t T2DNumberList::Add(int32_t x, int32_t y) {
  if (FCount >= FCapacity) GrowStorage(FList, FCapacity, PairGrowCapacity(FCapacity));
  Put(FCount, point2d_t{x, y});
  return FCount++;
}

int32_t T2DNumberList::AddPair(const point2d_t& pair) { return Add(pair.x, pair.y); }

void T2DNumberList::AddRange(const T2DNumberList& other) {
  int32_t n = other.Count();
  // Get returns a copy here, so the pair stays valid when a list added to itself moves its
  // storage.
  for (int32_t i = 0; i < n; i++) AddPair(other.Get(i));
}

int32_t T2DNumberList::IndexOf(const point2d_t& value) const {
  for (int32_t i = 0; i < FCount; i++)
    if (FList[i] == value) return i;
  return -1;
}

bool T2DNumberList::Delete(int32_t index) { return DeleteAt(FList, FCount, index); }

void T2DNumberList::Clear() { FreeStorage(FList, FCount, FCapacity); }

// ---------------------------------------------------------------------------
// TKPointerList

TKPointerList::~TKPointerList() { Clear(); }

void* TKPointerList::Get(int32_t index) const {
  return (index >= 0 && index < FCount) ? FList[index] : nullptr;
}

void TKPointerList::Put(int32_t index, void* value) {
  if (index >= 0 && index < FCapacity) FList[index] = value;
}

int32_t TKPointerList::Add(void* value) {
  if (FCount >= FCapacity) GrowStorage(FList, FCapacity, ListGrowCapacity(FCapacity));
  Put(FCount, value);
  return FCount++;
}

void TKPointerList::AddRange(const TKPointerList& other) {
  int32_t n = other.Count();
  for (int32_t i = 0; i < n; i++) Add(other.Get(i));
}

int32_t TKPointerList::IndexOf(const void* value) const {
  for (int32_t i = 0; i < FCount; i++)
    if (FList[i] == value) return i;
  return -1;
}

bool TKPointerList::Delete(int32_t index) { return DeleteAt(FList, FCount, index); }

// Releases only the array of pointers; the objects they point to are untouched.
void TKPointerList::Clear() { FreeStorage(FList, FCount, FCapacity); }

// ---------------------------------------------------------------------------

void QuickSortIntegers(int32_t* a, int32_t low, int32_t high) {
  // Recurses into the smaller part and loops on the larger one, so the
  // depth stays logarithmic whatever the input.
  while (low < high) {
    int32_t i = low;
    int32_t j = high;
    // Kept by value because the swaps can move the pivot element. This form of the midpoint cannot
    // overflow.
    int32_t pivot = a[low + (high - low) / 2];
    do {
      while (a[i] < pivot) i++;
      while (a[j] > pivot) j--;
      // Elements equal to the pivot are swapped too, so both indexes always advance and the scans
      // stay inside the range. For 3, 1, 2 the pivot is 1: the first swap gives 1, 3, 2 with i = 1
      // and j = 0, and the next pass sorts 3, 2.
      if (i <= j) {
        std::swap(a[i], a[j]);
        i++;
        j--;
      }
    } while (i <= j);
    // Now low..j holds values up to the pivot and i..high values from it upward; an element left
    // between them is already in place.
    if (j - low < high - i) {
      if (low < j) QuickSortIntegers(a, low, j);
      low = i;
    } else {
      if (i < high) QuickSortIntegers(a, i, high);
      high = j;
    }
  }
}

void SortIntegers(int32_t* a, int32_t count) {
  // An empty list may have null storage, which this test keeps from being read.
  if (count >= 2) QuickSortIntegers(a, 0, count - 1);
}
