// The automap: its states, keys, scale limits, marks, line colours,
// clipping, bounds and arrows, on levels built in memory at 320 x 200.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "game/am_fixture.h"
#include "actordef/d_strings.h"
#include "game/st_stuff.h"
#include "play/p_hooks.h"
#include "resources/i_resolution.h"
#include "resources/screens_fixture.h"
#include "resources/w_wad.h"
#include "support/packs.h"
#include "support/tempdir.h"

namespace {

// Drives the automap with key events, tics and draw calls, then reads its globals and the 8-bit
// frame to see what happened. SetUp resets the shared state, loads a small wad and makes one
// square room the current level; the tests go on from there through Press, AM_Ticker and
// AM_Drawer, or call a single drawing or colour function directly. Automap coordinates have 4096
// steps to a map unit, the level's own have 65536. TearDown has to close the map before the
// screens and the wad go. Digit pictures are coloured from 240 up, so a mark's number can be told
// from its pixels.
constexpr int kDigitColor = 240;

// The first byte is the length and the text follows it. The cast to uint8_t keeps a length above
// 127 from being taken as negative.
std::string Message(const player_t& p) { return std::string(p.message + 1, uint8_t(p.message[0])); }

class Automap : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", std::string(768, '\0'));
    for (int i = 0; i < 10; i++) {
      // Each digit is one solid colour and its lump name ends in the character code, so digit 3 is
      // SFNTB051 in colour 243.
      const auto pic = screentest::SolidPicture(4, 5, 0, 0, [&](int, int) { return uint8_t(kDigitColor + i); });
      w.lump("SFNTB0" + std::to_string(48 + i), std::string(pic.begin(), pic.end()));
    }
    list.Add(w.save(dir, "am.wad"));
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
    scr = std::make_unique<screentest::Screens>(320, 200);
    gamestate = gs_level;
    netgame = false;
    deathmatch = 0;
    demoplayback = singledemo = false;
    consoleplayer = displayplayer = 0;
    // Fresh player records also drop the messages, powers and body pointers that an earlier test
    // set.
    for (int i = 0; i < MAXPLAYERS; i++) {
      playeringame[i] = i == 0;
      players[i] = player_t();
    }
    automapstate = 0;
    am_reveal = 0;
    am_follow = true;
    am_wholemap = false;
    allowautomapoverlay = true;
    allowautomaprotate = false;
    texturedautomap = false;
    automapgrid = false;
    viewwindowx = viewwindowy = 0;
    viewwidth = 320;
    viewheight = 200;
    // A square room of one-sided walls seen by the player.
    const int a = level.vertex(0, 0), b = level.vertex(512, 0), c = level.vertex(512, 512), d = level.vertex(0, 512);
    const int s = level.sector();
    for (auto [p, q] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}}) level.line(p, q, s, -1, ML_MAPPED);
    level.install();
    amtest::PlacePlayer(body, 256, 256);
    // Comes after install() because the bounds and scales are taken from the installed vertices;
    // for this room both axes run from 0 to 512 * 4096.
    AM_LevelInit();
  }

  // The player records and am_player are cleared while body still exists, so no global is left
  // pointing at it. The streams in the list are deleted after W_ShutDown, when the wad code has
  // finished with them.
  void TearDown() override {
    automapstate = 0;
    AM_Close();
    am_player = nullptr;
    for (player_t& p : players) p = player_t();
    gamestate = gs_none;
    scr.reset();
    W_ShutDown();
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  }

  // The result tells whether the automap ate the key.
  static bool Press(int key) { return AM_Responder(event_t{ev_keydown, key, 0, 0}); }
  static bool Release(int key) { return AM_Responder(event_t{ev_keyup, key, 0, 0}); }

  // Pixels of colour c in the frame.
  int Count(int c) const {
    // Counts over the whole 320 x 200 screen, so pixels below the automap frame are included.
    const uint8_t* p = screens[0].data;
    return int(std::count(p, p + 320 * 200, uint8_t(c)));
  }
  uint8_t Pixel(int x, int y) const { return screens[0].data[y * 320 + x]; }

  testsupport::TempDir dir;
  TKStringList list;
  std::unique_ptr<screentest::Screens> scr;
  amtest::Level level;
  mobj_t body;
};

