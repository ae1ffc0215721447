// The game-data translation end to end: loose files and a data container
// built here, converted, and read back through the lump directory.
#include "resources/zorv_xlat_wad.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "resources/w_wad.h"
#include "resources/zorv_files.h"
#include "resources/zorv_fonts.h"
#include "resources/zorv_palette.h"
#include "resources/sounds.h"
#include "sound/zorv_sounds.h"
#include "sound/zorv_xmisongs.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

// char may be signed, so the bytes are made unsigned before they are joined. Otherwise a low byte
// of 0x90 would be sign-extended and its ones would overwrite the high byte.
int16_t I16(const std::string& v, size_t at) { return int16_t(uint8_t(v.at(at)) | uint8_t(v.at(at + 1)) << 8); }

// --- loose files -----------------------------------------------------------

// A 6-bit palette: entry i = (i mod 64, (i * 7) mod 64, 63 - i mod 64).
std::string GamePal() {
  std::string p(768, '\0');
  for (int i = 0; i < 256; i++) {
    // No value reaches 64, which is what makes the converter treat the palette as 6-bit and
    // multiply it by four: entry 1 goes from (1, 7, 62) to (4, 28, 248).
    p[size_t(i * 3)] = char(i % 64);
    p[size_t(i * 3 + 1)] = char(i * 7 % 64);
    p[size_t(i * 3 + 2)] = char(63 - i % 64);
  }
  return p;
}

// An 8-bit bluish palette.
std::string WaterPal() {
  std::string p(768, '\0');
  for (int i = 0; i < 256; i++) {
    p[size_t(i * 3)] = char(i / 4);
    p[size_t(i * 3 + 1)] = char(i / 2);
    // Blue runs up to 255, so this palette is taken as 8-bit and stays as it is.
    p[size_t(i * 3 + 2)] = char(i);
  }
  return p;
}

// Three songs: a note, a program change and a note, only the end.
std::string ThreeSongXmi() {
  // An IFF chunk: the size is big-endian and leaves out the pad byte that follows data of odd
  // length.
  auto chunk = [](const std::string& id, const Bytes& data) {
    Bytes b;
    b.str(id).u32be(uint32_t(data.size())).append(data);
    if (data.size() & 1) b.u8(0);
    return b;
  };
  // The type counts as part of the form's contents, so it goes in before chunk measures the size.
  auto form = [&](const std::string& id, const std::string& type, const Bytes& contents) {
    Bytes inner;
    inner.str(type).append(contents);
    return chunk(id, inner);
  };
  Bytes s0, s1, s2;
  // In XMIDI a note-on carries its own length and has no note-off: 0x10 is the duration of note
  // 60, and 0x20, being below 0x80, is the delay before the end event FF 2F 00.
  s0.u8(0x90).u8(60).u8(100).u8(0x10).u8(0x20).u8(0xFF).u8(0x2F).u8(0);
  s1.u8(0xC2).u8(7).u8(0x05).u8(0x92).u8(40).u8(80).u8(0x30).u8(0xFF).u8(0x2F).u8(0);
  // Three bytes, an odd length, so this song makes chunk add its pad byte.
  s2.u8(0xFF).u8(0x2F).u8(0);
  Bytes info;
  info.u16(3);
  Bytes cat;
  for (const Bytes* s : {&s0, &s1, &s2}) cat.append(form("FORM", "XMID", chunk("EVNT", *s)));
  Bytes file;
  file.append(form("FORM", "XDIR", chunk("INFO", info))).append(form("CAT ", "XMID", cat));
  return file.text();
}

// A short mono 16-bit WAV through libsndfile; the samples depend on seed.
std::string WriteWav(const std::string& path, int seed) {
  SF_INFO info{};
  info.samplerate = 11025;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  short samples[32];
  // The samples stay within -10000 and 9999. The first is seed * 37 - 10000 for the seeds used
  // here, so different seeds give different files and a sound stored under the wrong name is
  // noticed.
  for (int i = 0; i < 32; i++) samples[i] = short((i * 1000 + seed * 37) % 20000 - 10000);
  sf_write_short(f, samples, 32);
  // The file must be closed before it is read back, as libsndfile may complete the header only
  // then.
  sf_close(f);
  return ReadFileBytes(path);
}

// --- the data container ------------------------------------------------------

Bytes Sector(int16_t floor, int16_t ceiling, const char* fp, const char* cp, int16_t light, int16_t type, int16_t tag) {
  Bytes b;
  return b.i16(floor).i16(ceiling).fixed(fp, 8).fixed(cp, 8).i16(light).i16(type).i16(tag);
}

