// Sector and line specials: what crossing, shooting and using special lines
// does, what sectors do to players standing in them, the work of each tic
// (level timer, scrolling walls, switch timers), the neighbour and tag
// searches the movers use, and the mover records themselves: floors, stairs,
// donuts, elevators, ceilings, platforms and doors.
//
// Mover records are zone blocks of the level-thinker tag linked into the
// thinker ring; saved games store them field by field in the order given
// here, so the field order and widths are part of the saved-game format.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "Base/m_fixed.h"
#include "Base/z_zone.h"
#include "play/d_think.h"

struct line_t;
struct mobj_t;
struct player_t;
struct sector_t;
struct soundorigin_t;

// --- once per tic, level start, dispatch ------------------------------------

// Once per tic: the level timer, the scrolling walls and the switch timers.
void P_UpdateSpecials();
// Once per tic: the animations of ANIMDEFS.
void P_UpdateAnimDefs();
// Level start: level timer, sector specials, scrolling-wall list, empty
// mover tables and switch timers, the line-driven sector set-ups.
void P_SpawnSpecials();
// A map object crossed line number `linenum` from side `side`.
void P_CrossSpecialLine(int32_t linenum, int32_t side, mobj_t* thing);
// A hitscan hit a line with a special.
void P_ShootSpecialLine(mobj_t* thing, line_t* line);
// A thing uses a line from `side`; false where the use is refused.
bool P_UseSpecialLine(mobj_t* thing, line_t* line, int32_t side);
// The same use; true only when the line's special is one that a use sets
// off and it went off (a walk-over special answers false here).
bool P_UseSpecialLineTriggered(mobj_t* thing, line_t* line, int32_t side);
// Every tic of a player standing in a sector with a special, with the
// height of the floor it stands on.
void P_PlayerInSpecialSector(player_t* player, sector_t* sector, fixed_t floorheight);

// The level timer of -timer and -avg (deathmatch only).
extern bool levelTimer;
// Its minutes: those of -timer, else 20 with -avg, else 0 (none); set by a
// network game's start to the first player's (-1: from the command line).
extern int32_t leveltimerminutes;
int32_t P_LevelTimerMinutes();
// The row of the renderer's ripple table for the current tic (the level
// time mod 32), set once per tic of play; -1 before the first tic.
extern int32_t currentripplerow;
extern int32_t levelTimeCount;

// Kinds of P_SectorActive.
constexpr int32_t floor_special = 0, ceiling_special = 1, lighting_special = 2;
bool P_SectorActive(int32_t kind, const sector_t* sec);
// True when the line has a tag or its special works without one.
bool P_LineTagAllowed(const line_t* line);
// The key test of generalized locked doors; a failed test tells the player
// what is missing.
bool P_HasKeyForGenDoor(const line_t* line, player_t* player);

// --- neighbour and tag searches ---------------------------------------------

sector_t* P_GetNextSector(const line_t* line, const sector_t* sec);
fixed_t P_FindLowestFloorSurrounding(sector_t* sec);
fixed_t P_FindHighestFloorSurrounding(sector_t* sec);
fixed_t P_FindLowestCeilingSurrounding(sector_t* sec);
fixed_t P_FindHighestCeilingSurrounding(sector_t* sec);
int32_t P_FindMinSurroundingLight(sector_t* sec, int32_t max);
fixed_t P_FindNextHighestFloor(sector_t* sec, fixed_t height);
fixed_t P_FindNextLowestFloor(sector_t* sec, fixed_t height);
fixed_t P_FindNextLowestCeiling(sector_t* sec, fixed_t height);
fixed_t P_FindNextHighestCeiling(sector_t* sec, fixed_t height);
fixed_t P_ShortestLowerTextureAround(int32_t secnum);
fixed_t P_ShortestUpperTextureAround(int32_t secnum);
// The far sector of a two-sided line of the sector whose floor (ceiling) is
// at the height; -1 when none.
int32_t P_FindModelFloorSector(fixed_t height, int32_t secnum);
int32_t P_FindModelCeilingSector(fixed_t height, int32_t secnum);
// The next sector after `start` with the line's tag; -1 at the end.
int32_t P_FindSectorFromLineTag(const line_t* line, int32_t start);
// The same, also storing the result in *position.
int32_t P_FindNextTaggedSector(const line_t* line, int32_t* position);
// The next line after *position with the line's tag, also stored; -1 at the end.
int32_t P_FindNextTaggedLine(const line_t* line, int32_t* position);

