// The ANM player and the animation info list on data built in code.
#include "game/anm_lib.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "Base/d_pelkor_strings.h"
#include "Base/d_pelkor_streams.h"
#include "game/anm_info.h"
#include "resources/w_wad.h"
#include "support/animations.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

using testsupport::AnmDeltaRecord;
using testsupport::AnmFile;
using testsupport::AnmFromPictures;
using testsupport::Bytes;
using testsupport::Palette;
using testsupport::Picture;

namespace {

Picture Pattern(int seed) {
  Picture p(ANM_PIXELS, 0);
  for (int i = 0; i < ANM_PIXELS; i++) p[size_t(i)] = uint8_t((i / 97 + seed * (i % 13 == 0 ? 3 : 0)) & 0xFF);
  // A block that changes from picture to picture, runs and single pixels.
  for (int y = 40; y < 60; y++)
    for (int x = seed * 10; x < seed * 10 + 30; x++) p[size_t(y * 320 + x)] = uint8_t(200 + seed);
  return p;
}

class AnmPlayer : public ::testing::Test {
 protected:
  // A player over the bytes, kept in memory.
  std::unique_ptr<TANMFile> Open(const Bytes& file) {
    bytes = file.data;
    stream = std::make_unique<TAttachableMemoryStream>();
    stream->Attach(bytes.data(), int32_t(bytes.size()));
    return std::make_unique<TANMFile>(stream.get(), "test.anm");
  }
  std::vector<unsigned char> bytes;
  std::unique_ptr<TAttachableMemoryStream> stream;
  PrintCapture capture;
};

TEST_F(AnmPlayer, FramesDecodeInAnyOrderAcrossPages) {
  std::vector<Picture> pics;
  for (int k = 0; k < 7; k++) pics.push_back(Pattern(k));
  Palette pal(256, 0);
  pal[7] = 0x102030;
  for (int perpage : {64, 2}) {
    SCOPED_TRACE(perpage);
    auto anm = Open(AnmFromPictures(pal, pics, perpage));
    EXPECT_EQ(anm->FrameCount(), 7);
    EXPECT_GE(anm->PageCount(), perpage == 2 ? 4 : 1);
    EXPECT_EQ(anm->Palette()[7], 0x102030u);
    Picture out(ANM_PIXELS, 0);
    for (int k : {0, 1, 2, 6, 3, 3, 5, 0, 4}) {
      ASSERT_TRUE(anm->GetFrame(k, out.data()));
      EXPECT_EQ(out, pics[size_t(k)]) << "frame " << k;
    }
    // Past the last frame: false, the picture as it was.
    EXPECT_FALSE(anm->GetFrame(7, out.data()));
    EXPECT_EQ(std::vector<uint8_t>(anm->Picture(), anm->Picture() + ANM_PIXELS), pics[4]);
    EXPECT_FALSE(anm->GetFrame(-1, out.data()));
  }
  EXPECT_EQ(capture.take().find("I_Warning"), std::string::npos);
}

TEST_F(AnmPlayer, PaletteEntriesKeepTheirFourthByteOnTop) {
  Bytes file = AnmFromPictures(Palette(256, 0), {Pattern(0)});
  // Entry 3: red 0x11, green 0x22, blue 0x33, fourth byte 0x44.
  for (int k = 0; k < 4; k++) file.data[size_t(ANM_PALETTEOFFSET + 3 * 4 + k)] = uint8_t(0x11 * (k + 1));
  auto anm = Open(file);
  EXPECT_EQ(anm->Palette()[3], 0x44112233u);
}

// A record built by hand: the 4 header bytes, then the codes.
Bytes Record(const std::vector<uint8_t>& codes, uint8_t extra = 0, uint16_t extrasize = 0) {
  Bytes b;
  b.u8('B').u8(extra).u16(extrasize);
  for (uint8_t c : codes) b.u8(c);
  return b;
}

TEST_F(AnmPlayer, EveryCodeOfTheRecordsAndTheirExtraBytes) {
  // Record 0 fills the first 12 pixels with 5; record 1 skips some and
  // writes others with each code kind.
  const Bytes r0 = Record({0, 12, 5, 0x80, 0, 0});
  const Bytes r1 = Record({0x81,                           // skip 1
                           2, 8, 9,                        // copy 2
                           0x80, 0x02, 0x00,               // skip 2 (word)
                           0x80, 0x02, 0x80, 6, 6,         // copy 2 (word)
                           0x80, 0x03, 0xC0, 4,            // run 3 of 4 (word)
                           0, 0, 1,                        // run of count 0
                           0x80, 0x00, 0x00, 3, 3, 3},     // end; what follows is not read
                          1, 3);
  // The extra bytes of record 1 (3, rounded up to 4) come before its codes.
  Bytes r1x;
  r1x.data.assign(r1.data.begin(), r1.data.begin() + 4);
  r1x.fill(4, 0xEE).data.insert(r1x.data.end(), r1.data.begin() + 4, r1.data.end());
  auto anm = Open(AnmFile(Palette(256, 0), {r0, r1x, Bytes()}));
  Picture out(ANM_PIXELS, 0);
  ASSERT_TRUE(anm->GetFrame(1, out.data()));
  const std::vector<uint8_t> want = {5, 8, 9, 5, 5, 6, 6, 4, 4, 4, 5, 5, 0};
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 13), want);
  // An empty record changes nothing.
  ASSERT_TRUE(anm->GetFrame(2, out.data()));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 13), want);
  EXPECT_EQ(capture.take().find("I_Warning"), std::string::npos);
}

