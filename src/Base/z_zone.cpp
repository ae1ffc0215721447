/*
 * Passes allocations on to one shared block table and, apart from that, keeps a small byte buffer
 * laid out as a linked heap for reporting. Allocation calls go through Manager(), while the
 * reports and checks start at the sentinel and follow the next links with Field(). The two
 * structures share no data, so a Z_Malloc changes nothing in the zone reports. Z_Init builds both
 * and registers the console commands; reports that need the buffer test statzone first and skip it
 * when it is null.
 */
#include "Base/z_zone.h"

#include <algorithm>
#include <cstring>

#include "Base/c_cmds.h"
#include "Base/c_con.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"

TMemManager* memmanager = nullptr;

namespace {

// Creates the table on first use, so an allocation made before Z_Init works, and one made after
// Z_ShutDown starts a new, empty table.
TMemManager& Manager() {
  if (!memmanager) memmanager = new TMemManager;
  return *memmanager;
}

// -- The statistics zone. All its fields are 32-bit: the zone size, then the
// block-list sentinel (size, owner, tag, id, next, previous), then the rover,
// then the blocks. Links hold byte offsets from the start of the zone; the
// reports turn them into addresses.

constexpr int32_t kSentinel = 4;
// The zone size takes bytes 0 to 3 and the six sentinel fields take 4 to 27, which puts the rover
// at 28 and the first block at 32.
constexpr int32_t kRover = 28;
constexpr int32_t kZoneHeader = 32;

enum { kSize = 0, kUser = 4, kTag = 8, kId = 12, kNext = 16, kPrev = 20 };

uint8_t* statzone = nullptr;

// Offsets count from the start of the zone, so statzone must be allocated before this is called.
// The copy avoids reading the byte buffer through an int32_t pointer.
int32_t Field(int32_t block, int32_t field) {
  int32_t v;
  std::memcpy(&v, statzone + block + field, 4);
  return v;
}

void SetField(int32_t block, int32_t field, int32_t v) { std::memcpy(statzone + block + field, &v, 4); }

void ClearStatisticsZone() {
  // Fields not written below stay 0, among them the free block's tag and both ids.
  std::memset(statzone, 0, ZONESTATSIZE);
  SetField(0, 0, ZONESTATSIZE);
  // The sentinel: owned by the zone itself, tag static, linked to the block.
  SetField(kSentinel, kSize, 0);
  // Fields are 32 bits wide, so only the low half of a 64-bit address is kept here.
  SetField(kSentinel, kUser, int32_t(uint32_t(reinterpret_cast<uintptr_t>(statzone))));
  SetField(kSentinel, kTag, ZT_STATIC);
  SetField(kSentinel, kNext, kZoneHeader);
  SetField(kSentinel, kPrev, kZoneHeader);
  SetField(0, kRover, kZoneHeader);
  // One free block over the rest.
  SetField(kZoneHeader, kSize, ZONESTATSIZE - kZoneHeader);
  // An owner of 0 is what marks a block as free in the reports and checks. This block's size is
  // 65536 - 32 = 65504.
  SetField(kZoneHeader, kUser, 0);
  // Both links lead back to the sentinel, which closes a ring of one block.
  SetField(kZoneHeader, kNext, kSentinel);
  SetField(kZoneHeader, kPrev, kSentinel);
}

int64_t Address(int32_t offset) { return int64_t(reinterpret_cast<uintptr_t>(statzone)) + offset; }

std::string Padded(int64_t value, int digits) { return FormatText("%.*d", digits, value); }

// Walks the blocks of the statistics zone; `print` receives each text.
template <class Print>
void DumpBlocks(bool filter, int32_t lowtag, int32_t hightag, Print print) {
  // The loop has no condition of its own: the block whose next link is the sentinel is printed
  // first and then ends the walk. In a freshly cleared zone that is one pass, for the block at
  // offset 32.
  for (int32_t block = Field(kSentinel, kNext);; block = Field(block, kNext)) {
    const int32_t tag = Field(block, kTag);
    if (!filter || (tag >= lowtag && tag <= hightag))
      print(FormatText("block:%s    size:%s    user:%s    tag:%s\r\n", Padded(Address(block), 8),
                       Padded(Field(block, kSize), 7), Padded(Field(block, kUser), 8), Padded(tag, 3)));
    const int32_t next = Field(block, kNext);
    // Leaving here keeps the sentinel out of the neighbour checks; its size of 0 and its low
    // offset would fail them.
    if (next == kSentinel) break;
    // Blocks must lie end to end: one at offset 32 with size 100 needs its next link to be 132.
    if (block + Field(block, kSize) != next) print("ERROR: block size does not touch the next block\r\n");
    if (Field(next, kPrev) != block) print("ERROR: next block doesn't have proper back link\r\n");
    if (Field(block, kUser) == 0 && Field(next, kUser) == 0) print("ERROR: two consecutive free blocks\r\n");
    // A damaged list could loop or leave the zone: stop there.
    if (next <= block || next > ZONESTATSIZE - kZoneHeader) break;
  }
}

void PrintZoneMem() {
  int64_t free = 0, cache = 0;
  for (int32_t block = Field(kSentinel, kNext); block != kSentinel; block = Field(block, kNext)) {
    const int32_t tag = Field(block, kTag);
    // Blocks tagged for cache count as free even when owned, because they could be given up. They
    // are added to cache as well, so free - cache leaves the blocks that are unowned and not
    // cache.
    if (Field(block, kUser) == 0 || tag >= ZT_PURGELEVEL) free += Field(block, kSize);
    if (tag >= ZT_PURGELEVEL) cache += Field(block, kSize);
    // Links must rise through the zone until they return to the sentinel; one that points back
    // would make the loop endless.
    if (Field(block, kNext) <= block && Field(block, kNext) != kSentinel) break;
  }
  const int64_t zone = ZONESTATSIZE;
  PrintFormat("%6d KB memory allocated for zone.\r\n", int32_t(zone / 1024));
  // Adding cache back undoes its share in free, so cached blocks count as in use here but not in
  // the static line below. For the cleared zone free is 65504, which gives 0 KB in use and,
  // rounded down, 63 KB free.
  PrintFormat("%6d KB zone memory in use.\r\n", int32_t((zone + cache - free) / 1024));
  PrintFormat("%6d KB zone memory used for static memory allocation.\r\n", int32_t((zone - free) / 1024));
  PrintFormat("%6d KB zone memory used for cache.\r\n", int32_t(cache / 1024));
  PrintFormat("%6d KB free zone memory.\r\n", int32_t((free - cache) / 1024));
  PrintFormat("%6d KB zone memory available for Z_Malloc().\r\n", int32_t(free / 1024));
}

}  // namespace

