/*
 * Covers reading and writing whole files, choosing screenshot names and formats, the TGA bitmap
 * class, and complete screenshots of a made-up 640 x 480 frame. Picture files are checked by their
 * raw bytes, by loading them back, or by decoding them with libpng and libjpeg. The frame tests
 * share global state, namely the screens, the palette blitpalette32 and the format settings, which
 * the fixture prepares before each test. They also change the working directory, because the
 * screenshot folders are looked up relative to it.
 */
#include "Base/m_misc.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <cstring>

#include "Base/d_pelkor_streams.h"
#include "Base/m_argv.h"
#include "Base/m_defaults.h"
#include "Base/m_tga.h"
#include "Base/d_pelkor_helpers.h"
#include "Base/d_pelkor_strings.h"
#include "Base/z_zone.h"
#include "resources/i_video.h"
#include "resources/v_video.h"
#include "resources/v_screenlinks.h"
#include "support/capture.h"
#include "support/tempdir.h"

using testsupport::FileExists;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

TEST(WholeFiles, WriteAppendAndRead) {
  TempDir d;
  std::string name = d.file("out.bin");
  EXPECT_TRUE(M_WriteFile(name, "abc", 3));
  EXPECT_EQ(ReadFileBytes(name), "abc");
  // Unlike M_WriteFile, which reports success or failure, M_AppendFile returns the number of bytes
  // added. It creates the file if there is none, as the new.bin case shows.
  EXPECT_EQ(M_AppendFile(name, "de", 2), 2);
  EXPECT_EQ(M_AppendFile(name, "x", 0), 0);
  EXPECT_EQ(ReadFileBytes(name), "abcde");
  EXPECT_EQ(M_AppendFile(d.file("new.bin"), "xyz", 3), 3);
  EXPECT_EQ(ReadFileBytes(d.file("new.bin")), "xyz");
  // An empty file is a success too: every byte (none) was written.
  EXPECT_TRUE(M_WriteFile(d.file("empty.bin"), "", 0));
  EXPECT_TRUE(FileExists(d.file("empty.bin")));
  // Missing folders on the way are not created for the caller; the write just fails.
  EXPECT_FALSE(M_WriteFile(d.file("no/such/folder/f.bin"), "abc", 3));

  // M_ReadFile allocates the block itself and hands it back through this reference; the caller
  // owns it and must release it with Z_Free.
  void* block = nullptr;
  EXPECT_EQ(M_ReadFile(name, block), 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(block), 5), "abcde");
  Z_Free(block);
}

// On Linux /dev/full can be opened for writing, but writes to it fail for lack of space, so
// success must not be judged by the open alone.
TEST(WholeFiles, AShortWriteIsAFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  std::vector<char> big(1 << 16, 'x');
  EXPECT_FALSE(M_WriteFile("/dev/full", big.data(), int32_t(big.size())));
}

TEST(WholeFiles, ReadingAMissingFileIsFatal) {
  // While this object lives, a fatal error arrives as a FatalError exception instead of ending the
  // test program.
  FatalErrorsThrow thrower;
  void* block = nullptr;
  std::string message;
  try {
    M_ReadFile("/no/such/file.lmp", block);
  } catch (const FatalError& e) {
    message = e.message;
  }
  EXPECT_EQ(message, "M_ReadFile(): Could not read file /no/such/file.lmp");
  // The caller's pointer is untouched on failure, so there is nothing to free.
  EXPECT_EQ(block, nullptr);
}

// Surrounding spaces and leading dots are dropped and letters raised to upper case; whatever is
// then not JPG, TGA or PNG, the empty text included, becomes PNG.
TEST(ScreenShots, FormatSettingIsNormalised) {
  const std::pair<const char*, const char*> cases[] = {
      {" .jpg ", "JPG"}, {"tga", "TGA"}, {"PNG", "PNG"}, {"", "PNG"}, {"bmp", "PNG"}, {"..png", "PNG"}};
  for (const auto& [in, out] : cases) {
    screenshotformat = in;
    M_CheckScreenShotFormat();
    EXPECT_EQ(screenshotformat, out) << in;
  }
}

