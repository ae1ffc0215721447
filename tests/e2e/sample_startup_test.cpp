// The real program started on the sample data set the build writes beside
// it, as a user gets it: no data file named, the WAD found in its folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_png.h"
#include "e2e/e2e_run.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SampleStartup, TheSampleWadIsFoundAndItsActorsParseWithoutWarnings) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  d.write("dump.con", "DEH_SaveActordef defs\r\nDEH_SaveWeapondef weapons\r\n");
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-nosound -nomusic -nointro -con dump.con", "ZORV_TEST_INPUT_EVENT=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"D_AddZorvZvd(): Playing zorvsample.wad from the program's folder (no "
                                          "data file ZORV.ZVD).",
                                          " adding zorvsample.wad", "SC_ParseActordefLumps: Parsing ACTORDEF lumps.",
                                          "Info_CheckStates: Check states tables",
                                          "T_Init: Initializing texture manager.", "R_Init: Init Rendering Engine."}))
      << r.out;
  // The documented start without the game's own data file warns of nothing:
  // the start-up says which file it plays.
  for (const std::string& l : r.lines) EXPECT_NE(l.rfind("I_Warning", 0), 0u) << l;
  EXPECT_EQ(r.out.find("Loading unspecified wad file"), std::string::npos) << r.out;
  // The sample brings its own game definitions.
  EXPECT_FALSE(Has(r.out, "GAMEDEF lump not found")) << r.out;
  EXPECT_FALSE(Has(r.out, "SC_ActordefToDEH()")) << r.out;

  // The types the maps place exist with their editor numbers, the pistol
  // with its states.
  const std::string defs = testsupport::ReadFileBytes(d.file("defs.txt"));
  for (const char* header : {"ACTOR \"SAMPLEDRONE\" 3004", "ACTOR \"SAMPLECRAWLER\" 3001", "ACTOR \"SAMPLECLIP\" 2007",
                             "ACTOR \"SAMPLEMEDKIT\" 2011", "ACTOR \"SAMPLEBLUECARD\" 5", "ACTOR \"SAMPLESUIT\" 2025",
                             "ACTOR \"SAMPLEPISTOLPICKUP\" 5010", "ACTOR \"TELEPORT EXIT\" 14"})
    EXPECT_TRUE(Has(defs, header)) << header;
  EXPECT_TRUE(Has(defs, "      DRON F 8 POSATTACK BRIGHT\r\n")) << defs;
  const std::string weapons = testsupport::ReadFileBytes(d.file("weapons.txt"));
  EXPECT_TRUE(Has(weapons, "WEAPON WP_PISTOL\r\n{\r\n  Ammo AM_BULLET\r\n")) << weapons;
  EXPECT_TRUE(Has(weapons, "      PISG B 6 FIREPISTOL\r\n")) << weapons;
}

// The start run.sh makes: the sample named as the game's data file, E1M1.
// Nothing is missing, so not one warning or error line is printed.
TEST(SampleStartup, TheDefaultStartPrintsNoWarningAtAll) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  const e2e::programrun_t r = e2e::RunProgramIn(d, "-izvd zorvsample.wad -warp 1 1", "ZORV_TEST_EXIT_TIC=5");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {" adding Zorv3D.pk3", "Loading E1M1"})) << r.out;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 5 gamestate gs_level map E1M1 ", 0), 0u) << r.out;
  for (const std::string& l : r.lines) EXPECT_FALSE(Has(l, "Warning") || Has(l, "I_Error")) << l;
  // The program's error log stays empty.
  EXPECT_EQ(testsupport::ReadFileBytes(d.file("DATA/LOGS/Zorv3D32_stderr.txt")), "");
}

