#include "resources/t_bmp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/bytes.h"
#include "support/allocations.h"
#include "support/capture.h"
#include "t_testutil.h"

using imagetest::LoadBytes;
using imagetest::Pixel;
using imagetest::Pixels;
using testsupport::Bytes;

namespace {

// A bitmap with a 40-byte information header (or a larger one), its palette
// (blue, green, red, 0 entries) and the given pixel bytes.
std::vector<uint8_t> Bmp(int32_t w, int32_t h, int bits, int compression, const std::vector<uint32_t>& palette,
                         const Bytes& pixels, int infosize = 40) {
  Bytes b;
  const uint32_t offset = 14 + infosize + uint32_t(palette.size()) * 4;
  b.str("BM").u32(offset + uint32_t(pixels.size())).u32(0).u32(offset);
  b.u32(infosize).i32(w).i32(h).u16(1).u16(uint16_t(bits)).u32(compression).u32(0).u32(0).u32(0).u32(0).u32(0);
  b.fill(infosize - 40);
  for (uint32_t c : palette) b.u32(c);
  b.append(pixels);
  return b.data;
}

std::vector<uint32_t> Ramp(int n) {
  std::vector<uint32_t> p(n);
  for (int i = 0; i < n; i++) p[i] = uint32_t(i) * 0x010203u & 0xFFFFFF;
  return p;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n) {
  v.resize(n);
  return v;
}

struct Fresh {
  TBMPTextureManager bmp;
  TTGATextureManager tga;
  std::unique_ptr<TTexture> t{new TTexture()};
};

}  // namespace

TEST(BmpReaderTest, TrueColourRowsArePaddedAndBottomUp) {
  Fresh f;
  Bytes px;
  // Bottom row first; each row 9 bytes of pixels and 3 of padding.
  px.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).u8(9).u8(0xEE).u8(0xEE).u8(0xEE);
  px.u8(0x10).u8(0x20).u8(0x30).u8(0x40).u8(0x50).u8(0x60).u8(0x70).u8(0x80).u8(0x90).u8(0xEE).u8(0xEE).u8(0xEE);
  ASSERT_TRUE(LoadBytes(f.bmp, f.t.get(), Bmp(3, 2, 24, 0, {}, px)));
  EXPECT_EQ(f.t->GetBytesPerPixel(), 4);
  EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x302010, 0x605040, 0x908070, 0x030201, 0x060504, 0x090807}));
}

TEST(BmpReaderTest, PalettedImagesOfOneFourAndEightBits) {
  {
    Fresh f;
    std::vector<uint32_t> pal = Ramp(256);
    pal[7] = 0x00112233;
    Bytes px;
    px.u8(7).u8(255).u8(0).u8(0);
    auto file = Bmp(2, 1, 8, 0, pal, px);
    ASSERT_EQ(file[10] | file[11] << 8, 1078);
    ASSERT_TRUE(LoadBytes(f.bmp, f.t.get(), file));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 1);
    ASSERT_TRUE(f.t->HasPalette());
    for (int i = 0; i < 256; i++) ASSERT_EQ(f.t->GetPalette()[i], pal[i]) << i;
    EXPECT_EQ(f.t->GetImage()[0], 7);
    EXPECT_EQ(f.t->GetImage()[1], 255);
  }
  {
    Fresh f;
    Bytes px;  // 10 pixels of 4 bits: 5 bytes, padded to 8
    px.u8(0x01).u8(0x23).u8(0x45).u8(0x67).u8(0x89).fill(3);
    ASSERT_TRUE(LoadBytes(f.bmp, f.t.get(), Bmp(10, 1, 4, 0, Ramp(16), px)));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 1);
    for (int x = 0; x < 10; x++) EXPECT_EQ(f.t->GetImage()[x], x);
    EXPECT_EQ(Pixel(*f.t, 9, 0), Ramp(16)[9]);
  }
  {
    Fresh f;
    Bytes px;  // two rows of 9 one-bit pixels: 2 bytes each, padded to 4
    px.u8(0x80).u8(0x80).fill(2).u8(0x55).u8(0x00).fill(2);
    ASSERT_TRUE(LoadBytes(f.bmp, f.t.get(), Bmp(9, 2, 1, 0, {0x000000, 0xFFFFFF}, px)));
    std::vector<uint32_t> top = {0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0, 0xFFFFFF, 0};
    std::vector<uint32_t> all = Pixels(*f.t);
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.begin() + 9), top);
    EXPECT_EQ(all[9], 0xFFFFFFu);
    EXPECT_EQ(all[17], 0xFFFFFFu);
  }
  {
    // A larger information header: the palette follows it.
    Fresh f;
    std::vector<uint32_t> pal = {0x00AA0000, 0x0000BB00};
    Bytes px;
    px.u8(1).u8(0).fill(2);
    ASSERT_TRUE(LoadBytes(f.bmp, f.t.get(), Bmp(2, 1, 8, 0, pal, px, 124)));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x0000BB00, 0x00AA0000}));
  }
}

