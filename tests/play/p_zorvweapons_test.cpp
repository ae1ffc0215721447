#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "play/p_actions.h"
#include "play/p_zorvweapons.h"
#include "player_fixture.h"

namespace {

class ZorvWeaponTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    ZORV_ResetWeaponTypes();
  }
  void TearDown() override {
    ZORV_ResetWeaponTypes();
    PlayerTest::TearDown();
  }
  int32_t NamedType(const char* name, uint32_t flags, fixed_t radius, fixed_t speed) {
    const int32_t t = NewType(flags);
    Info_SetMobjName(t, name);
    mobjinfo[t].radius = radius;
    mobjinfo[t].speed = speed;
    return t;
  }
  // A monster the friendly blast may charm.
  int32_t MonsterType() {
    const int32_t t = NewType(MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL);
    mobjinfo[t].hektednum = 3001;
    return t;
  }
  mobj_t* Disk(int32_t x, int32_t y, int32_t age) {
    const int32_t t = NamedType("MT_DISKMISSILE", MF_NOGRAVITY | MF_MISSILE, 8 * FRACUNIT, 20 * FRACUNIT);
    mobjinfo[t].height = 8 * FRACUNIT;
    mobj_t* d = Spawn(t, x, y);
    d->spawntime = leveltime - age;
    return d;
  }
};

TEST_F(ZorvWeaponTest, MissingMissileTypeDoesNothingAndTakesNoAmmunition) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  p->readyweapon = wp_nervegun;
  p->ammo[am_nervegunammo] = 5;
  weaponinfo[wp_nervegun].flashstate = Chain({3});
  Chain({3});  // flash state + 1
  A_FireNerveGun(p, &p->psprites[ps_weapon]);
  EXPECT_EQ(p->ammo[am_nervegunammo], 5);
  EXPECT_EQ(p->psprites[ps_flash].state, nullptr);
  // Defined later, the type stays missing: it was looked up once.
  NamedType("MT_NERVEGUNMISSILE", MF_MISSILE, 4 * FRACUNIT, 10 * FRACUNIT);
  A_FireNerveGun(p, &p->psprites[ps_weapon]);
  EXPECT_EQ(p->ammo[am_nervegunammo], 5);
  // Known from the start, it takes one unit and flashes one of two states.
  ZORV_ResetWeaponTypes();
  A_FireNerveGun(p, &p->psprites[ps_weapon]);
  EXPECT_EQ(p->ammo[am_nervegunammo], 4);
  ASSERT_NE(p->psprites[ps_flash].state, nullptr);
  const int32_t flash = int32_t(p->psprites[ps_flash].state - states) - weaponinfo[wp_nervegun].flashstate;
  EXPECT_TRUE(flash == 0 || flash == 1) << flash;
}

TEST_F(ZorvWeaponTest, DiskThrowSpreadStaysWithinFiveDegrees) {
  OneRoom();
  player_t* p = SpawnPlayer1(256, 256, 90);
  p->readyweapon = wp_boomerang;
  const int32_t t = NamedType("MT_DISKMISSILE", MF_NOGRAVITY | MF_MISSILE, 8 * FRACUNIT, 20 * FRACUNIT);
  for (int32_t start = 0; start < 256; start++) {
    prndindex = start;
    p->ammo[am_disk] = 2;
    hookcalls.clear();
    A_ThowBoomerangDisk(p, &p->psprites[ps_weapon]);
    mobj_t* disk = reinterpret_cast<mobj_t*>(thinkercap.prev);
    ASSERT_EQ(disk->type, t);
    const int32_t spread = int32_t(disk->angle - p->mo->angle);
    ASSERT_LE(std::abs(int64_t(spread)), 59652323) << start;
    // Spawning the disk draws one number first.
    const int32_t r1 = rndtable[(start + 2) & 255], r2 = rndtable[(start + 3) & 255];
    ASSERT_EQ(spread, int32_t(int64_t(r1 - r2) * 59652323 / 256)) << start;
    // The momentum follows the player's facing, not the spread.
    EXPECT_EQ(disk->momx, FixedMulInt(20 * FRACUNIT, FineSineTable[(ANG90 >> ANGLETOFINESHIFT) + FINEANGLES / 4]));
    EXPECT_EQ(disk->momy, FixedMulInt(20 * FRACUNIT, FineSineTable[ANG90 >> ANGLETOFINESHIFT]));
    EXPECT_EQ(disk->target, nullptr);
    EXPECT_EQ(p->ammo[am_disk], 1);
    P_RemoveMobj(disk);
  }
}

