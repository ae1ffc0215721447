/*
 * Tests the PNG sprite reader on images encoded from a specification, and on the same images taken
 * apart, altered and joined again. The pixel tests pin down how transparency is stored: a pixel
 * value of 0 means transparent, so visible black has to be moved to a near-black colour. The
 * damage tests sort faults into those that stop a load and those that give a warning while the
 * picture still loads. Further tests bound the memory a chunk may claim and try cuts and changes
 * at each position of a file.
 */
#include "resources/t_png.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/allocations.h"
#include "support/capture.h"
#include "support/images.h"
#include "t_testutil.h"

using imagetest::LoadBytes;
using imagetest::Pixel;
using imagetest::Pixels;
using testsupport::EncodePng;
using testsupport::PngChunk;
using testsupport::PngSpec;

namespace {

struct Fresh {
  TPNGSpriteTextureManager png;
  std::unique_ptr<TTexture> t{new TTexture()};
  PrintCapture capture;
  bool Load(const std::vector<uint8_t>& bytes) { return LoadBytes(png, t.get(), bytes); }
};

// Makes a true-colour image of three bytes a pixel, row after row from the top. A caller may pass
// no colours and fill in the pixels itself.
PngSpec Rgb(int w, int h, std::vector<uint32_t> colors) {
  PngSpec s;
  s.width = w;
  s.height = h;
  s.colortype = 2;
  for (uint32_t c : colors) s.pixels.insert(s.pixels.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  return s;
}

// Chunks of a PNG file: type and data, without signature.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
};

// Expects a well-formed file, as the length read here is not compared with the end of the data.
// The checksums are dropped; Join has PngChunk build the chunks anew, so an altered chunk is
// judged by its content and not by a stale checksum.
std::vector<Chunk> Split(const std::vector<uint8_t>& png) {
  std::vector<Chunk> out;
  // Skips the 8-byte signature.
  size_t pos = 8;
  while (pos + 12 <= png.size()) {
    uint32_t n = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 | uint32_t(png[pos + 2]) << 8 | png[pos + 3];
    out.push_back({std::string(png.begin() + pos + 4, png.begin() + pos + 8),
                   std::vector<uint8_t>(png.begin() + pos + 8, png.begin() + pos + 8 + n)});
    // Length, type and checksum take 4 bytes each, 12 in addition to the data.
    pos += 12 + n;
  }
  return out;
}

std::vector<uint8_t> Join(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> out = {137, 80, 78, 71, 13, 10, 26, 10};
  for (const Chunk& c : chunks) {
    auto bytes = PngChunk(c.type.c_str(), c.data);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Gives the first match, or -1. Callers use the result as an index straight away, so they must ask
// for a chunk that is there.
int Find(const std::vector<Chunk>& chunks, const char* type) {
  for (size_t i = 0; i < chunks.size(); i++)
    if (chunks[i].type == type) return int(i);
  return -1;
}

// The text that the reader's warnings begin with; the damage tests look for it at the start of the
// output.
const std::string kPrefix = "I_Warning: TPNGTextureManager(): ";

}  // namespace

TEST(PngReaderTest, AlphaCornersAndBlackPixels) {
  Fresh f;
  PngSpec s;
  s.width = 3;
  s.height = 2;
  s.colortype = 6;
  // Alpha 0 clears the pixel whatever its colour, while alpha 1, 128 and 255 all count as opaque.
  // Opaque black turns into 0x010100, because 0 would make it transparent.
  s.pixels = {10, 20, 30, 0,  0, 0, 0, 255,   1, 2, 3, 255,
              0,  0,  0,  128, 9, 9, 9, 1,    7, 7, 7, 0};
  ASSERT_TRUE(f.Load(EncodePng(s)));
  EXPECT_EQ(f.t->GetBytesPerPixel(), 4);
  EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0, 0x00010100, 0x00010203, 0x00010100, 0x00090909, 0}));
  EXPECT_EQ(f.capture.take(), "");
}