// One call gives the names for all three formats plus the format to use. A bare name goes to the
// folder of each format, while a name with a folder stays where it is and only the extension
// changes, the given one keeping its case.
TEST(ScreenShots, NamesByExtensionFolderAndDate) {
  screenshotnames_t n = M_ScreenShotNames("shot1");
  EXPECT_EQ(n.format, "PNG");
  EXPECT_EQ(n.png, M_WritableFileName("DATA\\SCREENSHOTS\\PNG\\shot1.png"));
  EXPECT_EQ(n.tga, M_WritableFileName("DATA\\SCREENSHOTS\\TGA\\shot1.tga"));
  EXPECT_EQ(n.jpg, M_WritableFileName("DATA\\SCREENSHOTS\\JPG\\shot1.jpg"));
  n = M_ScreenShotNames("pics/frame.JPG");
  EXPECT_EQ(n.format, "JPG");
  EXPECT_EQ(n.jpg, "pics/frame.JPG");
  EXPECT_EQ(n.tga, "pics/frame.tga");
  EXPECT_EQ(n.png, "pics/frame.png");
  n = M_ScreenShotNames("a.tga");
  EXPECT_EQ(n.format, "TGA");
  EXPECT_EQ(n.tga, M_WritableFileName("DATA\\SCREENSHOTS\\TGA\\a.tga"));
  n = M_ScreenShotNames("00000123");
  EXPECT_EQ(n.png, M_WritableFileName("DATA\\SCREENSHOTS\\PNG\\00000123.png"));
  // Only an empty name follows this setting; a name without an extension was PNG above.
  screenshotformat = "JPG";
  n = M_ScreenShotNames("");
  EXPECT_EQ(n.format, "JPG");
  std::string prefix = M_WritableFileName("DATA\\SCREENSHOTS\\JPG\\SSHOT_Zorv3D_");
  ASSERT_EQ(n.jpg.rfind(prefix, 0), 0u) << n.jpg;
  std::string rest = n.jpg.substr(prefix.size());
  // yyyymmdd_hhnnsszzz.jpg
  ASSERT_EQ(rest.size(), 8u + 1 + 9 + 4) << rest;
  EXPECT_EQ(rest[8], '_');
  // 8 date digits, the underscore and 9 time digits put the extension at index 18.
  EXPECT_EQ(rest.substr(18), ".jpg");
  screenshotformat = "PNG";
}

// A small 32-bit picture with distinct pixels.
TTGABitmap Picture(int w, int h, int bpp, int step = 1) {
  TTGABitmap b;
  b.SetSize(w, h, bpp);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = b.ScanLine(y) + x * b.BytesPerPixel();
      // Bytes are in blue, green, red order, as TGA stores them. A larger step flattens the
      // gradients: with step 8, neighbouring pixels differ by 5 in blue instead of 40.
      p[0] = uint8_t(x * 40 / step);
      p[1] = uint8_t(y * 60 / step);
      p[2] = uint8_t(200 - x * 10 / step);
      // With 24 bits there is no fourth byte; this write would land in the next pixel or past the
      // row.
      if (bpp == 32) p[3] = 255;
    }
  return b;
}

TEST(TgaBitmap, SavesBottomUpAndLoadsBack) {
  TempDir d;
  TTGABitmap b = Picture(5, 3, 24);
  ASSERT_TRUE(b.SaveToFile(d.file("p.tga")));
  std::string bytes = ReadFileBytes(d.file("p.tga"));
  // An 18-byte header, then 5 * 3 pixels of 3 bytes without row padding. The green byte of the
  // first stored pixel is 120 because the bottom row has y = 2, and 2 * 60 = 120.
  ASSERT_EQ(bytes.size(), 18u + 5 * 3 * 3);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[12], 5);
  EXPECT_EQ(bytes[14], 3);
  EXPECT_EQ(bytes[16], 24);
  // Bit 5 of this byte marks a picture stored top row first; 0 means bottom row first.
  EXPECT_EQ(bytes[17], 0);
  // The first row in the file is the bottom row.
  EXPECT_EQ(uint8_t(bytes[18 + 1]), 120);
  TTGABitmap c;
  ASSERT_TRUE(c.LoadFromFile(d.file("p.tga"))) << c.LastError();
  ASSERT_EQ(c.Width(), 5);
  for (int y = 0; y < 3; y++) EXPECT_EQ(0, std::memcmp(c.ScanLine(y), b.ScanLine(y), 15)) << y;
}

