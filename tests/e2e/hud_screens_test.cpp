// The status bar and the script overlay in screenshots of the real program
// on the sample level: every frame saved (-autoscreenshot) at 320 x 200.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_png.h"
#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

using e2e::rgbimage_t;

// The frames of a run in the order they were saved.
std::vector<rgbimage_t> RunFrames(const std::string& commands, int tics, const std::string& ini = "") {
  testsupport::TempDir d;
  if (!ini.empty()) d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\n" + ini);
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  d.write("shots.con", commands);
  const e2e::programrun_t r =
      e2e::RunProgramIn(d, "-nosound -nomusic -geom 320x200 -warp 1 1 -autoscreenshot -con shots.con",
                        "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=" + std::to_string(tics));
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  std::vector<std::filesystem::path> files;
  const std::string folder = d.file("DATA/SCREENSHOTS/PNG");
  if (std::filesystem::exists(folder))
    for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b) ||
           (std::filesystem::last_write_time(a) == std::filesystem::last_write_time(b) && a < b);
  });
  std::vector<rgbimage_t> frames;
  for (const auto& f : files) frames.push_back(e2e::ReadScreenshot(f.string()));
  return frames;
}

// Pixels that differ between two frames inside a rectangle.
int Differing(const rgbimage_t& a, const rgbimage_t& b, int x1, int y1, int x2, int y2) {
  int n = 0;
  for (int y = y1; y < y2; y++)
    for (int x = x1; x < x2; x++) n += a[size_t(y * 320 + x)] != b[size_t(y * 320 + x)];
  return n;
}

// The frames after the wipe into the level: its 32 steps, one tic each,
// come first.
std::vector<rgbimage_t> AfterTheWipe(std::vector<rgbimage_t> frames) {
  frames.erase(frames.begin(), frames.begin() + std::min<size_t>(32, frames.size()));
  return frames;
}

TEST(HudScreens, OverlayTextShows) {
  // Both runs see the same frames but for the text.
  const std::vector<rgbimage_t> with = AfterTheWipe(RunFrames("overlaydrawtextcenter 70 160 100 hello\r\n", 60));
  const std::vector<rgbimage_t> without = AfterTheWipe(RunFrames("printf no text\r\n", 60));
  // The number of frames shown in the tics differs between runs and with the
  // machine's load; twenty tics leave room for the first six in both.
  ASSERT_GE(with.size(), 6u);
  ASSERT_GE(without.size(), 6u);
  for (const rgbimage_t& f : with) ASSERT_EQ(f.size(), 64000u);
  // The first frames after the command carry the text around (160, 100).
  int shown = 0;
  for (size_t i = 1; i < 6; i++) shown += Differing(with[i], without[i], 130, 98, 190, 112) > 0;
  EXPECT_GE(shown, 4);
  // Only around the text.
  EXPECT_EQ(Differing(with.back(), without.back(), 0, 0, 320, 90), 0);
}

TEST(HudScreens, StatusBarByViewSize) {
  const std::vector<rgbimage_t> bar = RunFrames("printf x\r\n", 6, "screenblocks=10\r\n");
  const std::vector<rgbimage_t> none = RunFrames("printf x\r\n", 6, "screenblocks=13\r\n");
  const std::vector<rgbimage_t> full = RunFrames("printf x\r\n", 6, "screenblocks=11\r\n");
  ASSERT_FALSE(bar.empty());
  ASSERT_FALSE(none.empty());
  ASSERT_FALSE(full.empty());
  // The bar covers the lower 40 rows; without it the view reaches the bottom.
  EXPECT_GT(Differing(bar.back(), none.back(), 0, 160, 320, 200), 320 * 40 / 2);
  // The full-screen display keeps to small icons at the bottom corners.
  EXPECT_LT(Differing(full.back(), none.back(), 40, 100, 280, 200), 320 * 40 / 4);
}

}  // namespace
