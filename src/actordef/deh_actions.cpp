/*
 * Keeps the numbered table of action routines that states can call, and turns action names into
 * numbers and routines back into names. DEH_InitActions copies the built-in list into dehactions
 * behind a null entry, then files each name in a hash of 128 buckets; lookups by name go through
 * that hash, lookups by routine scan the table. Names are compared in upper case and without their
 * A_ prefix, so "A_Chase", "a_chase" and "Chase" are one action. DEH_SetActionRoutine swaps in the
 * routines that other modules own, and works both before and after the table has been built.
 */
#include "actordef/deh_actions.h"

#include <iterator>

#include "Base/d_pelkor_strings.h"
#include "Base/i_io.h"
#include "actordef/info.h"
#include "play/p_actions.h"
#include "play/p_enemy.h"

// Only the first numdehactions entries are in use. An entry's index is the action's number, and
// the hash stores those indexes, so entries must not be moved or removed once they are hashed.
// After DEH_InitActions, entry 0 is the null action.
deh_action_t dehactions[MAXDEHACTIONS];
int32_t numdehactions = 0;

namespace {

// Must stay a power of two, because buckets are picked with & (ACTIONHASHSIZE - 1) instead of a
// division. With 128 the mask is 127 and keeps the low seven bits of the hash.
constexpr int32_t ACTIONHASHSIZE = 128;

// The declaration is the action's name, in some entries followed by a parameter list in
// parentheses; DEH_AddAction takes the name from it and drops the rest. The routine is not
// constant: DEH_SetActionRoutine overwrites it in the entries that belong to modules.
struct builtinaction_t {
  actionf_p2 routine;
  const char* declaration;
  actioncontext_t context;
};

// The actions whose routines belong to higher modules (dialogs, scripts and
// their overlays): each module fills its entries in at start-up. Until then
// an entry holds a routine of its own that stops the program naming it.
constexpr const char* moduleactions[] = {
    "A_RunScript",          "A_OverlayClear",        "A_OverlayDrawPatch",    "A_OverlayDrawPatchStretched",
    "A_OverlayDrawPixel",   "A_OverlayDrawRect",     "A_OverlayDrawLine",     "A_OverlayDrawText",
    "A_OverlayDrawLeftText", "A_OverlayDrawRightText", "A_OverlayDrawCenterText", "A_Dialog"};
constexpr int32_t NUMMODULEACTIONS = int32_t(std::size(moduleactions));

template <int32_t N>
void NotInstalled(void*, void*) {
  // N indexes moduleactions, so the number used in builtinactions has to match the name beside it:
  // NotInstalled<11> reports A_Dialog, the twelfth name. Inserting a name in the middle of
  // moduleactions would shift the names reported for those after it.
  I_Error("%s: no module has installed the routine of this action", moduleactions[N]);
}

// Each module action's stand-in, in the order of moduleactions.
const actionf_p2 notinstalled[NUMMODULEACTIONS] = {
    NotInstalled<0>, NotInstalled<1>, NotInstalled<2>, NotInstalled<3>, NotInstalled<4>,  NotInstalled<5>,
    NotInstalled<6>, NotInstalled<7>, NotInstalled<8>, NotInstalled<9>, NotInstalled<10>, NotInstalled<11>};

// The built-in actions. Their numbers (the place in this list plus one) are
// part of the patch format: never reorder or insert.
builtinaction_t builtinactions[NUMBUILTINACTIONS] = {
    {A_Light0, "A_Light0", ac_weapon},
    {A_WeaponReady, "A_WeaponReady", ac_weapon},
    {A_Lower, "A_Lower", ac_weapon},
    {A_Raise, "A_Raise", ac_weapon},
    {A_ReFire, "A_ReFire", ac_weapon},
    {A_FirePistol, "A_FirePistol", ac_weapon},
    {A_Light1, "A_Light1", ac_weapon},
    {A_Light2, "A_Light2", ac_weapon},
    {A_CheckReload, "A_CheckReload", ac_weapon},
    {A_GunFlash, "A_GunFlash", ac_weapon},
    {A_Explode, "A_Explode", ac_mobj},
    {A_Pain, "A_Pain", ac_mobj},
    {A_PlayerScream, "A_PlayerScream", ac_mobj},
    {A_Fall, "A_Fall", ac_mobj},
    {A_XScream, "A_XScream", ac_mobj},
    {A_Look, "A_Look", ac_mobj},
    {A_Chase, "A_Chase", ac_mobj},
    {A_FaceTarget, "A_FaceTarget", ac_mobj},
    {A_PosAttack, "A_PosAttack", ac_mobj},
    {A_Scream, "A_Scream", ac_mobj},
    {A_SPosAttack, "A_SPosAttack", ac_mobj},
    {A_Tracer, "A_Tracer", ac_mobj},
    {A_BossDeath, "A_BossDeath", ac_mobj},
    {A_CPosAttack, "A_CPosAttack", ac_mobj},
    {A_CPosRefire, "A_CPosRefire", ac_mobj},
    {A_TroopAttack, "A_TroopAttack", ac_mobj},
    {A_SargAttack, "A_SargAttack", ac_mobj},
    {A_SkullAttack, "A_SkullAttack", ac_mobj},
    {A_Hoof, "A_Hoof", ac_mobj},
    {A_CustomSound1, "A_CustomSound1", ac_mobj},
    {A_CustomSound2, "A_CustomSound2", ac_mobj},
    {A_CustomSound3, "A_CustomSound3", ac_mobj},
    {A_RandomPainSound, "A_RandomPainSound", ac_mobj},
    {A_RandomSeeSound, "A_RandomSeeSound", ac_mobj},
    {A_RandomAttackSound, "A_RandomAttackSound", ac_mobj},
    {A_RandomDeathSound, "A_RandomDeathSound", ac_mobj},
    {A_RandomActiveSound, "A_RandomActiveSound", ac_mobj},
    {A_RandomCustomSound1, "A_RandomCustomSound1", ac_mobj},
    {A_RandomCustomSound2, "A_RandomCustomSound2", ac_mobj},
    {A_RandomCustomSound3, "A_RandomCustomSound3", ac_mobj},
    {A_RandomCustomSound, "A_RandomCustomSound", ac_mobj},
    {A_AnnihilatorAttack, "A_AnnihilatorAttack", ac_mobj},
    {A_Playsound, "A_Playsound", ac_mobj},
    {A_RandomSound, "A_RandomSound", ac_mobj},
    {A_Stop, "A_Stop", ac_mobj},
    {A_Jump, "A_Jump(propability: random_t, offset1: integer, [offset2: integer], ...)", ac_mobj},
    {A_CustomMissile, "A_CustomMissile(missiletype: string, [height: integer], [offset: integer], [angle: integer], [aimmode: integer], [pitch: integer])", ac_mobj},
    {A_NoGravity, "A_NoGravity", ac_mobj},
    {A_Gravity, "A_Gravity", ac_mobj},
    {A_NoBlocking, "A_NoBlocking", ac_mobj},
    {A_MeleeAttack, "A_MeleeAttack", ac_mobj},
    {A_SpawnItem, "A_SpawnItem", ac_mobj},
    {A_SeekerMissile, "A_SeekerMissile", ac_mobj},
    {A_CStaffMissileSlither, "A_CStaffMissileSlither", ac_mobj},
    {A_SetTranslucent, "A_SetTranslucent", ac_mobj},
    {A_Die, "A_Die", ac_mobj},
    {A_CustomBulletAttack, "A_CustomBulletAttack", ac_mobj},
    {A_FadeOut, "A_FadeOut", ac_mobj},
    {A_FadeIn, "A_FadeIn", ac_mobj},
    {A_MissileAttack, "A_MissileAttack", ac_mobj},
    {A_AdjustSideSpot, "A_AdjustSideSpot", ac_mobj},
    {A_Countdown, "A_Countdown", ac_mobj},
    {A_FastChase, "A_FastChase", ac_mobj},
    {A_LowGravity, "A_LowGravity", ac_mobj},
    {A_ThrustZ, "A_ThrustZ", ac_mobj},
    {A_ThrustXY, "A_ThrustXY", ac_mobj},
    {A_Turn, "A_Turn", ac_mobj},
    {A_JumpIfCloser, "A_JumpIfCloser", ac_mobj},
    {A_JumpIfHealthLower, "A_JumpIfHealthLower", ac_mobj},
    {A_ScreamAndUnblock, "A_ScreamAndUnblock", ac_mobj},
    {A_PlayWeaponsound, "A_PlayWeaponsound", ac_any},
    {A_SetInvulnerable, "A_SetInvulnerable", ac_mobj},
    {A_UnSetInvulnerable, "A_UnSetInvulnerable", ac_mobj},
    {A_RandomMeleeSound, "A_RandomMeleeSound", ac_mobj},
    {A_FloatBob, "A_FloatBob", ac_mobj},
    {A_NoFloatBob, "A_NoFloatBob", ac_mobj},
    {A_Missile, "A_Missile", ac_mobj},
    {A_NoMissile, "A_NoMissile", ac_mobj},
    {A_ComboAttack, "A_ComboAttack", ac_mobj},
    {A_BulletAttack, "A_BulletAttack", ac_mobj},
    {A_MediumGravity, "A_MediumGravity", ac_mobj},
    {A_Wander, "A_Wander", ac_mobj},
    {A_FadeOut10, "A_FadeOut10", ac_mobj},
    {A_FadeOut20, "A_FadeOut20", ac_mobj},
    {A_FadeOut30, "A_FadeOut30", ac_mobj},
    {A_FadeIn10, "A_FadeIn10", ac_mobj},
    {A_FadeIn20, "A_FadeIn20", ac_mobj},
    {A_FadeIn30, "A_FadeIn30", ac_mobj},
    {A_SpawnItemEx, "A_SpawnItemEx", ac_mobj},
    {A_RandomMissile, "A_RandomMissile", ac_mobj},
    {A_HideThing, "A_HideThing", ac_mobj},
    {A_UnHideThing, "A_UnHideThing", ac_mobj},
    {A_SpawnDebris, "A_SpawnDebris(debristype: string, [count: integer = 1], [horz_mom: integer], [vert_mom: integer])", ac_mobj},
    {A_Turn5, "A_Turn5", ac_mobj},
    {A_Turn10, "A_Turn10", ac_mobj},
    {A_SpawnSmokeUp, "A_SpawnSmokeUp", ac_mobj},
    {A_SpawnSmokeDown, "A_SpawnSmokeDown", ac_mobj},
    {A_SpawnSmokeHorz, "A_SpawnSmokeHorz", ac_mobj},
    {A_SetInteractive, "A_SetInteractive", ac_mobj},
    {A_UnSetInteractive, "A_UnSetInteractive", ac_mobj},
    {A_SetMonsterInfight, "A_SetMonsterInfight", ac_mobj},
    {A_UnSetMonsterInfight, "A_UnSetMonsterInfight", ac_mobj},
    {A_RemoveSelf, "A_RemoveSelf", ac_mobj},
    {A_NoiseAlert, "A_NoiseAlert", ac_mobj},
    {A_ConsoleCommand, "A_ConsoleCommand", ac_mobj},
    {A_SetCustomParam, "A_SetCustomParam", ac_mobj},
    {A_AddCustomParam, "A_AddCustomParam", ac_mobj},
    {A_SubtractCustomParam, "A_SubtractCustomParam", ac_mobj},
    {A_SetTargetCustomParam, "A_SetTargetCustomParam", ac_mobj},
    {A_AddTargetCustomParam, "A_AddTargetCustomParam", ac_mobj},
    {A_SubtractTargetCustomParam, "A_SubtractTargetCustomParam", ac_mobj},
    {A_JumpIfCustomParam, "A_JumpIfCustomParam", ac_mobj},
    {A_JumpIfCustomParamLess, "A_JumpIfCustomParamLess", ac_mobj},
    {A_JumpIfCustomParamGreater, "A_JumpIfCustomParamGreater", ac_mobj},
    {A_JumpIfTargetCustomParam, "A_JumpIfTargetCustomParam", ac_mobj},
    {A_JumpIfTargetCustomParamLess, "A_JumpIfTargetCustomParamLess", ac_mobj},
    {A_JumpIfTargetCustomParamGreater, "A_JumpIfTargetCustomParamGreater", ac_mobj},
    {A_SetShootable, "A_SetShootable", ac_mobj},
    {A_UnSetShootable, "A_UnSetShootable", ac_mobj},
    {A_PlayerMessage, "A_PlayerMessage", ac_mobj},
    {A_PlayerFaceMe, "A_PlayerFaceMe", ac_mobj},
    {A_GoTo, "A_GoTo(propability: random_t, state: state_t)", ac_mobj},
    {A_GoToIfCloser, "A_GoToIfCloser", ac_mobj},
    {A_GoToIfHealthLower, "A_GoToIfHealthLower", ac_mobj},
    {A_GoToIfCustomParam, "A_GoToIfCustomParam", ac_mobj},
    {A_GoToIfCustomParamLess, "A_GoToIfCustomParamLess", ac_mobj},
    {A_GoToIfCustomParamGreater, "A_GoToIfCustomParamGreater", ac_mobj},
    {A_GoToIfTargetCustomParam, "A_GoToIfTargetCustomParam", ac_mobj},
    {A_GoToIfTargetCustomParamLess, "A_GoToIfTargetCustomParamLess", ac_mobj},
    {A_GoToIfTargetCustomParamGreater, "A_GoToIfTargetCustomParamGreater", ac_mobj},
    {A_SetFloorClip, "A_SetFloorClip", ac_mobj},
    {A_UnSetFloorClip, "A_UnSetFloorClip", ac_mobj},
    {A_SetFrightened, "A_SetFrightened", ac_mobj},
    {A_UnSetFrightened, "A_UnSetFrightened", ac_mobj},
    {A_SetNoDamage, "A_SetNoDamage", ac_mobj},
    {A_UnSetNoDamage, "A_UnSetNoDamage", ac_mobj},
    {NotInstalled<0>, "A_RunScript", ac_mobj},
    {A_GhostOn, "A_GhostOn", ac_mobj},
    {A_GhostOff, "A_GhostOff", ac_mobj},
    {A_Blocking, "A_Blocking", ac_mobj},
    {A_DoNotRunScripts, "A_DoNotRunScripts", ac_mobj},
    {A_DoRunScripts, "A_DoRunScripts", ac_mobj},
    {A_TargetDropItem, "A_TargetDropItem", ac_mobj},
    {A_DefaultTargetDropItem, "A_DefaultTargetDropItem", ac_mobj},
    {A_SetDropItem, "A_SetDropItem", ac_mobj},
    {A_SetDefaultDropItem, "A_SetDefaultDropItem", ac_mobj},
    {A_GlobalEarthQuake, "A_GlobalEarthQuake", ac_mobj},
    {A_JumpIfMapStringEqual, "A_JumpIfMapStringEqual", ac_mobj},
    {A_JumpIfMapStringLess, "A_JumpIfMapStringLess", ac_mobj},
    {A_JumpIfMapStringGreater, "A_JumpIfMapStringGreater", ac_mobj},
    {A_JumpIfMapIntegerEqual, "A_JumpIfMapIntegerEqual", ac_mobj},
    {A_JumpIfMapIntegerLess, "A_JumpIfMapIntegerLess", ac_mobj},
    {A_JumpIfMapIntegerGreater, "A_JumpIfMapIntegerGreater", ac_mobj},
    {A_JumpIfMapFloatEqual, "A_JumpIfMapFloatEqual", ac_mobj},
    {A_JumpIfMapFloatLess, "A_JumpIfMapFloatLess", ac_mobj},
    {A_JumpIfMapFloatGreater, "A_JumpIfMapFloatGreater", ac_mobj},
    {A_JumpIfWorldStringEqual, "A_JumpIfWorldStringEqual", ac_mobj},
    {A_JumpIfWorldStringLess, "A_JumpIfWorldStringLess", ac_mobj},
    {A_JumpIfWorldStringGreater, "A_JumpIfWorldStringGreater", ac_mobj},
    {A_JumpIfWorldIntegerEqual, "A_JumpIfWorldIntegerEqual", ac_mobj},
    {A_JumpIfWorldIntegerLess, "A_JumpIfWorldIntegerLess", ac_mobj},
    {A_JumpIfWorldIntegerGreater, "A_JumpIfWorldIntegerGreater", ac_mobj},
    {A_JumpIfWorldFloatEqual, "A_JumpIfWorldFloatEqual", ac_mobj},
    {A_JumpIfWorldFloatLess, "A_JumpIfWorldFloatLess", ac_mobj},
    {A_JumpIfWorldFloatGreater, "A_JumpIfWorldFloatGreater", ac_mobj},
    {A_GoToIfMapStringEqual, "A_GoToIfMapStringEqual", ac_mobj},
    {A_GoToIfMapStringLess, "A_GoToIfMapStringLess", ac_mobj},
    {A_GoToIfMapStringGreater, "A_GoToIfMapStringGreater", ac_mobj},
    {A_GoToIfMapIntegerEqual, "A_GoToIfMapIntegerEqual", ac_mobj},
    {A_GoToIfMapIntegerLess, "A_GoToIfMapIntegerLess", ac_mobj},
    {A_GoToIfMapIntegerGreater, "A_GoToIfMapIntegerGreater", ac_mobj},
    {A_GoToIfMapFloatEqual, "A_GoToIfMapFloatEqual", ac_mobj},
    {A_GoToIfMapFloatLess, "A_GoToIfMapFloatLess", ac_mobj},
    {A_GoToIfMapFloatGreater, "A_GoToIfMapFloatGreater", ac_mobj},
    {A_GoToIfWorldStringEqual, "A_GoToIfWorldStringEqual", ac_mobj},
    {A_GoToIfWorldStringLess, "A_GoToIfWorldStringLess", ac_mobj},
    {A_GoToIfWorldStringGreater, "A_GoToIfWorldStringGreater", ac_mobj},
    {A_GoToIfWorldIntegerEqual, "A_GoToIfWorldIntegerEqual", ac_mobj},
    {A_GoToIfWorldIntegerLess, "A_GoToIfWorldIntegerLess", ac_mobj},
    {A_GoToIfWorldIntegerGreater, "A_GoToIfWorldIntegerGreater", ac_mobj},
    {A_GoToIfWorldFloatEqual, "A_GoToIfWorldFloatEqual", ac_mobj},
    {A_GoToIfWorldFloatLess, "A_GoToIfWorldFloatLess", ac_mobj},
    {A_GoToIfWorldFloatGreater, "A_GoToIfWorldFloatGreater", ac_mobj},
    {A_SetMapStr, "A_SetMapStr", ac_mobj},
    {A_SetWorldStr, "A_SetWorldStr", ac_mobj},
    {A_SetMapInt, "A_SetMapInt", ac_mobj},
    {A_SetWorldInt, "A_SetWorldInt", ac_mobj},
    {A_SetMapFloat, "A_SetMapFloat", ac_mobj},
    {A_SetWorldFloat, "A_SetWorldFloat", ac_mobj},
    {A_RandomGoto, "A_RandomGoto", ac_mobj},
    {A_ResetHealth, "A_ResetHealth", ac_mobj},
    {A_Recoil, "A_Recoil", ac_mobj},
    {A_SetSolid, "A_SetSolid", ac_mobj},
    {A_UnSetSolid, "A_UnSetSolid", ac_mobj},
    {A_SetFloat, "A_SetFloat", ac_mobj},
    {A_UnSetFloat, "A_UnSetFloat", ac_mobj},
    {A_SetHealth, "A_SetHealth", ac_mobj},
    {A_ResetTargetHealth, "A_ResetTargetHealth", ac_mobj},
    {A_SetTargetHealth, "A_SetTargetHealth", ac_mobj},
    {A_ScaleVelocity, "A_ScaleVelocity", ac_mobj},
    {A_ChangeVelocity, "A_ChangeVelocity", ac_mobj},
    {A_JumpIf, "A_JumpIf", ac_mobj},
    {A_MusicChanger, "A_MusicChanger", ac_mobj},
    {A_SetPushFactor, "A_SetPushFactor", ac_mobj},
    {A_SetScale, "A_SetScale", ac_mobj},
    {A_SetGravity, "A_SetGravity", ac_mobj},
    {A_SetFloorBounce, "A_SetFloorBounce", ac_mobj},
    {A_UnSetFloorBounce, "A_UnSetFloorBounce", ac_mobj},
    {A_SetCeilingBounce, "A_SetCeilingBounce", ac_mobj},
    {A_UnSetCeilingBounce, "A_UnSetCeilingBounce", ac_mobj},
    {A_SetWallBounce, "A_SetWallBounce", ac_mobj},
    {A_UnSetWallBounce, "A_UnSetWallBounce", ac_mobj},
    {A_GlowLight, "A_GlowLight", ac_mobj},
    {A_TraceNearestPlayer, "A_TraceNearestPlayer", ac_mobj},
    {A_ChangeFlag, "A_ChangeFlag", ac_mobj},
    {A_CheckFloor, "A_CheckFloor", ac_mobj},
    {A_CheckCeiling, "A_CheckCeiling", ac_mobj},
    {A_StopSound, "A_StopSound", ac_mobj},
    {A_JumpIfTargetOutsideMeleeRange, "A_JumpIfTargetOutsideMeleeRange", ac_mobj},
    {A_JumpIfTargetInsideMeleeRange, "A_JumpIfTargetInsideMeleeRange", ac_mobj},
    {A_JumpIfTracerCloser, "A_JumpIfTracerCloser", ac_mobj},
    {A_SetMass, "A_SetMass", ac_mobj},
    {A_SetTargetMass, "A_SetTargetMass", ac_mobj},
    {A_SetTracerMass, "A_SetTracerMass", ac_mobj},
    {A_CheckSight, "A_CheckSight", ac_mobj},
    {A_CheckSightOrRange, "A_CheckSightOrRange", ac_mobj},
    {A_CheckRange, "A_CheckRange", ac_mobj},
    {A_CountdownArg, "A_CountdownArg", ac_mobj},
    {A_SetArg, "A_SetArg", ac_mobj},
    {A_SetSpecial, "A_SetSpecial", ac_mobj},
    {A_CheckFlag, "A_CheckFlag(flag: string, offset: integer, [aaprt: AAPTR])", ac_mobj},
    {A_SetAngle, "A_SetAngle", ac_mobj},
    {A_SetUserVar, "A_SetUserVar", ac_mobj},
    {A_SetUserArray, "A_SetUserArray", ac_mobj},
    {A_SetTics, "A_SetTics", ac_mobj},
    {A_DropItem, "A_DropItem", ac_mobj},
    {A_DamageSelf, "A_DamageSelf", ac_mobj},
    {A_DamageTarget, "A_DamageTarget", ac_mobj},
    {A_DamageTracer, "A_DamageTracer", ac_mobj},
    {A_KillTarget, "A_KillTarget", ac_mobj},
    {A_KillTracer, "A_KillTracer", ac_mobj},
    {A_RemoveTarget, "A_RemoveTarget", ac_mobj},
    {A_RemoveTracer, "A_RemoveTracer", ac_mobj},
    {A_Remove, "A_Remove", ac_mobj},
    {A_SetFloatBobPhase, "A_SetFloatBobPhase", ac_mobj},
    {A_Detonate, "A_Detonate", ac_mobj},
    {A_Spawn, "A_Spawn", ac_mobj},
    {A_Face, "A_Face", ac_mobj},
    {A_Scratch, "A_Scratch", ac_mobj},
    {A_RandomJump, "A_RandomJump", ac_any},
    {A_LineEffect, "A_LineEffect", ac_mobj},
    {A_FlipSprite, "A_FlipSprite", ac_mobj},
    {A_NoFlipSprite, "A_NoFlipSprite", ac_mobj},
    {A_RandomFlipSprite, "A_RandomFlipSprite", ac_mobj},
    {A_RandomNoFlipSprite, "A_RandomNoFlipSprite", ac_mobj},
    {A_CustomMeleeAttack, "A_CustomMeleeAttack", ac_mobj},
    {A_CustomComboAttack, "A_CustomComboAttack", ac_mobj},
    {A_SetRenderStyle, "A_SetRenderStyle", ac_mobj},
    {A_FadeTo, "A_FadeTo", ac_mobj},
    {A_SetSize, "A_SetSize", ac_mobj},
    {A_RaiseMaster, "A_RaiseMaster", ac_mobj},
    {A_RaiseChildren, "A_RaiseChildren", ac_mobj},
    {A_RaiseSiblings, "A_RaiseSiblings", ac_mobj},
    {A_SetMasterMass, "A_SetMasterMass", ac_mobj},
    {A_KillMaster, "A_KillMaster", ac_mobj},
    {A_DamageMaster, "A_DamageMaster", ac_mobj},
    {A_HealThing, "A_HealThing", ac_mobj},
    {A_RemoveMaster, "A_RemoveMaster", ac_mobj},
    {A_BasicAttack, "A_BasicAttack", ac_mobj},
    {A_SetMasterArg, "A_SetMasterArg", ac_mobj},
    {A_SetTargetArg, "A_SetTargetArg", ac_mobj},
    {A_SetTracerArg, "A_SetTracerArg", ac_mobj},
    {A_Tracer2, "A_Tracer2", ac_mobj},
    {A_SinglePainAttack, "A_SinglePainAttack", ac_mobj},
    {A_DualPainAttack, "A_DualPainAttack", ac_mobj},
    {A_MonsterRefire, "A_MonsterRefire", ac_mobj},
    {A_RearrangePointers, "A_RearrangePointers", ac_mobj},
    {A_TransferPointer, "A_TransferPointer", ac_mobj},
    {A_AlertMonsters, "A_AlertMonsters", ac_mobj},
    {A_LocalEarthQuake, "A_LocalEarthQuake(tics: integer; [intensity: float = 1.0]; [maxdist: float = MAXINT] ;)", ac_mobj},
    {A_Quake, "A_Quake", ac_mobj},
    {A_RemoveChildren, "A_RemoveChildren", ac_mobj},
    {A_RemoveSiblings, "A_RemoveSiblings", ac_mobj},
    {A_KillChildren, "A_KillChildren", ac_mobj},
    {A_KillSiblings, "A_KillSiblings", ac_mobj},
    {A_Weave, "A_Weave", ac_mobj},
    {A_SetWeaveIndexXY, "A_SetWeaveIndexXY", ac_mobj},
    {A_SetWeaveIndexZ, "A_SetWeaveIndexZ", ac_mobj},
    {A_SetWeaveIndexes, "A_SetWeaveIndexes", ac_mobj},
    {A_SetHeight, "A_SetHeight", ac_mobj},
    {NotInstalled<1>, "A_OverlayClear", ac_mobj},
    {NotInstalled<2>, "A_OverlayDrawPatch", ac_mobj},
    {NotInstalled<3>, "A_OverlayDrawPatchStretched", ac_mobj},
    {NotInstalled<4>, "A_OverlayDrawPixel", ac_mobj},
    {NotInstalled<5>, "A_OverlayDrawRect", ac_mobj},
    {NotInstalled<6>, "A_OverlayDrawLine", ac_mobj},
    {NotInstalled<7>, "A_OverlayDrawText", ac_mobj},
    {NotInstalled<8>, "A_OverlayDrawLeftText", ac_mobj},
    {NotInstalled<9>, "A_OverlayDrawRightText", ac_mobj},
    {NotInstalled<10>, "A_OverlayDrawCenterText", ac_mobj},
    {A_SetFriction, "A_SetFriction", ac_mobj},
    {A_PlayerHurtExplode, "A_PlayerHurtExplode", ac_mobj},
    {A_TurretChase, "A_TurretChase", ac_mobj},
    {A_SetPainChance, "A_SetPainChance", ac_mobj},
    {A_SetPushable, "A_SetPushable", ac_mobj},
    {A_UnSetPushable, "A_UnSetPushable", ac_mobj},
    {A_BulletCartridgeDrop, "A_BulletCartridgeDrop", ac_weapon},
    {A_FireShockGun, "A_FireShockGun", ac_weapon},
    {A_ShockGunSound, "A_ShockGunSound", ac_weapon},
    {A_PunchAndKick, "A_PunchAndKick", ac_weapon},
    {A_FriendlyExplode, "A_FriendlyExplode", ac_mobj},
    {A_FireNerveGun, "A_FireNerveGun", ac_weapon},
    {A_FireFreezeGun, "A_FireFreezeGun", ac_weapon},
    {A_FireFlameGun, "A_FireFlameGun", ac_weapon},
    {A_LowerWeapon, "A_LowerWeapon", ac_weapon},
    {A_RaiseWeapon, "A_RaiseWeapon", ac_weapon},
    {A_ThowGrenade, "A_ThowGrenade", ac_weapon},
    {A_BoomerangDisk, "A_BoomerangDisk", ac_mobj},
    {A_ThowBoomerangDisk, "A_ThowBoomerangDisk", ac_weapon},
    {A_FireRocketMissile, "A_FireRocketMissile", ac_weapon},
    {A_FireTrackingMissile, "A_FireTrackingMissile", ac_weapon},
    {NotInstalled<11>, "A_Dialog(dlg1, [dlg2, ...])", ac_mobj},
    {A_Playsound1, "A_Playsound1", ac_mobj},
    {A_SetSpriteDX, "A_SetSpriteDX", ac_mobj},
    {A_SetSpriteDY, "A_SetSpriteDY", ac_mobj},
    {A_SeeSound, "A_SeeSound", ac_mobj},
    {A_PainSound, "A_PainSound", ac_mobj},
    {A_AttackSound, "A_AttackSound", ac_mobj},
    {A_MeleeSound, "A_MeleeSound", ac_mobj},
    {A_DeathSound, "A_DeathSound", ac_mobj},
    {A_ActiveSound, "A_ActiveSound", ac_mobj},
    {A_RestoreReadyWeapon, "A_RestoreReadyWeapon", ac_weapon},
    {A_DoPendingDoor, "A_DoPendingDoor", ac_weapon},
    {A_MatchTargetZ, "A_MatchTargetZ", ac_mobj},
    {A_SetMasterCustomParam, "A_SetMasterCustomParam", ac_mobj},
    {A_AddMasterCustomParam, "A_AddMasterCustomParam", ac_mobj},
    {A_SubtractMasterCustomParam, "A_SubtractMasterCustomParam", ac_mobj},
    {A_JumpIfMasterCustomParam, "A_JumpIfMasterCustomParam", ac_mobj},
    {A_JumpIfMasterCustomParamLess, "A_JumpIfMasterCustomParamLess", ac_mobj},
    {A_JumpIfMasterCustomParamGreater, "A_JumpIfMasterCustomParamGreater", ac_mobj},
    {A_GoToIfMasterCustomParam, "A_GoToIfMasterCustomParam", ac_mobj},
    {A_GoToIfMasterCustomParamLess, "A_GoToIfMasterCustomParamLess", ac_mobj},
    {A_GoToIfMasterCustomParamGreater, "A_GoToIfMasterCustomParamGreater", ac_mobj},
    {A_SetTracerCustomParam, "A_SetTracerCustomParam", ac_mobj},
    {A_AddTracerCustomParam, "A_AddTracerCustomParam", ac_mobj},
    {A_SubtractTracerCustomParam, "A_SubtractTracerCustomParam", ac_mobj},
    {A_JumpIfTracerCustomParam, "A_JumpIfTracerCustomParam", ac_mobj},
    {A_JumpIfTracerCustomParamLess, "A_JumpIfTracerCustomParamLess", ac_mobj},
    {A_JumpIfTracerCustomParamGreater, "A_JumpIfTracerCustomParamGreater", ac_mobj},
    {A_GoToIfTracerCustomParam, "A_GoToIfTracerCustomParam", ac_mobj},
    {A_GoToIfTracerCustomParamLess, "A_GoToIfTracerCustomParamLess", ac_mobj},
    {A_GoToIfTracerCustomParamGreater, "A_GoToIfTracerCustomParamGreater", ac_mobj},
    {A_ChangeSpriteFlip, "A_ChangeSpriteFlip", ac_mobj},
    {A_FindTracer1, "A_FindTracer1", ac_mobj},
};

// Each bucket holds the keys with their boxed indexes.
TKStringList* actionhash[ACTIONHASHSIZE] = {};

// Changes only the ASCII letters a to z, by subtracting 32 ('a' is 97, 'A' is 65). All other bytes
// pass through, and the result does not depend on the locale, so a key comes out the same on every
// machine.
std::string UpperText(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return r;
}

// Builds the form under which names are hashed and compared. One leading A_ in either case is
// dropped, then the rest is put in upper case: "a_Chase" and "chase" both give "CHASE". The prefix
// goes only once, and a name that is just "A_" gives an empty key. Both filing and finding must go
// through this function, or the same name would land in different buckets.
std::string ActionKey(std::string_view name) {
  if (name.size() >= 2 && (name.substr(0, 2) == "A_" || name.substr(0, 2) == "a_"))
    name.remove_prefix(2);
  return UpperText(name);
}

// Multiplies by 33 and adds the next byte, in unsigned arithmetic that wraps harmlessly at 32
// bits. For "DIE" the hash goes 5381, 177641, 5862226, 193453527, and the low seven bits of the
// last value select bucket 87.
uint32_t KeyHash(std::string_view key) {
  // An empty key goes to bucket 0; without this line it would keep the starting value 5381 and
  // fall in bucket 5.
  if (key.empty()) return 0;
  uint32_t h = 5381;
  // The cast matters where char is signed: a byte above 127 would otherwise be added as a negative
  // number, and the bucket would differ between platforms.
  for (char c : key) h = h * 33 + uint8_t(c);
  return h;
}

// Strips blanks and control characters, meaning all bytes below 33, from both ends. The casts to
// uint8_t keep bytes above 127 from looking negative and being stripped as well. In a text made up
// of blanks the first loop runs to the end, the second has nothing left to do, and the result is
// empty.
std::string TrimText(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) < 33) a++;
  while (b > a && uint8_t(s[b - 1]) < 33) b--;
  return std::string(s.substr(a, b - a));
}

}  // namespace

