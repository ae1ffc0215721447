// The converter window's MIDI output and input: playback on a virtual clock
// into the recording MIDI device, step mode, and recording through the
// injected input source (and the ALSA sequencer where the machine has one).
#include <gtest/gtest.h>
#include <alsa/asoundlib.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/i_audioclock.h"
#include "platform/i_midi.h"
#include "platform/i_midiin.h"
#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_play.h"

namespace {

using Msg = std::pair<uint64_t, std::vector<uint8_t>>;

Command Ev(uint64_t ticks, uint8_t status, uint8_t d1 = 0, uint8_t d2 = 0, uint64_t length = 0) {
  return XMI_Command(ticks, status, d1, d2, length);
}

Command Tempo(uint64_t ticks, uint32_t value) {
  Command c = Ev(ticks, 0xFF, 0x51);
  c.Value = value;
  return c;
}

constexpr uint64_t kStart = 1000000;
constexpr uint64_t kTick = 5000;  // 500 000 µs per quarter at 100 ticks per quarter

class XmiPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    I_SetAudioClock(&clock);
    recorderId = recorder.Install(true);
    Tracks.clear();
    SongKind = ViewKind = "mid";
    SongLoaded = true;
    LoopPlayback = false;
    MidiOutDevice = -1;
    core = std::make_unique<TXMICore>();
    XMI_SetPropInt("MIDIType", 0);
    XMI_SetPropInt("InitTempo", 500000);
    XMI_SetPropInt("Division", 100);
  }
  void TearDown() override {
    core.reset();
    Tracks.clear();
    I_MidiRemoveDevice(recorderId);
    I_SetAudioClock(nullptr);
  }

  // Lets the player run until it has sent what tick `last` holds (or has
  // ended), moving the clock to each tick's time as the player waits for it.
  void RunTo(uint64_t last) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (PlayThreadId.load() != 0 && std::chrono::steady_clock::now() < until) {
      const uint64_t due = XMI_PlaybackDeadline();
      if (due && XMI_PlaybackTicks() > last) return;
      if (due) clock.AdvanceTo(due);
      else std::this_thread::yield();
    }
    ASSERT_EQ(PlayThreadId.load(), 0u) << "the player did not reach tick " << last;
  }

  // Plays from the start until the song ends.
  std::vector<Msg> PlayWhole() {
    base = clock.Now();
    core->bPlayClick();
    RunTo(UINT64_MAX);
    // The player thread posts its end state after it has cleared its id, so
    // the first pump may come before the post; it joins the thread, and the
    // second pump then takes the post.
    core->PumpMessages();
    core->PumpMessages();
    return Messages();
  }

  std::vector<Msg> Messages() const {
    std::vector<Msg> out;
    for (const midirecord_t& r : recorder.Events()) out.push_back({r.time, r.bytes});
    return out;
  }

  // A message at a tick after the start of the last play.
  Msg At(uint64_t tick, std::vector<uint8_t> bytes) const { return {base + tick * kTick, std::move(bytes)}; }

  TVirtualClock clock{kStart};
  TMidiRecorder recorder;
  int recorderId = -1;
  uint64_t base = kStart;
  std::unique_ptr<TXMICore> core;
};

TEST_F(XmiPlay, StandardMidiPlaysAtItsTicksAndTempoChangesWithoutAJump) {
  Command sysex = Ev(0, 0xF0);
  sysex.Data = {0x43, 0x10, 0xF7};
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0xC0, 5),       Ev(0, 0x90, 60, 100), sysex,       Ev(10, 0x80, 60, 0),
                        Tempo(0, 250000),     Ev(10, 0x90, 62, 90), Ev(0, 0xE0, 0, 0x40)};
  Tracks[0].Commands.back().Value = 8192;
  // At tick 10 the tempo halves the tick: tick 20 comes 10 short ticks later.
  const std::vector<Msg> expected = {
      At(0, {0xC0, 5}),
      At(0, {0x90, 60, 100}),
      At(0, {0xF0, 0x43, 0x10, 0xF7}),
      At(10, {0x80, 60, 0}),
      {kStart + 10 * kTick + 10 * kTick / 2, {0x90, 62, 90}},
      {kStart + 10 * kTick + 10 * kTick / 2, {0xE0, 0, 0x40}},
  };
  EXPECT_EQ(PlayWhole(), expected);
  EXPECT_EQ(PlayThreadId.load(), 0u);
  EXPECT_TRUE(core->PlayEnabled) << "the end of the song enables play again";
  EXPECT_FALSE(core->StopEnabled);
}

