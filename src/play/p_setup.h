// Level set-up services.
#pragma once

#include <cstdint>
#include <string>

// The map lump name of an episode and map: "E%dM%d".
std::string P_GetMapName(int32_t episode, int32_t map);

// Loads and starts a level.
void P_SetupLevel(int32_t episode, int32_t map);
