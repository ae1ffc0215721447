// Saved games: the record layouts, the file names, saving and loading a
// whole level, and refusing damaged files with the game kept.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_misc.h"
#include "Base/m_rnd.h"
#include "actordef/p_customparams.h"
#include "game/d_loop.h"
#include "game/d_main.h"
#include "actordef/d_strings.h"
#include "game/g_save.h"
#include "game/game_fixture.h"
#include "game/psi_overlay.h"
#include "game/zorv_gamever.h"
#include "play/p_level.h"
#include "play/p_mobj.h"
#include "play/p_mobjlist.h"
#include "play/p_rendererhooks.h"
#include "play/p_saveg.h"
#include "play/p_savemovers.h"
#include "play/p_spec.h"
#include "play/p_tick.h"
#include "actordef/psi_globals.h"
#include "support/capture.h"
#include "resources/r_2dservices.h"

namespace {

using bytes_t = std::vector<uint8_t>;

int32_t Word(const bytes_t& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

void PutWord(bytes_t& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// The 32-bit words a record holds at the offsets.
struct fieldword_t {
  size_t offset;
  int32_t value;
};

void ExpectWords(const bytes_t& b, std::initializer_list<fieldword_t> fields, const char* record) {
  for (const fieldword_t& f : fields) EXPECT_EQ(Word(b, f.offset), f.value) << record << " offset " << f.offset;
}

TEST(SaveRecords, MapObjectsAndPlayersKeepTheirFileLayout) {
  I_InitInfo(true);
  players[1] = player_t();
  mobj_t other;
  other.key = 77;
  other.thinker.function = thinkfunc_t(P_MobjThinker);  // a live object
  mobj_t m;
  m.x = 0x11111111;
  m.angle = 0x22222222;
  m.state = &states[3];
  m.prevstate = &states[2];
  m.flags2_ex = 0x33333333;
  m.renderstyle = 5;
  m.health = 0x44;
  m.target = &other;
  m.player = &players[1];
  m.spawnpoint = {1, 2, 3, 4, 5};
  m.tracer = &other;
  m.key = 0x55555;
  m.args[4] = 0x66;
  m.master = &other;
  m.spritedy = 0x77;
  m.intrplcount = 0x0BADF00D;  // this machine's frame count: not written
  TSaveWriter out;
  P_WriteMobjRecord(m, out);
  ASSERT_EQ(out.Size(), MOBJRECORDSIZE);
  for (size_t at = 0; at + 4 <= out.bytes.size(); at += 4) EXPECT_NE(Word(out.bytes, at), 0x0BADF00D) << at;
  ExpectWords(out.bytes, {{0, 0}, {12, 0x11111111}, {24, 0}, {32, 0x22222222}, {56, 0}, {128, 0}, {136, 3}, {140, 2},
                    {152, 0x33333333}, {156, 5}, {168, 0x44}, {180, 77}, {192, 2}, {200, 0x00020001},
                    {204, 0x00040003}, {208, 5}, {212, 77}, {228, 0}, {232, 0}, {236, 0x55555}, {332, 0x66},
                    {340, 77}, {344, 0}, {404, 0x77}}, "mobj");

  player_t p;
  p.mo = &m;
  p.playerstate = PST_DEAD;
  p.lookdir2 = -3;
  p.powers[pw_jetpack] = 9;
  p.cards[it_yellowskull] = true;
  p.readyweapon = wp_missile;
  p.pendingweapon = uint8_t(wp_nochange);
  p.maxammo[am_trackingmisl] = 123;
  // The message this machine shows its player: its place keeps zeros.
  p.message[0] = 2;
  p.message[1] = 'h';
  p.message[2] = 'i';
  p.attacker = &m;
  p.psprites[ps_flash].state = &states[4];
  p.cmd.forwardmove = 50;
  p.cmd.lookupdown16 = 0x0ABC;
  p.aimtarget = &other;
  p.jetsoundorigin.z = 0x999;
  p.pendingdoorreuse = 1;
  out = TSaveWriter();
  P_WritePlayerRecord(p, out);
  ASSERT_EQ(out.Size(), PLAYERRECORDSIZE);
  ExpectWords(out.bytes, {{0, 0}, {4, PST_DEAD}, {28, int32_t(0xFD << 8)}, {100, 9}, {108, 0x100}, {128, int32_t(wp_missile | wp_nochange << 8)},
                      {252, 123}, {280, 0}, {544, 0}, {560, 0}, {576, 4}, {660, 50}, {676, 0x0A},
                      {688, 77}, {716, 0x999}, {752, 1}}, "player");
  EXPECT_EQ(out.bytes[675], 0xBC);  // the fine look's low byte, the last but one of the command
  Info_ShutDown();
}

TEST(SaveNames, SlotsAndNamesStayInTheSaveFolder) {
  // The save folder is made below the current folder.
  testsupport::TempDir d;
  InFolder here(d.path());
  const std::string folder = M_WritableFileName(ZORV_GetSaveGameDirectory());
  struct {
    const char* name;
    std::string file;  // empty: refused
  } cases[] = {
      {"3", folder + SAVEGAMENAME + "3.sav"},
      {"0", folder + SAVEGAMENAME + "0.sav"},
      {"9", folder + "9.SAV"},
      {"mygame", folder + "mygame.SAV"},
      {"Keep.SaV", folder + "Keep.SaV"},
      {"../x", ""},
      {"..", ""},
      {"/tmp/x", ""},
      {"a/b", ""},
      {"a\\b", ""},
      {"C:x", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    PrintCapture capture;
    EXPECT_EQ(G_GetSaveFileName(c.name), c.file) << c.name;
    if (c.file.empty() && *c.name) {
      EXPECT_NE(capture.take().find("leaves the save folder"), std::string::npos) << c.name;
    }
  }
}

TEST(SaveFiles, APatchedSlotNameStaysInTheSaveFolder) {
  testsupport::TempDir d;
  InFolder here(d.path());
  const std::string folder = M_WritableFileName(ZORV_GetSaveGameDirectory());
  const std::string saved = SAVEGAMENAME;
  for (const char* stem : {"../../outside", "/tmp/abs", "a\\b", ""}) {
    SAVEGAMENAME = stem;
    PrintCapture capture;
    EXPECT_EQ(G_GetSaveFileName("4"), folder + "gamesav4.sav") << stem;
    EXPECT_NE(capture.take().find("leaves the save folder"), std::string::npos) << stem;
  }
  SAVEGAMENAME = "mysave";
  EXPECT_EQ(G_GetSaveFileName("4"), folder + "mysave4.sav");
  SAVEGAMENAME = saved;
}

TEST(SaveFiles, AFailedWriteKeepsTheOldFile) {
  testsupport::TempDir d;
  const std::string file = d.write("old.sav", "old content");
  // A file-size limit stands for a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string big(100000, 'x');
  std::string reason;
  const bool written = M_ReplaceFile(file, big.data(), int32_t(big.size()), reason);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(written);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(testsupport::ReadFileBytes(file), "old content");
  // Nothing of the attempt is left beside it.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(d.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
  // A folder that does not exist.
  EXPECT_FALSE(M_ReplaceFile(d.file("none/new.sav"), "x", 1, reason));
  EXPECT_FALSE(reason.empty());
  // And one that works replaces the content whole.
  ASSERT_TRUE(M_ReplaceFile(file, big.data(), int32_t(big.size()), reason)) << reason;
  EXPECT_EQ(testsupport::ReadFileBytes(file), big);
}

// Saving and loading a level of two rooms in a folder of its own.
class SaveFlow : public GameFlow {
 protected:
  void SetUp() override {
    GameFlow::SetUp();
    // The key list, as the map-object start-up makes it.
    if (!mobjlist) mobjlist = new TMobjList;
    here = std::make_unique<InFolder>(dir.path());
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", std::string(768, '\0'));
    testsupport::MapBuilder rooms = testsupport::TwoRooms();
    rooms.thing(64, 64, 1);
    rooms.thing(96, 96, 24);  // a pool of blood
    std::vector<std::string> flats = rooms.flatNames(), textures = rooms.textureNames();
    flats.push_back("FLOOR9");
    textures.push_back("WALL9");
    testsupport::AddMapResources(w, flats, textures);
    rooms.addTo(w, "E1M1");
    list.Add(w.save(dir, "maps.wad"));
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
    P_DefaultResetNameTables();
    G_StartNewGame(sk_medium, 1, 1);
    ASSERT_EQ(gamestate, gs_level);
  }
  void TearDown() override {
    here.reset();
    P_ResetRendererHooks();
    GameFlow::TearDown();
  }
  // Objects with links between them, parameters, and changed map parts.
  void Populate() {
    a = P_SpawnMobj(100 * FRACUNIT, 100 * FRACUNIT, ONFLOORZ, MT_DOGS);
    b = P_SpawnMobj(150 * FRACUNIT, 120 * FRACUNIT, ONFLOORZ, MT_DOGS);
    dead = P_SpawnMobj(180 * FRACUNIT, 100 * FRACUNIT, ONFLOORZ, MT_PUFF);
    a->target = b;
    a->tracer = players[0].mo;
    b->target = dead;
    b->master = a;
    players[0].aimtarget = b;
    P_SetMobjCustomParam(a, "first", 1);
    P_SetMobjCustomParam(a, "second", -2);
    P_RemoveMobj(dead);
    sectors[1].floorheight += 8 * FRACUNIT;
    sectors[1].floorpic = int16_t(rendererhooks.R_FlatNumForName("FLOOR9"));
    sectors[0].lightlevel = 99;
    sides[0].midtexture = int16_t(rendererhooks.R_CheckTextureNumForName("WALL9"));
    lines[0].special = 11;
    players[0].health = 57;
    rndindex = 17;
    prndindex = 99;
    leveltime = 1234;
  }
  bool Load(const bytes_t& save) {
    return G_LoadGameFromBuffer(save.data(), int32_t(save.size()), "test.sav", G_BuildSaveGame("before"));
  }
  mobj_t* FindByType(int32_t type, int32_t nth = 0) {
    for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
      if (t->function == thinkfunc_t(P_MobjThinker) && reinterpret_cast<mobj_t*>(t)->type == type && nth-- == 0)
        return reinterpret_cast<mobj_t*>(t);
    return nullptr;
  }
  std::unique_ptr<InFolder> here;
  mobj_t *a = nullptr, *b = nullptr, *dead = nullptr;
};

TEST_F(SaveFlow, ALoadedGameHasEverythingInPlace) {
  Populate();
  const uint32_t crc = D_PlayStateChecksum();
  const bytes_t save = G_BuildSaveGame("A twenty-character d");
  EXPECT_EQ(std::string(save.begin() + 5, save.begin() + 19), "A twenty-chara");
  EXPECT_EQ(std::string(save.begin(), save.begin() + 5), "E1M1 ");
  EXPECT_EQ(std::string(save.begin() + 19, save.begin() + 35), "version 206     ");
  EXPECT_EQ(save[16056] << 16 | save[16057] << 8 | save[16058], 1234);

  // The game moves on, then the save comes back.
  a->x += 64 * FRACUNIT;
  sectors[1].floorheight = 0;
  players[0].health = 1;
  rndindex = 3;
  PrintCapture capture;
  ASSERT_TRUE(Load(save)) << capture.take();
  EXPECT_EQ(D_PlayStateChecksum(), crc);
  mobj_t* la = FindByType(MT_DOGS, 0);
  mobj_t* lb = FindByType(MT_DOGS, 1);
  ASSERT_TRUE(la && lb);
  EXPECT_EQ(la->target, lb);
  EXPECT_EQ(la->tracer, players[0].mo);
  EXPECT_EQ(lb->master, la);
  // The removed object is not saved: what pointed at it points at nothing.
  EXPECT_EQ(lb->target, nullptr);
  EXPECT_EQ(FindByType(MT_PUFF), nullptr);
  EXPECT_EQ(players[0].aimtarget, lb);
  EXPECT_EQ(players[0].mo->player, &players[0]);
  EXPECT_EQ(la->info, &mobjinfo[MT_DOGS]);
  // The parameters in their order.
  ASSERT_TRUE(la->customparams && la->customparams->next);
  EXPECT_EQ(la->customparams->name.str(), "SECOND");
  EXPECT_EQ(la->customparams->next->value, 1);
  EXPECT_EQ(sectors[1].floorpic, rendererhooks.R_FlatNumForName("FLOOR9"));
  EXPECT_EQ(sides[0].midtexture, rendererhooks.R_CheckTextureNumForName("WALL9"));
  EXPECT_EQ(lines[0].special, 11);
  EXPECT_EQ(leveltime, 1234);
  // The objects are linked into the map again.
  EXPECT_NE(la->subsector, nullptr);
  EXPECT_EQ(mobjlist->Find(la->key), la);
  // A loaded game saves and loads again unchanged.
  const bytes_t again = G_BuildSaveGame("again");
  ASSERT_TRUE(Load(again)) << capture.take();
  EXPECT_EQ(G_BuildSaveGame("again"), again);
}

// The play-state checksum tells apart two states of the level that a saved
// game tells apart, also an actor's custom parameters and its state within
// a chain of states of one picture and duration; what the frames drawn
// write (marks on lines, frame stamps, the interpolation's positions) leaves
// it as it is.
TEST_F(SaveFlow, ThePlayStateChecksumFollowsWhatASaveKeepsAndNotWhatFramesWrite) {
  Populate();
  ASSERT_NE(a->state, nullptr);
  const int32_t statenum = int32_t(a->state - states);
  int32_t twin = -1;  // another state of the same picture and duration
  for (int32_t s = 0; s < numstates && twin < 0; s++)
    if (s != statenum && states[s].sprite == a->state->sprite && states[s].frame == a->state->frame &&
        states[s].tics == a->state->tics)
      twin = s;
  struct change_t {
    const char* what;
    std::function<void()> apply;
    bool play;
  } const changes[] = {
      {"a custom parameter's value", [&] { P_SetMobjCustomParam(a, "second", 5); }, true},
      {"a further custom parameter", [&] { P_SetMobjCustomParam(b, "third", 0); }, true},
      {"the state within the chain", [&] { a->state = &states[twin >= 0 ? twin : (statenum + 1) % numstates]; }, true},
      {"the state it came from", [&] { b->prevstate = &states[0]; }, true},
      {"the walking direction", [&] { b->movedir = (b->movedir + 1) % 8; }, true},
      {"a line's special", [&] { lines[1].special = 12; }, true},
      {"a sector's gravity", [&] { sectors[0].gravity = FRACUNIT / 2; }, true},
      {"the seen-line mark of the automap", [&] { lines[0].flags |= ML_MAPPED; }, false},
      {"the line mark of a renderer's level set-up", [&] { lines[2].renderflags |= RF_RENDERERMARK; }, false},
      {"the frame stamps", [&] { a->renderstamp = 9, a->lightstamp = 9, a->prevstatestamp = 9; }, false},
      {"the interpolation's positions", [&] { b->prevx = b->curx = 1, b->prevangle = b->curangle = 2; }, false},
  };
  for (const change_t& c : changes) {
    const uint32_t before = P_PlayStateChecksum();
    const uint16_t before16 = P_PlayStateDigest16();
    c.apply();
    if (c.play) {
      EXPECT_NE(P_PlayStateChecksum(), before) << c.what;
      EXPECT_NE(P_PlayStateDigest16(), before16) << c.what;
    } else {
      EXPECT_EQ(P_PlayStateChecksum(), before) << c.what;
    }
  }
  EXPECT_EQ(D_PlayStateChecksum(), P_PlayStateChecksum());
}

TEST_F(SaveFlow, KeysAreRenewedAndKeptAboveTheLoadedOnes) {
  Populate();
  bytes_t save = G_BuildSaveGame("keys");
  // The offsets of the map objects' keys in the thinkers section.
  TSaveWriter head;
  G_WriteSaveHeader(saveheader_t(), head.bytes);
  P_ArchivePlayers(head);
  P_ArchiveWorld(head);
  const size_t thinkers = size_t(head.Size());
  std::vector<size_t> keys;
  for (size_t at = thinkers; save[at] == TC_MOBJ;) {
    keys.push_back(at + 1 + 236);
    const bool params = Word(save, at + 1 + 232) != 0;
    at += 1 + MOBJRECORDSIZE;
    if (params)
      for (bool more = true; more; at += CUSTOMPARAMRECORDSIZE) more = Word(save, at + 72) != 0;
  }
  ASSERT_GE(keys.size(), 3u);
  PutWord(save, keys[1], 0);
  PutWord(save, keys[2], 5000);
  mobjkeycounter = 10;
  PrintCapture capture;
  ASSERT_TRUE(Load(save)) << capture.take();
  std::vector<uint32_t> loaded;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == thinkfunc_t(P_MobjThinker)) loaded.push_back(reinterpret_cast<mobj_t*>(t)->key);
  ASSERT_EQ(loaded.size(), keys.size());
  EXPECT_EQ(loaded[2], 5000u);
  EXPECT_EQ(loaded[1], 5001u);  // renewed above every loaded key
  for (size_t i = 0; i < loaded.size(); i++)
    for (size_t j = i + 1; j < loaded.size(); j++) EXPECT_NE(loaded[i], loaded[j]);
  EXPECT_EQ(P_GenerateMobjKey(), loaded[1] + 1);
}

TEST_F(SaveFlow, DamagedFilesAreRefusedAndTheGameGoesOn) {
  Populate();
  SetMapInteger("foo", 12);
  PS_InitOverlay();
  overlaydrawer->DrawText(350, "kept", 0, 10, 10);
  overlaydrawer->DrawPixel(350, 1, 2, 3, 5, 5);
  const bytes_t good = G_BuildSaveGame("good");
  TSaveWriter w;
  G_WriteSaveHeader(saveheader_t(), w.bytes);
  const size_t playersat = size_t(w.Size());
  P_ArchivePlayers(w);
  const size_t world = size_t(w.Size());
  P_ArchiveWorld(w);
  const size_t thinkers = size_t(w.Size());
  P_ArchiveThinkers(w);
  const size_t specials = size_t(w.Size());
  const size_t end = good.size() - 1 - 24;  // the end byte, before the random state
  const size_t variables = size_t(8 + PS_MapVariables().SaveSize() + PS_WorldVariables().SaveSize());
  const size_t overlay = end - 4 - 2 * OVERLAY_ITEMSIZE;  // its count, then the two items

  // The game in progress moves on from the save; a refused file keeps it.
  a->x += 32 * FRACUNIT;
  players[0].health = 33;
  const uint32_t crc = D_PlayStateChecksum();
  struct {
    const char* what;
    std::function<void(bytes_t&)> edit;
    const char* message;
  } cases[] = {
      {"a cut inside the version", [](bytes_t& b) { b.resize(25); }, "Saved game is from an unsupported version."},
      {"a cut inside the header", [](bytes_t& b) { b.resize(9000); }, "Saved game ends inside its header."},
      {"an old version", [](bytes_t& b) { b[29] = '5'; b[28] = '0'; },
       "P_UnArchivePlayers(): Unsupported saved game version: 205"},
      {"an unknown version", [](bytes_t& b) { b[28] = '9'; }, "unsupported version: version 296!"},
      {"a cut inside the players", [&](bytes_t& b) { b.resize(playersat + 300); }, "players section"},
      {"a weapon state", [&](bytes_t& b) { PutWord(b, playersat + 576, 1 << 20); }, "players section: state 1048576"},
      {"a cut inside the world", [&](bytes_t& b) { b.resize(world + 40); }, "world section: the file ends inside it"},
      {"an unknown flat", [&](bytes_t& b) { std::memcpy(&b[world + 16 + 8], "NOSUCHFL", 8); },
       "world section: flat \"NOSUCHFL\""},
      {"an affectee count", [&](bytes_t& b) { PutWord(b, world + 16 + 122, 1000000); }, "world section: sector 0: 1000000 affectees"},
      {"a cut inside the thinkers", [&](bytes_t& b) { b.resize(thinkers + 200); }, "thinkers section: the file ends inside it"},
      {"a thinker class", [&](bytes_t& b) { b[thinkers] = 7; }, "thinkers section: class 7"},
      {"a map object's state", [&](bytes_t& b) { PutWord(b, thinkers + 1 + 136, -4); }, "thinkers section: state -4"},
      {"a map object's type", [&](bytes_t& b) { PutWord(b, thinkers + 1 + 124, 99999); },
       "thinkers section: map object type 99999"},
      {"a map object's player", [&](bytes_t& b) { PutWord(b, thinkers + 1 + 192, 3); },
       "thinkers section: player 3, not a player in the game"},
      {"a walking direction", [&](bytes_t& b) { PutWord(b, thinkers + 1 + 172, 9); },
       "thinkers section: walking direction 9"},
      {"a special class", [&](bytes_t& b) { b[specials] = 5; }, "specials section: class 5"},
      {"a script block", [&](bytes_t& b) { PutWord(b, specials + 1 + variables, 1 << 30); },
       "map scripts section: script block"},
      {"a variable block", [&](bytes_t& b) { PutWord(b, specials + 1, 1 << 30); },
       "variables section: map variables of 1073741824 bytes"},
      {"variable entries past their block", [&](bytes_t& b) { PutWord(b, specials + 1 + 4, 1000); },
       "variables section: the entries of the map variables run past their"},
      {"a cut inside the overlay count", [&](bytes_t& b) { b.resize(overlay + 2); },
       "overlay section: the file ends inside it"},
      {"a cut inside the overlay items", [&](bytes_t& b) { b.resize(overlay + 4 + 400); },
       "overlay section: 2 overlay items with 400 bytes left"},
      {"an overlay count past the file", [&](bytes_t& b) { PutWord(b, overlay, 3); },
       "overlay section: 3 overlay items with 609 bytes left"},
      {"a negative overlay count", [&](bytes_t& b) { PutWord(b, overlay, -1); }, "overlay section: -1 overlay items"},
      {"an overlay count short of the items", [&](bytes_t& b) { PutWord(b, overlay, 1); },
       "end section: end byte 3"},  // the second item's kind
      {"the end byte", [&](bytes_t& b) { b[end] = 0x1E; }, "end section: end byte 30"},
      {"no end byte", [&](bytes_t& b) { b.resize(end); }, "end section: the file ends inside it"},
      {"the random-state tag", [&](bytes_t& b) { b[end + 1] = 'X'; },
       "random state section: no random-state tag after the end byte"},
      {"a cut inside the random state", [&](bytes_t& b) { b.resize(end + 1 + 10); },
       "random state section: the file ends inside it"},
      {"a random index", [&](bytes_t& b) { PutWord(b, end + 1 + 4, 5000); }, "random state section: random index 5000"},
  };
  for (const auto& c : cases) {
    bytes_t bad = good;
    c.edit(bad);
    PrintCapture capture;
    EXPECT_FALSE(Load(bad)) << c.what;
    const std::string out = capture.take();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out;
    EXPECT_NE(out.find("I_Warning"), std::string::npos) << c.what;
    EXPECT_NE(out.find("test.sav"), std::string::npos) << c.what;
    EXPECT_EQ(gamestate, gs_level) << c.what;
    EXPECT_EQ(D_PlayStateChecksum(), crc) << c.what;
    EXPECT_EQ(overlaydrawer->Count(), 2) << c.what;
    EXPECT_EQ(GetMapInteger("FOO"), 12) << c.what;
  }
  PS_ShutDownOverlay();
}

// Where the map variables' block starts in a save of the current game
// (after the header, players, world, thinkers and specials); with
// scripts, where the block after the map scripts starts.
size_t OffsetAfterSpecials(bool scripts) {
  TSaveWriter w;
  G_WriteSaveHeader(saveheader_t(), w.bytes);
  P_ArchivePlayers(w);
  P_ArchiveWorld(w);
  P_ArchiveThinkers(w);
  P_ArchiveSpecials(w);
  if (scripts) P_ArchiveGlobalVariables(w);
  return size_t(w.Size());
}

// Both variable stores travel with the save; a block whose entries run past
// its size refuses the file and the game goes on with its own stores.
TEST_F(SaveFlow, VariablesTravelWithTheSaveAndDamagedBlocksAreRefused) {
  PS_ClearWorldVariables();
  SetMapInteger("foo", 12);
  SetMapFloat("foo", 0.5f);
  SetWorldString("who", "me");
  const bytes_t save = G_BuildSaveGame("vars");
  const size_t variables = OffsetAfterSpecials(false);
  ASSERT_EQ(Word(save, variables), PS_MapVariables().SaveSize());
  PS_ClearWorldVariables();
  PrintCapture capture;
  ASSERT_TRUE(Load(save)) << capture.take();
  EXPECT_EQ(GetMapInteger("FOO"), 12);
  EXPECT_EQ(GetMapFloat("foo"), 0.5f);
  EXPECT_EQ(GetWorldString("WHO"), "me");

  bytes_t bad = save;
  PutWord(bad, variables + 4, 1000);  // a thousand strings in a block of a few bytes
  SetMapInteger("foo", 13);
  ASSERT_FALSE(Load(bad));
  EXPECT_NE(capture.take().find("test.sav refused, variables section: the entries of the map variables run past"),
            std::string::npos);
  EXPECT_EQ(GetMapInteger("FOO"), 13);
  EXPECT_EQ(GetWorldString("WHO"), "me");
}

// Script state that the map's script does not take (here: a level without
// a map script) loads with a warning naming the file.
TEST_F(SaveFlow, ScriptStateTheMapDoesNotTakeWarnsAndTheRestLoads) {
  players[0].health = 41;
  bytes_t save = G_BuildSaveGame("scripts");
  const size_t scripts = OffsetAfterSpecials(true);
  ASSERT_EQ(Word(save, scripts), 0);
  PutWord(save, scripts, 8);
  const bytes_t state = {4, 0, 0, 0, 1, 0, 0, 0};  // its size, one variable
  save.insert(save.begin() + std::ptrdiff_t(scripts + 4), state.begin(), state.end());
  players[0].health = 5;
  PrintCapture capture;
  ASSERT_TRUE(Load(save)) << capture.take();
  EXPECT_NE(capture.take().find("I_Warning: P_UnArchiveScripts(): The map script state of test.sav"),
            std::string::npos);
  EXPECT_EQ(players[0].health, 41);
}

// The script overlay is stored right after the map scripts' block, and its
// items come back with the game.
TEST_F(SaveFlow, TheOverlayFollowsTheScriptBlockAndComesBack) {
  PS_InitOverlay();
  overlaydrawer->DrawText(350, "kept", 0, 10, 10);
  overlaydrawer->DrawPixel(350, 1, 2, 3, 5, 5);
  const bytes_t save = G_BuildSaveGame("overlay");
  const size_t scripts = OffsetAfterSpecials(true);
  const size_t overlay = scripts + 4 + size_t(Word(save, scripts));
  EXPECT_EQ(Word(save, overlay), 2);
  EXPECT_EQ(save[overlay + 4 + 2 * 292], SAVEGAMEEND);
  overlaydrawer->Clear();
  PrintCapture capture;
  ASSERT_TRUE(Load(save)) << capture.take();
  EXPECT_EQ(overlaydrawer->Count(), 2);
  // A picture item naming a lump that the loaded files do not have (a save
  // of another set of files) is dropped with a warning; the rest loads.
  bytes_t other = save;
  PutWord(other, overlay + 4, ok_patch);
  PutWord(other, overlay + 4 + 272, 99999);
  ASSERT_TRUE(Load(other)) << capture.take();
  EXPECT_EQ(overlaydrawer->Count(), 1);
  const std::string said = capture.take();
  EXPECT_NE(said.find("I_Warning: TOverlayDrawer.LoadFromBuffer(): test.sav: overlay item 0 names lump 99999"),
            std::string::npos) << said;
  // Without an overlay drawer the block is passed over whole.
  PS_ShutDownOverlay();
  ASSERT_TRUE(Load(save)) << capture.take();
}

TEST_F(SaveFlow, ALoadLeavesNoItemsToRespawn) {
  // An item on the map: the fresh level's copy goes when the save loads.
  mobjinfo[MT_MISC71].flags |= MF_SPECIAL;
  G_StartNewGame(sk_medium, 1, 1);
  ASSERT_NE(FindByType(MT_MISC71), nullptr);
  const bytes_t save = G_BuildSaveGame("items");
  PrintCapture capture;
  ASSERT_TRUE(Load(save)) << capture.take();
  EXPECT_EQ(itemqueuehead, itemqueuetail);
  ASSERT_NE(FindByType(MT_MISC71), nullptr);
}

TEST_F(SaveFlow, ACustomColormapSideKeepsItsColormap) {
  // A renderer with one custom colormap, "FOGMAP".
  rendererhooks_t hooks;
  hooks.R_CustomColormapForName = [](std::string_view name) { return name == "FOGMAP" ? 0 : -1; };
  hooks.R_TextureNameForNum = [](int32_t number, char name[8]) {
    std::memset(name, 0, 8);
    if (number == -1)
      std::memcpy(name, "FOGMAP", 6);
    else
      P_DefaultTextureNameForNum(number, name);
  };
  P_SetRendererHooks(hooks);
  sides[1].midtexture = -1;
  const bytes_t save = G_BuildSaveGame("colormap");
  sides[1].midtexture = 0;
  PrintCapture capture;
  ASSERT_TRUE(Load(save)) << capture.take();
  EXPECT_EQ(sides[1].midtexture, -1);
}

// A mover class of the specials section, registered as the movers register
// theirs: its records go through the class table, also when it rests.
struct testmover_t {
  thinker_t thinker;
  sector_t* sector = nullptr;
  int32_t speed = 0;
};
void TestMoverThink(testmover_t*) {}
bool TestMoverResting(const thinker_t* t) { return reinterpret_cast<const testmover_t*>(t)->speed < 0; }

TEST_F(SaveFlow, RegisteredMoverClassesSaveAndLoadThroughTheTable) {
  specialclass_t c;
  c.tclass = 11;
  c.function = thinkfunc_t(TestMoverThink);
  c.size = 20;
  c.write = [](const thinker_t* t, TSaveWriter& out) {
    const testmover_t* m = reinterpret_cast<const testmover_t*>(t);
    out.Int32(0), out.Int32(0), out.Int32(t->function ? 1 : 0);
    out.Int32(P_SectorIndex(m->sector));
    out.Int32(m->speed);
  };
  c.read = [](TSaveReader& in) -> thinker_t* {
    in.Skip(8);
    const bool running = in.Int32() != 0;
    const int32_t sector = in.Int32();
    const int32_t speed = in.Int32();
    if (!P_ValidSectorIndex(sector)) {
      in.Fail(FormatText("sector %d", sector));
      return nullptr;
    }
    testmover_t* m = new (Z_Malloc(sizeof(testmover_t), ZT_LEVELTHINKER, nullptr)) testmover_t();
    m->sector = &sectors[sector];
    m->speed = speed;
    m->thinker.function = running ? thinkfunc_t(TestMoverThink) : nullptr;
    P_AddThinker(&m->thinker);
    return &m->thinker;
  };
  c.instasis = TestMoverResting;
  P_RegisterSpecialClass(c);
  auto add = [](int32_t sector, int32_t speed, bool running) {
    testmover_t* m = new (Z_Malloc(sizeof(testmover_t), ZT_LEVELTHINKER, nullptr)) testmover_t();
    m->sector = &sectors[sector];
    m->speed = speed;
    m->thinker.function = running ? thinkfunc_t(TestMoverThink) : nullptr;
    P_AddThinker(&m->thinker);
  };
  add(1, 8, true);
  add(0, -3, false);  // at rest, still listed
  add(0, 5, false);   // without a routine and not resting: not saved
  const uint32_t crc = D_PlayStateChecksum();
  const bytes_t save = G_BuildSaveGame("movers");
  PrintCapture capture;
  ASSERT_TRUE(Load(save)) << capture.take();
  std::vector<std::pair<int32_t, bool>> movers;
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function != thinkfunc_t(P_MobjThinker)) {
      const testmover_t* m = reinterpret_cast<const testmover_t*>(t);
      movers.emplace_back(m->speed, t->function != nullptr);
      EXPECT_EQ(m->sector, &sectors[m->speed > 0 ? 1 : 0]);
    }
  EXPECT_EQ(movers, (std::vector<std::pair<int32_t, bool>>{{8, true}, {-3, false}}));
  // The checksum covers what the saved game keeps of the movers.
  EXPECT_EQ(D_PlayStateChecksum(), crc);
  for (thinker_t* t = thinkercap.next; t != &thinkercap; t = t->next)
    if (t->function == thinkfunc_t(TestMoverThink)) reinterpret_cast<testmover_t*>(t)->speed = 9;
  EXPECT_NE(D_PlayStateChecksum(), crc);
  P_UnregisterSpecialClass(11);
}

TEST_F(SaveFlow, ACrusherInStasisSurvivesAndItsLineRestartsIt) {
  P_RegisterMoverClasses();
  P_ClearActiveCeilings();
  P_ClearActivePlats();
  ceiling_t* c = P_NewMover<ceiling_t>(T_MoveCeiling);
  c->type = crushAndRaise;
  c->sector = &sectors[1];
  c->sector->ceilingdata = c;
  c->bottomheight = 8 * FRACUNIT;
  c->topheight = 128 * FRACUNIT;
  c->speed = c->oldspeed = FRACUNIT;
  c->crush = 1;
  c->direction = -1;
  c->tag = 7;
  P_AddActiveCeiling(c);
  vldoor_t* d = P_NewMover<vldoor_t>(T_VerticalDoor);
  d->sector = &sectors[0];
  d->line = &lines[2];
  d->direction = 1;
  line_t trigger;
  trigger.tag = 7;
  ASSERT_TRUE(P_StopActiveCeilings(&trigger));
  ASSERT_EQ(c->thinker.function, nullptr);
  const uint32_t crc = D_PlayStateChecksum();
  const bytes_t save = G_BuildSaveGame("crusher");
  PrintCapture capture;
  ASSERT_TRUE(Load(save)) << capture.take();
  EXPECT_EQ(D_PlayStateChecksum(), crc);
  ceiling_t* back = static_cast<ceiling_t*>(sectors[1].ceilingdata);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->thinker.function, nullptr);
  EXPECT_TRUE(P_IsActiveCeiling(back));
  EXPECT_EQ(back->bottomheight, 8 * FRACUNIT);
  EXPECT_EQ(back->olddirection, -1);
  vldoor_t* door = static_cast<vldoor_t*>(sectors[0].ceilingdata);
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->line, &lines[2]);
  EXPECT_EQ(door->thinker.function, thinkfunc_t(T_VerticalDoor));
  EXPECT_TRUE(P_ReactivateStoppedCeilings(&trigger));
  EXPECT_EQ(back->thinker.function, thinkfunc_t(T_MoveCeiling));
  EXPECT_EQ(back->direction, -1);
  P_ClearActiveCeilings();
}

