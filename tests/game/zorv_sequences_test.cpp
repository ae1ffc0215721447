// The game's own screens around play: briefing, intermission, finale,
// intro and the end text screen, on lumps and animation files built in
// code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/i_system.h"
#include "Base/d_pelkor_streams.h"
#include "game/d_loop.h"
#include "game/d_net.h"
#include "game/e_enhekt.h"
#include "game/flc_lib.h"
#include "game/g_game.h"
#include "game/zorv_briefing.h"
#include "game/zorv_finale.h"
#include "game/zorv_intermission.h"
#include "game/zorv_intro.h"
#include "Base/m_defaults.h"
#include "resources/r_2dservices.h"
#include "resources/v_palette.h"
#include "resources/screens_fixture.h"
#include "resources/w_wad.h"
#include "resources/zorv_files.h"
#include "support/animations.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

using testsupport::Picture;

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  // The search goes on one character after each hit, so overlapping occurrences count too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

event_t Key(evtype_t type, int32_t key = 'a') {
  event_t e;
  e.type = type;
  e.data1 = key;
  return e;
}

// A 320 x 200 picture lump of one colour.
std::string SolidPatch(uint8_t colour) {
  return testsupport::Bytes()
      .append(screentest::SolidPicture(320, 200, 0, 0, [colour](int, int) { return colour; }))
      .text();
}

// A WAD of the given lumps (and a palette), the game's data folder a temp
// folder for the animation files, the screens at 320 x 200.
class Sequences : public ::testing::Test {
 protected:
  // Any earlier WAD is dropped first, so a test can call this several times with different lumps.
  void Load(const testsupport::LumpList& lumps) {
    Unload();
    testsupport::WadBuilder w;
    const std::vector<uint8_t> pal = screentest::TestPalette();
    w.lump("PLAYPAL", std::string(pal.begin(), pal.end()));
    for (const auto& [name, bytes] : lumps) w.lump(name, bytes);
    list.Add(w.save(dir, "screens.wad"));
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
    // Set only after the lumps were read: if the assertion above fails, Unload leaves out
    // W_ShutDown but still deletes the streams.
    loaded = true;
  }
  void Unload() {
    // The lump system goes down while its streams still exist; the fixture then deletes the
    // streams itself before clearing the list.
    if (loaded) W_ShutDown();
    loaded = false;
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    list.Clear();
  }
  // An animation file in the data folder: `frames` pictures, each one solid
  // colour (frame k colour 10 + k).
  void WriteAnm(const std::string& name, int frames) {
    std::vector<Picture> pics;
    for (int k = 0; k < frames; k++) pics.push_back(Picture(testsupport::ANIM_PIXELS, uint8_t(10 + k)));
    dir.write(name, testsupport::AnmFromPictures(testsupport::Palette(256, 0), pics).data);
  }
  void WriteFlc(const std::string& name, int frames) {
    std::vector<Picture> pics;
    for (int k = 0; k < frames; k++) pics.push_back(Picture(testsupport::ANIM_PIXELS, uint8_t(10 + k)));
    testsupport::Palette pal(256);
    // Entry i is i * 0x010203, so a test can work out the 32-bit pixel of a frame: colour 10
    // becomes 0x0A141E.
    for (int i = 0; i < 256; i++) pal[size_t(i)] = uint32_t(i) * 0x010203u & 0xFFFFFF;
    dir.write(name, testsupport::FlcFromPictures(pal, pics).data);
  }
  // Episode and map come in counted from 1 and are stored counted from 0, so Stats(1, 1) has epsd
  // 0, last 0 and next 1. The player has 3 of 4 kills and a time of 65 seconds at 35 tics each.
  levelstats_t Stats(int episode, int map) {
    levelstats_t s;
    s.epsd = episode - 1;
    s.last = map - 1;
    s.next = map;
    s.maxkills = 4;
    s.plyr[0].skills = 3;
    s.plyr[0].stime = 65 * 35;
    return s;
  }
  // The screens under test work on globals, so each one they read or change gets a known value
  // here, and animation files are looked up in the temporary folder.
  void SetUp() override {
    zorvdatafolder = dir.path();
    gametic = 0;
    gamestate = gs_none;
    gameaction = ga_nothing;
    gameepisode = 1;
    gamemap = 1;
    advancedemo = false;
    videomode32 = false;
    // Full-screen pictures fill the 320 x 200 frame, no 4:3 band.
    intermissionstretch = false;
    playpallump = -2;
  }
  // The screens shut down before Unload takes their lumps away. The globals are then set again, so
  // that a test which stopped halfway leaves nothing behind for the next.
  void TearDown() override {
    ZORV_ShutDownBriefing();
    ZORV_ShutDownIntermission();
    ZORV_ShutDownFinale();
    E_ShutDown();
    Unload();
    zorvdatafolder.clear();
    gametic = 0;
    gamestate = gs_none;
    gameaction = ga_nothing;
    advancedemo = false;
    videomode32 = false;
    intermissionstretch = true;
    playpallump = -2;
  }
  testsupport::TempDir dir;
  TKStringList list;
  bool loaded = false;
  // The frame is 32-bit, since the briefing, finale and intro tests read their pixels from
  // scr.frame; the intermission tests read the 8-bit screens[5] instead.
  screentest::Screens scr{320, 200, true};
  PrintCapture capture;
};

