// Demos: the header and record forms of every version, recording and
// playing through the game ticker, finding demos, and refusing bad ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "Base/d_pelkor_helpers.h"
#include "Base/m_defaults.h"
#include "resources/sc_preprocess.h"
#include "game/d_loop.h"
#include "game/d_main.h"
#include "game/g_demo.h"
#include "game/g_game.h"
#include "game/game_fixture.h"
#include "support/capture.h"

namespace {

using bytes_t = std::vector<uint8_t>;

// Joins byte lists, so that a case can spell out a header as its magic, version, common fields and
// players.
bytes_t Concat(std::initializer_list<bytes_t> parts) {
  bytes_t all;
  for (const bytes_t& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The optional start of a demo. Version 109 without it is a vanilla demo and with it is not, while
// version 206 is read both ways.
const bytes_t magic = {'D', 'E', 'M', 'O'};

TEST(DemoFormat, TheVersionDecidesTheHeaderFieldsAndTheRecordForm) {
  // skill 3, episode 1, map 2, deathmatch 1, respawn, no fast, no monsters.
  const bytes_t common = {3, 1, 2, 1, 1, 0, 1};
  const bytes_t players = {1, 1, 1, 0, 0};  // console player 1; players 1 and 2
  // Between the common fields and the players each version adds its own. 109 with the magic has
  // the compatibility flag, 114 adds random monsters, 120 the random step, and 205 the dogs and
  // dog jumping. So {0, 1, 9, 2, 1} in the 205 case is no compatibility, random monsters, step 9,
  // two dogs that jump.
  struct {
    const char* name;
    bytes_t header;
    bool vanilla, compatibility, randommonsters;
    int32_t version, randomstep, dogs, dogjumping, recordsize;
    // A vanilla record has one byte for the turn, the high half of angleturn: 0xFE is -2 and gives
    // -512. The longer forms store both bytes, low one first, so 0x34, 0x12 is 0x1234.
    bytes_t record;
    // Fields not named here are 0. Records without a 16-bit look value get it from the short one,
    // 3 giving 3 * 256; from 205 on it is stored, and 0xFF, 0x0F gives 0x0FFF whatever lookupdown
    // says.
    ticcmd_t want;
  } cases[] = {
      {"109 vanilla", Concat({{109}, common, players}), true, true, false, 109, 0, 0, 0, 4,
       {10, 0xFB, 0xFE, 3}, {.forwardmove = 10, .sidemove = -5, .angleturn = -512, .buttons = 3}},
      {"110 vanilla", Concat({{110}, common, players}), true, true, false, 110, 0, 0, 0, 4,
       {0xF0, 7, 2, 1}, {.forwardmove = -16, .sidemove = 7, .angleturn = 512, .buttons = 1}},
      {"109 with the magic", Concat({magic, {109}, common, {1}, players}), false, true, false, 109, 0, 0, 0, 8,
       {5, 0, 0x34, 0x12, 2, 3, 9, 1},
       {.forwardmove = 5, .angleturn = 0x1234, .buttons = 2, .lookupdown = 3, .lookleftright = 9, .jump = 1,
        .lookupdown16 = 3 * 256}},
      {"114", Concat({magic, {114}, common, {0, 1}, players}), false, false, true, 114, 0, 0, 0, 8,
       {1, 2, 3, 0, 4, 5, 6, 1}, {.forwardmove = 1, .sidemove = 2, .angleturn = 3, .buttons = 4, .lookupdown = 5,
                                  .lookleftright = 6, .jump = 1, .lookupdown16 = 5 * 256}},
      {"120", Concat({magic, {120}, common, {1, 0, 77}, players}), false, true, false, 120, 77, 0, 0, 8,
       {1, 2, 3, 0, 4, 5, 6, 0}, {.forwardmove = 1, .sidemove = 2, .angleturn = 3, .buttons = 4, .lookupdown = 5,
                                  .lookleftright = 6, .lookupdown16 = 5 * 256}},
      {"205", Concat({magic, {205}, common, {0, 1, 9, 2, 1}, players}), false, false, true, 205, 9, 2, 1, 10,
       {1, 2, 3, 0, 4, 5, 0xFF, 0x0F, 6, 1},
       {.forwardmove = 1, .sidemove = 2, .angleturn = 3, .buttons = 4, .lookupdown = 5, .lookleftright = 6,
        .jump = 1, .lookupdown16 = 0x0FFF}},
      {"206", Concat({magic, {206}, common, {1, 1, 200, 3, 0}, players}), false, true, true, 206, 200, 3, 0, 12,
       {1, 2, 3, 0, 4, 5, 0x10, 0, 6, 1, 2, 8},
       {.forwardmove = 1, .sidemove = 2, .angleturn = 3, .buttons = 4, .lookupdown = 5, .lookleftright = 6,
        .jump = 1, .crouch = 2, .lookupdown16step = 8, .lookupdown16 = 16}},
      {"206 without the magic", Concat({{206}, common, {0, 0, 5, 1, 1}, players}), false, false, false, 206, 5, 1, 1,
       12, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {.forwardmove = -128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    demoheader_t h;
    std::string error;
    // The result is the number of bytes the header takes, which is where the first record starts;
    // 0 means refused.
    const int32_t size = G_ParseDemoHeader(c.header.data(), int32_t(c.header.size()), h, error);
    ASSERT_EQ(size, int32_t(c.header.size())) << error;
    EXPECT_EQ(h.vanilla, c.vanilla);
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.skill, 3);
    EXPECT_EQ(h.episode, 1);
    EXPECT_EQ(h.map, 2);
    EXPECT_EQ(h.deathmatch, 1);
    EXPECT_TRUE(h.respawn);
    EXPECT_FALSE(h.fast);
    EXPECT_TRUE(h.nomonsters);
    EXPECT_EQ(h.compatibility, c.compatibility);
    EXPECT_EQ(h.randommonsters, c.randommonsters);
    EXPECT_EQ(h.randomstep, c.randomstep);
    EXPECT_EQ(h.dogs, c.dogs);
    EXPECT_EQ(h.dogjumping, c.dogjumping);
    EXPECT_EQ(h.consoleplayer, 1);
    EXPECT_TRUE(h.ingame[0] && h.ingame[1] && !h.ingame[2] && !h.ingame[3]);
    ASSERT_EQ(G_DemoRecordSize(h), c.recordsize);
    // G_ReadDemoRecord() is given no length, so the case itself has to hold as many bytes as the
    // header's form asks for.
    ASSERT_EQ(int32_t(c.record.size()), c.recordsize);
    // Whatever the command held before, only the record's fields are left.
    ticcmd_t cmd{.consistancy = 99, .chatchar = 'x', .buttons2 = 1, .updown = 1};
    G_ReadDemoRecord(h, c.record.data(), cmd);
    // Both commands are compared in their written form, which covers all the fields at once and
    // leaves out padding between them.
    uint8_t got[TICCMD_SIZE], want[TICCMD_SIZE];
    TicCmd_Write(cmd, got);
    TicCmd_Write(c.want, want);
    EXPECT_EQ(bytes_t(got, got + TICCMD_SIZE), bytes_t(want, want + TICCMD_SIZE));
  }
}

TEST(DemoFormat, ShortHeadersUnknownVersionsAndBadPlayersAreRefused) {
  demoheader_t h;
  // The console player has to be in the game, or the header written here would be refused when
  // read back.
  h.ingame[2] = true;
  h.consoleplayer = 2;
  bytes_t good;
  G_WriteDemoHeader(h, good);
  ASSERT_EQ(int32_t(good.size()), DEMOHEADERSIZE);
  demoheader_t back;
  std::string error;
  ASSERT_EQ(G_ParseDemoHeader(good.data(), int32_t(good.size()), back, error), DEMOHEADERSIZE) << error;
  EXPECT_EQ(back.consoleplayer, 2);
  // Every cut inside the header.
  for (size_t cut = 0; cut < good.size(); cut++) {
    // Emptied for each length, so a message left by the cut before can not pass for this one's.
    error.clear();
    EXPECT_EQ(G_ParseDemoHeader(good.data(), int32_t(cut), back, error), 0) << cut;
    EXPECT_FALSE(error.empty()) << cut;
  }
  // The version is printed as its hundreds, a dot and the rest without a leading zero: 205 reads
  // 2.5 and 113 reads 1.13. Version 205 is accepted with the magic but refused here without it. In
  // the 206 cases the 12 zeros are the seven common fields and the five that follow, so the next
  // byte is the console player.
  struct {
    bytes_t header;
    std::string error;
  } cases[] = {
      {Concat({{205}, bytes_t(17, 0)}), "G_DoPlayDemo(): Demo is from an unsupported game version = 2.5\r\n"},
      {Concat({{113}, bytes_t(17, 0)}), "G_DoPlayDemo(): Demo is from an unsupported game version = 1.13\r\n"},
      {Concat({magic, {206}, bytes_t(12, 0), {4, 1, 1, 1, 1}}),
       "G_DoPlayDemo(): Demo names console player 4, players are 0 to 3.\r\n"},
      {Concat({magic, {206}, bytes_t(12, 0), {255, 1, 0, 0, 0}}),
       "G_DoPlayDemo(): Demo names console player 255, players are 0 to 3.\r\n"},
      {Concat({magic, {206}, bytes_t(12, 0), {1, 1, 0, 0, 0}}),
       "G_DoPlayDemo(): Demo names console player 1, who is not in the game.\r\n"},
  };
  for (const auto& c : cases) {
    error.clear();
    EXPECT_EQ(G_ParseDemoHeader(c.header.data(), int32_t(c.header.size()), back, error), 0);
    EXPECT_EQ(error, c.error);
  }
}

TEST(DemoFormat, ARecordCarriesOnlyWhatPlaybackCanRepeat) {
  // The defaults describe the form that G_WriteDemoRecord() writes, so the record can be read back
  // without parsing a header first.
  demoheader_t h;
  const ticcmd_t cmd{.forwardmove = -50, .sidemove = 40, .angleturn = -1000, .consistancy = 1234, .chatchar = 'a',
                     .buttons = BT_ATTACK | BT_USE, .buttons2 = BT2_CONSOLESAVE, .lookupdown = 15,
                     .lookleftright = 8, .jump = 2, .crouch = 1, .lookupdown16step = 11, .updown = -1,
                     .lookupdown16 = 4000};
  uint8_t record[DEMORECORDSIZE];
  G_WriteDemoRecord(cmd, record);
  ticcmd_t back;
  G_ReadDemoRecord(h, record, back);
  // All fields survive but these four, which a record has no room for. They come back as 0 and not
  // as what was pressed.
  ticcmd_t want = cmd;
  want.consistancy = 0;
  want.chatchar = 0;
  want.buttons2 = 0;
  want.updown = 0;
  uint8_t got[TICCMD_SIZE], expected[TICCMD_SIZE];
  TicCmd_Write(back, got);
  TicCmd_Write(want, expected);
  EXPECT_EQ(bytes_t(got, got + TICCMD_SIZE), bytes_t(expected, expected + TICCMD_SIZE));
  // Pause and save requests never reach a demo (bit 7 alone cleared would
  // leave a pause as an attack).
  for (uint8_t special : {uint8_t(BT_SPECIAL | BTS_PAUSE), uint8_t(BT_SPECIAL | BTS_SAVEGAME | (3 << BTS_SAVESHIFT))}) {
    ticcmd_t s = cmd;
    s.buttons = special;
    G_WriteDemoRecord(s, record);
    G_ReadDemoRecord(h, record, back);
    EXPECT_EQ(back.buttons, 0) << int(special);
  }
}

// Game-flow tests run in a folder of their own: demos are files of the
// current folder.
class DemoFlow : public GameFlow {
 protected:
  void SetUp() override {
    GameFlow::SetUp();
    // The demo state is global and outlives a test, so it is cleared before each one and again
    // after it.
    G_ResetDemoState();
    G_InitDemos();
    // Makes the temporary folder the current one for as long as this object lives. Demos are
    // written and searched there.
    here = std::make_unique<InFolder>(dir.path());
    singledemo = false;
  }
  void TearDown() override {
    G_ResetDemoState();
    netgame = false;
    // Leaves the folder before the base class tears down, the reverse of the order in SetUp().
    here.reset();
    GameFlow::TearDown();
  }
  // A room with the starts of players 1 and 2, plus extra lumps.
  void LoadRoom(const std::vector<std::pair<std::string, bytes_t>>& extra = {}) {
    testsupport::WadBuilder w;
    // One palette of 256 colours with three bytes each, all black; the colours do not matter to
    // these tests.
    w.lump("PLAYPAL", std::string(768, '\0'));
    testsupport::MapBuilder room = testsupport::ConvexRoom();
    // Thing types 1 and 2 are the starts of the first and second player. The second is needed by
    // the two-player demo.
    room.thing(96, 96, 1);
    room.thing(160, 160, 2);
    testsupport::AddMapResources(w, room.flatNames(), room.textureNames());
    room.addTo(w, "E1M1");
    for (const auto& [name, data] : extra) w.lump(name, std::string(data.begin(), data.end()));
    list.Add(w.save(dir, "maps.wad"));
    // An ASSERT in a helper leaves only the helper. The test that called it goes on, with the
    // failure recorded.
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
  }
  // Runs one game tic with these commands in the players' slots.
  void Tic(const ticcmd_t& p0, const ticcmd_t& p1) {
    // The slot that G_Ticker() reads for the current tic, so it has to be worked out before
    // gametic moves on.
    const int buf = (gametic / ticdup) % BACKUPTICS;
    netcmds[0][buf] = p0;
    netcmds[1][buf] = p1;
    G_Ticker();
    // The ticker leaves the tic count to its caller. Tests that call G_Ticker() directly have to
    // do this step themselves.
    gametic++;
  }
  std::unique_ptr<InFolder> here;
};

TEST_F(DemoFlow, ATwoPlayerDemoInterleavesItsRecordsAndReplaysAsANetworkDemo) {
  LoadRoom();
  PrintCapture capture;
  // Set before the recording starts, since the players in the game decide how many records each
  // tic gets.
  playeringame[1] = true;
  gametic = 0;
  G_StartNewGame(sk_hard, 1, 1);
  G_RecordDemo("two");
  // The buffer grows as the recording goes on.
  G_BeginRecording();
  constexpr int TICS = 30;
  // A command that differs for each player and tic, so a swapped or skipped record shows. The
  // largest turn is 100 * 29 * 2 = 5800, well inside 16 bits.
  auto command = [](int player, int t) {
    return ticcmd_t{.forwardmove = int8_t(player == 0 ? t : -t), .sidemove = int8_t(player * 10),
                    .angleturn = int16_t(100 * t * (player + 1)), .consistancy = 0, .chatchar = 'c',
                    .buttons = uint8_t(t % 3 == 0 ? BT_ATTACK : 0), .buttons2 = 0};
  };
  for (int t = 0; t < TICS; t++) Tic(command(0, t), command(1, t));
  // The recorder plays what the demo holds: the chat character is gone.
  EXPECT_EQ(players[1].cmd.chatchar, 0);
  G_FinishRecording();
  EXPECT_FALSE(demorecording);

  const std::string file = testsupport::ReadFileBytes(dir.file("two.lmp"));
  // The header of 22 bytes, 60 records of 12 bytes and the marker make 743 bytes.
  ASSERT_EQ(file.size(), size_t(DEMOHEADERSIZE + TICS * 2 * DEMORECORDSIZE + 1));
  EXPECT_EQ(uint8_t(file.back()), DEMOMARKER);
  // The skill comes after the four bytes of the magic and the version byte.
  EXPECT_EQ(uint8_t(file[5]), sk_hard);
  for (int t = 0; t < TICS; t++)
    for (int p = 0; p < 2; p++) {
      // The records of a tic lie next to each other in player order: tic 3 of the second player is
      // record 3 * 2 + 1 = 7.
      const size_t at = size_t(DEMOHEADERSIZE + (t * 2 + p) * DEMORECORDSIZE);
      EXPECT_EQ(int8_t(file[at]), command(p, t).forwardmove) << t << " " << p;
      EXPECT_EQ(int8_t(file[at + 1]), command(p, t).sidemove) << t << " " << p;
    }

  // Playback: the title loop's way, not single-demo.
  playeringame[1] = false;
  // This only finds the demo and sets the game action; the game itself starts in the next
  // G_Ticker().
  ASSERT_TRUE(G_DeferedPlayDemo("two"));
  EXPECT_EQ(gameaction, ga_playdemo);
  G_Ticker();  // starts the demo's game, then reads its first tic
  gametic++;
  EXPECT_TRUE(demoplayback);
  EXPECT_TRUE(netgame && netdemo);
  EXPECT_TRUE(playeringame[1]);
  EXPECT_EQ(gameskill, sk_hard);
  EXPECT_EQ(players[1].cmd.forwardmove, command(1, 0).forwardmove);
  // Live input during playback. None of it may reach the players, whose commands have to come from
  // the records.
  const ticcmd_t junk{.forwardmove = 99, .sidemove = 99, .angleturn = 99, .consistancy = 7, .chatchar = 'j'};
  // Starts at 1, as the call that started the game has already played tic 0.
  for (int t = 1; t < TICS; t++) {
    Tic(junk, junk);
    ASSERT_TRUE(demoplayback) << t;
    for (int p = 0; p < 2; p++) {
      EXPECT_EQ(players[p].cmd.forwardmove, command(p, t).forwardmove) << t;
      EXPECT_EQ(players[p].cmd.angleturn, command(p, t).angleturn) << t;
      EXPECT_EQ(players[p].cmd.consistancy, 0) << t;
      EXPECT_EQ(players[p].cmd.chatchar, 0) << t;
    }
    if (t == TICS / 2) {
      // At t = 15 sixteen of the 30 tics are read, about 16/30 of 65536 = 34952. The tolerance of
      // one tic leaves room for the marker byte, which counts in the total.
      EXPECT_NEAR(G_DemoProgress(), 65536 / 2 + 65536 / TICS, 65536 / TICS);
    }
  }
  // All but the marker byte played.
  const double records = TICS * 2 * DEMORECORDSIZE;
  // With 720 bytes of records and one marker byte this is 720 / 721 * 65536, which rounds to
  // 65445. Full progress is not reached while the marker is unread.
  EXPECT_EQ(G_DemoProgress(), int32_t(std::nearbyint(records / (records + 1) * 65536)));
  // The marker ends playback and gives the title loop back its state.
  Tic(junk, junk);
  EXPECT_FALSE(demoplayback);
  EXPECT_FALSE(netgame || netdemo);
  EXPECT_FALSE(playeringame[1]);
  EXPECT_TRUE(advancedemo);
}

// The frame display asks ahead whether playback ends within the next tics
// (a title-loop step then changes the screen): one record a tic and player.
TEST_F(DemoFlow, PlaybackTellsWhetherItEndsWithinTheNextTics) {
  LoadRoom();
  PrintCapture capture;
  EXPECT_FALSE(G_DemoEndsWithin(1));  // nothing played
  G_StartNewGame(sk_medium, 1, 1);
  G_RecordDemo("six");
  G_BeginRecording();
  constexpr int TICS = 6;
  const ticcmd_t walk{.forwardmove = 25};
  // Only the first player is in the game, so a tic takes one record and the second command goes
  // nowhere.
  for (int t = 0; t < TICS; t++) Tic(walk, ticcmd_t{});
  G_FinishRecording();
  ASSERT_TRUE(G_DeferedPlayDemo("six"));
  G_Ticker();  // starts the demo's game and reads its first tic
  gametic++;
  ASSERT_TRUE(demoplayback);
  // left is the number of tics not yet played. The marker is met one tic after the last record:
  // with five left, playback does not end within five tics but does within six. At 0 the Tic()
  // below reads the marker.
  for (int left = TICS - 1; left >= 0; left--) {
    EXPECT_FALSE(G_DemoEndsWithin(left)) << left;
    EXPECT_TRUE(G_DemoEndsWithin(left + 1)) << left;
    Tic(walk, ticcmd_t{});
  }
  EXPECT_FALSE(demoplayback);
  EXPECT_FALSE(G_DemoEndsWithin(1));
}

TEST_F(DemoFlow, QEndsARecordingOnlyWhenNoControlIsBoundToIt) {
  LoadRoom();
  PrintCapture capture;
  G_StartNewGame(sk_medium, 1, 1);
  G_RecordDemo("qdemo");
  G_BeginRecording();
  const ticcmd_t walk{.forwardmove = 25};
  const ticcmd_t none{};
  // The key table is global, so a key held here stays down for later tests unless it is let go
  // again.
  gamekeydown['q'] = true;
  G_SetKeyDefaults(1);  // W, A, S, D: "q" crouches
  // This tic is recorded even though "q" is held, as the layout uses that key for a control.
  Tic(walk, none);
  EXPECT_TRUE(demorecording);
  G_SetKeyDefaults(0);  // the arrow keys: nothing on "q"
  // The recording ends, is written with the one tic before, and the program ends.
  EXPECT_EXIT(Tic(walk, none), testing::ExitedWithCode(0), "");
  // EXPECT_EXIT ran the ending tic in a child process. That one wrote the file and ended; in this
  // process the key is still down and the recording still open.
  gamekeydown['q'] = false;
  const std::string file = testsupport::ReadFileBytes(dir.file("qdemo.lmp"));
  // One record only: the tic in which "q" ended the recording is not written.
  ASSERT_EQ(file.size(), size_t(DEMOHEADERSIZE + DEMORECORDSIZE + 1));
  EXPECT_EQ(int8_t(file[DEMOHEADERSIZE]), 25);
  EXPECT_EQ(uint8_t(file.back()), DEMOMARKER);
  // Drops the recording that is still open in this process.
  G_ResetDemoState();
}

// With "q" bound to crouch (the WASD layout) End ends the recording, which
// no layout binds; a control bound to End takes it back.
TEST_F(DemoFlow, EndEndsARecordingWhereQIsBound) {
  G_SetKeyDefaults(1);
  gamekeydown['q'] = true;
  // No recording runs in this test: the answer depends only on which keys are held and which are
  // bound. "q" is held here but belongs to a control, so it does not count.
  EXPECT_FALSE(G_EndRecordingKeyDown());
  gamekeydown['q'] = false;
  gamekeydown[201] = true;
  EXPECT_TRUE(G_EndRecordingKeyDown());
  // The bindings are global too, so the old key is kept and put back for the checks after this
  // one.
  const int32_t saved = key_lookleft;
  key_lookleft = 201;
  EXPECT_FALSE(G_EndRecordingKeyDown());
  key_lookleft = saved;
  gamekeydown[201] = false;
  EXPECT_FALSE(G_EndRecordingKeyDown());
  // The arrow-key layout leaves "q" free, and the same key now ends a recording.
  G_SetKeyDefaults(0);
  gamekeydown['q'] = true;
  EXPECT_TRUE(G_EndRecordingKeyDown());
  gamekeydown['q'] = false;
}

// Ended by the end of the program (a stop signal, the console's quit), the
// recording is written and reported like one ended by its key.
TEST_F(DemoFlow, ARecordingEndedByTheProgramIsReported) {
  LoadRoom();
  PrintCapture capture;
  G_StartNewGame(sk_medium, 1, 1);
  G_RecordDemo("sigdemo");
  G_BeginRecording();
  // Drops the messages of starting the game, so the text found below comes from ending the
  // recording.
  capture.take();
  G_FinishRecording();
  EXPECT_NE(capture.take().find("G_CheckDemoStatus(): Demo sigdemo.lmp recorded\r\n"), std::string::npos);
  EXPECT_FALSE(demorecording);
  // No tic was run, so the file is a header followed directly by the marker. Ending that early
  // still gives a complete demo.
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("sigdemo.lmp")).size(), size_t(DEMOHEADERSIZE + 1));
  G_ResetDemoState();
}

TEST_F(DemoFlow, DemosAreFoundAsLumpsThenFilesAndNamesStayInTheFolder) {
  demoheader_t h;
  bytes_t demo;
  G_WriteDemoHeader(h, demo);
  // The shortest demo that can be found: a header and the end marker with no records. The search
  // goes by name, so the same bytes serve for each lump and file.
  demo.push_back(DEMOMARKER);
  LoadRoom({{"DEMO1", demo}, {"MYDEMO", demo}});
  dir.write("demo2.lmp", demo);
  dir.write("demo3.dem", demo);
  dir.write("take.dem", demo);
  dir.write("other.lmp", demo);
  dir.mkdir("sub");
  dir.write("sub/x.lmp", demo);
  // The cases below keep only pointers to the text of these names, so the strings have to live as
  // long as the list.
  const std::string absolute = dir.path() + "/other.lmp";
  const std::string absolutestem = dir.path() + "/sub/x", stemfile = absolutestem + ".lmp",
                    nowhere = dir.path() + "/sub/none";
  // found is the name the demo is known by afterwards: the lump's name in capitals, or the file's
  // name with the ending that matched.
  struct {
    const char* name;
    const char* found;  // null: not found
    bool anyfolder = false;  // a name from the command line
  } cases[] = {
      {"1", "DEMO1"},       // a digit is the lump demo%d
      {"mydemo", "MYDEMO"}, // a lump before a file
      {"2", "demo2.lmp"},   // no lump: the file with ".lmp"
      {"3", "demo3.dem"},   // then with ".dem"
      {"other", "other.lmp"},
      {"take.dem", "take.dem"},
      {"4", nullptr},
      {"sub/x", nullptr},
      {"../x", nullptr},
      {absolute.c_str(), nullptr},
      // From the command line a name with a folder is that file.
      {"sub/x", "sub/x.lmp", true},
      {absolute.c_str(), absolute.c_str(), true},
      {absolutestem.c_str(), stemfile.c_str(), true},
      {nowhere.c_str(), nullptr, true},
      {"1", "DEMO1", true},
  };
  for (const auto& c : cases) {
    PrintCapture capture;
    // A case that found its demo leaves the play action set, which would make a following "not
    // found" case look wrong.
    gameaction = ga_nothing;
    const bool found = G_DeferedPlayDemo(c.name, c.anyfolder);
    const std::string out = capture.take();
    EXPECT_EQ(found, c.found != nullptr) << c.name << "\n" << out;
    if (c.found) {
      EXPECT_EQ(G_DemoName(), c.found) << c.name;
      EXPECT_EQ(gameaction, ga_playdemo) << c.name;
      // A lump is announced by the name asked for (a digit as demo%d).
      const std::string asked = std::string(c.name).size() == 1 ? std::string("demo") + c.name : c.name;
      // A lump is told from a file by its name: "1" becomes demo1 and DEMO1 is the lump, while for
      // "2" the name is demo2.lmp and not DEMO2, so the message has to show the file.
      const bool lump = G_DemoName() == UpperCaseText(asked);
      EXPECT_NE(out.find("Playing demo " + (lump ? asked : std::string(c.found)) + "\r\n"), std::string::npos)
          << out;
    } else {
      EXPECT_EQ(gameaction, ga_nothing) << c.name;
      EXPECT_NE(out.find(std::string("G_DeferedPlayDemo(): Can not find demo ") + c.name + ".\r\n"),
                std::string::npos)
          << out;
    }
  }
}

TEST_F(DemoFlow, RefusedDemosLeaveTheGameAsItWas) {
  // Version, seven common fields, console player 0 and four player flags make the 13 bytes of a
  // vanilla header. The eight zeros are two empty records of four bytes.
  const bytes_t vanilla = Concat({{109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, bytes_t(8, 0), {DEMOMARKER}});
  const bytes_t oldversion = Concat({{150}, bytes_t(17, 0), {DEMOMARKER}});
  // Ends after the skill and the episode, far short of the players.
  const bytes_t shortheader = Concat({magic, {206, 2, 1}});
  // A complete header for skill 2, episode 2, map 5. Only E1M1 is loaded, so the header is valid
  // and the map is what is missing.
  const bytes_t othermap = Concat({magic, {206, 2, 2, 5}, bytes_t(9, 0), {0, 1, 0, 0, 0, DEMOMARKER}});
  LoadRoom({{"VANILLA", vanilla}, {"OLD", oldversion}, {"SHORT", shortheader}, {"OTHERMAP", othermap}});
  struct {
    const char* name;
    bool allow, lumpoff;
    const char* message;  // null: nothing is said
  } cases[] = {
      {"OLD", true, false, "G_DoPlayDemo(): Demo is from an unsupported game version = 1.50\r\n"},
      {"SHORT", true, false, "I_Warning: SHORT: G_DoPlayDemo(): Demo ends inside its header.\r\n"},
      {"OTHERMAP", true, false, "I_Warning: G_DoPlayDemo(): OTHERMAP: Demo plays map E2M5, which is not in the loaded files.\r\n"},
      {"VANILLA", false, false,
       "I_Warning: G_DoPlayDemo(): VANILLA: Demo is a classic demo of version 1.9; set allowvanillademos 1 to play "
       "it.\r\n"},
      {"VANILLA", true, true, "  vanilla demo playback has been disabled\r\n"},
  };
  for (const auto& c : cases) {
    allowvanillademos = c.allow;
    vanillademooff = c.lumpoff;
    // A state and an episode that none of the demos would set. If one of them started to take
    // effect before it was refused, the checks below would show it.
    gamestate = gs_demoscreen;
    gameepisode = 3;
    PrintCapture capture;
    // Each of these demos is found, so asking for it succeeds. The refusal comes only when it is
    // opened to be played.
    ASSERT_TRUE(G_DeferedPlayDemo(c.name));
    // Drops the line that announces the demo, so the message checked is the refusal's.
    capture.take();
    G_DoPlayDemo();
    const std::string out = capture.take();
    if (c.message)
      EXPECT_NE(out.find(c.message), std::string::npos) << c.name << "\n" << out;
    else
      EXPECT_EQ(out, "") << c.name;
    EXPECT_FALSE(demoplayback) << c.name;
    EXPECT_EQ(gamestate, gs_demoscreen) << c.name;
    EXPECT_EQ(gameepisode, 3) << c.name;
    EXPECT_EQ(gameaction, ga_nothing) << c.name;
  }
  // Allowed, the vanilla demo plays in compatibility mode.
  allowvanillademos = true;
  vanillademooff = false;
  // Turned off first, so that only the demo can have switched it on below.
  compatibilitymode = false;
  PrintCapture capture;
  ASSERT_TRUE(G_DeferedPlayDemo("VANILLA"));
  G_DoPlayDemo();
  EXPECT_NE(capture.take().find("G_DoPlayDemo(): Playing demo from partial compatible version = 1.9\r\n"),
            std::string::npos);
  EXPECT_TRUE(demoplayback);
  EXPECT_TRUE(G_IsVanillaDemo() && G_IsCompatibilityMode());
  // These switches are global, so they go back to what the other tests expect.
  allowvanillademos = false;
  compatibilitymode = false;
}

TEST_F(DemoFlow, AVanillaDemoEndsSoonAfterItsPlayerDies) {
  // 1000 tics of walking forward.
  bytes_t demo = {109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  // A vanilla record of four bytes: forward 20, no sideways move, no turn, no buttons.
  for (int t = 0; t < 1000; t++) demo.insert(demo.end(), {20, 0, 0, 0});
  demo.push_back(DEMOMARKER);
  LoadRoom({{"WALK", demo}});
  allowvanillademos = true;
  PrintCapture capture;
  // The program's own version before playback, to compare with the version during and after it.
  EXPECT_EQ(G_GetGameVersion(), 206);
  ASSERT_TRUE(G_DeferedPlayDemo("WALK"));
  G_Ticker();
  gametic++;
  ASSERT_TRUE(demoplayback);
  // The play follows the demo's version while it plays, this program's after.
  EXPECT_EQ(G_GetGameVersion(), 109);
  const ticcmd_t none{};
  for (int t = 0; t < 10; t++) Tic(none, none);
  // The commands passed in were empty, so the 20 comes from the demo.
  EXPECT_EQ(players[0].cmd.forwardmove, 20);
  // Set directly instead of through damage, so the count below starts at a known tic.
  players[0].playerstate = PST_DEAD;
  int tics = 0;
  // The demo still holds nearly a thousand records, so reaching the end quickly can only come from
  // the player's death. The bound keeps the loop finite if playback did not stop.
  while (demoplayback && tics < 1000) {
    Tic(none, none);
    // The tic that ends playback leaves the demo's rules, so the command is checked only while the
    // demo plays. Once the player is dead the recorded 20 no longer arrives.
    if (demoplayback) {
      EXPECT_EQ(players[0].cmd.forwardmove, 0) << tics;
    }
    tics++;
  }
  EXPECT_FALSE(demoplayback);
  EXPECT_EQ(G_GetGameVersion(), 206);
  // Playback goes on for 140 tics, four seconds at 35 tics a second; one more is allowed for the
  // tic that notices the end.
  EXPECT_LE(tics, 141);
  EXPECT_GE(tics, 140);
  allowvanillademos = false;
}

}  // namespace