TEST_F(Automap, TabCyclesTheStatesWithAndWithoutTheOverlay) {
  // State 0 is closed, 1 the full map and 2 the overlay. Without the overlay, Tab skips 2 and goes
  // from 1 straight back to 0.
  struct Case {
    bool overlay;
    std::vector<int> states;  // after each Tab
  };
  for (const Case& c : {Case{true, {1, 2, 0, 1, 2, 0}}, Case{false, {1, 0, 1, 0}}}) {
    SCOPED_TRACE(c.overlay ? "overlay allowed" : "overlay not allowed");
    allowautomapoverlay = c.overlay;
    for (int want : c.states) {
      EXPECT_TRUE(Press(AM_STARTKEY));
      ASSERT_EQ(automapstate, want);
      // Only the full map switches the view off; the overlay is drawn over a view that stays
      // active.
      EXPECT_EQ(viewactive, want != 1);
      EXPECT_EQ(am_stopped, want == 0);
      // The status bar hears of every opening and closing.
      EXPECT_EQ(stMapShown, want == 0 ? 1 : 0);
      // A key release is not eaten, even for a key whose press was.
      EXPECT_FALSE(Release(AM_STARTKEY));
    }
  }
  // Closed, only Tab opens it.
  EXPECT_FALSE(Press(key_am_followkey));
  EXPECT_FALSE(Press(AM_PANLEFTKEY));
  EXPECT_EQ(automapstate, 0);
}

TEST_F(Automap, SwitchingTheOverlayOffClosesIt) {
  struct Case {
    int state;
    const char* argument;
    bool allowed;
    int after;
  };
  // Only state 2 depends on the setting, so "NO" leaves the full map open. An argument that is
  // neither yes nor no changes nothing.
  for (const Case& c : {Case{2, "NO", false, 0}, Case{2, "off", false, 0}, Case{1, "NO", false, 1},
                        Case{2, "YES", true, 2}, Case{2, "maybe", true, 2}}) {
    SCOPED_TRACE(c.argument);
    // The case before may have left the overlay forbidden, and the second Tab would then close the
    // map instead of reaching state 2.
    allowautomapoverlay = true;
    automapstate = 0;
    Press(AM_STARTKEY);
    if (c.state == 2) Press(AM_STARTKEY);
    ASSERT_EQ(automapstate, c.state);
    Cmd_allowautomapoverlay(c.argument, "");
    EXPECT_EQ(allowautomapoverlay, c.allowed);
    EXPECT_EQ(automapstate, c.after);
    EXPECT_EQ(am_stopped, c.after == 0);
    automapstate = 0;
    AM_Close();
  }
}

TEST_F(Automap, ArrowKeysPanOnlyWhenNotFollowing) {
  Press(AM_STARTKEY);
  // One tic of panning moves the window by four frame pixels, turned into map distance at the
  // current scale.
  const int32_t step = AM_FrameToMap(4);
  ASSERT_GT(step, 0);
  struct Case {
    bool follow;
    int key;
    bool eaten;
    int32_t panx, pany;
  };
  // The map's y axis points up, so the up key gives a positive step. While following, the pan keys
  // are not eaten and leave am_pan at zero.
  for (const Case& c : {Case{false, AM_PANLEFTKEY, true, -step, 0}, Case{false, AM_PANRIGHTKEY, true, step, 0},
                        Case{false, AM_PANUPKEY, true, 0, step}, Case{false, AM_PANDOWNKEY, true, 0, -step},
                        Case{true, AM_PANLEFTKEY, false, 0, 0}, Case{true, AM_PANUPKEY, false, 0, 0}}) {
    SCOPED_TRACE(c.key);
    am_follow = c.follow;
    am_pan = {0, 0};
    EXPECT_EQ(Press(c.key), c.eaten);
    EXPECT_EQ(am_pan.x, c.panx);
    EXPECT_EQ(am_pan.y, c.pany);
    EXPECT_FALSE(Release(c.key));
    EXPECT_EQ(am_pan.x, 0);
    EXPECT_EQ(am_pan.y, 0);
  }
  // A pan moves the window and ends following, also when following was
  // switched on while the key is held.
  am_follow = false;
  Press(AM_PANRIGHTKEY);
  Press(key_am_followkey);
  EXPECT_TRUE(am_follow);
  EXPECT_EQ(Message(players[0]), AMSTR_FOLLOWON);
  AM_Ticker();
  EXPECT_FALSE(am_follow);
  // The step is measured over the second tic, when following is already off and only the held key
  // moves the window.
  const int32_t wx = am_wx;
  AM_Ticker();
  EXPECT_EQ(am_wx, wx + step);
}

