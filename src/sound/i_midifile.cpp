/*
 * Plays a standard MIDI file through a streaming MIDI device. Parse checks the header and locates
 * the tracks, ConvertLocked merges them in tick order into one of two buffers of 12-byte stream
 * events, and BufferDone refills a buffer when the device hands it back. The device calls in from
 * its own thread, so lock_ guards the playing state, while messages and a stop at the song's end
 * are left for Service to carry out. The routines at the end keep a single player together with
 * the bytes it reads in place.
 */
#include "sound/i_midifile.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "Base/d_pelkor_text.h"
#include "Base/i_io.h"
#include "platform/i_audio.h"
#include "sound/i_music.h"

namespace {

constexpr uint32_t TRACK_ENDED = 1;
constexpr uint32_t CONVERTF_RESET = 1;
// DONE: the tracks have all ended. STUCK: the data could not be read on, and no further conversion
// is tried. PENDING: an event that found no room waits in pending_.
constexpr uint32_t STATUS_DONE = 1, STATUS_STUCK = 2, STATUS_PENDING = 4;

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Low byte first, the layout of stream events: 0x00403C90 is stored as 90 3C 40 00, which lets
// PositionCallback read the status from the word's first byte.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

TMidi::TMidi() {
  // Divides the tempo in stream events, so it must not be 0. At 200 a tempo of 500000 is sent as
  // 250000, twice the speed.
  tempopercentage_ = 100;
  mastervolume_ = 100;
  device_ = I_GetMidiDevice();
}

TMidi::~TMidi() {
  Stop(false);
  Service();
}

// Only queues the text, because callers may hold lock_ or run on the device's thread. The queue
// has its own lock for the same reason.
void TMidi::DebugLog(const std::string& text) {
  if (!devparm) return;
  std::lock_guard lk(messagelock_);
  messages_.emplace_back(false, text);
}

void TMidi::Warn(const std::string& text) {
  std::lock_guard lk(messagelock_);
  messages_.emplace_back(true, text);
}

void TMidi::ReportError(int32_t code) { DebugLog("Midi error: " + I_MidiOutGetErrorText(code) + "\r\n"); }

void TMidi::ReportTrackError(const TrackState_t& track, const std::string& message) {
  DebugLog(FormatText("Track buffer offset %d", int32_t(track.position - track.start)));
  DebugLog(FormatText("Track total length %d", int32_t(track.length)));
  DebugLog(message);
}

// Shows the queued messages after releasing their lock, so logging cannot hold up the device's
// thread. A song that ended by itself is stopped here because the callback cannot close the stream
// it is running on.
void TMidi::Service() {
  std::vector<std::pair<bool, std::string>> out;
  {
    std::lock_guard lk(messagelock_);
    out.swap(messages_);
  }
  for (const auto& [warning, text] : out) {
    if (warning)
      I_Warning(text);
    else
      I_DebugLogText(text);
  }
  bool stop;
  {
    std::lock_guard lk(lock_);
    stop = selfstop_;
    selfstop_ = false;
  }
  if (stop) Stop(true);
}

void TMidi::DiscardMessages() {
  std::lock_guard lk(messagelock_);
  messages_.clear();
}

int32_t TMidi::CallbackState() {
  std::lock_guard lk(lock_);
  return callbackstate_;
}

TMidiOut* TMidi::Stream() {
  std::lock_guard lk(lock_);
  return stream_;
}

uint32_t TMidi::BufferTickLength() {
  std::lock_guard lk(lock_);
  return buffertickLength_;
}

int32_t TMidi::QueuedBuffers() {
  std::lock_guard lk(lock_);
  return 2 - emptybuffers_;
}

int32_t TMidi::ChannelVolume(int32_t channel) {
  std::lock_guard lk(lock_);
  return channel >= 0 && channel < 16 ? volumes_[channel] : 0;
}

// Parse keeps start + length within the data, so the track's end also bounds the read from data_.
bool TMidi::GetTrackByte(TrackState_t& t, uint8_t& b) {
  if (t.position >= t.start + t.length) return false;
  b = data_[t.position++];
  return true;
}

// Seven bits a byte, high bits first, with the top bit set on all but the last: 81 48 hex gives 1
// * 128 + 72 = 200. Fails if the track ends inside the number.
bool TMidi::GetTrackVDWord(TrackState_t& t, uint32_t& value) {
  if (t.flags & TRACK_ENDED) return false;
  value = 0;
  uint8_t b;
  do {
    if (!GetTrackByte(t, b)) return false;
    value = value << 7 | (b & 0x7F);
  } while (b & 0x80);
  return true;
}

// Reads the event at the track's position, whose tick is already in nexttick, and then the delay
// to the one after it. ConvertLocked can thus compare tracks by nexttick without reading ahead.
bool TMidi::GetTrackEvent(TrackState_t& t, TrackEvent_t& e) {
  e = TrackEvent_t();
  if (t.flags & TRACK_ENDED) return false;
  uint8_t b;
  if (!GetTrackByte(t, b)) return false;
  auto block = [&](const char* lengthmessage, const char* datamessage) {
    uint32_t length;
    if (!GetTrackVDWord(t, length)) {
      ReportTrackError(t, lengthmessage);
      return false;
    }
    // The bytes must be there: a length past the track's end is damage.
    if (uint64_t(t.position) + length > uint64_t(t.start) + t.length) {
      ReportTrackError(t, datamessage);
      return false;
    }
    e.length = length;
    e.parameters.assign(data_ + t.position, data_ + t.position + length);
    t.position += length;
    return true;
  };
  // A data byte in place of a status repeats the last channel status: after 90 3C 40, the bytes 3C
  // 00 are another note-on. The byte just read is then data1.
  if (b < 0x80) {
    if (t.runningstatus == 0) {
      ReportTrackError(t, "Reference to missing running status.");
      return false;
    }
    e.status = t.runningstatus;
    e.data1 = b;
    e.length = 2;
    // Program change (C0) and channel pressure (D0) have one data byte, the other channel messages
    // two.
    if ((e.status & 0xF0) != 0xC0 && (e.status & 0xF0) != 0xD0) {
      if (!GetTrackByte(t, e.data2)) return false;
      e.length = 3;
    }
  } else if (b < 0xF0) {
    e.status = b;
    t.runningstatus = b;
    if (!GetTrackByte(t, e.data1)) return false;
    e.length = 2;
    if ((b & 0xF0) != 0xC0 && (b & 0xF0) != 0xD0) {
      if (!GetTrackByte(t, e.data2)) return false;
      e.length = 3;
    }
  } else if (b == 0xF0 || b == 0xF7) {
    e.status = b;
    if (!block("SysEx event truncated (length)", "SysEx event truncated")) return false;
  } else if (b == 0xFF) {
    e.status = b;
    if (!GetTrackByte(t, e.metatype)) return false;
    if (!block("Meta event truncated (length)", "Meta event truncated")) return false;
    // End of track: the flag keeps the code below from looking for another delay, and leaves any
    // bytes after it unread.
    if (e.metatype == 0x2F) t.flags |= TRACK_ENDED;
  } else {
    return false;
  }
  e.tick = t.nexttick;
  if (!(t.flags & TRACK_ENDED)) {
    // A track whose data ends right after an event has simply ended.
    if (t.position >= t.start + t.length) {
      t.flags |= TRACK_ENDED;
      return true;
    }
    uint32_t delta;
    if (!GetTrackVDWord(t, delta)) return false;
    t.nexttick += delta;
  }
  return true;
}

// Reads the first delay at once, so nexttick is valid before the tracks are compared. An empty
// track counts as ended, not as damaged.
bool TMidi::StartTrack(TrackState_t& t) {
  t.position = t.start;
  t.runningstatus = 0;
  t.nexttick = 0;
  t.flags = 0;
  if (t.length == 0) {
    t.flags |= TRACK_ENDED;
    return true;
  }
  return GetTrackVDWord(t, t.nexttick);
}

// Puts the tracks and the event clock back to tick 0. The converter's status is left alone, so
// callers clear it themselves.
bool TMidi::Rewind() {
  if (!data_) return false;
  lasteventtime_ = 0;
  for (TrackState_t& t : tracks_) {
    if (!StartTrack(t)) return false;
  }
  return true;
}

// Keeps the pointer without copying, so the bytes must outlive their use here. The caller holds
// lock_. Any failure drops data_ and the tracks, even when it comes from loading over data already
// held.
bool TMidi::Parse(const uint8_t* data, uint32_t size) {
  const std::string where = name_.empty() ? std::string() : " (" + name_ + ")";
  auto fail = [&](const char* message) {
    Warn(std::string(message) + where + "\r\n");
    data_ = nullptr;
    tracks_.clear();
    return false;
  };
  if (data_) return fail("TMidi.LoadData(): Sound data already created");
  if (!data) return fail("TMidi.LoadData(): Sound data is null");
  if (size == 0) return fail("TMidi.LoadData(): Data size is zero");
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0 || BE32(data + 4) != 6)
    return fail("TMidi.LoadData(): Invalid header");
  format_ = BE16(data + 8);
  trackcount_ = BE16(data + 10);
  timedivision_ = BE16(data + 12);
  data_ = data;
  datasize_ = size;
  tracks_.assign(trackcount_, TrackState_t());
  uint64_t at = 14;
  bool cut = false;
  for (TrackState_t& t : tracks_) {
    if (at + 8 > size || std::memcmp(data + at, "MTrk", 4) != 0) return fail("TMidi.LoadData(): Invalid track header");
    const uint64_t length = BE32(data + at + 4);
    t.start = uint32_t(at + 8);
    // A track longer than the file is cut to what is there: at offset 14 of a 100-byte file, a
    // declared 200 becomes 78. Since `at` moves on by the declared length, only the last track can
    // be cut without failing the load.
    t.length = uint32_t(std::min<uint64_t>(length, size - (at + 8)));
    cut = cut || t.length != length;
    if (!StartTrack(t)) return fail("TMidi.LoadData(): Error in MIDI data");
    at += 8 + length;
  }
  if (cut) Warn("TMidi.LoadData(): The MIDI data is cut short" + where + "\r\n");
  for (int32_t& v : volumes_) v = 100;
  return true;
}

