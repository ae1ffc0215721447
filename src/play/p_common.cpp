/*
 * Reads an actor's parameters from the list of its current state, turns names in them into
 * numbers, and checks counts and numbers before an action uses them. The P_Param readers fetch the
 * list through P_StateParams, which gives null for a missing or out-of-table state, so they fall
 * back to a default. A resolved name is written back into the list, which belongs to the state, so
 * a lookup by one actor serves others in that state. The checks share one warned flag per state:
 * once one of them has warned, that state stays quiet while still failing.
 */
#include "play/p_common.h"

#include <climits>
#include <cmath>
#include <string>

#include "Base/d_pelkor_helpers.h"
#include "Base/i_io.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef/sc_params.h"
#include "actordef/sc_states.h"
#include "play/d_player.h"
#include "play/p_map.h"
#include "play/p_mobj.h"
#include "resources/sounds.h"

namespace {

state_t* CurrentState(const mobj_t* actor) {
  if (!actor || !actor->state) return nullptr;
  const ptrdiff_t n = actor->state - states;
  return n >= 0 && n < numstates ? actor->state : nullptr;
}

std::string ActorName(const mobj_t* actor) { return Info_GetMobjName(actor ? actor->type : -1).substr(0, 30); }

// Warns once per state; true when this call printed.
bool WarnOnce(state_t* st) {
  if (!st || (st->flags_ex & MF_EX_STATE_WARNED)) return false;
  st->flags_ex |= MF_EX_STATE_WARNED;
  return true;
}

int32_t StateNumber(const state_t* st) { return st ? int32_t(st - states) : -1; }

// A direct-mapped cache of the routines' calling contexts: the context of a
// routine never changes, and the dispatcher asks at every state change.
struct contextcache_t {
  actionf_p2 routine = nullptr;
  actioncontext_t context = ac_any;
};
contextcache_t contextcache[256];

actioncontext_t ContextOf(actionf_p2 routine) {
  // Drops the low four address bits and keeps the next eight: 0x401230 goes to slot 0x23, or 35.
  // Routines 4096 bytes apart share a slot, so the whole pointer is compared and the later one
  // replaces the earlier.
  contextcache_t& c = contextcache[(reinterpret_cast<uintptr_t>(routine) >> 4) & 255];
  if (c.routine != routine) {
    c.routine = routine;
    c.context = DEH_ActionContextOf(routine);
  }
  return c.context;
}

// A number is taken as it stands; otherwise the resolved number is handed to the list, so that the
// next call can find it there. A failed lookup hands over its -1 too, so callers still have to
// check the range.
template <typename Resolve>
int32_t CachedNameIn(TCustomParamList* list, int32_t i, Resolve resolve) {
  if (!list) return -1;
  if (list->IsNumber(i)) return list->GetInteger(i);
  const int32_t n = resolve(list);
  list->SetInteger(i, n);
  return n;
}

template <typename Resolve>
int32_t CachedName(const mobj_t* actor, int32_t i, Resolve resolve) {
  return CachedNameIn(P_StateParams(actor), i, resolve);
}

// Valid numbers run from 0 to count - 1, so a name that resolved to -1 fails here too. The result
// is false at every bad call, though the warning appears once.
bool ValidNumberIn(state_t* st, const mobj_t* actor, int32_t n, int32_t count, const char* what,
                   const char* routine) {
  if (n >= 0 && n < count) return true;
  if (WarnOnce(st))
    I_Warning("%s(): %s %d out of range in state %d of actor \"%s\"\r\n", routine, what, n, StateNumber(st),
              ActorName(actor));
  return false;
}

bool ValidNumber(mobj_t* actor, int32_t n, int32_t count, const char* what, const char* routine) {
  return ValidNumberIn(CurrentState(actor), actor, n, count, what, routine);
}

}  // namespace

TCustomParamList* P_StateParams(const mobj_t* actor) {
  const state_t* st = CurrentState(actor);
  return st ? st->params : nullptr;
}

bool P_CheckStateParams(mobj_t* actor, int32_t expected, int32_t mode) {
  state_t* st = CurrentState(actor);
  TCustomParamList* list = st ? st->params : nullptr;
  const std::string name = ActorName(actor);
  if (expected == 0) {
    if (WarnOnce(st))
      I_Warning("P_CheckStateParams(): Expected params can not be 0 in actor \"%s\"\r\n", name);
    return false;
  }
  if (!list) {
    if (WarnOnce(st)) {
      std::string text = FormatText("P_CheckStateParams(): Parameter list is null in actor \"%s\"", name);
      if (expected > 0) text += FormatText(", %d parameters expected", expected);
      I_Warning(text + "\r\n");
    }
    return false;
  }
  if (expected == -1) return true;
  const int32_t count = list->Count;
  // Doubles as the verdict: null means the count fits, while the empty text of SP_EXACT still
  // marks a failure. With SP_ATLEAST, 2 expected and 1 given, the message says "at least 2".
  const char* bound = nullptr;
  if (mode == SP_EXACT && count != expected) bound = "";
  else if (mode == SP_ATLEAST && count < expected) bound = "at least ";
  else if (mode == SP_ATMOST && count > expected) bound = "at most ";
  if (!bound) return true;
  if (WarnOnce(st))
    I_Warning("P_CheckStateParams(): Parameter list has %d parameters, but %s%d parameters expected in actor \"%s\"\r\n",
              count, bound, expected, name);
  return false;
}

