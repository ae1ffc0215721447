/*
 * Saves lumps through the writer and checks the resulting bytes: a 12-byte header, then a 16-byte
 * record per lump, then the lump data. The tests save to memory streams and to files. They also
 * cover a WAD that does not start at the beginning of its stream, a name that is too long, files
 * that cannot be read or created, and clearing. At32 picks the numbers out of the saved bytes.
 */
#include "resources/w_wadwriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Base/d_pelkor_streams.h"
#include "support/bytes.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

// Reads four bytes, low byte first. The shifts are unsigned because a byte of 0x80 or more, moved
// left by 24, would not fit a signed int.
int32_t At32(const unsigned char* p, size_t o) {
  return int32_t(uint32_t(p[o]) | (uint32_t(p[o + 1]) << 8) | (uint32_t(p[o + 2]) << 16) |
                 (uint32_t(p[o + 3]) << 24));
}

}  // namespace

TEST(WadWriter, EmptyWriterWritesHeaderOnly) {
  TWadWriter w;
  TKMemoryStream m;
  ASSERT_TRUE(w.SaveToStream(&m));
  ASSERT_EQ(m.Size(), 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), 4), "PWAD");
  EXPECT_EQ(At32(m.Memory(), 4), 0);
  EXPECT_EQ(At32(m.Memory(), 8), 12);
}

TEST(WadWriter, LayoutAtAStreamOffset) {
  TWadWriter w;
  w.AddData("e1m1", "", 0);          // size 0 with data: a marker
  w.AddData("things", "ABCDE", 5);
  w.AddSeparator("f_start");
  w.AddData("longname", "XY", 2);
  EXPECT_EQ(w.LumpName(0), "E1M1");
  TKMemoryStream m;
  std::string pad(100, '.');
  // The header lands at 100, so the directory is at 112 and the data, after four records, at 112 +
  // 64 = 176. Positions count from the start of the stream, not of the WAD.
  m.Write(pad.data(), 100);
  ASSERT_TRUE(w.SaveToStream(&m));
  const unsigned char* p = m.Memory();
  EXPECT_EQ(At32(p, 100 + 4), 4);
  EXPECT_EQ(At32(p, 100 + 8), 112);
  const int32_t data = 112 + 4 * 16;
  // An empty lump takes the position where the next data goes: F_START and LONGNAME both say 176 +
  // 5 = 181.
  struct row {
    const char* name;
    int32_t pos, size;
  } rows[] = {{"E1M1", data, 0}, {"THINGS", data, 5}, {"F_START", data + 5, 0}, {"LONGNAME", data + 5, 2}};
  for (int i = 0; i < 4; i++) {
    const size_t r = 112 + size_t(i) * 16;
    EXPECT_EQ(At32(p, r), rows[i].pos) << rows[i].name;
    EXPECT_EQ(At32(p, r + 4), rows[i].size) << rows[i].name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + r + 8), 8), Bytes().fixed(rows[i].name, 8).text());
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + data), 7), "ABCDEXY");
  EXPECT_EQ(m.Position(), data + 7);  // left at the end of the data
  EXPECT_EQ(m.Size(), data + 7);
}

TEST(WadWriter, AddFileAndSaveToFile) {
  TempDir dir;
  const std::string f = dir.write("lump.bin", std::string(20000, 'q'));
  const std::string empty = dir.write("empty.bin", "");
  TWadWriter w;
  w.AddFile("big", f);
  w.AddFile("none", empty);
  // A file that is not there still gets its record, with size 0, so the data starts at 12 + 3 * 16
  // = 60.
  w.AddFile("missing", dir.file("nothere.bin"));
  ASSERT_TRUE(w.SaveToFile(dir.file("out.wad")));
  const std::string out = ReadFileBytes(dir.file("out.wad"));
  const auto* p = reinterpret_cast<const unsigned char*>(out.data());
  ASSERT_EQ(out.size(), size_t(12 + 3 * 16 + 20000));
  EXPECT_EQ(At32(p, 12 + 4), 20000);
  EXPECT_EQ(At32(p, 28 + 4), 0);
  EXPECT_EQ(At32(p, 44 + 4), 0);
  EXPECT_EQ(out.substr(60, 20000), std::string(20000, 'q'));
}

