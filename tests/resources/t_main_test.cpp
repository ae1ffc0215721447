/*
 * Checks the texture class, its pixel formats and the search for external textures by name. The
 * first group builds small images, writes known pixels and reads them back as 32-bit colours or
 * raw indexes. The second group replaces the global stream opener with RecordingOpener, which
 * notes each requested name and serves bytes from a list in memory. Registry has to live for the
 * whole of such a test: it starts the texture code, empties the two shared lists, and undoes the
 * swap at the end.
 */
#include "resources/t_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/d_pelkor_streams.h"
#include "Base/d_pelkor_strings.h"
#include "support/capture.h"
#include "t_testutil.h"

using imagetest::Pixel;
using imagetest::Pixels;

namespace {

// The image exists once format, width and height are all set, and its pixels start as 0. The
// caller owns the result.
TTexture* MakeTexture(int bpp, int w, int h) {
  TTexture* t = new TTexture();
  t->SetBytesPerPixel(bpp);
  t->SetWidth(uint16_t(w));
  t->SetHeight(uint16_t(h));
  return t;
}

void Put32(TTexture& t, int x, int y, uint32_t c) { t.WritePixels(x, y, 32, &c, 1); }

}  // namespace

TEST(TextureTest, NewTextureHasNoFormatAndDefaultOffsets) {
  std::unique_ptr<TTexture> t(new TTexture());
  EXPECT_EQ(t->GetBytesPerPixel(), 0);
  EXPECT_EQ(t->GetImage(), nullptr);
  EXPECT_FALSE(t->HasOffsets());
  t->SetBytesPerPixel(4);
  t->SetWidth(7);
  t->SetHeight(9);
  ASSERT_NE(t->GetImage(), nullptr);
  // 7 * 9 pixels of 4 bytes, plus 4 bytes in front that hold width and height as 16-bit numbers,
  // low byte first.
  EXPECT_EQ(t->GetImageSize(), 7 * 9 * 4 + 4);
  const uint8_t* block = t->GetImageBlock();
  EXPECT_EQ(block[0] | block[1] << 8, 7);
  EXPECT_EQ(block[2] | block[3] << 8, 9);
  // Until offsets are set, left is half the width rounded down, 7 / 2 = 3, and top is the height.
  EXPECT_EQ(t->GetLeftOffset(), 3);
  EXPECT_EQ(t->GetTopOffset(), 9);
  t->SetLeftOffset(-5);
  // One offset is not enough; both must be set, and a top of 0 counts as set.
  EXPECT_FALSE(t->HasOffsets());
  t->SetTopOffset(0);
  EXPECT_TRUE(t->HasOffsets());
  EXPECT_EQ(t->GetLeftOffset(), -5);
  EXPECT_EQ(t->GetTopOffset(), 0);
}

TEST(TextureTest, ConvertersOfTheThreeFormats) {
  std::unique_ptr<TTexture> t(new TTexture());
  t->SetBytesPerPixel(1);
  // White is the last entry of the colour cube, 40 + 5 + 30 + 180 = 255. Black is its first, 40,
  // although entry 20 is black as well.
  EXPECT_EQ(t->Convert(0x00FFFFFF), 255u);
  EXPECT_EQ(t->Convert(0x00000000), 40u);
  EXPECT_EQ(t->Convert(0x00FF0000), 45u);
  // The cube of the built-in palette: index 40 + r + 6g + 36b holds 51r, 51g, 51b.
  EXPECT_EQ(T_DefaultPalette()[t->Convert(0x00FF0000)], 0x00FF0000u);
  EXPECT_EQ(T_DefaultPalette()[15], 0x00FCFCFCu);
  EXPECT_EQ(T_DefaultPalette()[20], 0u);
  t->SetBytesPerPixel(2);
  // Two-byte pixels keep the top five bits of each channel: red 0xF8 becomes 31, at bit 10 that is
  // 0x7C00.
  EXPECT_EQ(t->Convert(0x00FFFFFF), 0x7FFFu);
  EXPECT_EQ(t->Convert(0x00F80000), 0x7C00u);
  t->SetBytesPerPixel(4);
  EXPECT_EQ(t->Convert(0x12345678), 0x00345678u);

  std::unique_ptr<TTexture> w(MakeTexture(2, 2, 1));
  uint16_t px[2] = {0x7FFF, 0x001F};
  w->WritePixels(0, 0, 16, px, 2);
  // Five bits are widened by a shift alone, so 31 reads back as 0xF8 and full white is never
  // reached.
  EXPECT_EQ(Pixel(*w, 0, 0), 0x00F8F8F8u);
  EXPECT_EQ(Pixel(*w, 1, 0), 0x000000F8u);
}

