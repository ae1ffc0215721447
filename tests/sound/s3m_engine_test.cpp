// The S3M replay engine on small modules made in code: loading and its
// limits, timing, rows and orders, effects, mixing and damaged images.
#include <gtest/gtest.h>

#include <vector>

#include "sound/s3m_engine.h"
#include "support/modules.h"

namespace {

using testsupport::S3mCell;
using testsupport::S3mFile;
using testsupport::S3mSample;
using testsupport::S3mLayout;

struct Engine {
  std::vector<uint8_t> image;
  S3M_t ctx;
  explicit Engine(const testsupport::Bytes& b, int rate = 48000) : image(b.data) {
    S3M_Init(&ctx, rate);
    S3M_Load(&ctx, image.data(), uint32_t(image.size()));
  }
};

S3mSample Constant(uint8_t value, size_t length = 256) {
  S3mSample s;
  s.data.assign(length, value);
  return s;
}

TEST(S3mEngine, ClampsInstrumentCountAndChecksSampleBounds) {
  S3mLayout layout;
  layout.samples = {Constant(200)};
  layout.extrainstruments = 129;  // 130 in all
  Engine e(S3mFile(layout));
  EXPECT_EQ(e.image[34] | e.image[35] << 8, 128);
  EXPECT_NE(e.ctx.sampledata[0], S3M_NONE);
  EXPECT_EQ(e.ctx.sampledata[1], S3M_NONE);  // no sample of its own

  // The only sample ends exactly at the end of the image: it plays. One
  // byte shorter and it runs past the end: reported and silent.
  S3mLayout one;
  one.samples = {Constant(200, 64)};
  testsupport::Bytes b = S3mFile(one);
  Engine exact(b);
  EXPECT_NE(exact.ctx.sampledata[0], S3M_NONE);
  b.data.pop_back();
  Engine past(b);
  EXPECT_EQ(past.ctx.sampledata[0], S3M_NONE);
}

TEST(S3mEngine, SamplesPerTickFollowTheTempo) {
  Engine e(S3mFile(S3mLayout{}));
  struct Case {
    int rate;
    uint8_t tempo;
    uint32_t samples;
  } cases[] = {{48000, 125, 960}, {48000, 150, 800}, {44100, 125, 882}, {48000, 33, 3636}};
  for (const Case& c : cases) {
    S3M_Init(&e.ctx, c.rate);
    S3M_SetTempo(&e.ctx, c.tempo);
    EXPECT_EQ(e.ctx.samplespertick, c.samples) << c.rate << " Hz tempo " << int(c.tempo);
  }
  // Tempo 0 changes nothing.
  S3M_SetTempo(&e.ctx, 0);
  EXPECT_EQ(e.ctx.tempo, 33);
}

TEST(S3mEngine, NotePeriodsAndTheMixOfOneChannel) {
  S3mLayout layout;
  S3mSample fast = Constant(255);
  fast.c2speed = 16726;
  layout.samples = {Constant(255), fast};
  Engine e(S3mFile(layout));
  S3M_Start(&e.ctx);
  S3M_Channel_t& ch = e.ctx.channels[0];
  S3M_NoteOn(&e.ctx, ch, 1, 0x40);  // middle C
  EXPECT_DOUBLE_EQ(ch.period, 1712);
  S3M_NoteOn(&e.ctx, ch, 1, 0x51);  // C#, one octave up
  EXPECT_DOUBLE_EQ(ch.period, (1616 >> 5) * 16);
  S3M_NoteOn(&e.ctx, ch, 2, 0x40);
  EXPECT_DOUBLE_EQ(ch.period, 856);
  // A note cut (254) or a semitone past B changes nothing.
  S3M_NoteOn(&e.ctx, ch, 1, 254);
  EXPECT_DOUBLE_EQ(ch.period, 856);

  // Global 64, master 48: full volume and sample 255 give 6096 on the left
  // (channel 0), nothing on the right (channel 1 has no note).
  int16_t l = 0, r = 0;
  S3M_MixFrame(&e.ctx, l, r);
  EXPECT_EQ(l, 6096);
  EXPECT_EQ(r, 0);
}

TEST(S3mEngine, PatternBreakStartsTheNextPatternAtItsRow) {
  S3mLayout layout;
  layout.samples = {Constant(200)};
  layout.orders = {0, 1};
  layout.patterns.assign(2, {});
  layout.patterns[0] = {{S3mCell{0, 255, 0, 255, 3, 0x70}}};  // C70
  layout.patterns[1].assign(64, {});
  layout.patterns[1][63] = {S3mCell{0, 0x40, 1, 255, 255, 0}};
  Engine e(S3mFile(layout));
  S3M_Start(&e.ctx);
  S3M_ProcessRow(&e.ctx);
  EXPECT_EQ(e.ctx.currentpattern, 1);
  EXPECT_EQ(e.ctx.row, 63);
  EXPECT_EQ(e.ctx.channels[0].note, 255);
  S3M_ProcessRow(&e.ctx);
  EXPECT_EQ(e.ctx.channels[0].note, 0x40);
  // That was the last row of the last order: the song ends.
  EXPECT_FALSE(e.ctx.playing);
}

TEST(S3mEngine, OrderMarkersAndMutedChannels) {
  S3mLayout layout;
  S3mSample looped = Constant(220);
  looped.loop = true;
  looped.loopend = 256;
  layout.samples = {looped};
  layout.orders = {0, 254, 0};
  layout.settings = {255, 20, 8};
  layout.patterns[0] = {{S3mCell{0, 0x40, 1}, S3mCell{1, 0x40, 1}, S3mCell{2, 0x40, 1}}};
  Engine e(S3mFile(layout));
  S3M_Start(&e.ctx);
  ASSERT_TRUE(e.ctx.playing);
  std::vector<uint8_t> out(4 * 960 * 6 * 64 + 400);
  S3M_Render(out.data(), uint32_t(out.size()));
  // Channels set 255 and 20 are off; channel 2 plays on the right.
  EXPECT_EQ(e.ctx.channels[0].note, 255);
  EXPECT_EQ(e.ctx.channels[1].note, 255);
  EXPECT_EQ(e.ctx.channels[2].note, 0x40);
  // Order 254 is no pattern: the song ended after one pattern, and the
  // rest of the buffer repeats the last frame.
  EXPECT_FALSE(e.ctx.playing);
  const size_t last = out.size() - 4;
  EXPECT_EQ(out[last - 4 * 100 + 2], out[last + 2]);
  EXPECT_EQ(int16_t(out[last + 2] | out[last + 3] << 8), (220 - 128) * 64 * 3 / 4);
  EXPECT_EQ(int16_t(out[last] | out[last + 1] << 8), 0);

  // A first order that names no pattern does not play at all.
  layout.orders = {255};
  Engine none(S3mFile(layout));
  S3M_Start(&none.ctx);
  EXPECT_FALSE(none.ctx.playing);
}

TEST(S3mEngine, EffectsOnTheRowAndOnTicks) {
  S3mLayout layout;
  layout.samples = {Constant(200)};
  Engine e(S3mFile(layout));
  S3M_Start(&e.ctx);
  struct Case {
    const char* what;
    uint8_t command, info;
    int ticks;
    double period;
    int volume;
  } cases[] = {
      {"fine slide down EF2", 5, 0xF2, 3, 1712 + 10, 64},
      {"extra fine slide up FE3", 6, 0xE3, 3, 1712 - 3, 64},
      {"slide down E10 per tick", 5, 0x10, 2, 1712 + 2 * 16 * 3.33, 64},
      {"volume slide down D04 per tick", 4, 0x04, 3, 1712, 64 - 12},
      {"fine volume down DF8", 4, 0xF8, 3, 1712, 64 - 8},
      {"retrigger Q22: -2 every second tick", 17, 0x22, 4, 1712, 64 - 4},
      {"retrigger Q72: halves", 17, 0x72, 2, 1712, 32},
      {"unknown command clears", 19, 0x00, 2, 1712, 64},
  };
  for (const Case& c : cases) {
    S3M_Channel_t& ch = e.ctx.channels[0];
    S3M_NoteOn(&e.ctx, ch, 1, 0x40);
    S3M_RowEffect(&e.ctx, ch, 255, 0);
    S3M_RowEffect(&e.ctx, ch, c.command, c.info);
    for (int t = 0; t < c.ticks; t++) S3M_TickEffects(&e.ctx, ch);
    EXPECT_NEAR(ch.period, c.period, 1e-9) << c.what;
    EXPECT_EQ(ch.volume, c.volume) << c.what;
  }
  // Tone portamento slides to the note and stops there.
  S3M_Channel_t& ch = e.ctx.channels[1];
  S3M_NoteOn(&e.ctx, ch, 1, 0x40);
  S3M_NoteOn(&e.ctx, ch, 1, 0x50);  // an octave up: (1712 >> 5) × 16 = 848
  S3M_RowEffect(&e.ctx, ch, 7, 0x10);
  EXPECT_DOUBLE_EQ(ch.period, 1712);  // back to the previous note
  for (int t = 0; t < 10; t++) S3M_TickEffects(&e.ctx, ch);
  EXPECT_NEAR(ch.period, 1712 - 10 * 16 * 2.4, 1e-9);
  for (int t = 0; t < 20; t++) S3M_TickEffects(&e.ctx, ch);
  EXPECT_DOUBLE_EQ(ch.period, 848);
  // Slides stop at the lowest period rather than at 0 or below.
  S3M_RowEffect(&e.ctx, ch, 6, 0xDF);
  for (int t = 0; t < 100; t++) S3M_TickEffects(&e.ctx, ch);
  EXPECT_GT(ch.period, 0);
  EXPECT_GT(ch.step, 0);
}

// Every sample the engine kept lies inside the image.
void ExpectSamplesInside(const Engine& e, const char* what) {
  for (int i = 0; i < S3M_MAXINSTRUMENTS; i++) {
    if (e.ctx.sampledata[i] == S3M_NONE) continue;
    const uint32_t h = e.ctx.instheaders[i];
    ASSERT_LT(uint64_t(h) + 20, e.image.size()) << what;
    const uint32_t length = e.image[h + 16] | e.image[h + 17] << 8 | e.image[h + 18] << 16 | uint32_t(e.image[h + 19]) << 24;
    EXPECT_LE(uint64_t(e.ctx.sampledata[i]) + length, e.image.size()) << what << " instrument " << i;
  }
}

TEST(S3mEngine, DamagedImagesStayInsideTheImage) {
  S3mLayout layout;
  layout.samples = {Constant(200), Constant(100)};
  layout.orders = {0, 0, 0};
  layout.patterns[0] = {{S3mCell{0, 0x40, 1}, S3mCell{1, 0x40, 2}}};
  const testsupport::Bytes good = S3mFile(layout);
  struct Case {
    const char* what;
    size_t cut;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"header only", 97, 0, 0},
      {"half", good.size() / 2, 0, 0},
      {"last byte missing", good.size() - 1, 0, 0},
      {"huge order count", good.size(), 33, 0xFF},
      {"huge instrument count", good.size(), 35, 0xFF},
      {"pattern parapointer past the end", good.size(), 96 + 3 + 4 + 1, 0xFF},
  };
  for (const Case& c : cases) {
    testsupport::Bytes b = good;
    b.data.resize(c.cut);
    if (c.at) b.data[c.at] = c.value;
    Engine e(b);
    ExpectSamplesInside(e, c.what);
    S3M_Start(&e.ctx);
    std::vector<uint8_t> out(4 * 960 * 6 * 64);
    S3M_Render(out.data(), uint32_t(out.size()));
  }
  // Cut inside the second sample: only the first keeps its data.
  testsupport::Bytes b = good;
  b.data.resize(good.size() - 10);
  Engine e(b);
  EXPECT_NE(e.ctx.sampledata[0], S3M_NONE);
  EXPECT_EQ(e.ctx.sampledata[1], S3M_NONE);
}

}  // namespace
