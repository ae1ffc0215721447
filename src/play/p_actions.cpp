/*
 * Carries out what actor states ask for when they are entered: jumping to other states, comparing
 * and storing named values, playing sounds, firing missiles, spawning and dropping items, and
 * steering missiles. A routine gets its object as an untyped pointer, reads its arguments from the
 * object's current state through the P_Param helpers, and usually gives up quietly when
 * P_CheckStateParams rejects the list. Thin A_ routines hand over to shared helpers, which take
 * enums, flags or member pointers to choose the variant. Random draws are shared state, so their
 * number and order are part of the behaviour. Missile spawning also rewrites speeds in the type
 * table and remembers the old ones, which P_RestoreMissileSpeeds later puts back.
 */
#include "play/p_actions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Base/c_con.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/info_flags.h"
#include "actordef/p_aaptr.h"
#include "actordef/p_customparams.h"
#include "actordef/sc_params.h"
#include "actordef/sc_states.h"
#include "play/d_player.h"
#include "play/p_common.h"
#include "play/p_enemy.h"
#include "play/p_hooks.h"
#include "play/p_inter.h"
#include "play/p_level.h"
#include "play/p_map.h"
#include "play/p_maputl.h"
#include "play/p_mobj.h"
#include "play/p_pspr.h"
#include "play/p_sight.h"
#include "play/p_sounds.h"

// --- shared pieces of the families below --------------------------------------

namespace {

// The cast is unchecked. Weapon states pass a player_t here instead, so a routine that serves both
// kinds must tell them apart before it calls this.
mobj_t* Mobj(void* p) { return static_cast<mobj_t*>(p); }

int32_t ParamCount(const mobj_t* actor) { return P_ParamCount(actor); }

// Custom parameter and variable names: trimmed (the store upper-cases).
std::string ParamName(const mobj_t* actor, int32_t i) { return TrimText(P_ParamString(actor, i)); }

// Whether `other` lies nearer than parameter 0 (map units) on the map plane.
bool NearerThanParam(const mobj_t* actor, const mobj_t* other) {
  // The comparison is strict, so an object at exactly the given distance is not nearer. Heights
  // play no part.
  return P_AproxDistance(actor->x - other->x, actor->y - other->y) < P_ParamFixed(actor, 0);
}

// The players in the game other than the actor's own body.
template <typename F>
bool AllOtherPlayers(const mobj_t* actor, F f) {
  // Stops at the first player for whom f fails. With no other player in the game the answer is
  // true, so a lone player's own body passes such a test without f being called.
  for (int32_t i = 0; i < MAXPLAYERS; i++) {
    if (!playeringame[i]) continue;
    mobj_t* mo = players[i].mo;
    if (!mo || mo == actor) continue;
    if (!f(mo)) return false;
  }
  return true;
}

// The sight line runs from the player's body to the actor. With no other players the result is
// true.
bool NoPlayerSees(mobj_t* actor) {
  return AllOtherPlayers(actor, [&](mobj_t* mo) { return !P_CheckSight(mo, actor); });
}

// Every player nearer than parameter 0; parameter 2 true adds the heights.
bool EveryPlayerInRange(const mobj_t* actor) {
  // The parameter list is dereferenced below without a null test, so callers run
  // P_CheckStateParams first. Squaring a 16.16 number gives 32 fraction bits and the shift takes
  // 16 of them off again: 64 units is 4194304, and its square shifted is 268435456, which is 4096
  // in 16.16.
  const int64_t d = P_ParamFixed(actor, 0);
  const int64_t d2 = (d * d) >> 16;
  const bool threed = P_StateParams(actor)->GetBool(2);
  return AllOtherPlayers(actor, [&](const mobj_t* mo) {
    // The difference is taken in 32 bits and then widened, as its square needs up to 62 bits.
    const int64_t dx = fixed_t(mo->x - actor->x), dy = fixed_t(mo->y - actor->y);
    int64_t sum = ((dx * dx) >> 16) + ((dy * dy) >> 16);
    if (threed) {
      const int64_t dz = fixed_t(mo->z - actor->z);
      sum += (dz * dz) >> 16;
    }
    // Squares are compared instead of lengths, which needs no root. A player at exactly the given
    // distance is out of range.
    return sum < d2;
  });
}

// The targets of parameters first .. count-1, worked out in order (each may
// draw), then one picked by the second stream: the offset jump of A_Jump.
void JumpToOneOf(mobj_t* actor, int32_t first) {
  const int32_t count = ParamCount(actor);
  // Without a target there is nothing to pick, and the modulo below would divide by zero. No
  // number is drawn in that case.
  if (count <= first) return;
  static std::vector<int32_t> targets;
  targets.clear();
  // Working out just the chosen parameter would change how many numbers are drawn, and with that
  // what later draws give.
  for (int32_t i = first; i < count; i++) targets.push_back(P_ParamJumpState(actor, i));
  // With four parameters and first at 1 there are three targets, so a draw of 200 gives 200 % 3 =
  // 2 and picks parameter 3.
  P_JumpToTarget(actor, targets[size_t(P_Random2() % (count - first))]);
}

}  // namespace

// --- jumps and state flow -------------------------------------------------------

void A_Jump(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  // A draw below parameter 0 goes on to the jump, so a larger parameter jumps more often. A draw
  // equal to it does not jump. The pick among the targets takes a separate draw.
  if (P_Random2() >= P_ParamInt(actor, 0)) return;
  JumpToOneOf(actor, 1);
}

void A_JumpIf(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  // JumpToOneOf draws even for a single target, so a true condition uses up a number and a false
  // one does not.
  if (P_StateParams(actor)->GetBool(0)) JumpToOneOf(actor, 1);
}

// The GoTo routines read their target as a state label and use P_StateJump, while their Jump
// counterparts pass the parameter's index to P_OffsetJump. Apart from that the pairs below make
// the same tests.
void A_GoTo(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  if (P_Random2() < P_ParamInt(actor, 0)) P_StateJump(actor, P_ParamStateLabel(actor, 1));
}

void A_RandomGoto(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  const int32_t count = ParamCount(actor);
  // Guards the modulo below. Unlike JumpToOneOf, just the picked label is then looked up.
  if (count == 0) return;
  P_StateJump(actor, P_ParamStateLabel(actor, P_Random2() % count));
}

void A_GoToIfCloser(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  const mobj_t* target = P_ActorTarget(actor);
  // Without a target the state simply runs on, as if the target were too far away.
  if (target && NearerThanParam(actor, target)) P_StateJump(actor, P_ParamStateLabel(actor, 1));
}

void A_JumpIfCloser(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  const mobj_t* target = P_ActorTarget(actor);
  if (target && NearerThanParam(actor, target)) P_OffsetJump(actor, 1);
}

void A_JumpIfTracerCloser(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  // Reads the tracer field directly, while the target versions go through P_ActorTarget.
  if (actor->tracer && NearerThanParam(actor, actor->tracer)) P_OffsetJump(actor, 1);
}

void A_GoToIfHealthLower(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  // Strictly lower: with parameter 0 at 50, an actor at 50 health stays and one at 49 jumps.
  if (actor->health < P_ParamInt(actor, 0)) P_StateJump(actor, P_ParamStateLabel(actor, 1));
}

void A_JumpIfHealthLower(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  if (actor->health < P_ParamInt(actor, 0)) P_OffsetJump(actor, 1);
}

void A_CheckFloor(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  // An actor below its floor height counts as standing on it too. Parameter 0 is the jump target,
  // as the test needs no value of its own.
  if (actor->z <= actor->floorz) P_OffsetJump(actor, 0);
}

// The top of the actor against the ceiling: its bottom never gets there
// while it has a height.
void A_CheckCeiling(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  // Added in 64 bits so that a great height cannot wrap to a negative sum. At z 72 with height 56
  // under a ceiling at 128 the sum is 128, which is enough to jump.
  if (int64_t(actor->z) + actor->height >= actor->ceilingz) P_OffsetJump(actor, 0);
}

void A_JumpIfTargetInsideMeleeRange(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  if (P_CheckMeleeRange(actor)) P_OffsetJump(actor, 0);
}

void A_JumpIfTargetOutsideMeleeRange(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  // The exact opposite of the routine above, so whatever makes P_CheckMeleeRange fail leads to a
  // jump here.
  if (!P_CheckMeleeRange(actor)) P_OffsetJump(actor, 0);
}

void A_CheckSight(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  if (NoPlayerSees(actor)) P_OffsetJump(actor, 0);
}

