// Level music in the real program: a level of the sample data set started
// with -warp, its music replaced in turn by a MUS lump, a MIDI lump, an
// S3M, a MOD, an XM and an MP3 made here; each is heard in the capture of
// the mixer, the own S3M and MOD players exactly as their replayers render
// the module offline, and nothing with -nomusic.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "e2e/e2e_run.h"
#include "sound/i_mod.h"
#include "sound/i_modreplay.h"
#include "sound/s3m_engine.h"
#include "support/bytes.h"
#include "support/modules.h"
#include "support/packs.h"
#include "support/sounds.h"
#include "support/tempdir.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;

// The capture's frames, interleaved.
std::vector<int16_t> CaptureFrames(const std::string& wav) {
  std::vector<int16_t> out;
  size_t at = 12;
  const auto* p = reinterpret_cast<const unsigned char*>(wav.data());
  while (at + 8 <= wav.size()) {
    const uint32_t len = uint32_t(p[at + 4]) | uint32_t(p[at + 5]) << 8 | uint32_t(p[at + 6]) << 16 | uint32_t(p[at + 7]) << 24;
    if (wav.compare(at, 4, "data") == 0) {
      const size_t n = std::min<size_t>(len, wav.size() - at - 8) / 2;
      for (size_t i = 0; i < n; i++) out.push_back(int16_t(p[at + 8 + 2 * i] | p[at + 9 + 2 * i] << 8));
      break;
    }
    at += 8 + len;
  }
  return out;
}

double Rms(const std::vector<int16_t>& v, size_t from = 0) {
  double s = 0;
  for (size_t i = from; i < v.size(); i++) s += double(v[i]) * v[i];
  return v.size() > from ? std::sqrt(s / double(v.size() - from)) : 0;
}

size_t FirstSound(const std::vector<int16_t>& v) {
  for (size_t i = 0; i < v.size(); i++)
    if (v[i] != 0) return i & ~size_t(1);
  return v.size();
}

Bytes Mus() {
  Bytes score;
  for (int i = 0; i < 16; i++) score.u8(0x90).u8(uint8_t(0x80 | (48 + i % 12))).u8(110).u8(10).u8(0x00).u8(uint8_t(48 + i % 12));
  score.u8(0x60);
  return testsupport::MusLump(score);
}

Bytes Midi() {
  Bytes t;
  t.u8(0).u8(0xFF).u8(0x51).u8(3).u8(0x07).u8(0xA1).u8(0x20).u8(0).u8(0xC0).u8(19);
  for (int i = 0; i < 16; i++) t.u8(0).u8(0x90).u8(uint8_t(50 + i % 7)).u8(110).u8(48).u8(0x80).u8(uint8_t(50 + i % 7)).u8(0);
  t.u8(0).u8(0xFF).u8(0x2F).u8(0);
  Bytes b;
  b.str("MThd").u32be(6).u16be(0).u16be(1).u16be(96).str("MTrk").u32be(uint32_t(t.size())).append(t);
  return b;
}

std::string Mp3() {
  std::vector<double> s(size_t(44100) * 4 * 2);
  for (size_t i = 0; i < s.size() / 2; i++) s[2 * i] = s[2 * i + 1] = 0.4 * std::sin(2 * M_PI * 330 * double(i) / 44100);
  return testsupport::EncodeSound(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, s);
}

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// The sample WAD in the folder, its level music D_E1M1 replaced by `music`
// when one is given (a later WAD would not replace it: the first lump of a
// name is the one found).
void WriteSample(const TempDir& d, const Bytes* music) {
  const std::string w = testsupport::ReadFileBytes((std::filesystem::path(ZORV_BIN_DIR) / "zorvsample.wad").string());
  ASSERT_GE(w.size(), 12u);
  testsupport::LumpList lumps;
  const uint32_t count = Le32(w, 4), dir = Le32(w, 8);
  bool replaced = false;
  for (uint32_t i = 0; i < count; i++) {
    const size_t rec = dir + 16 * size_t(i);
    ASSERT_LE(rec + 16, w.size());
    std::string name = w.substr(rec + 8, 8);
    name = name.substr(0, name.find('\0'));
    std::string data = w.substr(Le32(w, rec), Le32(w, rec + 4));
    if (music && name == "D_E1M1") {
      data = music->text();
      replaced = true;
    }
    lumps.push_back({name, data});
  }
  ASSERT_TRUE(replaced || !music);
  d.write("zorvsample.wad", testsupport::RawWad(w.substr(0, 4), lumps).text());
}

