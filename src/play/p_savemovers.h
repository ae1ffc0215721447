// The plane movers' records in saved games (classes 0 to 3 and 11 of the
// specials section).
#pragma once

#include <new>

#include "Base/z_zone.h"

// Registers the ceiling, door, floor, platform and elevator classes with
// the archive; play's start-up calls it.
void P_RegisterMoverClasses();

// What the records of the specials section share: the thinker header (the
// routine word 1 for a running thinker, 0 in stasis), the sector slot as an
// index (refused through in.Fail outside the map), and a new zeroed block of
// the level-thinker tag for a record being read.
struct sector_t;
struct thinker_t;
class TSaveReader;
class TSaveWriter;
void P_WriteThinkerHeader(const thinker_t* thinker, TSaveWriter& out);
bool P_ReadThinkerHeader(TSaveReader& in);
sector_t* P_ReadRecordSector(TSaveReader& in);
template <typename T>
T* P_NewRecord() {
  return new (Z_Malloc(int32_t(sizeof(T)), ZT_LEVELTHINKER, nullptr)) T{};
}