void A_CheckRange(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  if (EveryPlayerInRange(actor)) P_OffsetJump(actor, 1);
}

void A_CheckSightOrRange(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  // The range test is plain arithmetic and runs first, so sight lines are traced just for an actor
  // that has passed it.
  if (EveryPlayerInRange(actor) && NoPlayerSees(actor)) P_OffsetJump(actor, 1);
}

void A_CheckFlag(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  // Parameter 2 selects whose flags are read, while the jump itself is still made by the actor. A
  // pointer that resolves to nothing does not jump.
  const mobj_t* mo = P_ResolveAAPTR(actor, P_ParamInt(actor, 2));
  if (!mo) return;
  // Upper-cased once here and then compared exactly, so the names in the flag lists have to be in
  // upper case to match.
  const std::string name = UpperCaseText(P_ParamString(actor, 0));
  // The order must match mobjflaglists, because both are indexed by the same w below. A new flag
  // word needs an entry in both places.
  const uint32_t words[NUMFLAGLISTS] = {mo->flags, mo->flags_ex, mo->flags2_ex, mo->flags3_ex, mo->flags4_ex};
  // A name found with its bit clear goes on to the later words.
  for (int32_t w = 0; w < NUMFLAGLISTS; w++) {
    const flaglist_t& list = mobjflaglists[w];
    const std::string prefixed = std::string(list.prefix) + name;
    // The name is tried as written and then with the list's prefix in front, so a definition may
    // give it in either form.
    for (const std::string* candidate : {&name, &prefixed}) {
      int32_t bit = -1;
      // The position of a name in its list is its bit number. The loop condition stops at the
      // first match.
      for (int32_t b = 0; b < list.count && bit < 0; b++)
        if (*candidate == list.names[b]) bit = b;
      if (bit < 0) continue;
      if ((words[w] >> bit) & 1u) {
        P_OffsetJump(actor, 1);
        return;
      }
      // The name was found in this list with its bit clear, so the prefixed form is not tried here
      // and the search moves on to the next word.
      break;
    }
  }
}

void A_CountdownArg(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  const int32_t i = P_ParamArgIndex(actor, 0);
  // An actor has five args, so an index outside 0 to 4 is dropped before it reaches the array.
  if (i < 0 || i > 4) return;
  const int32_t v = actor->args[i];
  // An arg at 0 has already run out. Without this return it would count on into negative numbers.
  if (v == 0) return;
  actor->args[i] = v - 1;
  // Acts on the step from 1 to 0 and on no other. An arg of 3 goes to 2 and 1 on the first two
  // calls, acts on the third, and then stays idle at 0.
  if (v != 1) return;
  int32_t target = P_ParamJumpState(actor, 1);
  if (target == -1) {
    // No such label: a missile explodes, a shootable thing dies, anything
    // else goes to its death state.
    if (actor->flags & MF_MISSILE) {
      P_ExplodeMissile(actor);
      return;
    }
    // Tested after the missile flag, so a shootable missile explodes instead of taking damage.
    if (actor->flags & MF_SHOOTABLE) {
      P_DamageMobj(actor, nullptr, nullptr, 10000);
      return;
    }
    // A type without a death state has a negative number here, which becomes state 0.
    target = actor->info->deathstate < 0 ? 0 : actor->info->deathstate;
  }
  P_JumpToTarget(actor, target);
}

void A_MonsterRefire(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  A_FaceTarget(actor, nullptr);
  // Staying in the attack is the outcome of both returns, and the jump is what ends it. With
  // parameter 0 at 40, a draw of 12 keeps firing without looking at the target, while a draw of 40
  // goes on to the check below.
  if (P_Random2() < P_ParamInt(actor, 0)) return;
  if (actor->target && actor->target->health > 0 && P_CheckSight(actor, actor->target)) return;
  P_OffsetJump(actor, 1);
}

void A_RandomJump(void* p, void* extra) {
  // One routine serves weapon sprites and map objects. For a weapon, p is the player and extra the
  // sprite; for an object, extra is null. Both take the target state from misc1 and the chance
  // from misc2 of the state, not from a parameter list.
  if (extra && P_PlayerIndex(p) >= 0) {
    player_t* player = static_cast<player_t*>(p);
    psprite_t* psp = static_cast<psprite_t*>(extra);
    state_t* st = psp->state;
    if (!st || P_Random2() >= st->misc2) return;
    if (!P_ValidStateOf(st, st->misc1, "A_RandomJump", player->mo)) return;
    // The distance from the start of the player's sprite array is the slot number that
    // P_SetPsprite needs.
    P_SetPsprite(player, int32_t(psp - player->psprites), st->misc1);
    return;
  }
  // Looks at p as a bare thinker first, which works because a thinker begins with that header.
  // Unless it runs P_MobjThinker it is no map object, and reading it as one would read foreign
  // memory.
  if (extra || !p || static_cast<thinker_t*>(p)->function != thinkfunc_t(P_MobjThinker)) return;
  mobj_t* actor = Mobj(p);
  state_t* st = actor->state;
  if (!st || P_Random2() >= st->misc2) return;
  if (P_ValidState(actor, st->misc1, "A_RandomJump")) P_SetMobjStateWithActions(actor, st->misc1);
}

// --- custom parameters, variables and console commands ---------------------------

namespace {

enum paramobject_t { po_self, po_target, po_master, po_tracer };
enum paramop_t { op_set, op_add, op_subtract };
enum compare_t { cmp_equal, cmp_less, cmp_greater };
enum jumpkind_t { jk_offset, jk_state };

// The result may be null for the three pointers, so callers test it before use.
mobj_t* ParamObject(mobj_t* actor, paramobject_t which) {
  switch (which) {
    case po_self: return actor;
    case po_target: return actor->target;
    case po_master: return actor->master;
    case po_tracer: return actor->tracer;
  }
  return nullptr;
}

// The name and value come from the actor's own state, even when the value is stored on its target,
// master or tracer. A missing object leaves everything as it was.
void ChangeCustomParam(void* p, paramobject_t which, paramop_t op) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  mobj_t* mo = ParamObject(actor, which);
  if (!mo) return;
  const std::string name = ParamName(actor, 0);
  const int32_t value = P_ParamInt(actor, 1);
  const mobjcustomparam_t* old = P_FindMobjCustomParam(mo, name);
  // A name not yet stored counts as 0, so adding 5 creates it with 5 and subtracting 5 creates it
  // with -5.
  const int32_t base = old ? old->value : 0;
  int32_t v = value;
  // Done unsigned because signed overflow is undefined in C++. 2147483647 plus 1 wraps to
  // -2147483648.
  if (op == op_add) v = int32_t(uint32_t(base) + uint32_t(value));
  if (op == op_subtract) v = int32_t(uint32_t(base) - uint32_t(value));
  P_SetMobjCustomParam(mo, name, v);
}

// The stored value is the left side and the parameter the right, so cmp_less means that the stored
// value is below the parameter.
template <typename T>
bool Compares(const T& a, const T& b, compare_t test) {
  switch (test) {
    case cmp_equal: return a == b;
    case cmp_less: return a < b;
    case cmp_greater: return a > b;
  }
  return false;
}

// Parameter 2 is the target in both kinds; kind decides just how it is read.
void JumpOn(mobj_t* actor, bool pass, jumpkind_t kind) {
  if (!pass) return;
  if (kind == jk_offset)
    P_OffsetJump(actor, 2);
  else
    P_StateJump(actor, P_ParamStateLabel(actor, 2));
}

void CompareCustomParam(void* p, paramobject_t which, compare_t test, jumpkind_t kind) {
  mobj_t* actor = Mobj(p);
  // The pointer first, then the count.
  const mobj_t* mo = ParamObject(actor, which);
  // A missing object does not jump, whichever comparison was asked for. The parameters are read
  // from the actor, the stored value from the chosen object.
  if (!mo || !P_CheckStateParams(actor, 3)) return;
  const int32_t v = P_GetMobjCustomParam(mo, ParamName(actor, 0), 0);
  JumpOn(actor, Compares(v, P_ParamInt(actor, 1), test), kind);
}

enum vartype_t { vt_string, vt_integer, vt_float };

