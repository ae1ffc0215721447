// Doors: tagged, manual, key-card and sector-timed doors.
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "actordef/d_strings.h"
#include "play/p_common.h"
#include "play/d_player.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_lights.h"
#include "play/p_mobj.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "resources/sounds.h"

namespace {

// Clearing ceilingdata frees the sector for the next mover; without it, manual use would find this
// dead door there.
void RemoveDoor(vldoor_t* door) {
  door->sector->ceilingdata = nullptr;
  P_RemoveThinker(&door->thinker);
}

// Doors opened by a push line with a tag take the lights of the tagged
// sectors with them.
void DoorLights(vldoor_t* door, bool closed) {
  if (compatibilitymode || !door->line || !door->line->tag) return;
  // Read as unsigned, so that a generalized number of 0x8000 or more does not turn negative and
  // fail the comparison below.
  const uint16_t s = uint16_t(door->line->special);
  bool follows = false;
  switch (s) {
    case 1: case 26: case 27: case 28: case 31: case 32: case 33: case 34: case 117: case 118: follows = true; break;
    default: follows = s > GenLockedBase && (s & 6) == 6; break;
  }
  if (!follows) return;
  if (closed)
    P_TurnTagLightsOff(door->line);
  else
    P_LightTurnOn(door->line, 0);
}

}  // namespace

// With the lowest neighbouring ceiling at 128 the door stops at 124.
fixed_t P_DoorOpenHeight(sector_t* sec) { return P_FindLowestCeilingSurrounding(sec) - 4 * FRACUNIT; }

// Direction 0 waits, 1 opens, -1 closes, and 2 is the long wait before a first opening. A door
// that raises waits at the top and then closes; one that closes first waits at the floor and then
// opens. A door whose last move is done goes through RemoveDoor.
void T_VerticalDoor(thinker_t* thinker) {
  vldoor_t* door = reinterpret_cast<vldoor_t*>(thinker);
  sector_t* sec = door->sector;
  switch (door->direction) {
    case 0:
      // Acts when the count reaches exactly 0, so a countdown of n acts at the nth call and must
      // start at 1 or more.
      if (--door->topcountdown) break;
      switch (door->type) {
        case vld_normal:
        case genRaise:
          door->direction = -1;
          P_SectorGameSound(sec, ZS_DOORCLOSE);
          break;
        case vld_blazeRaise:
        case genBlazeRaise:
          door->direction = -1;
          P_SectorGameSound(sec, ZS_BLAZECLOSE);
          break;
        // These types wait at the floor, so the end of their wait means opening, not closing.
        case vld_close30ThenOpen:
        case genCdO:
          door->direction = 1;
          P_SectorGameSound(sec, ZS_DOOROPEN);
          break;
        case genBlazeCdO:
          door->direction = 1;
          P_SectorGameSound(sec, ZS_BLAZEOPEN);
          break;
        default: break;
      }
      break;
    case 2:
      if (--door->topcountdown) break;
      if (door->type == vld_raiseIn5Mins) {
        door->direction = 1;
        // From here on it is an ordinary door: it opens, waits for topwait, closes and is removed.
        door->type = vld_normal;
        P_SectorGameSound(sec, ZS_DOOROPEN);
      }
      break;
    case -1: {
      // The floor is read afresh at every call, so the door closes onto it even if it has moved.
      const result_e res = T_MovePlane(sec, door->speed, sec->floorheight, false, 1, -1);
      if (res == res_pastdest) {
        switch (door->type) {
          case vld_blazeRaise:
          case vld_blazeClose:
          case genBlazeRaise:
          case genBlazeClose:
            // Compatibility mode sounds a fast door once more, when it reaches the floor.
            if (compatibilitymode) P_SectorGameSound(sec, ZS_BLAZECLOSE);
            RemoveDoor(door);
            break;
          case vld_normal:
          case vld_close:
          case genRaise:
          case genClose:
            RemoveDoor(door);
            break;
          case vld_close30ThenOpen:
            door->direction = 0;
            door->topcountdown = TICRATE * 30;
            break;
          case genCdO:
          case genBlazeCdO:
            door->direction = 0;
            door->topcountdown = door->topwait;
            break;
          default: break;
        }
        // Also runs for a door just removed above and reads its line, so P_RemoveThinker must
        // leave the memory readable for the rest of this call.
        DoorLights(door, true);
      } else if (res == res_crushed) {
        switch (door->type) {
          case vld_close:
          case vld_blazeClose:
          case genClose:
          case genBlazeClose:
            break;  // keeps pushing
          default:
            // Something is in the way, so the door goes back up. A vld_close30ThenOpen blocked
            // like this ends at the top without its 30-second wait.
            door->direction = 1;
            P_SectorGameSound(sec, ZS_DOOROPEN);
            break;
        }
      }
      break;
    }
    case 1: {
      const result_e res = T_MovePlane(sec, door->speed, door->topheight, false, 1, 1);
      if (res != res_pastdest) break;
      switch (door->type) {
        case vld_blazeRaise:
        case vld_normal:
        case genRaise:
        case genBlazeRaise:
          door->direction = 0;
          door->topcountdown = door->topwait;
          break;
        case vld_close30ThenOpen:
        case vld_blazeOpen:
        case vld_open:
        case genBlazeOpen:
        case genOpen:
        case genCdO:
        case genBlazeCdO:
          RemoveDoor(door);
          break;
        default: break;
      }
      DoorLights(door, false);
      break;
    }
    default: break;
  }
}

