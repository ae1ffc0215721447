// The sample data set as the build writes it: the generator's runs, the
// lumps the engine looks up, the fonts and pictures, the sprites, the
// sounds and the music.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "Base/d_pelkor_streams.h"
#include "game/anm_info.h"
#include "game/anm_lib.h"
#include "game/g_demo.h"
#include "game/flc_lib.h"
#include "sound/converter/xmi_core.h"
#include "sound/converter/xmi_lib.h"
#include "resources/sounds.h"
#include "sound/zorv_sounds.h"
#include "support/capture.h"
#include "support/tempdir.h"
#include "zorvsample_fixture.h"

using namespace sampletest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

// Runs the generator through the shell and returns its exit status, or -1 when the shell did not
// exit normally. Standard error goes to a scratch file, which is read into err before the TempDir
// removes it. The arguments stand between single quotes, so the paths may hold spaces but no
// single quote.
int RunGenerator(const std::string& output, const std::string& glbsp, std::string& err) {
  TempDir scratch;
  // Leak detection is off so that a leak report from a generator built with the address sanitizer
  // does not change the exit status the tests compare.
  const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 '") + ZORV_SAMPLE_PROGRAM + "' '" + output + "' '" +
                          glbsp + "' 2>'" + scratch.file("err") + "'";
  const int status = std::system(cmd.c_str());
  err = ReadFileBytes(scratch.file("err"));
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The output may depend on nothing but the generator's inputs: runs into different folders and
// file names must agree byte for byte with each other and with the build's WAD. A time stamp or an
// output path stored in the file would fail here.
TEST(SampleGenerator, TwoRunsGiveTheSameBytesAsTheBuild) {
  TempDir a, b;
  std::string err;
  ASSERT_EQ(RunGenerator(a.file("one.wad"), ZORV_GLBSP, err), 0) << err;
  ASSERT_EQ(RunGenerator(b.file("two.wad"), ZORV_GLBSP, err), 0) << err;
  const std::string one = ReadFileBytes(a.file("one.wad")), two = ReadFileBytes(b.file("two.wad"));
  // Without a lower bound, two equally empty files would pass the first comparison.
  ASSERT_GT(one.size(), 100000u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both files whole, as EXPECT_EQ
  // would try to do.
  EXPECT_TRUE(one == two);
  EXPECT_TRUE(one == ReadFileBytes(ZORV_SAMPLE_WAD));
  // A few megabytes at most.
  EXPECT_LT(one.size(), 4u * 1024 * 1024);
}

// Each failure must exit with status 1, name the builder on standard error and leave no output
// file. The runs share the name s.wad, so a file left behind by one would also fail the checks
// after it.
TEST(SampleGenerator, AMissingOrFailingNodeBuilderFailsNamingIt) {
  TempDir d;
  std::string err;
  EXPECT_EQ(RunGenerator(d.file("s.wad"), d.file("no/glbsp"), err), 1);
  EXPECT_NE(err.find("glbsp"), std::string::npos) << err;
  EXPECT_FALSE(testsupport::FileExists(d.file("s.wad")));
  // A builder that fails: the map and the exit status are named.
  EXPECT_EQ(RunGenerator(d.file("s.wad"), "/bin/false", err), 1);
  EXPECT_NE(err.find("E1M1: the node builder /bin/false failed with exit status 1"), std::string::npos) << err;
  EXPECT_FALSE(testsupport::FileExists(d.file("s.wad")));
  // Not an absolute path: refused before anything is built.
  EXPECT_EQ(RunGenerator(d.file("s.wad"), "glbsp", err), 1);
  EXPECT_NE(err.find("glbsp"), std::string::npos) << err;
  EXPECT_FALSE(testsupport::FileExists(d.file("s.wad")));
}

TEST(SampleLumps, SizesAndNamespaces) {
  const std::vector<lump_t>& w = Sample();
  struct row_t {
    const char* name;
    // 0 leaves the size unchecked, but the lump must still exist.
    size_t size;
    // The start marker's name without "_START", so "F" for a lump between F_START and F_END; empty
    // for a lump outside such a pair.
    const char* ns;
  };
  const row_t rows[] = {
      {"PLAYPAL", 44 * 768, ""}, {"COLORMAP", 34 * 256, ""}, {"WATERMAP", 34 * 256, "C"},
      {"FOGMAP", 34 * 256, ""},  {"TI_WATER", 256, ""},      {"TR_WATER", 256, ""},
      {"F_SKY1", 4096, "F"},     {"FLORD-02", 4096, "F"},    {"ZFLOOR1", 4096, "F"},
      {"TNT1A0", 0, "S"},        {"HSP1A0", 0, "S"},         {"GUN1A0", 0, "S"},
      {"TFOGA0", 0, "S"},        {"ZBRICK1", 0, "P"},        {"SKY1", 0, "P"},
      {"SFNTA033", 0, "FN"},     {"D_E1M1", 0, "M"},         {"ACTORDEF", 0, ""},
      {"TEXTURE1", 0, ""},       {"PNAMES", 0, ""},          {"ENDTEXT", 4000, ""},
      {"DOSFONT", 16384, ""},    {"ANMINFO", 0, ""},         {"A200", 0, ""},
      {"A201", 0, ""},           {"B200", 0, ""},            {"B300", 0, ""},
      {"M_DIALOG", 0, ""},       {"DLGHELLO", 0, ""},        {"DLGLONG", 0, ""},
  };
  for (const row_t& r : rows) {
    const int i = Find(w, r.name);
    ASSERT_GE(i, 0) << r.name;
    if (r.size) {
      EXPECT_EQ(w[size_t(i)].data.size(), r.size) << r.name;
    }
    EXPECT_EQ(Namespace(w, i), r.ns) << r.name;
  }
  // FOGMAP follows the C_END marker; the water palettes are a second set.
  EXPECT_GT(Find(w, "FOGMAP"), Find(w, "C_END"));
  const std::vector<uint8_t>& playpal = w[size_t(Find(w, "PLAYPAL"))].data;
  // PLAYPAL holds 44 palettes of 768 bytes, so the second set starts at palette 22, byte 16896.
  // Comparing the first palette of each set shows that the second is no plain copy.
  EXPECT_NE(std::memcmp(playpal.data(), playpal.data() + 22 * 768, 768), 0);
  // Light row 0 of the colour map keeps every colour; row 31 darkens it.
  const std::vector<uint8_t>& colormap = w[size_t(Find(w, "COLORMAP"))].data;
  for (int c = 0; c < 256; c++) EXPECT_EQ(colormap[size_t(c)], c);
  // Row 31 starts at byte 7936. Entries 0 and 15 must map to the same colour there, while row 0
  // keeps them apart.
  EXPECT_EQ(colormap[31 * 256 + 15], colormap[31 * 256 + 0]);
}

TEST(SampleLumps, FontsDigitsAndPictures) {
  const std::vector<lump_t>& w = Sample();
  for (const char* font : {"SFNTA", "SFNTB", "SFNTC", "SFNTD", "SFNTE", "BFNTA", "BFNTB", "BFNTC", "BFNTD", "BFNTE",
                           "DFNTA", "DFNTB", "MFNTA", "MFNTB", "STCFN", "STCFO", "STCFP", "STCFQ", "STCFR"}) {
    int glyphs = 0;
    // Codes 33 to 127, both included, are the 95 glyphs expected below. A missing or malformed
    // glyph only lowers the count, so the failure names the font and not the character.
    for (int c = 33; c <= 127; c++) {
      char name[16];
      // Three digits with leading zeros: SFNTA and 33 give SFNTA033, which fills the 8 characters
      // a WAD lump name can have.
      std::snprintf(name, sizeof name, "%s%03d", font, c);
      const int i = Find(w, name);
      if (i >= 0 && IsPatch(w[size_t(i)].data)) glyphs++;
    }
    EXPECT_EQ(glyphs, 95) << font;
  }
  for (const char* set : {"STGNUM", "STYSNUM", "WINUM"}) {
    int digits = 0;
    for (int d = 0; d < 10; d++) {
      const int i = Find(w, set + std::to_string(d));
      if (i >= 0 && IsPatch(w[size_t(i)].data)) digits++;
    }
    EXPECT_EQ(digits, 10) << set;
  }
  struct picture_t {
    const char* name;
    // 0 lets IsPatch accept any size; the picture must still be well formed.
    int32_t width, height;
  };
  const picture_t pictures[] = {
      {"STBAR", 320, 40}, {"TITLEPIC", 320, 200}, {"M_DETAIL", 320, 200}, {"M_ZORV", 0, 0},   {"M_LGTTL", 0, 0},
      {"M_SGTTL", 0, 0},  {"M_PAUSE", 0, 0},      {"DEMOTIME", 0, 0},     {"BORDERW", 0, 0},  {"ST_EXTRA", 0, 0},
      {"ST_SUIT", 0, 0},  {"ST_MAP", 0, 0},       {"ST_GLASS", 0, 0},     {"ST_JET", 0, 0},   {"STKEYS1", 0, 0},
      {"STKEYS2", 0, 0},  {"STKEYS3", 0, 0},      {"CROSS0", 0, 0},       {"CROSS4", 0, 0},   {"WILV00", 0, 0},
      {"WILV07", 0, 0},   {"BORDER", 0, 0},       {"STDISK", 16, 16},     {"STCDROM", 16, 16}};
  for (const picture_t& p : pictures) {
    const int i = Find(w, p.name);
    ASSERT_GE(i, 0) << p.name;
    EXPECT_TRUE(IsPatch(w[size_t(i)].data, p.width, p.height)) << p.name;
  }
}

// Follows each texture the way its data is linked: the offset table of TEXTURE1 leads to a texture
// record, its patch records hold indices into PNAMES, and the name found there must be a patch
// lump between the P markers. The texture names gathered on the way then serve to check SWITCHES.
TEST(SampleLumps, TexturesNamePatchesThatExist) {
  const std::vector<lump_t>& w = Sample();
  const std::vector<uint8_t>& pnames = w[size_t(Find(w, "PNAMES"))].data;
  const std::vector<uint8_t>& tex = w[size_t(Find(w, "TEXTURE1"))].data;
  const uint32_t npatches = U32(pnames, 0), ntex = U32(tex, 0);
  // A 4-byte count and 8 bytes per name, with nothing left over. This makes each index below
  // npatches safe to read in the loop.
  ASSERT_EQ(pnames.size(), 4 + npatches * 8);
  std::set<std::string> names;
  for (uint32_t t = 0; t < ntex; t++) {
    const size_t at = U32(tex, 4 + t * 4);
    // The fixed part of a record is 22 bytes, ending with the 16-bit patch count at byte 20.
    ASSERT_LE(at + 22, tex.size());
    names.insert(Name8(tex, at));
    const int32_t width = S16(tex, at + 12), height = S16(tex, at + 14);
    for (int32_t p = 0; p < S16(tex, at + 20); p++) {
      // A patch record takes 10 bytes and holds its index after two 16-bit origins, so the index
      // of patch 1 lies at 22 + 10 + 4 = 36 bytes into the texture record.
      const uint32_t index = U16(tex, at + 22 + size_t(p) * 10 + 4);
      ASSERT_LT(index, npatches);
      const int i = Find(w, Name8(pnames, 4 + index * 8));
      ASSERT_GE(i, 0);
      EXPECT_EQ(Namespace(w, i), "P");
      // A patch must be exactly as large as its texture, which is stricter than the format itself
      // demands.
      EXPECT_TRUE(IsPatch(w[size_t(i)].data, width, height)) << Name8(tex, at);
    }
  }
  EXPECT_TRUE(names.count("SKY1"));
  // Every switch pair names two textures.
  const std::vector<uint8_t>& sw = w[size_t(Find(w, "SWITCHES"))].data;
  int pairs = 0;
  // A record is 20 bytes: two names 9 bytes apart and a 16-bit number at byte 18, where -1 ends
  // the list. Running out of whole records ends it too, and the count after the loop catches a
  // list that stops early.
  for (size_t at = 0; at + 20 <= sw.size() && S16(sw, at + 18) != -1; at += 20, pairs++) {
    EXPECT_TRUE(names.count(Name8(sw, at))) << Name8(sw, at);
    EXPECT_TRUE(names.count(Name8(sw, at + 9))) << Name8(sw, at + 9);
  }
  EXPECT_EQ(pairs, 2);
}

// Sprite lump names: four letters, a frame letter (A = 0 up to 28) and a
// rotation digit, optionally a second frame and rotation for the mirror
// image. Every frame of a sprite has either one picture for all sides or
// all eight rotations, and the frames run from A without a gap.
TEST(SampleSprites, NamesFollowTheRulesAndRotationsAreComplete) {
  const std::vector<lump_t>& w = Sample();
  const int first = Find(w, "S_START"), last = Find(w, "S_END");
  ASSERT_GE(first, 0);
  ASSERT_GT(last, first);
  // Sprite name, then frame number, then the rotations seen. The inner map is sorted, which the
  // check for gaps relies on.
  std::map<std::string, std::map<int, std::set<int>>> frames;
  for (int i = first + 1; i < last; i++) {
    const std::string& n = w[size_t(i)].name;
    ASSERT_TRUE(n.size() == 6 || n.size() == 8) << n;
    ASSERT_TRUE(IsPatch(w[size_t(i)].data)) << n;
    // A name of 8 characters holds two pairs, at 4 and 6: ROLEA2A8 would give frame 0 the
    // rotations 2 and 8.
    for (size_t k = 4; k < n.size(); k += 2) {
      const int frame = n[k] - 'A', rotation = n[k + 1] - '0';
      ASSERT_TRUE(frame >= 0 && frame <= 28) << n;
      ASSERT_TRUE(rotation >= 0 && rotation <= 8) << n;
      // The insert reports false when an earlier lump, or the first pair of this one, already
      // filled the rotation.
      EXPECT_TRUE(frames[n.substr(0, 4)][frame].insert(rotation).second) << n << " fills a rotation twice";
    }
    if (n.size() == 8) {
      // Rotations that mirror each other add up to 10: 2 and 8, 3 and 7, 4 and 6.
      EXPECT_EQ((n[5] - '0') + (n[7] - '0'), 10) << n << " does not mirror its opposite side";
    }
  }
  for (const auto& [sprite, set] : frames) {
    int expected = 0;
    for (const auto& [frame, rotations] : set) {
      // Frames come in ascending order, so with A and C but no B the key is 2 where 1 is expected.
      EXPECT_EQ(frame, expected++) << sprite << " misses a frame before " << char('A' + frame);
      // Rotation 0 stands for all sides. A frame that mixes it with numbered rotations matches
      // neither set and fails.
      const bool single = rotations == std::set<int>{0};
      const bool eight = rotations == std::set<int>{1, 2, 3, 4, 5, 6, 7, 8};
      EXPECT_TRUE(single || eight) << sprite << " frame " << char('A' + frame);
    }
  }
  // The player of every colour set, one weapon, two monsters, the items and
  // the teleport fog.
  for (const char* s : {"ROLE", "PISG", "PISF", "LITC", "DRON", "CRAW", "GUN1", "HSP1", "ICR2", "DFK4", "TFOG"})
    EXPECT_TRUE(frames.count(s)) << s;
  // 29 frames are the full range of 0 to 28 allowed above.
  EXPECT_EQ(frames["ROLE"].size(), 29u);
  EXPECT_EQ(frames["ROLE"][0].size(), 8u);
  EXPECT_EQ(frames["DRON"][0].size(), 8u);
}

// A read position over a lump's bytes, handed to libsndfile as the user data of the callbacks
// below. The bytes are not copied, so the lump must outlive the open sound file.
struct memfile_t {
  const std::vector<uint8_t>* data;
  sf_count_t pos = 0;
};

sf_count_t VLength(void* u) { return sf_count_t(static_cast<memfile_t*>(u)->data->size()); }
sf_count_t VSeek(sf_count_t offset, int whence, void* u) {
  memfile_t* m = static_cast<memfile_t*>(u);
  const sf_count_t size = sf_count_t(m->data->size());
  sf_count_t p = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->pos + offset : size + offset;
  // Kept within 0 and the size, so the remaining count in VRead cannot go negative.
  m->pos = p < 0 ? 0 : p > size ? size : p;
  return m->pos;
}
sf_count_t VRead(void* ptr, sf_count_t count, void* u) {
  memfile_t* m = static_cast<memfile_t*>(u);
  const sf_count_t n = std::min(count, sf_count_t(m->data->size()) - m->pos);
  std::memcpy(ptr, m->data->data() + m->pos, size_t(n));
  m->pos += n;
  return n;
}
// The callback table has a slot for writing, but the sounds are opened for reading only, so
// nothing is ever taken.
sf_count_t VWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t VTell(void* u) { return static_cast<memfile_t*>(u)->pos; }

TEST(SampleSounds, EverySoundDecodesUnderANameOfTheSoundTables) {
  const std::vector<lump_t>& w = Sample();
  // Allowed names from both sound tables. Those of S_sfx are put in upper case first, since they
  // are compared with lump names.
  std::set<std::string> table;
  for (const zorvsound_t& s : zorvsounds) table.insert(s.name);
  for (int i = 0; i < HK_NUMSFX; i++) {
    std::string name = S_sfx[i].name;
    for (char& c : name) c = char(std::toupper(uint8_t(c)));
    table.insert(name);
  }
  int sounds = 0;
  for (const lump_t& l : w) {
    // Sounds are picked by their content and not by name, so one stored under an unknown name is
    // found and reported. The size test comes first because memcmp reads 4 bytes.
    if (l.data.size() < 4 || std::memcmp(l.data.data(), "RIFF", 4) != 0) continue;
    sounds++;
    EXPECT_TRUE(table.count(l.name)) << l.name << " is no name of the sound tables";
    memfile_t m{&l.data};
    SF_VIRTUAL_IO io{VLength, VSeek, VRead, VWrite, VTell};
    SF_INFO info{};
    SNDFILE* f = sf_open_virtual(&io, SFM_READ, &info, &m);
    // With no file open, sf_strerror takes a null handle and gives the reason the last open
    // failed.
    ASSERT_NE(f, nullptr) << l.name << ": " << sf_strerror(nullptr);
    std::vector<short> pcm(size_t(info.frames));
    EXPECT_EQ(sf_readf_short(f, pcm.data(), info.frames), info.frames) << l.name;
    EXPECT_GT(info.frames, 500) << l.name;
    EXPECT_EQ(info.channels, 1);
    // Not silence.
    EXPECT_GT(*std::max_element(pcm.begin(), pcm.end()), 4000) << l.name;
    sf_close(f);
  }
  // The loop checks nothing when no lump starts with "RIFF", so the number found is checked as
  // well.
  EXPECT_GE(sounds, 10);
  // The menu, pick-up and teleport sounds the menus and play look up.
  for (const char* name : {"SWON", "ITEMUP", "TELEPORT"}) EXPECT_GE(Find(w, name), 0) << name;
  // Movers, the use key on a plain wall and locked doors are heard too.
  for (const char* name : {"STNMOV", "NOWAY", "OOF"}) EXPECT_GE(Find(w, name), 0) << name;
}

// The title loop's demos: a current header naming one of the maps, whole
// records up to the end marker.
TEST(SampleDemos, ThreeDemosOfTheSampleMaps) {
  const std::vector<lump_t>& w = Sample();
  for (int n = 1; n <= 3; n++) {
    const std::string name = "DEMO" + std::to_string(n);
    const int i = Find(w, name);
    ASSERT_GE(i, 0) << name;
    const std::vector<uint8_t>& d = w[size_t(i)].data;
    demoheader_t header;
    std::string error;
    // On success this is the offset of the first record; otherwise the assertion below shows the
    // parser's error text.
    const int32_t start = G_ParseDemoHeader(d.data(), int32_t(d.size()), header, error);
    ASSERT_GT(start, 0) << name << ": " << error;
    EXPECT_EQ(header.episode, 1);
    EXPECT_EQ(header.map, n);
    // Taking off the header and the one-byte end marker must leave whole records: with records of
    // 8 bytes, 801 bytes after the header leave 800, or 100 records.
    ASSERT_EQ((d.size() - size_t(start) - 1) % size_t(G_DemoRecordSize(header)), 0u) << name;
    // The marker is counted on the left, so 35 whole records are the least that passes.
    EXPECT_GT(d.size() - size_t(start), size_t(35 * G_DemoRecordSize(header)));
    EXPECT_EQ(d.back(), DEMOMARKER) << name;
  }
  const int deh = Find(w, "DEHACKED");
  ASSERT_GE(deh, 0);
  const std::string text(w[size_t(deh)].data.begin(), w[size_t(deh)].data.end());
  // The space at the end of each text keeps "par 1 1 " from matching a line for map 10.
  for (const char* line : {"par 1 1 ", "par 1 2 ", "par 1 3 "}) EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(SampleMusic, TheTitleAndLevelMusicParsesAsMidi) {
  const std::vector<lump_t>& w = Sample();
  for (const char* song : {"intro", "e1m1", "e1m2", "e1m3", "inter", "victor"}) {
    bool listed = false;
    for (int i = 0; i < MAX_NUMMUSIC && !listed; i++) listed = S_music[i].name == song;
    EXPECT_TRUE(listed) << song;
    // The table is searched for the lower-case name, while the lump is "D_" and the name in upper
    // case: e1m1 gives D_E1M1.
    std::string lump = std::string("D_") + song;
    for (char& c : lump) c = char(std::toupper(uint8_t(c)));
    const int i = Find(w, lump);
    ASSERT_GE(i, 0) << lump;
    EXPECT_EQ(Namespace(w, i), "M");
    TXMICore* core = XMI_Init();
    TXMIMemStream s(w[size_t(i)].data);
    EXPECT_TRUE(core->ReadMIDI(s)) << lump;
    // The parsed song is read from the global Tracks, so the notes are counted before
    // XMI_ShutDown. The assertion also keeps an empty result from reaching the count.
    ASSERT_EQ(Tracks.size(), 4u);
    int notes = 0;
    // A MIDI note-on has 9 in the high four bits of its status and the channel in the low four.
    // One with velocity 0 means note-off, so 0x93 with velocity 64 counts and with velocity 0 does
    // not.
    for (const Chunk& t : Tracks)
      for (const Command& c : t.Commands) notes += (c.Status & 0xF0) == 0x90 && c.Data2 > 0;
    EXPECT_GT(notes, 40);
    XMI_ShutDown();
  }
}

// The animation files beside the WAD play through the engine's players
// without a warning, every frame of them, and ANMINFO names the four
// statistics animations.
TEST(SampleAnimations, EveryFileDecodesWithoutWarnings) {
  const std::string folder = std::filesystem::path(ZORV_SAMPLE_WAD).parent_path().string();
  // Set up before the first player is made, so that the search for warnings after the loop covers
  // all the files.
  PrintCapture capture;
  for (const std::string& name : ZS_AnimationFiles()) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    ASSERT_TRUE(testsupport::FileExists(path));
    // The name picks the player: names with ".FLC" go to TFLIFile, the rest to TANMFile.
    if (name.find(".FLC") != std::string::npos) {
      TFLIFile player;
      player.SetFliFile(path);
      EXPECT_GE(player.framecount, 10);
      std::vector<uint32_t> out(FLI_PIXELS);
      EXPECT_TRUE(player.GetFrame(player.framecount - 1, out.data()));
      // The count of pixels equal to the first one reaches the whole size only when the picture is
      // a single flat colour.
      EXPECT_NE(std::count(out.begin(), out.end(), out[0]), std::ptrdiff_t(out.size())) << "the last frame shows something";
    } else {
      TFile f(path, fOpenRead);
      TANMFile anm(&f, path);
      EXPECT_GE(anm.FrameCount(), 10);
      std::vector<uint8_t> out(ANM_PIXELS);
      // Each frame overwrites out, so the check after the loop sees the last one.
      for (int32_t k = 0; k < anm.FrameCount(); k++) ASSERT_TRUE(anm.GetFrame(k, out.data()));
      EXPECT_NE(std::count(out.begin(), out.end(), out[0]), std::ptrdiff_t(out.size()));
    }
  }
  EXPECT_EQ(capture.take().find("I_Warning"), std::string::npos);
  const std::vector<lump_t>& w = Sample();
  const std::vector<uint8_t>& text = w[size_t(Find(w, "ANMINFO"))].data;
  // The lookups below need the parsed text, so they stand between this call and ANM_InfoShutDown.
  ANM_InfoParseText(std::string(text.begin(), text.end()));
  for (const char* n : {"PASS1.ANM", "PASS2.ANM", "PASS3.ANM", "PASS4.ANM"}) {
    anminfo_t info;
    ANM_GetInfo(n, info);
    EXPECT_EQ(info.tics, 3) << n;
  }
  ANM_InfoShutDown();
}

}  // namespace
