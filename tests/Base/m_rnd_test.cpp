/*
 * Exercises the random streams, the saved-index stack and the value stack against fixed expected
 * numbers. The fixture clears the random state before each test, so the draws in a test count from
 * index 0. It also installs a hook that turns a fatal error into an exception, which lets a test
 * catch the error and go on checking state.
 */
#include "Base/m_rnd.h"
#include "Base/m_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "Base/i_io.h"
#include "game/d_main.h"

namespace {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    I_SetFatalErrorHook([](const std::string& m) { throw FatalError(m); });
    M_ClearRandom();
  }
  void TearDown() override { I_SetFatalErrorHook(nullptr); }
};

// A draw advances the index first and then reads the table, so index 0 yields entry 1. The
// P_Random2 draws repeat 8 and 109 without moving prndindex, which stays at 3.
TEST_F(RandomTest, StreamsAreIndependentAndStartAtIndexOne) {
  EXPECT_EQ(P_Random(), 8);
  EXPECT_EQ(P_Random(), 109);
  EXPECT_EQ(P_Random(), 220);
  EXPECT_EQ(M_Random(), 8);
  EXPECT_EQ(P_Random2(), 8);
  EXPECT_EQ(P_Random2(), 109);
  EXPECT_EQ(prndindex, 3);
  EXPECT_EQ(rndindex, 1);
  int32_t own = 0;
  EXPECT_EQ(M_RandomWithIndex(own), 8);
  EXPECT_EQ(own, 1);
}

TEST_F(RandomTest, StreamWrapsAfter256Draws) {
  prndindex = 255;
  EXPECT_EQ(P_Random(), 0);
  EXPECT_EQ(prndindex, 0);
  M_ClearRandom();
  int first = P_Random();
  // One draw plus these 255 make a full cycle of 256, so the next draw must repeat the first.
  for (int i = 0; i < 255; i++) P_Random();
  EXPECT_EQ(P_Random(), first);
}

TEST_F(RandomTest, TableIsTheFixedOne) {
  // A few rows spread over the table, and its sum.
  EXPECT_EQ(rndtable[15], 21);
  EXPECT_EQ(rndtable[83], 0);
  EXPECT_EQ(rndtable[158], 255);
  EXPECT_EQ(rndtable[255], 249);
  int sum = 0;
  for (int v : rndtable) sum += v;
  EXPECT_EQ(sum, 32986);
}

TEST_F(RandomTest, WalkTable) {
  const uint8_t head[] = {72, 226, 116, 112, 150, 130, 125, 250, 48, 220, 205, 183, 203, 164, 163, 77};
  const uint8_t tail[] = {89, 134, 206, 196, 23, 84, 176, 113};
  for (int i = 0; i < 16; i++) EXPECT_EQ(rndwalktable[i], head[i]) << i;
  for (int i = 0; i < 8; i++) EXPECT_EQ(rndwalktable[RNDWALKSIZE - 8 + i], tail[i]) << i;
  int count[256] = {};
  for (int i = 0; i < RNDWALKSIZE; i++) count[rndwalktable[i]]++;
  for (int v = 0; v < 256; v++) {
    EXPECT_GE(count[v], 20) << v;
    EXPECT_LE(count[v], 58) << v;
  }
}

TEST_F(RandomTest, TableRandomWalksWithItsStep) {
  rndwalkstep = 10;
  rndwalkindex = 10000;
  // The expected indices fit an advance of step + 1 that wraps at 10007: 10000 + 11 - 10007 = 4.
  EXPECT_EQ(M_TableRandom(), rndwalktable[4]);
  EXPECT_EQ(rndwalkindex, 4);
  rndwalkstep = 0;
  // A step of 0 still moves on by one entry, here from the last entry to entry 0.
  rndwalkindex = 10006;
  EXPECT_EQ(M_TableRandom(), rndwalktable[0]);
  rndwalkstep = 255;
  rndwalkindex = 10006;
  M_TableRandom();
  EXPECT_EQ(rndwalkindex, 255);
  // The step survives a clear; the index does not.
  M_ClearRandom();
  EXPECT_EQ(rndwalkstep, 255);
  EXPECT_EQ(rndwalkindex, 0);
  EXPECT_EQ(M_TableRandom(), rndwalktable[256]);
}

TEST_F(RandomTest, SystemRandomIsAByte) {
  for (int i = 0; i < 100; i++) {
    const int v = M_SystemRandom();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 255);
  }
}

TEST_F(RandomTest, SaveAndRestoreLeaveThePlayStreamWhereItWas) {
  P_Random();
  P_SaveRandom();
  const int a = P_Random();
  P_Random();
  P_Random();
  // The save was made at index 1 and three draws moved it to 4. Going back to 1 makes the next
  // draw repeat a.
  P_RestoreRandom();
  EXPECT_EQ(P_Random(), a);
  // Nested saves restore in reverse order.
  P_SaveRandom();
  P_Random();
  P_SaveRandom();
  P_Random();
  P_RestoreRandom();
  EXPECT_EQ(prndindex, 3);
  P_RestoreRandom();
  EXPECT_EQ(prndindex, 2);
}

TEST_F(RandomTest, RestoreOnEmptyStackIsADevelopmentError) {
  P_Random();
  P_SaveRandom();
  M_ClearRandom();  // empties the saved-index stack
  P_Random();
  try {
    P_RestoreRandom();
    FAIL() << "no error";
  } catch (const FatalError& e) {
    // rfind with position 0 is a prefix test, so the message may carry more text after this line.
    EXPECT_EQ(std::string(e.what()).rfind("P_RestoreRandom(): Stack is empty!\r\n", 0), 0u) << e.what();
  }
  EXPECT_EQ(prndindex, 1);
  // In development mode it is a warning and the index stays.
  devparm = true;
  P_RestoreRandom();
  // devparm is a global that the fixture does not reset, so it must be cleared here or later tests
  // would no longer get exceptions.
  devparm = false;
  EXPECT_EQ(prndindex, 1);
}

TEST_F(RandomTest, ValueStack) {
  M_PushValue(5);
  M_PushValue(-7);
  EXPECT_EQ(M_PopValue(), -7);
  EXPECT_EQ(M_PopValue(), 5);
  try {
    M_PopValue();
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("M_PopValue(): Global Stack is empty!\r\n", 0), 0u) << e.what();
  }
  devparm = true;
  // In development mode an empty stack yields 0 instead of a fatal error.
  EXPECT_EQ(M_PopValue(), 0);
  devparm = false;
}

}  // namespace
