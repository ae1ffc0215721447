/*
 * Exercises the ways things enter a level: placements from the map, the spawnmobj and summon
 * commands, and the pass that hides stacked barrels. The fixture provides one room, a monster
 * under number 3004 and an item under 2011. Placement tests feed a record through Thing and look
 * at the result, the stored starts or the totals. Command tests read the newest thinker and
 * compare the console text exactly. Output() hands over only the text since its last call, so each
 * message has to be read or dropped before the next is checked.
 */
#include <gtest/gtest.h>

#include "Base/m_argv.h"
#include "actordef/p_customparams.h"
#include "play/p_setup.h"
#include "play_fixture.h"

namespace {

// The base set-up comes first because the room and the types build on it, and its tear-down comes
// last for the same reason.
class MapThingTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    OneRoom();
    monster = NewType(MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL);
    mobjinfo[monster].hektednum = 3004;
    item = NewType(MF_SPECIAL | MF_COUNTITEM);
    mobjinfo[item].hektednum = 2011;
    savedogs = dogs;
    // With dogs above 0, free player starts turn into dogs; only the test that wants them raises
    // the count.
    dogs = 0;
  }
  void TearDown() override {
    dogs = savedogs;
    PlayTest::TearDown();
  }
  // The default options 7 set the three skill bits, so the thing appears at every skill. The
  // result is null when the placement spawns nothing.
  mobj_t* Thing(int16_t type, int16_t options = 7, int16_t x = 100, int16_t y = 100, int16_t angle = 0) {
    const mapthing_t mt{x, y, angle, type, options};
    return P_SpawnMapThing(&mt);
  }

  int32_t monster = 0, item = 0, savedogs = 0;
};

TEST_F(MapThingTest, SpawnsWithTheThingsOptionsAngleAndCounts) {
  ASSERT_TRUE(NextRandom(200));
  states[mobjinfo[monster].spawnstate].tics = 10;
  mobj_t* mo = Thing(3004, 7 | MTF_AMBUSH | MTF_FRIEND, 64, -32, 135);
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(mo->x, 64 * FRACUNIT);
  // One step of 1 << 29 is 45 degrees, so 135 degrees are three of them.
  EXPECT_EQ(mo->angle, 3u << 29);
  EXPECT_NE(mo->flags & MF_AMBUSH, 0u);
  EXPECT_NE(mo->flags2_ex & MF2_EX_FRIEND, 0u);
  EXPECT_EQ(mo->spawnpoint.options, 7 | MTF_AMBUSH | MTF_FRIEND);
  EXPECT_GE(mo->tics, 1);
  EXPECT_LE(mo->tics, 10);  // started out of step
  mobjinfo[monster].flags2_ex |= MF2_EX_PRECISESPAWNANGLE;
  // 100 is no multiple of 45, so this needs the precise flag. One degree is 11930464, which is
  // 2^32 / 360 rounded down.
  EXPECT_EQ(Thing(3004, 7, 10, 10, 100)->angle, 100u * 11930464u);
  Thing(2011);
  // Both monsters count, the friendly one included.
  EXPECT_EQ(totalkills, 2);
  EXPECT_EQ(totalitems, 1);
}

