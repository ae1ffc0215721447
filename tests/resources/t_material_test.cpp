/*
 * Tests the material and patch texture readers on files built in memory rather than on game data.
 * The material tests replace the global texture opener with one that searches a list, so a test
 * fills the list first and then loads by name. The patch tests need a palette to turn indices into
 * colours, so their fixture writes a small WAD with a PLAYPAL lump and loads it before the test
 * body runs. Printed text is captured as well, because a warning, or its absence, is part of the
 * expected result.
 */
#include "resources/t_material.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "resources/v_palette.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "screens_fixture.h"
#include "support/bytes.h"
#include "support/allocations.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/images.h"
#include "support/tempdir.h"
#include "t_testutil.h"

using imagetest::LoadBytes;
using imagetest::Pixel;
using imagetest::Pixels;
using screentest::Picture;
using screentest::TestPalette;
using testsupport::Bytes;

namespace {

// ---- materials: files served from memory ------------------------------------

std::vector<std::pair<std::string, std::string>> files;
// Counts lookups, misses included, so that a test can tell a bounded search from a runaway one.
int opens = 0;

// Compares names exactly, case included. The tests ask for "plain" and the entry is
// "PLAIN.MATERIAL", so the loader has changed the case before it gets here. The new stream is not
// kept, so it is the caller's to delete; an unknown name gives null.
TKStream* MemoryOpener(const std::string& name) {
  opens++;
  for (auto& f : files)
    if (f.first == name) {
      auto* s = new TKMemoryStream();
      s->Write(f.second.data(), int32_t(f.second.size()));
      // Writing leaves the position at the end; without this seek the loader would find nothing to
      // read.
      s->Seek(0, sFromBeginning);
      return s;
    }
  return nullptr;
}

std::string Tga(int w, int h, const std::vector<uint32_t>& topfirst) { return testsupport::TgaImage(w, h, topfirst); }

// Installs the memory opener for one test. The member initialiser reads the old opener before the
// constructor body replaces it, and the destructor puts it back after T_ShutDown. The list is
// emptied on entry, so entries of an earlier test are not found.
struct Materials {
  texturestreamopener_t saved = T_TextureStreamOpener;
  PrintCapture capture;
  Materials() {
    T_Init();
    T_TextureStreamOpener = MemoryOpener;
    files.clear();
    opens = 0;
  }
  ~Materials() {
    T_ShutDown();
    T_TextureStreamOpener = saved;
  }
};

// ---- patches: the first palette comes from a WAD -----------------------------

class PaletteWad : public testing::Test {
 protected:
  void SetUp() override {
    auto pal = TestPalette();
    testsupport::WadBuilder w;
    w.lump("PLAYPAL", std::string(pal.begin(), pal.end()));
    list.Add(w.save(dir, "pal.wad"));
    // The lump number and the RGB palette are globals. They are reset here and again in TearDown
    // so that colours from another WAD are not reused.
    playpallump = -2;
    V_ShutDownPaletteRGB();
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
    // Drops what loading the WAD printed, so that the tests can compare later output with an exact
    // string.
    capture.take();
  }
  void TearDown() override {
    V_ShutDownPaletteRGB();
    playpallump = -2;
    W_ShutDown();
    PAK_ShutDown();
    // The streams are deleted by hand, and after W_ShutDown, so that the WAD code does not close
    // down with deleted streams.
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  }
  // The colour expected for palette index k, which must agree with TestPalette(). Index 2 gives
  // red 2, green 253, blue 14, or 0x02FD0E; index 255 gives 0xFF00F9, as blue wraps at 256.
  static uint32_t Color(int k) { return uint32_t(k) << 16 | uint32_t(255 - k) << 8 | uint32_t((k * 7) & 255); }
  testsupport::TempDir dir;
  TKStringList list;
  PrintCapture capture;
};

// Eight bytes: width, height and two zero offsets. The column table that should follow is left to
// the caller.
std::vector<uint8_t> Header(int w, int h) {
  Bytes b;
  b.i16(int16_t(w)).i16(int16_t(h)).i16(0).i16(0);
  return b.data;
}

}  // namespace