TEST(TgaBitmap, RefusesWhatItCannotRead) {
  TempDir d;
  // Builds a 2 x 2 picture: the header and 16 pixel bytes, just enough for 32 bits and more than
  // enough for 24. Cutting the 32-bit one to 30 bytes leaves 12 of its 16 pixel bytes, hence the
  // short-file error.
  auto header = [](uint8_t cmaptype, uint8_t type, uint8_t bpp) {
    std::string h(18, '\0');
    h[1] = char(cmaptype);
    h[2] = char(type);
    h[12] = 2;
    h[14] = 2;
    h[16] = char(bpp);
    return h + std::string(16, '\x7f');
  };
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {header(0, 1, 24), TGA_ERROR_TYPE},         {header(1, 2, 24), TGA_ERROR_COLORMAPPED},
      {header(0, 2, 16), TGA_ERROR_TYPE},         {header(0, 10, 24), TGA_ERROR_RLE},
      {header(0, 2, 32).substr(0, 30), TGA_ERROR_SHORT}, {"TRUNC", TGA_ERROR_SHORT},
  };
  for (const auto& c : cases) {
    d.write("bad.tga", c.bytes);
    TTGABitmap b;
    EXPECT_FALSE(b.LoadFromFile(d.file("bad.tga")));
    EXPECT_EQ(b.LastError(), c.error);
  }
  // An identification field between header and pixels is passed over.
  std::string withid = header(0, 2, 24);
  // Byte 0 of the header holds the length of that field, so it must agree with the text inserted
  // after the 18 header bytes.
  withid[0] = 3;
  withid.insert(18, "abc");
  d.write("id.tga", withid);
  TTGABitmap b;
  EXPECT_TRUE(b.LoadFromFile(d.file("id.tga"))) << b.LastError();
  EXPECT_EQ(b.ScanLine(0)[0], 0x7f);
}

TEST(TgaBitmap, ConvertsToAJpegThatDecodesToThePicture) {
  TempDir d;
  TTGABitmap b = Picture(16, 8, 32, 8);  // smooth: JPEG keeps it closely
  ASSERT_TRUE(b.SaveToFile(d.file("p.tga")));
  ASSERT_TRUE(M_TGAToJPG(d.file("p.tga"), d.file("p.jpg"), 100));
  std::FILE* f = std::fopen(d.file("p.jpg").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // libjpeg needs its error handler in place before the decompress object is created, since
  // creation itself can report errors.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&cinfo);
  ASSERT_EQ(cinfo.output_width, 16u);
  ASSERT_EQ(cinfo.output_height, 8u);
  std::vector<uint8_t> row(16 * 3);
  int worst = 0;
  for (int y = 0; y < 8; y++) {
    // libjpeg takes an array of row pointers; here it is an array of one.
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
    for (int x = 0; x < 16; x++) {
      const uint8_t* p = b.ScanLine(y) + x * 4;
      // The decoded row is red, green, blue and the bitmap blue, green, red, so the indices cross
      // over.
      worst = std::max({worst, std::abs(row[x * 3] - p[2]), std::abs(row[x * 3 + 1] - p[1]),
                        std::abs(row[x * 3 + 2] - p[0])});
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);
  // JPEG loses detail even at quality 100, so a small difference per channel is allowed instead of
  // an exact match.
  EXPECT_LE(worst, 12);
  // A file that is not a TGA image: a warning naming it, no JPEG.
  PrintCapture cap;
  d.write("not.tga", "nothing");
  EXPECT_FALSE(M_TGAToJPG(d.file("not.tga"), d.file("not.jpg"), 90));
  EXPECT_NE(cap.take().find("not.tga"), std::string::npos);
  EXPECT_FALSE(FileExists(d.file("not.jpg")));
}

}  // namespace

namespace {

// An 8-bit frame of 640 x 480 with a known pattern and colour table.
class FrameTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getcwd(oldcwd, sizeof oldcwd), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // The sizes must be set before V_AllocScreens, which makes the screens to fit them.
    soft_screenwidth = 640;
    soft_screenheight = 480;
    V_InstallScreenLinks();
    V_AllocScreens();
    // The i / 640 term makes rows differ. Without it every second row would be the same, as 2 *
    // 640 * 7 = 8960 is 35 * 256, and a picture shifted by two rows would go unnoticed.
    for (int i = 0; i < 640 * 480; i++) screens[0].data[i] = uint8_t((i * 7 + i / 640) & 255);
    // Red, green and blue run differently, so a swap of two channels shows up as wrong pixels.
    for (int i = 0; i < 256; i++) blitpalette32[i] = uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2);
    mirrorjpgsshot = false;
    screenshotformat = "PNG";
  }
  void TearDown() override {
    V_ShutDown();
    (void)::chdir(oldcwd);
    mirrorjpgsshot = false;
    screenshotformat = "PNG";
  }
  // The expected colour as 0x00RRGGBB, taken through the palette from the live frame; valid only
  // between V_AllocScreens and V_ShutDown.
  static uint32_t Pixel(int x, int y) { return blitpalette32[screens[0].data[y * 640 + x]]; }
  char oldcwd[4096];
  TempDir d;
  // A second name for d, so SetUp and the tests work in the same folder.
  TempDir& dir = d;
};