// --- briefing ------------------------------------------------------------------

TEST_F(Sequences, BriefingPicturesOnlyInEpisodeOne) {
  // The digit after the A is the map and the last two number the picture. Gaps do not end the
  // search: A200, A201 and A299 make three pictures for map 2.
  Load({{"A200", SolidPatch(3)}, {"A201", SolidPatch(4)}, {"A299", SolidPatch(5)}, {"A300", SolidPatch(6)}});
  struct briefcase_t {
    int episode, map, pictures;
    gamestate_t state;
  };
  // Episode 2 gets no pictures although the A2 lumps are there, and map 1 has no lumps at all. In
  // both cases ZORV_StartBriefing itself goes on to the level.
  for (const briefcase_t& c : {briefcase_t{1, 2, 3, gs_briefing}, briefcase_t{2, 2, 0, gs_level},
                               briefcase_t{1, 1, 0, gs_level}, briefcase_t{1, 3, 1, gs_briefing}}) {
    SCOPED_TRACE(std::to_string(c.episode) + "," + std::to_string(c.map));
    gameepisode = c.episode;
    gamemap = c.map;
    // Set again for each case, because a case without pictures has just moved the state to
    // gs_level.
    gamestate = gs_briefing;
    ZORV_StartBriefing();
    EXPECT_EQ(ZORV_BriefingPictureCount(), c.pictures);
    EXPECT_EQ(gamestate, c.state);
  }
  // The first picture is what the drawer shows.
  gameepisode = 1;
  gamemap = 2;
  gamestate = gs_briefing;
  ZORV_StartBriefing();
  // Makes the drawer write the 32-bit frame, where the colour 3 of A200 appears as palette entry
  // 3.
  videomode32 = true;
  ZORV_BriefingDrawer();
  EXPECT_EQ(scr.frame[0] & 0xFFFFFF, basepalette32[3] & 0xFFFFFF);
}

TEST_F(Sequences, BriefingKeysPageOnAndAHeldKeyRepeatsAfter35TicsThenEvery4) {
  testsupport::LumpList lumps;
  for (int k = 0; k < 8; k++) lumps.push_back({"A10" + std::to_string(k), SolidPatch(uint8_t(3 + k))});
  Load(lumps);
  gamestate = gs_briefing;
  ZORV_StartBriefing();
  ASSERT_EQ(ZORV_BriefingPictureCount(), 8);
  // The press turns the first page at once and also starts the hold that the loop below measures.
  EXPECT_TRUE(ZORV_BriefingResponder(Key(ev_keydown)));
  EXPECT_EQ(ZORV_BriefingPictureCount(), 7);
  // Held: the pages turn at tics 35, 39 and 43.
  std::vector<int> turns;
  // Three repeats bring the count from 7 to 4. The loop stops at tic 44, before the next repeat
  // would be due at 47.
  for (int t = 1; t <= 44; t++) {
    const int before = ZORV_BriefingPictureCount();
    ZORV_BriefingTicker();
    if (ZORV_BriefingPictureCount() != before) turns.push_back(t);
  }
  EXPECT_EQ(turns, (std::vector<int>{35, 39, 43}));
  // The release ends the repeat although the responder reports the event as not used.
  EXPECT_FALSE(ZORV_BriefingResponder(Key(ev_keyup)));
  EXPECT_FALSE(ZORV_BriefingResponder(Key(ev_mouse)));
  // 60 tics are longer than the first delay of 35, so a key still taken as held would turn a page
  // here.
  for (int t = 0; t < 60; t++) ZORV_BriefingTicker();
  EXPECT_EQ(ZORV_BriefingPictureCount(), 4) << "released, nothing repeats";
  // Presses without a release between them each turn one page; the fourth takes the last picture
  // away and starts the level.
  for (int k = 0; k < 4; k++) ZORV_BriefingResponder(Key(ev_keydown));
  EXPECT_EQ(gamestate, gs_level);
}