int32_t bordersbuilt = 0, viewsizesapplied = 0;

// After a save and after a load the view border is built again (not where
// the view draws it with every frame), a pending view-size change is applied
// after the load, and the loaded game goes through its map's briefing as a
// new game on that map would.
TEST_F(GameFlow, SavingAndLoadingRebuildTheBorderAndALoadSkipsTheBriefing) {
  InFolder here(dir.path());
  testsupport::WadBuilder w;
  w.lump("PLAYPAL", std::string(768, '\0'));
  w.lump("A100", std::string(64, '\0'));  // E1M1's briefing picture
  testsupport::MapBuilder room = testsupport::ConvexRoom();
  room.thing(128, 128, 1);
  testsupport::AddMapResources(w, room.flatNames(), room.textureNames());
  room.addTo(w, "E1M1");
  list.Add(w.save(dir, "maps.wad"));
  ASSERT_GT(W_InitMultipleFiles(&list), 0);
  if (!mobjlist) mobjlist = new TMobjList;
  const viewrenderer_t saved = D_GetViewRenderer();
  viewrenderer_t view = saved;
  view.buildviewborder = [] { bordersbuilt++; };
  view.executesetviewsize = [] {
    viewsizesapplied++;
    setsizeneeded = false;
  };
  D_SetViewRenderer(view);
  const bool briefing = showbriefingscreen;
  showbriefingscreen = false;
  PrintCapture capture;
  G_StartNewGame(sk_medium, 1, 1);
  ASSERT_EQ(gamestate, gs_level);
  usergame = true;

  bordersbuilt = viewsizesapplied = 0;
  borderdrawcount = 0;
  ASSERT_TRUE(G_DoSaveGame("mygame")) << capture.take();
  EXPECT_EQ(bordersbuilt, 1);
  EXPECT_EQ(borderdrawcount, 3);

  showbriefingscreen = true;
  setsizeneeded = true;
  borderdrawcount = 0;
  loadgame("mygame");
  G_DoLoadGame();
  // A loaded game goes on in its level at once, without the briefing.
  EXPECT_EQ(gamestate, gs_level) << capture.take();
  EXPECT_EQ(viewsizesapplied, 1);
  EXPECT_FALSE(setsizeneeded);
  EXPECT_EQ(bordersbuilt, 2);
  EXPECT_EQ(borderdrawcount, 3);
  EXPECT_NE(players[0].mo, nullptr);

  // Where the border is drawn with every frame, neither builds it.
  view.borderaftersavedgame = false;
  D_SetViewRenderer(view);
  showbriefingscreen = false;
  bordersbuilt = 0;
  borderdrawcount = 0;
  ASSERT_TRUE(G_DoSaveGame("mygame")) << capture.take();
  loadgame("mygame");
  setsizeneeded = true;
  G_DoLoadGame();
  EXPECT_EQ(gamestate, gs_level) << capture.take();
  EXPECT_EQ(viewsizesapplied, 2);
  EXPECT_EQ(bordersbuilt, 0);
  EXPECT_EQ(borderdrawcount, 0);

  showbriefingscreen = briefing;
  setsizeneeded = false;
  D_SetViewRenderer(saved);
  P_ResetRendererHooks();
}

}  // namespace
