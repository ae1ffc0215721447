#include <gtest/gtest.h>

#include <string>

#include "actordef/info.h"
#include "actordef/p_customparams.h"
#include "actordef/sc_params.h"
#include "actordef_fixture.h"
#include "play/p_mobj_h.h"
#include "play/p_tick.h"
#include "actordef/psi_globals.h"

namespace {

class ParamListTest : public ActordefTest {
 protected:
  void TearDown() override {
    P_FreeMobjCustomParams(mo.customparams);
    mo.customparams = nullptr;
    P_FreeMobjCustomParams(target.customparams);
    target.customparams = nullptr;
    PS_ClearWorldVariables();
    leveltime = 0;
    ActordefTest::TearDown();
  }
  mobj_t mo, target;
};

TEST_F(ParamListTest, ClassificationOfParameters) {
  TCustomParamList list("(5, -3, 1.5, \"Spawn\", Spawn, RANDOM(10, 20), RANDOM(10), RANDOM, RANDOM(1, HEALTH), "
                        "FRANDOM(0.5, 1.5), FLOATRANDOM(2), MAPINT(\"counter\"), CUSTOMPARAM(\"ammo\"), "
                        "TARGETCUSTOMPARAM(\"x\"), MASTERCUSTOMPARAM(\"x\"), TRACERCUSTOMPARAM(\"x\"), "
                        "MAPSTR(name), X + 16, X+16, LEVELTIME(), EVAL(LEVELTIME), EVAL (LEVELTIME), See, ( ), "
                        "RANDOM(1, 2, 3, 4))");
  struct {
    int kind;
    const char* text;
    bool isnumber;
  } expected[] = {
      {PK_CONST, "5", true},
      {PK_CONST, "-3", true},
      {PK_CONST, "1.5", false},
      {PK_CONST, "Spawn", false},
      {PK_EXPRESSION, "Spawn", false},
      {PK_RANDOM, "", false},
      {PK_RANDOM, "", false},
      {PK_RANDOM, "", false},
      {PK_EXPRESSION, "RANDOM(1, HEALTH)", false},
      {PK_FRANDOM, "", false},
      {PK_FRANDOM, "", false},
      {PK_MAPINT, "counter", false},
      {PK_CUSTOMPARAM, "ammo", false},
      {PK_TARGETCUSTOMPARAM, "x", false},
      {PK_MASTERCUSTOMPARAM, "x", false},
      {PK_TRACERCUSTOMPARAM, "x", false},
      {PK_EXPRESSION, "MAPSTR(name)", false},
      {PK_EXPRESSION, "X + 16", false},
      {PK_CONST, "X+16", false},
      {PK_CONST, "LEVELTIME", false},
      // The kind word is the text before the first blank.
      {PK_EXPRESSION, "EVAL(LEVELTIME)", false},
      {PK_EVAL, "EVAL (LEVELTIME)", false},
      {PK_EXPRESSION, "See", false},  // SEE names a parameterless actor function
      {PK_EXPRESSION, "RANDOM(1, 2, 3, 4)", false},
  };
  ASSERT_EQ(list.Count, int(std::size(expected)));
  for (int i = 0; i < list.Count; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.Param(i)->kind, expected[i].kind);
    if (expected[i].kind != PK_RANDOM && expected[i].kind != PK_FRANDOM) {
      EXPECT_EQ(list.Param(i)->text.str(), expected[i].text);
    }
    EXPECT_EQ(list.IsNumber(i), expected[i].isnumber);
  }
  EXPECT_EQ(list.Param(2)->fixedvalue, 98304);
  EXPECT_EQ(list.Param(1)->fixedvalue, -3 * 65536);
  EXPECT_EQ(list.Param(5)->randlow, 10);
  EXPECT_EQ(list.Param(5)->randhigh, 20);
  EXPECT_EQ(list.Param(6)->randlow, 0);
  EXPECT_EQ(list.Param(6)->randhigh, 10);
  EXPECT_EQ(list.Param(7)->randhigh, 255);
  EXPECT_FLOAT_EQ(list.Param(9)->frandhigh, 1.5f);
  EXPECT_FLOAT_EQ(list.Param(10)->frandlow, 0.0f);
  EXPECT_FLOAT_EQ(list.Param(10)->frandhigh, 2.0f);
  EXPECT_EQ(list.GetString(4), "Spawn");
  EXPECT_EQ(list.GetString(99), "");
  EXPECT_EQ(list.GetInteger(-1), 0);
  EXPECT_FALSE(list.IsNumber(99));
}

TEST_F(ParamListTest, ConstantsAndSetters) {
  TCustomParamList list("Label, 7, 2.25, TRUE, 1");
  list.Actor = &mo;
  EXPECT_EQ(list.GetInteger(1), 7);
  EXPECT_FLOAT_EQ(list.GetFloat(2), 2.25f);
  EXPECT_EQ(list.GetFixed(2), 0x24000);
  EXPECT_EQ(list.GetFixed(1), 7 * FRACUNIT);
  EXPECT_TRUE(list.GetBool(3));
  EXPECT_FALSE(list.GetBool(4));  // a constant 1 is no TRUE
  EXPECT_FALSE(list.IsNumber(0));
  list.SetInteger(0, 42);
  EXPECT_TRUE(list.IsNumber(0));
  EXPECT_EQ(list.GetInteger(0), 42);
  EXPECT_EQ(list.GetString(0), "Label");
  list.SetFloat(2, 0.5f);
  EXPECT_EQ(list.GetFixed(2), FRACUNIT / 2);
}

