// What a new player meets first, in the real program on the sample data set:
// a saved game that is not there, the console's help, switches with values
// that can not be used, a saved game that goes on at once, the key that
// ends a recording, the help page's keys, the menus' rows and the detail
// level command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_png.h"
#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// ZORV_TEST_KEYS for keys pressed one a tic from tic `first` on.
std::string KeysFrom(int first, const std::vector<int>& keys) {
  std::vector<std::pair<int, int>> presses;
  for (size_t i = 0; i < keys.size(); i++) presses.push_back({first + int(i), keys[i]});
  return e2e::TestKeysSetting(presses);
}

// The help pages' text is white (keys) and yellow (actions) over a blue
// background as bright as the text in its blue channel.
bool HelpTextPixel(const std::array<uint8_t, 3>& p) { return p[0] >= 150 && p[1] >= 150; }

// The columns of the last word of a line of the help page (rows y1..y2 - 1,
// columns x1..x2 - 1): the text after the last gap of three or more empty
// columns (a space), each column as its pixel mask.
std::vector<std::vector<bool>> LastWord(const e2e::rgbimage_t& img, int x1, int x2, int y1, int y2) {
  std::vector<std::vector<bool>> word;
  int empty = 0;
  for (int x = x1; x < x2; x++) {
    std::vector<bool> column;
    bool any = false;
    for (int y = y1; y < y2; y++) {
      const bool t = HelpTextPixel(img.at(size_t(y) * 320 + size_t(x)));
      column.push_back(t);
      any = any || t;
    }
    if (!any) {
      empty++;
      continue;
    }
    if (empty >= 3) word.clear();
    // The empty columns inside a word belong to it.
    for (; empty > 0 && !word.empty(); empty--) word.push_back(std::vector<bool>(column.size(), false));
    empty = 0;
    word.push_back(column);
  }
  return word;
}

// The last `n` columns of a word.
std::vector<std::vector<bool>> Tail(const std::vector<std::vector<bool>>& word, size_t n) {
  if (word.size() < n) return {};
  return std::vector<std::vector<bool>>(word.end() - std::ptrdiff_t(n), word.end());
}

// The rightmost column with text pixels in rows y1..y2 - 1, -1 for none.
int RightmostText(const e2e::rgbimage_t& img, int y1, int y2) {
  for (int x = 319; x >= 0; x--)
    for (int y = y1; y < y2; y++)
      if (e2e::BrightTextPixel(img.at(size_t(y) * 320 + size_t(x)))) return x;
  return -1;
}

// A start with -loadgame <value> (a shell word) that can load nothing, a
// screenshot taken at tic 6: the run ends in the title loop, and the
// screenshot shows the answer's message box over it, two lines of text in
// the middle of the screen (the message and "press a key"). `r` is the run.
void LoadAtStartAnswersOverTheTitleLoop(const std::string& value, e2e::programrun_t& r) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  r = e2e::RunProgramIn(d, "-nosound -nomusic -geom 320x200 -loadgame " + value,
                        KeysFrom(6, {217}) + " ZORV_TEST_EXIT_TIC=8");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 8 gamestate gs_demoscreen ", 0), 0u) << r.out;
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  ASSERT_EQ(shots.size(), 1u) << r.out;
  const e2e::rgbimage_t img = e2e::ReadScreenshot(shots[0]);
  ASSERT_EQ(img.size(), 64000u);
  const auto bands = e2e::TextBands(img, 320, 20, 300, 70, 130);
  EXPECT_EQ(bands.size(), 2u) << e2e::BandsText(bands);
}

// -loadgame of an empty slot: a warning naming the file as it lies on disk,
// and on the screen a message box over the title loop instead of a black
// window with nothing to do.
TEST(FirstSteps, LoadingAnEmptySlotAtStartSaysSoOverTheTitleLoop) {
  e2e::programrun_t r;
  LoadAtStartAnswersOverTheTitleLoop("7", r);
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"I_Warning: Can not open DATA/SAVES/ZORV/gamesav7.sav"}, true)) << r.out;
  EXPECT_FALSE(Has(r.out, "\\gamesav7.sav")) << r.out;
}

