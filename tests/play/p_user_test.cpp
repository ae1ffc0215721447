/*
 * Tests what a player's command and state do in play: spawning, thrust, flying, looking,
 * crouching, jumping, the dead view, view height, weapon changes, earthquakes and breath sounds. A
 * typical test spawns player 1 in a small room and fills in a ticcmd_t. It then calls P_MovePlayer
 * or P_DeathThink to see that step alone, or Tic to run a whole level tic in which leveltime
 * advances. The player record outlives its body, so tests with several cases reset the fields they
 * use and remove the body before the next spawn.
 */
#include <gtest/gtest.h>

#include "Base/m_defaults.h"
#include "player_fixture.h"

namespace {

// Cosine is sine a quarter circle further on, so this entry is the cosine of angle 0. The table's
// peak lies just below FRACUNIT, which is why expected thrusts are multiplied by it and not
// written as round numbers.
fixed_t Cos0() { return FineSineTable[FINEANGLES / 4]; }

TEST_F(PlayerTest, SpawnSetsUpBodyAndPlayer) {
  OneRoom();
  netgame = false;
  // Leftovers of an earlier life, which the spawn has to overwrite.
  players[0].viewheight = 3;
  players[0].crouchheight = 9 * FRACUNIT;
  player_t* p = SpawnPlayer1(100, 200, 90);
  ASSERT_NE(p->mo, nullptr);
  EXPECT_EQ(p->mo->type, MT_PLAYER);
  EXPECT_EQ(p->mo->player, p);
  EXPECT_EQ(p->mo->x, 100 * FRACUNIT);
  EXPECT_EQ(p->mo->angle, ANG90);
  EXPECT_EQ(p->mo->health, 100);
  EXPECT_TRUE(p->mo->flags4_ex & MF4_EX_NOSHOCKGUNDAMAGE);
  EXPECT_EQ(p->viewheight, VIEWHEIGHT);
  EXPECT_EQ(p->crouchheight, 0);
  EXPECT_EQ(p->playerstate, PST_LIVE);
  // A player that is not in the game gets no body; player 2 gets its colours.
  mapthing_t two;
  two.type = 2;
  EXPECT_EQ(P_SpawnPlayer(&two), nullptr);
  playeringame[1] = true;
  mobj_t* mo2 = P_SpawnPlayer(&two);
  ASSERT_NE(mo2, nullptr);
  // The colour is the player number less one, stored in bits 26 and 27, so player 2 gives 1 << 26.
  EXPECT_EQ(mo2->flags & (3u << 26), 1u << 26);
  // A reborn player gets a fresh record from the game first.
  static std::vector<int32_t> reborn;
  // The hook's lambda captures nothing and can reach only a static list, which outlives a run of
  // the test and so is emptied first.
  reborn.clear();
  playhooks.rebirthplayer = [](int32_t n) { reborn.push_back(n); };
  players[1].playerstate = PST_REBORN;
  P_SpawnPlayer(&two);
  EXPECT_EQ(reborn, (std::vector<int32_t>{1}));
  EXPECT_EQ(players[1].playerstate, PST_LIVE);
}

// Thrust on the ground, in the air, and in the air with jump held while
// standing still.
TEST_F(PlayerTest, ThrustOnTheGroundAndInTheAir) {
  struct Case {
    const char* name;
    fixed_t height;  // above the floor
    int8_t forward;
    uint8_t jump;
    fixed_t startmomx;
    fixed_t momx;  // after P_MovePlayer
  };
  // On the ground the thrust is forwardmove * 2048, so 50 gives 102400, about 1.56 units. In the
  // air it is a fixed 256 whatever the size or sign of the command, except that jump held without
  // momentum gives the full ground thrust.
  const Case cases[] = {
      {"ground", 0, 50, 0, 0, FixedMulInt(50 * 2048, Cos0())},
      {"air, forward only: 256", 100, 50, 0, 0, FixedMulInt(256, Cos0())},
      {"air, backward still 256 ahead", 100, -25, 0, 0, FixedMulInt(256, Cos0())},
      {"air, jump held standing still", 100, 50, 1, 0, FixedMulInt(50 * 2048, Cos0())},
      {"air, jump held while moving", 100, 50, 1, FRACUNIT, FRACUNIT + FixedMulInt(256, Cos0())},
  };
  OneRoom();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player_t* p = SpawnPlayer1();
    p->mo->z = p->mo->floorz + c.height * FRACUNIT;
    p->mo->momx = c.startmomx;
    p->cmd = ticcmd_t{};
    p->cmd.forwardmove = c.forward;
    p->cmd.jump = c.jump;
    P_MovePlayer(p);
    EXPECT_EQ(p->mo->momx, c.momx);
    // Removed so that the next case can spawn a body on the same spot.
    P_RemoveMobj(p->mo);
  }
}

