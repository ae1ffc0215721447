// The sound loaders: WAV images of lumps, external WAV files, the classic
// sound lump, sound files converted by libsndfile, and the WAV chunk search
// of the game's sound lengths.
#include <sndfile.h>

#include "Base/d_pelkor_streams.h"
#include "Base/z_zone.h"
#include "fuzz.h"
#include "sound/i_sound.h"
#include "sound/s_audiolib.h"
#include "sound/zorv_sounds.h"
#include "support/sounds.h"

using namespace testsupport;
using zfuzz::bytes_t;

namespace {

// Feeds sound data to the game's loaders and reads back the samples they report. The WAV targets
// share the seeds made here and one word list; the classic lump and the libsndfile formats have
// seeds of their own. Where a loader fills an sfxformat_t, Touch reads every byte that record
// claims, so a wrong offset or size is caught at once rather than at playback. The chunk search
// yields no record and is only checked for finding its chunks.
std::vector<bytes_t> WavSeeds() {
  const std::string pcm8 = Square8(300, 50);
  return {zfuzz::Bytes(PcmWav(11025, 8, 1, pcm8)),
          zfuzz::Bytes(PcmWav(22050, 16, 2, pcm8 + pcm8)),
          zfuzz::Bytes(Riff(WavChunk("LIST", "abc") + WavChunk("fmt ", WavFmt(1, 1, 11025, 8, true)) +
                            WavChunk("data", pcm8))),
          zfuzz::Bytes(Riff(WavChunk("fact", "1234") + WavChunk("fmt ", WavFmt(1, 2, 44100, 16)) +
                            WavChunk("data", pcm8)))};
}

const std::vector<std::string> kWavWords = {"RIFF", "WAVE", "fmt ", "data", "LIST", std::string("\x01\x00", 2),
                                            std::string("\xff\xff\xff\xff", 4)};

// Reads every sample byte the record claims, so that a bad offset or size
// shows under the sanitizers.
uint32_t Touch(const uint8_t* data, const sfxformat_t& f) {
  uint32_t sum = 0;
  // The offset counts from the start of the buffer the record describes, so data must be that same
  // buffer: the input itself for lumps, the loader's own block for files and converted sounds.
  for (uint32_t i = 0; i < f.size; i++) sum += data[f.offset + i];
  return sum;
}

}  // namespace

ZORV_FUZZ_TARGET(sound_wav) {
  target.seeds = WavSeeds;
  target.dictionary = kWavWords;
  target.run = [](const uint8_t* data, size_t size) {
    sfxformat_t f;
    if (I_ParseWavImage(data, int32_t(size), "FUZZ", f)) {
      zfuzz::Accepted();
      Touch(data, f);
    }
  };
}

ZORV_FUZZ_TARGET(sound_wavfile) {
  target.seeds = WavSeeds;
  target.dictionary = kWavWords;
  target.run = [](const uint8_t* data, size_t size) {
    TAttachableMemoryStream s;
    s.Attach(const_cast<uint8_t*>(data), int32_t(size));
    sfxformat_t f;
    void* samples = nullptr;
    if (I_ReadWavStream(s, "FUZZ", f, &samples)) {
      zfuzz::Accepted();
      Touch(static_cast<const uint8_t*>(samples), f);
      // On success the samples are a zone block that now belongs to the caller. On a refusal
      // nothing is freed here, so the loader must not leave a block behind.
      Z_Free(samples);
    }
  };
}

ZORV_FUZZ_TARGET(sound_classic) {
  target.seeds = [] {
    return std::vector<bytes_t>{zfuzz::Bytes(ClassicSound(11025, Square8(200, 30))),
                                zfuzz::Bytes(ClassicSound(22050, Square8(50, 30), 10))};
  };
  target.run = [](const uint8_t* data, size_t size) {
    sfxformat_t f;
    I_ParseClassicSound(data, int32_t(size), "FUZZ", f);
    // The size alone tells whether the lump was taken, so a refused one must leave f.size at 0.
    if (f.size > 0) {
      zfuzz::Accepted();
      Touch(data, f);
    }
  };
}

ZORV_FUZZ_TARGET(sound_sndfile) {
  target.maxsize = 1 << 15;
  target.seeds = [] {
    const std::vector<double> tone = Sine(1500, 0.5);
    std::vector<bytes_t> seeds;
    // One seed for each container, so that the input reaches different decoders of libsndfile. The
    // last is a WAV with float samples, which has to be converted although it is a WAV already.
    for (int format : {SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                       SF_FORMAT_AU | SF_FORMAT_PCM_16, SF_FORMAT_VOC | SF_FORMAT_PCM_U8,
                       SF_FORMAT_WAV | SF_FORMAT_FLOAT})
      seeds.push_back(zfuzz::Bytes(EncodeSound(format, 11025, 1, tone)));
    return seeds;
  };
  target.dictionary = {"OggS", "fLaC", ".snd", "Creative Voice File", "vorbis"};
  target.run = [](const uint8_t* data, size_t size) {
    void* wav = nullptr;
    int32_t wavsize = 0;
    // A failed conversion returns without freeing, so only a successful one may hand over a block.
    if (!Audiolib_ConvertBufferToWav(data, int32_t(size), &wav, true, wavsize)) return;
    zfuzz::Accepted();
    sfxformat_t f;
    // The converted file goes through the game's own WAV parser as well. If that refuses it, only
    // the reading of samples is skipped; the block is freed either way.
    if (I_ParseWavImage(static_cast<const uint8_t*>(wav), wavsize, "FUZZ", f)) Touch(static_cast<const uint8_t*>(wav), f);
    Z_Free(wav);
  };
}

ZORV_FUZZ_TARGET(sound_wavchunks) {
  target.seeds = WavSeeds;
  target.dictionary = kWavWords;
  target.run = [](const uint8_t* data, size_t size) {
    TAttachableMemoryStream s;
    s.Attach(const_cast<uint8_t*>(data), int32_t(size));
    // A negative result means the chunk was not found. The input counts only when both chunks a
    // playable WAV needs are there.
    if (ZORV_FindWavChunk(s, "fmt") >= 0 && ZORV_FindWavChunk(s, "data") >= 0) zfuzz::Accepted();
  };
}
