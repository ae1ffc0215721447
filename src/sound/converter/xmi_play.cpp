/*
 * Plays the loaded song on a thread of its own, plays single events in step mode, and records MIDI
 * input into a track. The buttons run on the window's thread; StartPlayback gives the player a
 * private copy of the events, and the thread runs as long as PlayThreadId holds its id. Recording
 * uses no player: the input callback gathers events under songlock and WMTrackChanged moves them
 * into the song. Other threads reach the window through PostMessage, whose queue PumpMessages
 * empties.
 */
#include "sound/converter/xmi_play.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "platform/i_audioclock.h"
#include "platform/i_midi.h"
#include "platform/i_midiin.h"
#include "sound/converter/xmi_adlib_convert.h"

int32_t MidiOutDevice = -1;
int32_t MidiInDevice = -1;
bool EchoInput = true;
int32_t RecordRefreshMs = 100;
std::atomic<uint8_t> PlayMode{0};
// The id of the player allowed to run, or 0 for none. Storing 0 is the request to stop, and the
// thread also sets it to 0 when it ends by itself.
std::atomic<uint64_t> PlayThreadId{0};
TStepEvent PendingStep;

namespace {

// The output of the mode running, and the recording state.
TMidiOut* MidiOut = nullptr;
TMidiIn* MidiIn = nullptr;
int32_t RecordTrack = 0;
// Microseconds per tick of the take, fixed when recording starts.
double CountsPerTick = 0;
uint64_t RecordStart = 0;
// In ticks since RecordStart, while LastRefresh is in milliseconds of the audio clock.
uint64_t LastEventTime = 0;
uint64_t LastRefresh = 0;
// Serialises the step event and the recorded events between the threads.
std::mutex songlock;
// Events received but not yet moved to the track; guarded by songlock, as the input callback adds
// to it.
std::vector<Command> recorded;
bool recordfull = false;
// Ids start at 1 because 0 in PlayThreadId means that no player runs.
std::atomic<uint64_t> nextthreadid{1};
// The clock count the player sleeps until, or 0 while it is not waiting.
std::atomic<uint64_t> waitdeadline{0};
std::atomic<uint64_t> tickcount{0};

// A take holds at most this many events, and a SysEx block at most this
// many bytes; more is dropped with a log line.
constexpr size_t kMaxRecordedEvents = 1000000;
constexpr size_t kMaxRecordedBlock = 65536;

int64_t Nearest(double x) { return int64_t(std::llround(x)); }

enum dialect_t { d_mid = 0, d_xmi = 1, d_rol = 2, d_mus = 3, d_ims = 4, d_mdi = 5, d_cmf = 6, d_sop = 7 };

// The names must stay in the order of dialect_t, since index i becomes value i + 1: "rol" at index
// 1 gives d_rol = 2. An unlisted kind plays as plain MIDI.
dialect_t DialectOf(const std::string& kind) {
  static const char* const kinds[] = {"xmi", "rol", "mus", "ims", "mdi", "cmf", "sop"};
  for (int i = 0; i < 7; i++)
    if (kind == kinds[i]) return dialect_t(i + 1);
  return d_mid;
}

bool IsTempo(const Command& ev) { return ev.Status == 0xFF && ev.Data1 == 0x51; }

}  // namespace

uint32_t XMI_TempoAt(int32_t track, int32_t index) {
  // Searches backwards from the event for the nearest tempo event in the same track. With none
  // found, or an index out of range, the song's InitTempo applies.
  if (track >= 0 && size_t(track) < Tracks.size() && index >= 0) {
    const std::vector<Command>& ev = Tracks[size_t(track)].Commands;
    if (size_t(index) < ev.size())
      for (int32_t i = index; i >= 0; i--)
        if (IsTempo(ev[size_t(i)])) return uint32_t(ev[size_t(i)].Value);
  }
  uint32_t tempo = 500000;
  XMI_GetPropDWord("InitTempo", tempo);
  return tempo;
}

uint64_t XMI_PlaybackDeadline() { return waitdeadline.load(std::memory_order_acquire); }
uint64_t XMI_PlaybackTicks() { return tickcount.load(std::memory_order_acquire); }

// The playback thread and its private state.
class TXMIPlayer : public TClockListener {
 public:
  // All that the thread needs from the song, copied before it starts, so later edits to Tracks do
  // not disturb playback.
  struct start_t {
    uint8_t mode = 0;
    int32_t track = 0, index = 0;
    uint16_t type = 1;
    uint32_t tempo = 500000;
    uint16_t division = 96;
    dialect_t dialect = d_mid;
    bool drum = false;
    std::vector<std::vector<Command>> tracks;  // absolute times (play modes only)
    size_t trackCount = 0;
  };

  TXMIPlayer(TXMICore* core, start_t start, uint64_t id)
      : core_(core), p_(std::move(start)), id_(id), clock_(I_AudioClock()) {}
  // Destroying the player waits for its thread. PlayThreadId must be changed first, or the wait
  // lasts until the song ends by itself.
  ~TXMIPlayer() override { Join(); }

