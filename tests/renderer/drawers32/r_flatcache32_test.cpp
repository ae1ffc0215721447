#include "renderer/drawers32/r_flatcache32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_memory.h"
#include "Base/d_pelkor_streams.h"
#include "Base/m_defaults.h"
#include "renderer/drawers32/r_cache32.h"
#include "renderer/drawers32/r_flatqueue32.h"
#include "renderer/r_colormap.h"
#include "renderer/r_customcolormaps.h"
#include "renderer/r_data.h"
#include "renderer/r_detail.h"
#include "renderer/r_stages.h"
#include "renderer/r_draw.h"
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

// Pictures served from memory by file name, and the names asked for.
auto& pictures = memorypictures;
auto& asked = memorypicturesasked;

// A flat lump whose byte k is (k * 7 + salt) & 255.
std::string FlatLump(size_t bytes, int salt = 0) {
  std::string s(bytes, '\0');
  for (size_t k = 0; k < bytes; k++) s[k] = char((k * 7 + size_t(salt)) & 255);
  return s;
}

// The upscalers' blends, channel by channel: (p + q) >> 1, and
// (q * w + p * (65535 - w)) >> 16.
uint32_t Avg(uint32_t p, uint32_t q) {
  uint32_t r = 0;
  for (int sh = 0; sh <= 16; sh += 8) r |= ((((p >> sh) & 255) + ((q >> sh) & 255)) >> 1) << sh;
  return r;
}
uint32_t Blend(uint32_t p, uint32_t q, uint32_t w) {
  uint32_t r = 0;
  for (int sh = 0; sh <= 16; sh += 8) r |= ((((q >> sh) & 255) * w + ((p >> sh) & 255) * (65535 - w)) >> 16) << sh;
  return r;
}

// The colour of palette index i in the test's colour table.
uint32_t Color(uint32_t i) { return (i * 0x010305u) & 0x00FFFFFFu; }

class FlatCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    saved = {detaillevel, extremeflatfiltering, useexternaltextures, use32bittexturepaletteeffects, usegamma,
             usemultithread};
    savedcap = flatcachemaxbytes32;
    savedtint = palettetint32;
    std::copy(palette32, palette32 + 256, savedpalette);
    for (uint32_t i = 0; i < 256; i++) palette32[i] = Color(i) | 0xFF000000u;
    detaillevel = 3;
    extremeflatfiltering = false;
    useexternaltextures = true;
    use32bittexturepaletteeffects = true;
    usegamma = 0;
    usemultithread = false;
    palettetint32 = 0;
    savedopener = T_TextureStreamOpener;
    T_Init();
    T_TextureStreamOpener = MemoryPictureOpener;
    pictures.clear();
    asked.clear();
    R_InitFlatGrowTables();
    R_InitCachedFlats32();
    flatcachelookups = flatcachemisses = 0;
  }
  void TearDown() override {
    R_ShutDownCachedFlats32();
    R_FreeFlats();
    T_ShutDown();
    T_TextureStreamOpener = savedopener;
    std::copy(savedpalette, savedpalette + 256, palette32);
    detaillevel = saved.detail;
    extremeflatfiltering = saved.extreme;
    useexternaltextures = saved.external;
    use32bittexturepaletteeffects = saved.effects;
    usegamma = saved.gamma;
    usemultithread = saved.mt;
    flatcachemaxbytes32 = savedcap;
    palettetint32 = savedtint;
    flatcachelookups = flatcachemisses = 0;
  }
  // The renderer's lumps with these flats between the flat markers.
  void Load(const LumpList& extra) {
    LumpList lumps;
    for (const auto& l : RendererLumps()) {
      if (l.first == "F_END")
        for (const auto& e : extra) lumps.push_back(e);
      lumps.push_back(l);
    }
    env.Start(lumps);
    R_InitFlats();
    cap.take();
  }
  int32_t Flat(const char* name) { return R_FlatNumForName(name); }
  // The span state's flat after a lookup.
  struct looked_t {
    const uint32_t* texels;
    int32_t scale, size;
  };
  looked_t Look(int32_t flat) {
    R_CacheFlat32(flat);
    return {ds_source32, ds_lumpsizecode, ds_size};
  }
  struct {
    int32_t detail;
    bool extreme, external, effects;
    int32_t gamma;
    bool mt;
  } saved{};
  int64_t savedcap = 0;
  uint32_t savedtint = 0;
  uint32_t savedpalette[256];
  texturestreamopener_t savedopener = nullptr;
  TempDir dir;
  LumpEnv env{dir};
  PrintCapture cap;
};

