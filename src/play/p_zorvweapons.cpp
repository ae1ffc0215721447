/*
 * Turns weapon-sprite states into attacks and runs the flight of the boomerang disk and the charm
 * blast. Most guns share one path: look up the missile type, take ammunition, show the flash,
 * spawn the missile. The disk's routine runs repeatedly on the flying object, adjusting speed,
 * touching nearby things, then steering toward a visible player. Disk and blast both search the
 * block map with callbacks that receive just the thing found, so the searching object travels in a
 * file-level variable that must be set before the search starts.
 */
#include "play/p_zorvweapons.h"

#include <cstdlib>
#include <cstring>

#include "Base/m_rnd.h"
#include "Base/tables.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/info_h.h"
#include "actordef/sc_params.h"
#include "play/d_player.h"
#include "play/p_actions.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_pspr.h"
#include "play/p_sight.h"
#include "play/p_spec.h"
#include "play/p_tick.h"

namespace {

using typecache_t = mobjtypecache_t;

typecache_t bulletcartridge{"MT_BULLETCARTRIDGE"};
typecache_t shockgunmissile{"MT_SHOCKGUNMISSILE"};
typecache_t nervegunmissile{"MT_NERVEGUNMISSILE"};
typecache_t freezegunmissile{"MT_FREEZEGUNMISSILE"};
typecache_t flamegunmissile{"MT_FLAMEGUNMISSILE"};
typecache_t grenademissile{"MT_GRENADEMISSILE"};
typecache_t diskmissile{"MT_DISKMISSILE"};
typecache_t rocketmissile{"MT_ROCKETMISSILE"};
typecache_t trackingrocketmissile{"MT_TRACKINGROCKETMISSILE"};

// ZORV_ResetWeaponTypes walks this list, so a new cache has to be entered here too, or it would
// keep an index into the old info tables.
typecache_t* const alltypes[] = {&bulletcartridge, &shockgunmissile, &nervegunmissile,
                                 &freezegunmissile, &flamegunmissile, &grenademissile,
                                 &diskmissile,      &rocketmissile,   &trackingrocketmissile};

fixed_t FineCosine(angle_t a) { return FineSineTable[(a >> ANGLETOFINESHIFT) + FINEANGLES / 4]; }
fixed_t FineSine(angle_t a) { return FineSineTable[a >> ANGLETOFINESHIFT]; }

// Takes one round without testing for an empty slot, so the caller must have made sure there is
// one. A weapon whose ammo slot lies outside the table costs nothing.
void UseAmmo(player_t* player) {
  if (player->readyweapon >= NUMWEAPONS) return;
  const int32_t slot = weaponinfo[player->readyweapon].ammo;
  if (slot >= 0 && slot < NUMAMMO) player->ammo[slot]--;
}

int32_t FlashState(const player_t* player) {
  return player->readyweapon < NUMWEAPONS ? weaponinfo[player->readyweapon].flashstate : 0;
}

// With fk_random the flash is the weapon's flash state or the one after it, so such a weapon needs
// two flash states in a row.
enum flashkind_t { fk_none, fk_plain, fk_random };

// The pattern of the missile weapons: ammunition, flash, missile.
void FireMissile(player_t* player, typecache_t& cache, flashkind_t flash) {
  const int32_t type = cache.Get();
  // Checked before anything is spent: with no such missile type, the shot costs no ammunition and
  // shows no flash.
  if (type < 0) return;
  UseAmmo(player);
  if (flash == fk_random)
    P_SetPsprite(player, ps_flash, FlashState(player) + (P_Random() & 1));
  else if (flash == fk_plain)
    P_SetPsprite(player, ps_flash, FlashState(player));
  P_SpawnPlayerMissile(player->mo, type);
}

// The message is stored with its length in the first byte and no terminator, hence the limit of
// 255 and the need for 256 bytes of room. "Boomerang disk returned!" is stored as 24 followed by
// its 24 characters.
void SetMessage(player_t* player, const char* text) {
  const size_t n = std::strlen(text) < 255 ? std::strlen(text) : 255;
  player->message[0] = char(uint8_t(n));
  std::memcpy(player->message + 1, text, n);
}

// Calls the routine for every thing in the block-map cells that cover the
// square of half-side h around (x, y), until one returns false.
bool ThingsInSquare(fixed_t x, fixed_t y, fixed_t h, thingiterator_t func) {
  // Whole cells are visited, so the routine also gets things outside the square and has to measure
  // the distance itself.
  const int32_t xl = P_BlockColumn(x - h), xh = P_BlockColumn(x + h);
  const int32_t yl = P_BlockRow(y - h), yh = P_BlockRow(y + h);
  for (int32_t bx = xl; bx <= xh; bx++)
    for (int32_t by = yl; by <= yh; by++)
      if (!P_BlockThingsIterator(bx, by, func)) return false;
  return true;
}

// The blast or disk of the running block search, and the blast's reach.
mobj_t* searcher = nullptr;
// Set by A_FriendlyExplode for the length of its search and read by ZORV_CharmThing.
fixed_t charmreach = 0;
int32_t charmtics = 0;

// A step of the psprite state's parameter list, or the default.
fixed_t StateStep(const psprite_t* psp) {
  TCustomParamList* params = psp->state ? psp->state->params : nullptr;
  return params && params->Count > 0 ? params->GetFixed(0) : 6 * FRACUNIT;
}

}  // namespace

