/*
 * Checks the life of a map object: spawning, stepping through states, removal and coming back. The
 * tests build short state chains, spawn an object of a fresh type and compare its fields, the
 * thinker ring or the recorded calls with what is expected. Random results are made predictable by
 * setting up the next draw or the stream's index first. Level time and the game mode are globals
 * that the respawn tests set by hand before each call.
 */
#include <gtest/gtest.h>

#include "actordef/info_names.h"
#include "play_fixture.h"
#include "resources/sounds.h"

namespace {

std::vector<int32_t> actions;

// The object already points at the state being entered when its action runs, so the pointer
// difference gives that state's number. The list therefore shows both which actions ran and in
// what order.
void RecordAction(void* actor, void*) {
  const mobj_t* mo = static_cast<const mobj_t*>(actor);
  actions.push_back(int32_t(mo->state - states));
}

class MobjTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    // The list is global and would otherwise carry entries over from the test before.
    actions.clear();
  }
};

TEST_F(MobjTest, ZeroTicChainRunsEveryActionInOneCall) {
  OneRoom();
  const int32_t type = NewType();
  const int32_t first = Chain({0, 0, 0, 4}, -2, RecordAction);
  mobj_t* mo = Spawn(type, 100, 100);
  EXPECT_TRUE(P_SetMobjStateWithActions(mo, first));
  EXPECT_EQ(actions, (std::vector<int32_t>{first, first + 1, first + 2, first + 3}));
  EXPECT_EQ(mo->state, &states[first + 3]);
  EXPECT_EQ(mo->tics, 4);

  actions.clear();
  // Zero-tic states are passed through here as well, so the object ends in the same state as
  // above, only without the actions.
  EXPECT_TRUE(P_SetMobjStateNoActions(mo, first));
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(mo->state, &states[first + 3]);
}

TEST_F(MobjTest, EndlessZeroTicChainIsFatalWithTheTypeName) {
  OneRoom();
  const int32_t type = NewType();
  Info_SetMobjName(type, "Spinner");
  const int32_t loop = Chain({0, 0});
  // The second state leads back to the first and neither takes a tic, so a single call could never
  // come to rest.
  states[loop + 1].nextstate = loop;
  mobj_t* mo = Spawn(type, 100, 100);
  FatalErrorsThrow fatal;
  try {
    P_SetMobjStateWithActions(mo, loop);
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "P_SetMobjState(): Infinite state cycle detected in object \"Spinner\"!");
  }
}

// A false result doesn't prove that the object is gone: with MF_EX_DONOTREMOVE the call also
// returns false, but the object keeps its old state and goes on living.
TEST_F(MobjTest, NullStateRemovesUnlessTheObjectMayNotBeRemoved) {
  OneRoom();
  const int32_t type = NewType();
  const int32_t st = Chain({3});
  mobj_t* keep = Spawn(type, 100, 100);
  P_SetMobjStateNoActions(keep, st);
  keep->flags_ex |= MF_EX_DONOTREMOVE;
  EXPECT_FALSE(P_SetMobjStateWithActions(keep, S_NULL));
  EXPECT_EQ(keep->state, &states[st]);
  EXPECT_FALSE(P_ThinkerIsRemoved(&keep->thinker));

  mobj_t* gone = Spawn(type, 200, 100);
  EXPECT_FALSE(P_SetMobjStateWithActions(gone, S_NULL));
  EXPECT_EQ(gone->state, &states[S_NULL]);
  EXPECT_TRUE(P_ThinkerIsRemoved(&gone->thinker));
}

