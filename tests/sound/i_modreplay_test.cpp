// The MOD replayer on modules made in code: tags and lengths, samples and
// loops, rows and effects, pitch limits and the rendered ticks.
#include <gtest/gtest.h>

#include <vector>

#include "sound/i_mod.h"
#include "sound/i_modreplay.h"
#include "support/modules.h"

namespace {

using testsupport::ModCell;
using testsupport::ModFile;
using testsupport::ModSample;
using testsupport::ModLayout;

ModSample Constant(int8_t value, size_t length = 64, uint16_t loopwords = 32) {
  ModSample s;
  s.data.assign(length, value);
  s.looplengthwords = loopwords;
  return s;
}

struct Replay {
  std::vector<uint8_t> module;
  TModMusicPlayer p;
  explicit Replay(const testsupport::Bytes& b) : module(b.data) {
    EXPECT_EQ(p.InitReplay(module.data(), module.size(), 48000), 0);
  }
};

TEST(ModReplay, TagsGiveTheChannelCount) {
  struct Case {
    const char* tag;
    int channels;
  } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"N.T.", 4}, {"FLT4", 4}, {"6CHN", 6},  {"8CHN", 8},
               {"16CH", 16}, {"32CH", 32}, {"33CH", 0}, {"0CHN", 0}, {"FLT8", 0}, {"xyzw", 0}};
  for (const Case& c : cases) {
    ModLayout layout;
    layout.tag = c.tag;
    testsupport::Bytes b = ModFile(layout);
    EXPECT_EQ(TModMusicPlayer::ChannelsFromTag(b.data.data(), b.size()), c.channels) << c.tag;
    EXPECT_EQ(I_IsMod(b.data.data(), int32_t(b.size())), c.channels > 0) << c.tag;
  }
  testsupport::Bytes b = ModFile(ModLayout{});
  EXPECT_TRUE(I_IsMod(b.data.data(), 1084));
  EXPECT_FALSE(I_IsMod(b.data.data(), 1083));
}

TEST(ModReplay, ModuleSizeCountsEverySequenceEntry) {
  ModLayout layout;
  layout.songlength = 1;
  layout.sequence.assign(128, 0);
  layout.sequence[100] = 63;  // past the song length, still counted
  layout.samples = {Constant(10, 100), Constant(10, 6)};
  testsupport::Bytes b = ModFile(layout);
  EXPECT_EQ(TModMusicPlayer::ModuleSize(b.data.data(), 1084), 1084 + 4 * 256 * 64 + 100 + 6);
  EXPECT_EQ(int32_t(b.size()), 1084 + 4 * 256 * 64 + 100 + 6);
}

TEST(ModReplay, ChannelCountSetsRateAndGain) {
  Replay four(ModFile(ModLayout{}));
  EXPECT_EQ(four.p.C2Rate(), 8287);
  EXPECT_EQ(four.p.Gain(), 2);
  ModLayout six;
  six.tag = "6CHN";
  six.channels = 6;
  Replay r(ModFile(six));
  EXPECT_EQ(r.p.C2Rate(), 8363);
  EXPECT_EQ(r.p.Gain(), 1);
  std::vector<uint8_t> m = ModFile(six).data;
  TModMusicPlayer p;
  EXPECT_EQ(p.InitReplay(m.data(), m.size(), 7999), -2);
  EXPECT_EQ(p.InitReplay(m.data(), m.size(), 128001), -2);
  m[1083] = 'X';
  EXPECT_EQ(p.InitReplay(m.data(), m.size(), 48000), -1);
}

TEST(ModReplay, SampleLoops) {
  struct Case {
    const char* what;
    size_t length;
    uint16_t startwords, lengthwords;
    int32_t loopstart, looplength;
  } cases[] = {
      {"one word: plays once", 64, 0, 1, 64, 0},
      {"two words loop", 64, 0, 2, 0, 4},
      {"inside", 64, 8, 16, 16, 32},
      {"start past the end, fits halved", 64, 24, 16, 24, 32},
      {"runs past the end even halved: cut", 64, 10, 30, 20, 44},
  };
  for (const Case& c : cases) {
    ModLayout layout;
    ModSample s = Constant(50, c.length);
    s.loopstartwords = c.startwords;
    s.looplengthwords = c.lengthwords;
    layout.samples = {s};
    Replay r(ModFile(layout));
    const TInstrument& ins = r.p.Instrument(1);
    EXPECT_EQ(ins.loopstart, c.loopstart) << c.what;
    EXPECT_EQ(ins.looplength, c.looplength) << c.what;
    EXPECT_EQ(ins.data.size(), c.length + 1) << c.what;
  }
}

// A module whose first row holds the given cell on channel 0.
Replay OneCell(ModCell cell, int rows = 1) {
  ModLayout layout;
  layout.songlength = 2;
  layout.sequence = {0, 1};
  layout.samples = {Constant(100)};
  layout.patterns.assign(2, std::vector<ModCell>(64 * 4));
  for (int r = 0; r < rows; r++) layout.patterns[0][size_t(4 * r)] = cell;
  layout.patterns[1][4 * 32] = ModCell{428, 1, 0, 0};
  return Replay(ModFile(layout));
}

