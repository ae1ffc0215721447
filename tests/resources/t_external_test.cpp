// External textures found in the packs: a folder of packs and a TEXTURES
// folder on disk, each image checked against pixels built here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/m_defaults.h"
#include "platform/i_path.h"
#include "resources/t_main.h"
#include "resources/w_pak.h"
#include "resources/w_wad.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/images.h"
#include "support/packs.h"
#include "support/tempdir.h"
#include "t_testutil.h"

using imagetest::Pixels;
using namespace testsupport;

namespace {

// Moves the process into another directory for one scope. The path cache is dropped on both moves,
// because lookups cached under one directory would be wrong in the other. A Cwd local to a test
// goes back before the fixture's TempDir is destroyed.
struct Cwd {
  char saved[4096];
  explicit Cwd(const std::string& to) {
    if (!getcwd(saved, sizeof saved)) saved[0] = 0;
    if (chdir(to.c_str()) != 0) ADD_FAILURE() << "chdir";
    I_InvalidatePathCache();
  }
  ~Cwd() {
    if (chdir(saved) != 0) ADD_FAILURE() << "chdir back";
    I_InvalidatePathCache();
  }
};

// Built from the range and not from a C string, so zero bytes inside an image survive on the way
// into the pack.
std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A 2 x 2 true-colour Targa, rows bottom first, and its pixels top first.
std::string Tga(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Bytes t;
  t.u8(0).u8(0).u8(2).u16(0).u16(0).u8(0).u16(0).u16(0).u16(2).u16(2).u8(24).u8(0);
  // The bottom row c, d goes out first. Each pixel is written low byte first, as blue, green, red:
  // 0x102030 becomes 30 20 10.
  for (uint32_t px : {c, d, a, b}) t.u8(uint8_t(px)).u8(uint8_t(px >> 8)).u8(uint8_t(px >> 16));
  return t.text();
}

// A 3 x 1 picture of 256 colours; the maxima 2 and 0 in the header are inclusive. Palette entry i
// is (i, 255 - i, 0x40), so index 1 must read back as 0x01FE40.
std::string Pcx() {
  Bytes b;
  b.u8(10).u8(5).u8(1).u8(8).u16(0).u16(0).u16(2).u16(0).u16(72).u16(72).fill(48).u8(0).u8(1).u16(4).u16(1).fill(58);
  b.u8(1).u8(2).u8(0);
  // The byte 12 marks the 256-colour palette that ends the file.
  b.u8(12);
  for (int i = 0; i < 256; i++) b.u8(uint8_t(i)).u8(uint8_t(255 - i)).u8(0x40);
  return b.text();
}

// Three bytes a pixel for an 8 x 8 image. With i at most 63 no channel wraps: the highest values
// are 252, 200 and 189.
std::vector<uint8_t> JpegPixels() {
  std::vector<uint8_t> px;
  for (int i = 0; i < 8 * 8; i++) px.insert(px.end(), {uint8_t(i * 4), uint8_t(200 - i), uint8_t(i * 3)});
  return px;
}

// Starts the pack file system before the texture code and stops them in the reverse order. The
// search setting is a global, so it is saved and put back for the tests that follow. The capture
// exists before SetUp runs and therefore also holds what the start prints.
class ExternalTextureTest : public testing::Test {
 protected:
  void SetUp() override {
    saved = preferetexturesnamesingamedirectory;
    PAK_InitFileSystem();
    T_Init();
  }
  void TearDown() override {
    T_ShutDown();
    PAK_ShutDown();
    W_ShutDown();
    preferetexturesnamesingamedirectory = saved;
  }
  bool saved = true;
  PrintCapture cap;
  TempDir dir;
};

}  // namespace

