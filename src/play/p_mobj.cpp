/*
 * Carries map objects through their life: placing them, stepping their states, moving them and
 * taking them out again. P_SpawnMobj attaches P_MobjThinker, which notes the movement since the
 * last think and then runs P_MobjThink: horizontal movement, vertical movement, then the state
 * countdown. Those steps can remove the object, so the code asks P_ThinkerIsRemoved before it goes
 * on with it. Removed pickups enter a ring of map spots, which P_RespawnSpecials turns back into
 * objects in deathmatch 2. Missiles, puffs and blood use the same spawn and then get their
 * momentum and a shortened first state. The order of random draws is part of the behaviour,
 * because demos depend on it.
 */
#include "play/p_mobj.h"

#include <cmath>
#include <new>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/i_system.h"
#include "Base/m_defaults.h"
#include "Base/m_rnd.h"
#include "Base/m_vectors.h"
#include "Base/tables.h"
#include "Base/z_zone.h"
#include "actordef/info.h"
#include "actordef/info_h.h"
#include "actordef/p_customparams.h"
#include "actordef/sc_params.h"
#include "play/d_player.h"
#include "play/p_3dfloors.h"
#include "play/p_common.h"
#include "play/p_hooks.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_mapthing.h"
#include "play/p_maputl.h"
#include "play/p_secnode.h"
#include "play/p_mobjlist.h"
#include "play/p_slopes.h"
#include "play/p_sounds.h"
#include "play/p_tick.h"
#include "play/p_water.h"
#include "resources/sounds.h"

int32_t skyflatnum = -1;
// A ring of removed pickups: the head is the next slot to write, the tail the oldest entry, and
// equal indices mean empty. It therefore holds at most ITEMQUESIZE - 1 entries, and the masked
// increments need ITEMQUESIZE to be a power of two.
mapthing_t itemrespawnque[ITEMQUESIZE];
int32_t itemrespawntime[ITEMQUESIZE];
int32_t itemqueuehead = 0, itemqueuetail = 0;

namespace {

// Bit 28 of `flags`: set by spawning and teleport moves, cleared by the next
// think; the interpolation skips the object while it is set.
constexpr uint32_t MF_JUSTSPAWNED = MF_UNUSED2;

// One sine period in 64 steps of 16.16, with an amplitude of 8 units: index 16 holds 524287, just
// under 8 * 65536, and index 48 holds -524288. Readers mask the index with 63.
constexpr fixed_t FloatBob[64] = {
    0,        51389,    102283,   152192,   200636,   247147,   291278,   332604,   370727,   405280,   435929,
    462380,   484378,   501712,   514213,   521763,   524287,   521763,   514213,   501712,   484378,   462380,
    435929,   405280,   370727,   332604,   291278,   247147,   200636,   152192,   102283,   51389,    -1,
    -51390,   -102284,  -152193,  -200637,  -247148,  -291279,  -332605,  -370728,  -405281,  -435930,  -462381,
    -484380,  -501713,  -514215,  -521764,  -524288,  -521764,  -514214,  -501713,  -484379,  -462381,  -435930,
    -405280,  -370728,  -332605,  -291279,  -247148,  -200637,  -152193,  -102284,  -51389};

// Types that already warned about a state number outside the table.
std::vector<uint8_t> badstatewarned;

// Warns once per type, growing the flag list to the highest type number met. A negative type has
// no slot and warns on each call.
void WarnBadState(const mobj_t* mo, int32_t st) {
  const int32_t type = mo->type;
  if (type >= 0) {
    if (size_t(type) >= badstatewarned.size()) badstatewarned.resize(size_t(type) + 1, 0);
    if (badstatewarned[size_t(type)]) return;
    badstatewarned[size_t(type)] = 1;
  }
  I_Warning("P_SetMobjState(): State %d out of range in object \"%s\"\r\n", st, Info_GetMobjName(type));
}

}  // namespace

// Picks one of eight octants by the signs and the larger coordinate, then adds the arctangent of
// smaller over larger to the octant's axis or subtracts it. The smaller value must stay the
// numerator, so the ratio does not exceed 1. The origin has no direction and gives 0.
angle_t P_PointToAngle(fixed_t x, fixed_t y) {
  if (x == 0 && y == 0) return 0;
  if (x >= 0) {
    if (y >= 0) return x > y ? TanToAngleTable[SlopeDiv(y, x)] : ANG90 - 1 - TanToAngleTable[SlopeDiv(x, y)];
    y = -y;
    return x > y ? angle_t(0) - TanToAngleTable[SlopeDiv(y, x)] : ANG270 + TanToAngleTable[SlopeDiv(x, y)];
  }
  x = -x;
  if (y >= 0) return x > y ? ANG180 - 1 - TanToAngleTable[SlopeDiv(y, x)] : ANG90 + TanToAngleTable[SlopeDiv(x, y)];
  y = -y;
  return x > y ? ANG180 + TanToAngleTable[SlopeDiv(y, x)] : ANG270 - 1 - TanToAngleTable[SlopeDiv(x, y)];
}

namespace {

bool IsWaterSector(const sector_t* s) { return s && (s->flags & SF_UNDERWATER); }

// Null for an object without a subsector.
sector_t* MobjSector(const mobj_t* mo) { return mo->subsector ? mo->subsector->sector : nullptr; }

// The spawn height of a type by its flags: ceiling, random float or floor.
fixed_t SpawnHeightFor(const mobjinfo_t& info) {
  // The ceiling flag wins when both are set. The results are markers that P_SpawnMobj resolves
  // against the sector, not real heights.
  if (info.flags & MF_SPAWNCEILING) return ONCEILINGZ;
  if (info.flags_ex & MF_EX_SPAWNFLOAT) return ONFLOATZ;
  return ONFLOORZ;
}

// Reflects (momx, momy) on the direction (dx, dy), rounding to 16.16, and
// turns the object to its new heading.
void ReflectMomentum(mobj_t* mo, float dx, float dy) {
  const float v[2] = {float(mo->momx) / FRACUNIT, float(mo->momy) / FRACUNIT};
  const float d[2] = {dx, dy};
  float out[2];
  Vec2ReflectOnLine(v, d, out);
  mo->momx = fixed_t(std::nearbyint(double(out[0]) * FRACUNIT));
  mo->momy = fixed_t(std::nearbyint(double(out[1]) * FRACUNIT));
  // The heading is computed from the new momentum, so it must come after both components are
  // written. Momentum of zero gives heading 0.
  mo->angle = P_PointToAngle(mo->momx, mo->momy);
}

// Squared distance in whole units from (px, py) to the segment v1-v2.
int64_t SquaredDistanceToSegment(int64_t px, int64_t py, const line_t* line) {
  // Fractions are dropped before multiplying. Whole-unit differences stay below 65536, so even t *
  // dx fits easily in 64 bits.
  const int64_t x1 = line->v1->x / FRACUNIT, y1 = line->v1->y / FRACUNIT;
  const int64_t x2 = line->v2->x / FRACUNIT, y2 = line->v2->y / FRACUNIT;
  const int64_t dx = x2 - x1, dy = y2 - y1;
  const int64_t len2 = dx * dx + dy * dy;
  int64_t qx = x1, qy = y1;
  // A line of zero length skips the projection and is measured to v1. Otherwise t / len2 is the
  // position along the segment, clamped to its ends: for the line (0,0)-(10,0) and the point
  // (4,3), t is 40 and len2 is 100, the nearest point is (4,0) and the result is 9.
  if (len2 > 0) {
    const int64_t t = (px - x1) * dx + (py - y1) * dy;
    if (t >= len2) {
      qx = x2;
      qy = y2;
    } else if (t > 0) {
      // The projection, rounded toward zero like the whole-unit inputs.
      qx = x1 + (t * dx) / len2;
      qy = y1 + (t * dy) / len2;
    }
  }
  return (px - qx) * (px - qx) + (py - qy) * (py - qy);
}

}  // namespace

void P_ClearItemRespawnQueue() { itemqueuehead = itemqueuetail = 0; }

