// What every action routine shares: the parameter-count check, names in
// parameters resolved once and cached, the two kinds of jump, the checks of
// state, type and sound numbers taken from data, the calling context of a
// routine, and small helpers (the target of an actor, the player index of a
// pointer, a checked division).
#pragma once

#include <cstdint>
#include <string_view>

#include "actordef/deh_actions.h"
#include "actordef/info_h.h"
#include "Base/m_fixed.h"
#include "Base/tables.h"

struct mobj_t;
struct player_t;
class TCustomParamList;

// One degree of angle_t: angle parameters are degrees times this.
constexpr angle_t ANG1 = 11930464;

// State flag: this state already warned about its parameters, its numbers
// or its routine's calling context.
constexpr uint32_t MF_EX_STATE_WARNED = 1u << 8;

// Modes of P_CheckStateParams.
constexpr int32_t SP_EXACT = 0;
constexpr int32_t SP_ATLEAST = 1;
constexpr int32_t SP_ATMOST = 2;

// Whether the parameter list of the actor's state has the expected number
// of parameters (-1: any number, but a list must exist). A faulty state
// warns once; the routine then does nothing.
bool P_CheckStateParams(mobj_t* actor, int32_t expected, int32_t mode = SP_EXACT);

// The parameter list of the actor's current state; nil without one.
TCustomParamList* P_StateParams(const mobj_t* actor);
// The parameter as an integer, 16.16 value, float or text; 0 or empty when
// the state has no list or the index lies outside it.
int32_t P_ParamInt(const mobj_t* actor, int32_t i);
fixed_t P_ParamFixed(const mobj_t* actor, int32_t i);
float P_ParamFloat(const mobj_t* actor, int32_t i);
std::string P_ParamString(const mobj_t* actor, int32_t i);

// The number of parameters of the actor's state; 0 without a list.
int32_t P_ParamCount(const mobj_t* actor);
// An argument index 0..4 from a number or from C_ARG1 .. C_ARG5 (case
// ignored, cached as the number).
int32_t P_ParamArgIndex(const mobj_t* actor, int32_t i);

// Names in parameters, resolved at the first call and cached in a constant
// item (RANDOMPICK, EVAL and expressions resolve at every call). -1 for an
// unknown name.
int32_t P_ParamMobjType(const mobj_t* actor, int32_t i);
int32_t P_ParamSound(const mobj_t* actor, int32_t i);
int32_t P_ParamStateLabel(const mobj_t* actor, int32_t i);
// A sound name of any parameter list (a weapon sprite's state), cached the
// same way.
int32_t P_ListParamSound(TCustomParamList* list, int32_t i);

// An angle parameter in degrees: whole degrees times ANG1; a float (a
// fraction or a float random range) multiplied first and rounded.
angle_t P_ParamAngle(const mobj_t* actor, int32_t i);
// A float number of binary-angle units: rounded half to even, wrapped modulo
// 2^32; NaN and infinities give 0.
angle_t P_FloatToAngle(double units);

// An offset jump to parameter i: the target is worked out at every call,
// and a target equal to the current state does nothing. A state jump:
// always set, so that the state's action runs again. Targets outside the
// state table are ignored. True when the state changed.
bool P_OffsetJump(mobj_t* actor, int32_t i);
// The offset-jump target of parameter i, worked out now (RANDOMPICK and
// RANDOM texts draw).
int32_t P_ParamJumpState(const mobj_t* actor, int32_t i);
bool P_JumpToTarget(mobj_t* actor, int32_t target);
bool P_StateJump(mobj_t* actor, int32_t target);

// A state, type or sound number taken from data (a misc value or a
// parameter) of the actor's current state: false, with one warning per
// state, when it lies outside its table.
bool P_ValidState(mobj_t* actor, int32_t n, const char* routine);
// For warnings an action may give at every call: true the first time for
// the actor's current state (always without one).
bool P_FirstWarningOfState(const mobj_t* actor);
bool P_ValidType(mobj_t* actor, int32_t n, const char* routine);
bool P_ValidSound(mobj_t* actor, int32_t n, const char* routine);
// The same for a state number read from state `caller` of a weapon sprite
// (the warning names the body's type).
bool P_ValidStateOf(state_t* caller, int32_t n, const char* routine, const mobj_t* body);
bool P_ValidSoundOf(state_t* caller, int32_t n, const char* routine, const mobj_t* body);

// Whether the routine of state `st` may run for a map object (weapon =
// false) or for a weapon sprite (weapon = true). A mismatch warns once per
// state, naming the state, the routine and the kind.
bool P_ActionFitsState(int32_t st, bool weapon);

// For a player's body the thing under its autoaim, else the target.
mobj_t* P_ActorTarget(mobj_t* actor);
void P_SetMobjStateOffset(mobj_t* actor, int32_t offset);
// 0..3 for one of the four player records, else -1.
int32_t P_PlayerIndex(const void* pointer);

// a / b for data divisors: b = 0 takes `fallback` (a itself when that is 0
// too), and INT32_MIN / -1 saturates.
int32_t P_DivideChecked(int32_t a, int32_t b, int32_t fallback);