// Runs the first level for 70 tics with the level music `music` (the
// sample's own when none) and the pack, capturing the mixer.
std::vector<int16_t> RunLevel(const TempDir& d, const Bytes* music, const std::string& pack, const std::string& more,
                              const std::string& env = "") {
  WriteSample(d, music);
  const std::string args = "-warp 1 1 -singletics -nodraw -nosound" + (pack.empty() ? "" : " -file " + pack) + more;
  const e2e::programrun_t r = e2e::RunProgramIn(d, args, "ZORV_TEST_EXIT_TIC=70 ZORV_TEST_AUDIO_CAPTURE=cap.wav " + env);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  for (const std::string& l : r.lines) EXPECT_EQ(l.find("I_Warning: S_ChangeMusic"), std::string::npos) << l;
  return CaptureFrames(testsupport::ReadFileBytes(d.file("cap.wav")));
}

// The player threads' render at music volume 8 (the default), buffer by
// buffer.
std::vector<int16_t> OfflineS3m(const Bytes& module, size_t frames) {
  std::vector<uint8_t> image = module.data;
  S3M_t ctx;
  S3M_Init(&ctx, 48000);
  S3M_Load(&ctx, image.data(), uint32_t(image.size()));
  S3M_Start(&ctx);
  std::vector<int16_t> out, mix(2 * 16384);
  while (out.size() < 2 * frames) {
    if (!ctx.playing) S3M_Start(&ctx);
    S3M_Render(mix.data(), 16384 * 4);
    for (int16_t s : mix) out.push_back(int16_t(std::trunc(34952.0 / 65535.0 * s)));
  }
  return out;
}

std::vector<int16_t> OfflineMod(const Bytes& module, size_t frames) {
  std::vector<uint8_t> m = module.data;
  TModMusicPlayer replay;
  EXPECT_EQ(replay.InitReplay(m.data(), m.size(), 48000), 0);
  TModBufferFiller filler(replay);
  std::vector<int16_t> out(2 * frames);
  filler.FillBuffer(out.data(), int32_t(frames), 34952);
  return out;
}

// The capture holds the offline render from where the music starts.
void ExpectCaptureIsRender(const std::vector<int16_t>& capture, const std::vector<int16_t>& render) {
  const size_t c = FirstSound(capture), r = FirstSound(render);
  ASSERT_LT(c, capture.size());
  ASSERT_GE(c, r);
  const size_t start = c - r;
  const size_t n = std::min(capture.size() - start, render.size());
  ASSERT_GT(n, size_t(2 * 48000));
  size_t differ = 0;
  for (size_t i = 0; i < n; i++) differ += capture[start + i] != render[i];
  EXPECT_EQ(differ, 0u) << "of " << n;
}

TEST(MusicRun, MusAndMidiLumpsPlay) {
  const Bytes mus = Mus(), midi = Midi();
  for (const Bytes* lump : {&mus, &midi}) {
    TempDir d;
    const std::vector<int16_t> cap = RunLevel(d, lump, "", "");
    ASSERT_GT(cap.size(), size_t(2 * 48000));
    EXPECT_GT(Rms(cap, cap.size() / 2), 100.0) << (lump == &mus ? "MUS" : "MIDI");
  }
}

