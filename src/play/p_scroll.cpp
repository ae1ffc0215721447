// Scrollers, friction and pushers, and their records in saved games.
#include "play/p_scroll.h"

#include <climits>
#include <cstdlib>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_bbox.h"
#include "Base/tables.h"
#include "actordef/info_h.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_saveg.h"
#include "play/p_savemovers.h"
#include "play/p_secnode.h"
#include "play/p_sight.h"
#include "play/p_spec.h"
#include "play/p_tick.h"

namespace {

// A shift count: one whole unit of wind or current adds 1 << (FRACBITS - 7), that is 512 or 1/128
// of a map unit, to the momentum in a tic.
constexpr int32_t PUSH_FACTOR = 7;

// The search starts after index -1 and then after the sector found last, until it returns a
// negative number.
template <typename F>
void ForTaggedSectors(const line_t* line, F f) {
  for (int32_t s = P_FindSectorFromLineTag(line, -1); s >= 0; s = P_FindSectorFromLineTag(line, s)) f(s);
}

// Each map object touching the sector.
template <typename F>
void ForTouching(sector_t* sec, F f) {
  // The next link is read after f returns, so f must not remove or move objects. The callbacks in
  // use change momentum and friction values and leave the lists alone. Nodes can be without an
  // object while a list is being rebuilt, hence the test.
  for (msecnode_t* node = sec->touching_thinglist; node; node = node->m_snext)
    if (node->m_thing) f(node->m_thing);
}

}  // namespace

// --- scrollers --------------------------------------------------------------------------

void T_Scroll(thinker_t* thinker) {
  scroll_t* s = reinterpret_cast<scroll_t*>(thinker);
  fixed_t dx = s->dx, dy = s->dy;
  // With a control sector the step is scaled by how far its floor plus ceiling height changed
  // since the last tic. A step of 2 units and a floor that rose by 8 scroll 16 units; a floor and
  // a ceiling moving apart by equal amounts cancel out, and a sector at rest gives 0.
  if (s->control != -1) {
    const sector_t& control = sectors[s->control];
    const fixed_t height = control.floorheight + control.ceilingheight;
    const fixed_t delta = height - s->last_height;
    s->last_height = height;
    dx = FixedMulInt(dx, delta);
    dy = FixedMulInt(dy, delta);
  }
  // The scaled step is added to the accumulated one and the sum is both stored and used. After a
  // change worth 2 units the scroller goes on at 2 a tic with the control sector at rest, until an
  // opposite change takes it back.
  if (s->accel) {
    s->vdx = dx += s->vdx;
    s->vdy = dy += s->vdy;
  }
  if (!(dx | dy)) return;
  switch (s->type) {
    case sc_side: {
      side_t& side = sides[s->affectee];
      side.textureoffset += dx;
      side.rowoffset += dy;
      break;
    }
    case sc_floor:
      sectors[s->affectee].floor_xoffs += dx;
      sectors[s->affectee].floor_yoffs += dy;
      break;
    case sc_ceiling:
      sectors[s->affectee].ceiling_xoffs += dx;
      sectors[s->affectee].ceiling_yoffs += dy;
      break;
    case sc_carry: {
      sector_t* sec = &sectors[s->affectee];
      const fixed_t height = sec->floorheight;
      // A linked height sector counts as water if its floor lies above this one. Otherwise the
      // level is INT32_MIN, which no z is below, so the water test under it fails for every
      // object.
      const fixed_t waterheight =
          sec->heightsec != -1 && sectors[sec->heightsec].floorheight > height ? sectors[sec->heightsec].floorheight
                                                                                : INT32_MIN;
      ForTouching(sec, [&](mobj_t* thing) {
        if (thing->flags & MF_NOCLIP) return;
        // Carries what is subject to gravity and on the floor, and anything below the water level,
        // floating objects included.
        if ((!(thing->flags & MF_NOGRAVITY) && thing->z <= height) || thing->z < waterheight) {
          thing->momx += dx;
          thing->momy += dy;
        }
      });
      break;
    }
    default: break;
  }
}

