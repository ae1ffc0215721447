// Scrollers, friction and pushers started by line and sector specials at
// level start: walls, floors and ceilings that scroll and floors that carry
// what stands on them; sectors with a floor friction of their own; wind,
// currents and point pushers that move players.
//
// The records are zone blocks of the level-thinker tag linked into the
// thinker ring; saved games store them field by field in the order given
// here, so the field order and widths are part of the saved-game format.
#pragma once

#include <cstdint>

#include "Base/m_fixed.h"
#include "play/d_think.h"

struct line_t;
struct mobj_t;
struct sector_t;

enum scrolltype_e : uint8_t { sc_side = 0, sc_floor = 1, sc_ceiling = 2, sc_carry = 3 };

// 48 bytes in saved games.
struct scroll_t {
  thinker_t thinker;
  fixed_t dx = 0, dy = 0;    // the step of a tic
  int32_t affectee = 0;      // side or sector number
  int32_t control = -1;      // control sector, -1 none
  fixed_t last_height = 0;   // the control sector's floor + ceiling at the last tic
  fixed_t vdx = 0, vdy = 0;  // the accumulated step of accelerative scrollers
  int32_t accel = 0;
  uint8_t type = sc_side;
};

// 24 bytes in saved games.
struct friction_t {
  thinker_t thinker;
  fixed_t friction = 0;
  int32_t movefactor = 0;
  int32_t affectee = 0;  // sector number
};

enum pushertype_e : uint8_t { p_push = 0, p_wind = 2, p_current = 3 };

// 48 bytes in saved games.
struct pusher_t {
  thinker_t thinker;
  uint8_t type = p_push;
  mobj_t* source = nullptr;  // the MT_PUSH or MT_PULL thing of a point pusher
  int32_t x_mag = 0, y_mag = 0;  // whole units
  int32_t magnitude = 0;
  fixed_t radius = 0;
  fixed_t x = 0, y = 0;  // of the source
  int32_t affectee = 0;  // sector number
};

void T_Scroll(thinker_t* thinker);
void T_Friction(thinker_t* thinker);
void T_Pusher(thinker_t* thinker);

void P_AddScroller(int32_t type, fixed_t dx, fixed_t dy, int32_t control, int32_t affectee, bool accel);
// A scroller of the line's front side moving along (dx, dy) measured
// against the line's direction.
void P_AddWallScroller(fixed_t dx, fixed_t dy, const line_t* line, int32_t control, bool accel);
void P_SpawnScrollers();

void P_AddFriction(fixed_t friction, int32_t movefactor, int32_t affectee);
void P_SpawnFriction();

void P_AddPusher(int32_t type, fixed_t dx, fixed_t dy, mobj_t* source, int32_t affectee);
// The first MT_PUSH or MT_PULL thing of the sector's thing list, or nil.
mobj_t* P_GetPushThing(int32_t sector);
void P_SpawnPushers();

// Registers the saved-game classes of scrollers, friction and pushers.
void P_RegisterScrollClasses();

// Sector special bits of friction and pushers.
constexpr int16_t FRICTION_MASK = 0x400;
constexpr int16_t PUSH_MASK = 0x800;
// The carry factor of line scrollers: 0.09375.
constexpr fixed_t CARRYFACTOR = 0x1800;
