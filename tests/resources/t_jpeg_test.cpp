/*
 * Runs the JPEG texture reader on files encoded in memory and checks the pixels and the printed
 * warnings. Gradient makes the samples, EncodeJpeg turns them into a file, and DecodeJpegColors
 * decodes that same file for the expected colours, since a lossy format does not give the samples
 * back. Fresh joins a manager, an empty texture and a print capture for a load. Later cases feed
 * cut, damaged and undecodable files.
 */
#include "resources/t_jpeg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/images.h"
#include "t_testutil.h"

using imagetest::LoadBytes;
using imagetest::Pixels;
using testsupport::DecodeJpegColors;
using testsupport::EncodeJpeg;

namespace {

struct Fresh {
  TJPGTextureManager jpg;
  std::unique_ptr<TTexture> t{new TTexture()};
  PrintCapture capture;
  bool Load(const std::vector<uint8_t>& bytes) { return LoadBytes(jpg, t.get(), bytes); }
};

// Samples are interleaved, row by row, and wrap at 256: x = 6, y = 1, c = 0 gives 260, stored as
// 4.
std::vector<uint8_t> Gradient(int w, int h, int comps) {
  std::vector<uint8_t> px;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < comps; c++) px.push_back(uint8_t(x * 40 + y * 20 + c * 70));
  return px;
}

}  // namespace

TEST(JpegReaderTest, ColourImageMatchesLibjpeg) {
  // Width 5: the in-memory bitmap pads rows of 15 bytes to 16.
  for (int w : {5, 16, 33}) {
    Fresh f;
    std::vector<uint8_t> jpeg = EncodeJpeg(w, 7, 3, Gradient(w, 7, 3));
    int gw = 0, gh = 0;
    std::vector<uint32_t> golden = DecodeJpegColors(jpeg, gw, gh);
    ASSERT_TRUE(f.Load(jpeg));
    EXPECT_EQ(f.t->GetBytesPerPixel(), 4);
    ASSERT_EQ(f.t->GetWidth(), gw);
    ASSERT_EQ(f.t->GetHeight(), gh);
    EXPECT_EQ(Pixels(*f.t), golden) << w;
    EXPECT_EQ(f.capture.take(), "");
  }
}

TEST(JpegReaderTest, GreyImageBecomesEqualChannels) {
  Fresh f;
  std::vector<uint8_t> jpeg = EncodeJpeg(6, 3, 1, Gradient(6, 3, 1));
  int gw = 0, gh = 0;
  std::vector<uint32_t> golden = DecodeJpegColors(jpeg, gw, gh);
  ASSERT_TRUE(f.Load(jpeg));
  EXPECT_EQ(f.t->GetBytesPerPixel(), 4);
  EXPECT_EQ(Pixels(*f.t), golden);
  // Comparing the low byte with the two above it proves blue, green and red equal.
  for (uint32_t c : Pixels(*f.t)) {
    ASSERT_EQ(c & 0xFF, (c >> 8) & 0xFF);
    ASSERT_EQ(c & 0xFF, (c >> 16) & 0xFF);
  }
}

TEST(JpegReaderTest, CutShortWarnsOnceAndLoads) {
  Fresh f;
  std::vector<uint8_t> jpeg = EncodeJpeg(64, 64, 3, Gradient(64, 64, 3));
  // The half that is kept must still hold the whole header, because the load has to succeed with
  // the full width.
  jpeg.resize(jpeg.size() / 2);
  ASSERT_TRUE(f.Load(jpeg));
  std::string out = f.capture.take();
  const std::string line = "I_Warning: TJPGTextureManager(): JPEG ERROR -- #";
  // rfind from position 0 matches only at the very start, so nothing may be printed before the
  // warning.
  ASSERT_EQ(out.rfind(line, 0), 0u) << out;
  EXPECT_EQ(out.find(line, 1), std::string::npos) << out;  // one warning
  EXPECT_EQ(f.t->GetWidth(), 64);
}

TEST(JpegReaderTest, UndecodableFilesWarnAndFail) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> cmyk = EncodeJpeg(4, 4, 4, Gradient(4, 4, 4));
  std::vector<uint8_t> garbage(300, 0x41);
  // A valid JPEG, refused for its width of 8200 and not for its data.
  std::vector<uint8_t> wide = EncodeJpeg(8200, 1, 1, std::vector<uint8_t>(8200, 9));
  std::vector<Case> cases = {{"empty", {}}, {"CMYK", cmyk}, {"not a JPEG", garbage}, {"above the limit", wide}};
  for (const Case& c : cases) {
    Fresh f;
    // Set before the load, because the warning quotes this name.
    f.jpg.SetSourceName("TEXTURES\\BAD.JPG");
    EXPECT_FALSE(f.Load(c.file)) << c.what;
    std::string out = f.capture.take();
    EXPECT_NE(out.find("I_Warning: TJPGTextureManager(): JPEG ERROR -- #"), std::string::npos) << c.what << out;
    EXPECT_NE(out.find("can not load TEXTURES\\BAD.JPG\r\n"), std::string::npos) << c.what << out;
  }
  // After a failure the same manager still reads a good file.
  Fresh f;
  std::vector<uint8_t> ok = EncodeJpeg(3, 3, 3, Gradient(3, 3, 3));
  ASSERT_FALSE(f.Load(garbage));
  // Only the texture is replaced; the manager that has just failed is the one under test.
  f.t.reset(new TTexture());
  EXPECT_TRUE(f.Load(ok));
}

// Results are ignored on purpose: a damaged file may load or fail, but must not crash. The step of
// 3 keeps the run short, and n = 0 covers the empty file.
TEST(JpegReaderTest, EveryCutOfAFileIsSafe) {
  std::vector<uint8_t> good = EncodeJpeg(9, 9, 3, Gradient(9, 9, 3));
  for (size_t n = 0; n < good.size(); n += 3) {
    Fresh f;
    f.Load(std::vector<uint8_t>(good.begin(), good.begin() + n));
    std::vector<uint8_t> flip = good;
    flip[n] ^= 0xA5;
    Fresh g;
    g.Load(flip);
  }
}