  void Start() {
    clock_.Attach(this);
    thread_ = std::thread([this] { Run(); });
  }
  void Join() {
    {
      // NextTick tests Running while holding this lock, so taking it here keeps a wake-up from
      // falling between that test and the sleep, where it would be lost.
      std::lock_guard lk(waitlock_);
      wake_.notify_all();
    }
    // A thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (attached_) {
      clock_.Detach(this);
      attached_ = false;
    }
  }
  void ClockMoved() override {
    std::lock_guard lk(waitlock_);
    wake_.notify_all();
  }
  void Wake() { ClockMoved(); }

 private:
  struct note_t {
    uint8_t note;
    uint64_t end;
  };

  // Comparing with its own id, not with zero, also stops this thread if a newer player has taken
  // over.
  bool Running() const { return PlayThreadId.load(std::memory_order_acquire) == id_; }

  bool Send(uint32_t message) { return I_MidiOutShortMsg(MidiOut, message) == MMSYSERR_NOERROR; }

  bool SendSysEx(const std::vector<uint8_t>& data) {
    // Builds a complete message: F0 goes in front, and F7 is added unless the data already ends
    // with it. The header points into msg, so msg has to live until the header is unprepared.
    std::vector<uint8_t> msg;
    msg.reserve(data.size() + 2);
    msg.push_back(0xF0);
    msg.insert(msg.end(), data.begin(), data.end());
    if (data.empty() || data.back() != 0xF7) msg.push_back(0xF7);
    midihdr_t hdr;
    hdr.data = msg.data();
    hdr.bufferlength = hdr.bytesrecorded = uint32_t(msg.size());
    if (I_MidiOutPrepareHeader(MidiOut, &hdr) != MMSYSERR_NOERROR) return false;
    const bool ok = I_MidiOutLongMsg(MidiOut, &hdr) == MMSYSERR_NOERROR;
    I_MidiOutUnprepareHeader(MidiOut, &hdr);
    return ok;
  }

  void SetTempo(uint32_t tempo) {
    // A tempo of 0 would make all ticks fall due at once, so it is ignored.
    if (tempo == 0 || tempo == tempo_) return;
    tempo_ = tempo;
    // Seconds per tick: 500000 / 96 / 1000000 is about 0.00521.
    spt_ = double(tempo_) / p_.division / 1000000.0;
    // The due time of a tick is counted from start_, so start_ is moved to make the current tick
    // fall on the last clock reading at the new rate. At tick 96 of division 96, going from 500000
    // to 1000000 moves start_ back by 500000; tick 97 then follows about 10417 microseconds later.
    // Without this the ticks already played would be timed anew.
    if (counterRead_) start_ = double(lastCounter_) - double(Nearest(kFrequency * spt_ * double(T_)));
  }

  // Rewrites a copy of an event of the AdLib kinds and XMI into standard MIDI.
  void Translate(Command& ev, int track) {
    const int ch = ev.Status & 0x0F, kind = ev.Status & 0xF0;
    switch (p_.dialect) {
      case d_rol:
        // The first byte tells the kind of change and the next four are a little-endian float.
        if (ev.Data.size() == 5) {
          uint32_t bits = uint32_t(ev.Data[1]) | uint32_t(ev.Data[2]) << 8 | uint32_t(ev.Data[3]) << 16 |
                          uint32_t(ev.Data[4]) << 24;
          float f;
          std::memcpy(&f, &bits, sizeof f);
          // Four tracks belong to each voice after track 0: tracks 1 to 4 give channel 0, tracks 5
          // to 8 give channel 1.
          const uint8_t v = uint8_t(((track - 1) / 4) & 0x0F);
          // Rounding an infinity or a NaN to an integer has no defined result, so such an event is
          // left as it is.
          if (!std::isfinite(f)) break;
          if (ev.Data[0] == 0 && f > 0) {
            ev = XMI_Command(ev.Ticks, 0xFF, 0x51);
            // The float is a speed factor on the starting tempo: 2.0 turns 500000 into 250000. The
            // limits are those of a 3-byte tempo that is not zero.
            ev.Value = uint64_t(std::clamp<int64_t>(Nearest(p_.tempo / double(f)), 1, 0xFFFFFF));
          } else if (ev.Data[0] == 2) {
            ev = XMI_Command(ev.Ticks, uint8_t(0xB0 + v), 7, uint8_t(std::clamp<int64_t>(Nearest(f * 127.0), 0, 127)));
          } else if (ev.Data[0] == 3) {
            // 1.0 is the centre, 8192; 2.0 would give 16384 and is held at 16383.
            const int64_t bend = std::clamp<int64_t>(int64_t(std::floor(double(f) * 8192.0)), 0, 16383);
            ev = XMI_Command(ev.Ticks, uint8_t(0xE0 + v), uint8_t(bend & 0x7F), uint8_t((bend >> 7) & 0x7F));
            ev.Value = uint64_t(bend);
          }
        }
        break;
      case d_mus:
      case d_ims:
        if (kind == 0xA0) {
          ev.Status = uint8_t(0xB0 | ch);
          // Data1 carries the volume and must be copied before it is overwritten with controller
          // number 7. Noting the volume in lastVolume_ spares PlayEvent from sending it again with
          // the next note.
          ev.Data2 = ev.Data1;
          ev.Data1 = 7;
          lastVolume_[ch] = ev.Data2;
        } else if (kind == 0xE0) {
          // Halves the bend around its centre: 16383 becomes 12287 and 0 becomes 4096.
          const int64_t bend = (int64_t(ev.Value) - 8192) / 2 + 8192;
          ev.Value = uint64_t(std::clamp<int64_t>(bend, 0, 16383));
          ev.Data1 = uint8_t(ev.Value & 0x7F);
          ev.Data2 = uint8_t((ev.Value >> 7) & 0x7F);
        } else if (ev.Status == 0xF0 && ev.Data.size() == 5 && ev.Data[0] == 0x7F) {
          // The speed factor is a whole part plus 128ths: 1 and 64 give 1.5, which turns 500000
          // into 333333. A factor of 0 would divide by zero and brings back the starting tempo.
          const double x = ev.Data[2] + ev.Data[3] / 128.0;
          const uint64_t tempo = x == 0 ? p_.tempo : uint64_t(std::max<int64_t>(1, Nearest(p_.tempo / x)));
          ev = XMI_Command(ev.Ticks, 0xFF, 0x51);
          ev.Value = tempo;
        }
        break;
      case d_mdi:
        if (kind == 0xD0) {
          ev.Status = uint8_t(0xB0 | ch);
          ev.Data2 = ev.Data1;
          ev.Data1 = 7;
          lastVolume_[ch] = ev.Data2;
        } else if (ev.Status == 0xFF && ev.Data1 == 0x7F && ev.Data.size() == 6 && ev.Data[0] == 0 &&
                   ev.Data[1] == 0 && ev.Data[2] == 0x3F && ev.Data[3] == 0 && ev.Data[4] == 2) {
          // The last byte of this meta event switches the drum mode on or off for the events that
          // follow.
          drum_ = ev.Data[5] != 0;
        }
        break;
      case d_cmf:
        if (kind == 0xB0 && ev.Data1 == 103) drum_ = ev.Data2 != 0;
        break;
      default: break;
    }
    // Runs after the switch above, so a change of drum_ already applies to the event that made it.
    if (drum_) p_.dialect == d_cmf ? XMI_ConvertCMFDrums(ev) : XMI_ConvertAdLibDrums(ev);
    // PlayEvent sends nothing for status 0xF1, so program changes on channel 9 are dropped for
    // these kinds.
    if (ev.Status == 0xC9 && (p_.dialect == d_rol || p_.dialect == d_mus || p_.dialect == d_ims ||
                              p_.dialect == d_cmf || p_.dialect == d_sop))
      ev.Status = 0xF1;
  }

  // Sends the given status with velocity 0 for the held notes of a channel; with 0x90 that is a
  // note-on of velocity 0, which MIDI treats as a note-off.
  void NotesOff(int ch, uint8_t status) {
    for (const note_t& n : notes_[ch]) Send(uint32_t(status | ch) | uint32_t(n.note) << 8);
    notes_[ch].clear();
  }

  // Sends one event; false when the device refused it.
  bool PlayEvent(int track, const Command& original) {
    // The event is translated in a copy, because a loop may play the original again and it must
    // not be converted twice.
    Command ev = original;
    if (p_.dialect != d_mid) Translate(ev, track);
    const uint8_t status = ev.Status;
    if (status >= 0x80 && status < 0xF0) {
      const int ch = status & 0x0F, kind = status & 0xF0;
      const uint8_t n = ev.Data1;
      uint8_t v = ev.Data2;
      // Sends controller 7 only when the volume changes. lastVolume_ starts at 255, which no 7-bit
      // value equals, so the first volume on a channel goes out.
      auto volume = [&](uint8_t value) {
        if (value != lastVolume_[ch]) {
          lastVolume_[ch] = value;
          Send(uint32_t(0xB0 | ch) | 7u << 8 | uint32_t(value) << 16);
        }
      };
      uint8_t out = status;
      switch (p_.dialect) {
        case d_rol:
          // A voice sounds one note at a time, so a new note first ends those still held on the
          // channel.
          if (kind == 0x90) NotesOff(ch, 0x90);
          break;
        case d_ims:
          // Here a note-off with a velocity starts a new note: the held one is ended and the
          // message goes out as a note-on.
          if (kind == 0x80 && v > 0) {
            if (!notes_[ch].empty()) Send(uint32_t(0x80 | ch) | uint32_t(notes_[ch].front().note) << 8);
            notes_[ch].clear();
            out = uint8_t(0x90 | ch);
          }
          [[fallthrough]];
        case d_mus:
          // The velocity is used as the channel volume and the note itself is struck at 127;
          // keeping both would apply the loudness twice.
          if ((out & 0xF0) == 0x90 && v > 0) {
            volume(v);
            v = 127;
            if (p_.dialect == d_ims) notes_[ch].assign(1, {n, 0});
          }
          break;
        case d_mdi:
          if (kind == 0x80) {
            volume(v);
            // Note 0 stands for all notes held on the channel.
            if (n == 0) NotesOff(ch, 0x80);
          } else if (kind == 0x90) {
            volume(v);
            v = 127;
          }
          break;
        case d_sop:
          if (kind == 0xB0 && n == 9) {
            // Controller 9 gives the bend in percent of the centre: 100 gives 8192 and 50 gives
            // 4096.
            const int64_t bend = std::min<int64_t>(int64_t(v) * 8192 / 100, 16383);
            out = uint8_t(0xE0 | ch);
            return SendChannel(track, ev, out, uint8_t(bend & 0x7F), uint8_t((bend >> 7) & 0x7F));
          }
          // Controller 17 holds beats per minute: 60000000 / 120 = 500000. The message is also
          // passed on to the device.
          if (kind == 0xB0 && n == 17 && v > 0) SetTempo(60000000u / v);
          break;
        default: break;
      }
      return SendChannel(track, ev, out, n, v);
    }
    if (status == 0xF0 && !ev.Data.empty()) return SendSysEx(ev.Data);
    if (status == 0xFF && ev.Data1 == 0x51) {
      // In XMI songs tempo events are passed over and the starting tempo holds throughout.
      if (p_.dialect != d_xmi) SetTempo(uint32_t(ev.Value));
      return true;
    }
    if (status == 0xFF && ev.Data1 == 0x7F && !ev.Data.empty()) return SendSysEx(ev.Data);
    return true;
  }

  bool SendChannel(int track, const Command& ev, uint8_t status, uint8_t n, uint8_t v) {
    const int ch = status & 0x0F, kind = status & 0xF0;
    uint32_t msg = status | uint32_t(n) << 8;
    // Program change (0xC0) and channel pressure (0xD0) have a single data byte, so v is left out
    // for them.
    if (kind < 0xC0 || kind == 0xE0) msg |= uint32_t(v) << 16;
    if (!Send(msg)) return false;
    if (kind == 0x90) {
      if ((p_.dialect == d_rol || p_.dialect == d_mdi) && n > 0) notes_[ch].push_back({n, 0});
      if ((p_.dialect == d_xmi || p_.dialect == d_sop) && v > 0) {
        // When a note is struck again while it sounds, its older entry gets end 0, which marks it
        // as dead; otherwise the old duration would cut off the new note.
        for (note_t& e : notes_[ch])
          if (e.note == n) e.end = 0;
        notes_[ch].push_back({n, T_ + ev.Length});
      }
    }
    if (kind == 0xB0) {
      // Controllers 116 and 118 with value 0 set the loop start, 117 and 118 with value 127 its
      // end. Ticks is the absolute time here, so loopStart_ can be compared directly with event
      // times on the rewind.
      if ((n == 116 || n == 118) && ev.Data2 == 0) {
        loopStart_ = ev.Ticks;
        loopTrack_ = track;
      }
      if ((n == 117 || n == 118) && ev.Data2 == 127) loopEnd_ = true;
    }
    return true;
  }

  // Ends the XMI and SOP notes whose duration ran out.
  void ExpireNotes() {
    // Ends are compared with T_, which a rewind does not set back, so a note held across a loop
    // still ends after its full duration.
    for (int ch = 0; ch < 16; ch++) {
      std::vector<note_t>& list = notes_[ch];
      size_t walked = 0;
      for (; walked < list.size(); walked++) {
        const note_t& e = list[walked];
        // A dead entry is removed without sending anything, as the note now belongs to a later
        // entry.
        if (e.end == 0) continue;
        if (e.end > T_) break;
        Send(uint32_t(0x90 | ch) | uint32_t(e.note) << 8);
      }
      list.erase(list.begin(), list.begin() + ptrdiff_t(walked));
    }
  }

  // The next tick: T and S advance, and the thread sleeps until its time.
  bool NextTick() {
    T_++;
    S_++;
    tickcount.store(T_, std::memory_order_release);
    // The due time is computed from the total tick count, not by adding intervals, so late
    // wake-ups and rounding do not build up. At tempo 500000 and division 96, tick 96 is due
    // 500000 microseconds after start_.
    const double due = kFrequency * spt_ * double(T_);
    std::unique_lock lk(waitlock_);
    for (;;) {
      if (!Running()) break;
      const uint64_t now = clock_.Now();
      if (double(now) - start_ >= due) {
        // SetTempo takes this reading as the moment of the current tick.
        lastCounter_ = now;
        counterRead_ = true;
        break;
      }
      // Rounded up so that the thread does not wake a fraction too early. Converting a double
      // outside the range of uint64_t is undefined, hence the limits at both ends.
      const double at = std::ceil(start_ + due);
      const uint64_t deadline = at <= 0 ? 0 : at >= 1.8e19 ? UINT64_MAX : uint64_t(at);
      waitdeadline.store(deadline, std::memory_order_release);
      clock_.WaitUntil(wake_, lk, deadline);
    }
    waitdeadline.store(0, std::memory_order_release);
    return Running();
  }

  size_t FirstAtOrAfter(const std::vector<Command>& ev, uint64_t time) const {
    // Returns the list's size when all events are earlier, which the callers see as a finished
    // track.
    size_t i = 0;
    while (i < ev.size() && ev[i].Ticks < time) i++;
    return i;
  }

  // Plays the events of a track due by the song time; false on a failed
  // send or when a loop end asks to rewind (then `rewind` is set).
  bool PlayDue(size_t t, bool& rewind) {
    std::vector<Command>& ev = p_.tracks[t];
    // The position moves on before the event is sent, and events that share a time are sent in one
    // call. At a loop end the remaining events of that time are left out, because the rewind
    // places the track anew.
    while (pos_[t] < ev.size() && ev[pos_[t]].Ticks <= S_) {
      if (!PlayEvent(int(t), ev[pos_[t]++])) return false;
      if (loopEnd_ && LoopPlayback) {
        rewind = true;
        return true;
      }
    }
    return true;
  }

  void Run() {
    attached_ = true;
    Loop();
    // The output is closed before PlayThreadId becomes 0, because a 0 there lets PlayFrom open a
    // new output in the same MidiOut.
    I_MidiOutClose(MidiOut);
    MidiOut = nullptr;
    uint64_t mine = id_;
    // Clears the id only if it is still this thread's own. A copy is passed because a failed
    // exchange overwrites its first argument.
    PlayThreadId.compare_exchange_strong(mine, 0);
    core_->PostMessage(WM_XMI_PLAYSTATE, 2);
  }

  void Loop() {
    if (p_.trackCount == 0) return;
    tempo_ = p_.tempo;
    spt_ = double(tempo_) / p_.division / 1000000.0;
    drum_ = p_.drum;
    std::fill(std::begin(lastVolume_), std::end(lastVolume_), uint8_t(255));
    const bool stepping = p_.mode == XMI_STEP;
    const size_t count = p_.trackCount;
    pos_.assign(p_.tracks.size(), 0);
    // Playing from a position, stepping and type 0 use the selected track; other playback starts
    // with track 0. A selection of -1 also gives track 0.
    size_t cur = (p_.mode == XMI_PLAYPOS || stepping || p_.type == 0) ? size_t(std::max(0, p_.track)) : 0;
    if (cur >= count) cur = 0;
    loopTrack_ = int(cur);
    loopStart_ = 0;
    T_ = 0;
    S_ = 0;
    tickcount.store(0, std::memory_order_release);

    if (p_.mode == XMI_PLAYPOS) Place(cur);
    // Read after Place, so the time spent sending earlier events does not make the first ticks
    // late.
    start_ = double(clock_.Now());
    uint64_t ticksAtRewind = UINT64_MAX;
    for (;;) {
      bool rewind = false;
      while (Running() && !rewind) {
        if (p_.dialect == d_xmi || p_.dialect == d_sop) ExpireNotes();
        if (stepping) {
          // Stepping takes no ticks: the thread looks for a pending event about once a millisecond
          // and plays it at once. p_.tracks holds empty lists in this mode.
          std::unique_ptr<TStepEvent> step(core_->WMFetchStep());
          if (step && !PlayEvent(step->Track, step->Event)) return;
          step.reset();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        bool ended = false;
        if (p_.type == 0) {
          if (pos_[cur] >= p_.tracks[cur].size()) break;
          if (!PlayDue(cur, rewind)) return;
        } else if (p_.type == 1) {
          // Tested before the events are played, so the pass that sends the last ones is still
          // followed by a tick, and the song ends on the pass after it.
          bool allEmpty = true;
          for (size_t t = 0; t < count; t++) allEmpty &= pos_[t] >= p_.tracks[t].size();
          for (size_t t = 0; t < count && !rewind; t++)
            if (!PlayDue(t, rewind)) return;
          ended = allEmpty;
        } else if (p_.type == 2) {
          // In type 2 the tracks are separate pieces played one after another. Song time starts at
          // 0 for each, while T_ runs on to keep the clock steady.
          while (cur < count && pos_[cur] >= p_.tracks[cur].size()) {
            if (++cur < count) {
              pos_[cur] = 0;
              S_ = 0;
            }
          }
          if (cur >= count) break;
          if (!PlayDue(cur, rewind)) return;
        }
        if (ended || rewind) break;
        if (!NextTick()) return;
      }
      // The end of the song, or a loop end.
      if (!Running() || p_.mode >= XMI_STEP || !LoopPlayback) return;
      // A pass that took no tick would repeat for ever without time moving.
      if (T_ == ticksAtRewind) return;
      ticksAtRewind = T_;
      loopEnd_ = false;
      // Still 0 if no loop start was met, so the song then repeats from its beginning.
      const uint64_t L = loopStart_;
      if (p_.type == 1) {
        // With type 1 all tracks sound together and have to return to the same time.
        for (size_t t = 0; t < count; t++) pos_[t] = FirstAtOrAfter(p_.tracks[t], L);
      } else {
        if (p_.type == 2) cur = size_t(loopTrack_) < count ? size_t(loopTrack_) : 0;
        pos_[cur] = FirstAtOrAfter(p_.tracks[cur], L);
      }
      // Only the song time is set back; T_ and start_ run on, so the repeat follows without a jump
      // in timing.
      S_ = L;
    }
  }

  // Play from position: what comes before the start event, but for its
  // notes, is sent first.
  void Place(size_t cur) {
    std::vector<Command>& ev = p_.tracks[cur];
    // An index outside the track falls back to its first event.
    size_t si = p_.index >= 0 && size_t(p_.index) < ev.size() ? size_t(p_.index) : 0;
    const uint64_t startTime = si < ev.size() ? ev[si].Ticks : 0;
    auto sendPlacing = [&](size_t t, const Command& e) {
      // Leaves out note-off (0x80) and note-on (0x90), but sends controllers, programs, bends,
      // SysEx and tempo changes, so the start position has the right sounds and speed.
      if (e.Status >= 0xA0) PlayEvent(int(t), e);
    };
    if (p_.type != 1) {
      for (size_t i = 0; i < si; i++) sendPlacing(cur, ev[i]);
      pos_[cur] = si;
      S_ = startTime;
      return;
    }
    // Song time runs to the start event's; at each time that holds events,
    // every track's events of that time are taken in track order.
    for (;;) {
      uint64_t next = UINT64_MAX;
      for (size_t t = 0; t < p_.tracks.size(); t++)
        if (pos_[t] < p_.tracks[t].size()) next = std::min(next, p_.tracks[t][pos_[t]].Ticks);
      if (next == UINT64_MAX || next >= startTime) break;
      for (size_t t = 0; t < p_.tracks.size(); t++)
        while (pos_[t] < p_.tracks[t].size() && p_.tracks[t][pos_[t]].Ticks <= next)
          sendPlacing(t, p_.tracks[t][pos_[t]++]);
    }
    S_ = startTime;
  }

  static constexpr double kFrequency = 1000000.0;  // the audio clock counts microseconds

  TXMICore* core_;
  start_t p_;
  uint64_t id_;
  TAudioClock& clock_;
  std::thread thread_;
  bool attached_ = false;
  std::mutex waitlock_;
  std::condition_variable wake_;

  uint32_t tempo_ = 500000;
  double spt_ = 0;
  bool drum_ = false;
  uint8_t lastVolume_[16] = {};
  std::vector<note_t> notes_[16];
  std::vector<size_t> pos_;
  // The clock count at which tick 0 is taken to have happened; SetTempo moves it.
  double start_ = 0;
  uint64_t lastCounter_ = 0;
  bool counterRead_ = false;
  // T_ counts all ticks since the start and sets the timing. S_ is the place in the song and goes
  // back on a loop or a new type 2 track.
  uint64_t T_ = 0, S_ = 0;
  uint64_t loopStart_ = 0;
  int loopTrack_ = 0;
  bool loopEnd_ = false;
};

