#include "Base/z_memmgr.h"

#include <algorithm>
#include <cstring>

#include "Base/d_pelkor_memory.h"
#include "Base/i_io.h"

namespace {

constexpr int32_t kHeaderSize = int32_t(sizeof(memblock_t));

}  // namespace

TMemManager::~TMemManager() {
  for (int32_t i = FCount - 1; i >= 0; i--) {
    void* block = FItems[i];
    MemFree(block, kHeaderSize + FItems[i]->size);
  }
  MemFree(FItems, FCapacity * int32_t(sizeof(memblock_t*)));
  FCount = FCapacity = 0;
}

// The table grows by a third plus 64 entries, rounded down to a multiple of
// 8: 0, 64, 144, 256, 400, ...
void TMemManager::Grow() {
  const int32_t newcapacity = (FCapacity * 4 / 3 + 64) & ~7;
  const int32_t entry = int32_t(sizeof(memblock_t*));
  MemRealloc(FItems, FCapacity * entry, newcapacity * entry);
  for (int32_t i = FCapacity; i < newcapacity; i++) FItems[i] = nullptr;
  FCapacity = newcapacity;
}

void* TMemManager::M_Malloc(int32_t size, int32_t tag, void* user) {
  // A negative size (or one the header would overflow) can only come from a
  // broken caller; refuse it instead of handing out a block that is too small.
  if (size < 0 || size > INT32_MAX - kHeaderSize)
    I_Error("Z_Malloc(): Invalid block size %d", size);
  if (FCount >= FCapacity) Grow();
  memblock_t* block = static_cast<memblock_t*>(MemAlloc(kHeaderSize + size));
  block->size = size;
  block->tag = tag;
  block->index = FCount;
  block->user = static_cast<void**>(user);
  FItems[FCount++] = block;
  void* data = Data(block);
  if (block->user) *block->user = data;
  return data;
}

void TMemManager::M_Free(void* p) {
  if (p == nullptr) return;
  memblock_t* block = Header(p);
  const int32_t index = block->index;
  if (block->user) *block->user = nullptr;
  void* raw = block;
  MemFree(raw, kHeaderSize + block->size);
  const int32_t last = FCount - 1;
  if (index != last) {
    FItems[index] = FItems[last];
    FItems[index]->index = index;
  }
  FItems[last] = nullptr;
  FCount = last;
}

void* TMemManager::M_Realloc(void* p, int32_t size, int32_t tag, void* user) {
  if (size == 0) {
    M_Free(p);
    return nullptr;
  }
  if (p == nullptr) return M_Malloc(size, tag, user);
  const int32_t oldsize = Header(p)->size;
  if (size == oldsize) return p;
  // The kept bytes are set aside, the old block goes (clearing its owner),
  // and the new block takes the new owner.
  const int32_t keep = std::min(oldsize, std::max(size, 0));
  void* saved = MemAlloc(keep);
  if (keep > 0) std::memcpy(saved, p, size_t(keep));
  M_Free(p);
  void* data = M_Malloc(size, tag, user);
  if (keep > 0) std::memcpy(data, saved, size_t(keep));
  MemFree(saved, keep);
  return data;
}

void TMemManager::M_FreeTags(int32_t lowtag, int32_t hightag) {
  // Downward: a block moved into a hole has been looked at already.
  for (int32_t i = FCount - 1; i >= 0; i--) {
    const int32_t tag = FItems[i]->tag;
    if (tag >= lowtag && tag <= hightag) M_Free(Data(FItems[i]));
  }
}

memblock_t* TMemManager::M_ChangeTag(void* p, int32_t tag) {
  if (p == nullptr) return nullptr;
  memblock_t* block = Header(p);
  block->tag = tag;
  return block;
}
