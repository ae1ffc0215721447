// Health and existence of an actor and of the objects linked to it:
// setting and restoring health, healing, damage, kills, removal and
// resurrection of targets, tracers, masters, children and siblings, and the
// rearranging of those links.
#include <algorithm>

#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/p_aaptr.h"
#include "actordef/sc_params.h"
#include "actordef/sc_states.h"
#include "play/d_player.h"
#include "play/p_actions.h"
#include "play/p_common.h"
#include "play/p_enemy.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "resources/sounds.h"

namespace {

mobj_t* Mobj(void* p) { return static_cast<mobj_t*>(p); }

// Every live map object of the thinker ring for which `linked` holds, in
// ring order. The walk ends at the thinker that was last when it began:
// objects spawned on the way are not visited, so a death that spawns new
// children cannot keep it going.
template <typename L, typename F>
void ForEachLinked(L linked, F f) {
  // Both last and the next link are read after f has run. A callback may therefore mark a thinker
  // as removed, but it must not unlink or free one during the walk.
  thinker_t* last = thinkercap.prev;
  if (last == &thinkercap) return;
  for (thinker_t* t = thinkercap.next;; t = t->next) {
    // Other kinds of thinkers share the ring, so the function is compared before the cast. The
    // cast itself relies on the thinker being the first member of mobj_t.
    if (t->function == thinkfunc_t(P_MobjThinker)) {
      mobj_t* mo = reinterpret_cast<mobj_t*>(t);
      if (linked(mo)) f(mo);
    }
    if (t == last) break;
  }
}

// There is no list of children: they are found by their master pointer, at the cost of a walk over
// all thinkers. Children of children are not reached.
template <typename F>
void ForEachChild(mobj_t* actor, F f) {
  ForEachLinked([actor](const mobj_t* mo) { return mo->master == actor; }, f);
}

// An actor without a master has no siblings.
template <typename F>
void ForEachSibling(mobj_t* actor, F f) {
  // The master is remembered before the walk, so the set of siblings stays the same even if a
  // callback changes the actor's own link.
  mobj_t* master = actor->master;
  if (!master) return;
  ForEachLinked([actor, master](const mobj_t* mo) { return mo != actor && mo->master == master; }, f);
}

int32_t SpawnHealth(const mobj_t* mo) { return mo->info ? mo->info->spawnhealth : 0; }

// Deals exactly the current health as damage, with the actor as inflictor and source. A target at
// 60 health takes 60, and the kill is credited to the actor.
void Kill(mobj_t* actor, mobj_t* mo) {
  if (mo) P_DamageMobj(mo, actor, actor, mo->health);
}

// Flags 0 without a parameter list.
int32_t RemoveFlags(const mobj_t* actor, int32_t i) { return P_ParamInt(actor, i); }

// On without a list or when parameter 0 is true; otherwise when it is 1.
bool CopiesFriendliness(const mobj_t* actor) {
  TCustomParamList* list = P_StateParams(actor);
  if (!list) return true;
  return list->GetBool(0) || P_ParamInt(actor, 0) == 1;
}

// Without a source of friendliness the raised object keeps the side its type definition gives it,
// because P_RaiseActor resets all flag words from there.
void Raise(mobj_t* actor, mobj_t* mo) { P_RaiseActor(mo, CopiesFriendliness(actor) ? actor : nullptr); }

}  // namespace

// --- helpers -----------------------------------------------------------------

void P_SetHealth(mobj_t* mo, int32_t h) {
  if (!mo || mo->health <= 0) return;
  if (h <= 0) {
    P_DamageMobj(mo, nullptr, nullptr, 10000);
    return;
  }
  mo->health = h;
  if (mo->player) mo->player->health = h;
}

