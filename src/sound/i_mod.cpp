/*
 * Plays MOD music by rendering it tick by tick into the wave output's buffers. I_PlayMod checks
 * the header, copies the module into the player and starts it. Load then sets up the replay from
 * that copy, and each Fill draws frames through TModBufferFiller, which carries the unused rest of
 * a tick over to the next call. The pause, stop and volume routines go straight to the single
 * shared player.
 */
#include "sound/i_mod.h"

#include <cstring>
#include <vector>

#include "Base/i_io.h"
#include "sound/i_modreplay.h"
#include "sound/i_music.h"
#include "sound/i_waveplayer.h"

TModBufferFiller::TModBufferFiller(TModMusicPlayer& replay) : replay_(replay) {
  buffer_.assign(size_t(replay.BufferValues()), 0);
}

void TModBufferFiller::FillBuffer(int16_t* out, int32_t frames, int32_t volume) {
  for (int32_t f = 0; f < frames; f++) {
    // Ticks and output buffers differ in length, so a new tick is rendered only once the held
    // frames are used up. A result of 0 or less silences the rest of the output, at 4 bytes a
    // stereo frame.
    if (position_ >= held_) {
      held_ = replay_.RenderTick(buffer_.data());
      position_ = 0;
      if (held_ <= 0) {
        std::memset(out + 2 * f, 0, size_t(frames - f) * 4);
        return;
      }
    }
    for (int s = 0; s < 2; s++) {
      int16_t v = buffer_[size_t(2 * position_ + s)];
      // The volume is a fraction of 65536: at 32768 a sample of 1000 becomes 500. From 65535 up,
      // samples pass unchanged.
      if (volume < 65535) v = int16_t((int64_t(v) * volume) >> 16);
      out[2 * f + s] = v;
    }
    position_++;
  }
}

namespace {

class TModPlayer : public TWaveMusicPlayer {
 public:
  TModPlayer() : TWaveMusicPlayer("TModMusicPlayer") {}
  std::vector<uint8_t> module;  // grown to the module's full length

 protected:
  bool Load() override {
    if (replay_.InitReplay(module.data(), module.size(), WAVEPLAYER_RATE) != 0) return false;
    filler_ = std::make_unique<TModBufferFiller>(replay_);
    songlength_ = replay_.SongLength();
    remaining_ = songlength_;
    return true;
  }
  void Fill(int16_t* samples) override {
    if (remaining_ <= 0) remaining_ = songlength_;
    int32_t n = WAVEPLAYER_FRAMES;
    // The song's last buffer may be partial: it is cleared first, so the frames after the end stay
    // silent.
    if (remaining_ < n) {
      std::memset(samples, 0, size_t(WAVEPLAYER_FRAMES) * 4);
      n = remaining_;
    }
    filler_->FillBuffer(samples, n, volume_.load(std::memory_order_relaxed));
    remaining_ -= n;
    if (remaining_ == 0) remaining_ = songlength_;
  }

 private:
  TModMusicPlayer replay_;
  std::unique_ptr<TModBufferFiller> filler_;
  int32_t songlength_ = 0;
  int32_t remaining_ = 0;
};

TModPlayer& Player() {
  static TModPlayer player;
  return player;
}

}  // namespace

TWaveMusicPlayer& I_ModPlayer() { return Player(); }

bool I_IsMod(const void* image, int32_t size) {
  if (!image || size < MOD_HEADERSIZE) return false;
  return TModMusicPlayer::ModuleSize(static_cast<const uint8_t*>(image), size_t(MOD_HEADERSIZE)) != -1;
}

void I_InitMod() { Player().Init(); }

void I_PlayMod(const void* image, int32_t size) {
  if (!image || size < MOD_HEADERSIZE) {
    I_Warning("LoadModule(): Unable to read module header%s\r\n", I_MusicSourceText());
    return;
  }
  const uint8_t* b = static_cast<const uint8_t*>(image);
  const int32_t length = TModMusicPlayer::ModuleSize(b, size_t(MOD_HEADERSIZE));
  if (length < 0) {
    I_Warning("TModMusicPlayer.LoadModule(): Module format not supported%s\r\n", I_MusicSourceText());
    return;
  }
  if (size < length)
    I_Warning("TModMusicPlayer.LoadModule(): Module file has been truncated! Should be %d.%s\r\n", length,
              I_MusicSourceText());
  TModPlayer& p = Player();
  // The player must be idle before its module bytes are replaced, since Load hands their address
  // to the replay.
  if (p.Running()) {
    p.Stop();
    p.WaitIdle();
  }
  // A truncated file is padded with zeros: with 5000 bytes announced and 4000 present, the last
  // 1000 stay 0. Bytes beyond the announced length are dropped.
  p.module.assign(size_t(length), 0);
  std::memcpy(p.module.data(), b, size_t(size < length ? size : length));
  p.Start();
}

void I_PauseMod() { Player().Pause(); }
void I_ResumeMod() { Player().Resume(); }
void I_StopMod() { Player().Stop(); }
void I_SetModVolume(int32_t volume) { Player().SetVolume(volume); }
void I_ProcessMod() {}
void I_ShutDownMod() { Player().ShutDown(); }