TEST_F(FlatCacheTest, LumpSizesFlatInfoAndUpscaling) {
  struct sizecase_t {
    const char* what;
    size_t bytes;
    int32_t flatinfo, detail;
    bool extreme;
    int32_t scale, size;
    bool upscaled;
  };
  const sizecase_t cases[] = {
      {"64 at level 3", 4096, 0, 3, false, 0, 0, false},
      {"64 at level 3, extreme", 4096, 0, 3, true, 1, 0, true},
      {"64 at level 4", 4096, 0, 4, false, 1, 0, true},
      {"64 at level 4, extreme", 4096, 0, 4, true, 2, 0, true},
      {"64 at level 5", 4096, 0, 5, false, 2, 0, true},
      {"64 at level 5, extreme", 4096, 0, 5, true, 3, 0, true},
      {"128 texels a 64-unit flat", 16384, 0, 5, true, 1, 0, false},
      {"256 texels a 64-unit flat", 65536, 0, 3, false, 2, 0, false},
      {"FLATINFO 256", 65536, 2, 5, true, 0, 2, false},
      {"a lump of no size", 5000, 0, 3, false, 0, 0, false},
  };
  for (const sizecase_t& c : cases) {
    Load({{"FLOORX", FlatLump(c.bytes, 3)}});
    const int32_t f = Flat("FLOORX");
    flats[size_t(f)]->sizecode = c.flatinfo;
    detaillevel = c.detail;
    extremeflatfiltering = c.extreme;
    const looked_t l = Look(f);
    EXPECT_EQ(l.scale, c.scale) << c.what;
    EXPECT_EQ(l.size, c.size) << c.what;
    if (!c.upscaled) {
      const size_t edge = size_t(64) << std::max(c.scale, c.size);
      const std::string lump = FlatLump(c.bytes, 3);
      for (size_t k = 0; k < edge * edge; k++)
        ASSERT_EQ(l.texels[k], k < lump.size() ? Color(uint8_t(lump[k])) : 0u) << c.what << " texel " << k;
    }
    R_ClearCachedFlats32();
  }
}

// A lump that ends early converts its whole 64-texel rows; the rest of the
// flat is black, also where FLATINFO promises more than the lump holds.
TEST_F(FlatCacheTest, ShortLumpsConvertWholeRowsOnly) {
  struct shortcase_t {
    size_t bytes;
    int32_t flatinfo;
    size_t converted, texels;
  };
  const shortcase_t cases[] = {{1000, 0, 960, 4096}, {63, 0, 0, 4096}, {4096, 1, 4096, 16384}, {5000, 2, 4992, 65536}};
  for (const shortcase_t& c : cases) {
    Load({{"SHORTX", FlatLump(c.bytes, 1)}});
    const int32_t f = Flat("SHORTX");
    flats[size_t(f)]->sizecode = c.flatinfo;
    // The buffer held other texels before.
    R_CacheFlat32(f);
    std::fill(const_cast<uint32_t*>(ds_source32), const_cast<uint32_t*>(ds_source32) + c.texels, 0x123456u);
    R_ResetCachedFlats32();
    const looked_t l = Look(f);
    EXPECT_EQ(l.size, c.flatinfo);
    const std::string lump = FlatLump(c.bytes, 1);
    for (size_t k = 0; k < c.texels; k++)
      ASSERT_EQ(l.texels[k], k < c.converted ? Color(uint8_t(lump[k])) : 0u) << c.bytes << " texel " << k;
    R_ClearCachedFlats32();
  }
}

