/*
 * Tests the PCX reader on files assembled byte by byte: a header, run-length data and, where the
 * form has one, a trailing palette. Loading tries two decoders in turn, and the second takes forms
 * that the first rejects. Some tests therefore call a decoder directly to see its error text, then
 * load the same bytes through the texture manager to see the final result. A warning appears when
 * both decoders fail, and it carries the first one's reason.
 */
#include "resources/t_pcx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/capture.h"
#include "t_testutil.h"

using imagetest::LoadBytes;
using imagetest::Pixels;
using testsupport::Bytes;

namespace {

// Builds the 128-byte header. Tests patch it by position, so the layout matters: version at 1,
// encoding at 2, x max at 8, y max at 10, the 16-colour palette from 16 to 63, planes at 65 and
// bytes per line at 66.
Bytes PcxHeader(int version, int bpp, int planes, int w, int h, int bytesperline,
                const std::vector<uint32_t>& pal16 = {}, int manufacturer = 10) {
  Bytes b;
  b.u8(uint8_t(manufacturer)).u8(uint8_t(version)).u8(1).u8(uint8_t(bpp));
  // The window is stored by its first and last pixel, hence w - 1 and h - 1.
  b.u16(0).u16(0).u16(uint16_t(w - 1)).u16(uint16_t(h - 1)).u16(72).u16(72);
  for (int i = 0; i < 16; i++) {
    uint32_t c = i < int(pal16.size()) ? pal16[i] : 0;
    b.u8(uint8_t(c >> 16)).u8(uint8_t(c >> 8)).u8(uint8_t(c));
  }
  b.u8(0).u8(uint8_t(planes)).u16(uint16_t(bytesperline)).u16(1).fill(58);
  return b;
}

// Run-length encoding as literals, with bytes of both top bits as runs of 1.
void Encode(Bytes& b, const std::vector<uint8_t>& raw) {
  for (uint8_t v : raw) {
    // A byte with both top bits set is a run count in its low six bits, so such a value must
    // itself be written as a run: 0xC6 becomes 0xC1 0xC6.
    if ((v & 0xC0) == 0xC0) b.u8(0xC1);
    b.u8(v);
  }
}

// Adds 769 bytes: the marker 12 and 256 RGB entries, with black for those not given. It goes after
// the pixel data.
void Trailer(Bytes& b, const std::vector<uint32_t>& pal) {
  b.u8(12);
  for (int i = 0; i < 256; i++) {
    uint32_t c = i < int(pal.size()) ? pal[i] : 0;
    b.u8(uint8_t(c >> 16)).u8(uint8_t(c >> 8)).u8(uint8_t(c));
  }
}

// Bundles a reader, a texture and a capture, so that errors, pixels and output of one load do not
// mix with those of another.
struct Fresh {
  TPCXTextureManager pcx;
  std::unique_ptr<TTexture> t{new TTexture()};
  PrintCapture capture;
  bool Load(const std::vector<uint8_t>& bytes) { return LoadBytes(pcx, t.get(), bytes); }
};

}  // namespace

TEST(PcxReaderTest, Version5With256Colours) {
  Fresh f;
  Bytes b = PcxHeader(5, 8, 1, 3, 2, 4);
  b.u8(0xC3).u8(1);  // a run of 3: row 0
  b.u8(0xC5).u8(2);  // a run of 5 on row 1: the last two are dropped
  Trailer(b, {0x000000, 0x102030, 0xFFEEDD});
  ASSERT_TRUE(f.Load(b.data));
  EXPECT_EQ(f.t->GetBytesPerPixel(), 4);
  EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x102030, 0x102030, 0x102030, 0xFFEEDD, 0xFFEEDD, 0xFFEEDD}));
  EXPECT_EQ(f.pcx.LastError(), "");
  EXPECT_EQ(f.capture.take(), "");
  // Black stays black.
  Fresh g;
  // Index 0 is looked up like any other and stays 0. The PNG reader differs here: it moves black
  // to 0x010100.
  Bytes k = PcxHeader(5, 8, 1, 2, 1, 2);
  Encode(k, {0, 1});
  Trailer(k, {0x000000, 0x0000FF});
  ASSERT_TRUE(g.Load(k.data));
  EXPECT_EQ(Pixels(*g.t), (std::vector<uint32_t>{0, 0xFF}));
}

