// The synthesizer MIDI device: FluidSynth rendering into the engine's mixer.
//
// One synthesizer per soundfont is made on first open and kept for the rest
// of the run (loading a soundfont is the slow part); every open device shares
// it. While at least one device is open the synthesizer is a source of the
// mixer; when the last one closes, every sound is cut and the synthesizer
// reset, so the next open starts clean.
//
// Messages carry the clock time they are due at. The synthesizer applies each
// one at its own frame inside the block that the mixer renders, so notes keep
// their exact spacing (with one block of delay) instead of starting together
// at block boundaries.
#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/i_audio.h"
#include "platform/i_audioclock.h"
#include "platform/i_midi.h"
#include "platform/i_mixer.h"

namespace {

void FluidLog(int level, const char* message, void*) {
  if (level <= FLUID_ERR) I_AudioMessage(std::string("FluidSynth: ") + message);
}

class TSynth : public TMixerSource {
 public:
  ~TSynth() override {
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
  }

  bool Load(const std::string& soundfont) {
    settings_ = new_fluid_settings();
    if (!settings_) return false;
    fluid_settings_setnum(settings_, "synth.sample-rate", I_MIXRATE);
    fluid_settings_setnum(settings_, "synth.gain", 0.4);
    // Samples are read when a preset first plays, so opening is quick.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return false;
    path_ = soundfont;
    return fluid_synth_sfload(synth_, soundfont.c_str(), 1) != FLUID_FAILED;
  }

  const std::string& Path() const { return path_; }

  // Messages wait in a queue ordered by their due times and are applied
  // inside the block that covers that time (below).
  void Queue(uint64_t due, uint32_t message, const uint8_t* sysex, size_t length) {
    std::lock_guard lk(lock_);
    pending_t p{due, message, {}};
    if (sysex) p.sysex.assign(sysex, sysex + length);
    auto at = std::upper_bound(queue_.begin(), queue_.end(), due,
                               [](uint64_t t, const pending_t& q) { return t < q.due; });
    queue_.insert(at, std::move(p));
  }

  void SetVolume(uint32_t leftright) {
    std::lock_guard lk(lock_);
    left_ = float(leftright & 0xFFFF) / 65535.0f;
    right_ = float(leftright >> 16) / 65535.0f;
  }

  void Quiet() {
    std::lock_guard lk(lock_);
    queue_.clear();
    fluid_synth_all_sounds_off(synth_, -1);
    fluid_synth_system_reset(synth_);
    // Let the effect tails run out (at most three seconds), so that the next
    // open begins in silence.
    float l[256], r[256];
    for (int i = 0; i < 3 * I_MIXRATE / 256; i++) {
      fluid_synth_write_float(synth_, 256, l, 0, 1, r, 0, 1);
      bool silent = true;
      for (int j = 0; j < 256 && silent; j++) silent = l[j] == 0.0f && r[j] == 0.0f;
      if (silent) break;
    }
    left_ = right_ = 1.0f;
  }

  // The block covers the clock's last `frames` frames: a message due at time
  // t starts at the frame of t within it, so the spacing of the messages is
  // kept to the frame, one block later than due. A message that is already
  // late starts the block; one due after it waits for the next block.
  void MixInto(float* out, int frames) override {
    std::lock_guard lk(lock_);
    const uint64_t now = I_AudioClock().Now();
    const uint64_t span = uint64_t(frames) * 1000000 / I_MIXRATE;
    const uint64_t start = now > span ? now - span : 0;
    l_.resize(size_t(frames));
    r_.resize(size_t(frames));
    int done = 0;
    while (!queue_.empty()) {
      const pending_t& p = queue_.front();
      int at = p.due <= start ? 0 : int((p.due - start) * I_MIXRATE / 1000000);
      if (at >= frames) break;
      if (at > done) {
        fluid_synth_write_float(synth_, at - done, l_.data(), done, 1, r_.data(), done, 1);
        done = at;
      }
      Apply(p);
      queue_.pop_front();
    }
    if (done < frames)
      fluid_synth_write_float(synth_, frames - done, l_.data(), done, 1, r_.data(), done, 1);
    for (int i = 0; i < frames; i++) {
      out[2 * i] += l_[size_t(i)] * left_;
      out[2 * i + 1] += r_[size_t(i)] * right_;
    }
  }

