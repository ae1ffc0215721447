#include "play/p_actions.h"

#include <vector>

#include "Base/m_rnd.h"
#include "actordef/info.h"
#include "actordef/sc_params.h"
#include "actordef/sc_states.h"
#include "play/d_player.h"
#include "play/p_common.h"
#include "play/p_mobj.h"
#include "play/p_pspr.h"

// --- jumps by chance ----------------------------------------------------------

void A_Jump(void* p, void*) {
  mobj_t* actor = static_cast<mobj_t*>(p);
  if (!P_CheckStateParams(actor, 2, SP_ATLEAST)) return;
  if (P_Random2() >= P_ParamInt(actor, 0)) return;
  // Every target is worked out (each may draw), then one is picked.
  static std::vector<int32_t> targets;
  targets.clear();
  const int32_t count = P_StateParams(actor)->Count;
  for (int32_t i = 1; i < count; i++) targets.push_back(P_GetJumpState(actor, P_ParamString(actor, i)));
  P_JumpToTarget(actor, targets[size_t(P_Random2() % (count - 1))]);
}

void A_GoTo(void* p, void*) {
  mobj_t* actor = static_cast<mobj_t*>(p);
  if (!P_CheckStateParams(actor, 2)) return;
  if (P_Random2() < P_ParamInt(actor, 0)) P_StateJump(actor, P_ParamStateLabel(actor, 1));
}

void A_RandomJump(void* p, void* extra) {
  if (extra && P_PlayerIndex(p) >= 0) {
    player_t* player = static_cast<player_t*>(p);
    psprite_t* psp = static_cast<psprite_t*>(extra);
    state_t* st = psp->state;
    if (!st || P_Random2() >= st->misc2) return;
    if (!P_ValidStateOf(st, st->misc1, "A_RandomJump", player->mo)) return;
    P_SetPsprite(player, int32_t(psp - player->psprites), st->misc1);
    return;
  }
  if (extra || !p || static_cast<thinker_t*>(p)->function != thinkfunc_t(P_MobjThinker)) return;
  mobj_t* actor = static_cast<mobj_t*>(p);
  state_t* st = actor->state;
  if (!st || P_Random2() >= st->misc2) return;
  if (P_ValidState(actor, st->misc1, "A_RandomJump")) P_SetMobjStateWithActions(actor, st->misc1);
}


