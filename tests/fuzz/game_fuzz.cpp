// The start of demo playback: a demo lump's header chooses skill, episode,
// map, players and options, the game starts that level, and a few tics of
// its records play.
#include <memory>

#include "Base/m_defaults.h"
#include "fuzz.h"
#include "game/g_demo.h"
#include "game/game_fixture.h"

using zfuzz::bytes_t;

namespace gamefuzz {

// Plays fuzzed demo lumps through the real game code, inside a test fixture used outside its test
// framework. One World serves the whole demo_start campaign: setup calls Start, each input goes
// through Play, and teardown calls Stop. Play builds a fresh WAD around the input, starts the demo
// and runs a few tics, then puts the game's globals back so that the next input starts from the
// same state. The sound target further down builds a new fixture for each input instead.
struct World : GameFlow {
  void TestBody() override {}
  void Start() {
    SetUp();
    G_ResetDemoState();
    G_InitDemos();
    singledemo = false;
  }
  void Stop() {
    G_ResetDemoState();
    netgame = false;
    TearDown();
  }
  // A room with four player starts on the maps E1M1, E1M2 and MAP01, and the
  // demo as the lump FUZZDEMO.
  void Play(const std::string& demo) {
    W_ShutDown();
    // Frees the streams of the previous input. This comes after W_ShutDown, which ends their use,
    // and before Clear, which drops the pointers needed to delete them.
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
    list.Clear();
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", std::string(768, '\0'));
    testsupport::MapBuilder room = testsupport::ConvexRoom();
    for (int16_t p = 1; p <= 4; p++) room.thing(int16_t(48 * p), int16_t(48 * p), uint16_t(p));
    room.thing(200, 60, 3004);
    testsupport::AddMapResources(w, room.flatNames(), room.textureNames());
    for (const char* m : {"E1M1", "E1M2", "MAP01"}) room.addTo(w, m);
    w.lump("FUZZDEMO", demo);
    list.Add(w.save(dir, "demo.wad"));
    if (W_InitMultipleFiles(&list) <= 0) return;
    // A destructor does the cleanup so that it also runs on the early returns below and when the
    // game code throws. It is declared after the WAD has loaded, so a failed load leaves without
    // it.
    struct Reset {
      ~Reset() {
        G_ResetDemoState();
        P_InitThinkers();
        Z_FreeTags(ZT_LEVEL, 99);
        P_ClearLevelArrays();
        gamestate = gs_none;
        gameaction = ga_nothing;
        netgame = demoplayback = false;
        for (player_t& p : players) p = player_t();
        playeringame[0] = true;
        for (int i = 1; i < MAXPLAYERS; i++) playeringame[i] = false;
        consoleplayer = displayplayer = 0;
      }
    } reset;
    gamestate = gs_demoscreen;
    if (!G_DeferedPlayDemo("FUZZDEMO")) return;
    // Called directly instead of being left to a tic, so demoplayback tells whether the header was
    // taken before any record plays.
    G_DoPlayDemo();
    if (!demoplayback) return;
    zfuzz::Accepted();
    // Playback may end sooner, when the demo runs out and demoplayback goes false. No main loop
    // runs here, so gametic is advanced by hand.
    for (int t = 0; t < 8 && demoplayback; t++) {
      G_Ticker();
      gametic++;
    }
  }
};

// Empty until setup, so the fixture is not built during static initialization.
std::unique_ptr<World> g_world;

}  // namespace gamefuzz

ZORV_FUZZ_TARGET(demo_start) {
  target.setup = [] {
    gamefuzz::g_world = std::make_unique<gamefuzz::World>();
    gamefuzz::g_world->Start();
    allowvanillademos = true;
  };
  target.teardown = [] {
    // Stop must come before reset, since the fixture's TearDown needs a live object.
    gamefuzz::g_world->Stop();
    gamefuzz::g_world.reset();
  };
  target.seeds = [] {
    std::vector<bytes_t> seeds;
    for (int players : {1, 2, 4}) {
      demoheader_t h;
      h.skill = 3;
      h.episode = 1;
      h.map = 2;
      for (int p = 0; p < players; p++) h.ingame[p] = true;
      bytes_t d;
      G_WriteDemoHeader(h, d);
      // A tic takes one record per player, so this gives 8 tics whatever the player count: 32
      // records for four players. That matches the 8 tics Play runs at most.
      for (int t = 0; t < 8 * players; t++) {
        uint8_t record[DEMORECORDSIZE];
        G_WriteDemoRecord(ticcmd_t{.forwardmove = int8_t(t), .angleturn = int16_t(t * 300), .buttons = 1}, record);
        d.insert(d.end(), record, record + DEMORECORDSIZE);
      }
      d.push_back(DEMOMARKER);
      seeds.push_back(d);
    }
    // A classic demo of version 1.9: skill 2, episode 1, map 1, one player.
    seeds.push_back(bytes_t{109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 1, 0x80});
    return seeds;
  };
  target.dictionary = {"DEMO", std::string(1, char(206)), std::string(1, char(109)), std::string(1, char(0x80)),
                       std::string(1, char(0xFF)), std::string("\x01\x01\x01\x01", 4)};
  target.maxsize = 1 << 12;
  target.run = [](const uint8_t* data, size_t size) { gamefuzz::g_world->Play(zfuzz::Text(data, size)); };
}

// A sound lump of any form, parsed by the sound output and handed to the
// mixer's buffer: started at several gains, pans and pitches and mixed.
#include "sound/sound_fixture.h"

namespace gamefuzz {

// Each Play is a full SetUp and TearDown, so no sound or channel is carried from one input to the
// next.
struct SoundWorld : SoundTest {
  void TestBody() override {}
  void Play(const std::string& lump) {
    SetUp();
    // Declared before Start so that TearDown runs even if loading or mixing throws.
    struct Stop {
      SoundWorld& w;
      ~Stop() { w.TearDown(); }
    } stop{*this};
    Start({{"GUN1SHT", lump}});
    bool started = false;
    for (int32_t pitch : {128, 0, 255}) {
      const uint32_t h = I_StartSound(sfx_pistol, 15, pitch, pitch, 64);
      // Asked before Render, because a short sound could finish while it is mixed. One start out
      // of the three is enough for the input to count as accepted.
      started = started || I_IsSoundPlaying(h);
      Render(1024);
    }
    if (started) zfuzz::Accepted();
  }
};

}  // namespace gamefuzz

ZORV_FUZZ_TARGET(sound_mixer) {
  target.seeds = [] {
    using namespace testsupport;
    const std::string pcm8 = Square8(300, 50);
    return std::vector<bytes_t>{zfuzz::Bytes(ClassicSound(11025, Square8(2000, 80))),
                                zfuzz::Bytes(ClassicSound(22050, pcm8, 10)),
                                zfuzz::Bytes(PcmWav(11025, 8, 1, pcm8)),
                                zfuzz::Bytes(PcmWav(44100, 16, 2, pcm8 + pcm8))};
  };
  // Strings holding zero bytes are given their length, as a plain literal would end at the first
  // zero.
  target.dictionary = {"RIFF", "WAVE", "fmt ", "data", std::string("\x03\x00", 2), std::string("\x11\x2B", 2),
                       std::string("\xFF\xFF\xFF\x7F", 4)};
  target.maxsize = 1 << 15;
  target.run = [](const uint8_t* data, size_t size) {
    gamefuzz::SoundWorld w;
    w.Play(zfuzz::Text(data, size));
  };
}