TEST(MaterialReaderTest, TextureAndAlphaMask) {
  Materials m;
  files.push_back({"WALLA.TGA", Tga(2, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0})});
  // The mask is one pixel wide and the texture two, so the mask has to be stretched across each
  // row.
  files.push_back({"WALLAMASK.TGA", Tga(1, 2, {0x404040, 0xC0C0C0})});
  files.push_back({"PLAIN.MATERIAL", "texture=WALLA\r\n"});
  files.push_back({"MASKED.MATERIAL", "texture=WALLA\r\nalpha=WALLAMASK\r\n"});
  files.push_back({"BROKEN.MATERIAL", "texture=WALLA\nalpha=NOSUCHMASK\n"});
  files.push_back({"EMPTY.MATERIAL", "Texture=WALLA\n"});  // the key is lower case

  std::unique_ptr<TTexture> plain(T_LoadExternalTexture("plain"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetBytesPerPixel(), 4);
  EXPECT_EQ(Pixels(*plain), (std::vector<uint32_t>{0x102030, 0x405060, 0x708090, 0xA0B0C0}));
  EXPECT_EQ(plain->GetFlag(), 0);
  std::string out = m.capture.take();
  EXPECT_NE(out.find("  Found external texture WALLA.TGA\r\n"), std::string::npos);
  EXPECT_NE(out.find("  Found external texture PLAIN.MATERIAL\r\n"), std::string::npos);

  std::unique_ptr<TTexture> masked(T_LoadExternalTexture("masked"));
  ASSERT_NE(masked, nullptr);
  EXPECT_EQ(masked->GetFlag(), 1);
  // The mask's grey level lands in the top byte: 0x40 for both pixels of row 0 and 0xC0 for both
  // of row 1.
  EXPECT_EQ(Pixels(*masked), (std::vector<uint32_t>{0x40102030, 0x40405060, 0xC0708090, 0xC0A0B0C0}));

  // A mask that cannot be found refuses the whole material; it does not fall back to the bare
  // texture.
  EXPECT_EQ(T_LoadExternalTexture("broken"), nullptr);
  EXPECT_EQ(T_LoadExternalTexture("empty"), nullptr);
}