TEST(WadWriter, MemoryStreamGetsTheSameBytesAsAFile) {
  // A memory stream is sized for the whole WAD before the first write: the
  // bytes are the ones a file gets, what the stream held before the start and
  // past the end stays, and the capacity is that of the final size.
  TempDir dir;
  TWadWriter w;
  // Lump sizes run from 0 to 96 bytes, with separators mixed in. With BIG that makes 300 + 6 + 1 =
  // 307 records, ending at 12 + 307 * 16 = 4924.
  for (int i = 0; i < 300; i++) {
    std::string data(size_t(i * 7 % 97), char('a' + i % 26));
    w.AddData("L" + std::to_string(i), data);
    if (i % 50 == 0) w.AddSeparator("MARK" + std::to_string(i));
  }
  w.AddData("BIG", std::string(5000, 'z'));
  ASSERT_TRUE(w.SaveToFile(dir.file("out.wad")));
  const std::string wad = ReadFileBytes(dir.file("out.wad"));
  ASSERT_GT(wad.size(), 10000u);

  // In turn: an empty stream, appending at the end, starting 37 bytes past the end of an empty
  // stream, and writing inside a longer one.
  struct streamcase_t {
    int32_t before, held;  // the WAD starts at `before`; the stream held `held` bytes
  } cases[] = {{0, 0}, {100, 100}, {37, 0}, {10, int32_t(wad.size()) + 500}};
  for (const streamcase_t& c : cases) {
    TKMemoryStream m;
    const std::string old(size_t(c.held), '#');
    m.Write(old.data(), int32_t(old.size()));
    m.Seek(c.before, sFromBeginning);
    ASSERT_TRUE(w.SaveToStream(&m)) << c.before;
    const int32_t end = c.before + int32_t(wad.size());
    EXPECT_EQ(m.Position(), end) << c.before;
    ASSERT_EQ(m.Size(), std::max(end, c.held)) << c.before;
    const std::string got(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
    const std::string want = old.substr(0, size_t(std::min(c.before, c.held)));
    EXPECT_EQ(got.substr(0, want.size()), want) << c.before;
    EXPECT_EQ(got.substr(size_t(c.before), 4), "PWAD") << c.before;
    EXPECT_EQ(At32(m.Memory() + c.before, 8), c.before + 12) << c.before;
    // Directory positions count from the stream's start.
    for (int32_t i = 0; i < At32(m.Memory() + c.before, 4); i++) {
      const auto* r = m.Memory() + c.before + 12 + i * 16;
      const auto* f = reinterpret_cast<const unsigned char*>(wad.data()) + 12 + i * 16;
      EXPECT_EQ(At32(r, 0), At32(f, 0) + c.before) << i;
      EXPECT_EQ(At32(r, 4), At32(f, 4)) << i;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 8), 8),
                std::string(reinterpret_cast<const char*>(f + 8), 8));
    }
    // Header and records differ from the file's by the start offset, so only the data behind them
    // can be compared as it stands.
    const size_t dirend = 12 + size_t(At32(m.Memory() + c.before, 4)) * 16;
    EXPECT_EQ(got.substr(size_t(c.before) + dirend, wad.size() - dirend), wad.substr(dirend)) << c.before;
    // Only the last case gets here: 490 old bytes must survive behind the WAD.
    if (c.held > end) {
      EXPECT_EQ(got.substr(size_t(end)), old.substr(size_t(end))) << c.before;
    }
    const int32_t size = m.Size();
    // Capacity is the next multiple of 256 above the size, even when the size is a multiple
    // itself: 10250 and 10240 both give 10496.
    EXPECT_EQ(m.Capacity(), size < 64 ? 64 : (size & ~255) + 256) << c.before;
  }
}

TEST(WadWriter, OverLongNameIsFatalWhenWriting) {
  // While this object lives a fatal error arrives as an exception, so the test can read its
  // message. The name length is checked on saving, not on adding.
  FatalErrorsThrow fatal;
  TWadWriter w;
  w.AddData("NINECHARS", "x", 1);  // adding is fine
  TKMemoryStream m;
  try {
    w.SaveToStream(&m);
    FAIL() << "no fatal error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "stringtochar8(): length of NINECHARS is > 8");
  }
}

TEST(WadWriter, SaveToUnwritablePlaceWarns) {
  PrintCapture cap;
  TempDir dir;
  // A plain file stands where the path needs a folder, so the WAD cannot be created.
  dir.write("file", "x");
  TWadWriter w;
  EXPECT_FALSE(w.SaveToFile(dir.file("file/sub.wad")));
  EXPECT_NE(cap.take().find("TWadWriter.SaveToFile(): Can not create file"), std::string::npos);
}

TEST(WadWriter, ClearEmptiesTheWriter) {
  TWadWriter w;
  w.AddData("A", "1", 1);
  w.Clear();
  EXPECT_EQ(w.Count(), 0);
}

TEST(WadWriter, BuilderInTestSupportMatchesRawLayout) {
  WadBuilder b;
  b.marker("S_START").lump("TROOA1", "abc").marker("S_END");
  const auto bytes = b.bytes();
  ASSERT_EQ(bytes.size(), size_t(12 + 48 + 3));
  // Record 1 starts at 28. Its data comes right after the three records, at 60, as the marker
  // before it holds none.
  EXPECT_EQ(At32(bytes.data(), 12 + 16), 60);
  EXPECT_EQ(At32(bytes.data(), 12 + 16 + 4), 3);
}