// Every map of the sample loads in both programs without a warning: the
// control sectors that the translation adds to a map with sector effects
// (E1M2) have sides with a texture the sample holds.
TEST(SampleStartup, EveryMapLoadsWithoutAWarningInBothPrograms) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  for (const char* program : {"Zorv3D", "GLZorv3D"})
    for (const char* map : {"1", "2", "3"}) {
      const e2e::programrun_t r =
          e2e::RunProgramIn(d, std::string("-izvd zorvsample.wad -warp 1 ") + map + " -nosound -nomusic",
                            "ZORV_TEST_EXIT_TIC=3", program);
      ASSERT_EQ(r.code, 0) << program << " E1M" << map << "\n" << r.out << r.err;
      EXPECT_TRUE(e2e::LinesInOrder(r.lines, {std::string("Loading E1M") + map})) << program << "\n" << r.out;
      for (const std::string& l : r.lines) EXPECT_FALSE(Has(l, "Warning") || Has(l, "I_Error")) << program << ": " << l;
    }
}

// With the system's sound library as the audio driver on a machine where it
// finds no card (a build machine, a container), the program goes on with its
// silent output and the terminal stays clear: the library's own complaints
// are not written to stderr.
TEST(SampleStartup, TheSystemSoundLibraryWritesNothingOnTheTerminal) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  const e2e::programrun_t r =
      e2e::RunProgramIn(d, "-izvd zorvsample.wad -warp 1 1 -nomusic", "ZORV_TEST_EXIT_TIC=5 SDL_AUDIODRIVER=alsa");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 5 gamestate gs_level map E1M1 ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
}

// Pixels near white (every channel at least 170) inside a rectangle.
int WhitePixels(const e2e::rgbimage_t& frame, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y < y2; y++)
    for (int x = x1; x < x2; x++) {
      const auto& p = frame.at(size_t(y * 320 + x));
      n += p[0] >= 170 && p[1] >= 170 && p[2] >= 170;
    }
  return n;
}

// The start run.sh makes has no game palette file to colour fonts with: the
// sample's own white fonts draw the main menu's rows and the console's text.
TEST(SampleStartup, TheDefaultStartDrawsMenuAndConsoleTextInWhite) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  const std::string args = "-izvd zorvsample.wad -warp 1 1 -geom 320x200 -singletics -nosound -nomusic";
  // Escape opens the menu, Print Screen takes it.
  e2e::programrun_t r =
      e2e::RunProgramIn(d, args, e2e::TestKeysSetting({{20, 27}, {26, 217}}) + " ZORV_TEST_EXIT_TIC=30");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  ASSERT_EQ(shots.size(), 1u) << r.out;
  const e2e::rgbimage_t menu = e2e::ReadScreenshot(shots[0]);
  ASSERT_EQ(menu.size(), 64000u);
  // The rows below the highlighted first one.
  EXPECT_GT(WhitePixels(menu, 90, 76, 230, 155), 400);
  std::filesystem::remove_all(d.file("DATA/SCREENSHOTS"));

  d.write("open.con", "openconsole\r\n");
  r = e2e::RunProgramIn(d, args + " -autoscreenshot -con open.con", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=20");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  shots = e2e::ScreenshotFiles(d);
  ASSERT_FALSE(shots.empty()) << r.out;
  const e2e::rgbimage_t console = e2e::ReadScreenshot(shots.back());
  ASSERT_EQ(console.size(), 64000u);
  EXPECT_GT(WhitePixels(console, 0, 0, 320, 90), 600);
}

// Without switches the intro's films play with their music and the title
// loop follows: no warning at all.
TEST(SampleStartup, APlainStartPlaysTheIntroWithItsMusicAndNoWarning) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  for (const auto& e : std::filesystem::directory_iterator(ZORV_BIN_DIR))
    if (e.path().extension() == ".FLC") std::filesystem::copy_file(e.path(), d.file(e.path().filename().string()));
  const e2e::programrun_t r = e2e::RunProgramIn(d, "", "ZORV_TEST_EXIT_TIC=300");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"I_InitMusic: Initializing music.", "gametic 300 gamestate gs_demoscreen"}))
      << r.out;
  for (const std::string& l : r.lines)
    if (l.rfind("I_Warning", 0) == 0 || l.rfind("I_Error", 0) == 0) {
      ADD_FAILURE() << l;
    }
}

