// The block table behind the zone: every live zone block, in no particular
// order. Entry i holds the block whose index field is i; entries from the
// count up are null.
#pragma once

#include <cstdint>

// The header in front of the data of every zone block.
struct alignas(16) memblock_t {
  int32_t size;   // bytes of data
  void** user;    // the owner variable that holds the data address, or null
  int32_t tag;
  int32_t index;  // position in the block table
};

class TMemManager {
 public:
  TMemManager() = default;
  // Frees every block, last to first, without touching the owners.
  ~TMemManager();
  TMemManager(const TMemManager&) = delete;
  TMemManager& operator=(const TMemManager&) = delete;

  void* M_Malloc(int32_t size, int32_t tag, void* user);
  void M_Free(void* p);
  void* M_Realloc(void* p, int32_t size, int32_t tag, void* user);
  void M_FreeTags(int32_t lowtag, int32_t hightag);
  memblock_t* M_ChangeTag(void* p, int32_t tag);

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  // Null outside 0..Count()-1.
  memblock_t* Block(int32_t i) const { return i >= 0 && i < FCount ? FItems[i] : nullptr; }

  static memblock_t* Header(void* p) { return static_cast<memblock_t*>(p) - 1; }
  static void* Data(memblock_t* block) { return block + 1; }

 private:
  void Grow();

  memblock_t** FItems = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};
