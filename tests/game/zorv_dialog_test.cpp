// Dialog pages: the action that opens them, paging with the menu keys, the
// texts from lumps and from the DIALOGS folder, and the word wrap.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/i_input.h"
#include "actordef/info.h"
#include "actordef/sc_params.h"
#include "game/hud_fixture.h"
#include "game/menu_fixture.h"
#include "game/zorv_dialog.h"
#include "platform/i_path.h"
#include "play/p_mobj_h.h"
#include "resources/w_pak.h"

namespace {

// Makes a folder the current one while it lives.
struct Cwd {
  std::filesystem::path saved = std::filesystem::current_path();
  explicit Cwd(const std::string& to) {
    std::filesystem::current_path(to);
    I_InvalidatePathCache();
  }
  ~Cwd() {
    std::filesystem::current_path(saved);
    I_InvalidatePathCache();
  }
};

class Dialog : public menutest::Menu {
 protected:
  void SetUp() override {
    menutest::Menu::SetUp();
    PAK_InitFileSystem();
    for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFR][i] = font.glyphs[i];
    savedstates = states;
    savednumstates = numstates;
    state = {};
    states = &state;
    numstates = 1;
    actor.state = &state;
    actor.type = -1;
    demorecording = false;
  }
  void TearDown() override {
    delete state.params;
    states = savedstates;
    numstates = savednumstates;
    for (int i = 0; i < HU_FONTSIZE; i++) hu_fonts[fnt_STCFR][i] = nullptr;
    netgame = demoplayback = demorecording = false;
    PAK_ShutDown();
    menutest::Menu::TearDown();
  }
  // The acting object's state carries these parameters (nil: none).
  void Params(const char* text) {
    delete state.params;
    state.params = text ? new TCustomParamList(text) : nullptr;
    state.flags_ex = 0;
  }
  void Dlg(const char* params) {
    Params(params);
    A_Dialog(&actor, nullptr);
  }
  void AddPack(const testsupport::ZipBuilder& zip) { ASSERT_TRUE(PAK_AddFile(zip.save(dir, "dialogs.pk3"))); }

  screentest::Screens screens{320, 200};
  hudtest::TestFont font;
  state_t state;
  mobj_t actor;
  state_t* savedstates = nullptr;
  int32_t savednumstates = 0;
};

std::string Names(int n) {
  std::string s;
  for (int i = 1; i <= n; i++) s += (i > 1 ? ", D" : "D") + std::to_string(i);
  return s;
}

// Space and Enter each run the page's row; after the last page the menu
// closes. Further names than 16 are ignored.
TEST_F(Dialog, PagesFollowOneAnotherUpToSixteen) {
  struct case_t {
    int names, pages;
  };
  for (const case_t c : {case_t{1, 1}, case_t{3, 3}, case_t{16, 16}, case_t{20, 16}}) {
    menuShown = false;
    Dlg(Names(c.names).c_str());
    ASSERT_TRUE(menuShown) << c.names;
    ASSERT_EQ(ZORV_DialogPageCount(), c.pages);
    EXPECT_EQ(ZORV_DialogPageName(c.pages - 1), "D" + std::to_string(c.pages));
    EXPECT_EQ(ZORV_DialogPageName(c.pages), "");
    for (int p = 0; p < c.pages; p++) {
      ASSERT_TRUE(menuShown) << c.names << " closed before page " << p;
      EXPECT_EQ(currentPage, ZORV_DialogMenuPage(p));
      EXPECT_EQ(ZORV_DialogPage(), p);
      EXPECT_TRUE(Press(p % 2 ? KEY_ENTER : ' '));
    }
    EXPECT_FALSE(menuShown) << c.names;
  }
}

TEST_F(Dialog, EscapeAbandonsTheRemainingPages) {
  Dlg("D1, D2, D3");
  Press(' ');
  ASSERT_EQ(currentPage, ZORV_DialogMenuPage(1));
  Press(KEY_ESCAPE);
  EXPECT_FALSE(menuShown);
}

// A menu already open, a network game, a demo played or recorded and a state
// without parameters leave everything as it was.
TEST_F(Dialog, NothingHappensWhenTheDialogCannotShow) {
  struct case_t {
    const char* what;
    bool menu, net, playback, recording;
    const char* params;
  };
  const case_t cases[] = {
      {"menu shown", true, false, false, false, "D1"},        {"network game", false, true, false, false, "D1"},
      {"demo playback", false, false, true, false, "D1"},     {"demo recording", false, false, false, true, "D1"},
      {"no parameters", false, false, false, false, nullptr},
  };
  Dlg("OLD1, OLD2");
  ASSERT_EQ(ZORV_DialogPageCount(), 2);
  for (const case_t& c : cases) {
    menuShown = c.menu;
    currentPage = &mainMenu;
    netgame = c.net;
    demoplayback = c.playback;
    demorecording = c.recording;
    Dlg(c.params);
    EXPECT_EQ(menuShown, c.menu) << c.what;
    EXPECT_EQ(currentPage, &mainMenu) << c.what;
    EXPECT_EQ(ZORV_DialogPageCount(), 2) << c.what;
    EXPECT_EQ(ZORV_DialogPageName(0), "OLD1") << c.what;
  }
}