// A negative amount heals: health 100 and amount -25 give 125. The sum is taken in 64 bits and
// capped, so even the lowest 32-bit amount cannot overflow. An amount of 0 does nothing, and
// healing leaves the dead alone because P_SetHealth does.
void P_DamageOrHeal(mobj_t* mo, int32_t amount) {
  if (!mo) return;
  if (amount > 0)
    P_DamageMobj(mo, nullptr, nullptr, amount);
  else if (amount < 0)
    P_SetHealth(mo, int32_t(std::min<int64_t>(int64_t(mo->health) - amount, INT32_MAX)));
}

// Players and objects already removed are refused. The flags are ranked: RMVF_EVERYTHING wins,
// then RMVF_MISC, which spares only monsters that carry MF_MISSILE. Without either, monsters alone
// are removed, and RMVF_NOMONSTERS protects those too. Returns whether the object was removed.
bool P_RemoveByFlags(mobj_t* mo, int32_t flags) {
  if (!mo || mo->player || P_ThinkerIsRemoved(&mo->thinker)) return false;
  const bool monster = Info_IsMonster(mo->type);
  bool remove = false;
  if (flags & RMVF_EVERYTHING)
    remove = true;
  else if (flags & RMVF_MISC)
    remove = !(monster && (mo->flags & MF_MISSILE));
  else
    remove = monster && !(flags & RMVF_NOMONSTERS);
  if (remove) P_RemoveMobj(mo);
  return remove;
}

// Refuses anything that is not a corpse with a valid raise state. A null friendliness is allowed
// and leaves the side to the type definition.
bool P_RaiseActor(mobj_t* mo, const mobj_t* friendliness) {
  if (!mo || !(mo->flags & MF_CORPSE) || !mo->info) return false;
  const mobjinfo_t* info = mo->info;
  if (info->raisestate <= 0 || info->raisestate >= numstates) return false;
  mo->momx = mo->momy = 0;
  const fixed_t oldheight = mo->height, oldradius = mo->radius;
  // The living size must be in place before the position is checked, since a corpse may lie where
  // the standing body does not fit. If the check fails the old size is put back and the corpse
  // stays as it was in height and radius.
  mo->height = info->height;
  mo->radius = info->radius;
  if (!P_CheckPosition(mo, mo->x, mo->y)) {
    mo->height = oldheight;
    mo->radius = oldradius;
    return false;
  }
  P_StartSound(mo, sfx_slop);
  // A false result means the state change removed the object, so it must not be touched any
  // further; the raise still counts as done.
  if (!P_SetMobjState(mo, info->raisestate, true)) return true;
  P_SetLinkFlags(mo, uint32_t(info->flags));
  mo->flags_ex = uint32_t(info->flags_ex);
  mo->flags2_ex = uint32_t(info->flags2_ex);
  mo->flags3_ex = uint32_t(info->flags3_ex);
  mo->flags4_ex = uint32_t(info->flags4_ex);
  // Has to follow the reset of the flag words, which would otherwise overwrite the friend bit in
  // flags2_ex.
  if (friendliness) P_TransferFriendliness(friendliness, mo);
  // Written directly, because P_SetHealth ignores an object whose health is 0 or less. The old
  // target is dropped so that the raised object starts without its former enemy.
  mo->health = info->spawnhealth;
  mo->target = nullptr;
  return true;
}

// --- health ---------------------------------------------------------------------

void A_ResetHealth(void* p, void*) { P_SetHealth(Mobj(p), SpawnHealth(Mobj(p))); }

void A_SetHealth(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (P_CheckStateParams(actor, 1)) P_SetHealth(actor, P_ParamInt(actor, 0));
}

void A_ResetTargetHealth(void* p, void*) {
  mobj_t* target = Mobj(p)->target;
  if (target) P_SetHealth(target, SpawnHealth(target));
}

void A_SetTargetHealth(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (actor->target && P_CheckStateParams(actor, 1)) P_SetHealth(actor->target, P_ParamInt(actor, 0));
}

