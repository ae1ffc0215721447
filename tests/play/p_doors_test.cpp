#include <gtest/gtest.h>

#include "Base/m_rnd.h"
#include "mover_fixture.h"
#include "play/p_inter.h"
#include "resources/sounds.h"

namespace {

using testsupport::Corridor;

// --- platforms ------------------------------------------------------------------

// A down-wait-up lift: down to the lowest neighbour floor at 4 units a tic
// with the start sound, a wait of 105 tics with the stop sound, back up, and
// gone from its sector and the table at the top.
TEST_F(MoverTest, DownWaitUpLiftRunsItsCycle) {
  Start(Corridor({Section(0, 200), Section(64, 200, 7)}));
  ASSERT_TRUE(P_DoPlat(Line(0, 7), downWaitUpStay, 0));
  EXPECT_EQ(CallsStartingWith("game"), (std::vector<std::string>{"game 1 63"}));
  plat_t* plat = static_cast<plat_t*>(sectors[1].floordata);
  EXPECT_EQ(plat->low, 0);
  EXPECT_EQ(plat->high, 64 * FRACUNIT);
  Run(16);
  EXPECT_EQ(Floor(1), 0);
  EXPECT_EQ(plat->status, plat_down);
  Run(1);
  EXPECT_EQ(plat->status, plat_waiting);
  Run(105);
  EXPECT_EQ(plat->status, plat_up);
  EXPECT_GE(Settle(1), 0);
  EXPECT_EQ(Floor(1), 64);
  EXPECT_EQ(std::count(activeplats.begin(), activeplats.end(), plat), 0);
  EXPECT_EQ(CallsStartingWith("game"),
            (std::vector<std::string>{"game 1 63", "game 1 64", "game 1 63", "game 1 64"}));
}

// A perpetual lift starts up or down by the first play random number and
// keeps going; stopping puts it in stasis where it does not move.
TEST_F(MoverTest, PerpetualLiftDrawsItsDirectionAndStops) {
  for (int expected : {0, 1}) {
    Start(Corridor({Section(0, 200), Section(32, 200, 7), Section(96, 200)}));
    ASSERT_TRUE(NextRandom(expected == 0 ? 2 : 3));
    ASSERT_TRUE(P_DoPlat(Line(0, 7), perpetualRaise, 0));
    plat_t* plat = static_cast<plat_t*>(sectors[1].floordata);
    EXPECT_EQ(plat->status, expected);
    EXPECT_EQ(plat->low, 0);
    EXPECT_EQ(plat->high, 96 * FRACUNIT);
    Run(10);
    EXPECT_EQ(Floor(1), expected == plat_up ? 42 : 22);
    EXPECT_TRUE(P_StopActivePlats(Line(0, 7)));
    EXPECT_FALSE(P_StopActivePlats(Line(0, 7))) << "already stopped";
    Run(10);
    EXPECT_EQ(Floor(1), expected == plat_up ? 42 : 22);
  }
}

// Line 62 (down-wait-up, switch) does not wake a lift in stasis: its sector
// is busy; line 87 (perpetual, walk) wakes every stopped lift of its tag.
TEST_F(MoverTest, OnlyPerpetualLinesWakeStoppedLifts) {
  Start(Corridor({Section(0, 200), Section(32, 200, 7), Section(96, 200), Section(0, 200, 7)}));
  ASSERT_TRUE(P_DoPlat(Line(0, 7), perpetualRaise, 0));
  plat_t* a = static_cast<plat_t*>(sectors[1].floordata);
  plat_t* b = static_cast<plat_t*>(sectors[3].floordata);
  P_StopActivePlats(Line(0, 7));
  EXPECT_FALSE(P_DoPlat(Line(0, 7), downWaitUpStay, 0));
  EXPECT_EQ(a->status, plat_in_stasis);
  EXPECT_EQ(a->thinker.function, nullptr);
  P_DoPlat(Line(0, 7), perpetualRaise, 0);
  EXPECT_NE(a->status, plat_in_stasis);
  EXPECT_NE(b->status, plat_in_stasis);
  EXPECT_EQ(a->thinker.function, T_PlatRaise);
}

// A toggle platform moves its floor to the ceiling and back, one way per
// activation, and reports success even when it only woke.
TEST_F(MoverTest, TogglePlatformAlternates) {
  Start(Corridor({Section(0, 200), Section(0, 48, 7)}));
  ASSERT_TRUE(P_DoPlat(Line(0, 7), toggleUpDn, 0));
  plat_t* plat = static_cast<plat_t*>(sectors[1].floordata);
  // "down" is towards the ceiling height: its low is the ceiling.
  Run(60);
  EXPECT_EQ(Floor(1), 48);
  EXPECT_EQ(plat->status, plat_in_stasis);
  EXPECT_TRUE(P_DoPlat(Line(0, 7), toggleUpDn, 0));
  Run(60);
  EXPECT_EQ(Floor(1), 0);
  EXPECT_EQ(plat->status, plat_in_stasis);
  EXPECT_TRUE(P_DoPlat(Line(0, 7), toggleUpDn, 0));
  Run(60);
  EXPECT_EQ(Floor(1), 48);
}

// More than 512 lifts at once: the table grows, fills freed slots first and
// removes every finished lift.
TEST_F(MoverTest, SixHundredPlatforms) {
  std::vector<testsupport::MapSector> secs;
  for (int i = 0; i < 601; i++) secs.push_back(Section(i == 0 ? 0 : 16, 200, i == 0 ? 0 : 1));
  Start(Corridor(secs, 16));
  ASSERT_TRUE(P_DoPlat(Line(0, 1), downWaitUpStay, 0));
  EXPECT_EQ(std::count_if(activeplats.begin(), activeplats.end(), [](plat_t* p) { return p != nullptr; }), 600);
  EXPECT_EQ(activeplats[0], sectors[1].floordata);
  EXPECT_EQ(activeplats[599], sectors[600].floordata);
  // A new lift takes the first free slot.
  plat_t* second = activeplats[1];
  P_RemoveActivePlat(second);
  EXPECT_EQ(activeplats[1], nullptr);
  sectors[2].tag = 2;
  P_InvalidateTagIndex();
  ASSERT_TRUE(P_DoPlat(Line(0, 2), downWaitUpStay, 0));
  EXPECT_EQ(activeplats[1], sectors[2].floordata);
  EXPECT_GE(RunUntil([] { return std::all_of(activeplats.begin(), activeplats.end(), [](plat_t* p) { return !p; }); }),
            0);
  for (int32_t s = 1; s <= 600; s++) EXPECT_EQ(sectors[s].floordata, nullptr);
}

// A lift that is in no table (a program fault) warns and still leaves its
// sector and the ring.
TEST_F(MoverTest, PlatformMissingFromTheTableIsStillRemoved) {
  Start(Corridor({Section(0, 200), Section(64, 200, 7)}));
  ASSERT_TRUE(P_DoPlat(Line(0, 7), downWaitUpStay, 0));
  plat_t* plat = static_cast<plat_t*>(sectors[1].floordata);
  P_ClearActivePlats();
  P_RemoveActivePlat(plat);
  EXPECT_EQ(sectors[1].floordata, nullptr);
  EXPECT_TRUE(P_ThinkerIsRemoved(&plat->thinker));
  EXPECT_NE(Output().find("P_RemoveActivePlat(): can't find plat!"), std::string::npos);
}

// --- doors ---------------------------------------------------------------------------

// Tagged doors: where they go, their sounds, and where they end.
TEST_F(MoverTest, DoorTypes) {
  struct Case {
    int32_t type;
    int16_t ceiling;
    std::vector<std::string> startsounds;
    int32_t after300;   // ceiling after 300 tics
    bool busy;          // still a mover after 300 tics
  };
  // The door sector between rooms of ceiling 132: its open height is 128.
  const Case cases[] = {
      {vld_normal, 0, {"game 1 12"}, 0, false},  // up, waits 150, closes, removed
      {vld_open, 0, {"game 1 12"}, 128, false},
      {vld_open, 128, {}, 128, false},  // already open: no sound, finishes at once
      {vld_close, 128, {"game 1 60"}, 0, false},
      {vld_close30ThenOpen, 100, {"game 1 60"}, 0, true},
      {vld_blazeRaise, 0, {"game 1 61"}, 0, false},
      {vld_blazeOpen, 0, {"game 1 61"}, 128, false},
      {vld_blazeClose, 128, {"game 1 62"}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " from " + std::to_string(c.ceiling));
    Start(Corridor({Section(0, 132), Section(0, c.ceiling, 3), Section(0, 132)}));
    EXPECT_TRUE(P_DoDoor(Line(0, 3), c.type));
    EXPECT_EQ(CallsStartingWith("game"), c.startsounds);
    Run(300);
    EXPECT_EQ(Ceiling(1), c.after300);
    EXPECT_EQ(sectors[1].ceilingdata != nullptr, c.busy);
  }
}

// A closing door blocked by a monster goes back up with sound 12; a plain
// close door keeps pushing.
TEST_F(MoverTest, BlockedClosingDoorReopens) {
  for (int32_t type : {int32_t(vld_normal), int32_t(vld_close)}) {
    SCOPED_TRACE(type);
    Start(Corridor({Section(0, 132), Section(0, 128, 3), Section(0, 132)}));
    if (type == vld_normal) {
      P_DoDoor(Line(0, 3), vld_normal);
      Run(150);  // open already: waits, and closes on the next tic
    } else {
      P_DoDoor(Line(0, 3), vld_close);
    }
    Monster(192, 64);
    hookcalls.clear();
    Run(50);
    vldoor_t* door = static_cast<vldoor_t*>(sectors[1].ceilingdata);
    ASSERT_NE(door, nullptr);
    if (type == vld_normal) {
      EXPECT_EQ(CallsStartingWith("game"), (std::vector<std::string>{"game 1 60", "game 1 12"}));
    } else {
      EXPECT_EQ(door->direction, -1);
      EXPECT_EQ(Ceiling(1), 56);
      EXPECT_TRUE(CallsStartingWith("game").empty());
    }
  }
}

// Manual doors on the line whose back side is the door: open, close while
// opening, reopen while closing; a monster opens a plain one but no key door.
TEST_F(MoverTest, ManualDoorUse) {
  auto map = Corridor({Section(0, 132), Section(0, 0), Section(0, 132)});
  const int door = map.joinLine(1, 0, true);  // front: section 2, back: the door
  map.lines[size_t(door)].special = 1;
  Start(map);
  line_t* line = &lines[door];
  mobj_t* pmo = PlayerBody(320, 64);
  P_UseSpecialLine(pmo, line, 0);
  vldoor_t* d = static_cast<vldoor_t*>(sectors[1].ceilingdata);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->type, vld_normal);
  EXPECT_EQ(CallsStartingWith("game"), (std::vector<std::string>{"game 1 12"}));
  Run(10);
  P_UseSpecialLine(pmo, line, 0);
  EXPECT_EQ(d->direction, -1) << "used while opening: closes";
  Run(2);
  P_UseSpecialLine(pmo, line, 0);
  EXPECT_EQ(d->direction, 1) << "used while closing: reopens";
  EXPECT_EQ(sectors[1].ceilingdata, d);
  EXPECT_EQ(line->special, 1);

