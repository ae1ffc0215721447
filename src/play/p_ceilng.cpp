// Ceiling movers and the table of active ceilings.
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "play/p_level.h"
#include "play/p_slopes.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/sounds.h"

// A null slot is free. A stopped ceiling keeps its slot so that it can be restarted by tag;
// removal has to clear the slot, or a later search would read a ceiling that is gone.
ceiling_t* activeceilings[MAXCEILINGS];

namespace {

constexpr fixed_t CRUSHSLOWSPEED = FRACUNIT / 8;

// The generalized ceilings apply their change on arrival.
void ApplyChange(ceiling_t* c) {
  sector_t* sec = c->sector;
  switch (c->type) {
    case genCeilingChgT:
    case genCeilingChg:
      sec->special = int16_t(c->newspecial);
      sec->special2 = c->special2;
      sec->ceilingpic = c->texture;
      break;
    case genCeilingChg0: sec->ceilingpic = c->texture; break;
    default: break;
  }
}

}  // namespace

// Direction 1 rises, -1 falls, and 0 is a stopped ceiling that the switch passes over. The cast
// needs thinker to sit at the very start of ceiling_t. Crushers turn round at both ends; types
// with a single goal end there through P_RemoveActiveCeiling, after which c is not read again.
void T_MoveCeiling(thinker_t* thinker) {
  ceiling_t* c = reinterpret_cast<ceiling_t*>(thinker);
  sector_t* sec = c->sector;
  const bool silent = c->type == silentCrushAndRaise || c->type == genSilentCrusher;
  switch (c->direction) {
    case 1: {
      const result_e res = T_MovePlane(sec, c->speed, c->topheight, false, 1, 1);
      if (!(leveltime & 7) && !silent) P_SectorSound(sec, sfx_stnmov);
      if (res != res_pastdest) break;
      switch (c->type) {
        case raiseToHighest:
        case genCeiling:
          P_RemoveActiveCeiling(c);
          break;
        case genCeilingChg0:
        case genCeilingChgT:
        case genCeilingChg:
          ApplyChange(c);
          P_RemoveActiveCeiling(c);
          break;
        case silentCrushAndRaise:
          P_SectorGameSound(sec, ZS_PLATSTOP);
          c->direction = -1;
          break;
        case crushAndRaise:
        case fastCrushAndRaise:
        case genCrusher:
        case genSilentCrusher:
          c->direction = -1;
          break;
        default: break;
      }
      break;
    }
    case -1: {
      const result_e res = T_MovePlane(sec, c->speed, c->bottomheight, c->crush != 0, 1, -1);
      if (!(leveltime & 7) && !silent) P_SectorSound(sec, sfx_stnmov);
      if (res == res_pastdest) {
        switch (c->type) {
          case genCrusher:
          case genSilentCrusher:
            // Undoes the slowdown from crushing before the rise. With oldspeed at 2 * CEILSPEED
            // the crusher was slowed and gets its speed back; at 3 * CEILSPEED it was never
            // slowed, so nothing is restored.
            if (c->oldspeed < 3 * CEILSPEED) c->speed = c->oldspeed;
            c->direction = 1;
            break;
          case silentCrushAndRaise:
            P_SectorGameSound(sec, ZS_PLATSTOP);
            c->speed = CEILSPEED;
            c->direction = 1;
            break;
          case crushAndRaise:
            c->speed = CEILSPEED;
            c->direction = 1;
            break;
          // Has no speed to restore, because the crushed case below leaves this type at full
          // speed.
          case fastCrushAndRaise: c->direction = 1; break;
          case genCeilingChg0:
          case genCeilingChgT:
          case genCeilingChg:
            ApplyChange(c);
            P_RemoveActiveCeiling(c);
            break;
          case lowerAndCrush:
          case lowerToFloor:
          case lowerToLowest:
          case lowerToMaxFloor:
          case genCeiling:
            P_RemoveActiveCeiling(c);
            break;
          default: break;
        }
      } else if (res == res_crushed) {
        switch (c->type) {
          case silentCrushAndRaise:
          case crushAndRaise:
          case lowerAndCrush:
            c->speed = CRUSHSLOWSPEED;
            break;
          case genCrusher:
          case genSilentCrusher:
            if (c->oldspeed < 3 * CEILSPEED) c->speed = CRUSHSLOWSPEED;
            break;
          default: break;
        }
      }
      break;
    }
    default: break;
  }
}