TEST(TextureTest, WritePixelsFromEachSourceFormat) {
  std::unique_ptr<TTexture> t(MakeTexture(4, 8, 6));
  uint32_t pal[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  t->SetPalette(pal, 4, 4, 0);
  // The highest bit is the leftmost pixel, so pixels 0 and 2 take palette entry 1, red.
  uint8_t bits1 = 0xA0;  // 1 0 1 0 0 0 0 0
  t->WritePixels(0, 0, 1, &bits1, 4);
  // The high half of a byte comes first: 0x12 0x30 gives indexes 1, 2, 3, and the count of 3
  // leaves the last half unread.
  uint8_t bits4[2] = {0x12, 0x30};
  t->WritePixels(0, 1, 4, bits4, 3);
  uint8_t bits8[2] = {3, 2};
  t->WritePixels(0, 2, 8, bits8, 2);
  uint16_t bits15 = 0x7C00;
  t->WritePixels(0, 3, 15, &bits15, 1);
  uint8_t bits24[3] = {0x11, 0x22, 0x33};  // blue, green, red
  t->WritePixels(0, 4, 24, bits24, 1);
  uint8_t bits7 = 1;
  t->WritePixels(0, 5, 7, &bits7, 1);  // unknown source format: nothing
  EXPECT_EQ(Pixel(*t, 0, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(*t, 1, 0), 0x000000u);
  EXPECT_EQ(Pixel(*t, 2, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(*t, 0, 1), 0xFF0000u);
  EXPECT_EQ(Pixel(*t, 1, 1), 0x00FF00u);
  EXPECT_EQ(Pixel(*t, 2, 1), 0x0000FFu);
  EXPECT_EQ(Pixel(*t, 0, 2), 0x0000FFu);
  EXPECT_EQ(Pixel(*t, 1, 2), 0x00FF00u);
  EXPECT_EQ(Pixel(*t, 0, 3), 0xF80000u);
  EXPECT_EQ(Pixel(*t, 0, 4), 0x332211u);
  EXPECT_EQ(Pixel(*t, 0, 5), 0u);
}

TEST(TextureTest, WritesOutsideTheImageAreClipped) {
  std::unique_ptr<TTexture> t(MakeTexture(4, 4, 2));
  std::vector<uint32_t> run(16, 0x00ABCDEF);
  t->WritePixels(2, 0, 32, run.data(), 16);  // passes the row's end
  t->WritePixels(0, 2, 32, run.data(), 4);   // below the image
  // A run that starts left of the image is dropped whole, even though three of its four pixels
  // would fall inside. A run that is too long on the right is cut instead.
  t->WritePixels(-1, 1, 32, run.data(), 4);  // left of it
  t->WritePixels(4, 1, 32, run.data(), 4);
  std::vector<uint32_t> expect = {0, 0, 0x00ABCDEF, 0x00ABCDEF, 0, 0, 0, 0};
  EXPECT_EQ(Pixels(*t), expect);
}

TEST(TextureTest, ColumnsAndRowsWrap) {
  std::unique_ptr<TTexture> t(MakeTexture(4, 3, 2));
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) Put32(*t, x, y, uint32_t(y * 10 + x));
  uint32_t col[5];
  // The read wraps both ways: 4 mod 3 picks the column, and five pixels from a height of 2 take
  // rows 0, 1, 0, 1, 0. The result is the number asked for, not the height.
  EXPECT_EQ(t->GetColumn32(4, 5, col), 5);  // column 4 is column 1
  EXPECT_EQ(std::vector<uint32_t>(col, col + 5), (std::vector<uint32_t>{1, 11, 1, 11, 1}));
  uint32_t row[4];
  t->GetRow32(-1, 4, row);  // row -1 is row 1
  EXPECT_EQ(std::vector<uint32_t>(row, row + 4), (std::vector<uint32_t>{10, 11, 12, 10}));
}

TEST(TextureTest, PaletteFormatsAndTint) {
  std::unique_ptr<TTexture> t(MakeTexture(1, 2, 1));
  // BMP entries: blue, green, red, unused.
  uint8_t bmp[8] = {0x10, 0x20, 0x30, 0x99, 0xFF, 0x00, 0x80, 0};
  // The entry's fourth byte, 0x99, must not reach the colour.
  t->SetPalette(bmp, 2, 4, 0x00081008);
  EXPECT_EQ(t->GetPalette()[0], 0x00302010u);
  EXPECT_EQ(t->GetPalette()[1], 0x008000FFu);
  // 5-5-5 entries: red at 10, green at 5, blue at 0.
  uint16_t tga[2] = {0x7C00, 0x03FF};
  t->SetPalette(tga, 2, 2, 0x00050A05);
  // 0x7C00 has only red at 31, which widens to 0xF8; 0x03FF has green and blue at 31.
  EXPECT_EQ(t->GetPalette()[0], 0x00F80000u);
  EXPECT_EQ(t->GetPalette()[1], 0x0000F8F8u);

  std::vector<uint32_t> pal(256);
  for (uint32_t i = 0; i < 256; i++) pal[i] = i * 0x010101;
  t->SetPalette(pal.data(), 256, 4, 0);
  uint8_t idx[2] = {0, 255};
  t->WritePixels(0, 0, 8, idx, 2);
  uint32_t out[2];
  // The tint is added channel by channel and stops at 255, so white stays white and blue does not
  // carry into green.
  ASSERT_TRUE(t->GetRow32Tinted(0, 2, 0x000010, out));
  EXPECT_EQ(out[0], 0x00000010u);
  EXPECT_EQ(out[1], 0x00FFFFFFu);  // saturates
  // The tint of the last tinted read stays in the draw palette: 0x050505 plus 0x10 is 0x050515.
  EXPECT_EQ(t->GetDrawPalette()[5], 0x00050515u);
  t->SetTint(0x000010);  // same tint: nothing changes
  EXPECT_EQ(t->GetDrawPalette()[5], 0x00050515u);
  t->SetTint(0);
  // Going back to 0 must restore the exact colours. White had been clamped, so subtracting the old
  // tint could not do it; the plain palette has to be kept apart.
  for (int i = 0; i < 256; i++) ASSERT_EQ(t->GetDrawPalette()[i], pal[i]) << i;
  // Plain reads ignore the tint.
  t->SetTint(0x101010);
  t->GetRow32(0, 2, out);
  EXPECT_EQ(out[0], 0u);

  std::unique_ptr<TTexture> c(MakeTexture(4, 1, 1));
  // Tinting works through the palette, so a 4-byte image answers false.
  EXPECT_FALSE(c->GetRow32Tinted(0, 1, 0x10, out));
  EXPECT_FALSE(c->GetColumn32Tinted(0, 1, 0x10, out));
  // Without a palette the built-in one is drawn.
  EXPECT_EQ(c->GetDrawPalette(), T_DefaultPalette());
}

TEST(TextureTest, SizeChangesKeepTheCommonPart) {
  std::unique_ptr<TTexture> t(MakeTexture(4, 2, 2));
  Put32(*t, 0, 0, 1);
  Put32(*t, 1, 0, 2);
  Put32(*t, 0, 1, 3);
  Put32(*t, 1, 1, 4);
  // A new width changes where each row starts, so the old rows must be moved: 1 2 / 3 4 becomes 1
  // 2 0 / 3 4 0, with new pixels 0.
  t->SetWidth(3);
  EXPECT_EQ(Pixels(*t), (std::vector<uint32_t>{1, 2, 0, 3, 4, 0}));
  t->SetHeight(1);
  EXPECT_EQ(Pixels(*t), (std::vector<uint32_t>{1, 2, 0}));
  // A zero side drops the image, and the size is then 0, without the 4 bytes in front.
  t->SetWidth(0);
  EXPECT_EQ(t->GetImage(), nullptr);
  EXPECT_EQ(t->GetImageSize(), 0);
  // Refused formats leave the old one in place, so 4 is still there after all three calls.
  t->SetBytesPerPixel(3);  // not a format
  t->SetBytesPerPixel(0);
  t->SetBytesPerPixel(5);
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
}

TEST(TextureTest, ScaleToRepeatsAndPicksNearestPixels) {
  std::unique_ptr<TTexture> t(MakeTexture(4, 64, 64));
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) Put32(*t, x, y, uint32_t(y * 64 + x));
  t->ScaleTo(128, 128);
  ASSERT_EQ(t->GetWidth(), 128);
  // Each source pixel fills a 2 x 2 square: at x = 17, y = 3 the value is 1 * 64 + 8 = 72. The odd
  // step of 17 visits even and odd columns.
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x += 17) ASSERT_EQ(Pixel(*t, x, y), uint32_t((y / 2) * 64 + x / 2)) << x << "," << y;
  std::unique_ptr<TTexture> b(MakeTexture(1, 4, 1));
  uint8_t idx[4] = {1, 2, 3, 4};
  b->WritePixels(0, 0, 8, idx, 4);
  // Shrinking 4 to 2 takes columns 0 and 2, the indexes 1 and 3. Indexes are picked and not
  // averaged, because a mean of two indexes is an unrelated colour.
  b->ScaleTo(2, 1);
  EXPECT_EQ(b->GetImage()[0], 1);
  EXPECT_EQ(b->GetImage()[1], 3);
  // Without an image only the size is set.
  std::unique_ptr<TTexture> e(new TTexture());
  e->ScaleTo(5, 6);
  EXPECT_EQ(e->GetWidth(), 5);
  EXPECT_EQ(e->GetHeight(), 6);
  EXPECT_EQ(e->GetImage(), nullptr);
}

