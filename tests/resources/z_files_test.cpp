/*
 * Builds zip images in memory, some damaged by patching bytes, and checks what the zip reader
 * lists and gives back. TZipFile takes its members from the central directory, or walks the local
 * headers when there is none or its offset points outside. A bad member is left off the list,
 * refused when read, or read as empty, and several tests require its neighbours to read back all
 * the same. Further tests cover the inflate routine on its own, the seekable cache over one
 * member, and reading through the pack system.
 */
#include "resources/z_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "Base/d_pelkor_memory.h"
#include "resources/w_pak.h"
#include "support/allocations.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

// Turns one member into a string. "<fail>" marks a refusal, which keeps it apart from a member
// that is read successfully but is empty.
std::string Member(TZipFile& z, int32_t i) {
  void* p = nullptr;
  int32_t n = 0;
  if (!z.GetData(i, p, n)) return "<fail>";
  std::string s(static_cast<char*>(p), size_t(n));
  if (p) MemFree(p, n);
  return s;
}

// Repeats every 97 lines, so it deflates to far less than its 39480 bytes.
std::string Big() {
  std::string s;
  for (int i = 0; i < 5000; i++) s += "line " + std::to_string(i % 97) + "\n";
  return s;
}

}  // namespace

// Stored, deflated, with and without data descriptors, with and without a
// central directory: every member reads back whole.
TEST(ZipFile, MembersReadBackInEveryLayout) {
  // The fourth mix, descriptors without a central directory, has its own test below, since the
  // walk stops there.
  struct layout {
    bool central, descriptor;
  } layouts[] = {{true, false}, {true, true}, {false, false}};
  for (const layout& l : layouts) {
    TempDir dir;
    ZipBuilder zb;
    zb.centralDirectory(l.central);
    zb.member({"textures/Stone.png", Big(), 8, l.descriptor});
    zb.member({"readme.txt", "plain bytes", 0, l.descriptor});
    zb.member({"sub/", "", 0, false});
    const std::string f = zb.save(dir, "a.pk3");
    TZipFile z(f);
    ASSERT_EQ(z.FileCount(), 3) << l.central << l.descriptor;
    // Listed names are in upper case with backslashes. The lookup by name further down shows that
    // neither case nor slash direction of the request matters.
    EXPECT_EQ(z.GetFileName(0), "TEXTURES\\STONE.PNG");
    EXPECT_EQ(z.GetFileName(2), "SUB\\");
    EXPECT_EQ(Member(z, 0), Big());
    EXPECT_EQ(Member(z, 1), "plain bytes");
    EXPECT_TRUE(z.Entry(0)->compressed);
    EXPECT_FALSE(z.Entry(1)->compressed);
    void* p;
    int32_t n;
    EXPECT_FALSE(z.GetData(3, p, n));
    EXPECT_FALSE(z.GetData(-1, p, n));
    ASSERT_TRUE(z.GetData("Textures/STONE.png", p, n));
    EXPECT_EQ(n, int32_t(Big().size()));
    MemFree(p, n);
  }
}

TEST(ZipFile, LocalWalkStopsAtDescriptorWithoutCentralDirectory) {
  PrintCapture cap;
  TempDir dir;
  ZipBuilder zb;
  zb.centralDirectory(false);
  zb.stored("first.txt", "one");
  // With a data descriptor the sizes follow the data instead of standing in the local header. The
  // walk then cannot tell where the next header starts, so third.txt is not listed either.
  zb.member({"second.txt", "two", 8, true});
  zb.stored("third.txt", "three");
  TZipFile z(zb.save(dir, "d.zip"));
  ASSERT_EQ(z.FileCount(), 1);
  EXPECT_EQ(Member(z, 0), "one");
  EXPECT_NE(cap.take().find("Member \"SECOND.TXT\""), std::string::npos);
}

