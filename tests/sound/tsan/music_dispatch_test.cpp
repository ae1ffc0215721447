// Music selection and dispatch on fixture WADs and packs: the search order
// of lumps, MP3 files and external modules, recognition by content, the
// back end that plays, and the music that keeps running when the name is
// the same.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "platform/i_audioclock.h"
#include "platform/i_mp3.h"
#include "sound/i_midifile.h"
#include "sound/i_mik.h"
#include "sound/i_mp3music.h"
#include "sound/i_s3m.h"
#include "sound/i_music.h"
#include "sound/i_waveplayer.h"
#include "sound/s_music.h"
#include "sound/sound_fixture.h"
#include "support/modules.h"

namespace {

using testsupport::Bytes;

using testsupport::MusLump;
const Bytes musnotes = MusLump(Bytes().u8(0x90).u8(60).u8(24).u8(0x90).u8(62).u8(24).u8(0x60));

Bytes Midi() {
  Bytes t;
  t.u8(0).u8(0x90).u8(60).u8(64).u8(96).u8(0x80).u8(60).u8(0).u8(0).u8(0xFF).u8(0x2F).u8(0);
  Bytes b;
  b.str("MThd").u32be(6).u16be(0).u16be(1).u16be(96).str("MTrk").u32be(uint32_t(t.size())).append(t);
  return b;
}

// A second of a tone as MPEG layer III; empty when the sound-file library
// writes no MPEG here.
std::string Mp3Tone(double hz, int seconds = 1) {
  std::vector<double> s(size_t(44100 * seconds) * 2);
  for (size_t i = 0; i < s.size() / 2; i++) s[2 * i] = s[2 * i + 1] = 0.5 * std::sin(2 * M_PI * hz * double(i) / 44100);
  return testsupport::EncodeSound(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, s);
}

class MusicDispatch : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    I_SetAudioClock(&clock);
    savedfont = midi_soundfont;
    midi_soundfont.clear();
    device = rec.Install(true);
    saved.assign(S_music, S_music + nummusic);
    savedusemp3 = usemp3;
    savedprefer = preferemp3namesingamedirectory;
    music_volume = 15;
  }
  void TearDown() override {
    S_EndMusic();
    I_ShutDownMusicPlayers();
    for (int32_t i = 0; i < int32_t(saved.size()); i++) S_music[i] = saved[size_t(i)];
    currentmusictype = mtype_none;
    usemp3 = savedusemp3;
    preferemp3namesingamedirectory = savedprefer;
    I_MidiRemoveDevice(device);
    midi_soundfont = savedfont;
    I_SetAudioClock(nullptr);
    music_volume = 8;
    SoundTest::TearDown();
  }
  void StartMusic(const testsupport::LumpList& lumps, const std::vector<std::string>& packs = {}) {
    Start(lumps, packs, false);
    I_InitMusicPlayers();
    out.take();
  }
  // Frames of the mixer with the module players kept ahead of it.
  std::vector<int16_t> Play(int frames) {
    std::vector<int16_t> v(size_t(frames) * 2);
    for (int at = 0; at < frames; at += 1372) {
      const int n = std::min(1372, frames - at);
      I_UpdateMusic();
      I_Mixer().Render(v.data() + 2 * at, n);
    }
    return v;
  }
  // Plays until `done` holds: the decoder runs on a thread of its own, so
  // the mixer is driven, and the thread given time, for as long as it takes
  // (a wide limit of two minutes only ends a run that went wrong).
  bool PlayUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      Play(4800);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  static double Rms(const std::vector<int16_t>& v) {
    double s = 0;
    for (int16_t x : v) s += double(x) * x;
    return v.empty() ? 0 : std::sqrt(s / double(v.size()));
  }

  TVirtualClock clock{1000};
  TMidiRecorder rec;
  int device = 0;
  std::string savedfont;
  std::vector<musicinfo_t> saved;
  bool savedusemp3 = false, savedprefer = true;
};