// Without a soundfont there is no synthesizer, whose silence (and the
// tail of the title music) would mix into the capture.
void NoSynthesizer(const TempDir& d) { d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\nmidi_soundfont=none.sf2\r\n"); }

TEST(MusicRun, OwnModulePlayersGiveTheReplayersRender) {
  const Bytes s3m = testsupport::S3mTune(), mod = testsupport::ModTune(4);
  {
    TempDir d;
    NoSynthesizer(d);
    const std::vector<int16_t> cap = RunLevel(d, &s3m, "", "", "ZORV_TEST_NO_MIKMOD=1");
    ExpectCaptureIsRender(cap, OfflineS3m(s3m, cap.size() / 2));
  }
  {
    TempDir d;
    NoSynthesizer(d);
    const std::vector<int16_t> cap = RunLevel(d, &mod, "", "");
    ExpectCaptureIsRender(cap, OfflineMod(mod, cap.size() / 2));
  }
}

TEST(MusicRun, XmThroughTheModuleLibraryAndMp3Files) {
  {
    TempDir d;
    const Bytes xm = testsupport::XmTune();
    const std::vector<int16_t> cap = RunLevel(d, &xm, "", "");
    EXPECT_GT(Rms(cap, cap.size() / 2), 100.0);
  }
  const std::string mp3 = Mp3();
  if (mp3.empty()) GTEST_SKIP() << "the sound-file library writes no MPEG here";
  TempDir d;
  testsupport::ZipBuilder().stored("music/e1m1.mp3", mp3).save(d, "music.pk3");
  const std::vector<int16_t> cap = RunLevel(d, nullptr, "music.pk3", "");
  EXPECT_GT(Rms(cap, cap.size() / 2), 100.0);
}

TEST(MusicRun, NoMusicLeavesTheCaptureSilent) {
  const Bytes mod = testsupport::ModTune(4), mus = Mus();
  for (const Bytes* lump : {&mod, &mus}) {
    TempDir d;
    const std::vector<int16_t> cap = RunLevel(d, lump, "", " -nomusic");
    ASSERT_GT(cap.size(), size_t(2 * 48000));
    EXPECT_EQ(FirstSound(cap), cap.size());
  }
}

// A setting of the configuration file.
void WriteIni(const TempDir& d, const std::string& lines) { d.write("Zorv3D.ini", "[Zorv3D ver 2.06]\r\n" + lines); }

struct format_t {
  const char* what;
  Bytes lump;         // the level music, when not an MP3 file
  std::string env;    // more settings of the run
};

std::vector<format_t> Formats() {
  return {{"MUS", Mus(), ""},
          {"MIDI", Midi(), ""},
          {"MOD", testsupport::ModTune(4), ""},
          {"S3M through the module library", testsupport::S3mTune(), ""},
          {"S3M through the own player", testsupport::S3mTune(), "ZORV_TEST_NO_MIKMOD=1"},
          {"XM", testsupport::XmTune(), ""},
          {"IT", testsupport::ItTune(), ""},
          {"MP3", Bytes(), ""}};
}

// Runs the level with the format's music; an MP3 comes as a pack's file.
std::vector<int16_t> RunFormat(const TempDir& d, const format_t& f, const std::string& env) {
  if (f.lump.size() > 0) return RunLevel(d, &f.lump, "", "", f.env + " " + env);
  const std::string mp3 = Mp3();
  if (mp3.empty()) return {};
  testsupport::ZipBuilder().stored("music/e1m1.mp3", mp3).save(d, "music.pk3");
  return RunLevel(d, nullptr, "music.pk3", "", f.env + " " + env);
}

// A player who turns the music off hears nothing, whatever the music.
TEST(MusicRun, VolumeZeroIsSilenceForEveryFormat) {
  for (const format_t& f : Formats()) {
    SCOPED_TRACE(f.what);
    TempDir d;
    WriteIni(d, "music_volume=0\r\n");
    const std::vector<int16_t> cap = RunFormat(d, f, "");
    if (cap.empty() && f.lump.size() == 0) continue;  // no MPEG encoder here
    ASSERT_GT(cap.size(), size_t(2 * 48000));
    EXPECT_LT(Rms(cap), 1.0);
  }
}

// The game paused (the pause key after tic 70) silences the music, and the
// second press (after tic 330) brings it back. The capture holds one tic of
// audio a pass from the start of the level's music. The own module players
// and the module library keep up to eight buffers (2.7 s, 96 tics) queued,
// which still play after a pause; the windows keep wide margins around
// that and both presses.
void ExpectPauseSilencesAndResumes(const std::vector<size_t>& which) {
  const std::vector<format_t> formats = Formats();
  std::string keys;
  for (int tic = 1; tic <= 330; tic++) keys += (tic == 70 || tic == 330 ? "255," : "0,");
  keys += "0";
  for (size_t i : which) {
    const format_t& f = formats[i];
    SCOPED_TRACE(f.what);
    TempDir d;
    const std::vector<int16_t> cap =
        RunFormat(d, f, "ZORV_TEST_INPUT_EVENT=1 ZORV_TEST_EXIT_TIC=450 ZORV_TEST_KEYS=" + keys);
    if (cap.empty() && f.lump.size() == 0) continue;  // no MPEG encoder here
    const size_t first = FirstSound(cap);
    ASSERT_LT(first, cap.size());
    auto window = [&](int fromtic, int totic) {
      const size_t a = std::min(cap.size(), first + size_t(fromtic) * 2 * 48000 / 35);
      const size_t b = std::min(cap.size(), first + size_t(totic) * 2 * 48000 / 35);
      return Rms(std::vector<int16_t>(cap.begin() + long(a), cap.begin() + long(b)));
    };
    EXPECT_GT(window(10, 60), 100.0) << "before the pause";
    EXPECT_LT(window(200, 310), 1.0) << "while paused";
    EXPECT_GT(window(350, 430), 100.0) << "after the pause";
  }
}

TEST(MusicRun, PauseSilencesTheMidiPlayersAndMp3) { ExpectPauseSilencesAndResumes({0, 1, 7}); }
TEST(MusicRun, PauseSilencesTheModulePlayers) { ExpectPauseSilencesAndResumes({2, 3, 4, 5}); }

}  // namespace