// -loadgame with a value that gives no saved-game name in the save folder
// (the slot's name would leave it): the warning, and the same message box
// over the title loop as for an empty slot.
TEST(FirstSteps, LoadingANameThatLeavesTheSaveFolderAtStartSaysSoOverTheTitleLoop) {
  struct case_t {
    const char* value;  // a shell word
    const char* name;   // the saved-game name the warning gives
  };
  const case_t cases[] = {{".", "gamesav..sav"}, {"/", "gamesav/.sav"}, {"'\\'", "gamesav\\.sav"}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.value);
    e2e::programrun_t r;
    LoadAtStartAnswersOverTheTitleLoop(c.value, r);
    EXPECT_TRUE(e2e::LinesInOrder(
        r.lines,
        {std::string("I_Warning: G_GetSaveFileName(): The saved-game name \"") + c.name + "\" leaves the save folder."},
        true))
        << r.out;
  }
}

// The console's help tells what a player needs and changes nothing;
// homepage says it opens the page and, when no browser can be started (no
// xdg-open on the search path), says so and leaves the display as it was.
TEST(FirstSteps, HelpTellsTheConsoleAndChangesNoSetting) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  // A search path without xdg-open, with the runner's timeout.
  const std::string bin = d.mkdir("bin");
  std::filesystem::create_symlink("/usr/bin/timeout", bin + "/timeout");
  d.write("Zorv3D.con", "help\r\nhomepage\r\n");
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-nosound -nomusic -nointro",
                                                "PATH=" + bin + " ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=10");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(
      r.lines, {"Console commands and settings:", " cmdlist       lists the commands", "Keys: Enter runs the line",
                "README.md, at the top of the", "homepage: opening", " https://", "homepage: no web browser can be"}))
      << r.out;
  const std::string ini = testsupport::ReadFileBytes(d.file("Zorv3D.ini"));
  EXPECT_TRUE(Has(ini, "soft_fullscreen=1\r\n")) << ini;
}

// Each switch whose value can not be used gives one warning that names the
// switch, the value and what is used instead; a plain -turbo (200) none.
TEST(FirstSteps, ASwitchWithABadValueGivesOneWarning) {
  struct case_t {
    const char* args;
    const char* warning;  // "" for none
  };
  const case_t cases[] = {
      {"-skill 9", "I_Warning: D_HektMain(): Switch -skill: \"9\" is outside 1..5, skill 5 is used instead."},
      {"-turbo 999", "I_Warning: D_HektMain(): Switch -turbo: \"999\" is outside 10..200, 200 is used instead."},
      {"-turbo abc", "I_Warning: D_HektMain(): Switch -turbo: \"abc\" is no number 10..200, 200 is used instead."},
      {"-geom abc",
       "I_Warning: D_HektMain(): Switch -geom: \"abc\" is no size <width>x<height>, the switch is ignored."},
      {"-warp 1 x",
       "I_Warning: D_HektMain(): Switch -warp: \"1 x\" is no episode and map number, the switch is ignored."},
      {"-warp",
       "I_Warning: D_HektMain(): Switch -warp without a value is ignored: it needs an episode and a map number."},
      {"-turbo -nosound", ""},
  };
  for (const case_t& c : cases) {
    testsupport::TempDir d;
    e2e::UseBuiltSample(d);
    const e2e::programrun_t r = e2e::RunProgramIn(d, std::string("-nosound -nomusic -nointro ") + c.args);
    ASSERT_EQ(r.code, 0) << c.args << "\n" << r.out << r.err;
    if (c.warning[0]) {
      EXPECT_EQ(Count(r.out, c.warning), 1) << c.args << "\n" << r.out;
      EXPECT_EQ(Count(r.out, "Switch -"), 1) << c.args << "\n" << r.out;
    } else {
      EXPECT_EQ(Count(r.out, "Switch -"), 0) << c.args << "\n" << r.out;
    }
  }
}

// A game saved in E1M2, whose briefing shows when the map starts: loaded
// from the command line (or the console), the game goes on in the level at
// once, where the save left it.
TEST(FirstSteps, ALoadedGameGoesOnWithoutTheBriefing) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  // Saved without the briefing in the way, then loaded with it on.
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nshowbriefingscreen=0\r\n");
  d.write("Zorv3D.con", "save 3 pool\r\n");
  e2e::programrun_t r = e2e::RunProgramIn(d, "-nosound -nomusic -warp 1 2",
                                          "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=10 ZORV_TEST_TIC_CRC=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  ASSERT_TRUE(std::filesystem::exists(d.file("DATA/SAVES/ZORV/gamesav3.sav"))) << r.out;
  std::filesystem::remove(d.file("Zorv3D.con"));
  std::string ini = testsupport::ReadFileBytes(d.file("Zorv3D.ini"));
  const size_t at = ini.find("showbriefingscreen=0");
  ASSERT_NE(at, std::string::npos) << ini;
  ini.replace(at, 20, "showbriefingscreen=1");
  d.write("Zorv3D.ini", ini);
  r = e2e::RunProgramIn(d, "-nosound -nomusic -loadgame 3", "ZORV_TEST_EXIT_TIC=5");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 5 gamestate gs_level map E1M2 ", 0), 0u) << r.out;
}

