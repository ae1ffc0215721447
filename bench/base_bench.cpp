#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_strings.h"
#include "Base/m_crc32.h"
#include "Base/m_sha1.h"
#include "platform/i_path.h"

// Resolving a Windows-style name through the cached folder listings.
static void BM_ResolvePath(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(I_ResolvePath("\\USR\\SHARE\\DOC"));
}
BENCHMARK(BM_ResolvePath);

// Case-insensitive look-up in a string list of a few thousand names: a hit
// near the end (the search is linear) and a miss.
namespace {
TKStringList& LookUpNames() {
  static TKStringList names;
  if (names.GetCount() == 0)
    for (int i = 0; i < 4000; i++) names.Add("ACTOR_NAME_" + std::to_string(i));
  return names;
}
}  // namespace

static void BM_StringListIndexOfHit(benchmark::State& state) {
  TKStringList& names = LookUpNames();
  for (auto _ : state) benchmark::DoNotOptimize(names.IndexOf("actor_name_3999"));
}
BENCHMARK(BM_StringListIndexOfHit);

static void BM_StringListIndexOfMiss(benchmark::State& state) {
  TKStringList& names = LookUpNames();
  for (auto _ : state) benchmark::DoNotOptimize(names.IndexOf("actor_name_x"));
}
BENCHMARK(BM_StringListIndexOfMiss);

// Checksum throughput over a 1 MiB buffer (the size of a large lump).
namespace {
const std::vector<unsigned char>& ChecksumData() {
  static std::vector<unsigned char> data = [] {
    std::vector<unsigned char> d(1 << 20);
    for (size_t i = 0; i < d.size(); i++) d[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
    return d;
  }();
  return data;
}
}  // namespace

static void BM_CRC32OfBuffer(benchmark::State& state) {
  const auto& data = ChecksumData();
  for (auto _ : state) benchmark::DoNotOptimize(M_CRC32OfBuffer(data.data(), int32_t(data.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CRC32OfBuffer);

static void BM_SHA1DigestOfBuffer(benchmark::State& state) {
  const auto& data = ChecksumData();
  for (auto _ : state) benchmark::DoNotOptimize(SHA1DigestOfBuffer(data.data(), int32_t(data.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_SHA1DigestOfBuffer);

// A screen-sized fill on the plain path and on the block-store path.
static void BM_MemSetLong(benchmark::State& state) {
  const int32_t count = 1920 * 1080;
  int32_t size = count * 4;
  void* raw = nullptr;
  void* buf = MemAllocAligned(size, 64, raw);
  uint8_t saved = MemUseBlockStores;
  MemUseBlockStores = uint8_t(state.range(0));
  for (auto _ : state) {
    MemSetLong(buf, 0x12345678u, count);
    benchmark::ClobberMemory();
  }
  MemUseBlockStores = saved;
  MemFree(raw, size);
  state.SetBytesProcessed(int64_t(state.iterations()) * count * 4);
}
BENCHMARK(BM_MemSetLong)->Arg(0)->Arg(1);