TEST_F(ExternalTextureTest, ImagesOfEveryKindFromAFolderOfPacks) {
  PngSpec sprite;
  sprite.width = 3;
  sprite.height = 2;
  sprite.colortype = 6;
  // Six RGBA pixels. The second is opaque black and the third is fully transparent, a pair the
  // reader has to keep apart.
  sprite.pixels = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
  sprite.hasgrab = true;
  sprite.grabx = 4;
  sprite.graby = 30;
  const std::vector<uint8_t> jpeg = EncodeJpeg(8, 8, 3, JpegPixels());
  std::vector<uint8_t> brokenjpeg = jpeg;
  // Ten bytes end inside the header, before any picture data.
  brokenjpeg.resize(10);
  dir.mkdir("addons");
  ZipBuilder()
      .deflated("TEXTURES/WALL01.TGA", Tga(0x102030, 0x405060, 0x708090, 0xA0B0C0))
      .deflated("sprites/trooa1.png", Text(EncodePng(sprite)))
      .stored("TEXTURES/ROCK.JPG", Text(jpeg))
      .stored("TEXTURES/DIRT.PCX", Pcx())
      .stored("TEXTURES/MIXED.JPG", Text(brokenjpeg))
      .stored("TEXTURES/MIXED.TGA", Tga(1, 2, 3, 4))
      .save(dir, "addons/images.pk3");
  ASSERT_TRUE(PAK_AddFile(dir.file("addons")));
  // Drops what adding the packs printed, so the exact comparisons below see only the lines of each
  // lookup.
  cap.take();

  // The name is given without folder or extension and in another case than the pack's entry.
  std::unique_ptr<TTexture> wall(T_LoadExternalTexture("wall01"));
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(Pixels(*wall), (std::vector<uint32_t>{0x102030, 0x405060, 0x708090, 0xA0B0C0}));
  EXPECT_EQ(cap.take(), "  Found external texture WALL01.TGA\r\n");

  std::unique_ptr<TTexture> troo(T_LoadExternalTexture("TROOA1"));
  ASSERT_NE(troo, nullptr);
  // Opaque black comes back as 0x00010100, since plain 0 stands for the transparent pixel next to
  // it.
  EXPECT_EQ(Pixels(*troo), (std::vector<uint32_t>{0xFF0000, 0x00010100, 0, 0x010203, 0x040506, 0x070809}));
  EXPECT_EQ(troo->GetLeftOffset(), 4);
  EXPECT_EQ(troo->GetTopOffset(), 30);
  EXPECT_EQ(cap.take(), "  Found external texture TROOA1.PNG\r\n");

  int w = 0, h = 0;
  // JPEG loses detail, so the expected colours come from decoding the same file and not from
  // JpegPixels.
  std::vector<uint32_t> golden = DecodeJpegColors(jpeg, w, h);
  std::unique_ptr<TTexture> rock(T_LoadExternalTexture("rock"));
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(Pixels(*rock), golden);
  EXPECT_EQ(cap.take(), "  Found external texture ROCK.JPG\r\n");

  std::unique_ptr<TTexture> dirt(T_LoadExternalTexture("dirt"));
  ASSERT_NE(dirt, nullptr);
  EXPECT_EQ(Pixels(*dirt), (std::vector<uint32_t>{0x01FE40, 0x02FD40, 0x00FF40}));
  EXPECT_EQ(cap.take(), "  Found external texture DIRT.PCX\r\n");

  // A damaged JPEG is a warning naming it, and the next extension is tried.
  std::unique_ptr<TTexture> mixed(T_LoadExternalTexture("mixed"));
  ASSERT_NE(mixed, nullptr);
  std::string out = cap.take();
  EXPECT_NE(out.find("I_Warning: TJPGTextureManager(): JPEG ERROR -- #"), std::string::npos) << out;
  EXPECT_NE(out.find("can not load MIXED.JPG\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  Found external texture MIXED.TGA\r\n"), std::string::npos) << out;
  EXPECT_EQ(Pixels(*mixed), (std::vector<uint32_t>{1, 2, 3, 4}));

  EXPECT_EQ(T_LoadExternalTexture("missing"), nullptr);
  EXPECT_EQ(cap.take(), "");
}

TEST_F(ExternalTextureTest, TexturesFolderOnDiskAndTheSetting) {
  // One image lies in the TEXTURES folder and the other directly in the game directory, so each
  // setting has a name that only its own search order explains.
  dir.write("TEXTURES/WALL02.TGA", Tga(5, 6, 7, 8));
  dir.write("WALL03.TGA", Tga(9, 9, 9, 9));
  Cwd cwd(dir.path());
  preferetexturesnamesingamedirectory = false;
  std::unique_ptr<TTexture> a(T_LoadExternalTexture("wall02"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Pixels(*a), (std::vector<uint32_t>{5, 6, 7, 8}));
  // With the setting on only the game directories and the name itself count.
  preferetexturesnamesingamedirectory = true;
  T_ClearMissCache();
  EXPECT_EQ(T_LoadExternalTexture("wall02"), nullptr);
  std::unique_ptr<TTexture> b(T_LoadExternalTexture("wall03"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Pixels(*b), (std::vector<uint32_t>(4, 9)));
}

// The first lookup leaves a remembered miss. Nothing here calls T_ClearMissCache, so the second
// lookup succeeds only if adding a pack forgets the misses.
TEST_F(ExternalTextureTest, AMissIsForgottenWhenPacksAreAdded) {
  EXPECT_EQ(T_LoadExternalTexture("late"), nullptr);
  ASSERT_TRUE(PAK_AddFile(ZipBuilder().stored("TEXTURES/LATE.TGA", Tga(1, 1, 1, 1)).save(dir, "late.pk3")));
  std::unique_ptr<TTexture> t(T_LoadExternalTexture("late"));
  EXPECT_NE(t, nullptr);
}