bool TMidi::ParseOnly(const uint8_t* data, uint32_t size) {
  std::lock_guard lk(lock_);
  return Parse(data, size);
}

bool TMidi::LoadData(const uint8_t* data, uint32_t size, const std::string& name) {
  std::lock_guard lk(lock_);
  name_ = name;
  if (!Parse(data, size)) return false;
  if (!StreamBufferSetup()) {
    Warn("TMidi.LoadData(): Can not setup stream buffer" + (name_.empty() ? std::string() : " (" + name_ + ")") +
         "\r\n");
    return false;
  }
  return true;
}

// Appends one event as three words: ticks since the last stored event, a stream number of 0, and
// the event itself. lasteventtime_ moves only when an event is stored, so the next delta also
// covers the time of skipped ones. After CONVERTERR_BUFFERFULL the caller must offer the same
// event again.
int32_t TMidi::AddEventToStreamBuffer(TrackEvent_t& e, ConvertInfo_t& b) {
  uint8_t* p = b.memory.data() + b.startoffset + b.bytesrecorded;
  if (b.bytesrecorded == 0) b.starttick = lasteventtime_;
  // Limits a buffer by time as well as by size. The first event after the limit is passed is still
  // let in and sets timeup; the next one is refused.
  if (lasteventtime_ - b.starttick > buffertickLength_) {
    if (b.timeup) {
      b.timeup = false;
      return CONVERTERR_BUFFERFULL;
    }
    b.timeup = true;
  }
  const uint32_t delta = e.tick - lasteventtime_;
  uint32_t free = b.maxlength - b.bytesrecorded;
  // Play asks for the tempo to be sent again. It goes in front of the event with a delta of 0, and
  // p and free move on so that the event follows it.
  if (inserttempo_) {
    inserttempo_ = false;
    if (free < 12) return CONVERTERR_BUFFERFULL;
    if (currenttempo_ != 0) {
      Put32(p, 0);
      Put32(p + 4, 0);
      Put32(p + 8, uint32_t(MEVT_TEMPO) << 24 | (currenttempo_ * 100 / tempopercentage_));
      p += 12;
      b.bytesrecorded += 12;
      free -= 12;
    }
  }
  if (e.status < 0xF0) {
    if (free < 12) return CONVERTERR_BUFFERFULL;
    // A note-on 90 3C 40 becomes 0x00403C90; the zero top byte marks a short message. Channel
    // volume changes (controller 7) also ask for a callback, which lets PositionCallback record
    // them when they are played.
    uint32_t word = uint32_t(e.status) | uint32_t(e.data1) << 8 | uint32_t(e.data2) << 16;
    if ((e.status & 0xF0) == 0xB0 && e.data1 == 7) word |= MEVT_F_CALLBACK;
    Put32(p, delta);
    Put32(p + 4, 0);
    Put32(p + 8, word);
    b.bytesrecorded += 12;
    lasteventtime_ = e.tick;
    storedthispass_++;
    return CONVERTERR_NOERROR;
  }
  if (e.status == 0xF0 || e.status == 0xF7) {
    DebugLog("TMidi.AddEventToStreamBuffer(): AddEventToStreamBuffer: Ignoring SysEx event.\r\n");
    return CONVERTERR_NOERROR;
  }
  if (e.status != 0xFF) return 1;  // the track reader gives no other events
  if (e.metatype != 0x51) return CONVERTERR_METASKIP;
  if (e.length != 3) {
    Warn("TMidi.AddEventToStreamBuffer(): Invalid parameter data length" +
         (name_.empty() ? std::string() : " (" + name_ + ")") + "\r\n");
    return CONVERTERR_METASKIP;
  }
  const uint32_t tempo = uint32_t(e.parameters[0]) << 16 | uint32_t(e.parameters[1]) << 8 | e.parameters[2];
  // A tempo of 0 has no length of a beat: it is left out.
  if (tempo == 0) return CONVERTERR_METASKIP;
  // Checked before the tempo is changed, so that a refused event leaves currenttempo_ as it was
  // for the retry.
  if (free < 12) return CONVERTERR_BUFFERFULL;
  currenttempo_ = tempo;
  Put32(p, delta);
  Put32(p + 4, 0);
  Put32(p + 8, uint32_t(MEVT_TEMPO) << 24 | (tempo * 100 / tempopercentage_));
  b.bytesrecorded += 12;
  // The ticks in about 60 milliseconds: with 96 ticks a quarter and a tempo of 500000, 5760000 /
  // 500000 gives 11. The largest 16-bit division times 60000 still fits in 32 bits.
  buffertickLength_ = uint32_t(timedivision_) * 1000u * 60u / tempo;
  DebugLog(FormatText("TMidi.AddEventToStreamBuffer(): m_dwBufferTickLength = %d\r\n", int32_t(buffertickLength_)));
  lasteventtime_ = e.tick;
  storedthispass_++;
  return CONVERTERR_NOERROR;
}

