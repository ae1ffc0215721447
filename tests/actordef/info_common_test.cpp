/*
 * Tests the look-ups over the type and state tables: by name, alias, editor number, sprite,
 * ancestor and owner, and the random choice of monsters. Tests start from the built-in tables,
 * append rows with Info_GetNewMobjInfo or Info_GetNewState, and refer to them by index. Several
 * look-ups depend on earlier calls: editor numbers are cached, owners exist after
 * Info_InitStateOwners, and random selection needs Info_InitRandom once the types are in place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Base/d_pelkor_lists.h"
#include "Base/d_pelkor_strings.h"
#include "actordef/info.h"
#include "actordef/info_common.h"
#include "actordef_fixture.h"
#include "play/p_mobj_h.h"

namespace {

using InfoLookupTest = ActordefTest;

// Takes ownership of the list and frees it after copying, so pass only lists made for the caller.
// The pointer is used unchecked: a look-up that finds nothing has to return an empty list, not
// null.
std::vector<int> Numbers(TKNumberList* list) {
  std::unique_ptr<TKNumberList> owned(list);
  std::vector<int> v;
  for (int i = 0; i < list->Count(); i++) v.push_back(list->Get(i));
  return v;
}

// Both ends are included: Range(109, 135) gives 27 numbers. It is empty when first is above last.
std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; i++) v.push_back(i);
  return v;
}

// A plain decimal is taken as an index if it lies in the table, so "5" is 5 but "12" fails, one
// past the last of 12 types. A leading zero or a sign makes the text a name instead. Names match
// without regard to case or spaces, even spaces between letters.
TEST_F(InfoLookupTest, TypesByName) {
  struct {
    const char* name;
    int type;
  } cases[] = {
      {"5", 5},         {"05", -1},           {"-1", -1},          {"", -1},
      {"12", -1},       {"dog", MT_DOGS},     {"  DOG  ", MT_DOGS}, {"D O G", MT_DOGS},
      {"bullet puff", MT_PUFF}, {"BULLETPUFF", MT_PUFF}, {"unknown", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Info_GetMobjNumForName(c.name), c.type) << c.name;

  // A later type of the same name wins.
  const int t = Info_GetNewMobjInfo();
  Info_SetMobjName(t, "dog");
  EXPECT_EQ(Info_GetMobjNumForName("DOG"), t);
}

TEST_F(InfoLookupTest, AliasesNameTypesAndTheLatestLineWins) {
  EXPECT_TRUE(Info_AddMobjAlias("DOG", "Imp"));
  EXPECT_EQ(Info_GetMobjNumForName("imp"), MT_DOGS);
  EXPECT_EQ(Info_GetMobjNumForAlias("I M P"), MT_DOGS);
  // Imp names the dog by then, so DOG=10 joins IMP=10.
  EXPECT_EQ(Info_AliasList()->Count(), 2);
  EXPECT_TRUE(Info_AddMobjAlias("DOG", "Imp"));
  EXPECT_EQ(Info_AliasList()->Count(), 2);  // the same lines are not added twice
  EXPECT_TRUE(Info_AddMobjAlias("Imp", "PUSHER"));  // both name types now
  EXPECT_EQ(Info_AliasList()->Count(), 4);
  // IMP now has an older line for the dog and a newer one for the pusher, and the newer one
  // answers.
  EXPECT_EQ(Info_GetMobjNumForAlias("IMP"), MT_PUSH);
  EXPECT_FALSE(Info_AddMobjAlias("nothing", "neither"));
  EXPECT_EQ(Info_GetMobjNumForAlias("nothing"), -1);

  // The type argument is read as well as written. A negative value means not resolved yet, so the
  // name is looked up; a value already set, such as the 3 below, is kept without regard to the
  // name.
  int type = -2;
  EXPECT_TRUE(Info_ResolveMobjType("puller", type));
  EXPECT_EQ(type, MT_PULL);
  type = 3;
  EXPECT_TRUE(Info_ResolveMobjType("puller", type));
  EXPECT_EQ(type, 3);
  type = -2;
  EXPECT_FALSE(Info_ResolveMobjType("nothing", type));
}

TEST_F(InfoLookupTest, EditorNumbersNewestTypeFirstAndCached) {
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(888), MT_DOGS);
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(14), MT_TELEPORTMAN);
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(-1), MT_SMOKE);  // the player is never found
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(12345), -1);

  const int t = Info_GetNewMobjInfo();
  mobjinfo[t].hektednum = 888;
  // The cached dog still has the number, so the cache answers.
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(888), MT_DOGS);
  // A cached answer holds only while its type still has the number. The dog now has 889, so the
  // next call searches again and finds the new type.
  mobjinfo[MT_DOGS].hektednum = 889;
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(888), t);

  // Before any look-up the newest type wins outright; the player never.
  Info_ShutDown();
  // The dog has 888 again after this restart. Had the shut-down left the cache alone, the look-up
  // below would still answer with the dog.
  I_InitInfo(true);
  const int u = Info_GetNewMobjInfo();
  mobjinfo[u].hektednum = 888;
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(888), u);
  mobjinfo[MT_PLAYER].hektednum = 1;
  EXPECT_EQ(Info_GetMobjNumForEditorNumber(1), -1);
}

// Before start-up and after shut-down the tables are empty: every look-up
// finds nothing (it read through the null table when the count stayed full).
TEST_F(InfoLookupTest, EmptyTablesFindNothing) {
  // The second pass shuts down tables that are already empty, which must work as well.
  for (const char* when : {"after shut-down", "after a second shut-down"}) {
    SCOPED_TRACE(when);
    Info_ShutDown();
    EXPECT_EQ(nummobjtypes, 0);
    EXPECT_EQ(numstates, 0);
    EXPECT_EQ(numspritenames, 0);
    // Built anew in each pass, so no answer resolved earlier can stand in for the look-up.
    mobjtypecache_t glass{"MT_GLASS1"};
    EXPECT_EQ(glass.Get(), -1);
    EXPECT_EQ(Info_GetMobjNumForName("MT_GLASS1"), -1);
    EXPECT_EQ(Info_GetMobjNumForName("12"), -1);
    EXPECT_EQ(Info_GetMobjName(0), "");
  }
  I_InitInfo(true);
  EXPECT_EQ(nummobjtypes, HK_NUMMOBJTYPES);
  mobjtypecache_t pull{"9"};
  EXPECT_EQ(pull.Get(), 9);
}

TEST_F(InfoLookupTest, RootTypeIsTheTopmostAncestor) {
  const int a = Info_GetNewMobjInfo();
  const int b = Info_GetNewMobjInfo();
  const int c = Info_GetNewMobjInfo();
  // inheritsfrom holds the parent's index, and -1 ends the climb. From c it goes to b, then to a,
  // whose parent is -1.
  mobjinfo[b].inheritsfrom = a;
  mobjinfo[c].inheritsfrom = b;
  EXPECT_EQ(Info_GetRootType(&mobjinfo[c]), &mobjinfo[a]);
  EXPECT_EQ(Info_GetRootType(&mobjinfo[b]), &mobjinfo[a]);
  EXPECT_EQ(Info_GetRootType(&mobjinfo[a]), &mobjinfo[a]);
  // A cycle gives the type itself.
  mobjinfo[a].inheritsfrom = c;
  // Now b leads to a, a to c and c back to b, so the climb never meets -1 and would not end
  // without a check for cycles.
  EXPECT_EQ(Info_GetRootType(&mobjinfo[b]), &mobjinfo[b]);
}

TEST_F(InfoLookupTest, StateListsAndOwners) {
  // Chains in the order spawn, see, pain, melee, missile, death, ..., raise.
  std::vector<int> dog = Range(S_DOGS_STND, S_DOGS_RUN8);
  // Written out one by one because the order of the chains decides: pain comes before the attack.
  for (int s : {S_DOGS_PAIN, S_DOGS_PAIN2, S_DOGS_ATK1, S_DOGS_ATK2, S_DOGS_ATK3}) dog.push_back(s);
  for (int s : Range(S_DOGS_DIE1, S_DOGS_RAISE6)) dog.push_back(s);
  EXPECT_EQ(Numbers(Info_GetMobjStateList(MT_DOGS)), dog);
  // S_NONE leads to S_TNT1, which names itself as its next state. The walk stops at the first
  // state it has already listed, so each appears once.
  EXPECT_EQ(Numbers(Info_GetMobjStateList(MT_NONE)), (std::vector<int>{S_NONE, S_TNT1}));
  EXPECT_EQ(Numbers(Info_GetMobjStateList(MT_TELEPORTMAN)), std::vector<int>{});
  EXPECT_EQ(Numbers(Info_GetMobjStateList(-1)), std::vector<int>{});

  // Fills the owners lists from the chains of the types. A state shared by several types, like
  // S_TNT1, gets one entry for each.
  Info_InitStateOwners();
  ASSERT_NE(states[S_TNT1].owners, nullptr);
  std::vector<int> owners;
  // Copied by hand because the state owns this list; Numbers would delete it.
  for (int i = 0; i < states[S_TNT1].owners->Count(); i++) owners.push_back(states[S_TNT1].owners->Get(i));
  EXPECT_EQ(owners, (std::vector<int>{MT_PUSH, MT_PULL, MT_NONE}));
  EXPECT_EQ(states[S_NULL].owners, nullptr);

  // An owned state outside every chain joins the type's list at the end.
  const int extra = Info_GetNewState();
  Info_AddStateOwner(extra, MT_TELEPORTMAN);
  Info_AddStateOwner(extra, MT_TELEPORTMAN);
  Info_AddStateOwner(extra, 99);
  // One owner is left from three calls: the repeated type is not added twice, and 99 lies outside
  // the type table.
  EXPECT_EQ(states[extra].owners->Count(), 1);
  EXPECT_EQ(Numbers(Info_GetMobjStateList(MT_TELEPORTMAN)), std::vector<int>{extra});
}

TEST_F(InfoLookupTest, StateLoopCheckReportsZeroTicLoopsOnly) {
  // The comma operator runs the check first and then reads its warnings: the built-in states give
  // none.
  EXPECT_EQ((Info_CheckStates(), Warnings()), "");
  const int a = Info_GetNewState();
  const int b = Info_GetNewState();
  const int c = Info_GetNewState();
  const int d = Info_GetNewState();
  const int e = Info_GetNewState();
  states[a].tics = 0;
  states[a].nextstate = b;
  states[b].tics = 0;
  states[b].nextstate = a;
  states[c].tics = 0;  // leads into the loop
  states[c].nextstate = a;
  states[d].tics = 0;  // a loop with a state that lasts
  states[d].nextstate = e;
  states[e].tics = 4;
  states[e].nextstate = d;
  Info_CheckStates();
  const std::string w = Warnings();
  for (int s : {a, b, c}) EXPECT_NE(w.find(FormatText("State %d has possible", s)), std::string::npos) << s;
  for (int s : {d, e}) EXPECT_EQ(w.find(FormatText("State %d has possible", s)), std::string::npos) << s;
  // The last built-in state, just before the added ones, must not be drawn into the report.
  EXPECT_EQ(w.find("State 136 "), std::string::npos);
}

TEST_F(InfoLookupTest, StatesBySprite) {
  // Four letters choose the sprite and a fifth the frame, with A for frame 0. Without the fifth,
  // states of any frame count, as in the next check; three letters match nothing.
  EXPECT_EQ(Numbers(Info_FindStatesFromSprite("DOGSA")),
            (std::vector<int>{S_DOGS_STND, S_DOGS_RUN1, S_DOGS_RUN2}));
  EXPECT_EQ(Numbers(Info_FindStatesFromSprite("dogs")), Range(109, 135));
  EXPECT_EQ(Numbers(Info_FindStatesFromSprite("PUFFA")), std::vector<int>{S_PUFF1});  // bright bit ignored
  EXPECT_EQ(Numbers(Info_FindStatesFromSprite("XXXX")), std::vector<int>{});
  EXPECT_EQ(Numbers(Info_FindStatesFromSprite("DOG")), std::vector<int>{});
}

TEST_F(InfoLookupTest, RandomMonstersByHealthBucket) {
  // Adds a type that counts as a monster: it can be shot and counts as a kill. The type without
  // these flags below is refused although it has an editor number.
  auto monster = [](int health, int ednum) {
    const int t = Info_GetNewMobjInfo();
    mobjinfo[t].spawnhealth = health;
    mobjinfo[t].hektednum = ednum;
    mobjinfo[t].flags = MF_SHOOTABLE | MF_COUNTKILL;
    return t;
  };
  // 79 and 80 lie on either side of a bucket border, while 300 shares the bucket of 80.
  const int m79 = monster(79, 3001);
  const int m80 = monster(80, 3002);
  const int m300 = monster(300, 3003);
  const int hidden = monster(5000, 32000);  // cannot be spawned on maps
  const int notmonster = Info_GetNewMobjInfo();
  mobjinfo[notmonster].hektednum = 3004;
  EXPECT_TRUE(Info_IsMonster(m79));
  EXPECT_TRUE(Info_IsMonster(MT_DOGS));
  EXPECT_FALSE(Info_IsMonster(notmonster));
  // Sorts the existing types into buckets, so it has to follow the additions above.
  Info_InitRandom();

  randommonsterseed = 3;
  M_ClearRandom();
  int expected_index = 0;
  // Repeats the four draws that one selection makes and keeps the last, which is the one that
  // decides.
  for (int i = 0; i < 4; i++) expected_index = P_Random2();
  M_ClearRandom();
  EXPECT_EQ(Info_SelectRandomMonster(m79), m79);  // alone in the first bucket
  // Four numbers are drawn even when there is just one candidate, so the random sequence advances
  // equally whatever the bucket holds.
  EXPECT_EQ(prndindex2, 4);
  const int picked = Info_SelectRandomMonster(m80);
  EXPECT_EQ(prndindex2, 8);
  EXPECT_TRUE(picked == m80 || picked == m300);
  M_ClearRandom();
  // From the same starting point the fourth draw is the one kept above. The bucket holds two types
  // in table order, so an even number gives m80 and an odd one m300.
  EXPECT_EQ(Info_SelectRandomMonster(m300), (expected_index % 2 == 0) ? m80 : m300);
  // A type whose bucket is empty keeps its type and draws the same.
  M_ClearRandom();
  EXPECT_EQ(Info_SelectRandomMonster(hidden), hidden);
  EXPECT_EQ(prndindex2, 4);
  Info_ShutDownRandom();
  // The seed is a global and would otherwise carry over into later tests.
  randommonsterseed = 0;
}

}  // namespace
