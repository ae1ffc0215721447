/*
 * Tests the routines that states call and the checks around them: parameter counts, jumps,
 * routines of the wrong kind, missiles looked up by name, division and player lookup. Most tests
 * build a state with ActionState or Chain, put a spawned object into it and then check the
 * object's state, the printed text and the state's parameters. Parameters and the warning flag
 * belong to the state, not the object, so a cached lookup or a warning given for one object also
 * counts for the next one in that state.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>

#include "actordef/deh_actions.h"
#include "actordef/sc_params.h"
#include "play/p_actions.h"
#include "play/p_common.h"
#include "play/p_enemy.h"
#include "play_fixture.h"

namespace {

// Positions the second play stream so that its next draw passes `pred`.
void NextRandom2(bool (*pred)(int32_t)) {
  // The index is advanced before the table is read, so the next draw after index i is entry i + 1;
  // the mask takes 255 back to entry 0.
  for (int32_t i = 0; i < RNDTABLESIZE; i++)
    if (pred(rndtable[(i + 1) & 255])) {
      prndindex2 = i;
      return;
    }
  // FAIL leaves only this helper: the calling test runs on with the index unchanged.
  FAIL() << "no such draw";
}

class CommonTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    OneRoom();
    // The name TESTER is what the expected warnings quote, so the two must change together.
    type = NewType(MF_SOLID | MF_SHOOTABLE);
    Info_SetMobjName(type, "TESTER");
  }
  // A state of `tics` tics with the action and parameter text (nil: none).
  int32_t ActionState(actionf_p2 action, const char* params, int32_t tics = 10) {
    const int32_t s = Chain({tics});
    states[s].action.acp1 = action;
    // The state holds a bare pointer, so a test that swaps the list must delete the old one first.
    // Without text the list stays null, which the null cases rely on.
    if (params) states[s].params = new TCustomParamList(params);
    return s;
  }
  int32_t type = 0;
};

TEST_F(CommonTest, ParameterCountsWarnOncePerStateAndNameTheActor) {
  struct case_t {
    const char* params;
    int32_t expected, mode;
    bool ok;
    const char* message;
  };
  // An expected count of -1 accepts any number of parameters but still needs a list, while 0 is
  // refused even when a list is there.
  const case_t cases[] = {
      {"1, 2", 2, SP_EXACT, true, ""},
      {"1, 2", -1, SP_EXACT, true, ""},
      {"1, 2, 3", 2, SP_EXACT, false,
       "P_CheckStateParams(): Parameter list has 3 parameters, but 2 parameters expected in actor \"TESTER\"\r\n"},
      {"1", 2, SP_ATLEAST, false,
       "P_CheckStateParams(): Parameter list has 1 parameters, but at least 2 parameters expected in actor \"TESTER\"\r\n"},
      {"1, 2, 3", 2, SP_ATMOST, false,
       "P_CheckStateParams(): Parameter list has 3 parameters, but at most 2 parameters expected in actor \"TESTER\"\r\n"},
      {nullptr, 1, SP_EXACT, false,
       "P_CheckStateParams(): Parameter list is null in actor \"TESTER\", 1 parameters expected\r\n"},
      {nullptr, -1, SP_EXACT, false, "P_CheckStateParams(): Parameter list is null in actor \"TESTER\"\r\n"},
      {"1", 0, SP_EXACT, false, "P_CheckStateParams(): Expected params can not be 0 in actor \"TESTER\"\r\n"},
  };
  for (const case_t& c : cases) {
    const int32_t s = ActionState(nullptr, c.params);
    mobj_t* a = Spawn(type, 100, 100);
    mobj_t* b = Spawn(type, 200, 100);
    P_SetMobjStateNoActions(a, s);
    P_SetMobjStateNoActions(b, s);
    // Reading the output also empties it, so what is read next comes from the check alone.
    Output();
    EXPECT_EQ(P_CheckStateParams(a, c.expected, c.mode), c.ok) << c.message;
    const std::string first = Output();
    EXPECT_NE(first.find(c.message), std::string::npos) << first;
    EXPECT_EQ(P_CheckStateParams(b, c.expected, c.mode), c.ok);
    EXPECT_EQ(Output(), "");  // the second object in the state stays silent
    EXPECT_EQ((states[s].flags_ex & MF_EX_STATE_WARNED) != 0, !c.ok);
  }
}

TEST_F(CommonTest, AJumpDrawsItsChanceAndSkipsAJumpToItself) {
  const int32_t s = ActionState(A_Jump, "256, 2");
  Chain({10});
  const int32_t target = Chain({10});
  // Offsets count from the current state: with the filler state at s + 1, offset 2 lands on the
  // target.
  ASSERT_EQ(target, s + 2);
  struct case_t {
    const char* params;
    bool (*draw)(int32_t);
    int32_t state, draws;
  };
  // A jump is taken when the draw is below the chance. With 100, a draw of 100 or more stays in s
  // after one draw, and a lower one reaches s + 2 after two. The second draw follows whenever the
  // chance is met, even for offset 0, where the object does not move.
  const case_t cases[] = {
      {"256, 2", [](int32_t) { return true; }, s + 2, 2},
      {"0, 2", [](int32_t) { return true; }, s, 1},
      {"255, 0", [](int32_t v) { return v < 255; }, s, 2},  // offset 0 is the current state
      {"100, 2", [](int32_t v) { return v >= 100; }, s, 1},
      {"100, 2", [](int32_t v) { return v < 100; }, s + 2, 2},
  };
  for (const case_t& c : cases) {
    delete states[s].params;
    states[s].params = new TCustomParamList(c.params);
    mobj_t* mo = Spawn(type, 100, 100);
    NextRandom2(c.draw);
    const int32_t before = prndindex2;
    P_SetMobjStateWithActions(mo, s);
    EXPECT_EQ(mo->state, &states[c.state]) << c.params;
    // The plain difference counts the draws only while the index does not wrap between the two
    // readings.
    EXPECT_EQ(prndindex2 - before, c.draws) << c.params;
    P_RemoveMobj(mo);
  }
}

TEST_F(CommonTest, StateJumpLabelsAreCachedUnlessTheyPickAtRandom) {
  const int32_t see = Chain({10}), pain = Chain({10});
  mobjinfo[type].seestate = see;
  mobjinfo[type].painstate = pain;
  const int32_t plain = ActionState(A_GoTo, "256, SEE");
  mobj_t* mo = Spawn(type, 100, 100);
  // The label starts as text; the first run replaces it with the state number, which later runs
  // use directly.
  EXPECT_FALSE(states[plain].params->IsNumber(1));
  P_SetMobjStateWithActions(mo, plain);
  EXPECT_EQ(mo->state, &states[see]);
  EXPECT_TRUE(states[plain].params->IsNumber(1));  // looked up once
  EXPECT_EQ(states[plain].params->GetInteger(1), see);

  const int32_t pick = ActionState(A_GoTo, "256, RANDOMPICK(SEE, PAIN)");
  std::set<int32_t> reached;
  // The set keeps each state reached once, so repeated runs show both labels being picked. Caching
  // the first pick would leave only one.
  for (int32_t i = 0; i < 40; i++) {
    P_SetMobjStateWithActions(mo, pick);
    reached.insert(int32_t(mo->state - states));
  }
  EXPECT_EQ(reached, (std::set<int32_t>{see, pain}));
  EXPECT_FALSE(states[pick].params->IsNumber(1));

  // An unknown label is cached as -1 and ignored.
  const int32_t unknown = ActionState(A_GoTo, "256, NOWHERE");
  P_SetMobjStateWithActions(mo, unknown);
  EXPECT_EQ(mo->state, &states[unknown]);
  EXPECT_EQ(states[unknown].params->GetInteger(1), -1);
}

TEST_F(CommonTest, AStateJumpRunsTheStateAgain) {
  // An action is a plain function pointer, so its lambda can't capture and the counter has to be
  // static. It is reset because a static outlives a single run of the test.
  static int32_t runs = 0;
  runs = 0;
  const int32_t counter = Chain({10}, -2, [](void* p, void*) {
    // Jumps on runs 1 and 2 and stops on run 3; without the limit the state would re-enter itself
    // endlessly.
    if (++runs < 3) {
      mobj_t* mo = static_cast<mobj_t*>(p);
      P_StateJump(mo, int32_t(mo->state - states));
    }
  });
  mobj_t* mo = Spawn(type, 100, 100);
  P_SetMobjStateWithActions(mo, counter);
  EXPECT_EQ(runs, 3);
  // With 5 the action no longer jumps, so a wrongly accepted jump would show as a 6 and not as a
  // recursion.
  runs = 5;
  EXPECT_FALSE(P_JumpToTarget(mo, counter));  // an offset jump to itself does nothing
  // State numbers run from 0 to numstates - 1; this and the -1 below lie just outside either end.
  EXPECT_FALSE(P_JumpToTarget(mo, numstates));
  EXPECT_FALSE(P_StateJump(mo, -1));
  EXPECT_EQ(runs, 5);
}

TEST_F(CommonTest, RoutinesOfTheOtherKindAreRefusedOncePerState) {
  DEH_InitActions();
  static int32_t calls = 0;
  calls = 0;
  // The steps of 1 and 100 let the total tell which routine ran.
  const actionf_p2 weaponroutine = [](void*, void*) { calls++; };
  const actionf_p2 mobjroutine = [](void*, void*) { calls += 100; };
  DEH_AddAction(weaponroutine, "A_TestWeaponRoutine", ac_weapon);
  DEH_AddAction(mobjroutine, "A_TestMobjRoutine", ac_mobj);

  const int32_t s = ActionState(weaponroutine, nullptr);
  mobj_t* a = Spawn(type, 100, 100);
  mobj_t* b = Spawn(type, 200, 100);
  Output();
  P_SetMobjStateWithActions(a, s);
  P_SetMobjStateWithActions(b, s);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(a->state, &states[s]);  // the state is entered, its routine not run
  const std::string out = Output();
  const std::string message =
      FormatText("P_SetMobjState(): Action A_TESTWEAPONROUTINE can not run in map object state %d, not called", s);
  EXPECT_NE(out.find(message), std::string::npos) << out;
  // First and last position are equal only if the message occurs once, although two objects
  // entered the state.
  EXPECT_EQ(out.find(message), out.rfind(message));

  const int32_t w = ActionState(mobjroutine, nullptr);
  EXPECT_FALSE(P_ActionFitsState(w, true));
  EXPECT_NE(Output().find(FormatText("P_SetPsprite(): Action A_TESTMOBJROUTINE can not run in weapon state %d", w)),
            std::string::npos);
  EXPECT_TRUE(P_ActionFitsState(w, false));
  const int32_t any = ActionState(A_RandomJump, nullptr);
  EXPECT_TRUE(P_ActionFitsState(any, true));
  EXPECT_TRUE(P_ActionFitsState(any, false));
  DEH_InitActions();
}

TEST_F(CommonTest, TheOuterActingObjectIsKeptAcrossANestedChange) {
  static mobj_t* other = nullptr;
  static std::vector<mobj_t*> seen;
  seen.clear();
  // The lambda reads the state number when it runs, since ActionState returns it only after the
  // lambda is passed in.
  static int32_t self = 0;
  self = ActionState(
      [](void* p, void*) {
        mobj_t* mo = static_cast<mobj_t*>(p);
        TCustomParamList* params = states[self].params;
        // Entering for outer first sends other through the same state, sharing one parameter list.
        // The nested run records other; back in the outer run, Actor must be outer again, which
        // gives the order other, outer.
        if (mo != other) P_SetMobjStateWithActions(other, self);  // the same state, nested
        seen.push_back(params->Actor);
      },
      "1");
  mobj_t* outer = Spawn(type, 100, 100);
  other = Spawn(type, 200, 100);
  P_SetMobjStateWithActions(outer, self);
  EXPECT_EQ(seen, (std::vector<mobj_t*>{other, outer}));
}

TEST_F(CommonTest, RandomJumpUsesMiscValuesAndChecksThem) {
  const int32_t target = Chain({10});
  const int32_t s = ActionState(A_RandomJump, nullptr);
  // Here misc1 is the state to go to and misc2 the chance, where 256 is met by any draw.
  states[s].misc1 = target;
  states[s].misc2 = 256;
  mobj_t* mo = Spawn(type, 100, 100);
  P_SetMobjStateWithActions(mo, s);
  EXPECT_EQ(mo->state, &states[target]);

  const int32_t bad = ActionState(A_RandomJump, nullptr);
  // Lies beyond the last state, so the jump is refused and the object stays where it is.
  states[bad].misc1 = numstates + 5;
  states[bad].misc2 = 256;
  Output();
  P_SetMobjStateWithActions(mo, bad);
  P_SetMobjStateWithActions(mo, bad);
  EXPECT_EQ(mo->state, &states[bad]);
  const std::string out = Output();
  EXPECT_NE(out.find("A_RandomJump(): State"), std::string::npos) << out;
  EXPECT_EQ(out.find("A_RandomJump()"), out.rfind("A_RandomJump()"));

  // Neither a map object nor a player's sprite: nothing.
  int32_t junk[32] = {};
  A_RandomJump(junk, nullptr);
}

TEST_F(CommonTest, UnknownMissileTypesWarnOnceAStateAndFireNothing) {
  const int32_t ball = NewType(MF_MISSILE | MF_NOGRAVITY);
  // Far outside melee range of the imp at 100, 100, so the attack has to use the missile.
  mobj_t* target = Spawn(type, 400, 400);
  const int32_t s = ActionState(A_TroopAttack, "NOSUCHBALL");
  mobj_t* imp = Spawn(type, 100, 100);
  imp->target = target;
  Output();
  P_SetMobjStateWithActions(imp, s);
  P_SetMobjStateWithActions(imp, s);
  const std::string out = Output();
  const std::string message = "A_TroopAttack(): Unknown missile NOSUCHBALL";
  EXPECT_NE(out.find(message), std::string::npos) << out;
  EXPECT_EQ(out.find(message), out.rfind(message));
  // The failed lookup is cached as -1, so the name is not searched again.
  EXPECT_EQ(states[s].params->GetInteger(0), -1);

  Info_SetMobjName(ball, "IMPBALL");
  mobjinfo[ball].speed = 10 * FRACUNIT;
  const int32_t known = ActionState(A_TroopAttack, "IMPBALL");
  P_SetMobjStateWithActions(imp, known);
  EXPECT_EQ(MobjsOfType(ball).size(), 1u);
  EXPECT_TRUE(states[known].params->IsNumber(0));
}

TEST_F(CommonTest, CheckedDivision) {
  struct case_t {
    int32_t a, b, fallback, q;
  };
  // A zero divisor is replaced by the fallback, 120 / 12 = 10, and a zero fallback by 1, so 5
  // stays 5. INT32_MIN / -1 does not fit in 32 bits and gives INT32_MAX.
  const case_t cases[] = {
      {7, 2, 1, 3}, {-7, 2, 1, -3}, {120, 0, 12, 10}, {5, 0, 0, 5}, {INT32_MIN, -1, 1, INT32_MAX}, {INT32_MIN, 1, 1, INT32_MIN},
  };
  for (const case_t& c : cases) EXPECT_EQ(P_DivideChecked(c.a, c.b, c.fallback), c.q) << c.a << "/" << c.b;
}

TEST_F(CommonTest, PlayerIndexAndActorTarget) {
  EXPECT_EQ(P_PlayerIndex(&players[2]), 2);
  EXPECT_EQ(P_PlayerIndex(&players[0]), 0);
  mobj_t* mo = Spawn(type, 100, 100);
  // A map object is not in the player table; -1 keeps that apart from index 0, the first player.
  EXPECT_EQ(P_PlayerIndex(mo), -1);
  mobj_t* target = Spawn(type, 300, 100);
  mo->target = target;
  EXPECT_EQ(P_ActorTarget(mo), target);
  EXPECT_EQ(P_ActorTarget(nullptr), nullptr);
}

}  // namespace