// True when a stopped crusher was restarted or at least one new ceiling was made. Restarting
// covers just the three crusher types; those ceilings still hold their sector's ceilingdata, which
// stopping does not clear.
bool P_DoCeiling(line_t* line, int32_t type) {
  bool rtn = false;
  if (type == crushAndRaise || type == fastCrushAndRaise || type == silentCrushAndRaise)
    rtn = P_ReactivateStoppedCeilings(line);
  for (int32_t secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
    sector_t* sec = &sectors[secnum];
    if (P_SectorActive(ceiling_special, sec)) continue;
    rtn = true;
    ceiling_t* c = P_NewMover<ceiling_t>(T_MoveCeiling);
    sec->ceilingdata = c;
    c->sector = sec;
    c->type = uint8_t(type);
    c->speed = CEILSPEED;
    c->texture = sec->ceilingpic;
    c->newspecial = sec->special;
    c->special2 = sec->special2;
    switch (type) {
      case fastCrushAndRaise:
      case crushAndRaise:
      case silentCrushAndRaise:
        c->crush = true;
        c->topheight = sec->ceilingheight;
        // Heights are taken once, at the start. With the floor at 0 and the ceiling at 128 the
        // crusher travels between 128 and 8, whatever the floor does later.
        c->bottomheight = sec->floorheight + 8 * FRACUNIT;
        c->direction = -1;
        if (type == fastCrushAndRaise) c->speed = CEILSPEED * 2;
        break;
      case lowerAndCrush:
        c->bottomheight = sec->floorheight + 8 * FRACUNIT;
        c->direction = -1;
        break;
      case lowerToFloor:
        c->bottomheight = sec->floorheight;
        c->direction = -1;
        break;
      case raiseToHighest:
        c->topheight = P_FindHighestCeilingSurrounding(sec);
        c->direction = 1;
        break;
      case lowerToLowest:
        c->bottomheight = P_FindLowestCeilingSurrounding(sec);
        c->direction = -1;
        break;
      case lowerToMaxFloor:
        c->bottomheight = P_FindHighestFloorSurrounding(sec);
        c->direction = -1;
        break;
      default: break;
    }
    c->tag = sec->tag;
    P_AddActiveCeiling(c);
    P_UpdateSectorSlopes(sec);
  }
  return rtn;
}

void P_AddActiveCeiling(ceiling_t* c) {
  for (ceiling_t*& slot : activeceilings)
    if (!slot) {
      slot = c;
      return;
    }
  // The ceiling is already a running thinker here, so with a full table it still moves and ends as
  // usual, but cannot be stopped or restarted by tag.
  I_Warning(FormatText("P_AddActiveCeiling(): Can not add ceiling, limit %d reached\r\n", MAXCEILINGS));
}

// Expects a real ceiling: null would match a free slot.
bool P_IsActiveCeiling(const ceiling_t* c) {
  for (const ceiling_t* slot : activeceilings)
    if (slot == c) return true;
  return false;
}

void P_RemoveActiveCeiling(ceiling_t* c) {
  // A ceiling that found no slot finishes the same way.
  c->sector->ceilingdata = nullptr;
  // The sector is reached through c before the thinker goes; afterwards c serves only as a value
  // to find its slot.
  P_RemoveThinker(&c->thinker);
  for (ceiling_t*& slot : activeceilings)
    if (slot == c) {
      slot = nullptr;
      break;
    }
}

bool P_ReactivateStoppedCeilings(const line_t* line) {
  bool rtn = false;
  for (ceiling_t* c : activeceilings)
    if (c && c->tag == line->tag && c->direction == 0) {
      // A ceiling stopped while falling has olddirection -1 and falls on. The stop left its speed
      // and goals untouched.
      c->direction = c->olddirection;
      c->thinker.function = T_MoveCeiling;
      rtn = true;
    }
  return rtn;
}

bool P_StopActiveCeilings(const line_t* line) {
  bool rtn = false;
  for (ceiling_t* c : activeceilings)
    if (c && c->tag == line->tag && c->direction != 0) {
      // Saved before direction is zeroed. The test for a nonzero direction keeps a second stop
      // from overwriting it with 0, which would leave the ceiling stuck after a restart.
      c->olddirection = c->direction;
      c->thinker.function = nullptr;
      c->direction = 0;
      rtn = true;
    }
  return rtn;
}

// Thinkers and the sectors' ceilingdata stay as they are, so a ceiling still running would move on
// but no longer answer to its tag.
void P_ClearActiveCeilings() {
  for (ceiling_t*& slot : activeceilings) slot = nullptr;
}