void Z_Init() {
  Manager();
  // A second Z_Init keeps the existing zone and its contents.
  if (!statzone) {
    statzone = static_cast<uint8_t*>(MemAlloc(ZONESTATSIZE));
    ClearStatisticsZone();
  }
  C_AddCmd("mem", Cmd_mem);
  C_AddCmd("zonemem", Cmd_zonemem);
  C_AddCmd("zonedump", Cmd_zonedump);
  C_AddCmd("zonefiledump", Cmd_zonefiledump);
}

void Z_ShutDown() {
  delete memmanager;
  // Clearing the pointer lets Manager() build a new table later instead of using the deleted one.
  memmanager = nullptr;
  if (statzone) {
    void* p = statzone;
    MemFree(p, ZONESTATSIZE);
    statzone = nullptr;
  }
}

uint8_t* Z_StatisticsZone() { return statzone; }

void* Z_Malloc(int32_t size, int32_t tag, void* user) { return Manager().M_Malloc(size, tag, user); }
void* Z_MallocBuffer(int32_t size, int32_t tag, void* user) { return Manager().M_Malloc(size, tag, user); }

void Z_Free(void* p) {
  // Testing here also keeps a null free from creating the table.
  if (p) Manager().M_Free(p);
}

void* Z_Realloc(void* p, int32_t size, int32_t tag, void* user) {
  return Manager().M_Realloc(p, size, tag, user);
}

// The result is true whether or not any block had a tag in the range.
bool Z_FreeTags(int32_t lowtag, int32_t hightag) {
  Manager().M_FreeTags(lowtag, hightag);
  return true;
}

memblock_t* Z_ChangeTag(void* p, int32_t tag) { return Manager().M_ChangeTag(p, tag); }

void Z_DumpHeap(int32_t lowtag, int32_t hightag) {
  if (statzone) {
    PrintFormat("zone size: %d  location: %s\r\n", ZONESTATSIZE, Padded(Address(0), 8));
    PrintFormat("tag range: %s to %s\r\n", Padded(lowtag, 3), Padded(hightag, 3));
    DumpBlocks(true, lowtag, hightag, [](const std::string& text) { PrintText(text); });
  }
  // The warning is given even when there is no zone to report on.
  I_Warning("Z_DumpHeap(): Old zone code is obsolete.\r\n");
}

void Z_DumpHeap(filerec_t& file) {
  if (!statzone) return;
  FileRecPrintFormat(file, "zone size: %d  location: %s\r\n", ZONESTATSIZE, Padded(Address(0), 8));
  // With the filter off the two zeros are unused and each block is written. The caller opens and
  // closes the file.
  DumpBlocks(false, 0, 0, [&file](const std::string& text) { FileRecPrintText(file, text); });
}