int32_t P_ParamInt(const mobj_t* actor, int32_t i) {
  TCustomParamList* list = P_StateParams(actor);
  return list ? list->GetInteger(i) : 0;
}

fixed_t P_ParamFixed(const mobj_t* actor, int32_t i) {
  TCustomParamList* list = P_StateParams(actor);
  return list ? list->GetFixed(i) : 0;
}

float P_ParamFloat(const mobj_t* actor, int32_t i) {
  TCustomParamList* list = P_StateParams(actor);
  return list ? list->GetFloat(i) : 0.0f;
}

std::string P_ParamString(const mobj_t* actor, int32_t i) {
  TCustomParamList* list = P_StateParams(actor);
  return list ? list->GetString(i) : std::string();
}

int32_t P_ParamMobjType(const mobj_t* actor, int32_t i) {
  return CachedName(actor, i, [&](TCustomParamList* l) { return Info_GetMobjNumForName(l->GetEvaluatedString(i)); });
}

int32_t P_ListParamSound(TCustomParamList* list, int32_t i) {
  return CachedNameIn(list, i, [&](TCustomParamList* l) {
    const std::string name = l->GetString(i);
    return name.empty() ? -1 : S_GetSoundNumForName(name);
  });
}

int32_t P_ParamCount(const mobj_t* actor) {
  const TCustomParamList* list = P_StateParams(actor);
  return list ? list->Count : 0;
}

int32_t P_ParamArgIndex(const mobj_t* actor, int32_t i) {
  TCustomParamList* list = P_StateParams(actor);
  if (!list) return -1;
  if (list->IsNumber(i)) return list->GetInteger(i);
  const std::string text = UpperCaseText(TrimText(list->GetString(i)));
  // C_ARG3 passes and gives index 2; C_ARG6 fails the digit test and falls to GetInteger. A plain
  // number returns above unchecked, so the caller has to hold it within 0 to 4.
  if (text.size() == 6 && text.compare(0, 5, "C_ARG") == 0 && text[5] >= '1' && text[5] <= '5') {
    list->SetInteger(i, text[5] - '1');
    return text[5] - '1';
  }
  return list->GetInteger(i);
}

int32_t P_ParamSound(const mobj_t* actor, int32_t i) { return P_ListParamSound(P_StateParams(actor), i); }

angle_t P_FloatToAngle(double units) {
  if (!std::isfinite(units)) return 0;
  // fmod keeps the sign, so -1 stays -1 and the next line lifts it to 4294967295. The value must
  // be in range before the cast, since converting an out-of-range double to an integer is
  // undefined.
  double r = std::fmod(std::nearbyint(units), 4294967296.0);
  if (r < 0) r += 4294967296.0;
  return angle_t(uint64_t(r));
}

angle_t P_ParamAngle(const mobj_t* actor, int32_t i) {
  TCustomParamList* list = P_StateParams(actor);
  const customparam_t* p = list ? list->Param(i) : nullptr;
  if (!p) return 0;
  // Read the item once: a random item draws at every read.
  const std::string_view text(p->text.text, p->text.length);
  // Spots a constant written with a point or an exponent. Hex is ruled out because E is also a hex
  // digit: 0x1E is a whole number, 1E1 a float. As a float, 1.5 degrees gives 1.5 * 11930464 =
  // 17895696.
  const bool fraction = p->kind == PK_CONST && text.find_first_of(".eE") != std::string_view::npos &&
                        text.find_first_of("xX$") == std::string_view::npos;
  if (p->kind == PK_FRANDOM || p->kind == PK_MAPFLOAT || p->kind == PK_WORLDFLOAT || fraction)
    return P_FloatToAngle(double(list->GetFloat(i)) * ANG1);
  // Unsigned arithmetic lets negative degrees wrap: -90 becomes 3221225536, within 256 units of
  // what 270 gives.
  return angle_t(uint32_t(list->GetInteger(i)) * ANG1);
}

int32_t P_ParamStateLabel(const mobj_t* actor, int32_t i) {
  return CachedName(actor, i, [&](TCustomParamList* l) { return P_GetStateFromLabel(actor, l->GetString(i)); });
}

