// An add-on replaces what it holds, whichever way it is loaded: one PWAD made
// here replaces a lump of every kind the sample data set has (its map, a
// wall texture, a patch, a flat, a sprite, a sound, the music, the palette,
// an actor definition and the title picture), and each load order the
// README names is played: the sample as -iwad, as -izvd, found beside the
// program, named first with -file, and the add-on inside a pack. Each kind
// is checked where the program uses it: the map by the player's start, the
// pictures by the hue of the part of the frame they cover (in both
// programs), the sound and the music by the pitch the mixer plays, the
// actor by the definition the tables hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/e2e_glrun.h"
#include "e2e/e2e_run.h"
#include "support/bytes.h"
#include "support/images.h"
#include "support/maps.h"
#include "support/modules.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/sounds.h"
#include "support/tempdir.h"

namespace {

using testsupport::Bytes;
using testsupport::LumpList;
using testsupport::TempDir;

uint32_t AddonLe32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// The sample WAD's lumps in order.
LumpList SampleLumps() {
  const std::string w = testsupport::ReadFileBytes((std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad").string());
  LumpList lumps;
  if (w.size() < 12) return lumps;
  const uint32_t count = AddonLe32(w, 4), dir = AddonLe32(w, 8);
  for (uint32_t i = 0; i < count && dir + 16 * size_t(i) + 16 <= w.size(); i++) {
    const size_t rec = dir + 16 * size_t(i);
    std::string name = w.substr(rec + 8, 8);
    name = name.substr(0, name.find('\0'));
    lumps.push_back({name, w.substr(AddonLe32(w, rec), AddonLe32(w, rec + 4))});
  }
  return lumps;
}

std::string LastLump(const LumpList& lumps, const std::string& name) {
  std::string found;
  for (const auto& [n, bytes] : lumps)
    if (n == name) found = bytes;
  return found;
}

// The hues the add-on's pictures are drawn in; a pixel of the frame is told
// by its hue alone (both programs light and filter it in their own ways).
enum hue_t { H_NONE, H_RED, H_GREEN, H_BLUE, H_PURPLE, H_CYAN };

hue_t HueOf(int r, int g, int b) {
  if (r + g + b < 24) return H_NONE;
  if (r > 2 * g && b > 2 * g) return H_PURPLE;
  if (g > 2 * r && b > 2 * r) return H_CYAN;
  if (r > 2 * g && r > 2 * b) return H_RED;
  if (g > 2 * r && g > 2 * b) return H_GREEN;
  if (b > 2 * r && b > 2 * g) return H_BLUE;
  return H_NONE;
}

// The sample palette's index nearest to a colour.
int Nearest(const std::string& pal, int r, int g, int b) {
  int best = 0;
  long bestd = 1L << 40;
  for (int i = 0; i < 256; i++) {
    const long dr = uint8_t(pal[3 * i]) - r, dg = uint8_t(pal[3 * i + 1]) - g, db = uint8_t(pal[3 * i + 2]) - b;
    const long d = dr * dr + dg * dg + db * db;
    if (d < bestd) bestd = d, best = i;
  }
  return best;
}

// A picture of one colour with its offsets (a sprite stands on its bottom).
std::string SolidPicture(int width, int height, uint8_t value, int left, int top) {
  std::vector<std::vector<testsupport::fixturepost_t>> cols(size_t(width), {{0, std::string(size_t(height), char(value))}});
  return testsupport::PatchLump(width, height, cols, left, top);
}

struct addon_t {
  LumpList lumps;
  int red = 0, green = 0, blue = 0, purple = 0, grey = 0;
};

constexpr int16_t kStartX = 1024, kStartY = -1024;

// The add-on: every replacement in one PWAD.
addon_t MakeAddon(const LumpList& sample) {
  addon_t a;
  const std::string playpal = LastLump(sample, "PLAYPAL");
  EXPECT_GE(playpal.size(), 768u);
  if (playpal.size() < 768) return a;
  a.red = Nearest(playpal, 255, 0, 0);
  a.green = Nearest(playpal, 0, 255, 0);
  a.blue = Nearest(playpal, 0, 0, 255);
  a.purple = Nearest(playpal, 255, 0, 255);
  a.grey = Nearest(playpal, 128, 128, 128);
  auto hue = [&](int i) { return HueOf(uint8_t(playpal[3 * i]), uint8_t(playpal[3 * i + 1]), uint8_t(playpal[3 * i + 2])); };
  EXPECT_EQ(hue(a.red), H_RED);
  EXPECT_EQ(hue(a.green), H_GREEN);
  EXPECT_EQ(hue(a.blue), H_BLUE);
  EXPECT_EQ(hue(a.purple), H_PURPLE);
  EXPECT_NE(hue(a.grey), H_CYAN);

  // The palette: the grey of the title picture turned cyan in every palette.
  std::string pal = playpal;
  for (size_t p = 0; p + 768 <= pal.size(); p += 768) {
    pal[p + 3 * size_t(a.grey)] = 0;
    pal[p + 3 * size_t(a.grey) + 1] = char(255);
    pal[p + 3 * size_t(a.grey) + 2] = char(255);
  }
  a.lumps.push_back({"PLAYPAL", pal});
  a.lumps.push_back({"TITLEPIC", SolidPicture(320, 200, uint8_t(a.grey), 0, 0)});

  // The wall texture ZBRICK1 made anew in the add-on's TEXTURE1, on a patch
  // of its own counted in the add-on's PNAMES.
  std::string pnames = LastLump(sample, "PNAMES"), tex = LastLump(sample, "TEXTURE1");
  const uint32_t patches = AddonLe32(pnames, 0);
  pnames.replace(0, 4, Bytes().u32(patches + 1).text());
  pnames += Bytes().fixed("ZADDPAT", 8).text();
  bool redefined = false;
  for (uint32_t i = 0; i < AddonLe32(tex, 0); i++) {
    const size_t at = AddonLe32(tex, 4 + 4 * size_t(i));
    if (tex.compare(at, 7, "ZBRICK1") != 0) continue;
    tex.replace(at + 22 + 4, 2, Bytes().i16(int16_t(patches)).text());
    redefined = true;
  }
  EXPECT_TRUE(redefined);
  a.lumps.push_back({"PNAMES", pnames});
  a.lumps.push_back({"TEXTURE1", tex});
  a.lumps.push_back({"P_START", ""});
  a.lumps.push_back({"ZADDPAT", SolidPicture(64, 128, uint8_t(a.red), 0, 0)});
  // The patch of the texture ZMETAL1 replaced.
  a.lumps.push_back({"ZMETAL1", SolidPicture(64, 128, uint8_t(a.blue), 0, 0)});
  a.lumps.push_back({"P_END", ""});
  a.lumps.push_back({"F_START", ""});
  a.lumps.push_back({"ZFLOOR1", std::string(4096, char(a.green))});
  a.lumps.push_back({"F_END", ""});
  // The medkit's sprite.
  a.lumps.push_back({"S_START", ""});
  a.lumps.push_back({"HSP1A0", SolidPicture(32, 32, uint8_t(a.purple), 16, 32)});
  a.lumps.push_back({"S_END", ""});

  // A tone of 1 kHz for the pistol's sound.
  std::string pcm;
  for (int i = 0; i < 11025 / 2; i++) {
    const int16_t v = int16_t(std::lrint(12000 * std::sin(2 * M_PI * 1000 * i / 11025.0)));
    pcm += char(uint16_t(v) & 0xFF);
    pcm += char(uint16_t(v) >> 8);
  }
  a.lumps.push_back({"GUN1SHT", testsupport::PcmWav(11025, 16, 1, pcm)});

  // The level music: a module whose one looped sample is a square wave of
  // 16 bytes, played at period 428 (about 518 Hz).
  testsupport::ModLayout mod;
  testsupport::ModSample square;
  for (int i = 0; i < 16; i++) square.data.push_back(int8_t(i < 8 ? 100 : -100));
  square.loopstartwords = 0;
  square.looplengthwords = 8;
  mod.samples.push_back(square);
  mod.patterns.assign(1, std::vector<testsupport::ModCell>(64 * 4));
  mod.patterns[0][0] = {428, 1, 0, 0};
  a.lumps.push_back({"D_E1M1", testsupport::ModFile(mod).text()});

  // The medkit redefined, one unit taller.
  a.lumps.push_back({"ACTORDEF",
                     "ACTOR SampleMedkit 2011\n{\n  Radius 20\n  Height 24\n  +SPECIAL\n  States\n  {\n  Spawn:\n"
                     "    HSP1 A -1\n    Stop\n  }\n}\n"});

  // E1M1: one bright room, the player in its middle looking east at a wall
  // of ZBRICK1 (left) and ZMETAL1 (right) over a floor of ZFLOOR1, the
  // medkit ahead on the left.
  testsupport::MapBuilder m;
  testsupport::MapSector sec;
  sec.floorpic = "ZFLOOR1";
  sec.ceilingpic = "ZCEIL1";
  sec.light = 255;
  const int s = m.sector(sec);
  const int16_t x0 = kStartX - 256, x1 = kStartX + 256, y0 = kStartY - 256, y1 = kStartY + 256;
  const int sw = m.vertex(x0, y0), nw = m.vertex(x0, y1), ne = m.vertex(x1, y1), e = m.vertex(x1, kStartY),
            se = m.vertex(x1, y0);
  const std::pair<int, int> walls[] = {{sw, nw}, {nw, ne}, {ne, e}, {e, se}, {se, sw}};
  const char* textures[] = {"ZSTONE1", "ZSTONE1", "ZBRICK1", "ZMETAL1", "ZSTONE1"};
  for (int i = 0; i < 5; i++) m.seg(m.wall(walls[i].first, walls[i].second, s, textures[i]), 0);
  m.subsector(0, 5);
  m.thing(kStartX, kStartY, 1);
  m.thing(kStartX + 96, kStartY + 40, 2011);
  for (const auto& l : m.lumps("E1M1")) a.lumps.push_back(l);
  return a;
}

struct order_t {
  const char* name;
  const char* args;  // the load order's switches
};

// Test names carry the order's name; its switches are what a log shows.
void PrintTo(const order_t& o, std::ostream* os) { *os << o.args; }

const order_t kOrders[] = {
    {"iwad", "-iwad zorvsample.wad -file addon.wad"},
    {"besideprogram", "-file addon.wad"},
    {"izvd", "-izvd zorvsample.wad -file addon.wad"},
    {"filelist", "-file zorvsample.wad addon.wad"},
    {"pakfile", "-pakfile addon.pk3"},
};

// The folder as the build leaves it (the sample, the engine's pack), with
// the add-on as a WAD and inside a pack.
void WriteFolder(const TempDir& d, const addon_t& a) {
  for (const char* f : {"zorvsample.wad", "Zorv3D.pk3"})
    std::filesystem::copy_file(std::filesystem::path(ZORV_BIN_DIR) / f, d.file(f));
  const std::string wad = testsupport::RawWad("PWAD", a.lumps).text();
  d.write("addon.wad", wad);
  testsupport::ZipBuilder().stored("addon/addon.wad", wad).save(d, "addon.pk3");
  d.write("dump.con", "DEH_SaveActordef defs\r\n");
}

// The capture's left channel and its rate.
std::vector<double> CaptureLeft(const std::string& wav, int& rate) {
  std::vector<double> out;
  rate = 0;
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const uint32_t len = AddonLe32(wav, at + 4);
    if (wav.compare(at, 4, "fmt ") == 0 && at + 16 <= wav.size()) rate = int(AddonLe32(wav, at + 12));
    if (wav.compare(at, 4, "data") == 0) {
      const size_t n = std::min<size_t>(len, wav.size() - at - 8) / 4;
      for (size_t i = 0; i < n; i++) {
        const size_t p = at + 8 + 4 * i;
        out.push_back(double(int16_t(uint16_t(uint8_t(wav[p]) | uint8_t(wav[p + 1]) << 8))));
      }
      break;
    }
    at += 8 + len;
  }
  return out;
}

// The frequency (in 5 Hz steps from 100 to 3000 Hz) with the most power in
// 8192 frames of the capture from where it first sounds; 0 when silent.
double Pitch(const std::vector<double>& s, int rate) {
  size_t from = 0;
  while (from < s.size() && std::fabs(s[from]) < 1) from++;
  from += 512;
  if (rate <= 0 || from + 8192 > s.size()) return 0;
  double best = 0, bestpower = 0;
  for (double f = 100; f <= 3000; f += 5) {
    double re = 0, im = 0;
    for (size_t i = 0; i < 8192; i++) {
      const double w = 2 * M_PI * f * double(i) / rate;
      re += s[from + i] * std::cos(w);
      im += s[from + i] * std::sin(w);
    }
    if (re * re + im * im > bestpower) bestpower = re * re + im * im, best = f;
  }
  return best;
}

// The last frame a run saved, 320 x 200, as 0xRRGGBB; empty when none.
std::vector<uint32_t> LastFrame(const TempDir& d) {
  const std::vector<std::string> shots = e2e::ScreenshotFiles(d);
  int width = 0, height = 0;
  std::vector<uint32_t> p;
  if (!shots.empty()) p = testsupport::ReadPngColors(shots.back(), width, height);
  if (width != 320 || height != 200) p.clear();
  return p;
}

// The share of a rectangle's pixels of the hue.
double HueShare(const std::vector<uint32_t>& frame, int x0, int y0, int x1, int y1, hue_t hue) {
  int n = 0, of = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++, n++) {
      const uint32_t c = frame[size_t(y) * 320 + size_t(x)];
      if (HueOf(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)) == hue) of++;
    }
  return n ? double(of) / n : 0;
}