TEST_F(AnmPlayer, SkippedPixelsKeepWhatTheLastDecodingLeft) {
  // Record 0 writes pixel 0 only; record 1 writes pixel 1 only; pixel 2 is
  // written by nobody. Whatever the order of requests, continuing from the
  // last frame gives what decoding from the first record gives.
  Picture a(ANM_PIXELS, 0), b(ANM_PIXELS, 0);
  a[0] = 1;
  b[0] = 1;
  b[1] = 2;
  const Bytes file = AnmFromPictures(Palette(256, 0), {a, b, b, a});
  auto full = Open(file);
  full->SetContinue(false);
  const std::vector<unsigned char> copy = bytes;
  TAttachableMemoryStream other;
  std::vector<unsigned char> otherbytes = copy;
  other.Attach(otherbytes.data(), int32_t(otherbytes.size()));
  TANMFile cont(&other, "other.anm");
  Picture x(ANM_PIXELS), y(ANM_PIXELS);
  for (int k : {0, 1, 2, 3, 3, 1, 2, 0, 1}) {
    ASSERT_TRUE(full->GetFrame(k, x.data()));
    ASSERT_TRUE(cont.GetFrame(k, y.data()));
    EXPECT_EQ(x, y) << "frame " << k;
  }
  // Frame 3 puts pixel 1 back to 0 by a copy; the last request was frame 1.
  EXPECT_EQ(x[1], 2);
}

TEST_F(AnmPlayer, TheStreamGoesBackWhereItWas) {
  const Bytes file = AnmFromPictures(Palette(256, 0), {Pattern(1), Pattern(2)});
  bytes = file.data;
  TAttachableMemoryStream s;
  s.Attach(bytes.data(), int32_t(bytes.size()));
  s.Seek(77, sFromBeginning);
  {
    TANMFile anm(&s);
    Picture out(ANM_PIXELS);
    EXPECT_TRUE(anm.GetFrame(1, out.data()));
  }
  EXPECT_EQ(s.Position(), 77);
}

struct anmbad_t {
  const char* name;
  Bytes file;
  const char* warning;
};

TEST_F(AnmPlayer, DamagedFilesAreReportedAndNothingLeavesTheBuffers) {
  const Palette pal(256, 0);
  const Picture p0 = Pattern(0);
  const Bytes good = AnmFromPictures(pal, {p0, Pattern(1)});
  Bytes pages300 = good;
  pages300.data[6] = 0x2C;  // 300 pages
  pages300.data[7] = 0x01;
  Bytes hugepage = good;    // the page's own descriptor asks for 196605 bytes
  for (int k = 2; k < 6; k++) hugepage.data[size_t(ANM_FIRSTPAGE + k)] = 0xFF;
  Bytes sizepast = good;    // the size table gives record 1 more bytes than the page has
  sizepast.data[size_t(ANM_FIRSTPAGE + 8 + 2)] = 0xFF;
  sizepast.data[size_t(ANM_FIRSTPAGE + 8 + 3)] = 0x7F;
  Bytes noend = AnmFile(pal, {Record({0, 10, 1})});
  Bytes past = AnmFile(pal, {Record({0x80, 0xFF, 0x7F, 0x80, 0xFF, 0x7F, 5, 1, 2, 3, 4, 5, 0x80, 0, 0})});
  Bytes runpast = AnmFile(pal, {Record({0x80, 0x00, 0x7D, 0x80, 0x00, 0x7D, 0, 1, 9, 0x80, 0, 0})});
  Bytes nopage = AnmFile(pal, {AnmDeltaRecord(Picture(ANM_PIXELS, 0), p0)}, 64, -1, 3);
  const std::vector<anmbad_t> cases = {
      {"a page count over 256", pages300, "TANMFile.Create(): \"test.anm\" gives 300 large pages, only 256 are read"},
      {"a page larger than the page buffer", hugepage, "Frame 0 of \"test.anm\" is damaged"},
      {"a record past its page", sizepast, "Frame 1 of \"test.anm\" is damaged"},
      {"a record without its end mark", noend, "Frame 0 of \"test.anm\" is damaged"},
      {"a skip and copy past the picture", past, "Frame 0 of \"test.anm\" is damaged"},
      {"a run past the picture", runpast, "Frame 0 of \"test.anm\" is damaged"},
      {"a frame in no page", nopage, "Frame 1 of \"test.anm\" is damaged"},
  };
  for (const anmbad_t& c : cases) {
    SCOPED_TRACE(c.name);
    auto anm = Open(c.file);
    Picture out(ANM_PIXELS, 0);
    for (int k = 0; k < anm->FrameCount(); k++) anm->GetFrame(k, out.data());
    const std::string log = capture.take();
    EXPECT_NE(log.find(c.warning), std::string::npos) << log;
  }
  // A file shorter than its tables has no frames.
  Bytes shortfile;
  shortfile.data.assign(good.data.begin(), good.data.begin() + 600);
  auto anm = Open(shortfile);
  EXPECT_EQ(anm->FrameCount(), 0);
  EXPECT_NE(capture.take().find("TANMFile.Create(): \"test.anm\" is too short for an animation"), std::string::npos);
}