TEST_F(Automap, PanningKeepsTheWindowCentreInsideTheMap) {
  Press(AM_STARTKEY);
  am_follow = false;
  Press(AM_PANLEFTKEY);
  Press(AM_PANDOWNKEY);
  // Far more tics than needed: at the largest scale the room is 512 * 169 / 32 = 2704 pixels wide,
  // and 2000 tics of 4 pixels make 8000. The limit holds the window's centre and not its edge, so
  // half of the window may lie outside the map.
  for (int i = 0; i < 2000; i++) AM_Ticker();
  EXPECT_EQ(am_wx + am_ww / 2, am_minx);
  EXPECT_EQ(am_wy + am_wh / 2, am_miny);
  // The first pair of keys is released before the second is pressed, so that each half of the test
  // pans in one direction only.
  Release(AM_PANLEFTKEY);
  Release(AM_PANDOWNKEY);
  Press(AM_PANRIGHTKEY);
  Press(AM_PANUPKEY);
  for (int i = 0; i < 2000; i++) AM_Ticker();
  EXPECT_EQ(am_wx + am_ww / 2, am_maxx);
  EXPECT_EQ(am_wy + am_wh / 2, am_maxy);
}

TEST_F(Automap, HeldZoomKeysStopAtTheScaleLimits) {
  Press(AM_STARTKEY);
  ASSERT_LT(am_minscale, am_maxscale);
  // The largest scale shows 32 map units over the frame height.
  EXPECT_EQ(int32_t((int64_t(32 * 4096) * am_maxscale) >> 32), am_fh);
  for (int key : {AM_ZOOMINKEY, AM_ZOOMINKEY2}) {
    SCOPED_TRACE(key);
    // Both scales are set together because am_fm is the reciprocal of am_mf and AM_FrameToMap has
    // to agree with it.
    am_mf = am_minscale;
    am_fm = FixedDivInt(FRACUNIT, am_mf);
    EXPECT_TRUE(Press(key));
    AM_Ticker();
    EXPECT_EQ(am_mf, FixedMulInt(am_minscale, 66846));  // 1.02 a tic
    // The room is 512 units high and the largest scale shows 32, so the limits are a factor of
    // about 16 apart. At 1.02 a tic that takes about 140 tics; the remaining ones show that the
    // scale stays at the limit.
    for (int i = 0; i < 1000; i++) AM_Ticker();
    EXPECT_EQ(am_mf, am_maxscale);
    EXPECT_EQ(am_ww, AM_FrameToMap(am_fw));
    EXPECT_FALSE(Release(key));
    // Releasing the key puts both zoom factors back to 1.0, which is what ends the zoom.
    EXPECT_EQ(am_mtofzoom, FRACUNIT);
    EXPECT_EQ(am_ftomzoom, FRACUNIT);
  }
  EXPECT_TRUE(Press(AM_ZOOMOUTKEY));
  AM_Ticker();
  // 64250 / 65536 is about 1 / 1.02, so zooming out undoes zooming in at the same pace. The scale
  // starts from the maximum that the loop above ended on.
  EXPECT_EQ(am_mf, FixedMulInt(am_maxscale, 64250));
  for (int i = 0; i < 1000; i++) AM_Ticker();
  EXPECT_EQ(am_mf, am_minscale);
  Release(AM_ZOOMOUTKEY);
  const fixed_t mf = am_mf;
  AM_Ticker();
  EXPECT_EQ(am_mf, mf);
}

