/*
 * Drives the play-action routines on a test map: a test spawns objects, puts one into a state that
 * carries an action and its parameter text, and compares what changed in the object, the map or
 * the recorded calls. A jump shows as the object no longer being in the state that Run returned.
 * The fixture makes three object types, installs the play hooks and then replaces two sound hooks
 * with recorders that write to globals. The random streams, the type table and the player array
 * are shared global state, so tests position a stream before a draw matters and remove objects
 * before the next case counts them. Most tests are tables of parameter strings with the expected
 * result, run by one loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_lists.h"
#include "actordef/deh_actions.h"
#include "actordef/p_customparams.h"
#include "actordef/sc_params.h"
#include "game/g_game.h"
#include "actions_fixture.h"
#include "play/p_actions.h"
#include "play/p_common.h"
#include "play/p_enemy.h"
#include "play/p_pspr.h"
#include "actordef/psi_globals.h"
#include "resources/sounds.h"

namespace {

// One map unit in 16.16 fixed point. Positions and momenta are written as whole numbers times U,
// so a bare number in such a field is a tiny fraction: 300 means 300/65536 of a unit.
const fixed_t U = FRACUNIT;

// Where the second sound origin of the last sound came from.
const void* lastsoundfrom = nullptr;
// SetUp clears the pointer above but not this number, so it means something only after the hook
// has fired in the same test.
int32_t lastsoundfromsfx = 0;

// The variants of a numbered sound: sound n has n * 10 and n * 10 + 1.
std::unique_ptr<TKNumberList> variants;

// Filled by the command handlers the console test registers. It lives outside the test because
// those handlers capture nothing; the test clears it before use.
std::vector<std::string> consolecalls;

// Common ground for the action tests: a fresh map, empty variable stores and three object types
// named TESTER, ITEM and BALL, which the parameter texts refer to by name.
class ActionsTest : public ActionFixture {
 protected:
  // The order matters: the base fixture and the map come first, the hooks next, and the test's own
  // sound hooks last, so that installing the play hooks cannot overwrite them. The types are made
  // after that, because their numbers are stored for the tests to use.
  void SetUp() override {
    ActionFixture::SetUp();
    LoadMap(testsupport::ConvexRoom(1024));
    G_InstallPlayHooks();  // the variable stores and the console gate
    DEH_InitActions();     // the calling contexts of the routines
    PS_ClearMapVariables();
    PS_ClearWorldVariables();
    lastsoundfrom = nullptr;
    playhooks.startsoundfrom = [](const soundorigin_t* o, int32_t sfx) {
      lastsoundfrom = o;
      lastsoundfromsfx = sfx;
    };
    // The list stays owned by the global, so the returned pointer is good until the next call
    // replaces it. Sound 7 gives 70 and 71, numbers by which a test can tell a variant from the
    // plain sound.
    playhooks.randomsoundlist = [](int32_t sfx) -> TKNumberList* {
      variants = std::make_unique<TKNumberList>();
      variants->Add(sfx * 10);
      variants->Add(sfx * 10 + 1);
      return variants.get();
    };
    type = NewType(MF_SOLID | MF_SHOOTABLE);
    Info_SetMobjName(type, "TESTER");
    item = NewType(0);
    Info_SetMobjName(item, "ITEM");
    ball = NewType(MF_MISSILE | MF_NOGRAVITY | MF_NOBLOCKMAP | MF_DROPOFF);
    Info_SetMobjName(ball, "BALL");
    // A whole number, not 16.16. Actions that convert small speeds turn it into 10 * U, which is
    // the 10 units a tic the missile tests expect.
    mobjinfo[ball].speed = 10;
    mobjinfo[ball].radius = 6 * U;
    mobjinfo[ball].height = 8 * U;
  }
  // Firing a missile can rewrite its type's speed in the global table, so the loaded speeds are
  // put back before the base fixture takes the rest down.
  void TearDown() override {
    P_RestoreMissileSpeeds();
    ActionFixture::TearDown();
  }
  int32_t type = 0, item = 0, ball = 0;
};

// --- jumps ------------------------------------------------------------------------

TEST_F(ActionsTest, JumpsDrawTheChanceEveryRandomOffsetTextAndThePick) {
  // The draws column counts how far the second random index moves. "256, 1, 2, 3, 4" takes one
  // draw for the chance and one for the pick; a chance of 0 still costs its draw but no pick.
  // A_JumpIf draws no chance, yet with TRUE it draws for the pick even when there is a single
  // target, and with false it draws nothing.
  struct case_t {
    actionf_p2 action;
    const char* params;
    bool jumps;
    int32_t draws;
  };
  const case_t cases[] = {
      {A_Jump, "256, 1, 2, 3, 4", true, 2},
      {A_Jump, "256, 1, RANDOMPICK(2, 3), 4, 2", true, 3},  // the text draws while the targets are worked out
      {A_Jump, "0, 1, 2", false, 1},
      {A_JumpIf, "TRUE, 1", true, 1},
      {A_JumpIf, "false, 1, 2", false, 0},
  };
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    const int32_t before = prndindex2;
    // The 4 is the largest offset in the table. Run returns the state the object was put in, so a
    // different state afterwards means a jump.
    const int32_t s = Run(mo, c.action, c.params, 4);
    EXPECT_EQ(StateOf(mo) != s, c.jumps) << c.params;
    EXPECT_EQ(prndindex2 - before, c.draws) << c.params;
    P_RemoveMobj(mo);
  }
}

// The second object stands 150 units away, which settles the distance rows: 200 is enough and 100
// is not. Moving it 100 units closer leaves 50, inside melee range. The health rows show a strict
// comparison: a fresh object jumps at 101 but not at 100.
TEST_F(ActionsTest, ConditionJumpsOnHealthHeightDistanceAndMeleeRange) {
  struct case_t {
    actionf_p2 action;
    const char* params;
    // Runs after both objects exist and before the action. It is a plain function pointer, so the
    // lambdas in the table cannot capture and get the two objects as arguments.
    void (*setup)(mobj_t* mo, mobj_t* other);
    bool jumps;
  };
  const case_t cases[] = {
      {A_JumpIfHealthLower, "101, 1", [](mobj_t*, mobj_t*) {}, true},
      {A_JumpIfHealthLower, "100, 1", [](mobj_t*, mobj_t*) {}, false},
      {A_GoToIfHealthLower, "101, SEE", [](mobj_t*, mobj_t*) {}, true},
      {A_CheckFloor, "1", [](mobj_t*, mobj_t*) {}, true},
      {A_CheckFloor, "1", [](mobj_t* mo, mobj_t*) { mo->z = 1; }, false},
      {A_JumpIfTracerCloser, "200, 1", [](mobj_t*, mobj_t*) {}, false},  // no tracer
      {A_JumpIfTracerCloser, "200, 1", [](mobj_t* mo, mobj_t* o) { mo->tracer = o; }, true},
      {A_JumpIfTracerCloser, "100, 1", [](mobj_t* mo, mobj_t* o) { mo->tracer = o; }, false},
      {A_JumpIfTargetInsideMeleeRange, "1", [](mobj_t* mo, mobj_t* o) { mo->target = o; o->x -= 100 * U; }, true},
      {A_JumpIfTargetInsideMeleeRange, "1", [](mobj_t* mo, mobj_t* o) { mo->target = o; }, false},
      {A_JumpIfTargetOutsideMeleeRange, "1", [](mobj_t* mo, mobj_t* o) { mo->target = o; }, true},
      {A_GoTo, "0, SEE", [](mobj_t*, mobj_t*) {}, false},
      {A_GoTo, "256, SEE", [](mobj_t*, mobj_t*) {}, true},
      {A_RandomGoto, "SEE, SPAWN", [](mobj_t*, mobj_t*) {}, true},
  };
  // Gives the SEE label a state to lead to. For A_RandomGoto either label counts, since the check
  // is merely that the object left its starting state.
  mobjinfo[type].seestate = Chain({10});
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    mobj_t* other = Spawn(type, 450, 300);
    c.setup(mo, other);
    const int32_t s = Run(mo, c.action, c.params, 1);
    EXPECT_EQ(StateOf(mo) != s, c.jumps) << c.params;
    P_RemoveMobj(mo);
    P_RemoveMobj(other);
  }
}

// Two candidates tell the measurements apart: the monster is 100 units ahead of the body, the
// body's own target 600. A limit of 150 is met by the monster alone, so reaching the SEE state
// proves that the player did not measure to its target field.
TEST_F(ActionsTest, APlayerMeasuresToTheThingUnderItsAutoaim) {
  mobj_t* body = PlayerBody(200, 500);
  body->angle = 0;
  Spawn(Monster(), 300, 500);  // 100 units ahead
  body->target = Spawn(type, 800, 500);
  const int32_t see = Chain({10});
  mobjinfo[MT_PLAYER].seestate = see;
  Run(body, A_GoToIfCloser, "150, SEE");
  EXPECT_EQ(StateOf(body), see);
  // A monster measures to its target.
  mobj_t* mo = Spawn(type, 200, 200);
  // The shared target is 600 units across and 300 up from here, far beyond 150, so the monster
  // stays.
  mo->target = body->target;
  const int32_t s = Run(mo, A_JumpIfCloser, "150, 1", 1);
  EXPECT_EQ(StateOf(mo), s);
  // The player's body is 300 units away, within the limit of 400 used next.
  mo->target = body;
  Run(mo, A_JumpIfCloser, "400, 1", 1);
  EXPECT_NE(StateOf(mo), s);
}

TEST_F(ActionsTest, CheckRangeIsStrictAndSkipsTheActorsOwnPlayer) {
  // The offsets place the player relative to the actor, in whole units. With 60 across and 80 up,
  // the true distance is the root of 3600 + 6400, which is exactly 100 and fails the strict test;
  // without the third parameter the 60 across counts alone. The last row shows that the fraction
  // of the limit is kept: 100 is below 100.5.
  struct case_t {
    const char* params;
    int32_t dx, dz;
    bool jumps;
  };
  const case_t cases[] = {
      {"100, 1", 100, 0, false},  // exactly at the distance
      {"100, 1", 99, 0, true},
      {"100, 1, TRUE", 60, 80, false},  // 3D: 100 units away
      {"100, 1", 60, 80, true},
      {"100.5, 1", 100, 0, true},
  };
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    mobj_t* body = PlayerBody(300 + c.dx, 300);
    body->z = c.dz * U;
    const int32_t s = Run(mo, A_CheckRange, c.params, 1);
    EXPECT_EQ(StateOf(mo) != s, c.jumps) << c.params << " " << c.dx;
    P_RemoveMobj(mo);
    P_RemoveMobj(body);
    // The body was just removed, so the player must not keep a pointer to it when the next case or
    // the second half of the test runs.
    players[0].mo = nullptr;
  }
  // A player's own body is not among the players it checks.
  mobj_t* body = PlayerBody(300, 300);
  // The other player is 600 units off on both axes, so the limit of 100 is not met and the body
  // must stay in its state.
  PlayerBody(900, 900, 1);
  const int32_t s = Run(body, A_CheckRange, "100, 1", 1);
  EXPECT_EQ(StateOf(body), s);  // player 1 is far
  playeringame[1] = false;
  Run(body, A_CheckRange, "100, 1", 1);
  EXPECT_NE(StateOf(body), s);
}

TEST_F(ActionsTest, CheckSightJumpsOnlyWhenNoPlayerSees) {
  mobj_t* mo = Spawn(type, 300, 300);
  int32_t s = Run(mo, A_CheckSight, "1", 1);
  EXPECT_NE(StateOf(mo), s);  // nobody in the game
  PlayerBody(600, 300);
  s = Run(mo, A_CheckSight, "1", 1);
  EXPECT_EQ(StateOf(mo), s);
  s = Run(mo, A_CheckSightOrRange, "1000, 1", 1);
  EXPECT_EQ(StateOf(mo), s);  // in range, but seen
}

// The actor is 56 units high and the ceiling is at 128. At 72 the top touches it exactly (72 + 56
// = 128), which already counts; at 71 the top is at 127 and does not. At 100 the top is above the
// ceiling.
TEST_F(ActionsTest, TheCeilingTestUsesTheTop) {
  for (int32_t z : {72, 71, 100}) {
    mobj_t* mo = Spawn(type, 300, 300);
    mo->z = z * U;
    const int32_t s = Run(mo, A_CheckCeiling, "1", 1);
    EXPECT_EQ(StateOf(mo) != s, z + 56 >= 128) << z;
    P_RemoveMobj(mo);
  }
}

TEST_F(ActionsTest, CheckFlagOnTheSelectedObject) {
  // A flag name works with or without its prefix and in any letter case, and an unknown name is
  // simply not set. The optional third number picks the object: FLOAT is missing on the actor but
  // found with 2, which selects its target. With 4 there is no master to look at, so even a flag
  // the actor itself has gives no jump.
  struct case_t {
    const char* params;
    bool jumps;
  };
  const case_t cases[] = {
      {"SHOOTABLE, 1", true},      {"mf_shootable, 1", true},    {"FLOAT, 1", false},
      {"NOSUCHFLAG, 1", false},    {"FLOAT, 1, 2", true},
      {"MF2_EX_FRIEND, 1", true},  {"SHOOTABLE, 1, 4", false},  // no master: nothing
  };
  mobj_t* mo = Spawn(type, 300, 300);
  mo->flags2_ex |= MF2_EX_FRIEND;
  mo->target = Spawn(type, 400, 300);
  // Given to the target alone, so the two FLOAT rows can differ only through the object selected.
  mo->target->flags |= MF_FLOAT;
  for (const case_t& c : cases) {
    const int32_t s = Run(mo, A_CheckFlag, c.params, 1);
    EXPECT_EQ(StateOf(mo) != s, c.jumps) << c.params;
  }
}

TEST_F(ActionsTest, CountdownArgJumpsOnTheCallThatReachesZero) {
  mobj_t* mo = Spawn(type, 300, 300);
  mo->args[0] = 3;
  // One state is made and entered four times, because the argument name is cached in the state's
  // parameters and the test checks that cache afterwards.
  const int32_t s = ActionState(A_CountdownArg, "C_ARG1, 2", 2);
  std::vector<int32_t> reached;
  for (int32_t call = 0; call < 4; call++) {
    P_SetMobjStateWithActions(mo, s);
    // State numbers of a chain follow one another, so the difference is the jump offset. The
    // argument goes 3, 2, 1, 0: the third call reaches zero and jumps by 2, and the fourth finds
    // it at zero and does nothing.
    reached.push_back(StateOf(mo) - s);
  }
  EXPECT_EQ(reached, (std::vector<int32_t>{0, 0, 2, 0}));
  EXPECT_EQ(mo->args[0], 0);
  EXPECT_TRUE(states[s].params->IsNumber(0));  // the argument name is cached

  // Out of range: nothing.
  mo->args[4] = 1;
  // C_ARG1 stands for index 0, so 5 is one past args[4]. That argument holds 1, which would drop
  // to 0 if the index were clamped to it.
  Run(mo, A_CountdownArg, "5, 1", 1);
  EXPECT_EQ(mo->args[4], 1);
}

TEST_F(ActionsTest, CountdownArgWithAnUnknownLabelFallsBack) {
  // When the label cannot be found, what happens depends on the kind of object. In each row it
  // ends in its death state, but only the shootable one loses its health.
  struct case_t {
    uint32_t flags;
    bool dies, deathstate;
  };
  const case_t cases[] = {
      {MF_MISSILE | MF_NOGRAVITY, false, true},  // explodes
      {MF_SHOOTABLE, true, true},
      {0, false, true},  // a decoration goes to its death state
  };
  for (const case_t& c : cases) {
    const int32_t t = NewType(c.flags);
    const int32_t death = Chain({10});
    // Each case has its own type and its own death state, so arriving there cannot be mistaken for
    // another jump.
    mobjinfo[t].deathstate = death;
    mobj_t* mo = Spawn(t, 300, 300);
    // C_ARG2 is index 1, and a value of 1 makes the very first call reach zero.
    mo->args[1] = 1;
    Run(mo, A_CountdownArg, "C_ARG2, NOWHERE");
    EXPECT_EQ(mo->health <= 0, c.dies) << c.flags;
    EXPECT_EQ(StateOf(mo) == death, c.deathstate) << c.flags;
  }
}

TEST_F(ActionsTest, MonsterRefireStopsWhenTheTargetIsDeadOrHidden) {
  mobj_t* mo = Spawn(type, 300, 300);
  mobj_t* target = Spawn(type, 600, 300);
  mo->target = target;
  // Makes the next draw the highest one, so the first run stays because the target is alive and
  // visible and not because of the chance.
  NextRandom2(255);
  int32_t s = Run(mo, A_MonsterRefire, "0, 1", 1);
  EXPECT_EQ(StateOf(mo), s);  // alive and in sight: keep firing
  target->health = 0;
  s = Run(mo, A_MonsterRefire, "0, 1", 1);
  EXPECT_NE(StateOf(mo), s);
  s = Run(mo, A_MonsterRefire, "256, 1", 1);
  EXPECT_EQ(StateOf(mo), s);  // the chance keeps firing whatever the target
}

// --- custom parameters and variables -------------------------------------------------

TEST_F(ActionsTest, CustomParamSettersCreateAndChange) {
  // Names are trimmed and put in upper case before they are stored or looked up, so " hp " changes
  // HP and user_x is found as USER_X. An array element is an ordinary parameter whose name
  // includes its index, as in LIST[2]. Changing a parameter that does not exist starts from 0, so
  // subtracting 5 leaves -5.
  struct case_t {
    actionf_p2 action;
    const char* params;
    int32_t before;  // INT32_MIN: none
    const char* name;
    int32_t after;
  };
  const case_t cases[] = {
      {A_AddCustomParam, "HP, 5", INT32_MIN, "HP", 5},
      {A_SubtractCustomParam, "HP, 5", INT32_MIN, "HP", -5},
      {A_AddCustomParam, " hp , 5", 10, "HP", 15},
      {A_SubtractCustomParam, "HP, 5", 10, "HP", 5},
      {A_SetCustomParam, "HP, 7", 10, "HP", 7},
      {A_SetUserVar, "user_x, 3", INT32_MIN, "USER_X", 3},
      {A_SetUserArray, "LIST, 2, 9", INT32_MIN, "LIST[2]", 9},
  };
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    // The marker value must not be stored as a real one: these rows test that the setter creates
    // the parameter.
    if (c.before != INT32_MIN) P_SetMobjCustomParam(mo, c.name, c.before);
    Run(mo, c.action, c.params);
    const mobjcustomparam_t* p = P_FindMobjCustomParam(mo, c.name);
    ASSERT_NE(p, nullptr) << c.params;
    EXPECT_EQ(p->value, c.after) << c.params;
    P_RemoveMobj(mo);
  }
  // The pointer setters change the other object, and nothing without one.
  mobj_t* mo = Spawn(type, 300, 300);
  // There is no tracer yet. The actor must not stand in for it, so its own list has to stay empty.
  Run(mo, A_AddTracerCustomParam, "HP, 5");
  EXPECT_EQ(mo->customparams, nullptr);
  mo->master = Spawn(type, 400, 300);
  Run(mo, A_SubtractMasterCustomParam, "HP, 5");
  EXPECT_EQ(P_GetMobjCustomParam(mo->master, "HP", 0), -5);
  EXPECT_EQ(mo->customparams, nullptr);
}

TEST_F(ActionsTest, CustomParamComparisons) {
  // An object without the parameter and a missing object are treated differently. A missing
  // parameter reads as 0, so it is less than 1. Without a master or tracer no comparison is made:
  // 0 equals 0 and 0 is below 1, yet neither row jumps.
  struct case_t {
    actionf_p2 action;
    const char* params;
    bool jumps;
  };
  const case_t cases[] = {
      {A_JumpIfCustomParamLess, "MISSING, 1, 1", true},  // a missing parameter is 0
      {A_JumpIfCustomParamLess, "MISSING, 0, 1", false},
      {A_JumpIfCustomParam, "LIST[2], 9, 1", true},
      {A_JumpIfCustomParam, "LIST, 9, 1", false},
      {A_JumpIfCustomParamGreater, "LIST[2], 8, 1", true},
      {A_JumpIfTargetCustomParam, "HP, 4, 1", true},
      {A_JumpIfMasterCustomParam, "HP, 0, 1", false},  // no master
      {A_GoToIfTracerCustomParamLess, "HP, 1, SEE", false},
      {A_GoToIfCustomParam, "LIST[2], 9, SEE", true},
  };
  const int32_t see = Chain({10});
  mobjinfo[type].seestate = see;
  mobj_t* mo = Spawn(type, 300, 300);
  // Creates LIST[2] and nothing under the bare name, so comparing LIST with 9 reads 0 and fails.
  Run(mo, A_SetUserArray, "LIST, 2, 9");
  mo->target = Spawn(type, 400, 300);
  P_SetMobjCustomParam(mo->target, "HP", 4);
  for (const case_t& c : cases) {
    const int32_t s = Run(mo, c.action, c.params, 1);
    EXPECT_EQ(StateOf(mo) != s, c.jumps) << c.params;
  }
}

TEST_F(ActionsTest, VariableSettersAndComparisons) {
  mobj_t* mo = Spawn(type, 300, 300);
  // Commas split the text into parameters, and the setter joins those after the name with single
  // blanks.
  Run(mo, A_SetMapStr, "GREETING, Hello, big, world");
  EXPECT_EQ(GetMapString("GREETING"), "Hello big world");
  // The variable first holds a text, so the check shows that the setter replaced it when no value
  // was given.
  SetWorldString("EMPTY", "x");
  Run(mo, A_SetWorldStr, "EMPTY");
  EXPECT_EQ(GetWorldString("EMPTY"), "");
  Run(mo, A_SetMapFloat, "F, 0.1");
  // Stored among the world variables only. A later row asks for a map variable of the same name
  // and must get 0, which shows that the two stores are separate.
  Run(mo, A_SetWorldInt, "I, 5");
  Run(mo, A_SetMapInt, "N, -3");
  EXPECT_EQ(GetMapInteger("N"), -3);
  SetWorldString("WORD", "abc");

  struct case_t {
    actionf_p2 action;
    const char* params;
    bool jumps;
  };
  // Quoted text keeps its blanks as one parameter. Strings are ordered by byte value: abc sorts
  // before abcd because it ends first, and after ABC because small letters have higher codes. The
  // rows that compare a variable with its own value check that less and greater are strict.
  const case_t cases[] = {
      {A_JumpIfMapStringEqual, "GREETING, \"Hello big world\", 1", true},
      {A_JumpIfMapStringEqual, "GREETING, \"hello big world\", 1", false},  // case-sensitive
      {A_JumpIfWorldStringLess, "WORD, abcd, 1", true},                 // a proper prefix is less
      {A_JumpIfWorldStringGreater, "WORD, ABC, 1", true},               // by byte value
      {A_JumpIfMapFloatEqual, "F, 0.1, 1", true},                       // the same single
      {A_JumpIfMapFloatLess, "F, 0.1, 1", false},
      {A_JumpIfWorldIntegerGreater, "I, 4, 1", true},
      {A_JumpIfWorldIntegerGreater, "I, 5, 1", false},
      {A_JumpIfMapIntegerLess, "I, 1, 1", true},  // a map variable of that name does not exist: 0
      {A_GoToIfWorldIntegerEqual, "I, 5, SPAWN", true},
  };
  for (const case_t& c : cases) {
    const int32_t s = Run(mo, c.action, c.params, 1);
    EXPECT_EQ(StateOf(mo) != s, c.jumps) << c.params;
  }
}

TEST_F(ActionsTest, OnlyHarmlessConsoleCommandsRunAndNeverInDemosOrNetGames) {
  // Clears the command table so that the handlers below are the ones reached. They only record
  // their call, which lets the test offer quit and exec without any effect.
  C_ClearCommandsForTesting();
  consolecalls.clear();
  // One handler serves three names and always records "printf", so a call through writeln shows up
  // under that word too.
  C_AddCmd("printf, write, writeln", [](const std::string& a, const std::string& b) {
    consolecalls.push_back("printf " + a + "|" + b);
  });
  C_AddCmd("quit", [](const std::string&, const std::string&) { consolecalls.push_back("quit"); });
  C_AddCmd("exec", [](const std::string&, const std::string&) { consolecalls.push_back("exec"); });
  mobj_t* mo = Spawn(type, 300, 300);
  Run(mo, A_ConsoleCommand, "printf, hello, world");
  // The whole command line may be a single quoted parameter. Leading blanks and letter case do not
  // matter, and the word after the command becomes its first argument.
  Run(mo, A_ConsoleCommand, "\"  WriteLn hi\"");
  EXPECT_EQ(consolecalls, (std::vector<std::string>{"printf hello|world", "printf hi|"}));

  // Throws away what was printed so far, so the text read below holds just the messages of the
  // refused commands.
  Output();
  const int32_t quit = ActionState(A_ConsoleCommand, "quit");
  P_SetMobjStateWithActions(mo, quit);
  P_SetMobjStateWithActions(mo, quit);
  Run(mo, A_ConsoleCommand, "exec, autoexec.con");
  Run(mo, A_ConsoleCommand, "printfx, hello");
  const std::string out = Output();
  const std::string message = "A_ConsoleCommand(): Console command \"quit\" of actor \"TESTER\" not run";
  EXPECT_NE(out.find(message), std::string::npos) << out;
  EXPECT_EQ(out.find(message), out.rfind(message));  // once per state
  EXPECT_NE(out.find("\"exec autoexec.con\""), std::string::npos) << out;
  EXPECT_EQ(consolecalls.size(), 2u);

  // One flag at a time is raised around a command that ran before, so each is shown to block it by
  // itself. They are globals and must be lowered again before the next one is tested.
  for (bool* flag : {&demoplayback, &demorecording, &netgame}) {
    *flag = true;
    Run(mo, A_ConsoleCommand, "printf, hello");
    *flag = false;
  }
  EXPECT_EQ(consolecalls.size(), 2u);
  EXPECT_TRUE(P_IsHarmlessConsoleCommand(" cls "));
  EXPECT_FALSE(P_IsHarmlessConsoleCommand(""));
}

// --- sounds ------------------------------------------------------------------------

TEST_F(ActionsTest, PlaysoundWithoutParametersPlaysTheMiscSound) {
  struct case_t {
    // The state's first field is the sound number. A nonzero second field plays it without an
    // origin, which the recorder writes as key 0. A number of 0 is silent, and one past the sound
    // table is silent with a warning.
    int32_t misc1, misc2;
    bool fromactor;
    int32_t sound;  // 0: none
  };
  const case_t cases[] = {{5, 0, true, 5}, {5, 1, false, 5}, {0, 0, true, 0}, {numsfx + 3, 0, true, 0}};
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    const int32_t s = ActionState(A_Playsound, nullptr);
    states[s].misc1 = c.misc1;
    states[s].misc2 = c.misc2;
    hookcalls.clear();
    Output();
    P_SetMobjStateWithActions(mo, s);
    // The second entry separates sounds from warnings: the sound has to be recorded twice, the
    // warning has to appear once.
    P_SetMobjStateWithActions(mo, s);
    const std::vector<std::string> sounds = CallsStartingWith("sound ");
    if (c.sound) {
      const std::string call = "sound " + std::to_string(c.fromactor ? mo->key : 0) + " " + std::to_string(c.sound);
      EXPECT_EQ(sounds, (std::vector<std::string>{call, call})) << c.misc1;
    } else {
      EXPECT_TRUE(sounds.empty()) << c.misc1;
    }
    const std::string out = Output();
    const bool warns = c.misc1 >= numsfx;
    EXPECT_EQ(out.find("A_Playsound(): Sound") != std::string::npos, warns) << out;
    // The first and last match are the same position, so the text occurs at most once. When it
    // does not occur, both searches return npos and the check holds as well.
    EXPECT_EQ(out.find("A_Playsound()"), out.rfind("A_Playsound()"));
  }
}

TEST_F(ActionsTest, TypeSoundsAndTheirRandomVariants) {
  mobj_t* mo = Spawn(type, 300, 300);
  mobjinfo[type].customsound2 = 7;
  hookcalls.clear();
  const int32_t before = prndindex2;
  Run(mo, A_RandomCustomSound, nullptr);
  EXPECT_EQ(prndindex2 - before, 2);  // the choice among one, then the variant
  const std::vector<std::string> sounds = CallsStartingWith("sound ");
  ASSERT_EQ(sounds.size(), 1u);
  const std::string key = std::to_string(mo->key);
  // The draw is not fixed here, so either variant of sound 7 is right.
  EXPECT_TRUE(sounds[0] == "sound " + key + " 70" || sounds[0] == "sound " + key + " 71") << sounds[0];

  struct case_t {
    actionf_p2 action;
    uint32_t flags_ex, flags2_ex;
    const char* expected;  // origin and sound, "-" for none
  };
  // Set only now, because the random choice above had to find a single sound on the type.
  mobjinfo[type].customsound1 = 3;
  mobjinfo[type].painsound = 4;
  // The first custom sound is played as it is unless its flag asks for a variant, while the pain
  // sound gets one without a flag. The full-volume flag changes the origin and not the sound. An
  // unset sound records nothing.
  const case_t cases[] = {
      {A_CustomSound1, 0, 0, "self 3"},
      {A_CustomSound1, MF_EX_RANDOMCUSTOMSOUND1, 0, "self 30"},
      {A_CustomSound3, 0, 0, "-"},
      {A_RandomPainSound, 0, 0, "self 40"},
      {A_RandomPainSound, 0, MF2_EX_FULLVOLPAIN, "none 40"},
  };
  for (const case_t& c : cases) {
    // Both words are replaced, not added to, so no flag carries over from the row before.
    mo->flags_ex = c.flags_ex;
    mo->flags2_ex = c.flags2_ex;
    NextRandom2(0);  // the first variant (0 mod 2)
    hookcalls.clear();
    Run(mo, c.action, nullptr);
    const std::vector<std::string> calls = CallsStartingWith("sound ");
    std::string got = "-";
    if (!calls.empty()) {
      // The word "sound" and its blank take six characters, and the last blank ends the key. With
      // an actor whose key is 12, "sound 12 40" is cut into "12" and " 40" and becomes "self 40".
      const std::string origin = calls[0].substr(6, calls[0].rfind(' ') - 6);
      got = std::string(origin == key ? "self" : origin == "0" ? "none" : origin) + calls[0].substr(calls[0].rfind(' '));
    }
    EXPECT_EQ(got, c.expected) << c.flags_ex << " " << c.flags2_ex;
  }
}

TEST_F(ActionsTest, SecondOriginAndWeaponStateSounds) {
  mobj_t* mo = Spawn(type, 300, 300);
  const int32_t s = ActionState(A_Playsound1, "7");
  states[s].params->SetInteger(0, 7);  // a resolved sound name
  P_SetMobjStateWithActions(mo, s);
  // The sound starts from the object's separate origin record and not from the object itself, so
  // the pointer must match that record.
  EXPECT_EQ(lastsoundfrom, static_cast<const void*>(mo->soundorigin));
  EXPECT_EQ(lastsoundfromsfx, 7);

  // In a weapon state the player's body plays it.
  mobj_t* body = PlayerBody(200, 200);
  // This state has no action of its own. The routine is called directly below and reads the sound
  // number from the state that the weapon sprite points at.
  const int32_t w = ActionState(nullptr, nullptr);
  states[w].misc1 = 6;
  players[0].psprites[0].state = &states[w];
  hookcalls.clear();
  A_PlayWeaponsound(&players[0], &players[0].psprites[0]);
  EXPECT_EQ(CallsStartingWith("sound "), (std::vector<std::string>{"sound " + std::to_string(body->key) + " 6"}));
  EXPECT_TRUE(P_ActionFitsState(ActionState(A_PlayWeaponsound, nullptr), true));
  EXPECT_TRUE(P_ActionFitsState(ActionState(A_PlayWeaponsound, nullptr), false));
  EXPECT_FALSE(P_ActionFitsState(ActionState(A_Playsound, nullptr), true));
}

// --- missiles ---------------------------------------------------------------------

TEST_F(ActionsTest, SpeedsBelowTheThresholdAreWholeUnitsOnceAndForAll) {
  // The target is placed due east, so the missile's whole speed appears in momx.
  mobj_t* mo = Spawn(type, 300, 300);
  mo->target = Spawn(type, 900, 300);
  struct step_t {
    actionf_p2 action;
    int32_t speed;  // the type's speed before
    fixed_t momx;   // of the missile fired
  };
  // Lies between the two thresholds: 300 is not below 256, so A_MissileAttack takes it as raw
  // fixed point and the missile barely moves, but it is below 2048, so A_CustomMissile multiplies
  // it by U. That result stays in the type table, and the third step therefore fires at full speed
  // through the first action. The order of the steps is the point of the test.
  mobjinfo[ball].speed = 300;
  const step_t steps[] = {
      {A_MissileAttack, 300, 300},           // above its threshold of 256: read as 16.16
      {A_CustomMissile, 300, 300 * U},       // below 2048: converted in the table
      {A_MissileAttack, 300 * U, 300 * U},   // and every later spawn sees it
  };
  for (const step_t& st : steps) {
    EXPECT_EQ(mobjinfo[ball].speed, st.speed);
    Run(mo, st.action, "BALL");
    const std::vector<mobj_t*> balls = MobjsOfType(ball);
    ASSERT_FALSE(balls.empty());
    // Aiming goes through fixed-point trigonometry, so a small error is allowed: one raw unit for
    // the slow missile and a thousandth of the speed for the fast ones.
    EXPECT_NEAR(balls.back()->momx, st.momx, std::max(1, st.momx / 1000));
    for (mobj_t* b : balls) P_RemoveMobj(b);
  }
  // A new game starts from the loaded speeds.
  P_RestoreMissileSpeeds();
  EXPECT_EQ(mobjinfo[ball].speed, 300);
  mobjinfo[ball].speed = 10;
  // Converts the new speed of 10. Restoring must bring back the value held just before that
  // conversion, not the 300 from the earlier steps.
  Run(mo, A_CustomMissile, "BALL");
  P_RestoreMissileSpeeds();
  EXPECT_EQ(mobjinfo[ball].speed, 10);
}

TEST_F(ActionsTest, CustomMissileOffsetsHeightsAndAimModes) {
  struct case_t {
    const char* params;
    bool target;
    // In the mode 3 row the target is 600 units away and the missile covers 10 a tic, so it needs
    // 60 tics to come down 10 units: -1/6 a tic. Half a step has already been taken, which lowers
    // the start of 42 by 1/12. In the pitched rows z stays at 16, so the half step did not include
    // the upward speed.
    double y, z;          // y before the missile's half step; z after it
    double momx, momz;    // units per tic
  };
  // A speed of 10 pitched up by 45 degrees splits evenly into about 7.07 forward and 7.07 upward.
  // The row with 6, which is 4 + 2, must give the same as the one with 2.
  const double r = 10 * std::sqrt(0.5);
  const case_t cases[] = {
      {"BALL, 32, 8", true, 292, 32, 10, 0},           // mode 0: height - 32 + the missile height
      {"BALL, 10, 0, 0, 3", true, 300, 42 - 1 / 12.0, 10, -1 / 6.0},  // mode 3: 10 up, aimed down at the target
      {"BALL, 16, -8, 0, 1", true, 308, 16, 10, 0},    // mode 1: from the point, 8 units to the left
      {"BALL, 16, 0, 0, 2, 45", false, 300, 16, r, r}, // mode 2: along the facing, no target needed
      {"BALL, 16, 0, 0, 6, 45", false, 300, 16, r, r}, // other flags are masked off
      {"BALL, 32", false, 0, 0, 0, 0},                 // the other modes need a target
  };
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    mo->angle = 0;
    if (c.target) mo->target = Spawn(type, 900, 300, 0);
    Run(mo, A_CustomMissile, c.params);
    const std::vector<mobj_t*> balls = MobjsOfType(ball);
    // A momentum of 0 marks the row that must not fire. It needs its own cleanup, because the
    // checks below read a missile.
    if (c.momx == 0) {
      EXPECT_TRUE(balls.empty()) << c.params;
      P_RemoveMobj(mo);
      continue;
    }
    ASSERT_EQ(balls.size(), 1u) << c.params;
    const mobj_t* b = balls[0];
    EXPECT_NEAR((b->y - b->momy / 2) / double(U), c.y, 0.05) << c.params;
    EXPECT_NEAR(b->z / double(U), c.z, 0.01) << c.params;
    EXPECT_NEAR(b->momx / double(U), c.momx, 0.01) << c.params;
    EXPECT_NEAR(b->momz / double(U), c.momz, 0.01) << c.params;
    EXPECT_EQ(mo->x, 300 * U);  // the actor is back where it was
    // The next case expects exactly one missile on the map, and its actor stands at the same
    // place.
    P_RemoveMobj(balls[0]);
    if (mo->target) P_RemoveMobj(mo->target);
    P_RemoveMobj(mo);
  }
  // The angle parameter turns the result.
  mobj_t* mo = Spawn(type, 300, 300);
  // Mode 2 without pitch fires along the facing, so the fourth parameter alone accounts for the
  // direction. It is in degrees: 90 turns all the speed from x into y.
  Run(mo, A_CustomMissile, "BALL, 16, 0, 90, 2, 0");
  const mobj_t* b = MobjsOfType(ball)[0];
  EXPECT_EQ(b->angle, 90 * ANG1);
  EXPECT_NEAR(b->momy / double(U), 10, 0.01);
  EXPECT_NEAR(b->momx / double(U), 0, 0.01);
}

TEST_F(ActionsTest, AMissileOfAMissileBelongsToTheFirstOwner) {
  const int32_t monster = Monster();
  mobj_t* shooter = Spawn(monster, 300, 300);
  mobj_t* first = Spawn(ball, 400, 300, 32 * U);
  // For a missile the target field holds the one who fired it. The new missile must get the
  // shooter from there and not the missile that spawned it.
  first->target = shooter;
  first->angle = 0;
  // The flag is needed twice: in the type, for the missile about to be fired, and on the one
  // already spawned, which got its flags before this change.
  mobjinfo[ball].flags_ex |= MF_EX_SEEKERMISSILE;
  first->flags_ex |= MF_EX_SEEKERMISSILE;
  first->tracer = Spawn(type, 800, 300);
  Run(first, A_CustomMissile, "BALL, 0, 0, 0, 2");
  std::vector<mobj_t*> balls = MobjsOfType(ball);
  ASSERT_EQ(balls.size(), 2u);
  EXPECT_EQ(balls[1]->target, shooter);
  EXPECT_EQ(balls[1]->tracer, first->tracer);
  P_RemoveMobj(balls[1]);

  // A cycle of missile owners ends after a bounded walk.
  mobj_t* second = Spawn(ball, 500, 300, 32 * U);
  first->target = second;
  second->target = first;
  // The action follows owners until it finds one that is not a missile. Here the two missiles own
  // each other, so without a bound on that walk the test would never return.
  Run(first, A_CustomMissile, "BALL, 0, 0, 0, 2");
  Run(first, A_RandomMissile, "BALL");
  balls = MobjsOfType(ball);
  ASSERT_EQ(balls.size(), 4u);
  // The list starts with the two missiles of the cycle, so the new ones begin at index 2. Which of
  // the two the walk stops on depends on its bound, so both are accepted.
  for (size_t i = 2; i < balls.size(); i++) EXPECT_TRUE(balls[i]->target == first || balls[i]->target == second);
}

// A warning an action could give at every tic is given once a state: a
// mod's log does not fill at 35 lines a second.
TEST_F(ActionsTest, UnknownTypesWarnOnceAState) {
  struct case_t {
    actionf_p2 action;
    const char* params;
    const char* message;
  };
  const case_t cases[] = {
      {A_CustomMissile, "NOSUCH", "A_CustomMissile(): Unknown missile NOSUCH\r\n"},
      {A_RandomMissile, "NOSUCH", "A_RandomMissile(): Unknown missile NOSUCH\r\n"},
      {A_MissileAttack, "NOSUCH", "A_MissileAttack(): Unknown missile NOSUCH\r\n"},
      {A_MissileAttack, nullptr, "A_MissileAttack(): Unknown missile\r\n"},
      {A_SpawnItemEx, "NOSUCH", "A_SpawnItemEx(): Unknown item NOSUCH\r\n"},
      {A_SpawnItem, "NOSUCH", "A_SpawnItem(): Unknown item NOSUCH\r\n"},
      {A_DropItem, "NOSUCH, 1, 256", "A_DropItem(): Unknown item NOSUCH\r\n"},
      {A_SetDropItem, "NOSUCH", "A_SetDropItem(): Unknown item NOSUCH\r\n"},
      {A_TargetDropItem, "NOSUCH", "A_TargetDropItem(): Unknown item NOSUCH\r\n"},
  };
  mobj_t* mo = Spawn(type, 300, 300);
  // A_TargetDropItem does nothing without a target, so one must exist for it to get as far as the
  // unknown name.
  mo->target = Spawn(type, 600, 300);
  // Taken before the loop, so the check at the end shows that no failed lookup spawned something.
  const size_t things = MobjsOfType(item).size() + MobjsOfType(ball).size();
  for (const case_t& c : cases) {
    const int32_t s = ActionState(c.action, c.params);
    Output();
    // The state is entered again and again as a looping actor would do, and the message must still
    // come out once.
    for (int call = 0; call < 80; call++) P_SetMobjStateWithActions(mo, s);
    const std::string out = Output();
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(out.find(c.message), out.rfind(c.message)) << c.message;
    // Another state of the same action has its own warning.
    const int32_t other = ActionState(c.action, c.params);
    P_SetMobjStateWithActions(mo, other);
    P_SetMobjStateWithActions(mo, other);
    // An exact comparison: two entries give one warning and no other output. The action and the
    // name are the same as before, so the memory of having warned belongs to the state.
    EXPECT_EQ(Output(), std::string("I_Warning: ") + c.message);
  }
  EXPECT_EQ(MobjsOfType(item).size() + MobjsOfType(ball).size(), things);
  EXPECT_FALSE(mo->flags2_ex & MF2_EX_CUSTOMDROPITEM);
}

// --- items ------------------------------------------------------------------------

TEST_F(ActionsTest, SpawnItemExPlacesTurnsAndMovesTheItem) {
  // The offsets are forward and to the right of the facing. At facing 0, 16 forward and 8 right
  // lead to (316, 292); facing north, they lead to (308, 316). The absolute flags add the numbers
  // along the map axes instead, so y then grows by 8. The angle parameter is a raw binary angle:
  // 1073741824 is a quarter of the 2^32 full circle and turns the momentum to +y, while 90 is far
  // too small to move the offset.
  struct case_t {
    const char* params;
    angle_t facing;
    double x, y, momx, momy;
  };
  const case_t cases[] = {
      {"ITEM, 16, 8", 0, 316, 292, 0, 0},                    // positive yofs is to the right
      {"ITEM, 16, 8", ANG90, 308, 316, 0, 0},
      {"ITEM, 16, 8, 0, 0, 0, 0, 0, 2", ANG90, 316, 308, 0, 0},  // absolute position
      {"ITEM, 0, 0, 0, 2, 1, 0, 0, 0", 0, 300, 300, 2, -1},
      {"ITEM, 0, 0, 0, 2, 1, 0, 0, 8", ANG90, 300, 300, 2, 1},   // absolute momentum
      {"ITEM, 0, 0, 0, 2, 0, 0, 1073741824, 0", 0, 300, 300, 0, 2},  // a binary quarter turn
      {"ITEM, 10, 0, 0, 0, 0, 0, 90, 0", 0, 310, 300, 0, 0},  // 90 is not degrees
  };
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(type, 300, 300);
    mo->angle = c.facing;
    Run(mo, A_SpawnItemEx, c.params);
    const std::vector<mobj_t*> items = MobjsOfType(item);
    ASSERT_EQ(items.size(), 1u) << c.params;
    const mobj_t* it = items[0];
    EXPECT_NEAR(it->x / double(U), c.x, 0.05) << c.params;
    EXPECT_NEAR(it->y / double(U), c.y, 0.05) << c.params;
    EXPECT_NEAR(it->momx / double(U), c.momx, 0.01) << c.params;
    EXPECT_NEAR(it->momy / double(U), c.momy, 0.01) << c.params;
    P_RemoveMobj(items[0]);
    P_RemoveMobj(mo);
  }
}

TEST_F(ActionsTest, SpawnItemExChanceAndSpeedProduct) {
  // The last parameter is a chance. Zero or less spawns without touching the random stream; a
  // positive one takes one draw and spawns when the draw is not above it. With 3, a draw of 3
  // spawns and 4 does not, and 255 lets the highest draw pass.
  struct case_t {
    const char* params;
    int32_t draw;  // the next value of the second stream
    int32_t draws;
    bool spawns;
  };
  const case_t cases[] = {
      {"ITEM, 0, 0, 0, 0, 0, 0, 0, 0, 0", 200, 0, true},
      {"ITEM, 0, 0, 0, 0, 0, 0, 0, 0, -5", 200, 0, true},
      {"ITEM, 0, 0, 0, 0, 0, 0, 0, 0, 1", 0, 1, true},
      {"ITEM, 0, 0, 0, 0, 0, 0, 0, 0, 1", 2, 1, false},
      {"ITEM, 0, 0, 0, 0, 0, 0, 0, 0, 3", 3, 1, true},  // the draw may equal the chance
      {"ITEM, 0, 0, 0, 0, 0, 0, 0, 0, 3", 4, 1, false},
      {"ITEM, 0, 0, 0, 0, 0, 0, 0, 0, 255", 255, 1, true},
  };
  mobj_t* mo = Spawn(type, 300, 300);
  for (const case_t& c : cases) {
    // Positioning the stream moves its index, so it has to come before the index is saved.
    ASSERT_TRUE(NextRandom2(c.draw));
    const int32_t before = prndindex2;
    Run(mo, A_SpawnItemEx, c.params);
    EXPECT_EQ(prndindex2 - before, c.draws) << c.params << " " << c.draw;
    const std::vector<mobj_t*> items = MobjsOfType(item);
    EXPECT_EQ(!items.empty(), c.spawns) << c.params << " " << c.draw;
    for (mobj_t* i : items) P_RemoveMobj(i);
  }
  // Speeds below 64 are whole units, larger ones 16.16.
  const std::pair<int32_t, fixed_t> speeds[] = {{10, 10 * U}, {655360, 10 * U}, {63, 63 * U}, {64, 64}};
  // The boundary is tested from both sides: 63 is read as 63 * U, while 64 is kept as 64 raw
  // units. 655360 is already 10 * U and must not be multiplied again.
  for (const auto& [speed, momx] : speeds) {
    mobjinfo[item].speed = speed;
    // With 1 forward and 0.5 upward multiplied by the item's speed, momx equals the speed and momz
    // half of it. The flags 8200 are 8192 + 8, and the 8 keeps the momentum on the map axes.
    Run(mo, A_SpawnItemEx, "ITEM, 0, 0, 0, 1, 0, 0.5, 0, 8200");  // MULTIPLYSPEED | ABSOLUTEMOMENTUM
    const mobj_t* it = MobjsOfType(item)[0];
    EXPECT_EQ(it->momx, momx) << speed;
    EXPECT_EQ(it->momz, momx / 2) << speed;
    P_RemoveMobj(MobjsOfType(item)[0]);
  }
}

TEST_F(ActionsTest, SpawnItemFlagsPassPointersAndLooks) {
  const int32_t monster = Monster();
  mobj_t* shooter = Spawn(monster, 300, 300);
  shooter->flags2_ex |= MF2_EX_FRIEND;
  mobj_t* missile = Spawn(ball, 400, 300, 32 * U);
  missile->target = shooter;
  // A missile's debris: the monster that fired it is the master and passes
  // its friendliness to a spawned monster.
  Run(missile, A_SpawnItemEx, "ITEM, 0, 0, 0, 0, 0, 0, 0, 16");
  EXPECT_EQ(MobjsOfType(item)[0]->master, shooter);
  // The added bit keeps the spawner itself as the originator, so the master is now the missile and
  // not the monster behind it.
  Run(missile, A_SpawnItemEx, "ITEM, 0, 0, 0, 0, 0, 0, 0, 8388624");  // SETMASTER | ORIGINATOR
  EXPECT_EQ(MobjsOfType(item)[1]->master, missile);

  struct case_t {
    // Gets the spawner and the spawned object after the flags were applied. Both are needed
    // because some flags write to the spawner: it can receive the new object as its target, master
    // and tracer, or lose its own special.
    int32_t flags;
    bool (*check)(const mobj_t* spawner, const mobj_t* mo);
  };
  const case_t cases[] = {
      {SXF_DROPPED, [](const mobj_t*, const mobj_t* m) { return (m->flags & MF_DROPPED) != 0; }},
      {SXF_SETTARGET | SXF_SETTRACER,
       [](const mobj_t* s, const mobj_t* m) { return m->target == s && m->tracer == s; }},
      {SXF_TRANSFERPOINTERS,
       [](const mobj_t* s, const mobj_t* m) { return m->target == s && m->master == s->master; }},
      {SXF_TRANSFERPOINTERS | SXF_NOPOINTERS,
       [](const mobj_t*, const mobj_t* m) { return !m->target && !m->master && !m->tracer; }},
      {SXF_ISTARGET | SXF_ISMASTER | SXF_ISTRACER,
       [](const mobj_t* s, const mobj_t* m) { return s->target == m && s->master == m && s->tracer == m; }},
      {SXF_TRANSFERALPHA | SXF_TRANSFERSCALE | SXF_TRANSFERRENDERSTYLE | SXF_TRANSFERAMBUSHFLAG,
       [](const mobj_t* s, const mobj_t* m) {
         return m->alpha == s->alpha && m->scale == s->scale && m->renderstyle == s->renderstyle &&
                (m->flags & MF_AMBUSH);
       }},
      {SXF_TRANSFERSPECIAL | SXF_CLEARCALLERSPECIAL,
       [](const mobj_t* s, const mobj_t* m) { return m->special == 80 && m->args[2] == 7 && s->special == 0 && s->args[2] == 0; }},
  };
  for (const case_t& c : cases) {
    mobj_t* spawner = Spawn(type, 500, 500);
    // The spawner has a master but is given no target. With the transfer flag the new object
    // receives that master, and the spawner itself becomes its target. The flag against pointers
    // wins over the transfer.
    spawner->master = Spawn(type, 600, 600);
    // These looks differ from one another and are set on the spawner alone, so a matching value on
    // the item shows that it was copied.
    spawner->alpha = U / 3;
    spawner->scale = 2 * U;
    spawner->renderstyle = 2;
    spawner->flags |= MF_AMBUSH;
    // The row with both special flags also checks an order: the item must receive 80 and 7 before
    // the spawner's fields are cleared to 0.
    spawner->special = 80;
    spawner->args[2] = 7;
    mobj_t* mo = Spawn(item, 500, 550);
    EXPECT_TRUE(P_ApplySpawnItemFlags(spawner, mo, c.flags));
    EXPECT_TRUE(c.check(spawner, mo)) << c.flags;
  }

  // A monster that does not fit is removed unless the flags allow it; a
  // kept one takes the originator's friendliness.
  mobj_t* blocked = Spawn(monster, 300, 300);
  // The shooter already stands at this very spot, so the new monster does not fit.
  EXPECT_FALSE(P_ApplySpawnItemFlags(missile, blocked, 0));
  mobj_t* kept = Spawn(monster, 300, 300);
  EXPECT_TRUE(P_ApplySpawnItemFlags(missile, kept, SXF_NOCHECKPOSITION));
  EXPECT_TRUE(kept->flags2_ex & MF2_EX_FRIEND);
  mobj_t* unfriendly = Spawn(monster, 300, 300);
  // Leaving out the pointers also stops the friendliness from being passed on, although the
  // originator is the same friendly monster as before.
  EXPECT_TRUE(P_ApplySpawnItemFlags(missile, unfriendly, SXF_NOCHECKPOSITION | SXF_NOPOINTERS));
  EXPECT_FALSE(unfriendly->flags2_ex & MF2_EX_FRIEND);
}

TEST_F(ActionsTest, DropsTakeTheirChanceFromTheThirdParameter) {
  mobj_t* mo = Spawn(type, 300, 300);
  mo->angle = ANG45;
  ASSERT_TRUE(NextRandom2(0));  // passes any chance above 0
  // Read from the table before the action runs, because the action moves the index. The chance
  // takes the entry at index + 1, so the sideways speeds come from + 2 and + 3. The shift scales
  // them: 255 would become 16320, just under a quarter of a unit a tic.
  const int32_t momx = rndtable[(prndindex2 + 2) & 255] << 6, momy = rndtable[(prndindex2 + 3) & 255] << 6;
  Run(mo, A_DropItem, "ITEM, 5, 1");
  std::vector<mobj_t*> items = MobjsOfType(item);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0]->flags & MF_DROPPED);
  EXPECT_EQ(items[0]->z, 32 * U);
  EXPECT_EQ(items[0]->momz, 4 * U);
  EXPECT_EQ(items[0]->momx, momx);  // the first draw after the chance
  EXPECT_EQ(items[0]->momy, momy);
  EXPECT_EQ(items[0]->angle, ANG45);
  // A chance of 0 must drop nothing, although the second parameter is still 5. The count stays at
  // the one item dropped before.
  Run(mo, A_DropItem, "ITEM, 5, 0");
  EXPECT_EQ(MobjsOfType(item).size(), 1u);

  // The override is a type number together with a flag, and the action that restores the default
  // has to clear both.
  Run(mo, A_SetDropItem, "ITEM");
  EXPECT_EQ(mo->customdropitem, item);
  EXPECT_TRUE(mo->flags2_ex & MF2_EX_CUSTOMDROPITEM);
  Run(mo, A_SetDefaultDropItem, nullptr);
  EXPECT_EQ(mo->customdropitem, 0);
  EXPECT_FALSE(mo->flags2_ex & MF2_EX_CUSTOMDROPITEM);
  Run(mo, A_TargetDropItem, "ITEM");  // no target: nothing
  mo->target = Spawn(type, 500, 300);
  Run(mo, A_TargetDropItem, "ITEM");
  EXPECT_EQ(mo->target->customdropitem, item);
  Run(mo, A_DefaultTargetDropItem, nullptr);
  EXPECT_FALSE(mo->target->flags2_ex & MF2_EX_CUSTOMDROPITEM);
}

TEST_F(ActionsTest, SpawnAndSpawnItem) {
  mobj_t* mo = Spawn(type, 300, 300);
  mo->angle = ANG90;
  mo->flags2_ex |= MF2_EX_FRIEND;
  // The facing of 90 degrees and the parameter of 90 add up to 180, so the item lands 42 units to
  // the west. The parameter moves the place and not the item's own facing, which stays that of the
  // actor.
  Run(mo, A_SpawnItem, "ITEM, 10, 4, 90");  // 16 + 16 + 10 units along 180 degrees
  const mobj_t* it = MobjsOfType(item)[0];
  EXPECT_NEAR(it->x / double(U), 300 - 42, 0.01);
  EXPECT_NEAR(it->y / double(U), 300, 0.05);
  EXPECT_EQ(it->z, 4 * U);
  EXPECT_EQ(it->angle, ANG90);

  const int32_t s = ActionState(A_Spawn, nullptr);
  // The state holds the type number plus one, and the height above the floor in whole units in the
  // second field.
  states[s].misc1 = item + 1;
  states[s].misc2 = 20;
  P_SetMobjStateWithActions(mo, s);
  const mobj_t* spawned = MobjsOfType(item)[1];
  EXPECT_EQ(spawned->z, 20 * U);
  EXPECT_TRUE(spawned->flags2_ex & MF2_EX_FRIEND);
  const int32_t bad = ActionState(A_Spawn, nullptr);
  // Past the end of the type table. It must produce a single warning over two entries and no
  // object.
  states[bad].misc1 = nummobjtypes + 7;
  Output();
  P_SetMobjStateWithActions(mo, bad);
  P_SetMobjStateWithActions(mo, bad);
  const std::string out = Output();
  EXPECT_NE(out.find("A_Spawn(): Type"), std::string::npos) << out;
  EXPECT_EQ(out.find("A_Spawn()"), out.rfind("A_Spawn()"));
  EXPECT_EQ(MobjsOfType(item).size(), 2u);
}

// --- homing -------------------------------------------------------------------------

TEST_F(ActionsTest, Tracer2AimsAShortTracerByTheMissilesHeight) {
  // The vertical speed starts at 0 and one call changes it by an eighth of a unit, so its sign
  // shows which way the missile aims. For the 16-unit tracer the aim is 8 units above its feet: a
  // missile at 20 has to sink and one at 4 has to rise. The tall tracer is aimed at 40 units up,
  // so the missile at 20 rises.
  struct case_t {
    int32_t tracerheight, speed, missilez;
    fixed_t momz;
  };
  // A 12-unit missile: two thirds of its height is 8 units.
  const case_t cases[] = {
      {16, 10 * U, 20, -U / 8},  // aims 8 above the tracer's feet, below the missile
      {16, 10 * U, 4, U / 8},
      {56, 10 * U, 20, U / 8},   // a tall tracer: 40 units up
      {16, 0, 20, -U / 8},       // no speed: one step
  };
  for (const case_t& c : cases) {
    // The height is set before the missile is spawned, since a new object takes its size from the
    // type.
    mobjinfo[ball].height = 12 * U;
    mobjinfo[ball].speed = c.speed;
    const int32_t t = NewType(MF_SHOOTABLE);
    mobjinfo[t].height = c.tracerheight * U;
    mobj_t* m = Spawn(ball, 300, 300, c.missilez * U);
    m->angle = ANG90;
    m->tracer = Spawn(t, 600, 300);
    A_Tracer2(m, nullptr);
    EXPECT_EQ(m->momz, c.momz) << c.tracerheight << " " << c.missilez;
    // The tracer is due east and the missile faces north, 90 degrees off. One call may turn it by
    // 0x0C000000, which is 12/256 of a circle or 16.875 degrees.
    EXPECT_EQ(m->angle, ANG90 - 0x0C000000u);
    m->tracer->health = 0;
    A_Tracer2(m, nullptr);
    EXPECT_EQ(m->angle, ANG90 - 0x0C000000u);  // a dead tracer is not followed
  }
}

TEST_F(ActionsTest, TraceNearestPlayerByChanceOfTheMainStream) {
  // The first parameter is a chance that the draw may equal: 0 passes with a draw of 0 but not
  // with 2. The second limits the turn in degrees and is 15 when left out. A failed chance leaves
  // the missile facing north.
  struct case_t {
    const char* params;
    int32_t draw;
    angle_t angle;
  };
  const case_t cases[] = {
      {"255", 255, ANG90 - 15 * ANG1}, {"0", 0, ANG90 - 15 * ANG1}, {"0", 2, ANG90}, {"255, 5", 8, ANG90 - 5 * ANG1},
  };
  mobjinfo[ball].speed = 10 * U;
  PlayerBody(900, 300, 0);
  // This player is straight ahead of the missile. If it were followed, the angle would stay at
  // ANG90 and the rows that expect a turn would fail.
  PlayerBody(300, 900, 1)->health = -1;  // nearer, but not counted
  for (const case_t& c : cases) {
    mobj_t* m = Spawn(ball, 300, 300, 0);
    m->angle = ANG90;
    // Positions the main stream and not the second one that the other chances in these tests use.
    ASSERT_TRUE(NextRandom(c.draw));
    Run(m, A_TraceNearestPlayer, c.params);
    EXPECT_EQ(m->angle, c.angle) << c.params << " " << c.draw;
    P_RemoveMobj(m);
  }
}

TEST_F(ActionsTest, FindTracerLooksWithinTheFieldOfViewAndKeepsATracer) {
  const int32_t monster = Monster();
  mobj_t* seeker = Spawn(ball, 300, 300, 32 * U);
  seeker->angle = 0;
  // 60 degrees to the left of the seeker's facing, in its own cell.
  mobj_t* candidate = Spawn(monster, 330, 352);
  // A field of 90 degrees reaches 45 to either side, so the candidate at 60 degrees is outside it.
  // A field of 0, used next, sets no limit.
  Run(seeker, A_FindTracer1, "90, 2");
  EXPECT_EQ(seeker->tracer, nullptr);
  Run(seeker, A_FindTracer1, "0, 2");
  EXPECT_EQ(seeker->tracer, candidate);
  mobj_t* dead = Spawn(monster, 350, 300);
  dead->health = 0;
  // A tracer that is already set is kept even when it is dead: the action does not search again,
  // although the living candidate is still in reach.
  seeker->tracer = dead;
  Run(seeker, A_FindTracer1, "0, 2");
  EXPECT_EQ(seeker->tracer, dead);

  // The field of view wraps around angle 0.
  EXPECT_TRUE(P_InFieldOfView(seeker, Spawn(type, 400, 290), 90 * ANG1));
  // Directly behind the seeker, 180 degrees off. The object in the check before is about 6 degrees
  // to the right, an angle just below a full circle, which has to count as close to 0.
  EXPECT_FALSE(P_InFieldOfView(seeker, Spawn(type, 200, 300), 90 * ANG1));
}

TEST_F(ActionsTest, FindTracerSearchesRingsOfCells) {
  const int32_t monster = Monster();
  mobj_t* seeker = Spawn(ball, 100, 100, 32 * U);
  // Three cells across and one up, so it lies in the third ring around the seeker. A search
  // distance of 2 stops short of it and 3 reaches it. The largest integer must also find it, so
  // the search has to cope with a distance far bigger than the map.
  mobj_t* far = Spawn(monster, 100 + 3 * 128, 100 + 128);
  struct case_t {
    int32_t blockdist;
    bool found;
  };
  for (const case_t& c : {case_t{2, false}, case_t{3, true}, case_t{INT32_MAX, true}, case_t{0, false}})
    EXPECT_EQ(P_FindTracer(seeker, 0, c.blockdist) == far, c.found) << c.blockdist;
  // Not the seeker's target, nor a friend of its target.
  seeker->target = far;
  EXPECT_EQ(P_FindTracer(seeker, 0, 8), nullptr);
  mobj_t* shooter = Spawn(monster, 900, 900);
  shooter->flags2_ex |= MF2_EX_FRIEND;
  far->flags2_ex |= MF2_EX_FRIEND;
  seeker->target = shooter;
  // The candidate is no longer the seeker's target, so it is passed over for being a friend of the
  // one who fired the seeker.
  EXPECT_EQ(P_FindTracer(seeker, 0, 8), nullptr);
  shooter->target = far;  // unless it is the target's own target
  EXPECT_EQ(P_FindTracer(seeker, 0, 8), far);
}

TEST_F(ActionsTest, SlitherAndMatchTargetZ) {
  mobj_t* m = Spawn(ball, 300, 300, 32 * U);
  m->angle = 0;
  m->bob = 0;
  A_CStaffMissileSlither(m, nullptr);
  EXPECT_EQ(m->bob, 3);
  const fixed_t delta = P_FloatBobOffset(3) - P_FloatBobOffset(0);
  EXPECT_GT(delta, 2 * U);
  // The missile faces east and is shifted sideways, along 90 degrees, by the change between two
  // steps of the bob table. The expected value uses the same sine and cosine functions, so
  // rounding near 90 degrees matches exactly.
  EXPECT_EQ(m->x, 300 * U + FixedMulInt(delta, P_FineCosine(ANG90)));
  EXPECT_EQ(m->y, 300 * U + FixedMulInt(delta, P_FineSine(ANG90)));

  // The last two rows keep the missile inside the room. At 30 units above the floor a fall of 35
  // is cut to 30, so it lands on the floor. At 100 the top of the 8-unit missile is at 108, which
  // leaves 20 units below the ceiling at 128, and the climb is cut to half of that, 10.
  struct case_t {
    const char* params;
    int32_t z, targetz;
    fixed_t momz, expected;
  };
  const case_t cases[] = {
      {nullptr, 30, 60, 0, U},          // 1 unit a tic up
      {"4, 1, 3", 30, 60, 0, 3 * U},    // capped at 3 whole units
      {"4, 1, 3", 30, 60, -6 * U, 0},   // raised to 0
      {"4, 1, 3", 60, 30, 6 * U, 0},    // lowered to 0
      {"1, 2", 40, 41, U, 15 * U / 16},  // within the threshold: 15/16
      {"0", 30, 60, 5, 5},              // a speed of 0 does nothing
      {"1, 1, 100", 30, -50, -35 * U, -30 * U},  // not through the floor
      {"1, 1, 100", 100, 200, 30 * U, 10 * U},   // half the room left below the ceiling
  };
  mobjinfo[ball].speed = 10;
  for (const case_t& c : cases) {
    mobj_t* mo = Spawn(ball, 500, 500, c.z * U);
    mo->target = Spawn(type, 600, 500, c.targetz * U);
    // Set after spawning and before the action, so a row can start with a speed that points away
    // from the target. Such a speed is first brought to 0 and not reversed in a single call.
    mo->momz = c.momz;
    Run(mo, A_MatchTargetZ, c.params);
    EXPECT_EQ(mo->momz, c.expected) << (c.params ? c.params : "-") << " " << c.z;
  }
}

// Needs no map or hooks, so it does without the fixture. The value is rounded and then reduced
// modulo 2^32: 4294967299 is 2^32 + 3 and gives 3, and -1 wraps to the largest angle. NaN and
// infinity must be caught separately and give 0, because converting them to an integer is
// undefined in C++.
TEST(ActionAngles, FloatsRoundHalfToEvenAndWrap) {
  struct case_t {
    double units;
    angle_t angle;
  };
  const case_t cases[] = {
      {0.5, 0},          {1.5, 2},           {2.5, 2},
      {-1, 0xFFFFFFFFu}, {4294967299.0, 3}, {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0}, {-4294967296.0 * 3 - 1, 0xFFFFFFFFu},
  };
  for (const case_t& c : cases) EXPECT_EQ(P_FloatToAngle(c.units), c.angle) << c.units;
}

}  // namespace