// A square room; `sectors` are its sector records.
LumpList Map(const std::string& name, const Bytes& sectors, int16_t special = 0) {
  Bytes verts, lines, sides;
  // The room lies off the origin on purpose. Its smallest x is -64 and its largest y 512, so the
  // first control sector has to start at (0, 768), which a fix that measured from zero would miss.
  verts.i16(-64).i16(0).i16(-64).i16(512).i16(256).i16(512).i16(256).i16(0);
  for (int i = 0; i < 4; i++) {
    lines.i16(int16_t(i)).i16(int16_t((i + 1) % 4)).i16(1).i16(i == 0 ? special : 0).i16(0).i16(int16_t(i)).i16(-1);
    sides.i16(0).i16(0).fixed("-", 8).fixed("-", 8).fixed("ROCK", 8).i16(0);
  }
  return {{name, ""},
          {"THINGS", Bytes().i16(0).i16(0).i16(90).i16(1).i16(7).text()},
          {"LINEDEFS", lines.text()},
          {"SIDEDEFS", sides.text()},
          {"VERTEXES", verts.text()},
          {"SEGS", "segs"},
          {"SSECTORS", "ss"},
          {"NODES", "nodes"},
          {"SECTORS", sectors.text()},
          {"REJECT", "r"},
          {"BLOCKMAP", "b"}};
}

std::string Patch(int16_t w, int16_t h, int16_t left, int16_t top) {
  Bytes b;
  b.i16(w).i16(h).i16(left).i16(top);
  // The column offsets follow the 8-byte header, and column x points at its own single 0xFF, the
  // mark that ends a column without any pixels. A patch 6 wide is 8 + 24 + 6 = 38 bytes; the
  // height is only stated in the header.
  for (int x = 0; x < w; x++) b.i32(8 + w * 4 + x);
  b.fill(size_t(w), 0xFF);
  return b.text();
}

// The defaults describe a complete folder, and a test switches off what it wants missing. An empty
// gamepal leaves out GAME.PAL, and without the container the data file name is cleared too.
struct gamefolder_t {
  bool water = true, fog = true, ascii = true, xmi = true, sounds = true, container = true;
  int kind = 1;
  uint8_t key = 0x5A;
  std::string gamepal = GamePal();
};

// Writes the loose files and the container into dir and points the
// translation at them.
void BuildGameFolder(const TempDir& dir, const gamefolder_t& g) {
  if (!g.gamepal.empty()) dir.write("GAME.PAL", g.gamepal);
  if (g.water) dir.write("WATER.PAL", WaterPal());
  if (g.fog) {
    std::string fog(8192, '\0');
    // The pattern repeats after 251 bytes and not after 256, so neighbouring rows of the table
    // differ and a row copied to the wrong place would be seen.
    for (size_t i = 0; i < fog.size(); i++) fog[i] = char(i * 13 % 251);
    dir.write("FOGTABLE.DAT", fog);
  }
  if (g.ascii) {
    std::string fnt(2048, '\0');
    // Sixteen bytes to a glyph, one per row, so 'A' starts at 65 * 16 = 1040. The other glyphs
    // stay blank, and the size comparison of MFNTA065 with MFNTA066 depends on that.
    for (int y = 0; y < 16; y++) fnt[size_t(65 * 16 + y)] = char(0x81);  // 'A': two bars
    dir.write("ASCII.FNT", fnt);
  }
  if (g.xmi) dir.write("ZORV.XMI", ThreeSongXmi());
  if (g.sounds) {
    int seed = 0;
    // Rows of the table that share a name write the same file again, and the last one stays.
    for (const zorvsound_t& s : zorvsounds) WriteWav(dir.file(std::string(s.name) + ".WAV"), seed++);
  }
  if (g.container) {
    // The container's PLAYPAL is filler, so a lookup that found it instead of the converted one
    // would fail the comparison. E3M1 is what lets the mouse sprites be made.
    LumpList lumps = {{"PLAYPAL", std::string(768, 'c')}, {"E3M1", ""}};
    for (auto& l : Map("E1M1", Sector(0, 128, "FLOOR", "CEIL", 160, 0, 0).append(
                                           Sector(16, 128, "WATER1", "CEIL", 144, 14, 2))
                                       .append(Sector(-8, 96, "SLIME", "SKY1", 130, 14, 3))))
      lumps.push_back(l);
    // E1M2 has nothing to fix and must stay the container's own, unlike E1M1 with its two type 14
    // sectors and E2M5 with a type 10 sector and special 136.
    for (auto& l : Map("E1M2", Sector(0, 128, "FLOOR", "CEIL", 160, 0, 0))) lumps.push_back(l);
    for (auto& l : Map("E2M5", Sector(0, 128, "FLOOR", "CEIL", 176, 10, 4), 136)) lumps.push_back(l);
    lumps.push_back({"S_START", ""});
    lumps.push_back({"MOUSI1", Patch(4, 4, 2, 2)});
    // The offsets -75 and -38 matter: the sprite is copied with this pair, but not with -75 and
    // -37, as SpriteFixesFollowTheDataFile shows.
    lumps.push_back({"BOMFA0", Patch(6, 3, -75, -38)});
    lumps.push_back({"S_END", ""});
    dir.write("ZORV.ZVD", ZvdContainer(g.kind, g.key, lumps).data);
    zorvdatafile = dir.file("ZORV.ZVD");
  } else {
    zorvdatafile.clear();
  }
  // The slash is part of the value, because file names are appended to it directly.
  zorvdatafolder = dir.path() + "/";
}