void P_AddScroller(int32_t type, fixed_t dx, fixed_t dy, int32_t control, int32_t affectee, bool accel) {
  scroll_t* s = P_NewMover<scroll_t>(T_Scroll);
  s->type = uint8_t(type);
  s->dx = dx;
  s->dy = dy;
  s->accel = accel ? 1 : 0;
  s->vdx = s->vdy = 0;
  s->control = control;
  // Starting from the present height makes the first tic see no change. From 0, a control sector
  // with floor 0 and ceiling 128 would count as having moved 128 units at once.
  if (control != -1) s->last_height = sectors[control].floorheight + sectors[control].ceilingheight;
  s->affectee = affectee;
}

void P_AddWallScroller(fixed_t dx, fixed_t dy, const line_t* line, int32_t control, bool accel) {
  fixed_t x = std::abs(line->dx), y = std::abs(line->dy);
  // A line without length would lead to a division by zero below. The warning is given once for
  // the whole run of the program, however many such lines follow.
  if (x == 0 && y == 0) {
    static bool warned = false;
    if (!warned) {
      warned = true;
      I_Warning("P_AddWallScroller(): line %d has no length; its wall does not scroll\r\n", P_LineNumber(line));
    }
    return;
  }
  if (line->sidenum[0] < 0 || line->sidenum[0] >= numsides) return;
  // With the larger extent in x the quotient y / x is at most 1, which keeps the index within the
  // tangent table.
  if (y > x) std::swap(x, y);
  const angle_t a = TanToAngleTable[FixedDivInt(y, x) >> DBITS];
  // The line's length: the sine a quarter turn on is the cosine, and x divided by the cosine of
  // the angle is the hypotenuse. A line of 30 by 40 gives x = 40, y = 30 and d near 50.
  const fixed_t d = FixedDivInt(x, FineSineTable[(a + ANG90) >> ANGLETOFINESHIFT]);
  // Splits the movement into a part along the line and a part across it, both divided by the
  // length. For a line (64, 0) and a movement (2, 1), sx is -(2 * 64) / 64 = -2 and sy is -(0 -
  // 64) / 64 = 1.
  const fixed_t sx = -FixedDivInt(FixedMulInt(dy, line->dy) + FixedMulInt(dx, line->dx), d);
  const fixed_t sy = -FixedDivInt(FixedMulInt(dx, line->dy) - FixedMulInt(dy, line->dx), d);
  P_AddScroller(sc_side, sx, sy, control, line->sidenum[0], accel);
}

