// Utility module d_pelkor: see d_pelkor.h.
//
// Growable lists of plain values: bytes, 32-bit integers (unbounded, bounded
// and as a stack), integer pairs and pointers. Storage comes from the
// counted memory routines. Reads outside a list give the zero value,
// changes outside it are ignored, and pointer lists never own what they
// point to. Each list is used by one thread at a time.
#pragma once

#include <cstdint>

// Capacity after a full list grows, for the byte, integer and pointer lists
// (0, 8, 32, 64, 96, 128, 192, 256, ...).
int32_t ListGrowCapacity(int32_t capacity);

class TKByteList {
 public:
  TKByteList() = default;
  virtual ~TKByteList();
  TKByteList(const TKByteList&) = delete;
  TKByteList& operator=(const TKByteList&) = delete;

  // 0 outside 0..Count()-1.
  virtual uint8_t Get(int32_t index) const;
  // Stores into the storage at any index below the capacity (Add writes at
  // Count()); other indexes are ignored.
  virtual void Put(int32_t index, uint8_t value);
  // Appends; returns the index of the new element.
  virtual int32_t Add(uint8_t value);
  // First index holding the value, -1 when none.
  virtual int32_t IndexOf(uint8_t value) const;
  // Frees the storage.
  void Clear();
  // Count 0, storage and capacity kept.
  void FastClear() { FCount = 0; }

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  const uint8_t* List() const { return FList; }

 protected:
  uint8_t* FList = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

class TKNumberList {
 public:
  TKNumberList() = default;
  virtual ~TKNumberList();
  TKNumberList(const TKNumberList&) = delete;
  TKNumberList& operator=(const TKNumberList&) = delete;

  virtual int32_t Get(int32_t index) const;
  virtual void Put(int32_t index, int32_t value);
  virtual int32_t Add(int32_t value);
  // Appends every element of the other list in order.
  virtual void AddRange(const TKNumberList& other);
  virtual int32_t IndexOf(int32_t value) const;
  // Ascending, in place (quick sort; equal elements in no kept order).
  virtual void Sort();
  // False outside 0..Count()-1; else later elements move down, capacity
  // stays.
  bool Delete(int32_t index);
  void Clear();
  void FastClear() { FCount = 0; }

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  const int32_t* List() const { return FList; }

 protected:
  int32_t* FList = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

// A number list that keeps at most a maximum count: adding to a full list
// drops the oldest element.
class TKLimitNumberList : public TKNumberList {
 public:
  TKLimitNumberList() = default;
  // A maximum of 0 or less means unbounded, as the plain constructor.
  explicit TKLimitNumberList(int32_t maximum);

  int32_t Add(int32_t value) override;
  int32_t Limit() const { return FLimit; }

 private:
  int32_t FLimit = INT32_MAX;
};

class TIntegerStack : public TKNumberList {
 public:
  int32_t Push(int32_t value) { return Add(value); }
  // False on an empty stack (value left as it was).
  bool Pop(int32_t& value);
};

struct point2d_t {
  int32_t x;
  int32_t y;
  bool operator==(const point2d_t&) const = default;
};

class T2DNumberList {
 public:
  T2DNumberList() = default;
  virtual ~T2DNumberList();
  T2DNumberList(const T2DNumberList&) = delete;
  T2DNumberList& operator=(const T2DNumberList&) = delete;

  // (0, 0) outside 0..Count()-1.
  virtual void Get(int32_t index, point2d_t& out) const;
  virtual void Put(int32_t index, const point2d_t& value);
  virtual int32_t Add(int32_t x, int32_t y);
  virtual int32_t AddPair(const point2d_t& pair);
  virtual void AddRange(const T2DNumberList& other);
  virtual int32_t IndexOf(const point2d_t& value) const;
  bool Delete(int32_t index);
  void Clear();

  point2d_t Get(int32_t index) const {
    point2d_t p;
    Get(index, p);
    return p;
  }
  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  const point2d_t* List() const { return FList; }

 protected:
  point2d_t* FList = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

class TKPointerList {
 public:
  TKPointerList() = default;
  virtual ~TKPointerList();
  TKPointerList(const TKPointerList&) = delete;
  TKPointerList& operator=(const TKPointerList&) = delete;

  // Null outside 0..Count()-1.
  virtual void* Get(int32_t index) const;
  virtual void Put(int32_t index, void* value);
  virtual int32_t Add(void* value);
  virtual void AddRange(const TKPointerList& other);
  virtual int32_t IndexOf(const void* value) const;
  bool Delete(int32_t index);
  void Clear();

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  void* const* List() const { return FList; }

 protected:
  void** FList = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

// Quick sort of a[low..high] ascending (middle element as pivot).
void QuickSortIntegers(int32_t* a, int32_t low, int32_t high);
// Sorts count integers; nothing for fewer than 2.
void SortIntegers(int32_t* a, int32_t count);