TEST(ZipFile, RefusesEncryptedAndUnknownMethods) {
  PrintCapture cap;
  TempDir dir;
  ZipBuilder zb;
  zb.member({"secret.txt", "xx", 0, false, true});
  zb.member({"bzip.txt", "yy", 12});
  zb.stored("ok.txt", "fine");
  const std::string f = zb.save(dir, "e.zip");
  TZipFile z(f);
  // Refused members take no index, so ok.txt, third in the zip, becomes member 0.
  ASSERT_EQ(z.FileCount(), 1);
  EXPECT_EQ(z.GetFileName(0), "OK.TXT");
  const std::string t = cap.take();
  EXPECT_NE(t.find("Member \"SECRET.TXT\" of \"" + f + "\" is encrypted"), std::string::npos);
  EXPECT_NE(t.find("Member \"BZIP.TXT\" of \"" + f + "\" uses unsupported compression method 12"), std::string::npos);
}

TEST(ZipFile, DamagedAndOversizedMembersWarnAndReadAsNotFound) {
  PrintCapture cap;
  TempDir dir;
  ZipBuilder zb;
  zb.deflated("bad.txt", Big());
  zb.deflated("big.txt", Big());
  zb.deflated("good.txt", "good");
  Bytes b = zb.bytes();
  // Member 0: wreck the deflate stream. Member 1: claim a smaller size in
  // the central directory than the data inflates to.
  const size_t data0 = 30 + 7;
  // data0 skips the 30 bytes of local header and the 7 of "bad.txt". The first 10 packed bytes are
  // left alone.
  for (size_t i = 0; i < 40; i++) b.data[data0 + 10 + i] = 0xFF;
  size_t cd = 0;
  // Finds the end record by its signature, starting from the last place it can begin, as it is at
  // least 22 bytes long. Its offset 16 holds the start of the central directory.
  for (size_t i = b.size() - 22; i > 0; i--)
    if (b.data[i] == 'P' && b.data[i + 1] == 'K' && b.data[i + 2] == 5 && b.data[i + 3] == 6) {
      cd = size_t(b.data[i + 16]) | (size_t(b.data[i + 17]) << 8) | (size_t(b.data[i + 18]) << 16);
      break;
    }
  const size_t second = cd + 46 + 7;  // the next central record
  // Offset 24 of a central record is the inflated size. 100 is well under the true 39480, and the
  // member is refused as a whole rather than cut to fit.
  b.patch32(second + 24, 100);
  const std::string f = dir.write("dmg.pk3", b.data);
  TZipFile z(f);
  ASSERT_EQ(z.FileCount(), 3);
  EXPECT_EQ(Member(z, 0), "<fail>");
  EXPECT_EQ(Member(z, 1), "<fail>");
  EXPECT_EQ(Member(z, 2), "good");
  const std::string t = cap.take();
  EXPECT_NE(t.find("Can not inflate member \"BAD.TXT\" of \"" + f + "\""), std::string::npos);
  EXPECT_NE(t.find("Can not inflate member \"BIG.TXT\" of \"" + f + "\""), std::string::npos);
}

TEST(ZipFile, TruncatedAndForeignFilesEndTheList) {
  PrintCapture cap;
  TempDir dir;
  ZipBuilder zb;
  zb.stored("a.txt", std::string(100, 'a'));
  zb.stored("b.txt", std::string(100, 'b'));
  Bytes b = zb.bytes();
  // 220 bytes: all 135 of the first member, then the second's header and name with 50 of its 100
  // data bytes. The central directory is gone too, so the list comes from the walk.
  b.data.resize(30 + 5 + 100 + 30 + 5 + 50);  // into the second member's data
  TZipFile z(dir.write("cut.zip", b.data));
  EXPECT_EQ(z.FileCount(), 1);
  TZipFile foreign(dir.write("text.zip", "just some text, not a zip file at all"));
  EXPECT_EQ(foreign.FileCount(), 0);
  TZipFile missing(dir.file("none.zip"));
  EXPECT_EQ(missing.FileCount(), 0);
}

