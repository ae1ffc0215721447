/*
 * Checks the keys that identify map objects and the hashed list that finds an object by its key. A
 * counter hands the keys out, restored objects push it up, and spawning and removal keep the list
 * in step with the level.
 */
#include <gtest/gtest.h>

#include "play_fixture.h"

namespace {

using MobjKeyTest = PlayTest;

// Key 0 is never handed out: a counter of 0 or one beyond the limit starts again at 1.
TEST_F(MobjKeyTest, KeysRunUpToTheLimitAndWrap) {
  mobjkeycounter = MAXMOBJKEY;
  EXPECT_EQ(P_GenerateMobjKey(), MAXMOBJKEY);
  EXPECT_EQ(P_GenerateMobjKey(), 1u);
  EXPECT_EQ(P_GenerateMobjKey(), 2u);
  mobjkeycounter = 0;
  EXPECT_EQ(P_GenerateMobjKey(), 1u);
  mobjkeycounter = 0x80000000u;
  EXPECT_EQ(P_GenerateMobjKey(), 1u);
}

TEST_F(MobjKeyTest, RestoredKeysKeepTheCounterAbove) {
  mobj_t a, b, c;
  a.key = 17;
  b.key = 5000;
  c.key = 300;
  // The counter goes to 18, then to 5001, and the third key, 300, leaves it alone.
  for (mobj_t* m : {&a, &b, &c}) P_NoteMobjKey(m);
  EXPECT_EQ(mobjkeycounter, 5001u);
  EXPECT_EQ(c.key, 300u);  // below the counter: kept
  EXPECT_EQ(P_GenerateMobjKey(), 5001u);

  mobj_t top;
  top.key = MAXMOBJKEY;
  P_NoteMobjKey(&top);
  EXPECT_EQ(top.key, MAXMOBJKEY);
  EXPECT_EQ(P_GenerateMobjKey(), 1u);  // the counter had reached the end
  mobj_t beyond;
  beyond.key = 0x7FFFFFFFu;
  mobjkeycounter = 10;
  P_NoteMobjKey(&beyond);
  EXPECT_EQ(beyond.key, 10u);  // no longer a valid key: a new one
}

TEST_F(MobjKeyTest, FindMovesTheFoundObjectTowardTheFront) {
  TMobjList list;
  mobj_t objs[7];
  for (int32_t i = 0; i < 7; i++) {
    // Keys that differ by a multiple of the bucket count share a bucket.
    objs[i].key = 5 + uint32_t(i) * MOBJLISTBUCKETS;  // one bucket
    list.Add(&objs[i]);
  }
  const uint32_t key = objs[6].key;
  auto index = [&] {
    for (int32_t i = 0; i < list.Bucket(key).Count(); i++)
      if (list.Bucket(key).Get(i) == &objs[6]) return i;
    return -1;
  };
  ASSERT_EQ(index(), 6);
  // Each hit moves the object to half its index, from 6 to 3, 1 and 0, so keys that are asked for
  // often are found sooner.
  EXPECT_EQ(list.Find(key), &objs[6]);
  EXPECT_EQ(index(), 3);
  EXPECT_EQ(list.Find(key), &objs[6]);
  EXPECT_EQ(index(), 1);
  EXPECT_EQ(list.Find(key), &objs[6]);
  EXPECT_EQ(index(), 0);
  EXPECT_EQ(list.Find(key + 1), nullptr);
  EXPECT_TRUE(list.Remove(&objs[6]));
  EXPECT_FALSE(list.Remove(&objs[6]));
  EXPECT_EQ(list.Find(key), nullptr);
}

TEST_F(MobjKeyTest, RemovedObjectIsNotFoundBeforeTheWalkFreesIt) {
  OneRoom();
  const int32_t type = NewType();
  mobj_t* a = Spawn(type, 100, 100);
  mobj_t* b = Spawn(type, 200, 100);
  EXPECT_EQ(b->key, a->key + 1);
  EXPECT_EQ(mobjlist->Find(a->key), a);
  EXPECT_EQ(P_FindMobjByKey(b->key), b);
  // The key leaves the list at once, while the object's memory is still there to be read.
  P_RemoveMobj(a);
  EXPECT_EQ(mobjlist->Find(a->key), nullptr);
  EXPECT_EQ(P_FindMobjByKey(a->key), nullptr);
  EXPECT_EQ(mobjlist->Find(b->key), b);
  P_InitThinkers();
  EXPECT_EQ(mobjlist->Find(b->key), nullptr);
}

}  // namespace