// --- The window's side ---------------------------------------------------------

void TXMICore::PlayerDeleter::operator()(TXMIPlayer* p) const { delete p; }

void TXMICore::ShowMidiError(int code) {
  // The index is the MMSYSERR code itself, so the order of the texts must not change.
  static const char* const texts[] = {
      "No error.",
      "Unspecified error.",
      "Device ID out of range.",
      "Driver is not enabled.",
      "Device is already allocated.",
      "Invalid device handle.",
      "Device driver not found.",
      "Out of memory.",
      "Unsupported function.",
      "Error value out of range.",
      "Invalid flag passed.",
      "Invalid parameter passed.",
      "Handle is already in use.",
      "Specified alias not found.",
      "Bad registry database.",
      "Registry key not found.",
      "Registry read error.",
      "Registry write error.",
      "Registry delete error.",
      "Registry value not found.",
      "Driver doesn't use callback.",
  };
  ShowMessage(code >= 0 && code <= 20 ? texts[code] : "Unknown error.", "Multimedia System Error",
              TXMIMessage::error);
}

void TXMICore::PostMessage(int message, intptr_t param, const std::string& text) {
  // May be called from any thread: it only queues the message, and PumpMessages acts on it later.
  std::lock_guard lk(postlock_);
  posted_.push_back({message, param, text});
}