// The lumps of a PWAD held in a string, in order.
std::vector<std::pair<std::string, std::string>> ParseWad(const std::string& wad) {
  std::vector<std::pair<std::string, std::string>> out;
  // An ASSERT can not be used in a function that returns a value. A wrong or short header is
  // reported here, and at() below throws where bytes are missing.
  EXPECT_EQ(wad.substr(0, 4), "PWAD");
  const auto i32 = [&wad](size_t at) {
    // The top byte is shifted as an unsigned number, since moving a set bit into the sign of an
    // int is best avoided.
    return int32_t(uint8_t(wad.at(at)) | uint8_t(wad.at(at + 1)) << 8 | uint8_t(wad.at(at + 2)) << 16 |
                   uint32_t(uint8_t(wad.at(at + 3))) << 24);
  };
  const int32_t count = i32(4), dir = i32(8);
  for (int32_t i = 0; i < count; i++) {
    // Directory entries are 16 bytes: position, size and an eight-byte name. Size and position
    // come from the file, so lumps of any content, zero bytes included, are cut out whole.
    const size_t r = size_t(dir + i * 16);
    std::string name = wad.substr(r + 8, 8);
    name = name.substr(0, name.find('\0'));
    out.emplace_back(name, wad.substr(size_t(i32(r)), size_t(i32(r + 4))));
  }
  return out;
}

// The converter takes its input from the globals zorvdatafolder and zorvdatafile, so these must be
// set first, as BuildGameFolder does. The length is passed explicitly because the result holds
// zero bytes.
std::string ConvertToBytes() {
  TKMemoryStream m;
  ZORV_ConvertDataToWAD(&m);
  return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& lumps) {
  std::vector<std::string> n;
  for (const auto& l : lumps) n.push_back(l.first);
  return n;
}

int CountOf(const std::vector<std::string>& names, const std::string& n) {
  return int(std::count(names.begin(), names.end(), n));
}

// The translation works through globals, so the fixture puts them back after each test. Without
// that, a later test could pick up a folder that is already gone or sound paths filled in by an
// earlier conversion.
struct Translation : ::testing::Test {
  TempDir dir;
  void SetUp() override { ZORV_InstallXmiSongReader(); }
  void TearDown() override {
    zorvxmisongreader = nullptr;
    zorvdatafile.clear();
    zorvdatafolder.clear();
    for (zorvsound_t& s : zorvsounds) s.path.clear();
  }
};

// --- the whole translation through the lump directory -------------------------

struct ThroughTheLumpDirectory : Translation, ::testing::WithParamInterface<std::pair<int, int>> {
  // The zone memory is set up before the lump directory is used. TearDown goes the other way: the
  // directory is shut down first, and only then are the converter and the globals of the base
  // fixture cleared.
  void SetUp() override {
    Translation::SetUp();
    Z_Init();
  }
  void TearDown() override {
    W_ShutDown();
    W_GameDataConverter = nullptr;
    Translation::TearDown();
  }
};

std::string LumpText(int32_t lump) {
  // A lump that was not found has a negative number. It reads as empty text, so the comparison in
  // the test fails instead of the lump reader being called with it.
  if (lump < 0) return {};
  std::string s(size_t(W_LumpLength(lump)), '\0');
  W_ReadLump(lump, s.data());
  return s;
}

