// Sound files of the sound-file library: conversion to 16-bit WAV with and
// without normalisation, and the pack sound WAD of placeholder lumps.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "Base/d_pelkor_streams.h"
#include "Base/i_tmp.h"
#include "Base/m_defaults.h"
#include "Base/z_zone.h"
#include "platform/i_path.h"
#include "resources/w_pak.h"
#include "sound/s_audiolib.h"
#include "sound_fixture.h"

namespace {

using testsupport::EncodeSound;
using testsupport::Sine;

// All fields stay zero when libsndfile refuses the image, so a failed decode shows up as a wrong
// rate or frame count.
struct decoded_t {
  int rate = 0, channels = 0;
  int64_t frames = 0;
  int format = 0;
  int peak = 0;  // greatest absolute 16-bit sample
};

// Decodes a WAV image with libsndfile itself, as a check of what we wrote.
decoded_t Decode(const void* bytes, int32_t size) {
  TAttachableMemoryStream s;
  s.Attach(const_cast<void*>(bytes), size);
  // libsndfile hands the address of this variable, not the stream itself, to the callbacks, so st
  // and s must both live until sf_close.
  TKStream* st = &s;
  SF_VIRTUAL_IO vio;
  Audiolib_InitVirtualIO(vio);
  // For reading, libsndfile requires the format field to be zero on entry, hence the braces.
  SF_INFO info{};
  decoded_t d;
  SNDFILE* f = sf_open_virtual(&vio, SFM_READ, &info, &st);
  if (!f) return d;
  d.rate = info.samplerate;
  d.channels = info.channels;
  d.frames = info.frames;
  d.format = info.format;
  // sf_readf_short counts in frames, so the buffer needs frames times channels samples.
  std::vector<short> buf(size_t(info.frames * info.channels));
  sf_readf_short(f, buf.data(), info.frames);
  // Widened to int before abs, so a sample of -32768 gives 32768. That is why the peak ranges
  // below end at 32768 and not at 32767.
  for (short v : buf) d.peak = std::max(d.peak, std::abs(int(v)));
  sf_close(f);
  return d;
}

// The stream must be a TKMemoryStream, since the cast is unchecked. The whole memory is decoded,
// wherever the stream's position stands.
decoded_t DecodeStream(TKStream* s) {
  auto* m = static_cast<TKMemoryStream*>(s);
  return Decode(m->Memory(), m->Size());
}

using ExternalSounds = SoundTest;

// With the game-directory list of the start-up, a sound that several
// folders of the packs hold is taken from the game's own folder first.
TEST_F(ExternalSounds, TheGameDirectoriesAreSearchedFirst) {
  // The two sample rates mark the entries: a result at 11025 Hz came from mymod, one at 22050 Hz
  // from misc.
  const std::string low = EncodeSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 11025, 1, Sine(1000, 0.5));
  const std::string high = EncodeSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, Sine(1000, 0.5));
  testsupport::ZipBuilder zip;
  zip.stored("mymod/dsbeep.flac", low).stored("misc/dsbeep.flac", high);
  Start({}, {zip.save(dir, "s.pk3")}, false);
  const bool prefer = preferewavnamesingamedirectory;
  preferewavnamesingamedirectory = true;
  std::unique_ptr<TKStringList> folders(PAK_GetFolderList("MYMOD,ZORV3D,ZORV,"));
  for (const bool withlist : {false, true}) {
    PAK_SetGameDirectories(withlist ? folders.get() : nullptr);
    TKStream* s = nullptr;
    ASSERT_TRUE(Audiolib_SearchSoundPAK("BEEP", s, false)) << withlist;
    EXPECT_EQ(DecodeStream(s).rate, withlist ? 11025 : 22050) << withlist;  // unranked: the newest entry
    delete s;
  }
  // The list is withdrawn while folders still owns it, and later tests search without a ranking
  // again.
  PAK_SetGameDirectories(nullptr);
  preferewavnamesingamedirectory = prefer;
}