// The flag world picks the set of variables and is passed on to the hooks, which own the storage.
// A hook that is not set does not stop the comparison: an integer then reads as 0, so testing for
// less than 5 passes and jumps.
void CompareVariable(void* p, bool world, vartype_t type, compare_t test, jumpkind_t kind) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 3)) return;
  const std::string name = ParamName(actor, 0);
  bool pass = false;
  switch (type) {
    case vt_string: {
      // Ordinal and case-sensitive: std::string compares bytes unsigned.
      const std::string v = playhooks.getvariablestring ? playhooks.getvariablestring(world, name) : std::string();
      pass = Compares(v, P_ParamString(actor, 1), test);
      break;
    }
    case vt_integer: {
      const int32_t v = playhooks.getvariableinteger ? playhooks.getvariableinteger(world, name) : 0;
      pass = Compares(v, P_ParamInt(actor, 1), test);
      break;
    }
    case vt_float: {
      const float v = playhooks.getvariablefloat ? playhooks.getvariablefloat(world, name) : 0.0f;
      // Equality on floats is exact. A value reached by arithmetic may miss the parameter by its
      // last bit, so the less and greater forms are the steadier choice.
      pass = Compares(v, P_ParamFloat(actor, 1), test);
      break;
    }
  }
  JumpOn(actor, pass, kind);
}

void SetVariable(void* p, bool world, vartype_t type) {
  mobj_t* actor = Mobj(p);
  if (type == vt_string) {
    // A string value may span several parameters, so no fixed count is asked for here, unlike the
    // two numeric types below.
    if (!P_CheckStateParams(actor, -1)) return;
    std::string value;
    // Joins parameters 1 and up with single blanks: a name followed by red and key stores "red
    // key". The blank goes in front of each part except the first, so none is left at the end.
    for (int32_t i = 1; i < ParamCount(actor); i++) {
      if (i > 1) value += ' ';
      value += P_ParamString(actor, i);
    }
    if (playhooks.setvariablestring) playhooks.setvariablestring(world, ParamName(actor, 0), value);
    return;
  }
  if (!P_CheckStateParams(actor, 2)) return;
  const std::string name = ParamName(actor, 0);
  if (type == vt_integer) {
    // Worked out before the hook is tested, so a parameter that draws a random number does so
    // whether or not anything stores the result.
    const int32_t v = P_ParamInt(actor, 1);
    if (playhooks.setvariableinteger) playhooks.setvariableinteger(world, name, v);
  } else {
    const float v = P_ParamFloat(actor, 1);
    if (playhooks.setvariablefloat) playhooks.setvariablefloat(world, name, v);
  }
}

// The console commands that actor definitions may run: they print or clear
// the console and nothing else. Everything else (quitting, files, settings,
// saved games, web pages) is refused.
constexpr const char* harmlessconsolecommands[] = {"PRINTF", "WRITE", "WRITELN", "CLS", "VER"};

}  // namespace

bool P_IsHarmlessConsoleCommand(const std::string& line) {
  // The command word as the console splits it: the trimmed line up to its
  // first blank.
  const std::string trimmed = TrimText(line);
  // Without a blank, find gives npos and substr takes the whole line. "  Printf hello" becomes
  // PRINTF. A blank is the one separator looked for, so a command followed straight by a tab keeps
  // the tab and the rest in its word and matches nothing.
  const std::string word = UpperCaseText(TrimText(trimmed.substr(0, trimmed.find(' '))));
  // The whole word has to match, so a longer command that merely starts with one of these is
  // refused, and so is an empty line.
  for (const char* c : harmlessconsolecommands)
    if (word == c) return true;
  return false;
}

// These wrappers exist because a state calls its action through one fixed signature; the object
// and the operation are baked in here.
void A_SetCustomParam(void* p, void*) { ChangeCustomParam(p, po_self, op_set); }
void A_AddCustomParam(void* p, void*) { ChangeCustomParam(p, po_self, op_add); }
void A_SubtractCustomParam(void* p, void*) { ChangeCustomParam(p, po_self, op_subtract); }
void A_SetTargetCustomParam(void* p, void*) { ChangeCustomParam(p, po_target, op_set); }
void A_AddTargetCustomParam(void* p, void*) { ChangeCustomParam(p, po_target, op_add); }
void A_SubtractTargetCustomParam(void* p, void*) { ChangeCustomParam(p, po_target, op_subtract); }
void A_SetMasterCustomParam(void* p, void*) { ChangeCustomParam(p, po_master, op_set); }
void A_AddMasterCustomParam(void* p, void*) { ChangeCustomParam(p, po_master, op_add); }
void A_SubtractMasterCustomParam(void* p, void*) { ChangeCustomParam(p, po_master, op_subtract); }
void A_SetTracerCustomParam(void* p, void*) { ChangeCustomParam(p, po_tracer, op_set); }
void A_AddTracerCustomParam(void* p, void*) { ChangeCustomParam(p, po_tracer, op_add); }
void A_SubtractTracerCustomParam(void* p, void*) { ChangeCustomParam(p, po_tracer, op_subtract); }
// Writes to the same store as A_SetCustomParam, so a user variable and a custom parameter of one
// name are the same value.
void A_SetUserVar(void* p, void*) { ChangeCustomParam(p, po_self, op_set); }

void A_SetUserArray(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 3)) return;
  // An element is an ordinary custom parameter with the index in its name: ammo, 2 and 7 store 7
  // under "ammo[2]". No length is kept, and the other routines can reach an element by spelling
  // out that name.
  const std::string name = FormatText("%s[%d]", ParamName(actor, 0), P_ParamInt(actor, 1));
  P_SetMobjCustomParam(actor, name, P_ParamInt(actor, 2));
}

// Makes six routines for an object: three comparisons, each with an offset jump and a label jump.
// The pasted names must match the declarations other code uses, so renaming a piece renames all
// six.
#define ZORV_CUSTOMPARAM_JUMPS(Object, which)                                                                   \
  void A_JumpIf##Object##CustomParam(void* p, void*) { CompareCustomParam(p, which, cmp_equal, jk_offset); }    \
  void A_JumpIf##Object##CustomParamLess(void* p, void*) { CompareCustomParam(p, which, cmp_less, jk_offset); } \
  void A_JumpIf##Object##CustomParamGreater(void* p, void*) {                                                   \
    CompareCustomParam(p, which, cmp_greater, jk_offset);                                                       \
  }                                                                                                              \
  void A_GoToIf##Object##CustomParam(void* p, void*) { CompareCustomParam(p, which, cmp_equal, jk_state); }     \
  void A_GoToIf##Object##CustomParamLess(void* p, void*) { CompareCustomParam(p, which, cmp_less, jk_state); }  \
  void A_GoToIf##Object##CustomParamGreater(void* p, void*) { CompareCustomParam(p, which, cmp_greater, jk_state); }

// The empty first argument leaves the object out of the names, which gives A_JumpIfCustomParam and
// its relatives for the actor itself.
ZORV_CUSTOMPARAM_JUMPS(, po_self)
ZORV_CUSTOMPARAM_JUMPS(Target, po_target)
ZORV_CUSTOMPARAM_JUMPS(Master, po_master)
ZORV_CUSTOMPARAM_JUMPS(Tracer, po_tracer)
#undef ZORV_CUSTOMPARAM_JUMPS

#define ZORV_VARIABLE_JUMPS(Scope, world, Type, type)                                                             \
  void A_JumpIf##Scope##Type##Equal(void* p, void*) { CompareVariable(p, world, type, cmp_equal, jk_offset); }    \
  void A_JumpIf##Scope##Type##Less(void* p, void*) { CompareVariable(p, world, type, cmp_less, jk_offset); }      \
  void A_JumpIf##Scope##Type##Greater(void* p, void*) { CompareVariable(p, world, type, cmp_greater, jk_offset); } \
  void A_GoToIf##Scope##Type##Equal(void* p, void*) { CompareVariable(p, world, type, cmp_equal, jk_state); }     \
  void A_GoToIf##Scope##Type##Less(void* p, void*) { CompareVariable(p, world, type, cmp_less, jk_state); }       \
  void A_GoToIf##Scope##Type##Greater(void* p, void*) { CompareVariable(p, world, type, cmp_greater, jk_state); }

ZORV_VARIABLE_JUMPS(Map, false, String, vt_string)
ZORV_VARIABLE_JUMPS(Map, false, Integer, vt_integer)
ZORV_VARIABLE_JUMPS(Map, false, Float, vt_float)
ZORV_VARIABLE_JUMPS(World, true, String, vt_string)
ZORV_VARIABLE_JUMPS(World, true, Integer, vt_integer)
ZORV_VARIABLE_JUMPS(World, true, Float, vt_float)
#undef ZORV_VARIABLE_JUMPS