void ZORV_ResetWeaponTypes() {
  for (typecache_t* t : alltypes) t->type = -2;
}

// --- weapon-state routines ---------------------------------------------------

void A_FireShockGun(void* p, void*) { FireMissile(static_cast<player_t*>(p), shockgunmissile, fk_random); }
void A_FireNerveGun(void* p, void*) { FireMissile(static_cast<player_t*>(p), nervegunmissile, fk_random); }
void A_FireFreezeGun(void* p, void*) { FireMissile(static_cast<player_t*>(p), freezegunmissile, fk_random); }
void A_FireFlameGun(void* p, void*) { FireMissile(static_cast<player_t*>(p), flamegunmissile, fk_plain); }
void A_FireRocketMissile(void* p, void*) { FireMissile(static_cast<player_t*>(p), rocketmissile, fk_plain); }
void A_FireTrackingMissile(void* p, void*) {
  FireMissile(static_cast<player_t*>(p), trackingrocketmissile, fk_plain);
}
void A_ThowGrenade(void* p, void*) { FireMissile(static_cast<player_t*>(p), grenademissile, fk_none); }

void A_PunchAndKick(void* p, void*) {
  player_t* player = static_cast<player_t*>(p);
  mobj_t* mo = player->mo;
  P_StartGameSound(mo, ZS_FISTSHT);
  const int32_t r = P_Random();
  const int32_t r1 = P_Random();
  const int32_t r2 = P_Random();
  // At most 255 << 18 either way, about 5.6 degrees. The difference is made unsigned before the
  // shift, and a negative one wraps to a turn the other way.
  const angle_t angle = mo->angle + angle_t(uint32_t(r1 - r2) << 18);
  const fixed_t slope = P_AimLineAttack(mo, angle, 64 * FRACUNIT);
  // Gives 2 to 20 in steps of 2, or ten times that with strength: r = 137 leaves 7, so 16 or 160.
  const int32_t damage = player->powers[pw_strength] ? (r % 10) * 20 + 20 : (r % 10) * 2 + 2;
  P_LineAttack(mo, angle, 64 * FRACUNIT, slope, damage);
  // The aim above leaves its target here, or null when nothing was in reach; the player is then
  // turned to face it.
  if (linetarget) {
    P_StartGameSound(linetarget, ZS_FISTEXP);
    mo->angle = P_PointToAngle(linetarget->x - mo->x, linetarget->y - mo->y);
  }
}

void A_BulletCartridgeDrop(void* p, void*) {
  player_t* player = static_cast<player_t*>(p);
  const int32_t type = bulletcartridge.Get();
  if (type < 0) return;
  mobj_t* mo = player->mo;
  const fixed_t x = mo->x + FixedMulInt(24 * FRACUNIT, FineCosine(mo->angle));
  const fixed_t y = mo->y + FixedMulInt(24 * FRACUNIT, FineSine(mo->angle));
  mobj_t* c = P_SpawnMobj(x, y, mo->z + player->viewheight, type);
  // The case flies off to the player's left at 4 units a tic, with the player's own motion added
  // so that it does not trail behind someone running.
  c->angle = mo->angle + ANG90;
  c->momx = FixedMulInt(4 * FRACUNIT, FineCosine(c->angle)) + mo->momx;
  c->momy = FixedMulInt(4 * FRACUNIT, FineSine(c->angle)) + mo->momy;
  c->momz = mo->momz + 3 * FRACUNIT;
}

