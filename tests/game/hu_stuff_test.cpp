#include "game/hu_stuff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Base/c_cmds.h"
#include "Base/i_fractime.h"
#include "Base/m_defaults.h"
#include "game/am_map.h"
#include "game/d_loop.h"
#include "game/g_game.h"
#include "hud_fixture.h"
#include "play/d_player.h"
#include "resources/r_2dservices.h"
#include "support/capture.h"

namespace {

std::string Message(const player_t& p) { return std::string(p.message + 1, uint8_t(p.message[0])); }
std::string Shown() {
  const hutextline_t& l = hudMessage.lines[hudMessage.current];
  return std::string(l.chars, size_t(l.len));
}

class HudText : public ::testing::Test {
 protected:
  void SetUp() override {
    for (player_t& p : players) p = player_t();
    for (bool& in : playeringame) in = false;
    playeringame[0] = true;
    consoleplayer = 0;
    netgame = false;
    show_messages = 1;
    gameepisode = 1;
    gamemap = 1;
    HU_ClearChatQueue();
    HU_ClearFrameTimes();
    HU_ResetForLevel();
    // Shift and Alt up, whatever earlier events left.
    Key(182, ev_keyup);
    Key(184, ev_keyup);
  }
  void TearDown() override {
    netgame = false;
    show_messages = 1;
    for (player_t& p : players) p = player_t();
  }
  void Tics(int n) {
    for (int i = 0; i < n; i++) HU_RunTic();
  }
  void Key(int32_t key, evtype_t type = ev_keydown) {
    event_t ev;
    ev.type = type;
    ev.data1 = key;
    HU_HandleEvent(ev);
  }
  PrintCapture out;
};

// The demo bar covers the played part of the view's width with whole
// copies of its picture: none at the start, all the way at the end.
TEST(DemoBar, CopiesCoverThePlayedPartOfTheViewWidth) {
  struct case_t {
    int32_t progress, viewwidth, picturewidth, copies;
  } const cases[] = {
      {0, 320, 8, 0},           {1, 320, 8, 0},     {205, 320, 8, 1},      {32768, 320, 8, 20},
      {32768, 320, 7, 23},
      {65536, 320, 8, 40},      {70000, 320, 8, 40},  // held to the whole view
      {65536, 240, 10, 24},     {65536, 320, 0, 0},   {-5, 320, 8, 0},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(HU_DemoBarCopies(c.progress, c.viewwidth, c.picturewidth), c.copies)
        << c.progress << " " << c.viewwidth << " " << c.picturewidth;
}

TEST_F(HudText, FiveMessagesKeepFourAndOneLineDropsEvery140Tics) {
  for (int i = 1; i <= 5; i++) {
    SetPlayerMessage(players[0], "m" + std::to_string(i));
    Tics(1);
    EXPECT_EQ(Message(players[0]), "");
  }
  EXPECT_EQ(Shown(), "m2\r\nm3\r\nm4\r\nm5");
  EXPECT_NE(out.take().find("m1\r\n"), std::string::npos);  // every message goes to the console too
  const char* const after[] = {"m3\r\nm4\r\nm5", "m4\r\nm5", "m5", ""};
  for (const char* text : after) {
    EXPECT_TRUE(messageShown);
    Tics(139);
    EXPECT_NE(Shown(), text);
    Tics(1);
    EXPECT_EQ(Shown(), text);
  }
  EXPECT_FALSE(messageShown);
}

TEST_F(HudText, MessagesOffShowOnlyTheForcedNoticeWhichIsKept) {
  show_messages = 0;
  SetPlayerMessage(players[0], "Picked up a thing");
  Tics(3);
  EXPECT_FALSE(messageShown);
  EXPECT_EQ(Message(players[0]), "Picked up a thing");  // waits, unshown

  messageForced = true;
  SetPlayerMessage(players[0], "Messages OFF");
  Tics(1);
  EXPECT_TRUE(messageShown);
  EXPECT_EQ(Shown(), "Messages OFF");
  EXPECT_TRUE(messageKeep);
  EXPECT_FALSE(messageForced);

  // A kept message is not replaced by an ordinary one until it times out.
  show_messages = 1;
  SetPlayerMessage(players[0], "ordinary");
  Tics(10);
  EXPECT_EQ(Shown(), "Messages OFF");
  Tics(130);
  EXPECT_FALSE(messageKeep);
  Tics(1);
  EXPECT_EQ(Shown(), "ordinary");
}

TEST_F(HudText, ChatFromAnotherPlayerShowsAtOnceAndIsKept) {
  netgame = true;
  playeringame[1] = true;
  SetPlayerMessage(players[0], "reading");
  Tics(1);
  auto send = [&](uint8_t c) {
    players[1].cmd.chatchar = c;
    Tics(1);
    EXPECT_EQ(players[1].cmd.chatchar, 0);
  };
  send(HU_BROADCAST);
  for (char c : std::string("hi!")) send(uint8_t(c));
  send(13);
  EXPECT_EQ(Shown(), "Indigo:HI!");
  EXPECT_TRUE(messageKeep);
  SetPlayerMessage(players[0], "ordinary");
  Tics(5);
  EXPECT_EQ(Shown(), "Indigo:HI!");

  // Chat for another player is not shown.
  send(3);
  for (char c : std::string("x\r")) send(uint8_t(c));
  EXPECT_EQ(Shown(), "Indigo:HI!");
}

TEST_F(HudText, ChatQueueFullGivesMessageUnsent) {
  for (int i = 0; i < HU_CHATQUEUESIZE - 1; i++) HU_PushChatChar(uint8_t('a' + i % 26));
  EXPECT_EQ(Message(players[0]), "");
  HU_PushChatChar('!');
  EXPECT_EQ(Message(players[0]), "[Message unsent]");
  for (int i = 0; i < HU_CHATQUEUESIZE - 1; i++) ASSERT_EQ(HU_PopChatChar(), uint8_t('a' + i % 26));
  EXPECT_EQ(HU_PopChatChar(), 0);
}

TEST_F(HudText, TypingChatQueuesTheKeysAndSendsTheLine) {
  netgame = true;
  playeringame[1] = playeringame[2] = true;
  Key('g');  // the console player's own destination key
  EXPECT_EQ(Message(players[0]), "You mumble to yourself");
  EXPECT_FALSE(chatActive);
  Key('t');
  ASSERT_TRUE(chatActive);
  EXPECT_EQ(HU_PopChatChar(), HU_BROADCAST);
  Key(182);
  Key('1');  // shifted: '!'
  Key(182, ev_keyup);
  Key('o');
  Key('k');
  Key(13);
  EXPECT_FALSE(chatActive);
  EXPECT_EQ(lastChatText, "!OK");
  EXPECT_EQ(Message(players[0]), "!OK");
  std::string queued;
  for (uint8_t c; (c = HU_PopChatChar()) != 0;) queued += char(c);
  EXPECT_EQ(queued, "!OK\r");

  // Alt and a digit send a chat macro framed by two Enters.
  Key('i');
  EXPECT_TRUE(chatActive);
  EXPECT_EQ(HU_PopChatChar(), 2);
  Key(184);
  Key('3');
  Key(184, ev_keyup);
  queued.clear();
  for (uint8_t c; (c = HU_PopChatChar()) != 0;) queued += char(c);
  EXPECT_EQ(queued, "\r" + chatmacro3 + "\r");
  EXPECT_EQ(lastChatText, chatmacro3);
}

TEST_F(HudText, FrameRateWindows) {
  struct Case {
    const char* name;
    int frames;
    int32_t start, step;  // 16.16 tics
    int32_t rate;
  };
  const Case cases[] = {
      {"a tic a frame", 128, 0, 65536, 35},
      {"two frames a tic", 128, 0, 32768, 70},
      {"fewer than 128 frames measure against time 0", 64, 1000 * 65536, 65536, 4},
      {"above 128 per second the long window", 512, 0, 65536 * 35 / 200, 200},
      {"time going back", 128, 1 << 30, -65536, 35},
      // The clock wraps after 936 seconds: frames on both sides of it.
      {"across the wrap of the clock", 128, INT32_MAX - 32 * 65536, 32768, 70},
      {"no frames yet", 0, 0, 0, 35},
      {"one frame", 1, 0, 0, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HU_ClearFrameTimes();
    for (int i = 0; i < c.frames; i++) HU_RecordFrameTimeAt(int32_t(uint32_t(c.start) + uint32_t(i * c.step)));
    EXPECT_EQ(HU_FrameRate(), c.rate);
  }
  // A run longer than a quarter of an hour: the frame clock goes on.
  EXPECT_EQ(I_FracTicsOfSeconds(1.0L), 35 * 65536);
  EXPECT_NEAR(double(uint32_t(I_FracTicsOfSeconds(1000.0L + 1.0L / 35) - I_FracTicsOfSeconds(1000.0L))), 65536.0,
              1.0);
  EXPECT_NE(I_FracTicsOfSeconds(1000.0L), I_FracTicsOfSeconds(2000.0L));
}

TEST_F(HudText, LevelTitlesAndTime) {
  struct Case {
    int32_t episode, map;
    const char* title;
  };
  const Case cases[] = {
      {1, 1, "E1M1: Resistance"}, {1, 7, "E1M7: Skynet City"}, {2, 9, "Episode 2 - Mission 9"},
      {5, 9, "NEWLEVEL"},         {6, 1, "Episode 6 - Mission 1"}, {0, 3, "Episode 0 - Mission 3"},
  };
  for (const Case& c : cases) {
    gameepisode = c.episode;
    gamemap = c.map;
    EXPECT_EQ(HU_LevelTitle(), c.title);
  }
  EXPECT_EQ(HU_LevelTimeText(126000 + 3 * 2100 + 7 * 35 + 34), "Time: 01:03:07");
  EXPECT_EQ(HU_LevelTimeText(0), "Time: 00:00:00");
}

TEST_F(HudText, ConsoleCommands) {
  C_ClearCommandsForTesting();
  HU_Init();
  ASSERT_TRUE(C_ExecuteCmd("playermessage hello world"));
  EXPECT_EQ(Message(players[0]), "hello world");
  ASSERT_TRUE(C_ExecuteCmd("playermessage " + std::string(300, 'x')));
  EXPECT_EQ(Message(players[0]), std::string(255, 'x'));
  for (int i = 0; i < 128; i++) HU_RecordFrameTimeAt(i * 32768);
  out.take();
  ASSERT_TRUE(C_ExecuteCmd("fps"));
  EXPECT_EQ(out.take(), "70 fps\r\n");
  C_ClearCommandsForTesting();
}

TEST_F(HudText, DrawingStopsAtTheRightEdge) {
  screentest::Screens scr(320, 200);
  hudtest::TestFont font;
  hutextline_t l;
  HULib_InitLine(l, 300, 0, font.glyphs, HU_FONTSTART);
  for (char c : std::string("aaaaa")) HULib_LineAddChar(l, c);  // upper-cased: 'A', 7 wide
  HULib_DrawLine(l, false);
  // 300 and 307 fit; 314 + 7 > 320 stops.
  EXPECT_EQ(hudtest::LastInk(scr.s(0), 0), 313);
  EXPECT_EQ(HULib_CountTextLines(l), 1);
  // A full line refuses more characters.
  HULib_ClearLine(l);
  for (int i = 0; i < HU_MAXLINELENGTH; i++) ASSERT_TRUE(HULib_LineAddChar(l, 'x'));
  EXPECT_FALSE(HULib_LineAddChar(l, 'x'));
  EXPECT_EQ(l.chars[HU_MAXLINELENGTH], 0);
}

// The frame-rate counter sits at the top right of the view; a message long
// enough to reach it pushes it below the message line, a short one leaves it.
TEST_F(HudText, FrameRateCounterMovesBelowAMessageThatReachesIt) {
  screentest::Screens scr(320, 200);
  hudtest::TestFont font;
  patch_t* kept[HU_FONTSIZE];
  std::copy(std::begin(hu_fonts[fnt_SFNTE]), std::end(hu_fonts[fnt_SFNTE]), kept);
  std::copy(std::begin(font.glyphs), std::end(font.glyphs), hu_fonts[fnt_SFNTE]);
  const bool keptdrawfps = drawfps;
  drawfps = true;
  automapstate = 0;
  viewwindowx = viewwindowy = 0;
  viewwidth = 320;
  viewheight = 200;
  HU_ResetForLevel();
  Tics(HU_FPSREFRESH);  // the counter's text is set
  auto inkOfColour = [&](int y, uint8_t colour) {
    for (int x = 0; x < 320; x++)
      if (scr.s(0)[y * 320 + x] == colour) return true;
    return false;
  };
  const uint8_t digit = uint8_t('0' + HU_FrameRate() % 10), lettere = uint8_t('F');
  struct Case {
    std::string text;
    int counterrow;
  };
  const Case cases[] = {{"hi", 1}, {std::string(60, 'x'), 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::fill(scr.s(0), scr.s(0) + 320 * 200, uint8_t(0));
    players[0].message[0] = 0;
    HU_ResetForLevel();
    HULib_AddMessage(hudMessage, "", c.text);
    messageShown = true;
    HU_Drawer();
    EXPECT_TRUE(inkOfColour(c.counterrow, lettere));
    EXPECT_TRUE(inkOfColour(c.counterrow, digit));
    // Nowhere else: the counter is drawn once.
    EXPECT_FALSE(inkOfColour(c.counterrow == 1 ? 9 : 1, lettere));
  }
  drawfps = keptdrawfps;
  std::copy(std::begin(kept), std::end(kept), hu_fonts[fnt_SFNTE]);
  HU_ResetForLevel();
}

// Erasing a line repaints, from its top over four lines of the font, the
// border background of each row: whole rows above or below the view window,
// only the left and right borders beside it. Nothing over the full-screen
// automap, with a view as wide as the screen, or once the redraws are used.
std::vector<std::pair<int32_t, int32_t>> erased;
void RecordErase(int32_t offset, int32_t count) { erased.push_back({offset, count}); }

TEST(HudErase, RepaintsTheBorderBesideTheLine) {
  screentest::Screens scr(320, 200);
  hudtest::TestFont font;
  const viewrenderer_t saved = D_GetViewRenderer();
  viewrenderer_t view = saved;
  view.videoerase = RecordErase;
  D_SetViewRenderer(view);
  const int32_t savedmap = automapstate, savedwindow[4] = {viewwindowx, viewwindowy, viewwidth, viewheight};
  viewwindowx = 40;
  viewwindowy = 20;
  viewwidth = 240;
  viewheight = 100;
  struct case_t {
    int32_t map, windowx, redraw, y;
    bool erases;
    int32_t redrawafter;
  } const cases[] = {
      {0, 40, 2, 0, true, 1},    {2, 40, 1, 0, true, 0},  {0, 40, -1, 0, true, -1}, {0, 40, 3, 100, true, 2},
      {1, 40, 2, 0, false, 1},   {0, 0, 2, 0, false, 1},  {0, 40, 0, 0, false, 0},
  };
  for (const case_t& c : cases) {
    automapstate = c.map;
    viewwindowx = c.windowx;
    hutextline_t l;
    HULib_InitLine(l, 0, c.y, font.glyphs, HU_FONTSTART);
    l.redraw = c.redraw;
    erased.clear();
    HULib_EraseLine(l);
    EXPECT_EQ(l.redraw, c.redrawafter);
    std::vector<std::pair<int32_t, int32_t>> want;
    if (c.erases)
      for (int32_t y = c.y; y <= c.y + 4 * 9; y++) {
        if (y < 20 || y >= 120) {
          want.push_back({y * 320, 320});
        } else {
          want.push_back({y * 320, 40});
          want.push_back({y * 320 + 280, 40});
        }
      }
    EXPECT_EQ(erased, want) << c.map << " " << c.windowx << " " << c.redraw << " " << c.y;
  }
  automapstate = savedmap;
  viewwindowx = savedwindow[0];
  viewwindowy = savedwindow[1];
  viewwidth = savedwindow[2];
  viewheight = savedwindow[3];
  D_SetViewRenderer(saved);
}

}  // namespace
