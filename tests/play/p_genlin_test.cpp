/*
 * Checks that the bit fields of generalized line specials start the right movers and let the right
 * things trigger them. A test builds a small map, combines a range's base with option bits into a
 * special, and starts the mover either through its P_DoGen function or by crossing, using or
 * shooting the line. The record hung on the tagged sector's floordata or ceilingdata then shows
 * how the bits were read. Tests about the outcome run tics until the sectors are idle and compare
 * heights, pictures and specials. The key table starts no mover and only asks whether the player's
 * keys fit the line.
 */
#include <gtest/gtest.h>

#include "mover_fixture.h"
#include "play/p_inter.h"
#include "resources/sounds.h"

namespace {

using testsupport::Corridor;

// The bit fields of each range as the movers they start. Sections: 0 (floor
// 8, ceiling 100), 1 tagged 4 (floor 32, ceiling 96), 2 (floor 48, ceiling 120).
TEST_F(MoverTest, GeneralizedDecodePerRange) {
  // One special and the check for its record. The check gets a void pointer because each range
  // makes its own record type, so it must cast to the type that belongs to the special's range.
  struct Case {
    const char* name;
    // Bits 3 and 4 hold the speed, but its scale depends on the range: a value of 2 means 4 units
    // a tic for a floor and 8 for a door. For floors, bits 7 to 9 choose the destination and 0x40
    // means up.
    uint16_t special;
    // What is checked on the record in the sector's floor or ceiling field.
    std::function<void(void*)> check;
  };
  const Case cases[] = {
      {"floor: speed 4, up, next higher floor, crushing", uint16_t(GenFloorBase | 0x1000 | (2 << 7) | 0x40 | (2 << 3)),
       [](void* p) {
         const floormove_t* f = static_cast<floormove_t*>(p);
         EXPECT_EQ(f->type, genFloor);
         EXPECT_EQ(f->speed, 4 * FRACUNIT);
         EXPECT_EQ(f->direction, 1);
         EXPECT_TRUE(f->crush);
         // The next floor above 32 is section 2's at 48; section 0's lies below.
         EXPECT_EQ(f->floordestheight, 48 * FRACUNIT);
       }},
      {"floor: down 32, speed 8", uint16_t(GenFloorBase | (7 << 7) | (3 << 3)),
       [](void* p) {
         const floormove_t* f = static_cast<floormove_t*>(p);
         EXPECT_EQ(f->speed, 8 * FRACUNIT);
         EXPECT_EQ(f->direction, -1);
         // The floor starts at 32 and goes down 32.
         EXPECT_EQ(f->floordestheight, 0);
       }},
      {"floor: up to the lowest neighbour ceiling", uint16_t(GenFloorBase | (3 << 7) | 0x40),
       [](void* p) { EXPECT_EQ(static_cast<floormove_t*>(p)->floordestheight, 100 * FRACUNIT); }},
      {"floor: down the shortest lower texture (64)", uint16_t(GenFloorBase | (5 << 7)),
       [](void* p) { EXPECT_EQ(static_cast<floormove_t*>(p)->floordestheight, (32 - 64) * FRACUNIT); }},
      {"ceiling: up to the highest neighbour ceiling, speed 2", uint16_t(GenCeilingBase | 0x40 | (1 << 3)),
       [](void* p) {
         const ceiling_t* c = static_cast<ceiling_t*>(p);
         EXPECT_EQ(c->type, genCeiling);
         EXPECT_EQ(c->speed, 2 * FRACUNIT);
         EXPECT_EQ(c->direction, 1);
         // The neighbours' ceilings are 100 and 120, and the higher one is taken.
         EXPECT_EQ(c->topheight, 120 * FRACUNIT);
         // The tag is kept in the record because stopping and waking ceilings goes by tag.
         EXPECT_EQ(c->tag, 4);
         EXPECT_TRUE(P_IsActiveCeiling(c));
       }},
      {"ceiling: down to its floor", uint16_t(GenCeilingBase | (4 << 7)),
       [](void* p) { EXPECT_EQ(static_cast<ceiling_t*>(p)->bottomheight, 32 * FRACUNIT); }},
      {"door: fast open-wait-close, wait 300", uint16_t(GenDoorBase | (2 << 8) | (2 << 3)),
       [](void* p) {
         const vldoor_t* d = static_cast<vldoor_t*>(p);
         // The faster doors, at 8 and 16 units a tic, get the blaze types; the slow ones below get
         // the plain types.
         EXPECT_EQ(d->type, genBlazeRaise);
         EXPECT_EQ(d->speed, 8 * FRACUNIT);
         EXPECT_EQ(d->topwait, 300);
         // A door stops 4 units below the lowest neighbour ceiling: 100 - 4 = 96.
         EXPECT_EQ(d->topheight, 96 * FRACUNIT);
         EXPECT_EQ(d->direction, 1);
         EXPECT_NE(d->line, nullptr);
       }},
      {"door: close-wait-open, wait 35", uint16_t(GenDoorBase | (2 << 5)),
       [](void* p) {
         const vldoor_t* d = static_cast<vldoor_t*>(p);
         EXPECT_EQ(d->type, genCdO);
         EXPECT_EQ(d->direction, -1);
         // With no wait bits set a door waits 35 tics, one second.
         EXPECT_EQ(d->topwait, 35);
         EXPECT_EQ(d->topheight, 96 * FRACUNIT) << "the current ceiling";
       }},
      {"door: close and stay, speed 16", uint16_t(GenDoorBase | (3 << 5) | (3 << 3)),
       [](void* p) {
         const vldoor_t* d = static_cast<vldoor_t*>(p);
         EXPECT_EQ(d->type, genBlazeClose);
         EXPECT_EQ(d->speed, 16 * FRACUNIT);
       }},
      {"locked door: open and stay", uint16_t(GenLockedBase | (1 << 5)),
       [](void* p) {
         const vldoor_t* d = static_cast<vldoor_t*>(p);
         EXPECT_EQ(d->type, genOpen);
         // Nothing in this special asks for a wait, yet the record holds 150.
         EXPECT_EQ(d->topwait, 150);
       }},
      {"lift: next lower floor, wait 175, speed 4", uint16_t(GenLiftBase | (1 << 8) | (2 << 6) | (1 << 3)),
       [](void* p) {
         const plat_t* l = static_cast<plat_t*>(p);
         EXPECT_EQ(l->type, genLift);
         // The next floor below 32 is section 0's at 8. The lift's high stop is the floor it
         // starts from.
         EXPECT_EQ(l->low, 8 * FRACUNIT);
         EXPECT_EQ(l->high, 32 * FRACUNIT);
         // The wait value 2 stands for 175 tics, which is 5 seconds of 35.
         EXPECT_EQ(l->wait, 175);
         EXPECT_EQ(l->speed, 4 * FRACUNIT);
         EXPECT_EQ(l->status, plat_down);
         EXPECT_EQ(l->tag, 4);
       }},
      {"lift: perpetual", uint16_t(GenLiftBase | (3 << 8)),
       [](void* p) {
         const plat_t* l = static_cast<plat_t*>(p);
         EXPECT_EQ(l->type, genPerpetual);
         // A perpetual lift runs between the lowest and highest floors around it, here 8 and 48,
         // and not back to its own 32.
         EXPECT_EQ(l->low, 8 * FRACUNIT);
         EXPECT_EQ(l->high, 48 * FRACUNIT);
       }},
      {"crusher: speed 2, silent", uint16_t(GenCrusherBase | 0x40 | (1 << 3)),
       [](void* p) {
         const ceiling_t* c = static_cast<ceiling_t*>(p);
         EXPECT_EQ(c->type, genSilentCrusher);
         EXPECT_EQ(c->speed, 2 * FRACUNIT);
         // The normal speed is kept apart, since crushing slows the current one and it has to be
         // restored at the bottom.
         EXPECT_EQ(c->oldspeed, 2 * FRACUNIT);
         // A crusher stops 8 units above its floor: 32 + 8 = 40.
         EXPECT_EQ(c->bottomheight, 40 * FRACUNIT);
         EXPECT_EQ(c->topheight, 96 * FRACUNIT);
         EXPECT_TRUE(c->crush);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = Corridor({Section(8, 100), Section(32, 96, 4), Section(48, 120)});
    // The shortest-lower-texture case measures the textures on the lines around the sector, so
    // each side needs one; it is 64 high.
    for (auto& side : map.sides) side.bottom = "WALL0";
    Start(map);
    line_t* line = Line(int16_t(c.special), 4, &sectors[0]);
    const uint16_t s = c.special;
    bool started;
    // The bases are compared from the highest down, so the first one not above the special names
    // its range. No row here uses the stairs, and whatever lies below the lift base goes to the
    // crusher.
    if (s >= GenFloorBase) started = P_DoGenFloor(line);
    else if (s >= GenCeilingBase) started = P_DoGenCeiling(line);
    else if (s >= GenDoorBase) started = P_DoGenDoor(line);
    else if (s >= GenLockedBase) started = P_DoGenLockedDoor(line);
    else if (s >= GenLiftBase) started = P_DoGenLift(line);
    else started = P_DoGenCrusher(line);
    // ASSERT ends the whole test at the first mover that does not start, because the record read
    // next would be missing.
    ASSERT_TRUE(started);
    // Floors and lifts hang their record on floordata, the other ranges on ceilingdata.
    const bool floorrange = s >= GenFloorBase || (s >= GenLiftBase && s < GenLockedBase);
    void* record = floorrange ? sectors[1].floordata : sectors[1].ceilingdata;
    ASSERT_NE(record, nullptr);
    c.check(record);
  }
}

// Changes on arrival: from the line's front sector, or from the model at
// the destination, which is not always there.
TEST_F(MoverTest, GeneralizedFloorChanges) {
  struct Case {
    const char* name;
    // Bits 10 and 11 choose what changes: 1 takes the picture and clears the special, 2 takes the
    // picture only, 3 takes both. Bit 0x20 takes them from the neighbour at the destination height
    // instead of the line's front sector.
    uint16_t special;
    const char* pic;  // the floor picture after arrival: "FRONT", "MODEL" or "OWN"
    int16_t special_after;
  };
  // Sections: 0 (front: floor 8, special 5, "FRONT"), 1 tagged 4 (floor 32, special 7, "OWN"),
  // 2 (floor 48, special 9, "MODEL").
  const Case cases[] = {
      {"change 1 from the front sector: its picture, special 0",
       uint16_t(GenFloorBase | (1 << 10) | (3 << 7) | 0x40), "FRONT", 0},
      {"change 3 from the front sector: picture and special", uint16_t(GenFloorBase | (3 << 10) | (3 << 7) | 0x40),
       "FRONT", 5},
      {"change 2: picture only", uint16_t(GenFloorBase | (2 << 10) | (3 << 7) | 0x40), "FRONT", 7},
      {"numeric model at the destination", uint16_t(GenFloorBase | (3 << 10) | 0x20 | (2 << 7) | 0x40), "MODEL", 9},
      {"numeric model missing: nothing changes", uint16_t(GenFloorBase | (3 << 10) | 0x20 | (6 << 7) | 0x40), "OWN",
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The floors at 8, 32 and 48 all differ, so a destination fits one model at most. Next higher
    // floor from 32 is 48 and finds section 2; up 24 ends at 56, where no neighbour's floor lies.
    Start(Corridor({Section(8, 200, 0, 5, "FRONT"), Section(32, 200, 4, 7, "OWN"), Section(48, 200, 0, 9, "MODEL")}));
    // Saved before the start because the tagged sector's own picture may be overwritten on
    // arrival.
    const int16_t pics[3] = {sectors[0].floorpic, sectors[1].floorpic, sectors[2].floorpic};
    ASSERT_TRUE(P_DoGenFloor(Line(int16_t(c.special), 4, &sectors[0])));
    EXPECT_EQ(sectors[1].floorpic, pics[1]) << "not before arrival";
    EXPECT_GE(Settle(1), 0);
    const std::string pic = c.pic;
    EXPECT_EQ(sectors[1].floorpic, pic == "FRONT" ? pics[0] : pic == "MODEL" ? pics[2] : pics[1]);
    EXPECT_EQ(sectors[1].special, c.special_after);
  }
}

// Push triggers work on the line's back sector, tag or not.
TEST_F(MoverTest, PushedGeneralizedDoorOpensTheBackSector) {
  auto map = Corridor({Section(0, 132), Section(0, 0), Section(0, 132)});
  const int l = map.joinLine(1, 0, true);  // back: the door
  // The low three bits are the trigger, and 6 is push once. The line gets no tag, so the door can
  // only be found through the back sector.
  map.lines[size_t(l)].special = int16_t(GenDoorBase | 6);
  Start(map);
  // The body stands in section 2, on the line's front side, which matches the side 0 passed below.
  mobj_t* pmo = PlayerBody(320, 64);
  EXPECT_TRUE(P_UseSpecialLine(pmo, &lines[l], 0));
  EXPECT_NE(sectors[1].ceilingdata, nullptr);
  // A special used up by a once-only trigger is set to 0, so the line cannot start anything again.
  EXPECT_EQ(lines[l].special, 0) << "push once";
  // Without a push trigger, no tag: refused.
  map.lines[size_t(l)].special = int16_t(GenDoorBase | 2);
  // Loading the map again gives a closed, idle door and a line with the new special; the old body
  // belonged to the first load, so a new one is made.
  Start(map);
  pmo = PlayerBody(320, 64);
  EXPECT_FALSE(P_UseSpecialLine(pmo, &lines[l], 0));
  EXPECT_EQ(sectors[1].ceilingdata, nullptr);
}

// Generalized stairs built once build the other way the next time.
TEST_F(MoverTest, GeneralizedStairsFlipTheirDirection) {
  std::vector<testsupport::MapSector> secs;
  // The tag sits on the last section because each join has its right-hand section in front and
  // stairs climb from front to back, so they run from section 3 to section 0.
  for (int i = 0; i < 4; i++) secs.push_back(Section(64, 200, i == 3 ? 6 : 0, 0, "STEP"));
  Start(Corridor(secs));
  // Up, steps of 8 units at speed 2.
  line_t* line = Line(int16_t(GenStairsBase | (1 << 8) | (1 << 6) | (2 << 3)), 6);
  ASSERT_TRUE(P_DoGenStairs(line));
  // The direction bit is flipped in the line itself, so the same line must be kept for the second
  // build.
  EXPECT_EQ(uint16_t(line->special) & 0x100, 0) << "flipped to down";
  // The lock stays on a step until the flight is finished and is then 0 again, as checked below;
  // until then the stairs cannot be built a second time.
  EXPECT_EQ(sectors[3].stairlock, -2);
  EXPECT_FALSE(P_DoGenStairs(line)) << "steps still moving are locked";
  RunUntil([] { return Idle(0) && Idle(1) && Idle(2) && Idle(3); });
  EXPECT_EQ(Floor(3), 72);
  EXPECT_EQ(Floor(2), 80);
  EXPECT_EQ(Floor(1), 88);
  EXPECT_EQ(Floor(0), 96);
  for (int32_t s = 0; s < 4; s++) EXPECT_EQ(sectors[s].stairlock, 0);
  ASSERT_TRUE(P_DoGenStairs(line));
  EXPECT_NE(uint16_t(line->special) & 0x100, 0);
  RunUntil([] { return Idle(0) && Idle(1) && Idle(2) && Idle(3); });
  // Heights count from the tagged step's present floor, not from the one it had at first: 72 - 8 =
  // 64, then 56, 48 and 40. The steps therefore do not simply undo the first build.
  EXPECT_EQ(Floor(3), 64);
  EXPECT_EQ(Floor(2), 56);
  EXPECT_EQ(Floor(1), 48);
  EXPECT_EQ(Floor(0), 40);
}

// A lift to the next lower floor with nothing below: it stops at once, waits,
// rises to its own floor and is gone.
TEST_F(MoverTest, GeneralizedLiftWithNowhereToGo) {
  // Both neighbours, at 40 and 48, are above the tagged floor of 32, so the lift's own floor
  // becomes its low stop.
  Start(Corridor({Section(40, 200), Section(32, 200, 4), Section(48, 200)}));
  ASSERT_TRUE(P_DoGenLift(Line(int16_t(GenLiftBase | (1 << 8)), 4)));  // wait 35
  plat_t* plat = static_cast<plat_t*>(sectors[1].floordata);
  EXPECT_EQ(plat->low, 32 * FRACUNIT);
  // The lift is already at its low stop, so the first tic ends the way down and starts the wait;
  // 35 tics later it turns up, and one more tic brings it to its high stop, the same 32.
  Run(1);
  EXPECT_EQ(plat->status, plat_waiting);
  Run(35);
  EXPECT_EQ(plat->status, plat_up);
  Run(1);
  // The lift has left the sector by now, so plat must not be read from here on.
  EXPECT_TRUE(Idle(1));
  EXPECT_EQ(Floor(1), 32);
}

// A slow crusher slowed to 1/8 while crushing takes its speed back at the
// bottom; the silent one makes no moving sound.
TEST_F(MoverTest, GeneralizedCrushers) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent);
    Start(Corridor({Section(0, 200), Section(0, 100, 2)}));
    mobj_t* victim = Monster(192, 64);
    // Enough health to outlast the crushing, so the monster stays in the way and keeps the crusher
    // slow until the bottom.
    victim->health = 1 << 30;
    ASSERT_TRUE(P_DoGenCrusher(Line(int16_t(GenCrusherBase | (silent ? 0x40 : 0) | (1 << 3)), 2)));
    // A crusher goes on cycling and keeps its record when stopped, so this pointer stays good for
    // the whole case.
    ceiling_t* c = static_cast<ceiling_t*>(sectors[1].ceilingdata);
    RunUntil([c] { return c->speed == FRACUNIT / 8; }, 100);
    // RunUntil also ends at its limit, so the state is checked again afterwards to tell a
    // condition that was met from a run that ended early.
    EXPECT_EQ(c->speed, FRACUNIT / 8);
    RunUntil([c] { return c->direction == 1; }, 2000);
    EXPECT_EQ(c->speed, 2 * FRACUNIT);
    EXPECT_EQ(CallsStartingWith("sfx 1 " + std::to_string(sfx_stnmov)).empty(), silent);
    // Stopped by tag, woken by the next activation, which counts as started.
    P_StopActiveCeilings(Line(0, 2));
    EXPECT_TRUE(P_DoGenCrusher(Line(int16_t(GenCrusherBase), 2)));
    // It was rising when stopped and goes on rising. A new crusher would start downwards, so this
    // shows that the old one was woken.
    EXPECT_EQ(c->direction, 1);
  }
}

// Who may trigger which range: monsters by the monster bits, the secret flag
// by activation, locked doors only players with the key.
TEST_F(MoverTest, GeneralizedTriggerChecks) {
  struct Case {
    const char* name;
    // In the floor range bit 0x20 has two uses: with no change chosen it admits monsters, with a
    // change it chooses the model. That is why the row with (2 << 10) refuses the monster although
    // the bit is set. Lifts use 0x20 for monsters too, doors 0x80.
    uint16_t special;
    // The flag 0x20 marks a secret line. It keeps a monster from opening a door by crossing, while
    // a monster's shot opens one only when the flag is set.
    int16_t flags;
    bool player;
    int how;  // 0 cross, 1 use, 2 shoot
    bool starts;
  };
  const uint16_t floorW1 = uint16_t(GenFloorBase | (6 << 7) | 0x40);  // up 24
  // The low bits are the trigger again: 0 is walk once, 4 is shoot once.
  const uint16_t doorW1 = GenDoorBase, doorG1 = uint16_t(GenDoorBase | 4);
  const Case cases[] = {
      {"floor crossed by a player", floorW1, 0, true, 0, true},
      {"floor: monster without the bit", floorW1, 0, false, 0, false},
      {"floor: monster with the bit", uint16_t(floorW1 | 0x20), 0, false, 0, true},
      {"floor: monster, bit but a change", uint16_t(floorW1 | 0x20 | (2 << 10)), 0, false, 0, false},
      {"floor: walk trigger used", floorW1, 0, true, 1, false},
      {"door: monster with bit 7", uint16_t(doorW1 | 0x80), 0, false, 0, true},
      {"door: monster, secret line", uint16_t(doorW1 | 0x80), 0x20, false, 0, false},
      {"door shot by a monster without the secret flag", uint16_t(doorG1 | 0x80), 0, false, 2, false},
      {"door shot by a monster with the secret flag", uint16_t(doorG1 | 0x80), 0x20, false, 2, true},
      {"door shot by a player", doorG1, 0, true, 2, true},
      {"locked door: monster", uint16_t(GenLockedBase | (1 << 6)), 0, false, 0, false},
      {"locked door crossed with the key", uint16_t(GenLockedBase | (2 << 6)), 0, true, 0, true},
      {"locked door crossed without it", uint16_t(GenLockedBase | (1 << 6)), 0, true, 0, false},
      {"locked door, switch trigger crossed", uint16_t(GenLockedBase | (2 << 6) | 2), 0, true, 0, false},
      {"lift: monster with the bit", uint16_t(GenLiftBase | 0x20 | 1), 0, false, 0, true},
      {"crusher crossed", uint16_t(GenCrusherBase | 1), 0, true, 0, false},
      {"crusher used", uint16_t(GenCrusherBase | 3), 0, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = Corridor({Section(0, 132), Section(0, 100, 4), Section(0, 132)});
    const int l = map.joinLine(1, 0, true);
    // Special and tag go on the map's own line, not a made-up one, because the trigger functions
    // look the line up in the loaded level.
    map.lines[size_t(l)].special = int16_t(c.special);
    map.lines[size_t(l)].tag = 4;
    // The flag is added to those already there, since the join needs its own flags to stay a
    // two-sided line.
    map.lines[size_t(l)].flags = int16_t(map.lines[size_t(l)].flags | c.flags);
    Start(map);
    mobj_t* mo = c.player ? PlayerBody(320, 64) : Monster(320, 64);
    // The blue card alone decides the locked rows: kind 2 wants it and opens, kind 1 wants the red
    // card and stays shut.
    if (c.player) players[0].cards[it_bluecard] = true;
    if (c.how == 0) P_CrossSpecialLine(l, 0, mo);
    if (c.how == 1) P_UseSpecialLine(mo, &lines[l], 0);
    if (c.how == 2) P_ShootSpecialLine(mo, &lines[l]);
    // The outcome is read from the sector, as some of these calls return nothing used here. Either
    // field counts, because the ranges move different planes.
    EXPECT_EQ(sectors[1].floordata != nullptr || sectors[1].ceilingdata != nullptr, c.starts);
  }
}

// The key kinds with and without card-skull equivalence.
TEST_F(MoverTest, GeneralizedKeyTable) {
  struct Case {
    // Shifted up by 6 into the special. Kind 0 takes any key, 1 to 3 want the red, blue and yellow
    // card, 4 to 6 the skulls in the same colour order, and 7 wants the full set.
    int kind;
    // With this set, card and skull of one colour count as the same key, so kind 7 needs only one
    // of each colour: red skull, blue card and yellow card pass, but without the yellow one the
    // door stays shut.
    bool either;
    std::vector<int32_t> cards;
    bool pass;
    const char* message;
  };
  const Case cases[] = {
      {0, false, {}, false, "Any key will open this door"},
      {0, false, {it_yellowskull}, true, ""},
      {1, false, {it_redskull}, false, "You need a red card to open this door"},
      {1, true, {it_redskull}, true, ""},
      {1, true, {}, false, "You need a red key to open this door"},
      {2, false, {it_bluecard}, true, ""},
      {2, true, {it_redcard}, false, "You need a blue key to open this door"},
      {3, false, {it_yellowskull}, false, "You need a gold card to open this door"},
      {3, true, {it_yellowskull}, true, ""},
      {4, false, {it_redcard}, false, "You need a red skull to open this door"},
      {4, true, {it_redcard}, true, ""},
      {5, false, {it_blueskull}, true, ""},
      {5, true, {}, false, "You need a blue key to open this door"},
      {6, false, {it_yellowcard}, false, "You need a gold skull to open this door"},
      {6, true, {it_yellowcard}, true, ""},
      {6, true, {}, false, "You need a gold key to open this door"},
      {7, false, {it_redcard, it_bluecard, it_yellowcard}, false, "You need all six keys to open this door"},
      {7, false, {it_redcard, it_bluecard, it_yellowcard, it_redskull, it_blueskull, it_yellowskull}, true, ""},
      {7, true, {it_redskull, it_bluecard, it_yellowcard}, true, ""},
      {7, true, {it_redskull, it_bluecard}, false, "You need all three keys to open this door"},
  };
  Start(Corridor({Section(0, 132)}));
  mobj_t* pmo = PlayerBody(64, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.either ? " either" : ""));
    player_t& p = players[0];
    // One player serves all rows, so the keys of the row before must be taken away first.
    for (bool& k : p.cards) k = false;
    for (int32_t k : c.cards) p.cards[k] = true;
    // Emptied so that a row that passes also proves that no message was written.
    P_SetPlayerMessage(&p, "");
    hookcalls.clear();
    line_t* line = Line(int16_t(GenLockedBase | (c.kind << 6) | (c.either ? 0x200 : 0)), 1);
    EXPECT_EQ(P_HasKeyForGenDoor(line, &p), c.pass);
    EXPECT_EQ(P_PlayerMessage(&p), c.message);
    // A refusal makes exactly one sound, from the player's own body; a pass makes none.
    EXPECT_EQ(CallsStartingWith("sound " + std::to_string(pmo->key) + " " + std::to_string(sfx_oof)).size(),
              c.pass ? 0u : 1u);
  }
}

}  // namespace