TEST_F(FlatCacheTest, GrowTablesWrapAndUpscalersBlend) {
  EXPECT_EQ(flatgrowright[4095], 4032);
  EXPECT_EQ(flatgrowdown[4095], 63);
  EXPECT_EQ(flatgrowdownright[4095], 0);
  EXPECT_EQ(flatgrowright[0], 1);
  EXPECT_EQ(flatgrowdown[0], 64);
  EXPECT_EQ(flatgrowdownright[63], 64);
  // Texel 0 red, its right neighbour green, the one below blue, the one
  // below right white; everything else black.
  flatcacheentry_t e{};
  e.texels[0] = new uint32_t[4096]();
  e.texels[0][0] = 0xFF0000, e.texels[0][1] = 0x00FF00, e.texels[0][64] = 0x0000FF, e.texels[0][65] = 0xFFFFFF;
  for (int i = 1; i < 4; i++) e.texels[i] = new uint32_t[size_t(64 << i) * size_t(64 << i)]();
  flatcacheentry_t e4 = e, e8 = e;
  R_GrowFlatX2(&e);
  EXPECT_EQ(e.flatscale, 1);
  const uint32_t* d = e.texels[1];
  EXPECT_EQ(d[0], 0xFF0000u);
  EXPECT_EQ(d[1], 0x7F7F00u);
  EXPECT_EQ(d[128], 0x7F007Fu);
  EXPECT_EQ(d[129], Avg(0x7F007F, Avg(0x00FF00, 0xFFFFFF)));
  R_GrowFlatX2(&e);  // scaled already: nothing
  EXPECT_EQ(e.flatscale, 1);
  R_GrowFlatX4(&e4);
  EXPECT_EQ(e4.flatscale, 2);
  // Weights add up to 65535: a corner passes two blends and loses 2.
  EXPECT_EQ(e4.texels[2][0], 0xFD0000u);
  EXPECT_EQ(e4.texels[2][2], Blend(Blend(0xFF0000, 0x00FF00, 32768),
                                                  Blend(0x0000FF, 0xFFFFFF, 32768), 0));
  R_GrowFlatX8(&e8);
  EXPECT_EQ(e8.flatscale, 3);
  EXPECT_EQ(e8.texels[3][512 * 4 + 4], Blend(Blend(0xFF0000, 0x00FF00, 32768),
                                                            Blend(0x0000FF, 0xFFFFFF, 32768), 32768));
  for (int i = 0; i < 4; i++) delete[] e.texels[i];
}

// Every texel of the 4- and 8-fold upscales of a noisy flat, against the
// blend of the four neighbours written out.
TEST_F(FlatCacheTest, UpscalersMatchTheirBlendTexelByTexel) {
  std::vector<uint32_t> src(4096);
  for (size_t i = 0; i < src.size(); i++) src[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
  for (int32_t F : {4, 8}) {
    flatcacheentry_t e{};
    std::vector<uint32_t> b0 = src, big(size_t(64 * F) * size_t(64 * F));
    e.texels[0] = b0.data();
    e.texels[F == 4 ? 2 : 3] = big.data();
    F == 4 ? R_GrowFlatX4(&e) : R_GrowFlatX8(&e);
    const int32_t W = 64 * F;
    for (int32_t Y = 0; Y < W; Y++)
      for (int32_t X = 0; X < W; X++) {
        const int32_t i = (Y / F) * 64 + X / F;
        const uint32_t wx = uint32_t(X % F) * 65536u / uint32_t(F), wy = uint32_t(Y % F) * 65536u / uint32_t(F);
        const uint32_t a = src[size_t(i)], b = src[size_t(flatgrowright[i])], c = src[size_t(flatgrowdown[i])],
                       d = src[size_t(flatgrowdownright[i])];
        const uint32_t want = Blend(Blend(a, b, wx), Blend(c, d, wx), wy);
        ASSERT_EQ(big[size_t(Y * W + X)], want) << F << " at " << X << "," << Y;
      }
  }
}

TEST_F(FlatCacheTest, FlatsOfOneSlotRebuildEachOther) {
  Load({{"FLOORX", FlatLump(4096, 1)}, {"FLOORY", FlatLump(4096, 2)}});
  // Flat 2053 shares slot 5 with flat 5.
  while (numflats <= 2053) {
    flat_t* f = new flat_t(*flats[size_t(Flat("FLOORY"))]);
    f->translation = numflats;
    flats.push_back(f);
    numflats++;
  }
  flats[5]->lump = flats[size_t(Flat("FLOORX"))]->lump;
  flats[5]->translation = 5;
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Look(5).texels[0], Color(1));
    EXPECT_EQ(Look(2053).texels[0], Color(2));
  }
  EXPECT_EQ(flatcachelookups, 6);
  EXPECT_EQ(flatcachemisses, 6);
  // An animated flat rebuilds once per frame change.
  const int32_t x = Flat("FLOORX"), y = Flat("FLOORY");
  Look(x);
  Look(x);
  flats[size_t(x)]->translation = y;
  EXPECT_EQ(Look(x).texels[0], Color(2));
  Look(x);
  EXPECT_EQ(flatcachelookups, 10);
  EXPECT_EQ(flatcachemisses, 8);
}