TEST_P(ThroughTheLumpDirectory, ConvertedLumpsHideTheContainers) {
  gamefolder_t g;
  g.kind = GetParam().first;
  g.key = uint8_t(GetParam().second);
  BuildGameFolder(dir, g);
  PrintCapture capture;
  W_GameDataConverter = ZORV_GameDataConverter;
  TKStringList files;
  files.Add(zorvdatafile);
  // ZORV_DATA_WAD follows the data file in the list, so the converted lumps get higher numbers
  // than the container's and are found first by name.
  files.Add(ZORV_DATA_WAD);
  ASSERT_GT(W_InitMultipleFiles(&files), 0);
  const std::string out = capture.take();
  EXPECT_NE(out.find(" adding ::ZORV_DATA.WAD ("), std::string::npos) << out;
  // TR_MENU serves as a dividing mark: a number above it belongs to the translation, and the
  // container's lumps lie below it. It need not be the translation's first lump.
  const int32_t first = W_CheckNumForName("TR_MENU");  // a lump only the translation has
  ASSERT_GT(first, 0);

  // Palettes and tables.
  std::string game = GamePal(), water = WaterPal();
  std::vector<uint8_t> gp(game.begin(), game.end()), wp(water.begin(), water.end());
  std::vector<uint8_t> pals(ZORV_PALETTESBYTES), cmap(ZORV_COLORMAPBYTES), wpals(ZORV_PALETTESBYTES),
      wmap(ZORV_COLORMAPBYTES);
  // This call also widens gp in place. The translation tables further down are compared with
  // tables made from gp, so they have to be computed after it.
  ZORV_MakePalettesAndColormap(gp.data(), pals.data(), cmap.data());
  ZORV_MakePalettesAndColormap(wp.data(), wpals.data(), wmap.data());
  const std::string playpal = LumpText(W_CheckNumForName("PLAYPAL", 0));
  // 22 palettes of 768 bytes are 16896, and PLAYPAL holds two such sets: first the game's, then
  // the water's.
  ASSERT_EQ(playpal.size(), 33792u);
  EXPECT_EQ(uint8_t(playpal[3]), 4);  // entry 1 red: 1 * 4, the 6-bit palette widened
  EXPECT_EQ(playpal.substr(0, 16896), std::string(pals.begin(), pals.end()));
  EXPECT_EQ(playpal.substr(16896), std::string(wpals.begin(), wpals.end()));
  EXPECT_EQ(LumpText(W_CheckNumForName("PLAYPAL1", 0)), playpal.substr(0, 16896));
  EXPECT_EQ(LumpText(W_CheckNumForName("WATERPAL", 0)), playpal.substr(16896));
  EXPECT_EQ(LumpText(W_CheckNumForName("COLORMAP", 0)), std::string(cmap.begin(), cmap.end()));
  const int32_t watermap = W_CheckNumForName("WATERMAP", 0);
  EXPECT_EQ(LumpText(watermap), std::string(wmap.begin(), wmap.end()));
  EXPECT_EQ(char8tostring(W_GetNameForNum(watermap - 1)), "C_START");
  EXPECT_EQ(char8tostring(W_GetNameForNum(watermap + 1)), "C_END");
  const std::string fog = LumpText(W_CheckNumForName("FOGMAP", 0));
  // 32 rows of 256 bytes from the fog file and two rows from the water colour map: 8192 + 512 =
  // 8704.
  ASSERT_EQ(fog.size(), 8704u);
  EXPECT_EQ(uint8_t(fog[100]), 100 * 13 % 251);
  EXPECT_EQ(fog.substr(8192), std::string(wmap.begin() + 8192, wmap.end()));  // rows 32 and 33 of the water map

  uint8_t trw[256], tiw[256];
  ZORV_MakeTranslation(gp.data(), wp.data(), trw);
  ZORV_MakeTranslation(wp.data(), gp.data(), tiw);
  EXPECT_EQ(LumpText(W_CheckNumForName("TR_WATER", 0)), std::string(trw, trw + 256));
  EXPECT_EQ(LumpText(W_CheckNumForName("TI_WATER", 0)), std::string(tiw, tiw + 256));
  const std::string menu = LumpText(W_CheckNumForName("TR_MENU", 0));
  ASSERT_EQ(menu.size(), 256u);
  // The entries on both sides of the moved range are checked: 208 to 223 go down by 80, to 128 to
  // 143, while 207 and 224 still map to themselves.
  EXPECT_EQ(uint8_t(menu[207]), 207);
  EXPECT_EQ(uint8_t(menu[208]), 128);
  EXPECT_EQ(uint8_t(menu[223]), 143);
  EXPECT_EQ(uint8_t(menu[224]), 224);

  // Fonts: glyphs in the miscellaneous namespace.
  std::map<std::string, int> fonts;
  int pairs = 0;
  for (int32_t i = first; i < W_NumLumps(); i++) {
    const std::string n = char8tostring(W_GetNameForNum(i));
    if (n == "FN_START") pairs++;
    // Glyph names are a font letter, FNT and four more characters, as in MFNTA065. The first four
    // characters are the key under which the glyphs are counted.
    if (n.size() == 8 && n.compare(1, 3, "FNT") == 0) {
      fonts[n.substr(0, 4)]++;
      EXPECT_NE(lumpinfo[i].flags & NS_MISC, 0u) << n;
    }
  }
  EXPECT_EQ(pairs, 14);
  EXPECT_EQ(fonts["SFNT"], 475);
  EXPECT_EQ(fonts["BFNT"], 480);
  EXPECT_EQ(fonts["DFNT"], 192);
  EXPECT_EQ(fonts["MFNT"], 190);
  // The 'A' of the test font has two bars and the 'B' is blank, so the glyph with pixels must be
  // the larger lump.
  EXPECT_GT(W_LumpLength(W_CheckNumForName("MFNTA065")), W_LumpLength(W_CheckNumForName("MFNTA066")));

  // Music: the three songs of the file, as standard MIDI files.
  const int32_t mstart = W_CheckNumForName("M_START");
  ASSERT_GT(mstart, first);
  std::vector<std::string> music;
  for (int32_t i = mstart + 1; char8tostring(W_GetNameForNum(i)) != "M_END"; i++) {
    music.push_back(char8tostring(W_GetNameForNum(i)));
    EXPECT_EQ(LumpText(i).substr(0, 4), "MThd");
    EXPECT_NE(lumpinfo[i].flags & NS_MISC, 0u);
  }
  EXPECT_EQ(music, (std::vector<std::string>{"D_INTRO", "D_E1M1", "D_E1M2"}));

  // Sounds: 65 lumps, byte for byte; repeated names give repeated lumps.
  int sounds = 0;
  std::map<std::string, int> repeats;
  for (int32_t i = first; i < W_NumLumps(); i++) {
    const std::string n = char8tostring(W_GetNameForNum(i));
    for (const zorvsound_t& s : zorvsounds)
      if (n == s.name) {
        sounds++;
        repeats[n]++;
        EXPECT_EQ(LumpText(i), ReadFileBytes(dir.file(n + ".WAV"))) << n;
        // Several rows may share a name. Stopping at the first match counts a lump once and not
        // once per row.
        break;
      }
  }
  EXPECT_EQ(sounds, 65);
  EXPECT_EQ(repeats["DROPEN"], 4);
  EXPECT_EQ(repeats["PSTART"], 2);
  EXPECT_EQ(repeats["ITEMUP"], 1);
  for (const zorvsound_t& s : zorvsounds) EXPECT_FALSE(s.path.empty()) << s.name;
  ZORV_InitSounds();
  std::set<int32_t> numbers;
  for (const zorvsound_t& s : zorvsounds) {
    EXPECT_GT(s.soundnum, 0) << s.name;
    EXPECT_EQ(S_GetSoundNameForNum(s.soundnum), s.name);
    numbers.insert(s.soundnum);
  }
  EXPECT_EQ(numbers.size(), 61u);  // 65 rows, DROPEN four times and PSTART twice
  // Rows 12 and 62 share a name and so one sound number. Of 65 rows, DROPEN accounts for three
  // repeats and PSTART for one, which leaves the 61 above.
  EXPECT_EQ(zorvsounds[12].soundnum, zorvsounds[62].soundnum);

  // Maps: E1M1 and E2M5 rewritten after the container's copy; E1M2 not.
  const int32_t e1m1 = W_CheckNumForName("E1M1", 0);
  EXPECT_GT(e1m1, first);
  EXPECT_LT(W_CheckNumForName("E1M2", 0), first);
  EXPECT_GT(W_CheckNumForName("E2M5", 0), first);
  const char* order[] = {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS",
                         "NODES",  "SECTORS",  "REJECT",   "BLOCKMAP"};
  for (int k = 0; k < 10; k++) EXPECT_EQ(char8tostring(W_GetNameForNum(e1m1 + 1 + k)), order[k]);
  EXPECT_EQ(W_LumpLength(e1m1 + 2), (4 + 6) * 14);
  EXPECT_EQ(W_LumpLength(e1m1 + 3), (4 + 6) * 30);
  EXPECT_EQ(W_LumpLength(e1m1 + 4), (4 + 6) * 4);
  EXPECT_EQ(W_LumpLength(e1m1 + 8), (3 + 2) * 26);
  // SEGS, SSECTORS, NODES, REJECT and BLOCKMAP are derived from the lines and sectors. The
  // container's versions describe the old geometry, so the rewritten map has them empty.
  for (int k : {5, 6, 7, 9, 10}) EXPECT_EQ(W_LumpLength(e1m1 + k), 0);
  const std::string verts = LumpText(e1m1 + 4);
  EXPECT_EQ(I16(verts, 16), -64 + 64);  // first new vertex: smallest x + 64, largest y + 256
  EXPECT_EQ(I16(verts, 18), 512 + 256);
  // Vertices are 4 bytes, so byte 28 is vertex 7, the first corner of the second triangle, and its
  // x is 0 + 32.
  EXPECT_EQ(I16(verts, 16 + 12), 32);  // the second control sector 32 further
  const std::string lines = LumpText(e1m1 + 2);
  EXPECT_EQ(I16(lines, 4 * 14 + 6), 293);
  EXPECT_EQ(I16(lines, 4 * 14 + 8), 2);
  EXPECT_EQ(I16(lines, 7 * 14 + 8), 3);
  const std::string e2m5 = LumpText(W_CheckNumForName("E2M5", 0) + 2);
  EXPECT_EQ(I16(e2m5, 6), 137);
  EXPECT_EQ(I16(e2m5, 4 * 14 + 6), 294);

  // Sprites: MOUSI1 exists, so only MOUSJ0 is made; seven BOMH copies.
  EXPECT_LT(W_CheckNumForName("MOUSI0"), 0);
  const int32_t mousj = W_CheckNumForName("MOUSJ0", NS_SPRITES);
  ASSERT_GT(mousj, first);
  const std::string empty = LumpText(mousj);
  // A 16 by 8-byte-header patch without pixels: 8 + 16 * 4 offsets + 16 end marks = 88. The
  // columns therefore start at 72 and the last one is at 87.
  ASSERT_EQ(empty.size(), 88u);
  EXPECT_EQ(I16(empty, 0), 16);
  EXPECT_EQ(I16(empty, 4), 8);
  EXPECT_EQ(I16(empty, 8), 72);
  EXPECT_EQ(I16(empty, 8 + 15 * 4), 87);
  EXPECT_EQ(empty.substr(72), std::string(16, '\xFF'));
  const std::string bomfa0 = LumpText(W_CheckNumForName("BOMFA0"));
  for (int k = 0; k < 7; k++) {
    const std::string name = std::string("BOMH") + char('A' + k) + "0";
    const std::string b = LumpText(W_CheckNumForName(name, NS_SPRITES));
    ASSERT_EQ(b.size(), bomfa0.size()) << name;
    // Each copy moves five units further in both offsets, from (-49, -64) for BOMHA0 to (-79, -34)
    // for BOMHG0. Only the header differs; the columns are those of BOMFA0.
    EXPECT_EQ(I16(b, 4), -49 - 5 * k) << name;
    EXPECT_EQ(I16(b, 6), -64 + 5 * k) << name;
    EXPECT_EQ(b.substr(8), bomfa0.substr(8));
  }
  EXPECT_EQ(I16(LumpText(W_CheckNumForName("BOMHG0")), 4), -79);
  EXPECT_EQ(I16(LumpText(W_CheckNumForName("BOMHG0")), 6), -34);
  for (int32_t i = 0; i < files.Count(); i++) delete static_cast<TKStream*>(files.GetObject(i));
}