void A_ShockGunSound(void* p, void*) { P_StartGameSound(static_cast<player_t*>(p)->mo, ZS_GUN2ACT); }

void A_LowerWeapon(void* p, void* pspv) {
  player_t* player = static_cast<player_t*>(p);
  psprite_t* psp = static_cast<psprite_t*>(pspv);
  // Screen height grows downwards, so adding lowers the weapon. Nothing more happens until it has
  // reached the bottom.
  psp->sy += StateStep(psp);
  if (psp->sy < WEAPONBOTTOM) return;
  // A player already in the dead state keeps the sprite, held at the bottom; one with no health
  // who is not yet in that state has it set to state 0.
  if (player->playerstate == PST_DEAD)
    psp->sy = WEAPONBOTTOM;
  else if (player->health <= 0)
    P_SetPsprite(player, ps_weapon, 0);
}

void A_RaiseWeapon(void*, void* pspv) {
  psprite_t* psp = static_cast<psprite_t*>(pspv);
  psp->sy -= StateStep(psp);
  if (psp->sy <= WEAPONTOP) psp->sy = WEAPONTOP;
}

void A_DoPendingDoor(void* p, void*) {
  player_t* player = static_cast<player_t*>(p);
  const int32_t l = player->pendingdoorline;
  // The switch texture changes only when P_DoDoor reports success, so a door that refuses leaves
  // the switch as it was.
  if (l >= 0 && l < numlines && P_DoDoor(&lines[l], player->pendingdoortype))
    P_ChangeSwitchTexture(&lines[l], player->pendingdoorreuse != 0);
  player->pendingdoorline = 0;
}

void A_RestoreReadyWeapon(void* p, void*) {
  player_t* player = static_cast<player_t*>(p);
  player->pendingweapon = player->lastweapon;
}

void A_ThowBoomerangDisk(void* p, void*) {
  player_t* player = static_cast<player_t*>(p);
  const int32_t type = diskmissile.Get();
  if (type < 0) return;
  UseAmmo(player);
  mobj_t* mo = player->mo;
  const mobjinfo_t& info = mobjinfo[type];
  // Both radii and 4 units more, so the disk starts clear of the thrower's body.
  const fixed_t d = info.radius + mo->info->radius + 4 * FRACUNIT;
  // A slope in 16.16: lookdir 173 gives 65536, at which the disk climbs as fast as it flies
  // forward.
  const fixed_t s = player->lookdir * 65536 / 173;
  mobj_t* disk = P_SpawnMobj(mo->x + FixedMulInt(d, FineCosine(mo->angle)),
                             mo->y + FixedMulInt(d, FineSine(mo->angle)), mo->z + player->viewheight + s, type);
  if (info.seesound > 0) P_StartSound(disk, info.seesound);
  const int32_t r1 = P_Random();
  const int32_t r2 = P_Random();
  // At most about five degrees either way; 64 bits keep the product exact.
  disk->angle = mo->angle + angle_t(int32_t(int64_t(r1 - r2) * DISKTURN / 256));
  // The momentum follows the thrower's angle, not the scattered one just given to the disk, so the
  // scatter leaves the flight path alone.
  disk->momx = FixedMulInt(info.speed, FineCosine(mo->angle));
  disk->momy = FixedMulInt(info.speed, FineSine(mo->angle));
  disk->momz = FixedMulInt(info.speed, s);
}

// --- the friendly blast ------------------------------------------------------

bool ZORV_CharmThing(mobj_t* thing) {
  // Each exit returns true, so the search goes on to the remaining things whether or not this one
  // was charmed.
  if (thing->health <= 0 || (thing->flags2_ex & MF2_EX_CANTLEAVEFLOORPIC)) return true;
  // A friend with no time running is a lasting one; adding tics would make its friendship run out.
  if ((thing->flags2_ex & MF2_EX_FRIEND) && thing->friendtics == 0) return true;
  // The stamp lets a thing be charmed once in a tic, even if the search or a second blast meets it
  // again.
  if (thing->friendstamp == leveltime || !Info_IsMonster(thing->type)) return true;
  if (P_AproxDistance(searcher->x - thing->x, searcher->y - thing->y) <= charmreach + thing->radius) {
    // Time adds up: a thing with 100 tics left that is hit for 350 has 450.
    thing->friendtics += charmtics;
    thing->friendstamp = leveltime;
    thing->flags2_ex |= MF2_EX_FRIEND;
  }
  return true;
}

