#include "play/p_secnode.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Base/m_defaults.h"
#include "level_fixture.h"
#include "play/p_mobj_h.h"

using namespace testsupport;

namespace {

constexpr fixed_t U = FRACUNIT;

class SecnodeTest : public LevelTest {
 protected:
  void TearDown() override {
    changesectortest = PIT_ChangeSector;
    compatibilitymode = false;
    LevelTest::TearDown();
  }
};

std::vector<sector_t*> Touched(const mobj_t& m) {
  std::vector<sector_t*> out;
  for (msecnode_t* n = m.touching_sectorlist; n; n = n->m_tnext) out.push_back(n->m_sector);
  return out;
}

std::vector<mobj_t*> Touching(const sector_t& s) {
  std::vector<mobj_t*> out;
  for (msecnode_t* n = s.touching_thinglist; n; n = n->m_snext) out.push_back(n->m_thing);
  return out;
}

// A recording change test that also changes the list it is walking: when
// an object is tested it may spray new objects in at the head, delete
// nodes anywhere (its own too) and touch other sectors, all decided by a
// seeded generator, so two walks that visit alike make the same changes.
struct Scenario {
  sector_t* sector = nullptr;
  sector_t* other = nullptr;
  std::deque<mobj_t> pool;
  std::vector<mobj_t*> order;
  uint32_t seed = 1;
  int budget = 0;

  uint32_t Next() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
  mobj_t* NewThing(uint32_t flags = 0) {
    pool.emplace_back();
    pool.back().flags = flags;
    pool.back().health = int32_t(pool.size());
    return &pool.back();
  }
  void Test(mobj_t* m) {
    order.push_back(m);
    const uint32_t r = Next() % 10;
    if (budget <= 0) return;
    budget--;
    if (r < 3) {
      // Blood: new objects at the head of the list.
      for (uint32_t k = Next() % 3; k-- > 0;) P_AddSecnode(sector, NewThing(), nullptr);
    } else if (r < 5) {
      // Delete the node at some position.
      int len = 0;
      for (msecnode_t* n = sector->touching_thinglist; n; n = n->m_snext) len++;
      if (len == 0) return;
      int at = int(Next() % uint32_t(len));
      msecnode_t* n = sector->touching_thinglist;
      while (at-- > 0) n = n->m_snext;
      P_DelSecnode(n);
    } else if (r < 6) {
      // Delete the tested object's own node.
      for (msecnode_t* n = sector->touching_thinglist; n; n = n->m_snext)
        if (n->m_thing == m) {
          P_DelSecnode(n);
          break;
        }
    } else if (r < 7) {
      // Delete and add back at once: the object now sits at the head.
      for (msecnode_t* n = sector->touching_thinglist; n; n = n->m_snext)
        if (n->m_thing == m) {
          P_DelSecnode(n);
          P_AddSecnode(sector, m, nullptr);
          break;
        }
    } else if (r < 8) {
      P_AddSecnode(other, NewThing(), nullptr);
    }
  }
};

Scenario* current = nullptr;

std::vector<mobj_t*> RunScenario(uint32_t seed, int things, bool linear) {
  Z_FreeTags(ZT_LEVEL, 99);
  P_ClearSecnodes();
  static sector_t sec, other;
  sec = sector_t{};
  other = sector_t{};
  Scenario s;
  s.sector = &sec;
  s.other = &other;
  s.seed = seed;
  s.budget = things * 2;
  for (int i = 0; i < things; i++) P_AddSecnode(&sec, s.NewThing(i % 7 == 3 ? MF_NOBLOCKMAP : 0), nullptr);
  current = &s;
  changesectortest = [](mobj_t* m) { current->Test(m); };
  if (linear)
    P_RefitSectorThings(&sec);
  else
    P_RefitSectorThingsRestart(&sec);
  current = nullptr;
  // Objects are compared by their creation number.
  std::vector<mobj_t*> out = s.order;
  std::vector<mobj_t*> ids;
  for (mobj_t* m : out) ids.push_back(reinterpret_cast<mobj_t*>(intptr_t(m->health)));
  return ids;
}

}  // namespace