TEST(PcxReaderTest, Version5TrueColourAndMono) {
  Fresh f;
  // A row is stored as one line per plane. The first pixel takes the first byte of each line,
  // giving 0x113355. The 0xC6 in blue also passes through the run escape.
  Bytes b = PcxHeader(5, 8, 3, 2, 1, 2);
  Encode(b, {0x11, 0x22});  // red plane
  Encode(b, {0x33, 0x44});  // green
  Encode(b, {0x55, 0xC6});  // blue
  ASSERT_TRUE(f.Load(b.data));
  EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x113355, 0x2244C6}));
  // 1 bit with the trailer: the width widens to a multiple of 8.
  Fresh g;
  Bytes m = PcxHeader(5, 1, 1, 5, 1, 2);
  // 0xA0 is binary 10100000, so pixels 0 and 2 use palette entry 1, green, and the other six use
  // entry 0, blue.
  Encode(m, {0xA0});
  Trailer(m, {0x0000FF, 0x00FF00});
  ASSERT_TRUE(g.Load(m.data));
  EXPECT_EQ(g.t->GetWidth(), 8);
  EXPECT_EQ(Pixels(*g.t), (std::vector<uint32_t>{0xFF00, 0xFF, 0xFF00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(PcxReaderTest, SecondDecoderReadsOlderForms) {
  {
    // Mono without trailer: the first decoder rejects it.
    Bytes b = PcxHeader(5, 1, 1, 8, 1, 2);
    // Four clear bits, then four set ones. The second decoder works with 6-bit channels and widens
    // v to 4 * v + 3, so black comes out as 0x030303 and white as 0xFFFFFF.
    Encode(b, {0x0F, 0x00});
    pcxbitmap_t bm;
    std::string error;
    EXPECT_FALSE(PCX_DecodeImage(b.data.data(), b.size(), bm, error));
    EXPECT_EQ(error, "Invalid palette signature found");
    Fresh f;
    ASSERT_TRUE(f.Load(b.data));
    EXPECT_EQ(f.capture.take(), "");
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x030303, 0x030303, 0x030303, 0x030303, 0xFFFFFF, 0xFFFFFF,
                                                   0xFFFFFF, 0xFFFFFF}));
  }
  {
    // 16 colours: 1 bit in 4 planes, the header palette (6 bits a channel).
    std::vector<uint32_t> pal16(16, 0);
    // Header channels lose their low two bits before they are widened: 0xFC becomes 63 and then
    // 255, 0x04 becomes 1 and then 7, and 0 becomes 3.
    pal16[5] = 0xFC0000;
    pal16[10] = 0x00FC04;
    Bytes b = PcxHeader(5, 1, 4, 2, 1, 1, pal16);
    // Pixel 0: index 5 = planes 0 and 2; pixel 1: index 10 = planes 1 and 3.
    Encode(b, {0x80, 0x40, 0x80, 0x40});
    Fresh f;
    ASSERT_TRUE(f.Load(b.data));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0xFF0303, 0x03FF07}));
  }
  {
    // Version 3: the built-in palette.
    Bytes b = PcxHeader(3, 1, 4, 1, 1, 1, std::vector<uint32_t>(16, 0xFFFFFF));
    Encode(b, {0x80, 0x00, 0x00, 0x80});  // index 9: 0 0 63
    Fresh f;
    ASSERT_TRUE(f.Load(b.data));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x0303FF}));
  }
  {
    // 4096 wide: too wide for the first decoder, read by the second one.
    Bytes b = PcxHeader(5, 8, 1, 4096, 1, 4096);
    // A run holds at most 63 bytes. 65 full runs give 4095, and the run after the loop adds the
    // remaining 1.
    for (int i = 0; i < 4096 / 63; i++) b.u8(0xFF).u8(1);
    b.u8(0xC0 | (4096 % 63)).u8(1);
    Trailer(b, {0, 0xFCFCFC});
    pcxbitmap_t bm;
    std::string error;
    EXPECT_FALSE(PCX_DecodeImage(b.data.data(), b.size(), bm, error));
    EXPECT_EQ(error, "Width of PCX image is too large to handle");
    Fresh f;
    ASSERT_TRUE(f.Load(b.data));
    EXPECT_EQ(f.t->GetWidth(), 4096);
    EXPECT_EQ(Pixels(*f.t), std::vector<uint32_t>(4096, 0xFFFFFF));
  }
}

