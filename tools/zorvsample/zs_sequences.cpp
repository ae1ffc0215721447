// The sample's screens around play: briefing, intermission and finale
// pictures, the dialog backdrop and a dialog text, the ANMINFO lump, the
// end text screen with its font, and the animation files that lie beside
// the WAD (the intro's three FLCs, ENDOVER.FLC, PASS1-4.ANM and two chapter
// animations), all drawn here and encoded with the animation encoders of
// the test support.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "support/animations.h"
#include "zs_content.h"
#include "zs_image.h"
#include "zs_sample.h"

namespace {

testsupport::Palette SamplePalette() {
  uint8_t palette[768];
  ZS_MakePalette(palette);
  testsupport::Palette pal(256);
  ZS_Palette32(palette, pal.data());
  return pal;
}

testsupport::Picture AsPicture(const TSampleImage& img) { return testsupport::Picture(img.pixels.begin(), img.pixels.end()); }

// A sky of one ramp, darker at the bottom, with a few stars.
TSampleImage Backdrop(int32_t ramp, uint32_t seed) {
  TSampleRandom rnd(seed);
  TSampleImage img(320, 200);
  for (int32_t y = 0; y < 200; y++) img.Fill(0, y, 320, 1, ZS_Shade(ramp, 9 - y * 8 / 200));
  for (int32_t s = 0; s < 60; s++) img.Put(rnd.Below(320), rnd.Below(200), ZS_Shade(ZS_GREY, 11 + rnd.Below(5)));
  return img;
}

// The three intro animations: a disc that grows behind the name, the name
// sliding in, a clock hand going round.
std::vector<testsupport::Picture> LogoFrames() {
  std::vector<testsupport::Picture> frames;
  for (int32_t k = 0; k < 24; k++) {
    TSampleImage img(320, 200);
    img.Disc(160, 100, 4 + k * 3, ZS_Shade(ZS_ORANGE, 4 + k / 3));
    img.TextCentred(160, 96, "ZORV3D", 2, ZS_Shade(ZS_GREY, 15));
    frames.push_back(AsPicture(img));
  }
  return frames;
}

std::vector<testsupport::Picture> NameFrames() {
  std::vector<testsupport::Picture> frames;
  for (int32_t k = 0; k < 30; k++) {
    TSampleImage img = Backdrop(ZS_VIOLET, 5);
    img.Text(-200 + k * 10, 80, "ZORV3D", 4, ZS_Shade(ZS_ORANGE, 14));
    img.TextCentred(160, 130, "SAMPLE EPISODE", 1, ZS_Shade(ZS_CYAN, 6 + k / 4));
    frames.push_back(AsPicture(img));
  }
  return frames;
}

std::vector<testsupport::Picture> ClockFrames(int32_t count, int32_t ramp, const char* caption) {
  std::vector<testsupport::Picture> frames;
  for (int32_t k = 0; k < count; k++) {
    TSampleImage img = Backdrop(ramp, 7);
    img.Disc(160, 90, 50, ZS_Shade(ZS_GREY, 3));
    img.Disc(160, 90, 46, ZS_Shade(ZS_GREY, 12));
    const double a = 2 * 3.14159265358979 * k / count;
    img.Line(160, 90, 160 + int32_t(std::lround(40 * std::sin(a))), 90 - int32_t(std::lround(40 * std::cos(a))),
             ZS_Shade(ZS_RED, 13));
    img.TextCentred(160, 160, caption, 2, ZS_Shade(ZS_YELLOW, 14));
    frames.push_back(AsPicture(img));
  }
  return frames;
}

// The end animation: the words come up out of the dark.
std::vector<testsupport::Picture> EndFrames() {
  std::vector<testsupport::Picture> frames;
  for (int32_t k = 0; k < 32; k++) {
    TSampleImage img(320, 200);
    img.TextCentred(160, 84, "THE END", 4, ZS_Shade(ZS_RED, k / 2));
    img.TextCentred(160, 130, "THANK YOU FOR PLAYING", 1, ZS_Shade(ZS_GREY, k / 2));
    frames.push_back(AsPicture(img));
  }
  return frames;
}

// The statistics animations: a panel on the left for the rows and a light
// that runs along the right.
std::vector<testsupport::Picture> PassFrames(int32_t pass) {
  static const int32_t ramps[4] = {ZS_BLUE, ZS_TEAL, ZS_GREEN, ZS_BROWN};
  static const char* const labels[4] = {"TIME", "PAR", "KILLS", "SECRETS"};
  std::vector<testsupport::Picture> frames;
  for (int32_t k = 0; k < 12; k++) {
    TSampleImage img = Backdrop(ramps[pass], uint32_t(20 + pass));
    img.Fill(4, 16, 166, 146, ZS_Shade(ZS_GREY, 2));
    static const int32_t rowy[4] = {22, 59, 96, 135};
    for (int32_t r = 0; r < 4; r++) img.Text(12, rowy[r] - 8, labels[r], 1, ZS_Shade(ZS_GREY, r <= pass ? 13 : 6));
    img.Disc(200 + k * 9, 100, 10, ZS_Shade(ZS_YELLOW, 15));
    frames.push_back(AsPicture(img));
  }
  return frames;
}

std::vector<testsupport::Picture> ChapterFrames(int32_t chapter) {
  std::vector<testsupport::Picture> frames;
  for (int32_t k = 0; k < 16; k++) {
    TSampleImage img = Backdrop(ZS_SKY, uint32_t(40 + chapter));
    img.TextCentred(160, 90 - k, "CHAPTER " + std::to_string(chapter), 1 + k / 6, ZS_Shade(ZS_GREY, 8 + k / 2));
    frames.push_back(AsPicture(img));
  }
  return frames;
}

// A full-screen picture with a heading and lines of text.
TSampleImage Page(int32_t ramp, uint32_t seed, const std::string& heading, const std::vector<std::string>& lines) {
  TSampleImage img = Backdrop(ramp, seed);
  img.Fill(16, 16, 288, 168, ZS_Shade(ZS_GREY, 1));
  img.Frame(16, 16, 288, 168, ZS_Shade(ramp, 12));
  img.TextCentred(160, 28, heading, 2, ZS_Shade(ZS_YELLOW, 14));
  for (size_t i = 0; i < lines.size(); i++) img.TextCentred(160, 64 + int32_t(i) * 14, lines[i], 1, ZS_Shade(ZS_GREY, 13));
  return img;
}

// DOSFONT: 16 x 16 glyphs of 8 x 8 pixels, code c at glyph c - 1.
std::vector<uint8_t> DosFont() {
  std::vector<uint8_t> font(128 * 128, 0);
  for (int32_t c = 1; c < 256; c++) {
    TSampleImage g(8, 8);
    if (c >= 33 && c < 128) g.Text(0, 0, std::string(1, char(c)), 1, 1);
    if (c == 219) g.Fill(0, 0, 8, 8, 1);                         // full block
    if (c == 205) g.Fill(0, 3, 8, 2, 1);                         // double line
    const int32_t gx = (c - 1) % 16 * 8, gy = (c - 1) / 16 * 8;
    for (int32_t y = 0; y < 8; y++)
      for (int32_t x = 0; x < 8; x++) font[size_t((gy + y) * 128 + gx + x)] = g.At(x, y) ? 1 : 0;
  }
  return font;
}

// ENDTEXT: a framed screen of text, one blinking line.
std::vector<uint8_t> EndText() {
  std::vector<uint8_t> cells(4000, 0);
  auto put = [&](int32_t col, int32_t row, uint8_t ch, uint8_t attr) {
    cells[size_t((row * 80 + col) * 2)] = ch;
    cells[size_t((row * 80 + col) * 2 + 1)] = attr;
  };
  auto text = [&](int32_t row, const std::string& s, uint8_t attr) {
    const int32_t col = 40 - int32_t(s.size()) / 2;
    for (size_t i = 0; i < s.size(); i++) put(col + int32_t(i), row, uint8_t(s[i]), attr);
  };
  for (int32_t row = 0; row < 25; row++)
    for (int32_t col = 0; col < 80; col++) put(col, row, ' ', 0x17);  // white on blue
  for (int32_t col = 0; col < 80; col++) {
    put(col, 0, 205, 0x1E);
    put(col, 24, 205, 0x1E);
  }
  text(8, "ZORV3D SAMPLE EPISODE", 0x1E);
  text(11, "Thank you for playing.", 0x1F);
  text(13, "Every picture, sound and map of this sample was made by code.", 0x17);
  text(18, "PRESS ANY KEY", 0x9C);  // blinking bright red on blue
  return cells;
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

}  // namespace

void ZS_AddScreenPictures(samplelumps_t& out) {
  auto patch = [&](const std::string& name, const TSampleImage& img) {
    ZS_AddLump(out, name, ZS_ImageToPatch(img, 0, 0, true));
  };
  patch("A200", Page(ZS_STEEL, 1, "BRIEFING", {"THE SECOND AREA LIES AHEAD.", "FIND THE EXIT."}));
  patch("A201", Page(ZS_STEEL, 2, "BRIEFING", {"PRESS A KEY TO BEGIN."}));
  patch("B200", Page(ZS_GREEN, 3, "AREA CLEARED", {"THE SECOND AREA IS BEHIND YOU."}));
  patch("B300", Page(ZS_RED, 4, "EPISODE DONE", {"THE LAST AREA IS CLEARED."}));
  {
    TSampleImage box(280, 180, ZS_Shade(ZS_GREY, 1));
    box.Frame(0, 0, 280, 180, ZS_Shade(ZS_STEEL, 12));
    box.Frame(2, 2, 276, 176, ZS_Shade(ZS_STEEL, 6));
    patch("M_DIALOG", box);
  }
  ZS_AddText(out, "ANMINFO",
             "// How the intermission plays its animations.\r\n"
             "ANIMFILE PASS1.ANM\r\nMAXFRAME 11\r\nREPEATFRAME 4\r\nTIC 3\r\n"
             "ANIMFILE PASS2.ANM\r\nTIC 3\r\nANIMFILE PASS3.ANM\r\nTIC 3\r\nANIMFILE PASS4.ANM\r\nTIC 3\r\n"
             "ANIMFILE CHAP2.ANM\r\nTIC 2\r\nANIMFILE CHAP3.ANM\r\nTIC 2\r\n");
  ZS_AddText(out, "DLGHELLO", "Welcome to the sample.\r\nPress space to read on.");
  // A dialog whose name is too long for a lump: a file of the DIALOGS folder,
  // mapped from a lump of this WAD.
  ZS_AddText(out, "DLGLONG", "This page comes from the DIALOGS folder of the packs. Its lines are wrapped to the "
                             "width of the dialog box, one word at a time.");
  ZS_AddText(out, "PK3ENTRY", "DLGLONG = DIALOGS\\SAMPLEDIALOG.TXT\r\n");
  ZS_AddLump(out, "ENDTEXT", EndText());
  ZS_AddLump(out, "DOSFONT", DosFont());
}

bool ZS_WriteAnimations(const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  const testsupport::Palette pal = SamplePalette();
  struct file_t {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  std::vector<file_t> files;
  files.push_back({"LOGO.FLC", testsupport::FlcFromPictures(pal, LogoFrames()).data});
  files.push_back({"ZORV.FLC", testsupport::FlcFromPictures(pal, NameFrames()).data});
  files.push_back({"TIME.FLC", testsupport::FlcFromPictures(pal, ClockFrames(20, ZS_BLUE, "TIME")).data});
  files.push_back({"ENDOVER.FLC", testsupport::FlcFromPictures(pal, EndFrames()).data});
  for (int32_t p = 0; p < 4; p++)
    files.push_back({p == 0 ? "PASS1.ANM" : p == 1 ? "PASS2.ANM" : p == 2 ? "PASS3.ANM" : "PASS4.ANM",
                     testsupport::AnmFromPictures(pal, PassFrames(p)).data});
  files.push_back({"CHAP2.ANM", testsupport::AnmFromPictures(pal, ChapterFrames(2)).data});
  files.push_back({"CHAP3.ANM", testsupport::AnmFromPictures(pal, ChapterFrames(3)).data});
  for (const file_t& f : files) {
    const std::string path = (fs::path(folder) / f.name).string();
    if (!WriteFile(path, f.bytes)) {
      error = "could not write " + path;
      return false;
    }
  }
  return true;
}

const std::vector<std::string>& ZS_AnimationFiles() {
  static const std::vector<std::string> names = {"LOGO.FLC",  "ZORV.FLC",  "TIME.FLC",  "ENDOVER.FLC", "PASS1.ANM",
                                                 "PASS2.ANM", "PASS3.ANM", "PASS4.ANM", "CHAP2.ANM",   "CHAP3.ANM"};
  return names;
}