class AddonOrder : public ::testing::TestWithParam<order_t> {
 protected:
  void SetUp() override {
    sample = SampleLumps();
    ASSERT_FALSE(sample.empty());
    addon = MakeAddon(sample);
    ASSERT_FALSE(addon.lumps.empty());
  }
  // The level's view and the title page in one program.
  void CheckPictures(bool opengl) {
    SCOPED_TRACE(opengl ? "GLZorv3D" : "Zorv3D");
    const std::string common = std::string(GetParam().args) + " -nosound -nomusic -nointro -singletics -geom 320x200 -autoscreenshot";
    auto run = [&](const TempDir& d, const std::string& args) {
      return opengl ? e2e::RunGLUnderXvfb(d, "-windowed " + args, "ZORV_TEST_EXIT_TIC=20")
                    : e2e::RunProgramIn(d, args, "ZORV_TEST_EXIT_TIC=20");
    };
    {
      TempDir d;
      WriteFolder(d, addon);
      const e2e::programrun_t r = run(d, common + " -warp 1 1");
      ASSERT_EQ(r.code, 0) << r.out << r.err;
      const std::vector<uint32_t> f = LastFrame(d);
      ASSERT_FALSE(f.empty()) << r.out;
      // The map's east wall: its north half left of the view's middle, its
      // south half right of it; the floor below on the left; the medkit
      // ahead on the left.
      EXPECT_GT(HueShare(f, 20, 50, 110, 75, H_RED), 0.6) << "texture ZBRICK1 of TEXTURE1";
      EXPECT_GT(HueShare(f, 200, 50, 300, 75, H_BLUE), 0.6) << "patch ZMETAL1";
      EXPECT_GT(HueShare(f, 10, 130, 50, 155, H_GREEN), 0.6) << "flat ZFLOOR1";
      EXPECT_GT(HueShare(f, 85, 122, 105, 142, H_PURPLE), 0.6) << "sprite HSP1A0";
    }
    {
      TempDir d;
      WriteFolder(d, addon);
      const e2e::programrun_t r = run(d, common);
      ASSERT_EQ(r.code, 0) << r.out << r.err;
      const std::vector<uint32_t> f = LastFrame(d);
      ASSERT_FALSE(f.empty()) << r.out;
      // The title picture is one colour: the add-on's grey, which the
      // add-on's palette makes cyan.
      const uint32_t c = f[100 * 320 + 160];
      int same = 0;
      for (int y = 20; y < 180; y++)
        for (int x = 40; x < 280; x++) {
          const uint32_t p = f[size_t(y) * 320 + size_t(x)];
          bool near = true;
          for (int sh : {0, 8, 16}) near = near && std::abs(int(p >> sh & 255) - int(c >> sh & 255)) <= 12;
          same += near;
        }
      EXPECT_GT(same, 160 * 240 * 9 / 10) << "TITLEPIC";
      EXPECT_EQ(HueOf(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)), H_CYAN) << "PLAYPAL: " << std::hex << c;
    }
  }
  LumpList sample;
  addon_t addon;
};