int32_t TMidi::ConvertToBuffer(uint32_t flags, ConvertInfo_t& b) {
  std::lock_guard lk(lock_);
  if (b.memory.size() < MIDI_BUFFERBYTES) b.memory.assign(MIDI_BUFFERBYTES, 0);
  return ConvertLocked(flags, b);
}

// Fills b until it is full or the tracks run out; both return CONVERTERR_NOERROR. CONVERTERR_DONE
// comes only on the call after that, so the last part of the song is played first. A looped song
// rewinds at that point instead. The caller holds lock_.
int32_t TMidi::ConvertLocked(uint32_t flags, ConvertInfo_t& b) {
  b.bytesrecorded = 0;
  if (flags & CONVERTF_RESET) {
    converterstatus_ = 0;
    pending_ = TrackEvent_t();
  }
  if (converterstatus_ & STATUS_DONE) {
    // A pass that stored nothing would be repeated for ever.
    if (!looped_ || storedthispass_ == 0) return CONVERTERR_DONE;
    if (!Rewind()) {
      converterstatus_ = STATUS_STUCK;
      return CONVERTERR_STUCK;
    }
    converterstatus_ = 0;
    storedthispass_ = 0;
  }
  if (converterstatus_ & STATUS_STUCK) return CONVERTERR_STUCK;
  auto store = [&](TrackEvent_t& e) -> int32_t {
    // The end of one track is not stored, since the others may go on.
    if (e.status == 0xFF && e.metatype == 0x2F) return CONVERTERR_NOERROR;
    const int32_t r = AddEventToStreamBuffer(e, b);
    if (r == CONVERTERR_NOERROR || r == CONVERTERR_METASKIP) return CONVERTERR_NOERROR;
    if (r == CONVERTERR_BUFFERFULL) {
      // A retried event is pending_ itself and must not be moved onto itself.
      if (&e != &pending_) pending_ = std::move(e);
      converterstatus_ |= STATUS_PENDING;
      return CONVERTERR_BUFFERFULL;
    }
    DebugLog("TMidi.ConvertToBuffer(): Unable to add event to stream buffer.\r\n");
    return 1;
  };
  // The waiting event goes first: its track has already moved past it, and it comes before
  // whatever the tracks hold next. The flag is cleared beforehand because store sets it again if
  // there is still no room.
  if (converterstatus_ & STATUS_PENDING) {
    converterstatus_ &= ~STATUS_PENDING;
    const int32_t r = store(pending_);
    if (r == CONVERTERR_BUFFERFULL) return CONVERTERR_NOERROR;
    if (r) return r;
  }
  for (;;) {
    TrackState_t* next = nullptr;
    for (TrackState_t& t : tracks_) {
      if (t.flags & TRACK_ENDED) continue;
      // The earliest event wins, and on equal ticks the earlier track: with both at 96, track 0
      // goes before track 1, so tempo changes in a first track come before notes on the same tick.
      if (!next || t.nexttick < next->nexttick) next = &t;
    }
    if (!next) {
      converterstatus_ |= STATUS_DONE;
      return CONVERTERR_NOERROR;
    }
    TrackEvent_t e;
    if (!GetTrackEvent(*next, e)) {
      converterstatus_ |= STATUS_STUCK;
      return CONVERTERR_CORRUPT;
    }
    const int32_t r = store(e);
    if (r == CONVERTERR_BUFFERFULL) return CONVERTERR_NOERROR;
    if (r) return r;
  }
}

