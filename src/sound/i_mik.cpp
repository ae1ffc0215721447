#include "sound/i_mik.h"

#include <mikmod.h>

#include <algorithm>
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

// Music volume 0 is silence here as for every other kind of music.
int32_t I_MikVolume(int32_t volume) { return mikvolumes[volume < 0 ? 0 : volume > 15 ? 15 : volume]; }

bool I_IsXM(const void* bytes, int32_t size) {
  return bytes && size > 16 && std::memcmp(bytes, "Extended Module:", 16) == 0;
}

bool I_IsIT(const void* bytes, int32_t size) { return bytes && size > 4 && std::memcmp(bytes, "IMPM", 4) == 0; }

namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

bool XmFits(const uint8_t* b, uint64_t size, std::string& why) {
  if (size < 80) return why = "the header is cut", false;
  const uint64_t headersize = Le32(b + 60);
  const uint32_t patterns = Le16(b + 70), instruments = Le16(b + 72);
  uint64_t at = 60 + headersize;
  for (uint32_t p = 0; p < patterns; p++) {
    if (at + 9 > size) return why = "pattern " + std::to_string(p) + " lies past the end", false;
    at += uint64_t(Le32(b + at)) + Le16(b + at + 7);
  }
  if (at > size) return why = "the patterns run past the end", false;
  for (uint32_t i = 0; i < instruments; i++) {
    if (at + 29 > size) return why = "instrument " + std::to_string(i + 1) + " lies past the end", false;
    const uint64_t insize = Le32(b + at);
    const uint32_t samples = Le16(b + at + 27);
    // Every instrument header holds at least its size, name, type and sample
    // count, and every sample header takes room: the walk moves on with each,
    // so that it stays within as many steps as the file has bytes.
    if (insize < 29)
      return why = "instrument " + std::to_string(i + 1) + " has a header of " + std::to_string(insize) +
                   " bytes, fewer than its fields",
             false;
    uint64_t headers = 0;
    if (samples > 0) {
      if (at + 33 > size) return why = "instrument " + std::to_string(i + 1) + " is cut", false;
      headers = Le32(b + at + 29);
      if (headers == 0)
        return why = "instrument " + std::to_string(i + 1) + " has " + std::to_string(samples) +
                     " samples with headers of 0 bytes",
               false;
      // The volume and panning envelopes: an envelope that is on and holds
      // at its sustain point needs that point among the 12 it stores; the
      // library looks the point up unchecked, and point 255 made the
      // playback read far outside the instrument.
      if (at + 235 <= size)
        for (int e = 0; e < 2; e++) {
          const uint32_t type = b[at + 233 + e], sustain = b[at + 227 + 3 * e];
          if ((type & 3) == 3 && sustain >= 12)
            return why = "instrument " + std::to_string(i + 1) + " holds its " + (e == 0 ? "volume" : "panning") +
                         " envelope at point " + std::to_string(sustain) + ", past the 12 points it has",
                   false;
        }
    }
    at += insize;
    const uint64_t first = at;
    uint64_t data = 0;
    for (uint32_t k = 0; k < samples; k++, at += headers) {
      if (at + 4 > size) return why = "the samples of instrument " + std::to_string(i + 1) + " lie past the end", false;
      data += Le32(b + at);
    }
    at = first + uint64_t(samples) * headers;
    if (at + data > size)
      return why = "the samples of instrument " + std::to_string(i + 1) + " claim " + std::to_string(data) +
                   " bytes, more than the file holds",
             false;
    at += data;
  }
  return true;
}