// Gives the bucket, from 0 to 127, in which a name is filed, whether or not such an action exists.
// "A_Die" and "die" both give 87. DEH_AddActionToHash and DEH_FindAction work out the same
// expression for themselves, so a change to the hash has to reach all three.
int32_t DEH_ActionHashBucket(std::string_view name) {
  return int32_t(KeyHash(ActionKey(name)) & (ACTIONHASHSIZE - 1));
}

// Appends one action and gives it the next free number. The hash is not touched: to be found by
// DEH_FindAction the action also needs a call to DEH_AddActionToHash, while DEH_SearchAction finds
// it either way. Duplicate names are not checked for. The declaration must begin with the name
// itself, since a leading blank counts as the end of the name.
void DEH_AddAction(actionf_p2 routine, std::string_view declaration, actioncontext_t context) {
  // Checked before anything is written, as the new entry goes to dehactions[numdehactions], which
  // lies past the end of the array once the table is full.
  if (numdehactions >= MAXDEHACTIONS)
    I_Error("DEH_AddAction(): Trying to add more than %d actions", MAXDEHACTIONS);
  // The literal has nine visible characters; the length of 10 takes in its closing zero byte too,
  // so a zero byte inside a declaration also ends the name. Without an explicit length the view
  // would stop short of that byte.
  static const std::string_view stops("\x07\t\n\r (:;[", 10);
  // For "A_Jump(propability: random_t, ...)" the first stop is the parenthesis at position 6,
  // which leaves "A_Jump". With no stop at all, as in "A_Chase", the whole declaration is the
  // name.
  size_t cut = declaration.find_first_of(stops);
  std::string name = TrimText(cut == std::string_view::npos ? declaration : declaration.substr(0, cut));
  // The test runs on an upper-case copy so that "a_" goes as well, while the stored name keeps its
  // own spelling: "A_FaceTarget" is kept as "FaceTarget" with the upper-case form "FACETARGET".
  if (UpperText(name).rfind("A_", 0) == 0) name.erase(0, 2);
  deh_action_t& e = dehactions[numdehactions];
  e.action = routine;
  e.name = name;
  e.uppername = UpperText(name);
  e.context = context;
  numdehactions++;
}

