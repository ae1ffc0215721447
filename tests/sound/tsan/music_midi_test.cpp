// MUS scores and standard MIDI files through the MIDI stream layer, on the
// recording device and a virtual clock: the converted events, the stream
// feeding and its repetition, the tracks' merge, loops and volumes, and
// damaged data.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Base/m_defaults.h"
#include "platform/i_audioclock.h"
#include "platform/i_midi.h"
#include "sound/i_midifile.h"
#include "sound/i_music.h"
#include "sound/s_music.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/modules.h"

namespace {

using testsupport::Bytes;

using testsupport::MusLump;

// The event words of a song from index `from` on.
std::vector<uint32_t> Words(const song_t& s, int from = 2) {
  std::vector<uint32_t> w;
  for (int i = from; i < s.eventcount; i++) w.push_back(I_SongEventWord(s.converted, i, 2));
  return w;
}
std::vector<uint32_t> Deltas(const song_t& s, int from = 2) {
  std::vector<uint32_t> d;
  for (int i = from; i < s.eventcount; i++) d.push_back(I_SongEventWord(s.converted, i, 0));
  return d;
}

constexpr uint32_t NOP = uint32_t(MEVT_NOP) << 24;
uint32_t Msg(uint32_t status, uint32_t a, uint32_t b) { return status | a << 8 | b << 16; }

class MidiMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    I_SetAudioClock(&clock);
    savedfont = midi_soundfont;
    midi_soundfont.clear();  // only the recorder is a device
    device = rec.Install(true);
    savedtempo = miditempo;
    savedvolume = music_volume;
    music_volume = 15;
    out.take();
  }
  void TearDown() override {
    I_ShutDownMidi();
    I_ShutDownMusic();
    I_MidiRemoveDevice(device);
    midi_soundfont = savedfont;
    I_SetAudioClock(nullptr);
    miditempo = savedtempo;
    music_volume = savedvolume;
  }
  // Note messages the recorder got (status 0x80..0x9F), with their times.
  std::vector<std::pair<uint64_t, uint32_t>> Notes() {
    std::vector<std::pair<uint64_t, uint32_t>> n;
    for (const midirecord_t& r : rec.Events())
      if (r.bytes.size() == 3 && (r.bytes[0] & 0xE0) == 0x80)
        n.push_back({r.time, uint32_t(r.bytes[0]) | uint32_t(r.bytes[1]) << 8 | uint32_t(r.bytes[2]) << 16});
    return n;
  }
  // The controller-7 values sent, in order.
  std::vector<int> Volumes() {
    std::vector<int> v;
    for (const midirecord_t& r : rec.Events())
      if (r.bytes.size() == 3 && (r.bytes[0] & 0xF0) == 0xB0 && r.bytes[1] == 7) v.push_back(r.bytes[2]);
    return v;
  }

  TVirtualClock clock{1000};
  TMidiRecorder rec;
  int device = 0;
  std::string savedfont;
  int32_t savedtempo = 160, savedvolume = 8;
  PrintCapture out;
  FatalErrorsThrow fatal;
};