void TXMICore::PumpMessages() {
  std::vector<posted_t> now;
  {
    // The queue is taken over under the lock but handled after its release. Handlers lock
    // songlock, and the input callback posts while holding songlock, so keeping both here could
    // deadlock.
    std::lock_guard lk(postlock_);
    now.swap(posted_);
  }
  for (const posted_t& m : now) {
    switch (m.message) {
      case WM_XMI_PLAYSTATE: WMPlayState(int(m.param)); break;
      case WM_XMI_TRACKCHANGED: WMTrackChanged(int(m.param)); break;
      case WM_XMI_LOG: AddToLog(m.text); break;
      default: break;
    }
  }
  // A thread that ended is joined here, on the window's thread.
  if (player_ && PlayThreadId.load() == 0) player_.reset();
}

void TXMICore::WMPlayState(int state) {
  // State 1 is playing or stepping, 2 is stopped and 3 is recording.
  const bool loaded = SongLoaded;
  switch (state) {
    case 1:
      PlayEnabled = PlayPosEnabled = RecordEnabled = false;
      StopEnabled = true;
      // Step stays available while stepping, as further clicks hand the next event to the running
      // thread. PlayMode must therefore be set before this is called.
      StepEnabled = PlayMode == XMI_STEP;
      break;
    case 2:
      PlayEnabled = PlayPosEnabled = StepEnabled = RecordEnabled = loaded;
      StopEnabled = false;
      break;
    case 3:
      PlayEnabled = PlayPosEnabled = StepEnabled = RecordEnabled = false;
      StopEnabled = true;
      break;
    default: break;
  }
}