TEST(TextureTest, ConversionsBetweenFormats) {
  std::unique_ptr<TTexture> t(MakeTexture(1, 2, 1));
  uint32_t pal[2] = {0x00302010, 0x00FFFFFF};
  t->SetPalette(pal, 2, 4, 0);
  uint8_t idx[2] = {0, 1};
  t->WritePixels(0, 0, 8, idx, 2);
  // Set before the conversion to show that a tint affects drawing only and is not baked into the
  // pixels.
  t->SetTint(0x00101010);
  t->ConvertTo32bit();
  EXPECT_EQ(t->GetBytesPerPixel(), 4);
  EXPECT_EQ(Pixels(*t), (std::vector<uint32_t>{0x00302010, 0x00FFFFFF}));  // untinted

  // The grey level is the plain mean, 0x60 / 3 = 0x20. The palette becomes a grey ramp, so a
  // stored byte is both index and level.
  t->ConvertToGray8();
  EXPECT_EQ(t->GetBytesPerPixel(), 1);
  EXPECT_EQ(t->GetImage()[0], (0x30 + 0x20 + 0x10) / 3);
  EXPECT_EQ(t->GetImage()[1], 255);
  EXPECT_EQ(t->GetPalette()[0x20], 0x00202020u);

  std::unique_ptr<TTexture> m(MakeTexture(4, 3, 1));
  for (int x = 0; x < 3; x++) Put32(*m, x, 0, uint32_t(x + 1));
  m->Mirror();
  EXPECT_EQ(Pixels(*m), (std::vector<uint32_t>{3, 2, 1}));

  std::unique_ptr<TTexture> s(MakeTexture(4, 1, 1));
  Put32(*s, 0, 0, 0x00112233);
  s->SwapRedBlue();
  EXPECT_EQ(Pixel(*s, 0, 0), 0x00332211u);
  s->SwapRedBlue();  // once per texture
  EXPECT_EQ(Pixel(*s, 0, 0), 0x00332211u);
}

