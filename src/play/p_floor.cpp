// The common plane step, floor movers, stairs, donuts, floor-picture changes
// and elevators.
#include "play/p_level.h"
#include "play/p_rendererhooks.h"
#include "play/p_secnode.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/sounds.h"

void P_AddMoverThinker(thinker_t* thinker) { P_AddThinker(thinker); }

// Moves one plane by a single step towards dest; floorOrCeiling 0 picks the floor, anything else
// the ceiling, and direction is -1 or 1. res_pastdest comes back when the step would go beyond
// dest, not when it lands on it. A floor at 10 going down by 2 to 8 reaches 8 with res_ok, and the
// next call, where 6 is less than 8, reports res_pastdest.
result_e T_MovePlane(sector_t* sector, fixed_t speed, fixed_t dest, bool crush, int32_t floorOrCeiling,
                     int32_t direction) {
  result_e result = res_ok;
  fixed_t& height = floorOrCeiling == 0 ? sector->floorheight : sector->ceilingheight;
  const fixed_t last = height;
  // Puts the plane at `to`; when things do not fit, back where it was.
  auto moveto = [&](fixed_t to) {
    height = to;
    // True means that something does not fit. The second call repeats the fitting with the old
    // height in place, so the things match the plane again.
    if (P_ChangeSector(sector, crush)) {
      height = last;
      P_ChangeSector(sector, crush);
      return false;
    }
    return true;
  };

  if (floorOrCeiling == 0) {
    if (direction == -1) {
      // Worked out in 64 bits, since a height near the ends of the fixed_t range would wrap in 32.
      if (int64_t(height) - speed < dest) {
        moveto(dest);
        result = res_pastdest;
      } else if (!moveto(height - speed)) {
        result = res_crushed;
      }
    } else if (direction == 1) {
      // Keeps the floor from rising through the ceiling. Only this local dest is cut; the mover's
      // own target stays and is cut afresh on the next call.
      if (dest > sector->ceilingheight) dest = sector->ceilingheight;
      if (int64_t(height) + speed > dest) {
        moveto(dest);
        result = res_pastdest;
      } else if (!moveto(height + speed)) {
        result = res_crushed;
      }
    }
  } else {
    if (direction == -1) {
      if (dest < sector->floorheight) dest = sector->floorheight;
      if (int64_t(height) - speed < dest) {
        moveto(dest);
        result = res_pastdest;
      } else {
        height = last - speed;
        // Unlike the floor, a crushing ceiling stays at the lower height and goes on squeezing;
        // only without crush is the step undone. Both cases report res_crushed.
        if (P_ChangeSector(sector, crush)) {
          if (!crush) {
            height = last;
            P_ChangeSector(sector, crush);
          }
          result = res_crushed;
        }
      }
    } else if (direction == 1) {
      if (int64_t(height) + speed > dest) {
        moveto(dest);
        result = res_pastdest;
      } else {
        // A rising ceiling only gives more room, so the answer of P_ChangeSector is not used and
        // the step is never undone.
        height = last + speed;
        P_ChangeSector(sector, crush);
      }
    }
  }
  if (result == res_ok) P_UpdateSectorSlopes(sector);
  return result;
}

// --- floors ---------------------------------------------------------------------

void P_ReleaseStairLocks(sector_t* sec) {
  // stairlock is -2 while a step is being built, -1 once it is finished but its chain is not, and
  // 0 when it is free. P_DoGenStairs sets -2 and passes over sectors whose lock is not 0.
  sec->stairlock = -1;
  auto valid = [](int32_t n) { return n >= 0 && n < numsectors; };
  // Earlier steps still being built keep the chain locked.
  int32_t guard = numsectors;
  // guard caps the walk at the number of sectors, so links that form a ring cannot keep it going
  // for ever.
  for (int32_t n = sec->prevsec; valid(n) && guard-- > 0; n = sectors[n].prevsec)
    if (sectors[n].stairlock == -2) return;
  sector_t* last = sec;
  guard = numsectors;
  for (int32_t n = sec->nextsec; valid(n) && guard-- > 0; n = sectors[n].nextsec) {
    if (sectors[n].stairlock == -2) return;
    last = &sectors[n];
  }
  // Every step from the last back to the first is free again.
  guard = numsectors;
  // With three steps, the first to arrive becomes -1 and stops at the second, still -2. The last
  // one to arrive meets only -1 in the others, and this loop then sets all three to 0.
  for (sector_t* s = last; s && guard-- > 0; s = valid(s->prevsec) ? &sectors[s->prevsec] : nullptr) s->stairlock = 0;
}