TEST_F(Automap, TheWholeMapKeyShowsTheMapAndGivesTheWindowBack) {
  Press(AM_STARTKEY);
  // Following is off so that the corner set by hand is the one to come back.
  am_follow = false;
  am_wx = 1000;
  am_wy = 2000;
  const int32_t ww = am_ww, wh = am_wh;
  EXPECT_TRUE(Press(key_am_gobigkey));
  EXPECT_TRUE(am_wholemap);
  EXPECT_EQ(am_mf, am_minscale);
  EXPECT_GE(am_ww, am_xext);
  EXPECT_TRUE(Press(key_am_gobigkey));
  EXPECT_FALSE(am_wholemap);
  EXPECT_EQ(am_wx, 1000);
  EXPECT_EQ(am_wy, 2000);
  EXPECT_EQ(am_ww, ww);
  EXPECT_EQ(am_wh, wh);
  // The scale is worked out again from the frame width and the restored window width, so rounding
  // may keep it from equalling the scale before the first press.
  EXPECT_EQ(am_mf, FixedDivInt(am_fw << 16, ww));
}

TEST_F(Automap, ToggleKeysFlipTheirSettingWithAMessage) {
  Press(AM_STARTKEY);
  struct Case {
    int32_t key;
    bool* setting;
    std::string on, off;
  };
  // Each case holds a pointer to the setting itself, so the loop can read the value before and
  // after the key.
  for (const Case& c : {Case{key_am_gridkey, &automapgrid, AMSTR_GRIDON, AMSTR_GRIDOFF},
                        Case{key_am_rotatekey, &allowautomaprotate, AMSTR_ROTATEON, AMSTR_ROTATEOFF},
                        Case{key_am_texturedautomap, &texturedautomap, "TEXTURED AUTOMAP ON", "TEXTURED AUTOMAP OFF"},
                        Case{key_am_followkey, &am_follow, AMSTR_FOLLOWON, AMSTR_FOLLOWOFF}}) {
    SCOPED_TRACE(c.on);
    // Two presses test both messages and leave the setting as it was for the next case.
    for (int i = 0; i < 2; i++) {
      const bool before = *c.setting;
      EXPECT_TRUE(Press(c.key));
      EXPECT_EQ(*c.setting, !before);
      EXPECT_EQ(Message(players[0]), *c.setting ? c.on : c.off);
    }
  }
  EXPECT_FALSE(Press('q'));
}

TEST_F(Automap, AFixedKeyWinsOverTheSameConfiguredKey) {
  Press(AM_STARTKEY);
  const int32_t saved = key_am_markkey;
  key_am_markkey = AM_ZOOMINKEY;
  EXPECT_TRUE(Press(AM_ZOOMINKEY));
  EXPECT_EQ(am_mtofzoom, 66846);
  // An x of -1 marks an empty slot: the key zoomed and placed no mark.
  EXPECT_EQ(am_marks[0].x, -1);
  // The key is a global that SetUp does not reset. The checks above are EXPECTs, which go on after
  // a failure, so this line is still reached.
  key_am_markkey = saved;
}

TEST_F(Automap, TheEleventhMarkReplacesTheFirst) {
  Press(AM_STARTKEY);
  am_follow = false;
  // A mark is put at the centre of the window. The eleventh, i = 10, has its corner at (100000,
  // -50000) and goes into slot 0, which leaves slot 1 as the next to be replaced.
  for (int i = 0; i < 11; i++) {
    am_wx = i * 10000;
    am_wy = -i * 5000;
    EXPECT_TRUE(Press(key_am_markkey));
    EXPECT_EQ(Message(players[0]), AMSTR_MARKEDSPOT + " " + std::to_string(i % 10));
  }
  EXPECT_EQ(am_marks[0].x, 100000 + am_ww / 2);
  EXPECT_EQ(am_marks[0].y, -50000 + am_wh / 2);
  EXPECT_EQ(am_marks[1].x, 10000 + am_ww / 2);
  EXPECT_EQ(am_markindex, 1);
  EXPECT_TRUE(Press(key_am_clearmarkkey));
  EXPECT_EQ(Message(players[0]), AMSTR_MARKSCLEARED);
  for (const mpoint_t& m : am_marks) EXPECT_EQ(m.x, -1);
  EXPECT_EQ(am_markindex, 0);
}