TEST_F(MidiMusic, MusEventsConvert) {
  struct Case {
    const char* what;
    Bytes score;
    std::vector<uint32_t> words;  // after the two tempo events, with the final slot
    std::vector<uint32_t> deltas;
  } cases[] = {
      {"play 0x85 with velocity 100, then a note that keeps it",
       Bytes().u8(0x10).u8(0x85).u8(100).u8(0x10).u8(7).u8(0x60),
       {Msg(0x90, 5, 100), Msg(0x90, 7, 100), NOP}, {0, 0, 0}},
      {"velocity starts at 0; release uses it", Bytes().u8(0x11).u8(60).u8(0x01).u8(60).u8(0x60),
       {Msg(0x91, 60, 0), Msg(0x81, 60, 0), NOP}, {0, 0, 0}},
      {"channel 15 is percussion, 9 takes its place",
       Bytes().u8(0x1F).u8(0x80 | 36).u8(90).u8(0x19).u8(40).u8(0x60),
       {Msg(0x99, 36, 90), Msg(0x9F, 40, 0), NOP}, {0, 0, 0}},
      {"pitch wheel 128 and 255", Bytes().u8(0x22).u8(128).u8(0x22).u8(255).u8(0x60),
       {Msg(0xE2, 0, 64), Msg(0xE2, 64, 127), NOP}, {0, 0, 0}},
      {"controllers: program, volume, pan, soft pedal",
       Bytes().u8(0x43).u8(0).u8(30).u8(0x43).u8(3).u8(100).u8(0x43).u8(4).u8(20).u8(0x43).u8(9).u8(1).u8(0x60),
       {Msg(0xC3, 30, 64), Msg(0xB3, 7, 100), Msg(0xB3, 10, 20), Msg(0xB3, 67, 1), NOP}, {0, 0, 0, 0, 0}},
      {"system events; an unknown one keeps only its place",
       Bytes().u8(0x30).u8(11).u8(0x30).u8(14).u8(0x30).u8(99).u8(0x60),
       {Msg(0xB0, 123, 0), Msg(0xB0, 121, 0), NOP, NOP}, {0, 0, 0, 0}},
      {"delays go to the next event, the last to the final slot",
       Bytes().u8(0x90).u8(60).u8(0x81).u8(0x05).u8(0x80).u8(60).u8(3).u8(0xE0).u8(7),
       {Msg(0x90, 60, 0), Msg(0x80, 60, 0), NOP}, {0, 133, 3}},
  };
  for (Case& c : cases) {
    const Bytes lump = MusLump(c.score);
    song_t s;
    ASSERT_TRUE(I_MusToMidi(lump.data.data(), int32_t(lump.size()), s)) << c.what;
    EXPECT_EQ(s.eventcount, int32_t(c.words.size()) + 2) << c.what;
    EXPECT_EQ(I_CountMusEvents(lump.data.data(), int32_t(lump.size())), s.eventcount) << c.what;
    EXPECT_EQ(Words(s), c.words) << c.what;
    EXPECT_EQ(Deltas(s), c.deltas) << c.what;
  }
  EXPECT_NE(out.take().find("I_MusToMidi(): Unknown controls skipped"), std::string::npos);
  song_t none;
  const Bytes midi = Bytes().str("MThd");
  EXPECT_FALSE(I_MusToMidi(midi.data.data(), int32_t(midi.size()), none));
  EXPECT_EQ(I_CountMusEvents(midi.data.data(), int32_t(midi.size())), 2);
}

TEST_F(MidiMusic, TruncatedScoresPlayWhatTheyHold) {
  const Bytes whole = MusLump(Bytes().u8(0x10).u8(60).u8(0x90).u8(62).u8(10).u8(0x60));
  for (size_t cut : {whole.size() - 1, whole.size() - 3, size_t(17), size_t(16), size_t(6)}) {
    Bytes b = whole;
    b.data.resize(cut);
    song_t s;
    ASSERT_TRUE(I_MusToMidi(b.data.data(), int32_t(b.size()), s)) << cut;
    EXPECT_EQ(s.eventcount, I_CountMusEvents(b.data.data(), int32_t(b.size()))) << cut;
    EXPECT_EQ(I_SongEventWord(s.converted, s.eventcount - 1, 2), NOP) << cut;
    EXPECT_NE(out.take().find("I_MusToMidi(): The score is cut short"), std::string::npos) << cut;
  }
  // The first note survives a cut inside the second.
  Bytes b = whole;
  b.data.resize(whole.size() - 3);
  song_t s;
  I_MusToMidi(b.data.data(), int32_t(b.size()), s);
  EXPECT_EQ(Words(s), (std::vector<uint32_t>{Msg(0x90, 60, 0), NOP}));
}

TEST_F(MidiMusic, TempoFollowsMiditempo) {
  const Bytes lump = MusLump(Bytes().u8(0x60));
  for (auto [tempo, us] : {std::pair{160, 172032u}, {255, 0x2FF00u}, {1, 0x20100u}}) {
    miditempo = tempo;
    song_t s;
    ASSERT_TRUE(I_MusToMidi(lump.data.data(), int32_t(lump.size()), s));
    EXPECT_EQ(I_SongEventWord(s.converted, 0, 2), uint32_t(MEVT_TEMPO) << 24 | us) << tempo;
    EXPECT_EQ(I_SongEventWord(s.converted, 1, 2), uint32_t(MEVT_TEMPO) << 24 | us) << tempo;
  }
}