// Hooks a new mover to the sector's floordata and fills in defaults: the plain floor speed and the
// sector's own picture and specials, so a mover that is given no change writes back what was
// there. The caller still has to set direction and floordestheight.
floormove_t* P_NewFloorMover(sector_t* sec, uint8_t type) {
  floormove_t* floor = P_NewMover<floormove_t>(T_MoveFloor);
  sec->floordata = floor;
  floor->type = type;
  floor->sector = sec;
  floor->speed = FLOORSPEED;
  floor->texture = sec->floorpic;
  floor->newspecial = sec->special;
  floor->special2 = sec->special2;
  return floor;
}

void T_MoveFloor(thinker_t* thinker) {
  floormove_t* floor = reinterpret_cast<floormove_t*>(thinker);
  sector_t* sec = floor->sector;
  const result_e res = T_MovePlane(sec, floor->speed, floor->floordestheight, floor->crush != 0, 0, floor->direction);
  if (!(leveltime & 7)) P_SectorSound(sec, sfx_stnmov);
  if (res != res_pastdest) return;

  sec->floordata = nullptr;
  if ((floor->direction == 1 && floor->type == donutRaise) || (floor->direction == -1 && floor->type == lowerAndChange)) {
    sec->special = int16_t(floor->newspecial);
    sec->floorpic = floor->texture;
  }
  // SetChange picks these types. genFloorChgT carries specials of 0 and genFloorChg those of the
  // model, so both are written; genFloorChg0 carries only a picture.
  switch (floor->type) {
    case genFloorChgT:
    case genFloorChg:
      sec->special = int16_t(floor->newspecial);
      sec->special2 = floor->special2;
      sec->floorpic = floor->texture;
      break;
    case genFloorChg0: sec->floorpic = floor->texture; break;
    default: break;
  }
  P_RemoveThinker(&floor->thinker);
  // Only generalized stairs lock their sectors; the steps of P_BuildStairs are of type buildStair
  // and have no lock to release.
  if (floor->type == genBuildStair) P_ReleaseStairLocks(sec);
  P_SectorGameSound(sec, ZS_PLATSTOP);
}

namespace {


// The smallest bottom-texture height around the sector, texture number 0
// included.
fixed_t ShortestBottomAnyTexture(const sector_t* sec) {
  fixed_t minsize = 32000 * FRACUNIT;
  for (int32_t i = 0; i < sec->linecount; i++) {
    const line_t* l = sec->lines[i];
    if (!(l->flags & ML_TWOSIDED)) continue;
    for (int32_t s = 0; s < 2; s++) {
      const int32_t sn = l->sidenum[s];
      if (sn < 0 || sn >= numsides || sides[sn].bottomtexture < 0) continue;
      const fixed_t h = rendererhooks.R_TextureHeight(sides[sn].bottomtexture);
      if (h < minsize) minsize = h;
    }
  }
  return minsize;
}

}  // namespace

