#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "platform/i_audio.h"
#include "platform/i_mixer.h"
#include "platform/i_mp3.h"
#include "support/tempdir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

// One second of a 440 Hz tone, encoded as MPEG layer III by the sound-file
// library.
std::string MakeMp3(const TempDir& d) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  if (!sf_format_check(&info)) return {};
  std::string path = d.file("tone.mp3");
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return {};
  std::vector<short> s(44100);
  for (size_t i = 0; i < s.size(); i++)
    s[i] = short(12000 * std::sin(2 * M_PI * 440.0 * double(i) / 44100.0));
  sf_writef_short(f, s.data(), sf_count_t(s.size()));
  sf_close(f);
  return ReadFileBytes(path);
}

// Renders 10 ms at a time, giving the decoding thread a moment between
// blocks, until `stop` says so (at most 60000 blocks, a limit only a run
// gone wrong reaches); returns the number
// of frames with signal.
template <class Stop>
int RenderWhile(Stop stop, int maxblocks = 60000) {
  std::vector<int16_t> out(2 * 480);
  int audible = 0;
  for (int b = 0; b < maxblocks && !stop(); b++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    I_Mixer().Render(out.data(), 480);
    for (int i = 0; i < 480; i++) audible += std::abs(out[size_t(2 * i)]) > 100;
  }
  return audible;
}

class Mp3 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(I_AudioStartOutput(audiooutput_t::manual));
    data = MakeMp3(dir);
    if (data.empty()) GTEST_SKIP() << "the sound-file library writes no MPEG here";
  }
  void TearDown() override { I_AudioStopOutput(); }
  TempDir dir;
  std::string data;
};

}  // namespace

TEST_F(Mp3, PlaysTheStreamOnceToItsEnd) {
  TMemoryAudioReader reader(data.data(), data.size());
  TMp3Player p;
  ASSERT_TRUE(p.Open(&reader)) << p.Error();
  EXPECT_EQ(p.Rate(), 44100);
  ASSERT_TRUE(p.Play());
  EXPECT_FALSE(p.Play());  // already playing
  int audible = RenderWhile([&] { return !p.IsPlaying(); });
  EXPECT_FALSE(p.IsPlaying());
  // One second of tone at the mixer's rate (the zero crossings of the sine
  // and the encoder's edges make a little less).
  EXPECT_GT(audible, 44000);
  EXPECT_LT(audible, 49000);
  EXPECT_EQ(RenderWhile([] { return false; }, 20), 0);  // silent afterwards
}

TEST_F(Mp3, PauseHoldsAndResumeGoesOn) {
  TMemoryAudioReader reader(data.data(), data.size());
  TMp3Player p;
  ASSERT_TRUE(p.Open(&reader));
  p.Play();
  // Play until some tone has come through; a loaded machine may take a
  // while to schedule the decoding thread.
  int before = 0;
  for (int i = 0; i < 60000 && before < 4800; i++) before += RenderWhile([] { return false; }, 1);
  EXPECT_GT(before, 0);
  p.Pause();
  EXPECT_EQ(RenderWhile([] { return false; }, 50), 0);
  EXPECT_TRUE(p.IsPlaying());
  p.Resume();
  int after = RenderWhile([&] { return !p.IsPlaying(); });
  EXPECT_GT(before + after, 44000);
  EXPECT_LT(before + after, 49000);
}

TEST_F(Mp3, StopEndsAtOnceAndBadDataIsRefused) {
  TMemoryAudioReader reader(data.data(), data.size());
  TMp3Player p;
  ASSERT_TRUE(p.Open(&reader));
  p.Play();
  RenderWhile([] { return false; }, 10);
  p.Stop();
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(RenderWhile([] { return false; }, 20), 0);
  p.Stop();  // twice does nothing
  EXPECT_FALSE(p.Play());  // the stream was let go

  std::string junk(5000, 'x');
  TMemoryAudioReader bad(junk.data(), junk.size());
  TMp3Player q;
  EXPECT_FALSE(q.Open(&bad));
  EXPECT_FALSE(q.Error().empty());
  EXPECT_FALSE(q.Play());
}

TEST_F(Mp3, ReadsThroughTheEnginesStreams) {
  TKMemoryStream stream;
  stream.Write(data.data(), int32_t(data.size()));
  stream.Seek(0, sFromBeginning);
  TStreamAudioReader<TKMemoryStream> reader(stream);
  EXPECT_EQ(reader.Seek(-128, SEEK_END), int64_t(data.size()) - 128);
  EXPECT_EQ(reader.Seek(0, SEEK_SET), 0);
  TMp3Player p;
  ASSERT_TRUE(p.Open(&reader)) << p.Error();
  ASSERT_TRUE(p.Play());
  int audible = RenderWhile([&] { return !p.IsPlaying(); });
  EXPECT_GT(audible, 44000);
  EXPECT_LT(audible, 49000);
}