TEST_F(PlayerTest, CrouchingAndSwimmingScaleTheThrust) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  p->crouchheight = 4 * FRACUNIT;
  p->cmd.forwardmove = 40;
  P_MovePlayer(p);
  // A crouch of 4 units lowers the factor from 2048 to 1536, three quarters; swimming below lowers
  // it to 1280, five eighths.
  EXPECT_EQ(p->mo->momx, FixedMulInt(40 * 1536, Cos0()));
  p->crouchheight = 0;
  // Thrust adds to the momentum, so the first push has to be cleared before the second can be
  // measured.
  p->mo->momx = p->mo->momy = p->mo->momz = 0;
  p->mo->flags4_ex |= MF4_EX_SWIM;
  P_MovePlayer(p);
  EXPECT_EQ(p->mo->momx, FixedMulInt(40 * 1280, Cos0()));
}

TEST_F(PlayerTest, JetPackClimbHalvesEachTic) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  p->powers[pw_jetpack] = 1;
  p->cmd.lookupdown16step = TicCmd_EncodeStep(5);
  P_MovePlayer(p);
  EXPECT_TRUE(p->mo->flags4_ex & MF4_EX_FLY);
  EXPECT_TRUE(p->mo->flags & MF_NOGRAVITY);
  // The climb is twice the step in map units: 5 gives 10.
  EXPECT_EQ(p->mo->momz, 10 * FRACUNIT);
  std::vector<fixed_t> climbs;
  p->cmd.lookupdown16step = 0;
  for (int i = 0; i < 4; i++) {
    P_MovePlayer(p);
    climbs.push_back(p->mo->momz);
  }
  // Halving works in whole units, so 5 becomes 2 and 1 becomes 0. The climb ends after four tics
  // and leaves no fraction behind.
  EXPECT_EQ(climbs, (std::vector<fixed_t>{5 * FRACUNIT, 2 * FRACUNIT, 1 * FRACUNIT, 0}));
  // -8 switches flying off; without the power the command does nothing.
  p->cmd.lookupdown16step = TicCmd_EncodeStep(-8);
  P_MovePlayer(p);
  EXPECT_FALSE(p->mo->flags4_ex & MF4_EX_FLY);
  EXPECT_FALSE(p->mo->flags & MF_NOGRAVITY);
  p->powers[pw_jetpack] = 0;
  p->cmd.lookupdown16step = TicCmd_EncodeStep(5);
  P_MovePlayer(p);
  EXPECT_FALSE(p->mo->flags4_ex & MF4_EX_FLY);
}

TEST_F(PlayerTest, LookLimitsAndCentring) {
  struct Case {
    int32_t step;  // fine look per tic
    int32_t lookdir, lookdir16;
  };
  // lookdir16 counts sixteenths of lookdir, so the limits 90 and -110 are 1440 and -1760. A step
  // of 16 adds 5 sixteenths a tic: ten tics make 50, and 50 / 16 rounds down to 3.
  const Case cases[] = {{400, 90, 1440}, {-400, -110, -1760}, {16, 3, 5 * 10}};
  OneRoom();
  zaxisshift = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    player_t* p = SpawnPlayer1();
    p->lookdir = p->lookdir16 = 0;
    p->cmd.lookupdown16 = TicCmd_EncodeFineLook(c.step);
    for (int i = 0; i < (c.step == 16 ? 10 : 20); i++) P_MovePlayer(p);
    EXPECT_EQ(p->lookdir, c.lookdir);
    EXPECT_EQ(p->lookdir16, c.lookdir16);
    P_RemoveMobj(p->mo);
  }
  // -2048 centres by 128 a tic.
  player_t* p = &players[0];
  p->lookdir16 = 1440;
  p->lookdir = 90;
  p->cmd.lookupdown16 = TicCmd_EncodeFineLook(-2048);
  P_MovePlayer(p);
  EXPECT_EQ(p->lookdir16, 1312);
  EXPECT_EQ(p->lookdir, 82);
  p->cmd.lookupdown16 = 0;
  // The command was given for one tic only, yet the centring goes on by itself: 1312 at 128 a tic
  // needs 11 more tics, after which centerview drops to 0.
  for (int i = 0; i < 20; i++) P_MovePlayer(p);
  EXPECT_EQ(p->lookdir16, 0);
  EXPECT_EQ(p->centerview, 0);
}

