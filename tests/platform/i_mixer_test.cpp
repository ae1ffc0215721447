/*
 * Checks the software mixer by rendering voices with known samples and comparing the interleaved
 * 16-bit stereo output with levels worked out by hand. Nothing here waits for real time: playback
 * advances just by the frames asked of Render, so durations, positions and stop states are exact.
 * The usual path is to create a voice, fill it between Lock and Unlock, Play it and then Render.
 * The second half drives the DirectSound-style device and buffers on top of the same kind of
 * mixer, covering parameter checks, circular locking, status and frequency.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/i_soundbuffer.h"
#include "platform/i_mixer.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

// A mono 16-bit voice holding one constant value (linear interpolation keeps
// it exact, so output levels can be compared with the gain rules directly).
std::unique_ptr<TMixerVoice> DcVoice(TMixer& m, int rate, uint32_t frames, int16_t value) {
  // Sizes and lock ranges are in bytes, and a mono 16-bit frame takes two, hence frames * 2.
  auto v = m.CreateVoice({rate, 16, 1}, frames * 2);
  uint8_t* p = v->Lock(0, frames * 2);
  for (uint32_t i = 0; i < frames; i++) {
    // Samples are stored low byte first: 16000 is 0x3E80 and becomes 80 3E. Going through uint16_t
    // keeps the shift well defined for negative values, so -32768 becomes 00 80.
    p[2 * i] = uint8_t(uint16_t(value));
    p[2 * i + 1] = uint8_t(uint16_t(value) >> 8);
  }
  // A locked voice renders as silence, so it has to be unlocked before a test plays it.
  v->Unlock();
  return v;
}

// Renders until the voice stops; returns how many output frames carried its
// signal on the left channel.
int AudibleFrames(TMixer& m, TMixerVoice& v) {
  int audible = 0;
  std::vector<int16_t> buf(2 * 480);
  // The guard ends the loop after 1000 blocks, 480000 frames, so a voice that fails to stop gives
  // a wrong count instead of hanging the test.
  for (int guard = 0; guard < 1000 && v.IsPlaying(); guard++) {
    m.Render(buf.data(), 480);
    for (int i = 0; i < 480; i++) audible += buf[2 * i] != 0;
  }
  return audible;
}

}  // namespace

// Volume and pan are in hundredths of a decibel, so a gain is 10^(value / 2000). A negative pan
// attenuates the right channel, a positive one the left. For volume -977 and pan -1171 the right
// channel gets -2148, which is 0.0843. A total of -10000 or lower is exact silence, as in the last
// row, where -9000 - 2000 leaves 0 on the right.
TEST(Mixer, AttenuationAndPanFollowTheDecibelRules) {
  struct { int volume, pan; double left, right; } cases[] = {
      {0, 0, 1.0, 1.0},
      {-10000, 0, 0.0, 0.0},
      {-2000, 0, 0.1, 0.1},                    // 20 dB down is a tenth
      {0, -1171, 1.0, 0.259716774},            // separation 32: left
      {0, 2578, 0.051404365, 1.0},             // separation 224: right
      {-977, 2578, 0.016691678, 0.324713242},  // volume 8, right
      {-977, -1171, 0.324713242, 0.084333476},
      {0, 10000, 0.0, 1.0},
      {0, -10000, 1.0, 0.0},
      {-9000, -2000, 3.1622777e-05, 0.0},      // attenuations add, then saturate
  };
  for (auto& c : cases) {
    double l, r;
    I_VolumePanGains(c.volume, c.pan, l, r);
    EXPECT_NEAR(l, c.left, 1e-6) << c.volume << " " << c.pan;
    EXPECT_NEAR(r, c.right, 1e-6) << c.volume << " " << c.pan;
  }
}

TEST(Mixer, TwoVoicesPannedLeftAndRightGiveTheExpectedChannelLevels) {
  TMixer m;
  auto a = DcVoice(m, 11025, 11025, 16000);
  auto b = DcVoice(m, 22050, 22050, 8000);
  a->SetPan(-1171);  // separation 32, full volume
  b->SetVolume(-977);
  b->SetPan(2578);   // separation 224, volume 8
  a->Play(false);
  b->Play(false);
  std::vector<int16_t> out(2 * 480);
  m.Render(out.data(), 480);
  // The channels are sums of source level times gain: about 16133.5 on the left and 6753.2 on the
  // right. The two source rates don't matter here, because resampling a constant gives the same
  // constant.
  const double left = 16000 * 1.0 + 8000 * 0.016691678;
  const double right = 16000 * 0.259716774 + 8000 * 0.324713242;
  for (int i = 0; i < 480; i++) {
    ASSERT_NEAR(out[2 * i], left, 1.0) << i;
    ASSERT_NEAR(out[2 * i + 1], right, 1.0) << i;
  }
}

TEST(Mixer, SourcesOfEachRateKeepTheirDuration) {
  for (int rate : {11025, 22050, 44100, 48000}) {
    TMixer m;
    // The integer division drops half a frame at 11025 Hz: 5512 frames last about 23997.8 output
    // frames, not 24000, which is why the count below has a tolerance of 2.
    auto v = DcVoice(m, rate, uint32_t(rate) / 2, 1000);  // half a second
    v->Play(false);
    int frames = AudibleFrames(m, *v);
    EXPECT_NEAR(frames, I_MIXRATE / 2, 2) << rate;
    EXPECT_FALSE(v->IsPlaying()) << rate;
  }
}

TEST(Mixer, FinishedVoiceStopsAndPlaysAgainFromTheStart) {
  TMixer m;
  auto v = DcVoice(m, 48000, 100, 500);
  v->Play(false);
  // This overload takes no output buffer but still advances the voices. 200 frames are twice the
  // length of the voice, so it must have ended.
  m.Render(200);
  EXPECT_FALSE(v->IsPlaying());
  // Positions are byte offsets: 100 mono 16-bit frames end at 200.
  EXPECT_EQ(v->Position(), 200u);  // parked at its end
  std::vector<int16_t> out(2 * 10);
  m.Render(out.data(), 10);
  EXPECT_EQ(out[0], 0);
  v->SetPosition(0);
  v->Play(false);
  EXPECT_TRUE(v->IsPlaying());
  m.Render(out.data(), 10);
  EXPECT_EQ(out[0], 500);

  // The voice is still playing, so this switches it to looping in mid-play. The 1000 frames below
  // are ten times its length.
  v->Play(true);  // looping never finishes
  m.Render(1000);
  EXPECT_TRUE(v->IsPlaying());
  EXPECT_TRUE(v->IsLooping());
  v->Stop();
  EXPECT_FALSE(v->IsPlaying());
}

TEST(Mixer, LockedVoiceIsSilentAndKeepsItsPosition) {
  TMixer m;
  auto v = DcVoice(m, 48000, 1000, 700);
  v->Play(false);
  ASSERT_NE(v->Lock(0, 2000), nullptr);
  std::vector<int16_t> out(2 * 100);
  // Rendering during the lock must not consume samples, so the position stays 0 and the sound
  // starts from its beginning after Unlock.
  m.Render(out.data(), 100);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(v->Position(), 0u);
  v->Unlock();
  m.Render(out.data(), 100);
  EXPECT_EQ(out[0], 700);
  // The voice holds 2000 bytes, and 1999 + 2 runs one byte over; the whole request is refused, not
  // shortened.
  EXPECT_EQ(v->Lock(1999, 2), nullptr);  // past the end
}

TEST(Mixer, EightBitStereoAndUnsignedSilence) {
  TMixer m;
  auto v = m.CreateVoice({48000, 8, 2}, 200);  // zeroed to unsigned silence
  v->Play(true);
  std::vector<int16_t> out(2 * 50);
  m.Render(out.data(), 50);
  EXPECT_EQ(out[0], 0);
  uint8_t* p = v->Lock(0, 200);
  // Eight-bit samples are unsigned around 0x80: 0xC0 is (192 - 128) / 128 = 0.5, or 16384 in the
  // output, and 0x40 is the same below zero.
  for (int i = 0; i < 100; i++) {
    p[2 * i] = 0xC0;      // +0.5
    p[2 * i + 1] = 0x40;  // -0.5
  }
  v->Unlock();
  m.Render(out.data(), 50);
  EXPECT_EQ(out[0], 16384);
  EXPECT_EQ(out[1], -16384);
  // A 24-bit format gets a null voice, so callers have to check the result.
  EXPECT_EQ(m.CreateVoice({48000, 24, 2}, 10), nullptr);
}

// Many loud voices at once: the limiter turns the mix down under full scale
// (no sample clips or wraps), and once they stop the gain comes back, so a
// quiet voice alone plays exactly at its level again.
TEST(Mixer, ALoudMixIsLimitedAndTheGainComesBack) {
  TMixer m;
  std::vector<std::unique_ptr<TMixerVoice>> loud;
  // Three voices at 25000 and three at 30000 sum to 165000, about five times full scale.
  for (int i = 0; i < 6; i++) {
    loud.push_back(DcVoice(m, 48000, 48000, int16_t(i % 2 ? 30000 : 25000)));
    loud.back()->Play(false);
  }
  std::vector<int16_t> out(2 * 480);
  int atfull = 0, wrong = 0;
  for (int blocks = 0; blocks < 10; blocks++) {
    m.Render(out.data(), 480);
    for (int16_t v : out) {
      atfull += v >= 32767 || v <= -32768;
      // All sources are positive, so a zero or negative output sample would mean that the sum had
      // wrapped.
      wrong += v <= 0;
    }
  }
  EXPECT_EQ(atfull, 0);
  EXPECT_EQ(wrong, 0) << "the sum of positive samples stays positive";
  // This is the first frame of the tenth block, when the limiter has settled with the peak at its
  // ceiling.
  EXPECT_NEAR(out[0], I_MIXCEILING * 32768, 40);
  // The same ceiling holds for a negative peak in the next block.
  for (auto& v : loud) v.reset();
  auto low = DcVoice(m, 48000, 48000, -32768);
  auto low2 = DcVoice(m, 48000, 48000, -32768);
  low->Play(false);
  low2->Play(false);
  m.Render(out.data(), 480);
  for (int16_t v : out) EXPECT_GT(v, -32768);
  low.reset();
  low2.reset();
  auto quiet = DcVoice(m, 48000, 48000, 1000);
  quiet->Play(false);
  // Rounding down and adding one block renders more than I_MIXRELEASE frames, so the gain is fully
  // back before the block that is compared exactly.
  for (int i = 0; i < I_MIXRELEASE / 480 + 1; i++) m.Render(out.data(), 480);
  m.Render(out.data(), 480);
  for (int16_t v : out) EXPECT_EQ(v, 1000);
}

TEST(Mixer, CaptureWritesWhatWasMixedAsWav) {
  TempDir d;
  const std::string path = d.file("capture.wav");
  TMixer m;
  auto v = DcVoice(m, 11025, 11025, 1234);
  v->SetPan(-2000);
  v->Play(false);
  ASSERT_TRUE(m.StartCapture(path));
  std::vector<int16_t> first(2 * 300);
  m.Render(first.data(), 300);
  // Frames rendered without an output buffer are captured too: 300 + 700 gives the 1000 frames
  // expected in the file.
  m.Render(700);
  m.StopCapture();
  m.Render(100);  // not captured

  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.samplerate, 48000);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.frames, 1000);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  std::vector<short> back(2 * 1000);
  EXPECT_EQ(sf_readf_short(f, back.data(), 1000), 1000);
  sf_close(f);
  // Compares bytes, two per sample: the file must start with exactly what the caller received.
  EXPECT_EQ(0, std::memcmp(back.data(), first.data(), first.size() * 2));
  EXPECT_EQ(back[2 * 999], 1234);
  EXPECT_EQ(back[2 * 999 + 1], 123);  // 1234 a tenth
  EXPECT_FALSE(m.StartCapture(d.file("no/such/folder/x.wav")));
}

TEST(Mixer, RemovedSourceIsNoLongerRendered) {
  // Declared before the mixer, so the source outlives the mixer that holds a pointer to it.
  struct TConst : TMixerSource {
    int calls = 0;
    void MixInto(float* out, int frames) override {
      calls++;
      // A source adds to the shared buffer instead of overwriting it, since other sources mix into
      // the same one.
      for (int i = 0; i < 2 * frames; i++) out[i] += 0.25f;
    }
  } src;
  TMixer m;
  m.AddSource(&src);
  m.AddSource(&src);  // once only
  std::vector<int16_t> out(2 * 4);
  m.Render(out.data(), 4);
  EXPECT_EQ(src.calls, 1);
  // 0.25 of full scale is 8192; a source registered twice would give 16384 and two calls.
  EXPECT_EQ(out[3], 8192);
  m.RemoveSource(&src);
  m.Render(out.data(), 4);
  EXPECT_EQ(src.calls, 1);
  EXPECT_EQ(out[3], 0);
}

// --- sound buffers -------------------------------------------------------

namespace {

// Derives the block size and byte rate from the other fields, so a refused case fails for the
// field it varies. 44100 Hz 16-bit stereo gives 4 bytes a frame and 176400 a second.
waveformatex_t Pcm(uint32_t rate, uint16_t bits, uint16_t channels) {
  waveformatex_t f;
  f.formattag = WAVE_FORMAT_PCM;
  f.channels = channels;
  f.samplespersec = rate;
  f.bitspersample = bits;
  f.blockalign = uint16_t(channels * bits / 8);
  f.avgbytespersec = rate * f.blockalign;
  return f;
}

constexpr uint32_t SECONDARY = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                               DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;

}  // namespace

TEST(SoundBuffers, CreationChecksTheFormat) {
  static_assert(SECONDARY == 0x100E2);
  TMixer m;
  TSoundDevice* ds = nullptr;
  ASSERT_EQ(I_SoundDeviceCreateOn(m, &ds), I_DS_OK);
  EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), I_DS_OK);

  TSoundBuffer* primary = nullptr;
  // The primary buffer is created with size 0 and no format; its format is set afterwards through
  // SetFormat.
  ASSERT_EQ(ds->CreateSoundBuffer({DSBCAPS_PRIMARYBUFFER, 0, nullptr}, &primary), I_DS_OK);
  EXPECT_TRUE(primary->IsPrimary());
  EXPECT_EQ(primary->SetFormat(Pcm(11025, 8, 1)), I_DS_OK);
  EXPECT_EQ(primary->Play(DSBPLAY_LOOPING), I_DS_OK);
  primary->Release();

  struct { waveformatex_t f; uint32_t bytes; int result; } cases[] = {
      {Pcm(11025, 8, 1), 1000, I_DS_OK},
      {Pcm(44100, 16, 2), 1000, I_DS_OK},
      {Pcm(11025, 8, 1), 2, I_DSERR_INVALIDPARAM},       // too small
      {Pcm(50, 8, 1), 1000, I_DSERR_INVALIDPARAM},       // rate too low
      {Pcm(11025, 12, 1), 1000, I_DSERR_INVALIDPARAM},   // no such sample size
      {Pcm(11025, 8, 3), 1000, I_DSERR_INVALIDPARAM},
  };
  for (auto& c : cases) {
    TSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer({SECONDARY, c.bytes, &c.f}, &b), c.result)
        << c.f.samplespersec << " " << c.f.bitspersample;
    // The pointer starts null and must stay null when creation is refused.
    EXPECT_EQ(b != nullptr, c.result == I_DS_OK);
    if (b) b->Release();
  }
  // A wrong average byte rate is refused; the recomputed one is accepted.
  waveformatex_t f = Pcm(22050, 16, 1);
  // 22050 Hz 16-bit mono needs 44100 bytes a second, so this is half the right rate.
  f.avgbytespersec = 22050;
  TSoundBuffer* b = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer({SECONDARY, 100, &f}, &b), I_DSERR_INVALIDPARAM);
  f.avgbytespersec = f.channels * f.samplespersec * f.bitspersample / 8;
  EXPECT_EQ(ds->CreateSoundBuffer({SECONDARY, 100, &f}, &b), I_DS_OK);
  b->Release();
  f.formattag = 3;
  EXPECT_EQ(ds->CreateSoundBuffer({SECONDARY, 100, &f}, &b), I_DSERR_INVALIDPARAM);
  // Releasing the buffers must have given their voices back, even while the device still exists.
  EXPECT_EQ(m.VoiceCount(), 0);
  ds->Release();
}

TEST(SoundBuffers, PlayStatusRestartAndControls) {
  TMixer m;
  TSoundDevice* ds = nullptr;
  I_SoundDeviceCreateOn(m, &ds);
  waveformatex_t f = Pcm(11025, 8, 1);
  TSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer({SECONDARY, 1108, &f}, &b), I_DS_OK);

  void *p1, *p2;
  uint32_t n1, n2;
  // The buffer is circular, so a range over its end comes back in two parts: 1108 - 1000 = 108
  // bytes at the end and the other 92 from the start.
  ASSERT_EQ(b->Lock(1000, 200, &p1, &n1, &p2, &n2, 0), I_DS_OK);  // wraps
  EXPECT_EQ(n1, 108u);
  EXPECT_EQ(n2, 92u);
  b->Unlock(p1, n1, p2, n2);
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), I_DS_OK);
  EXPECT_EQ(n1, 1108u);
  std::memset(p1, 0xFF, n1);
  b->Unlock(p1, n1, p2, n2);

  // Starts at a value that differs from the expected 0, so the check fails if GetStatus writes
  // nothing.
  uint32_t status = 99;
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(b->SetVolume(-9961), I_DS_OK);
  // Volume can only attenuate, so anything above 0 is refused, and the value read back below is
  // still -9961.
  EXPECT_EQ(b->SetVolume(1), I_DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(3711), I_DS_OK);
  int pan = 0, vol = 0;
  b->GetPan(&pan);
  b->GetVolume(&vol);
  EXPECT_EQ(pan, 3711);
  EXPECT_EQ(vol, -9961);
  b->Play(0);
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  m.Render(6000);  // 1108 frames at 11025 Hz is about 4824 output frames
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  // Restart at position 0, looping this time.
  b->Stop();
  EXPECT_EQ(b->SetCurrentPosition(0), I_DS_OK);
  // Valid positions are 0 to 1107; the buffer's size itself is already out of range.
  EXPECT_EQ(b->SetCurrentPosition(1108), I_DSERR_INVALIDPARAM);
  b->Play(DSBPLAY_LOOPING);
  // The same 6000 frames that ended the one-shot play now go past the end and wrap.
  m.Render(6000);
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  uint32_t play = 0;
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_LT(play, 1108u);
  b->Release();

  // A buffer without the controls refuses them.
  ASSERT_EQ(ds->CreateSoundBuffer({DSBCAPS_STATIC, 100, &f}, &b), I_DS_OK);
  EXPECT_EQ(b->SetPan(0), I_DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(b->SetVolume(0), I_DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(b->SetFrequency(22050), I_DSERR_CONTROLUNAVAIL);
  b->Release();
  ds->Release();
}

TEST(SoundBuffers, FrequencyControlChangesTheDuration) {
  TMixer m;
  TSoundDevice* ds = nullptr;
  I_SoundDeviceCreateOn(m, &ds);
  waveformatex_t f = Pcm(24000, 16, 1);
  TSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer({SECONDARY, 4800, &f}, &b), I_DS_OK);  // 0.1 s
  EXPECT_EQ(b->SetFrequency(48000), I_DS_OK);                            // twice as fast
  // The refused value must leave 48000 Hz in force, which the timing below depends on.
  EXPECT_EQ(b->SetFrequency(50), I_DSERR_INVALIDPARAM);
  b->Play(0);
  // 4800 bytes are 2400 frames, which at 48000 Hz last 2400 output frames: after 2399 the buffer
  // still plays, after 2401 it has stopped. At its original 24000 Hz it would last 4800.
  m.Render(2399);
  uint32_t status;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING);
  m.Render(2);
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  b->Release();
  ds->Release();
}