TEST_F(ZorvWeaponTest, DiskIsCaughtOnlyAfterTheDelayAndWithRoom) {
  struct Case {
    const char* name;
    int32_t age, disks, maxdisks;
    bool caught;
  };
  const Case cases[] = {
      {"too young", 35, 0, 10, false},
      {"old enough", 36, 0, 10, true},
      {"no room", 36, 10, 10, false},
  };
  OneRoom();
  leveltime = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player_t* p = SpawnPlayer1(200, 200);
    p->ammo[am_disk] = c.disks;
    p->maxammo[am_disk] = c.maxdisks;
    p->message[0] = 0;
    mobj_t* disk = Disk(220, 200, c.age);
    hookcalls.clear();
    ZORV_DiskCheckThings(disk);
    EXPECT_EQ(P_ThinkerIsRemoved(&disk->thinker), c.caught);
    EXPECT_EQ(p->ammo[am_disk], c.disks + (c.caught ? 1 : 0));
    EXPECT_EQ(std::string(p->message + 1, uint8_t(p->message[0])), c.caught ? "Boomerang disk returned!" : "");
    if (!c.caught) P_RemoveMobj(disk);
    P_RemoveMobj(p->mo);
  }
}

TEST_F(ZorvWeaponTest, DiskSlidesOnTheFloorAndRestsAsAnItem) {
  OneRoom();
  leveltime = 100;
  mobj_t* disk = Disk(100, 100, 50);
  disk->z = disk->floorz;
  disk->momx = 4 * FRACUNIT;
  std::vector<fixed_t> speeds;
  for (int i = 0; i < 40 && !(disk->flags & MF_SPECIAL); i++) {
    disk->movedxy = P_AproxDistance(disk->momx, disk->momy);
    A_BoomerangDisk(disk, nullptr);
    speeds.push_back(disk->momx);
  }
  ASSERT_GE(speeds.size(), 3u);
  EXPECT_EQ(speeds[0], 4 * FRACUNIT * 15 / 16);
  EXPECT_EQ(speeds[1], speeds[0] * 15 / 16);
  EXPECT_TRUE(disk->flags & MF_SPECIAL);
  EXPECT_FALSE(disk->flags & MF_NOGRAVITY);
  // It became an item on the first tic it was slower than 1 unit.
  EXPECT_LT(speeds[speeds.size() - 2], FRACUNIT);
  EXPECT_GE(speeds[speeds.size() - 3], FRACUNIT);

  // A young disk keeps flying even when slow, and above the floor it speeds up.
  mobj_t* young = Disk(300, 300, 10);
  young->z = young->floorz + 20 * FRACUNIT;
  young->momx = FRACUNIT / 2;
  young->movedxy = FRACUNIT / 2;
  A_BoomerangDisk(young, nullptr);
  EXPECT_FALSE(young->flags & MF_SPECIAL);
  EXPECT_EQ(young->momx, (FRACUNIT / 2) * 17 / 16);
}

TEST_F(ZorvWeaponTest, DiskBouncesOffAMonsterItCannotHurt) {
  OneRoom();
  leveltime = 100;
  const int32_t monster = MonsterType();
  mobj_t* m = Spawn(monster, 200, 200);
  m->flags4_ex |= MF4_EX_NODISKDAMAGE;
  mobj_t* disk = Disk(180, 200, 10);
  disk->flags4_ex |= MF4_EX_DISKDAMAGE;
  disk->momx = 5 * FRACUNIT;
  EXPECT_FALSE(ZORV_DiskCheckThings(disk));
  EXPECT_NE(disk->momx, 5 * FRACUNIT);
  // Moving away, it passes.
  disk->momx = -5 * FRACUNIT;
  disk->momy = 0;
  EXPECT_TRUE(ZORV_DiskCheckThings(disk));
  EXPECT_EQ(disk->momx, -5 * FRACUNIT);
}

