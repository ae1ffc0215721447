// Generalized line specials: floors, ceilings, doors, locked doors, lifts,
// stairs and crushers described by the bit fields of the special.
#include "Base/m_rnd.h"
#include "play/p_level.h"
#include "play/p_setup.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_tick.h"

namespace {

constexpr fixed_t MAXHEIGHT = 32000 * FRACUNIT;

// Unsigned, so that shifting the bit fields down never drags copies of the top bit along.
uint16_t Special(const line_t* line) { return uint16_t(line->special); }
// The trigger code sits in the low three bits; 6 and 7 are the push triggers.
bool IsPushTrigger(const line_t* line) { return (Special(line) & 6) == 6; }

// Calls start for each sector the line works on that has no mover of the
// kind: its back sector with a push trigger, else every tagged sector.
template <typename Start>
bool ForEachGenSector(line_t* line, int32_t kind, Start start) {
  if (IsPushTrigger(line)) {
    sector_t* sec = line->backsector;
    if (!sec || P_SectorActive(kind, sec)) return false;
    start(sec, P_SectorNumber(sec));
    return true;
  }
  bool rtn = false;
  for (int32_t secnum = -1; P_FindNextTaggedSector(line, &secnum) >= 0;) {
    sector_t* sec = &sectors[secnum];
    if (P_SectorActive(kind, sec)) continue;
    start(sec, secnum);
    rtn = true;
  }
  return rtn;
}

// Takes 64 bits, so a sum beyond the fixed_t range is cut here and does not wrap first.
fixed_t Clamp32000(int64_t h) { return fixed_t(h > MAXHEIGHT ? MAXHEIGHT : h < -MAXHEIGHT ? -MAXHEIGHT : h); }

// Whole units of the height, plus or minus the texture height.
fixed_t TextureTarget(fixed_t height, int32_t dir, fixed_t texture) {
  // The shift drops the fraction of the height downwards: 64.5 units, direction -1 and a texture
  // of 128 give 64 - 128 = -64.
  return Clamp32000(int64_t(height >> FRACBITS) * FRACUNIT + int64_t(dir) * texture);
}

// The fields shared by generalized floors and ceilings.
struct planebits_t {
  // From the top: bit 12 crush, 11-10 change, 9-7 target, 6 direction, 5 model, 4-3 speed; the low
  // three bits are the trigger. The value 0x60C8 reads as target 1, direction 1 and speed shift 1,
  // with no crush, change or model.
  bool crush;
  int32_t change, target, dir;
  bool model;
  int32_t speedshift;
  explicit planebits_t(uint16_t s)
      : crush((s >> 12) & 1),
        change((s >> 10) & 3),
        target((s >> 7) & 7),
        dir(((s >> 6) & 1) ? 1 : -1),
        model((s >> 5) & 1),
        speedshift((s >> 3) & 3) {}
};

// Where a change comes from: the line's front sector, or (the model bit) the
// sector across a two-sided line whose ceiling (byceiling) or floor is at
// the destination; nil when there is none.
const sector_t* ChangeSource(const line_t* line, bool model, bool byceiling, fixed_t dest, int32_t secnum) {
  if (!model) return line->frontsector;
  const int32_t m = byceiling ? P_FindModelCeilingSector(dest, secnum) : P_FindModelFloorSector(dest, secnum);
  return m >= 0 ? &sectors[m] : nullptr;
}

// The change a floor or ceiling mover makes on arrival: 1 the picture and
// special 0, 2 the picture only, 3 the picture and the model's specials.
template <typename Mover>
void SetChange(Mover* m, int32_t change, int16_t pic, const sector_t& from, uint8_t zerotype, uint8_t pictype,
               uint8_t fulltype) {
  // The picture comes apart from the sector because a floor takes the floor picture and a ceiling
  // the ceiling picture.
  m->texture = pic;
  switch (change) {
    case 1:
      m->newspecial = 0;
      m->special2 = 0;
      m->type = zerotype;
      break;
    case 2: m->type = pictype; break;
    default:
      m->newspecial = from.special;
      m->special2 = from.special2;
      m->type = fulltype;
      break;
  }
}

}  // namespace