// --- intermission --------------------------------------------------------------

TEST(IntermissionText, TimesAndRows) {
  struct timecase_t {
    int32_t tics;
    const char* text;
  };
  // A second has 35 tics and an hour 126000. 3599 * 35 + 34 is one tic short of the hour and still
  // reads 59:59, because a started second is dropped; the hours appear only from 1:00:00 on.
  for (const timecase_t& c : {timecase_t{3725 * 35, "1:02:05"}, timecase_t{65 * 35, "1:05"}, timecase_t{0, "0:00"},
                              timecase_t{3599 * 35 + 34, "59:59"}, timecase_t{126000, "1:00:00"},
                              timecase_t{10 * 126000 + 35 * 61, "10:01:01"}})
    EXPECT_EQ(ZORV_IntermissionTimeText(c.tics), c.text) << c.tics;
  levelstats_t s;
  s.partime = 90 * 35;
  // The rows must follow pnum: the values are put in player 1, and player 0 is left as
  // constructed.
  s.pnum = 1;
  s.plyr[1].stime = 35 * 5;
  s.plyr[1].skills = 1;
  s.plyr[1].ssecret = 2;
  s.maxsecret = 3;
  EXPECT_EQ(ZORV_IntermissionRowText(s, 1), "0:05");
  EXPECT_EQ(ZORV_IntermissionRowText(s, 2), "1:30");
  // maxkills has not been set yet, and the row must show a word where a percentage would divide by
  // it.
  EXPECT_EQ(ZORV_IntermissionRowText(s, 3), "None") << "a level without monsters";
  EXPECT_EQ(ZORV_IntermissionRowText(s, 4), "2/3");
  s.maxkills = 3;
  // 1 of 3 kills is 33.3 percent, shown without the fraction.
  EXPECT_EQ(ZORV_IntermissionRowText(s, 3), "33%");
}

