#include "game/m_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/i_system.h"
#include "game/am_map.h"
#include "play/d_player.h"
#include "actordef/d_strings.h"
#include "hud_fixture.h"
#include "menu_fixture.h"

namespace {

using menutest::Joy;
using menutest::Key;
using menutest::Mouse;

class MenuResponder : public menutest::Menu {};

// Up and Down wrap and pass over spacers; PAGEUP and PAGEDOWN land on the
// first and last selectable rows.
TEST_F(MenuResponder, CursorKeysWrapAndSkipSpacers) {
  struct step_t {
    menu_t* page;
    int16_t from;
    int32_t key;
    int16_t to;
  };
  // Volume Control: slider, two spacers, slider, two spacers.
  const step_t steps[] = {
      {&mainMenu, 0, 173, 5},    {&mainMenu, 5, 175, 0},   {&mainMenu, 2, 175, 3},   {&volumeMenu, 0, 173, 3},
      {&volumeMenu, 3, 175, 0},  {&volumeMenu, 0, 175, 3}, {&volumeMenu, 3, 173, 0}, {&volumeMenu, 0, 197, 3},
      {&volumeMenu, 3, 198, 0},  {&mainMenu, 2, 197, 5},   {&mainMenu, 4, 198, 0},   {&generalMenu, 0, 197, 4},
      {&cameraMenu, 2, 175, 5}, {&cameraMenu, 5, 175, 0},
  };
  for (const step_t& s : steps) {
    Open(*s.page, s.from);
    EXPECT_TRUE(Press(s.key));
    EXPECT_EQ(currentRow, s.to) << "from " << s.from << " key " << s.key;
    EXPECT_EQ(currentPage, s.page);
  }
}

// A slider takes Left and Right (Enter acts as Right) and never switches
// pages; the screen size is held to 4..12.
TEST_F(MenuResponder, ScreenSizeSliderMovesWithinItsRangeAndKeepsThePage) {
  struct case_t {
    int32_t blocks;
    int32_t key;
    int32_t expected;
  };
  const case_t cases[] = {{10, 174, 11}, {10, 172, 9}, {10, 13, 11}, {12, 174, 12}, {12, 13, 12}, {4, 172, 4}, {5, 172, 4}};
  for (const case_t& c : cases) {
    screenblocks = c.blocks;
    screenSizeStep = c.blocks - 4;
    Open(generalMenu, 2);
    EXPECT_TRUE(Press(c.key));
    EXPECT_EQ(screenblocks, c.expected) << c.blocks << " key " << c.key;
    EXPECT_EQ(screenSizeStep, c.expected - 4);
    EXPECT_EQ(currentPage, &generalMenu);
  }
}

// Left and Right switch pages only from the keyboard.
TEST_F(MenuResponder, MouseAndJoystickNeverSwitchPages) {
  struct case_t {
    event_t ev;
    menu_t* expected;
  };
  const case_t cases[] = {
      {Key(172), &systemMenu}, {Key(174), &displayMenu}, {Mouse(0, -40, 0), &generalMenu},
      {Mouse(0, 40, 0), &generalMenu}, {Joy(0, -1, 0), &generalMenu}, {Joy(0, 1, 0), &generalMenu},
  };
  for (const case_t& c : cases) {
    ResetDevices();
    Open(generalMenu, 0);
    EXPECT_TRUE(Send(c.ev));
    EXPECT_EQ(currentPage, c.expected);
  }
  // The mouse and joystick still move the cursor and press Enter and
  // Backspace.
  ResetDevices();
  Open(mainMenu, 0);
  EXPECT_TRUE(Send(Mouse(0, 0, -31)));
  EXPECT_EQ(currentRow, 1);
  ResetDevices();
  EXPECT_TRUE(Send(Joy(0, 0, -1)));
  EXPECT_EQ(currentRow, 0);
  ResetDevices();
  Open(episodeMenu, 0);
  EXPECT_TRUE(Send(Joy(2, 0, 0)));
  EXPECT_EQ(currentPage, &mainMenu);
}

TEST_F(MenuResponder, MouseAndJoystickWaitBetweenRepeats) {
  Open(mainMenu, 0);
  EXPECT_TRUE(Send(Joy(0, 0, 1)));
  EXPECT_EQ(currentRow, 1);
  // Inside the wait the event is not a key at all.
  EXPECT_FALSE(Send(Joy(0, 0, 1)));
  EXPECT_EQ(currentRow, 1);
  // Small mouse motions add up before they make a key.
  ResetDevices();
  EXPECT_FALSE(Send(Mouse(0, 0, -20)));
  EXPECT_TRUE(Send(Mouse(0, 0, -20)));
  EXPECT_EQ(currentRow, 2);
}

int32_t answered = -1;
void RecordAnswer(int32_t key) { answered = key; }

TEST_F(MenuResponder, YesNoBoxPassesOnEveryKeyButItsAnswers) {
  struct case_t {
    int32_t key;
    bool consumed;
  };
  const case_t cases[] = {{'a', false}, {13, false}, {187, false}, {'y', true}, {'n', true}, {32, true}, {27, true}};
  for (const case_t& c : cases) {
    answered = -1;
    M_OpenMessageBox("question", RecordAnswer, true);
    EXPECT_EQ(Press(c.key), c.consumed) << c.key;
    EXPECT_EQ(msgBoxUp != 0, !c.consumed) << c.key;
    EXPECT_EQ(answered, c.consumed ? c.key : -1);
    // Any answer closes the menu.
    if (c.consumed) {
      EXPECT_FALSE(menuShown);
    }
    msgBoxUp = 0;
    menuShown = false;
  }
  // A box without a question takes any key.
  M_OpenMessageBox("notice", nullptr, false);
  EXPECT_TRUE(Press('a'));
  EXPECT_EQ(msgBoxUp, 0);
}

TEST_F(MenuResponder, BackspaceGoesToTheParentAndBackThroughHelpPictures) {
  Open(skillMenu, 1);
  EXPECT_TRUE(Press(127));
  EXPECT_EQ(currentPage, &episodeMenu);
  EXPECT_EQ(skillMenu.lastRow, 1);
  EXPECT_TRUE(Press(127));
  EXPECT_EQ(currentPage, &mainMenu);
  // The main menu has no parent: nothing changes.
  EXPECT_TRUE(Press(127));
  EXPECT_EQ(currentPage, &mainMenu);

  helpPictures->Add(10);
  helpPictures->Add(11);
  helpPictures->Add(12);
  Open(helpMenu4, 0);
  helpPage = 2;
  EXPECT_TRUE(Press(127));
  EXPECT_EQ(helpPage, 1);
  EXPECT_EQ(currentPage, &helpMenu4);
  helpPage = 0;
  EXPECT_TRUE(Press(127));
  EXPECT_EQ(currentPage, &helpMenu3);
}

// Typing a row's key moves the cursor there (searching on from the current
// row) and runs nothing; a key no row has passes on, and so do the
// function keys while a page is open.
TEST_F(MenuResponder, HotKeysOnlyMoveTheCursor) {
  struct case_t {
    menu_t* page;
    int16_t from;
    int32_t key;
    bool consumed;
    int16_t to;
  };
  const case_t cases[] = {
      {&mainMenu, 0, 'q', true, 5}, {&mainMenu, 0, 'n', true, 0}, {&skillMenu, 0, 'h', true, 1},
      {&skillMenu, 1, 'h', true, 2}, {&skillMenu, 2, 'h', true, 1}, {&mainMenu, 3, 'z', false, 3},
      {&mainMenu, 3, 187, false, 3}, {&mainMenu, 3, 196, false, 3}, {&keysWeaponsMenu, 0, ':', true, 9},
  };
  for (const case_t& c : cases) {
    Open(*c.page, c.from);
    EXPECT_EQ(Press(c.key), c.consumed) << c.key;
    EXPECT_EQ(currentRow, c.to) << c.key;
    EXPECT_EQ(currentPage, c.page);
    EXPECT_EQ(msgBoxUp, 0);
  }
}

TEST_F(MenuResponder, EscapeOpensAndClosesAndPagesKeepTheirRow) {
  EXPECT_TRUE(Press(27));
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(currentPage, &mainMenu);
  Press(175);
  Press(175);
  EXPECT_TRUE(Press(27));
  EXPECT_FALSE(menuShown);
  EXPECT_TRUE(Press(27));
  EXPECT_EQ(currentRow, 2);
  // A page switch keeps the row of the page left.
  Open(generalMenu, 1);
  Press(174);
  EXPECT_EQ(currentPage, &displayMenu);
  Press(172);
  EXPECT_EQ(currentPage, &generalMenu);
  EXPECT_EQ(currentRow, 1);
  // Other keys do nothing while the menu is closed.
  menuShown = false;
  EXPECT_FALSE(Press('x'));
  EXPECT_FALSE(Press(175));
}

TEST_F(MenuResponder, AltTracksItsKeyAndAltEnterCyclesTheScreenMode) {
  EXPECT_FALSE(Send(Key(184)));
  EXPECT_TRUE(altHeld);
  EXPECT_FALSE(Send(Key(184, ev_keyup)));
  EXPECT_FALSE(altHeld);
  // Nothing reaches the menu on the end screen.
  gamestate = gs_endscreen;
  EXPECT_FALSE(Press(27));
  EXPECT_FALSE(menuShown);
}

TEST_F(MenuResponder, NewGameFromEscapeEnterEnterEnter) {
  LoadWad({{"E1M1", ""}});
  for (int32_t k : {27, 13, 13}) EXPECT_TRUE(Press(k));
  EXPECT_EQ(currentPage, &skillMenu);
  EXPECT_EQ(currentRow, 2);  // Normal
  EXPECT_TRUE(Press(13));
  EXPECT_EQ(gameaction, ga_newgame);
  EXPECT_FALSE(menuShown);
}

TEST_F(MenuResponder, NightmareAsksFirstAndOnlyYesStartsIt) {
  LoadWad({{"E1M1", ""}});
  for (int32_t answer : {int32_t('n'), 27, 32, int32_t('y')}) {
    gameaction = ga_nothing;
    Open(skillMenu, 4);
    EXPECT_TRUE(Press(13));
    ASSERT_EQ(msgBoxUp, 1);
    EXPECT_NE(msgBoxText.find("are you sure? this skill level\r\nisn't even remotely fair."), std::string::npos)
        << msgBoxText;
    EXPECT_NE(msgBoxText.find("press y or n."), std::string::npos) << msgBoxText;
    EXPECT_EQ(gameaction, ga_nothing);
    EXPECT_TRUE(Press(answer));
    EXPECT_FALSE(menuShown);
    EXPECT_EQ(gameaction, answer == 'y' ? ga_newgame : ga_nothing) << answer;
  }
}

// An episode whose first map the data lacks is refused on the episode page
// and, reached through "menu_newgame", on the skill page; the page stays.
TEST_F(MenuResponder, AnEpisodeWithoutItsFirstMapIsRefused) {
  LoadWad({{"E1M1", ""}});
  Open(episodeMenu, 1);
  EXPECT_TRUE(Press(13));
  ASSERT_EQ(msgBoxUp, 1);
  EXPECT_EQ(msgBoxText, "episode 2 is not in the loaded data:\r\nits first map E2M1 is missing.\r\n\r\npress a key.");
  EXPECT_TRUE(Press(13));
  EXPECT_EQ(msgBoxUp, 0);
  EXPECT_EQ(currentPage, &episodeMenu);
  EXPECT_TRUE(menuShown);
  episodeChoice = 2;
  Open(skillMenu, 2);
  EXPECT_TRUE(Press(13));
  EXPECT_EQ(msgBoxUp, 1);
  EXPECT_EQ(gameaction, ga_nothing);
  Press(13);
  Open(episodeMenu, 0);
  EXPECT_TRUE(Press(13));
  EXPECT_EQ(currentPage, &skillMenu);
  EXPECT_TRUE(Press(13));
  EXPECT_EQ(gameaction, ga_newgame);
}

TEST_F(MenuResponder, NewGameInANetworkGameIsRefused) {
  netgame = true;
  Open(mainMenu, 0);
  EXPECT_TRUE(Press(13));
  EXPECT_EQ(msgBoxUp, 1);
  EXPECT_EQ(msgBoxText, "you can't start a new game\r\nwhile in a network game.\r\n\r\npress a key.");
  netgame = false;
}

TEST_F(MenuResponder, MenuNewGameOpensTheSkillPageWithTheLastEpisode) {
  LoadWad({{"E3M1", ""}});
  Open(episodeMenu, 2);
  Press(13);
  EXPECT_EQ(episodeChoice, 2);
  menuShown = false;
  C_ExecuteCmd("menu_newgame");
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(currentPage, &skillMenu);
  EXPECT_EQ(episodeChoice, 2);
}

TEST_F(MenuResponder, QuitAndEndGameAsk) {
  EXPECT_TRUE(Press(196));
  EXPECT_EQ(msgBoxText, "are you sure you want to\r\nquit this great game?\r\n\r\n(press y to quit)");
  EXPECT_TRUE(msgBoxYesNo);
  EXPECT_TRUE(Press(27));
  EXPECT_FALSE(menuShown);
  EXPECT_EQ(msgBoxUp, 0);

  // Without a game F7 only plays the sound; in one it asks.
  EXPECT_TRUE(Press(193));
  EXPECT_EQ(msgBoxUp, 0);
  usergame = true;
  EXPECT_TRUE(Press(193));
  EXPECT_EQ(msgBoxText, "are you sure you want to end the game?\r\n\r\npress y or n.");
  EXPECT_TRUE(Press('y'));
  EXPECT_FALSE(menuShown);
}

// The three text pages, then the pictures one by one, then the main menu.
TEST_F(MenuResponder, HelpPagesWithAndWithoutPictures) {
  struct case_t {
    std::vector<std::string> pictures;
  };
  const case_t cases[] = {{{}}, {{"HELP01", "HELP07"}}};
  for (const case_t& c : cases) {
    helpPictures->Clear();
    for (size_t i = 0; i < c.pictures.size(); i++) helpPictures->Add(int32_t(i) + 1);
    menuShown = false;
    EXPECT_TRUE(Press(187));
    EXPECT_EQ(currentPage, &helpMenu1);
    Press(13);
    EXPECT_EQ(currentPage, &helpMenu2);
    Press(13);
    EXPECT_EQ(currentPage, &helpMenu3);
    for (size_t i = 0; i < c.pictures.size(); i++) {
      Press(13);
      EXPECT_EQ(currentPage, &helpMenu4);
      EXPECT_EQ(helpPage, int32_t(i));
    }
    Press(13);
    EXPECT_EQ(currentPage, &mainMenu);
  }
}

TEST_F(MenuResponder, HelpPicturesAreTheNumberedLumpsPresent) {
  LoadWad({{"HELP02", "x"}, {"HELP01", "x"}, {"HELP1", "x"}, {"HELP99", "x"}, {"HELPXX", "x"}});
  M_CollectHelpPictures();
  ASSERT_EQ(helpPictures->Count(), 3);
  EXPECT_EQ(helpPictures->Get(0), W_CheckNumForName("HELP01"));
  EXPECT_EQ(helpPictures->Get(1), W_CheckNumForName("HELP02"));
  EXPECT_EQ(helpPictures->Get(2), W_CheckNumForName("HELP99"));
}

TEST_F(MenuResponder, FunctionKeysOpenTheirPages) {
  struct case_t {
    int32_t key;
    menu_t* page;
    int16_t row;
  };
  const case_t cases[] = {{187, &helpMenu1, 0}, {190, &volumeMenu, 0}, {189, &loadMenu, 0}};
  for (const case_t& c : cases) {
    menuShown = false;
    EXPECT_TRUE(Press(c.key));
    EXPECT_TRUE(menuShown);
    EXPECT_EQ(currentPage, c.page) << c.key;
    EXPECT_EQ(currentRow, c.row);
  }
  // F2 without a game refuses.
  menuShown = false;
  EXPECT_TRUE(Press(188));
  EXPECT_EQ(msgBoxText, "you can't save if you aren't playing!\r\n\r\npress a key.");
}

TEST_F(MenuResponder, F11StepsTheGammaLevelAndWraps) {
  usegamma = 3;
  EXPECT_TRUE(Press(215));
  EXPECT_EQ(usegamma, 4);
  EXPECT_TRUE(Press(215));
  EXPECT_EQ(usegamma, 0);
  EXPECT_EQ(std::string(players[consoleplayer].message + 1, uint8_t(players[consoleplayer].message[0])),
            "Gamma correction OFF");
}

TEST_F(MenuResponder, PlusAndMinusResizeTheViewUnlessTheAutomapFillsTheScreen) {
  EXPECT_TRUE(Press('='));
  EXPECT_EQ(screenblocks, 11);
  EXPECT_TRUE(Press('-'));
  EXPECT_EQ(screenblocks, 10);
  automapstate = 1;
  EXPECT_FALSE(Press('+'));
  EXPECT_EQ(screenblocks, 10);
  automapstate = 0;
}

TEST_F(MenuResponder, BooleanRowsRunTheirVariablesCommand) {
  const bool saved = texturedautomap;
  texturedautomap = false;
  Open(automapOptionsMenu, 2);
  EXPECT_TRUE(Press(13));
  EXPECT_TRUE(texturedautomap);
  EXPECT_TRUE(Press(13));
  EXPECT_FALSE(texturedautomap);
  texturedautomap = saved;

  // A boolean row without its variable is a build mistake.
  FatalErrorsThrow fatal;
  menuitem_t broken[] = {{MIK_ITEM, "!Broken", "", M_BoolCmd, nullptr, 'b'}};
  menu_t page;
  page.itemCount = 1;
  page.items = broken;
  Open(page, 0);
  EXPECT_EQ(FatalMessageOf([] { M_Responder(Key(13)); }), "M_BoolCmd(): Unknown option");
}

TEST_F(MenuResponder, OptionPagesFormRings) {
  struct case_t {
    menu_t* from;
    int32_t key;
    menu_t* to;
  };
  const case_t cases[] = {
      {&generalMenu, 172, &systemMenu},       {&systemMenu, 174, &generalMenu},
      {&trueColorMenu, 174, &detailMenu},     {&detailMenu, 172, &trueColorMenu},
      {&controlsMenu, 174, &systemMenu},      {&soundMenu, 172, &displayMenu},
      {&keysGeneralMenu, 172, &keysAutomapMenu}, {&keysAutomapMenu, 174, &keysGeneralMenu},
      {&keysGeneralMenu, 174, &keysActionsMenu}, {&keysLookMenu, 172, &keysActionsMenu},
      {&lightmapMenu, 174, &lightmapMenu},        {&optionsMenu, 172, &optionsMenu},
  };
  for (const case_t& c : cases) {
    Open(*c.from, 0);
    // A first row that is a slider would take the key itself.
    ASSERT_NE(c.from->items[0].kind, MIK_SLIDER);
    Press(c.key);
    EXPECT_EQ(currentPage, c.to);
  }
}

// --- the layer ------------------------------------------------------------------------------

class MenuLayer : public menutest::Menu {
 protected:
  screentest::Screens s{320, 200};
  hudtest::TestFont font;
  void SetUp() override {
    menutest::Menu::SetUp();
    for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFQ][i] = font.glyphs[i];
  }
  void TearDown() override {
    for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFQ][i] = nullptr;
    menutest::Menu::TearDown();
  }
};

