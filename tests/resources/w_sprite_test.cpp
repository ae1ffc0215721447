/*
 * Checks how sprite lumps become column-and-post patches and how the results are cached. Small
 * helpers build PNG and BMP pictures from known colours, so a test can predict the palette index
 * each pixel should get, and Posts reads the converted columns back. The fixture saves one WAD
 * with a raw patch, picture files and damaged data, loads it, and only then sets up the sprite
 * cache. Tests fetch sprites by name and compare posts, pixels, pointers and printed output. The
 * lump directory, the palette and the memory zone are global, so each test has to leave them reset
 * for the next.
 */
#include "resources/w_sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "resources/t_main.h"
#include "resources/t_material.h"
#include "resources/v_palette.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "screens_fixture.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/images.h"
#include "support/packs.h"
#include "support/tempdir.h"
#include "t_testutil.h"

using screentest::Picture;
using screentest::TestPalette;
using namespace testsupport;

namespace {

// Red is k, green 255 - k and blue 7k modulo 256, so k = 40 gives 40, 215, 24. Red alone keeps the
// colours distinct for k from 0 to 255.
uint32_t Color(int k) { return uint32_t(k) << 16 | uint32_t(255 - k) << 8 | uint32_t((k * 7) & 255); }

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A w x h PNG whose pixel (x, y) is the palette colour f(x, y), fully
// transparent where f gives -1 and opaque black where it gives -2.
template <class F>
std::string SpritePng(int w, int h, F f, int grabx = 0, int graby = 0, bool grab = false) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.colortype = 6;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int k = f(x, y);
      uint32_t c = k < 0 ? 0 : Color(k);
      s.pixels.insert(s.pixels.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(k == -1 ? 0 : 255)});
    }
  s.hasgrab = grab;
  s.grabx = grabx;
  s.graby = graby;
  return Text(EncodePng(s));
}

std::string SpriteBmp() {
  // The two headers take 14 + 40 = 54 bytes, which is the stored pixel offset; one padded row of
  // 12 bytes brings the file size to 66.
  Bytes b;
  // 3 x 1, 24 bits: palette colour 5, black, palette colour 6.
  b.str("BM").u32(66).u32(0).u32(54).u32(40).i32(3).i32(1).u16(1).u16(24).u32(0).fill(20);
  // A 24-bit bitmap stores blue, green, red, so the lowest byte of the colour goes first.
  for (uint32_t c : {Color(5), 0u, Color(6)}) b.u8(uint8_t(c)).u8(uint8_t(c >> 8)).u8(uint8_t(c >> 16));
  // Rows are padded to a multiple of four bytes: 3 pixels take 9 bytes, plus 3.
  b.fill(3);
  return b.text();
}

// The posts of a column: (top delta, length) as stored.
std::vector<std::pair<int, int>> Posts(const patch_t* p, int column) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(p);
  const uint8_t* q = base + p->columnofs[column];
  std::vector<std::pair<int, int>> out;
  while (*q != 255) {
    out.push_back({q[0], q[1]});
    // A post is top delta, length, a pad byte, the pixels and a closing pad byte, hence length +
    // 4. A top delta of 255 ends the column.
    q += q[1] + 4;
  }
  return out;
}

// Loads a WAD with one lump for each kind of sprite data the tests need. The list owns the file
// streams that the lump directory reads from, so it has to outlive the directory.
class SpriteCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    auto pal = TestPalette();
    WadBuilder w;
    w.lump("PLAYPAL", std::string(pal.begin(), pal.end()));
    w.marker("S_START");
    plain = Text(Picture(2, 2, 1, 2, {{{0, {1, 2}}}, {{1, {3}}}}));
    w.lump("PLAINA0", plain);
    w.lump("TALLA0", SpritePng(2, 300, [](int x, int y) { return x == 0 && y == 260 ? 9 : -1; }));
    w.lump("OPAQA0", SpritePng(1, 200, [](int, int y) { return y % 250; }, -5, 20, true));
    w.lump("DOTSA0", SpritePng(3, 3, [](int x, int y) { return (x + y) % 2 ? -1 : 40 + x; }));
    w.lump("BMPAA0", SpriteBmp());
    w.lump("BLAKA0", SpritePng(1, 1, [](int, int) { return -2; }));
    // A correct 8-byte PNG signature followed by junk: it is recognised as a PNG but fails to
    // decode.
    w.lump("BADPA0", std::string("\x89PNG\r\n\x1a\nbroken", 14));
    w.lump("TINYA0", "ab");
    w.marker("S_END");
    list.Add(w.save(dir, "sprites.wad"));
    playpallump = -2;
    V_ShutDownPaletteRGB();
    ASSERT_GT(W_InitMultipleFiles(&list), 0);
    T_Init();
    // This comes after the WAD is loaded because the cache is sized here, and it may be sized just
    // once until it is shut down.
    W_InitSpriteLumpCache();
    // Drops the start-up messages so that tests can compare exactly what their own calls print.
    capture.take();
  }
  void TearDown() override {
    W_ShutDownSpriteLumpCache();
    T_ShutDown();
    V_ShutDownPaletteRGB();
    playpallump = -2;
    W_ShutDown();
    PAK_ShutDown();
    // The streams go last, after W_ShutDown has let go of the directory that reads from them.
    for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  }
  patch_t* Sprite(const char* name) { return W_CacheSpriteNum(W_GetNumForName(name), ZT_CACHE); }
  TempDir dir;
  TKStringList list;
  PrintCapture capture;
  std::string plain;
};

}  // namespace