bool P_DoGenFloor(line_t* line) {
  const planebits_t b(Special(line));
  // The names bind by position, so they must follow the order of the members of planebits_t; the
  // same holds in P_DoGenCeiling.
  const auto [crush, change, target, dir, model, speedshift] = b;
  // Shifts of 0 to 3 give 1, 2, 4 or 8 times the plain speed.
  const fixed_t speed = FLOORSPEED << speedshift;
  return ForEachGenSector(line, floor_special, [&](sector_t* sec, int32_t secnum) {
    floormove_t* floor = P_NewFloorMover(sec, genFloor);
    floor->crush = crush;
    floor->direction = dir;
    floor->speed = speed;
    fixed_t dest = sec->floorheight;
    switch (target) {
      case 0: dest = P_FindHighestFloorSurrounding(sec); break;
      case 1: dest = P_FindLowestFloorSurrounding(sec); break;
      case 2:
        dest = dir == 1 ? P_FindNextHighestFloor(sec, sec->floorheight) : P_FindNextLowestFloor(sec, sec->floorheight);
        break;
      case 3: dest = P_FindLowestCeilingSurrounding(sec); break;
      case 4: dest = sec->ceilingheight; break;
      case 5: dest = TextureTarget(sec->floorheight, dir, P_ShortestLowerTextureAround(secnum)); break;
      case 6: dest = Clamp32000(int64_t(sec->floorheight) + dir * 24 * FRACUNIT); break;
      default: dest = Clamp32000(int64_t(sec->floorheight) + dir * 32 * FRACUNIT); break;
    }
    floor->floordestheight = dest;
    if (change) {
      // Targets 3 and 4 end at a ceiling height, so the model is then sought among ceilings.
      const sector_t* from = ChangeSource(line, model, target == 3 || target == 4, dest, secnum);
      // Without a source the mover stays genFloor and changes nothing on arrival.
      if (from) SetChange(floor, change, from->floorpic, *from, genFloorChgT, genFloorChg0, genFloorChg);
    }
    P_UpdateSectorSlopes(sec);
  });
}

bool P_DoGenCeiling(line_t* line) {
  const planebits_t b(Special(line));
  const auto [crush, change, target, dir, model, speedshift] = b;
  const fixed_t speed = CEILSPEED << speedshift;
  return ForEachGenSector(line, ceiling_special, [&](sector_t* sec, int32_t secnum) {
    // Sets by hand the same kind of defaults that P_NewFloorMover gives a floor; the sector's own
    // picture and specials stand unless SetChange replaces them.
    ceiling_t* c = P_NewMover<ceiling_t>(T_MoveCeiling);
    sec->ceilingdata = c;
    c->type = genCeiling;
    c->crush = crush;
    c->direction = dir;
    c->sector = sec;
    c->texture = sec->ceilingpic;
    c->newspecial = sec->special;
    c->special2 = sec->special2;
    c->tag = sec->tag;
    c->speed = speed;
    fixed_t dest = sec->ceilingheight;
    switch (target) {
      case 0: dest = P_FindHighestCeilingSurrounding(sec); break;
      case 1: dest = P_FindLowestCeilingSurrounding(sec); break;
      case 2:
        dest = dir == 1 ? P_FindNextHighestCeiling(sec, sec->ceilingheight)
                        : P_FindNextLowestCeiling(sec, sec->ceilingheight);
        break;
      case 3: dest = P_FindHighestFloorSurrounding(sec); break;
      case 4: dest = sec->floorheight; break;
      case 5: dest = TextureTarget(sec->ceilingheight, dir, P_ShortestUpperTextureAround(secnum)); break;
      case 6: dest = Clamp32000(int64_t(sec->ceilingheight) + dir * 24 * FRACUNIT); break;
      default: dest = Clamp32000(int64_t(sec->ceilingheight) + dir * 32 * FRACUNIT); break;
    }
    if (dir == 1)
      c->topheight = dest;
    else
      c->bottomheight = dest;
    if (change) {
      // The reverse of the floor case: targets 3 and 4 are floor heights here, so only the others
      // are sought among ceilings.
      const sector_t* from = ChangeSource(line, model, !(target == 3 || target == 4), dest, secnum);
      if (from) SetChange(c, change, from->ceilingpic, *from, genCeilingChgT, genCeilingChg0, genCeilingChg);
    }
    P_AddActiveCeiling(c);
    P_UpdateSectorSlopes(sec);
  });
}