TEST(BmpReaderTest, RunLengthEightBit) {
  Fresh f;
  std::vector<uint32_t> pal = Ramp(256);
  Bytes px;
  // Bottom row (2): a run of 3 of index 5, then 3 literal pixels (odd: pad
  // byte), end of line.
  px.u8(3).u8(5).u8(0).u8(3).u8(7).u8(8).u8(9).u8(0).u8(0).u8(0);
  // Row 1: delta right 2, then a run of 9 that passes the row end.
  px.u8(0).u8(2).u8(2).u8(0).u8(9).u8(4);
  px.u8(0).u8(0);
  // End of image: row 0 stays unwritten.
  px.u8(0).u8(1);
  px.u8(4).u8(99);  // after the end: never read
  ASSERT_TRUE(LoadBytes(f.bmp, f.t.get(), Bmp(6, 3, 8, 1, pal, px)));
  const uint8_t* img = f.t->GetImage();
  EXPECT_EQ(std::vector<uint8_t>(img + 12, img + 18), (std::vector<uint8_t>{5, 5, 5, 7, 8, 9}));
  EXPECT_EQ(std::vector<uint8_t>(img + 6, img + 12), (std::vector<uint8_t>{0, 0, 4, 4, 4, 4}));
  EXPECT_EQ(std::vector<uint8_t>(img, img + 6), (std::vector<uint8_t>(6, 0)));
}

TEST(BmpReaderTest, UnsupportedAndDamagedBitmapsFail) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  Bytes none;
  Bytes row;
  row.fill(16);
  std::vector<Case> cases = {
      {"16 bits", Bmp(2, 2, 16, 0, {}, row)},
      {"32 bits", Bmp(2, 2, 32, 0, {}, row)},
      {"4-bit RLE", Bmp(2, 2, 4, 2, Ramp(16), row)},
      {"width 0", Bmp(0, 2, 24, 0, {}, row)},
      {"height below 0", Bmp(2, -2, 24, 0, {}, row)},
      {"width above the limit", Bmp(8193, 1, 24, 0, {}, row)},
      {"height above the limit", Bmp(1, 8193, 8, 0, {}, row)},
      {"header cut short", Cut(Bmp(2, 2, 24, 0, {}, none), 30)},
      {"empty", {}},
  };
  PrintCapture capture;
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    Fresh f;
    f.bmp.SetSourceName("SPRITES\\BAD.BMP");
    EXPECT_FALSE(LoadBytes(f.bmp, f.t.get(), c.file)) << c.what;
    // Damaged headers warn and name the file; unsupported kinds only fail.
    std::string out = capture.take();
    if (i < 3)
      EXPECT_EQ(out, "") << c.what;
    else
      EXPECT_EQ(out, "I_Warning: TBMPTextureManager(): SPRITES\\BAD.BMP has a damaged header or a size outside 1..8192\r\n")
          << c.what;
  }
  // Pixel data cut short loads what there is; a wrong data offset is ignored.
  Fresh f;
  Bytes px;
  px.u8(1).u8(2).u8(3).fill(1);
  auto file = Bmp(1, 3, 24, 0, {}, px);
  file[10] = 0xFF;
  file[11] = 0xFF;
  ASSERT_TRUE(LoadBytes(f.bmp, f.t.get(), file));
  EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0, 0, 0x030201}));
  // RLE deltas and runs that leave the image write nothing outside it.
  Fresh g;
  Bytes rle;
  rle.u8(0).u8(2).u8(200).u8(0).u8(255).u8(1).u8(0).u8(2).u8(0).u8(200).u8(255).u8(1).u8(0).u8(255);
  for (int i = 0; i < 255; i++) rle.u8(3);
  EXPECT_TRUE(LoadBytes(g.bmp, g.t.get(), Bmp(4, 2, 8, 1, Ramp(256), rle)));
}

// ---- TGA ---------------------------------------------------------------------

namespace {

Bytes TgaHeader(int type, int w, int h, int depth, int maplen = 0, int entrybits = 0, int idlen = 0, int descriptor = 0) {
  Bytes b;
  b.u8(uint8_t(idlen)).u8(maplen ? 1 : 0).u8(uint8_t(type)).u16(0).u16(uint16_t(maplen)).u8(uint8_t(entrybits));
  b.u16(0).u16(0).u16(uint16_t(w)).u16(uint16_t(h)).u8(uint8_t(depth)).u8(uint8_t(descriptor));
  b.fill(idlen, 'i');
  return b;
}

}  // namespace