// A number outside the table is refused, yet the call returns true because the object still
// exists. Both objects share a type, so the second bad number, -7, adds no warning.
TEST_F(MobjTest, StateOutsideTheTableWarnsOncePerTypeAndKeepsTheState) {
  OneRoom();
  const int32_t type = NewType();
  Info_SetMobjName(type, "Broken");
  const int32_t st = Chain({5});
  mobj_t* a = Spawn(type, 100, 100);
  mobj_t* b = Spawn(type, 200, 100);
  P_SetMobjStateNoActions(a, st);
  P_SetMobjStateNoActions(b, st);
  EXPECT_TRUE(P_SetMobjStateWithActions(a, numstates + 3));
  EXPECT_TRUE(P_SetMobjStateWithActions(b, -7));
  EXPECT_EQ(a->state, &states[st]);
  EXPECT_EQ(b->state, &states[st]);
  const std::string out = Output();
  EXPECT_NE(out.find("out of range in object \"Broken\""), std::string::npos) << out;
  EXPECT_EQ(out.find("Broken"), out.rfind("Broken"));  // once
}

// The first walk brings the tics from 2 to 1 and the second to 0, which enters the next state and
// runs its action. The spawn state's own action is thus never run by spawning.
TEST_F(MobjTest, SpawningRunsNoActionAndTheFirstRunsWhenTheTicsRunOut) {
  OneRoom();
  const int32_t type = NewType();
  const int32_t first = Chain({2, 5}, -2, RecordAction);
  mobjinfo[type].spawnstate = first;
  mobj_t* mo = Spawn(type, 100, 100);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(mo->tics, 2);
  EXPECT_EQ(mo->spawntime, 0);
  EXPECT_NE(mo->flags & MF_UNUSED2, 0u);  // just spawned
  P_RunThinkers();
  EXPECT_EQ(mo->flags & MF_UNUSED2, 0u);
  EXPECT_TRUE(actions.empty());
  P_RunThinkers();
  EXPECT_EQ(actions, (std::vector<int32_t>{first + 1}));
}

TEST_F(MobjTest, SpawnDrawsInTheGivenOrder) {
  OneRoom();
  const int32_t plain = NewType();
  const int32_t bobbing = NewType();
  mobjinfo[bobbing].flags_ex |= MF_EX_FLOATBOB;
  const int32_t before = prndindex, before2 = prndindex2;
  ASSERT_TRUE(NextRandom(7));
  mobj_t* a = Spawn(plain, 100, 100);
  EXPECT_EQ(a->lastlook, 7 % 4);
  EXPECT_EQ(prndindex2, before2);  // no bob draw without the flag
  ASSERT_TRUE(NextRandom2(200));
  mobj_t* b = Spawn(bobbing, 200, 100);
  // The low six bits give a bob step from 0 to 63; 200 becomes 8.
  EXPECT_EQ(b->bob, 200 & 63);
  (void)before;
}

// The room is as high as the object plus 48 or 49 units. With 48 left it starts on the floor; with
// 49 it starts 40 units up plus a random share of the remaining 9, here just under 49 in all.
TEST_F(MobjTest, FloatSpawnHeightNeedsMoreThan48Units) {
  const int32_t type = NewType();
  mobjinfo[type].height = 56 * FRACUNIT;
  for (int32_t space : {48, 49}) {
    TestLevel l;
    l.Sector(0, 56 + space);
    l.Room(0, 0, 512, 512, 0);
    l.Build();
    ASSERT_TRUE(NextRandom2(255));
    mobj_t* mo = Spawn(type, 100, 100, ONFLOATZ);
    if (space == 48)
      EXPECT_EQ(mo->z, 0) << space;
    else
      EXPECT_EQ(mo->z, 40 * FRACUNIT + FixedMulInt(9 * FRACUNIT, 255 << 8)) << space;
  }
}

