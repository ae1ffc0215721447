// Light effects of sectors: flashes, strobes, glows and flickers started by
// sector specials, and the light changes of line specials.
#pragma once

#include <cstdint>

struct line_t;
struct sector_t;

void P_SpawnFireFlicker(sector_t* sector);
void P_SpawnLightFlash(sector_t* sector);
void P_SpawnStrobeFlash(sector_t* sector, int32_t darktime, bool insync);
void P_SpawnGlowingLight(sector_t* sector);
void P_StartLightStrobing(line_t* line);
void P_TurnTagLightsOff(line_t* line);
// Every sector with the line's tag gets the level (0: its brightest neighbour).
void P_LightTurnOn(line_t* line, int32_t level);

// The dark times of the strobes.
constexpr int32_t FASTDARK = 15;
constexpr int32_t SLOWDARK = 35;