// A tap of End (pressed and released between two polls, never held at a tic)
// ends the recording and the program, as does one of q with the arrows
// layout; the WASD layout (the default) binds q to crouch, so there only End
// does.
TEST(FirstSteps, ATapOfTheEndKeyEndsARecording) {
  struct case_t {
    const char* layout;
    int key;
    bool ends;
  };
  const case_t cases[] = {{"", 201, true},
                          {"-keyboardmode 1 ", 201, true},
                          {"-keyboardmode 0 ", 'q', true},
                          {"-keyboardmode 1 ", 'q', false}};
  for (const case_t& c : cases) {
    testsupport::TempDir d;
    e2e::UseBuiltSample(d);
    const e2e::programrun_t r = e2e::RunProgramIn(d, std::string(c.layout) + "-nosound -nomusic -record tap -warp 1 1",
                                                  KeysFrom(20, {c.key}) + " ZORV_TEST_EXIT_TIC=120");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "G_CheckDemoStatus(): Demo tap.lmp recorded")) << r.out;
    // Ended by the key, the program stops before the test's last tic.
    EXPECT_EQ(e2e::ExitLine(r).empty(), c.ends) << c.layout << c.key << "\n" << r.out;
  }
}

// The help page's first text page: F2 opens the save page and F3 the load
// page, and so the page says: the words after F2 and F3 are the last four
// letters of F6's QUICKSAVE and F9's QUICKLOAD, in the same font.
TEST(FirstSteps, TheHelpPageNamesF2SaveAndF3Load) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-nosound -nomusic -nointro -geom 320x200",
                                                KeysFrom(20, {187, 0, 217}) + " ZORV_TEST_EXIT_TIC=26");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  ASSERT_EQ(shots.size(), 1u) << r.out;
  const e2e::rgbimage_t img = e2e::ReadScreenshot(shots[0]);
  ASSERT_EQ(img.size(), 64000u);
  // The pairs' rows: F2 and F6 in the right column at rows 48 and 68, F3 and
  // F9 in the left one at rows 58 and 88; the glyphs of a row stand in its
  // rows 2 to 9.
  const auto word = [&](int x1, int x2, int y) { return LastWord(img, x1, x2, y + 1, y + 10); };
  const auto f2 = word(160, 320, 48), f6 = word(160, 320, 68), f3 = word(0, 160, 58), f9 = word(0, 160, 88);
  ASSERT_GT(f2.size(), 8u);
  ASSERT_GT(f3.size(), 8u);
  ASSERT_GT(f6.size(), f2.size());
  ASSERT_GT(f9.size(), f3.size());
  EXPECT_TRUE(f2 == Tail(f6, f2.size())) << "F2 is not labelled SAVE";
  EXPECT_TRUE(f3 == Tail(f9, f3.size())) << "F3 is not labelled LOAD";
}