bool P_DoGenDoor(line_t* line) {
  const uint16_t s = Special(line);
  static const int32_t delays[4] = {35, 150, 300, 1050};
  const int32_t speedcode = (s >> 3) & 3;
  const fixed_t speed = VDOORSPEED << speedcode;
  // Speed codes 2 and 3 select the blaze types, at four and eight times VDOORSPEED.
  const bool fast = speedcode >= 2;
  const int32_t kind = (s >> 5) & 3;
  const int32_t delay = delays[(s >> 8) & 3];
  return ForEachGenSector(line, ceiling_special, [&](sector_t* sec, int32_t) {
    vldoor_t* door = P_NewMover<vldoor_t>(T_VerticalDoor);
    sec->ceilingdata = door;
    door->sector = sec;
    door->topwait = delay;
    door->speed = speed;
    door->line = line;
    switch (kind) {
      case 0:
      case 1:
        door->type = kind == 0 ? (fast ? genBlazeRaise : genRaise) : (fast ? genBlazeOpen : genOpen);
        door->topheight = P_DoorOpenHeight(sec);
        door->direction = 1;
        // No sound when the door already stands at its open height.
        if (door->topheight != sec->ceilingheight) P_SectorGameSound(sec, ZS_BLAZEOPEN);
        break;
      case 2:
        door->type = fast ? genBlazeCdO : genCdO;
        // Kind 2 records the present height as its top; the last kind below uses the computed open
        // height.
        door->topheight = sec->ceilingheight;
        door->direction = -1;
        P_SectorGameSound(sec, ZS_DOORCLOSE);
        break;
      default:
        door->type = fast ? genBlazeClose : genClose;
        door->topheight = P_DoorOpenHeight(sec);
        door->direction = -1;
        P_SectorGameSound(sec, ZS_DOORCLOSE);
        break;
    }
  });
}

// Reads only the speed and stay bits; the key is not tested here, so that must be settled before
// the call. The door goes up, with VDOORWAIT as its wait.
bool P_DoGenLockedDoor(line_t* line) {
  const uint16_t s = Special(line);
  const int32_t speedcode = (s >> 3) & 3;
  const bool fast = speedcode >= 2;
  const bool stay = (s >> 5) & 1;
  return ForEachGenSector(line, ceiling_special, [&](sector_t* sec, int32_t) {
    vldoor_t* door = P_NewMover<vldoor_t>(T_VerticalDoor);
    sec->ceilingdata = door;
    door->sector = sec;
    door->topwait = VDOORWAIT;
    door->speed = VDOORSPEED << speedcode;
    door->line = line;
    door->topheight = P_DoorOpenHeight(sec);
    door->direction = 1;
    door->type = stay ? (fast ? genBlazeOpen : genOpen) : (fast ? genBlazeRaise : genRaise);
    P_SectorGameSound(sec, fast ? ZS_BLAZEOPEN : ZS_DOOROPEN);
  });
}

bool P_DoGenLift(line_t* line) {
  const uint16_t s = Special(line);
  static const int32_t delays[4] = {35, 105, 175, 350};
  // Bits 9-8 hold the target, 7-6 the wait and 4-3 the speed, which comes to 2, 4, 8 or 16 units.
  const int32_t target = (s >> 8) & 3;
  const int32_t delay = delays[(s >> 6) & 3];
  const fixed_t speed = (2 * FRACUNIT) << ((s >> 3) & 3);
  // Target 3 is the perpetual lift: stopped ones with this tag are set going again before new ones
  // are started.
  if (target == 3) P_ReactivateStoppedPlats(line->tag);
  return ForEachGenSector(line, floor_special, [&](sector_t* sec, int32_t) {
    plat_t* plat = P_NewMover<plat_t>(T_PlatRaise);
    sec->floordata = plat;
    plat->sector = sec;
    plat->tag = line->tag;
    plat->type = genLift;
    plat->high = sec->floorheight;
    plat->status = plat_down;
    switch (target) {
      case 0:
        plat->low = P_FindLowestFloorSurrounding(sec);
        // The low stop is never above the present floor, so the first trip down cannot turn into a
        // rise.
        if (plat->low > sec->floorheight) plat->low = sec->floorheight;
        break;
      case 1: plat->low = P_FindNextLowestFloor(sec, sec->floorheight); break;
      case 2:
        plat->low = P_FindLowestCeilingSurrounding(sec);
        if (plat->low > sec->floorheight) plat->low = sec->floorheight;
        break;
      default:
        plat->type = genPerpetual;
        plat->low = P_FindLowestFloorSurrounding(sec);
        if (plat->low > sec->floorheight) plat->low = sec->floorheight;
        plat->high = P_FindHighestFloorSurrounding(sec);
        // Likewise the upper stop is never below the present floor, which so lies between the two.
        if (plat->high < sec->floorheight) plat->high = sec->floorheight;
        // Starts with status 0 or 1 at random, so perpetual lifts started together need not run in
        // step.
        plat->status = uint8_t(P_Random2() & 1);
        break;
    }
    plat->speed = speed;
    plat->wait = delay;
    P_SectorGameSound(sec, ZS_PLATSTART);
    P_AddActivePlat(plat);
  });
}