// The engine's pack stands in for what a level lacks: a sector whose flat
// no WAD holds is drawn with the pack's "-NO-FLAT", where without the pack
// the level cannot start.
TEST(SampleStartup, TheEnginePackGivesTheFlatOfUnknownFlatNames) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  testsupport::MapSector s;
  s.floorpic = "NOSUCHFL";
  s.ceilingpic = "ZFLOOR1";
  testsupport::MapBuilder room = testsupport::ConvexRoom(256, s);
  for (testsupport::MapSide& side : room.sides) side.middle = "ZBRICK1";
  room.thing(128, 128, 1);
  testsupport::WadBuilder wad;
  room.addTo(wad, "E1M1");
  wad.save(d, "room.wad");
  const std::string args = "-izvd zorvsample.wad -file room.wad -warp 1 1 -nodraw -nosound -nomusic";
  e2e::programrun_t r = e2e::RunProgramIn(d, args, "ZORV_TEST_EXIT_TIC=5");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 5 gamestate gs_level map E1M1 ", 0), 0u) << r.out;
  EXPECT_FALSE(Has(r.out, "NOSUCHFL")) << r.out;

  std::filesystem::remove(d.file("Zorv3D.pk3"));
  r = e2e::RunProgramIn(d, args, "ZORV_TEST_EXIT_TIC=5");
  EXPECT_NE(r.code, 0) << r.out;
  EXPECT_TRUE(Has(r.out + r.err, "R_FlatNumForName(): NOSUCHFL not found!")) << r.out << r.err;
}

// The documented -warp example plays on the sample; a map the sample lacks,
// asked for by -warp or by the console's start, is a warning that names it:
// the start goes on to the title loop, the console leaves the level as it is.
TEST(SampleStartup, AMapTheDataLacksIsAWarningNamingIt) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  const std::string quiet = " -singletics -nodraw -nosound -nomusic";
  e2e::programrun_t r = e2e::RunProgramIn(d, "-skill 4 -warp 1 3" + quiet, "ZORV_TEST_EXIT_TIC=5");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 5 gamestate gs_level map E1M3 ", 0), 0u) << r.out;

  r = e2e::RunProgramIn(d, "-skill 4 -warp 2 5" + quiet, "ZORV_TEST_EXIT_TIC=5");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"I_Warning: G_StartNewGame(): Map E2M5 is not in the loaded data."}))
      << r.out;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 5 gamestate gs_demoscreen ", 0), 0u) << r.out;
  EXPECT_FALSE(Has(r.out + r.err, "I_Error")) << r.out << r.err;

  d.write("go.con", "start 2 1\r\n");
  r = e2e::RunProgramIn(d, "-warp 1 1 -con go.con" + quiet, "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=10");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(
      r.lines, {"I_Warning: G_CmdNewGame(): Can not load map E2M1: it is not in the loaded data."}))
      << r.out;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 10 gamestate gs_level map E1M1 ", 0), 0u) << r.out;
}

// The three maps play: the first from -warp, the others started from the
// console, and the exit of the last one ends the episode.
TEST(SampleStartup, EveryMapLoadsAndPlaysAndTheLastEndsTheEpisode) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  const std::string args = "-warp 1 1 -singletics -nodraw -nosound -nomusic";
  e2e::programrun_t r = e2e::RunProgramIn(d, args, "ZORV_TEST_EXIT_TIC=70");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"P_Init: Init Playloop state.", "Loading E1M1", "gametic 70"})) << r.out;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 70 gamestate gs_level map E1M1 ", 0), 0u) << r.out;
  for (const std::string& l : r.lines) {
    if (l.rfind("I_Warning", 0) == 0 || l.rfind("I_Error", 0) == 0) {
      ADD_FAILURE() << l;
    }
  }

  for (const char* map : {"E1M2", "E1M3"}) {
    d.write("go.con", std::string("start ") + map + "\r\n");
    r = e2e::RunProgramIn(d, args + " -con go.con", "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=35");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", std::string("Loading ") + map})) << r.out;
    // E1M2 has its briefing pictures, which wait for a key.
    const std::string state = std::string(map) == "E1M2" ? "gs_briefing" : "gs_level";
    EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 35 gamestate " + state + " map " + map + " ", 0), 0u) << r.out;
    for (const std::string& l : r.lines) {
      if (l.rfind("I_Warning", 0) == 0) {
        ADD_FAILURE() << map << ": " << l;
      }
    }
  }

  // Leaving E1M1 leads to E1M2 (the intermission has no animations in this
  // folder and ends at once; E1M2 starts with its briefing); there is no
  // E1M4, so leaving E1M3 reaches the finale.
  r = e2e::RunProgramIn(d, args, "ZORV_TEST_EXITLEVEL_TIC=3 ZORV_TEST_EXIT_TIC=6");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 6 gamestate gs_briefing map E1M2 ", 0), 0u) << r.out;
  r = e2e::RunProgramIn(d, "-warp 1 3 -singletics -nodraw -nosound -nomusic",
                        "ZORV_TEST_EXITLEVEL_TIC=3 ZORV_TEST_EXIT_TIC=40");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic 40 gamestate gs_finale map E1M3 ", 0), 0u) << r.out;
}

