#include "renderer/drawers32/r_wallcache32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/m_defaults.h"
#include "game/d_net.h"
#include "renderer/drawers32/r_cache32.h"
#include "renderer/r_colortables.h"
#include "renderer/r_data.h"
#include "renderer/r_draw.h"
#include "renderer/r_sky.h"
#include "renderer/r_stages.h"
#include "renderer/walls32/r_wall32.h"
#include "resources/r_2dservices.h"
#include "resources/t_main.h"
#include "resources/v_palette.h"
#include "support/capture.h"
#include "support/drawers.h"
#include "support/images.h"
#include "support/pictures.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

auto& pictures = memorypictures;

// The colour of palette index i in the test's colour table.
uint32_t Color(uint32_t i) { return (i * 0x010305u + 0x000100u) & 0x00FFFFFFu; }

// Texel (c, r) of the patches: every column and row its own index.
uint8_t PatchTexel(int c, int r) { return uint8_t(2 + c * 37 + r); }

std::string Patch(int width, int height) {
  std::vector<std::vector<fixturepost_t>> cols(static_cast<size_t>(width));
  for (int c = 0; c < width; c++)
    for (int top = 0; top < height; top += 128) {
      std::string texels;
      for (int r = top; r < std::min(height, top + 128); r++) texels += char(PatchTexel(c, r));
      cols[size_t(c)].push_back({top, texels});
    }
  return PatchLump(width, height, cols);
}

// A picture whose pixel (x, y) is 0x00xxyy01 (x and y up to 255).
std::string Picture(int width, int height) {
  std::vector<uint32_t> px(size_t(width) * size_t(height));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) px[size_t(y * width + x)] = uint32_t((x & 255) << 16 | (y & 255) << 8 | 1);
  return TgaImage(width, height, px);
}
uint32_t PictureTexel(int x, int y) { return uint32_t((x & 255) << 16 | (y & 255) << 8 | 1); }

class WallCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    saved = {useexternaltextures, use32bittexturepaletteeffects, usegamma, usemultithread, gametic, skytexture};
    std::copy(palette32, palette32 + 256, savedpalette);
    for (uint32_t i = 0; i < 256; i++) palette32[i] = Color(i);
    useexternaltextures = false;
    use32bittexturepaletteeffects = false;
    usegamma = 0;
    usemultithread = false;
    gametic = 10;
    savedopener = T_TextureStreamOpener;
    T_Init();
    T_TextureStreamOpener = MemoryPictureOpener;
    pictures.clear();
    LumpList lumps = RendererLumpsWith(
        {{"PNAMES", PnamesLump({"WALL1", "STRP", "TALLP", "LOWP", "HIP", "SKYP"})},
         {"TEXTURE1", TextureLump({{"STARTAN", 64, 128, {{0, 0, 0}}},
                                   {"STRIPES", 3, 128, {{0, 0, 1}}},
                                   {"TALL", 2, 256, {{0, 0, 2}}},
                                   {"LOW", 4, 64, {{0, 0, 3}}},
                                   {"HIRES", 64, 64, {{0, 0, 4}}},
                                   {"WIDE", 256, 64, {{0, 0, 4}}},
                                   {"SKYT", 4, 128, {{0, 0, 5}}}})},
         {"STRP", Patch(3, 128)}, {"TALLP", Patch(2, 256)}, {"LOWP", Patch(4, 64)}, {"HIP", Patch(64, 64)},
         {"SKYP", Patch(4, 128)}});
    // The patches go between the patch markers.
    LumpList ordered;
    for (const auto& l : lumps)
      if (l.first != "STRP" && l.first != "TALLP" && l.first != "LOWP" && l.first != "HIP" && l.first != "SKYP") {
        ordered.push_back(l);
        if (l.first == "P_START")
          for (const auto& p : lumps)
            if (p.first == "STRP" || p.first == "TALLP" || p.first == "LOWP" || p.first == "HIP" || p.first == "SKYP")
              ordered.push_back(p);
      }
    env.Start(ordered);
    R_InitTextures();
    R_InitCachedWallColumns32();
    columncachelookups = columncachemisses = 0;
    dc_subcolumn = dc_subcolumnraw = 0;
    cap.take();
  }
  void TearDown() override {
    R_WaitWallsRenderThreads32();
    R_ClearWallsCache32();
    R_ShutDownCachedWallColumns32();
    R_FreeTextures();
    T_ShutDown();
    T_TextureStreamOpener = savedopener;
    std::copy(savedpalette, savedpalette + 256, palette32);
    useexternaltextures = saved.external;
    use32bittexturepaletteeffects = saved.effects;
    usegamma = saved.gamma;
    usemultithread = saved.mt;
    gametic = saved.tic;
    skytexture = saved.sky;
    columncachelookups = columncachemisses = 0;
  }
  int32_t Tex(const char* name) { return R_TextureNumForName(name); }
  const uint32_t* Cache(int32_t t, int32_t c, int32_t frac = 0) {
    dc_subcolumn = dc_subcolumnraw = frac;
    R_CacheWallColumn32(t, c);
    return dc_source32;
  }
  struct {
    bool external, effects;
    int32_t gamma;
    bool mt;
    int32_t tic, sky;
  } saved{};
  uint32_t savedpalette[256];
  texturestreamopener_t savedopener = nullptr;
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
};

