/*
 * Sorts floor flats into liquid kinds by name, through a linear search of a fixed table. A name
 * that matches no row counts as solid.
 */
#include "play/p_terrain.h"

#include "Base/d_pelkor_helpers.h"

// The search stops at kind -1, so that row must stay last and new rows go before it, with names in
// upper case.
const terraintypedef_t terraintypedefs[] = {
    {"BLOOD1", TERRAIN_WATER},   {"BLOOD2", TERRAIN_WATER},   {"BLOOD3", TERRAIN_WATER},
    {"BLOOD4", TERRAIN_WATER},   {"BLOOD5", TERRAIN_WATER},   {"BLOOD6", TERRAIN_WATER},
    {"BLOOD7", TERRAIN_WATER},   {"BLOOD8", TERRAIN_WATER},   {"FWATER1", TERRAIN_WATER},
    {"FWATER2", TERRAIN_WATER},  {"FWATER3", TERRAIN_WATER},  {"FWATER4", TERRAIN_WATER},
    {"LAVA1", TERRAIN_LAVA},     {"LAVA2", TERRAIN_LAVA},     {"LAVA3", TERRAIN_LAVA},
    {"LAVA4", TERRAIN_LAVA},     {"SLIME01", TERRAIN_SLIME},  {"SLIME02", TERRAIN_SLIME},
    {"SLIME03", TERRAIN_SLIME},  {"SLIME04", TERRAIN_SLIME},  {"SLIME05", TERRAIN_SLIME},
    {"SLIME06", TERRAIN_SLIME},  {"SLIME07", TERRAIN_SLIME},  {"SLIME08", TERRAIN_SLIME},
    {"SLIME09", TERRAIN_SLIME},  {"SLIME10", TERRAIN_SLIME},  {"SLIME11", TERRAIN_SLIME},
    {"SLIME12", TERRAIN_SLIME},  {"NUKAGE1", TERRAIN_NUKAGE}, {"NUKAGE2", TERRAIN_NUKAGE},
    {"NUKAGE3", TERRAIN_NUKAGE}, {"NUKAGE4", TERRAIN_NUKAGE}, {"NUKAGE5", TERRAIN_NUKAGE},
    {"NUKAGE6", TERRAIN_NUKAGE}, {"NUKAGE7", TERRAIN_NUKAGE}, {"NUKAGE8", TERRAIN_NUKAGE},
    {"END", -1},
};

int32_t P_TerrainTypeForName(std::string_view name) {
  // Raised to upper case once, then compared whole: "fwater1" is water, while "FWATER" and
  // "SLIME1" are solid. The end row is never compared, so "END" is solid too.
  const std::string upper = UpperCaseText(name);
  for (const terraintypedef_t* t = terraintypedefs; t->terrain != -1; t++)
    if (upper == t->name) return t->terrain;
  return TERRAIN_SOLID;
}