TEST(PngReaderTest, GrabOffsets) {
  {
    Fresh f;
    ASSERT_TRUE(f.Load(EncodePng(Rgb(1, 1, {0x123456}))));
    // Offsets count as present, at 0 and 0, even when the file has no grAb chunk.
    EXPECT_TRUE(f.t->HasOffsets());
    EXPECT_EQ(f.t->GetLeftOffset(), 0);
    EXPECT_EQ(f.t->GetTopOffset(), 0);
  }
  // The chunk may stand before or after the image data, so the reader must not settle the offsets
  // before it has seen the rest of the file.
  for (bool after : {false, true}) {
    Fresh f;
    PngSpec s = Rgb(1, 1, {0x123456});
    s.hasgrab = true;
    s.grabx = -5;
    s.graby = 20;
    s.grabafterdata = after;
    ASSERT_TRUE(f.Load(EncodePng(s)));
    EXPECT_EQ(f.t->GetLeftOffset(), -5) << after;
    EXPECT_EQ(f.t->GetTopOffset(), 20) << after;
  }
  {
    // A grAb chunk shorter than 8 bytes gives no offsets.
    Fresh f;
    auto chunks = Split(EncodePng(Rgb(1, 1, {0x123456})));
    // Position 1 is right behind IHDR. The 4 bytes would read as a left offset of 5, so a result
    // of 0 shows that the chunk was ignored.
    chunks.insert(chunks.begin() + 1, Chunk{"grAb", {0, 0, 0, 5}});
    ASSERT_TRUE(f.Load(Join(chunks)));
    EXPECT_EQ(f.t->GetLeftOffset(), 0);
  }
}

TEST(PngReaderTest, TransparentColourOfTrueColourAndGrey) {
  {
    Fresh f;
    PngSpec s = Rgb(3, 1, {0xFF00FF, 0x000000, 0x102030});
    // Green keeps its default, so magenta is the transparent colour. It becomes 0, while black
    // becomes 0x010100.
    s.hastrnscolor = true;
    s.trnsred = 255;
    s.trnsblue = 255;
    ASSERT_TRUE(f.Load(EncodePng(s)));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0, 0x00010100, 0x102030}));
  }
  {
    // The transparent colour is the near-black colour: black becomes 0x000100.
    Fresh f;
    // If black moved to 0x010100 here, it would match the transparent colour and vanish, so a
    // second near-black is used.
    PngSpec s = Rgb(2, 1, {0x010100, 0x000000});
    s.hastrnscolor = true;
    s.trnsred = 1;
    s.trnsgreen = 1;
    ASSERT_TRUE(f.Load(EncodePng(s)));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0, 0x00000100}));
  }
  {
    Fresh f;
    PngSpec s;
    s.width = 2;
    s.colortype = 0;
    s.bitdepth = 16;
    // Two grey samples, high byte first. 0x8000 keeps its high byte and gives 0x808080; 0xFFFF
    // equals the transparent grey and gives 0.
    s.pixels = {0x80, 0x00, 0xFF, 0xFF};
    s.hastrnscolor = true;
    s.trnsgray = 0xFFFF;
    ASSERT_TRUE(f.Load(EncodePng(s)));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x808080, 0}));
  }
}

TEST(PngReaderTest, PaletteImages) {
  std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  {
    Fresh f;
    PngSpec s;
    s.width = 4;
    s.colortype = 3;
    s.palette = pal;
    s.pixels = {0, 1, 2, 3};
    ASSERT_TRUE(f.Load(EncodePng(s)));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 1);
    // For 8-bit indices the change of black is made in the palette, and the image bytes stay as
    // they were.
    EXPECT_EQ(f.t->GetPalette()[0], 0x00010100u);
    EXPECT_EQ(f.t->GetPalette()[2], 0x0000FF00u);
    EXPECT_EQ(std::vector<uint8_t>(f.t->GetImage(), f.t->GetImage() + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
  }
  {
    // A short tRNS: the first fully transparent entry's colour turns 0.
    Fresh f;
    PngSpec s;
    s.width = 4;
    s.colortype = 3;
    s.palette = pal;
    // Entry 3 has no alpha value here and counts as opaque, so blue survives.
    s.trnsalpha = {255, 255, 0};
    s.pixels = {0, 1, 2, 3};
    ASSERT_TRUE(f.Load(EncodePng(s)));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 1);
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x00010100, 0xFF0000, 0, 0x0000FF}));
  }
  {
    // A transparent black entry stays transparent.
    Fresh f;
    PngSpec s;
    s.width = 2;
    s.colortype = 3;
    s.palette = pal;
    // The entry is both black and transparent. Transparency must win: moving it to 0x010100 would
    // make it visible.
    s.trnsalpha = {0};
    s.pixels = {0, 1};
    ASSERT_TRUE(f.Load(EncodePng(s)));
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0, 0xFF0000}));
  }
  {
    // A tRNS of 256 entries: a 32-bit texture.
    Fresh f;
    PngSpec s;
    s.width = 4;
    s.colortype = 3;
    s.palette = std::vector<uint32_t>(256, 0x445566);
    s.palette[0] = 0;
    s.palette[1] = 0x112233;
    s.palette[3] = 0x999999;
    // Alpha 200 is treated as opaque, so these colours come through unchanged. Entry 3 alone has
    // alpha 0 and turns into 0.
    s.trnsalpha = std::vector<uint8_t>(256, 200);
    s.trnsalpha[3] = 0;
    s.pixels = {0, 1, 2, 3};
    ASSERT_TRUE(f.Load(EncodePng(s)));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 4);
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x00010100, 0x112233, 0x445566, 0}));
  }
  {
    // Palette images of fewer bits go the true-colour way.
    Fresh f;
    PngSpec s;
    s.width = 3;
    s.colortype = 3;
    s.bitdepth = 2;
    s.palette = pal;
    // Four 2-bit indices, 0 to 3, packed from the top. The picture is 3 wide, so the last one is
    // padding.
    s.pixels = {0b00011011};
    ASSERT_TRUE(f.Load(EncodePng(s)));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 4);
    EXPECT_EQ(Pixels(*f.t), (std::vector<uint32_t>{0x00010100, 0xFF0000, 0x00FF00}));
  }
}