TEST(PcxReaderTest, HeaderChecksOfTheFirstDecoder) {
  struct Case {
    Bytes file;
    const char* message;
  };
  Bytes neg = PcxHeader(5, 8, 1, 1, 1, 1);
  // Stored low byte first, 0xFFFE is -2 when read as signed. With x min at 0 the width comes to
  // -1.
  neg.data[8] = 0xFE;  // x max -2
  neg.data[9] = 0xFF;
  Bytes negh = PcxHeader(5, 8, 1, 1, 1, 1);
  negh.data[10] = 0xFE;
  negh.data[11] = 0xFF;
  std::vector<Case> cases = {
      {PcxHeader(5, 8, 1, 2, 2, 2, {}, 11), "Illegal identification byte in PCX file header"},
      {PcxHeader(4, 8, 1, 2, 2, 2), "Only PC Paintbrush (plus) V3.0 and higher are supported"},
      {neg, "Illegal width entry in PCX file header"},
      {negh, "Illegal height entry in PCX file header"},
      {PcxHeader(5, 8, 1, 4096, 2, 2), "Width of PCX image is too large to handle"},
      {PcxHeader(5, 4, 1, 2, 2, 2), "Unsupported PCX format"},
      {PcxHeader(5, 8, 1, 2, 2, 2), "Invalid palette signature found"},
  };
  // These files are bare headers without pixel data. The last one has a valid header and gets as
  // far as the missing palette.
  for (const Case& c : cases) {
    pcxbitmap_t bm;
    std::string error;
    EXPECT_FALSE(PCX_DecodeImage(c.file.data.data(), c.file.size(), bm, error)) << c.message;
    EXPECT_EQ(error, c.message);
  }
  // What neither decoder reads warns with the first decoder's reason.
  Fresh f;
  EXPECT_FALSE(f.Load(PcxHeader(5, 8, 1, 2, 2, 2, {}, 11).data));
  EXPECT_EQ(f.capture.take(), "I_Warning: TPCXTextureManager(): Illegal identification byte in PCX file header\r\n");
  Fresh g;
  EXPECT_FALSE(g.Load(PcxHeader(5, 4, 1, 2, 2, 1).data));  // 4 bits a plane: no decoder colours it
  EXPECT_EQ(g.capture.take(), "I_Warning: TPCXTextureManager(): Unsupported PCX format\r\n");
  Fresh h;
  // Empty input fails without a warning, unlike a file that was read and rejected.
  EXPECT_FALSE(h.Load({}));
  EXPECT_EQ(h.capture.take(), "");
}

// T_CheckPCXHeader gets a pointer and no length, so the caller must hold a whole header. It is
// narrower than loading: pictures one row high or 4096 wide load in the tests above but are not
// recognised here.
TEST(PcxReaderTest, HeaderRecognition) {
  struct Case {
    Bytes header;
    bool ok;
  };
  // Takes the header by value, so the change stays in the copy and the good one can be reused.
  auto with = [](Bytes b, size_t at, uint8_t v) {
    b.data[at] = v;
    return b;
  };
  const Bytes good = PcxHeader(5, 8, 1, 2, 2, 2);
  // Bits times planes must fit a known depth, and the product is kept in one byte. 8 x 2 = 16
  // passes, while 8 x 32 = 256 wraps to 0 and fails.
  std::vector<Case> cases = {
      {good, true},
      {PcxHeader(0, 1, 4, 4095, 8192, 2), true},
      {PcxHeader(2, 8, 3, 10, 10, 10), true},
      {with(good, 0, 11), false},
      {with(good, 1, 1), false},
      {with(good, 1, 6), false},
      {with(good, 2, 2), false},
      {PcxHeader(5, 8, 1, 1, 2, 2), false},
      {PcxHeader(5, 8, 1, 4096, 2, 2), false},
      {PcxHeader(5, 8, 1, 2, 8193, 2), false},
      {PcxHeader(5, 8, 1, 2, 1, 2), false},
      {PcxHeader(5, 3, 1, 2, 2, 2), false},
      {PcxHeader(5, 8, 2, 2, 2, 2), true},     // 16
      {PcxHeader(5, 8, 32, 2, 2, 2), false},   // 256 modulo 256 is 0
  };
  for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(T_CheckPCXHeader(cases[i].header.data.data()), cases[i].ok) << i;
}