  // Monsters: plain doors yes, key doors no.
  struct Case {
    int16_t special;
    bool opens;
  };
  for (const Case& c : {Case{1, true}, Case{26, false}, Case{31, false}}) {
    SCOPED_TRACE(c.special);
    map.lines[size_t(door)].special = c.special;
    Start(map);
    mobj_t* monster = Monster(320, 64);
    P_UseSpecialLine(monster, &lines[door], 0);
    EXPECT_EQ(sectors[1].ceilingdata != nullptr, c.opens);
  }
}

// Key doors: without the key the player hears and reads what is missing;
// once-only doors lose their special when they open.
TEST_F(MoverTest, ManualKeyDoors) {
  struct Case {
    int16_t special;
    int32_t card;  // given, -1 none
    const char* message;
    bool opens;
    int16_t specialafter;
  };
  const Case cases[] = {
      {26, -1, "You need a blue key to open this door", false, 26},
      {26, it_blueskull, "", true, 26},
      {27, it_redcard, "You need a gold key to open this door", false, 27},
      {28, it_redcard, "", true, 28},
      {32, it_bluecard, "", true, 0},
      {33, -1, "You need a red key to open this door", false, 33},
      {34, it_yellowskull, "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.special);
    auto map = Corridor({Section(0, 132), Section(0, 0), Section(0, 132)});
    const int door = map.joinLine(1, 0, true);
    map.lines[size_t(door)].special = c.special;
    Start(map);
    mobj_t* pmo = PlayerBody(320, 64);
    if (c.card >= 0) players[0].cards[c.card] = true;
    P_UseSpecialLine(pmo, &lines[door], 0);
    EXPECT_EQ(P_PlayerMessage(&players[0]), c.message);
    EXPECT_EQ(sectors[1].ceilingdata != nullptr, c.opens);
    EXPECT_EQ(lines[door].special, c.specialafter);
    EXPECT_EQ(CallsStartingWith("sound " + std::to_string(pmo->key) + " " + std::to_string(sfx_oof)).size(),
              c.opens ? 0u : 1u);
  }
}

// Using a manual door whose sector's ceiling mover is not a door changes
// only what that record has: a crusher is left alone, a platform's wait
// becomes -1.
TEST_F(MoverTest, ManualDoorTellsTheMoverInTheSectorApart) {
  auto map = Corridor({Section(0, 132), Section(0, 100, 4), Section(0, 132)});
  const int door = map.joinLine(1, 0, true);
  map.lines[size_t(door)].special = 1;
  Start(map);
  P_DoCeiling(Line(0, 4), crushAndRaise);
  ceiling_t* c = static_cast<ceiling_t*>(sectors[1].ceilingdata);
  const ceiling_t before = *c;
  mobj_t* pmo = PlayerBody(320, 64);
  P_UseSpecialLine(pmo, &lines[door], 0);
  EXPECT_EQ(sectors[1].ceilingdata, c);
  EXPECT_EQ(c->direction, before.direction);
  EXPECT_EQ(c->topheight, before.topheight);
  EXPECT_EQ(c->speed, before.speed);
  EXPECT_EQ(c->tag, before.tag);

  Start(map);
  P_DoPlat(Line(0, 4), perpetualRaise, 0);
  plat_t* plat = static_cast<plat_t*>(sectors[1].floordata);
  sectors[1].ceilingdata = plat;  // a platform in the ceiling field
  pmo = PlayerBody(320, 64);
  P_UseSpecialLine(pmo, &lines[door], 0);
  EXPECT_EQ(plat->wait, -1);
  sectors[1].ceilingdata = nullptr;
}

// Key-card doors hand the card to the player as the pending weapon with the
// line and the door; without the card only the message and the sound.
TEST_F(MoverTest, KeyCardDoorsWaitForTheCard) {
  struct Case {
    int16_t special;
    int32_t card;
    uint8_t weapon;
    bool reuse;
    const char* message;
  };
  const Case cases[] = {
      {99, it_blueskull, wp_bluecard, true, ""},
      {133, it_bluecard, wp_bluecard, false, ""},
      {134, it_redcard, wp_redcard, true, ""},
      {137, it_yellowcard, wp_yellowcard, false, ""},
      {135, it_bluecard, wp_nochange, false, "You need a red key to activate this object"},
      {136, -1, wp_nochange, false, "You need a gold key to activate this object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.special);
    auto map = Corridor({Section(0, 132), Section(0, 0, 8), Section(0, 132)});
    const int door = map.joinLine(1, 0, true);
    map.lines[size_t(door)].special = c.special;
    map.lines[size_t(door)].tag = 8;
    Start(map);
    mobj_t* pmo = PlayerBody(320, 64);
    if (c.card >= 0) players[0].cards[c.card] = true;
    EXPECT_TRUE(P_UseSpecialLine(pmo, &lines[door], 0));
    EXPECT_EQ(players[0].pendingweapon, c.weapon);
    EXPECT_EQ(P_PlayerMessage(&players[0]), c.message);
    EXPECT_EQ(sectors[1].ceilingdata, nullptr) << "the door waits for the card's action";
    if (c.weapon != wp_nochange) {
      EXPECT_EQ(players[0].pendingdoorline, door);
      EXPECT_EQ(players[0].pendingdoortype, vld_blazeOpen);
      EXPECT_EQ(players[0].pendingdoorreuse != 0, c.reuse);
    } else {
      EXPECT_EQ(CallsStartingWith("sound 0 " + std::to_string(sfx_oof)).size(), 1u);
    }
  }
}

// The sector doors: special 18 closes after 30 seconds, 15 opens after 5
// minutes with sound 12, and both clear the special.
TEST_F(MoverTest, SectorTimedDoors) {
  Start(Corridor({Section(0, 132), Section(0, 128, 0, 18), Section(0, 0, 0, 15), Section(0, 132)}));
  EXPECT_EQ(sectors[1].special, 0);
  EXPECT_EQ(sectors[2].special, 0);
  Run(1049);
  EXPECT_EQ(Ceiling(1), 128);
  Run(70);
  EXPECT_EQ(Ceiling(1), 0);
  EXPECT_TRUE(Idle(1));
  Run(10500 - 1119 - 1);
  EXPECT_EQ(Ceiling(2), 0);
  EXPECT_TRUE(CallsStartingWith("game 2").empty());
  Run(1);
  EXPECT_EQ(CallsStartingWith("game 2"), (std::vector<std::string>{"game 2 12"}));
  Run(100);
  EXPECT_EQ(Ceiling(2), 124) << "the open height taken at the start, next to a door of 128";
}

}  // namespace

namespace {

// Using a closed door through the player's use trace: the closed line ends
// the search for interactive things but not the use of lines.
TEST_F(MoverTest, PlayerOpensAClosedDoorByUsingIt) {
  auto map = Corridor({Section(0, 132), Section(0, 0), Section(0, 132)});
  const int door = map.joinLine(1, 0, true);
  map.lines[size_t(door)].special = 1;
  Start(map);
  mobj_t* pmo = PlayerBody(300, 64);
  pmo->angle = ANG180;
  P_UseLines(&players[0]);
  ASSERT_NE(sectors[1].ceilingdata, nullptr);
  Run(70);
  EXPECT_EQ(Ceiling(1), 128);
}

}  // namespace