TEST(PngReaderTest, PaletteImagesBelowEightBitsWithTransparency) {
  // Expanded with a tRNS chunk, such rows come out at four bytes a pixel.
  for (int depth : {1, 2, 4})
    for (bool interlaced : {false, true}) {
      Fresh f;
      PngSpec s;
      // At four bytes a pixel a row takes 256 bytes, where three would take 192. Room reckoned at
      // three bytes a pixel would be too small by a quarter.
      s.width = 64;
      s.height = 2;
      s.colortype = 3;
      s.bitdepth = depth;
      s.interlaced = interlaced;
      s.palette = {0x102030, 0xA0B0C0};
      s.trnsalpha = {0};
      std::vector<uint32_t> expect;
      for (int y = 0; y < 2; y++) {
        uint8_t byte = 0;
        int bits = 0;
        for (int x = 0; x < 64; x++) {
          // A period of 3 does not line up with the 8, 4 or 2 pixels in a byte, so a shifted or
          // swapped byte shows up in the comparison.
          const int index = (x + y) % 3 == 0 ? 0 : 1;
          expect.push_back(index ? 0xA0B0C0 : 0);
          // Packs from the high bits down. At depth 2 the shifts are 6, 4, 2 and 0. 64 pixels fill
          // whole bytes at the three depths, so no bits are left over at the end of a row.
          byte = uint8_t(byte | index << (8 - depth - bits));
          bits += depth;
          if (bits == 8) {
            s.pixels.push_back(byte);
            byte = 0;
            bits = 0;
          }
        }
      }
      ASSERT_TRUE(f.Load(EncodePng(s))) << depth << " " << interlaced;
      EXPECT_EQ(Pixels(*f.t), expect) << depth << " " << interlaced;
      EXPECT_EQ(f.capture.take(), "");
    }
}

// A chunk claiming far more than the file holds, and a text chunk of any
// size: no room is made for either.
TEST(PngReaderTest, ChunksClaimingMoreThanTheFileGetNoRoom) {
  PngSpec s;
  s.width = 2;
  s.colortype = 3;
  s.palette = {0x102030, 0x405060};
  s.pixels = {0, 1};
  const std::vector<uint8_t> good = EncodePng(s);
  auto chunks = Split(good);
  std::vector<uint8_t> bad(good.begin(), good.begin() + 8);
  for (const Chunk& c : chunks) {
    // A chunk head written by hand, since PngChunk would store the true length. It claims
    // 0x115C2817 bytes, about 291 million, and just a few dozen follow.
    if (c.type == "IDAT") bad.insert(bad.end(), {0x11, 0x5C, 0x28, 0x17, 'z', 'T', 'X', 't', 0, 0, 0, 0});
    auto bytes = PngChunk(c.type.c_str(), c.data);
    bad.insert(bad.end(), bytes.begin(), bytes.end());
  }
  Fresh f;
  testsupport::LargestAllocation largest;
  // The result is not checked. What matters is the largest single allocation, below 1 MiB, and
  // that something was printed.
  f.Load(bad);
  EXPECT_LT(largest.bytes(), size_t(1) << 20);
  EXPECT_NE(f.capture.take(), "");
}

