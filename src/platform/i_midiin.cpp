/*
 * Turns MIDI input from two kinds of source, added in-process ones and ALSA sequencer ports, into
 * calls of a program's callback. A device number is looked up first among the added sources, then
 * in a fresh listing of the sequencer, and opening wraps the resulting TMidiInSource in a TMidiIn.
 * Once started, the source hands raw bytes to TMidiIn::Deliver, which packs them into messages on
 * whichever thread the source delivers from. The device list has one lock, and each handle has its
 * own for starting and stopping.
 */
#include "platform/i_midiin.h"

#include "platform/i_audio.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct sourcedevice_t {
  int id;
  std::string name;
  midiinsourcefactory_t factory;
};

// Guards sources and nextid. It is not recursive, so the functions below let go of it before they
// run a factory or open the sequencer.
std::mutex devicelock;
std::vector<sourcedevice_t> sources;
int nextid = 1;

snd_seq_t* OpenSequencer(int mode) {
  // A machine without a sequencer is no error here.
  I_AudioQuietSystemMessages();
  snd_seq_t* seq = nullptr;
  // TSequencerSource::Read relies on SND_SEQ_NONBLOCK: with an empty queue snd_seq_event_input
  // returns an error at once, which ends its inner loop and lets quit_ be tested.
  if (snd_seq_open(&seq, "default", mode, SND_SEQ_NONBLOCK) < 0) return nullptr;
  return seq;
}

struct alsaport_t {
  int client, port;
  std::string name;
};