INSTANTIATE_TEST_SUITE_P(BothContainerKinds, ThroughTheLumpDirectory,
                         ::testing::Values(std::make_pair(1, 0x5A), std::make_pair(2, 0xC3)));

// --- missing and damaged loose files -------------------------------------------

TEST_F(Translation, WithoutWaterPalette) {
  gamefolder_t g;
  g.water = false;
  BuildGameFolder(dir, g);
  const std::vector<std::string> names = Names(ParseWad(ConvertToBytes()));
  EXPECT_EQ(CountOf(names, "PLAYPAL1"), 1);
  EXPECT_EQ(CountOf(names, "COLORMAP"), 1);
  // FOGMAP is missing although FOGTABLE.DAT is there, because its last two rows come from the
  // water map. The double-sized PLAYPAL needs both palettes as well, so just the single PLAYPAL1
  // is left.
  for (const char* n : {"WATERPAL", "WATERMAP", "FOGMAP", "PLAYPAL", "TR_WATER", "TI_WATER", "C_START"})
    EXPECT_EQ(CountOf(names, n), 0) << n;
  EXPECT_EQ(CountOf(names, "TR_MENU"), 1);
}

TEST_F(Translation, NothingToTranslateGivesTheMenuTableOnly) {
  // No loose files, no data file: nothing is made from a palette.
  zorvdatafolder = dir.path() + "/";
  zorvdatafile.clear();
  PrintCapture capture;
  const std::vector<std::string> names = Names(ParseWad(ConvertToBytes()));
  EXPECT_EQ(names, std::vector<std::string>{"TR_MENU"});
  // Absent files are normal and cause no message; warnings are kept for files that exist but can
  // not be used.
  EXPECT_EQ(capture.take(), "");
}