TEST_F(Automap, MarksTooNearTheRightOrBottomEdgeAreNotDrawn) {
  Press(AM_STARTKEY);
  am_follow = false;
  ASSERT_EQ(am_fh, 169);
  struct Case {
    int fx, fy;
    bool drawn;
  };
  // On the 320 x 169 frame the last column drawn is 315 and the last row 163, five columns and six
  // rows from the edges. Column -1 gives an x of -4096, not the -1 of an empty slot, so that mark
  // is dropped for its position.
  for (const Case& c : {Case{0, 0, true}, Case{315, 10, true}, Case{316, 10, false}, Case{10, 163, true},
                        Case{10, 164, false}, Case{-1, 10, false}, Case{10, -1, false}}) {
    SCOPED_TRACE(std::to_string(c.fx) + "," + std::to_string(c.fy));
    amtest::PlaceWindow(0, 0, 1);
    for (mpoint_t& m : am_marks) m.x = -1;
    // At one pixel per unit from corner (0, 0) the column is the map x, and the row is 169 minus
    // the map y because rows count downwards. Row 10 therefore needs map y 159.
    am_marks[3] = {c.fx * 4096, (169 - c.fy) * 4096};
    ASSERT_EQ(AM_MapToFrameX(am_marks[3].x), c.fx);
    ASSERT_EQ(AM_MapToFrameY(am_marks[3].y), c.fy);
    AM_Drawer();
    EXPECT_EQ(Count(kDigitColor + 3), c.drawn ? 4 * 5 : 0);
    if (c.drawn) {
      EXPECT_EQ(Pixel(c.fx, c.fy), kDigitColor + 3);
    }
  }
}