TEST_F(MusicDispatch, LevelNumbersAndAliases) {
  EXPECT_EQ(S_LevelMusicNum(2, 3), 12);
  EXPECT_EQ(S_LevelMusicNum(4, 1), 1);
  EXPECT_EQ(S_LevelMusicNum(5, 9), 1);
  EXPECT_EQ(S_SplitMusicAliases(" e1m5, E3m4,,x "), (std::vector<std::string>{"E1M5", "E3M4", "X"}));
  EXPECT_TRUE(S_SplitMusicAliases("").empty());
}

TEST_F(MusicDispatch, TheSameNameKeepsTheMusicRunning) {
  StartMusic({{"D_E1M1", musnotes.text()}});
  S_ChangeMusic(1, true);
  ASSERT_EQ(mus_playing, &S_music[1]);
  song_t* handle = S_music[1].handle;
  ASSERT_NE(handle, nullptr);
  for (int n : {10, 19, 28, 1}) {
    S_ChangeMusic(n, true);
    EXPECT_EQ(mus_playing, &S_music[1]) << n;
    EXPECT_EQ(S_music[1].handle, handle) << n;
  }
  EXPECT_EQ(currentmusictype, mtype_mus);
  // Past the table (E3M24) or 0: a warning and no music, never an end.
  S_ChangeMusic(S_LevelMusicNum(3, 24), true);
  EXPECT_EQ(mus_playing, nullptr);
  EXPECT_NE(out.take().find("S_ChangeMusic(): Bad music number 42"), std::string::npos);
  S_ChangeMusic(0, true);
  EXPECT_NE(out.take().find("Bad music number 0"), std::string::npos);
  // A music without any lump: a warning.
  S_ChangeMusic(2, true);
  EXPECT_EQ(mus_playing, nullptr);
  EXPECT_NE(out.take().find("S_ChangeMusic(): No lump for music e1m2"), std::string::npos);
}

// Lump 0 is a lump like any other: a music WAD loaded first has its music
// there. A later file's lump of a name hides the earlier one's.
TEST_F(MusicDispatch, LumpZeroAndALaterFilesLumpArePlayed) {
  wads.Add(testsupport::WadBuilder()
               .lump("D_E1M1", testsupport::ModTune(4).text())
               .lump("D_E1M2", musnotes.text())
               .save(dir, "music.wad"));
  StartMusic({{"D_E1M2", testsupport::S3mTune().text()}});
  ASSERT_EQ(W_CheckNumForName("D_E1M1"), 0);
  S_ChangeMusic(1, true);
  EXPECT_EQ(mus_playing, &S_music[1]);
  EXPECT_EQ(S_music[1].lumpnum, 0);
  EXPECT_EQ(currentmusictype, mtype_mod);
  EXPECT_EQ(out.take().find("No lump for music"), std::string::npos);
  S_ChangeMusic(2, true);
  EXPECT_EQ(currentmusictype, mtype_s3m);
  EXPECT_EQ(S_music[2].lumpnum, W_CheckNumForName("D_E1M2", 0));
}

TEST_F(MusicDispatch, ContentDecidesTheBackEnd) {
  // An image that is both a MOD and an S3M plays as MOD.
  Bytes both = testsupport::ModTune(4);
  std::memcpy(both.data.data() + 44, "SCRM", 4);
  Bytes id3;
  id3.str("ID3\x04").fill(200, 0);
  StartMusic({{"D_E1M1", both.text()},
              {"D_E1M2", testsupport::S3mTune().text()},
              {"D_E1M3", id3.text()},
              {"D_E1M4", Midi().text()},
              {"D_E1M5", musnotes.text()}});
  struct Case {
    int music;
    musictype_t type;
  } cases[] = {{1, mtype_mod}, {2, mtype_s3m}, {3, mtype_s3m}, {5, mtype_mus}, {4, mtype_midi}, {5, mtype_mus}};
  for (const Case& c : cases) {
    S_ChangeMusic(c.music, true);
    EXPECT_EQ(currentmusictype, c.type) << c.music;
    if (c.type == mtype_midi) {
      // The MIDI file took the stream device: the MUS stream is closed.
      EXPECT_EQ(musstream, nullptr);
      EXPECT_NE(I_MidiPlayer(), nullptr);
    }
    if (c.type == mtype_mus) {
      EXPECT_NE(musstream, nullptr);
    }
  }
  // The ID3 lump (music 3) played nothing: the S3M of music 2 had stopped.
  S_ChangeMusic(2, true);
  EXPECT_GT(Rms(Play(20000)), 50);
  S_ChangeMusic(3, true);
  Play(10 * WAVEPLAYER_FRAMES);
  EXPECT_EQ(Rms(Play(20000)), 0);
}

