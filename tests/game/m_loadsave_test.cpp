#include "game/m_loadsave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/m_defaults.h"
#include "game/d_main.h"
#include "game/g_game.h"
#include "hud_fixture.h"
#include "menu_fixture.h"
#include "resources/r_2dservices.h"
#include "support/bytes.h"
#include "support/renderer.h"
#include "game/zorv_gamever.h"

namespace {

class SavePages : public menutest::Menu {
 protected:
  void SetUp() override {
    menutest::Menu::SetUp();
    usergame = true;
    gamestate = gs_level;
    keepsavegamename = true;
    sendsave = false;
    for (saveslot_t& s : saveslots) s.description.clear();
  }
  // Starts typing over slot 0 holding the description.
  void TypeOver(const std::string& description) {
    saveslots[0].description = description;
    Open(saveMenu, 0);
    Press(13);
  }
};

TEST_F(SavePages, TypingStartsFromTheKeptNameAndFollowsTheRules) {
  struct case_t {
    bool keep;
    const char* before;
    std::vector<int32_t> keys;
    const char* after;
    bool typing;  // still typing afterwards
    bool saved;
  };
  const case_t cases[] = {
      {true, "TWO WORDS", {}, "TWO", true, false},
      {false, "TWO WORDS", {}, "", true, false},
      {true, "TWO WORDS", {'a', 'b'}, "TWOAB", true, false},
      {true, "TWO WORDS", {127, 127}, "T", true, false},
      {true, "", {127}, "", true, false},
      {true, "A", {' ', 31, 128, 200}, "A", true, false},          // only 33..127
      {true, "", {'!', '~', 127 - 1}, "!~~", true, false},
      {true, "ABCDEFGHIJKL", {'m', 'n'}, "ABCDEFGHIJKLM", true, false},  // 13 at most
      {true, "TWO WORDS", {'x', 27}, "TWO WORDS", false, false},   // Escape restores all
      {true, "", {13}, "", false, false},                          // nothing to save
      {true, "OLD", {'x', 13}, "OLDX", false, true},
  };
  for (const case_t& c : cases) {
    keepsavegamename = c.keep;
    sendsave = false;
    TypeOver(c.before);
    ASSERT_EQ(typingDescription, 1);
    for (int32_t k : c.keys) EXPECT_TRUE(Press(k));
    EXPECT_EQ(saveslots[0].description, c.after) << c.before;
    EXPECT_EQ(typingDescription != 0, c.typing) << c.before;
    EXPECT_EQ(sendsave, c.saved) << c.before;
    if (c.saved) {
      EXPECT_EQ(savegameslot, 0);
      EXPECT_EQ(savedescription, c.after);
      EXPECT_FALSE(menuShown);
    }
    typingDescription = 0;
  }
}

// The typed description stays below 96 pixels in its font.
TEST_F(SavePages, TypingStopsAtTheWidthLimit) {
  std::vector<std::vector<uint8_t>> pictures;
  patch_t* saved[HU_FONTSIZE];
  for (int i = 0; i < HU_FONTSIZE; i++) {
    saved[i] = hu_fonts[fnt_STCFN][i];
    pictures.push_back(screentest::SolidPicture(20, 8, 0, 0, [](int, int) { return uint8_t(7); }));
  }
  for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFN][i] = reinterpret_cast<patch_t*>(pictures[size_t(i)].data());
  TypeOver("");
  for (int i = 0; i < 8; i++) Press('w');
  // 4 x 20 = 80 allows a fifth, 100 no sixth.
  EXPECT_EQ(saveslots[0].description, "WWWWW");
  for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFN][i] = saved[i];
}

TEST_F(SavePages, QuickSaveAndQuickLoadFlows) {
  // No slot yet: F9 says so.
  EXPECT_TRUE(Press(195));
  EXPECT_EQ(msgBoxText, "you haven't picked a quicksave slot yet!\r\n\r\npress a key.");
  EXPECT_TRUE(Press('a'));
  EXPECT_FALSE(menuShown);

  // The first F6 opens the save page to choose one.
  EXPECT_TRUE(Press(192));
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(currentPage, &saveMenu);
  EXPECT_EQ(quickSlot, -2);
  Press('4');
  EXPECT_EQ(currentRow, 3);
  Press(13);
  Press('q');
  Press(13);
  EXPECT_TRUE(sendsave);
  EXPECT_EQ(savegameslot, 3);
  EXPECT_EQ(quickSlot, 3);
  EXPECT_FALSE(menuShown);

  // Then F6 asks before it saves over that slot.
  sendsave = false;
  EXPECT_TRUE(Press(192));
  EXPECT_EQ(msgBoxText, "quicksave over your game named\r\n\r\n'Q'?\r\n\r\npress y or n.");
  EXPECT_FALSE(Press('x'));
  EXPECT_TRUE(Press('n'));
  EXPECT_FALSE(sendsave);
  Press(192);
  EXPECT_TRUE(Press('y'));
  EXPECT_TRUE(sendsave);
  EXPECT_EQ(savegameslot, 3);

  // F9 now asks and loads the slot's file.
  EXPECT_TRUE(Press(195));
  EXPECT_EQ(msgBoxText, "do you want to quickload the game named\r\n\r\n'Q'?\r\n\r\npress y or n.");
  gameaction = ga_nothing;
  EXPECT_TRUE(Press('y'));
  EXPECT_EQ(gameaction, ga_loadgame);
  EXPECT_EQ(loadgamename, "3");
  const std::string file = M_SaveSlotFileName(3);
  EXPECT_EQ(file.substr(file.size() - 12), "gamesav3.sav");
}