// The flag is set under the lock before the wake-up, so a wait that starts later still sees it.
void TMidi::SignalReturn() {
  {
    std::lock_guard lk(returnlock_);
    returnsignal_ = true;
  }
  returned_.notify_all();
}

// Uses up the signal, so each one ends at most one wait. False means that the time ran out.
bool TMidi::WaitReturn(int milliseconds) {
  std::unique_lock lk(returnlock_);
  const bool got = returned_.wait_for(lk, std::chrono::milliseconds(milliseconds), [this] { return returnsignal_; });
  returnsignal_ = false;
  return got;
}

// Opens the stream if needed, then converts and queues the first two buffers; the sound starts
// only when Play restarts the stream. The caller holds lock_, which the open message does not
// need, as it only logs.
bool TMidi::StreamBufferSetup() {
  if (!stream_) {
    if (int r = I_MidiStreamOpen(&stream_, device_, MidiProc, this)) {
      stream_ = nullptr;
      ReportError(r);
      return false;
    }
  }
  uint32_t division = timedivision_;
  if (int r = I_MidiStreamProperty(stream_, &division, MIDIPROP_SET | MIDIPROP_TIMEDIV)) {
    ReportError(r);
    return false;
  }
  // Both buffers are back until one is queued: a set-up that fails part way
  // leaves nothing that a stop would wait for.
  emptybuffers_ = 2;
  for (int i = 0; i < 2; i++) {
    ConvertInfo_t& b = buffers_[i];
    b.memory.assign(MIDI_BUFFERBYTES, 0);
    b.header.data = b.memory.data();
    b.header.bufferlength = MIDI_BUFFERBYTES;
    b.startoffset = 0;
    b.maxlength = MIDI_BUFFERBYTES;
    b.starttick = 0;
    b.timeup = false;
    // The first buffer resets the converter and the second carries on from it. If the song fitted
    // in the first, the second call returns CONVERTERR_DONE with nothing recorded.
    const int32_t r = ConvertLocked(i == 0 ? CONVERTF_RESET : 0, b);
    const bool whole = r == CONVERTERR_DONE;
    if (r != CONVERTERR_NOERROR && !whole) {
      DebugLog("TMidi.StreamBufferSetup(): Initial conversion pass failed\r\n");
      return false;
    }
    b.header.bytesrecorded = b.bytesrecorded;
    if (!buffersprepared_) {
      if (int e = I_MidiOutPrepareHeader(stream_, &b.header)) {
        ReportError(e);
        return false;
      }
    }
    if (int e = I_MidiStreamOut(stream_, &b.header)) {
      ReportError(e);
      break;
    }
    // Counted only once the device has taken the buffer, because Stop waits for the queued ones to
    // come back.
    emptybuffers_--;
    if (whole) break;
  }
  buffersprepared_ = true;
  currentbuffer_ = 0;
  return true;
}