void A_SetMapStr(void* p, void*) { SetVariable(p, false, vt_string); }
// The bool picks the variables: false for the map, true for the world.
void A_SetWorldStr(void* p, void*) { SetVariable(p, true, vt_string); }
void A_SetMapInt(void* p, void*) { SetVariable(p, false, vt_integer); }
void A_SetWorldInt(void* p, void*) { SetVariable(p, true, vt_integer); }
void A_SetMapFloat(void* p, void*) { SetVariable(p, false, vt_float); }
void A_SetWorldFloat(void* p, void*) { SetVariable(p, true, vt_float); }

// Runs only the harmless commands, and nothing while a demo plays or
// records or in a network game, where a command could change what the
// nodes or the recording see.
void A_ConsoleCommand(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  std::string line = P_ParamString(actor, 0);
  // The definition's parser has split the command at its parameters, so it is put together again
  // with blanks before it is judged and run as one line.
  for (int32_t i = 1; i < ParamCount(actor); i++) line += " " + P_ParamString(actor, i);
  // A missing hook counts as a refusal. This comes before the command is judged, so a refusal here
  // prints no warning.
  if (!playhooks.datacommandsallowed || !playhooks.datacommandsallowed()) return;
  if (!P_IsHarmlessConsoleCommand(line)) {
    state_t* st = actor->state;
    // The mark sits on the state, which actors of that type share, so a crowd of them does not
    // fill the console with one message.
    if (!(st->flags_ex & MF_EX_STATE_WARNED)) {
      st->flags_ex |= MF_EX_STATE_WARNED;
      I_Warning("A_ConsoleCommand(): Console command \"%s\" of actor \"%s\" not run, actors may run only printf, "
                "write, writeln, cls and ver\r\n",
                line, Info_GetMobjName(actor->type));
    }
    return;
  }
  C_ExecuteCmdFrom(line, true);
}

// --- sound actions ------------------------------------------------------------

namespace {

// The sound of a state without parameters: its first misc value, from the
// object, or with no origin when its second misc value is not 0. A
// parameter list plays its one sound name from the object.
void PlayStateSound(mobj_t* body, state_t* st, TCustomParamList* list, const char* routine) {
  if (!list) {
    const int32_t sound = st->misc1;
    // A misc value of 0 means that the state has no sound. Other numbers are checked before use
    // because they come straight from the state.
    if (sound == 0 || !P_ValidSoundOf(st, sound, routine, body)) return;
    P_StartSound(st->misc2 ? nullptr : body, sound);
    return;
  }
  // The weapon path of A_PlayWeaponsound does not check the number of parameters, so the check has
  // to be here.
  if (list->Count != 1) return;
  const int32_t sound = P_ListParamSound(list, 0);
  if (sound > 0) P_StartSound(body, sound);
}

// The member pointer names the sound field to read, so one helper serves every kind of sound. An
// actor without type data gives 0.
int32_t TypeSound(const mobj_t* actor, int32_t mobjinfo_t::*sound) { return actor->info ? actor->info->*sound : 0; }

void CustomSound(void* p, int32_t mobjinfo_t::*which, uint32_t randomflag) {
  mobj_t* actor = Mobj(p);
  const int32_t sound = TypeSound(actor, which);
  if (sound == 0) return;
  // The flag of the type's slot decides between the fixed sound and P_RandomSound, which gets the
  // same number as its starting point.
  if (actor->flags_ex & randomflag)
    P_RandomSound(actor, sound);
  else
    P_StartSound(actor, sound);
}

void RandomTypeSound(void* p, int32_t mobjinfo_t::*which, uint32_t fullvolumeflag) {
  mobj_t* actor = Mobj(p);
  // A null origin ties the sound to no place on the map, so distance does not weaken it. A flag of
  // 0, as A_RandomMeleeSound passes, keeps the actor as the origin.
  P_RandomSound((actor->flags2_ex & fullvolumeflag) ? nullptr : actor, TypeSound(actor, which));
}

}  // namespace

void A_Playsound(void* p, void*) {
  mobj_t* actor = Mobj(p);
  state_t* st = actor->state;
  if (!st) return;
  // The check is skipped for a state without a list, since such a state gives its sound in the
  // misc values.
  if (st->params && !P_CheckStateParams(actor, 1)) return;
  PlayStateSound(actor, st, st->params, "A_Playsound");
}

// In a weapon state the sound comes from the player's body.
void A_PlayWeaponsound(void* p, void* extra) {
  // For a weapon sprite the current state is the sprite's own, not that of the player's body, so
  // the list is taken from there and handed on.
  if (extra && P_PlayerIndex(p) >= 0) {
    player_t* player = static_cast<player_t*>(p);
    state_t* st = static_cast<psprite_t*>(extra)->state;
    if (!st || !player->mo) return;
    PlayStateSound(player->mo, st, st->params, "A_PlayWeaponsound");
    return;
  }
  // A sprite whose owner is not a player has no body to play from, and p must not be read as a map
  // object.
  if (extra) return;
  mobj_t* actor = Mobj(p);
  state_t* st = actor->state;
  if (!st) return;
  if (st->params && !P_CheckStateParams(actor, 1)) return;
  PlayStateSound(actor, st, st->params, "A_PlayWeaponsound");
}

// From the second sound origin: the sound the actor itself plays goes on.
void A_Playsound1(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1)) return;
  const int32_t sound = P_ParamSound(actor, 0);
  // The address of this field serves as a sound source separate from the actor's own. The cast
  // relies on the field being laid out like a soundorigin_t.
  if (sound > 0) P_StartSoundFrom(reinterpret_cast<const soundorigin_t*>(actor->soundorigin), sound);
}

void A_RandomSound(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  const int32_t count = ParamCount(actor);
  if (count == 0) return;
  // Looks up the whole list before the draw and drops the results, so whatever a lookup does on
  // the way happens for every entry and not just for the picked one.
  for (int32_t i = 0; i < count; i++) P_ParamSound(actor, i);
  const int32_t sound = P_ParamSound(actor, P_Random2() % count);
  if (sound > 0) P_StartSound(actor, sound);
}

void A_StopSound(void* p, void*) { P_StopSound(Mobj(p)); }

void A_CustomSound1(void* p, void*) { CustomSound(p, &mobjinfo_t::customsound1, MF_EX_RANDOMCUSTOMSOUND1); }
void A_CustomSound2(void* p, void*) { CustomSound(p, &mobjinfo_t::customsound2, MF_EX_RANDOMCUSTOMSOUND2); }
void A_CustomSound3(void* p, void*) { CustomSound(p, &mobjinfo_t::customsound3, MF_EX_RANDOMCUSTOMSOUND3); }
void A_RandomCustomSound1(void* p, void*) { P_RandomSound(Mobj(p), TypeSound(Mobj(p), &mobjinfo_t::customsound1)); }
void A_RandomCustomSound2(void* p, void*) { P_RandomSound(Mobj(p), TypeSound(Mobj(p), &mobjinfo_t::customsound2)); }
void A_RandomCustomSound3(void* p, void*) { P_RandomSound(Mobj(p), TypeSound(Mobj(p), &mobjinfo_t::customsound3)); }

void A_RandomCustomSound(void* p, void*) {
  mobj_t* actor = Mobj(p);
  int32_t sounds[3];
  int32_t count = 0;
  for (int32_t mobjinfo_t::*which : {&mobjinfo_t::customsound1, &mobjinfo_t::customsound2, &mobjinfo_t::customsound3}) {
    const int32_t s = TypeSound(actor, which);
    // Empty slots are left out, so the draw is spread over the sounds that exist. With slots 1 and
    // 3 filled, count is 2 and a draw of 5 gives 5 % 2 = 1, the sound of slot 3. With none filled
    // nothing is drawn.
    if (s > 0) sounds[count++] = s;
  }
  if (count > 0) P_RandomSound(actor, sounds[P_Random2() % count]);
}

void A_RandomPainSound(void* p, void*) { RandomTypeSound(p, &mobjinfo_t::painsound, MF2_EX_FULLVOLPAIN); }
void A_RandomSeeSound(void* p, void*) { RandomTypeSound(p, &mobjinfo_t::seesound, MF2_EX_FULLVOLSEE); }
void A_RandomAttackSound(void* p, void*) { RandomTypeSound(p, &mobjinfo_t::attacksound, MF2_EX_FULLVOLATTACK); }
void A_RandomDeathSound(void* p, void*) { RandomTypeSound(p, &mobjinfo_t::deathsound, MF2_EX_FULLVOLDEATH); }
void A_RandomActiveSound(void* p, void*) { RandomTypeSound(p, &mobjinfo_t::activesound, MF2_EX_FULLVOLACTIVE); }
void A_RandomMeleeSound(void* p, void*) { RandomTypeSound(p, &mobjinfo_t::meleesound, 0); }