TEST_F(XmiPlay, KindsAreTranslatedOnTheWay) {
  // MUS: velocity goes to the volume controller once per change.
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0x90, 60, 80), Ev(1, 0x90, 62, 80), Ev(1, 0x90, 64, 70), Ev(1, 0xA0, 33)};
  SongKind = "mus";
  {
    const std::vector<Msg> got = PlayWhole();
    EXPECT_EQ(got, (std::vector<Msg>{At(0, {0xB0, 7, 80}), At(0, {0x90, 60, 127}), At(1, {0x90, 62, 127}),
                                            At(2, {0xB0, 7, 70}), At(2, {0x90, 64, 127}), At(3, {0xB0, 7, 33})}));
  }

  // XMI: a note of duration 96 ends with a velocity-0 note-on at tick 96;
  // its tempo events are ignored.
  recorder.Clear();
  Tracks[0].Commands = {Ev(0, 0x91, 60, 100, 96), Tempo(0, 100000), Ev(100, 0xB1, 7, 1)};
  SongKind = "xmi";
  {
    const std::vector<Msg> got = PlayWhole();
    EXPECT_EQ(got, (std::vector<Msg>{At(0, {0x91, 60, 100}), At(96, {0x91, 60, 0}), At(100, {0xB1, 7, 1})}));
  }

  // SOP: the pitch controller becomes a pitch bend.
  recorder.Clear();
  Tracks[0].Commands = {Ev(0, 0xB2, 9, 150)};  // 150 % of the range: 12288
  SongKind = "sop";
  {
    const std::vector<Msg> got = PlayWhole();
    EXPECT_EQ(got, (std::vector<Msg>{At(0, {0xE2, 0x00, 0x60})}));
  }
}

TEST_F(XmiPlay, Type1SongsPlayToTheLongestTrackAndLoop) {
  XMI_SetPropInt("MIDIType", 1);
  Tracks.resize(2);
  Tracks[0].Commands = {Ev(0, 0x90, 60, 1)};
  Tracks[1].Commands = {Ev(0, 0x91, 61, 1), Ev(5, 0x91, 62, 1)};
  LoopPlayback = true;
  core->bPlayClick();
  RunTo(11);
  core->bStopClick();
  // The song ends after tick 5 and starts again at tick 6.
  const std::vector<Msg> expected = {At(0, {0x90, 60, 1}),  At(0, {0x91, 61, 1}),  At(5, {0x91, 62, 1}),
                                     At(6, {0x90, 60, 1}),  At(6, {0x91, 61, 1}),  At(11, {0x91, 62, 1})};
  const std::vector<Msg> got = Messages();
  ASSERT_GE(got.size(), expected.size());
  EXPECT_EQ(std::vector<Msg>(got.begin(), got.begin() + 6), expected);
  EXPECT_EQ(PlayThreadId.load(), 0u);
}

TEST_F(XmiPlay, ALoopOfNoTimeEndsInsteadOfSpinning) {
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0xB0, 116, 0), Ev(0, 0xB0, 117, 127)};
  LoopPlayback = true;
  core->bPlayClick();
  RunTo(UINT64_MAX);
  EXPECT_EQ(PlayThreadId.load(), 0u);
  EXPECT_LE(Messages().size(), 4u);
}

TEST_F(XmiPlay, PlayFromPositionSendsWhatComesBeforeButTheNotes) {
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0xC0, 7),      Ev(0, 0x90, 60, 1), Ev(1, 0xB0, 7, 90), Ev(1, 0x80, 60, 0),
                        Ev(1, 0xE0, 0, 64),  Ev(1, 0x90, 61, 1), Ev(1, 0x80, 61, 0), Ev(1, 0xB0, 10, 3),
                        Ev(1, 0xA0, 62, 5),  Ev(1, 0x90, 70, 9), Ev(1, 0x80, 70, 0)};
  core->TrkCh.ItemIndex = 0;
  core->GridRow = 10;  // the tenth event
  core->bPlayPosClick();
  RunTo(UINT64_MAX);
  const std::vector<Msg> expected = {
      At(0, {0xC0, 7}), At(0, {0xB0, 7, 90}), At(0, {0xE0, 0, 64}), At(0, {0xB0, 10, 3}), At(0, {0xA0, 62, 5}),
      At(0, {0x90, 70, 9}), At(1, {0x80, 70, 0})};
  EXPECT_EQ(Messages(), expected);
}

