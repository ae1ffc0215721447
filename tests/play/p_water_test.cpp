/*
 * Builds small maps in memory and checks how players pass between a surface sector and its
 * underwater partner, how flooding marks sectors, and how bubbles, player states and breakable
 * glass behave. Most tests start a map, put a body in it, call the play code directly and read
 * back the global sectors, players, lines and recorded hook calls. Tests that name a type do so
 * before P_SpawnUnderwaterSectors, since that call renews the look-ups by name. Time moves only
 * where a test sets leveltime, so waiting periods can be checked tic by tic.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "mover_fixture.h"
#include "play/p_user.h"
#include "play/p_water.h"

namespace {

using testsupport::Corridor;

class WaterTest : public MoverTest {
 protected:
  void SetUp() override {
    MoverTest::SetUp();
    // Set after the base set-up, because InstallRecordingHooks replaces the whole playhooks table
    // and would drop it. Coordinates are recorded in whole units.
    playhooks.spawnambientsound = [](fixed_t x, fixed_t y, int32_t n) {
      hookcalls.push_back("ambient " + std::to_string(x >> FRACBITS) + " " + std::to_string(y >> FRACBITS) + " " +
                          std::to_string(n));
    };
  }
  // A type of the name (the look-ups go by name).
  int32_t Named(const char* name, uint32_t flags = MF_NOBLOCKMAP | MF_NOGRAVITY) {
    const int32_t t = NewType(flags, 10);
    // The whole field is cleared first because the memcpy below copies no terminator; the name has
    // to fit the field.
    std::memset(mobjinfo[t].name, 0, sizeof(mobjinfo[t].name));
    std::memcpy(mobjinfo[t].name, name, std::strlen(name));
    return t;
  }
  // The type is no longer found by its name.
  static void Unname(int32_t t) {
    // Accepts -1, which the cases use for a type they did not create.
    if (t >= 0) std::memset(mobjinfo[t].name, 0, sizeof(mobjinfo[t].name));
  }
  // Sections: 0 dry, 1 surface (14, tag 2); apart from them, 2 under water
  // (10, tag 2) 1024 units east.
  void Pool(bool partner = true) {
    // Without a partner the far sector keeps tag 2 and loses only its special, so a matching tag
    // alone must not be enough for a transfer.
    testsupport::CellMap east = Corridor({Section(-128, 0, 2, int16_t(partner ? 10 : 0))});
    for (testsupport::MapVertex& v : east.vertexes) v.x = int16_t(v.x + 1024);
    Start(testsupport::SideBySide(Corridor({Section(0, 128), Section(0, 128, 2, 14)}), east));
  }
  mobj_t* Diver(int32_t x, int32_t y) {
    // The view starts exactly 40 units above the floor, the height at which a body in a surface
    // sector is still taken under.
    mobj_t* mo = PlayerBody(x, y);
    players[0].viewheight = 40 * FRACUNIT;
    players[0].viewz = mo->z + players[0].viewheight;
    return mo;
  }
};

TEST_F(WaterTest, UnderwaterSectorsFloodWhatTheyReach) {
  // Every section is reached from the pool through the lines between them.
  Start(Corridor({Section(0, 128), Section(0, 128, 0, 10), Section(0, 128), Section(0, 128)}));
  P_SpawnUnderwaterSectors();
  for (int32_t s = 0; s < numsectors; s++) {
    EXPECT_TRUE(sectors[s].flags & SF_UNDERWATER) << s;
    EXPECT_EQ(sectors[s].gravity, 0) << s;
  }
  // What no line reaches stays dry.
  Pool();
  P_SpawnUnderwaterSectors();
  EXPECT_FALSE(sectors[0].flags & SF_UNDERWATER);
  EXPECT_FALSE(sectors[1].flags & SF_UNDERWATER);
  EXPECT_TRUE(sectors[2].flags & SF_UNDERWATER);
  EXPECT_EQ(sectors[0].gravity, FRACUNIT);
}

TEST_F(WaterTest, FloodOfALongCorridorDoesNotRecurse) {
  // A flood that called itself once per sector would nest about 3000 calls deep here; the far end
  // being marked shows that it ran the full length.
  std::vector<testsupport::MapSector> secs(3000, Section(0, 128));
  secs[0].special = 10;
  Start(Corridor(secs, 32));
  P_SpawnUnderwaterSectors();
  EXPECT_TRUE(sectors[numsectors - 1].flags & SF_UNDERWATER);
}

TEST_F(WaterTest, DivingAndSurfacing) {
  Pool();
  P_SpawnUnderwaterSectors();
  mobj_t* mo = Diver(170, 50);  // in the surface sector, 42 from its left, 78 below its top
  ASSERT_EQ(mo->subsector->sector, &sectors[1]);
  leveltime = 100;
  P_PlayerUnderwaterThink(&players[0]);
  ASSERT_EQ(mo->subsector->sector, &sectors[2]) << "the view is within 40 above the floor";
  // The offset within the sector is kept: 170 - 128 = 42 from the left edge, so the arrival is at
  // 1024 + 42 = 1066.
  EXPECT_EQ(mo->x, (1024 + 42) * FRACUNIT);
  EXPECT_EQ(mo->y, 50 * FRACUNIT);
  EXPECT_EQ(mo->z, -mo->height) << "just under the underwater sector's ceiling";
  EXPECT_EQ(mo->momz, -2 * FRACUNIT);
  EXPECT_TRUE(mo->flags4_ex & MF4_EX_SWIM);
  EXPECT_EQ(players[0].surfacetic, 100 + WATERTRANSFERTICS);
  // One sound at the place left, then one at the place reached.
  EXPECT_EQ(CallsStartingWith("ambient"), (std::vector<std::string>{"ambient 170 50 58", "ambient 1066 50 58"}));

  // Surfacing waits for the gap of 17 tics.
  players[0].viewz = -2 * FRACUNIT;  // at the ceiling
  // The loop drives the global leveltime through 100 to 116 and leaves it at 117, the value stored
  // in surfacetic, so the call after it is the first that may surface.
  for (leveltime = 100; leveltime < 100 + WATERTRANSFERTICS; leveltime++) {
    P_PlayerUnderwaterThink(&players[0]);
    ASSERT_EQ(mo->subsector->sector, &sectors[2]) << leveltime;
  }
  P_PlayerUnderwaterThink(&players[0]);
  EXPECT_EQ(mo->subsector->sector, &sectors[1]);
  EXPECT_EQ(mo->z, 0);
  EXPECT_EQ(mo->momz, 2 * FRACUNIT);
  EXPECT_EQ(players[0].deltaviewheight, 2 * FRACUNIT);
  EXPECT_FALSE(mo->flags4_ex & MF4_EX_SWIM);
}

TEST_F(WaterTest, ASurfaceWithoutPartnerKeepsThePlayer) {
  Pool(false);
  mobj_t* mo = Diver(170, 50);
  leveltime = 100;
  P_PlayerUnderwaterThink(&players[0]);
  EXPECT_EQ(mo->subsector->sector, &sectors[1]);
  EXPECT_EQ(mo->x, 170 * FRACUNIT);
  // A failed transfer must not start the waiting period.
  EXPECT_EQ(players[0].surfacetic, 0);
}

TEST_F(WaterTest, TransferTelefragsWhatStandsThere) {
  Pool();
  mobj_t* mo = Diver(170, 50);
  // Stands at the exact spot the diver will reach, 1024 + (170 - 128) = 1066.
  mobj_t* victim = Spawn(NewType(MF_SOLID | MF_SHOOTABLE), 1066, 50, -40 * FRACUNIT);
  leveltime = 100;
  P_PlayerUnderwaterThink(&players[0]);
  EXPECT_EQ(mo->subsector->sector, &sectors[2]);
  EXPECT_LE(victim->health, 0);
}

TEST_F(WaterTest, BubblesUnderWater) {
  struct Case {
    const char* name;
    bool bubbletype;
    bool underwater;
    bool bubbles;
  };
  const Case cases[] = {
      {"under water", true, true, true},
      {"dry", true, false, false},
      {"no bubble type", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(Corridor({Section(0, 128, 0, int16_t(c.underwater ? 10 : 0))}));
    const int32_t bubble = c.bubbletype ? Named("MT_BUBBLE") : -1;
    P_SpawnUnderwaterSectors();
    mobj_t* mo = PlayerBody(64, 64);
    // Facing north makes "ahead" mean a larger y, which the check on b->y relies on.
    mo->angle = ANG90;
    for (int32_t t = 0; t < 400; t++) P_PlayerWaterEffects(&players[0]);
    // Each call under water adds 8, so 400 calls give 3200.
    EXPECT_EQ(players[0].underwatertics, c.underwater ? 8 * 400 : 0);
    const std::vector<mobj_t*> made = bubble >= 0 ? MobjsOfType(bubble) : std::vector<mobj_t*>{};
    EXPECT_EQ(!made.empty(), c.bubbles);
    for (const mobj_t* b : made) {
      // Ahead of the player (within about 85 degrees), 24 to 39 units away.
      const fixed_t dist = P_AproxDistance(b->x - mo->x, b->y - mo->y);
      // P_AproxDistance adds half the smaller axis to the larger, so it can read up to about 12
      // percent high: 39 units may show as 43.6, hence the looser upper bound.
      EXPECT_GE(dist, 20 * FRACUNIT);
      EXPECT_LE(dist, 45 * FRACUNIT);
      EXPECT_GT(b->y, mo->y);
      EXPECT_EQ(b->z, mo->z + mo->height / 2);
    }
    // Types outlive the map of a case, so a name left behind would be found by the "no bubble
    // type" case.
    Unname(bubble);
  }
}

TEST_F(WaterTest, PlayerStateFollowsTheBody) {
  Start(Corridor({Section(0, 128)}));
  mobj_t* mo = PlayerBody(64, 64);
  player_t& p = players[0];
  struct Case {
    const char* name;
    bool fly;
    fixed_t z;
    fixed_t crouch;
    int32_t state, expect;
  };
  // Only the set of states changes, while the offset in it is kept: S_CPLAY + 3 becomes S_PLAY +
  // 3. Crouching counts from 15 units, not 14. Flying needs both the flag and a z above the floor,
  // and then wins over crouching. A state outside the sets, such as S_PLAY - 1, passes unchanged.
  const Case cases[] = {
      {"standing", false, 0, 0, S_CPLAY + 3, S_PLAY + 3},
      {"crouching", false, 0, 15 * FRACUNIT, S_PLAY + 3, S_CPLAY + 3},
      {"crouching a little", false, 0, 14 * FRACUNIT, S_FPLAY, S_PLAY},
      {"flying", true, 10 * FRACUNIT, 15 * FRACUNIT, S_PLAY + 24, S_FPLAY + 24},
      {"flying on the floor", true, 0, 0, S_FPLAY + 2, S_PLAY + 2},
      {"another state", true, 10 * FRACUNIT, 0, S_PLAY - 1, S_PLAY - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mo->flags4_ex = c.fly ? (mo->flags4_ex | MF4_EX_FLY) : (mo->flags4_ex & ~MF4_EX_FLY);
    mo->z = c.z;
    p.crouchheight = c.crouch;
    EXPECT_EQ(P_TranslatePlayerState(&p, c.state), c.expect);
  }
  // With no player there is nothing to choose by, so the state comes back as given.
  EXPECT_EQ(P_TranslatePlayerState(nullptr, S_PLAY + 3), S_PLAY + 3);
}

TEST_F(WaterTest, GlassShatters) {
  struct Case {
    const char* name;
    int16_t length;
    bool glass1, glass2;
    size_t shards;
  };
  const Case cases[] = {
      {"length 100", 100, true, true, 18},
      {"short line", 20, true, true, 6},
      {"only the second kind", 100, false, true, 18},
      {"no shard kinds", 100, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = Corridor({Section(0, 128), Section(0, 128)}, c.length);
    const int l = map.joinLine(0, 0, true);
    map.lines[size_t(l)].special = 121;
    map.lines[size_t(l)].flags = int16_t(map.lines[size_t(l)].flags | testsupport::MAPLINE_BLOCKING);
    // A middle texture is needed at the start, so that midtexture being 0 afterwards shows the
    // pane was removed.
    map.sides[map.lines[size_t(l)].front].middle = "WALL0";
    Start(map);
    const int32_t g1 = c.glass1 ? Named("MT_GLASS1") : -1;
    const int32_t g2 = c.glass2 ? Named("MT_GLASS2") : -1;
    P_SpawnUnderwaterSectors();  // a new level looks the kinds up again
    P_ShootSpecialLine(Monster(40, 40), &lines[l]);
    EXPECT_EQ(lines[l].special, 0);
    EXPECT_FALSE(lines[l].flags & ML_BLOCKING);
    EXPECT_EQ(sides[lines[l].sidenum[0]].midtexture, 0);
    size_t shards = 0;
    // Both kinds are added up because the expected count is the total, whichever kinds exist; with
    // only the second kind it is still 18.
    for (int32_t t : {g1, g2})
      if (t >= 0) shards += MobjsOfType(t).size();
    EXPECT_EQ(shards, c.shards);
    if (c.glass2) {
      for (const mobj_t* s : MobjsOfType(g2)) {
        EXPECT_GE(s->scale, FRACUNIT);
        // 256 * 64 is 16384, a quarter of FRACUNIT, so shards are between 1 and just under 1.25
        // times normal size.
        EXPECT_LT(s->scale, FRACUNIT + 256 * 64);
        EXPECT_LE(std::abs(s->x - lines[l].v1->x), 16 * FRACUNIT);
      }
    }
    // The break is heard once, even when no shard kinds exist.
    EXPECT_EQ(CallsStartingWith("ambient").size(), 1u);
    // Emptied so that the next case counts only its own sound.
    hookcalls.clear();
    Unname(g1);
    Unname(g2);
  }
}

}  // namespace
