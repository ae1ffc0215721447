/*
 * Checks aiming, hitscan shots, the use key and both kinds of radius damage on small maps. A test
 * builds a level, spawns things, makes one call into the play code and reads the result from
 * globals such as linetarget, from health and states, or from the puffs and blood left behind.
 * Line specials don't run here: recorders take their place and note the line numbers. Tests that
 * loop over cases remove their things, or reset the thinkers, before the next case, so that
 * nothing left over can be hit.
 */
#include <gtest/gtest.h>

#include "mapplay_fixture.h"
#include "play/p_map.h"
#include "play/p_sight.h"
#include "play/p_spec.h"
#include "resources/sounds.h"

using testsupport::MapSector;

namespace {

// Filled by the recorders set in SetUp, which capture nothing and so need storage outside the
// fixture.
std::vector<int32_t> shotlines, usedlines;

class AttackTest : public MapPlayTest {
 protected:
  void SetUp() override {
    MapPlayTest::SetUp();
    shotlines.clear();
    usedlines.clear();
    shootspecialline = [](mobj_t*, line_t* l) { shotlines.push_back(P_LineNumber(l)); };
    usespecialline = [](mobj_t*, line_t* l, int32_t) {
      usedlines.push_back(P_LineNumber(l));
      return true;
    };
    monster = NewType(MF_SOLID | MF_SHOOTABLE);
    mobjinfo[monster].mass = 100;
  }
  void TearDown() override {
    // These hooks and the sky number are globals, so later tests would otherwise go on using the
    // recorders. Flat numbers start at 0, so -1 matches no flat.
    shootspecialline = P_ShootSpecialLine;
    usespecialline = P_UseSpecialLine;
    skyflatnum = -1;
    MapPlayTest::TearDown();
  }
  // Sector 0 west of x = 200, sector 1 (floor, ceiling) from 200 to 220,
  // sector 2 east of it; two-sided lines at 200 and 220 (lines 4 and 5).
  void WallLevel(int32_t floor, int32_t ceiling = 128) {
    level.Sector(0, 128);
    level.Sector(floor, ceiling);
    level.Sector(0, 128);
    level.Room(0, 0, 512, 512, 0);
    level.Line(200, 512, 200, 0, 0, 1);
    level.Line(220, 512, 220, 0, 1, 2);
    level.Region(200, 0, 220, 512, 1);
    level.Region(220, 0, 512, 512, 2);
    level.Build();
  }
  int32_t monster = 0;
};

TEST_F(AttackTest, AimingStopsAtALowWallAboveTheTarget) {
  struct case_t {
    int32_t wall;
    bool found;
  };
  for (const case_t& c : {case_t{80, false}, case_t{20, true}, case_t{0, true}}) {
    // Starts from an empty level, because WallLevel would otherwise add its sectors and lines to
    // those of the previous case.
    level = TestLevel();
    WallLevel(c.wall);
    mobj_t* shooter = Spawn(monster, 100, 256);
    mobj_t* target = Spawn(monster, 300, 256);
    const fixed_t slope = P_AimLineAttack(shooter, 0, 1024 * FRACUNIT);
    EXPECT_EQ(linetarget, c.found ? target : nullptr) << c.wall;
    if (c.found) {
      // A hit returns a slope within the vertical window that the aim leaves in topslope and
      // bottomslope; a miss returns 0.
      EXPECT_LE(slope, topslope);
      EXPECT_GE(slope, bottomslope);
    } else {
      EXPECT_EQ(slope, 0);
    }
    P_InitThinkers();
  }
}

TEST_F(AttackTest, TheAimSkipsTheShooterAndUnaimedThings) {
  WallLevel(0);
  mobj_t* shooter = Spawn(monster, 100, 256);
  // Stands between shooter and target, so it would be picked first if the flag were ignored.
  mobj_t* hidden = Spawn(monster, 150, 256);
  hidden->flags3_ex |= MF3_EX_NOTAUTOAIMED;
  mobj_t* target = Spawn(monster, 300, 256);
  P_AimLineAttack(shooter, 0, 1024 * FRACUNIT);
  EXPECT_EQ(linetarget, target);
  // Nothing stands to the west. linetarget still holds the target from the first aim, so this also
  // shows that each aim resets it.
  P_AimLineAttack(shooter, ANG180, 1024 * FRACUNIT);
  EXPECT_EQ(linetarget, nullptr);
}

TEST_F(AttackTest, SkyWindowPuffs) {
  // The same shot into the lower wall under a window, once with sky
  // ceilings and once without: the sky one rises by the saved draw.
  auto shoot = [&](bool sky, fixed_t slope) -> std::vector<fixed_t> {
    TestLevel l;
    l.Sector(0, 128);
    l.Sector(32, 64);
    l.Room(0, 0, 512, 512, 0);
    l.Line(200, 512, 200, 0, 0, 1);
    l.Region(200, 0, 512, 512, 1);
    l.Build();
    skyflatnum = 7;
    if (sky) sectors[0].ceilingpic = sectors[1].ceilingpic = 7;
    M_ClearRandom();
    mobj_t* shooter = Spawn(monster, 100, 256);
    // Spawning may draw random numbers, so the sequence is rewound again; the shot's own draws
    // then start at rndtable[1] in both variants.
    M_ClearRandom();
    P_LineAttack(shooter, 0, MISSILERANGE, slope, 0);
    std::vector<fixed_t> zs;
    for (mobj_t* p : MobjsOfType(MT_PUFF)) zs.push_back(p->z);
    P_InitThinkers();
    return zs;
  };
  // Above the back ceiling: no puff.
  EXPECT_TRUE(shoot(true, 30000).empty());
  // Slope 30000 is about 0.46, a rise of some 46 units over the 100 to the line. Without sky the
  // wall above the opening takes the puff.
  EXPECT_EQ(shoot(false, 30000).size(), 1u);
  // Below it: a puff at a random height toward the back ceiling.
  const std::vector<fixed_t> plain = shoot(false, -10923);
  // Slope -10923 is about -1/6, a drop of some 17 units, which brings the shot onto the wall below
  // the opening.
  const std::vector<fixed_t> window = shoot(true, -10923);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(window.size(), 1u);
  // The puff's height jitter comes from the first two draws. The shift is done unsigned because
  // the difference can be negative.
  const fixed_t spread = fixed_t(uint32_t(rndtable[1] - rndtable[2]) << 10);
  const fixed_t hitz = plain[0] - spread;
  // Both puffs carry the same jitter, so it cancels and leaves the rise: the first draw, out of
  // 256, times the gap from the hit to the back ceiling at 64. A draw of 128 would lift the puff
  // half way.
  EXPECT_EQ(window[0] - plain[0], fixed_t(int64_t(rndtable[1]) * (64 * FRACUNIT - hitz) / 256));
  EXPECT_GT(window[0], plain[0]);
}

TEST_F(AttackTest, APassedSpecialLineTriggersAndTheShotGoesOn) {
  level.Sector(0, 128);
  level.Sector(0, 128);
  level.Room(0, 0, 512, 512, 0);
  const int32_t special = level.Line(200, 512, 200, 0, 0, 1, ML_TRIGGERSCRIPTS, 46);
  level.Region(200, 0, 512, 512, 1);
  level.Build();
  std::vector<std::string> events;
  // The static pointer lets a lambda without captures reach the local vector.
  static std::vector<std::string>* seen = &events;
  playhooks.eventshootline = [](uint32_t key, int32_t line, int32_t side) {
    seen->push_back(std::to_string(key) + " " + std::to_string(line) + " " + std::to_string(side));
  };
  mobj_t* shooter = Spawn(monster, 100, 256);
  P_LineAttack(shooter, 0, MISSILERANGE, 0, 0);
  EXPECT_EQ(shotlines, std::vector<int32_t>{special});
  // Side 0, since the shooter stands west of the line, on its front.
  EXPECT_EQ(events, std::vector<std::string>{std::to_string(shooter->key) + " " + std::to_string(special) + " 0"});
  const std::vector<mobj_t*> puffs = MobjsOfType(MT_PUFF);
  ASSERT_EQ(puffs.size(), 1u);
  // The line is at 200 and the room ends at 512, so a puff beyond 500 proves that the shot went
  // on.
  EXPECT_GT(puffs[0]->x, 500 * FRACUNIT);  // on the far wall

  events.clear();
  shooter->flags2_ex |= MF2_EX_DONTRUNSCRIPTS;
  P_LineAttack(shooter, 0, MISSILERANGE, 0, 0);
  EXPECT_TRUE(events.empty());
}

TEST_F(AttackTest, HitscanBleedsAndHurts) {
  WallLevel(0);
  // Without a pain chance, the hit can't send the target into its pain state.
  mobjinfo[monster].painchance = 0;
  mobj_t* shooter = Spawn(monster, 100, 256);
  mobj_t* target = Spawn(monster, 300, 256);
  P_LineAttack(shooter, 0, MISSILERANGE, 0, 10);
  EXPECT_EQ(target->health, 90);
  const std::vector<mobj_t*> blood = MobjsOfType(MT_BLOOD);
  ASSERT_EQ(blood.size(), 1u);
  EXPECT_EQ(blood[0]->state, &states[S_BLOOD2]);
  EXPECT_TRUE(MobjsOfType(MT_PUFF).empty());

  // Without blood the hit leaves a puff instead, but the damage still counts: 90 becomes 80.
  target->flags |= MF_NOBLOOD;
  P_LineAttack(shooter, 0, MISSILERANGE, 0, 10);
  EXPECT_EQ(MobjsOfType(MT_PUFF).size(), 1u);
  EXPECT_EQ(target->health, 80);
}

TEST_F(AttackTest, UseRangesForLinesAndThings) {
  struct case_t {
    int32_t wallx;
    bool used;
  };
  // The trace's cosine is just below 1: a line 63 units away is reached, one
  // 65 units away is not.
  for (const case_t& c : {case_t{163, true}, case_t{140, true}, case_t{165, false}}) {
    TestLevel l;
    l.Sector(0, 128);
    l.Line(0, 0, 0, 512, 0);
    l.Line(0, 512, c.wallx, 512, 0);
    // The one wall with a special, and one-sided; its distance from the player at x = 100 is what
    // the cases vary.
    const int32_t sw = l.Line(c.wallx, 512, c.wallx, 0, 0, -1, 0, 11);
    l.Line(c.wallx, 0, 0, 0, 0);
    l.Region(0, 0, c.wallx, 512, 0);
    l.Build();
    PlayerBody(100, 256);
    P_UseLines(&players[0]);
    EXPECT_EQ(usedlines, c.used ? std::vector<int32_t>{sw} : std::vector<int32_t>{}) << c.wallx;
    usedlines.clear();
    P_InitThinkers();
  }
}

TEST_F(AttackTest, InteractiveThingsAnswerAt96UnitsEvenBehindAWall) {
  const int32_t interact = Chain({5});
  mobjinfo[monster].interactstate = interact;
  struct case_t {
    int32_t x;
    bool wall;
    bool answers;
  };
  // Things meet the trace at their middle.
  const case_t cases[] = {{195, false, true}, {197, false, false}, {190, true, true}};
  for (const case_t& c : cases) {
    TestLevel l;
    l.Sector(0, 128);
    l.Room(0, 0, 512, 512, 0);
    if (c.wall) l.Line(150, 0, 150, 512, 0);
    l.Build();
    mobj_t* user = PlayerBody(100, 256);
    mobj_t* thing = Spawn(monster, c.x, 256);
    thing->flags2_ex |= MF2_EX_INTERACTIVE;
    P_UseLines(&players[0]);
    EXPECT_EQ(thing->state == &states[interact], c.answers) << c.x;
    // Answering also makes the user the thing's target; without an answer neither changes.
    EXPECT_EQ(thing->target == user, c.answers);
    P_InitThinkers();
  }
}

TEST_F(AttackTest, UsingAPlainWallSaysNo) {
  level.Sector(0, 128);
  level.Room(0, 0, 150, 512, 0);
  level.Build();
  mobj_t* user = PlayerBody(100, 256);
  // Drops calls recorded while the level was set up, so the list holds just what the use caused.
  hookcalls.clear();
  P_UseLines(&players[0]);
  EXPECT_EQ(CallsStartingWith("sound"),
            std::vector<std::string>{"sound " + std::to_string(user->key) + " " + std::to_string(sfx_noway)});
}

TEST_F(AttackTest, RadiusDamageFallsOffFromTheEdge) {
  OneRoom();
  mobjinfo[monster].painchance = 0;
  struct case_t {
    int32_t x;
    int32_t lost;
  };
  // The monster's radius is 16: 44 units from the centre is 28 from it.
  const case_t cases[] = {{244, 100}, {200, 128}, {210, 128}, {343, 1}, {344, 0}};
  const int32_t spottype = NewType(0);
  for (const case_t& c : cases) {
    mobj_t* spot = Spawn(spottype, 200, 200);
    mobj_t* target = Spawn(monster, c.x, 200);
    // More than the strongest blast, so the target survives and the loss can be read exactly.
    target->health = 1000;
    P_RadiusAttack(spot, nullptr, 128);
    EXPECT_EQ(1000 - target->health, c.lost) << c.x;
    P_RemoveMobj(spot);
    P_RemoveMobj(target);
  }
}

TEST_F(AttackTest, RadiusDamageSkipsBossesAndTheSourcesSpecies) {
  OneRoom();
  mobjinfo[monster].hektednum = 3001;
  const int32_t othertype = NewType(MF_SOLID | MF_SHOOTABLE);
  mobjinfo[othertype].mass = 100;
  mobj_t* spot = Spawn(NewType(0), 200, 200);
  // The four candidates stand 20 units from the spot, one on each side, so distance can't explain
  // who is spared. The source, 100 units off on both axes, is out of reach of 64.
  mobj_t* boss = Spawn(monster, 220, 200);
  boss->flags_ex |= MF_EX_BOSS;
  mobj_t* immune = Spawn(monster, 180, 200);
  immune->flags_ex |= MF_EX_NORADIUSDMG;
  mobj_t* source = Spawn(monster, 300, 300);
  source->flags_ex |= MF_EX_DONTHURTSPECIES;
  mobj_t* kin = Spawn(monster, 200, 220);
  mobj_t* other = Spawn(othertype, 200, 180);
  P_RadiusAttack(spot, source, 64);
  EXPECT_EQ(boss->health, 100);
  EXPECT_EQ(immune->health, 100);
  EXPECT_EQ(kin->health, 100);
  EXPECT_LT(other->health, 100);
}

TEST_F(AttackTest, NoRadiusDamageThroughAWall) {
  MapSector closed;
  closed.ceiling = 0;
  LoadMap(testsupport::Corridor({MapSector{}, closed, MapSector{}}, 64));
  const int32_t spottype = NewType(0);
  mobj_t* spot = Spawn(spottype, 32, 32);
  // Its edge is 128 - 16 = 112 units away, well inside the 200, so the closed middle sector alone
  // can spare it. The near one shows that the blast works.
  mobj_t* behind = Spawn(monster, 160, 32);
  mobj_t* near = Spawn(monster, 40, 32);
  P_RadiusAttack(spot, nullptr, 200);
  EXPECT_EQ(behind->health, 100);
  EXPECT_LT(near->health, 100);
}

TEST_F(AttackTest, PlayerRadiusDamageIsLinearAndAtLeastOne) {
  OneRoom();
  struct case_t {
    int32_t x;
    int32_t lost;
  };
  // Player radius 16: x = 200 is the centre, 216 + 99 the last unit inside.
  const case_t cases[] = {{200, 50}, {266, 25}, {315, 1}, {316, 0}};
  const int32_t spottype = NewType(0);
  for (const case_t& c : cases) {
    mobj_t* spot = Spawn(spottype, 200, 200);
    mobj_t* body = PlayerBody(c.x, 200);
    // Health is held both in the body and in the player, so the two are set together.
    body->health = players[0].health = 100;
    // Well inside the blast, yet unhurt, because this attack affects players and not monsters.
    mobj_t* bystander = Spawn(monster, 200, 210);
    P_RadiusAttackPlayer(spot, nullptr, 50, 100);
    EXPECT_EQ(100 - body->health, c.lost) << c.x;
    EXPECT_EQ(bystander->health, 100);
    P_InitThinkers();
  }
}

}  // namespace