TEST_F(MobjTest, FloatBobFollowsTheFloorAndNeverFalls) {
  OneRoom();
  const int32_t type = NewType();
  mobjinfo[type].flags_ex |= MF_EX_FLOATBOB;
  ASSERT_TRUE(NextRandom2(0));
  mobj_t* mo = Spawn(type, 100, 100, 64 * FRACUNIT);
  const int32_t bob = mo->bob;
  P_RunThinkers();
  // The height is set from the floor and the bob step on each walk, so the 64 units given at the
  // spawn are lost at once.
  EXPECT_EQ(mo->z, mo->floorz + 0);
  EXPECT_EQ(mo->momz, 0);
  EXPECT_EQ(mo->bob, (bob + 1) & 63);
  for (int i = 0; i < 16; i++) P_RunThinkers();
  // The first walk used step 0, so the seventeenth uses step 16, a quarter of the 64-step cycle.
  // The value is one below 8 * FRACUNIT.
  EXPECT_EQ(mo->z, 524287);  // the top of the bob, 8 units up
}

// Each of the two flags overrides full_sounds: one lets the sound finish when the setting is off,
// the other cuts it when the setting is on.
TEST_F(MobjTest, RemovalFinishesOrStopsTheSound) {
  OneRoom();
  const int32_t type = NewType();
  struct case_t {
    bool fullsounds;
    uint32_t flags4;
    const char* expected;
  };
  const case_t cases[] = {
      {true, 0, "detach"},
      {false, 0, "stop"},
      {false, MF4_EX_ALWAYSFINISHSOUND, "detach"},
      {true, MF4_EX_NEVERFINISHSOUND, "stop"},
  };
  const bool saved = full_sounds;
  for (const case_t& c : cases) {
    full_sounds = c.fullsounds;
    mobj_t* mo = Spawn(type, 100, 100);
    mo->flags4_ex |= c.flags4;
    hookcalls.clear();
    P_RemoveMobj(mo);
    EXPECT_EQ(hookcalls, (std::vector<std::string>{std::string(c.expected) + " " + std::to_string(mo->key)}));
  }
  full_sounds = saved;
}

TEST_F(MobjTest, ItemQueueKeeps128AndDroppedItemsNeverReturn) {
  OneRoom();
  const int32_t item = NewType(MF_SPECIAL);
  mobjinfo[item].hektednum = 2011;
  for (int32_t i = 0; i < 129; i++) {
    mobj_t* mo = Spawn(item, 100, 100);
    mo->spawnpoint.x = int16_t(i);
    mo->spawnpoint.type = 2011;
    P_RemoveMobj(mo);
  }
  // The 129th pushed the oldest out: the queue holds 1..128 minus one slot.
  EXPECT_EQ((itemqueuehead - itemqueuetail + ITEMQUESIZE) % ITEMQUESIZE, ITEMQUESIZE - 1);
  EXPECT_EQ(itemrespawnque[itemqueuetail].x, 2);
  mobj_t* dropped = Spawn(item, 100, 100);
  dropped->flags |= MF_DROPPED;
  const int32_t head = itemqueuehead;
  P_RemoveMobj(dropped);
  EXPECT_EQ(itemqueuehead, head);
}

TEST_F(MobjTest, ItemsComeBackAfter30SecondsInTheRespawningDeathmatch) {
  OneRoom();
  const int32_t item = NewType(MF_SPECIAL);
  mobjinfo[item].hektednum = 2011;
  mobj_t* mo = Spawn(item, 100, 200);
  mo->spawnpoint = mapthing_t{100, 200, 90, 2011, 7};
  P_RemoveMobj(mo);
  // This walk frees the removed item, so that the thinker counts below start from zero.
  P_RunThinkers();

  deathmatch = 1;
  // 30 seconds at 35 tics a second are 1050 tics; 1049 is still too early, and deathmatch 1
  // doesn't bring items back at all.
  leveltime = 1050;
  P_RespawnSpecials();
  EXPECT_EQ(P_CountThinkers(), 0);
  deathmatch = 2;
  leveltime = 1049;
  P_RespawnSpecials();
  EXPECT_EQ(P_CountThinkers(), 0);
  leveltime = 1050;
  P_RespawnSpecials();
  ASSERT_EQ(P_CountThinkers(), 2);  // the fog and the item
  // The fog is spawned before the item, so it comes first in the ring and the item last.
  const mobj_t* fog = reinterpret_cast<mobj_t*>(thinkercap.next);
  const mobj_t* back = reinterpret_cast<mobj_t*>(thinkercap.prev);
  EXPECT_EQ(fog->type, MT_IFOG);
  EXPECT_EQ(back->type, item);
  EXPECT_EQ(back->x, 100 * FRACUNIT);
  EXPECT_EQ(back->angle, ANG90);
  EXPECT_EQ(back->spawnpoint.options, 7);
  EXPECT_EQ(CallsStartingWith("sound"), (std::vector<std::string>{"sound " + std::to_string(fog->key) + " " +
                                                                   std::to_string(sfx_itmbk)}));
  EXPECT_EQ(itemqueuehead, itemqueuetail);
}