void A_HealThing(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  const int32_t a = P_ParamInt(actor, 0);
  const int32_t spawnhealth = SpawnHealth(actor);
  // The limit can lower the ceiling but not lift it above the spawn health: with a limit of 200
  // and a spawn health of 100, a player at 80 healed by 50 ends at 100.
  int32_t m = std::min(P_ParamInt(actor, 1), spawnhealth);
  int64_t health = actor->health;
  // The limit matters for players only, and a limit of 1 selects the soulsphere setting. Other
  // actors, and players with limit 0, are capped at the spawn health.
  if (m != 0 && actor->player) {
    if (m == 1) m = miscsettings[ms_soulspherehealth];
    if (health >= m) return;
    health += a;
    if (m > 0) health = std::min<int64_t>(health, m);
  } else {
    health = std::min<int64_t>(health + a, spawnhealth);
  }
  // The amount may be negative, so the 64-bit sum is also held at the lower end before it is
  // narrowed.
  actor->health = int32_t(std::max<int64_t>(health, INT32_MIN));
  if (actor->player) actor->player->health = actor->health;
}

// --- damage and kills -----------------------------------------------------------------

void A_DamageSelf(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (P_CheckStateParams(actor, 1, SP_ATLEAST)) P_DamageOrHeal(actor, P_ParamInt(actor, 0));
}

namespace {

// Parameter 0 is damage when positive and healing when negative. Unlike Kill, the damage names no
// source, so the actor gets no credit for it.
void DamageLinked(mobj_t* actor, mobj_t* mo) {
  if (mo && P_CheckStateParams(actor, 1, SP_ATLEAST)) P_DamageOrHeal(mo, P_ParamInt(actor, 0));
}

}  // namespace

void A_DamageTarget(void* p, void*) { DamageLinked(Mobj(p), Mobj(p)->target); }
void A_DamageTracer(void* p, void*) { DamageLinked(Mobj(p), Mobj(p)->tracer); }
void A_DamageMaster(void* p, void*) { DamageLinked(Mobj(p), Mobj(p)->master); }

void A_KillTarget(void* p, void*) { Kill(Mobj(p), Mobj(p)->target); }
void A_KillTracer(void* p, void*) { Kill(Mobj(p), Mobj(p)->tracer); }
void A_KillMaster(void* p, void*) { Kill(Mobj(p), Mobj(p)->master); }

void A_KillChildren(void* p, void*) {
  mobj_t* actor = Mobj(p);
  ForEachChild(actor, [actor](mobj_t* mo) { Kill(actor, mo); });
}

void A_KillSiblings(void* p, void*) {
  mobj_t* actor = Mobj(p);
  ForEachSibling(actor, [actor](mobj_t* mo) { Kill(actor, mo); });
}

// --- removal ----------------------------------------------------------------------

void A_RemoveTarget(void* p, void*) { P_RemoveByFlags(Mobj(p)->target, RemoveFlags(Mobj(p), 0)); }
void A_RemoveTracer(void* p, void*) { P_RemoveByFlags(Mobj(p)->tracer, RemoveFlags(Mobj(p), 0)); }
void A_RemoveMaster(void* p, void*) { P_RemoveByFlags(Mobj(p)->master, RemoveFlags(Mobj(p), 0)); }

void A_Remove(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // Parameter 0 selects the object relative to the actor and parameter 1 holds the removal flags,
  // whereas the other removal actions have their flags in parameter 0.
  P_RemoveByFlags(P_ResolveAAPTR(actor, P_ParamInt(actor, 0)), RemoveFlags(actor, 1));
}

void A_RemoveChildren(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // The flags are read once before the walk, so all children are judged by the same value.
  const int32_t flags = RemoveFlags(actor, 0);
  ForEachChild(actor, [flags](mobj_t* mo) { P_RemoveByFlags(mo, flags); });
}

void A_RemoveSiblings(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const int32_t flags = RemoveFlags(actor, 0);
  ForEachSibling(actor, [flags](mobj_t* mo) { P_RemoveByFlags(mo, flags); });
}