void TXMICore::WMTrackChanged(int track) {
  // What the recording took in so far joins its track.
  {
    // The callback only fills recorded; the song's own list changes here, on the window's side, so
    // it needs no lock of its own.
    std::lock_guard lk(songlock);
    if (!recorded.empty() && RecordTrack >= 0 && size_t(RecordTrack) < Tracks.size()) {
      std::vector<Command>& ev = Tracks[size_t(RecordTrack)].Commands;
      ev.insert(ev.end(), std::make_move_iterator(recorded.begin()), std::make_move_iterator(recorded.end()));
    }
    recorded.clear();
  }
  // The events have been stored by now; the grid is refreshed only if their track is the one on
  // show.
  if (track != TrkCh.ItemIndex || track < 0 || size_t(track) >= Tracks.size()) return;
  const size_t n = Tracks[size_t(track)].Commands.size();
  if (n) {
    // One row more than there are events: row 0 is the heading, and event i stands in row i + 1.
    Events.SetSize(Events.ColCount, int(n + 1), Events.FixedCols, Events.FixedRows, Events.DefaultColWidth);
    GridRow = int(n);
    Events.SetTopRow(int(n));
  }
  ShowTrack(track);
  UpdateButtons();
}

TStepEvent* TXMICore::WMFetchStep() {
  // Called from the player's thread. Clearing Pending makes sure a step is played once; the caller
  // owns the copy and must delete it.
  std::lock_guard lk(songlock);
  if (!PendingStep.Pending) return nullptr;
  TStepEvent* copy = new TStepEvent(PendingStep);
  PendingStep.Pending = false;
  return copy;
}