// Creates only the buckets that are missing, so calling it again keeps the lists and their
// contents.
void DEH_CreateActionHash() {
  for (TKStringList*& b : actionhash)
    if (!b) b = new TKStringList;
}

// Releases all buckets together with the indexes boxed in them. Afterwards DEH_FindAction returns
// -1 for every name until names are filed again; dehactions itself is left alone, so
// DEH_SearchAction still finds actions by its scan.
void DEH_FreeActionHash() {
  for (TKStringList*& b : actionhash) {
    if (!b) continue;
    // The boxes were allocated by DEH_AddActionToHash and are reached only through this list, so
    // they go first. The cast back to int32_t* is required, as the delete must see the type that
    // was allocated.
    for (int32_t i = 0; i < b->Count(); i++) delete static_cast<int32_t*>(b->GetObject(i));
    delete b;
    // The null pointer marks the bucket as absent, which DEH_FindAction, DEH_CreateActionHash and
    // DEH_AddActionToHash all test for.
    b = nullptr;
  }
}

// Files an index under the normalized name, making the bucket if DEH_CreateActionHash has not run.
// The index is stored as given, without a check against numdehactions, and a name that is already
// there gets a second entry rather than a new value.
void DEH_AddActionToHash(std::string_view name, int32_t index) {
  const std::string key = ActionKey(name);
  TKStringList*& b = actionhash[KeyHash(key) & (ACTIONHASHSIZE - 1)];
  if (!b) b = new TKStringList;
  // The list keeps a pointer beside each string, so the index is boxed on the heap; the hash owns
  // the box until DEH_FreeActionHash deletes it.
  b->AddObject(key, new int32_t(index));
}