TEST_F(Sequences, IntermissionStagesShowTheRowsOneByOne) {
  // Two pictures for map 1 make up stage 0. The colour in screens[5] tells what was drawn: 3 for
  // the first picture, 10 for the first frame of an animation.
  Load({{"B100", SolidPatch(3)}, {"B101", SolidPatch(4)}});
  for (const char* f : {"PASS1.ANM", "PASS2.ANM", "PASS3.ANM", "PASS4.ANM"}) WriteAnm(f, 3);
  gamestate = gs_intermission;
  ZORV_StartIntermission(Stats(1, 1));
  EXPECT_EQ(ZORV_IntermissionStage(), 0);
  ZORV_IntermissionDrawer();
  EXPECT_EQ(screens[5].data[0], 3);
  EXPECT_TRUE(ZORV_IntermissionResponder(Key(ev_keydown)));
  EXPECT_EQ(ZORV_IntermissionStage(), 0) << "one picture is left";
  EXPECT_FALSE(ZORV_IntermissionResponder(Key(ev_keyup)));
  ZORV_IntermissionResponder(Key(ev_keydown));
  ASSERT_EQ(ZORV_IntermissionStage(), 1);
  EXPECT_EQ(ZORV_IntermissionEndTic(), 2) << "one tic a frame times frame count - 1";
  // Stage 1: the time row appears once the animation has reached its end.
  ZORV_IntermissionDrawer();
  EXPECT_EQ(ZORV_IntermissionRowsShown(), 0);
  EXPECT_EQ(screens[5].data[0], 10);
  // Three tics go one past the end tic 2, so the animation is over when the drawer looks again.
  for (int t = 0; t < 3; t++) ZORV_IntermissionTicker();
  ZORV_IntermissionDrawer();
  EXPECT_EQ(ZORV_IntermissionRowsShown(), 1);
  // A key press moves on before the next row appears; it shows at once in
  // the stage after.
  ZORV_IntermissionResponder(Key(ev_keydown));
  // The rows shown change in the drawer, so it has to run after a key press before they are
  // counted.
  ZORV_IntermissionDrawer();
  EXPECT_EQ(ZORV_IntermissionStage(), 2);
  EXPECT_EQ(ZORV_IntermissionRowsShown(), 1);
  // Pressed before the animation of stage 2 has ended, so row 2 is still owed and the next draw
  // makes up for it.
  ZORV_IntermissionResponder(Key(ev_keydown));
  ZORV_IntermissionDrawer();
  EXPECT_EQ(ZORV_IntermissionRowsShown(), 2) << "row 2 showed at once, row 3 waits for its animation";
  // Released so that the tics below count for the animation alone and not for a held key.
  ZORV_IntermissionResponder(Key(ev_keyup));
  for (int t = 0; t < 3; t++) ZORV_IntermissionTicker();
  ZORV_IntermissionDrawer();
  EXPECT_EQ(ZORV_IntermissionRowsShown(), 3);
  EXPECT_EQ(gameaction, ga_nothing);
}

TEST_F(Sequences, WithoutPicturesAndPass1TheIntermissionStartsInStage2WithTheTimeRow) {
  Load({});
  for (const char* f : {"PASS2.ANM", "PASS3.ANM", "PASS4.ANM"}) WriteAnm(f, 3);
  gamestate = gs_intermission;
  ZORV_StartIntermission(Stats(1, 1));
  // Stage 0 has no pictures and stage 1 no file, so the start call passes over both. The time row
  // that stage 1 would have brought is there at the first draw.
  EXPECT_EQ(ZORV_IntermissionStage(), 2);
  ZORV_IntermissionDrawer();
  EXPECT_EQ(ZORV_IntermissionRowsShown(), 1);
}

TEST_F(Sequences, ChapterAnimationsByMap) {
  Load({});
  for (const char* f : {"PASS1.ANM", "PASS2.ANM", "PASS3.ANM", "PASS4.ANM", "CHAP2.ANM", "TIME.ANM"}) WriteAnm(f, 4);
  struct chaptercase_t {
    int episode, map;
    const char* animation;  // of stage 5; null: stage 5 is passed over
    bool byitself;
  };
  const chaptercase_t cases[] = {
      {1, 1, "CHAP2.ANM", false},
      {1, 4, "TIME.ANM", true},
      {1, 7, "", false},      // nothing loaded: the last screen stays until a key
      {1, 2, nullptr, false},  // CHAP3.ANM missing: the stage is skipped
      {2, 1, nullptr, false},  // outside episode 1 the next stage follows at once
  };
  for (const chaptercase_t& c : cases) {
    SCOPED_TRACE(std::to_string(c.episode) + "," + std::to_string(c.map));
    // The case before ended with ga_worlddone, which would hide a missing or an early end in this
    // one.
    gameaction = ga_nothing;
    gamestate = gs_intermission;
    ZORV_StartIntermission(Stats(c.episode, c.map));
    // There are no B lumps, so the intermission starts in stage 1 and four presses lead through
    // the four PASS animations. If stage 5 is passed over, the fourth press already ends the
    // intermission.
    for (int k = 0; k < 4; k++) ZORV_IntermissionResponder(Key(ev_keydown));
    if (!c.animation) {
      EXPECT_EQ(ZORV_IntermissionStage(), WI_STAGEDONE);
      EXPECT_EQ(gameaction, ga_worlddone);
      continue;
    }
    ASSERT_EQ(ZORV_IntermissionStage(), WI_STAGECHAPTER);
    // Only the file name is compared, since the animation lies in a temporary folder; an empty
    // name means that nothing was loaded.
    EXPECT_EQ(GetFileName(ZORV_IntermissionAnimation()), c.animation);
    // Without the release, the key repeat due after 35 tics would fall into the 40 below and could
    // end the stage in place of the animation.
    ZORV_IntermissionResponder(Key(ev_keyup));
    // 40 tics are far more than 4 frames need, so a stage that is still there afterwards is
    // waiting for a key.
    for (int t = 0; t < 40; t++) {
      ZORV_IntermissionTicker();
      ZORV_IntermissionDrawer();
    }
    EXPECT_EQ(ZORV_IntermissionStage(), c.byitself ? WI_STAGEDONE : WI_STAGECHAPTER);
    EXPECT_EQ(gameaction, c.byitself ? ga_worlddone : ga_nothing);
    // Ends the stages that wait; for TIME.ANM the action is already set and must stay as it is.
    ZORV_IntermissionResponder(Key(ev_keydown));
    EXPECT_EQ(gameaction, ga_worlddone);
  }
}