// Columns of the 8-bit textures: rows through the colour table, as many as
// the texture draws (at least 128, a low texture repeating), and the extra
// texel (texel 0; texel 127 for the sky).
TEST_F(WallCacheTest, IndexedColumnsHoldTheTexturesRowsAndTheExtraTexel) {
  const struct {
    const char* name;
    int32_t column, rows, patchcolumn, patchheight;
    bool sky;
  } cases[] = {
      {"STRIPES", 1, 128, 1, 128, false}, {"STRIPES", -1, 128, 2, 128, false}, {"STRIPES", 4, 128, 1, 128, false},
      {"TALL", 1, 256, 1, 256, false},    {"LOW", 3, 128, 3, 64, false},       {"SKYT", 2, 128, 2, 128, true},
  };
  for (const auto& c : cases) {
    skytexture = c.sky ? Tex(c.name) : -1;
    const uint32_t* t = Cache(Tex(c.name), c.column);
    EXPECT_EQ(dc_texheight, c.rows) << c.name;
    EXPECT_EQ(dc_heightfactor, 0) << c.name;
    for (int32_t r = 0; r < c.rows; r++)
      ASSERT_EQ(t[r], Color(PatchTexel(c.patchcolumn, r % c.patchheight))) << c.name << " " << c.column << " row " << r;
    EXPECT_EQ(t[c.rows], t[c.sky ? 127 : 0]) << c.name;
  }
  EXPECT_EQ(columncachelookups, 6);
  EXPECT_EQ(columncachemisses, 6);
  // Asked again: all hits.
  Cache(Tex("TALL"), 1);
  EXPECT_EQ(columncachemisses, 6);
}

// A filter fraction blends each texel with the next column's (the last
// column's neighbour is column 0) through the eighths' blend table.
TEST_F(WallCacheTest, AFilterFractionBlendsWithTheNextColumn) {
  const int32_t t = Tex("STRIPES");
  for (const int32_t col : {0, 2}) {
    const uint32_t* c = Cache(t, col, 3);
    for (int32_t r = 0; r < 128; r++)
      ASSERT_EQ(c[r], blendtable32[3][PatchTexel(col, r)][PatchTexel((col + 1) % 3, r)]) << col << " row " << r;
  }
}

// Seventeen columns whose keys share a bucket: the first sixteen fill it,
// every further one takes slot 15 again, and the first fifteen stay. Column
// 16 * 8192 has the same bucket and digest as column 0 and still its own
// texels.
TEST_F(WallCacheTest, AFullBucketReplacesItsLastSlotAndKeysCompareInFull) {
  const int32_t t = Tex("STRIPES");
  const int32_t bucket = R_WallColumnHash32(t, 0, 0);
  for (int32_t j = 0; j < 17; j++) {
    ASSERT_EQ(R_WallColumnHash32(t, j * 8192, 0), bucket);
    Cache(t, j * 8192);
  }
  EXPECT_EQ(R_WallColumnKey32(t, 16 * 8192, 0), R_WallColumnKey32(t, 0, 0));
  EXPECT_EQ(columncachemisses, 17);
  for (int32_t s = 0; s < 16; s++) ASSERT_NE(wallcolumnbuckets[bucket][s], nullptr);
  EXPECT_EQ(wallcolumnbuckets[bucket][15]->column, 16 * 8192);
  EXPECT_EQ(Cache(t, 16 * 8192)[0], Color(PatchTexel(2, 0)));
  EXPECT_EQ(Cache(t, 0)[0], Color(PatchTexel(0, 0)));
  EXPECT_EQ(columncachemisses, 17);
  for (int32_t j = 1; j < 15; j++) Cache(t, j * 8192);
  EXPECT_EQ(columncachemisses, 17);
  Cache(t, 15 * 8192);  // slot 15 holds column 16 * 8192 now
  EXPECT_EQ(columncachemisses, 18);
}