void A_FriendlyExplode(void* actor, void*) {
  mobj_t* mo = static_cast<mobj_t*>(actor);
  TCustomParamList* params = mo->state ? mo->state->params : nullptr;
  const int32_t a = params && params->Count > 0 ? params->GetInteger(0) : 0;
  const fixed_t r = params && params->Count > 1 ? params->GetFixed(1) : 0;
  // The parameter is a full width and is halved: the default of 128 units reaches 64 from the
  // centre, plus the radius of the thing.
  charmreach = (r > 0 ? r : 128 * FRACUNIT) >> 1;
  charmtics = a > 0 ? a : 350;
  searcher = mo;
  ThingsInSquare(mo->x, mo->y, charmreach, ZORV_CharmThing);
  searcher = nullptr;
}

// --- the boomerang disk --------------------------------------------------------

void ZORV_DiskSlowDown(mobj_t* disk) {
  disk->momx = disk->momx * 15 / 16;
  disk->momy = disk->momy * 15 / 16;
}

void ZORV_DiskSpeedUp(mobj_t* disk) {
  // Boosting below 15/16 of full speed by 17/16 gives at most 255/256 of it, so the disk comes
  // close to its full speed without passing it. A disk with no momentum stays still.
  if (P_AproxDistance(disk->momx, disk->momy) < fixed_t(int64_t(disk->info->speed) * 15 / 16)) {
    disk->momx = fixed_t(int64_t(disk->momx) * 17 / 16);
    disk->momy = fixed_t(int64_t(disk->momy) * 17 / 16);
  }
}

// Callback of ZORV_DiskCheckThings, which must have set searcher. It returns false, ending the
// search, once the disk has been caught or has bounced.
bool ZORV_DiskHitThing(mobj_t* thing) {
  mobj_t* disk = searcher;
  if (thing == disk || !P_ThingsOverlapZ(thing, disk)) return true;
  // Distance from the point to the thing's edge, 0 when the point is inside its radius.
  const auto gap = [thing](fixed_t x, fixed_t y) {
    const fixed_t e = P_AproxDistance(thing->x - x, thing->y - y) - thing->radius;
    return e < 0 ? 0 : e;
  };
  const fixed_t e = gap(disk->x, disk->y);
  if (e >= 32 * FRACUNIT) return true;

  player_t* player = thing->player;
  // Any living player may catch it, not just the thrower. One whose disk ammunition is full falls
  // through to the bounce test.
  if (player && player->playerstate == PST_LIVE && leveltime - disk->spawntime > DISKPICKUPDELAY &&
      player->ammo[am_disk] < player->maxammo[am_disk]) {
    player->ammo[am_disk]++;
    // The disk is gone after this, so the search must stop at once and A_BoomerangDisk has to test
    // for removal.
    A_RemoveSelf(disk, nullptr);
    if (player == &players[consoleplayer]) P_StartGameSound(nullptr, ZS_ITEMUP);
    SetMessage(player, "Boomerang disk returned!");
    return false;
  }

  if ((thing->flags & MF_SHOOTABLE) && !player) {
    // One damage kind of the disk that the thing resists is enough to spare it, even if the disk
    // carries others.
    const bool immune = ((disk->flags3_ex & MF3_EX_FREEZEDAMAGE) && (thing->flags3_ex & MF3_EX_NOFREEZEDAMAGE)) ||
                        ((disk->flags3_ex & MF3_EX_FLAMEDAMAGE) && (thing->flags3_ex & MF3_EX_NOFLAMEDAMAGE)) ||
                        ((disk->flags4_ex & MF4_EX_SHOCKGUNDAMAGE) && (thing->flags4_ex & MF4_EX_NOSHOCKGUNDAMAGE)) ||
                        ((disk->flags4_ex & MF4_EX_DISKDAMAGE) && (thing->flags4_ex & MF4_EX_NODISKDAMAGE));
    if (!immune && P_CheckSight(thing, disk)) P_DamageMobj(thing, disk, disk, 1);
  }

  // Bounces only if the next step brings the disk nearer, so one already leaving is not turned
  // back. Inside the radius e is 0 and no gap is smaller, which lets the disk fly out.
  if (e <= disk->radius + thing->radius && gap(disk->x + disk->momx, disk->y + disk->momy) < e) {
    P_BounceOffThing(disk, thing);
    return false;
  }
  return true;
}