// --- resurrection ---------------------------------------------------------------------

void A_RaiseMaster(void* p, void*) { Raise(Mobj(p), Mobj(p)->master); }

void A_RaiseChildren(void* p, void*) {
  mobj_t* actor = Mobj(p);
  // Decided once for the whole walk; null leaves each raised child with the friendliness of its
  // own type.
  const mobj_t* source = CopiesFriendliness(actor) ? actor : nullptr;
  ForEachChild(actor, [source](mobj_t* mo) { P_RaiseActor(mo, source); });
}

void A_RaiseSiblings(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const mobj_t* source = CopiesFriendliness(actor) ? actor : nullptr;
  ForEachSibling(actor, [source](mobj_t* mo) { P_RaiseActor(mo, source); });
}

void A_ScreamAndUnblock(void* p, void*) {
  A_Scream(p, nullptr);
  A_NoBlocking(p, nullptr);
}

// --- pointers -----------------------------------------------------------------------

void A_RearrangePointers(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 3, SP_ATLEAST)) return;
  // The three old links are saved first, so that every assignment below sees the state before the
  // call. This makes a swap possible: AAPTR_MASTER for the target and AAPTR_TARGET for the master
  // exchange the two.
  mobj_t* const t = actor->target;
  mobj_t* const m = actor->master;
  mobj_t* const r = actor->tracer;
  const int32_t flags = P_ParamInt(actor, 3);
  const int32_t newtarget = P_ParamInt(actor, 0);
  switch (newtarget) {
    case AAPTR_NULL: actor->target = nullptr; break;
    case AAPTR_MASTER: actor->target = m; break;
    case AAPTR_TRACER: actor->target = r; break;
    // Any other selector, including the link's own, leaves the target as it is; the master and
    // tracer switches work alike.
    default: break;
  }
  // Only a link taken over from another field can close a ring of targets, so clearing or keeping
  // it needs no check. The flag lets a definition skip the check.
  if ((newtarget == AAPTR_MASTER || newtarget == AAPTR_TRACER) && !(flags & PTROP_UNSAFETARGET))
    P_BreakTargetCycle(actor);
  const int32_t newmaster = P_ParamInt(actor, 1);
  switch (newmaster) {
    case AAPTR_NULL: actor->master = nullptr; break;
    case AAPTR_TARGET: actor->master = t; break;
    case AAPTR_TRACER: actor->master = r; break;
    default: break;
  }
  if ((newmaster == AAPTR_TARGET || newmaster == AAPTR_TRACER) && !(flags & PTROP_UNSAFEMASTER))
    P_BreakMasterCycle(actor);
  switch (P_ParamInt(actor, 2)) {
    case AAPTR_NULL: actor->tracer = nullptr; break;
    case AAPTR_TARGET: actor->tracer = t; break;
    case AAPTR_MASTER: actor->tracer = m; break;
    default: break;
  }
}

void A_TransferPointer(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 3, SP_ATLEAST)) return;
  mobj_t* source = P_ResolveAAPTR(actor, P_ParamInt(actor, 0));
  mobj_t* recipient = P_ResolveAAPTR(actor, P_ParamInt(actor, 1));
  if (!recipient) return;
  // A source that cannot be resolved yields null, which is then assigned and so clears the
  // recipient's field; a missing recipient ends the action before that.
  mobj_t* value = source ? P_ResolveAAPTR(source, P_ParamInt(actor, 2)) : nullptr;
  int32_t field = P_ParamInt(actor, 3);
  // Parameter 3 names the field to write, and 0 means the same one that was read: reading the
  // source's master then sets the recipient's master.
  if (field == 0) field = P_ParamInt(actor, 2);
  // An object never points at itself.
  if (value == recipient) value = nullptr;
  P_AssignAAPTR(recipient, field, value, P_ParamInt(actor, 4));
}
