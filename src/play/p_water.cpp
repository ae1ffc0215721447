/*
 * Floods a flag and zero gravity through connected underwater sectors at level set-up; the per-tic
 * player steps then read that flag. The transfer step refreshes the swim flag and carries a player
 * between the two sectors of a pair, with a waiting time on the level clock before the way back.
 * The effects step counts time under water, fits the body's state to its posture, remembers the
 * aim, runs the jet sound and spawns bubbles. Fake-surface floors and shattering glass stand apart
 * from that path.
 */
#include "play/p_water.h"

#include <algorithm>
#include <vector>

#include "Base/m_bbox.h"
#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "play/d_player.h"
#include "play/p_3dfloors.h"
#include "play/p_hooks.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_slopes.h"
#include "play/p_tick.h"

namespace {

constexpr int16_t SPECIAL_UNDERWATER = 10;
constexpr int16_t SPECIAL_SURFACE = 14;
// Entries of the game's sound table.
constexpr int32_t ZS_GLASEXP = 21;
constexpr int32_t ZS_WATERIN = 58;
constexpr int32_t ZS_SNDJET = 59;
// The three sets of 25 player states: standing, crouching, flying.
constexpr int32_t PLAYERSETSIZE = 25;

// Looked up by name once in each level.
mobjtypecache_t bubbletype{"MT_BUBBLE"};
mobjtypecache_t glasstypes[2] = {{"MT_GLASS1"}, {"MT_GLASS2"}};

sector_t* SectorOf(const mobj_t* mo) { return mo->subsector ? mo->subsector->sector : nullptr; }

// The first sector in index order with the tag and the special.
sector_t* PartnerSector(int16_t tag, int16_t special) {
  for (int32_t i = 0; i < numsectors; i++)
    if (sectors[i].tag == tag && sectors[i].special == special) return &sectors[i];
  return nullptr;
}

void Ambient(fixed_t x, fixed_t y, int32_t n) {
  if (playhooks.spawnambientsound) playhooks.spawnambientsound(x, y, n);
}

// The cosine is read from the sine table a quarter turn further on: angle 0 reads entry FINEANGLES
// / 4, the sine of 90 degrees. The index is not wrapped, so the table has to run a quarter turn
// past the full circle.
fixed_t Cosine(angle_t a) { return FineSineTable[(a >> ANGLETOFINESHIFT) + FINEANGLES / 4]; }
fixed_t Sine(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

}  // namespace

// --- underwater sectors -------------------------------------------------------------

void P_MarkUnderwaterSector(sector_t* sector) {
  // The walk keeps its own stack: a large map would run out of call stack.
  if (sector->flags & SF_UNDERWATER) return;
  std::vector<sector_t*> pending{sector};
  // Flagged when pushed, not when popped, so a sector enters the stack once and the walk ends even
  // where sectors form rings.
  sector->flags |= SF_UNDERWATER;
  sector->gravity = 0;
  while (!pending.empty()) {
    sector_t* sec = pending.back();
    pending.pop_back();
    for (int32_t i = 0; i < sec->linecount; i++) {
      // A one-sided line gives null for its missing side, and sec itself drops out as already
      // flagged. The flood crosses two-sided lines whatever their flags, so a dry sector joined to
      // the water by one is marked too.
      for (sector_t* next : {sec->lines[i]->frontsector, sec->lines[i]->backsector}) {
        if (!next || (next->flags & SF_UNDERWATER)) continue;
        next->flags |= SF_UNDERWATER;
        next->gravity = 0;
        pending.push_back(next);
      }
    }
  }
}

void P_SpawnUnderwaterSectors() {
  bubbletype.type = -2;
  for (mobjtypecache_t& t : glasstypes) t.type = -2;
  for (int32_t i = 0; i < numsectors; i++)
    if (sectors[i].special == SPECIAL_UNDERWATER) P_MarkUnderwaterSector(&sectors[i]);
}

fixed_t P_MobjFakeFloorZ(const mobj_t* thing, fixed_t z) {
  if (!(thing->flags4_ex & MF4_EX_CANSWIMMONFAKESURFACE)) return z;
  const sector_t* sec = SectorOf(thing);
  if (!sec || sec->heightsec < 0 || sec->heightsec >= numsectors) return z;
  // Raises but never lowers: with the fake surface at 64, z 0 becomes 64 and z 80 stays 80.
  return std::max(z, sectors[sec->heightsec].floorheight);
}

void P_AdjustSwimming(mobj_t* thing) {
  if (!(thing->flags4_ex & MF4_EX_CANSWIMMONFAKESURFACE)) return;
  const sector_t* sec = SectorOf(thing);
  if (!sec || sec->heightsec < 0 || sec->heightsec >= numsectors) return;
  const fixed_t surface = sectors[sec->heightsec].floorheight;
  if (surface <= sec->floorheight) return;
  thing->floorz = surface;
  if (thing->z < surface) thing->z = surface;
}

void P_GlobalAdjustSwimming() {
  // The thinkers form a ring closed by thinkercap. The think function tells map objects from other
  // thinkers, which must not be cast to mobj_t.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == thinkfunc_t(P_MobjThinker)) P_AdjustSwimming(reinterpret_cast<mobj_t*>(t));
}

// --- the player ---------------------------------------------------------------------------

int32_t P_TranslatePlayerState(const player_t* player, int32_t state) {
  if (!player || !player->mo || state < S_PLAY || state >= S_PLAY + 3 * PLAYERSETSIZE) return state;
  const mobj_t* mo = player->mo;
  // The remainder drops the set and keeps the place within it: S_PLAY + 30 gives 5, so a flying
  // player gets S_FPLAY + 5.
  const int32_t frame = (state - S_PLAY) % PLAYERSETSIZE;
  int32_t set = S_PLAY;
  // Tested before crouching, so flight wins when both hold.
  if ((mo->flags4_ex & MF4_EX_FLY) && mo->z > mo->floorz)
    set = S_FPLAY;
  else if (player->crouchheight > 14 * FRACUNIT)
    set = S_CPLAY;
  return set + frame;
}

void P_UpdatePlayerSwimFlag(player_t* player) {
  mobj_t* mo = player->mo;
  if (!mo) return;
  const sector_t* sec = SectorOf(mo);
  if (sec && (sec->flags & SF_UNDERWATER))
    mo->flags4_ex |= MF4_EX_SWIM;
  else
    mo->flags4_ex &= ~MF4_EX_SWIM;
}

void P_PlayerUnderwaterThink(player_t* player) {
  mobj_t* mo = player->mo;
  if (!mo) return;
  // Done ahead of the waiting time below, so the flag follows the sector even in tics when no
  // transfer may happen.
  P_UpdatePlayerSwimFlag(player);
  if (leveltime < player->surfacetic && player->playerstate != PST_DEAD) return;
  sector_t* sec = SectorOf(mo);
  if (!sec) return;
  sector_t* target = nullptr;
  bool diving = false;
  if (sec->special == SPECIAL_SURFACE) {
    // The dive starts once the eye is 40 units or less above the floor: over a floor at 0, a view
    // at 41 stays and one at 40 goes under.
    if (P_3dFloorHeightInSector(sec, mo->x, mo->y, mo->z) + 40 * FRACUNIT >= player->viewz) {
      target = PartnerSector(sec->tag, SPECIAL_UNDERWATER);
      diving = true;
    }
  } else if (sec->special == SPECIAL_UNDERWATER) {
    const fixed_t ceiling = P_3dCeilingHeightInSector(sec, mo->x, mo->y, mo->z);
    if (player->viewz >= ceiling - 4 * FRACUNIT || mo->z + mo->height >= ceiling)
      target = PartnerSector(sec->tag, SPECIAL_SURFACE);
  }
  if (!target) return;
  const fixed_t oldx = mo->x, oldy = mo->y;
  // Keeps the offset from the left and top edges of the bounding box: x 100 in a sector starting
  // at 64 becomes 1060 in one starting at 1024. The two sectors therefore need matching outlines.
  const fixed_t x = mo->x + target->bbox[BOXLEFT] - sec->bbox[BOXLEFT];
  const fixed_t y = mo->y + target->bbox[BOXTOP] - sec->bbox[BOXTOP];
  // A diver arrives with the head at the water's ceiling, a surfacing player with the feet on the
  // floor.
  const fixed_t z = diving ? P_CeilingHeight(target, x, y) - mo->height : P_FloorHeight(target, x, y);
  // A refused move leaves surfacetic as it was, so the next tic may try again.
  if (!P_TeleportMoveZ(mo, target, x, z, y)) return;
  player->deltaviewheight = 0;
  player->crouchheight = 0;
  // The body has changed sectors, so the flag set at the top is out of date.
  P_UpdatePlayerSwimFlag(player);
  if (diving) {
    mo->momz = -2 * FRACUNIT;
  } else {
    mo->momz = 2 * FRACUNIT;
    player->deltaviewheight = 2 * FRACUNIT;
  }
  Ambient(oldx, oldy, ZS_WATERIN);
  Ambient(mo->x, mo->y, ZS_WATERIN);
  // A diver arrives touching the ceiling, which already meets the surfacing test; this wait keeps
  // a living player from being sent straight back. A transfer at tic 100 allows the next at 117.
  player->surfacetic = leveltime + WATERTRANSFERTICS;
}

void P_PlayerWaterEffects(player_t* player) {
  mobj_t* mo = player->mo;
  if (!mo) return;
  const sector_t* sec = SectorOf(mo);
  // 1. The under-water counter and the body state of the sprite set.
  if (sec && (sec->flags & SF_UNDERWATER))
    player->underwatertics += 8;
  else
    player->underwatertics = 0;
  if (mo->state) {
    const int32_t st = int32_t(mo->state - states);
    const int32_t shown = P_TranslatePlayerState(player, st);
    if (shown != st && shown >= 0 && shown < numstates) {
      // State, sprite and frame are swapped directly and the body's tics left alone, so the
      // animation keeps its timing and no state action runs again.
      mo->state = &states[shown];
      mo->sprite = mo->state->sprite;
      mo->frame = mo->state->frame;
    }
  }
  // 2. What the player aims at, and since when.
  P_AimLineAttack(mo, mo->angle, 1024 * FRACUNIT);
  // The time is taken when a target appears after none; passing straight from one target to
  // another keeps the earlier time.
  if (linetarget && !player->aimtarget) player->aimtargettime = leveltime;
  player->aimtarget = linetarget;
  // 3. The jet pack.
  player->jetsoundorigin.x = mo->x;
  player->jetsoundorigin.y = mo->y;
  player->jetsoundorigin.z = mo->z;
  const bool flying = (mo->flags4_ex & MF4_EX_FLY) && mo->z > mo->floorz;
  if (flying) {
    if (leveltime >= player->jetsoundend) {
      P_StartGameSoundFrom(&player->jetsoundorigin, ZS_SNDJET);
      const int32_t length = playhooks.gamesoundduration ? playhooks.gamesoundduration(ZS_SNDJET) : 0;
      // The sound restarts when its length has run out: started at tic 100 with length 40, again
      // at 140. The minimum of 1 keeps the end ahead of the clock when no length is known.
      player->jetsoundend = leveltime + std::max(length, 1);
    }
  } else if (leveltime < player->jetsoundend) {
    // This branch comes before the landing one, so a landed player keeps the fly flag until the
    // started sound's time is over.
    P_StopSoundFrom(&player->jetsoundorigin);
  } else if (mo->z <= mo->floorz) {
    mo->flags4_ex &= ~MF4_EX_FLY;
    mo->flags &= ~MF_NOGRAVITY;
  }
  // 4. Bubbles.
  if (player->playerstate != PST_LIVE || player->underwatertics <= 0) return;
  // Values 0 to 3 of 256 pass, about one tic in 64.
  if (P_Random() > 3) return;
  const int32_t type = bubbletype.Get();
  if (type < 0) return;
  const int32_t r1 = M_TableRandom(), r2 = M_TableRandom(), r3 = M_TableRandom();
  // Each unit of r1 - r2 turns a third of a degree. The product needs 64 bits: a difference of 200
  // already gives 2386092800.
  const angle_t angle = mo->angle + angle_t(int32_t(int64_t(r1 - r2) * 11930464 / 3));
  const fixed_t distance = (24 + (r3 & 15)) * FRACUNIT;
  mobj_t* bubble = P_SpawnMobj(mo->x + FixedMulInt(distance, Cosine(angle)), mo->y + FixedMulInt(distance, Sine(angle)),
                               mo->z + mo->height / 2, type);
  bubble->angle = angle;
  bubble->momx = mo->momx;
  bubble->momy = mo->momy;
}

// --- glass ---------------------------------------------------------------------------------

void P_ShatterGlass(line_t* line) {
  Ambient(line->v1->x + line->dx / 2, line->v1->y + line->dy / 2, ZS_GLASEXP);
  line->flags &= uint16_t(~ML_BLOCKING);
  // With the special gone, the line cannot shatter a second time.
  line->special = 0;
  for (int32_t side : line->sidenum)
    if (side >= 0 && side < numsides) sides[side].midtexture = 0;

  // MT_GLASS1, MT_GLASS2, MT_GLASS2; a missing one is replaced by the last
  // one of them that exists.
  int32_t types[3] = {glasstypes[0].Get(), glasstypes[1].Get(), glasstypes[1].Get()};
  int32_t last = -1;
  for (int32_t t : types)
    if (t >= 0) last = t;
  if (last < 0) return;
  for (int32_t& t : types)
    if (t < 0) t = last;

  const int32_t pieces = std::max(1, P_AproxDistance(line->dx, line->dy) / (32 * FRACUNIT));
  // Half a piece's length, so the odd multiples below are the middles of the pieces: a 128-unit
  // line has 4 pieces and a step of 16, giving 16, 48, 80 and 112.
  const fixed_t stepx = line->dx / (2 * pieces), stepy = line->dy / (2 * pieces);
  for (int32_t k = 0; k < pieces; k++) {
    const fixed_t mx = line->v1->x + (2 * k + 1) * stepx;
    const fixed_t my = line->v1->y + (2 * k + 1) * stepy;
    for (int32_t n = 0; n < 6; n++) {
      // MT_GLASS2 holds two of the three slots and so comes up about twice as often as MT_GLASS1.
      const int32_t type = types[P_Random() % 3];
      // Drawn ahead of the call because C++ leaves the order of argument evaluation open.
      const int32_t r1 = M_TableRandom(), r2 = M_TableRandom();
      mobj_t* shard = P_SpawnMobj(mx + r2 * (FRACUNIT / 16), my + r1 * (FRACUNIT / 16), ONFLOATZ, type);
      shard->angle = angle_t(P_Random()) << 24;
      shard->momx = FixedMulInt((P_Random() & 3) * FRACUNIT, Cosine(shard->angle));
      shard->momy = FixedMulInt((P_Random() & 3) * FRACUNIT, Sine(shard->angle));
      shard->momz = (P_Random() & 7) * FRACUNIT;
      // Adds 0 to 7 tics, so the shards do not change frames in step.
      shard->tics += (P_Random() + 7) & 7;
      shard->scale = FRACUNIT + M_TableRandom() * 64;
    }
  }
}
