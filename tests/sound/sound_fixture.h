// Set-up of the sound tests: a WAD of sound lumps and any packs, the front
// end and the output on the engine's mixer driven by hand, and a listener.
// Everything the tests change in the sound table and the settings is put
// back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_defaults.h"
#include "game/g_game.h"
#include "platform/i_audio.h"
#include "platform/i_mixer.h"
#include "play/d_player.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "sound/i_sound.h"
#include "sound/s_sound.h"
#include "resources/sounds.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/sounds.h"

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    I_AudioStartOutput(audiooutput_t::manual);
    savednumsfx = numsfx;
    savedmap = gamemap;
    for (int32_t i = 0; i < numsfx; i++) savedpriority.push_back(S_sfx[i].priority);
    out.take();
  }
  void TearDown() override {
    I_ShutDownSound();
    W_ShutDown();
    PAK_ShutDown();
    for (int32_t i = 0; i < wads.Count(); i++) delete static_cast<TKStream*>(wads.GetObject(i));
    for (int32_t i = 0; i < numsfx; i++) {
      S_sfx[i].data = nullptr;
      S_sfx[i].lumpnum = -1;
      S_sfx[i].usecount = -1;
      if (i < savednumsfx) S_sfx[i].priority = savedpriority[size_t(i)];
    }
    for (int32_t i = savednumsfx; i < numsfx; i++) S_sfx[i] = sfxinfo_t();
    numsfx = savednumsfx;
    players[consoleplayer].mo = nullptr;
    gamemap = savedmap;
    sfx_volume = 15;
    snd_channels = 32;
    useexternalwav = true;
    preferewavnamesingamedirectory = true;
    // Whatever the tests left playing is rendered away.
    I_Mixer().Render(I_MIXRATE);
  }

  // Loads the lumps and the packs and starts the front end; with `output`
  // also the sound output.
  void Start(const testsupport::LumpList& lumps, const std::vector<std::string>& packs = {}, bool output = true) {
    PAK_InitFileSystem();
    for (const std::string& p : packs) ASSERT_TRUE(PAK_AddFile(p));
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", std::string(768, '\0'));
    for (const auto& [name, bytes] : lumps) w.lump(name, bytes);
    wads.Add(w.save(dir, "sounds.wad"));
    ASSERT_GT(W_InitMultipleFiles(&wads), 0);
    S_Init(15, 8);
    if (output) I_InitSound();
    out.take();
  }

  // A sound entry of that name (added when new).
  static int32_t Sfx(const std::string& name) { return S_GetSoundNumForName(name); }

  // The slot that holds the handle; -1 when none.
  static int32_t SlotOf(uint32_t handle) {
    for (int32_t i = 0; i < NUMSOUNDSLOTS; i++)
      if (soundslots[i].buffer && soundslots[i].handle == handle) return i;
    return -1;
  }

  struct energy_t {
    double left = 0, right = 0;
  };
  // Renders `frames` frames of the mixer and gives the RMS of each side.
  static energy_t Render(int frames) {
    std::vector<int16_t> buf(size_t(frames) * 2);
    I_Mixer().Render(buf.data(), frames);
    energy_t e;
    for (int i = 0; i < frames; i++) {
      e.left += double(buf[size_t(2 * i)]) * buf[size_t(2 * i)];
      e.right += double(buf[size_t(2 * i + 1)]) * buf[size_t(2 * i + 1)];
    }
    e.left = std::sqrt(e.left / frames);
    e.right = std::sqrt(e.right / frames);
    return e;
  }

  testsupport::TempDir dir;
  TKStringList wads;  // the files' streams hang on the list
  PrintCapture out;
  FatalErrorsThrow fatal;
  int32_t savednumsfx = 0, savedmap = 1;
  std::vector<int32_t> savedpriority;
};