// A scripted player plays the first map to its end: through the door, the
// stair switch, up the risen stairs to the blue card, back to the lift and
// up to the yard, across the teleporter pad into the far room, through the
// blue door and to the exit switch, the only way to it. Keys then hurry the
// intermission and the briefing on, and the second map plays.
TEST(SampleStartup, AScriptedPlayerWalksTheFirstMapThroughThePadToItsExit) {
  testsupport::TempDir d;
  e2e::UseBuiltSample(d);
  // <tics>:<forward>,<side>,<turn>,<buttons>; a turn of 16384 is a quarter
  // to the left, button 2 uses. The player starts facing south-east.
  const char* const route[] = {
      "1:0,0,-8192,0",  "17:25,0,0,0", "30:0,0,0,0",                  // south, level with the door
      "1:0,0,16384,0",  "14:25,0,0,0", "1:25,0,0,2",  "43:25,0,0,0",  // open it and walk into the hall
      "45:0,0,0,0",     "1:0,0,-16384,0", "18:25,0,0,0", "1:25,0,0,2",  // the stair switch in the niche
      "130:0,0,0,0",    "1:0,0,16384,0", "50:25,0,0,0",                 // up the stairs over the card
      "1:0,0,-32768,0", "34:25,0,0,0", "45:0,0,0,0",                   // back down them
      "1:0,0,-16384,0", "30:25,0,0,0", "1:0,0,-16384,0", "17:25,0,0,0", "50:0,0,0,0",  // to the lift
      "1:0,0,16384,0",  "1:0,0,0,2",   "25:0,0,0,0",  "118:25,0,0,0", "45:0,0,0,0",   // down, on, up
      "1:0,0,-16384,0", "60:25,0,0,0",                                // east over the pad, then south
      "1:25,0,0,2",     "90:25,0,0,0", "1:25,0,0,2"};                 // the blue door; the exit switch
  std::string input;
  int32_t tics = 0;
  for (const char* step : route) {
    input += std::string(input.empty() ? "" : ";") + step;
    tics += std::atoi(step);
  }
  // Enter after every second tic from a few tics after the switch on.
  std::vector<std::pair<int, int>> enter;
  for (int32_t i = 0; i < 12; i++) enter.push_back({tics + 6 + 2 * i, 13});
  const int32_t end = tics + 55;
  const e2e::programrun_t r = e2e::RunProgramIn(
      d, "-iwad zorvsample.wad -warp 1 1 -nomonsters -singletics -nodraw -nosound -nomusic",
      "ZORV_TEST_TICINPUT='" + input + "' " + e2e::TestKeysSetting(enter) + " ZORV_TEST_EXIT_TIC=" + std::to_string(end));
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(r.lines, {"Loading E1M1", "Loading E1M2"})) << r.out;
  EXPECT_EQ(e2e::ExitLine(r).rfind("gametic " + std::to_string(end) + " gamestate gs_level map E1M2 ", 0), 0u) << r.out;
}

}  // namespace