bool TXMICore::OpenOutput() {
  TMidiOut* out = nullptr;
  const int r = I_MidiOutOpen(&out, MidiOutDevice);
  if (r != MMSYSERR_NOERROR) {
    ShowMidiError(r);
    return false;
  }
  MidiOut = out;
  return true;
}

void TXMICore::StartPlayback(uint8_t mode) {
  TXMIPlayer::start_t p;
  p.mode = mode;
  p.track = TrkCh.ItemIndex;
  // Grid row 1 holds event 0.
  p.index = GridRow - 1;
  uint16_t w = 0;
  p.type = XMI_GetPropWord("MIDIType", w) ? w : 1;
  uint32_t d = 0;
  // A missing or zero tempo or division is replaced, because spt_ divides by the division and a
  // tempo of 0 would let no time pass.
  p.tempo = XMI_GetPropDWord("InitTempo", d) && d ? d : 500000;
  p.division = XMI_GetPropWord("Division", w) && w ? w : 96;
  p.dialect = DialectOf(SongKind);
  int32_t i = 0;
  if (SongKind == "rol") p.drum = XMI_GetPropInt("ROL_Melodic", i) && i == 0;
  if (SongKind == "mus" || SongKind == "ims") p.drum = XMI_GetPropInt("MUS_Percussive", i) && i > 0;
  if (SongKind == "sop") p.drum = XMI_GetPropInt("SOP_Percussive", i) && i > 0;
  p.trackCount = Tracks.size();
  // The player's own copy of the song, taken here on the window's thread.
  if (mode < XMI_STEP) {
    for (const Chunk& c : Tracks) {
      p.tracks.push_back(c.Commands);
      // Delta times become running sums: 0, 10, 5 turns into 0, 10, 15. PlayDue and the loop
      // rewind compare such absolute times.
      ConvertEventTimes(true, p.tracks.back(), ptrdiff_t(p.tracks.back().size()) - 1);
    }
  } else {
    p.tracks.resize(Tracks.size());
  }
  player_.reset();
  const uint64_t id = nextthreadid.fetch_add(1);
  PlayMode = mode;
  WMPlayState(1);
  // Set before the thread starts; otherwise its first Running test would fail and playback would
  // end at once.
  PlayThreadId = id;
  player_.reset(new TXMIPlayer(this, std::move(p), id));
  player_->Start();
}