// A message box taller than the layer clears and copies only the layer's
// own rows: the screen after it keeps its bytes.
TEST_F(MenuLayer, ATallMessageBoxStaysInsideTheLayer) {
  std::string text;
  for (int i = 0; i < 30; i++) text += "LINE\r\n";
  M_OpenMessageBox(text, nullptr, false);
  std::memset(s.s(4), 0x55, 320 * 200);
  M_DrawMenuLayer();
  for (int i = 0; i < 320 * 200; i++) ASSERT_EQ(s.s(4)[i], 0x55) << i;
}

TEST_F(MenuLayer, MessageBoxLinesAreCentredOneFontHeightApart) {
  M_OpenMessageBox("A\r\nAA", nullptr, false);
  std::memset(s.s(0), 0, 320 * 200);
  M_DrawMenuLayer();
  // Height 8 + 8 + 2 = 18: y starts at 91, the lines at 99 and 107.
  const uint8_t* layer = s.s(3);
  EXPECT_EQ(hudtest::FirstInk(layer, 98), -1);
  EXPECT_EQ(hudtest::FirstInk(layer, 99), 160 - 7 / 2);
  EXPECT_EQ(hudtest::FirstInk(layer, 107), 160 - 7);
  EXPECT_EQ(hudtest::LastInk(layer, 107), 160 + 6);
  // Colour 0 of the layer is transparent: the glyphs reach the frame.
  EXPECT_EQ(s.s(0)[99 * 320 + 157], 'A');
}

