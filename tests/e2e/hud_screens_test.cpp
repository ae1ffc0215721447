// The status bar and the script overlay in screenshots of the real program
// on the sample level: every frame saved (-autoscreenshot) at 320 x 200.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_png.h"
#include "e2e/e2e_run.h"
#include "support/packs.h"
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

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// A lump of the sample WAD ("" when missing).
std::string SampleLump(const std::string& name) {
  const std::string w = testsupport::ReadFileBytes((std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad").string());
  if (w.size() < 12) return "";
  const uint32_t count = Le32(w, 4), dir = Le32(w, 8);
  for (uint32_t i = 0; i < count && dir + 16 * size_t(i) + 16 <= w.size(); i++) {
    const size_t rec = dir + 16 * size_t(i);
    const std::string n = w.substr(rec + 8, 8);
    if (n.substr(0, n.find('\0')) == name && size_t(Le32(w, rec)) + Le32(w, rec + 4) <= w.size())
      return w.substr(Le32(w, rec), Le32(w, rec + 4));
  }
  return "";
}

// The sample's status bar picture in the colours of its palette, placed at
// (0, 160) of a 320 x 200 frame; -1 where the picture is transparent.
std::vector<int64_t> StatusBarPicture() {
  const std::string pic = SampleLump("STBAR"), pal = SampleLump("PLAYPAL");
  std::vector<int64_t> out(64000, -1);
  if (pic.size() < 8 || pal.size() < 768) return out;
  const int w = uint8_t(pic[0]) | uint8_t(pic[1]) << 8;
  for (int x = 0; x < w && x < 320 && size_t(8 + 4 * x + 4) <= pic.size(); x++) {
    size_t at = Le32(pic, size_t(8 + 4 * x));
    while (at + 3 <= pic.size() && uint8_t(pic[at]) != 0xFF) {
      const int top = uint8_t(pic[at]), length = uint8_t(pic[at + 1]);
      for (int k = 0; k < length && at + 3 + size_t(k) < pic.size(); k++) {
        const int y = 160 + top + k;
        const size_t c = uint8_t(pic[at + 3 + size_t(k)]);
        if (y < 200)
          out[size_t(y * 320 + x)] =
              int64_t(uint8_t(pal[3 * c])) << 16 | int64_t(uint8_t(pal[3 * c + 1])) << 8 | uint8_t(pal[3 * c + 2]);
      }
      at += size_t(length) + 4;
    }
  }
  return out;
}

// The share of the picture's pixels that the frame shows in their colours.
double PictureShown(const rgbimage_t& frame, const std::vector<int64_t>& picture) {
  int drawn = 0, same = 0;
  for (size_t i = 0; i < picture.size() && i < frame.size(); i++) {
    if (picture[i] < 0) continue;
    drawn++;
    same += (int64_t(frame[i][0]) << 16 | int64_t(frame[i][1]) << 8 | frame[i][2]) == picture[i];
  }
  return drawn ? double(same) / drawn : 0;
}

// Screenshots taken with the Print Screen key after the given tics of a
// run with one tic a frame, so that each shot shows the same moment in every
// run; in the order taken. `presses` are other keys pressed after their
// tics; with `actordef`, a second WAD brings those actor definitions; `ini`
// holds lines of the settings' [Display] section.
std::vector<rgbimage_t> ShotsAfter(const std::string& commands, const std::vector<int>& tics,
                                   const std::vector<std::pair<int, int>>& presses = {},
                                   const std::string& actordef = "", const std::string& ini = "") {
  testsupport::TempDir d;
  if (!ini.empty()) d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n\r\n[Display]\r\n" + ini);
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  d.write("shots.con", commands);
  std::string files;
  if (!actordef.empty()) {
    testsupport::WadBuilder().lump("ACTORDEF", actordef).save(d, "actors.wad");
    files = " -file zorvsample.wad actors.wad";
  }
  std::vector<std::pair<int, int>> keys = presses;
  for (int t : tics) keys.push_back({t, 217});
  const e2e::programrun_t r =
      e2e::RunProgramIn(d, "-singletics -nosound -nomusic -geom 320x200 -warp 1 1 -con shots.con" + files,
                        "ZORV_TEST_INPUT_EVENT=1 " + e2e::TestKeysSetting(keys) +
                            " ZORV_TEST_EXIT_TIC=" + std::to_string(tics.back() + 2));
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  std::vector<rgbimage_t> shots;
  for (const std::string& f : e2e::ScreenshotFiles(d)) shots.push_back(e2e::ReadScreenshot(f));
  EXPECT_EQ(shots.size(), tics.size()) << r.out;
  for (const rgbimage_t& f : shots) EXPECT_EQ(f.size(), 64000u);
  return shots;
}

// The disk icon would show where a run read from its files.
const char* const kNoDiskIcon = "displaydiskbusyicon 0\r\n";

// Overlay text from the console lasts its 70 tics: the frames after the wipe
// into the level carry it around (160, 100) and nowhere else, and 80 tics
// later the view has repainted over it.
TEST(HudScreens, OverlayTextShows) {
  const std::vector<int> tics = {40, 46, 120};
  const std::string quiet = kNoDiskIcon;
  const std::vector<rgbimage_t> with = ShotsAfter(quiet + "overlaydrawtextcenter 70 160 100 hello\r\n", tics);
  const std::vector<rgbimage_t> without = ShotsAfter(quiet + "printf no text\r\n", tics);
  ASSERT_EQ(with.size(), tics.size());
  ASSERT_EQ(without.size(), tics.size());
  for (size_t i = 0; i < 2; i++) {
    EXPECT_GT(Differing(with[i], without[i], 130, 98, 190, 112), 20) << tics[i];
    EXPECT_EQ(Differing(with[i], without[i], 0, 0, 320, 200) - Differing(with[i], without[i], 130, 94, 190, 116), 0)
        << tics[i];
  }
  EXPECT_EQ(Differing(with[2], without[2], 0, 0, 320, 200), 0);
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
  // The bar is the status picture but for the numbers, keys and icons on it.
  const std::vector<int64_t> picture = StatusBarPicture();
  ASSERT_GT(std::count_if(picture.begin(), picture.end(), [](int64_t c) { return c >= 0; }), 320 * 30);
  EXPECT_GT(PictureShown(bar.back(), picture), 0.6);
  EXPECT_LT(PictureShown(none.back(), picture), 0.1);
  EXPECT_LT(PictureShown(full.back(), picture), 0.1);
  // The full-screen display keeps to small icons at the bottom corners.
  EXPECT_LT(Differing(full.back(), none.back(), 40, 100, 280, 200), 320 * 40 / 4);
}

// A message over the border of a view smaller than the screen: once it has
// timed out its rows are repainted from the border background.
TEST(HudScreens, AMessageOverTheBorderIsErasedWhenItTimesOut) {
  // The first screenshot's own message ("screen shot") waits behind the
  // test's message and shows until tic 320 or so; the second shot is after.
  const std::vector<int> tics = {40, 360};
  const std::vector<rgbimage_t> with =
      ShotsAfter(std::string(kNoDiskIcon) + "playermessage hello world\r\n", tics, {}, "", "screenblocks=8\r\n");
  const std::vector<rgbimage_t> without = ShotsAfter(kNoDiskIcon, tics, {}, "", "screenblocks=8\r\n");
  ASSERT_EQ(with.size(), tics.size());
  ASSERT_EQ(without.size(), tics.size());
  EXPECT_GT(Differing(with[0], without[0], 0, 0, 320, 10), 50);
  EXPECT_EQ(Differing(with[1], without[1], 0, 0, 320, 200), 0);
}

// An actor's dialog: its first page (a lump) over the dimmed view, Space
// turns to the second (a file of the DIALOGS folder) and after the last page
// the view is back. The play holds meanwhile, so both pages lie over the same
// view.
TEST(HudScreens, ADialogShowsItsPagesAndSpaceTurnsThem) {
  const char* const actordef =
      "ACTOR DialogSign\r\n{\r\n  States\r\n  {\r\n  Spawn:\r\n    LITC A 1\r\n"
      "    LITC A -1 A_Dialog(\"DLGHELLO\", \"SAMPLEDIALOG.TXT\")\r\n    Stop\r\n  }\r\n}\r\n";
  const std::vector<rgbimage_t> shots =
      ShotsAfter(std::string(kNoDiskIcon) + "summon DialogSign\r\n", {40, 50, 60}, {{45, 32}, {55, 32}}, actordef);
  ASSERT_EQ(shots.size(), 3u);
  const rgbimage_t &first = shots[0], &second = shots[1], &view = shots[2];
  EXPECT_GT(Differing(first, view, 0, 0, 320, 200), 320 * 150);
  EXPECT_GT(Differing(first, second, 39, 17, 281, 60), 200);
  EXPECT_EQ(Differing(first, second, 0, 60, 320, 200), 0);
}

}  // namespace