namespace {

// A busy step is passed over; while a demo of the classic format plays it
// still counts a step of height, otherwise not.
TEST_F(MoverTest, GeneralizedStairsPassOverABusyStepByDemoKind) {
  // Cells: B (0,0), A (1,0) tagged, X (0,1) another picture, C (1,1) busy.
  // A's lines in order reach C first, then B.
  std::vector<testsupport::MapSector> secs{Section(0, 200, 0, 0, "STEP"), Section(0, 200, 6, 0, "STEP"),
                                           Section(0, 200, 0, 0, "OTHER"), Section(0, 200, 9, 0, "STEP")};
  // Maps column and row to a section number: row 0 holds sections 0 and 1, row 1 holds 2 and 3.
  auto map = testsupport::CellMap(2, 2, 64, secs, [](int c, int r) { return r == 0 ? c : 2 + c; });
  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic);
    Start(map);
    // The plus turns the lambda into a plain function pointer, so that both branches of the
    // conditional can share a type with nullptr. A null hook counts as no demo playing.
    levelsetuphooks.classicdemoplayback = classic ? +[] { return true; } : nullptr;
    // No tics are run after this, so C is still moving when the stairs are built.
    ASSERT_TRUE(P_DoFloor(Line(0, 9), raiseFloor512));  // C is busy
    ASSERT_TRUE(P_DoGenStairs(Line(int16_t(GenStairsBase | (1 << 8) | (1 << 6) | (3 << 3)), 6)));
    const floormove_t* a = static_cast<floormove_t*>(sectors[1].floordata);
    const floormove_t* b = static_cast<floormove_t*>(sectors[0].floordata);
    // A record on B shows that the stairs went on past C instead of ending there.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->floordestheight, 8 * FRACUNIT);
    // A takes the first 8 units. When the busy step counts it uses up 16, so B goes to 24;
    // otherwise B is the second step and goes to 16.
    EXPECT_EQ(b->floordestheight, (classic ? 24 : 16) * FRACUNIT);
    EXPECT_EQ(sectors[2].floordata, nullptr) << "another picture ends the stairs";
    levelsetuphooks.classicdemoplayback = nullptr;
  }
}

}  // namespace