TEST_F(MusicDispatch, ExternalModulesReplaceTheLump) {
  testsupport::ZipBuilder zip;
  zip.stored("music/D_E1M1.S3M", testsupport::S3mTune().text());
  const std::string pack = zip.save(dir, "music.pk3");
  StartMusic({{"D_E1M1", musnotes.text()}}, {pack});
  usemp3 = false;
  S_ChangeMusic(1, true);
  EXPECT_EQ(currentmusictype, mtype_s3m);
  EXPECT_EQ(S_ExternalMusicCount(), 1);
  EXPECT_GT(Rms(Play(20000)), 50);
  // Played again from the list.
  S_ChangeMusic(2, true);
  S_ChangeMusic(1, true);
  EXPECT_EQ(currentmusictype, mtype_s3m);
  EXPECT_EQ(S_ExternalMusicCount(), 1);
}

TEST_F(MusicDispatch, Mp3CandidatesAreTriedInOrder) {
  // Four MP3 files of different lengths, so that their sizes tell them
  // apart.
  const std::string one = Mp3Tone(440, 1), two = Mp3Tone(440, 2), three = Mp3Tone(440, 3), four = Mp3Tone(440, 4);
  if (one.empty()) GTEST_SKIP() << "the sound-file library writes no MPEG here";
  testsupport::ZipBuilder zip;
  zip.stored("music/d_e1m8.mp3", one);
  zip.stored("music/e1m5.mp3", two);
  zip.stored("music/E3M4.mp3", three);
  zip.stored("music/d_E3M6.mp3", four);
  const std::string pack = zip.save(dir, "music.pk3");
  StartMusic({{"D_E1M4", musnotes.text()}, {"D_E1M5", musnotes.text()}, {"D_E1M6", musnotes.text()}}, {pack});
  usemp3 = true;
  struct Case {
    int music;
    const char* what;
    const std::string* file;  // none: the lump plays
  } cases[] = {
      {8, "MP3 name e1m8: e1m8.mp3 is missing, d_e1m8.mp3 comes next", &one},
      {5, "no MP3 name: the music's own name", &two},
      {26, "MP3 name e3m8 missing, then the name e1m5", &two},
      {22, "MP3 name e3m4, found without regard to case", &three},
      {6, "the alias e3m6 with the prefix, the last candidate", &four},
      {4, "no candidate: the lump", nullptr},
  };
  for (const Case& c : cases) {
    S_EndMusic();
    S_ChangeMusic(c.music, true);
    if (!c.file) {
      EXPECT_EQ(S_music[c.music].mp3stream, nullptr) << c.what;
      EXPECT_EQ(currentmusictype, mtype_mus) << c.what;
      continue;
    }
    ASSERT_NE(S_music[c.music].mp3stream, nullptr) << c.what;
    EXPECT_EQ(S_music[c.music].mp3stream->Size(), int32_t(c.file->size())) << c.what;
    EXPECT_EQ(currentmusictype, mtype_mp3) << c.what;
  }
  // With usemp3 off the lump plays.
  S_EndMusic();
  usemp3 = false;
  S_ChangeMusic(8, true);
  EXPECT_EQ(S_music[8].mp3stream, nullptr);
  EXPECT_EQ(currentmusictype, mtype_mus);
}

