// The tracker-module replayers: an S3M or MOD image is loaded as the
// players load it and a second of it is rendered.
#include <vector>

#include "fuzz.h"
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
