// The terrain table: which flats are liquid, and of what kind. Things that
// land on a liquid floor splash by its kind.
#pragma once

#include <cstdint>
#include <string_view>

enum terrainkind_t : int32_t {
  TERRAIN_SOLID = 0,
  TERRAIN_WATER = 1,  // water and blood
  TERRAIN_LAVA = 2,
  TERRAIN_SLIME = 3,
  TERRAIN_NUKAGE = 4,
};

struct terraintypedef_t {
  const char* name;
  int32_t terrain;
};

// The built-in rows, ended by the row "END" (kind -1), which never matches.
extern const terraintypedef_t terraintypedefs[];

// The kind of a flat name, without regard to case; 0 for names not in the
// table.
int32_t P_TerrainTypeForName(std::string_view name);
