// The menus of the real program on the sample data set, driven by keys
// queued one a tic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_png.h"
#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void UseSample(const testsupport::TempDir& d) {
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
}

const char* const kArgs = "-nosound -nomusic -nointro -singletics";

// Escape, Enter (New Game), Enter (Episode 1), Enter (the skill the page
// opens on).
TEST(Menus, EscapeAndThreeEntersStartTheFirstMap) {
  testsupport::TempDir d;
  UseSample(d);
  const e2e::programrun_t r = e2e::RunProgramIn(d, kArgs, "ZORV_TEST_EXIT_TIC=40 ZORV_TEST_KEYS=27,13,13,13");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"M_InitMenus: Initializing menus.", "M_Init: Init miscellaneous info.",
                                          "C_Init: Initializing console.", "Loading E1M1"}))
      << r.out;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 40 gamestate gs_level map E1M1 ", 0), 0u) << r.out;
}

// Frames slowed to several tics each: a console command typed a key a tic
// still arrives whole (every press and release is an event of its own).
TEST(Menus, ACommandTypedAtALowFrameRateArrivesWhole) {
  testsupport::TempDir d;
  UseSample(d);
  std::string keys = "126";
  for (char c : std::string("writeln showposition")) keys += "," + std::to_string(int(c));
  keys += ",13";
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-nosound -nomusic -nointro",
                                                "ZORV_TEST_FRAME_DELAY=120 ZORV_TEST_EXIT_TIC=60 ZORV_TEST_KEYS=" + keys);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The console echoes the line typed, then the command prints its text.
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"]WRITELN SHOWPOSITION", "SHOWPOSITION"}, true)) << r.out;
}

// The sample has one episode: choosing episode 2 shows a message instead of
// ending the program, a key closes it, and the episode page still works.
TEST(Menus, AnEpisodeWithoutMapsIsRefusedAndTheMenuStays) {
  testsupport::TempDir d;
  UseSample(d);
  const e2e::programrun_t r =
      e2e::RunProgramIn(d, kArgs, "ZORV_TEST_EXIT_TIC=20 ZORV_TEST_KEYS=27,13,175,13,13,173,13,13");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_FALSE(Has(r.out + r.err, "W_GetNumForName")) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 20 gamestate gs_level map E1M1 ", 0), 0u) << r.out;
}

// In a level F2 opens the save page; Enter on the first slot starts the
// description, Enter after it saves at the next tic. The next run's F3 lists
// the slot: Enter on it loads the game, Enter on the empty slot below does
// nothing.
TEST(Menus, F2SavesATypedNameAndF3ListsIt) {
  testsupport::TempDir d;
  UseSample(d);
  e2e::programrun_t r =
      e2e::RunProgramIn(d, kArgs, "ZORV_TEST_EXIT_TIC=30 ZORV_TEST_KEYS=27,13,13,13,0,0,188,13,97,98,13");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", "game saved.", "gametic 30 gamestate gs_level"})) << r.out;
  const std::string file = testsupport::ReadFileBytes(d.file("DATA/SAVES/ZORV/gamesav0.sav"));
  ASSERT_GT(file.size(), 35u + 16014u);
  EXPECT_EQ(file.substr(0, 4), "E1M1");
  EXPECT_EQ(file.substr(5, 3), std::string("AB\0", 3));

  struct case_t {
    const char* keys;
    const char* state;
  };
  const case_t cases[] = {{"189,13", "gametic 10 gamestate gs_level map E1M1 "},
                          {"189,175,13", "gametic 10 gamestate gs_demoscreen "}};
  for (const case_t& c : cases) {
    r = e2e::RunProgramIn(d, kArgs, std::string("ZORV_TEST_EXIT_TIC=10 ZORV_TEST_KEYS=") + c.keys);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(e2e::ExitLine(r).rfind(c.state, 0), 0u) << c.keys << "\n" << r.out;
  }
}

