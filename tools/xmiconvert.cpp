// Drives the music converter's headless window by hand or from the tests:
// opens each music file named, saves it as a standard MIDI file into the
// output folder and prints the converter's log, the song length and the
// event grid of the first track.
//
//   xmiconvert <output folder> <music file> [<music file> ...]
//
// The exit code is 0 when every file opened and saved, else 1.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sound/converter/xmi_core.h"

namespace {

bool Convert(const std::filesystem::path& file, const std::filesystem::path& outdir) {
  TXMICore core;
  const bool opened = core.OpenFile(file.string());
  // The song as it was read: its length and the texts of its first track.
  std::string length, grid;
  if (opened) {
    length = core.MCalcLenClick();
    core.TrkCh.ItemIndex = 0;
    core.Events.VisibleRowCount = 1 << 20;
    core.ShowTrack(0);
    for (int row = 1; row < core.Events.RowCount; row++)
      grid += core.Events.Cell(1, row) + " | " + core.Events.Cell(2, row) + " | " + core.Events.Cell(3, row) + " | " +
              core.Events.Cell(4, row) + "\n";
  }
  bool saved = false;
  if (opened) {
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    const std::filesystem::path out = outdir / (file.stem().string() + ".mid");
    if (core.SaveToBuffer(out.string(), buffer, size)) {
      if (FILE* f = std::fopen(out.string().c_str(), "wb")) {
        saved = std::fwrite(buffer, 1, size, f) == size;
        saved = std::fclose(f) == 0 && saved;
      }
      std::free(buffer);
    }
  }
  std::printf("== %s\n", file.filename().string().c_str());
  for (const std::string& line : core.Log) std::printf("%s\n", line.c_str());
  if (opened) {
    const size_t at = length.find("Time: ");
    std::printf("-- length: %s\n", at == std::string::npos ? "-" : length.substr(at).c_str());
    std::printf("-- track 0\n%s", grid.c_str());
  }
  std::printf("-- %s\n", saved ? "saved" : "not saved");
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: xmiconvert <output folder> <music file> [<music file> ...]\n");
    return 2;
  }
  bool all = true;
  for (int i = 2; i < argc; i++) all &= Convert(argv[i], argv[1]);
  return all ? 0 : 1;
}
