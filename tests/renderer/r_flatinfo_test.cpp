/*
 * Checks how flat sizes become size codes, from a size number, from FLATINFO text and from a
 * lump's length. The fixture builds a lump directory, loads the flats from it and reads back each
 * flat's code. Printed output is captured so that parser warnings can be matched too.
 */
#include "renderer/r_flatinfo.h"

#include <gtest/gtest.h>

#include "renderer/r_data.h"
#include "support/capture.h"
#include "support/renderer.h"

using namespace testsupport;

namespace {

TEST(FlatSizeCode, PowersOfTwoFrom128) {
  // A valid size gives log2(size) - 6, so 512 gives 3; 64, sizes outside 128 to 4096 and other
  // values give 0.
  const struct {
    int32_t size, code;
  } cases[] = {{64, 0}, {100, 0}, {128, 1}, {256, 2}, {512, 3}, {1024, 4}, {2048, 5}, {4096, 6}, {8192, 0}, {-128, 0}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(R_FlatSizeCode(c.size), c.code) << c.size;
}

class FlatInfoTest : public testing::Test {
 protected:
  // The fixture's flats with a second FLOOR1 at the end and the FLATINFO
  // lumps given.
  void Start(const std::vector<std::string>& texts) {
    LumpList lumps;
    for (const auto& l : RendererLumps()) {
      // Pushed before F_END itself, so the duplicate is still inside the flat range and becomes
      // flat 2.
      if (l.first == "F_END") lumps.push_back({"FLOOR1", std::string(16384, '\x21')});
      if (l.first == "F_START")
        for (const std::string& t : texts) lumps.push_back({"FLATINFO", t});
      lumps.push_back(l);
    }
    env.Start(lumps);
    R_InitFlats();
  }
  void TearDown() override { R_FreeFlats(); }
  int32_t Code(int32_t flat) { return flats[size_t(flat)]->sizecode; }
  TempDir dir;
  // Must stay declared after dir, which is constructed first and passed in here.
  LumpEnv env{dir};
  PrintCapture cap;
};

TEST_F(FlatInfoTest, SizesAndWarnings) {
  // A name picks the last flat so called, so FLOOR1 changes flat 2 and leaves flat 0. After an
  // unknown flat, SIZE and its number each draw a warning; one row checks one warning, hence the
  // repeated text.
  const struct {
    const char* text;
    int32_t floor1, sky, last;  // flats 0, 1 and the second FLOOR1 (2)
    const char* warning;
  } cases[] = {
      {"flat floor1 size 256", 0, 0, 2, nullptr},
      {"FLAT F_SKY1 SIZE 4096", 0, 6, 0, nullptr},
      {"FLAT F_SKY1 SIZE 100", 0, 0, 0, nullptr},
      {"FLAT F_SKY1 FLAT FLOOR1 SIZE 128", 0, 0, 1, nullptr},
      {"FLAT NOSUCH SIZE 128", 0, 0, 0, "R_ParseFlatInfo(): Unknown flat \"NOSUCH\"\r\n"},
      {"FLAT NOSUCH SIZE 128", 0, 0, 0, "R_ParseFlatInfo(): Unknown token \"SIZE\"\r\n"},
      {"FLAT NOSUCH SIZE 128", 0, 0, 0, "R_ParseFlatInfo(): Unknown token \"128\"\r\n"},
      {"SIZE 512 FLAT F_SKY1 SIZE 512", 0, 3, 0, "R_ParseFlatInfo(): Unknown token \"SIZE\"\r\n"},
      {"FLAT F_SKY1 SIZE 99999999999", 0, 0, 0, "Bad numeric constant"},
      {"FLAT F_SKY1 SIZE", 0, 0, 0, "Missing integer"},
  };
  for (const auto& c : cases) {
    Start({c.text});
    const std::string out = cap.take();
    EXPECT_EQ(Code(0), c.floor1) << c.text;
    EXPECT_EQ(Code(1), c.sky) << c.text;
    EXPECT_EQ(Code(2), c.last) << c.text;
    if (c.warning) {
      EXPECT_NE(out.find(c.warning), std::string::npos) << c.text << "\n" << out;
    }
  }
}

TEST_F(FlatInfoTest, LumpsJoinInDirectoryOrder) {
  // The second lump's size wins; a FLAT at the end of one lump does not
  // swallow the next lump's first token.
  Start({"FLAT F_SKY1 SIZE 128 FLAT FLOOR1", "FLAT F_SKY1 SIZE 512"});
  EXPECT_EQ(Code(1), 3);
  // FLOOR1 was named without a size, so its code stays 0.
  EXPECT_EQ(Code(2), 0);
}

TEST_F(FlatInfoTest, LumpSizeCodeGivesWayToFlatInfo) {
  Start({"FLAT F_SKY1 SIZE 256"});
  // Lengths count only as squares: 16384 is 128 * 128, code 1. Flat 1 has a FLATINFO size, so
  // 65536 gives 0 there instead of 2.
  const struct {
    int32_t flat, length, code;
  } cases[] = {{0, 4096, 0}, {0, 16384, 1}, {0, 65536, 2}, {0, 16777216, 6}, {0, 5000, 0}, {1, 65536, 0}, {-1, 16384, 1}};
  for (const auto& c : cases) EXPECT_EQ(R_FlatSizeCodeOfLump(c.flat, c.length), c.code) << c.flat << " " << c.length;
}

}  // namespace