// Needs the stream still open and no buffer queued: the headers are released from the device
// before their memory goes. The caller holds lock_.
void TMidi::FreeBuffers() {
  if (buffersprepared_) {
    for (ConvertInfo_t& b : buffers_) {
      if (int r = I_MidiOutUnprepareHeader(stream_, &b.header)) ReportError(r);
    }
    buffersprepared_ = false;
  }
  for (ConvertInfo_t& b : buffers_) {
    b.memory.clear();
    b.memory.shrink_to_fit();
    b.header.data = nullptr;
  }
}

// Runs on the device's thread. While playing it refills and requeues the buffer; when ending or
// stopping it counts buffers back until both are in, then wakes Stop. Only a song that ended by
// itself sets selfstop_.
void TMidi::BufferDone(midihdr_t* header) {
  std::lock_guard lk(lock_);
  if (callbackstate_ == midistate_finished) return;
  emptybuffers_++;
  if (callbackstate_ == midistate_ending || callbackstate_ == midistate_stopping) {
    if (emptybuffers_ >= 2) {
      if (callbackstate_ == midistate_ending) selfstop_ = true;
      callbackstate_ = midistate_finished;
      SignalReturn();
    }
    return;
  }
  if (!playing_ || emptybuffers_ <= 0) return;
  // The buffer that came back is refilled.
  ConvertInfo_t& b = header == &buffers_[1].header ? buffers_[1] : buffers_[0];
  b.startoffset = 0;
  b.maxlength = MIDI_BUFFERBYTES;
  b.starttick = 0;
  b.bytesrecorded = 0;
  b.timeup = false;
  const int32_t r = ConvertLocked(0, b);
  if (r == CONVERTERR_DONE) {
    // The song is out, but the other buffer may still be playing; its return finishes the job. If
    // both are already back, no further call will come, so it is finished here.
    callbackstate_ = midistate_ending;
    if (emptybuffers_ >= 2) {
      callbackstate_ = midistate_finished;
      selfstop_ = true;
      SignalReturn();
    }
    return;
  }
  if (r != CONVERTERR_NOERROR) {
    DebugLog("MidiProc() conversion pass failed!\r\n");
    return;
  }
  b.header.bytesrecorded = b.bytesrecorded;
  if (int e = I_MidiStreamOut(stream_, &b.header)) {
    ReportError(e);
    return;
  }
  currentbuffer_ ^= 1;
  emptybuffers_--;
}