TEST_F(PlayerTest, LookLeftRightTurnsTheViewAndCentres) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  p->cmd.lookleftright = TicCmd_EncodeStep(7);
  for (int i = 0; i < 6; i++) P_MovePlayer(p);
  EXPECT_EQ(p->lookdir2, 63);
  // lookdir2 becomes the top byte of the angle, so 63 of 256 is a little less than a quarter turn.
  EXPECT_EQ(p->mo->lookangle, angle_t(63u << 24));
  // Letting go centres it.
  p->cmd.lookleftright = 0;
  for (int i = 0; i < 12; i++) P_MovePlayer(p);
  EXPECT_EQ(p->lookdir2, 0);
  EXPECT_EQ(p->mo->lookangle, 0u);
}

TEST_F(PlayerTest, LowCeilingCrouchesAndStandingUpWaits35Tics) {
  OneRoom(40);
  player_t* p = SpawnPlayer1();
  ticcmd_t none;
  Tic(none);
  EXPECT_EQ(p->crouchheight, 16 * FRACUNIT);  // 56 high under 40
  EXPECT_EQ(p->mo->height, 40 * FRACUNIT);
  const int32_t forced = p->lastforcedcrouchtic;
  // The ceiling rises: the body stays crouched until 35 tics have passed.
  p->mo->ceilingz = 128 * FRACUNIT;
  // A tic that begins 35 tics after the last forced crouch still keeps the body down. The first
  // one to begin at 36 starts the rise, by 2 units a tic.
  while (leveltime - forced <= 35) {
    Tic(none);
    ASSERT_EQ(p->crouchheight, 16 * FRACUNIT) << "tic " << leveltime;
  }
  Tic(none);
  EXPECT_EQ(p->crouchheight, 14 * FRACUNIT);
  // The remaining 14 units take 7 tics; the others show that the crouch stops at 0.
  for (int i = 0; i < 10; i++) Tic(none);
  EXPECT_EQ(p->crouchheight, 0);
  EXPECT_EQ(p->mo->height, 56 * FRACUNIT);
}

TEST_F(PlayerTest, CrouchCommandAndJump) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  ticcmd_t cmd;
  cmd.crouch = 2;
  for (int i = 0; i < 20; i++) Tic(cmd);
  // 28 units is half the standing height of 56.
  EXPECT_EQ(p->crouchheight, 28 * FRACUNIT);
  // A crouching jump is low; a standing one 11 units.
  cmd = ticcmd_t{};
  cmd.jump = 2;
  // P_MovePlayer is called without a full tic, so momz still holds the bare jump speed when it is
  // checked. A jump of 2 is a fresh press.
  players[0].cmd = cmd;
  P_MovePlayer(p);
  EXPECT_EQ(p->mo->momz, 4 * FRACUNIT);
  p->crouchheight = 0;
  p->mo->momz = 0;
  P_MovePlayer(p);
  EXPECT_EQ(p->mo->momz, 11 * FRACUNIT);
  // Held (1), it does not jump again.
  p->mo->momz = 0;
  p->cmd.jump = 1;
  P_MovePlayer(p);
  EXPECT_EQ(p->mo->momz, 0);
}

