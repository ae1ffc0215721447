// Lump and pack look-ups and member inflation.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_text.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "resources/w_wadwriter.h"
#include "resources/z_files.h"

namespace {

// The folder is made on the first call and shared by all later ones. mkdtemp writes the name into
// its argument, hence the writable array; when it fails, the files go straight into /tmp.
std::string TempFolder() {
  static std::string folder;
  if (folder.empty()) {
    char tmpl[] = "/tmp/zorvbenchXXXXXX";
    folder = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  return folder;
}

void Quiet() {
  static bool done = false;
  if (!done) OutputHook = [](std::string_view) {};
  done = true;
}

// Names run from L0 to L19999, six characters at most, within the eight a WAD directory entry
// holds.
std::string LumpName(int i) { return "L" + std::to_string(i); }

// 20,000 lumps in one WAD.
void LoadLumps() {
  // Both look-up benchmarks call this, so either can run alone or first and the WAD is still built
  // only once.
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  Quiet();
  TWadWriter w;
  for (int i = 0; i < 20000; i++) w.AddData(LumpName(i), "x", 1);
  const std::string f = TempFolder() + "/lumps.wad";
  w.SaveToFile(f);
  // Static, so that the list whose address is passed on lives as long as the process.
  static TKStringList list;
  list.Add(f);
  W_InitMultipleFiles(&list);
}

void BM_CheckNumForNameHit(benchmark::State& state) {
  LoadLumps();
  std::vector<std::string> names;
  // Every 97th lump, 207 names spread from L0 to L19982, so that hits are not all near one end of
  // the directory.
  for (int i = 0; i < 20000; i += 97) names.push_back(LumpName(i));
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(W_CheckNumForName(names[k], 0));
    if (++k == names.size()) k = 0;
  }
}
BENCHMARK(BM_CheckNumForNameHit);

void BM_CheckNumForNameMiss(benchmark::State& state) {
  LoadLumps();
  std::vector<std::string> names;
  // All lumps in the WAD start with L, so no name starting with M can be found.
  for (int i = 0; i < 200; i++) names.push_back("M" + std::to_string(i));
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(W_CheckNumForName(names[k], 0));
    if (++k == names.size()) k = 0;
  }
}
BENCHMARK(BM_CheckNumForNameMiss);

// A PAK of 50,000 entries.
void LoadPak() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  Quiet();
  const int n = 50000;
  std::string data = "PACK";
  auto le32 = [](std::string& s, int32_t v) {
    for (int k = 0; k < 4; k++) s += char(uint32_t(v) >> (8 * k));
  };
  // The header is 12 bytes: the mark, the directory's offset and its length. One data byte per
  // entry follows, so the directory starts at 12 + 50,000 = 50,012 and takes 50,000 * 64 =
  // 3,200,000 bytes.
  le32(data, 12 + n);
  le32(data, n * 64);
  data += std::string(size_t(n), 'd');
  for (int i = 0; i < n; i++) {
    std::string name = "folder" + std::to_string(i % 50) + "/entry" + std::to_string(i) + ".txt";
    // Pads the name with zeros to its fixed 56 bytes; with offset and size that makes the 64 bytes
    // of an entry. The longest name, folder49/entry49999.txt, has 23 characters, so nothing is cut
    // off.
    name.resize(56, '\0');
    data += name;
    le32(data, 12 + i);
    le32(data, 1);
  }
  const std::string f = TempFolder() + "/big.pak";
  FILE* out = std::fopen(f.c_str(), "wb");
  std::fwrite(data.data(), 1, data.size(), out);
  std::fclose(out);
  PAK_InitFileSystem();
  PAK_AddFile(f);
}

void BM_PakStreamMiss(benchmark::State& state) {
  LoadPak();
  const int mode = int(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < 200; i++) names.push_back("missing" + std::to_string(i) + ".txt");
  size_t k = 0;
  for (auto _ : state) {
    // The stream is opened and destroyed in each iteration, so both are timed. Only mode 2 is
    // given a list of folders.
    TPakStream s(names[k], "", mode == 2 ? "folder1 folder2 folder3" : "", mode);
    benchmark::DoNotOptimize(s.IOResult());
    if (++k == names.size()) k = 0;
  }
}
BENCHMARK(BM_PakStreamMiss)->Arg(0)->Arg(1)->Arg(2);

std::string Payload() {
  std::string s;
  // Stops with the first line that reaches 4 MiB, after roughly 234,000 lines. The product i *
  // 7919 fits an int only up to i = 271,181, so a much larger payload needs a wider type.
  for (int i = 0; s.size() < (4u << 20); i++) s += "texture " + std::to_string(i * 7919 % 10007) + " line\n";
  return s;
}

std::string Deflated(const std::string& in) {
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits give a raw deflate stream without the zlib header and trailer; the
  // inflating side has to use -15 as well.
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives room for the worst case, so a single call with Z_FINISH completes the
  // stream; total_out then cuts the string to its real length.
  std::string out(deflateBound(&zs, uLong(in.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = uInt(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

void BM_InflateZDecompress2(benchmark::State& state) {
  // Static, because the library may call this function several times and the payload needs to be
  // built and packed only once.
  static const std::string plain = Payload();
  static const std::string packed = Deflated(plain);
  for (auto _ : state) {
    void* p = ZDecompress2(packed.data(), int32_t(packed.size()), int32_t(plain.size()));
    // The read-only form: the read-write one lets the compiler keep the
    // pointer where the free then finds a stale copy of it.
    const void* const result = p;
    benchmark::DoNotOptimize(result);
    // The caller owns the block and frees it with the size it asked for.
    MemFree(p, int32_t(plain.size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}
BENCHMARK(BM_InflateZDecompress2);

void BM_InflatePlainZlib(benchmark::State& state) {
  static const std::string plain = Payload();
  static const std::string packed = Deflated(plain);
  // One output buffer serves all iterations, whereas the loop above frees a block each time; the
  // gap between the two results includes that cost.
  std::vector<unsigned char> out(plain.size());
  for (auto _ : state) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    inflateInit2(&zs, -15);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    zs.avail_in = uInt(packed.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    benchmark::DoNotOptimize(inflate(&zs, Z_FINISH));
    inflateEnd(&zs);
  }
  // Counts inflated bytes, as the other inflate benchmark does, so the two rates compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}
BENCHMARK(BM_InflatePlainZlib);

}  // namespace