// Runs over the lines first and then the sector specials. The thinkers refer to sides and sectors
// by number, so both arrays must be loaded before.
void P_SpawnScrollers() {
  for (int32_t i = 0; i < numlines; i++) {
    line_t* l = &lines[i];
    // A line's length sets the speed: 64 units long means 2 units a tic.
    const fixed_t dx = l->dx / 32, dy = l->dy / 32;
    int32_t control = -1;
    bool accel = false;
    int32_t special = l->special;
    const int32_t front = l->frontsector ? P_SectorNumber(l->frontsector) : -1;
    // The two variants are mapped onto the plain specials 250 to 254 with the front sector as
    // control. 246 becomes 251 driven by height changes; 215 becomes 251 as well, but
    // accelerative. 255 is not reached this way and has no control.
    if (special >= 245 && special <= 249) {
      special += 250 - 245;
      control = front;
    } else if (special >= 214 && special <= 218) {
      special += 250 - 214;
      control = front;
      accel = true;
    }
    switch (special) {
      case 250: ForTaggedSectors(l, [&](int32_t s) { P_AddScroller(sc_ceiling, -dx, dy, control, s, accel); }); break;
      case 251: ForTaggedSectors(l, [&](int32_t s) { P_AddScroller(sc_floor, -dx, dy, control, s, accel); }); break;
      // Scrolls the floor and then falls through to carry objects too. The texture offset takes
      // -dx where the carrier takes dx, so keep the signs opposite in x if either is changed.
      case 253:
        ForTaggedSectors(l, [&](int32_t s) { P_AddScroller(sc_floor, -dx, dy, control, s, accel); });
        [[fallthrough]];
      case 252:
        ForTaggedSectors(l, [&](int32_t s) {
          P_AddScroller(sc_carry, FixedMulInt(dx, CARRYFACTOR), FixedMulInt(dy, CARRYFACTOR), control, s, accel);
        });
        break;
      case 254: {
        int32_t position = -1;
        // position keeps the place of the search between calls and has to start at -1. The line
        // carrying the special has the same tag and is passed over, so it does not scroll itself.
        for (int32_t s = P_FindNextTaggedLine(l, &position); s >= 0; s = P_FindNextTaggedLine(l, &position))
          if (s != i) P_AddWallScroller(dx, dy, &lines[s], control, accel);
        break;
      }
      case 255: {
        // The side's own texture offsets serve as its speed: an x offset of 8 scrolls by -8 each
        // tic. They are read once here, before T_Scroll starts to change them.
        const int32_t side = l->sidenum[0];
        if (side >= 0 && side < numsides)
          P_AddScroller(sc_side, -sides[side].textureoffset, sides[side].rowoffset, -1, side, accel);
        break;
      }
      default: break;
    }
  }
  // The conveyor sector specials: a floor scroller and a carrier each.
  constexpr fixed_t dirs[8][2] = {{0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}};
  for (int32_t s = 0; s < numsectors; s++) {
    const int32_t special = sectors[s].special;
    int32_t kind = -1;
    fixed_t speed = 0, carry = 0;
    // Eight directions at two speeds, with the offset from the first special as index into dirs.
    // Special 74 gives kind 2, (-1, 0): the floor offset moves by -4 in x and objects are pushed
    // by +0.375. The carry is CARRYFACTOR times the speed, 4 * 0.09375 = 0.375, and twice that for
    // the fast group.
    if (special >= 72 && special <= 79) {
      kind = special - 72;
      speed = 4 * FRACUNIT;
      carry = 0x6000;  // 0.375
    } else if (special >= 82 && special <= 89) {
      kind = special - 82;
      speed = 8 * FRACUNIT;
      carry = 0xC000;  // 0.75
    }
    if (kind < 0) continue;
    P_AddScroller(sc_floor, dirs[kind][0] * speed, dirs[kind][1] * speed, -1, s, false);
    P_AddScroller(sc_carry, -dirs[kind][0] * carry, dirs[kind][1] * carry, -1, s, false);
  }
}

// --- friction ------------------------------------------------------------------------------

void T_Friction(thinker_t* thinker) {
  const friction_t* f = reinterpret_cast<const friction_t*>(thinker);
  sector_t* sec = &sectors[f->affectee];
  // Tested each tic, so clearing the bit in the sector's special switches the friction off while
  // the thinker stays.
  if (!(sec->special & FRICTION_MASK)) return;
  ForTouching(sec, [&](mobj_t* thing) {
    if (!thing->player || (thing->flags & (MF_NOGRAVITY | MF_NOCLIP)) || thing->z > sec->floorheight) return;
    // A player still at ORIG_FRICTION takes the sector's value, even a higher one. Once another
    // value is set just a lower one replaces it, so of two such sectors touched together the lower
    // wins, in whatever order their thinkers run. The move factor must change with it, as the two
    // are computed as a pair.
    if (thing->friction == ORIG_FRICTION || f->friction < thing->friction) {
      thing->friction = f->friction;
      thing->movefactor = f->movefactor;
    }
  });
}

void P_AddFriction(fixed_t friction, int32_t movefactor, int32_t affectee) {
  friction_t* f = P_NewMover<friction_t>(T_Friction);
  f->friction = friction;
  f->movefactor = movefactor;
  f->affectee = affectee;
}

void P_SpawnFriction() {
  for (int32_t i = 0; i < numlines; i++) {
    const line_t* l = &lines[i];
    if (l->special != 223) continue;
    const int32_t length = P_AproxDistance(l->dx, l->dy) >> FRACBITS;
    // The line's length in whole units sets the friction. 100 units give 7864 * 100 / 128 + 53248
    // = 59391, just under the normal value, and a move factor of 255. 200 units give 65535, which
    // is slippery, and by the second formula (65682 - 65535) * 112 / 344 = 47.
    const fixed_t friction = (0x1EB8 * length) / 0x80 + 0xD000;
    const int32_t movefactor =
        friction <= ORIG_FRICTION ? ((friction - 0xDB34) * 0x0A) / 0x80 : ((0x10092 - friction) * 0x70) / 0x158;
    ForTaggedSectors(l, [&](int32_t s) { P_AddFriction(friction, movefactor, s); });
  }
}

