// Teleports: to a destination thing in a tagged sector (with fog and
// sound), silently to such a destination, and silently from line to line.
#include "play/p_telept.h"

#include <algorithm>
#include <cstdlib>

#include "Base/i_io.h"
#include "Base/tables.h"
#include "actordef/info_h.h"
#include "play/d_player.h"
#include "play/p_3dfloors.h"
#include "play/p_hooks.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_user.h"
#include "play/p_water.h"

std::vector<mobj_t*> teleportdestinations;

namespace {

constexpr int32_t sfx_teleport = 56;  // the game's sound table
constexpr fixed_t TELEPORTZOOM = 15 * FRACUNIT;
constexpr int32_t MAXNUDGES = 11;

// Crossing back from side 1 does nothing, so a thing that arrives inside a ring of teleport lines
// can walk out again.
bool Refused(const mobj_t* thing, int32_t side) { return (thing->flags & MF_MISSILE) || side == 1; }

// Cosine reads the sine table a quarter turn further on, so the table must reach a quarter past
// the full circle.
fixed_t Cosine(angle_t a) { return FineSineTable[(a >> ANGLETOFINESHIFT) + FINEANGLES / 4]; }
fixed_t Sine(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

// The momentum turned by the angle.
void TurnMomentum(mobj_t* thing, angle_t turn) {
  const fixed_t c = Cosine(turn), s = Sine(turn);
  // Both old components are saved first, since each new one needs both. A quarter turn takes (5,
  // 0) to about (0, 5).
  const fixed_t momx = thing->momx, momy = thing->momy;
  thing->momx = FixedMulInt(momx, c) - FixedMulInt(momy, s);
  thing->momy = FixedMulInt(momy, c) + FixedMulInt(momx, s);
}

// A player's view height after a silent move, without the view's own
// bounce.
void RecalcView(mobj_t* thing) {
  player_t* player = thing->player;
  // A body that names a player but is not that player's own leaves the view alone.
  if (!player || player->mo != thing) return;
  const fixed_t delta = player->deltaviewheight;
  player->deltaviewheight = 0;
  P_CalcHeight(player);
  player->deltaviewheight = delta;
}

int32_t SectorOf(const mobj_t* mo) { return P_SectorNumber(mo->subsector->sector); }

angle_t LineAngle(const line_t* line) { return P_PointToAngle(line->dx, line->dy); }

}  // namespace

void P_NoteThinkerAdded(mobj_t* mo) {
  // P_AddThinker calls this, so the object's type must be set before it joins the ring.
  if (mo->type == MT_TELEPORTMAN) teleportdestinations.push_back(mo);
}

void P_NoteThinkerRemoved(mobj_t* mo) {
  if (mo->type != MT_TELEPORTMAN) return;
  const auto it = std::find(teleportdestinations.begin(), teleportdestinations.end(), mo);
  // Erasing in place keeps the order of the rest, which decides the destination a teleport finds
  // first.
  if (it != teleportdestinations.end()) teleportdestinations.erase(it);
}

void P_ClearTeleportDestinations() { teleportdestinations.clear(); }

// Tagged sectors are tried in ascending order, and the first destination found decides: if the
// move there fails, the search ends with false and no other is tried.
bool P_Teleport(line_t* line, int32_t side, mobj_t* thing) {
  if (Refused(thing, side) || (thing->flags2_ex & MF2_EX_NOTELEPORT)) return false;
  for (int32_t s = P_FindSectorFromLineTag(line, -1); s >= 0; s = P_FindSectorFromLineTag(line, s)) {
    for (mobj_t* m : teleportdestinations) {
      if (SectorOf(m) != s) continue;
      // Read before the move, which changes them; the first fog appears at this old spot.
      const fixed_t oldx = thing->x, oldy = thing->y, oldz = thing->z, oldfloor = thing->floorz;
      if (!P_TeleportMove(thing, m->x, m->y)) return false;
      sector_t* sec = m->subsector->sector;
      const fixed_t floor3d = P_3dFloorHeightInSector(sec, m->x, m->y, m->z);
      if (floor3d != P_FloorHeight(sec, m->x, m->y)) {
        // On a 3D floor: the destination's heights, at the same height
        // above the floor.
        thing->floorz = floor3d;
        thing->ceilingz = P_3dCeilingHeightInSector(sec, m->x, m->y, m->z);
        // With z 40 over an old floor at 32 and a new floor at 96, the thing ends at 104, still 8
        // above.
        thing->z = oldz + thing->floorz - oldfloor;
      } else {
        thing->z = thing->floorz;
      }
      P_AdjustSwimming(thing);
      if (player_t* p = thing->player) {
        p->viewz = thing->z + p->viewheight;
        p->lookdir = p->lookdir16 = 0;
      }
      mobj_t* fog = P_SpawnMobj(oldx, oldy, oldz, MT_TFOG);
      P_StartGameSound(fog, sfx_teleport);
      // The second fog stands 20 map units in front of the destination; the cosine is already
      // fixed point, so a plain product is enough.
      fog = P_SpawnMobj(m->x + 20 * Cosine(m->angle), m->y + 20 * Sine(m->angle), thing->z, MT_TFOG);
      P_StartGameSound(fog, sfx_teleport);
      if (player_t* p = thing->player) {
        thing->reactiontime = TELEPORTREACTIONTIME;
        p->teleporttics = TELEPORTZOOM;
      }
      thing->angle = m->angle;
      thing->momx = thing->momy = thing->momz = 0;
      return true;
    }
  }
  return false;
}

bool P_SilentTeleport(line_t* line, int32_t side, mobj_t* thing) {
  if (Refused(thing, side)) return false;
  int32_t position = -1;
  for (int32_t s = P_FindNextTaggedSector(line, &position); s >= 0; s = P_FindNextTaggedSector(line, &position)) {
    for (mobj_t* m : teleportdestinations) {
      if (SectorOf(m) != s) continue;
      const angle_t turn = LineAngle(line) - m->angle + ANG90;
      // Measured before the move, while floorz still belongs to the old place.
      const fixed_t above = thing->z - thing->floorz;
      if (!P_TeleportMove(thing, m->x, m->y)) return false;
      thing->angle += turn;
      thing->z = above + thing->floorz;
      TurnMomentum(thing, turn);
      RecalcView(thing);
      return true;
    }
  }
  return false;
}

// Uses the first tagged line that has two sides and is not the source itself. The crossing point
// is carried over as a fraction of the line's length, so the lines may differ in length. A failed
// move ends the search.
bool P_LineToLineTeleport(line_t* line, int32_t side, mobj_t* thing, bool reversed) {
  if (Refused(thing, side)) return false;
  // A line without length would make the fraction below divide by zero. The warning appears once
  // per program run, not once per line.
  if (line->dx == 0 && line->dy == 0) {
    static bool warned = false;
    if (!warned) {
      warned = true;
      I_Warning("P_LineToLineTeleport(): line %d has no length; nothing teleports from it\r\n", P_LineNumber(line));
    }
    return false;
  }
  int32_t position = -1;
  for (int32_t i = P_FindNextTaggedLine(line, &position); i >= 0; i = P_FindNextTaggedLine(line, &position)) {
    line_t* l = &lines[i];
    if (l == line || !l->backsector) continue;
    // Where along the source line the thing crossed, 0 at its start.
    fixed_t along = std::abs(line->dx) > std::abs(line->dy) ? FixedDivInt(thing->x - line->v1->x, line->dx)
                                                           : FixedDivInt(thing->y - line->v1->y, line->dy);
    // Unreversed, the thing leaves from the exit line's front, so parallel lines of the same
    // direction turn it by 180 degrees; reversed, they do not turn it.
    angle_t turn = LineAngle(l) - LineAngle(line);
    if (reversed)
      along = FRACUNIT - along;
    else
      turn -= ANG180;
    // Counted back from the end vertex. On an exit line from x 0 to 128, a crossing at 0.25 comes
    // out at 96, or at 32 when reversed.
    fixed_t x = l->v2->x - FixedMulInt(along, l->dx);
    fixed_t y = l->v2->y - FixedMulInt(along, l->dy);
    // Step down onto the back side when the back floor is higher.
    const bool stepdown = l->frontsector->floorheight < l->backsector->floorheight;
    // The side the exit point must lie on: the back when reversed, or when a player's own body
    // steps onto a higher back floor.
    const int32_t wanted = reversed || (thing->player && thing->player->mo == thing && stepdown) ? 1 : 0;
    // Rounding can leave the point on the wrong side, so it is shifted by the smallest fixed-point
    // step across the line's longer axis, at most 11 times. The move goes ahead even if the side
    // still differs.
    for (int32_t n = 0; n < MAXNUDGES && P_PointOnLineSide(x, y, l) != wanted; n++) {
      if (std::abs(l->dx) > std::abs(l->dy))
        y -= ((l->dx < 0) != (wanted == 1)) ? -1 : 1;
      else
        x += ((l->dy < 0) != (wanted == 1)) ? -1 : 1;
    }
    const fixed_t above = thing->z - thing->floorz;
    if (!P_TeleportMove(thing, x, y)) return false;
    // This picks the higher of the two floors: with floors at 0 and 24, a thing 8 above its old
    // floor arrives at 32.
    const sector_t* exit = stepdown ? l->backsector : l->frontsector;
    thing->z = above + exit->floorheight;
    thing->angle += turn;
    TurnMomentum(thing, turn);
    RecalcView(thing);
    return true;
  }
  return false;
}