TEST(TgaReaderTest, TrueColourKeepsAlphaAndRowsBottomUp) {
  {
    Fresh f;
    Bytes b = TgaHeader(2, 2, 2, 32, 0, 0, 5);
    b.u32(0x80112233).u32(0x00445566).u32(0xFF778899).u32(0x01AABBCC);
    ASSERT_TRUE(LoadBytes(f.tga, f.t.get(), b.data));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 4);
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0xFF778899, 0x01AABBCC, 0x80112233, 0x00445566}));
  }
  {
    Fresh f;
    Bytes b = TgaHeader(2, 1, 1, 24);
    b.u8(0x33).u8(0x22).u8(0x11);
    ASSERT_TRUE(LoadBytes(f.tga, f.t.get(), b.data));
    EXPECT_EQ(Pixel(*f.t, 0, 0), 0x00112233u);  // alpha 0
  }
  {
    // Origin at the top left: rows top first.
    Fresh f;
    Bytes b = TgaHeader(2, 1, 2, 24, 0, 0, 0, 0x20);
    b.u8(1).u8(0).u8(0).u8(2).u8(0).u8(0);
    ASSERT_TRUE(LoadBytes(f.tga, f.t.get(), b.data));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{1, 2}));
  }
}

TEST(TgaReaderTest, RunLengthPacketsCrossRows) {
  Fresh f;
  Bytes b = TgaHeader(10, 3, 2, 24);
  // A run of 4 (crosses from the bottom row into the top row), then 2 raw.
  b.u8(0x83).u8(0x01).u8(0x02).u8(0x03);
  b.u8(0x01).u8(0x10).u8(0x00).u8(0x00).u8(0x20).u8(0x00).u8(0x00);
  b.u8(0x85).u8(9).u8(9).u8(9);  // beyond the image: ignored
  ASSERT_TRUE(LoadBytes(f.tga, f.t.get(), b.data));
  EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x030201, 0x10, 0x20, 0x030201, 0x030201, 0x030201}));
}

TEST(TgaReaderTest, ColourMapsAndGrey) {
  {
    Fresh f;
    Bytes b = TgaHeader(1, 2, 1, 8, 300, 24);
    for (int i = 0; i < 300; i++) b.u8(uint8_t(i)).u8(uint8_t(i >> 8)).u8(0x7F);
    b.u8(255).u8(3);
    ASSERT_TRUE(LoadBytes(f.tga, f.t.get(), b.data));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 1);
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x7F00FF, 0x7F0003}));
  }
  {
    Fresh f;
    Bytes b = TgaHeader(9, 3, 1, 8, 2, 16);
    b.u16(0x7C00).u16(0x001F);
    b.u8(0x81).u8(1).u8(0x00).u8(0);
    ASSERT_TRUE(LoadBytes(f.tga, f.t.get(), b.data));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x0000F8, 0x0000F8, 0xF80000}));
  }
  {
    Fresh f;
    Bytes b = TgaHeader(3, 2, 1, 8);
    b.u8(0x40).u8(0xFF);
    ASSERT_TRUE(LoadBytes(f.tga, f.t.get(), b.data));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x404040, 0xFFFFFF}));
  }
}

TEST(TgaReaderTest, SixteenBitPixels) {
  Bytes b = TgaHeader(2, 1, 1, 16);
  b.u16(0x7C1F);
  {
    Fresh f;
    ASSERT_TRUE(LoadBytes(f.tga, f.t.get(), b.data));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 2);
    EXPECT_EQ(Pixel(*f.t, 0, 0), 0xF800F8u);
  }
  {
    Fresh f;  // a texture that already has 4 bytes a pixel converts them
    f.t->SetBytesPerPixel(4);
    ASSERT_TRUE(LoadBytes(f.tga, f.t.get(), b.data));
    EXPECT_EQ(Pixel(*f.t, 0, 0), 0xF800F8u);
  }
}

