/*
 * Checks the three kinds of teleport: to a destination thing with fog and sound, silently to such
 * a thing, and silently from line to line. Each test builds a four-section corridor, places a body
 * in the first section and calls either the teleport function directly or P_CrossSpecialLine when
 * the clearing of the special matters. Results are read from the body, the player's view fields,
 * the fogs spawned and the hook log.
 */
#include <gtest/gtest.h>

#include "mover_fixture.h"
#include "play/p_telept.h"

namespace {

using testsupport::Corridor;

// A corridor of four sections; the join between sections 0 and 1 carries
// the teleport special (tag 5), section 2 is tagged 5 and holds the
// destination, section 3 is a second room of another floor height.
class TeleportTest : public MoverTest {
 protected:
  // The destination's floor height is a parameter because several tests need it to differ from the
  // floor the body leaves. Call this before spawning anything, since Start begins a new level.
  void Setup(int16_t special, int16_t destfloor = 0) {
    auto map = Corridor({Section(0, 128), Section(0, 128), Section(destfloor, 160, 5), Section(24, 160, 6)});
    join = map.joinLine(0, 0, true);
    map.lines[size_t(join)].special = special;
    map.lines[size_t(join)].tag = 5;
    Start(map);
  }
  // Runs before each test, unlike Setup, which a test calls with its own map values. The hook is
  // installed after the base SetUp, so this one stays in place, and it writes to the same log as
  // the other hooks.
  void SetUp() override {
    MoverTest::SetUp();
    playhooks.startgamesound = [](mobj_t*, int32_t n) { hookcalls.push_back("game sound " + std::to_string(n)); };
  }
  mobj_t* Destination(int32_t x, int32_t y, angle_t angle) {
    mobj_t* d = Spawn(MT_TELEPORTMAN, x, y);
    d->angle = angle;
    return d;
  }
  int32_t Fogs() { return int32_t(MobjsOfType(MT_TFOG).size()); }
  int join = -1;
};

TEST_F(TeleportTest, ToADestination) {
  Setup(97, 16);
  Destination(300, 70, ANG90);
  mobj_t* mo = PlayerBody(64, 64);
  // Momentum and angle start with values that differ from the expected ones, so the checks below
  // can tell a reset from a field that was never touched.
  mo->momx = 3 * FRACUNIT;
  mo->angle = ANG180;
  ASSERT_TRUE(P_Teleport(&lines[join], 0, mo));
  EXPECT_EQ(mo->x, 300 * FRACUNIT);
  EXPECT_EQ(mo->y, 70 * FRACUNIT);
  EXPECT_EQ(mo->z, 16 * FRACUNIT) << "on the destination's floor";
  EXPECT_EQ(mo->angle, ANG90);
  EXPECT_EQ(mo->momx, 0);
  EXPECT_EQ(mo->reactiontime, TELEPORTREACTIONTIME);
  EXPECT_EQ(players[0].teleporttics, 15 * FRACUNIT);
  EXPECT_EQ(players[0].viewz, mo->z + players[0].viewheight);
  const std::vector<mobj_t*> fogs = MobjsOfType(MT_TFOG);
  ASSERT_EQ(fogs.size(), 2u);
  EXPECT_EQ(fogs[0]->x, 64 * FRACUNIT) << "at the old place";
  EXPECT_NEAR(fogs[1]->x, 300 * FRACUNIT, FRACUNIT);
  // The destination faces ANG90, so 20 units ahead means y 70 + 20 = 90 with x unchanged. One unit
  // of tolerance allows for rounding in the fixed-point sine and cosine.
  EXPECT_NEAR(fogs[1]->y, 90 * FRACUNIT, FRACUNIT) << "20 units ahead of the destination";
  int32_t sounds = 0;
  for (const std::string& c : hookcalls) sounds += c == "game sound 56";
  EXPECT_EQ(sounds, 2);
}

TEST_F(TeleportTest, RefusedTeleports) {
  struct Case {
    const char* name;
    int16_t special;
    bool destination, missile, noteleport;
    int32_t side;
    int16_t specialafter;
  };
  const Case cases[] = {
      {"a rocket stays", 39, true, true, false, 0, 39},
      {"from the back side", 39, true, false, false, 1, 39},
      {"no destination keeps W1", 39, false, false, false, 0, 39},
      {"refused by its type", 39, true, false, true, 0, 39},
      {"W1 cleared once used", 39, true, false, false, 0, 0},
      {"silent from the back side", 207, true, false, false, 1, 207},
      {"silent without a destination", 207, false, false, false, 0, 207},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Setup(c.special);
    if (c.destination) Destination(300, 64, 0);
    mobj_t* mo = c.missile ? Spawn(NewType(MF_MISSILE | MF_NOGRAVITY), 64, 64) : PlayerBody(64, 64);
    if (c.noteleport) mo->flags2_ex |= MF2_EX_NOTELEPORT;
    // Goes through the line dispatch and not P_Teleport, because the dispatch is what clears a W1
    // special, and only if the teleport succeeded.
    P_CrossSpecialLine(join, c.side, mo);
    EXPECT_EQ(lines[join].special, c.specialafter);
    const bool moved = mo->x != 64 * FRACUNIT;
    // Each case starts with a non-zero special, so a 0 afterwards marks the one teleport that
    // worked. The same condition decides whether two fogs or none are expected.
    EXPECT_EQ(moved, c.specialafter == 0);
    EXPECT_EQ(Fogs(), moved ? 2 : 0);
  }
}

// The destination is the first one of the ring in the first tagged sector.
TEST_F(TeleportTest, DestinationsInSectorThenRingOrder) {
  Setup(97);
  // Sections 2 and 3 now both answer to tag 5. The thing at 450 is spawned first but lies in
  // section 3, so 300 wins by sector order, and then over 280 by spawn order.
  sectors[3].tag = 5;
  Destination(450, 64, 0);  // in section 3: a later sector
  Destination(300, 40, 0);
  Destination(280, 90, 0);
  mobj_t* mo = PlayerBody(64, 64);
  ASSERT_TRUE(P_Teleport(&lines[join], 0, mo));
  EXPECT_EQ(mo->x, 300 * FRACUNIT);
  // Once removed, a destination is no longer used.
  mobj_t* second = MobjsOfType(MT_TELEPORTMAN)[1];
  P_RemoveMobj(second);
  P_TeleportMove(mo, 64 * FRACUNIT, 64 * FRACUNIT);
  ASSERT_TRUE(P_Teleport(&lines[join], 0, mo));
  EXPECT_EQ(mo->x, 280 * FRACUNIT);
}

TEST_F(TeleportTest, SilentTeleportTurnsByTheLineAndKeepsHeight) {
  Setup(207, 40);
  const angle_t lineangle = P_PointToAngle(lines[join].dx, lines[join].dy);
  // Facing along the line's own angle gives a quarter turn, so angle 0 becomes ANG90 and momentum
  // (4, 0) becomes (0, 4). The tolerance of 256 is 1/256 of a map unit.
  Destination(300, 64, lineangle);  // the turn is then 90 degrees
  mobj_t* mo = PlayerBody(64, 64);
  mo->z = 8 * FRACUNIT;
  mo->angle = 0;
  mo->momx = 4 * FRACUNIT;
  mo->momy = 0;
  players[0].deltaviewheight = FRACUNIT;
  ASSERT_TRUE(P_SilentTeleport(&lines[join], 0, mo));
  EXPECT_EQ(mo->x, 300 * FRACUNIT);
  EXPECT_EQ(mo->z, 48 * FRACUNIT) << "8 above the floor as before";
  EXPECT_EQ(mo->angle, ANG90);
  EXPECT_NEAR(mo->momx, 0, 256);
  EXPECT_NEAR(mo->momy, 4 * FRACUNIT, 256);
  EXPECT_EQ(players[0].deltaviewheight, FRACUNIT) << "held at 0 only for the view height";
  EXPECT_EQ(Fogs(), 0);
  EXPECT_EQ(mo->reactiontime, 0);
}

TEST_F(TeleportTest, LineToLineKeepsThePlaceAlongTheLine) {
  struct Case {
    const char* name;
    bool reversed;
    int32_t y, expecty;
  };
  const Case cases[] = {
      {"the middle to the middle", false, 64, 64},
      {"the middle reversed", true, 64, 64},
      {"a quarter", false, 32, -1},
      {"a quarter reversed", true, 32, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = Corridor({Section(0, 128), Section(0, 128), Section(0, 128), Section(0, 128)});
    join = map.joinLine(0, 0, true);
    const int target = map.joinLine(2, 0, true);
    // Both joins carry the same tag, so the search has to pass over the line being crossed and
    // pick the other one, at x 384.
    for (int l : {join, target}) {
      map.lines[size_t(l)].special = int16_t(c.reversed ? 263 : 244);
      map.lines[size_t(l)].tag = 9;
    }
    Start(map);
    mobj_t* mo = PlayerBody(120, c.y);
    mo->angle = 0;
    ASSERT_TRUE(P_LineToLineTeleport(&lines[join], 0, mo, c.reversed));
    EXPECT_NEAR(mo->x, 384 * FRACUNIT, 12);
    const line_t& src = lines[join];
    const line_t& dst = lines[target];
    // Not reversed, the place is measured from the other end of the target.
    const bool same = (src.dy > 0) == (dst.dy > 0);
    const int32_t along = c.y;
    // An expecty of -1 means the place depends on how the two lines run. With both in the same
    // direction, 32 along the first becomes 128 - 32 = 96, and stays 32 when reversed. The middle
    // is 64 either way, so it can't show a mix-up of the ends.
    const int32_t expect = c.expecty >= 0 ? c.expecty : (same != c.reversed ? 128 - along : along);
    EXPECT_NEAR(mo->y, expect * FRACUNIT, 12);
    // The body lands within a few fixed-point steps of the target line, so its side of the line is
    // checked separately: front normally, back when reversed.
    EXPECT_EQ(P_PointOnLineSide(mo->x, mo->y, &dst), c.reversed ? 1 : 0);
  }
}

TEST_F(TeleportTest, FromALineWithoutLengthWarnsAndStays) {
  Setup(243);
  // A copy is changed, so the line in the map keeps its length. Its tag stays too, and the call is
  // made twice to show that the warning isn't repeated.
  line_t zero = lines[join];
  zero.dx = zero.dy = 0;
  mobj_t* mo = PlayerBody(64, 64);
  EXPECT_FALSE(P_LineToLineTeleport(&zero, 0, mo, false));
  EXPECT_FALSE(P_LineToLineTeleport(&zero, 0, mo, false));
  const std::string out = Output();
  EXPECT_NE(out.find("has no length"), std::string::npos);
  EXPECT_EQ(out.find("has no length"), out.rfind("has no length")) << "warned once";
  EXPECT_EQ(mo->x, 64 * FRACUNIT);
}

}  // namespace
