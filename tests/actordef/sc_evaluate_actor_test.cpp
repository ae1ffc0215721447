#include <gtest/gtest.h>

#include <string>

#include "actordef/info.h"
#include "actordef/p_customparams.h"
#include "actordef/sc_evaluate_actor.h"
#include "actordef_fixture.h"
#include "game/g_game.h"
#include "play/p_mobj_h.h"
#include "play/p_tick.h"
#include "actordef/psi_globals.h"

namespace {

class ActorEvaluatorTest : public ActordefTest {
 protected:
  void SetUp() override {
    ActordefTest::SetUp();
    mo.type = MT_DOGS;
    mo.info = &mobjinfo[MT_DOGS];
    mo.x = 0x18000;
    mo.y = -3 * FRACUNIT;
    mo.z = 0;
    mo.momx = FRACUNIT / 4;
    mo.floorz = 8 * FRACUNIT;
    mo.ceilingz = 128 * FRACUNIT;
    mo.angle = ANG90;
    mo.health = 60;
    mo.radius = 12 * FRACUNIT;
    mo.height = 28 * FRACUNIT;
    mo.alpha = FRACUNIT / 2;
    mo.flags = MF_SHOOTABLE | MF_SOLID;
    mo.flags2_ex = MF2_EX_JUMPUP;
    mo.key = 77;
    mo.args[2] = -4;
    mo.mass = 100;
    mo.spritedx = 3;
    PS_ClearWorldVariables();
  }
  void TearDown() override {
    P_FreeMobjCustomParams(mo.customparams);
    mo.customparams = nullptr;
    P_FreeMobjCustomParams(target.customparams);
    target.customparams = nullptr;
    PS_ClearWorldVariables();
    leveltime = 0;
    ActordefTest::TearDown();
  }
  std::string Eval(const char* expression) { return SC_EvaluateActorExpression(&mo, expression); }