TEST_F(FrameTest, TgaScreenshotHeaderAndPixels) {
  ASSERT_TRUE(M_WriteTGAScreenShot("shot.tga"));
  std::string t = ReadFileBytes(d.file("shot.tga"));
  ASSERT_EQ(t.size(), 18u + 640 * 480 * 4);
  EXPECT_EQ(uint8_t(t[2]), 2);
  // Sizes are stored low byte first: 128 + 2 * 256 = 640, and 224 + 1 * 256 = 480.
  EXPECT_EQ(uint8_t(t[12]), 128);
  EXPECT_EQ(uint8_t(t[13]), 2);
  EXPECT_EQ(uint8_t(t[14]), 224);
  EXPECT_EQ(uint8_t(t[15]), 1);
  EXPECT_EQ(uint8_t(t[16]), 32);
  // Bit 5 is set, so this file runs from the top row down, opposite to what TTGABitmap saves. The
  // loader has to respect the bit for the check at the end to hold.
  EXPECT_EQ(uint8_t(t[17]), 32);
  // The first two pixels, one in the middle and the very last, to catch a wrong start, pixel size
  // or end.
  for (int i : {0, 1, 12345, 640 * 480 - 1}) {
    uint32_t px = Pixel(i % 640, i / 640);
    const char* p = t.data() + 18 + 4 * i;
    EXPECT_EQ(uint8_t(p[0]), px & 255);
    EXPECT_EQ(uint8_t(p[1]), (px >> 8) & 255);
    EXPECT_EQ(uint8_t(p[2]), (px >> 16) & 255);
    EXPECT_EQ(uint8_t(p[3]), 255);
  }
  // It loads back as the same picture, top row first.
  TTGABitmap b;
  ASSERT_TRUE(b.LoadFromFile(d.file("shot.tga")));
  // Byte 2 of the last pixel is its red value.
  EXPECT_EQ(b.ScanLine(479)[4 * 639 + 2], (Pixel(639, 479) >> 16) & 255);
}