void TXMICore::PlayFrom(uint8_t mode) {
  if (Tracks.empty()) return;
  uint16_t w;
  uint32_t d;
  // StartPlayback has defaults for these properties, but a song that lacks one is refused here
  // with a log line.
  if (!XMI_GetPropWord("MIDIType", w)) return AddToLog("[-] MIDI Type is not defined.");
  if (!XMI_GetPropDWord("InitTempo", d)) return AddToLog("[-] Initial Tempo is not defined.");
  if (!XMI_GetPropWord("Division", w)) return AddToLog("[-] Division is not defined.");
  if (PlayThreadId != 0 || PlayMode == XMI_RECORD) return;
  if (!OpenOutput()) return;
  StartPlayback(mode);
}

void TXMICore::bPlayClick() { PlayFrom(XMI_PLAY); }
void TXMICore::bPlayPosClick() { PlayFrom(XMI_PLAYPOS); }

void TXMICore::bStepClick() {
  auto setPending = [&] {
    std::lock_guard lk(songlock);
    // A step the thread has not fetched yet is not replaced, so clicks that come too fast are
    // dropped.
    if (PendingStep.Pending) return;
    const int t = TrkCh.ItemIndex, index = GridRow - 1;
    if (t < 0 || size_t(t) >= Tracks.size() || index < 0 || size_t(index) >= Tracks[size_t(t)].Commands.size())
      return;
    PendingStep.Event = Tracks[size_t(t)].Commands[size_t(index)];
    PendingStep.Track = t;
    PendingStep.Index = index;
    PendingStep.Pending = true;
  };
  if (PlayThreadId != 0) {
    setPending();
    return;
  }
  if (Tracks.empty() || PlayMode == XMI_RECORD) return;
  // Set before the thread starts, so that its first look already finds the event.
  setPending();
  if (!OpenOutput()) return;
  StartPlayback(XMI_STEP);
}

void TXMICore::bStopClick() {
  // The id has to be cleared before the wake-up: the thread tests it on waking and would otherwise
  // go back to sleep, leaving the reset below waiting.
  PlayThreadId = 0;
  if (player_) {
    player_->Wake();
    player_.reset();  // ends after its current tick
  }
  if (PlayMode == XMI_RECORD) {
    // Input is stopped and closed before the end-of-track event is added, so that it comes last in
    // the take.
    I_MidiInStop(MidiIn);
    I_MidiInClose(MidiIn);
    MidiIn = nullptr;
    I_MidiOutClose(MidiOut);
    MidiOut = nullptr;
    Command eot;
    eot.Status = 0xFF;
    eot.Data1 = 0x2F;
    {
      std::lock_guard lk(songlock);
      recorded.push_back(eot);
    }
    PostMessage(WM_XMI_TRACKCHANGED, RecordTrack);
    // XMI_RECORD blocks play, step and a new recording, so the mode has to be left here.
    PlayMode = XMI_PLAY;
    WMPlayState(2);
  }
  // Handles the message just posted, so the rest of the take is in its track when this returns.
  PumpMessages();
}