// One pack holds a case for each path: names with and without the ds prefix, several folders and
// containers, float and 16-bit sources, a silent file and a truncated one. Only sources that are
// not 16-bit integers are scaled to full level here.
TEST_F(ExternalSounds, FloatSourcesAreNormalisedAndIntegerSourcesCopied) {
  const std::string ogg = EncodeSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 11025, 1, Sine(10000, 0.5));
  const std::string flac = EncodeSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, Sine(5000, 0.5));
  // The 6000 samples are interleaved over two channels, so the converted file must hold 3000
  // frames.
  const std::string stereo = EncodeSound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2, Sine(6000, 0.25));
  const std::string silent = EncodeSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 11025, 1, std::vector<double>(4000, 0.0));
  testsupport::ZipBuilder zip;
  zip.stored("sounds/dspain.ogg", ogg).stored("sfx/flacky.flac", flac).stored("au/dsstereo.au", stereo);
  // Forty bytes hold the start of the first Ogg page but not a complete stream header, so the file
  // cannot be opened.
  zip.stored("sounds/hush.ogg", silent).stored("sounds/broken.ogg", ogg.substr(0, 40));
  Start({}, {zip.save(dir, "s.pk3")}, false);

  struct row_t {
    const char* name;
    bool found;
    int rate, channels;
    int64_t frames;
    int peakmin, peakmax;
  } rows[] = {
      {"PAIN", true, 11025, 1, 10000, 32767, 32768},   // Vorbis: its peak becomes full scale
      {"FLACKY", true, 22050, 1, 5000, 16000, 16500},  // 16-bit: copied unscaled
      {"STEREO", true, 8000, 2, 3000, 32767, 32768},   // float in another container
      {"HUSH", false, 0, 0, 0, 0, 0},                  // every sample 0
      {"BROKEN", false, 0, 0, 0, 0, 0},
      {"NONE", false, 0, 0, 0, 0, 0},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.name);
    // Null for each row, so a failed search also proves that it left no stream behind.
    TKStream* s = nullptr;
    EXPECT_EQ(Audiolib_SearchSoundPAK(r.name, s, false), r.found);
    if (!r.found) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    // The stream must come back rewound, ready to be read from the WAV header on. The caller owns
    // it and deletes it below.
    EXPECT_EQ(s->Position(), 0);
    const decoded_t d = DecodeStream(s);
    EXPECT_EQ(d.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(d.rate, r.rate);
    EXPECT_EQ(d.channels, r.channels);
    EXPECT_EQ(d.frames, r.frames);
    // FLACKY has amplitude 0.5, so its peak is about 0.5 * 32768 = 16384, inside 16000 to 16500.
    // Scaling it would give 32767.
    EXPECT_GE(d.peak, r.peakmin);
    EXPECT_LE(d.peak, r.peakmax);
    delete s;
  }
  // Start emptied the capture, so this holds only what the searches printed. The message spells
  // the name as it was asked for, PAIN, behind a lower-case ds, though the pack entry is
  // dspain.ogg.
  const std::string printed = out.take();
  EXPECT_NE(printed.find("Audiolib_SearchSoundPAK(): Found external sound dsPAIN.ogg\r\n"), std::string::npos);
  EXPECT_NE(printed.find("Found external sound dsSTEREO.au"), std::string::npos);

  // The same 16-bit FLAC data held in a lump is always normalised.
  void* data = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(Audiolib_ConvertBufferToWav(flac.data(), int32_t(flac.size()), &data, true, size));
  EXPECT_GE(Decode(data, size).peak, 32767);
  EXPECT_EQ(Decode(data, size).frames, 5000);
  // The converted image lies in zone memory, so it goes back through Z_Free, which also clears the
  // pointer.
  Z_Free(data);
  EXPECT_EQ(data, nullptr);
}

TEST_F(ExternalSounds, OggLumpsPlayThroughTheConverter) {
  Start({{"GUN1SHT", EncodeSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 11025, 1, Sine(11025, 0.3))}});
  const uint32_t h = I_StartSound(sfx_pistol, 15, 128, 128, 64);
  ASSERT_TRUE(I_IsSoundPlaying(h));
  const sfxformat_t& f = I_GetSoundFormat(sfx_pistol);
  EXPECT_EQ(f.bitspersample, 16);
  // One second of mono at two bytes a sample: 11025 * 2 = 22050 bytes.
  EXPECT_EQ(f.size, 11025u * 2);
  EXPECT_EQ(f.source, sfxsrc_lump);
  const auto e = Render(4800);
  // The source has amplitude 0.3 but must come out at full scale, with an RMS of about 23170.
  // Without normalisation it would be near 6950.
  EXPECT_NEAR(e.left, 32767 / std::sqrt(2.0), 800);  // a full-scale sine
}