TEST(TextureTest, TransparentColorsAlphaMaskAndClone) {
  std::unique_ptr<TTexture> t(MakeTexture(4, 2, 2));
  Put32(*t, 0, 0, 0x00FF00FF);
  Put32(*t, 1, 0, 0x00123456);
  Put32(*t, 0, 1, 0x0000FFFF);
  t->SetKeyColor1(0x00FF00FF);
  t->SetKeyColor2(0x0000FFFF);
  // No pixel has this third key, so it must change nothing.
  t->SetKeyColor3(0x00ABCDEF);
  t->ApplyTransparentColors();
  // Pixel (1, 1) is 0, not a key colour: opaque black.
  EXPECT_EQ(Pixels(*t), (std::vector<uint32_t>{0, 0xFF123456, 0, 0xFF000000}));

  std::unique_ptr<TTexture> c(MakeTexture(4, 4, 2));
  // A mask of another size, 1-byte with grey levels 0x40 and 0xC0.
  std::unique_ptr<TTexture> mask(MakeTexture(1, 2, 1));
  uint32_t grey[2] = {0x00404040, 0x00C0C0C0};
  mask->SetPalette(grey, 2, 4, 0);
  uint8_t idx[2] = {0, 1};
  mask->WritePixels(0, 0, 8, idx, 2);
  // The 2 x 1 mask is stretched over 4 x 2: columns 0 and 1 take 0x40, columns 2 and 3 take 0xC0.
  // The grey goes into the top byte, above colours that are still 0.
  c->ApplyAlphaMask(mask.get());
  EXPECT_EQ(c->GetFlag(), 1);
  EXPECT_EQ(Pixels(*c), (std::vector<uint32_t>{0x40000000, 0x40000000, 0xC0000000, 0xC0000000, 0x40000000,
                                               0x40000000, 0xC0000000, 0xC0000000}));

  // The clone is an object of its own, freed separately, and carries pixels, flag and palette.
  // Offsets that were never set stay unset.
  std::unique_ptr<TTexture> copy(c->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Pixels(*copy), Pixels(*c));
  EXPECT_EQ(copy->GetFlag(), 1);
  EXPECT_FALSE(copy->HasOffsets());
  std::unique_ptr<TTexture> p(MakeTexture(1, 1, 1));
  p->SetPalette(grey, 2, 4, 0);
  std::unique_ptr<TTexture> pc(p->Clone());
  ASSERT_TRUE(pc->HasPalette());
  EXPECT_EQ(pc->GetPalette()[1], 0x00C0C0C0u);
}