// Returns the action's number, or -1 if the name is not in the hash. Callers must test for a
// negative result and not for zero, because 0 is a valid number, that of the "NULL" entry.
int32_t DEH_FindAction(std::string_view name) {
  const std::string key = ActionKey(name);
  const TKStringList* b = actionhash[KeyHash(key) & (ACTIONHASHSIZE - 1)];
  // A missing bucket just means nothing is filed there, as before DEH_InitActions or after
  // DEH_FreeActionHash.
  if (!b) return -1;
  // With 128 buckets, different names can share one, so the full key is compared and not just the
  // hash.
  for (int32_t i = 0; i < b->Count(); i++)
    if (b->Strings(i) == key) return *static_cast<int32_t*>(b->GetObject(i));
  return -1;
}

// Tries the hash first and falls back on a scan of the table, which also finds actions that were
// added by DEH_AddAction but never hashed. The scan costs up to numdehactions comparisons, and a
// name that does not exist always pays for it before -1 comes back.
int32_t DEH_SearchAction(std::string_view name) {
  int32_t i = DEH_FindAction(name);
  if (i >= 0) return i;
  // Unlike a key from ActionKey, this text keeps its A_ prefix, while uppername was stored without
  // one. The loop therefore compares both forms: "a_foo" becomes "A_FOO" and matches an entry
  // "FOO" through the second test.
  const std::string up = UpperText(name);
  for (i = 0; i < numdehactions; i++)
    if (dehactions[i].uppername == up || "A_" + dehactions[i].uppername == up) return i;
  return -1;
}