bool P_DoFloor(line_t* line, int32_t type) {
  bool rtn = false;
  for (int32_t secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
    sector_t* sec = &sectors[secnum];
    if (P_SectorActive(floor_special, sec)) continue;
    rtn = true;
    floormove_t* floor = P_NewFloorMover(sec, uint8_t(type));
    switch (type) {
      case lowerFloor:
        floor->direction = -1;
        floor->floordestheight = P_FindHighestFloorSurrounding(sec);
        break;
      case lowerFloorToLowest:
        floor->direction = -1;
        floor->floordestheight = P_FindLowestFloorSurrounding(sec);
        break;
      case turboLower:
        floor->direction = -1;
        floor->speed = FLOORSPEED * 4;
        floor->floordestheight = P_FindHighestFloorSurrounding(sec);
        // Stops 8 units short of the highest neighbouring floor, unless the sector is already
        // level with it: from 128 towards 0 the target is 8.
        if (floor->floordestheight != sec->floorheight) floor->floordestheight += 8 * FRACUNIT;
        break;
      case raiseFloorCrush:
      case raiseFloor: {
        floor->direction = 1;
        floor->crush = type == raiseFloorCrush;
        fixed_t dest = P_FindLowestCeilingSurrounding(sec);
        if (dest > sec->ceilingheight) dest = sec->ceilingheight;
        if (type == raiseFloorCrush) dest -= 8 * FRACUNIT;
        floor->floordestheight = dest;
        break;
      }
      case raiseFloorTurbo:
        floor->direction = 1;
        floor->speed = FLOORSPEED * 4;
        floor->floordestheight = P_FindNextHighestFloor(sec, sec->floorheight);
        break;
      case raiseFloorToNearest:
        floor->direction = 1;
        floor->floordestheight = P_FindNextHighestFloor(sec, sec->floorheight);
        break;
      case lowerFloorToNearest:
        floor->direction = -1;
        floor->floordestheight = P_FindNextLowestFloor(sec, sec->floorheight);
        break;
      case raiseFloor24:
        floor->direction = 1;
        floor->floordestheight = sec->floorheight + 24 * FRACUNIT;
        break;
      case raiseFloor512:
        floor->direction = 1;
        floor->floordestheight = sec->floorheight + 512 * FRACUNIT;
        break;
      case raiseFloor24AndChange:
        floor->direction = 1;
        floor->floordestheight = sec->floorheight + 24 * FRACUNIT;
        // These changes apply at once. The mover holds the old picture and special, but
        // T_MoveFloor does not write them back for this type.
        if (line->frontsector) {
          sec->floorpic = line->frontsector->floorpic;
          sec->special = line->frontsector->special;
          sec->special2 = line->frontsector->special2;
        }
        break;
      case raiseToTexture: {
        floor->direction = 1;
        int64_t units = int64_t(sec->floorheight >> FRACBITS) + (ShortestBottomAnyTexture(sec) >> FRACBITS);
        if (units > 32000) units = 32000;
        floor->floordestheight = fixed_t(units * FRACUNIT);
        break;
      }
      case lowerAndChange: {
        floor->direction = -1;
        floor->floordestheight = P_FindLowestFloorSurrounding(sec);
        floor->texture = sec->floorpic;
        floor->newspecial = sec->special;
        // The picture and special to take on arrival come from a neighbour whose floor is at the
        // target height; without one the sector keeps its own.
        const int32_t model = P_FindModelFloorSector(floor->floordestheight, secnum);
        if (model >= 0) {
          floor->texture = sectors[model].floorpic;
          floor->newspecial = sectors[model].special;
        }
        break;
      }
      default: break;
    }
    P_UpdateSectorSlopes(sec);
  }
  return rtn;
}

bool P_BuildStairs(line_t* line, int32_t kind) {
  const fixed_t speed = kind == 0 ? FLOORSPEED / 4 : FLOORSPEED * 4;
  const fixed_t stairsize = (kind == 0 ? 8 : 16) * FRACUNIT;
  const bool crush = kind != 0;
  bool rtn = false;
  for (int32_t secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
    sector_t* sec = &sectors[secnum];
    if (P_SectorActive(floor_special, sec)) continue;
    rtn = true;
    floormove_t* floor = P_NewFloorMover(sec, buildStair);
    floor->direction = 1;
    floor->speed = speed;
    floor->crush = crush;
    fixed_t height = sec->floorheight + stairsize;
    floor->floordestheight = height;
    const int16_t texture = sec->floorpic;
    bool more = true;
    while (more) {
      more = false;
      for (int32_t i = 0; i < sec->linecount; i++) {
        const line_t* l = sec->lines[i];
        // Only a line whose front is the current step leads on, so the way the lines are drawn
        // decides where the stairs go. The picture compared is that of the first step.
        if (!(l->flags & ML_TWOSIDED) || l->frontsector != sec) continue;
        sector_t* next = l->backsector;
        if (!next || next->floorpic != texture) continue;
        // Raised before the busy test, so a matching neighbour that is skipped still uses up a
        // step: from a first target of 8, one busy neighbour makes the next step 24 instead of 16.
        height += stairsize;
        if (P_SectorActive(floor_special, next)) continue;
        sec = next;
        // The tag search continues from the last step built, not from the sector that started the
        // chain.
        secnum = P_SectorNumber(next);
        floor = P_NewFloorMover(sec, buildStair);
        floor->direction = 1;
        floor->speed = speed;
        floor->crush = crush;
        floor->floordestheight = height;
        more = true;
        break;
      }
    }
  }
  return rtn;
}