// The entry is taken off the queue even though its number matches no type; otherwise it would
// block the items behind it. The fog has already been spawned by then.
TEST_F(MobjTest, QueuedItemWithoutATypeIsDropped) {
  OneRoom();
  deathmatch = 2;
  itemrespawnque[0] = mapthing_t{100, 100, 0, 31999, 7};
  itemrespawntime[0] = 0;
  itemqueuehead = 1;
  leveltime = 2000;
  P_RespawnSpecials();
  EXPECT_EQ(itemqueuetail, 1);
  EXPECT_EQ(P_CountThinkers(), 1);  // the fog only
}

// With the range flag the result lies between tics2 and tics, both included: 3 to 8 are 6 values,
// so a draw of 10 gives 3 + 10 % 6 = 7. The select flag takes tics2 for draws from 128 up and tics
// below that. Without a flag nothing is drawn.
TEST_F(MobjTest, GetStateTicsRandomDurations) {
  const int32_t s = Info_GetNewState();
  state_t& st = states[s];
  st.tics = 8;
  st.tics2 = 3;
  st.flags_ex = MF_EX_STATE_RANDOM_RANGE;
  for (int32_t i = 0; i < 12; i++) {
    prndindex = i;
    // A draw moves the index on before it reads the table, hence i + 1.
    const int32_t r = rndtable[i + 1];
    EXPECT_EQ(P_GetStateTics(&st), 3 + r % 6) << r;
  }
  st.flags_ex = MF_EX_STATE_RANDOM_SELECT;
  for (int32_t i = 0; i < 12; i++) {
    prndindex = i;
    EXPECT_EQ(P_GetStateTics(&st), rndtable[i + 1] >= 128 ? 3 : 8);
  }
  st.flags_ex = 0;
  const int32_t idx = prndindex;
  EXPECT_EQ(P_GetStateTics(&st), 8);
  EXPECT_EQ(prndindex, idx);
}

TEST_F(MobjTest, NightmareRespawnBringsTheMonsterBackAtItsSpawnPoint) {
  OneRoom();
  const int32_t type = NewType(MF_SOLID | MF_SHOOTABLE | MF_COUNTKILL);
  mobj_t* corpse = Spawn(type, 300, 300);
  // Place, angle and the ambush option come from here, while the type and the friend flag are
  // carried over from the corpse itself.
  corpse->spawnpoint = mapthing_t{100, 100, 180, 3004, 8};
  corpse->flags2_ex |= MF2_EX_FRIEND;
  corpse->flags &= ~(MF_SOLID | MF_SHOOTABLE);
  P_RespawnMonster(corpse);
  EXPECT_TRUE(P_ThinkerIsRemoved(&corpse->thinker));
  const mobj_t* mo = reinterpret_cast<mobj_t*>(thinkercap.prev);
  EXPECT_EQ(mo->type, type);
  EXPECT_EQ(mo->x, 100 * FRACUNIT);
  EXPECT_EQ(mo->angle, ANG180);
  EXPECT_NE(mo->flags & MF_AMBUSH, 0u);
  EXPECT_NE(mo->flags2_ex & MF2_EX_FRIEND, 0u);
  EXPECT_EQ(mo->reactiontime, 18);
}

}  // namespace