// --- pushers ---------------------------------------------------------------------------------

namespace {

// The pusher being run, for PIT_PushThing, whose signature as a block callback has no room for it.
// Set by T_Pusher around its block walk and nullptr outside it.
const pusher_t* tmpusher = nullptr;

// Returns true on each path so that the walk goes on to the next object.
bool PIT_PushThing(mobj_t* thing) {
  if (!thing->player || (thing->flags & (MF_NOGRAVITY | MF_NOCLIP))) return true;
  const fixed_t sx = tmpusher->x, sy = tmpusher->y;
  const fixed_t dist = P_AproxDistance(thing->x - sx, thing->y - sy);
  // The force falls by half a unit for each unit of distance: magnitude 100 at 64 units leaves 100
  // - 32 = 68, times 256. It reaches 0 at twice the magnitude, the radius P_AddPusher sets.
  // Multiplying instead of shifting keeps negative values well defined.
  const fixed_t speed = (tmpusher->magnitude - ((dist >> FRACBITS) >> 1)) * (1 << (FRACBITS - PUSH_FACTOR - 1));
  if (speed > 0 && P_CheckSight(thing, tmpusher->source)) {
    // This angle points from the player to the source and so pulls; MT_PUSH turns it by half a
    // circle. The sum may wrap, which is right for unsigned angles.
    angle_t angle = P_PointToAngle(sx - thing->x, sy - thing->y);
    if (tmpusher->source->type == MT_PUSH) angle += ANG180;
    thing->momx += FixedMulInt(speed, FineSineTable[(angle >> ANGLETOFINESHIFT) + FINEANGLES / 4]);
    thing->momy += FixedMulInt(speed, FineSineTable[angle >> ANGLETOFINESHIFT]);
  }
  return true;
}

}  // namespace

void T_Pusher(thinker_t* thinker) {
  const pusher_t* p = reinterpret_cast<const pusher_t*>(thinker);
  sector_t* sec = &sectors[p->affectee];
  if (!(sec->special & PUSH_MASK)) return;
  if (p->type == p_push) {
    // A loaded pusher has no source if ReadPusher found no such object in the sector; it then does
    // nothing.
    if (!p->source) return;
    tmpusher = p;
    // Objects are listed in the block of their centre, so the box is widened by MAXRADIUS to reach
    // those that merely overlap it. The walk goes by distance, and players outside the affected
    // sector are pushed too.
    const int32_t xl = P_BlockColumn(p->x - p->radius - MAXRADIUS);
    const int32_t xh = P_BlockColumn(p->x + p->radius + MAXRADIUS);
    const int32_t yl = P_BlockRow(p->y - p->radius - MAXRADIUS);
    const int32_t yh = P_BlockRow(p->y + p->radius + MAXRADIUS);
    for (int32_t bx = xl; bx <= xh; bx++)
      for (int32_t by = yl; by <= yh; by++) P_BlockThingsIterator(bx, by, PIT_PushThing);
    tmpusher = nullptr;
    return;
  }
  const bool hasheight = sec->heightsec != -1;
  const fixed_t ht = hasheight ? sectors[sec->heightsec].floorheight : 0;
  ForTouching(sec, [&](mobj_t* thing) {
    if (!thing->player || (thing->flags & (MF_NOGRAVITY | MF_NOCLIP))) return;
    int32_t xspeed = 0, yspeed = 0;
    const int32_t fullx = p->x_mag, fully = p->y_mag, halfx = p->x_mag >> 1, halfy = p->y_mag >> 1;
    if (p->type == p_wind) {
      // Without a height sector, wind blows fully on players in the air and at half strength on
      // those standing. With one, the full force applies above its floor, half while the feet are
      // at or below it and the eyes are not, and none once the eyes are under.
      if (!hasheight) {
        const bool inair = thing->z > thing->floorz;
        xspeed = inair ? fullx : halfx;
        yspeed = inair ? fully : halfy;
      } else if (thing->z > ht) {
        xspeed = fullx, yspeed = fully;
      } else if (thing->player->viewz >= ht) {
        xspeed = halfx, yspeed = halfy;
      }
    } else {
      // A current acts up to the water surface if there is one, and otherwise on players standing
      // on the floor.
      const fixed_t top = hasheight ? ht : sec->floorheight;
      if (thing->z <= top) xspeed = fullx, yspeed = fully;
    }
    // A magnitude of 64 adds 64 * 512 = 32768, half a unit, in a tic. The product is used because
    // the speeds may be negative.
    thing->momx += xspeed * (1 << (FRACBITS - PUSH_FACTOR));
    thing->momy += yspeed * (1 << (FRACBITS - PUSH_FACTOR));
  });
}