TEST_F(MenuLayer, TheBackgroundSettingIsTakenModuloThree) {
  struct case_t {
    int32_t setting;
    int32_t stored;
    bool shaded;
  };
  const case_t cases[] = {{5, 2, true}, {3, 0, false}, {1, 1, true}, {-1, 2, true}};
  for (const case_t& c : cases) {
    shademenubackground = c.setting;
    std::memset(s.s(0), 200, 320 * 200);
    M_ShadeBackground();
    EXPECT_EQ(shademenubackground, c.stored);
    EXPECT_EQ(s.s(0)[0] != 200, c.shaded) << c.setting;
  }
  // Never during a wipe.
  wipeinprogress = true;
  shademenubackground = 1;
  std::memset(s.s(0), 200, 320 * 200);
  M_ShadeBackground();
  EXPECT_EQ(s.s(0)[0], 200);
  wipeinprogress = false;
}

TEST_F(MenuLayer, SliderFillsUpToItsValue) {
  std::memset(s.s(3), 0, 320 * 200);
  // Four steps, five values, value 2: the fill point is 2 / 4 * 32 + 1 = 17.
  M_DrawSlider(10, 20, 4, 5, 2);
  const uint8_t* l = s.s(3);
  EXPECT_EQ(l[20 * 320 + 20], 161);   // top row
  EXPECT_EQ(l[30 * 320 + 20], 163);   // bottom row
  EXPECT_EQ(l[25 * 320 + 10], 163);   // left column
  EXPECT_EQ(l[25 * 320 + 44], 161);   // right column at x + 34
  EXPECT_EQ(l[25 * 320 + 11], 160);   // interior
  EXPECT_EQ(l[25 * 320 + 26], 161);   // stroke 16, below the fill point
  EXPECT_EQ(l[25 * 320 + 28], 164);   // stroke 18, above it
  EXPECT_EQ(l[21 * 320 + 26], 160);   // strokes cover rows y+2..y+8
  EXPECT_EQ(l[25 * 320 + 45], 0);
}

TEST_F(MenuLayer, OptionPageDrawsBooleanRowsWithTheirValues) {
  // The small font draws solid colour 200 glyphs so that the value shows.
  hudtest::TestFont small(0);
  for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFO][i] = small.glyphs[i];
  shademenubackground = 1;
  automapgrid = true;
  Open(automapOptionsMenu, 0);
  M_DrawMenuLayer();
  // Row 3 "AUTOMAP GRID: YES": the caption at x 32, y 65 + 3 * 8.
  const uint8_t* l = s.s(3);
  EXPECT_EQ(hudtest::FirstInk(l, 89), 32);
  EXPECT_EQ(l[89 * 320 + 32], 'A');
  const int yes = 32 + M_TextWidth("AUTOMAP GRID: ", 0, hu_fonts[fnt_STCFQ]);
  EXPECT_EQ(l[89 * 320 + yes], 'Y');
  for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFO][i] = nullptr;
}

}  // namespace
