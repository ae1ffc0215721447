/*
 * Drives the wall-column cache and the flat cache as a pair, passing each set-up, reset, clear and
 * shut-down on to both, columns first. Set-up also puts the joint clear into a function pointer
 * and registers the two console commands. The four counters are shared state: the flat cache
 * raises its two as it serves flats, and the commands here read or zero them. A miss counts as a
 * lookup too, so hits are always worked out as lookups minus misses.
 */
#include "renderer/drawers32/r_cache32.h"

#include <cassert>
#include <thread>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "renderer/drawers32/r_flatcache32.h"
#include "renderer/r_stages.h"
#include "resources/r_2dservices.h"

int64_t columncachelookups = 0;
int64_t columncachemisses = 0;
int64_t flatcachelookups = 0;
int64_t flatcachemisses = 0;

namespace {

void Clear32Cache() {
  R_ClearCachedWallColumns32();
  R_ClearCachedFlats32();
}

// The hit factor in per cent, printed with two decimals.
long double HitFactor(int64_t lookups, int64_t misses) {
  // The caller must rule out zero lookups. Multiplying by 100 comes first and the division is in
  // floating point, so the decimals survive: 8 lookups with 1 miss give 700 / 8 = 87.5.
  return (long double)(100 * (lookups - misses)) / (long double)lookups;
}

}  // namespace

void R_AssertCacheThread32() {
  // Set once, by whichever thread calls first; later calls only compare against it.
  [[maybe_unused]] static const std::thread::id owner = std::this_thread::get_id();
  assert(std::this_thread::get_id() == owner && "the 32-bit caches belong to the main thread");
}

void R_Init32Cache() {
  R_InitCachedWallColumns32();
  R_InitCachedFlats32();
  r_clear32cache = Clear32Cache;
  C_AddCmd("cachehit", Cmd_cachehit);
  C_AddCmd("resetcachehit", Cmd_resetcachehit);
}

void R_Reset32Cache() {
  R_ResetCachedWallColumns32();
  R_ResetCachedFlats32();
}

void R_ShutDown32Cache() {
  R_ShutDownCachedWallColumns32();
  R_ShutDownCachedFlats32();
}

void Cmd_cachehit(const std::string&, const std::string&) {
  const int64_t total = columncachelookups + flatcachelookups;
  const int64_t misses = columncachemisses + flatcachemisses;
  // Keeps the total's hit factor from dividing by zero; the two sections below guard their own
  // divisors the same way.
  if (total == 0) {
    PrintText("32 bit cache not yet initialized\r\n");
    return;
  }
  if (columncachelookups != 0) {
    PrintText("Columns:\r\n");
    PrintFormat(" %10d hits\r\n", columncachelookups - columncachemisses);
    PrintFormat(" %10d misses\r\n", columncachemisses);
    PrintFormat(" %10d total\r\n", columncachelookups);
    PrintFormat(" 32 bit cache hit factor for columns = %2.2f\r\n", HitFactor(columncachelookups, columncachemisses));
  }
  if (flatcachelookups != 0) {
    PrintText("Flats:\r\n");
    PrintFormat("%10d hits\r\n", flatcachelookups - flatcachemisses);
    PrintFormat("%10d misses\r\n", flatcachemisses);
    PrintFormat("%10d total\r\n", flatcachelookups);
    PrintFormat(" 32 bit cache hit factor for flats = %2.2f\r\n", HitFactor(flatcachelookups, flatcachemisses));
  }
  PrintText("Total:\r\n");
  PrintFormat("%10d hits\r\n", total - misses);
  PrintFormat("%10d misses\r\n", misses);
  PrintFormat("%10d total\r\n", total);
  PrintFormat(" 32 bit cache hit factor = %2.2f\r\n", HitFactor(total, misses));
}

void Cmd_resetcachehit(const std::string&, const std::string&) {
  PrintText("32 bit cache hit factor reset. Re-initializing stats.\r\n");
  // Only the statistics restart; cached entries stay, so the next lookups can still be hits.
  columncachelookups = columncachemisses = flatcachelookups = flatcachemisses = 0;
}
