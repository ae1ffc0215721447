/*
 * Builds sound files as byte strings in memory. The WAV builders nest: a format body and the
 * samples each go into a chunk, and the joined chunks go into the RIFF wrapper. The other formats
 * are encoded by libsndfile, whose virtual I/O callbacks write into a growing string in place of a
 * disk file.
 */
#include "support/sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/bytes.h"

namespace testsupport {

std::string WavChunk(std::string_view id, std::string_view body) {
  Bytes b;
  b.fixed(id, 4).u32(uint32_t(body.size())).str(body);
  return std::string(b.data.begin(), b.data.end());
}

std::string WavFmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool extra) {
  // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, which at a rate of 11025 makes 44100
  // bytes per second.
  const uint16_t align = uint16_t(channels * bits / 8);
  Bytes b;
  b.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
  if (extra) b.u16(0);
  return std::string(b.data.begin(), b.data.end());
}

std::string Riff(std::string_view chunks) {
  Bytes b;
  // The RIFF size counts what follows it, so the 4 bytes of "WAVE" are added to the chunks.
  b.str("RIFF").u32(uint32_t(chunks.size() + 4)).str("WAVE").str(chunks);
  return std::string(b.data.begin(), b.data.end());
}

std::string PcmWav(uint32_t rate, uint16_t bits, uint16_t channels, std::string_view samples) {
  return Riff(WavChunk("fmt ", WavFmt(1, channels, rate, bits)) + WavChunk("data", samples));
}

std::string ClassicSound(uint16_t rate, std::string_view samples, int64_t count) {
  Bytes b;
  b.u16(3).u16(rate).u32(uint32_t(count < 0 ? int64_t(samples.size()) : count)).str(samples);
  return std::string(b.data.begin(), b.data.end());
}

std::string Square8(size_t frames, int amp) {
  std::string s(frames, '\0');
  // Sixteen frames high, then sixteen low: amp 100 gives 228 for frames 0 to 15 and 28 for frames
  // 16 to 31.
  for (size_t i = 0; i < frames; i++) s[i] = char(uint8_t((i / 16) % 2 ? 128 - amp : 128 + amp));
  return s;
}

namespace {
struct memfile_t {
  std::string data;
  sf_count_t pos = 0;
};
sf_count_t MLen(void* u) { return sf_count_t(static_cast<memfile_t*>(u)->data.size()); }
sf_count_t MSeek(sf_count_t off, int whence, void* u) {
  auto* m = static_cast<memfile_t*>(u);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : sf_count_t(m->data.size());
  // Only the lower end is clamped. A position past the end is kept, and a write there fills the
  // gap with zero bytes.
  m->pos = std::max<sf_count_t>(0, base + off);
  return m->pos;
}
sf_count_t MRead(void* p, sf_count_t n, void* u) {
  auto* m = static_cast<memfile_t*>(u);
  const sf_count_t left = std::max<sf_count_t>(0, sf_count_t(m->data.size()) - m->pos);
  n = std::min(n, left);
  std::memcpy(p, m->data.data() + m->pos, size_t(n));
  m->pos += n;
  return n;
}
sf_count_t MWrite(const void* p, sf_count_t n, void* u) {
  auto* m = static_cast<memfile_t*>(u);
  // Growing only past the end lets the encoder seek back and rewrite its header without cutting
  // off the data after it.
  if (size_t(m->pos + n) > m->data.size()) m->data.resize(size_t(m->pos + n));
  std::memcpy(m->data.data() + m->pos, p, size_t(n));
  m->pos += n;
  return n;
}
sf_count_t MTell(void* u) { return static_cast<memfile_t*>(u)->pos; }
}  // namespace

std::string EncodeSound(int format, int rate, int channels, const std::vector<double>& samples) {
  SF_VIRTUAL_IO vio{MLen, MSeek, MRead, MWrite, MTell};
  memfile_t m;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open_virtual(&vio, SFM_WRITE, &info, &m);
  if (!f) return {};
  // The count is in frames: 8 interleaved values in 2 channels are 4 frames.
  sf_writef_double(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
  // Closing may still write through the callbacks, so m is read only afterwards.
  sf_close(f);
  return m.data;
}

std::vector<double> Sine(size_t frames, double peak, double period) {
  std::vector<double> v(frames);
  for (size_t i = 0; i < frames; i++) v[i] = peak * std::sin(2 * M_PI * double(i) / period);
  return v;
}

}  // namespace testsupport
