// The translation of the game's loose data files (palettes, fog table and
// text font) into the WAD the game reads, as at every start-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_text.h"
#include "Base/z_zone.h"
#include "resources/zorv_files.h"
#include "resources/zorv_xlat_wad.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A temporary folder, removed with everything in it when the program ends.
struct TempFolder {
  std::string path;  // with a closing '/', empty when none could be made
  TempFolder() {
    char tmpl[] = "/tmp/zorvbenchXXXXXX";
    if (mkdtemp(tmpl)) path = std::string(tmpl) + "/";
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// A folder with the four loose files, made once.
const std::string& GameFolder() {
  static TempFolder temp;
  static std::string folder;
  if (!folder.empty()) return folder;
  folder = temp.path.empty() ? "/tmp/" : temp.path;
  auto palette = [](int shift) {
    std::string p(768, '\0');
    for (size_t i = 0; i < p.size(); i++) p[i] = char((i * 7 + size_t(shift)) % 64);
    return p;
  };
  WriteFile(folder + "GAME.PAL", palette(0));
  WriteFile(folder + "WATER.PAL", palette(5));
  std::string fog(8192, '\0');
  for (size_t i = 0; i < fog.size(); i++) fog[i] = char(i * 13 % 251);
  WriteFile(folder + "FOGTABLE.DAT", fog);
  std::string fnt(2048, '\0');
  for (size_t i = 0; i < fnt.size(); i++) fnt[i] = char(i * 29 % 256);
  WriteFile(folder + "ASCII.FNT", fnt);
  return folder;
}

void BM_ConvertLooseGameFiles(benchmark::State& state) {
  static const bool ready = [] {
    OutputHook = [](std::string_view) {};
    Z_Init();
    return true;
  }();
  benchmark::DoNotOptimize(ready);
  zorvdatafolder = GameFolder();
  zorvdatafile.clear();
  int64_t bytes = 0;
  for (auto _ : state) {
    TKMemoryStream m;
    ZORV_ConvertDataToWAD(&m);
    bytes = m.Size();
    benchmark::DoNotOptimize(m.Memory());
  }
  state.counters["wad_bytes"] = double(bytes);
}
BENCHMARK(BM_ConvertLooseGameFiles)->Unit(benchmark::kMillisecond);

}  // namespace