bool P_DoDoor(line_t* line, int32_t type) {
  bool rtn = false;
  for (int32_t secnum = -1; (secnum = P_FindSectorFromLineTag(line, secnum)) >= 0;) {
    sector_t* sec = &sectors[secnum];
    // A sector whose ceiling is already busy is passed over, so the result is true only when at
    // least one door was started.
    if (P_SectorActive(ceiling_special, sec)) continue;
    rtn = true;
    vldoor_t* door = P_NewMover<vldoor_t>(T_VerticalDoor);
    sec->ceilingdata = door;
    door->sector = sec;
    door->type = uint8_t(type);
    door->topwait = VDOORWAIT;
    door->speed = VDOORSPEED;
    switch (type) {
      case vld_blazeClose:
        door->topheight = P_DoorOpenHeight(sec);
        door->direction = -1;
        door->speed = VDOORSPEED * 4;
        P_SectorGameSound(sec, ZS_BLAZECLOSE);
        break;
      case vld_close:
        door->topheight = P_DoorOpenHeight(sec);
        door->direction = -1;
        P_SectorGameSound(sec, ZS_DOORCLOSE);
        break;
      case vld_close30ThenOpen:
        // Comes back to the height it has now, not to one worked out from its neighbours.
        door->topheight = sec->ceilingheight;
        door->direction = -1;
        P_SectorGameSound(sec, ZS_DOORCLOSE);
        break;
      case vld_blazeRaise:
      case vld_blazeOpen:
        door->direction = 1;
        door->topheight = P_DoorOpenHeight(sec);
        door->speed = VDOORSPEED * 4;
        // No sound when the door is already at its open height; the mover is made all the same,
        // and vld_blazeRaise then waits and closes.
        if (door->topheight != sec->ceilingheight) P_SectorGameSound(sec, ZS_BLAZEOPEN);
        break;
      case vld_normal:
      case vld_open:
        door->direction = 1;
        door->topheight = P_DoorOpenHeight(sec);
        if (door->topheight != sec->ceilingheight) P_SectorGameSound(sec, ZS_DOOROPEN);
        break;
      default: break;
    }
  }
  return rtn;
}