void TMidi::PositionCallback(midihdr_t* header) {
  std::lock_guard lk(lock_);
  // offset points at the 12-byte event that asked for the callback, and its message is the last of
  // the three words.
  if (!header->data || uint64_t(header->offset) + 12 > header->bytesrecorded) return;
  const uint8_t* p = header->data + header->offset + 8;
  const uint8_t status = p[0], data1 = p[1], data2 = p[2];
  // Turns 0 to 127 into a percentage: 64 gives 6400 / 127 = 50.
  if ((status & 0xF0) == 0xB0 && data1 == 7) volumes_[status & 15] = data2 * 100 / 127;
}

void TMidi::MidiProc(TMidiOut*, int message, void* instance, uintptr_t param1, uintptr_t) {
  auto* midi = static_cast<TMidi*>(instance);
  if (!midi) {
    I_AudioPostFatal("MidiProc(): Midi object is null");
    return;
  }
  auto* header = reinterpret_cast<midihdr_t*>(param1);
  switch (message) {
    // param1 is used as a buffer header only for the two messages below; open and close need none.
    case MOM_OPEN:
      midi->DebugLog("Midi device opened\r\n");
      break;
    case MOM_CLOSE:
      midi->DebugLog("Midi device closed\r\n");
      break;
    case MOM_DONE:
    case MOM_POSITIONCB:
      if (!header) {
        I_AudioPostFatal("MidiProc(): Midi header is null");
        return;
      }
      if (message == MOM_DONE)
        midi->BufferDone(header);
      else
        midi->PositionCallback(header);
      break;
    default:
      break;
  }
}