angle_t P_MapThingAngle(int32_t degrees, bool precise) {
  // The factor is 2^32 / 360 rounded down, so 90 degrees gives 1073741760, slightly under ANG90.
  if (precise) return angle_t(uint32_t(degrees) * 11930464u);
  // Rounds to steps of 45 degrees, since 1 << 29 is an eighth of the circle: 100 / 45 is 2, which
  // gives 90 degrees. A negative angle wraps correctly: -45 gives 7 eighths, or 315 degrees.
  return angle_t(uint32_t(degrees / 45) << 29);
}

int32_t P_GetStateTics(const state_t* st) {
  // The choice between two durations takes precedence over the range. Only states with one of
  // these flags draw a number, so setting a flag on a state shifts the random sequence.
  if (st->flags_ex & MF_EX_STATE_RANDOM_SELECT) return P_Random() >= 128 ? st->tics2 : st->tics;
  if ((st->flags_ex & MF_EX_STATE_RANDOM_RANGE) && st->tics != st->tics2) {
    const int32_t lo = st->tics < st->tics2 ? st->tics : st->tics2;
    const int32_t hi = st->tics < st->tics2 ? st->tics2 : st->tics;
    // Both ends are included: with 3 and 7 and a draw of 12, the result is 3 + 12 % 5 = 5. The
    // bounds are sorted first, so the table may give them in either order.
    return lo + P_Random() % (hi - lo + 1);
  }
  return st->tics;
}

// Enters states one after another until one has a duration other than zero, running the actions on
// the way if asked. False means that the chain reached S_NULL or that an action removed the
// object. The object may still exist after a false: one with MF_EX_DONOTREMOVE and a kept player's
// body both survive S_NULL.
bool P_SetMobjState(mobj_t* mobj, int32_t st, bool actions) {
  int32_t steps = 0;
  for (;;) {
    if (st == S_NULL) {
      if (!(mobj->flags_ex & MF_EX_DONOTREMOVE)) {
        state_t* const last = mobj->state;
        mobj->state = &states[S_NULL];
        A_RemoveSelf(mobj, nullptr);
        if (!P_ThinkerIsRemoved(&mobj->thinker)) {
          // A player's body that was kept (see p_keepplayerbodies) stays in
          // the last state of the chain: in S_NULL its next think would
          // remove it after all.
          mobj->state = last;
          mobj->tics = -1;
        }
      }
      return false;
    }
    // Translation can change the number, so the range check has to follow it.
    st = P_TranslatePlayerState(mobj->player, st);
    if (st < 0 || st >= numstates) {
      // Only a faulty table gives such a number: the object keeps its state.
      WarnBadState(mobj, st);
      return true;
    }
    // prevstate keeps the state from before the first change under the current validcount. Further
    // steps of this chain and nested calls leave it alone while the counter stands still.
    if (validcount != mobj->prevstatestamp) {
      mobj->prevstatestamp = validcount;
      mobj->prevstate = mobj->state;
    }
    state_t* s = &states[st];
    mobj->state = s;
    // Set before the action runs, so an action can change tics, and the test at the end of the
    // loop sees its value.
    mobj->tics = P_GetStateTics(s);
    mobj->sprite = s->sprite;
    mobj->frame = s->frame;
    if (actions && s->action.acp1 && P_ActionFitsState(st, false)) {
      // A nested change into this same state sets its acting object too:
      // the outer call gets its own back afterwards.
      TCustomParamList* params = s->params;
      mobj_t* outer = params ? params->Actor : nullptr;
      if (params) params->Actor = mobj;
      s->action.acp1(mobj, nullptr);
      // The action may have replaced the state's parameter list, so the old pointer is written
      // only while the state still holds it.
      if (params && s->params == params) params->Actor = outer;
      // An action that removed its object ends the chain.
      if (P_ThinkerIsRemoved(&mobj->thinker)) return false;
    }
    // States of zero duration that lead back to each other would keep this loop running forever,
    // so the number of steps is limited.
    if (++steps > MAXSTATESTEPS)
      I_Error("P_SetMobjState(): Infinite state cycle detected in object \"%s\"!", Info_GetMobjName(mobj->type));
    if (mobj->tics != 0) return true;
    // Taken from the state entered in this pass, not from mobj->state, which a nested change may
    // have moved elsewhere.
    st = s->nextstate;
  }
}

bool P_SetMobjStateWithActions(mobj_t* mobj, int32_t state) { return P_SetMobjState(mobj, state, true); }

bool P_SetMobjStateNoActions(mobj_t* mobj, int32_t state) { return P_SetMobjState(mobj, state, false); }

// z is a real height or one of the markers ONFLOORZ, ONCEILINGZ and ONFLOATZ. type must be a valid
// index, as the table is read unchecked. mthing only influences the side of a 3D floor;
// spawnpoint, angle and map options are left to the caller.
mobj_t* P_SpawnMobj(fixed_t x, fixed_t y, fixed_t z, int32_t type, const mapthing_t* mthing) {
  void* block = Z_Malloc(int32_t(sizeof(mobj_t)), ZT_LEVEL, nullptr);
  // Constructs the object in zone memory, so fields that are not set below start at their defaults
  // rather than at leftover bytes.
  mobj_t* mo = new (block) mobj_t{};
  mobjinfo_t* info = &mobjinfo[type];
  mo->key = P_GenerateMobjKey();
  mo->type = type;
  mo->info = info;
  mo->x = x;
  mo->y = y;

  mo->radius = info->radius;
  mo->height = info->height;
  mo->flags = info->flags | MF_JUSTSPAWNED;
  mo->flags_ex = info->flags_ex;
  mo->flags2_ex = info->flags2_ex;
  mo->flags3_ex = info->flags3_ex;
  mo->flags4_ex = info->flags4_ex;
  mo->scale = info->scale;
  mo->pushfactor = info->pushfactor;
  mo->gravity = info->gravity;
  mo->friction = info->friction;
  mo->renderstyle = info->renderstyle;
  mo->alpha = info->alpha;
  mo->health = info->spawnhealth;
  mo->mass = info->mass;
  mo->WeaveIndexXY = info->WeaveIndexXY;
  mo->WeaveIndexZ = info->WeaveIndexZ;
  mo->painchance = info->painchance;
  mo->spritedx = info->spriteDX;
  mo->spritedy = info->spriteDY;
  mo->reactiontime = gameskill != sk_nightmare ? info->reactiontime : 0;
  // A random phase keeps neighbouring floaters from bobbing in step. It comes from the second
  // stream, so the main one is not advanced.
  if (mo->flags_ex & MF_EX_FLOATBOB) mo->bob = P_Random2() & 63;

  // This draw is made for every spawned object, so one extra or missing spawn shifts the main
  // random stream for everything after it.
  mo->lastlook = P_Random() % MAXPLAYERS;
  // A state number outside the table falls back to S_NULL. The state is filled in directly, not
  // through P_SetMobjState, so the action of the first state does not run at spawning.
  const int32_t spawnstate = info->spawnstate >= 0 && info->spawnstate < numstates ? info->spawnstate : S_NULL;
  state_t* st = &states[spawnstate];
  mo->state = mo->prevstate = st;
  mo->prevstatestamp = validcount;
  mo->tics = P_GetStateTics(st);
  mo->sprite = st->sprite;
  mo->frame = st->frame;
  mo->touching_sectorlist = nullptr;
  mo->spawntime = leveltime;

  // Linking must come first: the sector read on the next line is found through the subsector.
  P_SetThingPosition(mo);
  sector_t* sec = mo->subsector->sector;
  mo->floorz = P_FloorHeight(sec, x, y);
  mo->ceilingz = P_CeilingHeight(sec, x, y);

  // A 3D floor is a slab between the floor and ceiling heights of its control sector. The object
  // gets either the space under it, by lowering ceilingz to the slab's bottom, or the space over
  // it, by raising floorz to its top.
  const bool has3d = sec->midsec >= 0 && sec->midsec < numsectors;
  if (has3d) {
    const sector_t* ctrl = &sectors[sec->midsec];
    const fixed_t bottom = ctrl->floorheight, top = ctrl->ceilingheight;
    if (mthing && (mthing->options & MTF_ONMIDSECTOR)) {
      mo->floorz = top;
    } else if (z == ONCEILINGZ) {
      mo->ceilingz = bottom;
    } else if (z == ONFLOATZ) {
      // A floater goes to the space it fits into. If it fits both and did not come from the map,
      // chance decides in proportion to their heights: with 64 units below and 192 above, t is 64,
      // so the lower space is taken for draws 0 to 63, a quarter of the time.
      const fixed_t below = bottom - mo->floorz, above = mo->ceilingz - top;
      if (info->height > below) {
        mo->floorz = top;
      } else if (info->height > above) {
        mo->ceilingz = bottom;
      } else if (!mthing) {
        const int32_t r = P_Random2();
        const double t = std::nearbyint(double(below) / (double(below) + double(above)) * 255.0);
        if (t > r)
          mo->ceilingz = bottom;
        else
          mo->floorz = top;
      }
    } else if (bottom < z) {
      // A height above the slab's underside counts as on top, even inside the slab; the clamp
      // further down then lifts the object out.
      mo->floorz = top;
    } else {
      mo->ceilingz = bottom;
    }
  }
  P_AdjustSwimming(mo);

  if (z == ONFLOORZ) {
    mo->z = mo->floorz;
  } else if (z == ONCEILINGZ) {
    mo->z = mo->ceilingz - info->height;
  } else if (z == ONFLOATZ) {
    // The room left for the feet. With more than 48 units, the object starts at least 40 above the
    // floor, plus a random share of the rest: with 104 units of space and a draw of 128, it is 40
    // + 64 / 2 = 72 units up.
    const fixed_t space = mo->ceilingz - info->height - mo->floorz;
    if (space > 48 * FRACUNIT)
      mo->z = mo->floorz + 40 * FRACUNIT + FixedMulInt(space - 40 * FRACUNIT, P_Random2() << 8);
    else
      mo->z = mo->floorz;
  } else {
    mo->z = z;
  }
  // Only 3D floors and slopes clamp the height; on plain sectors a given z is taken as it is. The
  // floor test comes second, so in a gap too low for the object the floor wins.
  const bool clamped = has3d || (sec->flags & (SF_SLOPEDFLOOR | SF_SLOPEDCEILING));
  if (clamped) {
    if (mo->z > mo->ceilingz - info->height) mo->z = mo->ceilingz - info->height;
    if (mo->z < mo->floorz) mo->z = mo->floorz;
  }
  const fixed_t floorref = clamped ? mo->floorz : sec->floorheight;
  mo->floorclip = ((mo->flags2_ex & MF2_EX_FLOORCLIP) && P_GetTerrainType(mo) > 0 && mo->z == floorref)
                      ? 10 * FRACUNIT
                      : 0;

  mo->momz = info->vspeed;
  // P_FindMobjByKey tells map objects from other thinkers by this function.
  mo->thinker.function = thinkfunc_t(P_MobjThinker);
  P_AddThinker(&mo->thinker);

  // The copies of the position start at the spawn point, so neither drawing nor the first think
  // takes the placement for a movement.
  mo->prevx = mo->curx = mo->x;
  mo->prevy = mo->cury = mo->y;
  mo->prevz = mo->curz = mo->z;
  mo->prevangle = mo->curangle = mo->angle;
  mo->intrplcount = 0;
  mo->oldx = mo->thinkendx = mo->x;
  mo->oldy = mo->thinkendy = mo->y;
  mo->oldz = mo->thinkendz = mo->z;
  return mo;
}

