// An unordered bucket of pointers for look-up tables searched linearly:
// removal puts the last entry in the hole, and Promote moves an entry that
// was just found toward the front so that frequent hits are found sooner.
// It never owns what it points to.
#pragma once

#include <cstdint>

class TSmartPointerList {
 public:
  TSmartPointerList() = default;
  ~TSmartPointerList();
  TSmartPointerList(const TSmartPointerList&) = delete;
  TSmartPointerList& operator=(const TSmartPointerList&) = delete;

  // Frees the storage (its whole capacity leaves the allocated-bytes count).
  void Clear();
  // Appends; a full list grows by 4 below 16, by 16 below 128, by 128 below
  // 1024 and by 256 from there.
  void Add(void* p);
  // Removes the first equal entry by moving the last entry into its place;
  // false when absent.
  bool Remove(const void* p);
  // For 0 < index < Count(), swaps the entry with the one at index / 2.
  void Promote(int32_t index);

  // Null outside 0..Count()-1.
  void* Get(int32_t index) const { return (index >= 0 && index < FCount) ? FList[index] : nullptr; }
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  void* const* List() const { return FList; }

 private:
  void** FList = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};