// --- missile spawning ---------------------------------------------------------

namespace {

// What P_RestoreMissileSpeeds needs to undo one change in the type table, and to notice that the
// table was changed again since.
struct convertedspeed_t {
  int32_t type;
  int32_t loaded;     // the speed as the definitions gave it
  int32_t converted;  // what the conversion made of it
};
// Filled by P_ConvertMissileSpeed and emptied by P_RestoreMissileSpeeds.
std::vector<convertedspeed_t> convertedspeeds;

// The last missile of the chain of missile owners that starts at the actor
// (the actor itself when it is no missile), at most MAXOWNERSTEPS links.
mobj_t* MissileOwner(mobj_t* actor) {
  // Does not give null for a real actor: a missile without an owner is its own result. The step
  // limit ends the walk when owners point at each other in a circle; the result may then still be
  // a missile.
  mobj_t* owner = actor;
  for (int32_t step = 0; step < MAXOWNERSTEPS && (owner->flags & MF_MISSILE) && owner->target; step++)
    owner = owner->target;
  return owner;
}

// The momentum on the map plane turned to the missile's angle, keeping its
// length rounded.
void AlongAngle(mobj_t* mo) {
  // Worked out in doubles because the squares do not fit 32 bits. Two large components can give a
  // length beyond the range of fixed_t, and converting that would be undefined, hence the cap. A
  // momentum of 3 and 4 units has length 5, which is then laid along the angle. The climb in momz
  // is left alone.
  const double len = std::nearbyint(std::hypot(double(mo->momx), double(mo->momy)));
  const fixed_t l = len >= 2147483647.0 ? INT32_MAX : fixed_t(len);
  mo->momx = FixedMulInt(l, P_FineCosine(mo->angle));
  mo->momy = FixedMulInt(l, P_FineSine(mo->angle));
}

// Guards each index into mobjinfo. It also catches the negative numbers that stand for no type.
bool KnownType(int32_t type) { return type >= 0 && type < nummobjtypes; }

}  // namespace

// Definitions may give a speed in whole units or in 16.16. One below the threshold is taken as
// whole units and shifted: 20 becomes 1310720, which is over the threshold, so the next call
// leaves it alone. The change is made in the type table and so holds for every object of the type.
void P_ConvertMissileSpeed(int32_t type, int32_t threshold) {
  if (!KnownType(type)) return;
  int32_t& speed = mobjinfo[type].speed;
  if (speed >= threshold) return;
  const int32_t converted = int32_t(uint32_t(speed) << FRACBITS);
  // A speed of 0 stays 0 and needs no record.
  if (converted == speed) return;
  // One record a type: a speed that stays below the threshold (a negative
  // one) converts again at every spawn, and keeps its first loaded value.
  auto c = std::find_if(convertedspeeds.begin(), convertedspeeds.end(),
                        [&](const convertedspeed_t& r) { return r.type == type; });
  if (c == convertedspeeds.end())
    convertedspeeds.push_back({type, speed, converted});
  else
    c->converted = converted;
  speed = converted;
}

void P_RestoreMissileSpeeds() {
  // A type whose speed changed since (a new type table) keeps it.
  for (const convertedspeed_t& c : convertedspeeds)
    if (KnownType(c.type) && mobjinfo[c.type].speed == c.converted) mobjinfo[c.type].speed = c.loaded;
  // Without this, a second call could write old speeds over newly loaded ones.
  convertedspeeds.clear();
}

// Modes 0, 1 and 3 aim at the actor's target and fail without one; mode 2 flies along the actor's
// facing and the pitch. The result is null for an unknown type, a missing target or a failed
// spawn, so callers have to test it.
mobj_t* P_SpawnCustomMissile(mobj_t* actor, int32_t type, fixed_t height, angle_t pitch, int32_t mode, angle_t angle,
                             fixed_t offset) {
  if (!KnownType(type)) return nullptr;
  P_ConvertMissileSpeed(type, 2048);
  // Keeps two bits, so the switch below covers each possible value; 5 becomes 1.
  mode &= 3;
  if (!actor->target && mode != 2) return nullptr;
  // A quarter turn to the right of the facing. For an actor facing east this is south, so an
  // offset of 16 moves the start 16 units south.
  const angle_t side = actor->angle - ANG90;
  const fixed_t ox = FixedMulInt(offset, P_FineCosine(side));
  const fixed_t oy = FixedMulInt(offset, P_FineSine(side));
  mobj_t* missile = nullptr;
  switch (mode) {
    case 0:
    case 3: {
      // Doom's P_SpawnMissile starts 32 units above its source. Taking them off makes the height
      // count from the actor's own z: a height of 40 moves the actor up by 8. Mode 3 leaves the 32
      // units in.
      if (mode == 0) height -= 32 * FRACUNIT;
      // The spawner starts at the actor's position: move it there for the
      // call only.
      actor->x += ox;
      actor->y += oy;
      actor->z += height;
      missile = P_SpawnMissile(actor, actor->target, type);
      // Undone by subtracting, not by writing back saved values, so a move made during the call
      // would survive. All three lines must mirror those above, or the actor drifts with each
      // shot.
      actor->x -= ox;
      actor->y -= oy;
      actor->z -= height;
      break;
    }
    case 1:
      missile = P_SpawnMissileXYZ(actor->x + ox, actor->y + oy, actor->z + height, type, actor->target, actor);
      break;
    case 2: {
      missile = P_SpawnMissileAngleZ(actor, actor->z + height, type, 0, actor->angle);
      if (!missile) break;
      const fixed_t speed = mobjinfo[type].speed;
      // The whole horizontal speed goes on the x axis for now, and AlongAngle below turns it to
      // the final angle. At speed 20 and a pitch of 30 degrees this is about 17.3 along the plane
      // and 10 in height.
      missile->momx = FixedMulInt(P_FineCosine(pitch), speed);
      missile->momy = 0;
      missile->momz = FixedMulInt(P_FineSine(pitch), speed);
      break;
    }
  }
  if (!missile) return nullptr;
  // Added after the spawn, so in the aimed modes the angle counts from the direction to the
  // target. It has to come before AlongAngle, which reads it.
  missile->angle += angle;
  AlongAngle(missile);
  if (actor->flags & MF_MISSILE) {
    // A missile's missile belongs to whoever fired the first one.
    missile->target = MissileOwner(actor);
    // A homing missile hands on what it is chasing, provided the new one homes too. An actor that
    // is no missile gives its own target instead, in the branch below.
    if ((actor->flags_ex & MF_EX_SEEKERMISSILE) && (missile->flags_ex & MF_EX_SEEKERMISSILE))
      missile->tracer = actor->tracer;
  } else if (missile->flags_ex & MF_EX_SEEKERMISSILE) {
    missile->tracer = actor->target;
  }
  return missile;
}

void A_CustomMissile(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  const int32_t type = P_ParamMobjType(actor, 0);
  if (!KnownType(type)) {
    if (P_FirstWarningOfState(actor)) I_Warning("A_CustomMissile(): Unknown missile %s\r\n", P_ParamString(actor, 0));
    return;
  }
  const fixed_t height = P_ParamFixed(actor, 1);
  const fixed_t offset = P_ParamFixed(actor, 2);
  const angle_t angle = P_ParamAngle(actor, 3);
  const int32_t mode = P_ParamInt(actor, 4) & 3;
  // The pitch has an effect in mode 2 and in no other; the aimed modes take their climb from the
  // spawner.
  const angle_t pitch = P_ParamAngle(actor, 5);
  P_SpawnCustomMissile(actor, type, height, pitch, mode, angle, offset);
}