// While this is set, A_RemoveSelf leaves a player's current body in place and sets
// p_playerbodykept to report it.
bool p_keepplayerbodies = false;
bool p_playerbodykept = false;

// Has the signature of a state action, so state tables and code can both call it. A null or
// already removed object is ignored, which makes a second call harmless.
void A_RemoveSelf(void* actor, void*) {
  mobj_t* mo = static_cast<mobj_t*>(actor);
  if (!mo || P_ThinkerIsRemoved(&mo->thinker)) return;
  // The comparison with player->mo limits this to the body in use; an older corpse that still
  // points to the player is removed normally.
  if (p_keepplayerbodies && mo->player && mo->player->mo == mo) {
    p_playerbodykept = true;
    return;
  }
  // Pickups queue their map spot for P_RespawnSpecials. Dropped ones do not, as they have no spot
  // of their own on the map.
  if ((mo->flags & MF_SPECIAL) && !(mo->flags & MF_DROPPED)) {
    itemrespawnque[itemqueuehead] = mo->spawnpoint;
    itemrespawntime[itemqueuehead] = leveltime;
    itemqueuehead = (itemqueuehead + 1) & (ITEMQUESIZE - 1);
    // When the head catches up with the tail, the ring would look empty. Moving the tail on gives
    // up the oldest entry instead.
    if (itemqueuehead == itemqueuetail) itemqueuetail = (itemqueuetail + 1) & (ITEMQUESIZE - 1);
  }
  P_UnsetThingPosition(mo);
  P_DelSeclist(sector_list);
  sector_list = nullptr;
  // MF4_EX_ALWAYSFINISHSOUND wins over MF4_EX_NEVERFINISHSOUND; with neither set, full_sounds
  // decides. This happens before the thinker goes, while the object can still be named as the
  // sound's origin.
  if ((mo->flags4_ex & MF4_EX_ALWAYSFINISHSOUND) || (!(mo->flags4_ex & MF4_EX_NEVERFINISHSOUND) && full_sounds))
    P_DetachSoundOrigin(mo);
  else
    P_StopSound(mo);
  P_FreeMobjCustomParams(mo->customparams);
  mo->customparams = nullptr;
  P_RemoveThinker(&mo->thinker);
}

// The movement is measured from the start of the previous think, so it also includes what other
// objects and moving sectors did to this one in between.
void P_MobjThinker(mobj_t* mobj) {
  mobj->movedx = mobj->x - mobj->oldx;
  mobj->movedy = mobj->y - mobj->oldy;
  mobj->movedz = mobj->z - mobj->oldz;
  mobj->movedxy = P_AproxDistance(mobj->movedx, mobj->movedy);
  mobj->movedxyz = P_AproxDistance(mobj->movedxy, mobj->movedz);
  mobj->oldx = mobj->x;
  mobj->oldy = mobj->y;
  mobj->oldz = mobj->z;
  mobj->flags &= ~MF_JUSTSPAWNED;
  P_MobjThink(mobj);
  // The think may have removed the object, so its memory has to outlast the think, as it must for
  // the P_ThinkerIsRemoved tests too.
  mobj->thinkendx = mobj->x;
  mobj->thinkendy = mobj->y;
  mobj->thinkendz = mobj->z;
}