// A slot rebuilt for a longer column takes new room, the columns around it
// keep their texels, and a shorter column rebuilt there keeps the room.
TEST_F(WallCacheTest, ARebuiltSlotTakesNewRoomOnlyForALongerColumn) {
  const int32_t low = Tex("LOW"), tall = Tex("TALL");
  const int32_t bucket = R_WallColumnHash32(low, 0, 0);
  for (int32_t j = 0; j < 16; j++) Cache(low, j * 8192);
  int32_t c = 0;
  while (R_WallColumnHash32(tall, c, 0) != bucket) c++;
  const uint32_t* neighbour = wallcolumnbuckets[bucket][14]->texels;
  const uint32_t* room = wallcolumnbuckets[bucket][15]->texels;
  const uint32_t* t = Cache(tall, c);
  EXPECT_NE(t, room);
  EXPECT_EQ(wallcolumnbuckets[bucket][15]->column, c);
  for (int32_t r = 0; r < 256; r++) ASSERT_EQ(t[r], Color(PatchTexel(c % 2, r))) << r;
  const uint32_t* l = Cache(low, 14 * 8192);
  EXPECT_EQ(l, neighbour);
  for (int32_t r = 0; r < 64; r++) ASSERT_EQ(l[r], Color(PatchTexel(0, r))) << r;
  const uint32_t* again = Cache(low, 16 * 8192);
  EXPECT_EQ(again, t);
  for (int32_t r = 0; r < 64; r++) ASSERT_EQ(again[r], Color(PatchTexel(0, r))) << r;
  EXPECT_EQ(again[64], again[0]);
}

// A reset makes every entry stale: the next lookups rebuild, in the same
// slots and buffers.
TEST_F(WallCacheTest, AResetRebuildsInTheSameBuffers) {
  const int32_t t = Tex("STRIPES");
  const uint32_t* before = Cache(t, 1);
  palette32[PatchTexel(1, 0)] = 0x00ABCDEF;
  R_ResetCachedWallColumns32();
  const uint32_t* after = Cache(t, 1);
  EXPECT_EQ(after, before);
  EXPECT_EQ(after[0], 0x00ABCDEFu);
  EXPECT_EQ(columncachemisses, 2);
}

// External pictures: the factor k from the picture's height over the
// texture's, lowered while the texture's size times 2^k passes 1024.
TEST_F(WallCacheTest, ExternalPicturesChooseTheirHeightFactor) {
  const struct {
    const char* texture;
    int32_t pw, ph, k, rows;
  } cases[] = {
      {"HIRES", 256, 256, 2, 512},  // ratio 4
      {"HIRES", 32, 32, 0, 128},    // ratio 0: the texture's own size
      {"HIRES", 64, 448, 3, 1024},  // ratio 7
      {"WIDE", 256, 512, 2, 512},   // ratio 8, but 256 << 3 passes 1024
  };
  useexternaltextures = true;
  for (const auto& c : cases) {
    pictures = {{std::string(c.texture) + ".TGA", Picture(c.pw, c.ph)}};
    Cache(Tex(c.texture), 0);
    EXPECT_EQ(dc_heightfactor, c.k) << c.texture << " " << c.pw << "x" << c.ph;
    EXPECT_EQ(dc_texheight, 128) << c.texture;
    EXPECT_EQ(R_WallTextureHeightFactor32(Tex(c.texture)), c.k);
    const TTexture* pic = reinterpret_cast<const TTexture*>(textures[size_t(Tex(c.texture))]->external);
    EXPECT_EQ(pic->GetWidth(), textures[size_t(Tex(c.texture))]->width << c.k);
    R_ClearCachedWallColumns32();
    T_ShutDown();
    T_Init();
  }
}

