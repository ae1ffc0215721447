// The sound output and the loaders: slots and handles, gain and pan in the
// mixer, WAV and classic lumps, external files in the packs, and damaged
// data of every kind.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "Base/c_cmds.h"
#include "Base/d_pelkor_streams.h"
#include "Base/z_zone.h"
#include "sound/s_audiolib.h"
#include "sound_fixture.h"

// The Vorbis decoder under libsndfile leaks its stream information when a
// damaged file fails to open; that is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace {

using testsupport::ClassicSound;
using testsupport::PcmWav;
using testsupport::Riff;
using testsupport::Square8;
using testsupport::WavChunk;
using testsupport::WavFmt;

using Output = SoundTest;

// The bytes a slot's buffer holds.
std::string BufferBytes(int32_t slot) {
  void* p = nullptr;
  uint32_t n = 0;
  // With DSBLOCK_ENTIREBUFFER the offset and size arguments don't count, and the lock returns the
  // whole buffer as one region, so the second pointer and size can be null.
  TSoundBuffer* b = soundslots[slot].buffer;
  // A slot without a buffer, or a failed lock, gives a text that none of the expected samples
  // equal, so the comparison fails with something readable.
  if (!b || b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER) != I_DS_OK) return "<none>";
  // The bytes are copied before Unlock, since the pointer is only good while the lock is held. The
  // size is passed because samples may contain zeros.
  std::string s(static_cast<const char*>(p), n);
  b->Unlock(p, n, nullptr, 0);
  return s;
}

TEST_F(Output, VolumeAndPanConversions) {
  // A -1 marks a conversion that the row does not check; no expected result has that value.
  // Attenuation and pan are in hundredths of a decibel, so volume 8 at -977 is 9.77 dB below full.
  struct row_t {
    int32_t in, attenuation, pan;
  } rows[] = {{15, 0, -1}, {8, -977, -1}, {1, -6211, -1}, {0, -9961, -1250},
              {128, -1, 0}, {32, -1, -1171}, {224, -1, 2578}, {255, -1, 3711}};
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.in);
    if (r.attenuation != -1) {
      EXPECT_EQ(I_VolumeToAttenuation(r.in), r.attenuation);
    }
    if (r.pan != -1) {
      EXPECT_EQ(I_SepToPan(r.in), r.pan);
    }
  }
}

TEST_F(Output, SoundsPlayAtTheirGainAndPan) {
  Start({{"GUN1SHT", ClassicSound(11025, Square8(11025, 100))}});
  const uint32_t h = I_StartSound(sfx_pistol, 15, 128, 128, 64);
  ASSERT_TRUE(I_IsSoundPlaying(h));
  const auto full = Render(4800);
  // An 8-bit swing of 100 out of 128 is 25600 on the 16-bit scale. The margin of 600 leaves room
  // for resampling, while the two sides have to agree within 1 as the sound is centred.
  EXPECT_NEAR(full.left, 100.0 / 128 * 32768, 600);
  EXPECT_NEAR(full.right, full.left, 1);
  I_SetSoundParams(h, 8, 224, 128);
  const auto moved = Render(4800);
  // A positive pan cuts the left side only. Volume 8 gives -977 and separation 224 gives 2578, so
  // the left falls by 35.55 dB to about 0.017 of its level, and the right by 9.77 dB to about
  // 0.325.
  EXPECT_NEAR(moved.left / full.left, std::pow(10.0, (-977 - 2578) / 2000.0), 0.01);
  EXPECT_NEAR(moved.right / full.right, std::pow(10.0, -977 / 2000.0), 0.01);
  I_StopSoundHandle(h);
  EXPECT_FALSE(I_IsSoundPlaying(h));
  EXPECT_LT(Render(480).left, 1);
}