TEST_F(XmiPlay, StepModePlaysOneEventPerPressAndTimeStandsStill) {
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0x91, 60, 100, 10), Ev(5, 0x91, 64, 100, 10)};
  SongKind = "xmi";
  core->TrkCh.ItemIndex = 0;
  core->GridRow = 2;
  core->bStepClick();
  EXPECT_TRUE(core->StopEnabled);
  EXPECT_TRUE(core->StepEnabled);
  auto waitFor = [&](size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (recorder.Events().size() < n && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  waitFor(1);
  core->GridRow = 1;
  core->bStepClick();
  waitFor(2);
  clock.Advance(1000000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  core->bStopClick();
  // No tick passes in step mode, so the notes are not ended.
  EXPECT_EQ(Messages(), (std::vector<Msg>{At(0, {0x91, 64, 100}), At(0, {0x91, 60, 100})}));
  EXPECT_EQ(XMI_PlaybackTicks(), 0u);
  EXPECT_TRUE(core->PlayEnabled);
}

TEST_F(XmiPlay, MissingPropertiesAndDeviceErrorsStartNothing) {
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0x90, 60, 1)};
  struct Case {
    const char* key;
    const char* line;
  } cases[] = {{"MIDIType", "[-] MIDI Type is not defined."},
               {"InitTempo", "[-] Initial Tempo is not defined."},
               {"Division", "[-] Division is not defined."}};
  for (const Case& c : cases) {
    XMI_SetPropInt("MIDIType", 0);
    XMI_SetPropInt("InitTempo", 500000);
    XMI_SetPropInt("Division", 100);
    XMI_DeleteProp(c.key);
    core->bPlayClick();
    EXPECT_EQ(core->Log.back(), c.line);
    EXPECT_EQ(PlayThreadId.load(), 0u);
  }
  XMI_SetPropInt("MIDIType", 0);
  XMI_SetPropInt("InitTempo", 500000);
  XMI_SetPropInt("Division", 100);
  MidiOutDevice = 99;
  core->bPlayClick();
  ASSERT_FALSE(core->Messages.empty());
  EXPECT_EQ(core->Messages.back().Caption, "Multimedia System Error");
  EXPECT_EQ(core->Messages.back().Text, "Device ID out of range.");
  EXPECT_EQ(PlayThreadId.load(), 0u);
  core->ShowMidiError(77);
  EXPECT_EQ(core->Messages.back().Text, "Unknown error.");
}

TEST_F(XmiPlay, TempoAtAnEvent) {
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0x90), Tempo(0, 400000), Ev(0, 0x90), Tempo(0, 300000)};
  EXPECT_EQ(XMI_TempoAt(0, 0), 500000u);
  EXPECT_EQ(XMI_TempoAt(0, 2), 400000u);
  EXPECT_EQ(XMI_TempoAt(0, 3), 300000u);
  EXPECT_EQ(XMI_TempoAt(0, 9), 500000u);
  XMI_DeleteProp("InitTempo");
  EXPECT_EQ(XMI_TempoAt(5, 0), 500000u);
}