// The option pages in a level with the status bar (screenblocks 8): the
// root's last row ("SYSTEM") ends above the bar with empty rows between;
// Controls says that no joystick was found (the headless run has none)
// instead of "YES"; System has four rows: "Safe mode", which nothing reads
// here, is left out. On the title page the first row keeps clear of the
// picture's "SAMPLE EPISODE".
TEST(FirstSteps, MenuRowsKeepClearAndShowOnlyWhatActs) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nscreenblocks=8\r\n");
  // Escape, down and Enter (options root), Print Screen; down four times
  // and Enter (Controls), Print Screen; the right arrow (the next page,
  // System), Print Screen.
  const std::vector<std::pair<int, int>> keys = {{20, 27},  {21, 175}, {22, 13}, {25, 217}, {26, 175}, {27, 175},
                                                 {28, 175}, {29, 175}, {30, 13}, {33, 217}, {34, 174}, {37, 217}};
  e2e::programrun_t r = e2e::RunProgramIn(d, "-nosound -nomusic -warp 1 1 -geom 320x200 -singletics",
                                          e2e::TestKeysSetting(keys) + " ZORV_TEST_EXIT_TIC=42");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  ASSERT_EQ(shots.size(), 3u) << r.out;
  const e2e::rgbimage_t root = e2e::ReadScreenshot(shots[0]), controls = e2e::ReadScreenshot(shots[1]),
                        system = e2e::ReadScreenshot(shots[2]);
  ASSERT_EQ(root.size(), 64000u);
  const auto rows = e2e::TextBands(root, 320, 40, 280, 56, 160);
  ASSERT_EQ(rows.size(), 6u) << e2e::BandsText(rows);
  EXPECT_LE(rows.back().second, 158) << e2e::BandsText(rows);
  // Row 4 of Controls ("USE JOYSTICK: ...") reaches well past row 0 ("USE
  // MOUSE: YES"): "NONE FOUND" is seven letters longer than "YES".
  ASSERT_EQ(controls.size(), 64000u);
  EXPECT_GT(RightmostText(controls, 97, 104), RightmostText(controls, 65, 72) + 40);
  // System: four rows of 8 from row 65, the last one the screenshot format.
  ASSERT_EQ(system.size(), 64000u);
  EXPECT_LT(RightmostText(system, 97, 104), 0) << "a fifth row on the System page";
  EXPECT_GT(RightmostText(system, 89, 96), 0);

  // The title page and its main menu.
  for (const std::string& s : shots) std::filesystem::remove(s);
  std::filesystem::remove(d.file("Zorv3D.ini"));
  r = e2e::RunProgramIn(d, "-nosound -nomusic -nointro -geom 320x200 -singletics",
                        KeysFrom(20, {27, 0, 0, 217}) + " ZORV_TEST_EXIT_TIC=26");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  shots = e2e::ScreenshotFiles(d);
  ASSERT_EQ(shots.size(), 1u) << r.out;
  const e2e::rgbimage_t title = e2e::ReadScreenshot(shots[0]);
  ASSERT_EQ(title.size(), 64000u);
  // The six rows, and above them the cyan line under the name (shaded
  // under the menu as the rest of the picture): at least seven rows of sky
  // between the line's last row and the first row's text.
  const auto bands = e2e::TextBands(title, 320, 40, 280, 56, 160);
  ASSERT_EQ(bands.size(), 6u) << e2e::BandsText(bands);
  int line = -1;
  for (int y = 30; y < bands[0].first; y++)
    for (int x = 40; x < 280; x++) {
      const auto& p = title.at(size_t(y) * 320 + size_t(x));
      if (p[0] < 80 && p[1] >= 100 && p[2] >= 100) line = y;
    }
  ASSERT_GT(line, 30) << "no line under the name";
  EXPECT_GE(bands[0].first - (line + 1), 7) << "line ends at " << line << ", rows" << e2e::BandsText(bands);
}

// A detail level that names none is refused with a word, and the level stays.
TEST(FirstSteps, DetailLevelSaysWhyAValueIsRefused) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  d.write("Zorv3D.con", "detaillevel 9\r\ndetaillevel -1\r\ndetaillevel medium\r\n");
  const e2e::programrun_t r =
      e2e::RunProgramIn(d, "-nosound -nomusic -nointro", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=10");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"detaillevel: 9 is no detail level; give LOWEST .. ULTRA or 0..5.",
                                          "Current setting: detailLevel = ", "detaillevel: -1 is no detail level",
                                          "Current setting: detailLevel = ", "Current setting: detailLevel = MEDIUM."}))
      << r.out;
}

// A file named on the command line that is not there is warned of once, with
// the warning prefix: not again by the pack file system and the lump
// directory.
TEST(FirstSteps, AMissingFileGivesOneWarning) {
  const char* const cases[] = {"-izvd zorvsample.wad -iwad /nonexist/x.wad", "-izvd zorvsample.wad /nonexist/x.wad",
                               "-iwad /nonexist/x.wad", "-file /nonexist/x.wad"};
  for (const char* args : cases) {
    testsupport::TempDir d;
    e2e::UseBuiltSample(d);
    const e2e::programrun_t r = e2e::RunProgramIn(d, std::string("-nosound -nomusic -nointro ") + args);
    ASSERT_EQ(r.code, 0) << args << "\n" << r.out << r.err;
    std::vector<std::string> said;
    for (const std::string& l : r.lines)
      if (Has(l, "x.wad") && l.rfind("ZORV3D ", 0) != 0) said.push_back(l);
    ASSERT_EQ(said.size(), 1u) << args << "\n" << r.out;
    EXPECT_EQ(said[0].rfind("I_Warning: ", 0), 0u) << said[0];
  }
}

}  // namespace
