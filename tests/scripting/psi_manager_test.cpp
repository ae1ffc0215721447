#include <gtest/gtest.h>

#include "ps_testing.h"

namespace {

using pstest::ScriptingTest;

using ManagerTest = ScriptingTest;

TEST_F(ManagerTest, AMapScriptFromTheFolderPackLinksItsEvents) {
  AddPack({{"e1m1.phscript", "procedure OnTick(t: integer);\r\nbegin\r\n  WritelnFmt('tick %d', [t]);\r\nend;\r\n"}});
  M().CompileAllScripts();
  capture.take();
  M().LinkScriptEvents("E1M1");
  PS_EventTick(7);
  PS_EventMapStart();
  const std::string out = capture.take();
  EXPECT_EQ(out, "tick 7\r\n");
}

}  // namespace
