// The action routines of the play simulation that states name through the
// action table. Every routine takes two pointers: states of map objects call
// it with the map object and none; states of a player's weapon sprites call
// it with the player record and the weapon sprite. A routine whose family is
// not part of the program yet does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "Base/m_fixed.h"
#include "Base/tables.h"

struct mobj_t;

// Flags of A_SpawnItemEx (the actor definitions' SXF_ and SIXF_ constants).
constexpr int32_t SXF_TRANSFERTRANSLATION = 0x1;
constexpr int32_t SXF_ABSOLUTEPOSITION = 0x2;
constexpr int32_t SXF_ABSOLUTEANGLE = 0x4;
constexpr int32_t SXF_ABSOLUTEMOMENTUM = 0x8;
constexpr int32_t SXF_SETMASTER = 0x10;
constexpr int32_t SXF_NOCHECKPOSITION = 0x20;
constexpr int32_t SXF_TELEFRAG = 0x40;
constexpr int32_t SXF_TRANSFERAMBUSHFLAG = 0x100;
constexpr int32_t SXF_TRANSFERPITCH = 0x200;
constexpr int32_t SXF_TRANSFERPOINTERS = 0x400;
constexpr int32_t SXF_USEBLOODCOLOR = 0x800;
constexpr int32_t SXF_CLEARCALLERTID = 0x1000;
constexpr int32_t SXF_MULTIPLYSPEED = 0x2000;
constexpr int32_t SXF_TRANSFERSCALE = 0x4000;
constexpr int32_t SXF_TRANSFERSPECIAL = 0x8000;
constexpr int32_t SXF_CLEARCALLERSPECIAL = 0x10000;
constexpr int32_t SXF_TRANSFERSTENCILCOL = 0x20000;
constexpr int32_t SXF_TRANSFERALPHA = 0x40000;
constexpr int32_t SXF_TRANSFERRENDERSTYLE = 0x80000;
constexpr int32_t SXF_SETTARGET = 0x100000;
constexpr int32_t SXF_SETTRACER = 0x200000;
constexpr int32_t SXF_NOPOINTERS = 0x400000;
constexpr int32_t SXF_ORIGINATOR = 0x800000;
constexpr int32_t SXF_TRANSFERSPRITEFRAME = 0x1000000;
constexpr int32_t SXF_TRANSFERROLL = 0x2000000;
constexpr int32_t SXF_ISTARGET = 0x4000000;
constexpr int32_t SXF_ISMASTER = 0x8000000;
constexpr int32_t SXF_ISTRACER = 0x10000000;
constexpr int32_t SXF_DROPPED = 0x20000000;

// The longest chain of missile owners that the owner searches follow.
constexpr int32_t MAXOWNERSTEPS = 64;

// --- helpers of the action families ---------------------------------------

// A type speed below the threshold is whole units: it becomes 16.16 in the
// type table, once, and every later reader sees the converted value.
void P_ConvertMissileSpeed(int32_t type, int32_t threshold);
// Puts back the loaded speed of every type converted since the last call
// (a new game, demo, network game or loaded game starts from the same table).
void P_RestoreMissileSpeeds();
// Fires a missile of the type from the actor: height above the actor's feet,
// pitch (aim mode 2), aim mode 0..3, a turn of the result and a side offset
// to the actor's right. The new missile, or nil.
mobj_t* P_SpawnCustomMissile(mobj_t* actor, int32_t type, fixed_t height, angle_t pitch, int32_t mode, angle_t angle,
                             fixed_t offset);
// What the SXF_ flags pass between a spawner and the object it spawned;
// false when the object did not fit and was removed.
bool P_ApplySpawnItemFlags(mobj_t* spawner, mobj_t* mo, int32_t flags);
// A monster source passes on its friend flag; a player's body makes friends.
void P_TransferFriendliness(const mobj_t* source, mobj_t* mo);
// The first monster for the actor to home in on: its own block-map cell,
// then rings of cells up to `blockdist` away (fov 0: any direction).
mobj_t* P_FindTracer(mobj_t* actor, angle_t fov, int32_t blockdist);
mobj_t* P_FindTracerInBlock(mobj_t* actor, int32_t block, angle_t fov);
// Whether the thing lies within fov / 2 on either side of the actor's facing.
bool P_InFieldOfView(const mobj_t* actor, const mobj_t* thing, angle_t fov);
// The console commands that actors may run.
bool P_IsHarmlessConsoleCommand(const std::string& line);