TEST_F(Sequences, AHeldKeyTurnsIntermissionPicturesAfter35TicsThenEvery4) {
  testsupport::LumpList lumps;
  for (int k = 0; k < 6; k++) lumps.push_back({"B10" + std::to_string(k), SolidPatch(uint8_t(3 + k))});
  Load(lumps);
  gamestate = gs_intermission;
  ZORV_StartIntermission(Stats(1, 1));
  ZORV_IntermissionResponder(Key(ev_keydown));
  std::vector<int> turns;
  // Picture k has colour 3 + k and is on top while 6 - k are left, so the number left is 9 minus
  // the colour. After the first press colour 4 is drawn, which gives 5.
  int stage0left = 5;
  for (int t = 1; t <= 44; t++) {
    ZORV_IntermissionTicker();
    ZORV_IntermissionDrawer();
    // Pictures left: read back from the colour drawn.
    const int left = 9 - screens[5].data[0];
    if (left != stage0left) turns.push_back(t);
    stage0left = left;
  }
  EXPECT_EQ(turns, (std::vector<int>{35, 39, 43}));
}

// --- finale --------------------------------------------------------------------

TEST_F(Sequences, FinalePicturesThenTheEndAnimationHeldUntilAKey) {
  Load({{"B300", SolidPatch(3)}, {"B301", SolidPatch(4)}});
  WriteFlc("ENDOVER.FLC", 5);
  // Done after the files are in place and before ZORV_StartFinale.
  ZORV_InitFinale();
  gamemap = 3;
  ZORV_StartFinale();
  EXPECT_EQ(gamestate, gs_finale);
  EXPECT_EQ(ZORV_FinaleStep(), FINALE_PICTURES);
  EXPECT_EQ(ZORV_FinalePictureCount(), 2);
  EXPECT_FALSE(ZORV_FinaleResponder(Key(ev_keyup)));
  EXPECT_TRUE(ZORV_FinaleResponder(Key(ev_keydown)));
  EXPECT_EQ(ZORV_FinalePictureCount(), 1);
  // On for this one drawing only. It is off again before the animation starts, so the checks below
  // show that the finale turns 32-bit colour on itself and later goes back to the mode it found.
  videomode32 = true;
  ZORV_FinaleDrawer();
  videomode32 = false;
  EXPECT_EQ(scr.frame[0] & 0xFFFFFF, basepalette32[4] & 0xFFFFFF);
  // The animation starts at this tic. The ticker loop brings gametic to 110; it is then put back
  // to 105, 5 tics after the start, and on to 111, the first tic at which a key counts.
  gametic = 100;
  EXPECT_TRUE(ZORV_FinaleResponder(Key(ev_keydown)));
  ASSERT_EQ(ZORV_FinaleStep(), FINALE_ANIMATION);
  EXPECT_TRUE(videomode32) << "the animation runs in 32-bit colour";
  // The animation plays to its last frame (count - 1) and holds there.
  for (int t = 0; t < 10; t++, gametic++) ZORV_FinaleTicker();
  EXPECT_EQ(ZORV_FinalePlayer()->framecounter, 4);
  newtic = true;
  ZORV_FinaleDrawer();
  // Frames count from 1 and pictures from 0, so frame 4 is picture 3 with colour 10 + 3.
  EXPECT_EQ(scr.frame[0], (uint32_t(13) * 0x010203u) & 0xFFFFFF) << "frame 4 is colour 13";
  // Keys within 10 tics of the animation's start are eaten and ignored.
  gametic = 105;
  EXPECT_TRUE(ZORV_FinaleResponder(Key(ev_keydown)));
  EXPECT_TRUE(ZORV_FinaleResponder(Key(ev_keyup)));
  EXPECT_EQ(ZORV_FinaleStep(), FINALE_ANIMATION);
  gametic = 111;
  EXPECT_TRUE(ZORV_FinaleResponder(Key(ev_keydown)));
  EXPECT_EQ(ZORV_FinaleStep(), FINALE_DONE);
  EXPECT_FALSE(videomode32) << "the colour mode is restored";
  EXPECT_TRUE(advancedemo) << "the title loop restarts";
  // Once the finale is done it no longer takes keys, so they are free for others.
  EXPECT_FALSE(ZORV_FinaleResponder(Key(ev_keydown)));
}