TEST_F(Translation, WithoutGamePaletteNoFontsOrWaterTables) {
  // Fonts and water tables are coloured from GAME.PAL: without it they must
  // not come out black and hide the data file's own, while what does not
  // need it (music, sounds, maps, sprites) is still made.
  gamefolder_t g;
  g.gamepal.clear();
  BuildGameFolder(dir, g);
  PrintCapture capture;
  const std::vector<std::string> names = Names(ParseWad(ConvertToBytes()));
  for (const char* n : {"PLAYPAL1", "COLORMAP", "WATERPAL", "WATERMAP", "FOGMAP", "PLAYPAL", "TR_WATER", "TI_WATER",
                        "FN_START"})
    EXPECT_EQ(CountOf(names, n), 0) << n;
  for (const std::string& n : names) EXPECT_NE(n.substr(1, 3), "FNT") << n;
  for (const char* n : {"TR_MENU", "M_START", "D_INTRO", "E1M1", "MOUSJ0"}) EXPECT_EQ(CountOf(names, n), 1) << n;
  EXPECT_EQ(capture.take(), "");
}

TEST_F(Translation, ShortPaletteReadsAsBlackWithAWarning) {
  gamefolder_t g;
  // 300 bytes are the first 100 entries. The remaining 468 read as zero, and as zeros are below 64
  // the palette still counts as 6-bit and is widened.
  g.gamepal = GamePal().substr(0, 300);
  g.container = false;
  BuildGameFolder(dir, g);
  PrintCapture capture;
  const auto lumps = ParseWad(ConvertToBytes());
  const std::string out = capture.take();
  EXPECT_NE(out.find("GAME.PAL holds 300 bytes instead of 768"), std::string::npos) << out;
  const std::string pal = lumps.at(0).second;
  ASSERT_EQ(lumps.at(0).first, "PLAYPAL1");
  EXPECT_EQ(uint8_t(pal[3]), 4);  // still widened from 6 bits
  EXPECT_EQ(pal.substr(300, 468), std::string(468, '\0'));
}

