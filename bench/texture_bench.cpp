// External texture look-ups that find nothing: 10,000 names against packs
// of 4,000 entries, each name trying every registered extension. The first
// look-up of a name searches the packs; the miss cache answers the later ones.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/d_pelkor_text.h"
#include "Base/m_defaults.h"
#include "resources/t_main.h"
#include "resources/w_pak.h"

namespace {

constexpr int kNames = 10000;
constexpr int kEntries = 4000;

void PutLE32(std::string& s, uint32_t v) {
  // The lowest byte goes first whatever the host's byte order: 4012 (0x0FAC) becomes AC 0F 00 00.
  for (int i = 0; i < 4; i++) s.push_back(char(v >> (8 * i)));
}

// A PAK file of kEntries small textures in a few folders.
std::string MakePack() {
  char tmpl[] = "/tmp/zorvtexbenchXXXXXX";
  std::string folder = mkdtemp(tmpl) ? tmpl : "/tmp";
  std::string data, dir;
  for (int i = 0; i < kEntries; i++) {
    std::string name = "textures/set" + std::to_string(i % 16) + "/T" + std::to_string(i) + ".TGA";
    // A directory entry is 64 bytes: the name padded with zeros to 56, then a 32-bit offset and a
    // 32-bit size.
    name.resize(56, '\0');
    dir += name;
    // Offsets count from the start of the file, so the 12 header bytes are added. This must run
    // before data grows below: entry 3 finds 12 bytes already there and gets offset 24.
    PutLE32(dir, uint32_t(12 + data.size()));
    PutLE32(dir, 4);
    data += "TGA!";
  }
  std::string file = "PACK";
  // The directory follows the data, here at 12 + 4000 * 4 = 16012, and its length is given in
  // bytes: 4000 * 64 = 256000.
  PutLE32(file, uint32_t(12 + data.size()));
  PutLE32(file, uint32_t(dir.size()));
  file += data + dir;
  std::string path = folder + "/bench.pak";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  return path;
}

struct Setup {
  std::vector<std::string> names;
  Setup() {
    OutputHook = [](std::string_view) {};
    PAK_InitFileSystem();
    // Static, so the pack is written once per run and later Setups add the same file again.
    static std::string pack = MakePack();
    PAK_AddFile(pack);
    T_Init();
    for (int i = 0; i < kNames; i++) names.push_back("MISSING" + std::to_string(i));
  }
  ~Setup() {
    T_ShutDown();
    PAK_ShutDown();
  }
};

void BM_TextureMissesFirstLookUp(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    // Forgets the misses of the previous iteration, or only the first one would search the packs.
    // The clearing itself is part of the measured time.
    T_ClearMissCache();
    for (const std::string& n : s.names) benchmark::DoNotOptimize(T_LoadExternalTexture(n));
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_TextureMissesRemembered(benchmark::State& state) {
  Setup s;
  // An untimed pass records each name as missing, so the timed loop meets remembered names only.
  for (const std::string& n : s.names) T_LoadExternalTexture(n);
  for (auto _ : state)
    for (const std::string& n : s.names) benchmark::DoNotOptimize(T_LoadExternalTexture(n));
  state.SetItemsProcessed(state.iterations() * kNames);
}

}  // namespace

BENCHMARK(BM_TextureMissesFirstLookUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureMissesRemembered)->Unit(benchmark::kMillisecond);