TEST_F(MusicDispatch, Mp3CandidatesAndPlayback) {
  const std::string a = Mp3Tone(440), b = Mp3Tone(660);
  if (a.empty()) GTEST_SKIP() << "the sound-file library writes no MPEG here";
  // Music 8 (e1m5, MP3 name e1m8, alias e3m4) looks for e1m8.mp3,
  // d_e1m8.mp3, e1m5.mp3, d_e1m5.mp3, E3M4.mp3, d_E3M4.mp3.
  testsupport::ZipBuilder zip;
  zip.stored("music/d_E3M4.mp3", a);
  zip.stored("music/d_e1m5.mp3", b);
  zip.stored("music/e1m1.mp3", a);
  zip.stored("music/D_E1M1.S3M", testsupport::S3mTune().text());
  const std::string pack = zip.save(dir, "music.pk3");
  StartMusic({{"D_E1M5", musnotes.text()}, {"D_E1M1", musnotes.text()}}, {pack});
  usemp3 = true;
  S_ChangeMusic(8, true);
  ASSERT_EQ(currentmusictype, mtype_mp3);
  ASSERT_NE(S_music[8].mp3stream, nullptr);
  EXPECT_EQ(S_music[8].mp3stream->Size(), int32_t(b.size()));
  // With an MP3 present the MP3 wins over the external module.
  S_ChangeMusic(1, true);
  EXPECT_EQ(currentmusictype, mtype_mp3);
  EXPECT_EQ(S_music[8].mp3stream, nullptr);  // freed when its music ended

  // It plays once, then falls silent; pause and resume; stop twice.
  TMp3Player* p = I_MP3Player();
  ASSERT_NE(p, nullptr);
  const auto loud = [&] { return Rms(Play(4800)) > 100; };
  EXPECT_TRUE(PlayUntil(loud));
  I_PauseMusic();
  Play(48000);
  EXPECT_EQ(Rms(Play(4800)), 0);
  I_ResumeMusic();
  EXPECT_TRUE(PlayUntil(loud));
  EXPECT_TRUE(PlayUntil([&] { return !p->IsPlaying(); }));
  Play(48000);
  EXPECT_EQ(Rms(Play(4800)), 0);
  I_StopMP3();
  I_StopMP3();
  EXPECT_EQ(I_MP3Player(), nullptr);
  // Changing to MUS music stops the MP3 first.
  usemp3 = false;
  S_ChangeMusic(8, true);
  EXPECT_EQ(currentmusictype, mtype_mus);
}

// A damaged module chosen by the game is refused before the library sees
// it, with a warning that names its lump.
TEST_F(MusicDispatch, TheWarningOfADamagedModuleNamesItsLump) {
  Bytes xm = testsupport::XmTune(), it = testsupport::ItTune(), s3m = testsupport::S3mTune();
  xm.data.resize(120);
  it.data.resize(120);
  s3m.data.resize(200);  // the header and its tables, not the instruments and patterns they point at
  Bytes s3mheader = testsupport::S3mTune();
  s3mheader.data[32] = s3mheader.data[33] = 0xFF;  // more orders than the module holds
  StartMusic({{"D_E1M1", xm.text()}, {"D_E1M2", it.text()}, {"D_E1M3", s3m.text()}, {"D_E1M4", s3mheader.text()}});
  const struct {
    int music;
    const char *warning, *lump;
  } cases[] = {{1, "I_PlayMik(): The XM module is damaged (", "D_E1M1"},
               {2, "I_PlayMik(): The IT module is damaged (", "D_E1M2"},
               {3, "I_PlayMik(): The S3M module is damaged (", "D_E1M3"},
               {4, "I_PlayMik(): The S3M module is damaged (", "D_E1M4"}};
  for (const auto& c : cases) {
    S_ChangeMusic(c.music, true);
    const std::string text = out.take();
    const size_t at = text.find(c.warning);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find(std::string("), not played (") + c.lump + ")\r\n", at), std::string::npos) << text;
  }
}