void P_UseManualDoor(line_t* line, mobj_t* thing) {
  player_t* player = thing->player;
  const std::string* keymessage = nullptr;
  int32_t card = -1, skull = -1;
  switch (line->special) {
    case 26: case 32: card = it_bluecard; skull = it_blueskull; keymessage = &PD_BLUEK; break;
    case 27: case 34: card = it_yellowcard; skull = it_yellowskull; keymessage = &PD_YELLOWK; break;
    case 28: case 33: card = it_redcard; skull = it_redskull; keymessage = &PD_REDK; break;
    default: break;
  }
  // Set for locked doors only, so the -1 defaults of card and skull never serve as an index. Card
  // or skull of the colour will do, and things without a player cannot open these doors.
  if (keymessage) {
    if (!player) return;
    if (!player->cards[card] && !player->cards[skull]) {
      P_SetPlayerMessage(player, *keymessage);
      P_StartSound(thing, sfx_oof);
      return;
    }
  }
  // The door is the sector behind the line, so a line with no valid back side has nothing to open.
  if (line->sidenum[1] < 0 || line->sidenum[1] >= numsides || !sides[line->sidenum[1]].sector) {
    if (player) P_StartSound(thing, sfx_oof);
    return;
  }
  sector_t* sec = sides[line->sidenum[1]].sector;
  const int16_t special = line->special;
  const bool reopens = special == 1 || special == 26 || special == 27 || special == 28 || special == 117;
  if (sec->ceilingdata && reopens) {
    // Tell the record apart by its routine before touching any field.
    thinker_t* t = static_cast<thinker_t*>(sec->ceilingdata);
    if (t->function == T_VerticalDoor) {
      vldoor_t* door = reinterpret_cast<vldoor_t*>(t);
      // A closing door opens again for whoever uses it, but only a player can turn an opening or
      // waiting door to closing.
      if (door->direction == -1)
        door->direction = 1;
      else if (player)
        door->direction = -1;
    } else if (t->function == T_PlatRaise && player) {
      reinterpret_cast<plat_t*>(t)->wait = -1;
    }
    return;
  }
  const bool blaze = special == 117 || special == 118;
  P_SectorGameSound(sec, blaze ? ZS_BLAZEOPEN : ZS_DOOROPEN);
  vldoor_t* door = P_NewMover<vldoor_t>(T_VerticalDoor);
  sec->ceilingdata = door;
  door->sector = sec;
  door->direction = 1;
  door->speed = blaze ? VDOORSPEED * 4 : VDOORSPEED;
  door->topwait = VDOORWAIT;
  switch (special) {
    case 1: case 26: case 27: case 28: door->type = vld_normal; break;
    case 31: case 32: case 33: case 34:
      door->type = vld_open;
      // A door of this kind works once: clearing the special stops further use of the line.
      line->special = 0;
      break;
    case 117: door->type = vld_blazeRaise; break;
    default:
      door->type = vld_blazeOpen;
      line->special = 0;
      break;
  }
  door->topheight = P_DoorOpenHeight(sec);
}

// Checks the key but opens nothing: it makes the key-card weapon pending and leaves line, type and
// reuse flag in the player record for the opening that follows. True means the request was stored.
// A later request overwrites an earlier one.
bool P_RequestKeyCardDoor(line_t* line, int32_t type, mobj_t* thing, bool reuse) {
  player_t* player = thing ? thing->player : nullptr;
  if (!player) return false;
  int32_t card, skull;
  uint8_t weapon;
  const std::string* message;
  switch (line->special) {
    case 134: case 135: card = it_redcard; skull = it_redskull; weapon = wp_redcard; message = &PD_REDO; break;
    case 136: case 137:
      card = it_yellowcard;
      skull = it_yellowskull;
      weapon = wp_yellowcard;
      message = &PD_YELLOWO;
      break;
    // Any other special counts as blue, so callers should pass locked lines only.
    default: card = it_bluecard; skull = it_blueskull; weapon = wp_bluecard; message = &PD_BLUEO; break;
  }
  if (!player->cards[card] && !player->cards[skull]) {
    P_SetPlayerMessage(player, *message);
    // A player hears it at once; a thing firing the line by its action
    // (a stand-in player record) makes it where it stands.
    P_StartSound(P_PlayerIndex(player) >= 0 ? nullptr : thing, sfx_oof);
    return false;
  }
  player->pendingweapon = weapon;
  player->pendingdoorline = P_LineNumber(line);
  player->pendingdoortype = type;
  player->pendingdoorreuse = reuse ? 1 : 0;
  return true;
}

namespace {

// A door of the sector's own special, which the special gives up.
vldoor_t* NewSectorDoor(sector_t* sec, uint8_t type, int32_t direction, fixed_t topheight, int32_t countdown) {
  vldoor_t* door = P_NewMover<vldoor_t>(T_VerticalDoor);
  sec->ceilingdata = door;
  sec->special = 0;
  door->sector = sec;
  door->type = type;
  door->direction = direction;
  door->speed = VDOORSPEED;
  door->topheight = topheight;
  door->topcountdown = countdown;
  return door;
}

}  // namespace

// Starts in the wait of direction 0, so the open door stands for 30 seconds, then closes and, if
// nothing blocks it, is removed.
void P_SpawnDoorCloseIn30(sector_t* sec) { NewSectorDoor(sec, vld_normal, 0, sec->ceilingheight, 30 * TICRATE); }

void P_SpawnDoorRaiseIn5Mins(sector_t* sec) {
  // topwait is needed once the door has opened as vld_normal, because T_VerticalDoor loads its
  // countdown from it at the top.
  NewSectorDoor(sec, vld_raiseIn5Mins, 2, P_DoorOpenHeight(sec), 5 * 60 * TICRATE)->topwait = VDOORWAIT;
}