TEST_F(SpriteCacheTest, PatchLumpsPassThrough) {
  const int32_t lump = W_GetNumForName("PLAINA0");
  for (int i = 0; i < 3; i++) {
    patch_t* p = W_CacheSpriteNum(lump, ZT_CACHE);
    // A lump already in patch format is not copied: the sprite call returns the same block as the
    // plain lump cache, on repeated calls too.
    EXPECT_EQ(p, W_CacheLumpNum(lump, ZT_CACHE));
    EXPECT_EQ(std::memcmp(p, plain.data(), plain.size()), 0);
  }
  patch_t* tiny = Sprite("TINYA0");
  EXPECT_EQ(std::memcmp(tiny, "ab", 2), 0);
  EXPECT_EQ(capture.take(), "");
}

TEST_F(SpriteCacheTest, TallPicturesUseRelativePosts) {
  patch_t* p = Sprite("TALLA0");
  ASSERT_EQ(p->width, 2);
  ASSERT_EQ(p->height, 300);
  // Row 260 does not fit in a one-byte top delta, so an empty post at 254 comes first and the next
  // delta counts from there: 254 + 6 = 260.
  EXPECT_EQ(Posts(p, 0), (std::vector<std::pair<int, int>>{{254, 0}, {6, 1}}));
  EXPECT_TRUE(Posts(p, 1).empty());
  // Read back through the patch reader: the pixel is at row 260.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(p);
  std::vector<std::pair<int, int>> rows;
  // Column 1 is the last one and holds just its end byte, so its offset plus 2 covers the data the
  // walk needs.
  const size_t size = size_t(p->columnofs[1]) + 2;
  T_WalkPatchPosts(bytes, size, [&](int32_t c, int32_t row, const uint8_t* px, int32_t n) {
    // Empty filler posts are skipped. Column and row are packed into one number, so a pixel in the
    // wrong column would show as 1260 instead of 260.
    if (n) rows.push_back({c * 1000 + row, px[0]});
  });
  EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{260, 9}}));
}

TEST_F(SpriteCacheTest, LongRunsSplitAt128AndOffsetsCome) {
  patch_t* p = Sprite("OPAQA0");
  EXPECT_EQ(p->leftoffset, -5);
  EXPECT_EQ(p->topoffset, 20);
  // The 200 opaque rows split into 128 + 72. The second delta is the absolute row 128, as the
  // picture is below the height where relative deltas are needed.
  EXPECT_EQ(Posts(p, 0), (std::vector<std::pair<int, int>>{{0, 128}, {128, 72}}));
  const uint8_t* q = reinterpret_cast<const uint8_t*>(p) + p->columnofs[0];
  EXPECT_EQ(q[3], 0);    // row 0: index 0
  EXPECT_EQ(q[3 + 127], 127);
  // Steps over the first post: 128 pixels and its 4 extra bytes.
  q += 128 + 4;
  EXPECT_EQ(q[3], 128);  // the second post starts at row 128
  EXPECT_EQ(q[3 + 71], 199);
}