// ---- registry ---------------------------------------------------------------

namespace {

// Both lists are shared by the opener and the tests below; Registry empties them so that no test
// sees another's names or files.
std::vector<std::string> triednames;
std::vector<std::pair<std::string, std::vector<uint8_t>>> files;

// Names are compared exactly, so entries in files must be in the upper case the search asks for.
// The new stream is not recorded here, so it belongs to whoever asked; null means there is no such
// file.
TKStream* RecordingOpener(const std::string& name) {
  triednames.push_back(name);
  for (auto& f : files)
    if (f.first == name) {
      auto* s = new TKMemoryStream();
      s->Write(f.second.data(), int32_t(f.second.size()));
      // Writing leaves the position at the end, where a reader would find nothing.
      s->Seek(0, sFromBeginning);
      return s;
    }
  return nullptr;
}

struct Registry {
  // Initialised before the constructor body runs, so it holds the opener from before the swap.
  texturestreamopener_t saved = T_TextureStreamOpener;
  Registry() {
    T_Init();
    T_TextureStreamOpener = RecordingOpener;
    triednames.clear();
    files.clear();
  }
  ~Registry() {
    T_ShutDown();
    T_TextureStreamOpener = saved;
  }
};

}  // namespace

TEST(TextureManagerTest, LookUpByExtension) {
  Registry r;
  TTextureManager* png = T_FindTextureManager(".png");
  ASSERT_NE(png, nullptr);
  // One manager answers to both .PNG and .PNGSPRITE and reports the latter. The lookup ignores
  // case.
  EXPECT_EQ(png->GetExt(), ".PNGSPRITE");
  EXPECT_EQ(T_FindTextureManager(".PNGSPRITE"), png);
  ASSERT_NE(T_FindTextureManager(".JPG"), nullptr);
  EXPECT_EQ(T_FindTextureManager(".JPG")->GetExt(), ".JPG");
  EXPECT_EQ(T_FindTextureManager(".jpeg")->GetExt(), ".JPEG");
  EXPECT_EQ(T_FindTextureManager(".TGA")->GetExt(), ".TGA");
  EXPECT_EQ(T_FindTextureManager(".BMP")->GetExt(), ".BMP");
  EXPECT_EQ(T_FindTextureManager(".PCX")->GetExt(), ".PCX");
  EXPECT_EQ(T_FindTextureManager(""), nullptr);
  EXPECT_EQ(T_FindTextureManager(".GIF"), nullptr);
}

