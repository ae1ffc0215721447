// The synthesizer MIDI device: FluidSynth rendering into the engine's mixer.
//
// One synthesizer per soundfont is made on first open and kept for the rest
// of the run (loading a soundfont is the slow part); every open device shares
// it. While at least one device is open the synthesizer is a source of the
// mixer; when the last one closes, every sound is cut and the synthesizer
// reset, so the next open starts clean.
#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/i_audio.h"
#include "platform/i_midi.h"
#include "platform/i_mixer.h"

namespace {

void FluidLog(int level, const char* message, void*) {
  if (level <= FLUID_ERR) fprintf(stderr, "FluidSynth: %s\n", message);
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

  void Message(uint32_t m) {
    const int status = int(m & 0xFF), ch = status & 0x0F;
    const int d1 = int((m >> 8) & 0x7F), d2 = int((m >> 16) & 0x7F);
    std::lock_guard lk(lock_);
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

  void SysEx(const uint8_t* data, size_t length) {
    // The synthesizer takes the bytes between 0xF0 and 0xF7.
    if (length < 2 || data[0] != 0xF0) return;
    size_t n = length - 1;
    if (data[length - 1] == 0xF7) n--;
    std::lock_guard lk(lock_);
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data + 1), int(n), nullptr,
                      nullptr, nullptr, 0);
  }

  void SetVolume(uint32_t leftright) {
    std::lock_guard lk(lock_);
    left_ = float(leftright & 0xFFFF) / 65535.0f;
    right_ = float(leftright >> 16) / 65535.0f;
  }

  void Quiet() {
    std::lock_guard lk(lock_);
    fluid_synth_all_sounds_off(synth_, -1);
    fluid_synth_system_reset(synth_);
    left_ = right_ = 1.0f;
  }

  void MixInto(float* out, int frames) override {
    std::lock_guard lk(lock_);
    l_.resize(size_t(frames));
    r_.resize(size_t(frames));
    fluid_synth_write_float(synth_, frames, l_.data(), 0, 1, r_.data(), 0, 1);
    for (int i = 0; i < frames; i++) {
      out[2 * i] += l_[size_t(i)] * left_;
      out[2 * i + 1] += r_[size_t(i)] * right_;
    }
  }

  int users = 0;  // under synthlock

 private:
  std::mutex lock_;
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
  void ShortMsg(uint32_t message, uint64_t) override { synth_->Message(message); }
  void LongMsg(const uint8_t* data, size_t length, uint64_t) override {
    synth_->SysEx(data, length);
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