// Keys of the test seam type as keys typed on the keyboard do: "te" in a
// new slot saves as TE. Typing into that slot again starts from the first
// word of its description with the setting keepsavegamename on (its
// default), so that "te" makes TETE, and from nothing with it off.
TEST(Menus, ANameTypedIntoASlotKeepsItsFirstWordOnlyWithKeepSaveGameName) {
  testsupport::TempDir d;
  UseSample(d);
  const std::string keys = "ZORV_TEST_EXIT_TIC=30 ZORV_TEST_KEYS=27,13,13,13,0,0,188,13,116,101,13";
  const std::string file = d.file("DATA/SAVES/ZORV/gamesav0.sav");
  struct {
    const char* setting;
    const char* name;
  } const runs[] = {{"", "TE\0"}, {"", "TETE\0"}, {"keepsavegamename=0\r\n", "TE\0"}};
  for (const auto& run : runs) {
    d.write("Zorv3D.ini", std::string("[Zorv3D ver 2.06]\r\n[Console]\r\n") + run.setting);
    const e2e::programrun_t r = e2e::RunProgramIn(d, kArgs, keys);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string saved = testsupport::ReadFileBytes(file);
    ASSERT_GT(saved.size(), 19u) << r.out;
    const std::string want(run.name, std::strlen(run.name) + 1);
    EXPECT_EQ(saved.substr(5, want.size()), want) << run.setting;
  }
}

// F10 asks; 'y' quits through the end screen and the orderly shut-down,
// 'n' keeps the program running.
TEST(Menus, F10AsksAndOnlyYesQuits) {
  struct case_t {
    const char* keys;
    bool quits;
    const char* exittic;  // far enough for the end screen's 350 tics
  };
  const case_t cases[] = {{"196,121", true, "1000"}, {"196,110", false, "40"}};
  for (const case_t& c : cases) {
    testsupport::TempDir d;
    UseSample(d);
    const e2e::programrun_t r =
        e2e::RunProgramIn(d, kArgs, std::string("ZORV_TEST_EXIT_TIC=") + c.exittic + " ZORV_TEST_KEYS=" + c.keys);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    if (c.quits) {
      EXPECT_EQ(e2e::ExitLine(r), "") << r.out;
      EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"E_Init: Initializing ENHEKT screen.", "I_Destroy: Game finished.",
                                              "M_SaveDefaults: Saving defaults.", "D_ShutDown: Shut down hekt engine.",
                                              "M_ShutDownMenus: Shut down menus.", "MObj_ShutDown: Shut down mobjs."}))
          << r.out;
    } else {
      EXPECT_FALSE(Has(r.out, "E_Init: Initializing ENHEKT screen.")) << r.out;
      EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 40 gamestate gs_demoscreen", 0), 0u) << r.out;
    }
  }
}

// The layouts from the console command and the command-line switch end up
// in the configuration file.
TEST(Menus, KeyboardLayoutsReachTheConfigurationFile) {
  struct case_t {
    const char* console;  // a line of the start-up command file, or empty
    const char* args;
    const char* up;
    const char* strafeleft;
    const char* jump;
  };
  const case_t cases[] = {
      {"keyboardmode wasd", "", "key_up=119", "key_strafeleft=97", "key_jump=101"},
      {"keyboardmode arrows", "", "key_up=173", "key_strafeleft=44", "key_jump=97"},
      {"", " -keyboardmode ESDF", "key_up=101", "key_strafeleft=115", "key_jump=97"},
  };
  for (const case_t& c : cases) {
    testsupport::TempDir d;
    UseSample(d);
    if (c.console[0]) d.write("Zorv3D.con", std::string(c.console) + "\r\n");
    const e2e::programrun_t r = e2e::RunProgramIn(d, std::string(kArgs) + c.args, "ZORV_TEST_INPUT_EVENT=1");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::string ini = testsupport::ReadFileBytes(d.file("Zorv3D.ini"));
    for (const char* line : {c.up, c.strafeleft, c.jump, "key_am_gobigkey=111"})
      EXPECT_TRUE(Has(ini, std::string(line) + "\r\n") || Has(ini, std::string(line) + "\n")) << c.console << c.args
                                                                                              << " " << line;
  }
}