void A_RandomMissile(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  const int32_t count = ParamCount(actor);
  if (count == 0) return;
  const int32_t k = P_Random2() % count;
  // Just the picked name is looked up, so an unknown name in the list shows up when it is drawn.
  const int32_t type = P_ParamMobjType(actor, k);
  if (!KnownType(type)) {
    if (P_FirstWarningOfState(actor)) I_Warning("A_RandomMissile(): Unknown missile %s\r\n", P_ParamString(actor, k));
    return;
  }
  // Done even when the missing target stops the shot on the next line.
  P_ConvertMissileSpeed(type, 2048);
  if (!actor->target) return;
  // Offsets the spawner's launch height, as mode 0 of P_SpawnCustomMissile does with a height of
  // 0.
  actor->z -= 32 * FRACUNIT;
  mobj_t* missile = P_SpawnMissile(actor, actor->target, type);
  actor->z += 32 * FRACUNIT;
  if (!missile) return;
  AlongAngle(missile);
  // For an actor that is no missile this is the actor itself, so no separate case is needed.
  missile->target = MissileOwner(actor);
  if ((actor->flags_ex & MF_EX_SEEKERMISSILE) && (missile->flags_ex & MF_EX_SEEKERMISSILE))
    missile->tracer = actor->tracer;
}

void A_MissileAttack(void* p, void*) {
  mobj_t* actor = Mobj(p);
  int32_t type;
  // With a parameter list the type comes from parameter 0, otherwise from the missile of the
  // actor's own type, where 0 and below mean that there is none.
  if (P_StateParams(actor)) {
    type = P_ParamMobjType(actor, 0);
    if (!KnownType(type)) {
      if (P_FirstWarningOfState(actor)) I_Warning("A_MissileAttack(): Unknown missile %s\r\n", P_ParamString(actor, 0));
      return;
    }
  } else {
    type = actor->info->missiletype;
    if (type <= 0) {
      if (P_FirstWarningOfState(actor)) I_Warning("A_MissileAttack(): Unknown missile\r\n");
      return;
    }
    if (!P_ValidType(actor, type, "A_MissileAttack")) return;
  }
  // The threshold is lower than in the two routines above: a type with speed 1000 is converted by
  // them and left as it is here.
  P_ConvertMissileSpeed(type, 256);
  mobj_t* missile = P_SpawnMissile(actor, actor->target, type);
  if (missile && (missile->flags_ex & MF_EX_SEEKERMISSILE)) missile->tracer = actor->target;
}

// --- item spawning and drops ----------------------------------------------------

void P_TransferFriendliness(const mobj_t* source, mobj_t* mo) {
  // From a monster the bit is copied both ways, so an unfriendly source also clears it. A player
  // makes the object friendly, and another kind of source leaves it unchanged.
  if (Info_IsMonster(source->type))
    mo->flags2_ex = (mo->flags2_ex & ~MF2_EX_FRIEND) | (source->flags2_ex & MF2_EX_FRIEND);
  else if (source->player)
    mo->flags2_ex |= MF2_EX_FRIEND;
}

// The order of the steps matters, since later flags overwrite what earlier ones set. False means
// that the object has been removed, and the caller must not touch it again.
bool P_ApplySpawnItemFlags(mobj_t* spawner, mobj_t* mo, int32_t flags) {
  constexpr uint32_t TRANSLATIONBITS = 3u << 26;
  if (flags & SXF_DROPPED) mo->flags |= MF_DROPPED;
  if (flags & SXF_TRANSFERTRANSLATION) mo->flags = (mo->flags & ~TRANSLATIONBITS) | (spawner->flags & TRANSLATIONBITS);
  if (flags & SXF_TRANSFERPOINTERS) {
    mo->target = spawner->target;
    mo->master = spawner->master;
    mo->tracer = spawner->tracer;
  }
  // The originator: the first non-missile along the spawner's missile
  // owners (nil when a missile has none).
  mobj_t* originator = spawner;
  if (!(flags & SXF_ORIGINATOR))
    for (int32_t step = 0; step < MAXOWNERSTEPS && originator && (originator->flags & MF_MISSILE); step++)
      originator = originator->target;
  bool nocheck = flags & SXF_NOCHECKPOSITION;
  if (flags & SXF_TELEFRAG) {
    // The move to its own position is what makes the telefrag happen. The place is then taken as
    // settled and not tested below.
    P_TeleportMove(mo, mo->x, mo->y);
    nocheck = true;
  }
  if (Info_IsMonster(mo->type)) {
    // Leaving here skips the steps below, so a blocked spawn does not clear the caller's special
    // or point the caller at the object.
    if (!nocheck && !P_TestMobjLocation(mo)) {
      P_RemoveMobj(mo);
      return false;
    }
    if (originator && !(flags & SXF_NOPOINTERS)) P_TransferFriendliness(originator, mo);
  } else if (flags & SXF_TRANSFERPOINTERS) {
    // Replaces the target copied above, so for an object that is no monster it ends up at the
    // originator rather than at the spawner's target.
    mo->target = originator ? originator : spawner;
  }
  // Comes after the copying and before the three single pointers, so SXF_NOPOINTERS with
  // SXF_SETMASTER gives an object with a master and nothing else.
  if (flags & SXF_NOPOINTERS) mo->target = mo->master = mo->tracer = nullptr;
  if (flags & SXF_SETMASTER) mo->master = originator;
  if (flags & SXF_SETTARGET) mo->target = originator;
  if (flags & SXF_SETTRACER) mo->tracer = originator;
  if (flags & SXF_TRANSFERSCALE) mo->scale = spawner->scale;
  if (flags & SXF_TRANSFERAMBUSHFLAG) mo->flags = (mo->flags & ~MF_AMBUSH) | (spawner->flags & MF_AMBUSH);
  // Has to run before the clearing below. With both flags the special and its args move from the
  // spawner to the object; the other way round zeros would be copied.
  if (flags & SXF_TRANSFERSPECIAL) {
    mo->special = spawner->special;
    for (int32_t i = 0; i < 5; i++) mo->args[i] = spawner->args[i];
  }
  if (flags & SXF_CLEARCALLERSPECIAL) {
    spawner->special = 0;
    for (int32_t& a : spawner->args) a = 0;
  }
  if (flags & SXF_TRANSFERALPHA) mo->alpha = spawner->alpha;
  if (flags & SXF_TRANSFERRENDERSTYLE) mo->renderstyle = spawner->renderstyle;
  if (flags & SXF_TRANSFERSPRITEFRAME) {
    mo->sprite = spawner->sprite;
    mo->frame = spawner->frame;
  }
  // These three work the other way and make the spawner point at the new object.
  if (flags & SXF_ISTARGET) spawner->target = mo;
  if (flags & SXF_ISMASTER) spawner->master = mo;
  if (flags & SXF_ISTRACER) spawner->tracer = mo;
  return true;
}

void A_SpawnItemEx(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  // A chance of 0 or less always spawns and draws nothing.
  const int32_t chance = P_ParamInt(actor, 9);
  // A draw equal to the chance still spawns: at 128, a draw of 128 spawns and 129 does not.
  if (chance > 0 && P_Random2() > chance) return;
  const int32_t type = P_ParamMobjType(actor, 0);
  if (!KnownType(type)) {
    if (P_FirstWarningOfState(actor)) I_Warning("A_SpawnItemEx(): Unknown item %s\r\n", P_ParamString(actor, 0));
    return;
  }
  const fixed_t xofs = P_ParamFixed(actor, 1), yofs = P_ParamFixed(actor, 2), zofs = P_ParamFixed(actor, 3);
  fixed_t momx = P_ParamFixed(actor, 4), momy = P_ParamFixed(actor, 5);
  const fixed_t momz = P_ParamFixed(actor, 6);
  // A binary angle, not degrees.
  const angle_t ang = angle_t(P_ParamInt(actor, 7));
  const int32_t flags = P_ParamInt(actor, 8);
  const angle_t a = (flags & SXF_ABSOLUTEANGLE) ? ang : ang + actor->angle;
  const fixed_t c = P_FineCosine(a), s = P_FineSine(a);
  fixed_t x = actor->x + xofs, y = actor->y + yofs;
  // Turns the offset into the direction a. Facing north, c is about 0 and s about 1, so an offset
  // of 10 ahead and 5 to the side moves the start 5 east and 10 north.
  if (!(flags & SXF_ABSOLUTEPOSITION)) {
    // Positive yofs is to the right of the facing.
    x = actor->x + FixedMulInt(xofs, c) + FixedMulInt(yofs, s);
    y = actor->y + FixedMulInt(xofs, s) - FixedMulInt(yofs, c);
  }
  if (!(flags & SXF_ABSOLUTEMOMENTUM)) {
    // Both results need the unturned momx and momy, so they are kept aside until both are done.
    const fixed_t mx = FixedMulInt(momx, c) + FixedMulInt(momy, s);
    const fixed_t my = FixedMulInt(momx, s) - FixedMulInt(momy, c);
    momx = mx;
    momy = my;
  }
  mobj_t* mo = P_SpawnMobj(x, y, actor->z + zofs, type);
  if (!mo) return;
  mo->angle = a;
  // A false result means that the object is gone, and setting its momentum would write to a
  // removed object.
  if (!P_ApplySpawnItemFlags(actor, mo, flags)) return;
  fixed_t mom[3] = {momx, momy, momz};
  if (flags & SXF_MULTIPLYSPEED) {
    // Speeds below 64 are whole units, larger ones 16.16.
    const fixed_t speed = mobjinfo[type].speed;
    for (fixed_t& m : mom) m = speed >= 64 ? FixedMulInt(m, speed) : fixed_t(uint32_t(m) * uint32_t(speed));
  }
  mo->momx = mom[0];
  mo->momy = mom[1];
  mo->momz = mom[2];
}