void P_MobjThink(mobj_t* mobj) {
  mobj->flags &= ~MF_JUSTSPAWNED;
  // A charging object with no momentum must still get there, because P_XYMovement is what ends its
  // charge.
  if (mobj->momx != 0 || mobj->momy != 0 || (mobj->flags & MF_SKULLFLY)) {
    P_XYMovement(mobj);
    if (P_ThinkerIsRemoved(&mobj->thinker)) return;
  }
  // The friend flag goes on the tic the count reaches 0. A count that is already 0 does not
  // expire.
  if (mobj->friendtics > 0 && --mobj->friendtics == 0) mobj->flags2_ex &= ~MF2_EX_FRIEND;

  // Height follows only from the floor and the table, so gravity and P_ZMovement do not apply: bob
  // 16 is almost 8 units above floorz, bob 48 is 8 units below it.
  if (mobj->flags_ex & MF_EX_FLOATBOB) {
    mobj->z = mobj->floorz + FloatBob[mobj->bob & 63];
    mobj->bob = (mobj->bob + 1) & 63;
  } else if (mobj->z != mobj->floorz || mobj->momz != 0) {
    // Only players and MF2_EX_PASSMOBJ objects look for something to stand on; the rest go
    // straight to P_ZMovement.
    if (mobj->player || (mobj->flags2_ex & MF2_EX_PASSMOBJ)) {
      mobj_t* onmo = P_CheckOnmobj(mobj);
      if (!onmo) {
        P_ZMovement(mobj);
        mobj->flags2_ex &= ~MF2_EX_ONMOBJ;
      } else if (mobj->player) {
        player_t* p = mobj->player;
        if (mobj->momz < 0) {
          mobj->flags2_ex |= MF2_EX_ONMOBJ;
          mobj->momz = 0;
        }
        if (onmo->player) {
          mobj->momx = onmo->momx;
          mobj->momy = onmo->momy;
          // The carrying player has sunk under its floor, so both are lifted by the same amount.
          // Its view drops by that amount and comes back by an eighth per tic: a lift of 8 units
          // from the normal view height gives a return of 1 unit per tic.
          if (onmo->z < onmo->floorz) {
            const fixed_t d = onmo->floorz - onmo->z;
            mobj->z += d;
            onmo->player->viewheight -= d;
            onmo->player->deltaviewheight = (VIEWHEIGHT - onmo->player->viewheight) / 8;
            onmo->z = onmo->floorz;
          }
        } else {
          const fixed_t top = onmo->z + onmo->height;
          // A top up to 24 units above the feet is stepped onto. A higher one only stops the
          // vertical movement.
          if (top - mobj->z <= 24 * FRACUNIT) {
            p->viewheight += top - mobj->z;
            p->deltaviewheight = (VIEWHEIGHT - p->viewheight) >> 3;
            mobj->z = top;
            mobj->flags2_ex |= MF2_EX_ONMOBJ;
          }
          mobj->momz = 0;
        }
      }
      // A non-player on another object makes no vertical move this tic.
    } else {
      P_ZMovement(mobj);
    }
    if (P_ThinkerIsRemoved(&mobj->thinker)) return;
  }

  // A count of -1 means the state lasts for good. Otherwise the next state is entered on the tic
  // the count reaches 0.
  if (mobj->tics != -1) {
    if (--mobj->tics == 0) P_SetMobjStateWithActions(mobj, mobj->state->nextstate);
  } else if ((mobj->flags & MF_COUNTKILL) && respawnmonsters) {
    mobj->movecount++;
    // movecount serves as the time spent in this final state. After 12 seconds, one tic in 32 gets
    // a try, which succeeds for draws 0 to 4, about one in 51. The draw comes last in the
    // condition, so it is made only when the rest holds.
    if (mobj->movecount >= 12 * TICRATE && (leveltime & 31) == 0 && P_Random() <= 4) P_RespawnMonster(mobj);
  }
}

// A blocked spot changes nothing, and a later think tries again.
void P_RespawnMonster(mobj_t* mobj) {
  const fixed_t x = fixed_t(mobj->spawnpoint.x) * FRACUNIT;
  const fixed_t y = fixed_t(mobj->spawnpoint.y) * FRACUNIT;
  if (!P_CheckPosition(mobj, x, y)) return;

  mobj_t* fog = P_SpawnMobj(mobj->x, mobj->y, mobj->subsector->sector->floorheight, MT_TFOG);
  P_StartGameSound(fog, 56);
  sector_t* sec = P_PointInSector(x, y);
  fixed_t floor = P_FloorHeight(sec, mobj->x, mobj->y);
  if ((mobj->spawnpoint.options & MTF_ONMIDSECTOR) && sec->midsec >= 0 && sec->midsec < numsectors)
    floor = sectors[sec->midsec].ceilingheight;
  fog = P_SpawnMobj(x, y, floor, MT_TFOG);
  P_StartGameSound(fog, 56);

  const mapthing_t mthing = mobj->spawnpoint;
  mobj_t* mo = P_SpawnMobj(x, y, SpawnHeightFor(*mobj->info), mobj->type);
  mo->spawnpoint = mthing;
  mo->angle = P_MapThingAngle(mthing.angle, mo->flags2_ex & MF2_EX_PRECISESPAWNANGLE);
  if (mthing.options & MTF_AMBUSH) mo->flags |= MF_AMBUSH;
  // The side comes from the old body, not from the type's flags, so a monster that changed sides
  // returns as it was.
  if (mobj->flags2_ex & MF2_EX_FRIEND)
    mo->flags2_ex |= MF2_EX_FRIEND;
  else
    mo->flags2_ex &= ~MF2_EX_FRIEND;
  // Replaces the type's reaction time, even the zero that P_SpawnMobj gives on nightmare.
  mo->reactiontime = 18;
  // Removed last, because the old body is read until here for its type, flags and position.
  A_RemoveSelf(mobj, nullptr);
}

// Brings back at most one item per call, oldest first. Entries are queued in order of time, so if
// the oldest has waited less than 30 seconds, the others have too.
void P_RespawnSpecials() {
  if (deathmatch != 2) return;
  if (itemqueuehead == itemqueuetail) return;
  if (leveltime - itemrespawntime[itemqueuetail] < 30 * TICRATE) return;

  const mapthing_t& mthing = itemrespawnque[itemqueuetail];
  const fixed_t x = fixed_t(mthing.x) * FRACUNIT;
  const fixed_t y = fixed_t(mthing.y) * FRACUNIT;
  sector_t* sec = P_PointInSector(x, y);
  mobj_t* fog = P_SpawnMobj(x, y, sec->floorheight, MT_IFOG);
  P_StartSound(fog, sfx_itmbk);

  // A queued number that no type carries (the tables changed) is dropped.
  int32_t type = 0;
  while (type < nummobjtypes && mobjinfo[type].hektednum != mthing.type) type++;
  if (type < nummobjtypes) {
    mobj_t* mo = P_SpawnMobj(x, y, SpawnHeightFor(mobjinfo[type]), type);
    mo->spawnpoint = mthing;
    mo->angle = P_MapThingAngle(mthing.angle, mo->flags2_ex & MF2_EX_PRECISESPAWNANGLE);
  }
  // Advanced only now because mthing refers to this entry. It also moves on for a dropped number,
  // which would otherwise hold up the queue for good.
  itemqueuetail = (itemqueuetail + 1) & (ITEMQUESIZE - 1);
}

// Walks the whole thinker list, so the cost grows with the level. The function is tested before
// the cast, as other thinkers are not map objects, and the cast needs the thinker at the start of
// mobj_t. An unknown key gives null.
mobj_t* P_FindMobjByKey(uint32_t key) {
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == thinkfunc_t(P_MobjThinker) && reinterpret_cast<mobj_t*>(t)->key == key)
      return reinterpret_cast<mobj_t*>(t);
  return nullptr;
}

// --- movement ---------------------------------------------------------------

fixed_t P_GetThingGravity(const mobj_t* mo) {
  const sector_t* s = MobjSector(mo);
  const bool water = IsWaterSector(s);
  // The underwater cases ignore the sector's own gravity and are tested before it. Outside them,
  // the two factors multiply: half gravity in the sector and FRACUNIT on the object give FRACUNIT
  // / 2.
  if (water && (mo->flags4_ex & MF4_EX_FORCEUNDERWATERGRAVITY)) return mo->gravity / 2;
  if (water && (mo->flags4_ex & MF4_EX_FORCELOWUNDERWATERGRAVITY)) return mo->gravity / 4;
  if ((mo->flags & MF_DROPPED) && water) return mo->gravity / 2;
  return FixedMulInt(s ? s->gravity : FRACUNIT, mo->gravity);
}

// 0 means no special terrain, also when the object has no sector or no hook is installed.
int32_t P_GetTerrainType(const mobj_t* mo) {
  const sector_t* s = MobjSector(mo);
  if (!s || !playhooks.flatterrain) return 0;
  return playhooks.flatterrain(s->floorpic);
}

fixed_t P_FloatSpeed(const mobj_t* mo) {
  const fixed_t f = mo->info->floatspeed;
  if (f <= 0) return 4 * FRACUNIT;
  // Tables may give whole units or 16.16: 8 becomes 8 units, while 0x8000 is taken as half a unit.
  return f < 256 ? f * FRACUNIT : f;
}

fixed_t P_FloatBobOffset(int32_t i) { return FloatBob[i & 63]; }