TEST(PngReaderTest, InterlacedAndSixteenBitImages) {
  Fresh f;
  PngSpec s;
  // A picture one pixel larger than the 8 x 8 interlace pattern, so the passes also have to handle
  // the start of a second tile.
  s.width = 9;
  s.height = 9;
  s.colortype = 2;
  s.bitdepth = 16;
  s.interlaced = true;
  std::vector<uint32_t> expect;
  for (int i = 0; i < 81; i++) {
    // Green is odd and so not zero, which keeps black out of the picture and leaves the expected
    // colours untouched.
    uint8_t r = uint8_t(i), g = uint8_t(i * 2 + 1), b = uint8_t(255 - i);
    // The second byte of each sample is the low one and must be dropped.
    s.pixels.insert(s.pixels.end(), {r, 0x11, g, 0x22, b, 0x33});
    expect.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | b);
  }
  ASSERT_TRUE(f.Load(EncodePng(s)));
  EXPECT_EQ(Pixels(*f.t), expect);
}

TEST(PngReaderTest, DamagedFilesGiveTheirMessages) {
  const std::vector<uint8_t> good = EncodePng(Rgb(4, 4, std::vector<uint32_t>(16, 0x808080)));
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* message;
    // Whether the picture loads in spite of the warning. It does when the fault leaves the image
    // rows complete.
    bool loads;
  };
  std::vector<Case> cases;
  cases.push_back({"not a PNG", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "The file being readed is not a valid", false});
  cases.push_back({"empty", {}, "The file being readed is not a valid", false});
  {
    auto c = Split(good);
    std::swap(c[0], c[1]);
    cases.push_back({"IHDR not first", Join(c), "(IHDR chunk is not the first)", false});
  }
  {
    auto c = Split(good);
    // Positions in the IHDR data: width 0 to 3, height 4 to 7, colour type 9, compression 10,
    // interlace 12.
    c[0].data[9] = 5;  // colour type 5
    cases.push_back({"damaged IHDR", Join(c), "one of its main piece of data (ihdr)", false});
  }
  {
    auto c = Split(good);
    // The width is stored high byte first and was 4. The bytes 0, 1, 0, 4 now give 65540, above
    // the 65535 that the message names.
    c[0].data[0] = 0;
    c[0].data[1] = 1;  // width 65536
    cases.push_back({"too wide", Join(c), "which is 65535 pixels length.", false});
  }
  {
    auto c = Split(good);
    // 0x2001 is 8193. This passes the first limit and meets the second, which has its own message.
    c[0].data[2] = 0x20;
    c[0].data[3] = 0x01;  // width 8193
    cases.push_back({"above the limit", Join(c), "which is 8192 pixels length.", false});
  }
  {
    auto c = Split(good);
    c[0].data[10] = 1;
    cases.push_back({"compression", Join(c), "unknown compression scheme", false});
  }
  {
    auto c = Split(good);
    c[0].data[12] = 2;
    cases.push_back({"interlace", Join(c), "unknown interlace scheme", false});
  }
  {
    auto c = Split(good);
    // An upper-case first letter marks a chunk as critical, so a reader that does not know it must
    // give up.
    c.insert(c.begin() + 1, Chunk{"ABCD", {1, 2, 3}});
    cases.push_back({"unknown critical", Join(c), "unknown critical part", false});
  }
  {
    auto c = Split(good);
    c.erase(c.begin() + Find(c, "IDAT"));
    cases.push_back({"no IDAT", Join(c), "contains no data.", false});
  }
  {
    auto bytes = good;
    // The rows were read before this chunk, so the wrong checksum costs a warning and not the
    // picture.
    bytes.back() ^= 0xFF;  // the CRC of IEND
    cases.push_back({"crc", bytes, "(crc error)", true});
  }
  {
    auto c = Split(good);
    // 770 is more than 256 entries of 3 bytes and no multiple of 3. A true-colour picture does not
    // need its palette, so it still loads.
    c.insert(c.begin() + 1, Chunk{"PLTE", std::vector<uint8_t>(770, 1)});
    cases.push_back({"palette", Join(c), "contains an invalid palette.", true});
  }
  {
    auto c = Split(good);
    int i = Find(c, "IDAT");
    // The first two bytes are the zlib header and stay intact, so the failure comes from the
    // compressed stream itself.
    for (size_t k = 2; k < c[i].data.size(); k++) c[i].data[k] = 0xFF;
    cases.push_back({"compressed data", Join(c), "invalid compressed data.\r\n Description: ", false});
  }
  {
    auto c = Split(good);
    c.erase(c.begin() + Find(c, "IEND"));
    cases.push_back({"no IEND", Join(c), "unexpected end of the file.", true});
  }
  for (const Case& c : cases) {
    Fresh f;
    bool ok = f.Load(c.file);
    std::string out = f.capture.take();
    EXPECT_EQ(ok, c.loads) << c.what;
    // rfind with position 0 matches at the very start and nowhere else, so no other text may come
    // before the warning.
    EXPECT_EQ(out.rfind(kPrefix, 0), 0u) << c.what << ": " << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << c.what;
  }
}

