#include <gtest/gtest.h>

#include "scripting/psi_globals.h"

namespace {

TEST(ScriptVariablesTest, KindsFallBackOnEachOther) {
  PS_ClearWorldVariables();
  SetMapInteger("count", 3);
  SetMapFloat("Ratio", 2.5f);
  SetMapFloat("big", 1e20f);
  SetWorldString("Name", "text");
  EXPECT_EQ(GetMapInteger("COUNT"), 3);
  EXPECT_EQ(GetMapInteger("ratio"), 2);  // the float rounded, halves to even
  EXPECT_EQ(GetMapInteger("big"), INT32_MAX);
  EXPECT_FLOAT_EQ(GetMapFloat("count"), 3.0f);
  EXPECT_EQ(GetMapInteger("none"), 0);
  EXPECT_EQ(GetWorldString("NAME"), "text");
  EXPECT_EQ(GetMapString("name"), "");
  EXPECT_EQ(GetWorldInteger("count"), 0);
  PS_ClearMapVariables();
  EXPECT_EQ(GetMapInteger("count"), 0);
  EXPECT_EQ(GetWorldString("name"), "text");
  PS_ClearWorldVariables();
  EXPECT_EQ(GetWorldString("name"), "");
}

}  // namespace
