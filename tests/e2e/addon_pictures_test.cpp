// Pictures an add-on brings, in the real program: a pack's external
// replacement of a picture lump is drawn when its data fills it, and gives
// way to the lump when it does not.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "e2e/e2e_png.h"
#include "e2e/e2e_run.h"
#include "support/images.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/tempdir.h"

namespace {

using testsupport::TempDir;

// A 320 x 200 PNG of one colour.
std::vector<uint8_t> SolidTitlePng(uint32_t colour) {
  testsupport::PngSpec s;
  s.width = 320;
  s.height = 200;
  s.colortype = 2;
  for (int i = 0; i < 320 * 200; i++)
    s.pixels.insert(s.pixels.end(), {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
  return testsupport::EncodePng(s);
}

// The title screen (the 32-bit detail level the program starts in, which
// looks for external pictures) with the pack's TEXTURES/TITLEPIC.PNG: the
// colour in the middle of the last frame.
std::array<uint8_t, 3> TitleColour(const std::vector<uint8_t>& png, std::string& out) {
  TempDir d;
  // Palette entry i is the grey (i, i, i).
  testsupport::WadBuilder wad;
  for (const auto& l : testsupport::RendererLumps()) wad.lump(l.first, l.second);
  wad.lump("E1M1", "").lump("TITLEPIC", testsupport::SolidPatchLump(320, 200, 200));
  wad.save(d, "base.wad");
  testsupport::ZipBuilder().stored("TEXTURES/TITLEPIC.PNG", std::string(png.begin(), png.end())).save(d, "mod.pk3");
  const e2e::programrun_t r = e2e::RunProgramIn(
      d, "-nointro -nosound -nomusic -geom 320x200 -pakfile mod.pk3 -autoscreenshot", "ZORV_TEST_EXIT_TIC=4");
  out = r.out + r.err;
  EXPECT_EQ(r.code, 0) << out;
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  if (shots.empty()) return {0, 0, 0};
  const e2e::rgbimage_t img = e2e::ReadScreenshot(shots.back());
  if (img.size() != 64000u) return {0, 0, 0};
  return img[100 * 320 + 160];
}

TEST(AddonPictures, AnExternalTitlePictureThatCannotFillItselfGivesWayToTheLump) {
  const std::vector<uint8_t> whole = SolidTitlePng(0x209040);
  // The signature and the IHDR chunk, as a download cut after the header
  // leaves it; and one cut halfway through its image data.
  const std::vector<uint8_t> header(whole.begin(), whole.begin() + 33);
  const std::vector<uint8_t> half(whole.begin(), whole.begin() + long(whole.size() / 2));
  const struct {
    const char* name;
    const std::vector<uint8_t>& png;
    std::array<uint8_t, 3> colour;  // the picture's, or the lump's grey 200
  } cases[] = {
      {"whole", whole, {0x20, 0x90, 0x40}},
      {"cut after its header", header, {200, 200, 200}},
      {"cut inside its image data", half, {200, 200, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    const std::array<uint8_t, 3> got = TitleColour(c.png, out);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[size_t(k)], c.colour[size_t(k)], 2) << k << "\n" << out;
  }
}

}  // namespace