TEST_F(ParamListTest, RandomParametersDrawOnEveryRead) {
  TCustomParamList list("RANDOM(10, 20), FRANDOM(0.5, 1.5), RANDOM(0, 3)");
  struct {
    int index, r;
    int32_t integer;
    float floating;
    fixed_t fixed;
  } cases[] = {
      {0, 0, 10, 10.0f, 10 * 65536},
      {0, 255, 20, 20.95703125f, 255 * 11 * 256 + 10 * 65536},
      {1, 128, 2, 1.5f, 98304},
      {2, 128, 2, 2.0f, 128 * 4 * 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    ASSERT_TRUE(NextRandom2(c.r));
    const int start = prndindex2;
    EXPECT_EQ(list.GetInteger(c.index), c.integer);
    EXPECT_EQ(prndindex2, (start + 1) & 255);
    prndindex2 = start;
    EXPECT_FLOAT_EQ(list.GetFloat(c.index), c.floating);
    prndindex2 = start;
    EXPECT_EQ(list.GetFixed(c.index), c.fixed);
    EXPECT_EQ(prndindex2, (start + 1) & 255);
  }
  EXPECT_EQ(list.GetString(0), "");
}

TEST_F(ParamListTest, VariablesAndNamedParameters) {
  TCustomParamList list("MAPINT(\"counter\"), MAPFLOAT(\"speed\"), WORLDSTR(\"name\"), CUSTOMPARAM(\"ammo\"), "
                        "TARGETCUSTOMPARAM(\"rage\"), MAPINT(\"undeclared\")");
  list.Actor = &mo;
  SetMapInteger("COUNTER", 9);
  SetMapFloat("SPEED", 2.5f);
  SetWorldString("NAME", "12");
  EXPECT_EQ(list.GetInteger(0), 9);
  EXPECT_EQ(list.GetFixed(0), 9 << 16);
  EXPECT_EQ(list.GetString(0), "9");
  EXPECT_EQ(list.GetInteger(1), 2);  // 2.5 rounds to even
  EXPECT_EQ(list.GetFixed(1), 0x28000);
  EXPECT_EQ(list.GetString(1), "2.5");
  EXPECT_EQ(list.GetInteger(2), 12);
  EXPECT_EQ(list.GetString(2), "12");
  EXPECT_EQ(list.GetInteger(3), 0);
  EXPECT_EQ(list.GetString(3), "");
  P_SetMobjCustomParam(&mo, "AMMO", 5);
  EXPECT_EQ(list.GetInteger(3), 5);
  EXPECT_EQ(list.GetFixed(3), 5 << 16);
  EXPECT_EQ(list.GetString(3), "5");
  EXPECT_EQ(list.GetInteger(4), 0);  // no target
  P_SetMobjCustomParam(&target, "rage", 4);
  mo.target = &target;
  EXPECT_EQ(list.GetInteger(4), 4);
  EXPECT_EQ(list.GetInteger(5), 0);
  list.Actor = nullptr;
  EXPECT_EQ(list.GetInteger(3), 0);
}

TEST_F(ParamListTest, ExpressionsAreEvaluatedForTheActor) {
  TCustomParamList list("X + 16, HEALTH, LEVELTIME, EVAL(LEVELTIME), \"a\" = \"a\", X+16, EVAL (LEVELTIME)");
  mo.x = 2 * FRACUNIT;
  mo.health = 33;
  leveltime = 500;
  list.Actor = &mo;
  EXPECT_EQ(list.GetFixed(0), 18 * FRACUNIT);
  EXPECT_EQ(list.GetInteger(1), 33);
  EXPECT_EQ(list.GetString(1), "HEALTH");
  EXPECT_EQ(list.GetEvaluatedString(1), "33");
  EXPECT_EQ(list.GetInteger(2), 0);
  EXPECT_EQ(list.GetInteger(3), 500);
  EXPECT_EQ(list.GetString(3), "EVAL(LEVELTIME)");
  EXPECT_EQ(list.GetEvaluatedString(3), "500");
  EXPECT_EQ(list.GetString(6), "500");
  EXPECT_TRUE(list.GetBool(4));
  EXPECT_EQ(list.GetInteger(5), 0);  // one word, no property: a constant text
}

TEST_F(ParamListTest, RandomPicksOfLabels) {
  EXPECT_EQ(SC_EvalRandomPick(""), "");
  EXPECT_EQ(SC_EvalRandomPick("Spawn"), "Spawn");
  EXPECT_EQ(SC_EvalRandomPick("\"Quoted\""), "Quoted");
  EXPECT_EQ(SC_EvalRandomPick("Retreat"), "Retreat");
  ASSERT_TRUE(NextRandom2(3));
  EXPECT_EQ(SC_EvalRandomPick("RANDOMPICK(\"See\", \"Missile\")"), "Missile");
  ASSERT_TRUE(NextRandom2(128));
  EXPECT_EQ(SC_EvalRandomPick("random(10, 20)"), "15");
  ASSERT_TRUE(NextRandom2(255));
  EXPECT_EQ(SC_EvalRandomPick("RANDOM(3)"), "3");
}

TEST_F(ParamListTest, LongTextsAreCut) {
  const std::string word(300, 'w');
  TCustomParamList list(word);
  ASSERT_EQ(list.Count, 1);
  EXPECT_EQ(list.Param(0)->text.str(), std::string(255, 'w'));
  EXPECT_EQ(list.Text, word);
}

}  // namespace