// The readable ports of the other clients.
std::vector<alsaport_t> ReadablePorts(snd_seq_t* seq) {
  std::vector<alsaport_t> ports;
  const int self = snd_seq_client_id(seq);
  snd_seq_client_info_t* cinfo;
  snd_seq_port_info_t* pinfo;
  snd_seq_client_info_alloca(&cinfo);
  snd_seq_port_info_alloca(&pinfo);
  // The queries return the entry after the given number, so -1 starts at the first. The port
  // number has to be reset in the same way for each client.
  snd_seq_client_info_set_client(cinfo, -1);
  while (snd_seq_query_next_client(seq, cinfo) >= 0) {
    const int client = snd_seq_client_info_get_client(cinfo);
    if (client == self || client == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(pinfo, client);
    snd_seq_port_info_set_port(pinfo, -1);
    while (snd_seq_query_next_port(seq, pinfo) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(pinfo);
      const unsigned need = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
      if ((caps & need) != need) continue;
      ports.push_back({client, snd_seq_port_info_get_port(pinfo),
                       std::string(snd_seq_client_info_get_name(cinfo)) + ": " + snd_seq_port_info_get_name(pinfo)});
    }
  }
  return ports;
}

// The sequencer devices: the own port, then the readable ports.
std::vector<alsaport_t> SequencerDevices() {
  snd_seq_t* seq = OpenSequencer(SND_SEQ_OPEN_INPUT);
  if (!seq) return {};
  // Client -1 marks the program's own port, which TSequencerSource::Open leaves unconnected. A
  // sequencer without readable ports still yields this one device.
  std::vector<alsaport_t> devices = {{-1, -1, "Zorv3D MIDI In"}};
  for (alsaport_t& p : ReadablePorts(seq)) devices.push_back(std::move(p));
  snd_seq_close(seq);
  return devices;
}

// Input through the ALSA sequencer: a client with one writable port that a
// reader thread polls; a chosen readable port is connected to it.
class TSequencerSource : public TMidiInSource {
 public:
  explicit TSequencerSource(const alsaport_t& from) : from_(from) {}
  ~TSequencerSource() override {
    // The reader thread uses decoder_ and seq_, so it is joined before they are freed. The null
    // checks cover an Open that failed halfway.
    Stop();
    if (decoder_) snd_midi_event_free(decoder_);
    if (seq_) snd_seq_close(seq_);
  }

  int Open() {
    seq_ = OpenSequencer(SND_SEQ_OPEN_INPUT);
    if (!seq_) return MMSYSERR_NODRIVER;
    snd_seq_set_client_name(seq_, "Zorv3D");
    port_ = snd_seq_create_simple_port(seq_, "Zorv3D MIDI In", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                       SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (port_ < 0) return MMSYSERR_ERROR;
    if (from_.client >= 0 && snd_seq_connect_from(seq_, port_, from_.client, from_.port) < 0) return MMSYSERR_ALLOCATED;
    if (snd_midi_event_new(kMaxBlock, &decoder_) < 0) return MMSYSERR_NOMEM;
    // Turns running status off, so that a decoded message starts with its status byte;
    // TMidiIn::Deliver tells SysEx from short messages by that byte.
    snd_midi_event_no_status(decoder_, 1);
    return MMSYSERR_NOERROR;
  }

  int Client() const { return seq_ ? snd_seq_client_id(seq_) : -1; }
  int Port() const { return port_; }

  int Start(std::function<void(const uint8_t*, size_t)> deliver) override {
    // An earlier reader is joined first: assigning to a std::thread that is still joinable ends
    // the program, and deliver_ may change only while no thread calls it.
    Stop();
    deliver_ = std::move(deliver);
    quit_ = false;
    reader_ = std::thread([this] { Read(); });
    return MMSYSERR_NOERROR;
  }

  void Stop() override {
    quit_ = true;
    if (reader_.joinable()) reader_.join();
  }

 private:
  // SysEx blocks longer than this are dropped.
  static constexpr long kMaxBlock = 65536;

  void Read() {
    const int n = snd_seq_poll_descriptors_count(seq_, POLLIN);
    std::vector<pollfd> fds(size_t(n > 0 ? n : 1));
    snd_seq_poll_descriptors(seq_, fds.data(), unsigned(fds.size()), POLLIN);
    std::vector<uint8_t> buffer(kMaxBlock);
    while (!quit_) {
      // The timeout bounds the wait in Stop: without input the thread tests quit_ again after
      // about 20 ms.
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      snd_seq_event_t* ev = nullptr;
      while (!quit_ && snd_seq_event_input(seq_, &ev) >= 0 && ev) {
        snd_midi_event_reset_decode(decoder_);
        const long len = snd_midi_event_decode(decoder_, buffer.data(), kMaxBlock, ev);
        if (len > 0) deliver_(buffer.data(), size_t(len));
      }
    }
  }

  alsaport_t from_;
  snd_seq_t* seq_ = nullptr;
  int port_ = -1;
  snd_midi_event_t* decoder_ = nullptr;
  std::function<void(const uint8_t*, size_t)> deliver_;
  std::atomic<bool> quit_{false};
  std::thread reader_;
};

}  // namespace

class TMidiIn {
 public:
  TMidiIn(std::unique_ptr<TMidiInSource> source, midiincallback_t cb, void* instance)
      : source_(std::move(source)), cb_(cb), instance_(instance) {}
  ~TMidiIn() { Stop(); }

  void Notify(int message, uintptr_t p1 = 0, uintptr_t p2 = 0) {
    if (cb_) cb_(this, message, instance_, p1, p2);
  }

  int Start() {
    std::lock_guard lk(lock_);
    if (started_) return MMSYSERR_NOERROR;
    // The zero point of the MIM_DATA times. It is set before started_, because Deliver reads it
    // once that flag is up; messages that arrive earlier are dropped.
    start_ = std::chrono::steady_clock::now();
    const int r = source_->Start([this](const uint8_t* b, size_t n) { Deliver(b, n); });
    started_ = r == MMSYSERR_NOERROR;
    return r;
  }

  int Stop() {
    {
      // The flag goes down first, so Deliver drops what still arrives. The lock is released before
      // the wait for the source, so a callback that calls Stop meanwhile returns at once instead
      // of blocking that wait.
      std::lock_guard lk(lock_);
      if (!started_) return MMSYSERR_NOERROR;
      started_ = false;
    }
    source_->Stop();
    return MMSYSERR_NOERROR;
  }

 private:
  void Deliver(const uint8_t* bytes, size_t length) {
    if (!started_ || length == 0) return;
    if (bytes[0] == 0xF0) {
      midiinblock_t block{bytes, length};
      Notify(MIM_LONGDATA, reinterpret_cast<uintptr_t>(&block), 0);
      return;
    }
    uint32_t msg = 0;
    // The first byte goes lowest: 0x90 0x3C 0x64 becomes 0x643C90. Bytes a shorter message lacks
    // stay zero.
    for (size_t i = 0; i < length && i < 3; i++) msg |= uint32_t(bytes[i]) << (8 * i);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    Notify(MIM_DATA, msg, uintptr_t(ms.count()));
  }

  std::unique_ptr<TMidiInSource> source_;
  midiincallback_t cb_;
  void* instance_;
  std::mutex lock_;
  std::atomic<bool> started_{false};
  std::chrono::steady_clock::time_point start_;
};

int I_MidiInAddDevice(const std::string& name, midiinsourcefactory_t factory, bool first) {
  std::lock_guard lk(devicelock);
  // The id stays with its source, while a device number is a position that shifts when sources are
  // inserted or removed.
  sourcedevice_t d{nextid++, name, std::move(factory)};
  // Among the added sources: in front, or after the ones added before.
  if (first) sources.insert(sources.begin(), std::move(d));
  else sources.push_back(std::move(d));
  return nextid - 1;
}

void I_MidiInRemoveDevice(int id) {
  std::lock_guard lk(devicelock);
  for (auto it = sources.begin(); it != sources.end(); ++it)
    if (it->id == id) {
      sources.erase(it);
      return;
    }
}

int I_MidiInGetNumDevs() {
  size_t added;
  {
    std::lock_guard lk(devicelock);
    added = sources.size();
  }
  return int(added + SequencerDevices().size());
}

std::string I_MidiInDeviceName(int device) {
  if (device < 0) device = 0;
  {
    std::lock_guard lk(devicelock);
    if (size_t(device) < sources.size()) return sources[size_t(device)].name;
    // With two added sources, device 3 becomes sequencer entry 1, the first readable port after
    // the program's own.
    device -= int(sources.size());
  }
  const std::vector<alsaport_t> seq = SequencerDevices();
  return size_t(device) < seq.size() ? seq[size_t(device)].name : std::string();
}

bool I_MidiInHaveSequencer() {
  snd_seq_t* seq = OpenSequencer(SND_SEQ_OPEN_INPUT);
  if (seq) snd_seq_close(seq);
  return seq != nullptr;
}

int I_MidiInOpen(TMidiIn** in, int device, midiincallback_t callback, void* instance) {
  if (!in) return MMSYSERR_INVALPARAM;
  *in = nullptr;
  if (device < -1) return MMSYSERR_BADDEVICEID;
  if (device < 0) device = 0;
  std::unique_ptr<TMidiInSource> source;
  int error = MMSYSERR_NOERROR;
  midiinsourcefactory_t factory;
  {
    std::lock_guard lk(devicelock);
    // The factory is copied out, so it can run after the lock is released even if its device is
    // removed meanwhile.
    if (size_t(device) < sources.size()) factory = sources[size_t(device)].factory;
    else device -= int(sources.size());
  }
  if (factory) {
    source = factory(error);
  } else {
    const std::vector<alsaport_t> seq = SequencerDevices();
    if (size_t(device) >= seq.size()) return MMSYSERR_BADDEVICEID;
    auto s = std::make_unique<TSequencerSource>(seq[size_t(device)]);
    error = s->Open();
    if (error == MMSYSERR_NOERROR) source = std::move(s);
  }
  // A factory that returns null without setting an error still makes the open fail.
  if (!source) return error ? error : MMSYSERR_ERROR;
  *in = new TMidiIn(std::move(source), callback, instance);
  (*in)->Notify(MIM_OPEN);
  return MMSYSERR_NOERROR;
}

int I_MidiInStart(TMidiIn* h) { return h ? h->Start() : MMSYSERR_INVALHANDLE; }
int I_MidiInStop(TMidiIn* h) { return h ? h->Stop() : MMSYSERR_INVALHANDLE; }

int I_MidiInClose(TMidiIn* h) {
  if (!h) return MMSYSERR_INVALHANDLE;
  // Stopping first keeps input messages from following MIM_CLOSE, and the handle is still valid
  // while the callback handles that message.
  h->Stop();
  h->Notify(MIM_CLOSE);
  delete h;
  return MMSYSERR_NOERROR;
}

// --- The injector ------------------------------------------------------------

class TInjectedSource : public TMidiInSource {
 public:
  explicit TInjectedSource(TMidiInjector* owner) : owner_(owner) {}
  ~TInjectedSource() override { Stop(); }
  int Start(std::function<void(const uint8_t*, size_t)> deliver) override {
    std::lock_guard lk(owner_->lock_);
    owner_->deliver_ = std::move(deliver);
    return MMSYSERR_NOERROR;
  }
  void Stop() override {
    // Short and Long hold this lock while they deliver, so taking it waits for a running delivery
    // to end.
    std::lock_guard lk(owner_->lock_);
    owner_->deliver_ = nullptr;
  }

 private:
  TMidiInjector* owner_;
};

TMidiInjector::~TMidiInjector() { Remove(); }

int TMidiInjector::Install(bool first, const std::string& name) {
  Remove();
  // The factory keeps a pointer to the injector, which is why the destructor removes the device. A
  // source already opened keeps that pointer too, so the injector must outlive it.
  id_ = I_MidiInAddDevice(name, [this](int&) { return std::make_unique<TInjectedSource>(this); }, first);
  return id_;
}

void TMidiInjector::Remove() {
  if (id_ >= 0) I_MidiInRemoveDevice(id_);
  id_ = -1;
}

bool TMidiInjector::Short(uint32_t message) {
  std::lock_guard lk(lock_);
  if (!deliver_) return false;
  const uint8_t status = uint8_t(message);
  // The status byte decides the length: 0xC0 to 0xDF take one data byte, so 0xC5 gives 2 bytes in
  // all, while 0x90 gives 3. From 0xF0 up the length is chosen by the exact value.
  const size_t n = status >= 0xF0 ? (status == 0xF2 ? 3 : status == 0xF1 || status == 0xF3 ? 2 : 1)
                   : (status & 0xE0) == 0xC0 ? 2
                                              : 3;
  const uint8_t bytes[3] = {status, uint8_t(message >> 8), uint8_t(message >> 16)};
  deliver_(bytes, n);
  return true;
}

// The block should start with 0xF0; otherwise Deliver packs its first three bytes as a short
// message.
bool TMidiInjector::Long(const std::vector<uint8_t>& block) {
  std::lock_guard lk(lock_);
  if (!deliver_ || block.empty()) return false;
  deliver_(block.data(), block.size());
  return true;
}