TEST_F(MapThingTest, SkillAndModeBits) {
  struct case_t {
    int16_t options;
    int32_t skill;
    bool net;
    int32_t dm;
    bool spawns;
  };
  // The lowest skill shares the easy bit and nightmare shares the hard bit. MTF_NOTSINGLE matters
  // only outside net games, MTF_NOTDEATHMATCH only in a net deathmatch, and MTF_NOTCOOPERATIVE
  // only in a net game without deathmatch.
  const case_t cases[] = {
      {MTF_EASY | MTF_NORMAL, sk_baby, false, 0, true},   {MTF_EASY | MTF_NORMAL, sk_easy, false, 0, true},
      {MTF_EASY | MTF_NORMAL, sk_medium, false, 0, true}, {MTF_EASY | MTF_NORMAL, sk_hard, false, 0, false},
      {MTF_HARD, sk_nightmare, false, 0, true},           {MTF_HARD, sk_medium, false, 0, false},
      {7 | MTF_NOTSINGLE, sk_medium, false, 0, false},    {7 | MTF_NOTSINGLE, sk_medium, true, 0, true},
      {7 | MTF_NOTDEATHMATCH, sk_medium, true, 1, false}, {7 | MTF_NOTDEATHMATCH, sk_medium, true, 0, true},
      {7 | MTF_NOTCOOPERATIVE, sk_medium, true, 0, false}, {7 | MTF_NOTCOOPERATIVE, sk_medium, false, 0, true},
  };
  for (const case_t& c : cases) {
    gameskill = c.skill;
    netgame = c.net;
    deathmatch = c.dm;
    EXPECT_EQ(Thing(3004, c.options) != nullptr, c.spawns) << c.options << " skill " << c.skill;
  }
}

TEST_F(MapThingTest, NoMonstersDeathmatchFlagAndSpawnMask) {
  nomonsters = true;
  EXPECT_EQ(Thing(3004), nullptr);
  EXPECT_NE(Thing(2011), nullptr);
  nomonsters = false;
  mobjinfo[item].flags |= MF_NOTDMATCH;
  deathmatch = 1;
  EXPECT_EQ(Thing(2011), nullptr);
  deathmatch = 0;
  // The mask is applied to the options before they are tested, so the placement loses its
  // MTF_NOTSINGLE bit and spawns in a single-player game.
  spawnmask = 0xFFFF & ~MTF_NOTSINGLE;
  mobj_t* mo = Thing(3004, 7 | MTF_NOTSINGLE);
  ASSERT_NE(mo, nullptr);  // the mask took the bit away
  EXPECT_EQ(mo->spawnpoint.options, 7);
  spawnmask = 0xFFFF;
}

TEST_F(MapThingTest, PlayerStartsDogsAndDeathmatchStarts) {
  const int32_t dogednum = mobjinfo[MT_DOGS].hektednum;
  ASSERT_GT(dogednum, 0);
  // Two dogs take the places of players 2 and 3; the start of player 4 finds none left and is
  // stored as usual.
  dogs = 2;
  EXPECT_EQ(Thing(1, 7, 10, 10), nullptr);  // the player (its spawn is another module's)
  mobj_t* d2 = Thing(2, 7, 20, 20);
  mobj_t* d3 = Thing(3, 7, 30, 30);
  EXPECT_EQ(Thing(4, 7, 40, 40), nullptr);
  ASSERT_NE(d2, nullptr);
  ASSERT_NE(d3, nullptr);
  EXPECT_EQ(d2->type, MT_DOGS);
  EXPECT_NE(d3->flags2_ex & MF2_EX_FRIEND, 0u);
  EXPECT_EQ(playerstarts[0].x, 10);
  EXPECT_EQ(playerstarts[3].x, 40);
  EXPECT_EQ(playerstarts[1].x, 0);  // the dogs' starts are not stored

  // Eleven starts are offered, but the count stops at MAXDEATHMATCHSTARTS, and the tenth still
  // holds its own x of 9, so surplus starts do not overwrite stored ones.
  for (int16_t i = 0; i < 11; i++) EXPECT_EQ(Thing(11, 7, i, i), nullptr);
  EXPECT_EQ(numdeathmatchstarts, MAXDEATHMATCHSTARTS);
  EXPECT_EQ(deathmatchstarts[9].x, 9);

  // A start of type n is kept in slot n - 1, which for type 0 would lie before the array, so type
  // 0 must be turned away first.
  const mapthing_t before = playerstarts[0];
  EXPECT_EQ(Thing(0), nullptr);  // type 0: no start, no thing
  EXPECT_EQ(playerstarts[0].x, before.x);
  EXPECT_EQ(Thing(4002), nullptr);
  // These are the two dogs; the stored starts and the last two placements added no thinker.
  EXPECT_EQ(P_CountThinkers(), 2);
}