TEST(ZipFile, CentralDirectoryPointingOutsideFallsBackToTheWalk) {
  PrintCapture cap;
  TempDir dir;
  ZipBuilder zb;
  zb.stored("a.txt", "aaa");
  Bytes b = zb.bytes();
  b.patch32(b.size() - 22 + 16, 0x7FFFFF00);
  TZipFile z(dir.write("o.zip", b.data));
  ASSERT_EQ(z.FileCount(), 1);
  EXPECT_EQ(Member(z, 0), "aaa");
  EXPECT_NE(cap.take().find("Central directory"), std::string::npos);
}

TEST(ZipFile, NamesDifferingInCaseAreBothListedAndTheFirstIsFound) {
  TempDir dir;
  ZipBuilder zb;
  zb.stored("Same.txt", "first").stored("SAME.TXT", "second");
  TZipFile z(zb.save(dir, "c.zip"));
  ASSERT_EQ(z.FileCount(), 2);
  void* p;
  int32_t n;
  ASSERT_TRUE(z.GetData("same.txt", p, n));
  // Here the first of two equal names wins, unlike in TWadReader, where EntryIndex gives the last.
  EXPECT_EQ(std::string(static_cast<char*>(p), size_t(n)), "first");
  MemFree(p, n);
}

TEST(ZipFile, SetFileNameRescans) {
  TempDir dir;
  const std::string a = ZipBuilder().stored("a", "1").save(dir, "a.zip");
  const std::string b = ZipBuilder().stored("b", "2").stored("c", "3").save(dir, "b.zip");
  TZipFile z(a);
  EXPECT_EQ(z.FileCount(), 1);
  z.SetFileName(b);
  EXPECT_EQ(z.FileCount(), 2);
  // Close empties the list but keeps the name, so Open can scan b.zip again.
  z.Close();
  EXPECT_EQ(z.FileCount(), 0);
  z.Open();
  EXPECT_EQ(z.FileCount(), 2);
}

TEST(ZDecompress2, BoundsAndErrors) {
  const std::string text = Big();
  const std::string packed = Deflate(text);
  int32_t err = 0;
  // The third argument is both the room allowed and the size of the returned block, so that number
  // goes to MemFree, even when the data is shorter.
  void* p = ZDecompress2(packed.data(), int32_t(packed.size()), int32_t(text.size()), &err);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(p), text.size()), text);
  MemFree(p, int32_t(text.size()));
  // Too little room: refused, never written past the block.
  EXPECT_EQ(ZDecompress2(packed.data(), int32_t(packed.size()), 10, &err), nullptr);
  EXPECT_EQ(err, Z_BUF_ERROR);
  // Cut short: refused.
  EXPECT_EQ(ZDecompress2(packed.data(), int32_t(packed.size() / 2), int32_t(text.size()), &err), nullptr);
  // More room than needed: the rest is zero.
  const int32_t room = int32_t(text.size()) + 10;
  p = ZDecompress2(packed.data(), int32_t(packed.size()), room, &err);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<char*>(p)[room - 1], 0);
  MemFree(p, room);
}

TEST(CompressorCache, SeekAndReadAtTheEnd) {
  TempDir dir;
  TZipFile z(ZipBuilder().deflated("m.txt", "0123456789").save(dir, "m.zip"));
  TCompressorCache c(&z, 0);
  ASSERT_TRUE(c.Valid());
  char buf[16];
  EXPECT_EQ(c.Read(buf, 4), 4);
  // Position 10 is the end of the ten bytes: a legal place to seek to, where reads give 0. One
  // further is refused.
  EXPECT_TRUE(c.Seek(10));
  EXPECT_EQ(c.Read(buf, 4), 0);
  EXPECT_FALSE(c.Seek(11));
  EXPECT_FALSE(c.Seek(-1));
  EXPECT_TRUE(c.Seek(8));
  EXPECT_EQ(c.Read(buf, 16), 2);
  TCompressorCache bad(&z, 5);
  EXPECT_FALSE(bad.Valid());
}