TEST_F(MidiMusic, MusSongsRepeatAndTheVolumeStopsAndRestarts) {
  // Two notes 24 ticks apart; at 172032 us a quarter of 24 ticks one tick
  // is 7168 us. The song (2 tempo events, 2 notes, final slot with its
  // delay of 24) repeats every 48 ticks.
  const Bytes lump = MusLump(Bytes().u8(0x90).u8(60).u8(24).u8(0x90).u8(62).u8(24).u8(0x60));
  song_t* song = I_RegisterSong(lump.data.data(), int32_t(lump.size()));
  ASSERT_NE(song, nullptr);
  ASSERT_EQ(currentmusictype, mtype_mus);
  ASSERT_NE(musstream, nullptr);
  I_SetCurrentSong(song);
  const uint64_t t0 = clock.Now();
  for (int tick = 0; tick <= 100; tick++) {
    clock.AdvanceTo(t0 + uint64_t(tick) * 7168);
    I_ProcessMusic();
    I_MidiStreamSync(musstream);
  }
  std::vector<std::pair<uint64_t, uint32_t>> notes = Notes();
  ASSERT_GE(notes.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(notes[i].first - t0, uint64_t(i) * 24 * 7168) << i;
    EXPECT_EQ(notes[i].second & 0xFFFF, i % 2 ? Msg(0x90, 62, 0) : Msg(0x90, 60, 0)) << i;
  }
  // The volume went out as controller 7 on every channel: 15 gives 100.
  std::vector<int> v = Volumes();
  ASSERT_EQ(v.size(), 16u);
  EXPECT_EQ(v[0], 100);

  // Volume 0 silences the song; raised again it starts from its beginning.
  I_SetMusicVolume(0);
  rec.Clear();
  for (int tick = 101; tick <= 200; tick++) {
    clock.AdvanceTo(t0 + uint64_t(tick) * 7168);
    I_ProcessMusic();
    I_MidiStreamSync(musstream);
  }
  EXPECT_TRUE(Notes().empty());
  I_SetMusicVolume(8);
  rec.Clear();
  const uint64_t t1 = t0 + 200 * 7168;
  for (int tick = 0; tick <= 30; tick++) {
    clock.AdvanceTo(t1 + uint64_t(tick) * 7168);
    I_ProcessMusic();
    I_MidiStreamSync(musstream);
  }
  notes = Notes();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].second & 0xFFFF, Msg(0x90, 60, 0));
  EXPECT_EQ(notes[1].first - notes[0].first, 24u * 7168);
  I_FreeSong(song);
}

// A standard MIDI file of the tracks given (each ends with end of track).
Bytes Smf(uint16_t division, const std::vector<Bytes>& tracks, uint16_t format = 1) {
  Bytes b;
  b.str("MThd").u32be(6).u16be(format).u16be(uint16_t(tracks.size())).u16be(division);
  for (const Bytes& t : tracks) {
    Bytes body = t;
    body.u8(0).u8(0xFF).u8(0x2F).u8(0);
    b.str("MTrk").u32be(uint32_t(body.size())).append(body);
  }
  return b;
}

// The records of a converted buffer: (delta, event word).
std::vector<std::pair<uint32_t, uint32_t>> Records(const ConvertInfo_t& b) {
  std::vector<std::pair<uint32_t, uint32_t>> r;
  auto word = [&](size_t at) {
    return uint32_t(b.memory[at]) | uint32_t(b.memory[at + 1]) << 8 | uint32_t(b.memory[at + 2]) << 16 |
           uint32_t(b.memory[at + 3]) << 24;
  };
  for (size_t at = 0; at + 12 <= b.bytesrecorded; at += 12) r.push_back({word(at), word(at + 8)});
  return r;
}

TEST_F(MidiMusic, TracksMergeInTimeOrderWithoutSysExOrMeta) {
  const Bytes file = Smf(96, {
      // tempo, a note at 0, a SysEx and a text event that take no time, a note at 10
      Bytes().u8(0).u8(0xFF).u8(0x51).u8(3).u8(0x07).u8(0xA1).u8(0x20)
          .u8(0).u8(0x90).u8(60).u8(100)
          .u8(5).u8(0xF0).u8(0).u8(0).u8(0xFF).u8(0x01).u8(2).u8('h').u8('i')
          .u8(5).u8(0x80).u8(60).u8(0),
      // the same ticks on track 1: after track 0's events
      Bytes().u8(0).u8(0x91).u8(64).u8(90).u8(10).u8(0x81).u8(64).u8(0),
  });
  TMidi m;
  ASSERT_TRUE(m.ParseOnly(file.data.data(), uint32_t(file.size())));
  ConvertInfo_t b;
  ASSERT_EQ(m.ConvertToBuffer(1, b), 0);
  EXPECT_EQ(Records(b), (std::vector<std::pair<uint32_t, uint32_t>>{
                            {0, uint32_t(MEVT_TEMPO) << 24 | 500000},
                            {0, Msg(0x90, 60, 100)},
                            {0, Msg(0x91, 64, 90)},
                            {10, Msg(0x80, 60, 0)},
                            {0, Msg(0x81, 64, 0)},
                        }));
  // The tempo sets the ticks of 60 ms: 96 × 60000 / 500000.
  EXPECT_EQ(m.BufferTickLength(), 11u);
}