TEST(TgaReaderTest, UnsupportedAndDamagedTargas) {
  PrintCapture capture;
  Fresh f;
  Bytes b15 = TgaHeader(2, 1, 1, 15);
  b15.u16(1);
  EXPECT_FALSE(LoadBytes(f.tga, f.t.get(), b15.data));
  Fresh g;
  EXPECT_FALSE(LoadBytes(g.tga, g.t.get(), TgaHeader(2, 0, 5, 24).data));
  Fresh h;
  EXPECT_FALSE(LoadBytes(h.tga, h.t.get(), TgaHeader(2, 9000, 1, 24).data));
  EXPECT_NE(capture.take().find("I_Warning: TTGATextureManager(): image has a damaged header or a size outside 1..8192\r\n"),
            std::string::npos);
  Fresh i;
  std::vector<uint8_t> cut = TgaHeader(2, 1, 1, 24).data;
  cut.resize(10);
  EXPECT_FALSE(LoadBytes(i.tga, i.t.get(), cut));
  // Pixels cut short: what is there loads, as long as the data could still
  // fill the picture (one packet per 128 pixels when run-length coded).
  Fresh j;
  Bytes part = TgaHeader(10, 200, 4, 32);
  part.u8(0x7F).fill(40, 7);  // a raw packet of 128 pixels cut after 10
  EXPECT_TRUE(LoadBytes(j.tga, j.t.get(), part.data));
  EXPECT_EQ(Pixels(*j.t).back(), 0u);
  // A colour map promised but missing, an identifier longer than the file:
  // no room left for the pixels.
  Fresh k;
  Bytes m = TgaHeader(1, 2, 2, 8, 256, 24, 200);
  EXPECT_FALSE(LoadBytes(k.tga, k.t.get(), m.data));
  EXPECT_EQ(k.t->GetImage(), nullptr);
}

// A bitmap whose data holds less than a 128th of its rows is refused before
// the picture is made; unsupported kinds fail before it too.
TEST(BmpReaderTest, PicturesTheDataCannotFillAreRefused) {
  PrintCapture capture;
  Bytes px;
  px.fill(8);
  struct Case {
    const char* size;  // "" for a kind that fails without a word
    std::vector<uint8_t> file;
    bool ok;
  } cases[] = {
      {"6144x6144", Bmp(6144, 6144, 24, 0, {}, px), false},  // 8 bytes
      {"128x2", Bmp(128, 2, 24, 0, {}, px), true},            // 8 bytes of 768
      {"129x2", Bmp(129, 2, 24, 0, {}, Bytes().fill(5)), false},  // 5 bytes of 780
      {"", Bmp(8192, 8192, 32, 0, {}, px), false},
  };
  for (const Case& c : cases) {
    Fresh f;
    f.bmp.SetSourceName("BIG.BMP");
    testsupport::LargestAllocation largest;
    EXPECT_EQ(LoadBytes(f.bmp, f.t.get(), c.file), c.ok) << c.size;
    const std::string out = capture.take();
    if (c.ok) continue;
    EXPECT_LT(largest.bytes(), size_t(1) << 20) << c.size;
    EXPECT_EQ(f.t->GetImage(), nullptr) << c.size;
    EXPECT_EQ(out, *c.size ? "I_Warning: TBMPTextureManager(): BIG.BMP holds too little data for a picture of " +
                                 std::string(c.size) + "\r\n"
                           : std::string())
        << c.size;
  }
}

// The data must be able to fill the picture before it is made: a huge
// picture from a few bytes is refused with a warning naming the file.
TEST(TgaReaderTest, PicturesTheDataCannotFillAreRefused) {
  struct Case {
    const char* what;
    Bytes file;
    bool ok;
  };
  Bytes rle8k = TgaHeader(10, 8192, 8192, 32);  // the 18-byte file
  Bytes plain = TgaHeader(2, 3, 2, 24);
  plain.fill(17, 1);
  Bytes plainfull = TgaHeader(2, 3, 2, 24);
  plainfull.fill(18, 1);
  Bytes rle = TgaHeader(10, 129, 1, 24);
  rle.u8(0xFF).u8(1).u8(2).u8(3).u8(0x80).u8(1).u8(2);  // 2 packets needed, 7 bytes of 8
  Bytes rlefull = TgaHeader(10, 129, 1, 24);
  rlefull.u8(0xFF).u8(1).u8(2).u8(3).u8(0x80).u8(1).u8(2).u8(3);
  Bytes depth = TgaHeader(2, 4, 4, 7);
  depth.fill(64);
  for (Case& c : std::vector<Case>{{"8192x8192 run-length, no data", rle8k, false},
                                   {"plain, a byte short", plain, false},
                                   {"plain, whole", plainfull, true},
                                   {"run-length, a packet short", rle, false},
                                   {"run-length, packets enough", rlefull, true},
                                   {"unknown depth", depth, false}}) {
    PrintCapture capture;
    TTGATextureManager tga;
    tga.SetSourceName("pic.tga");
    std::unique_ptr<TTexture> t(new TTexture());
    testsupport::LargestAllocation largest;
    EXPECT_EQ(LoadBytes(tga, t.get(), c.file.data), c.ok) << c.what;
    const std::string out = capture.take();
    if (!c.ok) {
      EXPECT_LT(largest.bytes(), size_t(1) << 20) << c.what;
      EXPECT_EQ(t->GetImage(), nullptr) << c.what;
      EXPECT_NE(out.find("I_Warning: TTGATextureManager(): pic.tga holds too little data for a picture of "),
                std::string::npos)
          << c.what << ": " << out;
    }
  }
}