void P_AddPusher(int32_t type, fixed_t dx, fixed_t dy, mobj_t* source, int32_t affectee) {
  pusher_t* p = P_NewMover<pusher_t>(T_Pusher);
  p->source = source;
  p->type = uint8_t(type);
  // Drops the fraction, so the magnitude and the distance term in PIT_PushThing are both in whole
  // units.
  p->x_mag = dx / FRACUNIT;
  p->y_mag = dy / FRACUNIT;
  p->magnitude = P_AproxDistance(p->x_mag, p->y_mag);
  if (source) {
    p->radius = p->magnitude * 2 * FRACUNIT;
    p->x = source->x;
    p->y = source->y;
  }
  p->affectee = affectee;
}

mobj_t* P_GetPushThing(int32_t sector) {
  if (sector < 0 || sector >= numsectors) return nullptr;
  for (mobj_t* thing = sectors[sector].thinglist; thing; thing = thing->snext)
    if (thing->type == MT_PUSH || thing->type == MT_PULL) return thing;
  return nullptr;
}

void P_SpawnPushers() {
  for (int32_t i = 0; i < numlines; i++) {
    const line_t* l = &lines[i];
    switch (l->special) {
      case 224: ForTaggedSectors(l, [&](int32_t s) { P_AddPusher(p_wind, l->dx, l->dy, nullptr, s); }); break;
      case 225: ForTaggedSectors(l, [&](int32_t s) { P_AddPusher(p_current, l->dx, l->dy, nullptr, s); }); break;
      case 226:
        ForTaggedSectors(l, [&](int32_t s) {
          // A tagged sector without a push or pull object gets no pusher.
          if (mobj_t* thing = P_GetPushThing(s)) P_AddPusher(p_push, l->dx, l->dy, thing, s);
        });
        break;
      default: break;
    }
  }
}

// --- saved games --------------------------------------------------------------------------------