TEST_F(Automap, LineColoursByKindRevealAndPower) {
  amtest::Level l;
  const int v0 = l.vertex(0, 0), v1 = l.vertex(64, 0);
  const int low = l.sector(), high = l.sector(), tall = l.sector();
  // Every line below has the low sector in front, with its floor at 0 and ceiling at 128. Each of
  // the other two sectors differs in one height, so a case tests a floor step or a ceiling step
  // alone.
  l.sec[size_t(high)].floorheight = 24 * 65536;
  l.sec[size_t(tall)].ceilingheight = 200 * 65536;
  // Stands for no sector in the back column and for a line that is not drawn in the colour
  // columns.
  constexpr int NO = -1;
  struct Case {
    const char* what;
    int back;
    uint16_t flags;
    int16_t special;
    int reveal0, allmap0, reveal1, reveal2, allmap1;
  };
  // At reveal 0 an unseen line shows only with the computer map, and then as 99 whatever its kind.
  // From reveal 1 on, the seen and never-drawn flags and the computer map make no difference. The
  // ignore flag hides a line at each level, even a teleporter.
  const Case cases[] = {
      {"unseen wall", NO, 0, 0, NO, 99, 176, 176, 176},
      {"seen wall", NO, ML_MAPPED, 0, 176, 176, 176, 176, 176},
      {"teleporter", low, ML_MAPPED | ML_TWOSIDED, 39, 184, 184, 184, 184, 184},
      {"secret", low, ML_MAPPED | ML_SECRET, 0, 176, 176, 176, 176, 176},
      {"floor step", high, ML_MAPPED, 0, 64, 64, 64, 64, 64},
      {"ceiling step", tall, ML_MAPPED, 0, 231, 231, 231, 231, 231},
      {"plain two-sided", low, ML_MAPPED, 0, NO, NO, 96, 96, 96},
      {"unseen two-sided", low, 0, 0, NO, 99, 96, 96, 96},
      {"never drawn, seen", NO, ML_MAPPED | ML_DONTDRAW, 0, NO, NO, 176, 176, 176},
      {"never drawn, unseen", NO, ML_DONTDRAW, 0, NO, NO, 176, 176, 176},
      {"ignored, seen", NO, ML_MAPPED | ML_AUTOMAPIGNORE, 0, NO, NO, NO, NO, NO},
      {"ignored, unseen", low, ML_AUTOMAPIGNORE, 0, NO, NO, NO, NO, NO},
      {"ignored teleporter", low, ML_MAPPED | ML_AUTOMAPIGNORE, 39, NO, NO, NO, NO, NO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const line_t& line = l.ln[size_t(l.line(v0, v1, low, c.back, c.flags, c.special))];
    EXPECT_EQ(AM_LineColor(line, 0, false), c.reveal0);
    EXPECT_EQ(AM_LineColor(line, 0, true), c.allmap0);
    EXPECT_EQ(AM_LineColor(line, 1, false), c.reveal1);
    EXPECT_EQ(AM_LineColor(line, 2, false), c.reveal2);
    EXPECT_EQ(AM_LineColor(line, 1, true), c.allmap1);
  }
}

TEST_F(Automap, LinesAreClippedToTheFrameAndInTheOverlayToTheView) {
  amtest::PlaceWindow(0, 0, 1);
  ASSERT_EQ(am_fw, 320);
  struct Case {
    const char* what;
    int state;
    int vx, vy, vw, vh;
    mline_t line;  // map units
    int firstcol, lastcol, firstrow, lastrow, pixels;
  };
  // A line at map y 100 falls on row 169 - 100 = 69. The diagonal starts at column 1 because map
  // point (0, 0) is row 169, just below the frame. In the tall overlay the view covers rows 20 to
  // 199 but the frame ends at 168, which leaves 149 rows.
  const Case cases[] = {
      // Across the whole frame and beyond: every column once.
      {"full, across", 1, 0, 0, 320, 200, {{-500, 100}, {900, 100}}, 0, 319, 69, 69, 320},
      {"full, down", 1, 0, 0, 320, 200, {{50, -300}, {50, 900}}, 50, 50, 0, 168, 169},
      {"full, diagonal", 1, 0, 0, 320, 200, {{-100, -100}, {400, 400}}, 1, 169, 0, 168, 169},
      {"overlay, across", 2, 40, 20, 240, 120, {{-500, 100}, {900, 100}}, 40, 279, 69, 69, 240},
      // The view reaches below the automap frame; the lines do not.
      {"overlay, down, tall view", 2, 40, 20, 240, 180, {{50, -300}, {50, 900}}, 50, 50, 20, 168, 149},
      {"overlay, outside the view", 2, 40, 20, 240, 120, {{10, -300}, {10, 900}}, -1, -1, -1, -1, 0},
      {"outside the window", 1, 0, 0, 320, 200, {{-50, -10}, {-20, 500}}, -1, -1, -1, -1, 0},
      {"inside", 1, 0, 0, 320, 200, {{10, 159}, {20, 159}}, 10, 20, 10, 10, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(screens[0].data, screens[0].data + 320 * 200, uint8_t(0));
    // The state is set directly because the line drawer takes its clip rectangle from it: the
    // frame in state 1, the part shared by frame and view in state 2.
    automapstate = c.state;
    viewwindowx = c.vx;
    viewwindowy = c.vy;
    viewwidth = c.vw;
    viewheight = c.vh;
    AM_DrawMapLine({{c.line.a.x * 4096, c.line.a.y * 4096}, {c.line.b.x * 4096, c.line.b.y * 4096}}, 77);
    int firstcol = -1, lastcol = -1, firstrow = -1, lastrow = -1;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++)
        if (Pixel(x, y) == 77) {
          // The scan goes row by row, so columns need a minimum and a maximum, while the first and
          // last hits give the rows directly.
          if (firstcol < 0 || x < firstcol) firstcol = x;
          lastcol = std::max(lastcol, x);
          if (firstrow < 0) firstrow = y;
          lastrow = y;
        }
    EXPECT_EQ(Count(77), c.pixels);
    EXPECT_EQ(firstcol, c.firstcol);
    EXPECT_EQ(lastcol, c.lastcol);
    EXPECT_EQ(firstrow, c.firstrow);
    EXPECT_EQ(lastrow, c.lastrow);
  }
  automapstate = 0;
}

TEST_F(Automap, BoundsAndScalesOfAwkwardMaps) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> vertices;
    int minx, maxx, miny, maxy;  // map units
    bool extent;
  };
  // When x only falls, the maximum must come from the first vertex, and when it only rises, the
  // minimum must. A map without extent in one direction would divide by zero if its scale came
  // straight from that extent. At the 16-bit limits the width is 65535 * 4096, which fits 32 bits,
  // where 65535 * 65536 would not.
  const Case cases[] = {
      {"x only falls", {{100, 0}, {50, 10}, {0, 20}}, 0, 100, 0, 20, true},
      {"x only rises", {{0, 20}, {50, 10}, {100, 0}}, 0, 100, 0, 20, true},
      {"one vertex", {{7, -9}}, 7, 7, -9, -9, false},
      {"all on one line", {{5, 0}, {5, 100}, {5, 300}}, 5, 5, 0, 300, false},
      {"16-bit limits", {{-32768, -32768}, {32767, 32767}, {-32768, 32767}}, -32768, 32767, -32768, 32767, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    amtest::Level l;
    for (auto [x, y] : c.vertices) l.vertex(x, y);
    l.install();
    AM_LevelInit();
    EXPECT_EQ(am_minx, c.minx * 4096);
    EXPECT_EQ(am_maxx, c.maxx * 4096);
    EXPECT_EQ(am_miny, c.miny * 4096);
    EXPECT_EQ(am_maxy, c.maxy * 4096);
    EXPECT_GT(am_minscale, 0);
    EXPECT_LE(am_minscale, am_maxscale);
    EXPECT_GE(am_mf, am_minscale);
    EXPECT_LE(am_mf, am_maxscale);
    EXPECT_GT(am_fm, 0);
    // The whole map fits the frame at the smallest scale.
    if (c.extent) {
      am_mf = am_minscale;
      EXPECT_LE(AM_MapToFrame(am_xext), am_fw);
      EXPECT_LE(AM_MapToFrame(am_yext), am_fh);
      // The smallest scale is no smaller than needed: in one direction the map fills the frame to
      // within a pixel of rounding.
      EXPECT_TRUE(AM_MapToFrame(am_xext) >= am_fw - 1 || AM_MapToFrame(am_yext) >= am_fh - 1);
    }
    // Sets the scale again after the check above changed am_mf by hand.
    AM_LevelInit();
    automapstate = 1;
    AM_Open();
    EXPECT_GT(am_ww, 0);
    EXPECT_GT(am_wh, 0);
    AM_Drawer();
    automapstate = 0;
    AM_Close();
  }
  // Each level in the loop cleared the global level arrays when it ended, so the fixture's room is
  // installed again.
  level.install();
  AM_LevelInit();
}