void P_FloatTowardTarget(mobj_t* mo) {
  if (!(mo->flags & MF_FLOAT) || !mo->target || (mo->flags & (MF_SKULLFLY | MF_INFLOAT))) return;
  const fixed_t dist = P_AproxDistance(mo->x - mo->target->x, mo->y - mo->target->y);
  // Height changes only when the target is near compared with the height difference: with a delta
  // of 40 units, the object rises once it is closer than 120 units.
  const fixed_t delta = mo->target->z + (mo->height >> 1) - mo->z;
  if (delta < 0 && dist < -(delta * 3))
    mo->z -= P_FloatSpeed(mo);
  else if (delta > 0 && dist < delta * 3)
    mo->z += P_FloatSpeed(mo);
}

// Adds to z, and does so in two tics out of four. The flying sine takes about 80 tics per period;
// the swimming one takes twice as long at a quarter of the strength. Swimming wins when both flags
// are set.
bool P_PlayerBob(mobj_t* mo) {
  if (!mo->player || mo->z <= mo->floorz || !(leveltime & 2)) return false;
  if ((mo->flags4_ex & MF4_EX_FLY) && !(mo->flags4_ex & MF4_EX_SWIM)) {
    mo->z += FineSineTable[(leveltime * 409 / 4) & FINEMASK];
    return true;
  }
  if (mo->flags4_ex & MF4_EX_SWIM) {
    mo->z += FineSineTable[(leveltime * 409 / 8) & FINEMASK] / 4;
    return true;
  }
  return false;
}

void P_XYMovement(mobj_t* mo) {
  // A charge that has lost its momentum ends here, and the object returns to its spawn state.
  if (mo->momx == 0 && mo->momy == 0) {
    if (mo->flags & MF_SKULLFLY) {
      mo->flags &= ~MF_SKULLFLY;
      mo->momx = mo->momy = mo->momz = 0;
      P_SetMobjStateWithActions(mo, mo->info->spawnstate);
    }
    return;
  }
  // Noted before the move, for the slope test after it.
  const bool onfloor = mo->z <= mo->floorz;
  sector_t* startsec = MobjSector(mo);
  const bool startsloped = startsec && (startsec->flags & (SF_SLOPEDFLOOR | SF_SLOPEDCEILING));
  player_t* player = mo->player;

  if (!(mo->flags3_ex & MF3_EX_NOMAXMOVE)) {
    if (mo->momx > MAXMOVE) mo->momx = MAXMOVE;
    else if (mo->momx < -MAXMOVE) mo->momx = -MAXMOVE;
    if (mo->momy > MAXMOVE) mo->momy = MAXMOVE;
    else if (mo->momy < -MAXMOVE) mo->momy = -MAXMOVE;
  }

  fixed_t xmove = mo->momx, ymove = mo->momy;
  do {
    fixed_t ptryx, ptryy;
    // Long moves are cut in halves so that fast objects do not skip what lies between. Four times
    // STEPMOVE along one axis is tried as steps of 2, 1 and 1 STEPMOVE, with a collision test at
    // each.
    if (xmove > STEPMOVE || ymove > STEPMOVE || xmove < -STEPMOVE || ymove < -STEPMOVE) {
      ptryx = mo->x + xmove / 2;
      ptryy = mo->y + ymove / 2;
      // The shift rounds down while the division above rounds toward zero: -5 moves by -2 and
      // leaves -3, but 5 moves by 2 and leaves 2. Changing either one would move objects by tiny
      // amounts and put demos out of step.
      xmove >>= 1;
      ymove >>= 1;
    } else {
      ptryx = mo->x + xmove;
      ptryy = mo->y + ymove;
      xmove = ymove = 0;
    }
    if (!P_TryMove(mo, ptryx, ptryy)) {
      // The first matching case settles a blocked step: players climb or slide, sliding objects
      // slide, wall bouncers reflect, missiles explode, and others lose their momentum. Unless the
      // object was removed or bounced, what is left of the split move is still tried.
      if (player) {
        if (!P_CheckLadder(mo)) P_SlideMove(mo);
      } else if ((mo->flags3_ex & (MF3_EX_SLIDING | MF3_EX_SLIDEONWALLS)) ||
                 ((mo->flags & MF_SLIDE) && !(mo->flags & MF_MISSILE))) {
        P_SlideMove(mo);
      } else if ((mo->flags3_ex & MF3_EX_WALLBOUNCE) && blockline) {
        P_BounceWall(mo, blockline);
        // P_BounceWall has already moved the object along its new direction, so the rest of the
        // old move is dropped.
        xmove = ymove = 0;
      } else if (mo->flags & MF_MISSILE) {
        if (ceilingline && ceilingline->backsector && ceilingline->backsector->ceilingpic == skyflatnum &&
            ceilingline->backsector->ceilingheight < mo->z) {
          // Into the sky above a lower ceiling: gone without an explosion.
          A_RemoveSelf(mo, nullptr);
          return;
        }
        P_ExplodeMissile(mo);
      } else {
        mo->momx = mo->momy = 0;
      }
      if (P_ThinkerIsRemoved(&mo->thinker)) return;
    }
  } while (xmove != 0 || ymove != 0);

  if (player && (player->cheats & 4)) {
    mo->momx = mo->momy = 0;
    return;
  }
  // Missiles and charging objects keep their speed, as do the bouncing ones on the next line:
  // friction is not for them.
  if (mo->flags & (MF_MISSILE | MF_SKULLFLY)) return;
  if (mo->flags3_ex & (MF3_EX_FLOORBOUNCE | MF3_EX_CEILINGBOUNCE | MF3_EX_WALLBOUNCE)) return;

  if (mo->z > mo->floorz && !(player && player->jumptics > 0)) {
    sector_t* now = MobjSector(mo);
    if (onfloor && startsloped && now == startsec && !(now->flags2 & SF2_NOSLOPESTEP)) {
      // Walking down a slope leaves the object slightly above the floor after the step. Without
      // this snap it would count as airborne and glide on without friction. It applies only if the
      // object began on the floor and stayed in the same sector.
      mo->z = mo->floorz;
    } else {
      return;
    }
  }
  if ((mo->flags & MF_CORPSE) &&
      (mo->momx > FRACUNIT / 4 || mo->momx < -FRACUNIT / 4 || mo->momy > FRACUNIT / 4 || mo->momy < -FRACUNIT / 4)) {
    // A corpse still moving faster than a quarter unit, and held up by something other than the
    // floor at its centre, such as a ledge, keeps its speed so that it can slide off.
    if (mo->floorz != P_FloorHeight(MobjSector(mo), mo->x, mo->y)) return;
  }
  // Slow objects stop completely, since multiplying by the friction alone would let them creep on.
  // A player must also be giving no movement command.
  if (mo->momx > -STOPSPEED && mo->momx < STOPSPEED && mo->momy > -STOPSPEED && mo->momy < STOPSPEED &&
      (!player || (player->cmd.forwardmove == 0 && player->cmd.sidemove == 0))) {
    if (player && mo->state) {
      // The distance between the pointers is the state number. Only running states go back to
      // standing, so an attack or pain state is not cut short.
      const int32_t st = int32_t(mo->state - states);
      if (st >= S_PLAY_RUN1 && st <= S_PLAY_RUN4)
        P_SetMobjStateWithActions(mo, S_PLAY);
      else if (st >= S_CPLAY_RUN1 && st <= S_CPLAY_RUN4)
        P_SetMobjStateWithActions(mo, S_CPLAY);
      else if (st >= S_FPLAY_RUN1 && st <= S_FPLAY_RUN4)
        P_SetMobjStateWithActions(mo, S_FPLAY);
    }
    mo->momx = mo->momy = 0;
    return;
  }
  fixed_t friction = FRICTION;
  const bool above = mo->z > mo->floorz && !IsWaterSector(MobjSector(mo));
  if ((mo->flags4_ex & MF4_EX_FLY) && above)
    friction = FLYFRICTION;
  else if ((mo->flags4_ex & MF4_EX_SWIM) && above)
    friction = SWIMFRICTION;
  mo->momx = FixedMulInt(mo->momx, friction);
  mo->momy = FixedMulInt(mo->momy, friction);
}