TEST_F(Translation, DamagedFontAndMusicFilesAreWarnedAbout) {
  gamefolder_t g;
  g.ascii = false;
  g.xmi = false;
  g.container = false;
  BuildGameFolder(dir, g);
  dir.write("ASCII.FNT", std::string(1000, '\xFF'));
  dir.write("ZORV.XMI", "FORM\x00\x00\x00\x04XDIRgarbage");
  PrintCapture capture;
  const auto lumps = ParseWad(ConvertToBytes());
  const std::string out = capture.take();
  EXPECT_NE(out.find("ASCII.FNT holds 1000 bytes instead of 2048"), std::string::npos) << out;
  EXPECT_NE(out.find("ZORV.XMI"), std::string::npos) << out;
  std::vector<std::string> names = Names(lumps);
  const auto ms = std::find(names.begin(), names.end(), "M_START");
  ASSERT_NE(ms, names.end());
  // A music file that can not be read leaves the markers with nothing between them. This differs
  // from a missing music converter, where the markers are not written either.
  EXPECT_EQ(*(ms + 1), "M_END");
  for (const auto& l : lumps)
    if (l.first.rfind("MFNT", 0) == 0) {
      // The short file is solid 0xFF, yet the glyphs are 56 bytes, with 16 left for the columns.
      // That is too little for a solid column of 16 pixels, so nothing of the file was drawn.
      EXPECT_EQ(l.second.size(), 8u + 32 + 16) << l.first;
    }
}

TEST_F(Translation, WithoutMusicConverterNoMusicLumpsAndAWarning) {
  gamefolder_t g;
  g.container = false;
  BuildGameFolder(dir, g);
  // SetUp has already installed the reader, so it has to be removed here, after the fixture is
  // ready.
  zorvxmisongreader = nullptr;
  PrintCapture capture;
  const std::vector<std::string> names = Names(ParseWad(ConvertToBytes()));
  const std::string out = capture.take();
  EXPECT_NE(out.find("No music converter for"), std::string::npos) << out;
  EXPECT_NE(out.find("ZORV.XMI"), std::string::npos) << out;
  for (const char* n : {"M_START", "D_INTRO", "M_END"}) EXPECT_EQ(CountOf(names, n), 0) << n;
  EXPECT_EQ(CountOf(names, "PLAYPAL1"), 1);
}

TEST_F(Translation, SpriteFixesFollowTheDataFile) {
  // Neither MOUSI nor MOUSJ and no E3M1: nothing; with E3M1 both; a BOMFA0
  // with other offsets is not copied.
  struct spritecase_t {
    LumpList lumps;
    std::vector<std::string> want;
  };
  // The mouse sprites depend on E3M1 and are judged one by one: MOUSJ1 in the data file stops
  // MOUSJ0, though its frame differs, but not MOUSI0. When nothing is needed the SS_START and
  // SS_END markers are left out too.
  const spritecase_t cases[] = {
      {{{"PLAYPAL", "p"}}, {}},
      {{{"E3M1", ""}}, {"SS_START", "MOUSI0", "MOUSJ0", "SS_END"}},
      {{{"E3M1", ""}, {"MOUSJ1", Patch(2, 2, 0, 0)}}, {"SS_START", "MOUSI0", "SS_END"}},
      {{{"E3M1", ""}, {"MOUSI0", Patch(2, 2, 0, 0)}, {"MOUSJ0", Patch(2, 2, 0, 0)}}, {}},
      {{{"BOMFA0", Patch(3, 3, -75, -37)}}, {}},
      {{{"BOMFA0", "short"}}, {}},
  };
  for (const spritecase_t& c : cases) {
    dir.write("ZORV.ZVD", ZvdContainer(1, 7, c.lumps).data);
    zorvdatafile = dir.file("ZORV.ZVD");
    zorvdatafolder = dir.path() + "/";
    PrintCapture capture;
    std::vector<std::string> got;
    bool inside = false;
    for (const std::string& n : Names(ParseWad(ConvertToBytes()))) {
      // The flag is set before the name is stored and cleared after it, so both markers are part
      // of the list that is compared.
      if (n == "SS_START") inside = true;
      if (inside) got.push_back(n);
      if (n == "SS_END") inside = false;
    }
    EXPECT_EQ(got, c.want) << c.lumps.size();
    if (c.lumps[0].second == "short") {
      // Five bytes can not hold the 8-byte patch header, so the sprite is named in a warning and
      // not copied.
      EXPECT_NE(capture.take().find("BOMFA0"), std::string::npos);
    }
  }
}

