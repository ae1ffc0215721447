// The tracker-module replayers: an S3M or MOD image is loaded as the
// players load it and a second of it is rendered.
#include <mikmod.h>

#include <algorithm>
#include <vector>

#include "fuzz.h"
#include "sound/i_mik.h"
#include "sound/i_mod.h"
#include "sound/i_modreplay.h"
#include "sound/s3m_engine.h"
#include "support/modules.h"

using zfuzz::bytes_t;

ZORV_FUZZ_TARGET(s3m) {
  target.dictionary = {"SCRM", "SCRS"};
  target.seeds = [] {
    testsupport::S3mLayout layout;
    testsupport::S3mSample s;
    s.data.assign(40, 200);
    layout.samples = {s};
    layout.patterns[0] = {{testsupport::S3mCell{0, 0x40, 1, 30, 17, 0x23}}, {testsupport::S3mCell{0, 255, 0, 255, 3, 0x10}}};
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::S3mTune().data), zfuzz::Bytes(testsupport::S3mFile(layout).data)};
  };
  target.setup = [] { s3m_reportsamples = false; };
  target.teardown = [] { s3m_reportsamples = true; };
  target.run = [](const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    S3M_t ctx;
    S3M_Init(&ctx, 48000);
    S3M_Load(&ctx, image.data(), uint32_t(image.size()));
    S3M_Start(&ctx);
    if (ctx.playing) zfuzz::Accepted();
    std::vector<uint8_t> out(4 * 48000);
    S3M_Render(out.data(), uint32_t(out.size()));
  };
}

ZORV_FUZZ_TARGET(mod) {
  target.dictionary = {"M.K.", "M!K!", "FLT4", "8CHN", "16CH"};
  target.maxsize = 1 << 15;
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::ModTune(4).data), zfuzz::Bytes(testsupport::ModTune(6).data)};
  };
  target.run = [](const uint8_t* data, size_t size) {
    if (!I_IsMod(data, int32_t(size))) return;
    // As the player takes it: the full length, zeros where it is cut.
    const int32_t length = TModMusicPlayer::ModuleSize(data, MOD_HEADERSIZE);
    std::vector<uint8_t> module(size_t(length), 0);
    std::copy(data, data + std::min(size, size_t(length)), module.begin());
    TModMusicPlayer replay;
    if (replay.InitReplay(module.data(), module.size(), 48000) != 0) return;
    zfuzz::Accepted();
    replay.SongLength();
    TModBufferFiller filler(replay);
    std::vector<int16_t> out(2 * 48000);
    filler.FillBuffer(out.data(), 48000, 40000);
  };
}

// XM and IT modules go to the module library: checked as the music player
// checks them, then loaded from memory and rendered for a second with the
// settings and calls the player uses.
namespace {

bool g_mikready = false;

void StartMik() {
  static bool registered = false;
  if (!registered) {
    MikMod_RegisterDriver(&drv_nos);
    MikMod_RegisterAllLoaders();
    registered = true;
  }
  md_mixfreq = 44100;
  md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_INTERP;
  g_mikready = MikMod_Init("") == 0;
}

void StopMik() {
  if (g_mikready) MikMod_Exit();
  g_mikready = false;
}

void PlayMik(const uint8_t* data, size_t size) {
  std::string why;
  if (!g_mikready || !I_MikModuleFits(data, int32_t(size), why)) return;
  std::vector<uint8_t> image(data, data + size);
  MODULE* module = Player_LoadMem(reinterpret_cast<const char*>(image.data()), int(image.size()), 64, 0);
  if (!module) return;
  zfuzz::Accepted();
  module->wrap = 1;
  module->loop = 1;
  Player_Start(module);
  Player_SetVolume(100);
  std::vector<SBYTE> out(4096);
  for (int i = 0; i < 44; i++) {
    if (!Player_Active()) Player_Start(module);
    VC_WriteBytes(out.data(), ULONG(out.size()));
  }
  Player_Stop();
  Player_Free(module);
}

}  // namespace

ZORV_FUZZ_TARGET(xm) {
  target.dictionary = {"Extended Module: ", std::string("\x04\x01", 2), std::string("\x80", 1)};
  target.seeds = [] {
    // 96 bytes of headers whose sizes are 0 (a campaign finding: 65535
    // instruments of 65535 samples that never moved the check on).
    testsupport::Bytes spin;
    spin.str("Extended Module: ").fill(20, 0).u8(0x1A).fill(20, 0).u16(0x0104);
    spin.u32(0).u16(1).u16(0).u16(2).u16(0).u16(0xFFFF).fill(22, 0);
    spin.data[87] = spin.data[88] = 0xFF;
    // The tune with its envelopes on, holding at point 255 (a campaign
    // finding: the library read far outside the instrument while playing).
    testsupport::Bytes sustain = testsupport::XmTune();
    std::fill(sustain.data.begin() + 0x28D, sustain.data.begin() + 0x2A7, uint8_t(0xFF));
    return std::vector<bytes_t>{zfuzz::Bytes(testsupport::XmTune().data), zfuzz::Bytes(spin.data),
                                zfuzz::Bytes(sustain.data)};
  };
  target.setup = StartMik;
  target.teardown = StopMik;
  target.run = [](const uint8_t* data, size_t size) {
    if (I_IsXM(data, int32_t(size))) PlayMik(data, size);
  };
}

ZORV_FUZZ_TARGET(it) {
  target.dictionary = {"IMPM", "IMPS", "IMPI", std::string("\x14\x02", 2), std::string("\xFF", 1)};
  target.seeds = [] { return std::vector<bytes_t>{zfuzz::Bytes(testsupport::ItTune().data)}; };
  target.setup = StartMik;
  target.teardown = StopMik;
  target.run = [](const uint8_t* data, size_t size) {
    if (I_IsIT(data, int32_t(size))) PlayMik(data, size);
  };
}