TEST_F(PlayerTest, DeadViewTurnsTowardTheKillerOnlyOnTheSameSideOfWater) {
  struct Case {
    bool attackerunderwater;
    // 0x38E38E3 is ANG90 / 18, or 5 degrees, the most a dead view turns in one tic: facing 90
    // degrees, it ends at 85.
    angle_t angle;
  };
  // The killer lies east of a body facing north: it turns clockwise.
  const Case cases[] = {{false, ANG90 - 0x38E38E3u}, {true, ANG90}};
  level.Sector(0, 128);
  level.Sector(0, 128);
  level.SectorDefs()[1].flags = SF_UNDERWATER;
  level.Room(0, 0, 512, 512, 0);
  // The strip from x = 400 differs from the room only in its underwater flag, so the killer at 450
  // is in water and the one at 300 is on the body's side.
  level.Region(400, 0, 512, 512, 1);
  level.Build();
  const int32_t type = NewType();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attackerunderwater);
    player_t* p = SpawnPlayer1(100, 100, 90);
    mobj_t* killer = Spawn(type, c.attackerunderwater ? 450 : 300, 100);
    p->playerstate = PST_DEAD;
    p->attacker = killer;
    // Nobody was really killed here, so the test itself supplies the place the view turns to.
    p->deathx = killer->x;
    p->deathy = killer->y;
    P_DeathThink(p);
    EXPECT_EQ(p->mo->angle, c.angle);
    P_RemoveMobj(killer);
    P_RemoveMobj(p->mo);
  }
  // Within 5 degrees it snaps.
  player_t* p = SpawnPlayer1(100, 100, 0);
  p->playerstate = PST_DEAD;
  p->attacker = Spawn(type, 300, 110);
  p->deathx = 300 * FRACUNIT;
  p->deathy = 110 * FRACUNIT;
  p->damagecount = 3;
  P_DeathThink(p);
  // The killer is 200 units east and 10 north, an angle of about 2.9 degrees, which is less than
  // one 5-degree step.
  EXPECT_EQ(p->mo->angle, P_PointToAngle(200 * FRACUNIT, 10 * FRACUNIT));
  EXPECT_EQ(p->damagecount, 2);
}

TEST_F(PlayerTest, DeadViewSinksAndUseRebirths) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  p->playerstate = PST_DEAD;
  ticcmd_t none;
  for (int i = 0; i < 60; i++) Tic(none);
  EXPECT_EQ(p->viewheight, 6 * FRACUNIT);
  EXPECT_EQ(p->lookdir, 45);
  // Both scales of the look have to agree, or the view would jump when one is derived from the
  // other.
  EXPECT_EQ(p->lookdir16, 45 * 16);
  ticcmd_t use;
  use.buttons = BT_USE;
  Tic(use);
  // Use merely marks the player as reborn; P_SpawnPlayer is what brings that state back to
  // PST_LIVE.
  EXPECT_EQ(p->playerstate, PST_REBORN);
}

TEST_F(PlayerTest, HardLandingDipsTheViewAndItRecovers) {
  OneRoom(512);
  player_t* p = SpawnPlayer1();
  ticcmd_t none;
  Tic(none);
  p->mo->z = 300 * FRACUNIT;
  fixed_t lowest = p->viewheight;
  int tics = 0;
  while (tics++ < 200) {
    Tic(none);
    if (p->mo->z == p->mo->floorz) lowest = std::min(lowest, p->viewheight);
    // The view is also at full height before the fall, so the loop may end only once a dip has
    // been seen. The limit of 200 tics keeps it finite if none comes.
    if (p->mo->z == p->mo->floorz && p->viewheight == VIEWHEIGHT && p->deltaviewheight == 0 && lowest < VIEWHEIGHT)
      break;
  }
  EXPECT_LT(lowest, VIEWHEIGHT);
  EXPECT_GE(lowest, VIEWHEIGHT / 2);
  EXPECT_EQ(p->viewheight, VIEWHEIGHT);
  // viewz settles at the eye height once the averaging has caught up.
  for (int i = 0; i < 40; i++) Tic(none);
  EXPECT_NEAR(p->viewz, p->mo->z + VIEWHEIGHT, 1);  // each half rounds down
}

TEST_F(PlayerTest, LevelBehindAnOpenMenuRunsOneTic) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  // This value lets one tic through behind the menu. That tic computes the real viewz, so the
  // second call is held and leveltime stays at 1.
  p->viewz = 1;  // as the level set-up leaves it
  menuactive = true;
  ticcmd_t none;
  Tic(none);
  Tic(none);
  EXPECT_EQ(leveltime, 1);
  EXPECT_NEAR(p->viewz, p->mo->z + VIEWHEIGHT, 1);  // each half rounds down
  menuactive = false;
}