TEST_F(Sequences, OutsideEpisodeOneOrWithoutEndAnimationTheFinaleStartsWithAnEmptyAnimation) {
  Load({{"B300", SolidPatch(3)}});
  ZORV_InitFinale();
  // B300 exists for map 3, but outside episode 1 the pictures are left out.
  gameepisode = 2;
  gamemap = 3;
  ZORV_StartFinale();
  EXPECT_EQ(ZORV_FinaleStep(), FINALE_ANIMATION);
  EXPECT_NE(capture.take().find("TFLIFile.SetFliFile(): Can not open file \"ENDOVER.FLC\""), std::string::npos);
  // The player exists even though its file could not be opened; with a frame count of 0 the ticker
  // must still run without trouble.
  EXPECT_EQ(ZORV_FinalePlayer()->framecount, 0);
  for (int t = 0; t < 5; t++, gametic++) ZORV_FinaleTicker();
  // 5 tics in the loop and 20 here put the key past the 10 tics in which it would be ignored.
  gametic += 20;
  ZORV_FinaleResponder(Key(ev_keydown));
  EXPECT_EQ(ZORV_FinaleStep(), FINALE_DONE);
}

// --- intro ---------------------------------------------------------------------

TEST_F(Sequences, TheIntroPlaysItsFilesAtHalfRateAndKeysSkipAfter10Tics) {
  WriteFlc("LOGO.FLC", 6);
  WriteFlc("ZORV.FLC", 4);
  WriteFlc("TIME.FLC", 30);
  // Frame 1 stands from the start, before any tic.
  ZORV_StartIntro();
  EXPECT_EQ(gamestate, gs_intro);
  EXPECT_TRUE(videomode32);
  EXPECT_EQ(ZORV_IntroFrame(), 1);
  // Frames 1 .. 5 of the first file, one every second tic; frame 6 (the
  // count) is never shown.
  std::vector<int> frames;
  while (ZORV_IntroFileIndex() == 0) {
    gametic++;
    ZORV_IntroTicker();
    // Recorded only while the first file plays; the tic that ends it already shows frame 1 of the
    // second. The frame moves on at the odd tics 1, 3, 5 and 7, and tic 9 would reach frame 6, so
    // the file ends there.
    if (ZORV_IntroFileIndex() == 0) frames.push_back(ZORV_IntroFrame());
  }
  EXPECT_EQ(frames, (std::vector<int>{2, 2, 3, 3, 4, 4, 5, 5}));
  EXPECT_EQ(gametic, 9) << "the file ends on the odd tic after its last frame";
  // Colour 10 is the first frame of the second file, which has started by now.
  ZORV_IntroDrawer();
  EXPECT_EQ(scr.frame[0], (uint32_t(10) * 0x010203u) & 0xFFFFFF);
  // The third file: a key in its first 10 tics is eaten and does nothing.
  while (ZORV_IntroFileIndex() == 1) {
    gametic++;
    ZORV_IntroTicker();
  }
  // The wait is measured from the tic at which this file began, not from the start of the intro.
  // No ticker runs in between, so the responder has to read gametic itself.
  const int32_t started = gametic;
  gametic = started + 10;
  EXPECT_TRUE(ZORV_IntroResponder(Key(ev_keydown)));
  EXPECT_EQ(ZORV_IntroFileIndex(), 2);
  gametic = started + 11;
  // Past the wait a release is still taken but skips nothing; only a press does.
  EXPECT_TRUE(ZORV_IntroResponder(Key(ev_keyup)));
  EXPECT_EQ(ZORV_IntroFileIndex(), 2);
  EXPECT_TRUE(ZORV_IntroResponder(Key(ev_keydown)));
  EXPECT_TRUE(ZORV_IntroDone());
  EXPECT_FALSE(videomode32);
  EXPECT_TRUE(advancedemo);
}