// Flags of A_FadeTo, A_ChangeVelocity, A_AlertMonsters and the removal
// routines (the definitions' FTF_, CVF_, AMF_ and RMVF_ constants).
constexpr int32_t FTF_REMOVE = 1;
constexpr int32_t FTF_CLAMP = 2;
constexpr int32_t CVF_RELATIVE = 1;
constexpr int32_t CVF_REPLACE = 2;
constexpr int32_t AMF_TARGETEMITTER = 1;
constexpr int32_t AMF_TARGETNONPLAYER = 2;
constexpr int32_t AMF_EMITFROMTARGET = 4;
constexpr int32_t RMVF_MISSILES = 0;
constexpr int32_t RMVF_NOMONSTERS = 1;
constexpr int32_t RMVF_MISC = 2;
constexpr int32_t RMVF_EVERYTHING = 4;

// Launches a spawned flier (a pain attack) from the actor along the angle;
// one with no room where it appears is killed at once.
void P_PainShootThing(mobj_t* actor, angle_t angle, int32_t type);
// A bite of damage times 1..8 when the target is in melee range and damage
// is above 0, otherwise a custom missile of the type from the height.
void P_BasicAttack(mobj_t* actor, bool melee, bool missile, fixed_t height, int32_t type, int32_t sound,
                   int32_t damage);
// The fades of A_FadeOut10 .. 30 and A_FadeIn10 .. 30.
void P_FadeOutPercent(mobj_t* actor, int32_t percent);
void P_FadeInPercent(mobj_t* actor, int32_t percent);
// The first flags word; a change of MF_NOSECTOR or MF_NOBLOCKMAP moves a
// linked object out of its lists under the old flags and back under the new.
void P_SetLinkFlags(mobj_t* mo, uint32_t flags);
// Health of a living object (and of its player); 0 or less kills it.
void P_SetHealth(mobj_t* mo, int32_t h);
// Damage for a positive amount, healing without limit for a negative one.
void P_DamageOrHeal(mobj_t* mo, int32_t amount);
// Removes the object as the RMVF_ flags say; never a player's body.
bool P_RemoveByFlags(mobj_t* mo, int32_t flags);
// Brings a corpse back in its raise state when it fits at its place; with a
// friendliness source the source's friendliness passes on.
bool P_RaiseActor(mobj_t* mo, const mobj_t* friendliness);
// Lengthens and strengthens the shaking of every player within maxdist.
void P_LocalQuake(const mobj_t* actor, fixed_t tics, fixed_t intensity, fixed_t maxdist);

// Routines of weapon-sprite states (player record, weapon sprite).
void A_Light0(void* player, void* psp);
void A_WeaponReady(void* player, void* psp);
void A_Lower(void* player, void* psp);
void A_Raise(void* player, void* psp);
void A_ReFire(void* player, void* psp);
void A_FirePistol(void* player, void* psp);
void A_Light1(void* player, void* psp);
void A_Light2(void* player, void* psp);
void A_CheckReload(void* player, void* psp);
void A_GunFlash(void* player, void* psp);
void A_BulletCartridgeDrop(void* player, void* psp);
void A_FireShockGun(void* player, void* psp);
void A_ShockGunSound(void* player, void* psp);
void A_PunchAndKick(void* player, void* psp);
void A_FireNerveGun(void* player, void* psp);
void A_FireFreezeGun(void* player, void* psp);
void A_FireFlameGun(void* player, void* psp);
void A_LowerWeapon(void* player, void* psp);
void A_RaiseWeapon(void* player, void* psp);
void A_ThowGrenade(void* player, void* psp);
void A_ThowBoomerangDisk(void* player, void* psp);
void A_FireRocketMissile(void* player, void* psp);
void A_FireTrackingMissile(void* player, void* psp);
void A_RestoreReadyWeapon(void* player, void* psp);
void A_DoPendingDoor(void* player, void* psp);

