// The map object record: every actor of a level. Fields keep the order of
// the saved-game record; the saved-game code writes them one by one.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "Base/tables.h"
#include "play/d_think.h"

struct mobjinfo_t;
struct state_t;
struct player_t;
struct subsector_t;
struct msecnode_t;
struct mobjcustomparam_t;

// Bits of `flags` (bit n is the n-th name of the MF_ list).
constexpr uint32_t MF_SPECIAL = 1u << 0;
constexpr uint32_t MF_SOLID = 1u << 1;
constexpr uint32_t MF_SHOOTABLE = 1u << 2;
constexpr uint32_t MF_NOSECTOR = 1u << 3;
constexpr uint32_t MF_NOBLOCKMAP = 1u << 4;
constexpr uint32_t MF_AMBUSH = 1u << 5;
constexpr uint32_t MF_JUSTHIT = 1u << 6;
constexpr uint32_t MF_JUSTATTACKED = 1u << 7;
constexpr uint32_t MF_SPAWNCEILING = 1u << 8;
constexpr uint32_t MF_NOGRAVITY = 1u << 9;
constexpr uint32_t MF_DROPOFF = 1u << 10;
constexpr uint32_t MF_PICKUP = 1u << 11;
constexpr uint32_t MF_NOCLIP = 1u << 12;
constexpr uint32_t MF_SLIDE = 1u << 13;
constexpr uint32_t MF_FLOAT = 1u << 14;
constexpr uint32_t MF_TELEPORT = 1u << 15;
constexpr uint32_t MF_MISSILE = 1u << 16;
constexpr uint32_t MF_DROPPED = 1u << 17;
constexpr uint32_t MF_SHADOW = 1u << 18;
constexpr uint32_t MF_NOBLOOD = 1u << 19;
constexpr uint32_t MF_CORPSE = 1u << 20;
constexpr uint32_t MF_INFLOAT = 1u << 21;
constexpr uint32_t MF_COUNTKILL = 1u << 22;
constexpr uint32_t MF_COUNTITEM = 1u << 23;
constexpr uint32_t MF_SKULLFLY = 1u << 24;
constexpr uint32_t MF_NOTDMATCH = 1u << 25;
constexpr uint32_t MF_TRANSLATION = 1u << 26;
constexpr uint32_t MF_UNUSED1 = 1u << 27;
constexpr uint32_t MF_UNUSED2 = 1u << 28;
constexpr uint32_t MF_UNUSED3 = 1u << 29;
constexpr uint32_t MF_UNUSED4 = 1u << 30;
constexpr uint32_t MF_TRANSLUCENT = 1u << 31;

// The bits of the other words that the info tables and the actor code name.
constexpr uint32_t MF_EX_TRANSPARENT = 1u << 0;
constexpr uint32_t MF_EX_WHITELIGHT = 1u << 1;
constexpr uint32_t MF_EX_REDLIGHT = 1u << 2;
constexpr uint32_t MF_EX_GREENLIGHT = 1u << 3;
constexpr uint32_t MF_EX_BLUELIGHT = 1u << 4;
constexpr uint32_t MF_EX_YELLOWLIGHT = 1u << 5;
// State flags share the first six bits with the type flags above.
constexpr uint32_t MF_EX_STATE_RANDOM_SELECT = 1u << 6;
constexpr uint32_t MF_EX_STATE_RANDOM_RANGE = 1u << 7;

constexpr uint32_t MF2_EX_NOHITFLOOR = 1u << 1;
constexpr uint32_t MF2_EX_JUMPDOWN = 1u << 19;
constexpr uint32_t MF2_EX_DONOTRENDERSHADOW = 1u << 25;
constexpr uint32_t MF2_EX_FRIEND = 1u << 28;
constexpr uint32_t MF2_EX_JUMPUP = 1u << 29;
constexpr uint32_t MF2_EX_DONTBLOCKPLAYER = 1u << 30;

constexpr uint32_t MF3_EX_NOTIMEFREEZE = 1u << 13;

// Spawn heights.
constexpr fixed_t ONFLOORZ = INT32_MIN;
constexpr fixed_t ONCEILINGZ = INT32_MAX;
constexpr fixed_t ONFLOATZ = 0x7FFFFFFE;

struct mobj_t {
  thinker_t thinker;
  fixed_t x = 0, y = 0, z = 0;
  mobj_t* snext = nullptr;
  mobj_t* sprev = nullptr;
  angle_t angle = 0;
  angle_t lookangle = 0;
  int32_t sprite = 0;
  int32_t frame = 0;
  int32_t blocknum = -1;
  int32_t blockslot = -1;
  subsector_t* subsector = nullptr;
  fixed_t floorz = 0, ceilingz = 0;
  fixed_t radius = 0, height = 0;
  fixed_t momx = 0, momy = 0, momz = 0;
  fixed_t oldx = 0, oldy = 0, oldz = 0;
  fixed_t movedx = 0, movedy = 0, movedz = 0;
  fixed_t movedxy = 0, movedxyz = 0;
  int32_t prevstatestamp = 0;
  int32_t type = 0;
  mobjinfo_t* info = nullptr;
  int32_t tics = 0;
  state_t* state = nullptr;
  state_t* prevstate = nullptr;
  uint32_t flags = 0, flags_ex = 0, flags2_ex = 0;
  uint8_t renderstyle = 0;
  fixed_t alpha = FRACUNIT;
  int32_t bob = 0;
  int32_t health = 0;
  int32_t movedir = 0;
  int32_t movecount = 0;
  mobj_t* target = nullptr;
  int32_t reactiontime = 0;
  int32_t threshold = 0;
  player_t* player = nullptr;
  int32_t lastlook = 0;
  mapthing_t spawnpoint;
  mobj_t* tracer = nullptr;
  int32_t fastchasetics = 0;
  fixed_t friction = 0;
  fixed_t movefactor = 0;
  msecnode_t* touching_sectorlist = nullptr;
  mobjcustomparam_t* customparams = nullptr;
  uint32_t key = 0;
  fixed_t floorclip = 0;
  fixed_t prevx = 0, prevy = 0, prevz = 0;
  angle_t prevangle = 0;
  fixed_t curx = 0, cury = 0, curz = 0;
  angle_t curangle = 0;
  uint32_t intrplcount = 0;
  int32_t customdropitem = 0;
  int32_t lightstamp = 0;
  fixed_t scale = FRACUNIT;
  fixed_t pushfactor = 0;
  fixed_t gravity = FRACUNIT;
  uint32_t flags3_ex = 0, flags4_ex = 0;
  int32_t renderstamp = 0;
  int32_t mass = 0;
  int32_t args[5] = {0, 0, 0, 0, 0};
  int32_t special = 0;
  mobj_t* master = nullptr;
  int32_t reserved[2] = {0, 0};
  int32_t WeaveIndexXY = 0, WeaveIndexZ = 0;
  int32_t painchance = 0;
  int32_t friendtics = 0;
  int32_t friendstamp = 0;
  int32_t spawntime = 0;
  // A second sound origin: three reserved words in the place of a thinker
  // header, then the position at the end of the last think.
  int32_t soundorigin[3] = {0, 0, 0};
  fixed_t thinkendx = 0, thinkendy = 0, thinkendz = 0;
  int32_t spritedx = 0, spritedy = 0;
};
using Pmobj_t = mobj_t*;