void A_SpawnItem(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  const int32_t type = P_ParamMobjType(actor, 0);
  if (!KnownType(type)) {
    if (P_FirstWarningOfState(actor)) I_Warning("A_SpawnItem(): Unknown item %s\r\n", P_ParamString(actor, 0));
    return;
  }
  // The distance is the gap between the two edges: radii of 20 and 16 with a distance of 8 put the
  // centres 44 units apart.
  const fixed_t d = P_ParamFixed(actor, 1) + actor->radius + mobjinfo[type].radius;
  const fixed_t z = actor->z + P_ParamFixed(actor, 2);
  const angle_t a = actor->angle + P_ParamAngle(actor, 3);
  mobj_t* mo = P_SpawnMobj(actor->x + FixedMulInt(d, P_FineCosine(a)), actor->y + FixedMulInt(d, P_FineSine(a)), z, type);
  // The extra angle moves the place of the item and not its facing, which is the actor's.
  if (mo) mo->angle = actor->angle;
}

void A_Spawn(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const state_t* st = actor->state;
  // The state stores the type plus one, so that 0 can mean nothing to spawn; a misc1 of 1 is type
  // 0. The height in misc2 is in whole units.
  if (!st || st->misc1 <= 0) return;
  const int32_t type = st->misc1 - 1;
  if (!P_ValidType(actor, type, "A_Spawn")) return;
  mobj_t* mo = P_SpawnMobj(actor->x, actor->y, actor->z + fixed_t(uint32_t(st->misc2) << FRACBITS), type);
  if (mo) mo->flags2_ex = (mo->flags2_ex & ~MF2_EX_FRIEND) | (actor->flags2_ex & MF2_EX_FRIEND);
}

// The chance is the third parameter (one draw of the second stream); the
// amount is not used, as an item gives its type's amount.
void A_DropItem(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 3)) return;
  if (P_Random2() >= P_ParamInt(actor, 2)) return;
  const int32_t type = P_ParamMobjType(actor, 0);
  if (!KnownType(type)) {
    if (P_FirstWarningOfState(actor)) I_Warning("A_DropItem(): Unknown item %s\r\n", P_ParamString(actor, 0));
    return;
  }
  mobj_t* mo = P_SpawnMobj(actor->x, actor->y, actor->z, type);
  if (!mo) return;
  mo->flags |= MF_DROPPED;
  // Lifted after the spawn and given an upward push, so the item pops out above the actor's feet.
  mo->z += 32 * FRACUNIT;
  mo->momz = 4 * FRACUNIT;
  // A draw of 255 gives 16320, just under a quarter of a unit, so the item drifts slightly. The x
  // draw comes before the y draw, and swapping them would change where items land.
  mo->momx = P_Random2() << 6;
  mo->momy = P_Random2() << 6;
  mo->angle = actor->angle;
}

namespace {

void SetDropItem(mobj_t* actor, mobj_t* mo, const char* routine) {
  // The name is read from the actor's state while the drop is set on mo, which may be the actor's
  // target and so may be null.
  if (!P_CheckStateParams(actor, 1) || !mo) return;
  const int32_t type = P_ParamMobjType(actor, 0);
  if (!KnownType(type)) {
    if (P_FirstWarningOfState(actor)) I_Warning("%s(): Unknown item %s\r\n", routine, P_ParamString(actor, 0));
    return;
  }
  mo->customdropitem = type;
  // The flag is needed besides the number, because type 0 is a valid type and cannot also mean
  // that no drop was set.
  mo->flags2_ex |= MF2_EX_CUSTOMDROPITEM;
}

void DefaultDropItem(mobj_t* mo) {
  if (!mo) return;
  mo->customdropitem = 0;
  mo->flags2_ex &= ~MF2_EX_CUSTOMDROPITEM;
}

}  // namespace

void A_SetDropItem(void* p, void*) { SetDropItem(Mobj(p), Mobj(p), "A_SetDropItem"); }
void A_SetDefaultDropItem(void* p, void*) { DefaultDropItem(Mobj(p)); }
void A_TargetDropItem(void* p, void*) { SetDropItem(Mobj(p), Mobj(p)->target, "A_TargetDropItem"); }
void A_DefaultTargetDropItem(void* p, void*) { DefaultDropItem(Mobj(p)->target); }

// --- homing and tracing -----------------------------------------------------------

namespace {

// Turns the actor toward the aim point by at most `step` and sets its
// momentum along the new angle at its type's speed; with `vertical` its
// climb changes by 1/8 unit toward the aim height.
void TracerTurn(mobj_t* actor, fixed_t ax, fixed_t ay, fixed_t az, angle_t step, bool vertical) {
  const angle_t exact = P_PointToAngle(ax - actor->x, ay - actor->y);
  if (exact != actor->angle) {
    // Angles are unsigned and wrap, so a difference of up to half a circle means that turning left
    // is the shorter way. If the step goes past the aim, the difference wraps to the other half
    // and the angle is set exactly: from 0 toward 10 degrees with a step of 15 it reaches 15, is 5
    // too far, and ends at 10.
    if (exact - actor->angle <= 0x80000000u) {
      actor->angle += step;
      if (exact - actor->angle > 0x80000000u) actor->angle = exact;
    } else {
      actor->angle -= step;
      if (exact - actor->angle < 0x80000000u) actor->angle = exact;
    }
  }
  const fixed_t speed = actor->info->speed;
  actor->momx = FixedMulInt(speed, P_FineCosine(actor->angle));
  actor->momy = FixedMulInt(speed, P_FineSine(actor->angle));
  if (!vertical) return;
  // A type without speed takes the whole height in one step.
  int32_t steps = speed == 0 ? 1 : P_DivideChecked(P_AproxDistance(ax - actor->x, ay - actor->y), speed, 1);
  if (steps < 1) steps = 1;
  // The climb that would reach the aim height on arrival. At 320 units away and speed 20 there are
  // 16 steps, so an aim 64 units higher wants 4 units a step.
  const fixed_t wanted = P_DivideChecked(az - actor->z, steps, 1);
  // The climb is nudged and not set, so the flight curves. Once it matches, it swings around the
  // wanted value by 1/8 unit.
  if (wanted < actor->momz)
    actor->momz -= FRACUNIT / 8;
  else
    actor->momz += FRACUNIT / 8;
}

// The search state of P_FindTracerInBlock (the block iterator takes no
// context).
mobj_t* tracerseeker = nullptr;
// 0 means that the search looks in all directions.
angle_t tracerfov = 0;
mobj_t* tracerfound = nullptr;

// Called for the things of a block: true lets the iterator go on, false stops it with tracerfound
// set. The sight check comes last, so it runs just for things that pass the other tests.
bool TracerCandidate(mobj_t* thing) {
  mobj_t* actor = tracerseeker;
  if (!(thing->flags & MF_COUNTKILL) || thing == actor || thing == actor->target) return true;
  // Passes over allies of the missile's owner, except the one that the owner is itself targeting.
  if (actor->target && thing != actor->target->target && P_AreAllies(actor->target, thing)) return true;
  if (tracerfov != 0 && !P_InFieldOfView(actor, thing, tracerfov)) return true;
  if (!P_CheckSight(actor, thing)) return true;
  tracerfound = thing;
  return false;
}

}  // namespace