TEST_F(FlatCacheTest, ResetKeepsMemoryClearFreesItAndLooksForPicturesAgain) {
  Load({{"FLOORX", FlatLump(4096, 1)}});
  const int32_t f = Flat("FLOORX");
  detaillevel = 5;
  const uint32_t* first = Look(f).texels;
  const int64_t bytes = flatcachebytes32;
  EXPECT_EQ(bytes, 4 * (4096 + 65536));
  EXPECT_EQ(asked.size(), 2 * T_TextureExtensions()->GetCount());
  R_ResetCachedFlats32();
  EXPECT_EQ(Look(f).texels, first);
  EXPECT_EQ(flatcachebytes32, bytes);
  EXPECT_EQ(flatcachemisses, 2);
  // Not found once: not looked for again until a clear.
  EXPECT_EQ(asked.size(), 2 * T_TextureExtensions()->GetCount());
  R_ClearCachedFlats32();
  EXPECT_EQ(flatcachebytes32, 0);
  EXPECT_EQ(flatcache32[f], nullptr);
  T_ClearMissCache();
  Look(f);
  EXPECT_EQ(asked.size(), 4 * T_TextureExtensions()->GetCount());
}

// The renderer's set-up, a screen size change (which clears the caches) and
// frames after it, then a second set-up: what the frames cached, buffers and
// external pictures, is freed, and the byte count is back at 0.
TEST_F(FlatCacheTest, ASecondSetUpFreesWhatTheFirstOneCached) {
  Load({{"FLOORX", FlatLump(4096, 1)}, {"FLOORY", FlatLump(16384, 2)}});
  const int32_t x = Flat("FLOORX"), y = Flat("FLOORY");
  std::vector<uint32_t> px(size_t(100 * 100), 0x123456u);
  pictures = {{"FLOORY.TGA", TgaImage(100, 100, px)}};
  R_Init32Cache();
  detaillevel = 5;
  Look(x);
  Look(y);
  R_Clear32Cache();
  EXPECT_EQ(flatcachebytes32, 0);
  const int32_t before = MemAllocatedBytes;
  T_ClearMissCache();
  Look(x);
  Look(y);
  ASSERT_GT(flatcachebytes32, 0);
  ASSERT_GT(flats[size_t(y)]->external, 1) << "the picture was found";
  R_Init32Cache();
  EXPECT_EQ(flatcachebytes32, 0);
  for (const flatcacheentry_t* e : flatcache32) EXPECT_EQ(e, nullptr);
  EXPECT_EQ(flats[size_t(y)]->external, 0);
  EXPECT_EQ(MemAllocatedBytes, before);
  // The cache fills again after it.
  const looked_t l = Look(x);
  EXPECT_EQ(l.scale, 2);
  EXPECT_EQ(flatcachebytes32, 4 * (4096 + 65536));
}