TEST_F(Output, SlotsHandlesAndTheOldestSlot) {
  testsupport::LumpList lumps;
  std::vector<int32_t> ids;
  // One sound more than the 32 slots. Each is 1100 samples at 11025 Hz, a tenth of a second.
  for (int i = 0; i < 33; i++) {
    const std::string name = "SND" + std::to_string(i);
    lumps.push_back({"DS" + name, ClassicSound(11025, Square8(1100, 50))});
  }
  Start(lumps);
  for (int i = 0; i < 33; i++) ids.push_back(Sfx("SND" + std::to_string(i)));
  std::vector<uint32_t> handles;
  // Nothing is rendered between the starts, so no sound can end and free its slot early.
  for (int i = 0; i < 32; i++) handles.push_back(I_StartSound(ids[size_t(i)], 15, 128, 128, 64));
  // Free slots fill from the end; the 33rd sound takes the slot started first.
  EXPECT_EQ(SlotOf(handles[0]), 31);
  EXPECT_EQ(SlotOf(handles[31]), 0);
  const uint32_t h33 = I_StartSound(ids[32], 15, 128, 128, 64);
  EXPECT_EQ(SlotOf(h33), 31);
  EXPECT_EQ(soundslots[31].sfxnum, ids[32]);
  // The slot plays again, but with another sound. The handle has to tell the two starts apart, or
  // its owner would go on to control a sound that isn't its own.
  EXPECT_FALSE(I_IsSoundPlaying(handles[0]));
  EXPECT_TRUE(I_IsSoundPlaying(handles[1]));

  // Started again while it plays: a second slot, both play.
  const uint32_t again = I_StartSound(ids[32], 15, 128, 128, 64);
  EXPECT_NE(SlotOf(again), 31);
  EXPECT_TRUE(I_IsSoundPlaying(h33));
  EXPECT_TRUE(I_IsSoundPlaying(again));
  // Finished, it restarts in the first of its buffers.
  Render(I_MIXRATE / 5);
  EXPECT_FALSE(I_IsSoundPlaying(h33));
  // The sound now has two buffers, one in slot 31 and one in the slot of its second start. As that
  // one isn't 31 it is the lower, and so the first found.
  const int32_t first = std::min(SlotOf(again), 31);
  TSoundBuffer* b = soundslots[first].buffer;
  const uint32_t h = I_StartSound(ids[32], 15, 128, 128, 64);
  EXPECT_EQ(SlotOf(h), first);
  // The same pointer shows that the buffer was started again and not made anew.
  EXPECT_EQ(soundslots[first].buffer, b);
  EXPECT_TRUE(I_IsSoundPlaying(h));
  EXPECT_FALSE(I_IsSoundPlaying(again));  // the old handle names an older start
}

TEST_F(Output, BuffersHoldExactlyTheSamples) {
  // Ten bytes, all different, so a wrong offset or length shows up in the comparison.
  const std::string samples = "\x10\x20\x30\x40\x50\x60\x70\x7f\x81\x90";
  Start({{"GUN1SHT", PcmWav(11025, 8, 1, samples)},
         {"DSSTNMOV", ClassicSound(22050, samples, 6)},
         {"DSSWON", ClassicSound(11025, samples, 400)},
         {"DSOOF", Riff(WavChunk("fmt ", WavFmt(1, 1, 11025, 8, true)) + WavChunk("data", samples))}});
  // The classic lumps state a length of their own. A stated 6 keeps the first six samples, while a
  // stated 400 is cut to the ten that are there.
  struct row_t {
    int32_t sfx;
    std::string bytes;
    uint32_t rate;
  } rows[] = {{sfx_pistol, samples, 11025},
              {sfx_stnmov, samples.substr(0, 6), 22050},
              {sfx_swtchn, samples, 11025},
              {sfx_oof, samples, 11025}};  // an 18-byte format leaves the data 2 bytes off the word
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.sfx);
    const int32_t slot = SlotOf(I_StartSound(r.sfx, 15, 128, 128, 64));
    ASSERT_GE(slot, 0);
    EXPECT_EQ(BufferBytes(slot), r.bytes);
    // The rate has to come from the lump's header: the one sound at 22050 Hz would fail if a fixed
    // rate were used.
    EXPECT_EQ(I_GetSoundFormat(r.sfx).samplespersec, r.rate);
  }
}