bool TMidi::Play(bool loop) {
  std::unique_lock lk(lock_);
  // A paused song goes on from where it was, and `loop` is not looked at. The lock is released
  // first because Resume, like Stop below, takes it itself.
  if (paused_) {
    lk.unlock();
    Resume();
    return true;
  }
  if (playing_) {
    lk.unlock();
    Stop(true);
    lk.lock();
  }
  if (!stream_) return false;
  callbackstate_ = midistate_running;
  if (!looped_) inserttempo_ = true;
  // lock_ stays held until playing_ and looped_ are set. A buffer returned at once waits in
  // BufferDone till then; without that it would find playing_ false and not be refilled.
  if (int r = I_MidiStreamRestart(stream_)) {
    ReportError(r);
    return false;
  }
  playing_ = true;
  looped_ = loop;
  return true;
}

// playing_ stays true while paused, which is how Play and Resume know that there is a song to
// continue.
bool TMidi::Pause() {
  std::lock_guard lk(lock_);
  if (!paused_ && playing_ && data_ && stream_) {
    I_MidiStreamPause(stream_);
    I_SilenceMidiChannels(stream_);
    paused_ = true;
  }
  return false;
}

bool TMidi::Resume() {
  std::lock_guard lk(lock_);
  if (paused_ && playing_ && data_ && stream_) {
    I_MidiStreamRestart(stream_);
    paused_ = false;
  }
  return false;
}

bool TMidi::IsPlaying() {
  std::lock_guard lk(lock_);
  return playing_;
}

bool TMidi::IsPaused() {
  std::lock_guard lk(lock_);
  return paused_;
}

// Marks the state, stops the device without the lock, waits for the queued buffers, then frees
// them and closes the stream. With `reopen` and data loaded, a fresh stream is set up for another
// Play.
bool TMidi::Stop(bool reopen) {
  TMidiOut* stream;
  {
    std::lock_guard lk(lock_);
    if (!playing_ && callbackstate_ == midistate_finished && !stream_) return true;
    paused_ = playing_ = false;
    if (callbackstate_ != midistate_finished && callbackstate_ != midistate_ending)
      callbackstate_ = midistate_stopping;
    // Nothing queued: nothing to wait for.
    if (emptybuffers_ >= 2 || !stream_) callbackstate_ = midistate_finished;
    // Clears an old signal before the device is stopped, or the wait below could end too early.
    // The locks are taken in the same order as in BufferDone.
    std::lock_guard rl(returnlock_);
    returnsignal_ = false;
    stream = stream_;
  }
  bool ok = true;
  // Called without lock_, since the buffers that these calls send back need it in BufferDone.
  if (stream) {
    if (int r = I_MidiStreamStop(stream)) {
      ReportError(r);
      ok = false;
    }
    if (int r = I_MidiOutReset(stream)) {
      ReportError(r);
      ok = false;
    }
  }
  // Waits two seconds at most; then the state is forced so that the clean-up below goes ahead.
  if (CallbackState() != midistate_finished && !WaitReturn(2000)) {
    DebugLog("TMidi.Stop(): Timed out waiting for MIDI callback\r\n");
    std::lock_guard lk(lock_);
    callbackstate_ = midistate_finished;
  }
  std::unique_lock lk(lock_);
  if (callbackstate_ != midistate_finished) return ok;
  callbackstate_ = midistate_running;
  FreeBuffers();
  // Cleared under the lock before closing, so other calls find no stream while it shuts down.
  stream_ = nullptr;
  lk.unlock();
  // Closing joins the stream's thread, which may be waiting for the lock.
  if (stream) {
    if (int r = I_MidiStreamClose(stream)) {
      I_MidiOutReset(stream);
      // A close that fails is tried once more after a reset.
      if ((r = I_MidiStreamClose(stream)) != 0) ReportError(r);
    }
  }
  lk.lock();
  if (!ok) return false;
  if (reopen && data_) {
    if (!StreamBufferSetup()) return false;
    if (!looped_) {
      Rewind();
      converterstatus_ = 0;
      storedthispass_ = 0;
    }
  }
  return true;
}