TEST_F(SecnodeTest, TouchingListsFollowTheBox) {
  LoadLumps(TwoRooms());
  mobj_t across;
  across.x = 250 * U;
  across.y = 100 * U;
  across.radius = 16 * U;
  P_SetThingPosition(&across);
  mobj_t inside = across;
  inside.touching_sectorlist = nullptr;
  inside.x = 100 * U;
  P_SetThingPosition(&inside);
  EXPECT_EQ(Touched(across), (std::vector<sector_t*>{&sectors[1], &sectors[0]}));
  EXPECT_EQ(Touched(inside), (std::vector<sector_t*>{&sectors[0]}));
  EXPECT_EQ(Touching(sectors[0]), (std::vector<mobj_t*>{&inside, &across}));
  EXPECT_EQ(Touching(sectors[1]), (std::vector<mobj_t*>{&across}));
  // Moving away: the stale node goes, the kept one is reused.
  msecnode_t* kept = across.touching_sectorlist->m_tnext;
  P_UnsetThingPosition(&across);
  EXPECT_EQ(across.touching_sectorlist, nullptr);
  across.x = 400 * U;
  P_SetThingPosition(&across);
  EXPECT_EQ(Touched(across), (std::vector<sector_t*>{&sectors[1]}));
  EXPECT_EQ(Touching(sectors[0]), (std::vector<mobj_t*>{&inside}));
  EXPECT_NE(across.touching_sectorlist, kept);
  EXPECT_EQ(sector_list, nullptr);
  // Adding a sector already in the list changes nothing but the object.
  msecnode_t* head = across.touching_sectorlist;
  EXPECT_EQ(P_AddSecnode(&sectors[1], &inside, head), head);
  EXPECT_EQ(head->m_thing, &inside);
}

TEST_F(SecnodeTest, RefitVisitsInTheOrderOfTheRestartingScan) {
  // Plain lists first: head to tail, objects without block-map links
  // skipped.
  for (int things : {0, 1, 5}) {
    const auto a = RunScenario(0, things, true);
    EXPECT_EQ(a, RunScenario(0, things, false));
  }
  // Then lists changed under the walk in every way a test can change them.
  for (uint32_t seed = 1; seed <= 300; seed++) {
    const int things = int(seed % 40) + 1;
    const auto linear = RunScenario(seed, things, true);
    const auto plain = RunScenario(seed, things, false);
    ASSERT_EQ(linear, plain) << "seed " << seed;
  }
}

TEST_F(SecnodeTest, RefitSkipsObjectsOutOfTheBlockMapAndFreesNodesAfterTheWalk) {
  LoadLumps(ConvexRoom());
  static std::vector<mobj_t*> tested;
  tested.clear();
  std::vector<mobj_t> things(3);
  for (mobj_t& t : things) {
    t.x = 100 * U;
    t.y = 100 * U;
    t.radius = 8 * U;
    P_SetThingPosition(&t);
  }
  things[1].flags |= MF_NOBLOCKMAP;
  changesectortest = [](mobj_t* m) {
    tested.push_back(m);
    // Removing the object frees its nodes while the walk stands on them.
    P_UnsetThingPosition(m);
    P_DelSeclist(sector_list);
    sector_list = nullptr;
  };
  EXPECT_FALSE(P_ChangeSector(&sectors[0], true));
  EXPECT_TRUE(crushchange);
  EXPECT_EQ(tested, (std::vector<mobj_t*>{&things[2], &things[0]}));
  EXPECT_EQ(Touching(sectors[0]), (std::vector<mobj_t*>{&things[1]}));
  // The freed nodes come back for the next object.
  mobj_t again;
  again.x = 50 * U;
  again.y = 50 * U;
  again.radius = 8 * U;
  P_SetThingPosition(&again);
  ASSERT_NE(again.touching_sectorlist, nullptr);
}

TEST_F(SecnodeTest, ControlSectorsRefitTheirAffectees) {
  CellMap m = Corridor({MapSector{}, MapSector{}, MapSector{}});
  LoadLumps(m);
  std::vector<mobj_t> things(3);
  for (int i = 0; i < 3; i++) {
    things[size_t(i)].x = (i * 128 + 64) * U;
    things[size_t(i)].y = 64 * U;
    things[size_t(i)].radius = 8 * U;
    P_SetThingPosition(&things[size_t(i)]);
  }
  static std::vector<mobj_t*> tested;
  tested.clear();
  changesectortest = [](mobj_t* mo) {
    tested.push_back(mo);
    nofit = true;
  };
  int32_t affectees[2] = {2, 1};
  sectors[0].numaffectees = 2;
  sectors[0].affectees = affectees;
  EXPECT_TRUE(P_ChangeSector(&sectors[0], false));
  EXPECT_FALSE(crushchange);
  EXPECT_EQ(tested, (std::vector<mobj_t*>{&things[2], &things[1]}));
  // Compatibility behaviour: every object of the cells in the sector's
  // block box.
  tested.clear();
  compatibilitymode = true;
  EXPECT_TRUE(P_ChangeSector(&sectors[1], false));
  EXPECT_EQ(tested.size(), 3u) << "sector 1's block box spans all three cells";
}
