// The music converter's AdLib-era formats: reading a 10,000-event song of
// each kind, converting it to standard MIDI and writing it ("events" as a
// rate), and the HSQ and SQX unpackers against a plain copy of their output
// ("bytes" as a rate, compared in one run).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_herad.h"

namespace {

// Keep this even, since three of the songs write it as kEvents / 2 pairs of note on and note off.
// It must also fit the 16-bit fields described in SopSong and HeradSong.
constexpr int kEvents = 10000;

// Low byte first, with anything above 16 bits dropped. U32 builds on this, so 0x12345678 is stored
// as 78 56 34 12.
void U16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
// Writes exactly width bytes: a short text is padded with zeros and a long one is cut without a
// terminator. "bench" at width 30 becomes 5 letters and 25 zeros.
void Text(std::vector<uint8_t>& b, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; i++) b.push_back(i < s.size() ? uint8_t(s[i]) : 0);
}

std::vector<uint8_t> MusSong() {
  // The events are built before the header because the header records their size in bytes. Each
  // event is a delay, a status, a note and a velocity; delays stay below 0x80, so one byte holds
  // them.
  std::vector<uint8_t> ev;
  for (int i = 0; i < kEvents / 2; i++) {
    ev.insert(ev.end(), {0x00, uint8_t(0x90 | (i % 6)), uint8_t(40 + i % 40), 100});
    ev.insert(ev.end(), {uint8_t(10 + i % 50), uint8_t(0x80 | (i % 6)), uint8_t(40 + i % 40), 0});
  }
  std::vector<uint8_t> b;
  U16(b, 1);
  U32(b, 0);
  Text(b, "bench", 30);
  b.push_back(120);
  b.push_back(4);
  U32(b, 0);
  U32(b, uint32_t(ev.size()));
  U32(b, 0);
  b.insert(b.end(), 8, 0);
  b.push_back(0);
  b.push_back(1);
  U16(b, 120);
  b.insert(b.end(), 8, 0);
  b.insert(b.end(), ev.begin(), ev.end());
  return b;
}

std::vector<uint8_t> SopSong() {
  std::vector<uint8_t> b = {'s', 'o', 'p', 'e', 'p', 'o', 's', 0, 1, 0};
  Text(b, "bench.sop", 13);
  Text(b, "bench", 31);
  b.insert(b.end(), {0, 0, 24, 0, 4, 120});
  Text(b, "", 13);
  b.insert(b.end(), {1, 0, 0, 0});  // one channel track, no instruments, its mode
  std::vector<uint8_t> ev;
  // One event carries its own length, so there are no pairs here and the loop runs the full
  // kEvents times. Each event takes six bytes, 60,000 in all.
  for (int i = 0; i < kEvents; i++) {
    U16(ev, uint32_t(i % 7));
    ev.insert(ev.end(), {2, uint8_t(40 + i % 40)});
    U16(ev, uint32_t(3 + i % 9));
  }
  // The event count has only 16 bits, so kEvents may not pass 65535; the byte size after it has
  // 32.
  U16(b, kEvents);
  U32(b, uint32_t(ev.size()));
  b.insert(b.end(), ev.begin(), ev.end());
  U16(b, 0);
  U32(b, 0);
  return b;
}

std::vector<uint8_t> CmfSong() {
  std::vector<uint8_t> b = {'C', 'T', 'M', 'F'};
  U16(b, 0x0101);
  U16(b, 0);
  // The offset of the first event, equal to the length of the header built here: 4 + 10 + 6 + 16 +
  // 4 = 40 bytes. A field added to the header must raise it.
  U16(b, 40);
  U16(b, 48);
  U16(b, 96);
  for (int i = 0; i < 3; i++) U16(b, 0);
  b.insert(b.end(), 16, 0);
  U16(b, 0);
  U16(b, 120);
  for (int i = 0; i < kEvents / 2; i++) {
    b.insert(b.end(), {0x00, uint8_t(0x90 | (i % 9)), uint8_t(40 + i % 40), 100});
    b.insert(b.end(), {uint8_t(1 + i % 50), uint8_t(0x80 | (i % 9)), uint8_t(40 + i % 40), 0});
  }
  return b;
}

