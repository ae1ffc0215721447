// The game's own sound table: indexes to sounds, and WAV lengths in tics.
#include <gtest/gtest.h>

#include "Base/d_pelkor_streams.h"
#include "sound/zorv_sounds.h"
#include "sound_fixture.h"

namespace {

using testsupport::ClassicSound;
using testsupport::PcmWav;
using testsupport::Riff;
using testsupport::WavChunk;
using testsupport::WavFmt;

class GameSounds : public SoundTest {
 protected:
  // zorvsounds is global: sound numbers and durations are kept in its rows, and -1 marks a row not
  // worked out yet. Without the reset, a later test would see values that came from another test's
  // lumps.
  void TearDown() override {
    for (zorvsound_t& s : zorvsounds) {
      s.soundnum = -1;
      s.duration = -1;
    }
    SoundTest::TearDown();
  }
};

TEST_F(GameSounds, IndexesPlayTheirRowsSound) {
  const std::string tone = ClassicSound(11025, testsupport::Square8(2000, 50));
  Start({{"GUN1SHT", tone}, {"DSDROPEN", tone}});
  ZORV_InitSounds();
  EXPECT_EQ(zorvsounds[22].soundnum, sfx_pistol);
  struct row_t {
    int32_t index;
    bool result;
    int32_t sound;  // the sound of the channel started, 0 for none
  } rows[] = {{150, true, sfx_pistol}, {22, true, sfx_pistol}, {65, false, 0}, {127, false, 0},
              {12, true, zorvsounds[12].soundnum}, {60, true, zorvsounds[12].soundnum},
              {61, true, zorvsounds[12].soundnum}, {62, true, zorvsounds[12].soundnum}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.index);
    // Stops the sound of the row before, so that channels[0] shows what this row started, or
    // nothing.
    S_StopSound(nullptr);
    EXPECT_EQ(ZORV_StartSound(nullptr, r.index), r.result);
    EXPECT_EQ(channels[0].sfx ? int32_t(channels[0].sfx - S_sfx) : 0, r.sound);
  }
  // A row left unresolved is looked up again when it plays.
  zorvsounds[30].soundnum = -1;
  EXPECT_TRUE(ZORV_StartSound(nullptr, 30));
  EXPECT_EQ(zorvsounds[30].soundnum, S_GetSoundNumForName("ITEMUP"));
}

TEST_F(GameSounds, DurationFromTheWavHeader) {
  const std::string twoseconds(22050, '\x80');
  // At 11025 Hz, 8 bits, mono, 22050 bytes last 2 seconds, which is 70 tics at 35 a second, and
  // half of them 35. The other lumps give no length: no RIFF header, a rate of 0, a header cut
  // short, or no data chunk.
  Start({{"BUBBLE", PcmWav(11025, 8, 1, twoseconds)},
         {"DSWATERI", Riff(WavChunk("LIST", "abcd") + WavChunk("fmt ", WavFmt(1, 1, 11025, 8)) +
                            WavChunk("data", twoseconds.substr(0, 11025)))},
         {"DEATH", ClassicSound(11025, twoseconds)},
         {"DEATH1", Riff(WavChunk("fmt ", WavFmt(1, 1, 0, 8)) + WavChunk("data", twoseconds))},
         {"DEATH2", "RIFF0000WAV"},
         {"DROPEN", Riff(WavChunk("fmt ", WavFmt(1, 1, 11025, 8)))}},
        {}, false);
  struct row_t {
    int32_t index;
    int32_t tics;
  } rows[] = {{4, 70}, {57, 35}, {6, -1}, {7, -1}, {8, -1}, {12, -1}, {0, -1}, {65, -1}, {-1, -1}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(ZORV_SoundDuration(r.index), r.tics);
  }
  EXPECT_EQ(zorvsounds[4].duration, 70);

  // The lowest byte is the first character, and trailing spaces and zero bytes are dropped: 0x66
  // 0x6D 0x74 0x20 gives fmt.
  EXPECT_EQ(ZORV_FourCCText(0x20746D66), "fmt");
  EXPECT_EQ(ZORV_FourCCText(0x61746164), "data");
  EXPECT_EQ(ZORV_FourCCText(0x00004142), "BA");
}

}  // namespace