TEST_F(Output, DamagedLumpsAreWarnedAndSkipped) {
  const std::string pcm = Square8(64, 40);
  const std::string fmt = WavFmt(1, 1, 11025, 8);
  // Overwrites one 16-bit little-endian field of a good format chunk: 0 is the format tag, 2 the
  // channel count, 4 the low half of the sample rate and 14 the bits per sample. As 11025 fits in
  // 16 bits, clearing the low half makes the rate 0.
  auto fmtwith = [&](size_t at, uint16_t v) {
    std::string f = fmt;
    f[at] = char(v & 0xFF);
    f[at + 1] = char(v >> 8);
    return f;
  };
  // Each row breaks one thing and names part of the warning it must give. Strings with zeros
  // inside pass their length, as they would otherwise end at the first zero. The data size ff ff
  // 00 00 reads as 65535 with only 64 bytes behind it.
  struct row_t {
    const char* lump;
    std::string bytes;
    const char* warning;
  } rows[] = {
      {"DSB01", Riff(WavChunk("fmt ", fmt.substr(0, 12)) + WavChunk("data", pcm)), "has invalid fmt CHUNK"},
      {"DSB02", Riff(WavChunk("fmt ", fmtwith(2, 0)) + WavChunk("data", pcm)), "has invalid fmt CHUNK"},
      {"DSB03", Riff(WavChunk("fmt ", fmtwith(14, 0)) + WavChunk("data", pcm)), "has invalid fmt CHUNK"},
      {"DSB04", Riff(WavChunk("fmt ", fmtwith(4, 0)) + WavChunk("data", pcm)), "has invalid fmt CHUNK"},
      {"DSB05", Riff(WavChunk("fmt ", fmtwith(14, 24)) + WavChunk("data", pcm)), "has invalid fmt CHUNK"},
      {"DSB06", Riff(WavChunk("fmt ", fmtwith(0, 3)) + WavChunk("data", pcm)), "is not a WAV file"},
      {"DSB07", Riff(WavChunk("fmt ", fmt)).append(std::string("data\xff\xff\0\0", 8) + pcm), "has invalid data CHUNK"},
      {"DSB08", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "has invalid size"},
      {"DSB09", "RIFF" + std::string(4, '\0') + "WAVX" + WavChunk("fmt ", fmt) + WavChunk("data", pcm),
       "has not the WAVE file indicator"},
      {"DSB10", Riff(WavChunk("fmt ", fmt)), "has zero length"},
      {"DSB11", ClassicSound(11025, "").substr(0, 6), "has invalid size"},
      {"DSB12", ClassicSound(0, pcm), "has invalid sample rate"},
      {"DSB13", ClassicSound(11025, ""), "has zero length"},
      {"DSB14", "OggS" + std::string(60, 'x'), "has zero length"},
      {"DSB15", "fLaC", "has zero length"},
  };
  testsupport::LumpList lumps;
  for (const row_t& r : rows) lumps.push_back({r.lump, r.bytes});
  Start(lumps);
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.lump);
    // The sound names leave out the DS that their lumps begin with.
    const int32_t n = Sfx(std::string(r.lump).substr(2));
    const uint32_t h = I_StartSound(n, 15, 128, 128, 64);
    EXPECT_FALSE(I_IsSoundPlaying(h));
    EXPECT_EQ(SlotOf(h), -1);
    // Taking the output also empties it, so each row sees only its own warning.
    const std::string w = out.take();
    EXPECT_NE(w.find(r.warning), std::string::npos) << w;
    // A damaged lump may cost its sound but must not end the program through I_Error.
    EXPECT_EQ(w.find("I_Error"), std::string::npos);
  }
}

// Mutated copies of good sounds through every loader: nothing may read out
// of bounds (the sanitizers watch) and the loaders must answer.
TEST_F(Output, MutatedSoundsNeverCrashTheLoaders) {
  Start({}, {}, false);
  const std::string wav = Riff(WavChunk("LIST", "abc") + WavChunk("fmt ", WavFmt(1, 2, 22050, 16, true)) +
                               WavChunk("data", std::string(400, '\x11')));
  const std::string ogg = testsupport::EncodeSound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 11025, 1, testsupport::Sine(2000, 0.5));
  const std::string flac = testsupport::EncodeSound(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 11025, 1, testsupport::Sine(2000, 0.5));
  // An encoder that isn't available would leave an empty string, and mutate takes a remainder by
  // the length, which must not be zero.
  ASSERT_FALSE(ogg.empty());
  ASSERT_FALSE(flac.empty());
  // The seed is fixed, so every run makes the same mutations and a failure can be repeated.
  uint32_t seed = 12345;
  // The result drops the lowest 8 bits, which repeat after short periods in a generator of this
  // kind.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  auto mutate = [&](std::string s) {
    // One to four bytes are overwritten, and about one copy in four is also cut to a random
    // shorter length, which may be 0.
    const int flips = 1 + int(next() % 4);
    for (int k = 0; k < flips; k++) s[next() % s.size()] = char(next());
    if (next() % 4 == 0) s.resize(next() % s.size());
    return s;
  };
  for (int i = 0; i < 400; i++) {
    std::string m = mutate(wav);
    sfxformat_t f;
    I_ParseWavImage(reinterpret_cast<const uint8_t*>(m.data()), int32_t(m.size()), "FUZZ", f);
    // A size other than 0 means the image was accepted, and then the samples have to lie inside
    // it. The sum is made in 64 bits so that a huge offset can't wrap round and pass.
    if (f.size) {
      EXPECT_LE(uint64_t(f.offset) + f.size, m.size());
    }
    TAttachableMemoryStream st;
    st.Attach(m.data(), int32_t(m.size()));
    void* data = nullptr;
    sfxformat_t g;
    // On success the samples are in zone memory that belongs to the caller, hence the Z_Free.
    if (I_ReadWavStream(st, "FUZZ", g, &data)) {
      EXPECT_GT(g.size, 0u);
      Z_Free(data);
    }
  }
  for (int i = 0; i < 60; i++) {
    for (const std::string* src : {&ogg, &flac}) {
      std::string m = mutate(*src);
      void* data = nullptr;
      int32_t size = 0;
      if (Audiolib_ConvertBufferToWav(m.data(), int32_t(m.size()), &data, true, size)) {
        // A plain WAV header takes 44 bytes, so a conversion that succeeds has to hold sample data
        // as well. After a failure the pointer must still be null, as nobody would free it.
        EXPECT_GT(size, 44);
        Z_Free(data);
      } else {
        EXPECT_EQ(data, nullptr);
      }
    }
  }
  // Throws away the warnings the mutated sounds caused.
  out.take();
}