// The families below join with the play loop, the block map and the sound
// channels; until then their routines leave everything as it is.
void A_CustomSound1(void*, void*) {}
void A_CustomSound2(void*, void*) {}
void A_CustomSound3(void*, void*) {}
void A_RandomPainSound(void*, void*) {}
void A_RandomSeeSound(void*, void*) {}
void A_RandomAttackSound(void*, void*) {}
void A_RandomDeathSound(void*, void*) {}
void A_RandomActiveSound(void*, void*) {}
void A_RandomCustomSound1(void*, void*) {}
void A_RandomCustomSound2(void*, void*) {}
void A_RandomCustomSound3(void*, void*) {}
void A_RandomCustomSound(void*, void*) {}
void A_AnnihilatorAttack(void*, void*) {}
void A_Playsound(void*, void*) {}
void A_RandomSound(void*, void*) {}
void A_Stop(void*, void*) {}
void A_CustomMissile(void*, void*) {}
void A_NoGravity(void*, void*) {}
void A_Gravity(void*, void*) {}
void A_NoBlocking(void*, void*) {}
void A_MeleeAttack(void*, void*) {}
void A_SpawnItem(void*, void*) {}
void A_SeekerMissile(void*, void*) {}
void A_CStaffMissileSlither(void*, void*) {}
void A_SetTranslucent(void*, void*) {}
void A_Die(void*, void*) {}
void A_CustomBulletAttack(void*, void*) {}
void A_FadeOut(void*, void*) {}
void A_FadeIn(void*, void*) {}
void A_MissileAttack(void*, void*) {}
void A_AdjustSideSpot(void*, void*) {}
void A_Countdown(void*, void*) {}
void A_FastChase(void*, void*) {}
void A_LowGravity(void*, void*) {}
void A_ThrustZ(void*, void*) {}
void A_ThrustXY(void*, void*) {}
void A_Turn(void*, void*) {}
void A_JumpIfCloser(void*, void*) {}
void A_JumpIfHealthLower(void*, void*) {}
void A_ScreamAndUnblock(void*, void*) {}
void A_PlayWeaponsound(void*, void*) {}
void A_SetInvulnerable(void*, void*) {}
void A_UnSetInvulnerable(void*, void*) {}
void A_RandomMeleeSound(void*, void*) {}
void A_FloatBob(void*, void*) {}
void A_NoFloatBob(void*, void*) {}
void A_Missile(void*, void*) {}
void A_NoMissile(void*, void*) {}
void A_ComboAttack(void*, void*) {}
void A_BulletAttack(void*, void*) {}
void A_MediumGravity(void*, void*) {}
void A_FadeOut10(void*, void*) {}
void A_FadeOut20(void*, void*) {}
void A_FadeOut30(void*, void*) {}
void A_FadeIn10(void*, void*) {}
void A_FadeIn20(void*, void*) {}
void A_FadeIn30(void*, void*) {}
void A_SpawnItemEx(void*, void*) {}
void A_RandomMissile(void*, void*) {}
void A_HideThing(void*, void*) {}
void A_UnHideThing(void*, void*) {}
void A_SpawnDebris(void*, void*) {}
void A_Turn5(void*, void*) {}
void A_Turn10(void*, void*) {}
void A_SpawnSmokeUp(void*, void*) {}
void A_SpawnSmokeDown(void*, void*) {}
void A_SpawnSmokeHorz(void*, void*) {}
void A_SetInteractive(void*, void*) {}
void A_UnSetInteractive(void*, void*) {}
void A_SetMonsterInfight(void*, void*) {}
void A_UnSetMonsterInfight(void*, void*) {}
void A_NoiseAlert(void*, void*) {}
void A_ConsoleCommand(void*, void*) {}
void A_SetCustomParam(void*, void*) {}
void A_AddCustomParam(void*, void*) {}
void A_SubtractCustomParam(void*, void*) {}
void A_SetTargetCustomParam(void*, void*) {}
void A_AddTargetCustomParam(void*, void*) {}
void A_SubtractTargetCustomParam(void*, void*) {}
void A_JumpIfCustomParam(void*, void*) {}
void A_JumpIfCustomParamLess(void*, void*) {}
void A_JumpIfCustomParamGreater(void*, void*) {}
void A_JumpIfTargetCustomParam(void*, void*) {}
void A_JumpIfTargetCustomParamLess(void*, void*) {}
void A_JumpIfTargetCustomParamGreater(void*, void*) {}
void A_SetShootable(void*, void*) {}
void A_UnSetShootable(void*, void*) {}
void A_PlayerMessage(void*, void*) {}
void A_PlayerFaceMe(void*, void*) {}
void A_GoToIfCloser(void*, void*) {}
void A_GoToIfHealthLower(void*, void*) {}
void A_GoToIfCustomParam(void*, void*) {}
void A_GoToIfCustomParamLess(void*, void*) {}
void A_GoToIfCustomParamGreater(void*, void*) {}
void A_GoToIfTargetCustomParam(void*, void*) {}
void A_GoToIfTargetCustomParamLess(void*, void*) {}
void A_GoToIfTargetCustomParamGreater(void*, void*) {}
void A_SetFloorClip(void*, void*) {}
void A_UnSetFloorClip(void*, void*) {}
void A_SetFrightened(void*, void*) {}
void A_UnSetFrightened(void*, void*) {}
void A_SetNoDamage(void*, void*) {}
void A_UnSetNoDamage(void*, void*) {}
void A_GhostOn(void*, void*) {}
void A_GhostOff(void*, void*) {}
void A_Blocking(void*, void*) {}
void A_DoNotRunScripts(void*, void*) {}
void A_DoRunScripts(void*, void*) {}
void A_TargetDropItem(void*, void*) {}
void A_DefaultTargetDropItem(void*, void*) {}
void A_SetDropItem(void*, void*) {}
void A_SetDefaultDropItem(void*, void*) {}
void A_GlobalEarthQuake(void*, void*) {}
void A_JumpIfMapStringEqual(void*, void*) {}
void A_JumpIfMapStringLess(void*, void*) {}
void A_JumpIfMapStringGreater(void*, void*) {}
void A_JumpIfMapIntegerEqual(void*, void*) {}
void A_JumpIfMapIntegerLess(void*, void*) {}
void A_JumpIfMapIntegerGreater(void*, void*) {}
void A_JumpIfMapFloatEqual(void*, void*) {}
void A_JumpIfMapFloatLess(void*, void*) {}
void A_JumpIfMapFloatGreater(void*, void*) {}
void A_JumpIfWorldStringEqual(void*, void*) {}
void A_JumpIfWorldStringLess(void*, void*) {}
void A_JumpIfWorldStringGreater(void*, void*) {}
void A_JumpIfWorldIntegerEqual(void*, void*) {}
void A_JumpIfWorldIntegerLess(void*, void*) {}
void A_JumpIfWorldIntegerGreater(void*, void*) {}
void A_JumpIfWorldFloatEqual(void*, void*) {}
void A_JumpIfWorldFloatLess(void*, void*) {}
void A_JumpIfWorldFloatGreater(void*, void*) {}
void A_GoToIfMapStringEqual(void*, void*) {}
void A_GoToIfMapStringLess(void*, void*) {}
void A_GoToIfMapStringGreater(void*, void*) {}
void A_GoToIfMapIntegerEqual(void*, void*) {}
void A_GoToIfMapIntegerLess(void*, void*) {}
void A_GoToIfMapIntegerGreater(void*, void*) {}
void A_GoToIfMapFloatEqual(void*, void*) {}
void A_GoToIfMapFloatLess(void*, void*) {}
void A_GoToIfMapFloatGreater(void*, void*) {}
void A_GoToIfWorldStringEqual(void*, void*) {}
void A_GoToIfWorldStringLess(void*, void*) {}
void A_GoToIfWorldStringGreater(void*, void*) {}
void A_GoToIfWorldIntegerEqual(void*, void*) {}
void A_GoToIfWorldIntegerLess(void*, void*) {}
void A_GoToIfWorldIntegerGreater(void*, void*) {}
void A_GoToIfWorldFloatEqual(void*, void*) {}
void A_GoToIfWorldFloatLess(void*, void*) {}
void A_GoToIfWorldFloatGreater(void*, void*) {}
void A_SetMapStr(void*, void*) {}
void A_SetWorldStr(void*, void*) {}
void A_SetMapInt(void*, void*) {}
void A_SetWorldInt(void*, void*) {}
void A_SetMapFloat(void*, void*) {}
void A_SetWorldFloat(void*, void*) {}
void A_RandomGoto(void*, void*) {}
void A_ResetHealth(void*, void*) {}
void A_Recoil(void*, void*) {}
void A_SetSolid(void*, void*) {}
void A_UnSetSolid(void*, void*) {}
void A_SetFloat(void*, void*) {}
void A_UnSetFloat(void*, void*) {}
void A_SetHealth(void*, void*) {}
void A_ResetTargetHealth(void*, void*) {}
void A_SetTargetHealth(void*, void*) {}
void A_ScaleVelocity(void*, void*) {}
void A_ChangeVelocity(void*, void*) {}
void A_JumpIf(void*, void*) {}
void A_SetPushFactor(void*, void*) {}
void A_SetScale(void*, void*) {}
void A_SetGravity(void*, void*) {}
void A_SetFloorBounce(void*, void*) {}
void A_UnSetFloorBounce(void*, void*) {}
void A_SetCeilingBounce(void*, void*) {}
void A_UnSetCeilingBounce(void*, void*) {}
void A_SetWallBounce(void*, void*) {}
void A_UnSetWallBounce(void*, void*) {}
void A_GlowLight(void*, void*) {}
void A_TraceNearestPlayer(void*, void*) {}
void A_ChangeFlag(void*, void*) {}
void A_CheckFloor(void*, void*) {}
void A_CheckCeiling(void*, void*) {}
void A_StopSound(void*, void*) {}
void A_JumpIfTargetOutsideMeleeRange(void*, void*) {}
void A_JumpIfTargetInsideMeleeRange(void*, void*) {}
void A_JumpIfTracerCloser(void*, void*) {}
void A_SetMass(void*, void*) {}
void A_SetTargetMass(void*, void*) {}
void A_SetTracerMass(void*, void*) {}
void A_CheckSight(void*, void*) {}
void A_CheckSightOrRange(void*, void*) {}
void A_CheckRange(void*, void*) {}
void A_CountdownArg(void*, void*) {}
void A_SetArg(void*, void*) {}
void A_SetSpecial(void*, void*) {}
void A_CheckFlag(void*, void*) {}
void A_SetAngle(void*, void*) {}
void A_SetUserVar(void*, void*) {}
void A_SetUserArray(void*, void*) {}
void A_SetTics(void*, void*) {}
void A_DropItem(void*, void*) {}
void A_DamageSelf(void*, void*) {}
void A_DamageTarget(void*, void*) {}
void A_DamageTracer(void*, void*) {}
void A_KillTarget(void*, void*) {}
void A_KillTracer(void*, void*) {}
void A_RemoveTarget(void*, void*) {}
void A_RemoveTracer(void*, void*) {}
void A_Remove(void*, void*) {}
void A_SetFloatBobPhase(void*, void*) {}
void A_Detonate(void*, void*) {}
void A_Spawn(void*, void*) {}
void A_Face(void*, void*) {}
void A_Scratch(void*, void*) {}
void A_LineEffect(void*, void*) {}
void A_FlipSprite(void*, void*) {}
void A_NoFlipSprite(void*, void*) {}
void A_RandomFlipSprite(void*, void*) {}
void A_RandomNoFlipSprite(void*, void*) {}
void A_CustomMeleeAttack(void*, void*) {}
void A_CustomComboAttack(void*, void*) {}
void A_SetRenderStyle(void*, void*) {}
void A_FadeTo(void*, void*) {}
void A_SetSize(void*, void*) {}
void A_RaiseMaster(void*, void*) {}
void A_RaiseChildren(void*, void*) {}
void A_RaiseSiblings(void*, void*) {}
void A_SetMasterMass(void*, void*) {}
void A_KillMaster(void*, void*) {}
void A_DamageMaster(void*, void*) {}
void A_HealThing(void*, void*) {}
void A_RemoveMaster(void*, void*) {}
void A_BasicAttack(void*, void*) {}
void A_SetMasterArg(void*, void*) {}
void A_SetTargetArg(void*, void*) {}
void A_SetTracerArg(void*, void*) {}
void A_Tracer2(void*, void*) {}
void A_SinglePainAttack(void*, void*) {}
void A_DualPainAttack(void*, void*) {}
void A_MonsterRefire(void*, void*) {}
void A_RearrangePointers(void*, void*) {}
void A_TransferPointer(void*, void*) {}
void A_AlertMonsters(void*, void*) {}
void A_LocalEarthQuake(void*, void*) {}
void A_RemoveChildren(void*, void*) {}
void A_RemoveSiblings(void*, void*) {}
void A_KillChildren(void*, void*) {}
void A_KillSiblings(void*, void*) {}
void A_Weave(void*, void*) {}
void A_SetWeaveIndexXY(void*, void*) {}
void A_SetWeaveIndexZ(void*, void*) {}
void A_SetWeaveIndexes(void*, void*) {}
void A_SetHeight(void*, void*) {}
void A_SetFriction(void*, void*) {}
void A_PlayerHurtExplode(void*, void*) {}
void A_SetPainChance(void*, void*) {}
void A_SetPushable(void*, void*) {}
void A_UnSetPushable(void*, void*) {}
void A_Playsound1(void*, void*) {}
void A_SetSpriteDX(void*, void*) {}
void A_SetSpriteDY(void*, void*) {}
void A_MatchTargetZ(void*, void*) {}
void A_SetMasterCustomParam(void*, void*) {}
void A_AddMasterCustomParam(void*, void*) {}
void A_SubtractMasterCustomParam(void*, void*) {}
void A_JumpIfMasterCustomParam(void*, void*) {}
void A_JumpIfMasterCustomParamLess(void*, void*) {}
void A_JumpIfMasterCustomParamGreater(void*, void*) {}
void A_GoToIfMasterCustomParam(void*, void*) {}
void A_GoToIfMasterCustomParamLess(void*, void*) {}
void A_GoToIfMasterCustomParamGreater(void*, void*) {}
void A_SetTracerCustomParam(void*, void*) {}
void A_AddTracerCustomParam(void*, void*) {}
void A_SubtractTracerCustomParam(void*, void*) {}
void A_JumpIfTracerCustomParam(void*, void*) {}
void A_JumpIfTracerCustomParamLess(void*, void*) {}
void A_JumpIfTracerCustomParamGreater(void*, void*) {}
void A_GoToIfTracerCustomParam(void*, void*) {}
void A_GoToIfTracerCustomParamLess(void*, void*) {}
void A_GoToIfTracerCustomParamGreater(void*, void*) {}
void A_ChangeSpriteFlip(void*, void*) {}
void A_FindTracer1(void*, void*) {}