void P_ZMovement(mobj_t* mo) {
  player_t* p = mo->player;
  int32_t jumping = 0;
  if (p) {
    if (p->jumptics > 0) jumping = --p->jumptics;
    if (p->slopetics > 0) p->slopetics--;
    // Stepping up: the feet jump to the higher floor, but the view is lowered by the same step and
    // catches up by an eighth per tic. A step of 16 units from the normal view height rises at 2
    // units per tic.
    if (mo->floorz > mo->z && jumping == 0) {
      p->viewheight -= mo->floorz - mo->z;
      p->deltaviewheight = (VIEWHEIGHT - p->crouchheight - p->viewheight) >> 3;
    }
  }
  mo->z += mo->momz;
  if (jumping > 0) {
    // The upward speed of a jump loses an eighth per tic and is cut to 0 below 1/16 unit.
    mo->momz = mo->momz * 7 / 8;
    if (mo->momz < 0x1000) mo->momz = 0;
  }

  P_FloatTowardTarget(mo);
  // P_PlayerBob moves the object as well as answering, so it must stay to the left of the test.
  // For swimmers, vertical speed then falls by 1/16 unit per tic and stops at 0 without changing
  // sign.
  if (P_PlayerBob(mo) && (mo->flags4_ex & MF4_EX_SWIM)) {
    if (mo->momz > 0)
      mo->momz = mo->momz > 0x1000 ? mo->momz - 0x1000 : 0;
    else if (mo->momz < 0)
      mo->momz = mo->momz < -0x1000 ? mo->momz + 0x1000 : 0;
  }

  if (mo->z <= mo->floorz) {
    // Keeps half the speed: a fall at 8 units per tic rises again at 4. On a floor with terrain
    // this bounce is the last, as the flag is taken away.
    if (mo->flags3_ex & MF3_EX_FLOORBOUNCE) {
      mo->momz = -mo->momz / 2;
      mo->reactiontime = mo->reactiontime / 2;
      if (P_GetTerrainType(mo) != 0) mo->flags3_ex &= ~MF3_EX_FLOORBOUNCE;
    }
    if (mo->flags & MF_SKULLFLY) mo->momz = -mo->momz;
    const fixed_t landmomz = mo->momz;
    if (mo->momz < 0) {
      // A landing faster than eight tics' worth of gravity dips the view by an eighth of the
      // speed, scaled by the player's height against the type's: 16 units per tic at full height
      // gives -2. The grunt sounds at most once in 140 tics.
      if (p && mo->momz < -P_GetThingGravity(mo) * 8 && !(mo->flags4_ex & MF4_EX_FLY)) {
        const fixed_t typeheight = mo->info->height;
        p->deltaviewheight = typeheight > 0 ? FixedMulInt(mo->momz >> 3, FixedDivInt(mo->height, typeheight))
                                            : mo->momz >> 3;
        if (leveltime > p->nextlandsound) {
          P_StartSound(mo, sfx_oof);
          p->nextlandsound = leveltime + 140;
        }
        const sector_t* s = MobjSector(mo);
        if (s && (s->special & 0x7F) == 14 && playhooks.spawnambientsound)
          playhooks.spawnambientsound(mo->x, mo->y, 58);
      }
      mo->momz = 0;
    }
    // z minus the landing speed is the height before this tic's fall, so a splash needs a real
    // drop: at z -2 with speed -5 over a floor at 0, the object was at 3 and has just landed. One
    // resting on the floor does not qualify.
    if (mo->z - landmomz > mo->floorz) P_HitFloor(mo);
    mo->z = mo->floorz;
    if (mo->flags & MF_SKULLFLY) mo->momz = -mo->momz;
    if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NOCLIP)) {
      P_ExplodeMissile(mo);
      return;
    }
    if ((mo->flags & MF_CORPSE) && mo->info->crashstate > 0) {
      P_SetMobjStateWithActions(mo, mo->info->crashstate);
      return;
    }
  } else if (!(mo->flags & MF_NOGRAVITY)) {
    fixed_t g = P_GetThingGravity(mo);
    if (p && (p->cheats & 8)) g /= 2;
    // From rest, the first tic of a fall counts double: with gravity of 1 unit, the speeds run -2,
    // -3, -4.
    if (mo->momz == 0)
      mo->momz = -g * 2;
    else
      mo->momz -= g;
    // These factors apply to the whole speed, not just to the gain, so they also limit it. With
    // gravity of 1 unit, MF_EX_LOWGRAVITY holds a fall at 1 unit per tic, and the medium case
    // approaches 3.
    if (mo->flags_ex & MF_EX_LOWGRAVITY)
      mo->momz /= 2;
    else if (mo->flags2_ex & MF2_EX_MEDIUMGRAVITY)
      mo->momz = mo->momz * 3 / 4;
  }

  // Tested after the floor, so in a gap lower than the object the ceiling wins and the feet end
  // below floorz.
  if (mo->z + mo->height >= mo->ceilingz) {
    if (mo->momz > 0) mo->momz = (mo->flags3_ex & MF3_EX_CEILINGBOUNCE) ? -mo->momz / 2 : 0;
    mo->z = mo->ceilingz - mo->height;
    if (mo->flags & MF_SKULLFLY) mo->momz = -mo->momz;
    if ((mo->flags & MF_MISSILE) && !(mo->flags & MF_NOCLIP)) P_ExplodeMissile(mo);
  }
}

void P_ExplodeMissile(mobj_t* mo) {
  mo->momx = mo->momy = mo->momz = 0;
  // After a false the object may be gone, so nothing more is done with it.
  if (!P_SetMobjStateWithActions(mo, mo->info->deathstate)) return;
  mo->tics -= P_Random() & 3;
  if (mo->tics < 1) mo->tics = 1;
  // Without the flag, the explosion no longer counts as a missile and does not explode again in
  // later moves.
  mo->flags &= ~MF_MISSILE;
  P_DeathSound(mo, mo);
}

int32_t P_HitFloor(mobj_t* mo) {
  const sector_t* s = MobjSector(mo);
  // floorz differs from the sector's floor height when something else carries the object, such as
  // a 3D floor; then there is no splash.
  if (!s || (mo->flags2_ex & MF2_EX_NOHITFLOOR) || P_IsCompatibilityMode() || (mo->subsector->flags & 2) ||
      mo->floorz != s->floorheight || s->heightsec >= 0)
    return 0;
  const int32_t terrain = P_GetTerrainType(mo);
  if (terrain < 1 || terrain > 4) return 0;
  // The setting is ignored while a demo is recorded or played, because the splashes draw random
  // numbers and leaving them out would shift the sequence.
  if (!allowterrainsplashes && !demorecording && !demoplayback) return terrain;

  // The type numbers are variables, so the table holds their addresses, and the values are checked
  // against the type table before use.
  struct splash_t {
    int32_t* base;
    int32_t* chunk;
    int32_t sound;
  };
  const splash_t splashes[4] = {{&MT_SPLASHBASE, &MT_SPLASH, sfx_gloop},
                                {&MT_LAVASPLASH, &MT_LAVASMOKE, sfx_burn},
                                {&MT_SLUDGESPLASH, &MT_SLUDGECHUNK, sfx_sgloop},
                                {&MT_NUKAGESPLASH, &MT_NUKAGECHUNK, sfx_sgloo2}};
  const splash_t& sp = splashes[terrain - 1];
  if (*sp.base >= 0 && *sp.base < nummobjtypes) P_SpawnMobj(mo->x, mo->y, ONFLOORZ, *sp.base);
  if (*sp.chunk < 0 || *sp.chunk >= nummobjtypes) return terrain;
  mobj_t* chunk = P_SpawnMobj(mo->x, mo->y, ONFLOORZ, *sp.chunk);
  if (terrain == 2) {
    chunk->momz = P_Random() * 128 + FRACUNIT;
  } else {
    chunk->target = mo;
    // Draws in a fixed order: the demo sequence depends on it.
    const int32_t x1 = P_Random();
    const int32_t x2 = P_Random();
    // The difference of two draws centres the spread on zero: 200 and 72 give 128 << 8, half a
    // unit per tic. The range stays just under one unit either way.
    chunk->momx = (x1 - x2) << 8;
    const int32_t y1 = P_Random();
    const int32_t y2 = P_Random();
    chunk->momy = (y1 - y2) << 8;
    chunk->momz = P_Random() * 256 + (terrain == 1 ? 2 * FRACUNIT : FRACUNIT);
  }
  P_StartSound(chunk, sp.sound);
  return terrain;
}