TEST_F(Sequences, MissingIntroFilesEndOnTheNextOddTic) {
  ZORV_StartIntro();
  std::vector<int> ends;
  for (int t = 1; t <= 6; t++) {
    gametic = t;
    const int32_t before = ZORV_IntroFileIndex();
    ZORV_IntroTicker();
    if (ZORV_IntroFileIndex() != before) ends.push_back(t);
  }
  // A file that cannot be opened has no frames to wait for, so it lasts until the next odd tic and
  // the three of them end at 1, 3 and 5.
  EXPECT_EQ(ends, (std::vector<int>{1, 3, 5}));
  EXPECT_TRUE(ZORV_IntroDone());
  EXPECT_EQ(Occurrences(capture.take(), "TFLIFile.SetFliFile(): Can not open file"), 3);
}

// --- end text screen -----------------------------------------------------------

std::string EndTextLump() {
  // Each cell takes two bytes, the character and then its attribute: the low four bits are the
  // text colour, the next three the background, the top bit blinking. 0x1E is 14 on 1 and 0x8F is
  // 15 on 0, blinking. The other cells stay zero.
  std::string t(ENDTEXT_SIZE, '\0');
  t[0] = 'A';
  t[1] = char(0x1E);        // yellow on blue
  t[2] = 'B';
  t[3] = char(0x80 | 0x0F);  // blinking white on black
  return t;
}

// DOSFONT with glyph 'A' - 1 filled and every other glyph empty.
std::string FontLump() {
  std::string f(DOSFONT_SIZE, '\0');
  // Glyphs lie 16 to a row, 8 x 8 pixels each, in a picture 128 pixels wide, so a row of glyphs
  // takes 1024 bytes. 'A' - 1 = 64 is row 4, column 0 and starts at byte 4096; 'B' - 1 = 65 starts
  // at 4104.
  const int g = 'A' - 1;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) f[size_t((g / 16) * 1024 + y * 128 + (g % 16) * 8 + x)] = 1;
  const int h = 'B' - 1;
  f[size_t((h / 16) * 1024 + (h % 16) * 8)] = 1;  // the top-left pixel of B
  return f;
}

class EndScreen : public Sequences {
 protected:
  void SetUp() override {
    Sequences::SetUp();
    quits = 0;
    // The real routine calls I_Destroy, so a counter takes its place while these tests run. The
    // counter is static so that a lambda without captures can reach it.
    E_QuitRoutine = [] { quits++; };
  }
  void TearDown() override {
    // Puts the real routine back before the shared teardown.
    E_QuitRoutine = [] { I_Destroy(0); };
    Sequences::TearDown();
  }
  static inline int quits = 0;
};

