/*
 * Checks the player's weapon sprites: raising, lowering, firing, switching and the handling of bad
 * states. BuildPistol lays out small state chains around the real weapon actions, ArmedPlayer
 * spawns a player holding the pistol, and Tic then drives both as in play. Other tests call
 * P_SetPsprite or an action directly to look at a single step. The weapon table has to be built
 * before the player, because P_SetupPsprites enters the pistol's raise state right away.
 */
#include <gtest/gtest.h>

#include "Base/m_defaults.h"
#include "actordef/deh_actions.h"
#include "play/p_actions.h"
#include "player_fixture.h"

namespace {

// A pistol with a ready loop, a two-state attack and a flash; the attack
// ends in A_ReFire when `refire` is set.
class WeaponTest : public PlayerTest {
 protected:
  void BuildPistol(bool refire) {
    weaponinfo_t& w = weaponinfo[wp_pistol];
    w.ammo = am_bullet;
    w.readystate = Chain({1}, -2, A_WeaponReady);
    w.upstate = Chain({1}, -2, A_Raise);
    w.downstate = Chain({1}, -2, A_Lower);
    w.flashstate = Chain({2}, 0, A_Light1);
    // Three states of 2 tics each that lead back to the ready state. The shot falls on entering
    // the first and A_ReFire on entering the third, so a held button fires every 4 tics.
    const int32_t atk = Chain({2, 2, 2}, w.readystate);
    states[atk].action.acp1 = A_FirePistol;
    if (refire) states[atk + 2].action.acp1 = A_ReFire;
    w.atkstate = atk;
    // The fist and the shock gun: ready at once.
    for (weapontype_t other : {wp_fist, wp_shockgun, wp_nervegun}) {
      weaponinfo[other].readystate = Chain({1}, -2, A_WeaponReady);
      weaponinfo[other].upstate = Chain({1}, -2, A_Raise);
      weaponinfo[other].downstate = Chain({1}, -2, A_Lower);
    }
  }
  player_t* ArmedPlayer(int32_t bullets) {
    player_t* p = SpawnPlayer1();
    // The weapon has to be chosen before P_SetupPsprites, which begins to raise it.
    p->readyweapon = wp_pistol;
    p->weaponowned[wp_fist] = p->weaponowned[wp_pistol] = 1;
    p->ammo[am_bullet] = bullets;
    P_SetupPsprites(p);
    return p;
  }
  void HoldAttack(int tics) {
    ticcmd_t cmd;
    cmd.buttons = BT_ATTACK;
    for (int i = 0; i < tics; i++) Tic(cmd);
  }
};

TEST_F(WeaponTest, RaiseTakesTheWeaponToTheTopAndReady) {
  OneRoom();
  BuildPistol(false);
  player_t* p = ArmedPlayer(10);
  // Entering the raise state runs A_Raise at once, so the first step up is already made before any
  // tic.
  EXPECT_EQ(p->psprites[ps_weapon].sy, WEAPONBOTTOM - RAISESPEED);
  ticcmd_t none;
  for (int i = 0; i < 16; i++) Tic(none);
  EXPECT_EQ(p->psprites[ps_weapon].state, &states[weaponinfo[wp_pistol].readystate]);
  // Only whole units are compared; a fraction left in the height is cut off.
  EXPECT_EQ(p->psprites[ps_weapon].sy - p->psprites[ps_weapon].sy % FRACUNIT, WEAPONTOP);
}

// Without A_ReFire the attack returns to the ready state, where a button still held from before
// doesn't fire again. With it, 24 tics / 4 give 6 shots, and refire counts the 5 after the first.
TEST_F(WeaponTest, HoldingAttackFiresAgainOnlyThroughReFire) {
  struct Case {
    bool refire;
    int32_t shots;
  };
  // With A_ReFire the attack starts again every 4 tics while held.
  for (const Case c : {Case{false, 1}, Case{true, 6}}) {
    SCOPED_TRACE(c.refire);
    OneRoom();
    BuildPistol(c.refire);
    player_t* p = ArmedPlayer(50);
    ticcmd_t none;
    for (int i = 0; i < 16; i++) Tic(none);
    HoldAttack(24);
    EXPECT_EQ(50 - p->ammo[am_bullet], c.shots);
    EXPECT_EQ(p->refire, c.refire ? c.shots - 1 : 0);
    P_RemoveMobj(p->mo);
    // Each row needs a fresh level and player, so the fixture is taken down and set up again
    // inside the test.
    TearDown();
    SetUp();
  }
}

// The choice follows a fixed order of preference and not the order in which the weapons are listed
// here. A weapon counts only if it is owned and has ammunition, and the fist is what remains.
TEST_F(WeaponTest, EmptyWeaponSwitchesToTheBestOwnedWithAmmunition) {
  struct Case {
    const char* name;
    std::vector<weapontype_t> owned;  // with 5 rounds each
    weapontype_t next;
  };
  const Case cases[] = {
      {"nothing else: the fist", {}, wp_fist},
      {"nerve gun before shock gun", {wp_shockgun, wp_nervegun}, wp_nervegun},
      {"boomerang before grenades", {wp_grenades, wp_boomerang, wp_shockgun}, wp_boomerang},
      {"tracking missiles first", {wp_missile, wp_trackingmissile}, wp_trackingmissile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneRoom();
    BuildPistol(false);
    player_t* p = ArmedPlayer(1);
    for (weapontype_t w : c.owned) {
      p->weaponowned[w] = 1;
      p->ammo[weaponinfo[w].ammo] = 5;
    }
    // An owned weapon without ammunition is passed over.
    p->weaponowned[wp_flamegun] = 1;
    ticcmd_t none;
    for (int i = 0; i < 16; i++) Tic(none);
    // One tic of attack spends the only round, so that P_CheckAmmo fails and picks the next
    // weapon.
    HoldAttack(1);
    EXPECT_EQ(p->ammo[am_bullet], 0);
    EXPECT_FALSE(P_CheckAmmo(p));
    EXPECT_EQ(p->pendingweapon, c.next);
    // The pistol goes down and the new weapon comes up.
    for (int i = 0; i < 30; i++) Tic(none);
    // The change of readyweapon waits until the old weapon is down; until then the new one is only
    // pending.
    EXPECT_EQ(p->readyweapon, c.next);
    EXPECT_EQ(p->lastweapon, wp_pistol);
    P_RemoveMobj(p->mo);
    TearDown();
    SetUp();
  }
}

// The pending fist would normally come up once the pistol is down. A dead player's sprite stays at
// the bottom in its lowering state instead, and the switch is never made.
TEST_F(WeaponTest, DeadPlayersWeaponStaysDown) {
  OneRoom();
  BuildPistol(false);
  player_t* p = ArmedPlayer(10);
  ticcmd_t none;
  for (int i = 0; i < 16; i++) Tic(none);
  p->playerstate = PST_DEAD;
  p->health = 0;
  p->pendingweapon = wp_fist;
  for (int i = 0; i < 40; i++) Tic(none);
  EXPECT_EQ(p->psprites[ps_weapon].sy, WEAPONBOTTOM);
  EXPECT_EQ(p->psprites[ps_weapon].state, &states[weaponinfo[wp_pistol].downstate]);
  EXPECT_EQ(p->readyweapon, wp_pistol);
  // A living player with no health loses the sprite instead.
  p->playerstate = PST_LIVE;
  P_MovePsprites(p);
  EXPECT_EQ(p->psprites[ps_weapon].state, nullptr);
}

TEST_F(WeaponTest, PistolAimsAtTheLookSlopeWithoutATarget) {
  struct Case {
    bool zaxis;
    int32_t lookdir;
    fixed_t slope;
  };
  // The slope is the look direction divided by 173 in fixed point, cut toward zero: 50 gives
  // 18941. With zaxisshift off the look direction is ignored.
  const Case cases[] = {{true, 50, 50 * 65536 / 173}, {true, -110, -110 * 65536 / 173}, {false, 50, 0}};
  OneRoom();
  BuildPistol(false);
  player_t* p = ArmedPlayer(10);
  for (const Case& c : cases) {
    zaxisshift = c.zaxis;
    p->lookdir = c.lookdir;
    // A value that no row expects, so a slope left unset by the shot would show up.
    bulletslope = 12345;
    A_FirePistol(p, &p->psprites[ps_weapon]);
    EXPECT_EQ(bulletslope, c.slope) << c.zaxis << " " << c.lookdir;
  }
  zaxisshift = true;
  // Three direct calls, one round each, from 10 down to 7.
  EXPECT_EQ(p->ammo[am_bullet], 7);
  EXPECT_EQ(CallsStartingWith("sound").size(), 0u);  // game sounds go through their own hook
  EXPECT_EQ(p->psprites[ps_flash].state, &states[weaponinfo[wp_pistol].flashstate]);
  EXPECT_EQ(p->extralight, 1);
}

TEST_F(WeaponTest, EndlessZeroTicChainIsFatalWithBothWeapons) {
  OneRoom();
  BuildPistol(false);
  player_t* p = ArmedPlayer(10);
  const int32_t loop = Chain({0, 0});
  states[loop + 1].nextstate = loop;
  // The fatal message prints this number too, so it has to be a known one.
  p->pendingweapon = wp_nochange;
  FatalErrorsThrow fatal;
  EXPECT_EQ(FatalMessageOf([&] { P_SetPsprite(p, ps_weapon, loop); }),
            "P_SetPsprite(): Infinite state cycle detected in player sprites (readyweapon=1, pendinfweapon=14)!");
}

// The first state sets the light, the second the offsets through misc1 and misc2, and the third,
// which has no offsets of its own, leaves them as they are. All of it happens within the one call.
TEST_F(WeaponTest, ZeroTicChainRunsInOneCallAndMiscSetsTheOffsets) {
  OneRoom();
  BuildPistol(false);
  player_t* p = ArmedPlayer(10);
  const int32_t first = Chain({0, 0, 5});
  states[first].action.acp1 = A_Light2;
  states[first + 1].misc1 = 7;
  states[first + 1].misc2 = 40;
  P_SetPsprite(p, ps_weapon, first);
  EXPECT_EQ(p->psprites[ps_weapon].state, &states[first + 2]);
  EXPECT_EQ(p->psprites[ps_weapon].tics, 5);
  EXPECT_EQ(p->psprites[ps_weapon].sx, 7 * FRACUNIT);
  EXPECT_EQ(p->psprites[ps_weapon].sy, 40 * FRACUNIT);
  EXPECT_EQ(p->extralight, 2);
  // The flash follows the weapon's offsets after both moved.
  p->psprites[ps_flash].state = &states[first + 2];
  p->psprites[ps_flash].tics = 5;
  P_MovePsprites(p);
  EXPECT_EQ(p->psprites[ps_flash].sx, 7 * FRACUNIT);
  EXPECT_EQ(p->psprites[ps_flash].sy, 40 * FRACUNIT);
}

// A bad number switches the sprite off, unlike a map object, which keeps its old state. The second
// one, on the flash, prints nothing because this weapon has already been reported.
TEST_F(WeaponTest, StateOutsideTheTableWarnsOncePerWeaponAndSwitchesOff) {
  OneRoom();
  BuildPistol(false);
  player_t* p = ArmedPlayer(10);
  Output();
  P_SetPsprite(p, ps_weapon, numstates + 5);
  EXPECT_EQ(p->psprites[ps_weapon].state, nullptr);
  P_SetPsprite(p, ps_flash, -3);
  EXPECT_EQ(p->psprites[ps_flash].state, nullptr);
  const std::string out = Output();
  EXPECT_NE(out.find("out of range in weapon 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("State -3"), std::string::npos) << out;
}

}  // namespace

namespace {

// A patch that puts a map-object routine into a weapon state: the overlay
// runs the state without it, with one warning for the state.
TEST_F(WeaponTest, MapObjectRoutineInAWeaponStateIsNotRun) {
  DEH_InitActions();  // the action table knows each routine's kind of state
  OneRoom();
  BuildPistol(false);
  player_t* p = ArmedPlayer(10);
  const int32_t st = Chain({0, 3});
  states[st].action.acp1 = A_BoomerangDisk;
  states[st + 1].action.acp1 = A_Light2;
  // A copy of the player's body, byte by byte: had the routine run and written to any field, the
  // comparison after the calls would fail.
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(p->mo), reinterpret_cast<uint8_t*>(p->mo + 1));
  Output();
  P_SetPsprite(p, ps_weapon, st);
  // The same state again, to show that the warning isn't repeated.
  P_SetPsprite(p, ps_weapon, st);
  EXPECT_EQ(p->psprites[ps_weapon].state, &states[st + 1]);
  // Only the unsuitable action is skipped; the chain goes on, and the next state's A_Light2 still
  // runs.
  EXPECT_EQ(p->extralight, 2);
  const std::vector<uint8_t> after(reinterpret_cast<uint8_t*>(p->mo), reinterpret_cast<uint8_t*>(p->mo + 1));
  EXPECT_EQ(before, after);
  const std::string out = Output();
  const std::string warning = "Action A_BOOMERANGDISK can not run in weapon state " + std::to_string(st);
  ASSERT_NE(out.find(warning), std::string::npos) << out;
  EXPECT_EQ(out.find(warning, out.find(warning) + 1), std::string::npos) << out;
}

}  // namespace