// The pages whose big captions are centred rows (main, episode, skill, the
// options root and the display root): every caption is a band of text rows
// of its own, with at least one empty pixel row before the next; glyphs and
// shadows of neighbouring rows never touch.
TEST(Menus, CentredCaptionRowsKeepAnEmptyRowBetweenThem) {
  testsupport::TempDir d;
  UseSample(d);
  // Escape (main), Enter (episode), Enter (skill), Escape twice (the menu
  // again), down and Enter (options root), down and Enter (display root),
  // Print Screen on each page.
  std::vector<std::pair<int, int>> keys = {{20, 27}, {22, 217}, {23, 13}, {25, 217}, {26, 13}, {28, 217},
                                           {29, 27}, {30, 27}, {31, 175}, {32, 13}, {34, 217}, {35, 175},
                                           {36, 13}, {38, 217}};
  const e2e::programrun_t r =
      e2e::RunProgramIn(d, "-izvd zorvsample.wad -warp 1 1 -geom 320x200 -singletics -nosound -nomusic",
                        e2e::TestKeysSetting(keys) + " ZORV_TEST_EXIT_TIC=42");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  struct page_t {
    const char* name;
    int captions;
  };
  const page_t pages[] = {{"main", 6}, {"episode", 3}, {"skill", 5}, {"options", 6}, {"display", 5}};
  ASSERT_EQ(shots.size(), std::size(pages)) << r.out;
  for (size_t i = 0; i < shots.size(); i++) {
    const e2e::rgbimage_t img = e2e::ReadScreenshot(shots[i]);
    ASSERT_EQ(img.size(), 64000u) << shots[i];
    // The captions start at row 65, below the title bars; the bands reach
    // as far as the status bar.
    const auto bands = e2e::TextBands(img, 320, 40, 280, 63, 160);
    EXPECT_EQ(int(bands.size()), pages[i].captions) << pages[i].name << ":" << e2e::BandsText(bands);
  }
}

// The key-binding pages at 800 x 600 in a level: each list ends above the
// status bar (row 160 of the 320 x 200 layout), so no row of the list is
// drawn over it.
TEST(Menus, KeyBindingListsEndAboveTheStatusBar) {
  testsupport::TempDir d;
  UseSample(d);
  // Escape, down and Enter (options root), down four times and Enter
  // (Controls), down seven times and Enter (Key bindings), then the right
  // arrow through the ring of pages, Print Screen on each.
  std::vector<std::pair<int, int>> keys = {{20, 27}, {21, 175}, {22, 13}};
  int tic = 23;
  for (int i = 0; i < 4; i++) keys.push_back({tic++, 175});
  keys.push_back({tic++, 13});
  for (int i = 0; i < 7; i++) keys.push_back({tic++, 175});
  keys.push_back({tic++, 13});
  const int pages = 5;
  for (int p = 0; p < pages; p++) {
    keys.push_back({tic + 2, 217});
    keys.push_back({tic + 3, 174});
    tic += 4;
  }
  const e2e::programrun_t r =
      e2e::RunProgramIn(d, "-izvd zorvsample.wad -warp 1 1 -geom 800x600 -singletics -nosound -nomusic",
                        e2e::TestKeysSetting(keys) + " ZORV_TEST_EXIT_TIC=" + std::to_string(tic + 2));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  ASSERT_EQ(int(shots.size()), pages) << r.out;
  // The layout is scaled by a step of 200/600 of a row (16.16, rounded
  // down): the status bar starts at the first screen row showing row 160.
  const int64_t stepy = (int64_t(200) << 16) / 600;
  int statusbar = 0;
  while (((statusbar * stepy) >> 16) < 160) statusbar++;
  for (const std::string& shot : shots) {
    const e2e::rgbimage_t img = e2e::ReadScreenshot(shot, 800, 600);
    ASSERT_EQ(img.size(), 800u * 600u) << shot;
    // The list itself is there, below the sub-title bar...
    EXPECT_GE(e2e::TextBands(img, 800, 60, 740, 240, statusbar).size(), 4u) << shot;
    // ...and nothing of it over the status bar.
    const auto below = e2e::TextBands(img, 800, 0, 800, statusbar, 600);
    EXPECT_TRUE(below.empty()) << shot << ":" << e2e::BandsText(below);
  }
}

}  // namespace