// Returns the upper-case name without A_, so the routine A_Chase gives "CHASE". If several entries
// share a routine, the one with the lowest number wins. A null routine matches entry 0 and gives
// "NULL" once the table is built; an unknown routine gives an empty string.
std::string DEH_ActionNameOf(actionf_p2 routine) {
  for (int32_t i = 0; i < numdehactions; i++)
    if (dehactions[i].action == routine) return dehactions[i].uppername;
  return std::string();
}

// Returns the context the action was registered with. A null routine and one that is not in the
// table both give ac_any, so the result cannot tell an unknown routine from an action registered
// as ac_any.
actioncontext_t DEH_ActionContextOf(actionf_p2 routine) {
  if (!routine) return ac_any;
  // Starts at 1 because entry 0 is the null action, already answered above.
  for (int32_t i = 1; i < numdehactions; i++)
    if (dehactions[i].action == routine) return dehactions[i].context;
  return ac_any;
}

// Builds the table and then the hash, in that order, since the hash stores the final numbers.
// MAXDEHACTIONS has to be at least NUMBUILTINACTIONS + 1, the extra one being the null entry, or
// DEH_AddAction stops the program here. Actions added earlier by other callers are dropped from
// the table.
void DEH_InitActions() {
  for (int32_t i = 0; i < MAXDEHACTIONS; i++) dehactions[i] = deh_action_t();
  numdehactions = 0;
  // Has to come first: it takes number 0 and so gives every built-in action its place in the list
  // plus one. A_Light0, at place 0, becomes number 1 and A_WeaponReady number 2.
  DEH_AddAction(nullptr, "NULL", ac_any);
  // Copies each routine as it stands now, so one installed earlier through DEH_SetActionRoutine
  // gets into the table without further work.
  for (const builtinaction_t& a : builtinactions) DEH_AddAction(a.routine, a.declaration, a.context);
  DEH_CreateActionHash();
  for (int32_t i = 0; i < numdehactions; i++) DEH_AddActionToHash(dehactions[i].uppername, i);
}