void P_BounceWall(mobj_t* mo, line_t* line) {
  const int64_t x0 = mo->x / FRACUNIT, y0 = mo->y / FRACUNIT;
  const fixed_t nx = mo->x + mo->momx, ny = mo->y + mo->momy;
  const int64_t x1 = nx / FRACUNIT, y1 = ny / FRACUNIT;
  const int64_t d0 = SquaredDistanceToSegment(x0, y0, line);
  const int64_t d1 = SquaredDistanceToSegment(x1, y1, line);
  // Reflects only if the next step would cross the line or come nearer to it. An object already
  // moving away keeps its direction, as turning it would send it back into the wall.
  if (P_PointOnLineSide(mo->x, mo->y, line) != P_PointOnLineSide(nx, ny, line) || d1 < d0)
    ReflectMomentum(mo, float(line->dx) / FRACUNIT, float(line->dy) / FRACUNIT);
  P_TryMove(mo, mo->x + mo->momx, mo->y + mo->momy);
}

void P_BounceOffThing(mobj_t* mo, const mobj_t* other) {
  ReflectMomentum(mo, -float(other->y) / FRACUNIT, float(other->x) / FRACUNIT);
}

// --- start-up ---------------------------------------------------------------

void MObj_Init() {
  if (!mobjlist) mobjlist = new TMobjList;
  P_ReadSpawnMask();
  C_AddCmd("spawnmobj, p_spawnmobj", Cmd_spawnmobj);
  C_AddCmd("summon", Cmd_summon);
  C_AddCmd("freeze", Cmd_freeze);
}

void MObj_ShutDown() {
  delete mobjlist;
  // Cleared so that a later MObj_Init makes a new list.
  mobjlist = nullptr;
}

// --- missiles, puffs and blood ------------------------------------------------

fixed_t P_MissileHeight(const mobjinfo_t* info) {
  // Values under 0x8000 are whole units and larger ones are already 16.16: both 40 and 0x280000
  // give 40 units. Zero or no info gives 32 units.
  const int32_t h = info ? info->missileheight : 0;
  if (h == 0) return 32 * FRACUNIT;
  if (h < 0x8000) return h * FRACUNIT;
  return h;
}

bool P_CheckMissileSpawn(mobj_t* th) {
  th->tics -= P_Random() & 3;
  if (th->tics < 1) th->tics = 1;
  // Half a step at once, so that a missile fired into a wall explodes in it.
  th->x += th->momx >> 1;
  th->y += th->momy >> 1;
  th->z += th->momz >> 1;
  // The position has already been advanced, so this tests the place where the missile now is.
  // After a false, it has exploded and may already be removed.
  if (!P_TryMove(th, th->x, th->y)) {
    P_ExplodeMissile(th);
    return false;
  }
  return true;
}

// The missile is returned even if it exploded at once, unlike in the functions below, which give
// null then.
mobj_t* P_SpawnMissile(mobj_t* source, mobj_t* dest, int32_t type) {
  if (!dest) return nullptr;
  mobj_t* th = P_SpawnMobj(source->x, source->y, source->z + P_MissileHeight(source->info) - source->floorclip, type);
  P_SeeSound(th, th);
  th->target = source;
  angle_t an = P_PointToAngle(dest->x - source->x, dest->y - source->y);
  if ((dest->flags & MF_SHADOW) && !(source->flags2_ex & MF2_EX_SEEINVISIBLE)) {
    const int32_t r1 = P_Random();
    const int32_t r2 = P_Random();
    // Against a shadowy target, the aim is off by up to 255 << 20, about 22 degrees to either
    // side. Both draws are separate statements to fix their order.
    an += angle_t(uint32_t(r1 - r2) << 20);
  }
  th->angle = an;
  const fixed_t speed = th->info->speed;
  th->momx = FixedMulInt(speed, P_FineCosine(an));
  th->momy = FixedMulInt(speed, P_FineSine(an));
  // Dividing distance by speed gives the flight time in tics, at least 1, and the height
  // difference is spread over it: 640 units at 10 units per tic take 64 tics, so momz is a 64th of
  // the difference.
  int32_t travel = P_DivideChecked(P_AproxDistance(dest->x - source->x, dest->y - source->y), speed, 12 * FRACUNIT);
  if (travel < 1) travel = 1;
  th->momz = P_DivideChecked(dest->z - source->z, travel, 1);
  P_CheckMissileSpawn(th);
  return th;
}

namespace {

// The spawn height of point and angle missiles.
fixed_t MissileSpawnZ(const mobj_t* source, fixed_t z, int32_t type) {
  const mobjinfo_t& info = mobjinfo[type];
  if (info.flags_ex & MF_EX_FLOORHUGGER) return source->floorz;
  if (info.flags_ex & MF_EX_CEILINGHUGGER) return source->ceilingz;
  // ONFLOORZ is a marker, and subtracting the floor clip would turn it into an ordinary height.
  return z == ONFLOORZ ? z : z - source->floorclip;
}

bool IsHugger(int32_t type) { return mobjinfo[type].flags_ex & (MF_EX_FLOORHUGGER | MF_EX_CEILINGHUGGER); }

}  // namespace

mobj_t* P_SpawnMissileXYZ(fixed_t x, fixed_t y, fixed_t z, int32_t type, mobj_t* dest, mobj_t* source) {
  if (!dest) return nullptr;
  // Pairs with P_RestoreRandom at the end; a return between the two would leave out the restoring
  // half.
  P_SaveRandom();
  mobj_t* th = P_SpawnMobj(x, y, MissileSpawnZ(source, z, type), type);
  P_SeeSound(th, th);
  th->target = source;
  const double dx = (double(dest->x) - x) / FRACUNIT;
  const double dy = (double(dest->y) - y) / FRACUNIT;
  double dz = 0;
  if (!IsHugger(type)) {
    dz = (double(dest->z) - source->z) / FRACUNIT;
    const double spawnheight = (double(th->z) - source->z) / FRACUNIT;
    // A missile starting at or above the target's height over the shooter's feet is aimed at the
    // target's top: with both on level ground, a start at 60 and a target 56 high, dz is 56 - 60 =
    // -4. Lower starts fly parallel to the line between the feet.
    if (spawnheight >= double(dest->height) / FRACUNIT) dz = double(dest->height) / FRACUNIT + dz - spawnheight;
  }
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  const double speed = th->info->speed;
  // A zero length has no direction and would divide by zero; the momentum then stays as spawned.
  if (len > 0) {
    th->momx = fixed_t(std::nearbyint(dx / len * speed));
    th->momy = fixed_t(std::nearbyint(dy / len * speed));
    th->momz = fixed_t(std::nearbyint(dz / len * speed));
  }
  if ((dest->flags & MF_SHADOW) && !(source->flags2_ex & MF2_EX_SEEINVISIBLE)) {
    const int32_t r1 = P_Random();
    const int32_t r2 = P_Random();
    const angle_t an = angle_t(uint32_t(r1 - r2) << 20);
    th->momx += FixedMulInt(th->info->speed, P_FineCosine(an));
    th->momy += FixedMulInt(th->info->speed, P_FineSine(an));
  }
  th->angle = P_PointToAngle(th->momx, th->momy);
  mobj_t* result = P_CheckMissileSpawn(th) ? th : nullptr;
  P_RestoreRandom();
  return result;
}