// --- the bytes of the whole result ----------------------------------------------

// 64-bit FNV-1a.
uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  // The byte is made unsigned first, since a negative char would change the upper bits of the hash
  // as well. The product is meant to wrap modulo 2^64.
  for (const char c : bytes) h = (h ^ uint8_t(c)) * 1099511628211ull;
  return h;
}

// An 8-bit palette of 16 distinct colours, each repeated 16 times, so that
// every nearest-colour search meets ties.
std::string RepeatingPal() {
  std::string p(768, '\0');
  for (int i = 0; i < 256; i++) {
    const int k = i % 16;
    p[size_t(i * 3)] = char(k * 17);
    // Green starts at 255 for k = 0, so the palette is taken as 8-bit and its colours are not
    // widened.
    p[size_t(i * 3 + 1)] = char(255 - k * 13);
    p[size_t(i * 3 + 2)] = char(k * 5 + 64);
  }
  return p;
}

TEST_F(Translation, WholeResultIsByteForByteTheKnownOne) {
  // The sizes and hashes were taken from the converter as it was before the
  // output stream was sized ahead and the colour searches were remembered;
  // those changes must not move a single byte.
  struct wholecase_t {
    const char* what;
    gamefolder_t folder;
    size_t size;
    uint64_t hash;
  };
  // The sound files are bytes of this test's own (a file is copied whole),
  // so that nothing here hangs on another library's output.
  gamefolder_t plain, noascii, repeating;
  // WriteWav goes through libsndfile, so its sounds are left out and two files of fixed bytes are
  // written in the loop instead.
  for (gamefolder_t* g : {&plain, &noascii, &repeating}) g->sounds = false;
  noascii.ascii = false;
  noascii.fog = false;
  repeating.gamepal = RepeatingPal();
  const wholecase_t cases[] = {
      {"every file", plain, 285758u, 0x56638a29d1d64362ull},
      {"no font or fog file", noascii, 276958u, 0xea19f62a9647868cull},
      {"a palette of repeated colours", repeating, 285758u, 0x8ffea633183fe613ull},
  };
  for (const wholecase_t& c : cases) {
    // A new folder for each case: in a shared one, the ASCII.FNT and FOGTABLE.DAT of the first
    // case would still be there for the second, which is about their absence.
    const TempDir folder;
    BuildGameFolder(folder, c.folder);
    std::string sound(3000, '\0');
    for (size_t i = 0; i < sound.size(); i++) sound[i] = char(i * 7 % 253);
    folder.write(std::string(zorvsounds[0].name) + ".WAV", sound);
    folder.write(std::string(zorvsounds[1].name) + ".WAV", sound.substr(0, 77));
    PrintCapture capture;
    const std::string wad = ConvertToBytes();
    EXPECT_EQ(wad.size(), c.size) << c.what;
    EXPECT_EQ(Fnv1a(wad), c.hash) << c.what;
  }
}

// --- the game's own files -------------------------------------------------------

// ZORV_GAMEDATA names a folder with the game's data file and loose files.
TEST_F(Translation, RealGameFiles) {
  const char* folder = std::getenv("ZORV_GAMEDATA");
  // The test needs files that can not be assumed to be present, so an unset or empty variable
  // skips it instead of failing it.
  if (folder == nullptr || *folder == 0) GTEST_SKIP() << "ZORV_GAMEDATA is not set";
  zorvdatafolder = std::string(folder) + "/";
  zorvdatafile = zorvdatafolder + "ZORV.ZVD";
  const auto lumps = ParseWad(ConvertToBytes());
  std::map<std::string, size_t> size;
  // A name that occurs more than once keeps the size of its last lump, the one a lookup by name
  // would prefer. An absent name reads as 0 below and fails its comparison.
  for (const auto& l : lumps) size[l.first] = l.second.size();
  EXPECT_EQ(size["PLAYPAL"], 33792u);
  EXPECT_EQ(size["COLORMAP"], 8704u);
  EXPECT_EQ(size["FOGMAP"], 8704u);
  EXPECT_EQ(size.count("D_INTER"), 1u);
}

}  // namespace