void TMidi::SetVolume(int32_t percent) {
  {
    std::lock_guard lk(lock_);
    mastervolume_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  }
  // Outside the lock above, because SetChannelVolume takes it for each channel.
  SetAllChannelVolumes(100);
}

void TMidi::SetAllChannelVolumes(int32_t percent) {
  for (int32_t ch = 0; ch < 16; ch++) SetChannelVolume(ch, percent);
}

// Scales percent by the master volume and sends it as controller 7. At 50 percent and a master of
// 80, channel 3 gets 40, sent as 40 * 127 / 100 = 50 in the message 0x003207B3. Nothing is stored
// or sent unless a song is playing.
void TMidi::SetChannelVolume(int32_t channel, int32_t percent) {
  if (channel < 0 || channel >= 16) I_Error("TMidi.SetChannelVolume(): Invalid channel %d", channel);
  std::lock_guard lk(lock_);
  if (!playing_ || !stream_) return;
  if (percent > 100)
    volumes_[channel] = mastervolume_;
  else
    volumes_[channel] = int32_t(std::nearbyint(double(int64_t(percent) * mastervolume_) / 100.0));
  const uint32_t value = uint32_t(volumes_[channel]) * 127 / 100;
  if (int r = I_MidiOutShortMsg(stream_, (0xB0u + uint32_t(channel)) | 7u << 8 | value << 16)) ReportError(r);
}

// ---------------------------------------------------------------------------
// The module routines

namespace {

std::unique_ptr<TMidi> player;
// The player reads these bytes in place, so it must be gone before they change.
std::vector<uint8_t> image;
int32_t volumepercent = 0;

// Steps of 100 / 15, rounded: volume 7 gives 46.7, so 47.
constexpr int32_t volumepercents[16] = {0, 7, 13, 20, 27, 33, 40, 47, 53, 60, 67, 73, 80, 87, 93, 100};

}  // namespace

TMidi* I_MidiPlayer() { return player.get(); }

void I_InitMidi() {
  player.reset();
  image.clear();
}

void I_PlayMidi(const void* data, int32_t size, const std::string& name) {
  player.reset();
  const uint8_t* b = static_cast<const uint8_t*>(data);
  // A negative size gives an empty image, which LoadData refuses.
  image.assign(b, b + (size > 0 ? size : 0));
  player = std::make_unique<TMidi>();
  const bool loaded = player->LoadData(image.data(), uint32_t(image.size()), name);
  player->Service();
  if (!loaded) {
    // Damaged data or no MIDI device: the music stays silent.
    player.reset();
    return;
  }
  player->Play(true);
}

void I_StopMidi() {
  if (!player) return;
  player->Stop(true);
  player->Service();
  player.reset();
}

void I_PauseMidi() {
  if (player) player->Pause();
}

void I_ResumeMidi() {
  if (player) player->Resume();
}

void I_SetMidiVolume(int32_t volume) {
  if (!player) return;
  volumepercent = volumepercents[volume < 0 ? 0 : volume > 15 ? 15 : volume];
  player->SetVolume(volumepercent);
}

// Meant to be called regularly: it carries out what the callback left for Service. Sending the
// volume again each time means that a volume change within the song lasts only until the next
// call.
void I_ProcessMidi() {
  if (!player) return;
  player->Service();
  player->SetVolume(volumepercent);
}

void I_ShutDownMidi() {
  player.reset();
  image.clear();
  image.shrink_to_fit();
}
