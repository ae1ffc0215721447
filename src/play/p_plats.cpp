// Platforms (lifts) and the table of active platforms.
#include "Base/i_io.h"
#include "Base/m_rnd.h"
#include "Base/i_system.h"
#include "play/p_level.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/sounds.h"

// Slots may be null: a removed platform leaves a hole that P_AddActivePlat fills again, so each
// walk over the table tests the pointer first.
std::vector<plat_t*> activeplats;

namespace {

// An end reached: the toggle platform rests in stasis, the others wait there
// with the stop sound. True when the platform waits.
bool ArriveAtEnd(plat_t* plat) {
  if (plat->type == toggleUpDn) {
    plat->oldstatus = plat->status;
    plat->status = plat_in_stasis;
    return false;
  }
  plat->count = plat->wait;
  plat->status = plat_waiting;
  P_SectorGameSound(plat->sector, ZS_PLATSTOP);
  return true;
}

}  // namespace

// Runs one tic of a platform. The cast needs the thinker to be the first member of plat_t. In
// stasis the switch does nothing, which is how a toggle platform rests with its thinker still set.
void T_PlatRaise(thinker_t* thinker) {
  plat_t* plat = reinterpret_cast<plat_t*>(thinker);
  sector_t* sec = plat->sector;
  switch (plat->status) {
    case plat_up: {
      const result_e res = T_MovePlane(sec, plat->speed, plat->high, plat->crush != 0, 0, 1);
      if ((plat->type == raiseAndChange || plat->type == raiseToNearestAndChange) && !(leveltime & 7))
        P_SectorSound(sec, sfx_stnmov);
      // Blocked by something it may not crush, the platform turns back down at once without
      // waiting.
      if (res == res_crushed && !plat->crush) {
        plat->count = plat->wait;
        plat->status = plat_down;
        P_SectorGameSound(sec, ZS_PLATSTART);
      } else if (res == res_pastdest && ArriveAtEnd(plat)) {
        switch (plat->type) {
          case downWaitUpStay:
          case raiseAndChange:
          case raiseToNearestAndChange:
          case blazeDWUS:
          case genLift:
            P_RemoveActivePlat(plat);
            break;
          default: break;
        }
      }
      break;
    }
    case plat_down: {
      const result_e res = T_MovePlane(sec, plat->speed, plat->low, false, 0, -1);
      // These two types start upward, so they come down only after a blocked rise, and end back at
      // their starting height.
      if (res == res_pastdest && ArriveAtEnd(plat) &&
          (plat->type == raiseAndChange || plat->type == raiseToNearestAndChange))
        P_RemoveActivePlat(plat);
      break;
    }
    case plat_waiting:
      // The count drops before the test: 1 ends the wait on this tic, while 0 would go negative
      // and miss it.
      if (!--plat->count) {
        // The comparison is exact, so any floor height other than low sends the platform down.
        plat->status = sec->floorheight == plat->low ? plat_up : plat_down;
        P_SectorGameSound(sec, ZS_PLATSTART);
      }
      break;
    default: break;
  }
}

