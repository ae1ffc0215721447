// Sound effects in the real program: the start-up rows, sounds from a WAV
// lump, a classic lump and an Ogg file of a pack played into the mixer's
// capture at their gain and pan, and silence with -nosound.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <filesystem>

#include "e2e/e2e_run.h"
#include "support/bytes.h"
#include "support/maps.h"
#include "support/packs.h"
#include "support/renderer.h"
#include "support/sounds.h"
#include "support/tempdir.h"

namespace {

using testsupport::TempDir;

struct segment_t {
  double left = 0, right = 0;
  size_t frames = 0;
};

// The stereo frames of the capture, and its stretches of sound between
// silences of at least `gap` frames.
std::vector<segment_t> Segments(const std::string& wav, size_t gap, size_t& total) {
  std::vector<segment_t> out;
  size_t at = 12;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(wav.data());
  size_t datapos = 0, datalen = 0;
  while (at + 8 <= wav.size()) {
    const uint32_t len = uint32_t(p[at + 4]) | uint32_t(p[at + 5]) << 8 | uint32_t(p[at + 6]) << 16 | uint32_t(p[at + 7]) << 24;
    if (wav.compare(at, 4, "data") == 0) {
      datapos = at + 8;
      datalen = std::min<size_t>(len, wav.size() - datapos);
      break;
    }
    at += 8 + len;
  }
  total = datalen / 4;
  size_t quiet = gap;
  for (size_t f = 0; f < total; f++) {
    const int16_t l = int16_t(p[datapos + 4 * f] | p[datapos + 4 * f + 1] << 8);
    const int16_t r = int16_t(p[datapos + 4 * f + 2] | p[datapos + 4 * f + 3] << 8);
    if (l == 0 && r == 0) {
      quiet++;
      continue;
    }
    if (quiet >= gap) out.emplace_back();
    quiet = 0;
    segment_t& s = out.back();
    s.left += double(l) * l;
    s.right += double(r) * r;
    s.frames++;
  }
  for (segment_t& s : out) {
    s.left = std::sqrt(s.left / double(s.frames));
    s.right = std::sqrt(s.right / double(s.frames));
  }
  return out;
}

// The folder: a WAD with a 16-bit WAV lump and a classic lump, a pack with
// an Ogg Vorbis file, a command file.
void WriteFixture(const TempDir& d) {
  std::string pcm16;
  for (int i = 0; i < 2205; i++) {
    const int16_t v = (i / 16) % 2 ? -8000 : 8000;
    pcm16 += char(uint16_t(v) & 0xFF);
    pcm16 += char(uint16_t(v) >> 8);
  }
  testsupport::WadBuilder wad;
  testsupport::AddRendererLumps(wad.lump("PLAYPAL", std::string(768, '\0')))
      .lump("GUN1SHT", testsupport::PcmWav(11025, 16, 1, pcm16))
      .lump("DSSTNMOV", testsupport::ClassicSound(11025, testsupport::Square8(2205, 64)));
  testsupport::MapBuilder map = testsupport::ConvexRoom();
  map.thing(128, 128, 1);
  testsupport::AddMapWithResources(wad, map, "E1M1");
  wad.save(d, "base.wad");
  const std::string ogg =
      testsupport::EncodeSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, testsupport::Sine(4410, 0.3, 50));
  ASSERT_FALSE(ogg.empty());
  testsupport::ZipBuilder().stored("sounds/dspain.ogg", ogg).save(d, "sfx.pk3");
  d.write("sound.con", "usemp3 maybe\r\nmiditempo 0\r\nuseexternalwav\r\n");
}

const char* kSounds = "ZORV_TEST_SOUNDS='GUN1SHT:15:128;STNMOV:8:224;PAIN:15:32'";

double Gain(int hundredths) { return std::pow(10.0, hundredths / 2000.0); }

TEST(SoundRun, SoundsPlayIntoTheCaptureAtTheirGainAndPan) {
  TempDir d;
  WriteFixture(d);
  const e2e::programrun_t r = e2e::RunProgramIn(
      d, "-warp 1 1 -nodraw -singletics -file sfx.pk3 -con sound.con",
      std::string("ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_AUDIO_CAPTURE=cap.wav ") + kSounds);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(e2e::LinesInOrder(
      r.lines, {"W_InitPK3Sounds: Initializing sound files in pk3 filesystem", "S_Init: Setting up sound.",
                "S_Init: default sfx volume 15", "ZORV_InitSounds: Identify ZORV sounds.",
                "I_InitSound: Initializing DirectSound.", "C_Init: Initializing console.",
                "Current setting: usemp3 = TRUE.", "Specify an integer number in [1..255]",
                "Current setting: useexternalwav = TRUE.", "I_Destroy: Game finished.",
                "I_ShutDownSound: Shut down sound.", "Audiolib_SearchSoundPAK(): Found external sound dsPAIN.ogg",
                "Halt(0)"}))
      << r.out;
  // The sounds play while the level runs.
  EXPECT_NE(r.out.find("gamestate gs_level map E1M1"), std::string::npos) << r.out;
  // The placeholder WAD of the pack's sounds is gone with the other
  // temporary files.
  for (const auto& e : std::filesystem::directory_iterator(d.file("DATA/TMP")))
    EXPECT_EQ(e.path().filename().string().rfind("pk3sounds_", 0), std::string::npos) << e.path();

  size_t total = 0;
  const std::vector<segment_t> s = Segments(testsupport::ReadFileBytes(d.file("cap.wav")), 600, total);
  ASSERT_EQ(s.size(), 3u) << total;
  struct want_t {
    const char* what;
    double left, right;
    size_t frames;
  } want[] = {
      {"WAV lump, full and centred", 8000, 8000, 9600},
      {"classic lump, volume 8 to the right", 16384 * Gain(-977 - 2578), 16384 * Gain(-977), 9600},
      {"Ogg file, full to the left", 23170, 23170 * Gain(-1171), 9600},
  };
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(want[i].what);
    EXPECT_NEAR(s[i].left / want[i].left, 1.0, 0.05);
    EXPECT_NEAR(s[i].right / want[i].right, 1.0, 0.05);
    EXPECT_NEAR(double(s[i].frames), double(want[i].frames), 100);
  }
}

TEST(SoundRun, NoSoundLeavesTheCaptureSilent) {
  TempDir d;
  WriteFixture(d);
  const e2e::programrun_t r =
      e2e::RunProgramIn(d, "-nodraw -nosound -file sfx.pk3", std::string("ZORV_TEST_AUDIO_CAPTURE=cap.wav ") + kSounds);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  size_t total = 0;
  EXPECT_TRUE(Segments(testsupport::ReadFileBytes(d.file("cap.wav")), 1, total).empty());
  EXPECT_GT(total, 3000u);  // the three sounds' time went by in silence
}

}  // namespace