// Fires along a given angle with a given climb and aims at nothing. Without an owner, the source
// counts as the shooter. Null means that the missile was blocked at its start.
mobj_t* P_SpawnMissileAngleZSpeed(mobj_t* source, fixed_t z, int32_t type, mobj_t* owner, fixed_t speed,
                                  fixed_t momz, angle_t angle) {
  P_SaveRandom();
  mobj_t* th = P_SpawnMobj(source->x, source->y, MissileSpawnZ(source, z, type), type);
  P_SeeSound(th, th);
  th->target = owner ? owner : source;
  th->angle = angle;
  th->momx = FixedMulInt(speed, P_FineCosine(angle));
  th->momy = FixedMulInt(speed, P_FineSine(angle));
  th->momz = momz;
  mobj_t* result = P_CheckMissileSpawn(th) ? th : nullptr;
  P_RestoreRandom();
  return result;
}

mobj_t* P_SpawnMissileAngleZ(mobj_t* source, fixed_t z, int32_t type, fixed_t momz, angle_t angle) {
  return P_SpawnMissileAngleZSpeed(source, z, type, nullptr, mobjinfo[type].speed, momz, angle);
}

bool P_SpawnPlayerMissile(mobj_t* source, int32_t type) {
  angle_t an = source->angle;
  fixed_t slope = P_AimLineAttack(source, an, 16 * 64 * FRACUNIT);
  if (!linetarget) {
    // With nobody straight ahead, tries 5.6 degrees to the left and then as far to the right; the
    // 2 takes back the first turn as well. If that fails too, the shot goes straight along the
    // view.
    an += 1u << 26;
    slope = P_AimLineAttack(source, an, 16 * 64 * FRACUNIT);
    if (!linetarget) {
      an -= 2u << 26;
      slope = P_AimLineAttack(source, an, 16 * 64 * FRACUNIT);
    }
    if (!linetarget) {
      an = source->angle;
      // A lookdir of 173 gives a slope of FRACUNIT, which is 45 degrees. The product is formed in
      // 64 bits so that it cannot overflow.
      slope = source->player ? fixed_t(int64_t(source->player->lookdir) * 65536 / 173) : 0;
    }
  }
  mobj_t* target = linetarget;
  fixed_t z = source->z - source->floorclip + 32 * FRACUNIT;
  if (zaxisshift && source->player) z += fixed_t(int64_t(source->player->lookdir) * 65536 / 173);
  mobj_t* th = P_SpawnMobj(source->x, source->y, z, type);
  P_SeeSound(th, th);
  th->target = source;
  th->angle = an;
  const fixed_t speed = th->info->speed;
  th->momx = FixedMulInt(speed, P_FineCosine(an));
  th->momy = FixedMulInt(speed, P_FineSine(an));
  th->momz = FixedMulInt(speed, slope);
  if (th->flags_ex & MF_EX_SEEKERMISSILE) th->tracer = target;
  return P_CheckMissileSpawn(th);
}

// Gives the shorter turn toward the target: 1 means add delta to the angle, 0 subtract it. From 10
// to 350 degrees the plain difference is 340, more than half a circle, so delta becomes about 20
// and the result is 0.
int32_t P_FaceMobj(const mobj_t* source, const mobj_t* target, angle_t& delta) {
  const angle_t a1 = source->angle;
  const angle_t a2 = P_PointToAngle(target->x - source->x, target->y - source->y);
  if (a2 > a1) {
    const angle_t diff = a2 - a1;
    if (diff > ANG180) {
      delta = ANGLE_MAX - diff;
      return 0;
    }
    delta = diff;
    return 1;
  }
  const angle_t diff = a1 - a2;
  if (diff > ANG180) {
    delta = ANGLE_MAX - diff;
    return 1;
  }
  delta = diff;
  return 0;
}

bool P_SeekerMissile(mobj_t* actor, angle_t thresh, angle_t turnmax) {
  mobj_t* target = actor->tracer;
  // Taken from the current momentum, so steering changes the direction and roughly keeps the
  // speed.
  const fixed_t speed = P_AproxDistance(actor->momx, actor->momy);
  if (!target || speed == 0) return false;
  if (!(target->flags & MF_SHOOTABLE)) {
    // A target that can no longer be shot is forgotten, and the missile flies straight on.
    actor->tracer = nullptr;
    return false;
  }
  angle_t delta;
  const int32_t dir = P_FaceMobj(actor, target, delta);
  // A small error is corrected at once, a larger one by half and at most turnmax: with a threshold
  // of 10 and a limit of 20 degrees, 30 off turns by 15 and 90 off turns by 20.
  if (delta > thresh) {
    delta >>= 1;
    if (delta > turnmax) delta = turnmax;
  }
  if (dir)
    actor->angle += delta;
  else
    actor->angle -= delta;
  actor->momx = FixedMulInt(speed, P_FineCosine(actor->angle));
  actor->momy = FixedMulInt(speed, P_FineSine(actor->angle));
  // The climb changes only while the two height ranges do not overlap. It then aims centre at
  // centre: 64 units of difference over 16 tics give 4 units per tic.
  if (actor->z + actor->height < target->z || target->z + target->height < actor->z) {
    int32_t travel = P_DivideChecked(P_AproxDistance(target->x - actor->x, target->y - actor->y), speed, 1);
    if (travel < 1) travel = 1;
    const fixed_t mid = (target->z + (target->height >> 1)) - (actor->z + (actor->height >> 1));
    actor->momz = P_DivideChecked(mid, travel, 1);
  }
  return true;
}

namespace {

// The random spread of puffs and blood, the first draw made first.
fixed_t Spread10(int32_t (*rnd)()) {
  // Two statements, because C++ does not fix the order of two calls within one subtraction. The
  // result stays within 4 units either way.
  const int32_t r1 = rnd();
  const int32_t r2 = rnd();
  return fixed_t(uint32_t(r1 - r2) << 10);
}

void ShortenTics(mobj_t* mo, int32_t (*rnd)()) {
  mo->tics -= rnd() & 3;
  if (mo->tics < 1) mo->tics = 1;
}

// Blood of a type at a spread height, with its first state chosen by the
// damage: the classic blood by its two fixed states on the main stream,
// coloured blood by the states after its spawn state on the second stream.
void SpawnBloodOf(int32_t type, bool colored, fixed_t x, fixed_t y, fixed_t z, int32_t damage) {
  int32_t (*rnd)() = colored ? P_Random2 : P_Random;
  mobj_t* th = P_SpawnMobj(x, y, z + Spread10(rnd), type);
  th->momz = 2 * FRACUNIT;
  ShortenTics(th, rnd);
  if (th->info->flags3_ex & MF3_EX_BLOODIGNOREDAMAGE) return;
  // Stronger hits keep the spawn state, 9 to 12 points go one state on and less than 9 two. The
  // state is set after the tics were shortened, so its own duration replaces the shortened one.
  const int32_t step = damage >= 9 && damage <= 12 ? 1 : damage < 9 ? 2 : 0;
  if (!step) return;
  if (colored)
    P_SetMobjStateOffset(th, step);
  else
    P_SetMobjStateWithActions(th, step == 1 ? S_BLOOD2 : S_BLOOD3);
}

void SpawnColoredBlood(int32_t type, fixed_t x, fixed_t y, fixed_t z, int32_t damage) {
  // Without a type for this colour, ordinary blood is used, along with its main random stream.
  if (type < 0 || type >= nummobjtypes)
    SpawnBloodOf(MT_BLOOD, false, x, y, z, damage);
  else
    SpawnBloodOf(type, true, x, y, z, damage);
}

}  // namespace

void P_SpawnPuff(fixed_t x, fixed_t y, fixed_t z) {
  mobj_t* th = P_SpawnMobj(x, y, z + Spread10(P_Random), MT_PUFF);
  th->momz = FRACUNIT;
  ShortenTics(th, P_Random);
  // A melee hit makes no spark.
  if (attackrange == MELEERANGE) P_SetMobjStateWithActions(th, S_PUFF3);
}

void P_SpawnBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage) { SpawnBloodOf(MT_BLOOD, false, x, y, z, damage); }

void P_SpawnGreenBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage) {
  SpawnColoredBlood(MT_GREENBLOOD, x, y, z, damage);
}

void P_SpawnBlueBlood(fixed_t x, fixed_t y, fixed_t z, int32_t damage) {
  SpawnColoredBlood(MT_BLUEBLOOD, x, y, z, damage);
}
