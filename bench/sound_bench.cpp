#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "Base/i_tmp.h"
#include "Base/m_defaults.h"
#include "game/g_game.h"
#include "platform/i_audio.h"
#include "platform/i_mixer.h"
#include "play/d_player.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "resources/w_wadwriter.h"
#include "sound/i_sound.h"
#include "sound/s_audiolib.h"
#include "sound/s_sound.h"
#include "resources/sounds.h"

namespace {

constexpr int BLOCK = 480;  // 10 ms

// A sound of ten seconds of 8-bit tone at 11025 Hz, handed to the output
// as if loaded.
std::vector<uint8_t> tone(110250);

void PrepareSound(int32_t n) {
  for (size_t i = 0; i < tone.size(); i++) tone[i] = uint8_t(128 + ((i / 12) % 2 ? 40 : -40));
  S_sfx[n].data = tone.data();
  sfxformat_t& f = I_GetSoundFormat(n);
  f.size = uint32_t(tone.size());
  f.offset = 0;
  f.formattag = 1;
  f.samplespersec = 11025;
  f.avgbytespersec = 11025;
  f.bitspersample = 8;
  f.channels = 1;
  f.source = sfxsrc_lump;
}

}  // namespace

// One update pass with every one of 64 channels busy: each is polled,
// positioned against the listener and adjusted.
static void BM_UpdateSounds64(benchmark::State& state) {
  I_AudioStartOutput(audiooutput_t::manual);
  snd_channels = 64;
  S_Init(15, 8);
  I_InitSound();
  std::vector<mobj_t> things(64);
  mobj_t listener;
  players[consoleplayer].mo = &listener;
  for (int i = 0; i < 64; i++) {
    things[size_t(i)].x = (i * 37 % 1000 - 500) * FRACUNIT;
    things[size_t(i)].y = (i * 53 % 1000 - 500) * FRACUNIT;
  }
  // 32 slots play; two channels follow each.
  for (int i = 0; i < 64; i++) {
    const int32_t n = 1 + i % 22;
    if (i < 22) PrepareSound(n);
    channels[i].sfx = &S_sfx[n];
    channels[i].origin = &things[size_t(i)];
    channels[i].handle = i < 32 ? I_StartSound(n, 15, 128, 128, 64) : channels[i - 32].handle;
  }
  for (auto _ : state) {
    listener.angle += 0x01000000;
    S_UpdateSounds(&listener);
  }
  int busy = 0;
  for (int i = 0; i < 64; i++) busy += channels[i].sfx != nullptr;
  state.counters["busy_channels"] = busy;
  I_ShutDownSound();
  players[consoleplayer].mo = nullptr;
}
BENCHMARK(BM_UpdateSounds64);

// 32 sound slots started through the output, mixed as the sound effects
// play: seconds of audio per CPU second. Compare with BM_Mixer32Voices of
// audio_bench (the mixer's own voices).
static void BM_Mixer32SoundSlots(benchmark::State& state) {
  I_AudioStartOutput(audiooutput_t::manual);
  S_Init(15, 8);
  I_InitSound();
  for (int i = 0; i < 32; i++) {
    const int32_t n = 1 + i % 22;
    PrepareSound(n);
    I_StartSound(n, 15 - i % 10, 32 + i * 6, 128, 64);
  }
  // The slots loop, so that all 32 stay busy however long the run.
  for (soundslot_t& slot : soundslots)
    if (slot.buffer) slot.buffer->Play(DSBPLAY_LOOPING);
  std::vector<int16_t> out(2 * BLOCK);
  for (auto _ : state) {
    I_Mixer().Render(out.data(), BLOCK);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["audio_s"] =
      benchmark::Counter(double(state.iterations()) * BLOCK / I_MIXRATE, benchmark::Counter::kIsRate);
  I_ShutDownSound();
}
BENCHMARK(BM_Mixer32SoundSlots);

// The pack sound WAD for a pack of 500 Ogg files whose names have no lump:
// collection, the WAD image, its digest, the file and its loading.
static void BM_InitPK3Sounds500(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zorv_bench_pk3sounds";
  std::filesystem::create_directories(folder);
  // A PAK file: header, one byte of data per entry, then 64-byte entries.
  std::string pak = "PACK";
  auto u32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 0xFF);
  };
  u32(pak, 12 + 500);
  u32(pak, 500 * 64);
  pak += std::string(500, 'x');
  for (uint32_t i = 0; i < 500; i++) {
    std::string name = "sounds/ds" + std::to_string(1000 + i) + ".ogg";
    name.resize(56, '\0');
    pak += name;
    u32(pak, 12 + i);
    u32(pak, 1);
  }
  const std::string pakfile = (folder / "sounds.pak").string();
  std::ofstream(pakfile, std::ios::binary) << pak;
  TWadWriter base;
  base.AddData("PLAYPAL", std::string(768, '\0'));
  const std::string basewad = (folder / "base.wad").string();
  base.SaveToFile(basewad);
  const outputhook_t saved = OutputHook;
  OutputHook = [](std::string_view) {};
  I_InitTempFiles();
  for (auto _ : state) {
    state.PauseTiming();
    PAK_InitFileSystem();
    PAK_AddFile(pakfile);
    TKStringList wads;
    wads.Add(basewad);
    W_InitMultipleFiles(&wads);
    state.ResumeTiming();
    W_InitPK3Sounds();
    state.PauseTiming();
    if (W_CheckNumForName("DS1499") < 0) state.SkipWithError("no placeholder lumps");
    W_ShutDown();
    PAK_ShutDown();
    for (int32_t i = 0; i < wads.Count(); i++) delete static_cast<TKStream*>(wads.GetObject(i));
    state.ResumeTiming();
  }
  I_ShutDownTempFiles();
  OutputHook = saved;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_InitPK3Sounds500)->Unit(benchmark::kMillisecond);