bool P_DoGenStairs(line_t* line) {
  const uint16_t s = Special(line);
  static const fixed_t speeds[4] = {FRACUNIT / 4, FRACUNIT / 2, 2 * FRACUNIT, 4 * FRACUNIT};
  static const int32_t steps[4] = {4, 8, 16, 24};
  const fixed_t speed = speeds[(s >> 3) & 3];
  const int32_t dir = ((s >> 8) & 1) ? 1 : -1;
  // Signed by the direction: step code 1 going down gives -8 units.
  const fixed_t stairsize = dir * steps[(s >> 6) & 3] * FRACUNIT;
  const bool anytexture = (s >> 9) & 1;
  const bool manual = IsPushTrigger(line);
  const bool classicdemo = levelsetuphooks.classicdemoplayback && levelsetuphooks.classicdemoplayback();
  bool rtn = false;

  auto newstep = [&](sector_t* sec, fixed_t height) {
    floormove_t* floor = P_NewFloorMover(sec, genBuildStair);
    floor->direction = dir;
    floor->speed = speed;
    floor->floordestheight = height;
  };

  auto chain = [&](sector_t* sec) {
    fixed_t height = Clamp32000(int64_t(sec->floorheight) + stairsize);
    newstep(sec, height);
    const int16_t texture = sec->floorpic;
    // Marks the step as being built and starts a fresh chain. The links let P_ReleaseStairLocks,
    // called from T_MoveFloor when a step arrives, free all the steps together after the last one
    // is done.
    sec->stairlock = -2;
    sec->nextsec = -1;
    sec->prevsec = -1;
    bool more = true;
    while (more) {
      more = false;
      for (int32_t i = 0; i < sec->linecount; i++) {
        const line_t* l = sec->lines[i];
        if (!l->backsector || l->frontsector != sec) continue;
        sector_t* next = l->backsector;
        if (!anytexture && next->floorpic != texture) continue;
        // Only the place of this addition differs. In a classic demo each matching neighbour
        // counts, even one that is skipped below; otherwise only a step that is built counts. From
        // a first target of 8 with steps of 8, one busy neighbour puts the next step at 24 or at
        // 16.
        if (classicdemo) height = Clamp32000(int64_t(height) + stairsize);
        // The lock also keeps the chain from running back into its own steps, so the loop ends.
        if (P_SectorActive(floor_special, next) || next->stairlock) continue;
        if (!classicdemo) height = Clamp32000(int64_t(height) + stairsize);
        sec->nextsec = P_SectorNumber(next);
        next->prevsec = P_SectorNumber(sec);
        next->nextsec = -1;
        next->stairlock = -2;
        sec = next;
        newstep(sec, height);
        more = true;
        break;
      }
    }
  };

  if (manual) {
    // A push trigger returns before the direction bit is flipped.
    sector_t* sec = line->backsector;
    if (!sec || P_SectorActive(floor_special, sec) || sec->stairlock) return false;
    chain(sec);
    return true;
  }
  for (int32_t secnum = -1; P_FindNextTaggedSector(line, &secnum) >= 0;) {
    sector_t* sec = &sectors[secnum];
    if (P_SectorActive(floor_special, sec) || sec->stairlock) continue;
    rtn = true;
    chain(sec);
  }
  // Flips the direction bit so that the next use builds the other way: 0x3108 becomes 0x3008. Left
  // alone when no step was started.
  if (rtn) line->special = int16_t(s ^ 0x100);
  return rtn;
}

bool P_DoGenCrusher(line_t* line) {
  const uint16_t s = Special(line);
  const fixed_t speed = CEILSPEED << ((s >> 3) & 3);
  const bool silent = (s >> 6) & 1;
  bool rtn = P_ReactivateStoppedCeilings(line);
  // This form always makes the call; with || a reactivated crusher would keep new ones from
  // starting.
  rtn |= ForEachGenSector(line, ceiling_special, [&](sector_t* sec, int32_t) {
    ceiling_t* c = P_NewMover<ceiling_t>(T_MoveCeiling);
    sec->ceilingdata = c;
    c->crush = true;
    c->direction = -1;
    c->sector = sec;
    c->texture = sec->ceilingpic;
    c->newspecial = sec->special;
    c->special2 = sec->special2;
    c->tag = sec->tag;
    c->type = silent ? genSilentCrusher : genCrusher;
    // Runs between the present ceiling and 8 units above the floor: with heights of 128 and 0,
    // from 128 down to 8.
    c->topheight = sec->ceilingheight;
    c->bottomheight = sec->floorheight + 8 * FRACUNIT;
    c->speed = speed;
    c->oldspeed = speed;
    P_AddActiveCeiling(c);
    P_UpdateSectorSlopes(sec);
  });
  return rtn;
}