// A picture whose data cannot fill it (a file cut after its header, or
// inside its image data, plain or interlaced) warns and does not load, so
// that the caller goes on to the next file kind or the lump; one whose
// every row arrived loads in spite of what is missing after them.
TEST(PngReaderTest, APictureItsDataCannotFillWarnsAndDoesNotLoad) {
  const auto picture = [](bool interlaced) {
    PngSpec s = Rgb(64, 64, {});
    s.interlaced = interlaced;
    for (int i = 0; i < 64 * 64; i++) s.pixels.insert(s.pixels.end(), {uint8_t(i * 7), uint8_t(i * 13), uint8_t(i)});
    return EncodePng(s);
  };
  const std::vector<uint8_t> plain = picture(false), interlaced = picture(true);
  // Gives the offset just past the first IDAT chunk: the signature, then 12 bytes and the data for
  // each chunk up to it.
  const auto idatend = [](const std::vector<uint8_t>& bytes) {
    auto c = Split(bytes);
    size_t at = 8;
    for (int k = 0; k <= Find(c, "IDAT"); k++) at += 12 + c[k].data.size();
    return at;
  };
  // 33 is the signature plus the IHDR chunk, 8 + 12 + 13. The interlaced file loses its last 200
  // bytes of image data, from the pass that fills the odd rows. The last file lacks IEND but has
  // its rows complete, so it warns and loads.
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    bool loads;
  } cases[] = {
      {"cut after the header", std::vector<uint8_t>(plain.begin(), plain.begin() + 33), false},
      {"cut inside the image data", std::vector<uint8_t>(plain.begin(), plain.begin() + long(idatend(plain) / 2)),
       false},
      {"interlaced, cut in its last pass",
       std::vector<uint8_t>(interlaced.begin(), interlaced.begin() + long(idatend(interlaced) - 200)), false},
      {"cut after the image data", std::vector<uint8_t>(plain.begin(), plain.begin() + long(idatend(plain))), true},
  };
  for (const auto& c : cases) {
    Fresh f;
    EXPECT_EQ(f.Load(c.file), c.loads) << c.what;
    const std::string out = f.capture.take();
    EXPECT_EQ(out.rfind(kPrefix, 0), 0u) << c.what << ": " << out;
    // A pixel in the bottom row, which is right only if the data arrived to the end. Its number is
    // 4033, so the colour is 0x47CDC1.
    const uint32_t last = 63 * 64 + 1;  // the pixel (1, 63)
    if (c.loads) {
      EXPECT_EQ(Pixel(*f.t, 1, 63), (last * 7 & 255) << 16 | (last * 13 & 255) << 8 | (last & 255)) << c.what;
    }
  }
}

TEST(PngReaderTest, EveryCutOfAFileIsSafe) {
  PngSpec s;
  s.width = 5;
  s.height = 5;
  s.colortype = 3;
  // Palette, transparency and offsets together give the file several kinds of chunk for the cuts
  // to fall into.
  s.palette = {0, 0x111111, 0x222222};
  s.trnsalpha = {0, 128};
  s.hasgrab = true;
  for (int i = 0; i < 25; i++) s.pixels.push_back(uint8_t(i % 3));
  const std::vector<uint8_t> good = EncodePng(s);
  for (size_t n = 0; n < good.size(); n++) {
    // Both loads share one reader and texture, so the second also runs on whatever the cut file
    // left behind.
    Fresh f;
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    f.Load(cut);
    // Flipping one byte instead.
    std::vector<uint8_t> flip = good;
    // Changes four bits of the byte. As with the cuts, the result is not looked at; the load has
    // to come back.
    flip[n] ^= 0x5A;
    f.Load(flip);
  }
}
