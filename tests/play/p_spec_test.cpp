/*
 * Checks line and sector specials on small generated maps: crossing, using and shooting lines,
 * standing in special sectors, the set-up at level start, and the searches over neighbours and
 * tags. A typical test builds a map, starts the level, calls one play function and compares
 * movers, specials, health or recorded hook calls with a table. Inputs such as leveltime,
 * deathmatch and compatibilitymode are globals, so they are set before the call that reads them,
 * and some are put back afterwards. Several searches depend on the order of a sector's lines,
 * which the chosen layouts fix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Base/m_argv.h"
#include "Base/m_rnd.h"
#include "mover_fixture.h"
#include "play/p_inter.h"
#include "play/p_lights.h"
#include "resources/sounds.h"
#include "support/random.h"

namespace {

using testsupport::CellMap;
using testsupport::Corridor;

// A corridor whose middle section (1) is a closed door tagged 3, and the
// join between sections 0 and 1 carrying the special and tag (its front is
// the door, its back section 0).
class DispatchTest : public MoverTest {
 protected:

  // Edits the join in the map data and only then starts the level, so the special, tag and flags
  // are present at load time. The flags are or-ed in, so a case adds bits without dropping those
  // the corridor gave the join. The returned index is also kept in join for later lookups in
  // lines.
  int Setup(int16_t special, int16_t tag = 3, int16_t flags = 0) {
    auto map = Corridor({Section(0, 132), Section(0, 0, 3), Section(0, 132)});
    join = map.joinLine(0, 0, true);
    map.lines[size_t(join)].special = special;
    map.lines[size_t(join)].tag = tag;
    map.lines[size_t(join)].flags = int16_t(map.lines[size_t(join)].flags | flags);
    Start(map);
    return join;
  }
  // The body stands at (64, 64), inside section 0 and so on the back side of the join. The missile
  // argument counts only when player is false, because the player is returned first. Call this
  // after Setup, since the body has to belong to the level just started.
  mobj_t* Thing(bool player, bool missile = false) {
    if (player) return PlayerBody(64, 64);
    mobj_t* mo = Monster(64, 64);
    if (missile) mo->flags |= MF_MISSILE;
    return mo;
  }
  int join = -1;
};

TEST_F(DispatchTest, CrossingLines) {
  struct Case {
    const char* name;
    int16_t special;
    bool player, missile;
    bool opens;                     // the door sector got a mover
    int16_t specialafter;
    std::vector<std::string> game;   // exits
  };
  const Case cases[] = {
      {"W1 door by a player", 2, true, false, true, 0, {}},
      {"W1 door refused to a monster", 2, false, false, false, 2, {}},
      {"W1 monster door", 4, false, false, true, 0, {}},
      {"a missile opens nothing", 4, false, true, false, 4, {}},
      {"WR door keeps its special", 90, true, false, true, 90, {}},
      {"W1 light always clears", 12, true, false, false, 0, {}},
      {"W1 teleport clears only on success", 39, true, false, false, 39, {}},
      {"monster-only teleport ignores players", 125, true, false, false, 125, {}},
      {"monster-only teleport", 125, false, false, false, 125, {}},
      {"glass for missiles", 121, false, true, false, 0, {}},
      {"glass not for players", 121, true, false, false, 121, {}},
      {"exit", 52, true, false, false, 52, {"exit"}},
      {"secret exit", 124, true, false, false, 124, {"secretexit"}},
      {"exit refused to a monster", 52, false, false, false, 52, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new level per case is needed because a crossing can clear the special and leave a mover in
    // the door sector, and either would change the outcome of the next case.
    Setup(c.special);
    mobj_t* mo = Thing(c.player, c.missile);
    P_CrossSpecialLine(join, 0, mo);
    EXPECT_EQ(sectors[1].ceilingdata != nullptr, c.opens);
    EXPECT_EQ(lines[join].special, c.specialafter);
    std::vector<std::string> exits;
    // Searching for "exit" also matches "secretexit", so the comparison catches the wrong kind of
    // exit and a repeated one, while other hook calls are left out.
    for (const std::string& h : hookcalls)
      if (h.find("exit") != std::string::npos) exits.push_back(h);
    EXPECT_EQ(exits, c.game);
  }
}

// A W1 line whose action finds every tagged sector busy stays special; a
// tag of 0 works only for the specials that need none.
TEST_F(DispatchTest, OnceLinesClearOnlyOnSuccessAndTagZero) {
  Setup(2);
  mobj_t* pmo = Thing(true);
  // The mover is started directly and not through the join, so the special is still 2 when the
  // player crosses. With a free door the same crossing clears it to 0, as the first case of
  // CrossingLines shows.
  P_DoCeiling(Line(0, 3), raiseToHighest);  // the door sector is busy
  P_CrossSpecialLine(join, 0, pmo);
  EXPECT_EQ(lines[join].special, 2);

  // Tag 0 on a door line: refused outright.
  Setup(2, 0);
  // Makes sure tag 0 has a sector it could match, so the refusal can't be explained by an empty
  // search. The loop below then looks at all sectors, because a wrong match could start a mover
  // outside the door.
  sectors[0].tag = 0;
  P_CrossSpecialLine(join, 0, Thing(true));
  EXPECT_EQ(lines[join].special, 2);
  for (int32_t s = 0; s < numsectors; s++) EXPECT_EQ(sectors[s].ceilingdata, nullptr);
}

TEST_F(DispatchTest, UsingLines) {
  struct Case {
    const char* name;
    int16_t special;
    int16_t flags;
    bool player;
    int32_t side;
    bool result;
    bool opens;
    int16_t specialafter;
    std::vector<std::string> game;
  };
  // The returned result is separate from what happens: 124 from side 1 returns true with no mover
  // and no exit, and so does 2900, while 42 from the same side returns false. Success on a
  // once-only special shows as 0 afterwards (103), whereas a repeatable one keeps its number (61).
  const Case cases[] = {
      {"SR door from the back is refused", 42, 0, true, 1, false, false, 42, {}},
      {"124 from the back starts nothing", 124, 0, true, 1, true, false, 124, {}},
      {"S1 door", 103, 0, true, 0, true, true, 0, {}},
      {"SR door", 61, 0, true, 0, true, true, 61, {}},
      {"S1 refused to monsters", 103, 0, false, 0, false, false, 103, {}},
      {"monster on a secret line", 1, 0x20, false, 0, false, false, 1, {}},
      {"exit switch always", 11, 0, true, 0, true, false, 0, {"exit"}},
      {"secret exit switch", 270, 0, true, 0, true, false, 0, {"secretexit"}},
      {"a number outside every table", 2900, 0, true, 0, true, false, 2900, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup(c.special, 3, c.flags);
    EXPECT_EQ(P_UseSpecialLine(Thing(c.player), &lines[join], c.side), c.result);
    EXPECT_EQ(sectors[1].ceilingdata != nullptr, c.opens);
    EXPECT_EQ(lines[join].special, c.specialafter);
    std::vector<std::string> exits;
    for (const std::string& h : hookcalls)
      if (h.find("exit") != std::string::npos) exits.push_back(h);
    EXPECT_EQ(exits, c.game);
  }
  // An S1 switch whose action finds nothing to do keeps its special.
  Setup(103);
  // Occupies the door sector first, so the switch has nothing to start. The table above shows 103
  // going to 0 when the door is free, which makes the busy sector the only difference.
  P_DoCeiling(Line(0, 3), raiseToHighest);
  P_UseSpecialLine(Thing(true), &lines[join], 0);
  EXPECT_EQ(lines[join].special, 103);
}

TEST_F(DispatchTest, ShootingLines) {
  struct Case {
    const char* name;
    int16_t special;
    bool player;
    bool busy;  // the door sector already has a ceiling mover
    bool opens;
    int16_t specialafter;
    size_t buttons;
  };
  // Opens looks at ceilingdata alone, so the floor special 24 has false there even when it works;
  // its success shows in the special dropping to 0. The fourth case keeps the door busy and still
  // expects a button, because the texture change of 46 doesn't depend on the door starting.
  const Case cases[] = {
      {"G1 floor by a player", 24, true, false, false, 0, 0},
      {"G1 refused to a monster", 24, false, false, false, 24, 0},
      {"GR door by a monster", 46, false, false, true, 46, 1},
      {"GR door changes its switch even when nothing opens", 46, true, true, false, 46, 1},
      {"G1 exit", 197, true, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = Corridor({Section(0, 132), Section(0, 0, 3), Section(0, 132)});
    join = map.joinLine(0, 0, true);
    map.lines[size_t(join)].special = c.special;
    map.lines[size_t(join)].tag = 3;
    // The front top texture is the switch that the shot flips. The back side carries the other
    // name of the pair so that both textures exist in the map, since a pair with an unknown name
    // is dropped from the switch list.
    map.sides[map.lines[size_t(join)].front].top = "SW1NORM";
    map.sides[map.lines[size_t(join)].back].bottom = "SW2NORM";
    Start(map);
    // Has to follow Start, because the list is built from texture numbers that belong to the
    // loaded map.
    P_InitSwitchList();
    if (c.busy) P_DoCeiling(Line(0, 3), raiseToHighest);
    // A busy door already has a mover here, so a test for non-null would count it as opened.
    // Comparing with the earlier pointer reports only a mover started by the shot.
    void* before = sectors[1].ceilingdata;
    P_ShootSpecialLine(Thing(c.player), &lines[join]);
    EXPECT_EQ(sectors[1].ceilingdata != before, c.opens);
    EXPECT_EQ(lines[join].special, c.specialafter);
    // A slot with a non-zero btimer is a button waiting to flip back. Only the repeatable special
    // 46 leaves one; the once-only 24 and 197 have no texture to restore later.
    EXPECT_EQ(size_t(std::count_if(buttonlist.begin(), buttonlist.end(), [](const button_t& b) { return b.btimer; })),
              c.buttons);
  }
}

// A generalized lift shot with tag 0 starts lifts in every sector tagged 0.
TEST_F(DispatchTest, ShotGeneralizedLiftWithTagZero) {
  const int16_t lift = int16_t(GenLiftBase | 4);  // gun once, target 0
  Setup(lift, 0);
  // Puts section 1 above the floors at 0 on both sides, so it has lower ground beside it and its
  // tag 3 is what keeps it still.
  sectors[1].floorheight = 64 * FRACUNIT;
  P_ShootSpecialLine(Thing(true), &lines[join]);
  EXPECT_NE(sectors[0].floordata, nullptr);
  EXPECT_NE(sectors[2].floordata, nullptr);
  EXPECT_EQ(sectors[1].floordata, nullptr) << "tagged 3";
}

// --- sector specials -------------------------------------------------------------------

TEST_F(MoverTest, PlayersInSpecialSectors) {
  struct Case {
    const char* name;
    int16_t special;
    bool suit;
    int32_t above;  // player height above the floor
    int32_t leveltime;
    int32_t random;  // next P_Random (or P_Random2 for class 3), -1 none
    int32_t damage;
    int16_t specialafter;
    int32_t secrets;
  };
  // Damage falls on tics where leveltime is a multiple of 32: 64 hurts and 65 doesn't. A worn suit
  // fails on a draw below 5, so 4 costs 20 health and 200 costs none. For secrets, 0x300 loses the
  // 0x200 bit and keeps 0x100 with its 10 damage, while 0x205 would leave only the plain type 5
  // and is cleared to 0.
  const Case cases[] = {
      {"20 on the 32nd tic", 16, false, 0, 64, -1, 20, 16, 0},
      {"not between", 16, false, 0, 65, -1, 0, 16, 0},
      {"not in the air", 16, false, 8, 64, -1, 0, 16, 0},
      {"suit fails below 5", 4, true, 0, 32, 4, 20, 4, 0},
      {"suit holds from 5", 4, true, 0, 32, 200, 0, 4, 0},
      {"special 5 and the suit", 5, true, 0, 32, -1, 0, 5, 0},
      {"special 5", 5, false, 0, 32, -1, 10, 5, 0},
      {"special 7", 7, false, 0, 32, -1, 5, 7, 0},
      {"secret anywhere", 9, false, 30, 3, -1, 0, 0, 1},
      {"class 1", 0x80, false, 0, 32, -1, 5, 0x80, 0},
      {"class 2 with the suit", 0x100, true, 0, 32, -1, 0, 0x100, 0},
      {"class 3 suit fails", 0x180, true, 0, 32, 2, 20, 0x180, 0},
      {"class 3 suit holds", 0x180, true, 0, 32, 200, 0, 0x180, 0},
      {"generalized secret keeps the damage", 0x200 | 0x100, false, 0, 32, -1, 10, 0x100, 1},
      {"generalized secret alone clears to 0", 0x200 | 5, false, 0, 1, -1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Corridor({Section(0, 200)}));
    sectors[0].special = c.special;
    mobj_t* pmo = PlayerBody(64, 64);
    // Lifts the body while the floor height passed to the function stays the same. That is how a
    // case puts the player in the air: 8 units up avoids the damage, but a secret still counts at
    // 30.
    pmo->z += c.above * FRACUNIT;
    player_t* p = &players[0];
    p->powers[pw_ironfeet] = c.suit ? 100 : 0;
    leveltime = c.leveltime;
    if (c.random >= 0) {
      // Class 3 draws from the second generator, so its value has to be lined up there. The
      // assertion stops the test if the wanted value can't be arranged, as the expected damage
      // would then mean nothing.
      if (c.special == 0x180)
        ASSERT_TRUE(NextRandom2(c.random));
      else
        ASSERT_TRUE(NextRandom(c.random));
    }
    // Read after the generators are lined up, so any later difference comes from draws made by the
    // sector code itself. The check at the end uses this to show that a suit draws a number only
    // in the sectors where it can fail.
    const int32_t index = prndindex, index2 = prndindex2;
    const int32_t health = pmo->health;
    P_PlayerInSpecialSector(p, &sectors[0], sectors[0].floorheight);
    EXPECT_EQ(health - pmo->health, c.damage);
    EXPECT_EQ(sectors[0].special, c.specialafter);
    EXPECT_EQ(p->secretcount, c.secrets);
    if (c.secrets) {
      EXPECT_EQ(P_PlayerMessage(p), "You found a secret area.");
    }
    // The suit tests draw only when the suit is worn (damage draws too).
    if (!c.damage) {
      EXPECT_EQ(prndindex != index || prndindex2 != index2, c.random >= 0);
    }
  }
}

TEST_F(MoverTest, ExitSectorHurtsAndEndsTheLevel) {
  Start(Corridor({Section(0, 200, 0, 11)}));
  mobj_t* pmo = PlayerBody(64, 64);
  players[0].cheats = 2;  // god mode goes
  // Tic 0 is a damage tic, so the player drops from 100 to 80. That is still above the
  // level-ending threshold, and no exit may be recorded yet.
  leveltime = 0;
  P_PlayerInSpecialSector(&players[0], &sectors[0], 0);
  EXPECT_EQ(players[0].cheats & 2u, 0u);
  EXPECT_EQ(pmo->health, 80);
  EXPECT_TRUE(CallsStartingWith("exit").empty());
  // Both copies of the health are lowered together to keep body and player in step. Tic 1 deals no
  // damage, so the exit must come from the low health alone and not from a fresh hit.
  pmo->health = players[0].health = 10;
  leveltime = 1;
  P_PlayerInSpecialSector(&players[0], &sectors[0], 0);
  EXPECT_EQ(CallsStartingWith("exit").size(), 1u);
}

// -timer N and -avg in deathmatch; nothing outside deathmatch.
TEST_F(MoverTest, LevelTimer) {
  struct Case {
    std::vector<std::string> args;
    int32_t dm;
    bool on;
    int32_t count;
  };
  // Counts are in tics at 35 a second: 2 minutes give 2 * 60 * 35 = 4200, and -avg stands for 20
  // minutes, 42000. When both are given, -timer wins even though it comes second, giving 2100.
  const Case cases[] = {
      {{"-timer", "2"}, 1, true, 4200},
      {{"-avg"}, 1, true, 42000},
      {{"-avg", "-timer", "1"}, 2, true, 2100},
      {{"-timer", "2"}, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Arguments and deathmatch must be in place before Start, because the timer is set up while
    // the level starts.
    Args(c.args);
    deathmatch = c.dm;
    Start(Corridor({Section(0, 200)}));
    EXPECT_EQ(levelTimer, c.on);
    EXPECT_EQ(levelTimeCount, c.count);
  }
  // -timer 2: the level ends on the 4200th tic.
  Args({"-timer", "2"});
  deathmatch = 1;
  Start(Corridor({Section(0, 200)}));
  Run(4199);
  EXPECT_TRUE(CallsStartingWith("exit").empty());
  Run(1);
  EXPECT_EQ(CallsStartingWith("exit").size(), 1u);
  // Runs past the end to show that the exit is requested once and not again on each tic after the
  // count has run out.
  Run(100);
  EXPECT_EQ(CallsStartingWith("exit").size(), 1u);
  // These are globals that outlive the test; left as they are, a later test would start its level
  // with a timer.
  deathmatch = 0;
  M_ResetArgvForTesting();
  myargc = 0;
}

// Level start: secrets counted, specials handed to the light effects and
// doors, type 4 given damage class 3, line set-ups on tagged sectors.
TEST_F(MoverTest, SpawnSpecialsAtLevelStart) {
  // The expected 2 comes from sections 0 (type 9) and 1 (the 0x200 bit), so the count has to begin
  // at zero whatever earlier tests left in it.
  totalsecret = 0;
  auto map = Corridor({Section(0, 200, 0, 9), Section(0, 200, 0, 0x200 | 1), Section(0, 200, 0, 4),
                       Section(0, 200, 0, 13), Section(0, 200, 5, 14), Section(0, 200, 5), Section(0, 200)});
  const int l213 = map.joinLine(5, 0, true);  // front: section 6
  map.lines[size_t(l213)].special = 293;
  map.lines[size_t(l213)].tag = 5;
  LoadMap(map);
  P_SpawnSpecials();
  EXPECT_EQ(totalsecret, 2);
  // The light spawners clear the type; type 4 keeps its damage class 3.
  EXPECT_EQ(sectors[1].special, 0x200);
  EXPECT_EQ(sectors[2].special, 0x180);
  std::vector<std::string> lights;
  // The thinker list is a ring closed by thinkercap, so the walk ends on returning to it. The
  // labels come out in the order the effects were spawned, which is sector order here, and the
  // comparison below relies on that.
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    // The function pointer tells which effect a thinker belongs to, so it must be compared before
    // the cast. The cast itself needs the thinker to sit at the start of the effect's struct.
    if (t->function == T_LightFlash) lights.push_back("flash " + std::to_string(P_SectorNumber(reinterpret_cast<lightflash_t*>(t)->sector)));
    if (t->function == T_StrobeFlash) {
      const strobe_t* st = reinterpret_cast<strobe_t*>(t);
      lights.push_back("strobe " + std::to_string(P_SectorNumber(st->sector)) + " " + std::to_string(st->darktime));
      if (st->sector == &sectors[3]) {
        EXPECT_EQ(st->count, 1) << "in sync";
      }
    }
  }
  EXPECT_EQ(lights, (std::vector<std::string>{"flash 1", "strobe 2 15", "strobe 3 15"}));
  EXPECT_EQ(sectors[4].heightsec, 6) << "293 on a sector of special 14";
  EXPECT_EQ(sectors[5].heightsec, -1) << "not on one without";
}

TEST_F(MoverTest, LineSetupsOfTaggedSectors) {
  struct Case {
    int16_t special;
    std::function<bool(const sector_t&, int)> check;
  };
  const Case cases[] = {
      {213, [](const sector_t& s, int) { return s.floorlightsec == 1; }},
      {242, [](const sector_t& s, int) { return s.heightsec == 1; }},
      {261, [](const sector_t& s, int) { return s.ceilinglightsec == 1; }},
      {271, [](const sector_t& s, int l) { return s.sky == int32_t(0x80000000u | uint32_t(l)); }},
      {279, [](const sector_t& s, int) { return s.flags & SF_RIPPLEFLOOR; }},
      {280, [](const sector_t& s, int) { return s.flags & SF_RIPPLECEILING; }},
      {282, [](const sector_t& s, int) { return s.flags2 & 1; }},
      {283, [](const sector_t& s, int) { return s.flags2 & 2; }},
      {284, [](const sector_t& s, int) { return s.floorangle == P_PointToAngle(0, 128 * FRACUNIT) && s.flooranglex == 128 * FRACUNIT; }},
      {285, [](const sector_t& s, int) { return s.ceilingangle == P_PointToAngle(0, 128 * FRACUNIT) && s.ceilinganglex == 128 * FRACUNIT; }},
      {291, [](const sector_t& s, int) { return s.floor_yoffs == 128 * FRACUNIT && s.floor_xoffs == 0; }},
      {292, [](const sector_t& s, int) { return s.ceiling_yoffs == 128 * FRACUNIT; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.special);
    // Section 0 is the tagged target and section 1 lies on the front of the line, so checks for a
    // section number expect 1. The line runs straight up for 128 units, which gives the angle and
    // offset checks their (0, 128).
    auto map = Corridor({Section(0, 200, 6), Section(0, 200)});
    const int l = map.joinLine(0, 0, true);  // (128,0) -> (128,128), front: section 1
    map.lines[size_t(l)].special = c.special;
    map.lines[size_t(l)].tag = 6;
    LoadMap(map);
    P_SpawnSpecials();
    EXPECT_TRUE(c.check(sectors[0], l));
    // The same check must fail on the untagged section. This also proves that the check doesn't
    // pass on a sector's starting values.
    EXPECT_FALSE(c.check(sectors[1], l)) << "untagged";
  }
}

// Walls of the scrolling specials move their front sides each tic; the
// 1025th is not listed.
TEST_F(MoverTest, ScrollingWalls) {
  auto map = CellMap(1026, 1, 16, {Section(0, 200)}, [](int, int) { return 0; });
  std::vector<int> walls;
  // One-sided lines are recognised by the missing back side, 0xFFFF. The loop stops at 1025 walls,
  // one more than the scroller list takes, so the last of them, walls[1024], must still be at
  // offset 0 after three tics.
  for (size_t i = 0; i < map.lines.size() && walls.size() < 1025; i++)
    if (map.lines[i].back == 0xFFFF) {
      map.lines[i].special = walls.empty() ? 274 : 48;
      walls.push_back(int(i));
    }
  ASSERT_EQ(walls.size(), 1025u);
  Start(map);
  Run(3);
  EXPECT_EQ(sides[lines[walls[0]].sidenum[0]].textureoffset, 3 * FRACUNIT);
  EXPECT_EQ(sides[lines[walls[1]].sidenum[0]].rowoffset, -3 * FRACUNIT);
  EXPECT_EQ(sides[lines[walls[1024]].sidenum[0]].rowoffset, 0);
}

// --- searches ---------------------------------------------------------------------------------

// A sector with 70 neighbours above its floor: the next higher floor comes
// from the first 64 (20 in compatibility mode), with one warning.
TEST_F(MoverTest, NextHighestFloorCollectsAtMostSixtyFour) {
  // Neighbour floors run downwards from 100 to 31, so the answer reveals how many were collected.
  // The lowest of the first 64 is 100 - 63 = 37, and of the first 20 it is 100 - 19 = 81; without
  // a limit it would be 31.
  std::vector<testsupport::MapSector> secs{Section(0, 200)};
  for (int i = 0; i < 70; i++) secs.push_back(Section(int16_t(100 - i), 200));
  auto map = CellMap(70, 2, 16, secs, [](int c, int r) { return r == 0 ? 0 : c + 1; });
  Start(map);
  // Empties the captured output so that the text read after the search holds only its own warning.
  Output();
  EXPECT_EQ(P_FindNextHighestFloor(&sectors[0], 0) >> FRACBITS, 100 - 63);
  std::string out = Output();
  EXPECT_NE(out.find("P_FindNextHighestFloor(): Sector with more than 64 adjoining sectors."), std::string::npos);
  EXPECT_EQ(out.find("adjoining", out.find("adjoining") + 1), std::string::npos) << "one warning";
  compatibilitymode = true;
  EXPECT_EQ(P_FindNextHighestFloor(&sectors[0], 0) >> FRACBITS, 100 - 19);
  EXPECT_NE(Output().find("more than 20 adjoining"), std::string::npos);
  compatibilitymode = false;
  // Below the limit: no warning.
  EXPECT_EQ(P_FindNextHighestFloor(&sectors[0], 95 * FRACUNIT) >> FRACBITS, 96);
  EXPECT_EQ(Output().find("adjoining"), std::string::npos);
}

// Start values, and the next-height searches that look for their first
// candidate on all lines but the last.
TEST_F(MoverTest, NeighbourSearches) {
  // Alone: the start values.
  Start(Corridor({Section(16, 100)}));
  sector_t* s = &sectors[0];
  EXPECT_EQ(P_FindLowestFloorSurrounding(s), 16 * FRACUNIT);
  EXPECT_EQ(P_FindHighestFloorSurrounding(s), -32000 * FRACUNIT);
  EXPECT_EQ(P_FindLowestCeilingSurrounding(s), 32000 * FRACUNIT);
  EXPECT_EQ(P_FindHighestCeilingSurrounding(s), -32000 * FRACUNIT);
  EXPECT_EQ(P_FindMinSurroundingLight(s, 200), 200);
  EXPECT_EQ(P_ShortestLowerTextureAround(0), 32000 * FRACUNIT);

  // The middle of three: its last line is the join with section 2.
  Start(Corridor({Section(0, 60), Section(16, 100), Section(8, 90)}));
  s = &sectors[1];
  // The expectations below depend on which neighbour sits on the last line, so the test stops here
  // if the layout ever changes that.
  ASSERT_EQ(P_GetNextSector(s->lines[s->linecount - 1], s), &sectors[2]);
  EXPECT_EQ(P_FindNextLowestFloor(s, 16 * FRACUNIT), 8 * FRACUNIT) << "found on 0, closer one on the last";
  EXPECT_EQ(P_FindNextLowestFloor(s, 4 * FRACUNIT), 0) << "section 0's floor; section 2's is above";
  sectors[0].floorheight = 40 * FRACUNIT;
  // With section 0 raised to 40, only the 8 of section 2 lies below 16. It sits on the last line,
  // where no first candidate is looked for, so the search hands back the height it was given. In
  // the first call section 0 supplied a candidate, and the last line could then improve on it.
  EXPECT_EQ(P_FindNextLowestFloor(s, 16 * FRACUNIT), 16 * FRACUNIT) << "the only candidate is on the last line";
  EXPECT_EQ(P_FindNextHighestCeiling(s, 70 * FRACUNIT), 70 * FRACUNIT) << "section 2 (90) is on the last line";
  EXPECT_EQ(P_FindNextLowestCeiling(s, 100 * FRACUNIT), 90 * FRACUNIT);
  EXPECT_EQ(P_FindNextHighestFloor(s, 16 * FRACUNIT), 40 * FRACUNIT) << "this one looks at every line";
  EXPECT_EQ(P_FindModelFloorSector(8 * FRACUNIT, 1), 2);
  EXPECT_EQ(P_FindModelCeilingSector(60 * FRACUNIT, 1), 0);
  EXPECT_EQ(P_FindModelCeilingSector(61 * FRACUNIT, 1), -1);
}

// The tag index gives what the walk of the arrays gives, also after a tag
// changes.
TEST_F(MoverTest, TagIndexMatchesTheLinearSearch) {
  std::mt19937 rng(7);
  std::vector<testsupport::MapSector> secs;
  // The unsigned remainder 0 to 5 minus 1 becomes -1 to 4 once cast to int16_t. The fixed seed
  // gives the same tags on each run, so a failure can be repeated.
  for (int i = 0; i < 200; i++) secs.push_back(Section(0, 100, int16_t(rng() % 6 - 1)));
  auto map = Corridor(secs, 16);
  for (auto& l : map.lines) l.tag = int16_t(rng() % 6 - 1);
  Start(map);
  // Collects all sectors and lines for a tag through the public searches. Both start from -1 and
  // go on from the last index found; the line search moves that index itself through the pointer.
  // Only the probe's tag is filled in, as the searches go by tag.
  auto walk = [](int16_t tag) {
    line_t probe;
    probe.tag = tag;
    std::vector<int32_t> secsfound, linesfound;
    for (int32_t s = -1; (s = P_FindSectorFromLineTag(&probe, s)) >= 0;) secsfound.push_back(s);
    for (int32_t l = -1; P_FindNextTaggedLine(&probe, &l) >= 0;) linesfound.push_back(l);
    return std::make_pair(secsfound, linesfound);
  };
  for (int round = 0; round < 2; round++) {
    // The range reaches past the tags handed out, so -2, 5 and 6 also compare the two methods on
    // tags that match nothing.
    for (int16_t tag = -2; tag <= 6; tag++) {
      SCOPED_TRACE(tag);
      usetagindex = true;
      const auto indexed = walk(tag);
      usetagindex = false;
      const auto linear = walk(tag);
      EXPECT_EQ(indexed, linear);
      if (tag == 0) {
        EXPECT_FALSE(indexed.first.empty()) << "tag 0 matches sectors of tag 0";
      }
    }
    sectors[10].tag = 77;
    lines[3].tag = 77;
    // The index was built from the old tags, so it has to be dropped after tags are written
    // directly. The second round then compares a rebuilt index with the linear walk.
    P_InvalidateTagIndex();
  }
  usetagindex = true;
  line_t probe;
  probe.tag = 77;
  EXPECT_EQ(P_FindSectorFromLineTag(&probe, -1), 10);
  int32_t pos = -1;
  // The position is both input and output: it receives the sector found, 10, and goes back to -1
  // when there are no more, so a caller could start over with it.
  EXPECT_EQ(P_FindNextTaggedSector(&probe, &pos), 10);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(P_FindNextTaggedSector(&probe, &pos), -1);
  EXPECT_EQ(pos, -1);
}

}  // namespace

namespace {

// In compatibility mode the model search also ends once its index passes
// the line count of the sector it examined last.
TEST_F(MoverTest, ModelSectorSearchEndsEarlyInCompatibilityMode) {
  // Row 0: one sector of three cells (ten lines); row 1: three cells of four
  // lines each, floors 10, 20, 30, met by its lines 3, 4 and 5.
  auto map = CellMap(3, 2, 64, {Section(0, 200), Section(10, 200), Section(20, 200), Section(30, 200)},
                     [](int c, int r) { return r == 0 ? 0 : 1 + c; });
  Start(map);
  // The early end depends on ten lines here against four in the row below, so the count is checked
  // before the searches.
  ASSERT_EQ(sectors[0].linecount, 10);
  for (bool compat : {false, true}) {
    SCOPED_TRACE(compat);
    compatibilitymode = compat;
    EXPECT_EQ(P_FindModelFloorSector(10 * FRACUNIT, 0), 1);
    EXPECT_EQ(P_FindModelFloorSector(30 * FRACUNIT, 0), compat ? -1 : 3);
  }
  compatibilitymode = false;
}

}  // namespace