// The tag index: for every tag the sectors and lines that carry it in
// ascending order. P_SpawnSpecials builds it; whatever changes a tag later
// (a saved game being loaded, a script) calls P_InvalidateTagIndex, and the
// next search rebuilds it. With the index off every search walks the arrays.
void P_InvalidateTagIndex();
extern bool usetagindex;

// --- plane movers -------------------------------------------------------------

enum result_e : int32_t { res_ok = 0, res_crushed = 1, res_pastdest = 2 };
// Moves a floor (floorOrCeiling 0) or ceiling (1) one step.
result_e T_MovePlane(sector_t* sector, fixed_t speed, fixed_t dest, bool crush, int32_t floorOrCeiling,
                     int32_t direction);

enum floor_e : uint8_t {
  lowerFloor = 0,
  lowerFloorToLowest = 1,
  turboLower = 2,
  raiseFloor = 3,
  raiseFloorToNearest = 4,
  lowerFloorToNearest = 5,
  raiseToTexture = 8,
  lowerAndChange = 9,
  raiseFloor24 = 10,
  raiseFloor24AndChange = 12,
  raiseFloorCrush = 13,
  raiseFloorTurbo = 14,
  donutRaise = 15,
  raiseFloor512 = 16,
  genFloor = 17,
  genFloorChg0 = 18,
  genFloorChgT = 19,
  genFloorChg = 20,
  buildStair = 21,
  genBuildStair = 22,
};

// 40 bytes in saved games.
struct floormove_t {
  thinker_t thinker;
  uint8_t type = 0;
  uint8_t crush = 0;
  sector_t* sector = nullptr;
  int32_t direction = 0;
  int32_t newspecial = 0;
  int16_t special2 = 0;
  int16_t texture = 0;
  fixed_t floordestheight = 0;
  fixed_t speed = 0;
};

enum ceiling_e : uint8_t {
  lowerToFloor = 0,
  raiseToHighest = 1,
  lowerToLowest = 2,
  lowerToMaxFloor = 3,
  lowerAndCrush = 4,
  crushAndRaise = 5,
  fastCrushAndRaise = 6,
  silentCrushAndRaise = 7,
  genCeiling = 8,
  genCeilingChg0 = 9,
  genCeilingChgT = 10,
  genCeilingChg = 11,
  genCrusher = 12,
  genSilentCrusher = 13,
};

// 60 bytes in saved games.
struct ceiling_t {
  thinker_t thinker;
  uint8_t type = 0;
  sector_t* sector = nullptr;
  fixed_t bottomheight = 0;
  fixed_t topheight = 0;
  fixed_t speed = 0;
  fixed_t oldspeed = 0;
  uint8_t crush = 0;
  int32_t direction = 0;
  int32_t newspecial = 0;
  int16_t special2 = 0;
  int16_t texture = 0;
  int32_t tag = 0;
  int32_t olddirection = 0;
};

enum elevator_e : uint8_t { elevateUp = 0, elevateDown = 1, elevateCurrent = 2 };

// 36 bytes in saved games; the floor and the ceiling mover of its sector.
struct elevator_t {
  thinker_t thinker;
  uint8_t type = 0;
  sector_t* sector = nullptr;
  int32_t direction = 0;
  fixed_t floordestheight = 0;
  fixed_t ceilingdestheight = 0;
  fixed_t speed = 0;
};

