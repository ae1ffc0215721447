// The own S3M and MOD players on their threads, against the engine's mixer
// driven by hand: what they queue equals the offline render of the
// replayers, and pause, resume, stop, volume and the loops of the song.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/i_audio.h"
#include "platform/i_mixer.h"
#include "sound/i_mod.h"
#include "sound/i_modreplay.h"
#include "sound/i_s3m.h"
#include "sound/i_waveplayer.h"
#include "sound/s3m_engine.h"
#include "support/modules.h"

namespace {

using testsupport::Bytes;

class ModulePlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(I_AudioStartOutput(audiooutput_t::manual));
    I_InitMod();
    I_InitS3M();
  }
  void TearDown() override {
    I_ShutDownMod();
    I_ShutDownS3M();
    I_AudioStopOutput();
  }

  // `frames` frames of the mixer, rendered one tic (1371 frames) at a
  // time as the game's capture does, the player kept ahead of it.
  static std::vector<int16_t> Render(TWaveMusicPlayer& p, int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    for (int at = 0; at < frames; at += 1371) {
      const int n = std::min(1371, frames - at);
      p.WaitAhead(n);
      I_Mixer().Render(out.data() + 2 * at, n);
    }
    return out;
  }

  static bool Silent(const std::vector<int16_t>& v, size_t from = 0, size_t to = SIZE_MAX) {
    for (size_t i = from; i < std::min(to, v.size()); i++)
      if (v[i] != 0) return false;
    return true;
  }
};

// The S3M engine's render of a module, buffer by buffer as the player
// fills them (the song restarts at the next buffer after its end).
std::vector<int16_t> OfflineS3m(const Bytes& module, int buffers, int32_t volume) {
  std::vector<uint8_t> image = module.data;
  S3M_t ctx;
  S3M_Init(&ctx, 48000);
  S3M_Load(&ctx, image.data(), uint32_t(image.size()));
  S3M_Start(&ctx);
  std::vector<int16_t> out;
  std::vector<int16_t> mix(2 * WAVEPLAYER_FRAMES);
  for (int b = 0; b < buffers; b++) {
    if (!ctx.playing) S3M_Start(&ctx);
    S3M_Render(mix.data(), WAVEPLAYER_FRAMES * 4);
    for (int16_t s : mix) out.push_back(int16_t(std::trunc(double(volume) / 65535.0 * s)));
  }
  return out;
}

TEST_F(ModulePlayers, ModQueuesTheReplayersRenderAtItsVolume) {
  const Bytes module = testsupport::ModTune(4);
  for (int volume : {15, 8}) {
    std::vector<uint8_t> copy = module.data;
    TModMusicPlayer replay;
    ASSERT_EQ(replay.InitReplay(copy.data(), copy.size(), 48000), 0);
    TModBufferFiller filler(replay);
    std::vector<int16_t> expected(2 * 40000);
    filler.FillBuffer(expected.data(), 40000, volume * 4369);

    I_SetModVolume(volume);
    I_PlayMod(module.data.data(), int32_t(module.size()));
    const std::vector<int16_t> got = Render(I_ModPlayer(), 40000);
    ASSERT_FALSE(Silent(got));
    EXPECT_TRUE(got == expected) << "volume " << volume;
  }
  I_StopMod();
  I_StopMod();  // twice does nothing more
  I_ModPlayer().WaitIdle();
  EXPECT_EQ(I_ModPlayer().State(), mps_idle);
}

TEST_F(ModulePlayers, ModPassEndsWithSilenceAndStartsAgain) {
  // One row, then a jump back to it: a pass of 6 ticks (5760 frames).
  testsupport::ModLayout layout;
  testsupport::ModSample s;
  s.data.assign(64, 80);
  s.looplengthwords = 32;
  layout.samples = {s};
  layout.patterns[0].assign(64 * 4, {});
  layout.patterns[0][0] = {428, 1, 11, 0};
  const Bytes module = testsupport::ModFile(layout);
  I_SetModVolume(15);
  I_PlayMod(module.data.data(), int32_t(module.size()));
  const std::vector<int16_t> got = Render(I_ModPlayer(), 2 * WAVEPLAYER_FRAMES);
  EXPECT_FALSE(Silent(got, 0, 2 * 5760));
  EXPECT_TRUE(Silent(got, 2 * 5760, 2 * WAVEPLAYER_FRAMES));
  // The next buffer begins the song again, the same as the first but for
  // the crossfade from the tick before (26 frames).
  EXPECT_TRUE(std::equal(got.begin() + 52, got.begin() + 2 * 5760, got.begin() + 2 * WAVEPLAYER_FRAMES + 52));
}