TEST_F(AnmPlayer, FrameCountOfAFile) {
  testsupport::TempDir dir;
  const std::string path = dir.write("a.anm", AnmFromPictures(Palette(256, 0), {Pattern(0), Pattern(1)}).data);
  EXPECT_EQ(ANM_GetFrameCount(path), 2);
  EXPECT_EQ(ANM_GetFrameCount(""), 0);
  EXPECT_EQ(ANM_GetFrameCount(dir.file("none.anm")), 0);
}

// --- the info list ---------------------------------------------------------------

class AnmInfo : public ::testing::Test {
 protected:
  void TearDown() override { ANM_InfoShutDown(); }
};

TEST_F(AnmInfo, EntriesAreFoundByFileNameWithoutCase) {
  ANM_InfoParseText(
      "junk before 12\nANIMFILE pass1.anm\nMAXFRAME 40\nREPEATFRAME 20\nTIC 3\n"
      "ANIMFILE PASS2.ANM other 5 TIC 2\nanimfile Pass1.ANM maxframe 30\n");
  EXPECT_EQ(ANM_InfoCount(), 2);
  anminfo_t e;
  ANM_GetInfo("DATA/ANIMS/PASS1.anm", e);
  EXPECT_EQ(e.name, "PASS1.ANM");
  // The later entry replaces the earlier one whole.
  EXPECT_EQ(e.maxframe, 30);
  EXPECT_EQ(e.repeatframe, -1);
  EXPECT_EQ(e.tics, 1);
  ANM_GetInfo("C:\\GAME\\pass2.anm", e);
  EXPECT_EQ(e.tics, 2);
  EXPECT_EQ(e.maxframe, -1);
  ANM_GetInfo("pass3.anm", e);
  EXPECT_TRUE(e.name.empty());
  EXPECT_EQ(e.maxframe, -1);
  EXPECT_EQ(e.repeatframe, -1);
  EXPECT_EQ(e.tics, 1);
}

TEST_F(AnmInfo, TextsWithoutAnimFileAddNothingAndNumbersAreClamped) {
  ANM_InfoParseText("MAXFRAME 40 TIC 3");
  EXPECT_EQ(ANM_InfoCount(), 0);
  ANM_InfoParseText("ANIMFILE A.ANM MAXFRAME 99999999999 TIC 7 REPEATFRAME 0x10");
  anminfo_t e;
  ANM_GetInfo("a.anm", e);
  EXPECT_EQ(e.maxframe, INT32_MAX);
  EXPECT_EQ(e.tics, 7);
  EXPECT_EQ(e.repeatframe, 16);
  const std::string longname(80, 'N');
  ANM_InfoParseText("ANIMFILE " + longname);
  ANM_GetInfo(std::string(63, 'N'), e);
  EXPECT_EQ(e.name, std::string(63, 'N'));
}

TEST_F(AnmInfo, InitReadsEveryLumpInOrder) {
  testsupport::TempDir dir;
  TKStringList list;
  list.Add(testsupport::WadBuilder()
               .lump("ANMINFO", "ANIMFILE PASS1.ANM TIC 3\nANIMFILE PASS4.ANM TIC 4\n")
               .lump("OTHER", "ANIMFILE X.ANM")
               .lump("ANMINFO", "ANIMFILE pass1.anm TIC 5\n")
               .save(dir, "a.wad"));
  ASSERT_GT(W_InitMultipleFiles(&list), 0);
  ANM_InfoInit();
  W_ShutDown();
  for (int32_t i = 0; i < list.Count(); i++) delete static_cast<TKStream*>(list.GetObject(i));
  EXPECT_EQ(ANM_InfoCount(), 2);
  anminfo_t e;
  ANM_GetInfo("PASS1.ANM", e);
  EXPECT_EQ(e.tics, 5);
  ANM_GetInfo("PASS4.ANM", e);
  EXPECT_EQ(e.tics, 4);
}

}  // namespace