// Ten pack entries must give four lumps. The three files for pain share DSPAIN, dsgunshot1 loses
// its prefix to fit as GUNSHOT1, and ds.snd becomes DSDS because its whole base is ds. The long
// name, the text file and the two names that have lumps add nothing.
TEST_F(ExternalSounds, PackSoundWadHoldsPlaceholdersForNamesWithoutLumps) {
  testsupport::ZipBuilder zip;
  zip.stored("sounds/dspain.ogg", "x").stored("sounds/pain.ogg", "x").stored("misc/dspain.wav", "x");
  zip.stored("sounds/dsgunshot1.flac", "x").stored("sounds/mysoundeffect.wav", "x");
  zip.stored("sounds/dsexist.wav", "x").stored("sounds/whole.voc", "x").stored("sounds/readme.txt", "x");
  zip.stored("sounds/sevench.au", "x").stored("ds.snd", "x");
  const std::string pack = zip.save(dir, "s.pk3");
  Start({{"DSEXIST", "x"}, {"WHOLE", "x"}}, {pack}, false);
  I_InitTempFiles();
  W_InitPK3Sounds();
  ASSERT_FALSE(pk3soundswad.empty());
  const std::string file = pk3soundswad.substr(pk3soundswad.find_last_of("\\/") + 1);
  EXPECT_EQ(file.rfind("pk3sounds_", 0), 0u);
  EXPECT_EQ(file.substr(file.size() - 4), ".wad");
  // The prefix pk3sounds_ takes ten characters and .wad four, so the part between them is size -
  // 14 long.
  for (char c : file.substr(10, file.size() - 14)) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << file;
  EXPECT_NE(pk3soundswad.find("DATA"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(I_ResolvePath(pk3soundswad)));
  // Bases of up to six characters get the prefix, seven or eight stay; a
  // name that a lump has already, or a longer base, gives nothing.
  for (const char* name : {"DSPAIN", "GUNSHOT1", "SEVENCH", "DSDS"}) {
    SCOPED_TRACE(name);
    const int32_t lump = W_CheckNumForName(name);
    ASSERT_GE(lump, 0);
    EXPECT_EQ(W_LumpLength(lump), PK3SOUND_PLACEHOLDERSIZE);
  }
  int placeholders = 0;
  // Counting over all lumps shows that nothing beyond the four names was added. The other lumps
  // hold 768 bytes or a single one, so they cannot be counted by mistake.
  for (int32_t i = 0; i < numlumps; i++) placeholders += W_LumpLength(i) == PK3SOUND_PLACEHOLDERSIZE;
  EXPECT_EQ(placeholders, 4);
  const std::string placeholder = W_PK3SoundPlaceholder();
  EXPECT_EQ(std::string(static_cast<const char*>(W_CacheLumpNum(W_CheckNumForName("DSPAIN"), 1)), 150), placeholder);
  // The length is passed because the literal contains zero bytes, at which the plain constructor
  // would stop.
  EXPECT_EQ(placeholder.substr(0, 8), std::string("\x03\x00\x11\x2b\x8e\x00\x00\x00", 8));

  // The same names give the same file; the temporary files go at shut-down.
  const std::string first = pk3soundswad;
  W_InitPK3Sounds();
  EXPECT_EQ(pk3soundswad, first);
  I_ShutDownTempFiles();
  EXPECT_FALSE(std::filesystem::exists(I_ResolvePath(first)));
  pk3soundswad.clear();
}

TEST_F(ExternalSounds, NoPackSoundsWriteNoWad) {
  Start({}, {}, false);
  // Emptied first, so a path left by an earlier test cannot be taken for one written here.
  pk3soundswad.clear();
  W_InitPK3Sounds();
  EXPECT_TRUE(pk3soundswad.empty());
}

}  // namespace
