#include "game/m_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "Base/m_defaults.h"
#include "game/g_game.h"
#include "menu_fixture.h"

namespace {

class KeyBindings : public menutest::Menu {
 protected:
  void SetUp() override {
    menutest::Menu::SetUp();
    M_SetKeyboardLayout(KL_ARROWS);
  }
};

TEST_F(KeyBindings, BindingSwapsWithTheControlHoldingTheKey) {
  struct case_t {
    int32_t control;
    int32_t key;
    bool result;
    int32_t stored;      // the control's key afterwards
    int32_t other;       // a control that held the key before (-1: none)
    int32_t otherafter;  // its key afterwards
  };
  // Arrows: Fire 157, Use 32, Run 182, Strafe 184.
  const case_t cases[] = {
      {8, 32, true, 32, 9, 157},      // Fire to Use's key: Use gets Fire's
      {9, 16, true, 182, 11, 32},     // raw Shift is stored as 182
      {9, 17, true, 157, 8, 32},      // raw Ctrl as 157
      {9, 18, true, 184, 10, 32},     // raw Alt as 184
      {0, 'k', true, 'k', -1, 0},     // a free key
      {8, 187, false, 157, -1, 0},    // F1
      {8, 216, false, 157, -1, 0},    // F12
      {8, 9, false, 157, -1, 0},      // Tab
      {8, 126, false, 157, -1, 0},    // the console key
      {8, 255, false, 157, -1, 0},    // Pause
      {34, 'k', false, 0, -1, 0},     // no such control
      {-1, 'k', false, 0, -1, 0},
  };
  for (const case_t& c : cases) {
    M_SetKeyboardLayout(KL_ARROWS);
    EXPECT_EQ(M_BindKey(c.control, c.key), c.result) << c.control << " " << c.key;
    if (c.control < 0 || c.control >= NUMKEYCONTROLS) {
      EXPECT_EQ(M_GetKeyboardLayout(), KL_ARROWS);
      continue;
    }
    EXPECT_EQ(*keycontrols[c.control].key, c.stored) << c.control << " " << c.key;
    if (c.other >= 0) {
      EXPECT_EQ(*keycontrols[c.other].key, c.otherafter) << c.control << " " << c.key;
    }
    EXPECT_EQ(M_GetKeyboardLayout(), c.result ? KL_CUSTOM : KL_ARROWS);
  }
}

TEST_F(KeyBindings, LayoutsSetEveryKeyAndAreRecognised) {
  struct case_t {
    int32_t layout;
    int32_t up, down, strafeleft, straferight, jump, crouch;
  };
  const case_t cases[] = {{KL_ARROWS, 173, 175, ',', '.', 'a', 'z'},
                          {KL_WASD, 'w', 's', 'a', 'd', 'e', 'q'},
                          {KL_ESDF, 'e', 'd', 's', 'f', 'a', 'z'}};
  for (const case_t& c : cases) {
    key_am_gobigkey = 48;
    key_lookforward = 0;
    M_SetKeyboardLayout(c.layout);
    EXPECT_EQ(key_up, c.up);
    EXPECT_EQ(key_down, c.down);
    EXPECT_EQ(key_strafeleft, c.strafeleft);
    EXPECT_EQ(key_straferight, c.straferight);
    EXPECT_EQ(key_jump, c.jump);
    EXPECT_EQ(key_crouch, c.crouch);
    EXPECT_EQ(key_am_gobigkey, 'o');
    EXPECT_EQ(key_lookforward, 13);
    EXPECT_EQ(M_GetKeyboardLayout(), c.layout);
  }
  // The game's own defaults of layouts 0 and 1 are the same layouts.
  for (int layout : {0, 1}) {
    G_SetKeyDefaults(layout);
    EXPECT_EQ(M_GetKeyboardLayout(), layout);
  }
  // Other numbers change nothing.
  M_SetKeyboardLayout(KL_WASD);
  M_SetKeyboardLayout(3);
  M_SetKeyboardLayout(-1);
  EXPECT_EQ(M_GetKeyboardLayout(), KL_WASD);
  // The forward look is part of a layout.
  key_lookforward = 'x';
  EXPECT_EQ(M_GetKeyboardLayout(), KL_CUSTOM);
}

TEST_F(KeyBindings, ThePresetRowCyclesThroughTheLayouts) {
  const int32_t order[] = {KL_WASD, KL_ESDF, KL_ARROWS, KL_WASD};
  for (int32_t next : order) {
    M_NextKeyboardPreset();
    EXPECT_EQ(M_GetKeyboardLayout(), next);
  }
  M_BindKey(0, 'k');
  M_NextKeyboardPreset();
  EXPECT_EQ(M_GetKeyboardLayout(), KL_ARROWS);
}

TEST_F(KeyBindings, KeyboardModeCommand) {
  struct case_t {
    const char* line;
    int32_t layout;  // -1: the usage text, nothing changes
  };
  const case_t cases[] = {{"keyboardmode wasd", KL_WASD}, {"keyboardmode 2", KL_ESDF}, {"keyboardmode Arrows", KL_ARROWS},
                          {"keyboardmode 1", KL_WASD},    {"keyboardmode", -1},       {"keyboardmode 1 2", -1},
                          {"keyboardmode qwerty", -1},    {"keyboardmode 3", -1}};
  for (const case_t& c : cases) {
    M_SetKeyboardLayout(KL_ESDF);
    M_BindKey(0, 'k');
    PrintCapture out;
    EXPECT_TRUE(C_ExecuteCmd(c.line));
    if (c.layout >= 0) {
      EXPECT_EQ(M_GetKeyboardLayout(), c.layout) << c.line;
      EXPECT_EQ(out.text, "");
    } else {
      EXPECT_EQ(M_GetKeyboardLayout(), KL_CUSTOM) << c.line;
      EXPECT_EQ(out.text, "Specify the keyboard mode:\r\n  0: Arrows\r\n  1: WASD\r\n  2: ESDF\r\n") << c.line;
    }
  }
}

TEST_F(KeyBindings, KeyNames) {
  struct case_t {
    int32_t key;
    const char* name;
  };
  const case_t cases[] = {{'a', "a"},         {'=', "+"},       {',', "<"},       {'.', ">"},        {'~', "~"},
                          {9, "TAB"},         {13, "ENTER"},    {27, "ESCAPE"},   {32, "SPACE"},     {127, "BACKSPACE"},
                          {157, "CTRL"},      {172, "LEFTARROW"}, {175, "DOWNARROW"}, {182, "SHIFT"}, {184, "ALT"},
                          {187, "F1"},        {196, "F10"},     {197, "PAGEDOWN"}, {198, "PAGEUP"},  {202, "DELETE"},
                          {215, "F11"},       {216, "F12"},     {217, "PRNT"},    {255, "PAUSE"},    {0, ""},
                          {128, ""},          {254, ""}};
  for (const case_t& c : cases) EXPECT_EQ(M_KeyName(c.key), c.name) << c.key;
}

// The capture of the binding pages: Enter keeps the binding, Escape puts the
// old key back, a key that cannot be bound ends it without a change.
TEST_F(KeyBindings, CaptureThroughTheResponder) {
  struct case_t {
    int32_t key;
    int32_t fire;  // Fire's key afterwards
    int32_t use;   // Use's key afterwards
  };
  const case_t cases[] = {{13, 157, 32}, {27, 157, 32}, {187, 157, 32}, {32, 32, 157}, {16, 182, 32}};
  for (const case_t& c : cases) {
    M_SetKeyboardLayout(KL_ARROWS);
    Open(keysActionsMenu, 0);
    EXPECT_TRUE(Press(13));
    ASSERT_TRUE(capturingKey);
    EXPECT_EQ(captureControl, 8);
    EXPECT_TRUE(Press(c.key));
    EXPECT_FALSE(capturingKey);
    EXPECT_EQ(key_fire, c.fire) << c.key;
    EXPECT_EQ(key_use, c.use) << c.key;
    EXPECT_TRUE(menuShown);
  }
  // The pages start their controls where the table says.
  struct page_t {
    menu_t* page;
    int16_t row;
    int32_t control;
  };
  const page_t pages[] = {{&keysGeneralMenu, 7, 7},  {&keysActionsMenu, 3, 11}, {&keysLookMenu, 4, 16},
                          {&keysWeaponsMenu, 9, 26}, {&keysAutomapMenu, 0, 27}};
  for (const page_t& p : pages) {
    Open(*p.page, p.row);
    Press(13);
    EXPECT_EQ(captureControl, p.control);
    Press(13);
  }
}

TEST_F(KeyBindings, OneRebindingMakesThePresetCustom) {
  M_SetKeyboardLayout(KL_WASD);
  Open(controlsMenu, 6);
  Press(13);
  EXPECT_EQ(M_GetKeyboardLayout(), KL_ESDF);
  Open(keysGeneralMenu, 6);
  Press(13);
  Press('j');
  EXPECT_EQ(key_jump, 'j');
  EXPECT_EQ(M_GetKeyboardLayout(), KL_CUSTOM);
}

}  // namespace
