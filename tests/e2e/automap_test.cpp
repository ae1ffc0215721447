// The automap in the real program on the sample level: Tab pressed through
// the key seam, the frames saved (-autoscreenshot) at 320 x 200. The view
// is only filled (-norender), so that it is the same in every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_png.h"
#include "e2e/e2e_run.h"
#include "support/tempdir.h"

namespace {

using e2e::rgbimage_t;

// The last frame of a run that presses Tab `tabs` times (at most three),
// once a tic from tic 2 on, and ends at tic 6 whatever it pressed: the
// sectors' lights and animations change with time, so frames are compared
// at the same tic (they are named by the time, so the last file holds the
// last frame).
rgbimage_t LastFrame(int tabs, const std::string& commands) {
  testsupport::TempDir d;
  std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad", d.file("zorvsample.wad"));
  d.write("am.con", commands);
  std::string keys = "0";
  for (int i = 0; i < tabs; i++) keys += ",9";
  const e2e::programrun_t r = e2e::RunProgramIn(
      d, "-nosound -nomusic -geom 320x200 -warp 1 1 -singletics -norender -autoscreenshot -con am.con",
      "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=6 ZORV_TEST_KEYS=" + keys);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<std::string> files = e2e::ScreenshotFiles(d);
  EXPECT_FALSE(files.empty());
  if (files.empty()) return {};
  const rgbimage_t frame = e2e::ReadScreenshot(files.back());
  EXPECT_EQ(frame.size(), 64000u);
  return frame;
}

// Pixels that differ between two frames in the rows y1..y2 - 1.
int Differing(const rgbimage_t& a, const rgbimage_t& b, int y1 = 0, int y2 = 200) {
  if (a.size() != 64000 || b.size() != 64000) return -1;
  int n = 0;
  for (int i = y1 * 320; i < y2 * 320; i++) n += a[size_t(i)] != b[size_t(i)];
  return n;
}

// The disk icon would show where a run happened to read from its files.
const std::string kReveal = "displaydiskbusyicon 0\r\nrevealmap\r\n";

TEST(AutomapScreens, TabShowsTheFullMapThenTheOverlayThenTheView) {
  const rgbimage_t view = LastFrame(0, kReveal), full = LastFrame(1, kReveal), again = LastFrame(1, kReveal);
  const rgbimage_t overlay = LastFrame(2, kReveal), closed = LastFrame(3, kReveal);
  // The full map replaces the view above the status bar, the same in a
  // second run.
  EXPECT_GT(Differing(view, full, 0, 160), 320 * 160 / 8);
  EXPECT_EQ(Differing(full, again), 0);
  // The overlay draws lines over the view: different from both.
  EXPECT_GT(Differing(view, overlay, 0, 160), 0);
  EXPECT_GT(Differing(full, overlay, 0, 160), 320 * 160 / 8);
  // Closed again, the view is back as it was.
  EXPECT_EQ(Differing(view, closed, 0, 160), 0);
}

TEST(AutomapScreens, WithoutTheOverlayTabTogglesTheFullMap) {
  const std::string off = kReveal + "allowautomapoverlay 0\r\n";
  const rgbimage_t view = LastFrame(0, off), full = LastFrame(1, off), closed = LastFrame(2, off);
  EXPECT_GT(Differing(view, full, 0, 160), 320 * 160 / 8);
  EXPECT_EQ(Differing(view, closed, 0, 160), 0);
  EXPECT_EQ(Differing(full, LastFrame(3, off)), 0);
}

TEST(AutomapScreens, TexturedFloorsTheSameWithAndWithoutThreads) {
  const rgbimage_t plain = LastFrame(1, kReveal + "texturedautomap 0\r\n");
  const rgbimage_t serial = LastFrame(1, kReveal + "texturedautomap 1\r\nusemultithread 0\r\n");
  const rgbimage_t threaded = LastFrame(1, kReveal + "texturedautomap 1\r\nusemultithread 1\r\n");
  // The floors fill much of the map.
  EXPECT_GT(Differing(plain, serial, 0, 169), 320 * 169 / 10);
  EXPECT_EQ(Differing(serial, threaded), 0);
}

}  // namespace