TEST(MaterialReaderTest, MaterialsNamingThemselvesStop) {
  Materials m;
  files.push_back({"LOOP.MATERIAL", "texture=LOOP.MATERIAL\n"});
  files.push_back({"PING.MATERIAL", "texture=PONG\n"});
  files.push_back({"PONG.MATERIAL", "texture=PING\n"});
  EXPECT_EQ(T_LoadExternalTexture("loop"), nullptr);
  EXPECT_EQ(T_LoadExternalTexture("ping"), nullptr);
  // Each level may try several file names, so the exact count is left open. The bound shows that
  // the recursion stops instead of following the cycle.
  EXPECT_LT(opens, 2000);
  // Four levels of materials still load.
  files.push_back({"BASE.TGA", Tga(1, 1, {0x123456})});
  files.push_back({"M1.MATERIAL", "texture=M2\n"});
  files.push_back({"M2.MATERIAL", "texture=M3\n"});
  files.push_back({"M3.MATERIAL", "texture=M4\n"});
  files.push_back({"M4.MATERIAL", "texture=BASE\n"});
  std::unique_ptr<TTexture> t(T_LoadExternalTexture("m1"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Pixel(*t, 0, 0), 0x123456u);
}

TEST_F(PaletteWad, PatchReaderColoursOffsetsAndTallColumns) {
  // Column 0: top deltas 0, 100, 50: the third post lies at row 150.
  auto data = Picture(2, 160, -3, 7,
                      {{{0, {1}}, {100, {2, 3}}, {50, {4}}}, {{10, {255}}}});
  TPatchTextureManager patch;
  std::unique_ptr<TTexture> t(new TTexture());
  // A top delta that is not above the one before it counts from that one: 50 after 100 means row
  // 150. This is how posts get below row 254.
  ASSERT_TRUE(LoadBytes(patch, t.get(), data));
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
  EXPECT_EQ(t->GetLeftOffset(), -3);
  EXPECT_EQ(t->GetTopOffset(), 7);
  EXPECT_TRUE(t->HasOffsets());
  EXPECT_EQ(Pixel(*t, 0, 0), 0xFF000000u | Color(1));
  EXPECT_EQ(Pixel(*t, 0, 100), 0xFF000000u | Color(2));
  EXPECT_EQ(Pixel(*t, 0, 101), 0xFF000000u | Color(3));
  EXPECT_EQ(Pixel(*t, 0, 150), 0xFF000000u | Color(4));
  EXPECT_EQ(Pixel(*t, 0, 1), 0u);  // uncovered: transparent
  EXPECT_EQ(Pixel(*t, 1, 10), 0xFF000000u | Color(255));
  EXPECT_EQ(capture.take(), "");
}

TEST_F(PaletteWad, PatchReaderSizeLimitsAndDamage) {
  TPatchTextureManager patch;
  struct Case {
    int w, h;
    bool ok;
  };
  for (Case c : {Case{8192, 1, true}, Case{8193, 1, false}, Case{1, 8192, true}, Case{1, 8193, false},
                 Case{-1, 1, false}, Case{0, 5, false}}) {
    auto data = Header(c.w, c.h);
    // A table of zero offsets makes the columns start at byte 0, inside the data, so the size
    // alone decides the result. The max keeps a width of -1 from becoming a huge length.
    data.resize(data.size() + size_t(std::max(c.w, 0)) * 4, 0);
    std::unique_ptr<TTexture> t(new TTexture());
    EXPECT_EQ(LoadBytes(patch, t.get(), data), c.ok) << c.w << "x" << c.h;
    std::string out = capture.take();
    // A width of 0 fails too but lies inside the range, so it is refused without a warning.
    if (c.w > 8192 || c.h > 8192 || c.w < 0)
      EXPECT_EQ(out, "I_Warning: TPatchTextureManager(): image has a damaged header or a size outside 0..8192\r\n");
    else
      EXPECT_EQ(out, "");
  }
  // Columns pointing outside the data, posts running past its end, posts
  // below the picture: nothing outside the image is written.
  Bytes b;
  // The header and table take 20 bytes. Column 0 starts at 33, on the closing 255, and stays
  // empty. Column 2 starts at 26, in the middle of column 1's pixels, and reads them as a post at
  // row 4, just below the picture.
  b.i16(3).i16(4).i16(0).i16(0).u32(33).u32(20).u32(26);
  b.u8(2).u8(9).u8(0).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9).u8(0).u8(255);  // column 1 at 20
  b.u8(0).u8(200).u8(0).u8(7);  // column 2: runs past the end
  std::unique_ptr<TTexture> t(new TTexture());
  ASSERT_TRUE(LoadBytes(patch, t.get(), b.data));
  // Column 1 has a post of 9 pixels at row 2. Rows 2 and 3 take the values 1 and 2, and the other
  // seven are cut off.
  EXPECT_EQ(Pixel(*t, 1, 3), 0xFF000000u | Color(2));
  EXPECT_EQ(Pixel(*t, 0, 0), 0u);
}

// The column table must fit the data and every column start inside it,
// before any picture is made.
TEST_F(PaletteWad, PatchesWhoseColumnsDoNotFitAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool ok;
  };
  Bytes huge;  // the 11-byte file: 6659x6682 and no column table
  huge.i16(6659).i16(6682).i16(0).i16(0).u8(0).u8(0).u8(255);
  Bytes outside;
  // The data is 17 bytes long, so offset 17 is one past the last byte, while 16 is the closing
  // 255. In the next picture both columns share that byte, which is allowed.
  outside.i16(2).i16(2).i16(0).i16(0).u32(16).u32(17).u8(255);
  Bytes inside;
  inside.i16(2).i16(2).i16(0).i16(0).u32(16).u32(16).u8(255);
  for (const Case& c : {Case{"no column table", huge.data, false}, Case{"column outside", outside.data, false},
                        Case{"columns inside", inside.data, true}}) {
    TPatchTextureManager patch;
    patch.SetSourceName("PATCH1");
    std::unique_ptr<TTexture> t(new TTexture());
    testsupport::LargestAllocation largest;
    EXPECT_EQ(LoadBytes(patch, t.get(), c.data), c.ok) << c.what;
    const std::string out = capture.take();
    if (!c.ok) {
      // At four bytes a pixel, 6659 x 6682 would take about 178 million bytes. Staying below 1 MiB
      // shows that the check comes before the picture is sized.
      EXPECT_LT(largest.bytes(), size_t(1) << 20) << c.what;
      EXPECT_EQ(t->GetImage(), nullptr) << c.what;
      EXPECT_EQ(out, "I_Warning: TPatchTextureManager(): PATCH1 has a column table that does not fit the data\r\n")
          << c.what;
    }
  }
}

