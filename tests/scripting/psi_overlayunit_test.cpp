/*
 * Checks that overlay items can be added by script routines, by methods of the Overlay object and
 * by actor state actions, and that all three ways fill the same drawer. The tests run a call, then
 * read the kind, position, parameter and expiry of the stored items. They clear the drawer between
 * cases, so the counts belong to one case.
 */
#include <gtest/gtest.h>

#include "actordef/deh_actions.h"
#include "actordef/sc_params.h"
#include "scripting/psi_actions.h"
#include "world_fixture.h"

namespace {

using pstest::ScriptWorldTest;

// Adds a room and a fixed level time to the scripting world, so that expiry times can be
// predicted.
class OverlayScriptTest : public ScriptWorldTest {
 protected:
  void SetUp() override {
    ScriptWorldTest::SetUp();
    OneRoom();
    leveltime = 100;
  }
  // Dereferences the global on each call, so it may be used only while the drawer exists.
  TOverlayDrawer& D() { return *overlaydrawer; }
};

TEST_F(OverlayScriptTest, RoutinesAndMethodsAddTimedItems) {
  struct case_t {
    const char* call;
    int32_t kind, x, param;
  };
  // The x values differ from row to row, so an item cannot be mistaken for another row's. For
  // text, param holds the alignment: 0 left, 1 right, 2 centre. For the other kinds it is the
  // argument after the ticks.
  const case_t cases[] = {
      {"OverlayDrawText(35, 'hello', alCenter, 10, 20)", ok_text, 10, 2},
      {"Overlay.DrawText(35, 'hello', alRight, 11, 20)", ok_text, 11, 1},
      {"OverlayDrawLeftText(35, 'a', 12, 1)", ok_text, 12, 0},
      {"Overlay.DrawCenterText(35, 'a', 13, 1)", ok_text, 13, 2},
      {"OverlayDrawRightText(35, 'a', 14, 1)", ok_text, 14, 1},
      {"OverlayDrawPixel(35, 200, 2, 3, 15, 1)", ok_pixel, 15, 200},
      {"Overlay.DrawRect(35, 1, 2, 3, 16, 1, 30, 30)", ok_rect, 16, 1},
      {"OverlayDrawLine(35, 4, 5, 6, 17, 1, 30, 30)", ok_line, 17, 4},
  };
  for (const case_t& c : cases) {
    D().Clear();
    EXPECT_EQ(Run(std::string(c.call) + ";"), "") << c.call;
    ASSERT_EQ(D().Count(), 1) << c.call;
    EXPECT_EQ(D().Item(0).kind, c.kind) << c.call;
    // Expiry is the level time plus the ticks: 100 + 35 = 135.
    EXPECT_EQ(D().Item(0).expiry, 135) << c.call;
    EXPECT_EQ(D().Item(0).x, c.x) << c.call;
    EXPECT_EQ(D().Item(0).param, c.param) << c.call;
  }
  D().Clear();
  // With -1 ticks the item would expire at 99, before the current time of 100, so nothing is
  // stored.
  EXPECT_EQ(Run("OverlayDrawText(-1, 'gone', 0, 1, 1); Overlay.DrawLeftText(-1, 'gone', 1, 1);"), "");
  EXPECT_EQ(D().Count(), 0);
}

TEST_F(OverlayScriptTest, BothClearFormsEmptyTheDrawer) {
  for (const char* clear : {"OverlayClear;", "Overlay.Clear;"}) {
    EXPECT_EQ(Run("OverlayDrawText(35, 'a', 0, 1, 1); OverlayDrawRect(35, 1, 1, 1, 0, 0, 5, 5);"), "");
    EXPECT_EQ(D().Count(), 2);
    EXPECT_EQ(Run(clear), "");
    EXPECT_EQ(D().Count(), 0) << clear;
  }
}

TEST_F(OverlayScriptTest, WithoutTheDrawerNothingHappens) {
  const int32_t i = Compile("begin OverlayDrawText(35, 'a', 0, 1, 1); Overlay.DrawText(35, 'a', 0, 1, 1); end.");
  ASSERT_TRUE(ps_manager->Entry(i).loaded);
  // The script is already compiled and loaded here; its calls, the draw and the clear action must
  // all cope with the drawer being gone.
  PS_ShutDownOverlay();
  EXPECT_TRUE(PS_RunScript(nullptr, i));
  OverlayDraw();
  A_OverlayClear(nullptr, nullptr);
}

TEST_F(OverlayScriptTest, ActionsReadTheirStateParameters) {
  const int32_t type = NewType();
  struct case_t {
    actionf_p2 action;
    const char* params;
    int32_t kind, x, param;
    bool warns;
  };
  // The pixel's 300 is reduced to a byte: 300 - 256 = 44. The last row has seven parameters where
  // the line needs eight. In rows that warn, kind, x and param are not compared.
  const case_t cases[] = {
      {A_OverlayDrawPatch, "35, \"NOPE\", 7", ok_expired, 0, 0, true},
      {A_OverlayDrawText, "35, \"hi\", 1, 8, 9", ok_text, 8, 1, false},
      {A_OverlayDrawLeftText, "35, \"hi\", 9, 9", ok_text, 9, 0, false},
      {A_OverlayDrawRightText, "35, \"hi\", 10, 9", ok_text, 10, 1, false},
      {A_OverlayDrawCenterText, "35, \"hi\", 11, 9", ok_text, 11, 2, false},
      {A_OverlayDrawPixel, "35, 300, 0, 0, 12, 9", ok_pixel, 12, 44, false},
      {A_OverlayDrawRect, "35, 1, 2, 3, 13, 9, 20, 20", ok_rect, 13, 1, false},
      {A_OverlayDrawLine, "35, 1, 2, 3, 14, 9, 20, 20", ok_line, 14, 1, false},
      {A_OverlayDrawLine, "35, 1, 2, 3, 14, 9, 20", ok_expired, 0, 0, true},
  };
  for (const case_t& c : cases) {
    D().Clear();
    const int32_t s = Chain({10});
    states[s].params = new TCustomParamList(c.params);
    mobj_t* mo = Spawn(type, 100, 100);
    P_SetMobjStateNoActions(mo, s);
    Output();
    // Acting twice shows that good parameters add an item per call, while bad ones add none and
    // warn the first time only.
    c.action(mo, nullptr);
    c.action(mo, nullptr);
    const std::string out = Output();
    EXPECT_EQ(out.find("P_CheckStateParams") != std::string::npos, c.warns) << c.params << out;
    if (c.warns) {
      EXPECT_EQ(out.find("P_CheckStateParams"), out.rfind("P_CheckStateParams")) << "warns once";
      EXPECT_EQ(D().Count(), 0) << c.params;
      continue;
    }
    ASSERT_EQ(D().Count(), 2) << c.params;
    EXPECT_EQ(D().Item(0).kind, c.kind) << c.params;
    EXPECT_EQ(D().Item(0).x, c.x) << c.params;
    EXPECT_EQ(D().Item(0).param, c.param) << c.params;
    A_OverlayClear(mo, nullptr);
    EXPECT_EQ(D().Count(), 0);
  }
}

}  // namespace