TEST_F(ModulePlayers, PauseStopsFillingAndResumeGoesOn) {
  const Bytes module = testsupport::ModTune(4);
  I_PauseMod();  // before any play: nothing
  I_ResumeMod();
  EXPECT_EQ(I_ModPlayer().State(), mps_idle);
  I_SetModVolume(15);
  I_PlayMod(module.data.data(), int32_t(module.size()));
  Render(I_ModPlayer(), 3000);
  // The mixer here runs faster than real time and does not wait while
  // paused, so let the player queue all its buffers first: a buffer still
  // being filled at the pause would otherwise come in late, after a gap.
  I_ModPlayer().WaitAhead(WAVEPLAYER_BUFFERS * WAVEPLAYER_FRAMES - 3000);
  I_PauseMod();
  EXPECT_EQ(I_ModPlayer().State(), mps_paused);
  // What was queued still plays, then silence while paused.
  const std::vector<int16_t> tail = Render(I_ModPlayer(), (WAVEPLAYER_BUFFERS + 1) * WAVEPLAYER_FRAMES);
  EXPECT_FALSE(Silent(tail, 0, 2000));
  EXPECT_TRUE(Silent(tail, size_t(2) * WAVEPLAYER_BUFFERS * WAVEPLAYER_FRAMES));
  I_ResumeMod();
  EXPECT_EQ(I_ModPlayer().State(), mps_resumed);
  EXPECT_FALSE(Silent(Render(I_ModPlayer(), 4000)));
  // Resume without a pause changes nothing.
  I_ResumeMod();
  EXPECT_EQ(I_ModPlayer().State(), mps_resumed);
}

TEST_F(ModulePlayers, S3mQueuesTheEngineRenderAndLoops) {
  // A song of one pattern at speed 1 and tempo 255: 64 ticks of 471
  // frames, so it ends inside the second buffer and starts again at the
  // third.
  testsupport::S3mLayout layout;
  testsupport::S3mSample s;
  for (int i = 0; i < 50; i++) s.data.push_back(uint8_t(60 + 3 * i));
  s.loop = true;
  s.loopend = 50;
  layout.samples = {s};
  layout.speed = 1;
  layout.tempo = 255;
  layout.patterns[0].assign(64, {});
  for (int r = 0; r < 64; r += 8) layout.patterns[0][size_t(r)] = {{0, uint8_t(0x40 + r / 8), 1}};
  const Bytes module = testsupport::S3mFile(layout);
  const std::vector<int16_t> expected = OfflineS3m(module, 3, 8 * 4369);

  I_SetS3MVolume(8);
  I_PlayS3M(module.data.data(), int32_t(module.size()));
  const std::vector<int16_t> got = Render(I_S3MPlayer(), 3 * WAVEPLAYER_FRAMES);
  ASSERT_FALSE(Silent(got));
  EXPECT_TRUE(got == expected);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2 * WAVEPLAYER_FRAMES, got.begin() + 4 * WAVEPLAYER_FRAMES));

  // Volume 0: silent buffers, the song goes on.
  I_SetS3MVolume(0);
  const std::vector<int16_t> quiet = Render(I_S3MPlayer(), (WAVEPLAYER_BUFFERS + 2) * WAVEPLAYER_FRAMES);
  EXPECT_TRUE(Silent(quiet, size_t(2) * WAVEPLAYER_BUFFERS * WAVEPLAYER_FRAMES));
  EXPECT_EQ(I_S3MPlayer().State(), mps_playing);
}

TEST_F(ModulePlayers, ANewModuleWaitsForThePreviousJob) {
  const Bytes a = testsupport::S3mTune();
  const Bytes b = testsupport::ModTune(6);
  I_SetS3MVolume(15);
  I_PlayS3M(a.data.data(), int32_t(a.size()));
  Render(I_S3MPlayer(), 2000);
  I_PlayS3M(a.data.data(), int32_t(a.size()));  // the first job ends first
  EXPECT_TRUE(I_S3MPlayer().Running());
  EXPECT_FALSE(Silent(Render(I_S3MPlayer(), 3000)));
  I_StopS3M();
  I_S3MPlayer().WaitIdle();
  EXPECT_FALSE(I_S3MPlayer().Running());
  // A 95-byte image is no S3M, 96 bytes are.
  std::vector<uint8_t> small(a.data.begin(), a.data.begin() + 96);
  EXPECT_TRUE(I_IsS3M(small.data(), 96));
  EXPECT_FALSE(I_IsS3M(small.data(), 95));
  I_SetModVolume(15);
  I_PlayMod(b.data.data(), int32_t(b.size()));
  EXPECT_FALSE(Silent(Render(I_ModPlayer(), 3000)));
}

}  // namespace