TEST_F(Automap, OnlyTheFollowedArrowInADeathmatch) {
  netgame = true;
  playeringame[2] = true;
  mobj_t other;
  other.x = 300 * 65536;
  other.y = 300 * 65536;
  players[2].mo = &other;
  struct Case {
    int32_t dm;
    bool demo;
    bool invisible;
    int othercolor;
    bool othershown;
  };
  // The other player's arrow is hidden in a deathmatch, except while a demo plays. An invisible
  // player is drawn in 246 instead of 64.
  for (const Case& c : {Case{0, false, false, 64, true}, Case{0, false, true, 246, true}, Case{1, false, false, 64, false},
                        Case{2, false, false, 64, false}, Case{1, true, false, 64, true}}) {
    SCOPED_TRACE(std::to_string(c.dm) + (c.demo ? " demo" : ""));
    deathmatch = c.dm;
    demoplayback = singledemo = c.demo;
    players[2].powers[pw_invisibility] = c.invisible ? 100 : 0;
    automapstate = 0;
    Press(AM_STARTKEY);
    AM_Drawer();
    EXPECT_GT(Count(112), 0);  // player 0, followed
    // 64 is also the colour of a floor step, but the room has only one-sided walls, so a pixel of
    // 64 can only come from the arrow.
    EXPECT_EQ(Count(c.othercolor) > 0, c.othershown);
    EXPECT_EQ(Count(209), 0);  // the single-player colour
    // From the full map, two Tabs pass through the overlay and close it.
    Press(AM_STARTKEY);
    Press(AM_STARTKEY);
  }
  // The body is a local of this test and is gone before TearDown runs.
  players[2].mo = nullptr;
}