TEST_F(PlayerTest, WeaponChangeUsesOnlyOwnedWeaponsBelowTheTableSize) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  p->weaponowned[wp_shockgun] = 1;
  ticcmd_t cmd;
  // 15 and 13 are past the end of the weapon table and must be refused before they index
  // weaponowned; the nerve gun is in the table but not owned.
  for (int w : {15, 13, int(wp_nervegun)}) {
    cmd.buttons = uint8_t(BT_CHANGE | (w << BT_WEAPONSHIFT));
    Tic(cmd);
    EXPECT_EQ(p->pendingweapon, wp_nochange) << w;
  }
  cmd.buttons = uint8_t(BT_CHANGE | (wp_shockgun << BT_WEAPONSHIFT));
  Tic(cmd);
  EXPECT_EQ(p->pendingweapon, wp_shockgun);
}

// An earthquake's time counts down in play; once it has run out its
// strength goes too, at the next tic, whether or not a frame was drawn in
// between (the view also clears it when it draws).
TEST_F(PlayerTest, AnEarthquakeThatRanOutLosesItsStrengthWithoutAFrame) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  ticcmd_t none;
  p->quaketics = 2 * FRACUNIT;
  p->quakeintensity = 3 * FRACUNIT;
  const fixed_t ticsleft[] = {FRACUNIT, 0, 0};
  // The strength outlasts the tic in which the time reaches 0 and is cleared by the one after it.
  const fixed_t strength[] = {3 * FRACUNIT, 3 * FRACUNIT, 0};
  for (int i = 0; i < 3; i++) {
    Tic(none);
    EXPECT_EQ(p->quaketics, ticsleft[i]) << i;
    EXPECT_EQ(p->quakeintensity, strength[i]) << i;
  }
}

TEST_F(PlayerTest, BreathMovesNoRandomStreamAndIsTheSameOnEveryNode) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  allowplayerbreath = true;
  // The ordinary breath gets number 77 and any other sound 78, which lets the end of the test
  // recognise the hard breath.
  playhooks.soundnumforname = [](const char* name) { return std::string(name) == "player/breath" ? 77 : 78; };
  std::vector<int32_t> breaths;
  // The sound hook's lambda captures nothing, so it reaches the local vector through this static
  // pointer.
  static std::vector<int32_t>* sink = nullptr;
  sink = &breaths;
  playhooks.startsoundfrom = [](const soundorigin_t*, int32_t sfx) { sink->push_back(sfx); };
  P_ResetBreathSounds();
  const int32_t play = prndindex, play2 = prndindex2, misc = rndindex;
  ticcmd_t none;
  // A network game's nodes hear different sounds, so the miscellaneous
  // stream differs between them: the breath timer takes none of the streams.
  rndindex = (misc + 77) & 255;
  std::vector<int32_t> breathtics;
  for (int i = 0; i < 141; i++) {
    Tic(none);
    // Notes lastbreathtic only when it changes, which gives the list of tics at which the player
    // breathed.
    if (breathtics.empty() || breathtics.back() != p->lastbreathtic) breathtics.push_back(p->lastbreathtic);
  }
  EXPECT_EQ(prndindex, play);
  EXPECT_EQ(prndindex2, play2);
  EXPECT_EQ(rndindex, (misc + 77) & 255);
  ASSERT_FALSE(breaths.empty());
  EXPECT_EQ(breaths[0], 77);
  // The same level times give the same breaths, whatever the streams hold.
  rndindex = misc;
  prndindex2 = (play2 + 5) & 255;
  // Winds the clock back to where the first run began and restarts the breath timer, while two
  // stream positions now differ from that run.
  leveltime -= 141;
  p->lastbreathtic = 0;
  std::vector<int32_t> again;
  for (int i = 0; i < 141; i++) {
    Tic(none);
    if (again.empty() || again.back() != p->lastbreathtic) again.push_back(p->lastbreathtic);
  }
  EXPECT_EQ(again, breathtics);
  prndindex2 = play2;
  // Lasts longer than the 141 tics that follow, so the final breath falls within it and has to be
  // the hard one.
  p->hardbreathtics = 1000;
  for (int i = 0; i < 141; i++) Tic(none);
  EXPECT_EQ(breaths.back(), 78);
  allowplayerbreath = false;
  P_ResetBreathSounds();
}

}  // namespace