// Starts a platform in each tagged sector whose floor is free. The result is true when one was
// created, and for toggleUpDn even when none was.
bool P_DoPlat(line_t* line, int32_t type, int32_t amount) {
  bool rtn = false;
  if (type == toggleUpDn) {
    P_ReactivateStoppedPlats(line->tag);
    rtn = true;
  } else if (type == perpetualRaise) {
    P_ReactivateStoppedPlats(line->tag);
  }
  for (int32_t secnum = -1; P_FindNextTaggedSector(line, &secnum) >= 0;) {
    sector_t* sec = &sectors[secnum];
    // A second mover here would overwrite the floordata of the one already at work, including a
    // platform just woken above.
    if (P_SectorActive(floor_special, sec)) continue;
    rtn = true;
    plat_t* plat = P_NewMover<plat_t>(T_PlatRaise);
    plat->type = uint8_t(type);
    plat->sector = sec;
    sec->floordata = plat;
    plat->tag = line->tag;
    // Both ends default to the present height, so a type that sets one end returns to the start at
    // the other.
    plat->low = sec->floorheight;
    plat->high = sec->floorheight;
    switch (type) {
      case raiseToNearestAndChange:
        plat->speed = PLATSPEED / 2;
        if (line->frontsector) sec->floorpic = line->frontsector->floorpic;
        plat->high = P_FindNextHighestFloor(sec, sec->floorheight);
        plat->status = plat_up;
        sec->special = 0;
        sec->special2 = 0;
        P_SectorSound(sec, sfx_stnmov);
        break;
      case raiseAndChange:
        plat->speed = PLATSPEED / 2;
        if (line->frontsector) sec->floorpic = line->frontsector->floorpic;
        // The amount is in whole map units: 24 puts the top 24 * FRACUNIT above the present floor.
        plat->high = sec->floorheight + amount * FRACUNIT;
        plat->status = plat_up;
        P_SectorSound(sec, sfx_stnmov);
        break;
      case downWaitUpStay:
      case blazeDWUS:
        plat->speed = type == blazeDWUS ? PLATSPEED * 8 : PLATSPEED * 4;
        plat->low = P_FindLowestFloorSurrounding(sec);
        // The low end never lies above the start: with the floor at 0 and the lowest neighbour at
        // 64, it stays 0.
        if (plat->low > sec->floorheight) plat->low = sec->floorheight;
        plat->wait = TICRATE * PLATWAIT;
        plat->status = plat_down;
        P_SectorGameSound(sec, ZS_PLATSTART);
        break;
      case perpetualRaise:
        plat->speed = PLATSPEED;
        plat->low = P_FindLowestFloorSurrounding(sec);
        if (plat->low > sec->floorheight) plat->low = sec->floorheight;
        plat->high = P_FindHighestFloorSurrounding(sec);
        if (plat->high < sec->floorheight) plat->high = sec->floorheight;
        plat->wait = TICRATE * PLATWAIT;
        // The random bit is stored directly as the status, so the two moving states must have the
        // values 0 and 1.
        plat->status = uint8_t(P_Random() & 1);
        P_SectorGameSound(sec, ZS_PLATSTART);
        break;
      case toggleUpDn:
        plat->speed = PLATSPEED;
        plat->wait = TICRATE * PLATWAIT;
        plat->crush = true;
        // The ends are swapped for this type: the down move heads for the ceiling height and the
        // up move for the original floor.
        plat->low = sec->ceilingheight;
        plat->high = sec->floorheight;
        plat->status = plat_down;
        break;
      default: break;
    }
    P_AddActivePlat(plat);
  }
  return rtn;
}

bool P_ReactivateStoppedPlats(int32_t tag) {
  bool rtn = false;
  for (plat_t* plat : activeplats)
    if (plat && plat->tag == tag && plat->status == plat_in_stasis) {
      // A toggle platform leaves in the opposite direction to its last move, whereas the others
      // resume what they were doing, a wait included, with its count unchanged.
      if (plat->type == toggleUpDn)
        plat->status = plat->oldstatus == plat_up ? plat_down : plat_up;
      else
        plat->status = plat->oldstatus;
      plat->thinker.function = T_PlatRaise;
      rtn = true;
    }
  return rtn;
}

// The platform keeps its slot and its sector's floordata while stopped, so
// P_ReactivateStoppedPlats can find it by tag and restore the thinker function cleared here.
bool P_StopActivePlats(const line_t* line) {
  bool rtn = false;
  for (plat_t* plat : activeplats)
    if (plat && plat->tag == line->tag && plat->status != plat_in_stasis) {
      plat->oldstatus = plat->status;
      plat->status = plat_in_stasis;
      plat->thinker.function = nullptr;
      rtn = true;
    }
  return rtn;
}

void P_AddActivePlat(plat_t* plat) {
  for (plat_t*& slot : activeplats)
    if (!slot) {
      slot = plat;
      return;
    }
  activeplats.push_back(plat);
}

// The sector is released before the thinker is removed, since plat is read for it; afterwards the
// pointer is only compared.
void P_RemoveActivePlat(plat_t* plat) {
  plat->sector->floordata = nullptr;
  P_RemoveThinker(&plat->thinker);
  for (plat_t*& slot : activeplats)
    if (slot == plat) {
      slot = nullptr;
      return;
    }
  I_Warning("P_RemoveActivePlat(): can't find plat!\r\n");
}

// Only the table is reset, to MAXPLATS empty slots; thinkers and floordata are left alone.
void P_ClearActivePlats() {
  activeplats.clear();
  activeplats.resize(MAXPLATS, nullptr);
}