TEST(ZipFile, MemberOutsideTheFileReadsAsEmpty) {
  PrintCapture cap;
  TempDir dir;
  Bytes b = ZipBuilder().stored("a.txt", "aaa").stored("b.txt", "bbb").bytes();
  // The directory position is at offset 16 of the 22-byte end record, so 6 bytes before the end.
  // Its two low bytes are enough for so small a zip.
  const size_t cd = size_t(b.data[b.size() - 6]) | (size_t(b.data[b.size() - 5]) << 8);
  b.patch32(cd + 20, 0x7FFFFF00);  // compressed size of the first member
  const std::string f = dir.write("out.zip", b.data);
  TZipFile z(f);
  ASSERT_EQ(z.FileCount(), 2);
  // Data outside the file still counts as a successful read of nothing, unlike a false claim about
  // the inflated size, which gives "<fail>".
  EXPECT_EQ(Member(z, 0), "");
  EXPECT_EQ(Member(z, 1), "bbb");
  EXPECT_NE(cap.take().find("Member \"A.TXT\" of \"" + f + "\" lies outside the file, read as empty"),
            std::string::npos);
}

// A member claiming more than its bytes can hold is refused before any room
// is made for it, with a warning naming zip and member; it reads as not
// found through the packs too.
TEST(ZipFile, ClaimedSizesBeyondTheDataAreRefused) {
  PrintCapture cap;
  TempDir dir;
  std::string noise(300000, '\0');
  // Pseudo-random bytes hardly deflate, so this member stays near 300000 bytes when packed. The
  // arithmetic is unsigned because it wraps modulo 2^32.
  uint32_t x = 12345;
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 24);
  }
  struct Case {
    const char* what;
    bool central;
    bool deflated;
    std::string data;
    uint32_t claim;
  } cases[] = {
      {"deflated, local headers only", false, true, "", 0x74000009},
      {"deflated, central directory", true, true, "SNDINFO text", 0x7FFFFFFF},
      {"stored", true, false, "abc", 4},
      {"over the ceiling", true, true, noise, uint32_t(ZIP_MAXMEMBERSIZE) + 1},
  };
  for (const Case& c : cases) {
    ZipBuilder zb;
    zb.centralDirectory(c.central);
    if (c.deflated) zb.deflated("SNDINFO", c.data);
    else zb.stored("SNDINFO", c.data);
    Bytes b = zb.bytes();
    // The inflated size stands at offset 22 of the local header and at offset 24 of the central
    // record. Both get the claim, so they agree whichever one is read.
    b.patch32(22, c.claim);
    if (c.central)
      for (size_t i = b.size() - 22; i > 0; i--)
        if (b.data[i] == 'P' && b.data[i + 1] == 'K' && b.data[i + 2] == 1 && b.data[i + 3] == 2) {
          b.patch32(i + 24, c.claim);
          break;
        }
    const std::string f = dir.write("claim.pk3", b.data);
    {
      TZipFile z(f);
      ASSERT_EQ(z.FileCount(), 1) << c.what;
      // Created after the zip is open, to measure the read alone. The 1 MiB limit fails the test
      // if room for the claim is made before the claim is checked.
      LargestAllocation largest;
      EXPECT_EQ(Member(z, 0), "<fail>") << c.what;
      EXPECT_LT(largest.bytes(), size_t(1) << 20) << c.what;
      EXPECT_NE(cap.take().find("Member \"SNDINFO\" of \"" + f + "\" claims " + std::to_string(int32_t(c.claim)) +
                                " bytes, more than its data can hold"),
                std::string::npos)
          << c.what;
    }
    // z is gone by now, so the pack system opens the file afresh. An entry that cannot be read is
    // not counted.
    PAK_InitFileSystem();
    ASSERT_TRUE(PAK_AddFile(f));
    EXPECT_EQ(PAK_ForEachEntryText("SNDINFO", [](const std::string&) {}), 0) << c.what;
    PAK_ShutDown();
    // Drops the warnings of this case, so the search in the next one cannot match them.
    cap.take();
  }
  // The same member with its true size reads back.
  const std::string f = ZipBuilder().deflated("SNDINFO", noise).save(dir, "true.pk3");
  TZipFile z(f);
  EXPECT_EQ(Member(z, 0), noise);
}
