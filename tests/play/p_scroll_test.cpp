/*
 * Builds small corridors whose sector and line specials create scroll, friction and pusher
 * thinkers, then runs one kind of thinker at a time and reads the offsets and momenta it leaves
 * behind. Thinkers are found by walking the global list and comparing the function pointer, so
 * other thinkers cannot disturb the results. A point pusher needs its source thing on the map
 * before the specials are spawned. The last test writes such thinkers to save records and reads
 * them back.
 */
#include <gtest/gtest.h>

#include "mover_fixture.h"
#include "play/p_saveg.h"
#include "play/p_scroll.h"

namespace {

using testsupport::Corridor;

class ScrollTest : public MoverTest {
 protected:
  // Runs every thinker of the routine once (and nothing else).
  static void RunAll(thinkfunc_t routine) {
    // thinkercap is the head of a circular list and no thinker itself, so the walk starts after it
    // and ends on reaching it again. The next link is read after the call, so a routine run here
    // must leave its own thinker allocated.
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == routine) routine(t);
  }
  static int32_t Count(thinkfunc_t routine) {
    int32_t n = 0;
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) n += t->function == routine;
    return n;
  }
};

TEST_F(ScrollTest, ConveyorSectorScrollsItsFlatAndCarriesWhatStands) {
  struct Case {
    int16_t special;
    fixed_t flatx, flaty, carryx, carryy;
  };
  // The carrying push is 3/32 of the flat's step, with the sign of x reversed: 4 units are
  // 0x40000, and 0x40000 * 3 / 32 = 0x6000. Special 84 doubles the step to 8 units and the push to
  // 0xC000.
  const Case cases[] = {
      {72, 0, 4 * FRACUNIT, 0, 0x6000},
      {74, -4 * FRACUNIT, 0, 0x6000, 0},
      {77, 4 * FRACUNIT, -4 * FRACUNIT, -0x6000, -0x6000},
      {84, -8 * FRACUNIT, 0, 0xC000, 0},
      {74 | 0x200, 0, 0, 0, 0},  // generalized bits: no conveyor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.special);
    Start(Corridor({Section(0, 128, 0, c.special), Section(0, 128)}));
    mobj_t* standing = PlayerBody(64, 64);
    mobj_t* above = Spawn(NewType(MF_SOLID), 40, 40, 32 * FRACUNIT);
    mobj_t* floating = Spawn(NewType(MF_SOLID | MF_NOGRAVITY), 90, 90);
    RunAll(T_Scroll);
    EXPECT_EQ(sectors[0].floor_xoffs, c.flatx);
    EXPECT_EQ(sectors[0].floor_yoffs, c.flaty);
    EXPECT_EQ(standing->momx, c.carryx);
    EXPECT_EQ(standing->momy, c.carryy);
    EXPECT_EQ(above->momx | above->momy, 0) << "above the floor";
    EXPECT_EQ(floating->momx | floating->momy, 0) << "no gravity";
  }
}

// Line scrollers take the line's vector / 32; the displacement kind moves
// only while its control sector moves, by the height change.
TEST_F(ScrollTest, LineScrollersAndTheirControlSector) {
  struct Case {
    int16_t special;
    bool moves;     // scrolls with the control sector standing still
    bool control;   // scales by the control sector's change
    bool accel;
  };
  const Case cases[] = {
      {250, true, false, false},
      {245, false, true, false},
      {214, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.special);
    auto map = Corridor({Section(0, 128), Section(0, 128, 3)});
    const int l = map.joinLine(0, 0, true);
    map.lines[size_t(l)].special = c.special;
    // Tag 3 picks sector 1 as the one whose ceiling scrolls, while the line's front sector acts as
    // the control sector.
    map.lines[size_t(l)].tag = 3;
    Start(map);
    const fixed_t step = lines[l].dy / 32;  // the ceiling scrolls by (-dx, dy)
    RunAll(T_Scroll);
    RunAll(T_Scroll);
    EXPECT_EQ(sectors[1].ceiling_yoffs, c.moves ? 2 * step : 0);
    EXPECT_EQ(sectors[1].ceiling_xoffs, 0);
    if (!c.control) continue;
    sector_t* control = lines[l].frontsector;
    // The height change in whole units multiplies the step, so 8 units up give 8 * step in one
    // run. The two runs before it left the offset at 0, so the total is exactly that.
    control->floorheight += 8 * FRACUNIT;
    RunAll(T_Scroll);
    EXPECT_EQ(sectors[1].ceiling_yoffs, 8 * step);
    RunAll(T_Scroll);
    // Still: a displacement scroller stops, an accelerative one keeps its speed.
    EXPECT_EQ(sectors[1].ceiling_yoffs, c.accel ? 16 * step : 8 * step);
  }
}