TEST(TextureManagerTest, ExternalTextureTriesEveryExtensionInOrder) {
  Registry r;
  PrintCapture capture;
  EXPECT_EQ(T_LoadExternalTexture("wall01"), nullptr);
  std::vector<std::string> expect;
  // Built from the live extension list, so a longer list still passes; the fixed positions below
  // pin the order that matters.
  for (int i = 0; i < T_TextureExtensions()->GetCount(); i++) expect.push_back("WALL01" + T_TextureExtensions()->Get(i));
  EXPECT_EQ(triednames, expect);
  EXPECT_EQ(expect.front(), "WALL01.PNG");
  EXPECT_EQ(expect[1], "WALL01.PNGSPRITE");
  EXPECT_EQ(expect[2], "WALL01.JPG");
  EXPECT_EQ(expect[5], "WALL01.TGA");
  EXPECT_EQ(expect[6], "WALL01.BMP");

  triednames.clear();
  T_LoadExternalTexture("wall02.tga");
  ASSERT_GE(triednames.size(), 7u);
  EXPECT_EQ(triednames[0], "WALL02.TGA.PNG");
  // At its own extension's turn the name is used as it is, not as WALL02.TGA.TGA. Before and after
  // that, extensions are simply appended.
  EXPECT_EQ(triednames[5], "WALL02.TGA");
  EXPECT_EQ(triednames[6], "WALL02.TGA.BMP");
  EXPECT_EQ(capture.take(), "");  // a missing texture is no message
}

TEST(TextureManagerTest, MissesAreRememberedUntilCleared) {
  Registry r;
  T_LoadExternalTexture("nothing");
  size_t first = triednames.size();
  EXPECT_GT(first, 0u);
  // Another case of the same name must hit the remembered miss.
  T_LoadExternalTexture("NOTHING");
  EXPECT_EQ(triednames.size(), first);  // no second look in the packs
  T_ClearMissCache();
  T_LoadExternalTexture("nothing");
  EXPECT_EQ(triednames.size(), 2 * first);
}

TEST(TextureManagerTest, ALaterExtensionLoadsAfterAFailedOne) {
  Registry r;
  PrintCapture capture;
  // WALLA.PNG is not a PNG; WALLA.TGA is a 1 x 1 true-colour image.
  files.push_back({"WALLA.PNG", {'n', 'o', 't', ' ', 'p', 'n', 'g', '!'}});
  // The 18-byte header of a Targa: type 2, width and height 1, 24 bits. The pixel follows as blue,
  // green, red, so 30 20 10 reads as 0x102030.
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  tga[12] = 1;
  tga[14] = 1;
  tga[16] = 24;
  tga.insert(tga.end(), {0x30, 0x20, 0x10});
  files.push_back({"WALLA.TGA", tga});
  // .PNG comes before .TGA in the order, so the bad file is opened first; its failure must print a
  // warning and let the search go on.
  std::unique_ptr<TTexture> t(T_LoadExternalTexture("walla"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Pixel(*t, 0, 0), 0x00102030u);
  std::string out = capture.take();
  EXPECT_NE(out.find("I_Warning: TPNGTextureManager(): The file being readed is not a valid"), std::string::npos);
  EXPECT_NE(out.find("  Found external texture WALLA.TGA\r\n"), std::string::npos);
}
