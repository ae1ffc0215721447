/*
 * Keeps a list of MIDI output devices and plays to them, either at once or from timed buffers. An
 * open copies the list, has the chosen entry's factory make a back end and wraps it in a handle
 * that the free functions check and forward to. For a stream, callers queue prepared headers under
 * the handle's lock. Its scheduler thread plays their events by the audio clock and puts finished
 * headers on a second queue, from which it calls the callback with the lock released. A stream
 * closes only once its buffer queue is empty.
 */
#include "platform/i_midi.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

#include "platform/i_audioclock.h"

std::string midi_soundfont = MIDI_DEFAULT_SOUNDFONT;

// The synthesizer back end (i_midisynth.cpp).
bool I_MidiSynthAvailable();
midioutcaps_t I_MidiSynthCaps();
std::unique_ptr<TMidiDevice> I_MidiSynthCreate(int& error);

namespace {

struct deviceentry_t {
  int id;
  midioutcaps_t caps;
  mididevicefactory_t factory;
};

// Guards both lists and the id counter.
std::mutex devicelock;
std::vector<deviceentry_t> firstdevices;  // listed before the synthesizer
std::vector<deviceentry_t> lastdevices;   // listed after it
// Starts at 1 because the synthesizer's entry carries id 0, so I_MidiRemoveDevice never matches an
// added device with it.
int nextdeviceid = 1;

// The devices as the caller numbers them: the added-first ones, the
// synthesizer when its soundfont exists, the added-last ones.
std::vector<deviceentry_t> DeviceList() {
  std::lock_guard lk(devicelock);
  // Works on a copy, so callers can index the result and run a factory without holding devicelock
  // while other threads add or remove devices.
  std::vector<deviceentry_t> list = firstdevices;
  if (I_MidiSynthAvailable())
    list.push_back({0, I_MidiSynthCaps(), [](int& e) { return I_MidiSynthCreate(e); }});
  list.insert(list.end(), lastdevices.begin(), lastdevices.end());
  return list;
}

uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Byte count of a short message, taken from its status byte alone; 0 means the byte is no status.
// Program change (0xC0) and channel pressure (0xD0) are the channel messages with one data byte:
// 0xD5 & 0xE0 is 0xC0, giving 2, while 0x95 gives 3.
int ShortMsgLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
  switch (status) {
    case 0xF1: case 0xF3: return 2;
    case 0xF2: return 3;
    default: return 1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

class TMidiOut : public TClockListener {
 public:
  TMidiOut(std::unique_ptr<TMidiDevice> device, bool stream, midicallback_t cb, void* instance)
      : device_(std::move(device)), stream_(stream), callback_(cb), instance_(instance),
        clock_(I_AudioClock()) {}

  ~TMidiOut() override = default;

  // Separate from the constructor because callbacks and the scheduler use the finished object. A
  // stream's MOM_OPEN is queued before the thread exists, so it is the first message delivered.
  void Start() {
    if (!stream_) {
      if (callback_) callback_(this, MOM_OPEN, instance_, 0, 0);
      return;
    }
    clock_.Attach(this);
    {
      std::lock_guard lk(lock_);
      pending_.push_back({MOM_OPEN, nullptr});
    }
    thread_ = std::thread([this] { Run(); });
  }

  int Close() {
    // The scheduler thread cannot join itself, so a close from within a stream callback is
    // refused.
    if (stream_ && std::this_thread::get_id() == thread_.get_id()) return MMSYSERR_ERROR;
    {
      std::lock_guard lk(lock_);
      if (!queue_.empty()) return MIDIERR_STILLPLAYING;
      // From here Out refuses new buffers. The scheduler still delivers what is pending before it
      // ends, so each MOM_DONE comes before MOM_CLOSE.
      quit_ = true;
    }
    if (stream_) {
      wake_.notify_all();
      thread_.join();
      clock_.Detach(this);
    }
    // Runs on the closing thread for streams too, as their scheduler has ended by now.
    if (callback_) callback_(this, MOM_CLOSE, instance_, 0, 0);
    return MMSYSERR_NOERROR;
  }

  void ClockMoved() override {
    std::lock_guard lk(lock_);
    // Clearing idle_ keeps Sync waiting until the scheduler has looked at the new time; otherwise
    // it could return on a state worked out before the clock moved.
    idle_ = false;
    wake_.notify_all();
  }

  void Send(uint32_t msg, uint64_t time) {
    int n = ShortMsgLength(uint8_t(msg));
    if (n == 0) return;  // no status byte: nothing to send
    // Drops bytes the message does not use, so back ends see them as zero: 0x7F40C5 has a two-byte
    // status and goes out as 0x40C5.
    device_->ShortMsg(msg & (n == 1 ? 0xFFu : n == 2 ? 0xFFFFu : 0xFFFFFFu), time);
  }

  int ShortMsg(uint32_t msg) {
    Send(msg, clock_.Now());
    return MMSYSERR_NOERROR;
  }

  // Sends the whole bufferlength, not bytesrecorded, at the present clock time. It bypasses the
  // stream queue and raises no MOM_DONE; the caller learns of completion from the flag.
  int LongMsg(midihdr_t* hdr) {
    if (!hdr || !hdr->data) return MMSYSERR_INVALPARAM;
    if (!(hdr->flags.load() & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
    if (hdr->bufferlength > 0) device_->LongMsg(hdr->data, hdr->bufferlength, clock_.Now());
    hdr->flags.fetch_or(MHDR_DONE);
    return MMSYSERR_NOERROR;
  }

  void AllNotesOff() {
    uint64_t now = clock_.Now();
    for (uint32_t ch = 0; ch < 16; ch++) {
      device_->ShortMsg(0xB0 | ch | 64u << 8, now);   // sustain off
      device_->ShortMsg(0xB0 | ch | 123u << 8, now);  // all notes off
    }
  }

  // On a stream this empties the queue but leaves the position and the playing state alone, unlike
  // Stop.
  int Reset() {
    if (stream_) {
      std::lock_guard lk(lock_);
      ReturnAllLocked();
    }
    AllNotesOff();
    return MMSYSERR_NOERROR;
  }

  int Prepare(midihdr_t* hdr) {
    if (!hdr || !hdr->data || hdr->bufferlength == 0) return MMSYSERR_INVALPARAM;
    hdr->flags.fetch_or(MHDR_PREPARED);
    return MMSYSERR_NOERROR;
  }

  int Unprepare(midihdr_t* hdr) {
    if (!hdr) return MMSYSERR_INVALPARAM;
    if (hdr->flags.load() & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    hdr->flags.fetch_and(~MHDR_PREPARED);
    return MMSYSERR_NOERROR;
  }

  int SetVolume(uint32_t v) {
    volume_.store(v);
    device_->SetVolume(v);
    return MMSYSERR_NOERROR;
  }
  uint32_t Volume() const { return volume_.load(); }

  // --- stream -------------------------------------------------------------

  bool IsStream() const { return stream_; }

  // Queues the caller's header itself, not a copy: header and data must stay valid and unchanged
  // until MHDR_DONE is set. A header already in the queue is refused, so none is queued twice.
  int Out(midihdr_t* hdr) {
    if (!hdr || !hdr->data) return MMSYSERR_INVALPARAM;
    uint32_t f = hdr->flags.load();
    if (!(f & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
    if (f & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    if (hdr->bytesrecorded > hdr->bufferlength) return MMSYSERR_INVALPARAM;
    std::lock_guard lk(lock_);
    if (quit_) return MMSYSERR_INVALHANDLE;
    hdr->flags.store((f & ~MHDR_DONE) | MHDR_INQUEUE | MHDR_ISSTRM);
    queue_.push_back(hdr);
    idle_ = false;
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  int Restart() {
    std::lock_guard lk(lock_);
    if (!playing_) {
      playing_ = true;
      // Shifts the origin so that stream time goes on where it was held: paused at 2000000 and
      // restarted at clock time 10000000, base_ becomes 8000000. A restart while playing leaves it
      // as it is.
      base_ = clock_.Now() - pausedat_;
    }
    idle_ = false;
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  int Pause() {
    std::lock_guard lk(lock_);
    if (playing_) {
      pausedat_ = clock_.Now() - base_;
      playing_ = false;
    }
    idle_ = false;
    wake_.notify_all();
    return MMSYSERR_NOERROR;
  }

  // The MOM_DONE callbacks for the returned buffers are only queued here; the scheduler delivers
  // them, possibly after this call has returned.
  int Stop() {
    {
      std::lock_guard lk(lock_);
      ReturnAllLocked();
      playing_ = false;
      pausedat_ = 0;
      ticks_ = 0;
      evtime_ = 0;
    }
    AllNotesOff();
    return MMSYSERR_NOERROR;
  }

  int Property(uint32_t* value, uint32_t flags) {
    if (!value) return MMSYSERR_INVALPARAM;
    bool set = flags & MIDIPROP_SET, get = flags & MIDIPROP_GET;
    // Exactly one of set and get must be given; both or neither is an error.
    if (set == get) return MMSYSERR_INVALFLAG;
    uint32_t which = flags & ~(MIDIPROP_SET | MIDIPROP_GET);
    std::lock_guard lk(lock_);
    if (which == MIDIPROP_TIMEDIV) {
      if (get) {
        *value = timediv_;
        return MMSYSERR_NOERROR;
      }
      // Only ticks per quarter note (the high bit clear) are kept.
      if (*value == 0 || *value > 0x7FFF) return MMSYSERR_INVALPARAM;
      // The events played so far keep their times.
      evtime_ = evtime_ / timediv_ * *value;
      // evtime_ holds microseconds times the division, so it was rescaled along with it: 12000000
      // at 24 becomes 24000000 at 48, still 500000 microseconds.
      timediv_ = *value;
      return MMSYSERR_NOERROR;
    }
    if (which == MIDIPROP_TEMPO) {
      if (get) {
        *value = tempo_;
        return MMSYSERR_NOERROR;
      }
      if (*value == 0) return MMSYSERR_INVALPARAM;
      tempo_ = *value;
      idle_ = false;
      // The scheduler may be asleep until a due time computed with the old tempo; waking it makes
      // Step compute that time again.
      wake_.notify_all();
      return MMSYSERR_NOERROR;
    }
    return MMSYSERR_INVALFLAG;
  }

  int Position(uint64_t* ticks, uint64_t* micros) {
    std::lock_guard lk(lock_);
    uint64_t now = playing_ ? clock_.Now() - base_ : pausedat_;
    // Ticks go on from the last event played at the current tempo.
    uint64_t evus = evtime_ / timediv_;
    uint64_t t = ticks_;
    // With 250000 microseconds since the last event, division 24 and tempo 500000, this adds
    // 250000 * 24 / 500000 = 12 ticks.
    if (now > evus) t += (now - evus) * timediv_ / tempo_;
    if (ticks) *ticks = t;
    if (micros) *micros = now;
    return MMSYSERR_NOERROR;
  }

  int Sync() {
    // A callback that waited here would wait for its own end, since incallback_ stays set until it
    // returns.
    if (std::this_thread::get_id() == thread_.get_id()) return MMSYSERR_ERROR;
    std::unique_lock lk(lock_);
    idlecv_.wait(lk, [this] {
      // Idle alone is not enough: the event the scheduler sleeps for must also lie in the future.
      // With nothing to play waitdue_ is UINT64_MAX, which passes.
      return quit_ || (idle_ && pending_.empty() && !incallback_ && waitdue_ > clock_.Now());
    });
    return MMSYSERR_NOERROR;
  }

 private:
  struct pendingcb_t {
    int message;
    midihdr_t* hdr;
  };

  // Every queued buffer comes back done, in order.
  void ReturnAllLocked() {
    // The caller holds lock_. The callbacks are left to the scheduler, so none runs inside the
    // call that empties the queue.
    for (midihdr_t* h : queue_) {
      h->flags.store((h->flags.load() & ~MHDR_INQUEUE) | MHDR_DONE);
      pending_.push_back({MOM_DONE, h});
    }
    queue_.clear();
    offset_ = 0;
    idle_ = false;
    wake_.notify_all();
  }

  void Deliver(std::unique_lock<std::mutex>& lk) {
    pendingcb_t cb = pending_.front();
    pending_.pop_front();
    if (!callback_) return;
    // The lock is released during the callback so that it can call Out and other functions that
    // take it. The flag tells Sync that a delivery is still under way.
    incallback_ = true;
    lk.unlock();
    callback_(this, cb.message, instance_, reinterpret_cast<uintptr_t>(cb.hdr), 0);
    lk.lock();
    incallback_ = false;
  }

  // One step of the current buffer: plays its next event when it is due.
  // Returns the clock time to wait for when the next event is not due yet,
  // 0 when something was done.
  uint64_t Step() {
    // Called with lock_ held and the queue not empty. The lock stays held during the back end
    // calls below, so a back end must not call stream functions that take it.
    midihdr_t* h = queue_.front();
    const uint32_t end = std::min(h->bytesrecorded, h->bufferlength);
    uint32_t at = offset_;
    if (at + 12 > end) {
      // The buffer is through (a partial record at its end is ignored).
      queue_.pop_front();
      offset_ = 0;
      h->flags.store((h->flags.load() & ~MHDR_INQUEUE) | MHDR_DONE);
      pending_.push_back({MOM_DONE, h});
      return 0;
    }
    const uint8_t* p = h->data + at;
    uint32_t delta = Read32(p);
    uint32_t event = Read32(p + 8);
    uint32_t size = 12;
    uint32_t longlen = 0;
    if (event & MEVT_F_LONG) {
      longlen = event & 0xFFFFFF;
      // Long data is padded to a multiple of four: 5 bytes take 8, making the record 20 bytes
      // long.
      size = 12 + ((longlen + 3) & ~3u);
      if (uint64_t(at) + 12 + longlen > end) {
        offset_ = end;  // a long event that runs past the data ends the buffer
        return 0;
      }
    }
    // Times add up as microseconds times division, so rounding does not pile up. At division 24
    // and tempo 500000 one tick is 20833.33 microseconds, yet three ticks give 1500000 / 24 =
    // 62500 exactly. Nothing is stored until the event is due, so a pause or tempo change before
    // then simply leads to a new calculation.
    uint64_t evtime = evtime_ + uint64_t(delta) * tempo_;
    uint64_t due = base_ + evtime / timediv_;
    if (clock_.Now() < due) return due;

    evtime_ = evtime;
    ticks_ += delta;
    // The padding of a last long event may be absent from the data, hence the limit.
    offset_ = std::min<uint64_t>(uint64_t(at) + size, end);
    // Masks out the callback bit: 0xC0, a long message with a callback, becomes 0x80.
    uint8_t type = uint8_t(event >> 24) & 0xBF;
    switch (type) {
      case MEVT_SHORTMSG:
        Send(event & 0xFFFFFF, due);
        break;
      case MEVT_TEMPO:
        // A zero tempo is ignored, since Position divides by tempo_.
        if (event & 0xFFFFFF) tempo_ = event & 0xFFFFFF;
        break;
      case MEVT_LONGMSG:
        if (longlen) device_->LongMsg(p + 12, longlen, due);
        break;
      default:  // no-ops, comments, versions and unknown kinds
        break;
    }
    if (event & MEVT_F_CALLBACK) {
      // Run delivers this callback before it takes another step, so a later event of the same
      // buffer cannot overwrite the offset first.
      h->offset = at;
      pending_.push_back({MOM_POSITIONCB, h});
    }
    return 0;
  }

  // Pending callbacks come first, then the quit check, then one event at a time. A zero from Step
  // can only mean progress, because a due time it returns is later than the present and so above
  // zero.
  void Run() {
    std::unique_lock lk(lock_);
    for (;;) {
      if (!pending_.empty()) {
        Deliver(lk);
        continue;
      }
      if (quit_) break;
      uint64_t waitfor = UINT64_MAX;
      if (playing_ && !queue_.empty()) {
        waitfor = Step();
        if (waitfor == 0) continue;
      }
      idle_ = true;
      waitdue_ = waitfor;
      idlecv_.notify_all();
      clock_.WaitUntil(wake_, lk, waitfor);
      idle_ = false;
    }
    idle_ = true;
    idlecv_.notify_all();
  }

  std::unique_ptr<TMidiDevice> device_;
  const bool stream_;
  midicallback_t callback_;
  void* instance_;
  TAudioClock& clock_;
  std::atomic<uint32_t> volume_{0xFFFFFFFF};

  std::mutex lock_;
  std::condition_variable wake_;    // the scheduler sleeps here
  std::condition_variable idlecv_;  // Sync waits here
  std::thread thread_;
  // Headers belong to the callers; the handle never frees them.
  std::deque<midihdr_t*> queue_;
  std::deque<pendingcb_t> pending_;
  uint32_t offset_ = 0;  // next event in queue_.front()
  bool playing_ = false;
  bool quit_ = false;
  bool idle_ = false;
  bool incallback_ = false;
  uint64_t waitdue_ = 0;
  uint64_t base_ = 0;      // clock time of stream time 0 while playing
  uint64_t pausedat_ = 0;  // stream time while not playing
  uint64_t ticks_ = 0;     // tick position of the last event played
  uint64_t evtime_ = 0;    // its stream time in microseconds × time division
  uint32_t timediv_ = 24;
  uint32_t tempo_ = 500000;
};

// ---------------------------------------------------------------------------

int I_MidiAddDevice(const midioutcaps_t& caps, mididevicefactory_t factory, bool first) {
  std::lock_guard lk(devicelock);
  int id = nextdeviceid++;
  (first ? firstdevices : lastdevices).push_back({id, caps, std::move(factory)});
  // Moves the new entry to the front, so the device most recently added as first becomes device 0
  // and thus the mapper's.
  if (first) std::rotate(firstdevices.begin(), firstdevices.end() - 1, firstdevices.end());
  return id;
}

void I_MidiRemoveDevice(int id) {
  std::lock_guard lk(devicelock);
  for (auto* list : {&firstdevices, &lastdevices})
    list->erase(std::remove_if(list->begin(), list->end(),
                               [id](const deviceentry_t& d) { return d.id == id; }),
                list->end());
}

int I_MidiOutGetNumDevs() { return int(DeviceList().size()); }

int I_MidiOutGetDevCaps(int device, midioutcaps_t* caps) {
  if (!caps) return MMSYSERR_INVALPARAM;
  auto list = DeviceList();
  if (device == MIDI_MAPPER) {
    // The mapper always answers; without a device it can do nothing, which
    // its capabilities say (no stream support).
    if (list.empty()) {
      *caps = midioutcaps_t{};
      caps->name = "MIDI mapper";
      caps->support = 0;
      return MMSYSERR_NOERROR;
    }
    device = 0;
  }
  if (device < 0 || device >= int(list.size())) return MMSYSERR_BADDEVICEID;
  *caps = list[size_t(device)].caps;
  return MMSYSERR_NOERROR;
}

std::string I_MidiOutGetErrorText(int code) {
  switch (code) {
    case MMSYSERR_NOERROR: return "No error.";
    case MMSYSERR_ERROR: return "Unspecified error.";
    case MMSYSERR_BADDEVICEID: return "Device ID out of range.";
    case MMSYSERR_NOTENABLED: return "Driver is not enabled.";
    case MMSYSERR_ALLOCATED: return "Device is already allocated.";
    case MMSYSERR_INVALHANDLE: return "Invalid device handle.";
    case MMSYSERR_NODRIVER: return "Device driver not found.";
    case MMSYSERR_NOMEM: return "Out of memory.";
    case MMSYSERR_NOTSUPPORTED: return "Unsupported function.";
    case MMSYSERR_BADERRNUM: return "Error value out of range.";
    case MMSYSERR_INVALFLAG: return "Invalid flag passed.";
    case MMSYSERR_INVALPARAM: return "Invalid parameter passed.";
    case MIDIERR_UNPREPARED: return "Header not prepared.";
    case MIDIERR_STILLPLAYING: return "Buffers are still queued.";
    default: return "Unknown error.";
  }
}

namespace {

int OpenDevice(TMidiOut** out, int device, midicallback_t cb, void* instance, bool stream) {
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  auto list = DeviceList();
  if (device == MIDI_MAPPER) device = 0;
  if (list.empty()) return MMSYSERR_NODRIVER;
  if (device < 0 || device >= int(list.size())) return MMSYSERR_BADDEVICEID;
  int error = MMSYSERR_NOERROR;
  std::unique_ptr<TMidiDevice> dev = list[size_t(device)].factory(error);
  // A factory that fails without setting a code still yields an error.
  if (!dev) return error ? error : MMSYSERR_ERROR;
  auto* h = new TMidiOut(std::move(dev), stream, cb, instance);
  // MOM_OPEN may arrive before the caller's pointer is filled in, so the callback should use the
  // handle it is passed.
  h->Start();
  *out = h;
  return MMSYSERR_NOERROR;
}

}  // namespace

int I_MidiOutOpen(TMidiOut** out, int device, midicallback_t callback, void* instance) {
  return OpenDevice(out, device, callback, instance, false);
}

int I_MidiStreamOpen(TMidiOut** out, int device, midicallback_t callback, void* instance) {
  return OpenDevice(out, device, callback, instance, true);
}

int I_MidiOutClose(TMidiOut* h) {
  if (!h) return MMSYSERR_INVALHANDLE;
  int r = h->Close();
  // After a refused close the handle stays valid and open.
  if (r == MMSYSERR_NOERROR) delete h;
  return r;
}

int I_MidiStreamClose(TMidiOut* h) {
  if (!h || !h->IsStream()) return MMSYSERR_INVALHANDLE;
  return I_MidiOutClose(h);
}

int I_MidiOutShortMsg(TMidiOut* h, uint32_t message) {
  return h ? h->ShortMsg(message) : MMSYSERR_INVALHANDLE;
}
int I_MidiOutLongMsg(TMidiOut* h, midihdr_t* hdr) {
  return h ? h->LongMsg(hdr) : MMSYSERR_INVALHANDLE;
}
int I_MidiOutReset(TMidiOut* h) { return h ? h->Reset() : MMSYSERR_INVALHANDLE; }
int I_MidiOutPrepareHeader(TMidiOut* h, midihdr_t* hdr) {
  return h ? h->Prepare(hdr) : MMSYSERR_INVALHANDLE;
}
int I_MidiOutUnprepareHeader(TMidiOut* h, midihdr_t* hdr) {
  return h ? h->Unprepare(hdr) : MMSYSERR_INVALHANDLE;
}
int I_MidiOutSetVolume(TMidiOut* h, uint32_t leftright) {
  return h ? h->SetVolume(leftright) : MMSYSERR_INVALHANDLE;
}
int I_MidiOutGetVolume(TMidiOut* h, uint32_t* leftright) {
  if (!h) return MMSYSERR_INVALHANDLE;
  if (!leftright) return MMSYSERR_INVALPARAM;
  *leftright = h->Volume();
  return MMSYSERR_NOERROR;
}

// Expands to a whole return statement; null handles and plain outputs get MMSYSERR_INVALHANDLE.
#define STREAM_CALL(call) \
  return (h && h->IsStream()) ? h->call : MMSYSERR_INVALHANDLE

int I_MidiStreamOut(TMidiOut* h, midihdr_t* hdr) { STREAM_CALL(Out(hdr)); }
int I_MidiStreamRestart(TMidiOut* h) { STREAM_CALL(Restart()); }
int I_MidiStreamPause(TMidiOut* h) { STREAM_CALL(Pause()); }
int I_MidiStreamStop(TMidiOut* h) { STREAM_CALL(Stop()); }
int I_MidiStreamProperty(TMidiOut* h, uint32_t* value, uint32_t flags) {
  STREAM_CALL(Property(value, flags));
}
int I_MidiStreamPosition(TMidiOut* h, uint64_t* ticks, uint64_t* micros) {
  STREAM_CALL(Position(ticks, micros));
}
int I_MidiStreamSync(TMidiOut* h) { STREAM_CALL(Sync()); }

// ---------------------------------------------------------------------------
// Recorder

namespace {

class TRecorderDevice : public TMidiDevice {
 public:
  explicit TRecorderDevice(TMidiRecorder* r) : rec_(r) {}
  void ShortMsg(uint32_t message, uint64_t time) override {
    uint8_t b[3] = {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)};
    // Keeps just the bytes the status calls for, so a program change is recorded as two bytes.
    rec_->Record(time, b, size_t(ShortMsgLength(b[0])));
  }
  void LongMsg(const uint8_t* data, size_t length, uint64_t time) override {
    rec_->Record(time, data, length);
  }
  void SetVolume(uint32_t v) override { rec_->SetVolume(v); }

 private:
  TMidiRecorder* rec_;
};

}  // namespace

std::vector<midirecord_t> TMidiRecorder::Events() const {
  std::lock_guard lk(lock_);
  return events_;
}

void TMidiRecorder::Clear() {
  std::lock_guard lk(lock_);
  events_.clear();
}

uint32_t TMidiRecorder::Volume() const {
  std::lock_guard lk(lock_);
  return volume_;
}

void TMidiRecorder::Record(uint64_t time, const uint8_t* bytes, size_t length) {
  std::lock_guard lk(lock_);
  events_.push_back({time, std::vector<uint8_t>(bytes, bytes + length)});
}

void TMidiRecorder::SetVolume(uint32_t v) {
  std::lock_guard lk(lock_);
  volume_ = v;
}

int TMidiRecorder::Install(bool first, const std::string& name) {
  midioutcaps_t caps;
  caps.name = name;
  caps.technology = MOD_MIDIPORT;
  caps.voices = 0;
  caps.notes = 0;
  caps.support = MIDICAPS_STREAM | MIDICAPS_VOLUME | MIDICAPS_LRVOLUME;
  // The factory holds a bare pointer to this recorder, which must outlive both the device entry
  // and every handle opened from it. Removing the device does not close such handles.
  return I_MidiAddDevice(
      caps, [this](int&) { return std::make_unique<TRecorderDevice>(this); }, first);
}
