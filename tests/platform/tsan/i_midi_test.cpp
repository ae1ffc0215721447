/*
 * Drives the MIDI stream player on a virtual clock and checks what reaches a recording device and
 * when. A test packs events into a TBuffer, queues it, restarts the stream and then moves the
 * clock in steps, syncing with the scheduler thread before it looks at the recorder or the
 * callback log. Streams open paused, so nothing plays before the restart. The synthesizer tests
 * add the mixer, rendered by hand in step with the clock. The clock, the device list and
 * midi_soundfont are shared by the process and must be put back after use.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "platform/i_audio.h"
#include "platform/i_audioclock.h"
#include "platform/i_midi.h"
#include "platform/i_mixer.h"
#include "support/tempdir.h"

using testsupport::TempDir;

namespace {

// Stream buffer builder: records of delta, stream id 0, event word.
struct TEvents {
  std::vector<uint8_t> bytes;
  // Lowest byte first, whatever the byte order of the machine.
  void word(uint32_t v) {
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  // The message has its status in the low byte and the data bytes above it: 0x403C90 is 90 3C 40.
  // Flags share the word's top byte, which a short message leaves free.
  TEvents& shortmsg(uint32_t delta, uint32_t msg, uint32_t flags = 0) {
    word(delta);
    word(0);
    word(msg | flags);
    return *this;
  }
  TEvents& tempo(uint32_t delta, uint32_t us) {
    // The event code goes in the top byte and the microseconds per quarter note in the 24 bits
    // below, so a tempo must stay under 0x1000000.
    return shortmsg(delta, uint32_t(MEVT_TEMPO) << 24 | us);
  }
  TEvents& sysex(uint32_t delta, std::vector<uint8_t> data) {
    word(delta);
    word(0);
    // The mask drops the code's top bit, which MEVT_F_LONG supplies. The length is that of the
    // data alone: six bytes are recorded as 6 although two zero bytes follow to bring the next
    // record to a four-byte boundary.
    word(MEVT_F_LONG | uint32_t(MEVT_LONGMSG & 0x7F) << 24 | uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    while (bytes.size() % 4) bytes.push_back(0);
    return *this;
  }
};

struct TBuffer {
  std::vector<uint8_t> mem;
  midihdr_t hdr;
  // The header points into mem, so mem must not be resized or outlived by the header's use. The
  // four spare bytes give even an empty event list real memory to point at; bytesrecorded still
  // says how much of it is data. A larger capacity leaves room for a callback to refill the
  // buffer.
  explicit TBuffer(const TEvents& e, size_t capacity = 0) {
    mem = e.bytes;
    mem.resize(std::max(capacity, mem.size() + 4));
    hdr.data = mem.data();
    hdr.bufferlength = uint32_t(mem.size());
    hdr.bytesrecorded = uint32_t(e.bytes.size());
  }
};

// Callback log, written on the scheduler thread, read by the test.
struct TLog {
  std::mutex lock;
  std::vector<std::pair<int, midihdr_t*>> calls;
  std::vector<uint32_t> offsets;
  void add(int msg, midihdr_t* h) {
    std::lock_guard lk(lock);
    calls.push_back({msg, h});
    // The offset is copied during the call because the header has only one such field, which a
    // later position callback on the same buffer would overwrite.
    if (msg == MOM_POSITIONCB) offsets.push_back(h->offset);
  }
  std::vector<std::pair<int, midihdr_t*>> get() {
    // Hands out a copy taken under the lock, so the test can examine it while the scheduler thread
    // goes on adding.
    std::lock_guard lk(lock);
    return calls;
  }
};

void LogCallback(TMidiOut*, int msg, void* instance, uintptr_t p1, uintptr_t) {
  static_cast<TLog*>(instance)->add(msg, reinterpret_cast<midihdr_t*>(p1));
}

// Gives a test a virtual clock and a recorder as its only device. Setup replaces the process-wide
// clock and soundfont path; teardown removes the device and restores both while the clock and
// recorder members still exist. Tests close their streams themselves before that.
class MidiStream : public ::testing::Test {
 protected:
  void SetUp() override {
    I_SetAudioClock(&clock);
    savedfont = midi_soundfont;
    midi_soundfont.clear();  // only the recorder is a device here
    device = rec.Install(true);
  }
  void TearDown() override {
    I_MidiRemoveDevice(device);
    midi_soundfont = savedfont;
    I_SetAudioClock(nullptr);
  }
  TMidiOut* Open(TLog* log = nullptr) {
    TMidiOut* h = nullptr;
    EXPECT_EQ(I_MidiStreamOpen(&h, MIDI_MAPPER, log ? LogCallback : nullptr, log),
              MMSYSERR_NOERROR);
    // With 96 ticks to the quarter and the default tempo of 500000 us, a delta of 96 is half a
    // second.
    uint32_t div = 96;
    EXPECT_EQ(I_MidiStreamProperty(h, &div, MIDIPROP_SET | MIDIPROP_TIMEDIV), MMSYSERR_NOERROR);
    return h;
  }
  // A failed ASSERT here ends only this helper, not the test that called it.
  void Queue(TMidiOut* h, TBuffer& b) {
    ASSERT_EQ(I_MidiOutPrepareHeader(h, &b.hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(I_MidiStreamOut(h, &b.hdr), MMSYSERR_NOERROR);
  }
  // The clock moves first and the sync follows, so what is due by t has been delivered, on the
  // scheduler thread, by the time the test looks.
  void AdvanceTo(TMidiOut* h, uint64_t t) {
    clock.AdvanceTo(t);
    I_MidiStreamSync(h);
  }
  std::vector<uint64_t> Times() {
    std::vector<uint64_t> t;
    for (auto& e : rec.Events()) t.push_back(e.time);
    return t;
  }

  // The clock begins at 1000 us, so an event at tick 0 is recorded at 1000 when the stream starts
  // without a clock step.
  TVirtualClock clock{1000};
  TMidiRecorder rec;
  int device = 0;
  std::string savedfont;
};

}  // namespace

TEST_F(MidiStream, TempoChangeMidBufferDeliversAtExactVirtualTimes) {
  TMidiOut* h = Open();
  TEvents e;
  e.shortmsg(0, 0x403C90)        // note on at 0
      .shortmsg(96, 0x003C80)    // a quarter at 500000 us
      .tempo(0, 250000)          // twice as fast from here
      .shortmsg(96, 0x403E90)    // a quarter more: 250000 us later
      .shortmsg(48, 0x003E80)    // an eighth: 125000 us later
      .shortmsg(1, 0x7F0AB0);    // one tick: 250000 / 96 us later, rounded down
  TBuffer b(e);
  Queue(h, b);
  AdvanceTo(h, 5000);  // still paused: nothing plays, and time does not count
  EXPECT_TRUE(rec.Events().empty());
  ASSERT_EQ(I_MidiStreamRestart(h), MMSYSERR_NOERROR);
  // The clock already stands at 5000; this call is here for its sync, which lets the note at tick
  // 0 come out.
  AdvanceTo(h, 5000);
  EXPECT_EQ(Times(), (std::vector<uint64_t>{5000}));
  AdvanceTo(h, 5000 + 499999);  // one microsecond early
  EXPECT_EQ(rec.Events().size(), 1u);
  AdvanceTo(h, 5000 + 500000);
  EXPECT_EQ(Times(), (std::vector<uint64_t>{5000, 505000}));
  AdvanceTo(h, 10000000);
  // Six records give five entries because the tempo change is not sent to the device. The times
  // run 5000 + 500000 = 505000, + 250000 = 755000, + 125000 = 880000, and + 250000 / 96 = 2604
  // (rounded down) = 882604.
  EXPECT_EQ(Times(), (std::vector<uint64_t>{5000, 505000, 755000, 880000, 882604}));
  auto ev = rec.Events();
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[0].bytes, (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
  EXPECT_EQ(ev[4].bytes, (std::vector<uint8_t>{0xB0, 0x0A, 0x7F}));
  EXPECT_TRUE(b.hdr.flags.load() & MHDR_DONE);
  uint32_t tempo = 0;
  I_MidiStreamProperty(h, &tempo, MIDIPROP_GET | MIDIPROP_TEMPO);
  EXPECT_EQ(tempo, 250000u);
  I_MidiOutUnprepareHeader(h, &b.hdr);
  EXPECT_EQ(I_MidiStreamClose(h), MMSYSERR_NOERROR);
}

TEST_F(MidiStream, PauseAndRestartKeepThePosition) {
  TMidiOut* h = Open();
  TEvents e;
  e.shortmsg(0, 0x90).shortmsg(96, 0x91).shortmsg(96, 0x92);  // 0, 0.5 s, 1 s
  TBuffer b(e);
  Queue(h, b);
  I_MidiStreamRestart(h);
  AdvanceTo(h, 1000 + 600000);
  EXPECT_EQ(rec.Events().size(), 2u);
  I_MidiStreamPause(h);
  uint64_t ticks = 0, us = 0;
  I_MidiStreamPosition(h, &ticks, &us);
  EXPECT_EQ(us, 600000u);
  EXPECT_EQ(ticks, 96u + 19u);  // 0.1 s past the second event is 19.2 ticks
  // More than 19 s pass on the clock during the pause, and neither the events nor the position may
  // move.
  AdvanceTo(h, 20000000);
  EXPECT_EQ(rec.Events().size(), 2u);
  uint64_t ticks2 = 0, us2 = 0;
  I_MidiStreamPosition(h, &ticks2, &us2);
  EXPECT_EQ(ticks2, ticks);
  EXPECT_EQ(us2, us);
  I_MidiStreamRestart(h);
  I_MidiStreamRestart(h);  // restarting a playing stream changes nothing
  AdvanceTo(h, 20000000 + 399999);
  EXPECT_EQ(rec.Events().size(), 2u);
  AdvanceTo(h, 20000000 + 400000);
  // The pause came 600000 us into the stream and the last event is due at 1000000, so it comes
  // 400000 us after the restart at 20000000.
  EXPECT_EQ(Times(), (std::vector<uint64_t>{1000, 501000, 20400000}));
  EXPECT_EQ(I_MidiStreamClose(h), MMSYSERR_NOERROR);
}

TEST_F(MidiStream, ResetReturnsTheBuffersAndSendsAllNotesOff) {
  TLog log;
  TMidiOut* h = Open(&log);
  TEvents e;
  // The second event lies 960 ticks or 5 s ahead, so at time 2000 the first buffer is still
  // playing and the second has not begun.
  e.shortmsg(0, 0x403C90).shortmsg(960, 0x003C80);
  TBuffer a(e), b(e);
  Queue(h, a);
  Queue(h, b);
  I_MidiStreamRestart(h);
  AdvanceTo(h, 2000);
  ASSERT_EQ(rec.Events().size(), 1u);
  EXPECT_EQ(I_MidiStreamClose(h), MIDIERR_STILLPLAYING);
  EXPECT_EQ(I_MidiOutUnprepareHeader(h, &a.hdr), MIDIERR_STILLPLAYING);
  // Empties the recorder so that what follows holds only the messages sent by the reset.
  rec.Clear();
  ASSERT_EQ(I_MidiOutReset(h), MMSYSERR_NOERROR);
  // Both buffers are back at once; their callbacks follow on the scheduler.
  EXPECT_TRUE(a.hdr.flags.load() & MHDR_DONE);
  EXPECT_FALSE(b.hdr.flags.load() & MHDR_INQUEUE);
  I_MidiStreamSync(h);
  auto calls = log.get();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, MOM_OPEN);
  EXPECT_EQ(calls[1], std::make_pair(int(MOM_DONE), &a.hdr));
  EXPECT_EQ(calls[2], std::make_pair(int(MOM_DONE), &b.hdr));
  auto ev = rec.Events();
  // Two messages for each of the 16 channels: controller 64 with value 0 lifts the sustain pedal,
  // without which notes could ring on, and controller 123 is all notes off.
  ASSERT_EQ(ev.size(), 32u);
  for (int ch = 0; ch < 16; ch++) {
    EXPECT_EQ(ev[size_t(2 * ch)].bytes, (std::vector<uint8_t>{uint8_t(0xB0 + ch), 64, 0}));
    EXPECT_EQ(ev[size_t(2 * ch + 1)].bytes, (std::vector<uint8_t>{uint8_t(0xB0 + ch), 123, 0}));
  }
  EXPECT_EQ(I_MidiOutUnprepareHeader(h, &a.hdr), MMSYSERR_NOERROR);
  EXPECT_EQ(I_MidiStreamClose(h), MMSYSERR_NOERROR);
  // The close callback has already run when I_MidiStreamClose returns, so the log can be read
  // without a further sync.
  EXPECT_EQ(log.get().back().first, MOM_CLOSE);
}

TEST_F(MidiStream, OneDoneCallbackPerBufferInOrderAndPositionCallbacks) {
  TLog log;
  TMidiOut* h = Open(&log);
  TEvents e1, e2, e3;
  e1.shortmsg(0, 0x90).shortmsg(96, 0x643C90, MEVT_F_CALLBACK);
  e2.shortmsg(96, 0x91);
  // The NOP takes up a record but sends nothing to the device. It puts the flagged event second in
  // its buffer, as in e1.
  e3.shortmsg(0, uint32_t(MEVT_NOP) << 24).shortmsg(96, 0x7F07B0, MEVT_F_CALLBACK);
  TBuffer b1(e1), b2(e2), b3(e3), empty(TEvents{});
  for (TBuffer* b : {&b1, &empty, &b2, &b3}) Queue(h, *b);
  I_MidiStreamRestart(h);
  AdvanceTo(h, 1000 + 500000);
  // At half a second b1 has ended. The empty buffer takes no time and is returned along with it,
  // while b2 waits for its event at 1001000.
  auto calls = log.get();
  // Open, the position callback, b1 done, and the empty buffer right after.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1], std::make_pair(int(MOM_POSITIONCB), &b1.hdr));
  EXPECT_EQ(calls[2], std::make_pair(int(MOM_DONE), &b1.hdr));
  AdvanceTo(h, 1000 + 2000000);
  calls = log.get();
  std::vector<std::pair<int, midihdr_t*>> want = {
      {MOM_OPEN, nullptr},        {MOM_POSITIONCB, &b1.hdr}, {MOM_DONE, &b1.hdr},
      {MOM_DONE, &empty.hdr},     {MOM_DONE, &b2.hdr},       {MOM_POSITIONCB, &b3.hdr},
      {MOM_DONE, &b3.hdr}};
  EXPECT_EQ(calls, want);
  // A short record is three words or 12 bytes, so the second record of b1 and of b3 starts at
  // offset 12.
  EXPECT_EQ(log.offsets, (std::vector<uint32_t>{12, 12}));
  EXPECT_EQ(Times(), (std::vector<uint64_t>{1000, 501000, 1001000, 1501000}));
  EXPECT_EQ(I_MidiStreamClose(h), MMSYSERR_NOERROR);
}

namespace {

// Two buffers that the callback refills and queues again, as a file player
// does: each refill holds one note that comes one quarter after the last.
struct TRefill {
  TMidiOut* h = nullptr;
  TBuffer* bufs[2];
  std::atomic<int> filled{0};
  int limit = 6;
};

void RefillCallback(TMidiOut* h, int msg, void* instance, uintptr_t p1, uintptr_t) {
  auto* r = static_cast<TRefill*>(instance);
  if (msg != MOM_DONE) return;
  int n = r->filled.fetch_add(1);
  // fetch_add returns the count before the call, so the fills numbered 0 to 5 are queued again;
  // later returns leave the buffer out and the stream runs dry.
  if (n >= r->limit) return;
  auto* hdr = reinterpret_cast<midihdr_t*>(p1);
  TEvents e;
  // The fill number becomes the note, and the delta counts from the last event of the buffer
  // queued before this one, so the two buffers interleave as one tune.
  e.shortmsg(96, 0x400090 | uint32_t(n) << 8);
  // The record takes 12 bytes of the buffer's memory, which the test made 64 bytes long. The
  // header is still prepared from its first use, so it can be queued again at once.
  std::copy(e.bytes.begin(), e.bytes.end(), hdr->data);
  hdr->bytesrecorded = uint32_t(e.bytes.size());
  I_MidiStreamOut(h, hdr);
}

}  // namespace

TEST_F(MidiStream, CallbackRefillsKeepTheTimingSeamless) {
  TRefill r;
  TMidiOut* h = nullptr;
  ASSERT_EQ(I_MidiStreamOpen(&h, 0, RefillCallback, &r), MMSYSERR_NOERROR);
  r.h = h;
  uint32_t div = 96;
  I_MidiStreamProperty(h, &div, MIDIPROP_SET | MIDIPROP_TIMEDIV);
  TEvents e;
  e.shortmsg(0, 0x7F0090);
  TBuffer a(e, 64), b(e, 64);
  Queue(h, a);
  Queue(h, b);
  I_MidiStreamRestart(h);
  // Steps of 100 ms let the callbacks refill in time for the next quarter. The six refills play
  // from 501000 to 3001000, well inside the five seconds.
  for (uint64_t t = 1000; t <= 1000 + 5000000; t += 100000) AdvanceTo(h, t);
  auto times = Times();
  // Two notes at 0 (the first fill of both buffers), then one per quarter.
  ASSERT_EQ(times.size(), 8u);
  EXPECT_EQ(times[0], 1000u);
  EXPECT_EQ(times[1], 1000u);
  // For example times[2] is 1000 + 500000 and times[7] is 1000 + 6 * 500000 = 3001000. A delay in
  // refilling would show up here as a drift.
  for (size_t i = 2; i < times.size(); i++) EXPECT_EQ(times[i], 1000 + (i - 1) * 500000) << i;
  // Stops and syncs before the close, so that no callback is still at work on the buffers or on r,
  // which are local to this test.
  I_MidiStreamStop(h);
  I_MidiStreamSync(h);
  EXPECT_EQ(I_MidiStreamClose(h), MMSYSERR_NOERROR);
}

TEST_F(MidiStream, HeadersAndMessagesAreChecked) {
  TMidiOut* h = Open();
  TEvents e;
  e.shortmsg(0, 0x90).sysex(0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}).shortmsg(0, 0x91);
  TBuffer b(e);
  EXPECT_EQ(I_MidiStreamOut(h, &b.hdr), MIDIERR_UNPREPARED);
  midihdr_t none;
  // A fresh header has no data attached, and preparing it is refused.
  EXPECT_EQ(I_MidiOutPrepareHeader(h, &none), MMSYSERR_INVALPARAM);
  Queue(h, b);
  EXPECT_EQ(I_MidiStreamOut(h, &b.hdr), MIDIERR_STILLPLAYING);
  uint32_t bad = 0;
  EXPECT_EQ(I_MidiStreamProperty(h, &bad, MIDIPROP_SET | MIDIPROP_TIMEDIV), MMSYSERR_INVALPARAM);
  // The call names a property but neither GET nor SET, which is a different error from the zero
  // division above.
  EXPECT_EQ(I_MidiStreamProperty(h, &bad, MIDIPROP_TIMEDIV), MMSYSERR_INVALFLAG);
  I_MidiStreamRestart(h);
  AdvanceTo(h, 1000);
  I_MidiOutShortMsg(h, 0x05);      // no status byte: dropped
  I_MidiOutShortMsg(h, 0x1234C5);  // a program change carries one data byte
  auto ev = rec.Events();
  // Three events come from the buffer and one is the program change; the message without a status
  // byte leaves no trace.
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[1].bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(ev[2].bytes, (std::vector<uint8_t>{0x91, 0, 0}));
  EXPECT_EQ(ev[3].bytes, (std::vector<uint8_t>{0xC5, 0x34}));
  I_MidiOutSetVolume(h, 0x80004000);
  EXPECT_EQ(rec.Volume(), 0x80004000u);

  // A record cut short at the end of the data, and a long event that claims
  // more bytes than there are, end their buffer without harm.
  TEvents cut, toolong;
  cut.shortmsg(0, 0x92);
  // Five stray bytes are less than a 12-byte record, so the buffer ends after its first event.
  cut.bytes.insert(cut.bytes.end(), {0, 0, 0, 0, 0});
  toolong.shortmsg(0, 0x93);
  toolong.word(0);
  toolong.word(0);
  // Claims 5000 bytes with only the 12 of the next record behind it. The buffer ends here, so the
  // 0x94 message is not played.
  toolong.word(MEVT_F_LONG | 5000);
  toolong.shortmsg(0, 0x94);
  TBuffer c(cut), t(toolong);
  Queue(h, c);
  Queue(h, t);
  AdvanceTo(h, 2000);
  EXPECT_TRUE(c.hdr.flags.load() & MHDR_DONE);
  EXPECT_TRUE(t.hdr.flags.load() & MHDR_DONE);
  ev = rec.Events();
  ASSERT_EQ(ev.size(), 6u);
  EXPECT_EQ(ev[4].bytes[0], 0x92);
  EXPECT_EQ(ev[5].bytes[0], 0x93);
  EXPECT_EQ(I_MidiStreamClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(I_MidiStreamRestart(nullptr), MMSYSERR_INVALHANDLE);
}

TEST_F(MidiStream, PlainOutputSendsAtOnce) {
  TMidiOut* h = nullptr;
  ASSERT_EQ(I_MidiOutOpen(&h, MIDI_MAPPER), MMSYSERR_NOERROR);
  clock.AdvanceTo(7000);
  I_MidiOutShortMsg(h, 0x407F99);
  std::vector<uint8_t> sx = {0xF0, 0x41, 0xF7};
  midihdr_t hdr;
  // The length sent comes from bufferlength, since bytesrecorded is not set here.
  hdr.data = sx.data();
  hdr.bufferlength = 3;
  EXPECT_EQ(I_MidiOutLongMsg(h, &hdr), MIDIERR_UNPREPARED);
  I_MidiOutPrepareHeader(h, &hdr);
  EXPECT_EQ(I_MidiOutLongMsg(h, &hdr), MMSYSERR_NOERROR);
  // On a plain output the long message is finished when the call returns, with no clock step or
  // sync needed.
  EXPECT_TRUE(hdr.flags.load() & MHDR_DONE);
  EXPECT_EQ(I_MidiStreamOut(h, &hdr), MMSYSERR_INVALHANDLE);  // not a stream
  auto ev = rec.Events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].time, 7000u);
  EXPECT_EQ(ev[1].bytes, sx);
  EXPECT_EQ(I_MidiOutClose(h), MMSYSERR_NOERROR);
}

TEST(MidiDevices, RecorderFirstIsTheMapperAndAMissingSoundfontMeansNoSynth) {
  std::string saved = midi_soundfont;
  midi_soundfont = "/no/such/soundfont.sf2";
  EXPECT_EQ(I_MidiOutGetNumDevs(), 0);
  TMidiOut* h = nullptr;
  EXPECT_EQ(I_MidiStreamOpen(&h, MIDI_MAPPER), MMSYSERR_NODRIVER);
  EXPECT_EQ(h, nullptr);
  midioutcaps_t caps;
  // The mapper can be asked for its abilities even with no device present. It then lacks the
  // stream flag, whereas device 0 is simply out of range.
  ASSERT_EQ(I_MidiOutGetDevCaps(MIDI_MAPPER, &caps), MMSYSERR_NOERROR);
  EXPECT_FALSE(caps.support & MIDICAPS_STREAM);  // the music goes on silently
  EXPECT_EQ(I_MidiOutGetDevCaps(0, &caps), MMSYSERR_BADDEVICEID);

  TMidiRecorder a, b;
  // The first argument of Install decides the place: B, installed second with true, becomes device
  // 0 and so the mapper, and A moves to 1.
  int ia = a.Install(false, "A");
  int ib = b.Install(true, "B");
  EXPECT_EQ(I_MidiOutGetNumDevs(), 2);
  ASSERT_EQ(I_MidiOutGetDevCaps(MIDI_MAPPER, &caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.name, "B");
  EXPECT_TRUE(caps.support & MIDICAPS_STREAM);
  ASSERT_EQ(I_MidiOutGetDevCaps(1, &caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.name, "A");
  EXPECT_EQ(I_MidiOutGetDevCaps(2, &caps), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(I_MidiStreamOpen(&h, 5), MMSYSERR_BADDEVICEID);
  I_MidiRemoveDevice(ia);
  I_MidiRemoveDevice(ib);
  EXPECT_EQ(I_MidiOutGetNumDevs(), 0);
  EXPECT_EQ(I_MidiOutGetErrorText(MMSYSERR_BADDEVICEID), "Device ID out of range.");
  midi_soundfont = saved;
}

// The synthesizer renders a short tune into the mixer; the capture is not
// silent, and it falls silent again after a reset.
TEST(MidiSynth, RendersAShortTuneIntoTheCapture) {
  if (I_MidiOutGetNumDevs() == 0) GTEST_SKIP() << "no soundfont at " << midi_soundfont;
  ASSERT_TRUE(I_AudioStartOutput(audiooutput_t::manual));
  TVirtualClock clock;
  I_SetAudioClock(&clock);
  TempDir d;
  const std::string path = d.file("synth.wav");
  TMixer& m = I_Mixer();
  ASSERT_TRUE(m.StartCapture(path));

  TMidiOut* h = nullptr;
  ASSERT_EQ(I_MidiStreamOpen(&h, MIDI_MAPPER), MMSYSERR_NOERROR);
  midioutcaps_t caps;
  I_MidiOutGetDevCaps(MIDI_MAPPER, &caps);
  EXPECT_EQ(caps.name, "FluidSynth");
  uint32_t div = 96;
  I_MidiStreamProperty(h, &div, MIDIPROP_SET | MIDIPROP_TIMEDIV);
  TEvents e;
  e.shortmsg(0, 0x0000C0)       // piano
      .shortmsg(0, 0x643C90)    // C
      .shortmsg(48, 0x644090)   // E
      .shortmsg(48, 0x644390)   // G
      .shortmsg(96, 0x003C80)
      .shortmsg(0, 0x004080)
      .shortmsg(0, 0x004380);
  TBuffer b(e);
  I_MidiOutPrepareHeader(h, &b.hdr);
  I_MidiStreamOut(h, &b.hdr);
  I_MidiStreamRestart(h);
  // The tune ends at tick 192, which is exactly one second, so the last step completes the buffer.
  // Clock, sync and render keep this order so that the notes due within a block are known before
  // the block is mixed.
  for (int block = 0; block < 100; block++) {  // one second in 10 ms steps
    clock.Advance(10000);
    I_MidiStreamSync(h);
    m.Render(480);
  }
  EXPECT_TRUE(b.hdr.flags.load() & MHDR_DONE);
  I_MidiOutReset(h);
  I_MidiOutUnprepareHeader(h, &b.hdr);
  EXPECT_EQ(I_MidiStreamClose(h), MMSYSERR_NOERROR);
  m.Render(480 * 20);  // the synthesizer is no longer mixed: silence
  m.StopCapture();
  // The clock is local to this test and must be taken out of use before it goes away.
  I_SetAudioClock(nullptr);
  I_AudioStopOutput();

  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  std::vector<short> s(size_t(info.frames) * 2);
  sf_readf_short(f, s.data(), info.frames);
  sf_close(f);
  // 100 blocks with the tune and 20 after the close, 480 frames each; the sample counts below
  // double this for the two channels.
  ASSERT_EQ(info.frames, 480 * 120);
  double energy = 0;
  for (size_t i = 0; i < 480 * 100 * 2; i++) energy += double(s[i]) * s[i];
  double rms = std::sqrt(energy / (480 * 100 * 2));
  EXPECT_GT(rms, 100.0);
  for (size_t i = 480 * 100 * 2; i < s.size(); i++) ASSERT_EQ(s[i], 0) << i;
}

// A note due 25 ms after the stream starts begins 25 ms into the capture
// (1200 frames), to within the synthesizer's own 64-frame blocks.
TEST(MidiSynth, NotesStartAtTheFrameOfTheirTime) {
  if (I_MidiOutGetNumDevs() == 0) GTEST_SKIP() << "no soundfont at " << midi_soundfont;
  ASSERT_TRUE(I_AudioStartOutput(audiooutput_t::manual));
  TVirtualClock clock(5000);
  I_SetAudioClock(&clock);
  TMidiOut* h = nullptr;
  ASSERT_EQ(I_MidiStreamOpen(&h, MIDI_MAPPER), MMSYSERR_NOERROR);
  uint32_t div = 96, tempo = 96000;  // one tick is one millisecond
  I_MidiStreamProperty(h, &div, MIDIPROP_SET | MIDIPROP_TIMEDIV);
  I_MidiStreamProperty(h, &tempo, MIDIPROP_SET | MIDIPROP_TEMPO);
  TEvents e;
  e.shortmsg(25, 0x7F4590).shortmsg(100, 0x004580);
  TBuffer b(e);
  I_MidiOutPrepareHeader(h, &b.hdr);
  I_MidiStreamOut(h, &b.hdr);
  I_MidiStreamRestart(h);
  std::vector<int16_t> out(2 * 480 * 8);
  for (int block = 0; block < 8; block++) {
    clock.Advance(10000);
    I_MidiStreamSync(h);
    // Each block is 480 stereo frames, so block n starts 960 * n samples into the output.
    I_Mixer().Render(out.data() + 2 * 480 * block, 480);
  }
  I_MidiOutReset(h);
  I_MidiStreamSync(h);
  I_MidiOutUnprepareHeader(h, &b.hdr);
  I_MidiStreamClose(h);
  I_SetAudioClock(nullptr);
  I_AudioStopOutput();
  // Finds the first frame in which either channel is not zero; the division by two turns samples
  // into frames.
  size_t onset = 0;
  while (onset < out.size() / 2 && out[2 * onset] == 0 && out[2 * onset + 1] == 0) onset++;
  EXPECT_GE(onset, 1200u);
  EXPECT_LE(onset, 1200u + 64u);
}

// Without a division the stream counts 24 ticks per quarter note; a tempo
// set through the property applies from the next event on.
TEST_F(MidiStream, DefaultDivisionAndTempoProperty) {
  TMidiOut* h = nullptr;
  ASSERT_EQ(I_MidiStreamOpen(&h, MIDI_MAPPER), MMSYSERR_NOERROR);
  uint32_t div = 0, tempo = 0;
  I_MidiStreamProperty(h, &div, MIDIPROP_GET | MIDIPROP_TIMEDIV);
  I_MidiStreamProperty(h, &tempo, MIDIPROP_GET | MIDIPROP_TEMPO);
  EXPECT_EQ(div, 24u);
  EXPECT_EQ(tempo, 500000u);
  TEvents e;
  // 0x2A000 is 172032 us per quarter, and 172032 / 24 = 7168 us a tick. The tempo record comes
  // first with delta 0, so all 140 ticks run at the new speed and the note is due at 1000 +
  // 1003520.
  e.tempo(0, 0x2A000).shortmsg(140, 0x90);  // 140 ticks of 7168 us
  TBuffer b(e);
  Queue(h, b);
  I_MidiStreamRestart(h);
  AdvanceTo(h, 10000000);
  EXPECT_EQ(Times(), (std::vector<uint64_t>{1000 + 140 * 7168}));
  EXPECT_EQ(I_MidiStreamClose(h), MMSYSERR_NOERROR);
}

TEST(MidiDevices, ADamagedSoundfontFailsTheOpenCleanly) {
  std::string saved = midi_soundfont;
  TempDir d;
  // The file exists but holds no soundfont. A device is still counted for it, and the damage shows
  // only when an open tries to load it; the handle must then stay null.
  midi_soundfont = d.write("broken.sf2", std::string(4096, 'x'));
  EXPECT_EQ(I_MidiOutGetNumDevs(), 1);  // the file is there
  TMidiOut* h = nullptr;
  EXPECT_EQ(I_MidiStreamOpen(&h, MIDI_MAPPER), MMSYSERR_NODRIVER);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(I_MidiOutOpen(&h, 0), MMSYSERR_NODRIVER);
  midi_soundfont = saved;
}