TEST_F(Output, ExternalFilesInThePacks) {
  // The two sets differ in length and level, so the bytes in a buffer tell whether the lump or the
  // external file was loaded.
  const std::string lumpsamples = Square8(200, 20), extsamples = Square8(300, 60);
  testsupport::ZipBuilder zip;
  // A LIST chunk before the format is passed by the 2-byte scan.
  zip.stored("sounds/dsgun1sht.wav",
             Riff(WavChunk("LIST", std::string(10, 'L')) + WavChunk("fmt ", WavFmt(1, 1, 11025, 8)) +
                  WavChunk("data", extsamples)));
  // Format tag 3 is floating point, not PCM, so the file is refused with a warning and the lump
  // plays in its place.
  zip.stored("sounds/stnmov.wav", Riff(WavChunk("fmt ", WavFmt(3, 1, 11025, 32)) + WavChunk("data", extsamples)));
  zip.stored("sounds/dsswon.wav", Riff(WavChunk("fmt ", WavFmt(1, 1, 11025, 8)) + WavChunk("junk", "xxxx")));
  // This is the file name that a sound called "." would lead to. It holds good samples, so the row
  // for it fails if the name is ever used.
  zip.stored("sounds/ds..wav", PcmWav(11025, 8, 1, extsamples));
  const std::string pack = zip.save(dir, "sounds.pk3");
  Start({{"GUN1SHT", ClassicSound(11025, lumpsamples)},
         {"DSSTNMOV", ClassicSound(11025, lumpsamples)},
         {"DSSWON", ClassicSound(11025, lumpsamples)},
         {"DSDOT", ClassicSound(11025, lumpsamples)}},
        {pack});
  const int32_t dot = Sfx("DOT");
  // The renaming comes after the lookup by the real name. The lump number is set by hand because
  // the new name no longer leads to DSDOT.
  S_sfx[dot].name = ".";  // a name that would make a file name of its own
  S_sfx[dot].lumpnum = W_CheckNumForName("DSDOT");
  struct row_t {
    int32_t sfx;
    const std::string& bytes;
    const char* warning;
  } rows[] = {
      {sfx_pistol, extsamples, ""},
      {sfx_stnmov, lumpsamples, "CacheSFX(): Sound stnmov.wav is not a WAV file"},
      {sfx_swtchn, lumpsamples, ""},  // no data chunk: the lump plays
      {dot, lumpsamples, "CacheSFX(): Sound name . can not name a file"},
  };
  for (const row_t& r : rows) {
    SCOPED_TRACE(r.sfx);
    const int32_t slot = SlotOf(I_StartSound(r.sfx, 15, 128, 128, 64));
    ASSERT_GE(slot, 0);
    EXPECT_EQ(BufferBytes(slot), r.bytes);
    const std::string w = out.take();
    // An empty warning means that the row doesn't check the output, not that there must be none.
    if (*r.warning) {
      EXPECT_NE(w.find(r.warning), std::string::npos) << w;
    }
  }
  I_StartSound(dot, 15, 128, 128, 64);
  EXPECT_EQ(out.take(), "");  // warned once

  // Switching external sounds off reloads every sound from its lump, in a
  // new buffer.
  Render(I_MIXRATE);
  TSoundBuffer* old = soundslots[SlotOf(I_StartSound(sfx_pistol, 15, 128, 128, 64))].buffer;
  ASSERT_TRUE(C_ExecuteCmd("useexternalwav off"));
  // The command drops the loaded data at once, and the next start loads it again, now from the
  // lump.
  EXPECT_EQ(S_sfx[sfx_pistol].data, nullptr);
  Render(I_MIXRATE);
  const int32_t slot = SlotOf(I_StartSound(sfx_pistol, 15, 128, 128, 64));
  EXPECT_EQ(BufferBytes(slot), lumpsamples);
  EXPECT_NE(soundslots[slot].buffer, old);
  // Switched back on, the external file is used again, which also leaves the setting as the test
  // found it.
  ASSERT_TRUE(C_ExecuteCmd("useexternalwav on"));
  Render(I_MIXRATE);
  EXPECT_EQ(BufferBytes(SlotOf(I_StartSound(sfx_pistol, 15, 128, 128, 64))), extsamples);
}

}  // namespace