TEST_F(MusicDispatch, TheModuleLibraryAndItsFallback) {
  StartMusic({});
  const std::string xm16 = "Extended Module:", it4 = "IMPM";
  EXPECT_FALSE(I_IsXM(xm16.data(), 16));
  EXPECT_TRUE(I_IsXM((xm16 + " ").data(), 17));
  EXPECT_FALSE(I_IsIT(it4.data(), 4));
  EXPECT_TRUE(I_IsIT((it4 + "x").data(), 5));
  EXPECT_EQ(I_MikVolume(0), 0);  // silence, as for every kind of music
  EXPECT_EQ(I_MikVolume(15), 127);
  if (!mikactive) GTEST_SKIP() << "the module library did not start here";
  const Bytes xm = testsupport::XmTune();
  I_SetMikVolume(15, mtype_xm);
  I_PlayMik(xm.data.data(), int32_t(xm.size()), mtype_xm);
  EXPECT_TRUE(I_MikPlayer().Running());
  EXPECT_GT(Rms(Play(20000)), 100);
  // A module whose parts lie past its end (cut, or a sample claiming
  // 200 MB in a small file) is refused with a warning before the library
  // sees it; the library stays in use.
  I_StopMik(mtype_xm);
  I_MikPlayer().WaitIdle();
  Bytes cut = xm;
  cut.data.resize(120);
  Bytes huge = xm;
  huge.patch32(huge.size() - 64 - 40, 100u << 20);
  for (const Bytes* bad : {&cut, &huge}) {
    out.take();
    I_PlayMik(bad->data.data(), int32_t(bad->size()), mtype_xm);
    EXPECT_NE(out.take().find("I_PlayMik(): The XM module is damaged ("), std::string::npos);
    EXPECT_TRUE(mikactive);
    EXPECT_FALSE(I_MikPlayer().Running());
  }
  // A module the library fails to load: the library is not used again; an
  // S3M then plays through the own player, an IT plays nothing.
  Bytes it;
  it.str("IMPM").fill(300, 0);
  I_PlayMik(it.data.data(), int32_t(it.size()), mtype_it);
  EXPECT_FALSE(mikactive);
  EXPECT_FALSE(I_MikPlayer().Running());
  const Bytes s3m = testsupport::S3mTune();
  I_PlayMik(s3m.data.data(), int32_t(s3m.size()), mtype_s3m);
  EXPECT_TRUE(I_S3MPlayer().Running());
  I_StopMik(mtype_s3m);
  I_S3MPlayer().WaitIdle();
  I_PlayMik(it.data.data(), int32_t(it.size()), mtype_it);
  EXPECT_FALSE(I_MikPlayer().Running());
  EXPECT_FALSE(I_S3MPlayer().Running());
}