TEST_F(SavePages, RefusalsOutsideAGame) {
  netgame = true;
  EXPECT_TRUE(Press(195));
  EXPECT_EQ(msgBoxText, "you can't quickload during a netgame!\r\n\r\npress a key.");
  Press('a');
  EXPECT_TRUE(Press(189));
  EXPECT_EQ(msgBoxText, "you can't do load while in a net game!\r\n\r\npress a key.");
  Press('a');
  netgame = false;
  // Without a game F6 does nothing but the sound.
  usergame = false;
  EXPECT_TRUE(Press(192));
  EXPECT_FALSE(menuShown);
  EXPECT_EQ(quickSlot, -1);
}

// The slot file's first fields: the map text, the description and the
// thumbnail record; a damaged file never gives more than its fields.
TEST_F(SavePages, SlotFilesAreReadWithinTheirFields) {
  std::string thumbnail = "MENUSCREENSHOT" + std::string(16000, '\x05');
  struct case_t {
    std::string bytes;  // empty: no file
    bool exists;
    const char* map;
    const char* description;
    bool tagged;
  };
  const std::string head = std::string("E1M1\0", 5) + std::string("MY GAME\0\0\0\0\0\0\0", 14) + std::string(16, 'v');
  const case_t cases[] = {
      {"", false, "", "", false},
      {"E1", true, "E1", "", false},
      {head, true, "E1M1", "MY GAME", false},
      {head + thumbnail, true, "E1M1", "MY GAME", true},
      {head + thumbnail.substr(0, 100), true, "E1M1", "MY GAME", false},
      {"E2M2X" + std::string(14, 'D') + std::string(16, 0) + thumbnail, true, "E2M2X", "DDDDDDDDDDDDDD", true},
  };
  int n = 0;
  for (const case_t& c : cases) {
    const std::string relative = "slot" + std::to_string(n++) + ".sav";
    const std::string name = c.exists ? dir.write(relative, c.bytes) : dir.file(relative);
    saveslot_t slot;
    slot.description = "stale";
    EXPECT_EQ(M_ReadSaveSlot(name, slot), c.exists);
    EXPECT_EQ(slot.maptext, c.map);
    EXPECT_EQ(slot.description, c.description);
    EXPECT_EQ(MN_IsMenuScreenshot(slot.thumbnail), c.tagged);
    if (!c.tagged) {
      for (uint8_t b : slot.thumbnail) ASSERT_EQ(b, 0);
    }
  }
}

// Every slot has a visible row: a free one says so, except while a
// description is typed into it.
TEST_F(SavePages, EmptySlotsShowTheirRow) {
  saveslots[2].description = "BASE";
  for (int32_t i = 0; i < NUMSAVESLOTS; i++) EXPECT_EQ(M_SlotText(i), i == 2 ? "BASE" : EMPTYSLOTTEXT) << i;
  Open(saveMenu, 4);
  Press(13);
  ASSERT_EQ(typingDescription, 1);
  EXPECT_EQ(M_SlotText(4), "");
  EXPECT_EQ(M_SlotText(5), EMPTYSLOTTEXT);
  Press('a');
  EXPECT_EQ(M_SlotText(4), "A");
  Press(27);
  EXPECT_EQ(M_SlotText(4), EMPTYSLOTTEXT);
  EXPECT_EQ(M_SlotText(NUMSAVESLOTS), "");
}

TEST_F(SavePages, ThumbnailsWithoutTheTagDrawAsADarkBox) {
  screentest::Screens s(320, 200);
  nearestblack = 3;
  saveslot_t slot;
  std::memcpy(slot.thumbnail, "MENUSCREENSHOT", 14);
  slot.thumbnail[14] = 0;
  slot.thumbnail[15] = 9;
  M_DrawThumbnail(slot.thumbnail);
  EXPECT_EQ(s.s(3)[42 * 320 + 123], 3);  // a 0 pixel becomes the darkest colour
  EXPECT_EQ(s.s(3)[42 * 320 + 124], 9);
  EXPECT_EQ(slot.thumbnail[14], 0);      // the slot keeps what its file holds
  slot.thumbnail[0] = 'X';
  M_DrawThumbnail(slot.thumbnail);
  for (int y = 42; y < 142; y++)
    for (int x = 123; x < 283; x++) ASSERT_EQ(s.s(3)[y * 320 + x], 3) << x << "," << y;
  EXPECT_EQ(s.s(3)[42 * 320 + 122], 0);
  EXPECT_EQ(s.s(3)[142 * 320 + 123], 0);
  nearestblack = 0;
}

// The slot-picture corner of the Chinese editions: "M_FIXSL" at (29, 144)
// under the line of row 174, on the load and the save page alike.
TEST_F(SavePages, TheChineseEditionsDrawTheSlotPicture) {
  LoadWad({{"M_FIXSL", testsupport::SolidPatchLump(8, 4, 77)}});
  screentest::Screens s(320, 200);
  const uint8_t language = zorvlanguage;
  for (menu_t* page : {&loadMenu, &saveMenu})
    for (uint8_t lang : {0, 1}) {
      zorvlanguage = lang;
      std::memset(s.s(3), 0, 320 * 200);
      page->drawer();
      EXPECT_EQ(s.s(3)[144 * 320 + 29], lang ? 77 : 0) << int(lang);
      EXPECT_EQ(s.s(3)[147 * 320 + 36], lang ? 77 : 0) << int(lang);
      EXPECT_EQ(s.s(3)[148 * 320 + 29], 0);
      EXPECT_EQ(s.s(3)[174 * 320 + 29], 123);
    }
  zorvlanguage = language;
}

}  // namespace