std::vector<uint8_t> HeradSong() {
  std::vector<uint8_t> body;
  for (int i = 0; i < kEvents / 2; i++) {
    body.insert(body.end(), {0x00, 0x90, uint8_t(40 + i % 40), 100});
    body.insert(body.end(), {uint8_t(1 + i % 50), 0x80, uint8_t(40 + i % 40), 0});
  }
  body.push_back(0);
  body.push_back(0xFF);
  std::vector<uint8_t> b;
  // The header is 26 words, 52 bytes, so this is the length of the whole file: 40,000 bytes of
  // events, 2 of ending and 52 make 40,054. Above 16370 events the word would overflow.
  U16(b, uint32_t(52 + body.size()));
  U16(b, 50);
  for (int i = 1; i < 21; i++) U16(b, 0);
  U16(b, 0);
  U16(b, 0);
  U16(b, 0);
  U16(b, 0x0100);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

template <class Read>
void ConvertKind(benchmark::State& state, const std::vector<uint8_t>& file, const char* kind, Read read) {
  for (auto _ : state) {
    TXMICore core;
    // These globals are set in every pass because the end of the previous pass left SongKind at
    // "mid". The reader, the conversion and the writer all run inside the timed loop, as does
    // building a fresh core.
    FileKind = SongKind = kind;
    BaseKind = "mid";
    TXMIMemStream in(file);
    if (!read(core, in)) state.SkipWithError("the song was not read");
    core.TrkCh.ItemIndex = 0;
    core.Convert("mid");
    SongKind = "mid";
    TXMIMemStream out;
    core.WriteMIDI(out);
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}

void BM_ConvertMUS(benchmark::State& state) {
  // Static, so the song is built once although the library may call this function several times to
  // settle the iteration count.
  static const std::vector<uint8_t> song = MusSong();
  ConvertKind(state, song, "mus", [](TXMICore& c, TXMIMemStream& s) { return c.ReadMUS(s, "bench.mus"); });
}
void BM_ConvertSOP(benchmark::State& state) {
  static const std::vector<uint8_t> song = SopSong();
  ConvertKind(state, song, "sop", [](TXMICore& c, TXMIMemStream& s) { return c.ReadSOP(s); });
}
void BM_ConvertCMF(benchmark::State& state) {
  static const std::vector<uint8_t> song = CmfSong();
  ConvertKind(state, song, "cmf", [](TXMICore& c, TXMIMemStream& s) { return c.ReadCMF(s); });
}
void BM_ConvertHERAD(benchmark::State& state) {
  static const std::vector<uint8_t> song = HeradSong();
  ConvertKind(state, song, "herad", [](TXMICore& c, TXMIMemStream& s) { return c.ReadHERAD(s); });
}
BENCHMARK(BM_ConvertMUS);
BENCHMARK(BM_ConvertSOP);
BENCHMARK(BM_ConvertCMF);
BENCHMARK(BM_ConvertHERAD);

// Packs bits least significant first into 16-bit words placed in the byte
// stream where the unpacker will look for them.
class BitPacker {
 public:
  explicit BitPacker(std::vector<uint8_t> header) : out_(std::move(header)) {}
  void Bit(int b) {
    // A new word is reserved only when a bit needs it, so bytes added afterwards land behind it.
    // Calls to Bit and Byte must therefore follow the order in which the unpacker reads.
    if (left_ == 0) {
      word_ = out_.size();
      out_.push_back(0);
      out_.push_back(0);
      left_ = 16;
      bit_ = 0;
    }
    // word_ is an index and not a pointer because the vector may move as it grows. Bit 10 of a
    // word goes to its second byte with mask 4.
    if (b) out_[word_ + size_t(bit_ / 8)] |= uint8_t(1 << (bit_ % 8));
    bit_++;
    left_--;
  }
  void Byte(uint8_t v) { out_.push_back(v); }
  std::vector<uint8_t>& Out() { return out_; }

 private:
  std::vector<uint8_t> out_;
  size_t word_ = 0;
  int left_ = 0, bit_ = 0;
};

constexpr size_t kUnpacked = 60000;

// Literals and short back copies of five bytes, in turns.
std::vector<uint8_t> PackedHSQ() {
  BitPacker p({0, 0, 0, 0, 0, 0});
  size_t made = 0;
  while (made < kUnpacked) {
    // The first 16 bytes are literals because each copy reaches 16 bytes back. After that, blocks
    // of 16 alternate: at 16 four copies lead to 36, then literals run up to 48.
    if (made < 16 || (made / 16) % 2 == 0) {
      p.Bit(1);
      p.Byte(uint8_t(made * 7));
      made++;
    } else {
      p.Bit(0);
      p.Bit(0);
      // Two set length bits give 3, and the shortest copy is 2, hence five bytes. The distance
      // byte 0xF0 means 0xF0 - 256 = -16.
      p.Bit(1);
      p.Bit(1);
      p.Byte(0xF0);
      made += 5;
    }
  }
  std::vector<uint8_t>& b = p.Out();
  b[0] = uint8_t(made);
  b[1] = uint8_t(made >> 8);
  b[3] = uint8_t(b.size());
  b[4] = uint8_t(b.size() >> 8);
  unsigned sum = 0;
  for (int i = 0; i < 5; i++) sum += b[size_t(i)];
  // Makes the six header bytes sum to 0xAB modulo 256, so it must follow the size fields. If the
  // first five add up to 300, this byte is 127.
  b[5] = uint8_t(0xAB - sum);
  return b;
}

std::vector<uint8_t> PackedSQX() {
  BitPacker p({0, 0, 0, 1, 2, 4});
  size_t made = 0;
  while (made < kUnpacked) {
    // A literal is marked by a 0 bit here and by a 1 bit in PackedHSQ; the sequence of literals
    // and copies is the same.
    if (made < 16 || (made / 16) % 2 == 0) {
      p.Bit(0);
      p.Byte(uint8_t(made * 7));
      made++;
    } else {
      p.Bit(1);
      p.Bit(0);
      p.Bit(1);
      p.Bit(1);
      p.Byte(0xF0);
      made += 5;
    }
  }
  // Two set bits and three zero bytes close the stream; this packer writes no output size into the
  // header.
  p.Bit(1);
  p.Bit(1);
  p.Byte(0);
  p.Byte(0);
  p.Byte(0);
  return p.Out();
}

void BM_UnpackHSQ(benchmark::State& state) {
  static const std::vector<uint8_t> packed = PackedHSQ();
  std::string error;
  for (auto _ : state) {
    // The unpacker replaces the contents of the vector it is given, so each pass needs a fresh
    // copy of the packed data. That copy is part of the measured time.
    std::vector<uint8_t> file = packed;
    if (!HSQ_Unpack(file, error)) state.SkipWithError("HSQ data did not unpack");
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUnpacked));
}

void BM_UnpackSQX(benchmark::State& state) {
  static const std::vector<uint8_t> packed = PackedSQX();
  std::string error;
  for (auto _ : state) {
    std::vector<uint8_t> file = packed;
    if (!SQX_Unpack(file, error)) state.SkipWithError("SQX data did not unpack");
    benchmark::DoNotOptimize(file.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUnpacked));
}

// The reference: a copy of as many bytes as the unpackers produce.
void BM_CopyReference(benchmark::State& state) {
  std::vector<uint8_t> src(kUnpacked, 1), dst(kUnpacked);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kUnpacked);
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler assume that memory is read here, so it cannot drop the repeated copies.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUnpacked));
}

BENCHMARK(BM_UnpackHSQ);
BENCHMARK(BM_UnpackSQX);
BENCHMARK(BM_CopyReference);

}  // namespace