TEST_F(MapThingTest, UnknownNumbersWarnAndSpawnUnknown) {
  Thing(31111, 7, 5, 6);
  EXPECT_NE(Output().find("P_SpawnMapThing(): Unknown type 31111 at (5, 6)\r\n"), std::string::npos);
  EXPECT_EQ(P_CountThinkers(), 0);  // no "UNKNOWN" type in these tables
  // Once a type of that name exists, an unknown number spawns it instead of nothing.
  const int32_t unknown = NewType(0);
  Info_SetMobjName(unknown, "Unknown");
  mobj_t* mo = Thing(31111, 7, 5, 6);
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(mo->type, unknown);
}

TEST_F(MapThingTest, MusicChangers) {
  const int32_t changer = NewType(0);
  mobjinfo[changer].hektednum = 14165;
  // The number 14107 belongs to no type here. The thing takes the type registered as 14165, and
  // 14107 - 14100 = 7 becomes its parameter; the default of -1 would show that none was set.
  mobj_t* mo = Thing(14107);
  ASSERT_NE(mo, nullptr);
  EXPECT_EQ(mo->type, changer);
  EXPECT_EQ(P_GetMobjCustomParam(mo, "MUSINFOPARAM", -1), 7);
}

TEST_F(MapThingTest, SpawnMaskSwitch) {
  const std::string saved[3] = {myargv[0], myargv[1], myargv[2]};
  const int32_t savedc = myargc;
  myargc = 3;
  myargv[1] = "-SPAWNMASK";  // arguments are kept upper-cased
  myargv[2] = "0x00EF";
  P_ReadSpawnMask();
  EXPECT_EQ(spawnmask, 0x00EF);
  // Text that is no number brings back the full mask, so the 0x00EF read before does not linger.
  myargv[2] = "LOTS";
  P_ReadSpawnMask();
  EXPECT_EQ(spawnmask, 0xFFFF);
  EXPECT_NE(Output().find("-spawnmask \"LOTS\" is not a number"), std::string::npos);
  // The command line is global, so its entries and count are put back for later tests.
  for (int i = 0; i < 3; i++) myargv[i] = saved[i];
  myargc = savedc;
  spawnmask = 0xFFFF;
}

TEST_F(MapThingTest, SpawnmobjCommand) {
  mobjinfo[monster].flags_ex |= MF_EX_SPAWNFLOAT;
  // The first word, x, comes as its own argument and the rest as one string: y, z, angle, then a
  // number or name.
  Cmd_spawnmobj("0", "0 FLOATZ 90 3004");
  const mobj_t* mo = reinterpret_cast<mobj_t*>(thinkercap.prev);
  ASSERT_EQ(P_CountThinkers(), 1);
  EXPECT_EQ(Output(), "spawnmobj: mobj 3004 spawned, key=" + std::to_string(mo->key) + "\r\n");
  EXPECT_EQ(mo->type, monster);
  EXPECT_EQ(mo->angle, 90u * 11930464u);
  // With FLOATZ the height is picked at random, so only its lower bound of 40 units can be
  // checked.
  EXPECT_GE(mo->z, 40 * FRACUNIT);

  Info_SetMobjName(item, "Health Bonus");
  // Everything after the angle is the name, so it may contain a space, and its case does not
  // matter.
  Cmd_spawnmobj("10", "-20 32 0 health bonus");
  const mobj_t* named = reinterpret_cast<mobj_t*>(thinkercap.prev);
  EXPECT_EQ(named->type, item);
  EXPECT_EQ(named->z, 32 * FRACUNIT);
  EXPECT_EQ(named->y, -20 * FRACUNIT);
  EXPECT_EQ(Output(), "spawnmobj: mobj HEALTH BONUS spawned, key=" + std::to_string(named->key) + "\r\n");

  Cmd_spawnmobj("99999999999", "0 FLOORZ 0 3004");  // saturated, kept inside the map range
  EXPECT_EQ(reinterpret_cast<mobj_t*>(thinkercap.prev)->x, 32767 * FRACUNIT);
  // The message is dropped so that the usage text below is compared alone.
  Output();

  Cmd_spawnmobj("", "");
  EXPECT_EQ(Output(), "Usage:\r\n spawnmobj [x y z angle hektednum/hektname]\r\n");
  Cmd_spawnmobj("0", "0 0 0 31234");
  EXPECT_EQ(Output(), "Unknown mobj 31234\r\n");
  Cmd_spawnmobj("0", "0 0 0 0");
  EXPECT_EQ(Output(), "Unknown mobj 0\r\n");
  demorecording = true;
  Cmd_spawnmobj("0", "0 0 0 3004");
  EXPECT_EQ(Output(), "You can't specify the command at this time.\r\n");
  demorecording = false;
  gamestate = gs_intermission;
  Cmd_summon("3004", "");
  EXPECT_EQ(Output(), "You can't specify the command at this time.\r\n");
}

