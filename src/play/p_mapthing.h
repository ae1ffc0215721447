// Map things: turning a THINGS entry into a map object, a player start, a
// deathmatch start or nothing; and the console commands that spawn map
// objects at run time.
#pragma once

#include <cstdint>
#include <string>

#include "play/d_think.h"

struct mobj_t;

constexpr int32_t MAXDEATHMATCHSTARTS = 10;

extern mapthing_t playerstarts[4];
extern mapthing_t deathmatchstarts[MAXDEATHMATCHSTARTS];
extern int32_t numdeathmatchstarts;
// Map-thing options are ANDed with it before any test (-spawnmask).
extern uint16_t spawnmask;

// Reads -spawnmask; a value that is not a number warns and keeps 0xFFFF.
void P_ReadSpawnMask();

mobj_t* P_SpawnMapThing(const mapthing_t* mthing);

// Console command routines of "spawnmobj, p_spawnmobj" and "summon".
void Cmd_spawnmobj(const std::string& parm1, const std::string& parm2);
void Cmd_summon(const std::string& parm1, const std::string& parm2);