TEST_F(SpriteCacheTest, TransparentAndBlackPixels) {
  patch_t* p = Sprite("DOTSA0");
  // Column 0: rows 0 and 2 (index 40), row 1 transparent.
  EXPECT_EQ(Posts(p, 0), (std::vector<std::pair<int, int>>{{0, 1}, {2, 1}}));
  EXPECT_EQ(Posts(p, 1), (std::vector<std::pair<int, int>>{{1, 1}}));
  const uint8_t* q = reinterpret_cast<const uint8_t*>(p) + p->columnofs[1];
  EXPECT_EQ(q[3], 41);
  // A bitmap's black pixel is transparent.
  patch_t* b = Sprite("BMPAA0");
  EXPECT_EQ(b->width, 3);
  EXPECT_EQ(b->leftoffset, 1);  // a bitmap has no offsets: width / 2 and the height
  EXPECT_EQ(b->topoffset, 1);
  EXPECT_TRUE(Posts(b, 1).empty());
  q = reinterpret_cast<const uint8_t*>(b) + b->columnofs[2];
  EXPECT_EQ(q[3], 6);
  // An opaque black pixel of a PNG keeps its near-black colour and shows.
  patch_t* k = Sprite("BLAKA0");
  EXPECT_EQ(Posts(k, 0), (std::vector<std::pair<int, int>>{{0, 1}}));
  q = reinterpret_cast<const uint8_t*>(k) + k->columnofs[0];
  EXPECT_EQ(q[3], V_FindNearestColor(palettergb, 0x00010100, 0, 255));
}

TEST_F(SpriteCacheTest, PurgedPicturesDecodeAgain) {
  patch_t* first = Sprite("DOTSA0");
  // The block is about to be freed, so its bytes are copied out first. Header, three column
  // offsets and posts come to 48 bytes, so 40 stays inside the patch.
  std::vector<uint8_t> copy(reinterpret_cast<uint8_t*>(first), reinterpret_cast<uint8_t*>(first) + 40);
  EXPECT_EQ(Sprite("DOTSA0"), first);  // served from the cache
  Z_FreeTags(ZT_PURGELEVEL, ZT_CACHE);
  patch_t* again = Sprite("DOTSA0");
  EXPECT_EQ(std::memcmp(again, copy.data(), copy.size()), 0);
}

TEST_F(SpriteCacheTest, UndecodableSpritesGetAPlaceholderAndOneWarning) {
  patch_t* p = Sprite("BADPA0");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 1);
  EXPECT_EQ(p->height, 1);
  EXPECT_TRUE(Posts(p, 0).empty());
  std::string out = capture.take();
  EXPECT_NE(out.find("I_Warning: W_CacheSpriteNum(): Can not decode sprite lump BADPA0\r\n"), std::string::npos)
      << out;
  // The placeholder is cached like any other sprite, so the same pointer comes back.
  EXPECT_EQ(Sprite("BADPA0"), p);
  Z_FreeTags(ZT_PURGELEVEL, ZT_CACHE);
  patch_t* again = Sprite("BADPA0");
  EXPECT_EQ(again->width, 1);
  out = capture.take();
  // Decoding again after the purge must stay silent: the warning is given once per lump, not once
  // per attempt.
  EXPECT_EQ(out.find("W_CacheSpriteNum()"), std::string::npos) << out;
}

TEST_F(SpriteCacheTest, LumpsAddedLaterAndSizingTwice) {
  WadBuilder w;
  w.lump("LATEA0", SpritePng(1, 1, [](int, int) { return 77; }));
  W_RuntimeLoad(w.save(dir, "late.wad"), false);
  // This lump's number lies past the directory size the cache was set up with, so the cache has to
  // cope with numbers beyond its first size.
  const int32_t lump = W_CheckNumForName("LATEA0");
  ASSERT_GE(lump, 0);
  patch_t* p = W_CacheSpriteNum(lump, ZT_CACHE);
  ASSERT_EQ(p->width, 1);
  const uint8_t* q = reinterpret_cast<const uint8_t*>(p) + p->columnofs[0];
  EXPECT_EQ(q[3], 77);
  FatalErrorsThrow thrower;
  try {
    W_InitSpriteLumpCache();
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "TSpriteLumpCache.NotifySize(): Internal Error - Can not notify sprite cache size twice!");
  }
}

TEST_F(SpriteCacheTest, ShutDownAfterTheZoneWent) {
  ASSERT_NE(Sprite("DOTSA0"), nullptr);
  W_ShutDown();
  Z_ShutDown();  // frees every block without touching owners
  W_ShutDownSpriteLumpCache();  // must not free them again
  // Cleared so that V_ShutDownPaletteRGB in TearDown does not work on a block the zone has already
  // freed.
  palettergb = nullptr;  // went with the zone too
}