bool P_InFieldOfView(const mobj_t* actor, const mobj_t* thing, angle_t fov) {
  const angle_t an = P_PointToAngle(thing->x - actor->x, thing->y - actor->y);
  const angle_t lo = actor->angle - fov / 2;
  const angle_t hi = actor->angle + fov / 2;
  // Measured from lo, so the test holds where angles wrap past 0. Facing 350 degrees with a view
  // of 60, lo is 320 and hi is 20; a thing at 10 is 50 degrees from lo, within 60.
  return an - lo <= hi - lo;
}

mobj_t* P_FindTracerInBlock(mobj_t* actor, int32_t block, angle_t fov) {
  if (block < 0 || block >= bmapsize) return nullptr;
  // Must be set before the iterator runs, and the result must be read before another search
  // starts, as searches share these variables.
  tracerseeker = actor;
  tracerfov = fov;
  tracerfound = nullptr;
  // The block number is row times width plus column, so the remainder is the column and the
  // quotient the row.
  P_BlockThingsIterator(block % bmapwidth, block / bmapwidth, TracerCandidate);
  return tracerfound;
}

// Searches the actor's own block and then square rings around it. The first match wins, so the
// result comes from the nearest ring but need not be the nearest object.
mobj_t* P_FindTracer(mobj_t* actor, angle_t fov, int32_t blockdist) {
  if (!blockthings || bmapwidth <= 0 || bmapheight <= 0) return nullptr;
  const int32_t col = P_BlockColumn(actor->x), row = P_BlockRow(actor->y);
  auto search = [&](int32_t x, int32_t y) -> mobj_t* {
    if (x < 0 || y < 0 || x >= bmapwidth || y >= bmapheight) return nullptr;
    return P_FindTracerInBlock(actor, y * bmapwidth + x, fov);
  };
  if (mobj_t* found = search(col, row)) return found;
  // Past the ring that covers the whole grid, every ring is its border
  // again: the search ends there.
  const int32_t cover = std::max({col, bmapwidth - 1 - col, row, bmapheight - 1 - row});
  const int32_t rings = std::min(blockdist, cover);
  for (int32_t i = 1; i <= rings; i++) {
    // Rings that reach over the grid are cut at its border, so their outer sides search border
    // blocks again.
    const int32_t lx = std::max(col - i, 0), ly = std::max(row - i, 0);
    const int32_t hx = std::min(col + i, bmapwidth - 1), hy = std::min(row + i, bmapheight - 1);
    if (hx < 0 || hy < 0) continue;
    // The edges from the low corner round, corners twice.
    for (int32_t x = lx; x <= hx; x++)
      if (mobj_t* f = search(x, ly)) return f;
    for (int32_t y = ly; y <= hy; y++)
      if (mobj_t* f = search(hx, y)) return f;
    for (int32_t x = hx; x >= lx; x--)
      if (mobj_t* f = search(x, hy)) return f;
    // Stops short of ly, as the first edge started at that corner.
    for (int32_t y = hy; y > ly; y--)
      if (mobj_t* f = search(lx, y)) return f;
  }
  return nullptr;
}

void A_Tracer2(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const mobj_t* dest = actor->tracer;
  // Once its tracer is dead or gone, the missile keeps its last momentum and flies straight on.
  if (!dest || dest->health <= 0) return;
  // A short tracer is aimed at by the missile's own height.
  const fixed_t aimz = dest->height >= 56 * FRACUNIT ? dest->z + 40 * FRACUNIT
                                                     : dest->z + fixed_t(int64_t(actor->height) * 2 / 3);
  const bool hugger = actor->flags_ex & (MF_EX_FLOORHUGGER | MF_EX_CEILINGHUGGER);
  // The step is 16.875 degrees as a binary angle. Huggers turn on the plane and leave their climb
  // alone.
  TracerTurn(actor, dest->x, dest->y, aimz, 0x0C000000, !hugger);
}

void A_TraceNearestPlayer(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 1, SP_ATLEAST)) return;
  // Uses the first random stream, unlike the other chances here. A draw equal to the parameter
  // still traces.
  if (P_Random() > P_ParamInt(actor, 0)) return;
  const angle_t step = ParamCount(actor) >= 2 ? P_ParamAngle(actor, 1) : 15 * ANG1;
  mobj_t* nearest = nullptr;
  fixed_t best = 0;
  for (int32_t i = 0; i < MAXPLAYERS; i++) {
    mobj_t* mo = players[i].mo;
    if (!playeringame[i] || !mo || mo->health < 0) continue;
    const fixed_t d = P_AproxDistance(mo->x - actor->x, mo->y - actor->y);
    // The first player found sets the mark, and at equal distance the lower player number stays.
    if (!nearest || d < best) {
      nearest = mo;
      best = d;
    }
  }
  if (nearest) TracerTurn(actor, nearest->x, nearest->y, nearest->z + 40 * FRACUNIT, step, true);
}

void A_SeekerMissile(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, -1)) return;
  P_SeekerMissile(actor, P_ParamAngle(actor, 0), P_ParamAngle(actor, 1));
}

void A_FindTracer1(void* p, void*) {
  mobj_t* actor = Mobj(p);
  if (!P_CheckStateParams(actor, 2)) return;
  // A tracer once found is kept, whatever its condition. When the search finds nothing the field
  // stays null, so the next call tries again.
  if (actor->tracer) return;
  actor->tracer = P_FindTracer(actor, P_ParamAngle(actor, 0), P_ParamInt(actor, 1));
}

void A_CStaffMissileSlither(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const angle_t side = actor->angle + ANG90;
  const int32_t next = (actor->bob + 3) & 63;
  // Moves by the change between two points of the wave and not by its height, so the steps add up
  // to the wave itself and the missile swings around its path. The mask wraps the index: 62 plus 3
  // becomes 1.
  const fixed_t delta = P_FloatBobOffset(next) - P_FloatBobOffset(actor->bob);
  P_TryMove(actor, actor->x + FixedMulInt(delta, P_FineCosine(side)), actor->y + FixedMulInt(delta, P_FineSine(side)));
  // Advances even when P_TryMove fails, so a blocked step is skipped and not made up later.
  actor->bob = next;
}

void A_MatchTargetZ(void* p, void*) {
  mobj_t* actor = Mobj(p);
  const mobj_t* target = actor->target;
  if (!target) return;
  // The change per call, the tolerance around the target's height and the highest climb, each
  // replaced by its parameter when the list is long enough.
  fixed_t s = FRACUNIT, t = FRACUNIT, m = actor->info->speed;
  const int32_t count = ParamCount(actor);
  if (count >= 1) {
    s = P_ParamFixed(actor, 0);
    if (s == 0) return;
  }
  if (count >= 2) t = P_ParamFixed(actor, 1);
  if (count >= 3) m = P_ParamFixed(actor, 2);
  // A small limit is taken as whole units: 10 becomes 655360.
  if (m < 256) m = fixed_t(uint32_t(m) << FRACBITS);
  // Judges by the height after the coming move. The 64-bit sums keep the comparisons right near
  // the ends of the range.
  const int64_t h = int64_t(actor->z) + actor->momz;
  int64_t momz = actor->momz;
  if (h < int64_t(target->z) - t) {
    momz += s;
    if (momz > m) momz = m;
    // Drops any sinking that is left at once: at -3 units with a change of 1, the sum of -2
    // becomes 0, and the climb starts on the next call. The branch below mirrors this.
    if (momz < 0) momz = 0;
  } else if (h > int64_t(target->z) + t) {
    momz -= s;
    if (momz < -int64_t(m)) momz = -int64_t(m);
    if (momz > 0) momz = 0;
  } else {
    // Within the tolerance the climb loses a sixteenth per call, so 16 units become 15 and the
    // actor settles instead of bouncing.
    momz = momz * 15 / 16;
    if (momz > m) momz = m;
    if (momz < -int64_t(m)) momz = -int64_t(m);
  }
  // Inside the sector.
  if (int64_t(actor->z) + momz + actor->height < actor->ceilingz) {
    // A move that would reach or pass the floor is cut so that the actor lands exactly on it.
    if (actor->floorz >= int64_t(actor->z) + momz) momz = int64_t(actor->floorz) - actor->z;
  } else {
    // Takes half of the room left above: at z 100 with height 16 under a ceiling at 128 there are
    // 12 units, so it rises 6. An actor already through the ceiling gets a negative value and
    // comes down.
    momz = (int64_t(actor->ceilingz) - actor->z - actor->height) / 2;
  }
  // The value is still 64 bits wide here, and the clamp keeps the narrowing from changing its
  // sign.
  actor->momz = fixed_t(std::clamp<int64_t>(momz, INT32_MIN, INT32_MAX));
}