TEST(ModReplay, SpeedTempoAndPatternBreak) {
  Replay f31 = OneCell({0, 0, 15, 31});
  EXPECT_EQ(f31.p.Speed(), 31);
  EXPECT_EQ(f31.p.Tempo(), 125);
  Replay f32 = OneCell({0, 0, 15, 32});
  EXPECT_EQ(f32.p.Speed(), 6);
  EXPECT_EQ(f32.p.Tempo(), 32);
  EXPECT_EQ(f32.p.SamplesPerTick(), 48000 * 5 / 64);

  struct Case {
    uint8_t parameter;
    int row;
  } breaks[] = {{0x64, 0}, {0x32, 32}, {0x00, 0}, {0x63, 63}};
  for (const Case& c : breaks) {
    Replay r = OneCell({0, 0, 13, c.parameter});
    for (int t = 0; t < 6; t++) r.p.NextTick();
    EXPECT_EQ(r.p.CurrentPosition(), 1) << std::hex << int(c.parameter);
    EXPECT_EQ(r.p.CurrentRow(), c.row) << std::hex << int(c.parameter);
  }
}

TEST(ModReplay, PeriodsAndSteps) {
  // 428 at fine tune 0 is middle C of a 4-channel module.
  Replay c = OneCell({428, 1, 0, 0});
  EXPECT_EQ(c.p.Channel(0).period, 428);
  EXPECT_EQ(c.p.Channel(0).step, uint32_t(((8287 * 107 / 428) << 15) / 24000));
  EXPECT_EQ(c.p.Channel(0).amplitude, 128);  // volume 64, gain 2
  // Slid below 14, the period plays as 6848.
  Replay low = OneCell({20, 1, 1, 15});
  const uint32_t lowest = uint32_t(((8287 * 107 / 6848) << 15) / 24000);
  low.p.NextTick();
  EXPECT_EQ(low.p.Channel(0).period, 5);
  EXPECT_EQ(low.p.Channel(0).step, lowest);
  // A period slid to 0 stays there and still plays at that pitch.
  low.p.NextTick();
  low.p.NextTick();
  EXPECT_EQ(low.p.Channel(0).period, 0);
  EXPECT_EQ(low.p.Channel(0).step, lowest);
}

TEST(ModReplay, TickCrossfadeAndSongLength) {
  // A constant looped sample: every frame of a tick is the same value,
  // except the crossfade from the previous tick (silence) over the first
  // 26 frames at 48000 Hz.
  Replay r = OneCell({428, 1, 0, 0});
  std::vector<int16_t> buffer(size_t(r.p.BufferValues()));
  ASSERT_EQ(r.p.RenderTick(buffer.data()), 960);
  const int16_t steady = buffer[2 * 100];
  ASSERT_NE(steady, 0);
  EXPECT_EQ(buffer[0], 0);
  for (int k = 1; k < 26; k++) {
    EXPECT_EQ(buffer[size_t(2 * k)], int16_t(steady * (10 * k) / 256)) << k;
  }
  EXPECT_EQ(buffer[2 * 26], steady);
  EXPECT_EQ(buffer[2 * 959], steady);
  // Channel 0 pans left (51): the right side is smaller.
  EXPECT_LT(buffer[2 * 100 + 1], steady);

  // Two patterns of 64 rows at speed 6 and 960 frames a tick.
  EXPECT_EQ(r.p.SongLength(), 2 * 64 * 6 * 960);
  // The song length leaves the replayer at its start.
  EXPECT_EQ(r.p.CurrentPosition(), 0);
  EXPECT_EQ(r.p.CurrentRow(), 0);
  // A pass that ends with a jump backwards counts as the end.
  Replay jump = OneCell({0, 0, 11, 0}, 1);
  EXPECT_EQ(jump.p.SongLength(), 6 * 960);
}

TEST(ModReplay, BufferFillerScalesAndLoops) {
  testsupport::Bytes b = testsupport::ModTune(4);
  std::vector<uint8_t> m = b.data;
  TModMusicPlayer a, c;
  ASSERT_EQ(a.InitReplay(m.data(), m.size(), 48000), 0);
  ASSERT_EQ(c.InitReplay(m.data(), m.size(), 48000), 0);
  TModBufferFiller full(a), half(c);
  std::vector<int16_t> x(2 * 5000), y(2 * 5000);
  full.FillBuffer(x.data(), 5000, 65535);
  half.FillBuffer(y.data(), 5000, 34952);
  bool sound = false;
  for (size_t i = 0; i < x.size(); i++) {
    EXPECT_EQ(y[i], int16_t((int64_t(x[i]) * 34952) >> 16)) << i;
    sound = sound || x[i] != 0;
  }
  EXPECT_TRUE(sound);
}

}  // namespace
