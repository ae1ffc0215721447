/*
 * Turns a selector into the map object it stands for and stores target, master and tracer links.
 * Selectors are bit values in three groups, tried in the order player, general, static, and a
 * selector that matches nothing yields the actor itself. After a target or master link is stored,
 * the chain of such links is walked and the new link is cleared if it would close a loop.
 */
#include "actordef/p_aaptr.h"

#include <vector>

#include "play/d_player.h"
#include "play/p_map.h"

namespace {

// Gives null for a slot outside the player array or not in the game, so the fixed player selectors
// can be used with fewer players.
mobj_t* PlayerObject(int32_t number) {
  if (number < 0 || number >= MAXPLAYERS || !playeringame[number]) return nullptr;
  return players[number].mo;
}

// Compares addresses, so only a pointer into the players array gets a number; others give -1.
int32_t PlayerNumber(const player_t* p) {
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (p == &players[i]) return i;
  return -1;
}

// In a cooperative net game a player gets the lowest-numbered other player. Failing that, an actor
// with the friend flag gets the first player in the game, and other actors get null.
mobj_t* FriendPlayer(mobj_t* actor) {
  if (actor->player && netgame && !deathmatch) {
    const int32_t own = PlayerNumber(actor->player);
    for (int32_t i = 0; i < MAXPLAYERS; i++)
      if (i != own && playeringame[i]) return players[i].mo;
  }
  if (actor->flags2_ex & MF2_EX_FRIEND)
    for (int32_t i = 0; i < MAXPLAYERS; i++)
      if (playeringame[i]) return players[i].mo;
  return nullptr;
}

// Breaks the link when the chain of links from the actor comes back to one
// of its own members. `follow` tells whether the chain goes on through a map
// object.
template <class Link, class Follow>
void BreakCycle(mobj_t* actor, Link link, Follow follow) {
  // Starts with the actor itself, so a link straight back to it is caught on the first step.
  std::vector<mobj_t*> chain{actor};
  mobj_t* current = actor;
  for (;;) {
    mobj_t* next = link(current);
    if (!next || !follow(next)) return;
    for (mobj_t* m : chain)
      if (m == next) {
        // The link cleared is the actor's own, even when the chain returned to a later member:
        // with A to B to C to B, A loses its link while B and C keep theirs.
        link(actor) = nullptr;
        return;
      }
    chain.push_back(next);
    current = next;
  }
}

}  // namespace

// The actor must not be null unless the selector is AAPTR_DEFAULT. Each masked switch matches
// single bits only: 66 (target plus player 1) gives the target, while 6 (target plus master)
// matches no case and gives the actor.
mobj_t* P_ResolveAAPTR(mobj_t* actor, int32_t selector) {
  if (selector == AAPTR_DEFAULT) return actor;
  if (actor->player) {
    switch (selector & AAPTR_PLAYER_SELECTORS) {
      case AAPTR_PLAYER_GETTARGET:
        // The aim has to be run first, because linetarget is read as its result.
        P_BulletSlope(actor);
        return linetarget;
      case AAPTR_PLAYER_GETCONVERSATION:
        return nullptr;
    }
  }
  switch (selector & AAPTR_GENERAL_SELECTORS) {
    case AAPTR_TARGET:
      return actor->target;
    case AAPTR_MASTER:
      return actor->master;
    case AAPTR_TRACER:
      return actor->tracer;
    case AAPTR_FRIENDPLAYER:
      return FriendPlayer(actor);
    case AAPTR_GET_LINETARGET:
      P_BulletSlope(actor);
      return linetarget;
  }
  switch (selector & AAPTR_STATIC_SELECTORS) {
    case AAPTR_NULL:
      return nullptr;
    case AAPTR_PLAYER1: return PlayerObject(0);
    case AAPTR_PLAYER2: return PlayerObject(1);
    case AAPTR_PLAYER3: return PlayerObject(2);
    case AAPTR_PLAYER4: return PlayerObject(3);
    case AAPTR_PLAYER5: return PlayerObject(4);
    case AAPTR_PLAYER6: return PlayerObject(5);
    case AAPTR_PLAYER7: return PlayerObject(6);
    case AAPTR_PLAYER8: return PlayerObject(7);
  }
  return actor;
}

// Only missiles are checked, and the walk stops at the first target that is not a missile, so two
// monsters targeting each other are left alone.
void P_BreakTargetCycle(mobj_t* actor) {
  if (!actor || !(actor->flags & MF_MISSILE)) return;
  BreakCycle(actor, [](mobj_t* m) -> mobj_t*& { return m->target; },
             [](mobj_t* m) { return (m->flags & MF_MISSILE) != 0; });
}

void P_BreakMasterCycle(mobj_t* actor) {
  if (!actor) return;
  BreakCycle(actor, [](mobj_t* m) -> mobj_t*& { return m->master; }, [](mobj_t*) { return true; });
}

// The link is stored before the check because the walk starts from it; making an actor its own
// master therefore ends with a null master. The PTROP bits skip the check, tracer links are never
// checked, and another link value changes nothing.
mobj_t* P_AssignAAPTR(mobj_t* actor, int32_t link, mobj_t* newobject, int32_t ptrop) {
  switch (link) {
    case AAPTR_TARGET:
      actor->target = newobject;
      if (!(ptrop & PTROP_UNSAFETARGET)) P_BreakTargetCycle(actor);
      break;
    case AAPTR_MASTER:
      actor->master = newobject;
      if (!(ptrop & PTROP_UNSAFEMASTER)) P_BreakMasterCycle(actor);
      break;
    case AAPTR_TRACER:
      actor->tracer = newobject;
      break;
  }
  return actor;
}