TEST_F(MidiMusic, BuffersEndByTimeBeforeAndAfterTheFirstTempo) {
  // Notes every 4 ticks; with no tempo yet a buffer spans no time, so it
  // takes one event past its first tick and ends.
  Bytes t;
  for (int i = 0; i < 6; i++) t.u8(i ? 4 : 0).u8(0x90).u8(uint8_t(60 + i)).u8(64);
  const Bytes file = Smf(96, {t});
  // The first buffer takes the notes at 0 and 4, then one more after its
  // span was passed; the next begins where it ended.
  TMidi m;
  ASSERT_TRUE(m.ParseOnly(file.data.data(), uint32_t(file.size())));
  ConvertInfo_t b;
  ASSERT_EQ(m.ConvertToBuffer(1, b), 0);
  EXPECT_EQ(Records(b), (std::vector<std::pair<uint32_t, uint32_t>>{
                            {0, Msg(0x90, 60, 64)}, {4, Msg(0x90, 61, 64)}, {4, Msg(0x90, 62, 64)}}));
  ASSERT_EQ(m.ConvertToBuffer(0, b), 0);
  EXPECT_EQ(Records(b), (std::vector<std::pair<uint32_t, uint32_t>>{{4, Msg(0x90, 63, 64)}, {4, Msg(0x90, 64, 64)}}));
}

TEST_F(MidiMusic, DamagedFilesWarnAndPlayNothing) {
  struct Case {
    const char* what;
    Bytes file;
    const char* warning;
  } cases[] = {
      {"header length 7", Bytes().str("MThd").u32be(7).u16be(0).u16be(1).u16be(96).u8(0), "TMidi.LoadData(): Invalid header"},
      {"no track chunk", Bytes().str("MThd").u32be(6).u16be(0).u16be(1).u16be(96).str("XTrk").u32be(0),
       "TMidi.LoadData(): Invalid track header"},
      {"too short", Bytes().str("MThd"), "TMidi.LoadData(): Invalid header"},
  };
  for (const Case& c : cases) {
    I_PlayMidi(c.file.data.data(), int32_t(c.file.size()), "D_BAD");
    EXPECT_EQ(I_MidiPlayer(), nullptr) << c.what;
    const std::string text = out.take();
    EXPECT_NE(text.find(c.warning), std::string::npos) << c.what << ": " << text;
    EXPECT_NE(text.find("D_BAD"), std::string::npos) << c.what;
  }
  // A chunk longer than the file plays the part that is there.
  Bytes cut = Smf(96, {Bytes().u8(0).u8(0x90).u8(60).u8(64).u8(96).u8(0x80).u8(60).u8(0)});
  cut.data.resize(cut.size() - 6);
  TMidi m;
  ASSERT_TRUE(m.ParseOnly(cut.data.data(), uint32_t(cut.size())));
  ConvertInfo_t b;
  m.ConvertToBuffer(1, b);
  EXPECT_EQ(Records(b).size(), 1u);
}

// Damaged songs whose first buffers cannot be converted: the stop that
// follows has nothing queued to wait for and returns at once, instead of
// holding the game until its time-out.
TEST_F(MidiMusic, DamagedSongsStopWithoutWaitingForBuffers) {
  auto track = [](uint32_t claimed, const Bytes& body) {
    Bytes b;
    b.str("MThd").u32be(6).u16be(0).u16be(1).u16be(96).str("MTrk").u32be(claimed).append(body);
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"a track that claims 1000 bytes and holds 5", track(1000, Bytes().u8(0).u8(0x90).u8(60).u8(64).u8(0x81))},
      {"a missing running status", track(8, Bytes().u8(0).u8(60).u8(64).u8(0).u8(0xFF).u8(0x2F).u8(0).u8(0))},
      {"an oversized SysEx", track(9, Bytes().u8(0).u8(0xF0).u8(0x86).u8(0x8D).u8(0x20).u8(1).u8(2).u8(3).u8(0xF7))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first buffer cannot be converted, so nothing went to the stream
    // and a stop has nothing to wait for.
    TMidi m;
    EXPECT_FALSE(m.LoadData(c.file.data.data(), uint32_t(c.file.size()), "D_BAD"));
    EXPECT_EQ(m.QueuedBuffers(), 0);
    m.Stop(false);
    EXPECT_EQ(m.QueuedBuffers(), 0);
    EXPECT_EQ(m.Stream(), nullptr);
    // Through the game's player as well, with the clock running.
    I_PlayMidi(c.file.data.data(), int32_t(c.file.size()), "D_BAD");
    for (int step = 0; step < 4; step++) {
      clock.Advance(10000);
      I_ProcessMidi();
    }
    I_StopMidi();
    EXPECT_TRUE(Notes().empty());
  }
  out.take();
}