TEST_F(Dialog, TextsComeFromLumpsOrTheDialogsFolder) {
  LoadWad({{"SHORT", std::string("ONE\0TWO", 7)}, {"BOTH", "from the lump"}});
  AddPack(testsupport::ZipBuilder()
              .stored("DIALOGS/LONGERNAME.TXT", "first line\r\nsecond line\r\n")
              .stored("DIALOGS/BOTH", "from the folder")
              .stored("DIALOGS/NOLUMP", "eight or less, no lump")
              .stored("OTHER/ELSEWHERE.TXT", "not a dialog folder"));
  // Disk files that a name must not reach from the current folder.
  dir.write("secret.txt", "secret");
  dir.write("run/DIALOGS/x.txt", "x");
  struct case_t {
    std::string name, text;
  };
  const case_t cases[] = {
      {"SHORT", std::string("ONE TWO")},  // zero bytes as blanks
      {"short", std::string("ONE TWO")},
      {"BOTH", "from the lump"},  // a lump wins over the folder
      {"NOLUMP", "eight or less, no lump"},
      {"LONGERNAME.TXT", "first line\r\nsecond line"},
      {"longername.txt", "first line\r\nsecond line"},
      {"MISSING", ""},
      {"NOTHERE.TXT", ""},
      {"", ""},
      {"../secret.txt", ""},
      {"DIALOGS/../../secret.txt", ""},
      {"..\\secret.txt", ""},
      {"OTHER/ELSEWHERE.TXT", ""},
      {"../../secret.txt", ""},
      {dir.path() + "/secret.txt", ""},
  };
  Cwd here(dir.file("run/DIALOGS"));
  for (const case_t& c : cases) EXPECT_EQ(ZORV_LoadDialogText(c.name), c.text) << c.name;
}

// Glyphs of the test font are 5 pixels wide ('A' 7), blanks 4: eight words of
// five letters take 8 * 25 + 7 * 4 = 228 of the 242 pixels, and the ninth
// would make 253 without the blank before it.
TEST_F(Dialog, WrapBreaksBetweenWordsAndKeepsLongWordsWhole) {
  const std::string w5 = "bbbbb";
  std::string nine, eight;
  for (int i = 0; i < 9; i++) nine += (i ? " " : "") + w5;
  for (int i = 0; i < 8; i++) eight += (i ? " " : "") + std::string("BBBBB");
  const std::string longword(60, 'c');
  struct case_t {
    int32_t margin;
    std::string text, wrapped;
  };
  const case_t cases[] = {
      {39, "hello there", "HELLO THERE"},
      {39, nine, eight + "\r\nBBBBB"},
      {39, "x " + longword + " y", "X\r\n" + std::string(60, 'C') + "\r\nY"},
      {39, longword, std::string(60, 'C')},
      {39, "one\r\ntwo\r\n\r\nthree", "ONE\r\nTWO\r\n\r\nTHREE"},
      {39, "trailing break\r\n", "TRAILING BREAK"},
      {39, "many   blanks ", "MANY BLANKS"},
      // Width 20: "BBBB" (20) fits, "BBBB" + "B" (25) does not.
      {150, "bbbb b", "BBBB\r\nB"},
      {39, "", ""},
  };
  for (const case_t& c : cases) EXPECT_EQ(ZORV_WrapDialogText(c.margin, c.text), c.wrapped) << c.text;
}

// The page writes its text at (39, 17) of the menu layer in the dialog font,
// and lays the M_DIALOG picture translucent over the frame at (20, 10).
TEST_F(Dialog, ThePageDrawsTheTextOverTheBackdrop) {
  for (bool backdrop : {false, true}) {
    std::vector<std::pair<std::string, std::string>> lumps = {{"HELLO", "b"}};
    if (backdrop) {
      const auto pic = screentest::SolidPicture(280, 180, 0, 0, [](int, int) { return uint8_t(200); });
      lumps.push_back({"M_DIALOG", std::string(pic.begin(), pic.end())});
    }
    LoadWad(lumps);
    shademenubackground = 0;
    Dlg("HELLO");
    std::memset(screens.s(0), 40, 320 * 200);
    M_DrawMenuLayer();
    const uint8_t* layer = screens.s(3);
    EXPECT_EQ(hudtest::FirstInk(layer, 16), -1);
    EXPECT_EQ(hudtest::FirstInk(layer, 17), 39);
    EXPECT_EQ(hudtest::LastInk(layer, 17), 39 + 4);
    EXPECT_EQ(layer[17 * 320 + 39], 'B');
    const uint8_t* frame = screens.s(0);
    EXPECT_EQ(frame[5 * 320 + 10], 40);  // outside the picture
    if (backdrop)
      EXPECT_NE(frame[150 * 320 + 25], 40);
    else
      EXPECT_EQ(frame[150 * 320 + 25], 40);
    W_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    list.Clear();
    wadloaded = false;
    menuShown = false;
  }
}

}  // namespace