  mobj_t mo, target;
};

TEST_F(ActorEvaluatorTest, PropertiesOfTheActor) {
  struct {
    const char* expression;
    const char* result;
  } cases[] = {
      {"HEALTH > 50", "TRUE"},
      {"X", "1.5"},
      {"y", "-3"},
      {"MOMX", "0.25"},
      {"VELX", "0.25"},
      {"FLOORZ + CEILINGZ", "136"},
      {"ANGLE", "90"},
      {"RADIUS * 2", "24"},
      {"HEIGHT", "28"},
      {"ALPHA", "0.5"},
      {"KEY", "77"},
      {"ARG3", "-4"},
      {"MASS", "100"},
      {"SPRITEDX", "3"},
      {"GRAVITY", "1"},
      {"SPAWN", "109"},
      {"SEE", "111"},
      {"MELEE", "119"},
      {"RAISE", "130"},
      {"MISSILE", "0"},
      {"FLAG(\"SHOOTABLE\")", "TRUE"},
      {"FLAG(\"+mf_solid\")", "TRUE"},
      {"FLAG(\"JUMPUP\")", "TRUE"},
      {"FLAG(\"MF_EX_BOSS\")", "FALSE"},
      {"AAPTR_MASTER", "4"},
      {"SXF_SETMASTER | SXF_NOCHECKPOSITION", "48"},
      {"TICRATE * 2", "70"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ActorEvaluatorTest, FlagArgumentsMustBeQuoted) {
  EXPECT_EQ(Eval("FLAG()"), "");
  EXPECT_NE(Warnings().find("Wrong number of parameters in function FLAG"), std::string::npos);
  EXPECT_EQ(Eval("FLAG(SHOOTABLE)"), "FALSE");
  EXPECT_NE(Warnings().find("Unknown function \"SHOOTABLE\""), std::string::npos);
}

TEST_F(ActorEvaluatorTest, LevelVariablesAndNamedParameters) {
  leveltime = 1234;
  gameepisode = 2;
  gamemap = 5;
  gameskill = 3;
  SetMapInteger("COUNTER", 9);
  SetWorldString("greeting", "hello");
  SetMapFloat("speed", 2.5f);
  P_SetMobjCustomParam(&mo, "ammo", 12);
  P_SetMobjCustomParam(&target, "rage", 3);
  struct {
    const char* expression;
    const char* result;
  } cases[] = {
      {"LEVELTIME", "1234"},       {"LEVELTIME()", "1234"},
      {"GAMEEPISODE + GAMEMAP", "7"}, {"GAMESKILL", "3"},
      {"LEVELNAME", "E2M5"},       {"MAPINT(\"counter\")", "9"},
      {"MAPINT(\"speed\")", "2"},  {"MAPFLOAT(\"speed\")", "2.5"},
      {"MAPFLOAT(\"counter\")", "9"}, {"WORLDSTR(\"GREETING\")", "hello"},
      {"WORLDINT(\"none\")", "0"}, {"CUSTOMPARAM(\"ammo\") + 1", "13"},
      {"PARAM(\"AMMO\")", "12"},   {"PARAM(\"none\")", "0"},
      {"TARGETPARAM(\"rage\")", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
  mo.target = &target;
  EXPECT_EQ(Eval("TARGETCUSTOMPARAM(\"rage\")"), "3");
  EXPECT_EQ(Eval("MASTERPARAM(\"rage\")"), "0");
  mo.tracer = &target;
  EXPECT_EQ(Eval("TRACERPARAM(\"rage\")"), "3");
  EXPECT_EQ(Warnings(), "");
  gameepisode = gamemap = 1;
  gameskill = 2;
}

TEST_F(ActorEvaluatorTest, RandomFunctionsDrawTheSecondPlayStream) {
  struct {
    const char* expression;
    int r;
    const char* result;
  } cases[] = {
      {"RANDOM(10, 20)", 255, "20"},
      {"RANDOM(10, 20)", 0, "10"},
      {"RANDOM(100)", 128, "50"},
      {"RANDOM()", 77, "77"},
      {"RANDOMPICK(1, 2, 3)", 4, "2"},
      {"FRANDOMPICK(7)", 17, "7"},
      {"EVAL(5, 6)", 3, "6"},
      {"EVAL()", 3, "0"},
      {"FRANDOM(0, 1)", 85, "0.666666686534882"},
      {"FRANDOM(10)", 85, "3.33333325386047"},
  };
  for (const auto& c : cases) {
    if (!NextRandom2(c.r)) {
      ADD_FAILURE() << "the random table holds no " << c.r;
      continue;
    }
    const int before = prndindex2;
    EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    EXPECT_EQ(prndindex2, (before + 1) & 255) << c.expression;  // exactly one draw
  }
  // RANDOM2 draws twice: (r1 and m) - (r2 and m).
  M_ClearRandom();
  const int r1 = rndtable[1], r2 = rndtable[2];
  EXPECT_EQ(Eval("RANDOM2(15)"), IntToText((r1 & 15) - (r2 & 15)));
  EXPECT_EQ(prndindex2, 2);
  // Operands draw right first: RANDOM() - RANDOM() is r_left - r_right with
  // the right one drawn first.
  M_ClearRandom();
  EXPECT_EQ(Eval("RANDOM() - RANDOM()"), IntToText(int(rndtable[2]) - int(rndtable[1])));
  // RAND reads the play stream, SYSRAND the walk table.
  M_ClearRandom();
  EXPECT_EQ(Eval("RAND * 255"), IntToText(rndtable[1]));
  EXPECT_EQ(prndindex, 1);
  EXPECT_EQ(prndindex2, 0);
}

TEST_F(ActorEvaluatorTest, PropertyNames) {
  for (const char* yes : {"health", "spawn", "rand", "X", "velz"}) EXPECT_TRUE(SC_IsActorProperty(yes)) << yes;
  for (const char* no : {"leveltime", "random", "flag", "strlen"}) EXPECT_FALSE(SC_IsActorProperty(no)) << no;
  EXPECT_EQ(SC_ActorEvaluator()->NumFuncs(), 35 + 77);
}

TEST_F(ActorEvaluatorTest, NoActorGivesZero) {
  EXPECT_EQ(SC_EvaluateActorExpression(nullptr, "HEALTH + X"), "0");
  EXPECT_EQ(SC_EvaluateActorExpression(nullptr, "FLAG(\"SOLID\")"), "FALSE");
}

}  // namespace