  int users = 0;  // under synthlock

 private:
  struct pending_t {
    uint64_t due;
    uint32_t message;
    std::vector<uint8_t> sysex;  // a SysEx block instead of the message
  };

  void Apply(const pending_t& p) {
    if (!p.sysex.empty()) {
      // The synthesizer takes the bytes between 0xF0 and 0xF7.
      const std::vector<uint8_t>& d = p.sysex;
      if (d.size() < 2 || d[0] != 0xF0) return;
      size_t n = d.size() - 1;
      if (d.back() == 0xF7) n--;
      fluid_synth_sysex(synth_, reinterpret_cast<const char*>(d.data() + 1), int(n), nullptr,
                        nullptr, nullptr, 0);
      return;
    }
    const uint32_t m = p.message;
    const int status = int(m & 0xFF), ch = status & 0x0F;
    const int d1 = int((m >> 8) & 0x7F), d2 = int((m >> 16) & 0x7F);
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(synth_, ch, d1); break;
      case 0x90:
        if (d2 == 0) fluid_synth_noteoff(synth_, ch, d1);
        else fluid_synth_noteon(synth_, ch, d1, d2);
        break;
      case 0xA0: fluid_synth_key_pressure(synth_, ch, d1, d2); break;
      case 0xB0: fluid_synth_cc(synth_, ch, d1, d2); break;
      case 0xC0: fluid_synth_program_change(synth_, ch, d1); break;
      case 0xD0: fluid_synth_channel_pressure(synth_, ch, d1); break;
      case 0xE0: fluid_synth_pitch_bend(synth_, ch, d1 | d2 << 7); break;
      default:
        if (status == 0xFF) fluid_synth_system_reset(synth_);
        break;
    }
  }

  std::mutex lock_;
  std::deque<pending_t> queue_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  std::string path_;
  std::vector<float> l_, r_;
  float left_ = 1.0f, right_ = 1.0f;
};

std::mutex synthlock;
std::vector<std::unique_ptr<TSynth>>* synths = nullptr;  // kept for the run

class TSynthDevice : public TMidiDevice {
 public:
  explicit TSynthDevice(TSynth* s) : synth_(s) {}
  ~TSynthDevice() override {
    std::lock_guard lk(synthlock);
    if (--synth_->users == 0) {
      I_Mixer().RemoveSource(synth_);
      synth_->Quiet();
    }
  }
  void ShortMsg(uint32_t message, uint64_t time) override {
    synth_->Queue(time, message, nullptr, 0);
  }
  void LongMsg(const uint8_t* data, size_t length, uint64_t time) override {
    synth_->Queue(time, 0, data, length);
  }
  void SetVolume(uint32_t leftright) override { synth_->SetVolume(leftright); }

 private:
  TSynth* synth_;
};

}  // namespace

bool I_MidiSynthAvailable() {
  struct stat st;
  return !midi_soundfont.empty() && stat(midi_soundfont.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

midioutcaps_t I_MidiSynthCaps() {
  midioutcaps_t caps;
  caps.name = "FluidSynth";
  caps.technology = MOD_SWSYNTH;
  caps.voices = 256;
  caps.notes = 256;
  caps.support = MIDICAPS_STREAM | MIDICAPS_VOLUME | MIDICAPS_LRVOLUME;
  return caps;
}

std::unique_ptr<TMidiDevice> I_MidiSynthCreate(int& error) {
  std::lock_guard lk(synthlock);
  if (!synths) {
    fluid_set_log_function(FLUID_PANIC, FluidLog, nullptr);
    fluid_set_log_function(FLUID_ERR, FluidLog, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    synths = new std::vector<std::unique_ptr<TSynth>>;
  }
  TSynth* s = nullptr;
  for (auto& c : *synths)
    if (c->Path() == midi_soundfont) s = c.get();
  if (!s) {
    auto fresh = std::make_unique<TSynth>();
    if (!fresh->Load(midi_soundfont)) {
      error = MMSYSERR_NODRIVER;
      return nullptr;
    }
    s = fresh.get();
    synths->push_back(std::move(fresh));
  }
  if (s->users++ == 0) {
    I_AudioEnsureOutput();
    I_Mixer().AddSource(s);
  }
  return std::make_unique<TSynthDevice>(s);
}
