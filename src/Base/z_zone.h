// Zone memory: the allocator of engine data. Every block carries a tag that
// says how long it lives and, optionally, the address of an owner variable
// that points at the block and is cleared when the block goes. The zone
// never moves or purges a block by itself: level blocks (tags 50 to 99) go in
// one call when the next level is set up, cache blocks (tag 101) only through
// the texture-cache commands.
//
// A second, legacy structure, the statistics zone, is a fixed 64 KB block
// laid out as a heap with one free block. It takes no allocations; the
// commands mem, zonemem and zonedump and the level-load checks report on it.
#pragma once

#include <cstdint>
#include <string>

#include "Base/z_memmgr.h"

constexpr int32_t ZT_STATIC = 1;
constexpr int32_t ZT_SOUND = 2;
constexpr int32_t ZT_MUSIC = 3;
constexpr int32_t ZT_LEVEL = 50;
constexpr int32_t ZT_LEVELTHINKER = 51;
constexpr int32_t ZT_PURGELEVEL = 100;  // tags from here up count as cache
constexpr int32_t ZT_CACHE = 101;

constexpr int32_t ZONESTATSIZE = 65536;

// The one block table; created by Z_Init (or by the first allocation).
extern TMemManager* memmanager;

// Creates the block table and the statistics zone and registers the
// commands "mem", "zonemem", "zonedump" and "zonefiledump".
void Z_Init();
// Frees every block (without touching owners), the table and the
// statistics zone.
void Z_ShutDown();

// A block of size bytes (content not cleared). With an owner, the address
// of a pointer variable, the data address is stored there too.
void* Z_Malloc(int32_t size, int32_t tag, void* user);
void* Z_MallocBuffer(int32_t size, int32_t tag, void* user);
// Frees a block and clears its owner variable; null does nothing.
void Z_Free(void* p);
// size 0 frees and gives null; null allocates; the same size returns p;
// otherwise a new block that keeps the first bytes, the old owner cleared
// before the new one is set.
void* Z_Realloc(void* p, int32_t size, int32_t tag, void* user);
// Frees every block whose tag lies in lowtag..hightag.
bool Z_FreeTags(int32_t lowtag, int32_t hightag);
memblock_t* Z_ChangeTag(void* p, int32_t tag);

struct filerec_t;

// Reports on the statistics zone: the blocks with a tag in the range to the
// output, or every block to an open file.
void Z_DumpHeap(int32_t lowtag, int32_t hightag);
void Z_DumpHeap(filerec_t& file);
void Z_FileDumpHeap(const std::string& filename);
void Z_CmdMem();
void Z_CmdZoneMem();
void Z_CheckHeap();
void Z_CheckMemory();

// The console command routines.
void Cmd_mem(const std::string&, const std::string&);
void Cmd_zonemem(const std::string&, const std::string&);
void Cmd_zonedump(const std::string& parm1, const std::string& parm2);
void Cmd_zonefiledump(const std::string& parm1, const std::string&);

// The statistics zone's base address (null outside Z_Init..Z_ShutDown).
uint8_t* Z_StatisticsZone();