TEST(PatchCheckTest, RecognisesPatchLumps) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool ok;
  };
  using screentest::post;
  // This check is stricter than the reader, which cuts off a post that hangs below the picture.
  // Here three pixels from row 2 of a picture 4 high are reason enough to say no.
  std::vector<Case> cases = {
      {"plain", Picture(2, 4, 0, 0, {{{0, {1, 2}}}, {{1, {3}}, {3, {4}}}}), true},
      {"height 1, one post a column", Picture(2, 1, 0, 0, {{{0, {1}}}, {{0, {2}}}}), false},
      {"post below the picture", Picture(1, 4, 0, 0, {{{2, {1, 2, 3}}}}), false},
      {"empty columns", Picture(3, 2, 0, 0, {{}, {}, {}}), true},
      {"too wide", Header(8193, 2), false},
      {"short", {1, 0, 1, 0}, false},
  };
  auto outside = Picture(1, 4, 0, 0, {{{0, {1}}}});
  outside[8] = 200;  // column offset outside the data
  cases.push_back({"column outside", outside, false});
  for (const Case& c : cases) {
    Bytes file;
    // Filler on both sides puts the lump at offset 5, so column offsets must count from the lump
    // and not from the start of the stream.
    file.fill(5, 0xEE).append(c.data).fill(3, 0xEE);
    TKMemoryStream s;
    s.Write(file.data.data(), int32_t(file.size()));
    // An arbitrary position that the check has to restore, whether it answers yes or no.
    s.Seek(2, sFromBeginning);
    EXPECT_EQ(T_CheckPatchData(&s, 5, int32_t(c.data.size())), c.ok) << c.what;
    EXPECT_EQ(s.Position(), 2) << c.what;
  }
  TKMemoryStream s;
  EXPECT_FALSE(T_CheckPatchData(&s, 0, 100));  // cannot read that much
}

TEST_F(PaletteWad, DamagedPatchesStayInsideThePicture) {
  TPatchTextureManager patch;
  Bytes p;
  p.i16(2).i16(300).i16(1).i16(2).u32(16).u32(27);
  p.u8(0).u8(2).u8(0).u8(1).u8(2).u8(0).u8(254).u8(0).u8(0).u8(0).u8(255);
  p.u8(5).u8(1).u8(0).u8(9).u8(0).u8(3).u8(2).u8(0).u8(4).u8(5).u8(0).u8(255);
  // Tries each shorter length and three changes of each byte. The results are ignored, as some
  // damage still loads; what counts is that the reader returns without touching foreign memory.
  for (size_t n = 0; n < p.size(); n++) {
    std::unique_ptr<TTexture> a(new TTexture());
    LoadBytes(patch, a.get(), std::vector<uint8_t>(p.data.begin(), p.data.begin() + n));
    for (uint8_t x : {0xFF, 0x80, 0x01}) {
      std::vector<uint8_t> flip = p.data;
      flip[n] ^= x;
      std::unique_ptr<TTexture> b(new TTexture());
      LoadBytes(patch, b.get(), flip);
    }
  }
  std::unique_ptr<TTexture> t(new TTexture());
  // The same reader object loads the intact data last, so nothing from the damaged loads may
  // linger in it.
  ASSERT_TRUE(LoadBytes(patch, t.get(), p.data));
  EXPECT_EQ(Pixel(*t, 0, 1), 0xFF000000u | Color(2));
  EXPECT_EQ(Pixel(*t, 1, 5), 0xFF000000u | Color(9));
  EXPECT_EQ(Pixel(*t, 1, 8), 0xFF000000u | Color(4));  // 5 + 3: relative
  EXPECT_EQ(Pixel(*t, 1, 9), 0xFF000000u | Color(5));
}
