/*
 * Tests how a frame drawn between two game tics gets its in-between values and how the real ones
 * come back. Tic moves the game counter and a fake clock, writes new values into the level, player
 * and things, and stores them. A test then adds part of a tic to the clock and calls
 * R_Interpolate, which writes blended values straight into the live data, so
 * R_RestoreInterpolationData has to follow before the next tic. At least two stored tics are
 * needed for anything to move.
 */
#include "renderer/r_interpolate.h"

#include <gtest/gtest.h>

#include <vector>

#include "Base/m_defaults.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/g_game.h"
#include "play/d_player.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_tick.h"
#include "renderer/r_main.h"
#include "renderer/r_things.h"
#include "support/capture.h"

namespace {

constexpr fixed_t U = FRACUNIT;

// The detour over int64_t lets angles past a full turn wrap: 390 degrees becomes 30. Converting
// such a double straight to the unsigned type would be undefined.
angle_t Degrees(double d) { return angle_t(int64_t(d / 360.0 * 4294967296.0)); }

TEST(InterpolationKinds, Rules) {
  // Fixed values move by the fraction; equal ones leave the target alone.
  EXPECT_EQ(R_InterpolateFixed(10 * U, 20 * U, 0, 0x8000), 15 * U);
  // The fraction is out of 0x10000, so 0x4000 is a quarter: 10 + 10 / 4 = 12.5.
  EXPECT_EQ(R_InterpolateFixed(10 * U, 20 * U, 0, 0x4000), 12 * U + U / 2);
  EXPECT_EQ(R_InterpolateFixed(20 * U, 10 * U, 0, 0x10000), 10 * U);
  EXPECT_EQ(R_InterpolateFixed(7, 7, 99, 0x8000), 99);
  // Heights snap halfway across a jump of more than 8 units.
  const struct {
    fixed_t o, n;
    int32_t f;
    fixed_t want;
  } heights[] = {{0, 9 * U, 0x7FFF, 0}, {0, 9 * U, 0x8000, 9 * U}, {0, 8 * U, 0x8000, 4 * U}, {64 * U, 0, 0x4000, 64 * U},
                 {0, -8 * U - 1, 0x8000, -8 * U - 1}};
  // The third argument is the current value. As the two heights differ in each row, the -1 must
  // not come back. A jump of exactly 8 units still blends, to 4 at halfway.
  for (const auto& h : heights) EXPECT_EQ(R_InterpolateHeight(h.o, h.n, -1, h.f), h.want) << h.o << " " << h.n << " " << h.f;
  // Lights move as 16-bit values; one flickering to or from 0 keeps its
  // current value.
  const struct {
    int16_t o, n, current;
    int32_t f;
    int16_t want;
  } lights[] = {{100, 120, 120, 0x8000, 110}, {120, 100, 100, 0x4000, 115}, {0, 160, 160, 0x8000, 160},
                {160, 0, 0, 0x8000, 0},       {0, 160, 160, 0xFFFF, 160},   {90, 90, 33, 0x8000, 33}};
  for (const auto& l : lights)
    EXPECT_EQ(R_InterpolateLight(l.o, l.n, l.current, l.f), l.want) << l.o << " " << l.n << " " << l.f;
  // Bytes: a wrap shows 0, a 0 at either end shows the new value.
  const struct {
    uint8_t o, n;
    int32_t f;
    uint8_t want;
  } bytes[] = {{250, 3, 0x8000, 0}, {3, 250, 0x8000, 0}, {0, 40, 0x8000, 40}, {40, 0, 0x1000, 0},
               {10, 20, 0x8000, 15}, {20, 10, 0xC000, 13}, {5, 5, 0x8000, 5}};
  // The row from 20 to 10 at three quarters stands at 12.5 and has to come out as 13.
  for (const auto& b : bytes) EXPECT_EQ(R_InterpolateByte(b.o, b.n, b.f), b.want) << int(b.o) << " " << int(b.n);
  // Angles: 350 to 10 degrees turns through 0.
  const double through = R_InterpolateAngle(Degrees(350), Degrees(10), 0x8000) / 4294967296.0 * 360;
  EXPECT_TRUE(through < 0.01 || through > 359.99) << through;
  // Three quarters of the 20 degree turn is 15, and 350 + 15 wraps to 5. The way back gives 10 -
  // 15, which is 355.
  EXPECT_NEAR(R_InterpolateAngle(Degrees(350), Degrees(10), 0xC000) / 4294967296.0 * 360, 5, 0.01);
  EXPECT_NEAR(R_InterpolateAngle(Degrees(10), Degrees(350), 0xC000) / 4294967296.0 * 360, 355, 0.01);
  EXPECT_NEAR(R_InterpolateAngle(Degrees(90), Degrees(180), 0x8000) / 4294967296.0 * 360, 135, 0.01);
  EXPECT_NEAR(R_InterpolateAngle(Degrees(180), Degrees(90), 0x4000) / 4294967296.0 * 360, 157.5, 0.01);
  EXPECT_EQ(R_InterpolateFloat(1.0f, 3.0f, 0, 0x8000), 2.0f);
  EXPECT_EQ(R_InterpolateFloat(1.0f, 1.0f, 7.0f, 0x8000), 7.0f);
}

// Time in tics as 16.16: 65536 is one tic and 0x8000 half of one.
int32_t fakenow = 0;
int32_t FakeClock() { return fakenow; }

// A small level of three sectors, three sides and two lines, with four things on the thinker list,
// set up so that some members qualify for interpolation and their neighbours do not. The level
// globals point into the fixture's vectors, which must not be resized after SetUp.
class InterpolationTest : public testing::Test {
 protected:
  void SetUp() override {
    R_SetInterpolationClock(FakeClock);
    R_InitInterpolations();
    R_SetInterpolateSkipTics(-1);
    saved = {sectors, numsectors, lines, numlines, sides, numsides};
    savedtic = gametic;
    secs.resize(3);
    sectors = secs.data();
    numsectors = 3;
    secs[1].flags = SF_NOINTERPOLATE;
    secs[2].flags = SF_INTERPOLATEROTATINGFLATS | SF_INTERPOLATEFLOORSLOPE;
    sds.resize(3);
    sides = sds.data();
    numsides = 3;
    lns.resize(2);
    lines = lns.data();
    numlines = 2;
    lns[0].special = 1;
    lns[0].sidenum[0] = 0;
    lns[0].sidenum[1] = 1;
    lns[1].sidenum[0] = 2;  // no special: not interpolated
    P_InitThinkers();
    for (mobj_t* m : {&body, &seen, &unseen, &fresh}) {
      m->thinker.function = reinterpret_cast<thinkfunc_t>(P_MobjThinker);
      P_AddThinker(&m->thinker);
    }
    // body is tied to the displayed player and gets no render stamp here. The other things depend
    // on theirs: a stamp equal to renderviewcount means drawn in the last view, one less means not
    // drawn.
    body.player = &players[displayplayer];
    players[displayplayer].mo = &body;
    seen.renderstamp = renderviewcount;
    unseen.renderstamp = renderviewcount - 1;
    fresh.renderstamp = renderviewcount;
    fresh.flags = 1u << 28;
  }
  void TearDown() override {
    // The list still links to things that are members of this fixture, and the player still points
    // at body. Both must let go before the fixture is destroyed.
    P_InitThinkers();
    players[displayplayer] = player_t{};
    sectors = saved.sectors;
    numsectors = saved.numsectors;
    lines = saved.lines;
    numlines = saved.numlines;
    sides = saved.sides;
    numsides = saved.numsides;
    gametic = savedtic;
    R_ShutDownInterpolation();
    R_SetInterpolationClock(nullptr);
    R_SetInterpolateSkipTics(-1);
  }
  // Values of tic k: everything moves by k steps.
  void Tic(int k) {
    gametic = 100 + k;
    fakenow = k * 65536;
    R_InterpolationSkipCountdown();
    for (sector_t& s : secs) {
      s.floorheight = k * 4 * U;
      s.ceilingheight = 128 * U + k * 16 * U;  // jumps 16 units a tic
      s.lightlevel = int16_t(100 + 10 * k);
      s.floor_xoffs = k * 2 * U;
      s.floorangle = Degrees(350 + 20 * k);
      s.floorplane.a = float(k);
    }
    // The last sector's light flickers between 0 and 160.
    secs[2].lightlevel = int16_t(k % 2 ? 0 : 160);
    sds[0].textureoffset = k * 6 * U;
    sds[2].textureoffset = k * 6 * U;
    player_t& p = players[displayplayer];
    p.viewz = 41 * U + k * 2 * U;
    p.lookdir2 = int8_t(k * 4);
    p.psprites[0].sx = k * 8 * U;
    for (mobj_t* m : {&body, &seen, &unseen, &fresh}) {
      m->x = k * 10 * U;
      m->angle = Degrees(10 * k);
    }
    R_StoreInterpolationData(0, 1);
  }
  // Flattens what the tests compare into one list, so that equality means an exact restore. The
  // things' curx, prevx and intrplcount are in it too, to show that interpolating leaves no trace
  // in their own records.
  std::vector<int64_t> State() const {
    std::vector<int64_t> s;
    for (const sector_t& x : secs)
      for (int64_t v : {int64_t(x.floorheight), int64_t(x.ceilingheight), int64_t(x.lightlevel), int64_t(x.floor_xoffs),
                        int64_t(x.floorangle), int64_t(x.floorplane.a * 1000)})
        s.push_back(v);
    for (const side_t& d : sds) s.push_back(d.textureoffset);
    const player_t& p = players[displayplayer];
    for (int64_t v : {int64_t(p.viewz), int64_t(p.lookdir2), int64_t(p.psprites[0].sx)}) s.push_back(v);
    for (const mobj_t* m : {&body, &seen, &unseen, &fresh})
      for (int64_t v : {int64_t(m->x), int64_t(m->angle), int64_t(m->curx), int64_t(m->prevx), int64_t(m->intrplcount)})
        s.push_back(v);
    return s;
  }
  // The order of the members has to match the brace list in SetUp.
  struct {
    sector_t* sectors;
    int32_t numsectors;
    line_t* lines;
    int32_t numlines;
    side_t* sides;
    int32_t numsides;
  } saved;
  int32_t savedtic = 0;
  std::vector<sector_t> secs;
  std::vector<side_t> sds;
  std::vector<line_t> lns;
  mobj_t body, seen, unseen, fresh;
  PrintCapture cap;
};

TEST_F(InterpolationTest, HalfwayFrameAndExactRestore) {
  Tic(1);
  Tic(2);
  // Stored once per tic.
  const int32_t items = R_NumInterpolationItems();
  R_StoreInterpolationData(0, 1);
  EXPECT_EQ(R_NumInterpolationItems(), items);
  EXPECT_EQ(R_NumInterpolationObjects(), 2);  // the player's body and the thing in view
  // Taken before interpolating, so these are the true values of tic 2.
  const auto after = State();
  fakenow += 0x8000;
  ASSERT_TRUE(R_Interpolate());
  EXPECT_EQ(interpolationfraction, 0x8000);
  EXPECT_EQ(secs[0].floorheight, 6 * U);
  EXPECT_EQ(secs[0].ceilingheight, 160 * U);  // a 16-unit jump: the new height from halfway
  EXPECT_EQ(secs[0].lightlevel, 115);
  EXPECT_EQ(secs[2].lightlevel, 160);  // flickering lights are not interpolated
  EXPECT_EQ(secs[0].floor_xoffs, 3 * U);
  EXPECT_EQ(secs[0].floorangle, Degrees(390));  // rotating flats are only those that ask
  EXPECT_NEAR(secs[2].floorangle / 4294967296.0 * 360, 20, 0.01);
  EXPECT_EQ(secs[2].floorplane.a, 1.5f);
  EXPECT_EQ(secs[0].floorplane.a, 2.0f);
  EXPECT_EQ(secs[1].floorheight, 8 * U);  // a sector that asks for no interpolation
  EXPECT_EQ(sds[0].textureoffset, 9 * U);
  EXPECT_EQ(sds[2].textureoffset, 12 * U);  // its line has no special
  EXPECT_EQ(players[displayplayer].viewz, 44 * U);
  EXPECT_EQ(players[displayplayer].lookdir2, 6);
  EXPECT_EQ(players[displayplayer].psprites[0].sx, 12 * U);
  EXPECT_EQ(body.x, 15 * U);
  EXPECT_EQ(seen.x, 15 * U);
  EXPECT_NEAR(seen.angle / 4294967296.0 * 360, 15, 0.01);
  EXPECT_EQ(unseen.x, 20 * U);  // not drawn in the last view
  EXPECT_EQ(fresh.x, 20 * U);   // spawned and not yet thought
  R_RestoreInterpolationData();
  EXPECT_EQ(State(), after);
  EXPECT_EQ(interpolationfraction, 0);
  // Past one tic nothing is written.
  fakenow += 0x8001;
  EXPECT_FALSE(R_Interpolate());
  EXPECT_EQ(State(), after);
}

TEST_F(InterpolationTest, ANewThingStaysAtItsSpawnPoint) {
  Tic(1);
  fresh.flags = 0;  // it thought: listed from now on, first sample only
  Tic(2);
  fakenow += 0x8000;
  ASSERT_TRUE(R_Interpolate());
  // fresh has a sample from tic 2 alone and so nothing to blend from, while seen has two and
  // stands halfway between 10 and 20.
  EXPECT_EQ(fresh.x, 20 * U);
  EXPECT_EQ(seen.x, 15 * U);
  R_RestoreInterpolationData();
}

TEST_F(InterpolationTest, TeleportSkipsTheNextTwoFrames) {
  Tic(1);
  Tic(2);
  // The counter blocks interpolation at 1 and at 0 and lets it run at -1. Each Tic lowers it by
  // one, so two more tics must pass.
  R_SetInterpolateSkipTics(1);
  fakenow += 0x4000;
  EXPECT_FALSE(R_Interpolate());
  Tic(3);  // counter 0
  fakenow += 0x4000;
  EXPECT_FALSE(R_Interpolate());
  Tic(4);  // counter -1: interpolating again
  fakenow += 0x4000;
  EXPECT_TRUE(R_Interpolate());
  // A quarter of the way from 30 to 40.
  EXPECT_EQ(seen.x, 32 * U + U / 2);
  R_RestoreInterpolationData();
}

// The renderer's new-game hook empties the recorded items: a new game's
// first frame interpolates nothing of the last game.
TEST_F(InterpolationTest, ANewGameForgetsTheRecordedItems) {
  const viewrenderer_t saved = D_GetViewRenderer();
  R_InstallViewRenderer();
  ASSERT_NE(D_GetViewRenderer().newgame, nullptr);
  Tic(1);
  Tic(2);
  // Makes sure there is something to forget; otherwise the checks below would prove nothing.
  ASSERT_GT(R_NumInterpolationItems(), 0);
  D_GetViewRenderer().newgame();
  EXPECT_EQ(R_NumInterpolationItems(), 0);
  EXPECT_EQ(R_NumInterpolationObjects(), 0);
  const auto state = State();
  fakenow += 0x8000;
  // The return value does not matter here, just that no old item is written back into the level.
  R_Interpolate();
  EXPECT_EQ(State(), state);
  D_SetViewRenderer(saved);
}

TEST_F(InterpolationTest, CommandsPrintAndSkipATic) {
  const bool saved = interpolate, savedcapped = interpolateoncapped;
  interpolate = true;
  Cmd_interpolate("0", "");
  EXPECT_EQ(cap.take(), "Current setting: interpolate = FALSE.\r\n");
  EXPECT_FALSE(interpolate);
  EXPECT_EQ(R_InterpolateSkipTics(), 1);
  // Back to -1, so that a skip set by the repeated command would show.
  R_SetInterpolateSkipTics(-1);
  Cmd_interpolate("0", "");  // unchanged: no skip
  EXPECT_EQ(R_InterpolateSkipTics(), -1);
  Cmd_interpolateoncapped("", "");
  // The output was not taken after the repeated command, so its line comes first.
  EXPECT_EQ(cap.take(), "Current setting: interpolate = FALSE.\r\nCurrent setting: interpolateoncapped = " +
                            std::string(interpolateoncapped ? "TRUE" : "FALSE") + ".\r\n");
  Cmd_interpolate("1", "");
  EXPECT_TRUE(interpolate);
  interpolate = saved;
  interpolateoncapped = savedcapped;
}

}  // namespace
