// Every reader on every cut and on a damaged byte at every position of a
// small valid file of its kind: a failed load or a picture, never a fault
// (the sanitizers watch).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resources/t_bmp.h"
#include "resources/t_material.h"
#include "resources/t_pcx.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "t_testutil.h"

using imagetest::LoadBytes;
using testsupport::Bytes;

namespace {

// expect: 1 the good file loads, 0 it fails, -1 either.
void Torture(TTextureManager& manager, const std::vector<uint8_t>& good, int expect = 1) {
  {
    std::unique_ptr<TTexture> t(new TTexture());
    bool ok = LoadBytes(manager, t.get(), good);
    if (expect >= 0) {
      EXPECT_EQ(ok, expect == 1);
    }
  }
  for (size_t n = 0; n < good.size(); n++) {
    std::unique_ptr<TTexture> a(new TTexture());
    LoadBytes(manager, a.get(), std::vector<uint8_t>(good.begin(), good.begin() + n));
    for (uint8_t x : {0xFF, 0x80, 0x01}) {
      std::vector<uint8_t> flip = good;
      flip[n] ^= x;
      std::unique_ptr<TTexture> b(new TTexture());
      if (LoadBytes(manager, b.get(), flip)) {
        // What loads is a whole picture within the size limit.
        ASSERT_NE(b->GetImage(), nullptr);
        ASSERT_LE(b->GetWidth(), TEXTURE_MAXSIZE);
        ASSERT_LE(b->GetHeight(), TEXTURE_MAXSIZE);
      }
    }
  }
}

}  // namespace

TEST(DamagedImagesTest, Bitmaps) {
  PrintCapture quiet;
  TBMPTextureManager bmp;
  Bytes rle;
  rle.str("BM").u32(0).u32(0).u32(54 + 1024).u32(40).i32(5).i32(3).u16(1).u16(8).u32(1).fill(20);
  for (int i = 0; i < 256; i++) rle.u32(uint32_t(i) * 0x10101);
  rle.u8(3).u8(1).u8(0).u8(3).u8(4).u8(5).u8(6).u8(0).u8(0).u8(0).u8(0).u8(2).u8(1).u8(1).u8(0).u8(5).u8(9).u8(0).u8(1);
  Torture(bmp, rle.data);
  Bytes rgb;
  rgb.str("BM").u32(0).u32(0).u32(54).u32(40).i32(3).i32(2).u16(1).u16(24).u32(0).fill(20).fill(24, 0x33);
  Torture(bmp, rgb.data);
  Bytes mono;
  mono.str("BM").u32(0).u32(0).u32(62).u32(40).i32(9).i32(2).u16(1).u16(1).u32(0).fill(20).u32(0).u32(0xFFFFFF);
  mono.fill(8, 0x55);
  Torture(bmp, mono.data);
}

TEST(DamagedImagesTest, Targas) {
  PrintCapture quiet;
  TTGATextureManager tga;
  Bytes mapped;
  mapped.u8(3).u8(1).u8(9).u16(0).u16(4).u8(24).u16(0).u16(0).u16(4).u16(3).u8(8).u8(0).str("abc");
  for (int i = 0; i < 4; i++) mapped.u8(uint8_t(i * 60)).u8(1).u8(2);
  mapped.u8(0x85).u8(2).u8(0x02).u8(1).u8(3).u8(0).u8(0x83).u8(1);
  Torture(tga, mapped.data);
  Bytes rgba;
  rgba.u8(0).u8(0).u8(10).u16(0).u16(0).u8(0).u16(0).u16(0).u16(3).u16(2).u8(32).u8(0x20);
  rgba.u8(0x82).u32(0x11223344).u8(0x02).u32(1).u32(2).u32(3);
  Torture(tga, rgba.data);
}

TEST(DamagedImagesTest, PcxFiles) {
  PrintCapture quiet;
  TPCXTextureManager pcx;
  Bytes b;
  b.u8(10).u8(5).u8(1).u8(8).u16(0).u16(0).u16(3).u16(2).u16(72).u16(72).fill(48).u8(0).u8(1).u16(4).u16(1).fill(58);
  for (int r = 0; r < 3; r++) b.u8(0xC3).u8(uint8_t(r)).u8(7);
  b.u8(12);
  for (int i = 0; i < 256; i++) b.u8(uint8_t(i)).u8(2).u8(3);
  Torture(pcx, b.data);
  Bytes planar;
  planar.u8(10).u8(2).u8(1).u8(1).u16(0).u16(0).u16(9).u16(1).u16(72).u16(72);
  for (int i = 0; i < 48; i++) planar.u8(uint8_t(i * 5));
  planar.u8(0).u8(4).u16(2).u16(1).fill(58);
  for (int i = 0; i < 16; i++) planar.u8(uint8_t(0x11 * i));
  Torture(pcx, planar.data);
}

TEST(DamagedImagesTest, PatchesAndMaterials) {
  PrintCapture quiet;
  TPatchTextureManager patch;
  Bytes p;
  p.i16(2).i16(300).i16(1).i16(2).u32(16).u32(27);
  p.u8(0).u8(2).u8(0).u8(1).u8(2).u8(0).u8(254).u8(0).u8(0).u8(0).u8(255);
  p.u8(5).u8(1).u8(0).u8(9).u8(0).u8(3).u8(2).u8(0).u8(4).u8(5).u8(0).u8(255);
  // Without a PLAYPAL lump a patch has no colours and fails; the pictures
  // themselves are damaged under a palette in the patch reader's tests.
  Torture(patch, p.data, -1);
  for (size_t n = 0; n <= p.size(); n++) {
    std::vector<uint8_t> cut(p.data.begin(), p.data.begin() + n);
    TAttachableMemoryStream s;
    s.Attach(cut.empty() ? nullptr : cut.data(), int32_t(cut.size()));
    T_CheckPatchData(&s, 0, int32_t(cut.size()));
  }
  // Material texts name nothing that exists: every variant fails.
  T_Init();
  texturestreamopener_t saved = T_TextureStreamOpener;
  T_TextureStreamOpener = [](const std::string&) -> TKStream* { return nullptr; };
  TMaterialTextureManager material;
  Bytes text;
  text.str("texture=NOWHERE\r\nalpha=NOMASK\r\n");
  Torture(material, text.data, 0);
  T_TextureStreamOpener = saved;
  T_ShutDown();
}