bool ZORV_DiskCheckThings(mobj_t* disk) {
  // Saved and put back, so that a search already running around this one finds its own object
  // again.
  mobj_t* const saved = searcher;
  searcher = disk;
  const bool all = ThingsInSquare(disk->x, disk->y, 32 * FRACUNIT, ZORV_DiskHitThing);
  searcher = saved;
  return all;
}

bool ZORV_DiskTurnToPlayer(mobj_t* disk, mobj_t* target) {
  // False tells the caller to try the next player; past this point the result is true, even if no
  // turn is made.
  if (!target || !P_CheckSight(disk, target)) return false;
  const fixed_t v = FixedSqrt(FixedMulInt(disk->momx, disk->momx) + FixedMulInt(disk->momy, disk->momy));
  const angle_t a = P_PointToAngle(target->x - disk->x, target->y - disk->y);
  const angle_t b = disk->angle;
  if (a != b) {
    const int32_t fa = int32_t(a >> ANGLETOFINESHIFT), fb = int32_t(b >> ANGLETOFINESHIFT);
    const int32_t f = std::abs(fa - fb);
    // In fine angles 8192 make a circle, so the disk turns only toward a target within 45 degrees
    // of its heading.
    if (f < 1024 || f > 7168) {
      bool clockwise = fb >= fa;
      // Across angle zero the comparison points the wrong way: heading 8000 and target 100 differ
      // by 7900, yet the target is 292 steps counter-clockwise.
      if (f > 7168) clockwise = !clockwise;
      // The turn is a fixed five degrees, so a smaller error is overshot and the disk swings about
      // the line to its target.
      disk->angle = clockwise ? b - angle_t(DISKTURN) : b + angle_t(DISKTURN);
      disk->momx = FixedMulInt(v, FineCosine(disk->angle));
      disk->momy = FixedMulInt(v, FineSine(disk->angle));
    }
  }
  if (v >= FRACUNIT) {
    const fixed_t aimz =
        target->z + (target->height >= 56 * FRACUNIT ? 40 * FRACUNIT : fixed_t(int64_t(disk->height) * 2 / 3));
    const fixed_t speed = disk->info->speed > 0 ? disk->info->speed : 1;
    // Calls needed at full speed: 640 units at speed 20 take 32, so a height difference of 64 asks
    // for 2 units each. The climb then moves toward that by an eighth of a unit per call.
    int32_t steps = P_AproxDistance(target->x - disk->x, target->y - disk->y) / speed;
    if (steps < 1) steps = 1;
    const fixed_t wanted = (aimz - disk->z) / steps;
    disk->momz += wanted < disk->momz ? -FRACUNIT / 8 : FRACUNIT / 8;
  }
  return true;
}

void A_BoomerangDisk(void* actor, void*) {
  mobj_t* disk = static_cast<mobj_t*>(actor);
  const bool old = leveltime - disk->spawntime > DISKPICKUPDELAY;
  // Both slowness tests also need the age, so a disk just thrown cannot come to rest.
  if ((disk->movedxy < FRACUNIT || (std::abs(disk->momx) < FRACUNIT && std::abs(disk->momy) < FRACUNIT)) && old) {
    // Too slow to fly on: it lies as an item.
    disk->flags |= MF_SPECIAL;
    disk->flags &= ~MF_NOGRAVITY;
    disk->flags3_ex &= ~MF3_EX_THRUACTORS;
    ZORV_DiskSlowDown(disk);
    return;
  }
  // Taken anew from the momentum because a bounce changes the path, and the steering below turns
  // from this angle.
  disk->angle = P_PointToAngle(disk->momx, disk->momy);
  // Skimming the floor wears the speed down until the disk rests; higher up it is kept flying.
  if (disk->z - disk->floorz < 2 * FRACUNIT)
    ZORV_DiskSlowDown(disk);
  else
    ZORV_DiskSpeedUp(disk);
  ZORV_DiskCheckThings(disk);
  if (P_ThinkerIsRemoved(&disk->thinker)) return;
  // The first player in index order whom the disk can see draws it, not the nearest one.
  if (disk->health > 0 && old)
    for (int32_t i = 0; i < MAXPLAYERS; i++)
      if (playeringame[i] && ZORV_DiskTurnToPlayer(disk, players[i].mo)) break;
}