void Z_FileDumpHeap(const std::string& filename) {
  if (filename.empty()) {
    PrintText("Please specify the filename to dump the Zone Heap\r\n");
    return;
  }
  filerec_t f;
  if (!OpenFileRec(f, filename, 0)) {
    I_Warning("Z_FileDumpHeap(): Can not create output file: %s\r\n", filename);
    return;
  }
  Z_DumpHeap(f);
  CloseFileRec(f);
  I_Warning("Z_DumpHeap(): Old zone code is obsolete.\r\n");
}

void Z_CmdZoneMem() {
  if (statzone) PrintZoneMem();
}

void Z_CmdMem() {
  const int64_t image = I_GetExeImageSize(nullptr);
  const int64_t allocated = MemAllocatedBytes.load();
  const int64_t heap = AllocatedMemSize();
  PrintFormat("%6d KB total memory in use.\r\n", int32_t((image + allocated) / 1024));
  PrintFormat("%6d KB program image size.\r\n", int32_t(image / 1024));
  PrintFormat("%6d KB program memory allocation.\r\n", int32_t(heap / 1024));
  PrintFormat("%6d KB total memory dynamically allocated.\r\n", int32_t(allocated / 1024));
  PrintText("\r\n");
  // The fixed size of the statistics zone is taken off, leaving what was allocated outside it.
  PrintFormat("%6d KB external memory allocated.\r\n", int32_t((allocated - ZONESTATSIZE) / 1024));
  Z_CmdZoneMem();
  I_Warning("Z_CmdMem(): Old zone code is obsolete.\r\n");
}

// Makes the same three neighbour checks as DumpBlocks, but hands a mismatch to I_Error instead of
// printing it. A zone with a single block passes at once, since its next link is the sentinel.
void Z_CheckHeap() {
  if (!statzone) return;
  for (int32_t block = Field(kSentinel, kNext);; block = Field(block, kNext)) {
    const int32_t next = Field(block, kNext);
    if (next == kSentinel) break;
    if (block + Field(block, kSize) != next)
      I_Error("Z_CheckHeap(): block size does not touch the next block, block=%d, block size=%d, next block = %d",
              int32_t(Address(block)), Field(block, kSize), int32_t(Address(next)));
    if (Field(next, kPrev) != block) I_Error("Z_CheckHeap(): next block doesn't have proper back link");
    if (Field(block, kUser) == 0 && Field(next, kUser) == 0) I_Error("Z_CheckHeap(): two consecutive free blocks");
  }
}

void Z_CheckMemory() {
  if (!statzone) return;
  for (int32_t block = Field(kSentinel, kNext); block != kSentinel; block = Field(block, kNext)) {
    const uint32_t user = uint32_t(Field(block, kUser));
    // 0 means free and values up to 100 are accepted as markers; 101 to 65535 is taken as too low
    // for an owner's address.
    if (user > 100 && user < 65536) I_Error("Z_CheckMemory(): User is invalid pointer ($%.*x)", 4, user);
    if (Field(block, kNext) <= block && Field(block, kNext) != kSentinel) break;
  }
}

void Cmd_mem(const std::string&, const std::string&) { Z_CmdMem(); }
void Cmd_zonemem(const std::string&, const std::string&) { Z_CmdZoneMem(); }

void Cmd_zonedump(const std::string& parm1, const std::string& parm2) {
  if (parm1.empty()) {
    // The default range is 1 to 101, so a block with tag 0, such as the cleared zone's free block,
    // is not listed.
    Z_DumpHeap(ZT_STATIC, ZT_CACHE);
    return;
  }
  const int32_t low = TextToInt(parm1);
  if (parm2.empty()) {
    Z_DumpHeap(low, low);
    return;
  }
  const int32_t high = TextToInt(parm2);
  // The bounds may come in either order: "zonedump 101 50" reports tags 50 to 101.
  Z_DumpHeap(std::min(low, high), std::max(low, high));
}

// A file named at the console stays inside the program's folders, and a
// command line from game data writes no file at all.
void Cmd_zonefiledump(const std::string& parm1, const std::string&) {
  if (C_RefuseFromData("zonefiledump")) return;
  // An empty name passes this test on purpose, as Z_FileDumpHeap answers it with a request for a
  // filename.
  if (!parm1.empty() && !C_IsSafeUserPath(parm1)) {
    PrintText(FormatText("zonefiledump: %s is outside the program's folders\r\n", parm1));
    return;
  }
  Z_FileDumpHeap(parm1);
}