TEST_F(MapThingTest, SummonInFrontOfThePlayer) {
  Cmd_summon("3004", "");
  EXPECT_EQ(Output(), "summon: mobj 3004 can not be spawned\r\n");  // no body yet
  mobj_t* body = Spawn(NewType(MF_SOLID), 200, 200);
  body->angle = ANG90;
  players[consoleplayer].mo = body;
  Cmd_summon("3004", "");
  const mobj_t* mo = reinterpret_cast<mobj_t*>(thinkercap.prev);
  EXPECT_EQ(Output(), "summon: mobj 3004 spawned, key=" + std::to_string(mo->key) + "\r\n");
  // The gap is both radii plus 32 units, so the new thing does not overlap the player. Facing
  // ANG90, it lands at the player's x and further up in y.
  const fixed_t dist = mobjinfo[monster].radius + mobjinfo[MT_PLAYER].radius + 32 * FRACUNIT;
  EXPECT_NEAR(mo->x, body->x, FRACUNIT / 16);  // the tables hold half-step angles
  EXPECT_NEAR(mo->y, body->y + dist, FRACUNIT / 16);
  EXPECT_EQ(mo->angle, ANG90);
  Cmd_summon("", "");
  EXPECT_EQ(Output(), "Usage:\r\n summon hektednum/hektname\r\n");
  Cmd_summon("nosuchthing", "");
  EXPECT_EQ(Output(), "Unknown mobj NOSUCHTHING\r\n");
}

TEST_F(MapThingTest, OfBarrelsAtOnePointOnlyTheLastStaysVisible) {
  OneRoom();
  const int32_t savedbarrel = MT_BARREL;
  // MT_BARREL is a variable, so a plain new type can play the barrel until the old number is put
  // back.
  MT_BARREL = NewType();
  const int32_t crate = NewType();
  mobj_t* a = Spawn(MT_BARREL, 100, 100);
  mobj_t* other = Spawn(crate, 100, 100);
  mobj_t* b = Spawn(MT_BARREL, 100, 100);
  mobj_t* raised = Spawn(MT_BARREL, 100, 100, 40 * FRACUNIT);
  mobj_t* c = Spawn(MT_BARREL, 100, 100);
  mobj_t* apart = Spawn(MT_BARREL, 101, 100);
  // Barrels count as duplicates only if x, y and z all match. That holds for a, b and c, and c was
  // spawned last; the crate between them does not break the group.
  P_HideDuplicatedBarrels();
  MT_BARREL = savedbarrel;
  struct row_t {
    const char* what;
    mobj_t* mo;
    bool hidden;
  } rows[] = {{"first of three", a, true}, {"second of three", b, true}, {"last of three", c, false},
              {"not a barrel", other, false}, {"higher up", raised, false}, {"one unit apart", apart, false}};
  for (const row_t& r : rows) EXPECT_EQ((r.mo->flags2_ex & MF2_EX_DONTDRAW) != 0, r.hidden) << r.what;
}

}  // namespace