void DEH_SetActionRoutine(std::string_view name, actionf_p2 routine) {
  const std::string key = ActionKey(name);
  int32_t m = 0;
  while (m < NUMMODULEACTIONS && ActionKey(moduleactions[m]) != key) m++;
  // Only the names in moduleactions can be replaced. A misspelt name or an ordinary built-in such
  // as A_Chase ends in this error instead of being ignored.
  if (m == NUMMODULEACTIONS)
    I_Error("DEH_SetActionRoutine(): %s is not an action that a module fills in", std::string(name));
  if (!routine) routine = notinstalled[m];
  for (builtinaction_t& a : builtinactions) {
    // Cuts the declaration at its parenthesis before comparing: "A_Dialog(dlg1, [dlg2, ...])"
    // gives the key "DIALOG". If there is no parenthesis, find returns npos and substr keeps the
    // whole text.
    if (ActionKey(TrimText(std::string_view(a.declaration).substr(0, std::string_view(a.declaration).find('(')))) !=
        key)
      continue;
    // Saved before the entry is overwritten, because both loops below search for this address. On
    // the first installation of A_Dialog it is NotInstalled<11>, later the routine installed
    // before.
    const actionf_p2 old = a.routine;
    // Changing the source list as well means that a later DEH_InitActions builds its table with
    // the new routine.
    a.routine = routine;
    // A table built already, and the states read with it, take the routine.
    for (int32_t i = 1; i < numdehactions; i++)
      if (dehactions[i].action == old) dehactions[i].action = routine;
    // The test of states lets a module install its routines before the state table exists. States
    // hold the routine's address and not its number, so without this loop those already set up
    // would go on calling the old routine.
    for (int32_t i = 0; states && i < numstates; i++)
      if (states[i].action.acp1 == old) states[i].action.acp1 = routine;
  }
}