// The hi-res sub-column and blend weight of the column fraction; column -1
// is the picture's last; the 8-bit way's entries are not used.
TEST_F(WallCacheTest, ExternalColumnsTakeTheirSubColumnAndBlend) {
  useexternaltextures = true;
  pictures = {{"HIRES.TGA", Picture(128, 128)}};  // k = 1
  const int32_t t = Tex("HIRES");
  const uint32_t* c = Cache(t, 3, 5);  // sub-column 1, weight 1
  for (int32_t r = 0; r < 256; r++)
    ASSERT_EQ(c[r] & 0xFFFFFF, R_ColorInterpolate32(PictureTexel(7, r % 128), PictureTexel(8, r % 128), 8192))
        << r;
  EXPECT_EQ(c[256], c[0]);
  const uint32_t* last = Cache(t, -1, 7);  // sub-column 1, weight 3: wraps to column 0
  EXPECT_EQ(last[5] & 0xFFFFFF, R_ColorInterpolate32(PictureTexel(127, 5), PictureTexel(0, 5), 3 * 8192));
  const uint32_t* plain = Cache(t, 2, 0);
  EXPECT_EQ(plain[9] & 0xFFFFFF, PictureTexel(4, 9));
  EXPECT_EQ(columncachemisses, 3);
  // Off: the external way counts nothing, the 8-bit way builds.
  useexternaltextures = false;
  Cache(t, 2, 0);
  EXPECT_EQ(dc_heightfactor, 0);
  EXPECT_EQ(columncachemisses, 3);  // the same key: the entry is a hit
  Cache(Tex("STRIPES"), 0);
  EXPECT_EQ(columncachemisses, 4);
}

// The sky's extra texel repeats its last row, from a picture too.
TEST_F(WallCacheTest, TheSkysExtraTexelRepeatsItsLastRow) {
  useexternaltextures = true;
  pictures = {{"SKYT.TGA", Picture(4, 128)}};
  skytexture = Tex("SKYT");
  const uint32_t* c = Cache(skytexture, 1);
  EXPECT_EQ(c[128], c[127]);
  // Mirrored left to right.
  EXPECT_EQ(c[0] & 0xFFFFFF, PictureTexel(2, 0));
}

// A texture number that names no texture gets a blank column; a texture of
// no height with a picture draws from its 8-bit columns.
TEST_F(WallCacheTest, BadTextureNumbersAndSizesAreHarmless) {
  for (const int32_t t : {-1, numtextures, 1 << 20}) {
    const uint32_t* c = Cache(t, 5);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(c[1024], 0u);
    EXPECT_EQ(dc_texheight, 128);
  }
  useexternaltextures = true;
  const int32_t t = Tex("LOW");
  textures[size_t(t)]->height = 0;
  pictures = {{"LOW.TGA", Picture(8, 8)}};
  EXPECT_EQ(Cache(t, 0)[0], Color(PatchTexel(0, 0)));
}

// Rebuilding an entry made current in this tic first draws what may still
// read it: with threads the whole queue, without them the open batches.
// An entry of an earlier tic is rebuilt at once.
TEST_F(WallCacheTest, RebuildingACurrentEntryDrawsTheBatchesThatReadIt) {
  DrawerFrame frame(8, 16);
  const int32_t savedheight = soft_screenheight;
  soft_screenheight = 16;
  const int32_t t = Tex("STRIPES");
  for (const bool threaded : {false, true}) {
    for (const bool sametic : {true, false}) {
      usemultithread = threaded;
      R_ClearWallsCache32();
      R_ResetCachedWallColumns32();
      for (int32_t j = 0; j < 16; j++) Cache(t, j * 8192);
      // Slot 15 (column 15 * 8192, texel column 0) goes into an open batch.
      Cache(t, 15 * 8192);
      dc_x = 2;
      dc_yl = 0;
      dc_yh = 3;
      dc_iscale = FRACUNIT;
      dc_texturemid = centery * FRACUNIT;  // row y shows texel y
      dc_light32 = -1;
      dc_fog = false;
      R_StoreWallColumn32(wallcolumnslots32[0]);
      frame.Clear();
      if (!sametic) gametic++;
      Cache(t, 16 * 8192);  // replaces slot 15
      const bool drawn = frame.p32(2, 0) != SENTINEL32;
      EXPECT_EQ(drawn, sametic) << threaded;
      if (drawn) {
        EXPECT_EQ(frame.p32(2, 1), R_LightColor32(Color(PatchTexel(0, 1)), -1, false)) << threaded;
        EXPECT_EQ(R_NumWallBatches32(), 6);
        EXPECT_EQ(wallcolumnslots32[0]->count, 0);
      }
      R_WaitWallsRenderThreads32();
    }
  }
  soft_screenheight = savedheight;
}

}  // namespace