TEST_F(XmiPlay, RecordingThroughTheInjectedSource) {
  TMidiInjector injector;
  injector.Install();
  MidiInDevice = -1;
  Tracks.resize(1);
  Tracks[0].Commands = {Ev(0, 0x90, 60, 1), Ev(3, 0xFF, 0x2F)};
  core->TrkCh.ItemIndex = 0;
  core->bRecordClick();
  EXPECT_EQ(PlayMode.load(), XMI_RECORD);
  EXPECT_TRUE(core->StopEnabled);
  EXPECT_FALSE(core->PlayEnabled);
  clock.Advance(10 * kTick);
  ASSERT_TRUE(injector.Short(0x403C90));
  clock.Advance(5 * kTick);
  ASSERT_TRUE(injector.Long({0xF0, 0x7E, 0x01, 0xF7}));
  clock.Advance(2 * kTick + 2000);  // rounds to 2 ticks
  ASSERT_TRUE(injector.Short(0x003C80));
  // The grid refresh brings the take into the track while recording.
  core->PumpMessages();
  EXPECT_EQ(Tracks[0].Commands.size(), 5u);
  core->bStopClick();
  EXPECT_FALSE(injector.Short(0x403C90)) << "the input is closed";
  const std::vector<Command>& ev = Tracks[0].Commands;
  ASSERT_EQ(ev.size(), 6u);
  EXPECT_EQ(ev[1].Status, 0xFF);
  EXPECT_EQ(ev[1].Data1, 0x06);
  EXPECT_EQ(ev[1].Text, "Record take");
  EXPECT_EQ(ev[2].Ticks, 10u);
  EXPECT_EQ(ev[2].Status, 0x90);
  EXPECT_EQ(ev[2].Data1, 0x3C);
  EXPECT_EQ(ev[2].Data2, 0x40);
  EXPECT_EQ(ev[3].Ticks, 5u);
  EXPECT_EQ(ev[3].Status, 0xF0);
  EXPECT_EQ(ev[3].Data, (std::vector<uint8_t>{0x7E, 0x01, 0xF7}));
  EXPECT_EQ(ev[4].Ticks, 2u);
  EXPECT_EQ(ev[5].Status, 0xFF);
  EXPECT_EQ(ev[5].Data1, 0x2F);
  EXPECT_EQ(PlayMode.load(), XMI_PLAY);
  EXPECT_TRUE(core->PlayEnabled);
  // The short messages were echoed to the output.
  const std::vector<Msg> out = Messages();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].second, (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
}

TEST_F(XmiPlay, RecordingThroughTheAlsaSequencer) {
  if (!I_MidiInHaveSequencer()) GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq)";
  Tracks.resize(1);
  core->TrkCh.ItemIndex = 0;
  MidiInDevice = -1;  // the program's own port, with no injector added
  core->bRecordClick();
  ASSERT_EQ(PlayMode.load(), XMI_RECORD);
  // A second client sends a note to the port named after the program.
  snd_seq_t* seq = nullptr;
  ASSERT_GE(snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0), 0);
  const int out = snd_seq_create_simple_port(seq, "test out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                             SND_SEQ_PORT_TYPE_MIDI_GENERIC);
  int client = -1, port = -1;
  snd_seq_client_info_t* cinfo;
  snd_seq_port_info_t* pinfo;
  snd_seq_client_info_alloca(&cinfo);
  snd_seq_port_info_alloca(&pinfo);
  snd_seq_client_info_set_client(cinfo, -1);
  while (snd_seq_query_next_client(seq, cinfo) >= 0 && client < 0) {
    snd_seq_port_info_set_client(pinfo, snd_seq_client_info_get_client(cinfo));
    snd_seq_port_info_set_port(pinfo, -1);
    while (snd_seq_query_next_port(seq, pinfo) >= 0)
      if (std::string(snd_seq_port_info_get_name(pinfo)) == "Zorv3D MIDI In") {
        client = snd_seq_port_info_get_client(pinfo);
        port = snd_seq_port_info_get_port(pinfo);
      }
  }
  ASSERT_GE(client, 0);
  ASSERT_GE(snd_seq_connect_to(seq, out, client, port), 0);
  snd_seq_event_t ev;
  snd_seq_ev_clear(&ev);
  snd_seq_ev_set_source(&ev, out);
  snd_seq_ev_set_subs(&ev);
  snd_seq_ev_set_direct(&ev);
  snd_seq_ev_set_noteon(&ev, 0, 60, 100);
  snd_seq_event_output_direct(seq, &ev);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Tracks[0].Commands.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    core->PumpMessages();
  }
  core->bStopClick();
  snd_seq_close(seq);
  ASSERT_GE(Tracks[0].Commands.size(), 2u);
  EXPECT_EQ(Tracks[0].Commands[0].Status, 0x90);
  EXPECT_EQ(Tracks[0].Commands[0].Data1, 60);
}

}  // namespace