TEST_F(ScrollTest, WallScrollersFollowTheirLines) {
  auto map = Corridor({Section(0, 128), Section(0, 128), Section(0, 128)});
  const int source = map.joinLine(0, 0, true);
  const int target = map.joinLine(1, 0, true);
  // The search goes from the last line down and passes over lines without a front side, because
  // the scroller works on the front side's offsets.
  int offsets = int(map.lines.size()) - 1;  // an outer wall
  while (offsets == source || offsets == target || map.lines[size_t(offsets)].front == 0xFFFF) offsets--;
  map.lines[size_t(source)].special = 254;
  map.lines[size_t(source)].tag = 4;
  map.lines[size_t(target)].tag = 4;
  map.lines[size_t(offsets)].special = 255;
  // Special 255 takes its speed from the side's own offsets, with x negated. They are also the
  // starting offsets, so one run gives 3 - 3 = 0 in x and 5 + 5 = 10 in y.
  map.sides[size_t(map.lines[size_t(offsets)].front)].xoffset = 3;
  map.sides[size_t(map.lines[size_t(offsets)].front)].yoffset = 5;
  Start(map);
  const side_t& t = sides[lines[target].sidenum[0]];
  const side_t& o = sides[lines[offsets].sidenum[0]];
  RunAll(T_Scroll);
  // Parallel lines of length 128: the step along the line is 4 units.
  EXPECT_NEAR(std::abs(t.textureoffset), 4 * FRACUNIT, 4);
  EXPECT_EQ(t.rowoffset, 0);
  EXPECT_EQ(sides[lines[source].sidenum[0]].textureoffset, 0) << "not its own line";
  EXPECT_EQ(o.textureoffset, 0) << "3 - 3";
  EXPECT_EQ(o.rowoffset, 10 * FRACUNIT);

  // Working on a copy leaves the loaded line as it is. A line without length has no direction to
  // scroll along, so P_AddWallScroller must print a message and add no thinker.
  line_t zero = lines[target];
  zero.dx = zero.dy = 0;
  const int32_t before = Count(T_Scroll);
  P_AddWallScroller(FRACUNIT, 0, &zero, -1, false);
  EXPECT_EQ(Count(T_Scroll), before);
  EXPECT_NE(Output().find("has no length"), std::string::npos);
}

TEST_F(ScrollTest, FrictionOfALine) {
  auto map = Corridor({Section(0, 128), Section(0, 128, 7, 0x400)}, 100);
  const int l = map.joinLine(0, 0, true);
  map.lines[size_t(l)].special = 223;
  map.lines[size_t(l)].tag = 7;
  Start(map);
  const friction_t* f = nullptr;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == T_Friction) f = reinterpret_cast<const friction_t*>(t);
  ASSERT_NE(f, nullptr);
  // The line is 100 units long and the divisions truncate: 7864 * 100 / 128 = 6143, added to 53248
  // gives a friction of 59391. The move factor is (59391 - 56116) * 10 / 128 = 255.
  EXPECT_EQ(f->friction, 0xD000 + 0x1EB8 * 100 / 128);
  EXPECT_EQ(f->movefactor, (0xD000 + 0x1EB8 * 100 / 128 - 0xDB34) * 10 / 128);
  mobj_t* onfloor = PlayerBody(150, 50, 0);
  mobj_t* jumping = PlayerBody(170, 50, 1);
  jumping->z = 10 * FRACUNIT;
  mobj_t* monster = Monster(180, 80);
  // 0xE800 is 59392, one above the sector's 59391, so even this small difference shows which
  // bodies T_Friction changed.
  for (mobj_t* m : {onfloor, jumping, monster}) m->friction = 0xE800;
  RunAll(T_Friction);
  EXPECT_EQ(onfloor->friction, f->friction);
  EXPECT_EQ(onfloor->movefactor, f->movefactor);
  EXPECT_EQ(jumping->friction, 0xE800);
  EXPECT_EQ(monster->friction, 0xE800);
  // Without the friction bit the sector is plain.
  onfloor->friction = 0xE800;
  // The thinker stays in the list; T_Friction has to look at the sector's special on each run, not
  // just when it was created.
  sectors[1].special = 0;
  RunAll(T_Friction);
  EXPECT_EQ(onfloor->friction, 0xE800);
}