TEST_F(FlatCacheTest, ExternalPicturesAreResampledToTheirSquare) {
  struct picturecase_t {
    const char* file;
    int32_t width, height, flatinfo;
    int32_t scale, size, edge;
  };
  const picturecase_t cases[] = {
      {"FLOORX.TGA", 100, 80, 0, 1, 0, 128},     {"FLAT-FLOORX.TGA", 600, 600, 0, 3, 0, 512},
      {"FLOORX.TGA", 64, 64, 0, 0, 0, 64},       {"FLOORX.TGA", 40, 200, 0, 0, 0, 64},
      {"FLOORX.TGA", 300, 300, 2, 0, 2, 256},
  };
  for (const picturecase_t& c : cases) {
    Load({{"FLOORX", FlatLump(4096, 1)}});
    const int32_t f = Flat("FLOORX");
    flats[size_t(f)]->sizecode = c.flatinfo;
    // Column x of row y: red x, green y, blue 7.
    std::vector<uint32_t> px(size_t(c.width) * size_t(c.height));
    for (int32_t y = 0; y < c.height; y++)
      for (int32_t x = 0; x < c.width; x++) px[size_t(y * c.width + x)] = uint32_t((x & 255) << 16 | (y & 255) << 8 | 7);
    pictures = {{c.file, TgaImage(c.width, c.height, px)}};
    T_ClearMissCache();
    const looked_t l = Look(f);
    EXPECT_EQ(l.scale, c.scale) << c.file << " " << c.width;
    EXPECT_EQ(l.size, c.size) << c.file << " " << c.width;
    // Resampled by nearest pixel: texel (X, Y) is picture pixel
    // (X * width / edge, Y * height / edge).
    for (int32_t Y : {0, c.edge / 3, c.edge - 1})
      for (int32_t X : {0, c.edge / 2, c.edge - 1}) {
        const uint32_t t = l.texels[size_t(Y * c.edge + X)] & 0xFFFFFF;
        EXPECT_EQ(t & 255, 7u);
        EXPECT_NEAR(double((t >> 16) & 255), double((X * c.width / c.edge) & 255), 1.0) << X;
        EXPECT_NEAR(double((t >> 8) & 255), double((Y * c.height / c.edge) & 255), 1.0) << Y;
      }
    R_ClearCachedFlats32();
  }
}

// The palette-effect tint of a true-colour picture: per channel, saturating
// at 255, through the gamma row when gamma is on. A flat has no
// transparency: its black (zero) texels are tinted like the others.
TEST_F(FlatCacheTest, TintSaturatesAndReachesBlackTexels) {
  Load({{"FLOORX", FlatLump(4096, 1)}});
  const int32_t f = Flat("FLOORX");
  std::vector<uint32_t> px(64 * 64, 0x10F080);
  px[1] = 0;
  pictures = {{"FLOORX.TGA", TgaImage(64, 64, px)}};
  struct tintcase_t {
    uint32_t tint;
    bool effects;
    int32_t gamma;
  };
  const tintcase_t cases[] = {{0x302010, true, 0}, {0x302010, false, 0}, {0x302010, true, 2}, {0, true, 3}};
  for (const tintcase_t& c : cases) {
    palettetint32 = c.tint;
    use32bittexturepaletteeffects = c.effects;
    usegamma = c.gamma;
    R_ResetCachedFlats32();
    const looked_t l = Look(f);
    const uint8_t* g = V_GammaRow();
    const auto want = [&](uint32_t texel) {
      uint32_t out = 0;
      for (int sh = 0; sh <= 16; sh += 8) {
        uint32_t ch = (texel >> sh) & 255;
        if (c.effects) ch += (c.tint >> sh) & 255;
        if (c.gamma > 0)
          ch = ch > 255 ? 255 : g[ch];
        else
          ch = ch > 255 ? 255 : ch;
        out |= ch << sh;
      }
      return out;
    };
    EXPECT_EQ(l.texels[0] & 0xFFFFFF, want(0x10F080)) << c.tint << " " << c.gamma;
    EXPECT_EQ(l.texels[1] & 0xFFFFFF, want(0)) << c.tint << " " << c.gamma;
  }
  // A tinted frame really changes the black texel.
  palettetint32 = 0x302010;
  use32bittexturepaletteeffects = true;
  usegamma = 0;
  R_ResetCachedFlats32();
  EXPECT_EQ(Look(f).texels[1] & 0xFFFFFF, 0x302010u);
}

