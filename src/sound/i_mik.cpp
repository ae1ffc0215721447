#include "sound/i_mik.h"

#include <mikmod.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Base/i_io.h"
#include "sound/i_mod.h"
#include "sound/i_music.h"
#include "sound/i_s3m.h"
#include "sound/i_waveplayer.h"

bool mikactive = false;

namespace {

constexpr int32_t mikvolumes[16] = {0, 9, 17, 26, 34, 43, 51, 60, 68, 77, 85, 94, 102, 111, 119, 127};

// Every call of the library runs as a job of this player's thread.
class TMikPlayer : public TWaveMusicPlayer {
 public:
  enum job_t { job_init, job_play, job_exit };
  TMikPlayer() : TWaveMusicPlayer("I_MikThread") {}
  job_t job = job_init;
  std::vector<uint8_t> image;
  std::atomic<int32_t> libvolume{127};
  bool ready = false;      // written by the jobs, read after they ended
  std::string error;

 protected:
  bool Load() override {
    switch (job) {
      case job_init:
        if (!registered_) {
          MikMod_RegisterDriver(&drv_nos);
          MikMod_RegisterAllLoaders();
          registered_ = true;
        }
        md_mixfreq = WAVEPLAYER_RATE;
        md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_INTERP;
        if (MikMod_Init("")) {
          error = MikMod_strerror(MikMod_errno);
          ready = false;
        } else {
          ready = true;
        }
        return false;
      case job_exit:
        if (ready) MikMod_Exit();
        ready = false;
        return false;
      case job_play:
        break;
    }
    module_ = Player_LoadMem(reinterpret_cast<const char*>(image.data()), int(image.size()), 64, 0);
    if (!module_) return false;
    module_->wrap = 1;
    module_->loop = 1;
    Player_Start(module_);
    applied_ = -1;
    return true;
  }
  void Fill(int16_t* samples) override {
    const int32_t v = libvolume.load(std::memory_order_relaxed);
    if (v != applied_) {
      Player_SetVolume(SWORD(v));
      applied_ = v;
    }
    if (!Player_Active()) Player_Start(module_);
    const ULONG want = WAVEPLAYER_FRAMES * 4;
    ULONG got = VC_WriteBytes(reinterpret_cast<SBYTE*>(samples), want);
    if (got < want) std::memset(reinterpret_cast<uint8_t*>(samples) + got, 0, want - got);
  }
  void Finish() override {
    if (!module_) return;
    Player_Stop();
    Player_Free(module_);
    module_ = nullptr;
  }

 private:
  bool registered_ = false;
  MODULE* module_ = nullptr;
  int32_t applied_ = -1;
};

TMikPlayer& Player() {
  static TMikPlayer player;
  return player;
}

// Runs one job of the library and waits for it.
bool RunJob(TMikPlayer::job_t job, const void* bytes = nullptr, int32_t size = 0) {
  TMikPlayer& p = Player();
  if (p.Running()) {
    p.Stop();
    p.WaitIdle();
  }
  p.job = job;
  if (bytes) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    p.image.assign(b, b + size);
  }
  p.Start();
  return p.WaitLoaded();
}

}  // namespace

TWaveMusicPlayer& I_MikPlayer() { return Player(); }

int32_t I_MikVolume(int32_t volume) { return mikvolumes[volume < 1 ? 1 : volume > 15 ? 15 : volume]; }

bool I_IsXM(const void* bytes, int32_t size) {
  return bytes && size > 16 && std::memcmp(bytes, "Extended Module:", 16) == 0;
}

bool I_IsIT(const void* bytes, int32_t size) { return bytes && size > 4 && std::memcmp(bytes, "IMPM", 4) == 0; }

void I_InitMik() {
  mikactive = false;
  Player().Init();
  // Test seam, not a feature of the game: ZORV_TEST_NO_MIKMOD=1 runs as if
  // the module library were missing. Unset, nothing changes.
  const char* seam = std::getenv("ZORV_TEST_NO_MIKMOD");
  if (seam && *seam && *seam != '0') return;
  RunJob(TMikPlayer::job_init);
  Player().WaitIdle();
  mikactive = Player().ready;
  if (!mikactive) I_Warning("I_InitMik(): %s\r\n", Player().error);
}

void I_ShutDownMik() {
  TMikPlayer& p = Player();
  if (p.ready) {
    RunJob(TMikPlayer::job_exit);
    p.WaitIdle();
  }
  p.ShutDown();
  mikactive = false;
}

void I_PlayMik(const void* bytes, int32_t size, int32_t type) {
  if (mikactive) {
    if (RunJob(TMikPlayer::job_play, bytes, size)) return;
    // The library could not load it: it is not used again.
    Player().WaitIdle();
    mikactive = false;
  }
  if (type == 5) I_PlayS3M(bytes, size);
  if (type == 4) I_PlayMod(bytes, size);
}

void I_PauseMik(int32_t type) {
  if (mikactive)
    Player().Pause();
  else if (type == 5)
    I_PauseS3M();
  else if (type == 4)
    I_PauseMod();
}

void I_ResumeMik(int32_t type) {
  if (mikactive)
    Player().Resume();
  else if (type == 5)
    I_ResumeS3M();
  else if (type == 4)
    I_ResumeMod();
}

void I_StopMik(int32_t type) {
  if (mikactive)
    Player().Stop();
  else if (type == 5)
    I_StopS3M();
  else if (type == 4)
    I_StopMod();
}

void I_SetMikVolume(int32_t volume, int32_t type) {
  if (mikactive)
    Player().libvolume.store(I_MikVolume(volume));
  else if (type == 5)
    I_SetS3MVolume(volume);
  else if (type == 4)
    I_SetModVolume(volume);
}

void I_ProcessMik(int32_t type) {
  // The library is serviced on its own thread.
  if (mikactive) return;
  if (type == 5) I_ProcessS3M();
  if (type == 4) I_ProcessMod();
}