TEST_F(Automap, TheFullMapShowsSeenWallsTheArrowAndTheCross) {
  // Near a corner, so that two walls are in the window.
  body.x = body.y = 100 * 65536;
  Press(AM_STARTKEY);
  std::fill(screens[0].data, screens[0].data + 320 * 200, uint8_t(5));
  AM_Drawer();
  // The background covers the frame and leaves the rows below it.
  EXPECT_EQ(Pixel(0, 0), nearestblack);
  EXPECT_EQ(Pixel(0, 169), 5);
  EXPECT_GT(Count(AM_WALLCOLOR), 0);
  EXPECT_GT(Count(AM_PLAYERCOLOR), 0);
  // The cross is at the middle of the 320 x 169 frame, where 169 / 2 rounds down to 84.
  EXPECT_EQ(Pixel(160, 84), AM_CROSSCOLOR);
  // Unseen walls vanish; the computer map shows them in its own colour.
  for (line_t& l : level.ln) l.flags = 0;
  AM_Drawer();
  EXPECT_EQ(Count(AM_WALLCOLOR), 0);
  players[0].powers[pw_allmap] = 1;
  AM_Drawer();
  EXPECT_GT(Count(AM_ALLMAPCOLOR), 0);
  // Reveal level 2 adds the things.
  players[0].powers[pw_allmap] = 0;
  // The player's own body serves as the one thing in the sector's list.
  level.sec[0].thinglist = &body;
  am_reveal = 2;
  AM_Drawer();
  EXPECT_GT(Count(AM_THINGCOLOR), 0);
  level.sec[0].thinglist = nullptr;
}

TEST_F(Automap, AScreenSizeChangeReopensItAtTheNewSize) {
  AM_Init();
  Press(AM_STARTKEY);
  ASSERT_EQ(am_fw, 320);
  ASSERT_TRUE(I_ResetScreenSize(640, 400));
  EXPECT_EQ(automapstate, 1);
  EXPECT_FALSE(am_stopped);
  EXPECT_EQ(am_fw, 640);
  // The frame height grows with the screen: 169 * 2 = 338.
  EXPECT_EQ(am_fh, 338);
  EXPECT_EQ(am_ww, AM_FrameToMap(640));
  // Closed, it stays closed.
  Press(AM_STARTKEY);
  Press(AM_STARTKEY);
  ASSERT_EQ(automapstate, 0);
  ASSERT_TRUE(I_ResetScreenSize(320, 200));
  EXPECT_TRUE(am_stopped);
  AM_ShutDown();
}

TEST_F(Automap, DyingClosesOnlyTheFullMap) {
  AM_Init();
  for (int state : {1, 2}) {
    SCOPED_TRACE(state);
    automapstate = 0;
    Press(AM_STARTKEY);
    if (state == 2) Press(AM_STARTKEY);
    ASSERT_EQ(automapstate, state);
    // An unset hook would crash the call below, so the test stops here instead. The hook is
    // checked after AM_Init, which SetUp does not call.
    ASSERT_NE(playhooks.closeautomap, nullptr);
    playhooks.closeautomap();
    EXPECT_EQ(automapstate, state == 1 ? 0 : 2);
    EXPECT_EQ(am_stopped, state == 1);
  }
  AM_ShutDown();
}

}  // namespace