enum plattype_e : uint8_t {
  perpetualRaise = 0,
  downWaitUpStay = 1,
  raiseAndChange = 2,
  raiseToNearestAndChange = 3,
  blazeDWUS = 4,
  genLift = 5,
  genPerpetual = 6,
  toggleUpDn = 7,
};
enum plat_e : uint8_t { plat_up = 0, plat_down = 1, plat_waiting = 2, plat_in_stasis = 3 };

// 48 bytes in saved games.
struct plat_t {
  thinker_t thinker;
  sector_t* sector = nullptr;
  fixed_t speed = 0;
  fixed_t low = 0;
  fixed_t high = 0;
  int32_t wait = 0;
  int32_t count = 0;
  uint8_t status = 0;
  uint8_t oldstatus = 0;
  uint8_t crush = 0;
  int32_t tag = 0;
  uint8_t type = 0;
};

enum vldoor_e : uint8_t {
  vld_normal = 0,
  vld_close30ThenOpen = 1,
  vld_close = 2,
  vld_open = 3,
  vld_raiseIn5Mins = 4,
  vld_blazeRaise = 5,
  vld_blazeOpen = 6,
  vld_blazeClose = 7,
  genRaise = 8,
  genBlazeRaise = 9,
  genOpen = 10,
  genBlazeOpen = 11,
  genClose = 12,
  genBlazeClose = 13,
  genCdO = 14,
  genBlazeCdO = 15,
};

// 44 bytes in saved games.
struct vldoor_t {
  thinker_t thinker;
  uint8_t type = 0;
  sector_t* sector = nullptr;
  line_t* line = nullptr;  // the activating line of generalized doors, else nil
  fixed_t topheight = 0;
  fixed_t speed = 0;
  int32_t direction = 0;  // 1 opening, 0 waiting, -1 closing, 2 waiting before its first opening
  int32_t topwait = 0;
  int32_t topcountdown = 0;
};

// Speeds and times.
constexpr fixed_t FLOORSPEED = FRACUNIT;
constexpr fixed_t CEILSPEED = FRACUNIT;
constexpr fixed_t PLATSPEED = FRACUNIT;
constexpr fixed_t VDOORSPEED = 2 * FRACUNIT;
constexpr fixed_t ELEVATORSPEED = 4 * FRACUNIT;
constexpr int32_t VDOORWAIT = 150;
constexpr int32_t PLATWAIT = 3;  // seconds
constexpr int32_t MAXCEILINGS = 128;
constexpr int32_t MAXPLATS = 512;

// A new mover record of the level-thinker tag with its routine, in the ring.
void P_AddMoverThinker(thinker_t* thinker);
template <typename T>
T* P_NewMover(thinkfunc_t routine) {
  T* m = new (Z_Malloc(int32_t(sizeof(T)), ZT_LEVELTHINKER, nullptr)) T{};
  m->thinker.function = routine;
  P_AddMoverThinker(&m->thinker);
  return m;
}

// The mover routines (also how a record in a sector's mover field is told apart).
void T_MoveFloor(thinker_t* thinker);
// A new floor mover of the type in the sector, made its floor mover: at the
// normal floor speed, keeping the sector's floor picture and specials.
floormove_t* P_NewFloorMover(sector_t* sec, uint8_t type);
void T_MoveCeiling(thinker_t* thinker);
void T_MoveElevator(thinker_t* thinker);
void T_PlatRaise(thinker_t* thinker);
void T_VerticalDoor(thinker_t* thinker);

// Each returns true when it started something.
bool P_DoFloor(line_t* line, int32_t type);
bool P_DoCeiling(line_t* line, int32_t type);
bool P_DoElevator(line_t* line, int32_t type);
bool P_BuildStairs(line_t* line, int32_t kind);
bool P_DoDonut(line_t* line);
bool P_ChangeTaggedFloorPics(line_t* line, int32_t kind);
// Releases the stair locks of a generalized step that arrived.
void P_ReleaseStairLocks(sector_t* sec);