TEST_F(FrameTest, DefaultScreenshotIsAPngOfTheFrameAndTheMirrorLeavesNoTga) {
  mirrorjpgsshot = true;
  ASSERT_TRUE(M_ScreenShot("", true));
  // The caller owns the returned list, so it is held in a unique_ptr. Its entries are bare file
  // names, which is why the folder is put in front again below.
  std::unique_ptr<TKStringList> png(FindAllMatches("DATA/SCREENSHOTS/PNG/SSHOT_Zorv3D_*.png"));
  std::unique_ptr<TKStringList> jpg(FindAllMatches("DATA/SCREENSHOTS/JPG/SSHOT_Zorv3D_*.jpg"));
  std::unique_ptr<TKStringList> tga(FindAllMatches("DATA/SCREENSHOTS/TGA/*.tga"));
  ASSERT_EQ(png->Count(), 1);
  EXPECT_EQ(jpg->Count(), 1);
  EXPECT_EQ(tga->Count(), 0);

  std::FILE* f = std::fopen(d.file("DATA/SCREENSHOTS/PNG/" + png->Strings(0)).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  png_structp rd = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(rd);
  png_init_io(rd, f);
  png_read_info(rd, info);
  ASSERT_EQ(png_get_image_width(rd, info), 640u);
  ASSERT_EQ(png_get_image_height(rd, info), 480u);
  ASSERT_EQ(png_get_color_type(rd, info), PNG_COLOR_TYPE_RGB);
  std::vector<uint8_t> row(640 * 3);
  // Mismatches are counted and checked once; an expectation per pixel could print 307200 failures.
  int wrong = 0;
  for (int y = 0; y < 480; y++) {
    png_read_row(rd, row.data(), nullptr);
    for (int x = 0; x < 640; x++) {
      uint32_t px = Pixel(x, y);
      if (row[x * 3] != ((px >> 16) & 255) || row[x * 3 + 1] != ((px >> 8) & 255) || row[x * 3 + 2] != (px & 255))
        wrong++;
    }
  }
  png_destroy_read_struct(&rd, &info, nullptr);
  std::fclose(f);
  EXPECT_EQ(wrong, 0);
}

TEST_F(FrameTest, JpgFormatAndNamedShotsAndAFailedWrite) {
  screenshotformat = "jpg";
  ASSERT_TRUE(M_ScreenShot("named", true));  // no extension: PNG after all
  EXPECT_TRUE(FileExists(d.file("DATA/SCREENSHOTS/PNG/named.png")));
  // With an empty name the setting counts, and its lowercase jpg is accepted.
  ASSERT_TRUE(M_ScreenShot("", true));
  std::unique_ptr<TKStringList> jpg(FindAllMatches("DATA/SCREENSHOTS/JPG/*.jpg"));
  std::unique_ptr<TKStringList> tga(FindAllMatches("DATA/SCREENSHOTS/TGA/*.tga"));
  EXPECT_EQ(jpg->Count(), 1);
  // No TGA may stay behind from making the JPEG, whereas asking for kept.tga by name does leave
  // one.
  EXPECT_EQ(tga->Count(), 0);
  EXPECT_TRUE(M_ScreenShot("kept.tga", true));
  EXPECT_TRUE(FileExists(d.file("DATA/SCREENSHOTS/TGA/kept.tga")));
  // A folder that cannot be written: the screenshot fails.
  EXPECT_FALSE(M_ScreenShot("no/such/folder/x.png", true));
  EXPECT_FALSE(FileExists(d.file("no/such/folder/x.png")));
  // Without screens there is nothing to capture, so the call must fail. TearDown calls V_ShutDown
  // again, so a second call has to be harmless.
  V_ShutDown();
  EXPECT_FALSE(M_ScreenShot("noframe", true));
}

// At namespace scope because the handler below is a lambda without captures and can't reach a
// local variable.
std::vector<std::string> shotmessages;

// Each case compares the whole list of messages, so a second message, or one sent in silent mode,
// fails the test. The silent flag hides failures as well as successes.
TEST_F(FrameTest, UnlessSilentTheOutcomeBecomesThePlayerMessage) {
  m_screenshotmessage = [](const char* text) { shotmessages.push_back(text); };
  const struct {
    const char* name;
    bool silent;
    const char* message;  // null: none
  } cases[] = {
      {"shown", false, "screen shot"},
      {"no/such/folder/x.png", false, "Couldn't create a screenshot"},
      {"quiet", true, nullptr},
      {"no/such/folder/y.png", true, nullptr},
  };
  for (const auto& c : cases) {
    // Messages from the case before would otherwise be counted again.
    shotmessages.clear();
    M_ScreenShot(c.name, c.silent);
    if (c.message)
      EXPECT_EQ(shotmessages, std::vector<std::string>{c.message}) << c.name;
    else
      EXPECT_TRUE(shotmessages.empty()) << c.name;
  }
  // The handler is global, so it is removed before other tests take screenshots.
  m_screenshotmessage = nullptr;
}

}  // namespace