void XMI_MidiInProc(TMidiIn*, int message, void* instance, uintptr_t param1, uintptr_t) {
  auto* core = static_cast<TXMICore*>(instance);
  if (message != MIM_DATA && message != MIM_LONGDATA) return;
  const uint64_t now = I_AudioClock().Now();
  // Clock counts turned into whole ticks: at 5208.33 microseconds per tick, one second gives 192.
  const uint64_t elapsed =
      CountsPerTick > 0 ? uint64_t(std::max<int64_t>(0, Nearest(double(now - RecordStart) / CountsPerTick))) : 0;
  Command ev;
  if (message == MIM_DATA) {
    // The message is packed with the status lowest: 0x403C90 is status 0x90, note 60, velocity 64.
    ev.Status = uint8_t(param1);
    ev.Data1 = uint8_t(param1 >> 8);
    ev.Data2 = uint8_t(param1 >> 16);
  } else {
    const auto* block = reinterpret_cast<const midiinblock_t*>(param1);
    if (!block || block->length < 1) return;
    if (block->length > kMaxRecordedBlock) {
      core->PostMessage(WM_XMI_LOG, 0, "[*] Warning: A System Exclusive message of " +
                                           std::to_string(block->length) + " bytes was not recorded.");
      return;
    }
    ev.Status = 0xF0;
    // The leading status byte is left out because Status already holds it; SendSysEx puts it back
    // on playback.
    ev.Data.assign(block->data + 1, block->data + block->length);
    ev.Length = ev.Data.size();
  }
  bool refresh = false;
  {
    std::lock_guard lk(songlock);
    if (recorded.size() >= kMaxRecordedEvents) {
      // The flag keeps the warning to one line per take.
      if (!recordfull)
        core->PostMessage(WM_XMI_LOG, 0, "[*] Warning: The take is full; further input is not recorded.");
      recordfull = true;
      return;
    }
    // Stored as the distance from the event before. An event stamped earlier than the last one
    // gets 0, since the unsigned difference would wrap to a huge delay.
    ev.Ticks = elapsed >= LastEventTime ? elapsed - LastEventTime : 0;
    LastEventTime = std::max(LastEventTime, elapsed);
    recorded.push_back(std::move(ev));
    const uint64_t ms = now / 1000;
    // A refresh is asked for at most once per RecordRefreshMs, so dense input does not flood the
    // window with redraws.
    if (ms - LastRefresh >= uint64_t(std::max(0, RecordRefreshMs))) {
      LastRefresh = ms;
      refresh = true;
    }
  }
  // Sent after songlock is released, so a slow output does not hold up the other threads. SysEx
  // blocks are not echoed.
  if (message == MIM_DATA && EchoInput && MidiOut) I_MidiOutShortMsg(MidiOut, uint32_t(param1));
  if (refresh) core->PostMessage(WM_XMI_TRACKCHANGED, RecordTrack);
}

void TXMICore::bRecordClick() {
  if (Tracks.empty() || PlayThreadId != 0 || PlayMode == XMI_RECORD) return;
  // The output is needed for the echo of the input. The failure paths below must close whatever
  // has been opened so far.
  if (!OpenOutput()) return;
  TMidiIn* in = nullptr;
  const int r = I_MidiInOpen(&in, MidiInDevice, XMI_MidiInProc, this);
  if (r != MMSYSERR_NOERROR) {
    ShowMidiError(r);
    I_MidiOutClose(MidiOut);
    MidiOut = nullptr;
    return;
  }
  MidiIn = in;
  RecordTrack = TrkCh.ItemIndex >= 0 && size_t(TrkCh.ItemIndex) < Tracks.size() ? TrkCh.ItemIndex : 0;
  uint16_t division = 0;
  if (!XMI_GetPropWord("Division", division) || division == 0) {
    ShowMessage("Division is not defined.", "Error", TXMIMessage::error);
    I_MidiInClose(MidiIn);
    MidiIn = nullptr;
    I_MidiOutClose(MidiOut);
    MidiOut = nullptr;
    return;
  }
  std::vector<Command>& ev = Tracks[size_t(RecordTrack)].Commands;
  // The take runs at the last tempo set in the track; for an empty track the index is -1 and
  // InitTempo applies.
  const uint32_t tempo = XMI_TempoAt(RecordTrack, int32_t(ev.size()) - 1);
  {
    std::lock_guard lk(songlock);
    // Clock counts (microseconds) per tick.
    CountsPerTick = double(tempo) / division;
    RecordStart = I_AudioClock().Now();
    LastEventTime = 0;
    LastRefresh = 0;
    recorded.clear();
    recordfull = false;
  }
  if (!ev.empty()) {
    // An end-of-track event has to stay last, so the old one is removed before new events are
    // appended; bStopClick adds a new one.
    if (ev.back().Status == 0xFF && ev.back().Data1 == 0x2F) ev.pop_back();
    Command marker;
    marker.Status = 0xFF;
    marker.Data1 = 0x06;
    marker.Text = "Record take";
    marker.Length = 11;
    ev.push_back(marker);
  }
  PostMessage(WM_XMI_TRACKCHANGED, RecordTrack);
  PlayMode = XMI_RECORD;
  WMPlayState(3);
  // Input starts last, when the clock base, the empty buffer and the mode are in place for the
  // first callback.
  I_MidiInStart(MidiIn);
}