// The active ceilings: 128 slots; a ceiling that does not fit runs outside.
extern ceiling_t* activeceilings[MAXCEILINGS];
void P_AddActiveCeiling(ceiling_t* c);
void P_RemoveActiveCeiling(ceiling_t* c);
bool P_IsActiveCeiling(const ceiling_t* c);
bool P_ReactivateStoppedCeilings(const line_t* line);
bool P_StopActiveCeilings(const line_t* line);
void P_ClearActiveCeilings();

// The active platforms: slots filled first free first, growing past 512.
extern std::vector<plat_t*> activeplats;
bool P_DoPlat(line_t* line, int32_t type, int32_t amount);
void P_AddActivePlat(plat_t* plat);
void P_RemoveActivePlat(plat_t* plat);
bool P_ReactivateStoppedPlats(int32_t tag);
bool P_StopActivePlats(const line_t* line);
void P_ClearActivePlats();

bool P_DoDoor(line_t* line, int32_t type);
void P_UseManualDoor(line_t* line, mobj_t* thing);
bool P_RequestKeyCardDoor(line_t* line, int32_t type, mobj_t* thing, bool reuse);
void P_SpawnDoorCloseIn30(sector_t* sec);
void P_SpawnDoorRaiseIn5Mins(sector_t* sec);
// The ceiling height a door opens to: the lowest neighbour ceiling - 4.
fixed_t P_DoorOpenHeight(sector_t* sec);

// --- generalized lines ---------------------------------------------------------

constexpr uint16_t GenFloorBase = 0x6000;
constexpr uint16_t GenCeilingBase = 0x4000;
constexpr uint16_t GenDoorBase = 0x3C00;
constexpr uint16_t GenLockedBase = 0x3800;
constexpr uint16_t GenLiftBase = 0x3400;
constexpr uint16_t GenStairsBase = 0x3000;
constexpr uint16_t GenCrusherBase = 0x2F80;

bool P_DoGenFloor(line_t* line);
bool P_DoGenCeiling(line_t* line);
bool P_DoGenDoor(line_t* line);
bool P_DoGenLockedDoor(line_t* line);
bool P_DoGenLift(line_t* line);
bool P_DoGenStairs(line_t* line);
bool P_DoGenCrusher(line_t* line);

// --- switches and buttons --------------------------------------------------------

enum bwhere_e : uint8_t { bw_top = 0, bw_middle = 1, bw_bottom = 2 };

struct button_t {
  line_t* line = nullptr;
  uint8_t where = 0;
  int32_t btexture = 0;
  int32_t btimer = 0;  // 0: slot free
  const soundorigin_t* soundorg = nullptr;
};

constexpr int32_t BUTTONTIME = 35;

// The switch list: texture pairs, ending with -1.
extern std::vector<int32_t> switchlist;
extern int32_t numswitches;
// Button slots, first free first, growing past 16.
extern std::vector<button_t> buttonlist;

void P_InitSwitchList();
void P_ChangeSwitchTexture(line_t* line, bool reuse);
void P_StartButton(line_t* line, int32_t where, int32_t texture, int32_t time);
void P_ClearButtons();

// --- sounds of the movers ----------------------------------------------------------

// A built-in sound, or an entry of the game's sound table, from a sector's
// sound origin.
void P_SectorSound(sector_t* sec, int32_t sfx);
void P_SectorGameSound(sector_t* sec, int32_t n);
// Entries of the game's sound table.
constexpr int32_t ZS_DOOROPEN = 12, ZS_DOORCLOSE = 60, ZS_BLAZEOPEN = 61, ZS_BLAZECLOSE = 62, ZS_PLATSTART = 63,
                  ZS_PLATSTOP = 64;