// Routines of map-object states (map object, none); A_RandomJump and
// A_PlayWeaponsound serve both kinds of state. The monster AI's routines are in p_enemy.h.
void A_CustomSound1(void* actor, void* extra);
void A_CustomSound2(void* actor, void* extra);
void A_CustomSound3(void* actor, void* extra);
void A_RandomPainSound(void* actor, void* extra);
void A_RandomSeeSound(void* actor, void* extra);
void A_RandomAttackSound(void* actor, void* extra);
void A_RandomDeathSound(void* actor, void* extra);
void A_RandomActiveSound(void* actor, void* extra);
void A_RandomCustomSound1(void* actor, void* extra);
void A_RandomCustomSound2(void* actor, void* extra);
void A_RandomCustomSound3(void* actor, void* extra);
void A_RandomCustomSound(void* actor, void* extra);
void A_AnnihilatorAttack(void* actor, void* extra);
void A_Playsound(void* actor, void* extra);
void A_RandomSound(void* actor, void* extra);
void A_Stop(void* actor, void* extra);
void A_Jump(void* actor, void* extra);
void A_CustomMissile(void* actor, void* extra);
void A_NoGravity(void* actor, void* extra);
void A_Gravity(void* actor, void* extra);
void A_NoBlocking(void* actor, void* extra);
void A_MeleeAttack(void* actor, void* extra);
void A_SpawnItem(void* actor, void* extra);
void A_SeekerMissile(void* actor, void* extra);
void A_CStaffMissileSlither(void* actor, void* extra);
void A_SetTranslucent(void* actor, void* extra);
void A_Die(void* actor, void* extra);
void A_CustomBulletAttack(void* actor, void* extra);
void A_FadeOut(void* actor, void* extra);
void A_FadeIn(void* actor, void* extra);
void A_MissileAttack(void* actor, void* extra);
void A_AdjustSideSpot(void* actor, void* extra);
void A_Countdown(void* actor, void* extra);
void A_FastChase(void* actor, void* extra);
void A_LowGravity(void* actor, void* extra);
void A_ThrustZ(void* actor, void* extra);
void A_ThrustXY(void* actor, void* extra);
void A_Turn(void* actor, void* extra);
void A_JumpIfCloser(void* actor, void* extra);
void A_JumpIfHealthLower(void* actor, void* extra);
void A_ScreamAndUnblock(void* actor, void* extra);
void A_PlayWeaponsound(void* actor, void* extra);
void A_SetInvulnerable(void* actor, void* extra);
void A_UnSetInvulnerable(void* actor, void* extra);
void A_RandomMeleeSound(void* actor, void* extra);
void A_FloatBob(void* actor, void* extra);
void A_NoFloatBob(void* actor, void* extra);
void A_Missile(void* actor, void* extra);
void A_NoMissile(void* actor, void* extra);
void A_ComboAttack(void* actor, void* extra);
void A_BulletAttack(void* actor, void* extra);
void A_MediumGravity(void* actor, void* extra);
void A_FadeOut10(void* actor, void* extra);
void A_FadeOut20(void* actor, void* extra);
void A_FadeOut30(void* actor, void* extra);
void A_FadeIn10(void* actor, void* extra);
void A_FadeIn20(void* actor, void* extra);
void A_FadeIn30(void* actor, void* extra);
void A_SpawnItemEx(void* actor, void* extra);
void A_RandomMissile(void* actor, void* extra);
void A_HideThing(void* actor, void* extra);
void A_UnHideThing(void* actor, void* extra);
void A_SpawnDebris(void* actor, void* extra);
void A_Turn5(void* actor, void* extra);
void A_Turn10(void* actor, void* extra);
void A_SpawnSmokeUp(void* actor, void* extra);
void A_SpawnSmokeDown(void* actor, void* extra);
void A_SpawnSmokeHorz(void* actor, void* extra);
void A_SetInteractive(void* actor, void* extra);
void A_UnSetInteractive(void* actor, void* extra);
void A_SetMonsterInfight(void* actor, void* extra);
void A_UnSetMonsterInfight(void* actor, void* extra);
void A_RemoveSelf(void* actor, void* extra);
void A_NoiseAlert(void* actor, void* extra);
void A_ConsoleCommand(void* actor, void* extra);
void A_SetCustomParam(void* actor, void* extra);
void A_AddCustomParam(void* actor, void* extra);
void A_SubtractCustomParam(void* actor, void* extra);
void A_SetTargetCustomParam(void* actor, void* extra);
void A_AddTargetCustomParam(void* actor, void* extra);
void A_SubtractTargetCustomParam(void* actor, void* extra);
void A_JumpIfCustomParam(void* actor, void* extra);
void A_JumpIfCustomParamLess(void* actor, void* extra);
void A_JumpIfCustomParamGreater(void* actor, void* extra);
void A_JumpIfTargetCustomParam(void* actor, void* extra);
void A_JumpIfTargetCustomParamLess(void* actor, void* extra);
void A_JumpIfTargetCustomParamGreater(void* actor, void* extra);
void A_SetShootable(void* actor, void* extra);
void A_UnSetShootable(void* actor, void* extra);
void A_PlayerMessage(void* actor, void* extra);
void A_PlayerFaceMe(void* actor, void* extra);
void A_GoTo(void* actor, void* extra);
void A_GoToIfCloser(void* actor, void* extra);
void A_GoToIfHealthLower(void* actor, void* extra);
void A_GoToIfCustomParam(void* actor, void* extra);
void A_GoToIfCustomParamLess(void* actor, void* extra);
void A_GoToIfCustomParamGreater(void* actor, void* extra);
void A_GoToIfTargetCustomParam(void* actor, void* extra);
void A_GoToIfTargetCustomParamLess(void* actor, void* extra);
void A_GoToIfTargetCustomParamGreater(void* actor, void* extra);
void A_SetFloorClip(void* actor, void* extra);
void A_UnSetFloorClip(void* actor, void* extra);
void A_SetFrightened(void* actor, void* extra);
void A_UnSetFrightened(void* actor, void* extra);
void A_SetNoDamage(void* actor, void* extra);
void A_UnSetNoDamage(void* actor, void* extra);
void A_GhostOn(void* actor, void* extra);
void A_GhostOff(void* actor, void* extra);
void A_Blocking(void* actor, void* extra);
void A_DoNotRunScripts(void* actor, void* extra);
void A_DoRunScripts(void* actor, void* extra);
void A_TargetDropItem(void* actor, void* extra);
void A_DefaultTargetDropItem(void* actor, void* extra);
void A_SetDropItem(void* actor, void* extra);
void A_SetDefaultDropItem(void* actor, void* extra);
void A_GlobalEarthQuake(void* actor, void* extra);
void A_JumpIfMapStringEqual(void* actor, void* extra);
void A_JumpIfMapStringLess(void* actor, void* extra);
void A_JumpIfMapStringGreater(void* actor, void* extra);
void A_JumpIfMapIntegerEqual(void* actor, void* extra);
void A_JumpIfMapIntegerLess(void* actor, void* extra);
void A_JumpIfMapIntegerGreater(void* actor, void* extra);
void A_JumpIfMapFloatEqual(void* actor, void* extra);
void A_JumpIfMapFloatLess(void* actor, void* extra);
void A_JumpIfMapFloatGreater(void* actor, void* extra);
void A_JumpIfWorldStringEqual(void* actor, void* extra);
void A_JumpIfWorldStringLess(void* actor, void* extra);
void A_JumpIfWorldStringGreater(void* actor, void* extra);
void A_JumpIfWorldIntegerEqual(void* actor, void* extra);
void A_JumpIfWorldIntegerLess(void* actor, void* extra);
void A_JumpIfWorldIntegerGreater(void* actor, void* extra);
void A_JumpIfWorldFloatEqual(void* actor, void* extra);
void A_JumpIfWorldFloatLess(void* actor, void* extra);
void A_JumpIfWorldFloatGreater(void* actor, void* extra);
void A_GoToIfMapStringEqual(void* actor, void* extra);
void A_GoToIfMapStringLess(void* actor, void* extra);
void A_GoToIfMapStringGreater(void* actor, void* extra);
void A_GoToIfMapIntegerEqual(void* actor, void* extra);
void A_GoToIfMapIntegerLess(void* actor, void* extra);
void A_GoToIfMapIntegerGreater(void* actor, void* extra);
void A_GoToIfMapFloatEqual(void* actor, void* extra);
void A_GoToIfMapFloatLess(void* actor, void* extra);
void A_GoToIfMapFloatGreater(void* actor, void* extra);
void A_GoToIfWorldStringEqual(void* actor, void* extra);
void A_GoToIfWorldStringLess(void* actor, void* extra);
void A_GoToIfWorldStringGreater(void* actor, void* extra);
void A_GoToIfWorldIntegerEqual(void* actor, void* extra);
void A_GoToIfWorldIntegerLess(void* actor, void* extra);
void A_GoToIfWorldIntegerGreater(void* actor, void* extra);
void A_GoToIfWorldFloatEqual(void* actor, void* extra);
void A_GoToIfWorldFloatLess(void* actor, void* extra);
void A_GoToIfWorldFloatGreater(void* actor, void* extra);
void A_SetMapStr(void* actor, void* extra);
void A_SetWorldStr(void* actor, void* extra);
void A_SetMapInt(void* actor, void* extra);
void A_SetWorldInt(void* actor, void* extra);
void A_SetMapFloat(void* actor, void* extra);
void A_SetWorldFloat(void* actor, void* extra);
void A_RandomGoto(void* actor, void* extra);
void A_ResetHealth(void* actor, void* extra);
void A_Recoil(void* actor, void* extra);
void A_SetSolid(void* actor, void* extra);
void A_UnSetSolid(void* actor, void* extra);
void A_SetFloat(void* actor, void* extra);
void A_UnSetFloat(void* actor, void* extra);
void A_SetHealth(void* actor, void* extra);
void A_ResetTargetHealth(void* actor, void* extra);
void A_SetTargetHealth(void* actor, void* extra);
void A_ScaleVelocity(void* actor, void* extra);
void A_ChangeVelocity(void* actor, void* extra);
void A_JumpIf(void* actor, void* extra);
void A_MusicChanger(void* actor, void* extra);
void A_SetPushFactor(void* actor, void* extra);
void A_SetScale(void* actor, void* extra);
void A_SetGravity(void* actor, void* extra);
void A_SetFloorBounce(void* actor, void* extra);
void A_UnSetFloorBounce(void* actor, void* extra);
void A_SetCeilingBounce(void* actor, void* extra);
void A_UnSetCeilingBounce(void* actor, void* extra);
void A_SetWallBounce(void* actor, void* extra);
void A_UnSetWallBounce(void* actor, void* extra);
void A_GlowLight(void* actor, void* extra);
void A_TraceNearestPlayer(void* actor, void* extra);
void A_ChangeFlag(void* actor, void* extra);
void A_CheckFloor(void* actor, void* extra);
void A_CheckCeiling(void* actor, void* extra);
void A_StopSound(void* actor, void* extra);
void A_JumpIfTargetOutsideMeleeRange(void* actor, void* extra);
void A_JumpIfTargetInsideMeleeRange(void* actor, void* extra);
void A_JumpIfTracerCloser(void* actor, void* extra);
void A_SetMass(void* actor, void* extra);
void A_SetTargetMass(void* actor, void* extra);
void A_SetTracerMass(void* actor, void* extra);
void A_CheckSight(void* actor, void* extra);
void A_CheckSightOrRange(void* actor, void* extra);
void A_CheckRange(void* actor, void* extra);
void A_CountdownArg(void* actor, void* extra);
void A_SetArg(void* actor, void* extra);
void A_SetSpecial(void* actor, void* extra);
void A_CheckFlag(void* actor, void* extra);
void A_SetAngle(void* actor, void* extra);
void A_SetUserVar(void* actor, void* extra);
void A_SetUserArray(void* actor, void* extra);
void A_SetTics(void* actor, void* extra);
void A_DropItem(void* actor, void* extra);
void A_DamageSelf(void* actor, void* extra);
void A_DamageTarget(void* actor, void* extra);
void A_DamageTracer(void* actor, void* extra);
void A_KillTarget(void* actor, void* extra);
void A_KillTracer(void* actor, void* extra);
void A_RemoveTarget(void* actor, void* extra);
void A_RemoveTracer(void* actor, void* extra);
void A_Remove(void* actor, void* extra);
void A_SetFloatBobPhase(void* actor, void* extra);
void A_Detonate(void* actor, void* extra);
void A_Spawn(void* actor, void* extra);
void A_Face(void* actor, void* extra);
void A_Scratch(void* actor, void* extra);
void A_RandomJump(void* actor, void* extra);
void A_LineEffect(void* actor, void* extra);
void A_FlipSprite(void* actor, void* extra);
void A_NoFlipSprite(void* actor, void* extra);
void A_RandomFlipSprite(void* actor, void* extra);
void A_RandomNoFlipSprite(void* actor, void* extra);
void A_CustomMeleeAttack(void* actor, void* extra);
void A_CustomComboAttack(void* actor, void* extra);
void A_SetRenderStyle(void* actor, void* extra);
void A_FadeTo(void* actor, void* extra);
void A_SetSize(void* actor, void* extra);
void A_RaiseMaster(void* actor, void* extra);
void A_RaiseChildren(void* actor, void* extra);
void A_RaiseSiblings(void* actor, void* extra);
void A_SetMasterMass(void* actor, void* extra);
void A_KillMaster(void* actor, void* extra);
void A_DamageMaster(void* actor, void* extra);
void A_HealThing(void* actor, void* extra);
void A_RemoveMaster(void* actor, void* extra);
void A_BasicAttack(void* actor, void* extra);
void A_SetMasterArg(void* actor, void* extra);
void A_SetTargetArg(void* actor, void* extra);
void A_SetTracerArg(void* actor, void* extra);
void A_Tracer2(void* actor, void* extra);
void A_SinglePainAttack(void* actor, void* extra);
void A_DualPainAttack(void* actor, void* extra);
void A_MonsterRefire(void* actor, void* extra);
void A_RearrangePointers(void* actor, void* extra);
void A_TransferPointer(void* actor, void* extra);
void A_AlertMonsters(void* actor, void* extra);
void A_LocalEarthQuake(void* actor, void* extra);
void A_RemoveChildren(void* actor, void* extra);
void A_RemoveSiblings(void* actor, void* extra);
void A_KillChildren(void* actor, void* extra);
void A_KillSiblings(void* actor, void* extra);
void A_Weave(void* actor, void* extra);
void A_SetWeaveIndexXY(void* actor, void* extra);
void A_SetWeaveIndexZ(void* actor, void* extra);
void A_SetWeaveIndexes(void* actor, void* extra);
void A_SetHeight(void* actor, void* extra);
void A_SetFriction(void* actor, void* extra);
void A_PlayerHurtExplode(void* actor, void* extra);
void A_SetPainChance(void* actor, void* extra);
void A_SetPushable(void* actor, void* extra);
void A_UnSetPushable(void* actor, void* extra);
void A_FriendlyExplode(void* actor, void* extra);
void A_BoomerangDisk(void* actor, void* extra);
void A_Playsound1(void* actor, void* extra);
void A_SetSpriteDX(void* actor, void* extra);
void A_SetSpriteDY(void* actor, void* extra);
void A_SeeSound(void* actor, void* extra);
void A_PainSound(void* actor, void* extra);
void A_AttackSound(void* actor, void* extra);
void A_MeleeSound(void* actor, void* extra);
void A_DeathSound(void* actor, void* extra);
void A_ActiveSound(void* actor, void* extra);
void A_MatchTargetZ(void* actor, void* extra);
void A_SetMasterCustomParam(void* actor, void* extra);
void A_AddMasterCustomParam(void* actor, void* extra);
void A_SubtractMasterCustomParam(void* actor, void* extra);
void A_JumpIfMasterCustomParam(void* actor, void* extra);
void A_JumpIfMasterCustomParamLess(void* actor, void* extra);
void A_JumpIfMasterCustomParamGreater(void* actor, void* extra);
void A_GoToIfMasterCustomParam(void* actor, void* extra);
void A_GoToIfMasterCustomParamLess(void* actor, void* extra);
void A_GoToIfMasterCustomParamGreater(void* actor, void* extra);
void A_SetTracerCustomParam(void* actor, void* extra);
void A_AddTracerCustomParam(void* actor, void* extra);
void A_SubtractTracerCustomParam(void* actor, void* extra);
void A_JumpIfTracerCustomParam(void* actor, void* extra);
void A_JumpIfTracerCustomParamLess(void* actor, void* extra);
void A_JumpIfTracerCustomParamGreater(void* actor, void* extra);
void A_GoToIfTracerCustomParam(void* actor, void* extra);
void A_GoToIfTracerCustomParamLess(void* actor, void* extra);
void A_GoToIfTracerCustomParamGreater(void* actor, void* extra);
void A_ChangeSpriteFlip(void* actor, void* extra);
void A_FindTracer1(void* actor, void* extra);

// One routine under two names.
inline constexpr auto A_Quake = A_LocalEarthQuake;
