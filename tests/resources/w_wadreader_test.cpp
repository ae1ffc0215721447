/*
 * Checks reading WAD files and scrambled IZVD containers, the CRC of their directory, and the
 * search for a game file in folders. The reader tests write an image built in memory to a
 * temporary folder, open it, then compare entry count, names, contents and captured warnings.
 * Several damaged images come from patching one header or directory field of a good one. The
 * search test works through two globals and a fixed order of adding files.
 */
#include "resources/w_wadreader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "Base/d_pelkor_memory.h"
#include "Base/m_crc32.h"
#include "resources/zorv_files.h"
#include "support/capture.h"
#include "support/packs.h"
#include "support/tempdir.h"

using namespace testsupport;

namespace {

// E1M1 occurs at index 1 and again at 3, so a lookup by name shows which duplicate wins. The data
// adds up to 768 + 5 + 6 = 779 bytes.
const LumpList kLumps = {{"PLAYPAL", std::string(768, '\x01')}, {"E1M1", ""}, {"THINGS", "thing"},
                         {"E1M1", "second"},                     {"F_END", ""}};

std::string Win(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

}  // namespace

// Both header kinds, several stored constants: the reader finds the
// constant from the directory and restores every entry.
TEST(WadReader, ReadsContainersOfBothKindsWithAnyConstant) {
  TempDir dir;
  for (int kind : {1, 2})
    for (int key : {0, 1, 0x2A, 0x80, 0xFF}) {
      const std::string f = dir.write("zorv.zvd", ZvdContainer(kind, uint8_t(key), kLumps).data);
      TWadReader r;
      r.OpenWadFile(f);
      ASSERT_EQ(r.NumEntries(), 5) << kind << " " << key;
      EXPECT_EQ(std::string(r.KindTag(), 4), "IZVD");
      EXPECT_EQ(r.EntryName(0), "PLAYPAL");
      // Lookup ignores case and returns the last duplicate: index 3, not 1.
      EXPECT_EQ(r.EntryIndex("e1m1"), 3);
      void* p;
      int32_t n;
      // ReadEntry hands over a block that the caller must free, with the size it returned.
      ASSERT_TRUE(r.ReadEntry(2, p, n));
      EXPECT_EQ(std::string(static_cast<char*>(p), size_t(n)), "thing");
      MemFree(p, n);
    }
}

TEST(WadReader, InvalidFilesWarn) {
  TempDir dir;
  struct bad {
    const char* why;
    Bytes bytes;
  };
  Bytes atEnd = ZvdContainer(2, 7, kLumps);
  atEnd.patch32(24, uint32_t(atEnd.size()));  // directory offset = file size
  Bytes pastEnd = RawWad("PWAD", kLumps);
  // A record takes 16 bytes, so 1000 of them need 16000, while the lumps hold only 779 bytes of
  // data.
  pastEnd.patch32(4, 1000);  // more entries than the file holds
  Bytes negative = RawWad("PWAD", kLumps);
  negative.patch32(4, uint32_t(-3));
  Bytes inHeader = RawWad("PWAD", kLumps);
  inHeader.patch32(8, 4);  // the directory would read the header
  Bytes zvdInHeader = ZvdContainer(2, 7, kLumps);
  zvdInHeader.patch32(24, 16);
  const bad cases[] = {{"directory in the header", inHeader},
                       {"container directory in its header", zvdInHeader},
                       {"offset at size", atEnd},
                       {"empty pwad", RawWad("PWAD", {})},
                       {"dwad", RawWad("DWAD", kLumps)},
                       {"count past end", pastEnd},
                       {"negative count", negative},
                       {"short", Bytes().str("PWA")}};
  for (const bad& c : cases) {
    PrintCapture cap;
    const std::string f = dir.write("bad.wad", c.bytes.data);
    TWadReader r;
    r.OpenWadFile(f);
    EXPECT_EQ(r.NumEntries(), 0) << c.why;
    EXPECT_EQ(cap.take(), "I_Warning: TWadReader.OpenWadFile(): Invalid WAD file " + f + "\r\n") << c.why;
    void* p;
    int32_t n;
    EXPECT_FALSE(r.ReadEntry(0, p, n));
  }
  PrintCapture cap;
  TWadReader r;
  r.OpenWadFile(dir.file("missing.wad"));
  EXPECT_EQ(cap.take(), "I_Warning: TWadReader.OpenWadFile(): Can not find WAD file " + dir.file("missing.wad") + "\r\n");
  // take() has emptied the capture, so the empty text below shows that an empty name is passed
  // over in silence.
  r.OpenWadFile("");
  EXPECT_EQ(cap.take(), "");
}

TEST(WadReader, EntryOutsideTheFileIsNotRead) {
  PrintCapture cap;
  TempDir dir;
  Bytes w = RawWad("IWAD", kLumps);
  // Offset 4 of a record is its size. Only THINGS is damaged, to 268435456 bytes, so opening still
  // lists five entries and the refusal comes when the entry is read.
  w.patch32(RawWadRecord(w, 2) + 4, 0x10000000);
  TWadReader r;
  r.OpenWadFile(dir.write("x.wad", w.data));
  ASSERT_EQ(r.NumEntries(), 5);
  void* p;
  int32_t n;
  EXPECT_FALSE(r.ReadEntry(2, p, n));
  EXPECT_NE(cap.take().find("Entry THINGS of"), std::string::npos);
  EXPECT_EQ(r.GetEntry(5), nullptr);
  EXPECT_EQ(r.EntryName(-1), "");
}

TEST(ContainerKey, AmbiguityIsSettledByTheEntriesFittingTheFile) {
  // A full-length name of letters decodes to name characters under more
  // than one constant; the positions and sizes then decide.
  Bytes c = ZvdContainer(1, 3, {{"ABCDEFGH", "xy"}});
  TempDir dir;
  TWadReader r;
  r.OpenWadFile(dir.write("one.zvd", c.data));
  ASSERT_EQ(r.NumEntries(), 1);
  EXPECT_EQ(r.EntryName(0), "ABCDEFGH");
  EXPECT_EQ(r.EntrySize(0), 2);
  unsigned char garbage[16];
  for (int i = 0; i < 16; i++) garbage[i] = uint8_t(i * 37 + 1);
  // Sixteen bytes are one record. When no constant fits, the result is -1, which no byte-sized
  // constant can equal.
  EXPECT_EQ(W_FindContainerKey(garbage, 1, 100), -1);
}

TEST(WadDirectoryCRC32, CoversTagCountOffsetAndRestoredDirectory) {
  TempDir dir;
  const Bytes c = ZvdContainer(1, 0x55, kLumps);
  const std::string f = dir.write("zorv.zvd", c.data);
  // The same bytes computed by hand: "IZVD", count, offset, then the
  // directory as the game stored it before scrambling.
  const Bytes plain = ZvdContainer(1, 0, kLumps);
  const uint32_t ofs = uint32_t(plain.data[12]) | (uint32_t(plain.data[13]) << 8) |
                       (uint32_t(plain.data[14]) << 16) | (uint32_t(plain.data[15]) << 24);
  Bytes expect;
  expect.str("IZVD").i32(5).u32(ofs);
  expect.data.insert(expect.data.end(), plain.data.begin() + ofs, plain.data.end());
  EXPECT_EQ(W_WadDirectoryCRC32(f), M_CRC32OfBuffer(expect.data.data(), int32_t(expect.size())));
  // A different constant gives the same CRC, since the directory is restored before it is summed.
  EXPECT_EQ(W_WadDirectoryCRC32(dir.write("other.zvd", ZvdContainer(1, 0x91, kLumps).data)),
            W_WadDirectoryCRC32(f));
  PrintCapture cap;
  const Bytes zeros = Bytes().fill(12);
  // A file that cannot be found counts as tag, count and offset all zero, with no directory behind
  // them.
  EXPECT_EQ(W_WadDirectoryCRC32(dir.file("none.zvd")), M_CRC32OfBuffer(zeros.data.data(), 12));
}

TEST(ZorvFindFile, SearchOrder) {
  TempDir dir;
  const std::string game = dir.mkdir("games/x");
  // With no matching file in the folders, this function supplies the answer. It and zorvdatafolder
  // are globals, reset at the end so that later tests do not inherit them.
  ZORV_DataFileSearch = [](const std::string& n) { return "searched:" + n; };
  zorvdatafolder = game;
  EXPECT_EQ(ZORV_FindFile("GAME.PAL"), "searched:GAME.PAL");
  // Candidates in order: folder, INSTALL\, then the folder itself again and
  // each parent.
  EXPECT_EQ(ZORV_FolderCandidates("GAME.PAL", "C:\\GAMES\\X", 0), "C:\\GAMES\\X\\GAME.PAL");
  EXPECT_EQ(ZORV_FolderCandidates("GAME.PAL", "C:/GAMES/X/", 1), "C:\\GAMES\\X\\INSTALL\\GAME.PAL");
  EXPECT_EQ(ZORV_FolderCandidates("GAME.PAL", "C:\\GAMES\\X\\", 2), "C:\\GAMES\\X\\GAME.PAL");
  EXPECT_EQ(ZORV_FolderCandidates("GAME.PAL", "C:\\GAMES\\X\\", 3), "C:\\GAMES\\GAME.PAL");
  EXPECT_EQ(ZORV_FolderCandidates("GAME.PAL", "C:\\GAMES\\X\\", 4), "C:\\GAME.PAL");
  // Past the drive root there is no parent left, and the empty string ends the list.
  EXPECT_EQ(ZORV_FolderCandidates("GAME.PAL", "C:\\GAMES\\X\\", 5), "");

  dir.write("games/game.pal", "p");  // a parent, any case on disk
  // Files are added from the weakest candidate to the strongest, so each new one must displace the
  // last result. The answer spells the name as asked, not as on disk.
  EXPECT_EQ(ZORV_FindFile("GAME.PAL"), Win(dir.path() + "/games/") + "GAME.PAL");
  dir.write("games/x/install/GAME.PAL", "i");
  EXPECT_EQ(ZORV_FindFile("GAME.PAL"), Win(game + "/") + "INSTALL\\GAME.PAL");
  dir.write("games/x/Game.Pal", "g");
  // The folder part of the name is dropped before the folders are tried.
  EXPECT_EQ(ZORV_FindFile("sub\\GAME.PAL"), Win(game + "/") + "GAME.PAL");
  // The name as given wins over everything.
  const std::string given = dir.write("elsewhere/GAME.PAL", "e");
  EXPECT_EQ(ZORV_FindFile(given), given);
  zorvdatafolder.clear();
  ZORV_DataFileSearch = nullptr;
  EXPECT_EQ(ZORV_FindFile("NOPE.PAL"), "NOPE.PAL");
}