namespace {

// The affectee of a record: a side number for wall scrollers, else a
// sector number; refused outside the map.
bool ValidAffectee(TSaveReader& in, int32_t affectee, bool side, const char* what) {
  const int32_t count = side ? numsides : numsectors;
  if (affectee >= 0 && affectee < count) return true;
  in.Fail(FormatText("%s %s %d, the %ss are 0 to %d", what, side ? "side" : "sector", affectee,
                     side ? "side" : "sector", count - 1));
  return false;
}

// Call after the record has passed its checks, since nothing is undone here. The routine is set
// after the copy, which overwrites the thinker part.
template <typename T>
thinker_t* Link(const T& record, thinkfunc_t routine) {
  T* n = P_NewRecord<T>();
  *n = record;
  n->thinker.function = routine;
  P_AddThinker(&n->thinker);
  return &n->thinker;
}

// last_height and the accumulated step are saved too: without them a loaded scroller would see a
// false height change or lose its speed. Header 12, eight words 32 and the type word 4 make 48
// bytes.
void WriteScroll(const thinker_t* t, TSaveWriter& out) {
  const scroll_t& s = *reinterpret_cast<const scroll_t*>(t);
  P_WriteThinkerHeader(t, out);
  out.Int32(s.dx), out.Int32(s.dy), out.Int32(s.affectee), out.Int32(s.control), out.Int32(s.last_height);
  out.Int32(s.vdx), out.Int32(s.vdy), out.Int32(s.accel);
  out.Byte(s.type), out.Zero(3);
}

thinker_t* ReadScroll(TSaveReader& in) {
  P_ReadThinkerHeader(in);
  scroll_t s;
  s.dx = in.Int32(), s.dy = in.Int32(), s.affectee = in.Int32(), s.control = in.Int32(), s.last_height = in.Int32();
  s.vdx = in.Int32(), s.vdy = in.Int32(), s.accel = in.Int32();
  s.type = uint8_t(in.Byte()), in.Skip(3);
  if (in.Failed()) return nullptr;
  // Must come before the affectee check, because the type decides whether the number is a side or
  // a sector.
  if (s.type > sc_carry) {
    in.Fail(FormatText("scroller type %d, the types are 0 to 3", s.type));
    return nullptr;
  }
  if (!ValidAffectee(in, s.affectee, s.type == sc_side, "scroller")) return nullptr;
  // -1 means no control sector and passes; other values index sectors in T_Scroll on each tic.
  if (s.control != -1 && !P_ValidSectorIndex(s.control)) {
    in.Fail(FormatText("scroller control sector %d, the sectors are 0 to %d", s.control, numsectors - 1));
    return nullptr;
  }
  return Link(s, T_Scroll);
}

void WriteFriction(const thinker_t* t, TSaveWriter& out) {
  const friction_t& f = *reinterpret_cast<const friction_t*>(t);
  P_WriteThinkerHeader(t, out);
  out.Int32(f.friction), out.Int32(f.movefactor), out.Int32(f.affectee);
}

thinker_t* ReadFriction(TSaveReader& in) {
  P_ReadThinkerHeader(in);
  friction_t f;
  f.friction = in.Int32(), f.movefactor = in.Int32(), f.affectee = in.Int32();
  if (in.Failed() || !ValidAffectee(in, f.affectee, false, "friction")) return nullptr;
  return Link(f, T_Friction);
}

void WritePusher(const thinker_t* t, TSaveWriter& out) {
  const pusher_t& p = *reinterpret_cast<const pusher_t*>(t);
  P_WriteThinkerHeader(t, out);
  out.Byte(p.type), out.Zero(3);
  out.Int32(0);  // the source is found again from the sector
  out.Int32(p.x_mag), out.Int32(p.y_mag), out.Int32(p.magnitude), out.Int32(p.radius), out.Int32(p.x),
      out.Int32(p.y), out.Int32(p.affectee);
}

thinker_t* ReadPusher(TSaveReader& in) {
  P_ReadThinkerHeader(in);
  pusher_t p;
  p.type = uint8_t(in.Byte()), in.Skip(3);
  // The slot of the source, written as 0 by WritePusher.
  in.Skip(4);
  p.x_mag = in.Int32(), p.y_mag = in.Int32(), p.magnitude = in.Int32(), p.radius = in.Int32(), p.x = in.Int32();
  p.y = in.Int32(), p.affectee = in.Int32();
  if (in.Failed() || !ValidAffectee(in, p.affectee, false, "pusher")) return nullptr;
  // Searches the sector's object list, so the map objects must be back in their sectors before
  // this record is read.
  p.source = P_GetPushThing(p.affectee);
  return Link(p, T_Pusher);
}

}  // namespace

// The sizes count the 12 header bytes and must match what the writers put out. These classes keep
// no active lists, so they need neither a stasis test nor a clearing routine.
void P_RegisterScrollClasses() {
  P_RegisterSpecialClass(specialclass_t{7, T_Scroll, 48, WriteScroll, ReadScroll, nullptr, nullptr});
  P_RegisterSpecialClass(specialclass_t{8, T_Friction, 24, WriteFriction, ReadFriction, nullptr, nullptr});
  P_RegisterSpecialClass(specialclass_t{9, T_Pusher, 48, WritePusher, ReadPusher, nullptr, nullptr});
}