// A point pusher on a pusher thing: a pull toward it, a push away from it,
// nothing behind a closed door.
TEST_F(ScrollTest, PointPushersPullAndPushInSight) {
  struct Case {
    bool pull;
    int32_t px;
    bool door;
    int sign;  // of the player's x momentum
  };
  const Case cases[] = {{true, 100, false, 1}, {false, 100, false, -1}, {true, 100, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pull ? "pull" : "push") + (c.door ? " behind a door" : ""));
    // A middle section with floor and ceiling both at 0 blocks the sight between the body at x =
    // 100 and the source at x = 330.
    auto map = Corridor({Section(0, 128), Section(0, int16_t(c.door ? 0 : 128)), Section(0, 128, 8, 0x800)});
    const int l = map.joinLine(0, 0, true);
    map.lines[size_t(l)].special = 226;
    map.lines[size_t(l)].tag = 8;
    LoadMap(map);
    // The source is spawned between loading the map and P_SpawnSpecials, so that the pusher made
    // there for special 226 can find it.
    Spawn(c.pull ? MT_PULL : MT_PUSH, 330, 64);
    P_SpawnSpecials();
    mobj_t* mo = PlayerBody(c.px, 64);
    RunAll(T_Pusher);
    const int sign = mo->momx > 0 ? 1 : mo->momx < 0 ? -1 : 0;
    EXPECT_EQ(sign, c.sign) << mo->momx;
    // Body and source share y = 64, so the force runs along x; the tolerance leaves room for
    // fixed-point rounding.
    EXPECT_NEAR(mo->momy, 0, 16);
  }
}

TEST_F(ScrollTest, WindAndCurrent) {
  struct Case {
    int16_t special;
    fixed_t z;
    // Compared with the size of the y momentum, whose sign depends on the line's direction.
    // Special 224 gives half strength on the floor, 64 * 512, and full strength 20 units up, 128 *
    // 512 or one unit; 225 acts on the floor and not above it.
    fixed_t momx;
  };
  // The line points along y with 128 units: strength 128 in y.
  const Case cases[] = {
      {224, 0, 64 * 512}, {224, 20 * FRACUNIT, 128 * 512}, {225, 0, 128 * 512}, {225, 20 * FRACUNIT, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.special);
    auto map = Corridor({Section(0, 128), Section(0, 128, 8, 0x800)});
    const int l = map.joinLine(0, 0, true);
    map.lines[size_t(l)].special = c.special;
    map.lines[size_t(l)].tag = 8;
    Start(map);
    mobj_t* mo = PlayerBody(190, 64);
    mo->z = c.z;
    RunAll(T_Pusher);
    EXPECT_EQ(std::abs(mo->momy), c.momx);
    EXPECT_EQ(mo->momx, 0);
  }
}

TEST_F(ScrollTest, SavedRecordsComeBack) {
  P_RegisterScrollClasses();
  auto map = Corridor({Section(0, 128), Section(0, 128, 8, 74)});
  const int l = map.joinLine(0, 0, true);
  map.lines[size_t(l)].special = 226;
  map.lines[size_t(l)].tag = 8;
  LoadMap(map);
  mobj_t* pull = Spawn(MT_PULL, 200, 64);
  P_SpawnSpecials();
  P_AddFriction(0xD800, 300, 1);
  P_AddScroller(sc_side, FRACUNIT, 2 * FRACUNIT, 0, 0, true);
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> saved;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next) {
    std::vector<uint8_t> r;
    const int32_t tclass = P_ArchiveThinkerRecord(t, r);
    // Classes 7, 8 and 9 are scrollers, friction and pushers; records of other thinkers on the map
    // are dropped.
    if (tclass >= 7 && tclass <= 9) saved.emplace_back(tclass, r);
  }
  ASSERT_EQ(saved.size(), 5u) << "floor scroller, carrier, pusher, friction, wall scroller";
  for (const auto& [tclass, record] : saved) {
    SCOPED_TRACE(tclass);
    EXPECT_EQ(int32_t(record.size()), P_SpecialClassByNumber(tclass)->size);
    TSaveReader in(record.data(), int32_t(record.size()));
    thinker_t* back = P_SpecialClassByNumber(tclass)->read(in);
    ASSERT_NE(back, nullptr) << in.error;
    std::vector<uint8_t> again;
    EXPECT_EQ(P_ArchiveThinkerRecord(back, again), tclass);
    // Writing the restored thinker again must give the same bytes, which covers the fields that
    // have no check of their own.
    EXPECT_EQ(again, record);
    if (tclass == 9) {
      EXPECT_EQ(reinterpret_cast<pusher_t*>(back)->source, pull);
    }
  }
  // Affectees outside the map are refused.
  for (int32_t tclass : {7, 8, 9}) {
    std::vector<uint8_t> bad(size_t(P_SpecialClassByNumber(tclass)->size), 0);
    // Offset of the affectee number in the record. A second byte of 0x40 makes it 0x4000 = 16384
    // in little-endian order, far beyond this map's two sectors. For class 7 the type at byte 44
    // becomes sc_floor, so the number is checked as a sector.
    const size_t at = tclass == 7 ? 20 : tclass == 8 ? 20 : 44;
    bad[at + 1] = 0x40;
    if (tclass == 7) bad[44] = sc_floor;
    TSaveReader in(bad.data(), int32_t(bad.size()));
    EXPECT_EQ(P_SpecialClassByNumber(tclass)->read(in), nullptr);
    EXPECT_NE(in.error.find("sector"), std::string::npos) << in.error;
  }
}

}  // namespace