// With a custom colormap active a picture's texels go through the
// colormap's colour table (by 5 bits of each channel); with none active,
// or after the colormap is switched off, they are the picture's own.
TEST_F(FlatCacheTest, CustomColormapsRemapPictures) {
  Load({{"FLOORX", FlatLump(4096, 1)}});
  R_InitColormaps();
  R_InitCustomColormaps();
  const int32_t f = Flat("FLOORX");
  std::vector<uint32_t> px(64 * 64);
  for (size_t i = 0; i < px.size(); i++) px[i] = uint32_t(i * 0x2F1D07u) & 0xFFFFFFu;
  pictures = {{"FLOORX.TGA", TgaImage(64, 64, px)}};
  ASSERT_EQ(R_CustomColormapColorTable32(), nullptr);
  const int32_t water = R_CustomColormapForName("WATERMAP");
  ASSERT_GE(water, 0);
  const uint32_t* table = R_GetCustomColormap(water)->rgbtable;
  int32_t changed = 0;
  for (const int32_t cm : {-1, water, -1}) {
    R_SetActiveCustomColormap(cm);
    EXPECT_EQ(R_CustomColormapColorTable32(), cm < 0 ? nullptr : table);
    R_ResetCachedFlats32();
    const looked_t l = Look(f);
    for (size_t i = 0; i < px.size(); i++) {
      const uint32_t c = px[i];
      const uint32_t want = cm < 0 ? c : table[((c >> 19) & 31) * 1024 + ((c >> 11) & 31) * 32 + ((c >> 3) & 31)];
      ASSERT_EQ(l.texels[i] & 0xFFFFFF, want & 0xFFFFFF) << "colormap " << cm << " texel " << i;
      changed += cm >= 0 && want != c;
    }
  }
  // The remap is no identity on this picture.
  EXPECT_GT(changed, 1000);
  R_ShutDownCustomColormaps();
  R_FreeColormaps();
}

// Spans queued this frame are drawn, with the old texels, before their
// flat is rebuilt.
TEST_F(FlatCacheTest, ARebuildDrawsTheQueuedSpansFirst) {
  Load({{"FLOORX", FlatLump(4096, 1)}, {"FLOORY", FlatLump(4096, 2)}});
  DrawerFrame frame(4, 2);
  usemultithread = true;
  const int32_t x = Flat("FLOORX");
  R_CacheFlat32(x);
  const itemdrawfunc_t savedqueued = queuedspanfunc;
  queuedspanfunc = R_DrawQueuedSpan32;
  ds_y = 0, ds_x1 = 0, ds_x2 = 0, ds_xfrac = ds_yfrac = 0, ds_xstep = ds_ystep = 0, ds_light32 = -1;
  ds_ripple = nullptr;
  R_QueueSpan32();
  EXPECT_EQ(numflatspans32, 1);
  flats[size_t(x)]->translation = Flat("FLOORY");
  R_CacheFlat32(x);
  EXPECT_EQ(numflatspans32, 0);
  EXPECT_EQ(frame.p32(0, 0), R_LightColor32(Color(1), -1, false));
  EXPECT_EQ(ds_source32[0], Color(2));
  queuedspanfunc = savedqueued;
  R_ShutDownFlatsCache32();
}

// Past the memory cap a flat draws from its lump at 64 x 64, with one
// warning naming it; a flat number that names no flat draws black.
TEST_F(FlatCacheTest, TheCapAndBadFlatNumbers) {
  Load({{"BIGFLAT", FlatLump(65536, 4)}});
  const int32_t f = Flat("BIGFLAT");
  flats[size_t(f)]->sizecode = 2;
  flatcachemaxbytes32 = 100000;
  for (int i = 0; i < 2; i++) {
    R_ResetCachedFlats32();
    const looked_t l = Look(f);
    EXPECT_EQ(l.size, 0);
    EXPECT_EQ(l.scale, 0);
    EXPECT_EQ(l.texels[4095], Color(uint8_t(FlatLump(65536, 4)[4095])));
  }
  EXPECT_EQ(cap.take(), "I_Warning: R_CacheFlat32(): flat BIGFLAT does not fit in the 32-bit flat cache, drawing it at "
                        "64 x 64\r\n");
  EXPECT_LE(flatcachebytes32, flatcachemaxbytes32);
  for (int32_t bad : {-1, numflats, 1 << 30}) {
    const looked_t l = Look(bad);
    EXPECT_EQ(l.size, 0);
    EXPECT_EQ(l.texels[0], 0u);
    EXPECT_EQ(l.texels[4095], 0u);
  }
}

}  // namespace
