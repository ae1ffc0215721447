/*
 * Replays S3M modules by plugging the S3M engine into the shared wave player. I_PlayS3M copies the
 * module into the one static player and starts it; the player's thread then calls Load once and
 * Fill for each block of samples. The image may be replaced only while no job runs, because the
 * engine is handed a pointer into it.
 */
#include "sound/i_s3m.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Base/i_io.h"
#include "sound/i_music.h"
#include "sound/i_waveplayer.h"
#include "sound/s3m_engine.h"

namespace {

class TS3MPlayer : public TWaveMusicPlayer {
 public:
  TS3MPlayer() : TWaveMusicPlayer("I_S3MThread") {}
  // The module, owned by the player: the caller's bytes may go back to the
  // cache as soon as the music stops.
  std::vector<uint8_t> image;

 protected:
  bool Load() override {
    S3M_Init(&context_, WAVEPLAYER_RATE);
    S3M_Load(&context_, image.data(), uint32_t(image.size()));
    S3M_Start(&context_);
    return true;
  }
  void Fill(int16_t* samples) override {
    // A module that has come to its end is started again here, which makes the music loop.
    if (!context_.playing) S3M_Start(&context_);
    S3M_Render(mix_.data(), WAVEPLAYER_FRAMES * 4);
    const double volume = double(volume_.load(std::memory_order_relaxed)) / 65535.0;
    for (size_t i = 0; i < mix_.size(); i++) {
      const int16_t s = int16_t(uint16_t(mix_[i]));
      // Volume 65535 leaves a sample unchanged; at 34952 the factor is about 0.533, so -1000
      // becomes -533, cut toward zero.
      samples[i] = int16_t(std::trunc(volume * s));
    }
  }

 private:
  S3M_t context_;
  std::vector<int16_t> mix_ = std::vector<int16_t>(size_t(WAVEPLAYER_FRAMES) * 2);
};

TS3MPlayer& Player() {
  static TS3MPlayer player;
  return player;
}

}  // namespace

TWaveMusicPlayer& I_S3MPlayer() { return Player(); }

bool I_IsS3M(const void* image, int32_t size) {
  return image && size >= 96 && std::memcmp(static_cast<const uint8_t*>(image) + 44, "SCRM", 4) == 0;
}

void I_InitS3M() { Player().Init(); }

void I_PlayS3M(const void* image, int32_t size) {
  if (!image || size < 96) {
    I_Warning("LoadS3M(): Unable to read module header%s\r\n", I_MusicSourceText());
    return;
  }
  TS3MPlayer& p = Player();
  // The previous job reads its copy until it has stopped.
  if (p.Running()) {
    // Stop only sets the state, so WaitIdle must follow before the image is overwritten.
    p.Stop();
    p.WaitIdle();
  }
  const uint8_t* b = static_cast<const uint8_t*>(image);
  p.image.assign(b, b + size);
  p.Start();
}

void I_PauseS3M() { Player().Pause(); }
void I_ResumeS3M() { Player().Resume(); }
void I_StopS3M() { Player().Stop(); }
void I_SetS3MVolume(int32_t volume) { Player().SetVolume(volume); }
void I_ProcessS3M() {}
void I_ShutDownS3M() { Player().ShutDown(); }