TEST_F(EndScreen, CellsTakeTheirColoursAndBlinkingCellsShow17TicsOf35) {
  Load({{"ENDTEXT", EndTextLump()}, {"DOSFONT", FontLump()}});
  gamestate = gs_endscreen;
  E_Init();
  const uint8_t* c = endscreencolors;
  E_DrawEndScreen();
  // The picture is 640 pixels wide with 8 for each cell, so columns 0, 8 and 16 begin the cells of
  // A, B and the first empty one.
  const uint8_t* pic = E_Picture();
  EXPECT_EQ(pic[0], c[14]) << "the glyph of A in yellow";
  EXPECT_EQ(pic[7 * 640 + 7], c[14]);
  EXPECT_EQ(pic[8], c[15]) << "B's set pixel, the blink phase on";
  EXPECT_EQ(pic[9], c[0]) << "B's clear pixel, background black";
  EXPECT_EQ(pic[16], c[0]) << "an empty cell";
  std::string phases;
  for (int t = 0; t < 70; t++) {
    E_Ticker();
    phases += E_BlinkOn() ? '1' : '0';
  }
  // A cycle of 35 tics has 18 off and 17 on. The first off run is one shorter because E_Init
  // leaves the tic count at 1, not 0. The last of the 70 tics is off again, which the drawing
  // below relies on.
  EXPECT_EQ(phases, std::string(17, '0') + std::string(17, '1') + std::string(18, '0') + std::string(17, '1') + "0");
  E_DrawEndScreen();
  EXPECT_EQ(pic[8], c[0]) << "hidden in the off phase";
  EXPECT_EQ(pic[0], c[14]) << "cells that do not blink stay";
  EXPECT_EQ(quits, 0);
}

TEST_F(EndScreen, AKeyReleaseAfter17TicsQuitsAnd350TicsEndTheProgram) {
  Load({{"ENDTEXT", EndTextLump()}, {"DOSFONT", FontLump()}});
  gamestate = gs_endscreen;
  E_Init();
  for (int t = 0; t < 16; t++) E_Ticker();
  // The count starts at 1, so 16 tics make 17, and a release is still refused there; one more tic
  // makes it 18 and the release quits.
  EXPECT_EQ(endscreentics, 17);
  EXPECT_FALSE(E_Responder(Key(ev_keyup)));
  EXPECT_FALSE(E_Responder(Key(ev_keydown)));
  EXPECT_EQ(quits, 0);
  E_Ticker();
  EXPECT_FALSE(E_Responder(Key(ev_keydown)));
  EXPECT_TRUE(E_Responder(Key(ev_keyup)));
  EXPECT_EQ(quits, 1);
  quits = 0;
  // Starts the tic count again, so the wait for the end by itself is measured from 0 calls.
  E_Init();
  int quitat = 0;
  // The bound of 360 ends the loop even if the quit never comes; quitat would then stay 0 and fail
  // the check.
  for (int t = 1; t <= 360 && !quitat; t++) {
    E_Ticker();
    if (quits) quitat = t;
  }
  EXPECT_EQ(quitat, 350);
}

TEST_F(EndScreen, ShortOrMissingLumpsCountAsMissing) {
  struct lumpcase_t {
    const char* name;
    testsupport::LumpList lumps;
    const char* warning;
  };
  // The short lumps lack exactly one byte, which tests the limits of 16384 and 4000 at their edge.
  const lumpcase_t cases[] = {
      {"no DOSFONT", {{"ENDTEXT", EndTextLump()}}, "E_Init(): Can not find DOSFONT lump"},
      {"short DOSFONT",
       {{"ENDTEXT", EndTextLump()}, {"DOSFONT", FontLump().substr(0, 16383)}},
       "E_Init(): DOSFONT lump has 16383 bytes, 16384 are needed"},
      {"short ENDTEXT",
       {{"ENDTEXT", EndTextLump().substr(0, 3999)}, {"DOSFONT", FontLump()}},
       "E_DrawEndScreen(): ENDTEXT lump has 3999 bytes, 4000 are needed"},
  };
  for (const lumpcase_t& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.lumps);
    gamestate = gs_endscreen;
    E_Init();
    // A font warning comes from E_Init and a text warning only from the drawing, so both run
    // before the captured output is read.
    E_DrawEndScreen();
    EXPECT_NE(capture.take().find(c.warning), std::string::npos);
    const uint8_t* pic = E_Picture();
    // The A cell shows its background (blue for a short font, black when
    // the text itself is missing) in every pixel.
    const uint8_t bg = std::string(c.name) == "short ENDTEXT" ? endscreencolors[0] : endscreencolors[1];
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) ASSERT_EQ(pic[y * 640 + x], bg) << x << "," << y;
    // Shut down in every round, before the next Load takes away the lumps this one used.
    E_ShutDown();
  }
}

}  // namespace