TEST_P(AddonOrder, TheMapTheSoundAndTheActorAreTheAddons) {
  TempDir d;
  WriteFolder(d, addon);
  const e2e::programrun_t r = e2e::RunProgramIn(
      d, std::string(GetParam().args) + " -nodraw -nomusic -nointro -con dump.con",
      "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=40 ZORV_TEST_PLAYLEVEL=1,1,1 ZORV_TEST_PLAYERINPUT=0 "
      "ZORV_TEST_AUDIO_CAPTURE=cap.wav ZORV_TEST_SOUNDS='GUN1SHT:15:128'");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The player starts where the add-on's map puts him.
  EXPECT_NE(r.out.find("Player 1: x=" + std::to_string(int64_t(kStartX) * 65536) +
                       " y=" + std::to_string(int64_t(kStartY) * 65536)),
            std::string::npos)
      << r.out;
  // The pistol's sound is the add-on's tone.
  int rate = 0;
  const std::vector<double> left = CaptureLeft(testsupport::ReadFileBytes(d.file("cap.wav")), rate);
  EXPECT_NEAR(Pitch(left, rate), 1000, 20) << "GUN1SHT";
  // The last definition of the medkit is the add-on's.
  const std::string defs = testsupport::ReadFileBytes(d.file("defs.txt"));
  const size_t at = defs.rfind("ACTOR \"SAMPLEMEDKIT\" 2011");
  ASSERT_NE(at, std::string::npos) << defs;
  EXPECT_EQ(defs.compare(defs.find("Height", at), 9, "Height 24"), 0) << defs.substr(at, 80);
}

TEST_P(AddonOrder, TheMusicIsTheAddons) {
  TempDir d;
  WriteFolder(d, addon);
  const e2e::programrun_t r = e2e::RunProgramIn(d, std::string(GetParam().args) + " -warp 1 1 -nodraw -nosound -singletics",
                                                "ZORV_TEST_EXIT_TIC=70 ZORV_TEST_AUDIO_CAPTURE=cap.wav");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  int rate = 0;
  const std::vector<double> left = CaptureLeft(testsupport::ReadFileBytes(d.file("cap.wav")), rate);
  EXPECT_NEAR(Pitch(left, rate), 518, 25) << "D_E1M1";
}

TEST_P(AddonOrder, ThePicturesAndThePaletteAreTheAddonsInZorv3D) { CheckPictures(false); }

TEST_P(AddonOrder, ThePicturesAndThePaletteAreTheAddonsInGLZorv3D) {
  if (!e2e::HaveXvfb()) GTEST_SKIP() << "no xvfb-run";
  CheckPictures(true);
}

INSTANTIATE_TEST_SUITE_P(LoadOrders, AddonOrder, ::testing::ValuesIn(kOrders),
                         [](const ::testing::TestParamInfo<order_t>& p) { return std::string(p.param.name); });

}  // namespace
