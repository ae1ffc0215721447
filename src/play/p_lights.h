// Light effects of sectors: flashes, strobes, glows and flickers started by
// sector specials, and the light changes of line specials.
//
// The effect records are zone blocks of the level-thinker tag linked into
// the thinker ring; saved games store them field by field in the order
// given here, so the field order and widths are part of the saved-game
// format.
#pragma once

#include <cstdint>

#include "play/d_think.h"

struct line_t;
struct sector_t;

// 28 bytes in saved games.
struct fireflicker_t {
  thinker_t thinker;
  sector_t* sector = nullptr;
  int32_t count = 0;
  int32_t maxlight = 0;
  int32_t minlight = 0;
};

// 36 bytes in saved games.
struct lightflash_t {
  thinker_t thinker;
  sector_t* sector = nullptr;
  int32_t count = 0;
  int32_t maxlight = 0;
  int32_t minlight = 0;
  int32_t maxtime = 0;
  int32_t mintime = 0;
};

// 36 bytes in saved games.
struct strobe_t {
  thinker_t thinker;
  sector_t* sector = nullptr;
  int32_t count = 0;
  int32_t minlight = 0;
  int32_t maxlight = 0;
  int32_t darktime = 0;
  int32_t brighttime = 0;
};

// 28 bytes in saved games.
struct glow_t {
  thinker_t thinker;
  sector_t* sector = nullptr;
  int32_t minlight = 0;
  int32_t maxlight = 0;
  int32_t direction = 0;  // -1 down, 1 up
};

void T_FireFlicker(thinker_t* thinker);
void T_LightFlash(thinker_t* thinker);
void T_StrobeFlash(thinker_t* thinker);
void T_Glow(thinker_t* thinker);

// The spawners keep the generalized bits of the sector's special and clear
// its type.
void P_SpawnFireFlicker(sector_t* sector);
void P_SpawnLightFlash(sector_t* sector);
void P_SpawnStrobeFlash(sector_t* sector, int32_t darktime, bool insync);
void P_SpawnGlowingLight(sector_t* sector);
// Each is true when a sector with the line's tag exists.
bool P_StartLightStrobing(line_t* line);
bool P_TurnTagLightsOff(line_t* line);
// Every sector with the line's tag gets the level; a level of 0 becomes the
// brightest neighbour light of the first tagged sector, for all of them.
bool P_LightTurnOn(line_t* line, int32_t level);

// Registers the light effects' saved-game classes; play's start-up calls it.
void P_RegisterLightClasses();

// The dark times of the strobes, and the other times.
constexpr int32_t FASTDARK = 15;
constexpr int32_t SLOWDARK = 35;
constexpr int32_t STROBEBRIGHT = 5;
constexpr int32_t GLOWSPEED = 8;