bool P_JumpToTarget(mobj_t* actor, int32_t target) {
  if (target < 0 || target >= numstates) return false;
  if (actor->state == &states[target]) return false;
  P_SetMobjStateWithActions(actor, target);
  return true;
}

int32_t P_ParamJumpState(const mobj_t* actor, int32_t i) {
  TCustomParamList* list = P_StateParams(actor);
  const customparam_t* p = list ? list->Param(i) : nullptr;
  if (p) {
    // The text of a constant, or of an unquoted expression (a RANDOMPICK
    // form), read in place: it is longer than a short string, and jumps run
    // at every tic. Both read as their text without the quotes.
    std::string_view text(p->text.text, p->text.length);
    // The view points into the list's own text, so it has to be used before that item changes.
    // Quotes go from each end separately, and an expression holding quotes is left to
    // P_ParamString below.
    if (p->kind == PK_CONST) {
      if (!text.empty() && text.front() == '"') text.remove_prefix(1);
      if (!text.empty() && text.back() == '"') text.remove_suffix(1);
      return P_GetJumpState(actor, text);
    }
    if (p->kind == PK_EXPRESSION && text.find('"') == std::string_view::npos) return P_GetJumpState(actor, text);
  }
  return P_GetJumpState(actor, P_ParamString(actor, i));
}

bool P_OffsetJump(mobj_t* actor, int32_t i) { return P_JumpToTarget(actor, P_ParamJumpState(actor, i)); }

bool P_StateJump(mobj_t* actor, int32_t target) {
  if (target < 0 || target >= numstates) return false;
  P_SetMobjStateWithActions(actor, target);
  return true;
}

bool P_ValidStateOf(state_t* caller, int32_t n, const char* routine, const mobj_t* body) {
  return ValidNumberIn(caller, body, n, numstates, "State", routine);
}

bool P_ValidSoundOf(state_t* caller, int32_t n, const char* routine, const mobj_t* body) {
  return ValidNumberIn(caller, body, n, numsfx, "Sound", routine);
}

bool P_ValidState(mobj_t* actor, int32_t n, const char* routine) {
  return ValidNumber(actor, n, numstates, "State", routine);
}

bool P_FirstWarningOfState(const mobj_t* actor) {
  state_t* st = CurrentState(actor);
  return !st || WarnOnce(st);
}

bool P_ValidType(mobj_t* actor, int32_t n, const char* routine) {
  return ValidNumber(actor, n, nummobjtypes, "Type", routine);
}

bool P_ValidSound(mobj_t* actor, int32_t n, const char* routine) {
  return ValidNumber(actor, n, numsfx, "Sound", routine);
}

bool P_ActionFitsState(int32_t st, bool weapon) {
  if (st < 0 || st >= numstates) return false;
  state_t& s = states[st];
  const actioncontext_t c = ContextOf(s.action.acp1);
  // ac_any runs in both places; otherwise the routine must be a weapon one exactly when weapon is
  // true. A routine of another context asked for with weapon set compares false with true and is
  // refused.
  if (c == ac_any || (c == ac_weapon) == weapon) return true;
  if (WarnOnce(&s))
    I_Warning("%s(): Action A_%s can not run in %s state %d, not called\r\n",
              weapon ? "P_SetPsprite" : "P_SetMobjState", DEH_ActionNameOf(s.action.acp1),
              weapon ? "weapon" : "map object", st);
  return false;
}

mobj_t* P_ActorTarget(mobj_t* actor) {
  if (!actor) return nullptr;
  if (actor->player) {
    // Runs the player's autoaim, which leaves its find in the global linetarget. So the call has a
    // side effect, and the result is null when the aim finds nothing.
    P_BulletSlope(actor);
    return linetarget;
  }
  return actor->target;
}

void P_SetMobjStateOffset(mobj_t* actor, int32_t offset) {
  const state_t* st = CurrentState(actor);
  if (!st) return;
  P_SetMobjStateWithActions(actor, StateNumber(st) + offset);
}

int32_t P_PlayerIndex(const void* pointer) {
  // Compares addresses without reading through the pointer, so null or a record outside the table
  // simply gives -1.
  for (int32_t i = 0; i < MAXPLAYERS; i++)
    if (pointer == &players[i]) return i;
  return -1;
}

int32_t P_DivideChecked(int32_t a, int32_t b, int32_t fallback) {
  // The fallback goes in before the INT32_MIN test, so a fallback of -1 is covered as well. 10 / 0
  // with fallback 4 gives 2.
  if (b == 0) b = fallback;
  if (b == 0) return a;
  if (a == INT32_MIN && b == -1) return INT32_MAX;
  return a / b;
}