TEST_F(ZorvWeaponTest, FriendlyBlastCharmsEachMonsterOncePerTic) {
  OneRoom();
  const int32_t monster = MonsterType();
  const int32_t blast = NewType(MF_NOGRAVITY);
  // The blast sits on a block-map corner, so one monster lies in the cells
  // of several of its searches.
  const int32_t cx = int32_t((bmaporgx >> FRACBITS) + 2 * 128), cy = int32_t((bmaporgy >> FRACBITS) + 2 * 128);
  mobj_t* near = Spawn(monster, cx + 10, cy);
  mobj_t* far = Spawn(monster, cx + 200, cy);
  mobj_t* friendforever = Spawn(monster, cx - 10, cy);
  friendforever->flags2_ex |= MF2_EX_FRIEND;
  mobj_t* dead = Spawn(monster, cx, cy + 10);
  dead->health = 0;
  mobj_t* thing = Spawn(NewType(MF_SOLID), cx, cy - 10);
  mobj_t* b = Spawn(blast, cx, cy);
  leveltime = 5;
  A_FriendlyExplode(b, nullptr);
  A_FriendlyExplode(b, nullptr);
  EXPECT_EQ(near->friendtics, 350);
  EXPECT_TRUE(near->flags2_ex & MF2_EX_FRIEND);
  EXPECT_EQ(near->friendstamp, 5);
  for (const mobj_t* untouched : {far, friendforever, dead, thing}) EXPECT_EQ(untouched->friendtics, 0);
  EXPECT_FALSE(far->flags2_ex & MF2_EX_FRIEND);
  leveltime = 6;
  A_FriendlyExplode(b, nullptr);
  EXPECT_EQ(near->friendtics, 700);
}

TEST_F(ZorvWeaponTest, KeyCardDoorUsesOnlyStoredLinesOfTheLevel) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  for (int32_t line : {2, -1, 4, 100000}) {
    p->pendingdoorline = line;
    p->pendingdoortype = 7;
    A_DoPendingDoor(p, &p->psprites[ps_weapon]);
    EXPECT_EQ(p->pendingdoorline, 0) << line;
  }
  p->lastweapon = wp_shockgun;
  p->pendingweapon = wp_nochange;
  A_RestoreReadyWeapon(p, &p->psprites[ps_weapon]);
  EXPECT_EQ(p->pendingweapon, wp_shockgun);
}