TEST_F(MidiMusic, SongsLoopAndTheVolumeGoesToEveryChannel) {
  // 96 ticks a quarter at 500000 us: a note at 0, one at 96; the song
  // loops right after its last event.
  const Bytes file = Smf(96, {Bytes().u8(0).u8(0xFF).u8(0x51).u8(3).u8(0x07).u8(0xA1).u8(0x20)
                                  .u8(0).u8(0x90).u8(60).u8(64).u8(0x60).u8(0x80).u8(60).u8(0)
                                  .u8(0).u8(0x90).u8(62).u8(64).u8(0x60).u8(0x80).u8(62).u8(0)});
  I_PlayMidi(file.data.data(), int32_t(file.size()), "D_E1M1");
  ASSERT_NE(I_MidiPlayer(), nullptr);
  const uint64_t t0 = clock.Now();
  for (int step = 0; step <= 40; step++) {
    clock.AdvanceTo(t0 + uint64_t(step) * 50000);
    I_ProcessMidi();
    I_MidiStreamSync(I_MidiPlayer()->Stream());
  }
  // 2 seconds: 60 at 0, 62 at 0.5 s, and after the last note-off at 1 s
  // the song again from its first event.
  std::vector<std::pair<uint64_t, uint32_t>> ons;
  for (const auto& n : Notes())
    if ((n.second & 0xF0) == 0x90) ons.push_back(n);
  ASSERT_GE(ons.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(ons[i].first - ons[0].first, uint64_t(i) * 500000) << i;
    EXPECT_EQ(ons[i].second & 0xFFFF, i % 2 ? Msg(0x90, 62, 0) : Msg(0x90, 60, 0)) << i;
  }
  struct Case {
    int volume, value;
  } volumes[] = {{15, 127}, {8, 67}, {1, 8}, {0, 0}};
  for (const Case& c : volumes) {
    rec.Clear();
    I_SetMidiVolume(c.volume);
    std::vector<int> v = Volumes();
    ASSERT_EQ(v.size(), 16u) << c.volume;
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [&](int x) { return x == c.value; })) << c.volume;
  }
  I_PauseMidi();
  EXPECT_TRUE(I_MidiPlayer()->IsPaused());
  I_ResumeMidi();
  EXPECT_FALSE(I_MidiPlayer()->IsPaused());
  I_StopMidi();
  EXPECT_EQ(I_MidiPlayer(), nullptr);
}

TEST_F(MidiMusic, SongsThatStoreNothingDoNotLoopForEver) {
  // Only a text event and an empty track: nothing to play.
  const Bytes file = Smf(96, {Bytes().u8(0).u8(0xFF).u8(0x01).u8(1).u8('x'), Bytes()});
  I_PlayMidi(file.data.data(), int32_t(file.size()), "D_EMPTY");
  ASSERT_NE(I_MidiPlayer(), nullptr);
  for (int step = 0; step < 20; step++) {
    clock.Advance(10000);
    I_ProcessMidi();
    if (TMidiOut* s = I_MidiPlayer()->Stream()) I_MidiStreamSync(s);
  }
  // The player has stopped itself and set up the song again.
  EXPECT_FALSE(I_MidiPlayer()->IsPlaying());
  EXPECT_TRUE(Notes().empty());
  // A tempo of 0 is left out, not divided by.
  const Bytes zero = Smf(96, {Bytes().u8(0).u8(0xFF).u8(0x51).u8(3).u8(0).u8(0).u8(0).u8(0).u8(0x90).u8(60).u8(64)});
  TMidi m;
  ASSERT_TRUE(m.ParseOnly(zero.data.data(), uint32_t(zero.size())));
  ConvertInfo_t b;
  ASSERT_EQ(m.ConvertToBuffer(1, b), 0);
  EXPECT_EQ(Records(b), (std::vector<std::pair<uint32_t, uint32_t>>{{0, Msg(0x90, 60, 64)}}));
  EXPECT_EQ(m.BufferTickLength(), 0u);
}

}  // namespace