TEST(PcxReaderTest, DamagedFilesAreSafe) {
  Bytes b = PcxHeader(5, 8, 1, 7, 5, 8);
  // Each row holds the value 0xC7, stored as a two-byte run, so the cuts and changes can also hit
  // the run-length code.
  for (int i = 0; i < 5; i++) Encode(b, {1, 2, 3, 0xC7, 5, 6, 7, 8});
  Trailer(b, {0, 0x123456, 0x654321});
  // Steps by 7 to keep the number of loads low. Results are ignored, because the test is that both
  // decoders return on a cut file and on one with a byte inverted.
  for (size_t n = 0; n < b.size(); n += 7) {
    Fresh f;
    f.Load(std::vector<uint8_t>(b.data.begin(), b.data.begin() + n));
    std::vector<uint8_t> flip = b.data;
    flip[n] ^= 0xFF;
    Fresh g;
    g.Load(flip);
  }
  // A huge bytes-per-line in an old-form file.
  Bytes old = PcxHeader(2, 8, 3, 4, 4, 0xFFFF);
  // Read in pairs, these 64 bytes are 32 runs of one, far short of the 65535 bytes a line claims.
  // The load still succeeds.
  old.fill(64, 0xC1);
  Fresh f;
  EXPECT_TRUE(f.Load(old.data));
}

// A header whose picture its run-length data could never fill (a 185-byte
// file claiming 7968 x 7968) is refused by both decoders before any picture
// is sized; a picture whose data runs short of a few rows still loads.
TEST(PcxReaderTest, APictureLargerThanItsDataCanFillIsRefused) {
  // At 1 bit a pixel a line takes 7968 / 8 = 996 bytes. The 28 runs below give 28 * 63 = 1764
  // bytes, which is less than two lines out of 7968.
  Bytes huge = PcxHeader(5, 1, 1, 7968, 7968, 996);
  for (int i = 0; i < 28; i++) huge.u8(0xFF).u8(0xAA);
  huge.u8(0);
  pcxbitmap_t bm;
  std::string error;
  EXPECT_FALSE(PCX_DecodeImage(huge.data.data(), huge.size(), bm, error));
  EXPECT_EQ(error, "Width of PCX image is too large to handle");
  EXPECT_FALSE(PCX_DecodeOld(huge.data.data(), huge.size(), bm));
  EXPECT_TRUE(bm.pixels.empty());
  // A width of 4000 passes the width limit, so the check on data length is reached. 20 runs give
  // 1260 bytes where 48 million are needed.
  Bytes rgb = PcxHeader(5, 8, 3, 4000, 4000, 4000);
  for (int i = 0; i < 20; i++) rgb.u8(0xFF).u8(0x10);
  EXPECT_FALSE(PCX_DecodeImage(rgb.data.data(), rgb.size(), bm, error));
  EXPECT_EQ(error, "PCX image data is too short for the picture size in its header");
  // An empty buffer shows that the refusal came before the pixels were allocated.
  EXPECT_TRUE(bm.pixels.empty());
  Fresh f;
  EXPECT_FALSE(f.Load(huge.data));
  // Two rows of four, the second row's data missing: read as black.
  Bytes shortrows = PcxHeader(5, 8, 1, 4, 2, 4);
  Encode(shortrows, {1, 1, 1, 1});
  // The missing row reads as index 0, which is black in this palette.
  Trailer(shortrows, {0, 0xFCFCFC});
  Fresh g;
  ASSERT_TRUE(g.Load(shortrows.data));
  EXPECT_EQ(Pixels(*g.t), (std::vector<uint32_t>{0xFCFCFC, 0xFCFCFC, 0xFCFCFC, 0xFCFCFC, 0, 0, 0, 0}));
}