TEST_F(ZorvWeaponTest, KeyCardRaisesOpensAndReturnsToTheRememberedWeapon) {
  OneRoom();
  player_t* p = SpawnPlayer1();
  // The card: raised by A_RaiseWeapon, the door, lowered by A_LowerWeapon,
  // then back to the remembered weapon.
  weaponinfo_t& card = weaponinfo[wp_redcard];
  weaponinfo_t& gun = weaponinfo[wp_shockgun];
  gun.ammo = am_noammo;
  gun.readystate = Chain({1}, -2, A_WeaponReady);
  gun.upstate = Chain({1}, -2, A_Raise);
  gun.downstate = Chain({1}, -2, A_Lower);
  card.readystate = Chain({1}, -2, A_WeaponReady);
  card.downstate = Chain({1}, -2, A_Lower);
  const int32_t lower = Chain({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, card.readystate, A_LowerWeapon);
  states[lower + 17].action.acp1 = A_RestoreReadyWeapon;
  const int32_t door = Chain({4}, lower, A_DoPendingDoor);
  card.upstate = Chain({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, door, A_RaiseWeapon);
  p->weaponowned[wp_shockgun] = p->weaponowned[wp_redcard] = 1;
  p->readyweapon = wp_shockgun;
  P_SetupPsprites(p);
  ticcmd_t none;
  for (int i = 0; i < 20; i++) Tic(none);
  ASSERT_EQ(p->psprites[ps_weapon].state, &states[gun.readystate]);
  // The door test makes the card pending and stores the door.
  p->pendingweapon = wp_redcard;
  p->pendingdoorline = 1;
  p->pendingdoortype = 3;
  for (int i = 0; i < 20; i++) Tic(none);
  EXPECT_EQ(p->readyweapon, wp_redcard);
  EXPECT_EQ(p->lastweapon, wp_shockgun);
  bool sawtop = false;
  for (int i = 0; i < 60 && p->readyweapon == wp_redcard; i++) {
    Tic(none);
    if (p->psprites[ps_weapon].sy == WEAPONTOP) sawtop = true;
  }
  EXPECT_TRUE(sawtop);
  EXPECT_EQ(p->pendingdoorline, 0);
  for (int i = 0; i < 30; i++) Tic(none);
  EXPECT_EQ(p->readyweapon, wp_shockgun);
  EXPECT_EQ(p->psprites[ps_weapon].state, &states[gun.readystate]);
}

// The disk takes one point from each shootable thing near it that is not
// immune to the disk's own kind of damage.
TEST_F(ZorvWeaponTest, DiskHurtsOnlyWhatItSeesAndIsNotImmuneTo) {
  struct case_t {
    uint32_t diskflags4, monsterflags4;
    int32_t health;
  } const cases[] = {
      {0, 0, 99},
      {MF4_EX_DISKDAMAGE, 0, 99},
      {MF4_EX_DISKDAMAGE, MF4_EX_NODISKDAMAGE, 100},
      {0, MF4_EX_NODISKDAMAGE, 99},  // immune only to a disk that deals disk damage
      {MF4_EX_SHOCKGUNDAMAGE, MF4_EX_NOSHOCKGUNDAMAGE, 100},
  };
  OneRoom();
  leveltime = 100;
  for (const case_t& c : cases) {
    mobj_t* m = Spawn(MonsterType(), 215, 200);
    m->flags4_ex |= c.monsterflags4;
    mobj_t* disk = Disk(185, 200, 10);
    disk->flags4_ex |= c.diskflags4;
    disk->momx = -5 * FRACUNIT;  // moving away: no bounce
    ZORV_DiskCheckThings(disk);
    EXPECT_EQ(m->health, c.health) << c.diskflags4 << " " << c.monsterflags4;
    P_RemoveMobj(disk);
    P_RemoveMobj(m);
  }
}

// A returning disk turns one step toward the player it sees when the player
// lies within an eighth of a turn either side of its course, and keeps its
// speed; farther off it keeps its course.
TEST_F(ZorvWeaponTest, DiskTurnsTowardThePlayerOnlyNearItsCourse) {
  OneRoom();
  player_t* p = SpawnPlayer1(100, 100);
  struct case_t {
    int32_t dx, dy;
    angle_t angle;
  } const cases[] = {
      {100, 20, angle_t(DISKTURN)},        // a little to the left
      {100, -20, angle_t(-DISKTURN)},      // a little to the right, across angle 0
      {0, 200, 0},                         // a quarter turn off
  };
  for (const case_t& c : cases) {
    mobj_t* disk = Disk(100 - c.dx, 100 - c.dy, 50);
    disk->angle = 0;
    disk->momx = 20 * FRACUNIT;
    disk->momy = 0;
    EXPECT_TRUE(ZORV_DiskTurnToPlayer(disk, p->mo));
    EXPECT_EQ(disk->angle, c.angle) << c.dx << "," << c.dy;
    EXPECT_NEAR(std::hypot(double(disk->momx), double(disk->momy)), 20.0 * FRACUNIT, 0.01 * FRACUNIT);
    P_RemoveMobj(disk);
  }
  EXPECT_FALSE(ZORV_DiskTurnToPlayer(Disk(50, 100, 50), nullptr));
}

}  // namespace
