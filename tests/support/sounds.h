// Fixture builders for sounds: RIFF WAV images chunk by chunk, the classic
// sound lump, and files of the sound-file library's formats (Ogg Vorbis,
// FLAC, ...) encoded by libsndfile in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// One chunk: id, 32-bit length, body (no pad byte is added).
std::string WavChunk(std::string_view id, std::string_view body);
// A "fmt " body: 16 bytes, or 18 with the extra-size word.
std::string WavFmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool extra = false);
// "RIFF", the size, "WAVE", then the chunks.
std::string Riff(std::string_view chunks);
// A plain PCM WAV of the sample bytes.
std::string PcmWav(uint32_t rate, uint16_t bits, uint16_t channels, std::string_view samples);
// The classic lump: format 3, rate, sample count (the byte count when
// negative), then the 8-bit samples.
std::string ClassicSound(uint16_t rate, std::string_view samples, int64_t count = -1);
// A square wave of 8-bit unsigned samples: `frames` frames of amplitude
// `amp` (0..127) around 128, period 32 frames.
std::string Square8(size_t frames, int amp);
// Samples (interleaved, full scale 1.0) encoded by libsndfile in the given
// format (SF_FORMAT_OGG | SF_FORMAT_VORBIS, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
// ...). Empty when the library cannot write it.
std::string EncodeSound(int format, int rate, int channels, const std::vector<double>& samples);
// A sine of `frames` frames at the peak given.
std::vector<double> Sine(size_t frames, double peak, double period = 40.0);

}  // namespace testsupport