bool P_DoDonut(line_t* line) {
  bool rtn = false;
  for (int32_t secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
    sector_t* s1 = &sectors[secnum];
    if (P_SectorActive(floor_special, s1) || s1->linecount < 1) continue;
    // s1 is the tagged middle, s2 the ring across its first line and s3 the sector beyond the
    // ring. Both moves end at the floor of s3: with s1 at 64, s2 at -16 and s3 at 0, the middle
    // sinks to 0 and the ring rises to 0.
    sector_t* s2 = P_GetNextSector(s1->lines[0], s1);
    if (!s2 || P_SectorActive(floor_special, s2)) continue;
    for (int32_t i = 0; i < s2->linecount; i++) {
      sector_t* s3 = s2->lines[i]->backsector;
      if (!s3 || s3 == s1) continue;
      rtn = true;
      floormove_t* rise = P_NewFloorMover(s2, donutRaise);
      rise->direction = 1;
      rise->speed = FLOORSPEED / 2;
      rise->texture = s3->floorpic;
      rise->newspecial = 0;
      rise->floordestheight = s3->floorheight;
      floormove_t* lower = P_NewFloorMover(s1, lowerFloor);
      lower->direction = -1;
      lower->speed = FLOORSPEED / 2;
      lower->floordestheight = s3->floorheight;
      break;
    }
  }
  return rtn;
}

bool P_ChangeTaggedFloorPics(line_t* line, int32_t kind) {
  bool rtn = false;
  for (int32_t secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
    sector_t* sec = &sectors[secnum];
    rtn = true;
    const sector_t* model = nullptr;
    if (kind == 0) {
      model = line->frontsector;
    } else {
      const int32_t m = P_FindModelFloorSector(sec->floorheight, secnum);
      model = m >= 0 ? &sectors[m] : nullptr;
    }
    if (!model) continue;
    sec->floorpic = model->floorpic;
    sec->special = model->special;
    sec->special2 = model->special2;
  }
  return rtn;
}

// --- elevators ----------------------------------------------------------------------

void T_MoveElevator(thinker_t* thinker) {
  elevator_t* elevator = reinterpret_cast<elevator_t*>(thinker);
  sector_t* sec = elevator->sector;
  result_e res;
  if (elevator->direction < 0) {
    // The plane that closes in on things goes first, here the ceiling and on the way up the floor.
    // If it is blocked, the other stays put and the gap keeps its height.
    res = T_MovePlane(sec, elevator->speed, elevator->ceilingdestheight, false, 1, elevator->direction);
    if (res == res_ok || res == res_pastdest)
      T_MovePlane(sec, elevator->speed, elevator->floordestheight, false, 0, elevator->direction);
  } else {
    res = T_MovePlane(sec, elevator->speed, elevator->floordestheight, false, 0, elevator->direction);
    if (res == res_ok || res == res_pastdest)
      T_MovePlane(sec, elevator->speed, elevator->ceilingdestheight, false, 1, elevator->direction);
  }
  if (!(leveltime & 7)) P_SectorSound(sec, sfx_stnmov);
  // One result is enough for both planes, since P_DoElevator gives them the same distance to cover
  // at the same speed.
  if (res == res_pastdest) {
    sec->floordata = nullptr;
    sec->ceilingdata = nullptr;
    P_RemoveThinker(&elevator->thinker);
    P_SectorGameSound(sec, ZS_PLATSTOP);
  }
}

bool P_DoElevator(line_t* line, int32_t type) {
  bool rtn = false;
  for (int32_t secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
    sector_t* sec = &sectors[secnum];
    if (sec->floordata || sec->ceilingdata) continue;
    rtn = true;
    elevator_t* elevator = P_NewMover<elevator_t>(T_MoveElevator);
    sec->floordata = elevator;
    sec->ceilingdata = elevator;
    elevator->type = uint8_t(type);
    elevator->sector = sec;
    elevator->speed = ELEVATORSPEED;
    switch (type) {
      case elevateDown:
        elevator->direction = -1;
        elevator->floordestheight = P_FindNextLowestFloor(sec, sec->floorheight);
        break;
      case elevateUp:
        elevator->direction = 1;
        elevator->floordestheight = P_FindNextHighestFloor(sec, sec->floorheight);
        break;
      default:
        elevator->floordestheight = line->frontsector ? line->frontsector->floorheight : sec->floorheight;
        elevator->direction = elevator->floordestheight > sec->floorheight ? 1 : -1;
        break;
    }
    // Keeps the gap: a floor going from 0 to 64 below a ceiling at 128 sends the ceiling to 192.
    elevator->ceilingdestheight = elevator->floordestheight + sec->ceilingheight - sec->floorheight;
  }
  return rtn;
}