bool ItFits(const uint8_t* b, uint64_t size, std::string& why) {
  if (size < 0xC0) return why = "the header is cut", false;
  const uint32_t orders = Le16(b + 0x20), instruments = Le16(b + 0x22), samples = Le16(b + 0x24),
                 patterns = Le16(b + 0x26);
  const uint64_t table = 0xC0 + uint64_t(orders);
  if (table + 4 * (uint64_t(instruments) + samples + patterns) > size) return why = "the offset tables are cut", false;
  for (uint32_t i = 0; i < instruments; i++)
    if (uint64_t(Le32(b + table + 4 * i)) + 4 > size)
      return why = "instrument " + std::to_string(i + 1) + " lies past the end", false;
  const uint64_t sampletable = table + 4 * uint64_t(instruments);
  for (uint32_t i = 0; i < samples; i++) {
    const uint64_t at = Le32(b + sampletable + 4 * i);
    if (at + 0x50 > size) return why = "sample " + std::to_string(i + 1) + " lies past the end", false;
    const uint32_t flags = b[at + 0x12];
    const uint64_t length = Le32(b + at + 0x30), pointer = Le32(b + at + 0x48);
    const uint64_t bytes = length * ((flags & 2) ? 2 : 1) * ((flags & 4) ? 2 : 1);
    // Compressed data takes at least one bit a sample value.
    const uint64_t least = (flags & 8) ? bytes / 16 : bytes;
    // The library sets aside the claimed length even for a sample that says
    // it has no data, so that length must fit the file too.
    const bool outside = (flags & 1) ? pointer > size || least > size - pointer : least > size;
    if (outside)
      return why = "sample " + std::to_string(i + 1) + " claims " + std::to_string(length) +
                   " samples, more than the file holds",
             false;
  }
  const uint64_t patterntable = sampletable + 4 * uint64_t(samples);
  for (uint32_t p = 0; p < patterns; p++) {
    const uint64_t at = Le32(b + patterntable + 4 * p);
    if (at == 0) continue;  // an empty pattern
    if (at + 8 > size || at + 8 + Le16(b + at) > size)
      return why = "pattern " + std::to_string(p) + " lies past the end", false;
  }
  return true;
}

// The header's order list and pointer tables, and the instrument headers
// and patterns they point at (a pointer of 0 is an empty pattern). The
// counts are those the own player takes (at most 128 each).
bool S3mFits(const uint8_t* b, uint64_t size, std::string& why) {
  if (size < 96) return why = "the header is cut", false;
  const uint64_t orders = Le16(b + 32), instruments = std::min<uint32_t>(Le16(b + 34), 128),
                 patterns = std::min<uint32_t>(Le16(b + 36), 128);
  const uint64_t insttable = 96 + orders, pattable = insttable + 2 * instruments, need = pattable + 2 * patterns;
  if (need > size)
    return why = "its " + std::to_string(orders) + " orders, " + std::to_string(instruments) + " instruments and " +
                 std::to_string(patterns) + " patterns need " + std::to_string(need) + " bytes of header, the module has " +
                 std::to_string(size),
           false;
  for (uint64_t i = 0; i < instruments; i++) {
    const uint64_t at = uint64_t(Le16(b + insttable + 2 * i)) * 16;
    if (at + 80 > size) return why = "instrument " + std::to_string(i + 1) + " lies past the end", false;
  }
  for (uint64_t p = 0; p < patterns; p++) {
    const uint64_t at = uint64_t(Le16(b + pattable + 2 * p)) * 16;
    if (at != 0 && at + 2 > size) return why = "pattern " + std::to_string(p) + " lies past the end", false;
  }
  return true;
}

}  // namespace

bool I_MikModuleFits(const void* bytes, int32_t size, std::string& why) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  if (I_IsXM(bytes, size)) return XmFits(b, uint64_t(size), why);
  if (I_IsIT(bytes, size)) return ItFits(b, uint64_t(size), why);
  if (I_IsS3M(bytes, size)) return S3mFits(b, uint64_t(size), why);
  return true;
}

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
  std::string why;
  if (!I_MikModuleFits(bytes, size, why)) {
    // The library would set aside what the sizes claim; the module is
    // damaged, and the library stays in use for the next one. The warning
    // names the music's lump or file.
    I_Warning("I_PlayMik(): The %s module is damaged (%s), not played%s\r\n",
              I_IsXM(bytes, size) ? "XM" : I_IsIT(bytes, size) ? "IT" : "S3M", why, I_MusicSourceText());
    return;
  }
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