// The size check of XM and IT modules, by rows: the fixtures' tunes pass,
// damaged ones name what is wrong.
TEST(ModuleLibraryCheck, PartsMustLieInsideTheModule) {
  const Bytes xm = testsupport::XmTune(), it = testsupport::ItTune();
  Bytes xmcut = xm, xmsample = xm, xmpattern = xm, itsample = it, itcut = it, itpattern = it;
  xmcut.data.resize(200);
  xmsample.patch32(xm.size() - 64 - 40, 234881088);  // the sample length of a fuzz finding
  xmpattern.patch32(336, 0x7FFFFFF0);                // the pattern header length
  itsample.patch32(0xC0 + 2 + 4 + 4 + 0x30, 1u << 28);
  // A sample that says it has no data still has its length set aside.
  Bytes itempty = itsample;
  itempty.data[0xC0 + 2 + 4 + 4 + 0x12] &= 0xFE;
  itcut.data.resize(0xC0 + 4);
  itpattern.patch32(0xC0 + 2 + 4, uint32_t(it.size()));
  struct Row {
    const char* name;
    const Bytes* bytes;
    bool fits;
    const char* why;
  };
  // 96 bytes whose instrument headers and sample headers are 0 bytes long:
  // 65535 instruments of 65535 samples that never move the walk on.
  Bytes xmspin;
  xmspin.str("Extended Module: ").fill(20, 0).u8(0x1A).fill(20, 0).u16(0x0104);
  xmspin.u32(0).u16(1).u16(0).u16(2).u16(0).u16(0xFFFF).fill(96 - 74, 0);
  xmspin.data[87] = xmspin.data[88] = 0xFF;  // the first instrument's sample count
  ASSERT_EQ(xmspin.size(), 96u);
  Bytes xmheaders = xm;  // the tune's sample header size set to 0
  xmheaders.patch32(336 + 9 + 96 + 29, 0);
  // The instrument's envelopes: sustain points (at 227 and 230 of the
  // instrument) and types (233, 234; 1 on, 2 sustain). A point past the 12
  // an envelope stores is refused only where the envelope uses it.
  const size_t instrument = 336 + 9 + 96;
  auto envelope = [&](int which, uint8_t type, uint8_t sustain) {
    Bytes b = xm;
    b.data[instrument + 225 + size_t(which)] = 2;  // points in use
    b.data[instrument + 227 + 3 * size_t(which)] = sustain;
    b.data[instrument + 233 + size_t(which)] = type;
    return b;
  };
  const Bytes xmvolume = envelope(0, 3, 255), xmpanning = envelope(1, 7, 12), xmoff = envelope(0, 2, 255),
              xmlast = envelope(0, 3, 11);
  const Row rows[] = {
      {"xm tune", &xm, true, ""},
      {"xm instrument headers of 0 bytes", &xmspin, false, "instrument 1 has a header of 0 bytes"},
      {"xm sample headers of 0 bytes", &xmheaders, false, "instrument 1 has 1 samples with headers of 0 bytes"},
      {"xm cut", &xmcut, false, "pattern 0 lies past the end"},
      {"xm sample too long", &xmsample, false, "the samples of instrument 1 claim 234881088 bytes"},
      {"xm pattern too long", &xmpattern, false, "past the end"},
      {"xm volume sustain point 255", &xmvolume, false, "instrument 1 holds its volume envelope at point 255"},
      {"xm panning sustain point 12", &xmpanning, false, "instrument 1 holds its panning envelope at point 12"},
      {"xm sustain point 255 of an envelope that is off", &xmoff, true, ""},
      {"xm sustain at the last stored point", &xmlast, true, ""},
      {"it tune", &it, true, ""},
      {"it sample too long", &itsample, false, "sample 1 claims 268435456 samples"},
      {"it sample without data too long", &itempty, false, "sample 1 claims 268435456 samples"},
      {"it tables cut", &itcut, false, "the offset tables are cut"},
      {"it pattern past the end", &itpattern, false, "pattern 0 lies past the end"},
  };
  for (const Row& r : rows) {
    std::string why;
    EXPECT_EQ(I_MikModuleFits(r.bytes->data.data(), int32_t(r.bytes->size()), why), r.fits) << r.name;
    EXPECT_NE(why.find(r.why), std::string::npos) << r.name << ": " << why;
  }
  std::string why;
  const Bytes s3m = testsupport::S3mTune();
  EXPECT_TRUE(I_MikModuleFits(s3m.data.data(), int32_t(s3m.size()), why));
}

TEST_F(MusicDispatch, NoMusicPlaysNothing) {
  const int savedargc = myargc;
  if (myargc < 1) myargc = 1;  // entry 0 is the program
  myargv[myargc++] = "-NOMUSIC";
  StartMusic({{"D_E1M1", musnotes.text()}, {"D_E1M2", testsupport::ModTune(4).text()}});
  S_ChangeMusic(1, true);
  EXPECT_EQ(musstream, nullptr);
  EXPECT_EQ(currentmusictype, mtype_none);
  S_ChangeMusic(2, true);
  EXPECT_EQ(currentmusictype, mtype_none);
  EXPECT_EQ(mus_playing, &S_music[2]);
  EXPECT_EQ(Rms(Play(20000)), 0);
  myargc = savedargc;
}

}  // namespace
